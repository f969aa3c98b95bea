#include "output/gltf/GltfLook.h"

#include <algorithm>
#include <cstring>

#include "RunError.h"
#include "output/VertexDecoding.h"
#include "output/gltf/GltfWriter.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace vantris {

namespace gltf {

std::array<float, 4> BaseColourFactor(const TGltfMaterial& material) { return LinearColour(material.Colour); }

TAlphaMode AlphaModeOf(std::uint8_t materialAlpha, textures::TAlphaKind imageAlpha) {
    // The base colour's alpha is the material's times the texel's: either below one blends, but a
    // cut-out image alone (alpha 0 or 255 only) under an opaque material is cut at the default 0.5.
    if (materialAlpha < 255 || imageAlpha == textures::TAlphaKind::Graded) return TAlphaMode::Blend;
    if (imageAlpha == textures::TAlphaKind::Cutout) return TAlphaMode::Mask;
    return TAlphaMode::Opaque;
}

const char* NameOf(TAlphaMode mode) {
    switch (mode) {
        case TAlphaMode::Mask:
            return "MASK";
        case TAlphaMode::Blend:
            return "BLEND";
        case TAlphaMode::Opaque:
            break;
    }
    return "OPAQUE";
}

// The filter modes and addressing of the file (1 nearest, 2 linear, 3 mip nearest, 4 mip
// linear, 5 linear mip nearest, 6 linear mip linear; 1 wrap, 2 mirror, 3 clamp, 4 border, which
// glTF lacks and clamp comes nearest to).
TSampler SamplerOf(std::uint32_t flags) {
    using enum TFilter;
    TSampler sampler;
    switch (flags & 0xFF) {
        case 1:
            sampler = {Nearest, Nearest};
            break;
        case 2:
            sampler = {Linear, Linear};
            break;
        case 3:
            sampler = {Nearest, NearestMipmapNearest};
            break;
        case 4:
            sampler = {Nearest, NearestMipmapLinear};
            break;
        case 5:
            sampler = {Linear, LinearMipmapNearest};
            break;
        case 6:
            sampler = {Linear, LinearMipmapLinear};
            break;
        default:
            break;
    }
    const auto wrap = [](std::uint32_t addressing) {
        switch (addressing) {
            case 1:
                return TWrap::Repeat;
            case 2:
                return TWrap::MirroredRepeat;
            case 3:
            case 4:
                return TWrap::ClampToEdge;
            default:
                return TWrap::None;
        }
    };
    sampler.WrapS = wrap((flags >> 8) & 0xF);
    sampler.WrapT = wrap((flags >> 12) & 0xF);
    return sampler;
}

std::uint32_t SamplingOf(std::uint32_t material, std::uint32_t dictionary) {
    std::uint32_t flags = 0;
    for (const std::uint32_t field : {0xFFu, 0xF00u, 0xF000u})
        flags |= (material & field) != 0 ? material & field : dictionary & field;
    return flags;
}

std::vector<TImageRecord> ImagesOfMaterials(std::span<const TGltfMaterial> materials,
                                            const TGltfImageSource* dictionaries,
                                            std::vector<std::size_t>& imageOf) {
    std::vector<TImageRecord> images;
    imageOf.assign(materials.size(), 0);
    for (std::size_t m = 0; m < materials.size(); ++m) {
        const TGltfMaterial& material = materials[m];
        if (material.TextureName.empty()) continue;
        TGltfImageSource::TFound found;
        const bool inDictionary = dictionaries && dictionaries->Find(material.TextureName, found);
        const auto known = std::find_if(images.begin(), images.end(), [&](const TImageRecord& image) {
            return inDictionary ? image.FromDictionary && image.Key == found.Key
                                : !image.FromDictionary && image.TextureName == material.TextureName;
        });
        imageOf[m] = static_cast<std::size_t>(known - images.begin());
        if (known != images.end()) continue;
        TImageRecord image;
        image.TextureName = material.TextureName;
        if (inDictionary) {
            image.TextureName = found.Name;
            image.FromDictionary = true;
            image.Key = found.Key;
            image.FileName = found.FileName;
            image.SamplingFlags = found.SamplingFlags;
        }
        images.push_back(std::move(image));
    }
    return images;
}

TTextureTable TexturesOf(std::span<const TGltfMaterial> materials, std::span<const TImageRecord> images,
                         std::span<const std::size_t> imageOf) {
    TTextureTable table;
    table.TextureOf.assign(materials.size(), -1);
    for (std::size_t m = 0; m < materials.size(); ++m) {
        const TGltfMaterial& material = materials[m];
        if (material.TextureName.empty()) continue;
        const std::size_t image = imageOf[m];
        const TSampler sampler = SamplerOf(SamplingOf(material.TextureFlags, images[image].SamplingFlags));
        auto s = std::find(table.Samplers.begin(), table.Samplers.end(), sampler);
        if (s == table.Samplers.end()) s = table.Samplers.insert(table.Samplers.end(), sampler);
        const std::pair<std::size_t, std::size_t> texture{
            image, static_cast<std::size_t>(s - table.Samplers.begin())};
        auto t = std::find(table.Textures.begin(), table.Textures.end(), texture);
        if (t == table.Textures.end()) t = table.Textures.insert(table.Textures.end(), texture);
        table.TextureOf[m] = t - table.Textures.begin();
    }
    return table;
}

}  // namespace gltf

