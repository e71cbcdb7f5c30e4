// Dynamic batching's vertex transforms: what each channel combination packs per vertex.

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/TransformVertex.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Testing/GuardedBytes.h"

namespace
{
    // Source vertex: position, normal, tangent, uv (48 bytes).
    struct SourceVertex
    {
        float position[3];
        float normal[3];
        float tangent[4];
        float uv[2];
    };

    // The normals sit on different axes on purpose. Under a scale of (2, 1, 1) the first, (0, 1,
    // 0), comes out the same from the plain matrix and from its inverse transpose, so only the
    // second, (1, 0, 0), can tell the two apart.
    const SourceVertex kSource[2] = {
        { { 1, 0, 0 }, { 0, 1, 0 }, { 1, 0, 0, -1 }, { 0.25f, 0.5f } },
        { { 0, 1, 0 }, { 1, 0, 0 }, { 0, 1, 0, 1 }, { 0.75f, 1.0f } },
    };

    // Goes through memcpy so that expected and written floats can be compared as raw words. Such a
    // comparison tells 0.0 from -0.0, and lets float channels and packed colours share one vector.
    uint32_t Bits(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    }

    std::vector<uint32_t> Words(std::initializer_list<float> floats)
    {
        std::vector<uint32_t> words;
        for (float f : floats)
            words.push_back(Bits(f));
        return words;
    }

    // Translation (1, 2, 3) after a scale of (2, 1, 1).
    Matrix4x4f ScaleThenMove()
    {
        // Only column 3 is written after the scale, so the translation itself is not scaled: (1,
        // 0, 0) becomes (2 * 1 + 1, 2, 3) = (3, 2, 3), the position the expected vertices below
        // start with.
        Matrix4x4f m;
        m.SetScale(Vector3f(2, 1, 1));
        m.Get(0, 3) = 1;
        m.Get(1, 3) = 2;
        m.Get(2, 3) = 3;
        return m;
    }
}

TEST(TransformVertex, EachVariantPacksItsChannelsInOrder)
{
    const uint8_t* source = reinterpret_cast<const uint8_t*>(kSource);
    // The block to copy has its own pointer and stride, while the normal and tangent are found by
    // byte offsets from the position: 12 and 24 in SourceVertex.
    const uint8_t* uvs = source + offsetof(SourceVertex, uv);
    const uint32_t white = 0xFFFFFFFFu;
    struct Case
    {
        const char* name;
        int normalOffset;
        int tangentOffset;
        int copyBytes;
        unsigned flags;
        std::vector<uint32_t> first;
    };
    // Order of a vertex with every default: position, normal (0, 0, 1), white, a zero uv, the
    // copied block, tangent (1, 0, 0, 1). That is 3 + 3 + 1 + 2 + 1 + 4 = 14 words. The copied
    // float comes after the default uv and before the tangent, so the order of these pushes
    // matters.
    std::vector<uint32_t> defaults = Words({ 3, 2, 3, 0, 0, 1 });
    defaults.push_back(white);
    defaults.push_back(0);
    defaults.push_back(0);
    defaults.push_back(Bits(0.25f));
    for (uint32_t w : Words({ 1, 0, 0, 1 }))
        defaults.push_back(w);
    // Flags 15 turns on the four defaults and 0x10 selects the inverse transpose for normals. In
    // the second row the tangent's x doubles to 2 while its w stays -1, as w is a sign and not
    // part of the direction.
    const Case kCases[] = {
        { "position only", -1, -1, 0, 0, Words({ 3, 2, 3 }) },
        { "normal, uv, tangent", 12, 24, 8, 0, Words({ 3, 2, 3, 0, 1, 0, 0.25f, 0.5f, 2, 0, 0, -1 }) },
        { "inverse-transpose normal", 12, -1, 0, 0x10, Words({ 3, 2, 3, 0, 1, 0 }) },
        // Six copy bytes copy one float.
        { "every default", -1, -1, 6, 15, defaults },
    };
    for (const Case& c : kCases)
    {
        // The filler marks words nobody wrote. The largest case takes 2 * 14 = 28 of the 64 words,
        // so the word after the second vertex is inside the vector and must still hold the filler.
        std::vector<uint32_t> out(64, 0xDEADBEEF);
        TransformVerticesStridedREF(reinterpret_cast<uint8_t*>(out.data()), ScaleThenMove(), 2, source, c.normalOffset, c.tangentOffset,
                                    sizeof(SourceVertex), uvs, sizeof(SourceVertex), c.copyBytes, GfxTransformVerticesFlags(c.flags));
        const size_t perVertex = c.first.size();
        EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + perVertex), c.first) << c.name;
        EXPECT_EQ(out[2 * perVertex], 0xDEADBEEFu) << c.name << ": nothing past the second vertex";
    }

    // The second vertex's normal (1, 0, 0): the plain matrix doubles it, the inverse transpose halves it.
    std::vector<float> plain(12), inverse(12);
    // Position and normal make six floats per vertex, so the second vertex's normal x is at 6 + 3
    // = 9. With no block to copy, the block pointer is null and its stride and size are 0.
    TransformVerticesStridedREF(reinterpret_cast<uint8_t*>(plain.data()), ScaleThenMove(), 2, source, 12, -1, sizeof(SourceVertex), nullptr,
                                0, 0, GfxTransformVerticesFlags(0));
    TransformVerticesStridedREF(reinterpret_cast<uint8_t*>(inverse.data()), ScaleThenMove(), 2, source, 12, -1, sizeof(SourceVertex), nullptr,
                                0, 0, GfxTransformVerticesFlags(0x10));
    EXPECT_FLOAT_EQ(plain[9], 2.0f);
    EXPECT_FLOAT_EQ(inverse[9], 0.5f);
}

