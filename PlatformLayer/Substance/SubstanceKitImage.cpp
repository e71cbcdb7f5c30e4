/*
 * Makes an output's pixels on the CPU, in three stages the caller runs in order. Generate renders
 * each base as tightly packed RGBA bytes, Shuffle gathers four channels from those bases into
 * level 0, and EncodeChain writes that level and its smaller ones to the caller's buffer. The
 * buffer has to be sized beforehand with LevelCount and ChainSize for the same size, level count
 * and format. Nothing is kept between calls, so equal inputs give equal bytes.
 */
#include "PlatformLayer/Substance/SubstanceKitImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "PlatformLayer/Substance/SubstanceKit.h"

namespace SubstanceKitImage
{
    namespace
    {
        struct Colour
        {
            float c[4];
        };

        // Package constants may be anything, not-a-number included.
        uint8_t ToByte(float v)
        {
            // Written as a negated test so that not-a-number, for which comparisons are false,
            // gives 0 as well.
            if (!(v > 0.0f))
                return 0;
            if (v >= 1.0f)
                return 255;
            // Rounds to the nearest byte: 0.5 becomes 127.5 and then 128.
            return uint8_t(std::lround(v * 255.0f));
        }

        // A colour from an input: floats as they are, integers as bytes; missing
        // components are 0 with an opaque alpha, one component is a grey.
        Colour InputColour(const SubstanceKitLinked::Data& data, const std::vector<Value>& values, int32_t input, const float* constant)
        {
            // The base's own constant is used when no input is linked or the input's type has no
            // numeric components.
            Colour colour = {{constant[0], constant[1], constant[2], constant[3]}};
            if (input < 0)
                return colour;
            const int type = data.inputs[size_t(input)].type;
            const int count = ComponentCount(type);
            if (count == 0)
                return colour;
            // An integer 128 becomes 128/255 here, and ToByte turns it back into 128.
            const float scale = IsIntegerType(type) ? 1.0f / 255.0f : 1.0f;
            float c[4] = {0, 0, 0, 1};
            for (int i = 0; i < count; ++i)
                c[i] = values[size_t(input)].Component(i, type) * scale;
            // The alpha of a grey stays 1, since the single component is spread over red, green
            // and blue.
            if (count == 1)
                c[1] = c[2] = c[0];
            std::copy(c, c + 4, colour.c);
            return colour;
        }

        // Mixes position and seed with wrapping unsigned arithmetic, so a texel's noise depends on
        // nothing else and repeats from run to run.
        uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
        {
            uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
            h ^= h >> 13;
            h *= 0x5BD1E995u;
            h ^= h >> 15;
            return h;
        }

        // Takes the nearest texel at or before the position, without filtering. The image's rows
        // must be packed without padding.
        void SampleImage(const Source& image, int x, int y, int width, int height, uint8_t* out)
        {
            // With a source 4 wide and an output 8 wide, x = 5 reads column 2. As x stays below
            // width, the column stays inside the image; the 64-bit product keeps large sizes from
            // overflowing.
            const int sx = int(int64_t(x) * image.width / width);
            const int sy = int(int64_t(y) * image.height / height);
            const size_t texel = size_t(sy) * size_t(image.width) + size_t(sx);
            // The 16-bit flag is combined with a base format: 28 is 16 + 12, luminance with two
            // bytes per channel. Base formats other than luminance and RGB are read as four
            // channels.
            const bool wide = (image.format & kSubstancePixel16Bits) != 0;
            const int base = image.format & ~kSubstancePixel16Bits;
            const int channels = base == kSubstancePixelLuminance ? 1 : base == kSubstancePixelRGB ? 3 : 4;
            uint8_t c[4] = {0, 0, 0, 255};
            for (int i = 0; i < channels; ++i)
            {
                if (wide)
                {
                    uint16_t v;
                    memcpy(&v, image.pixels + (texel * size_t(channels) + size_t(i)) * 2, 2);
                    // Keeps the high byte, so 0xABCD becomes 0xAB.
                    c[i] = uint8_t(v >> 8);
                }
                else
                    c[i] = image.pixels[texel * size_t(channels) + size_t(i)];
            }
            if (channels == 1)
                c[1] = c[2] = c[0];
            memcpy(out, c, 4);
        }

