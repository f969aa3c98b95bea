// Fuzz target over the texture dictionary reader: the input is a dictionary; every texture is
// decoded and written as PNG. Whatever the bytes, each step ends normally or with the run's error;
// a crash, a sanitizer report or a large allocation (-malloc_limit_mb) is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "RunError.h"
#include "textures/PngWriter.h"
#include "textures/TextureDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantris::textures;
    try {
        const TMemoryBytes source(std::span<const std::uint8_t>(data, size));
        const TTextureDictionary dictionary(source);
        for (std::size_t i = 0; i < dictionary.Count(); ++i) {
            try {
                const TTextureImage image = dictionary.Decode(i);
                if (image.Rgba.size() != std::size_t{image.Width} * image.Height * 4) {
                    std::fprintf(stderr, "vantris fuzz: an image of the wrong size\n");
                    std::abort();
                }
                EncodePng(image);
            } catch (const vantris::TRunError&) {
            }
        }
    } catch (const vantris::TRunError&) {
    }
    return 0;
}