// The first column of the matrix is (2, 0, 0), with length 2, and normals and tangents are divided
// by it after the transform. The normal (0, 1, 0) becomes (0, 0.5, 0), and the tangent (1, 0, 0)
// goes to (2, 0, 0) and back to (1, 0, 0). Positions are not divided.
TEST(TransformVertex, SeparateChannelsAreScaledByTheFirstColumnsLength)
{
    Vector3f positions[2] = { Vector3f(1, 0, 0), Vector3f(0, 1, 0) };
    Vector3f normals[2] = { Vector3f(0, 1, 0), Vector3f(1, 0, 0) };
    ColorRGBA32 colors[2] = { ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8) };
    Vector2f uv[2] = { Vector2f(0.25f, 0.5f), Vector2f(0.75f, 1) };
    Vector4f tangents[2] = { Vector4f(1, 0, 0, -1), Vector4f(0, 1, 0, 1) };
    std::vector<uint32_t> out(32, 0);
    // The default-constructed iterator stands for a second uv set that is absent. It adds no words
    // to the vertex, which is why the tangent follows straight after the first uv.
    TransformVerticesStridedSeparatePointersREF(reinterpret_cast<uint8_t*>(out.data()), ScaleThenMove(), 2,
                                                StrideIterator<Vector3f>(positions, sizeof(Vector3f)),
                                                StrideIterator<Vector3f>(normals, sizeof(Vector3f)),
                                                StrideIterator<ColorRGBA32>(colors, sizeof(ColorRGBA32)),
                                                StrideIterator<Vector2f>(uv, sizeof(Vector2f)), StrideIterator<Vector2f>(),
                                                StrideIterator<Vector4f>(tangents, sizeof(Vector4f)));
    // Per vertex: position 3, normal 3, colour 1, uv0 2, tangent 4.
    std::vector<uint32_t> first = Words({ 3, 2, 3, 0, 0.5f, 0 });
    // The colour is copied out as the four bytes it has in memory, so the expected word holds
    // whatever the component order is.
    uint32_t color;
    std::memcpy(&color, &colors[0], 4);
    first.push_back(color);
    for (uint32_t w : Words({ 0.25f, 0.5f, 1, 0, 0, -1 }))
        first.push_back(w);
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + 13), first);
    // The second position (0, 1, 0) maps to (1, 3, 3), so its x of 1 in word 13 proves that the
    // first vertex took exactly 13 words. Word 26 is the first one past both vertices and keeps
    // its initial zero.
    EXPECT_EQ(out[13], Bits(1)) << "second vertex position x";
    EXPECT_EQ(out[26], 0u) << "two vertices of 13 words";
}