        // Halves each side, rounding down but not below 1, by averaging 2 by 2 texels. The two
        // vectors must be different ones, as the target is overwritten before the source is read.
        void BoxDown(const std::vector<uint8_t>& from, int width, int height, std::vector<uint8_t>& to, int& toWidth, int& toHeight)
        {
            toWidth = std::max(1, width / 2);
            toHeight = std::max(1, height / 2);
            to.assign(size_t(toWidth) * size_t(toHeight) * 4, 0);
            for (int y = 0; y < toHeight; ++y)
                for (int x = 0; x < toWidth; ++x)
                    for (int c = 0; c < 4; ++c)
                    {
                        int sum = 0;
                        for (int dy = 0; dy < 2; ++dy)
                            for (int dx = 0; dx < 2; ++dx)
                            {
                                // On a side of length 1 both samples fall on the same texel, so it
                                // counts twice and the sum still has four terms.
                                const int sx = std::min(width - 1, x * 2 + dx), sy = std::min(height - 1, y * 2 + dy);
                                sum += from[(size_t(sy) * size_t(width) + size_t(sx)) * 4 + size_t(c)];
                            }
                        // Adding 2 rounds to nearest: texels of 0, 0, 0 and 255 give 257 / 4 = 64.
                        to[(size_t(y) * size_t(toWidth) + size_t(x)) * 4 + size_t(c)] = uint8_t((sum + 2) / 4);
                    }
        }

        // Drops the low bits, keeping 5, 6 and 5 of them, with red in the highest position.
        uint16_t To565(const uint8_t* c)
        {
            return uint16_t(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
        }

        // Scales back to the full range, so 31 gives 255 again and 16 gives 131.
        void From565(uint16_t v, int* c)
        {
            c[0] = ((v >> 11) & 31) * 255 / 31;
            c[1] = ((v >> 5) & 63) * 255 / 63;
            c[2] = (v & 31) * 255 / 31;
        }

        // The block's colours between the corners of its colour box, four-colour mode.
        void EncodeColourBlock(const uint8_t block[16][4], uint8_t* out)
        {
            // The box starts inside out, so the first texel sets both corners.
            uint8_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int i = 0; i < 16; ++i)
                for (int c = 0; c < 3; ++c)
                {
                    lo[c] = std::min(lo[c], block[i][c]);
                    hi[c] = std::max(hi[c], block[i][c]);
                }
            uint16_t c0 = To565(hi), c1 = To565(lo);
            if (c0 < c1)
                std::swap(c0, c1);
            // The entries follow the format's index order: both end colours first, then the points
            // one third and two thirds of the way. Ends of 255 and 0 give 170 and 85.
            int palette[4][3];
            From565(c0, palette[0]);
            From565(c1, palette[1]);
            for (int c = 0; c < 3; ++c)
            {
                palette[2][c] = (2 * palette[0][c] + palette[1][c]) / 3;
                palette[3][c] = (palette[0][c] + 2 * palette[1][c]) / 3;
            }
            uint32_t indices = 0;
            // Equal ends would select the three-colour mode of DXT1, where index 3 is transparent
            // black. Leaving the indices at 0 picks the first colour for all 16 texels.
            if (c0 != c1)
                for (int i = 0; i < 16; ++i)
                {
                    int best = 0, bestDistance = 1 << 30;
                    for (int p = 0; p < 4; ++p)
                    {
                        int distance = 0;
                        for (int c = 0; c < 3; ++c)
                            distance += (palette[p][c] - block[i][c]) * (palette[p][c] - block[i][c]);
                        // The strict comparison keeps the lower index on a tie.
                        if (distance < bestDistance)
                        {
                            bestDistance = distance;
                            best = p;
                        }
                    }
                    // Two bits per texel, with the block's first texel in the lowest bits.
                    indices |= uint32_t(best) << (2 * i);
                }
            memcpy(out, &c0, 2);
            memcpy(out + 2, &c1, 2);
            memcpy(out + 4, &indices, 4);
        }

        // Storing the largest alpha first selects the mode with eight values: the two ends and six
        // steps between them.
        void EncodeAlphaBlock(const uint8_t block[16][4], uint8_t* out)
        {
            uint8_t a0 = 0, a1 = 255;
            for (int i = 0; i < 16; ++i)
            {
                a0 = std::max(a0, block[i][3]);
                a1 = std::min(a1, block[i][3]);
            }
            uint64_t bits = 0;
            // With a single alpha in the block, index 0 stands for it everywhere and no search is
            // needed.
            if (a0 != a1)
            {
                int palette[8] = {a0, a1};
                // Ends of 255 and 0 give 218 at index 2, falling to 36 at index 7.
                for (int i = 1; i < 7; ++i)
                    palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
                for (int i = 0; i < 16; ++i)
                {
                    int best = 0, bestDistance = 1 << 30;
                    for (int p = 0; p < 8; ++p)
                    {
                        const int distance = std::abs(palette[p] - block[i][3]);
                        if (distance < bestDistance)
                        {
                            bestDistance = distance;
                            best = p;
                        }
                    }
                    bits |= uint64_t(best) << (3 * i);
                }
            }
            out[0] = a0;
            out[1] = a1;
            // The 16 three-bit indices fill 48 bits. Just those six bytes are written, lowest
            // first; copying the whole 64-bit value would run two bytes past the alpha block.
            for (int i = 0; i < 6; ++i)
                out[2 + i] = uint8_t(bits >> (8 * i));
        }

