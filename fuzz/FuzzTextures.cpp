// Fuzz target over the texture dictionary reader: the input is a dictionary; every texture is
// decoded whole and written as PNG, and opened and written a band of rows at a time, as the
// command line writes it. Whatever the bytes, each step ends normally or with the run's error, and
// both ways give the same PNG bytes; a crash, a sanitizer report or a large allocation
// (-malloc_limit_mb) is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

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
                const std::vector<std::uint8_t> whole = EncodePng(image);
                struct TMemorySink final : TPngSink {
                    std::vector<std::uint8_t> Bytes;
                    void Write(const std::uint8_t* bytes, std::size_t count) override {
                        Bytes.insert(Bytes.end(), bytes, bytes + count);
                    }
                } banded;
                const std::unique_ptr<TOpenTexture> texture = dictionary.Open(i);
                WritePng(RowsOf(texture->Raster), banded);
                if (banded.Bytes != whole) {
                    std::fprintf(stderr,
                                 "vantris fuzz: the image written by bands differs from the whole one\n");
                    std::abort();
                }
            } catch (const vantris::TRunError&) {
            }
        }
    } catch (const vantris::TRunError&) {
    }
    return 0;
}