// Every vertex but the last is read and written sixteen bytes at a time; the layouts here put
// each attribute last in its vertex, streams as tight as they get, and buffers of exact size.
TEST(TransformVertex, TightLayoutsGiveEveryVertexItsValuesAndNothingPastTheLast)
{
    // The normal and tangent count from the position, but the block counts from the start of the
    // vertex. In "uv before the position" the position is at float 2 and the block at 0, an offset
    // that would be negative if taken from the position.
    struct Case
    {
        const char* name;
        int stride;       // floats per source vertex
        int position;     // float offset of the position in its vertex
        int normal;       // float offset from the position, or -1
        int tangent;      // float offset from the position, or -1
        int copyStream;   // 0: the attribute block sits in the position stream; else its own stride in floats
        int copyOffset;   // float offset of the block in its vertex
        int copyFloats;
    };
    const Case kCases[] = {
        { "position alone", 3, 0, -1, -1, 0, 0, 0 },
        { "position and normal", 6, 0, 3, -1, 0, 0, 0 },
        { "uv before the position", 5, 2, -1, -1, 0, 0, 2 },
        { "position, normal, uv", 8, 0, 3, -1, 0, 6, 2 },
        { "position, colour", 4, 0, -1, -1, 0, 3, 1 },
        { "uv in a stream of its own", 3, 0, -1, -1, 2, 0, 2 },
        { "colour in a stream of its own", 6, 0, 3, -1, 1, 0, 1 },
        { "five floats of block", 11, 0, 3, -1, 0, 6, 5 },
        { "normal, uv, tangent", 12, 0, 3, 8, 0, 6, 2 },
    };
    const unsigned kVertices = 5;
    const Matrix4x4f matrix = ScaleThenMove();
    const Matrix3x3f normalMatrix(matrix);
    for (const Case& c : kCases)
    {
        std::vector<float> stream(size_t(c.stride) * kVertices);
        // Each float gets its own value, so a read at a wrong offset changes the result. The
        // separate block stream runs downwards from -1 and cannot be mistaken for the rising
        // positive values of this one.
        for (size_t i = 0; i < stream.size(); ++i)
            stream[i] = 0.5f + float(i);
        std::vector<float> copyStream(c.copyStream != 0 ? size_t(c.copyStream) * kVertices : 0);
        for (size_t i = 0; i < copyStream.size(); ++i)
            copyStream[i] = -1.0f - float(i);
        const float* position = stream.data() + c.position;
        const float* block = c.copyFloats == 0 ? nullptr : c.copyStream != 0 ? copyStream.data() : stream.data() + c.copyOffset;
        const int copyStride = c.copyStream != 0 ? c.copyStream : c.stride;
        // Floats written per vertex, which is also the output stride. "normal, uv, tangent" gives
        // 3 + 3 + 2 + 4 = 12.
        const int perVertex = 3 + (c.normal != -1 ? 3 : 0) + c.copyFloats + (c.tangent >= 0 ? 4 : 0);
        // Four spare floats are sixteen bytes, the width of one wide write. A wide store that runs
        // over the end of the last vertex lands in them and replaces a 7.
        std::vector<float> out(size_t(perVertex) * kVertices + 4, 7.0f);
        // The table is in floats and the function takes bytes, hence the factors of 4. A missing
        // tangent arrives as -4 and a missing normal as -1; the output size above counts neither.
        TransformVerticesStridedREF(reinterpret_cast<uint8_t*>(out.data()), matrix, kVertices, reinterpret_cast<const uint8_t*>(position),
                                    c.normal == -1 ? -1 : c.normal * 4, c.tangent * 4, c.stride * 4, reinterpret_cast<const uint8_t*>(block),
                                    copyStride * 4, c.copyFloats * 4, GfxTransformVerticesFlags(0));
        for (unsigned v = 0; v < kVertices; ++v)
        {
            const float* in = position + v * unsigned(c.stride);
            const float* written = out.data() + v * unsigned(perVertex);
            // For "position alone" the first vertex is (0.5, 1.5, 2.5), which gives (2 * 0.5 + 1,
            // 1.5 + 2, 2.5 + 3) = (2, 3.5, 5.5).
            const Vector3f p = matrix.MultiplyPoint3(Vector3f(in[0], in[1], in[2]));
            EXPECT_NEAR(written[0], p.x, 1e-4f) << c.name << " vertex " << v;
            EXPECT_NEAR(written[1], p.y, 1e-4f) << c.name << " vertex " << v;
            EXPECT_NEAR(written[2], p.z, 1e-4f) << c.name << " vertex " << v;
            int at = 3;
            if (c.normal != -1)
            {
                const float* n = in + c.normal;
                const Vector3f expected = normalMatrix.MultiplyVector3(Vector3f(n[0], n[1], n[2]));
                EXPECT_NEAR(written[at], expected.x, 1e-4f) << c.name << " normal " << v;
                EXPECT_NEAR(written[at + 1], expected.y, 1e-4f) << c.name << " normal " << v;
                EXPECT_NEAR(written[at + 2], expected.z, 1e-4f) << c.name << " normal " << v;
                at += 3;
            }
            // Block floats are moved and not computed, so they have to match bit for bit, without
            // the tolerance used for transformed values. When there is no block the pointer is
            // null, and this loop does not run.
            for (int f = 0; f < c.copyFloats; ++f)
                EXPECT_EQ(Bits(written[at + f]), Bits(block[v * unsigned(copyStride) + unsigned(f)])) << c.name << " block " << v;
            at += c.copyFloats;
            if (c.tangent >= 0)
            {
                // Only the fourth component is compared here. It is carried over unchanged, so its
                // bits must equal the source's.
                EXPECT_EQ(Bits(written[at + 3]), Bits(in[c.tangent + 3])) << c.name << " tangent sign " << v;
            }
        }
        for (size_t i = size_t(perVertex) * kVertices; i < out.size(); ++i)
            EXPECT_EQ(out[i], 7.0f) << c.name << ": nothing past the last vertex";
    }
}