        // Returns the number of bytes written, which has to agree with LevelSize for the same
        // level.
        size_t EncodeLevel(const std::vector<uint8_t>& pixels, int width, int height, int outputFormat, uint8_t* out)
        {
            if (!IsCompressed(outputFormat))
            {
                memcpy(out, pixels.data(), pixels.size());
                return pixels.size();
            }
            const bool alpha = outputFormat == kSubstanceOutputDXT5;
            uint8_t* write = out;
            // Block counts round up, so a 2 by 2 level still takes one whole block.
            for (int by = 0; by < (height + 3) / 4; ++by)
                for (int bx = 0; bx < (width + 3) / 4; ++bx)
                {
                    uint8_t block[16][4];
                    for (int i = 0; i < 16; ++i)
                    {
                        // Texels beyond the right or bottom edge repeat the last column or row,
                        // which adds no new colours to the block.
                        const int x = std::min(width - 1, bx * 4 + i % 4), y = std::min(height - 1, by * 4 + i / 4);
                        memcpy(block[i], pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
                    }
                    if (alpha)
                    {
                        // In DXT5 the alpha half comes before the colour half.
                        EncodeAlphaBlock(block, write);
                        write += 8;
                    }
                    EncodeColourBlock(block, write);
                    write += 8;
                }
            return size_t(write - out);
        }

        // An 8 by 8 level has four blocks: 32 bytes as DXT1, 64 as DXT5 and 256 as RGBA. A 1 by 1
        // level still costs a full block when compressed.
        size_t LevelSize(int width, int height, int outputFormat)
        {
            if (!IsCompressed(outputFormat))
                return size_t(width) * size_t(height) * 4;
            const size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
            return blocks * (outputFormat == kSubstanceOutputDXT5 ? 16 : 8);
        }
    }

    bool IsIntegerType(int type)
    {
        return type == 4 || (type >= 8 && type <= 10);
    }

    // Types outside the two numeric families, the image type 5 among them, have no components,
    // which callers take as having no numeric value.
    int ComponentCount(int type)
    {
        switch (type)
        {
            case 0: case 4: return 1;
            case 1: case 8: return 2;
            case 2: case 9: return 3;
            case 3: case 10: return 4;
            default: return 0;
        }
    }

    bool IsCompressed(int outputFormat)
    {
        return outputFormat == kSubstanceOutputDXT1 || outputFormat == kSubstanceOutputDXT5;
    }

    Value Value::FromFloats(const float values[4], int type)
    {
        Value value;
        for (int i = 0; i < 4; ++i)
        {
            if (IsIntegerType(type))
            {
                // Converting a float outside the int32 range is undefined, hence the clamp; the
                // upper limit is the largest float below 2^31. Fractions are cut off, so 7.9
                // becomes 7.
                const float v = std::isfinite(values[i]) ? std::clamp(values[i], -2147483648.0f, 2147483520.0f) : 0.0f;
                const int32_t n = int32_t(v);
                memcpy(&value.bits[i], &n, 4);
            }
            else
                memcpy(&value.bits[i], &values[i], 4);
        }
        return value;
    }

    Value Value::FromBytes(const void* bytes, int type)
    {
        Value value;
        memcpy(value.bits, bytes, size_t(ComponentCount(type)) * 4);
        return value;
    }

    // Must be given the type the value was made with, since the stored bits do not tell integers
    // from floats. A float that is not finite reads as 0, which keeps it out of the later
    // arithmetic.
    float Value::Component(int index, int type) const
    {
        if (IsIntegerType(type))
        {
            int32_t n;
            memcpy(&n, &bits[index], 4);
            return float(n);
        }
        float f;
        memcpy(&f, &bits[index], 4);
        return std::isfinite(f) ? f : 0.0f;
    }

