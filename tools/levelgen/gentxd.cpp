// vantris-gentxd: writes a generated texture dictionary (.txd) holding a texture for every textured
// material of the world vantris-genlevel writes with the same --materials, for tests, benchmarks
// and looking at. Exit codes: 0 done, 1 the file could not be written, 2 bad usage.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "DictionaryWriter.h"
#include "LevelGenerator.h"

namespace {

using namespace vantris::levelgen;

// Parses the options, sizes one texture per textured material so that the pixel data together come
// near the wanted length, and writes the dictionary. The names come from WorldMaterials, which
// ties the textures to the world's materials. Sizing takes two passes: each texture first gets the
// largest square that fits an equal share, then the room left over is used up by doubling widths.
// The finished dictionary is built in memory before the output file is opened.
const char* const Usage =
    "usage: vantris-gentxd OUTPUT [options]\n"
    "Writes a generated RenderWare texture dictionary (.txd) to OUTPUT: one Direct3D texture for\n"
    "every textured material of the world vantris-genlevel makes with the same --materials.\n"
    "\n"
    "  --materials N    materials of the world, 1 to 600 (default 16)\n"
    "  --size BYTES     approximate file length: bytes, or with K, M or G (default 256K); each\n"
    "                   texture square, a power of two wide\n"
    "  --formats LIST   raster formats in turn, by comma: 1555, 565, 4444, LUM8, 8888, 888, 888_24,\n"
    "                   555, palette8, palette4, DXT1, DXT3, DXT5 (default all of them)\n"
    "  --platform P     8 (Direct3D 8) or 9 (Direct3D 9, the default)\n"
    "  --seed N         seed of the images (default 1)\n";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "vantris-gentxd: %s\n%s", message.c_str(), Usage);
    return 2;
}

// Reading stops at the first character that is not a digit, and text without a number gives 0,
// which the range checks of --materials and --platform refuse.
unsigned long Number(const char* text) { return std::strtoul(text, nullptr, 10); }

// Bytes a pixel of `kind` takes in the file, in eighths.
std::uint64_t EighthsPerPixel(TRasterKind kind) {
    switch (kind) {
        case TRasterKind::LUM8:
        case TRasterKind::Palette8:
        case TRasterKind::Dxt3:
        case TRasterKind::Dxt5:
            return 8;
        case TRasterKind::Palette4:
        case TRasterKind::Dxt1:
            return 4;
        case TRasterKind::C888_24:
            return 24;
        case TRasterKind::C8888:
        case TRasterKind::C888:
            return 32;
        default:
            return 16;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string output;
    std::uint32_t materials = 16, platform = 9;
    std::uint64_t size = 256 * 1024, seed = 1;
    std::vector<TRasterKind> formats(std::begin(AllRasterKinds), std::end(AllRasterKinds));
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option given last, without its value, fails its own test and falls through to the
        // branch for unknown options, hence that message's double wording.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (arg == "--materials" && hasValue) {
            materials = static_cast<std::uint32_t>(Number(argv[++i]));
            if (materials < 1 || materials > 600) return UsageError("--materials takes 1 to 600");
        } else if (arg == "--size" && hasValue) {
            const auto bytes = ParseByteSize(argv[++i]);
            if (!bytes) return UsageError("--size takes bytes, or a number with K, M or G");
            size = *bytes;
        } else if (arg == "--platform" && hasValue) {
            platform = static_cast<std::uint32_t>(Number(argv[++i]));
            if (platform != 8 && platform != 9) return UsageError("--platform takes 8 or 9");
        } else if (arg == "--seed" && hasValue) {
            seed = Number(argv[++i]);
        } else if (arg == "--formats" && hasValue) {
            // The list replaces the default instead of adding to it. An empty value leaves it
            // empty, which is refused after the loop, before the modulo by formats.size() further
            // down.
            formats.clear();
            std::string_view list = argv[++i];
            while (!list.empty()) {
                const auto comma = list.find(',');
                const std::string_view name = list.substr(0, comma);
                bool known = false;
                for (const TRasterKind kind : AllRasterKinds)
                    if (name == RasterKindName(kind)) formats.push_back(kind), known = true;
                if (!known) return UsageError("unknown raster format '" + std::string(name) + "'");
                // Without a comma the name above was the whole rest, so the list ends here.
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            }
        } else if (arg.starts_with("-")) {
            return UsageError("unknown option or missing value: " + std::string(arg));
        } else if (output.empty()) {
            output = arg;
        } else {
            return UsageError("only one OUTPUT may be given");
        }
    }
    if (output.empty()) return UsageError("OUTPUT is missing");
    if (formats.empty()) return UsageError("--formats names no format");

    std::vector<TGeneratedTexture> textures;
    for (const TMaterialSpec& material : WorldMaterials(materials))
        if (material.Texture) {
            TGeneratedTexture texture;
            texture.Name = *material.Texture;
            textures.push_back(texture);
        }
    // The max avoids a division by zero when no material has a texture.
    const std::uint64_t share = size / std::max<std::size_t>(1, textures.size());
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const TRasterKind kind = formats[i % formats.size()];
        std::uint32_t side = 4;
        // Tests the doubled side before taking it. With a share of 20000 and Dxt1, side 64 grows
        // to 128 (8192 bytes), but 256 would need 32768, so it stays at 128. A share too small for
        // 8 by 8 still gets 4 by 4.
        while (side < 4096 && std::uint64_t{side} * 2 * side * 2 * EighthsPerPixel(kind) / 8 <= share)
            side *= 2;
        TGeneratedTexture made = KnownTexture(kind, side, side, seed + i, platform);
        made.Name = textures[i].Name;
        textures[i] = std::move(made);
    }
    // Powers of two undershoot the size: textures are widened, one at a time, while room is left.
    std::uint64_t total = 0;
    const auto bytesOf = [](const TGeneratedTexture& t) {
        return std::uint64_t{t.Width} * t.Height * EighthsPerPixel(t.Kind) / 8;
    };
    for (const TGeneratedTexture& texture : textures) total += bytesOf(texture);
    for (bool widened = true; widened;) {
        widened = false;
        for (std::size_t i = 0; i < textures.size(); ++i) {
            // Doubling the width adds as many bytes as the texture has now.
            const std::uint64_t more = bytesOf(textures[i]);
            // Skips instead of stopping, since a smaller texture later in the list may still fit.
            // Passes repeat until one widens nothing.
            if (total + more > size || textures[i].Width >= 4096) continue;
            // Uses the same seed as the first pass, so a texture's seed depends on its position
            // and not on how often it was widened.
            TGeneratedTexture made =
                KnownTexture(textures[i].Kind, textures[i].Width * 2, textures[i].Height, seed + i, platform);
            made.Name = textures[i].Name;
            textures[i] = std::move(made);
            total += more;
            widened = true;
        }
    }
    const std::vector<std::uint8_t> bytes = WriteTextureDictionary(textures);
    std::FILE* file = std::fopen(output.c_str(), "wb");
    // The close is checked too, because buffered bytes may reach the disk only then.
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "vantris-gentxd: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}