// Both instruction paths against arithmetic written out per lane: odd strides, attributes
// ending their vertex, blocks in streams of their own, every count around the two-vertex
// steps, and buffers that end at an inaccessible page, so a read or write past them faults.
TEST(TransformVertex, BothInstructionPathsGiveTheSameBitsAsPlainArithmeticForOddLayouts)
{
    // Offsets are in bytes here, so strides need not be multiples of four. In the 21-byte row the
    // position starts at 9 and ends at 9 + 12 = 21, which leaves every second vertex at an odd
    // distance from the first.
    struct Case
    {
        const char* name;
        int stride;       // bytes per source vertex
        int position;     // byte offset of the position in its vertex
        int normal;       // bytes from the position, or -1
        int tangent;      // bytes from the position, or -1
        int copyStride;   // 0: the block sits in the position stream; else its own stream's stride
        int copyOffset;   // byte offset of the block in its vertex
        int copyBytes;
        unsigned flags;
    };
    const Case kCases[] = {
        { "tight positions", 12, 0, -1, -1, 0, 0, 0, 0 },
        { "odd stride, position ending the vertex", 21, 9, -1, -1, 0, 0, 0, 0 },
        { "normal ending an odd vertex", 27, 3, 12, -1, 0, 0, 0, 0 },
        { "position, normal, uv", 32, 0, 12, -1, 0, 24, 8, 0 },
        { "block of twenty bytes", 44, 0, 12, -1, 0, 24, 20, 0 },
        { "colour in a stream of four bytes", 24, 0, 12, -1, 4, 0, 4, 0 },
        { "sixteen-byte block in its own stream", 16, 4, -1, -1, 16, 0, 16, 0 },
        { "inverse transpose and tangent ending the vertex", 48, 0, 12, 32, 0, 24, 8, kTransformNormalsInverseTranspose },
        { "every default", 12, 0, -1, -1, 0, 0, 0, kTransformAddDefaults },
        { "default colour and uv before a block", 20, 0, 12, -1, 8, 0, 8, kTransformAddDefaultColor | kTransformAddDefaultUV },
    };
    Matrix4x4f matrix;
    // All sixteen entries differ and none is zero, so mixing up two elements or dropping a term
    // changes the result. The bottom row is filled too, yet the expected positions ignore it:
    // there is no division by w.
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i) * 0.37f - 2.3f;
    Matrix3x3f inverseTranspose(matrix);
    inverseTranspose.InvertTranspose();
    const Matrix3x3f tangentMatrix(matrix);
    const float* m = matrix.m_Data;

    for (const Case& c : kCases)
    {
        const bool hasNormal = c.normal >= 0;
        const bool hasTangent = c.tangent >= 0;
        // End of the last attribute inside a vertex. It sizes the source buffer in place of the
        // full stride, so no padding after the last vertex can hide a read that goes too far. A
        // block in its own stream does not count here.
        int attributesEnd = c.position + 12;
        if (hasNormal)
            attributesEnd = std::max(attributesEnd, c.position + c.normal + 12);
        if (hasTangent)
            attributesEnd = std::max(attributesEnd, c.position + c.tangent + 16);
        if (c.copyBytes > 0 && c.copyStride == 0)
            attributesEnd = std::max(attributesEnd, c.copyOffset + c.copyBytes);
        // A real normal or tangent and its default take the same room, so either condition adds it
        // once. With every default and no block this is 12 + 12 + 4 + 8 + 16 = 52 bytes.
        const int perVertex = 12 + (hasNormal || (c.flags & kTransformAddDefaultNormal) ? 12 : 0) + ((c.flags & kTransformAddDefaultColor) ? 4 : 0) +
                              ((c.flags & kTransformAddDefaultUV) ? 8 : 0) + c.copyBytes +
                              (hasTangent || (c.flags & kTransformAddDefaultTangent) ? 16 : 0);
        for (unsigned count : { 1u, 2u, 3u, 4u, 5u, 8u, 9u })
        {
            // The last vertex's last attribute ends the buffer.
            GuardedBytes stream(size_t(count - 1) * size_t(c.stride) + size_t(attributesEnd), 0xCD);
            GuardedBytes ownStream(c.copyStride != 0 ? size_t(count - 1) * size_t(c.copyStride) + size_t(c.copyOffset + c.copyBytes) : 0, 0xAB);
            ASSERT_NE(stream.data(), nullptr);
            ASSERT_NE(ownStream.data(), nullptr);
            float value = 0.5f;
            // The value is captured by reference and keeps rising across attributes, vertices and
            // both streams: 0.5, 1.87, 3.24 and so on. The floats go in through memcpy because odd
            // strides leave them unaligned.
            auto fill = [&](uint8_t* at, int floats) {
                for (int f = 0; f < floats; ++f, value += 1.37f)
                    std::memcpy(at + f * 4, &value, 4);
            };
            for (unsigned v = 0; v < count; ++v)
            {
                uint8_t* vertex = stream.data() + v * unsigned(c.stride);
                fill(vertex + c.position, 3);
                if (hasNormal)
                    fill(vertex + c.position + c.normal, 3);
                if (hasTangent)
                    fill(vertex + c.position + c.tangent, 4);
                if (c.copyBytes > 0)
                    fill(c.copyStride != 0 ? ownStream.data() + v * unsigned(c.copyStride) + c.copyOffset : vertex + c.copyOffset, c.copyBytes / 4);
            }
            const uint8_t* block = c.copyBytes == 0 ? nullptr : c.copyStride != 0 ? ownStream.data() + c.copyOffset : stream.data() + c.copyOffset;
            const int copyStride = c.copyStride != 0 ? c.copyStride : c.stride;

            std::vector<uint32_t> expected;
            // Expected words are read back from the buffers once all filling is done. The last
            // case depends on it: its normal ends at byte 24 of a 20-byte stride, so the next
            // vertex's position x replaces this normal's z.
            for (unsigned v = 0; v < count; ++v)
            {
                const uint8_t* vertex = stream.data() + v * unsigned(c.stride) + c.position;
                float p[3];
                std::memcpy(p, vertex, 12);
                // The matrix is stored by columns, with the translation in elements 12 to 14. The
                // sum runs from left to right, and since results are compared by their bits,
                // regrouping the terms could round differently and fail the test.
                for (int r = 0; r < 3; ++r)
                    expected.push_back(Bits(m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]));
                if (hasNormal)
                {
                    float n[3];
                    std::memcpy(n, vertex + c.normal, 12);
                    const float* d = (c.flags & kTransformNormalsInverseTranspose) ? inverseTranspose.m_Data : nullptr;
                    // The 3x3 matrix steps three floats per column and the 4x4 one four. Neither
                    // branch adds the translation, since a normal is a direction.
                    for (int r = 0; r < 3; ++r)
                        expected.push_back(Bits(d != nullptr ? d[r] * n[0] + d[3 + r] * n[1] + d[6 + r] * n[2] : m[r] * n[0] + m[4 + r] * n[1] + m[8 + r] * n[2]));
                }
                else if (c.flags & kTransformAddDefaultNormal)
                    for (uint32_t w : Words({ 0, 0, 1 }))
                        expected.push_back(w);
                if (c.flags & kTransformAddDefaultColor)
                    expected.push_back(0xFFFFFFFFu);
                if (c.flags & kTransformAddDefaultUV)
                    for (uint32_t w : Words({ 0, 0 }))
                        expected.push_back(w);
                for (int w = 0; w < c.copyBytes / 4; ++w)
                {
                    uint32_t word;
                    std::memcpy(&word, block + v * unsigned(copyStride) + unsigned(w) * 4, 4);
                    expected.push_back(word);
                }
                if (hasTangent)
                {
                    float t[4];
                    std::memcpy(t, vertex + c.tangent, 16);
                    // Tangents go through the plain matrix even when the flag asks for
                    // inverse-transposed normals.
                    const Vector3f xyz = tangentMatrix.MultiplyVector3(Vector3f(t[0], t[1], t[2]));
                    for (uint32_t w : Words({ xyz.x, xyz.y, xyz.z, t[3] }))
                        expected.push_back(w);
                }
                else if (c.flags & kTransformAddDefaultTangent)
                    for (uint32_t w : Words({ 1, 0, 0, 1 }))
                        expected.push_back(w);
            }
            // Checks the two descriptions of the layout, the byte sum and the pushed words,
            // against each other before the function is tried. "position, normal, uv" with 3
            // vertices gives 24 words, or 32 * 3 = 96 bytes.
            ASSERT_EQ(expected.size() * 4, size_t(perVertex) * count) << c.name;

            for (bool avx : { true, false })
            {
                // The setter returns the earlier setting, which is put back right after the
                // transform, before the results are compared.
                const bool previous = SetTransformVerticesAVXAllowed(avx);
                // The destination has exactly the expected size, with no spare room, so even the
                // last vertex has to be written without a store that reaches past its end.
                GuardedBytes exact(expected.size() * 4);
                ASSERT_NE(exact.data(), nullptr);
                TransformVerticesStridedREF(exact.data(), matrix, count, stream.data() + c.position, c.normal, c.tangent, c.stride, block,
                                            copyStride, c.copyBytes, GfxTransformVerticesFlags(c.flags));
                SetTransformVerticesAVXAllowed(previous);
                std::vector<uint32_t> written(expected.size());
                std::memcpy(written.data(), exact.data(), exact.size());
                EXPECT_EQ(written, expected) << c.name << ", " << count << " vertices, AVX " << avx;
            }
        }
    }
}