// The writer's part in the images: waiting for them and taking their bytes into the buffer.
void TGltfWriter::TakeImages(std::vector<gltf::TImageRecord>& images) {
    // Dictionary images, decoded beside the geometry, one at a time into the buffer.
    for (gltf::TImageRecord& image : images) {
        if (!image.FromDictionary) continue;
        std::string png;
        image.Alpha = Settings.DictionaryImages->Wait(image.Key, png);
        if (Settings.EmbedImages && !png.empty() && !EmbedFile(png, image))
            throw TRunError(
                TRunErrorKind::Damaged,
                "the image decoded for the texture \"" + image.TextureName + "\" is not a PNG file", 0, png);
    }
    if (Settings.EmbedImages) EmbedImages(images);
}

namespace {

// Shown where an image to embed is found nowhere: 8 by 8 pixels, magenta and black squares, the
// colours 3D tools give a missing image; the file stays whole and the gap visible.
constexpr char StandInPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08"
    "\x08\x02\x00\x00\x00\x4b\x6d\x29\xdc\x00\x00\x00\x17\x49\x44\x41\x54\x78\xda\x63\xf8\xcf\xf0\x1f"
    "\x8e\x18\x90\x01\x15\x25\x68\x64\x2c\xb2\x04\x00\xe9\x30\x3f\xc1\xbc\xab\xa8\x77\x00\x00\x00\x00"
    "\x49\x45\x4e\x44\xae\x42\x60\x82";

}  // namespace

void TGltfWriter::EmbedImages(std::vector<gltf::TImageRecord>& images) {
    std::uint64_t standIn = 0;  // offset of the stand-in's bytes, once written
    for (gltf::TImageRecord& image : images) {
        ImageWarned = false;
        if (!image.FromDictionary) {
            // Images come from the folders' own files only: a texture name that leads out of them
            // ("../../x") or to a device is never looked for.
            const std::string file = image.TextureName + Settings.ImageExtension;
            const bool leadsElsewhere = file.empty() || file == "." || file == ".." ||
                                        file.find_first_of(platform::NameEnds) != std::string::npos;
            if (leadsElsewhere || platform::IsDeviceName(file)) {
                ImageWarned = true;
                if (Settings.Warning)
                    Settings.Warning("the texture \"" + image.TextureName + "\" names " +
                                     (leadsElsewhere ? "a file outside the target's and the source's folders"
                                                     : "a device on Windows") +
                                     ": no image is embedded for it");
            } else {
                for (const std::string& folder : Settings.ImageFolders)
                    if (EmbedFile(folder + file, image, image.TextureName)) break;
            }
        }
        if (image.Length > 0) continue;
        if (standIn == 0) {
            PadBinary();
            standIn = Written + 1;
            AppendBinary(StandInPng, sizeof StandInPng - 1);
        }
        image.Offset = standIn - 1;
        image.Length = sizeof StandInPng - 1;
        image.Jpeg = false;
        image.StandIn = true;
        // A texture already warned of, with its reason, is not named again.
        if (!ImageWarned) MissingImages.push_back(image.TextureName);
    }
    PadBinary();
}

bool TGltfWriter::EmbedFile(const std::string& path, gltf::TImageRecord& image, const std::string& name) {
    platform::TFileStatus status;
    platform::TFileHandle file = platform::NoFile;
    const auto warn = [&](const std::string& why) {
        if (!name.empty()) ImageWarned = true;
        if (!name.empty() && Settings.Warning)
            Settings.Warning("the image " + path + " for the texture \"" + name + "\" " + why +
                             ": it is not embedded");
    };
    try {
        file = platform::OpenForReading(path, status);
    } catch (const TRunError& error) {
        if (platform::KindOfPath(path) != platform::TFileKind::Missing)
            warn("cannot be read (" + std::string(error.what()) + ")");
        return false;
    }
    struct TCloser {
        platform::TFileHandle File;
        ~TCloser() { platform::CloseQuietly(File); }
    } closer{file};
    // A named pipe or a device would hold the run or give what it pleases: never read.
    if (!status.IsRegularFile) {
        warn("is not a regular file");
        return false;
    }
    // Only what the format knows: PNG and JPEG, told by their first bytes.
    unsigned char magic[8] = {};
    const std::size_t got = platform::ReadAt(file, magic, sizeof magic, 0);
    const bool png = got == 8 && std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0;
    const bool jpeg = got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
    if (!png && !jpeg) return false;
    PadBinary();
    image.Offset = Written;
    image.Jpeg = jpeg;
    // A block at a time: an image is never held whole.
    std::vector<char> block(1 << 16);
    std::uint64_t at = 0;
    for (;;) {
        const std::size_t read = platform::ReadAt(file, block.data(), block.size(), at);
        if (read == 0) break;
        AppendBinary(block.data(), read);
        at += read;
    }
    image.Length = at;
    return true;
}

}  // namespace vantris
