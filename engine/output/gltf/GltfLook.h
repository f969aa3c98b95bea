#pragma once
// How a material of the world looks in glTF: its colours decoded to linear light, its alpha mode,
// the sampler its texture flags give, and the images its textures name (from a dictionary, a file
// found beside the model, or a stand-in).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "textures/TextureImage.h"

namespace vantris {

// A material of the world as the glTF output needs it.
struct TGltfMaterial {
    std::string TextureName;  // empty: no texture
    std::uint8_t Colour[4] = {255, 255, 255, 255};
    // The texture's filter mode (bits 0-7) and addressing in u (bits 8-11) and v (bits 12-15);
    // 0 when the file gives none.
    std::uint32_t TextureFlags = 0;
};

// The images that texture dictionaries hold for the materials' textures, decoded by the caller
// (as PNG files beside the document, or temporary ones whose bytes the buffer takes).
class TGltfImageSource {
public:
    virtual ~TGltfImageSource() = default;
    struct TFound {
        std::size_t Key = 0;  // the same for every texture name that finds this image
        std::string Name;     // the texture's name as the dictionary spells it
        std::string FileName;
        std::uint32_t SamplingFlags = 0;  // as TGltfMaterial::TextureFlags; 0 when none given
    };
    // The image for `textureName` (matched in any case); false when no dictionary holds it.
    virtual bool Find(const std::string& textureName, TFound& found) const = 0;
    // Waits for image `key`, raising the run's error if it failed; its alpha, and the file that
    // holds its PNG bytes (empty when the run was stopped before it was written).
    virtual textures::TAlphaKind Wait(std::size_t key, std::string& pngPath) = 0;
};

namespace gltf {

// The material colour as a base colour factor (LinearColour).
std::array<float, 4> BaseColourFactor(const TGltfMaterial& material);

enum class TAlphaMode { Opaque, Mask, Blend };
// From the material colour's alpha and what its image's pixels hold: BLEND when either has alpha
// between 0 and 1 (the material below 255, or graded pixels), MASK for a cut-out image under an
// opaque material.
TAlphaMode AlphaModeOf(std::uint8_t materialAlpha, textures::TAlphaKind imageAlpha);
// The mode as the document spells it ("MASK", "BLEND"); OPAQUE, the default, is never written.
const char* NameOf(TAlphaMode mode);

// glTF's sampler values; None: the key is left out.
enum class TFilter {
    None = 0,
    Nearest = 9728,
    Linear = 9729,
    NearestMipmapNearest = 9984,
    LinearMipmapNearest = 9985,
    NearestMipmapLinear = 9986,
    LinearMipmapLinear = 9987,
};
enum class TWrap { None = 0, Repeat = 10497, ClampToEdge = 33071, MirroredRepeat = 33648 };

struct TSampler {
    TFilter Mag = TFilter::None, Min = TFilter::None;
    TWrap WrapS = TWrap::None, WrapT = TWrap::None;
    bool operator==(const TSampler&) const = default;
};

// The sampler of texture flags laid out as TGltfMaterial::TextureFlags.
TSampler SamplerOf(std::uint32_t flags);
// The world's material decides each of filter, u and v addressing; the dictionary's value stands
// only where the material gives none (0).
std::uint32_t SamplingOf(std::uint32_t material, std::uint32_t dictionary);

// One image of the document.
struct TImageRecord {
    std::string TextureName;
    std::uint64_t Offset = 0;  // of the embedded bytes
    std::uint64_t Length = 0;  // 0: named by URI
    bool Jpeg = false;
    bool StandIn = false;  // embedding found no image: the stand-in's bytes
    // From a dictionary: the file it is named by, its key there, alpha and sampling.
    bool FromDictionary = false;
    std::size_t Key = 0;
    std::string FileName;
    textures::TAlphaKind Alpha = textures::TAlphaKind::Opaque;
    std::uint32_t SamplingFlags = 0;
};

// One image per dictionary image (however its name is spelt) or per texture name otherwise, in
// the order the materials first name them; `imageOf` takes each textured material's image.
std::vector<TImageRecord> ImagesOfMaterials(std::span<const TGltfMaterial> materials,
                                            const TGltfImageSource* dictionaries,
                                            std::vector<std::size_t>& imageOf);

// Samplers and textures (image, sampler), each once however many materials share it, and the
// texture of each material (-1: none).
struct TTextureTable {
    std::vector<TSampler> Samplers;
    std::vector<std::pair<std::size_t, std::size_t>> Textures;
    std::vector<std::int64_t> TextureOf;
};
TTextureTable TexturesOf(std::span<const TGltfMaterial> materials, std::span<const TImageRecord> images,
                         std::span<const std::size_t> imageOf);

}  // namespace gltf

}  // namespace vantris
