#pragma once

// The kit's pixel work: input values, the generators, channel shuffles, mip chains and
// the DXT encoding of outputs.

#include <cstddef>
#include <cstdint>
#include <vector>
#include "PlatformLayer/Substance/SubstanceKitLinked.h"
#include "PlatformLayer/Substance/SubstancePackageFormat.h"

namespace SubstanceKitImage
{
    // An input's four components: floats for float types, 32-bit integers for integer types.
    struct Value
    {
        uint32_t bits[4] = {0, 0, 0, 0};

        static Value FromFloats(const float values[4], int type);
        static Value FromBytes(const void* value, int type);
        float Component(int index, int type) const;
    };

    // Pixels handed to an image input.
    struct Source
    {
        const uint8_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        int format = 0;
    };

    bool IsIntegerType(int type);
    int ComponentCount(int type);
    bool IsCompressed(int outputFormat);

    // RGBA 8-bit pixels of one base output at the given size.
    void Generate(const SubstanceKitLinked::Data& data, const std::vector<Value>& values, const SubstanceKitLinked::Base& base,
                  const Source& image, int width, int height, std::vector<uint8_t>& pixels);
    void Shuffle(const SubstanceKitLinked::Output& output, const std::vector<std::vector<uint8_t> >& bases, std::vector<uint8_t>& level0);

    int LevelCount(int width, int height, int mipmaps);
    size_t ChainSize(int width, int height, int levels, int outputFormat);
    void EncodeChain(const std::vector<uint8_t>& level0, int width, int height, int levels, int outputFormat, uint8_t* out);
}