    // Both colours are resolved once, before the loop. An image base without usable pixels falls
    // back to its first colour.
    void Generate(const SubstanceKitLinked::Data& data, const std::vector<Value>& values, const SubstanceKitLinked::Base& base,
                  const Source& image, int width, int height, std::vector<uint8_t>& pixels)
    {
        const Colour a = InputColour(data, values, base.inputA, base.a);
        const Colour b = InputColour(data, values, base.inputB, base.b);
        uint8_t aBytes[4], bBytes[4];
        for (int c = 0; c < 4; ++c)
        {
            aBytes[c] = ToByte(a.c[c]);
            bBytes[c] = ToByte(b.c[c]);
        }
        // The parameter serves as the noise seed and as the checker's cell side. A negative seed
        // input wraps around as intended by unsigned addition: parameter 10 with input -3 gives 7.
        uint32_t seed = base.parameter;
        if (base.seedInput >= 0)
        {
            const float given = values[size_t(base.seedInput)].Component(0, data.inputs[size_t(base.seedInput)].type);
            seed += uint32_t(int32_t(std::clamp(given, -2147483648.0f, 2147483520.0f)));
        }
        // A side of 0 counts as 1, as the checker divides by it.
        const uint32_t cell = std::max<uint32_t>(1, base.parameter);
        const bool hasImage = image.pixels != nullptr && image.width > 0 && image.height > 0;
        pixels.resize(size_t(width) * size_t(height) * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* out = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
                switch (base.generator)
                {
                    case SubstanceKitFormat::kGeneratorGradient:
                    {
                        // Dividing by width - 1 makes the last column exactly the second colour:
                        // at width 5, column 2 has t = 0.5. A single column gets the first colour.
                        const float t = width > 1 ? float(x) / float(width - 1) : 0.0f;
                        for (int c = 0; c < 4; ++c)
                            out[c] = ToByte(a.c[c] + (b.c[c] - a.c[c]) * t);
                        break;
                    }
                    case SubstanceKitFormat::kGeneratorChecker:
                        // Adds the column and row of the cell and takes the second colour when the
                        // sum is odd: with a side of 4, texel (5, 0) is in cell (1, 0) and gets
                        // it.
                        memcpy(out, ((uint32_t(x) / cell + uint32_t(y) / cell) & 1) ? bBytes : aBytes, 4);
                        break;
                    case SubstanceKitFormat::kGeneratorNoise:
                    {
                        // The low eight bits give 256 possible blends, and all four channels use
                        // the same one.
                        const float t = float(Hash(uint32_t(x), uint32_t(y), seed) & 0xFF) / 255.0f;
                        for (int c = 0; c < 4; ++c)
                            out[c] = ToByte(a.c[c] + (b.c[c] - a.c[c]) * t);
                        break;
                    }
                    case SubstanceKitFormat::kGeneratorImage:
                        if (hasImage)
                        {
                            SampleImage(image, x, y, width, height, out);
                            break;
                        }
                        memcpy(out, aBytes, 4);
                        break;
                    // Generators without a case of their own give a flat area in the first colour.
                    default:
                        memcpy(out, aBytes, 4);
                        break;
                }
            }
    }

    // The bases named by the four channels must already be rendered with at least as many texels
    // as level0, because they are read by the same index.
    void Shuffle(const SubstanceKitLinked::Output& output, const std::vector<std::vector<uint8_t> >& bases, std::vector<uint8_t>& level0)
    {
        const size_t texels = level0.size() / 4;
        for (int slot = 0; slot < 4; ++slot)
        {
            const SubstanceKitLinked::Channel& channel = output.channels[slot];
            const std::vector<uint8_t>& source = bases[size_t(channel.base)];
            for (size_t i = 0; i < texels; ++i)
            {
                uint8_t v = source[i * 4 + channel.channel];
                // Levels map 0 to low and 255 to high. With low 1 and high 0 the channel is
                // inverted, so 255 becomes 0.
                if (output.levels != 0)
                    v = ToByte(channel.low + (channel.high - channel.low) * (float(v) / 255.0f));
                level0[i * 4 + size_t(slot)] = v;
            }
        }
    }

    // The full chain halves the longer side down to 1: 256 by 64 has 9 levels. A request for 12 is
    // cut to 9, and a request for 3 stays 3.
    int LevelCount(int width, int height, int mipmaps)
    {
        int full = 1;
        for (int side = std::max(width, height); side > 1; side >>= 1)
            ++full;
        return mipmaps == 0 ? full : std::min(full, int(mipmaps));
    }

    // A 4 by 4 RGBA output with three levels takes 64 + 16 + 4 = 84 bytes. The shifted sides, held
    // at 1 or more, are the sizes BoxDown arrives at step by step.
    size_t ChainSize(int width, int height, int levels, int outputFormat)
    {
        size_t size = 0;
        for (int level = 0; level < levels; ++level)
            size += LevelSize(std::max(1, width >> level), std::max(1, height >> level), outputFormat);
        return size;
    }

    void EncodeChain(const std::vector<uint8_t>& level0, int width, int height, int levels, int outputFormat, uint8_t* out)
    {
        std::vector<uint8_t> current = level0, next;
        int w = width, h = height;
        for (int level = 0; level < levels; ++level)
        {
            // The levels follow each other without gaps, each starting where the one before it
            // ended.
            out += EncodeLevel(current, w, h, outputFormat, out);
            if (level + 1 < levels)
            {
                int nw = 0, nh = 0;
                // Smaller levels are made from the uncompressed pixels, so block compression
                // losses do not add up along the chain.
                BoxDown(current, w, h, next, nw, nh);
                current.swap(next);
                w = nw;
                h = nh;
            }
        }
    }
}
