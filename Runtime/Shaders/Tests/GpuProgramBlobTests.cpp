/*
 * Builds GPU program blobs byte by byte and checks that the loader turns them into a
 * ParserSubProgram or gives null. Blob is a chained writer, and its calls must follow the order
 * the loader reads: header and keyword names, program text, channels, parameter groups, then
 * resources. Load passes the whole byte range to the loader and wraps the result in a pointer that
 * frees it. The cases cover a full blob, one with empty lists, and blobs that are damaged or cut
 * short.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/GpuPrograms/GpuProgramBlob.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderParser/ParserShader.h"

using Techne::ParserSubProgram;

namespace
{
    struct Blob
    {
        std::vector<uint8_t> bytes;
        // Appends the lowest byte first whatever the host's byte order: 0x00000304 becomes 04 03
        // 00 00.
        Blob& Word(uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
            return *this;
        }
        // A string is its length as a word, then its bytes, with no terminator and no padding.
        Blob& String(const std::string& s)
        {
            Word(static_cast<uint32_t>(s.size()));
            bytes.insert(bytes.end(), s.begin(), s.end());
            return *this;
        }
        // Six words, 24 bytes, come before the first keyword name.
        Blob& Header(std::initializer_list<const char*> keywordNames)
        {
            Word(kGpuProgramBlobMagic).Word(1).Word(2).Word(3).Word(4).Word(static_cast<uint32_t>(keywordNames.size()));
            for (const char* k : keywordNames)
                String(k);
            return *this;
        }
        // In the lists checked below, kind 0 ends up as a vector, whose dim is the column count,
        // and kind 1 as a matrix.
        Blob& Param(const char* name, uint32_t type, uint32_t rows, uint32_t columns, uint32_t kind, uint32_t index)
        {
            return String(name).Word(type).Word(rows).Word(columns).Word(kind).Word(0).Word(index);
        }
    };

    struct SubProgramDeleter
    {
        // Frees through the engine's allocator under the shader label, which the default deleter
        // of unique_ptr would bypass.
        void operator()(ParserSubProgram* p) const { ORLIM_DELETE(p, kMemShader); }
    };
    typedef std::unique_ptr<ParserSubProgram, SubProgramDeleter> SubProgramPtr;

    SubProgramPtr Load(const Blob& blob)
    {
        return SubProgramPtr(LoadGpuProgramFromData(blob.bytes.data(), blob.bytes.data() + blob.bytes.size()));
    }
}

TEST(GpuProgramBlob, FullBlobFillsEveryList)
{
    // The keyword names must have their fixed indices before the blob is loaded, since the checks
    // below use 22 and 0.
    keywords::Initialize();
    Blob blob;
    // After the text come the source map, the number of channel pairs, and the pairs as source
    // then target. The pair 3, 4 sets m_Channels[4] to 3. Each source also adds its bit to the
    // stored map: 0x80 with bits 0 and 3 gives 0x89.
    blob.Header({"FOG_EXP2", "SPOT"}).String("void main(){}").Word(0x80).Word(2).Word(0).Word(0).Word(3).Word(4);
    // Of the two groups, the first fills the program's own parameter lists and the second becomes
    // the constant buffer PerDraw.
    blob.Word(2);
    blob.String("").Word(0).Word(2).Param("_Color", 0, 1, 4, 0, 0).Param("_Matrix", 0, 4, 4, 1, 16);
    blob.String("PerDraw").Word(64).Word(1).Param("_Tint", 3, 1, 3, 0, 8);
    // The last word of a texture packs the dimension in its low byte and the signed sampler index
    // above it: 0xFFFFFF02 is dimension 2 with sampler -1, 0x00000304 is dimension 4 with sampler
    // 3.
    blob.Word(4).String("_MainTex").Word(0).Word(0).Word(0xFFFFFF02).String("_Cube").Word(0).Word(1).Word(0x00000304);
    // The word after the name picks the list: 0 a texture, 1 a constant buffer binding, 2 a
    // buffer.
    blob.String("PerDraw").Word(1).Word(2).Word(0).String("_Data").Word(2).Word(5).Word(0);
    SubProgramPtr program = Load(blob);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->keywords.IsEnabled(22));
    EXPECT_TRUE(program->keywords.IsEnabled(0));
    EXPECT_EQ(program->programCode, "void main(){}");
    EXPECT_EQ(program->channels.m_Channels[4], 3);
    EXPECT_EQ(program->channels.m_SourceMap, (1u << 0) | (1u << 3) | 0x80u);
    ASSERT_EQ(program->vectorParams.size(), 1u);
    EXPECT_EQ(program->vectorParams[0].dim, 4);
    ASSERT_EQ(program->matrixParams.size(), 1u);
    EXPECT_EQ(program->matrixParams[0].rowCount, 4);
    EXPECT_EQ(program->matrixParams[0].index, 16);
    ASSERT_EQ(program->constantBuffers.size(), 1u);
    EXPECT_EQ(program->constantBuffers[0].size, 64);
    ASSERT_EQ(program->constantBuffers[0].vectorParams.size(), 1u);
    EXPECT_EQ(program->constantBuffers[0].vectorParams[0].type, 3);
    ASSERT_EQ(program->textureParams.size(), 2u);
    EXPECT_EQ(program->textureParams[0].dim, 2);
    EXPECT_EQ(program->textureParams[0].samplerIndex, -1);
    EXPECT_EQ(program->textureParams[1].dim, 4);
    EXPECT_EQ(program->textureParams[1].samplerIndex, 3);
    ASSERT_EQ(program->constantBufferBindings.size(), 1u);
    EXPECT_EQ(program->constantBufferBindings[0].index, 2);
    ASSERT_EQ(program->bufferParams.size(), 1u);
    EXPECT_EQ(program->bufferParams[0].index, 5);
}

TEST(GpuProgramBlob, EmptyBlobGivesEmptyLists)
{
    Blob blob;
    blob.Header({}).String("").Word(0).Word(0).Word(1).String("").Word(0).Word(0).Word(0);
    SubProgramPtr program = Load(blob);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->keywords.IsEmpty());
    EXPECT_TRUE(program->programCode.empty());
    EXPECT_TRUE(program->vectorParams.empty());
    EXPECT_TRUE(program->constantBuffers.empty());
    EXPECT_TRUE(program->textureParams.empty());
}

TEST(GpuProgramBlob, ShortWrongOrTruncatedBlobsGiveNull)
{
    Blob good;
    good.Header({"SPOT"}).String("code").Word(0).Word(0).Word(1).String("").Word(0).Word(0).Word(0);
    // Proves the base blob loads, so each null below comes from the change made to it.
    ASSERT_NE(Load(good), nullptr);

    Blob wrongMagic = good;
    wrongMagic.bytes[0] ^= 1;
    EXPECT_EQ(Load(wrongMagic), nullptr);

    Blob tooShort;
    // One byte short of the 24-byte header.
    tooShort.bytes.assign(good.bytes.begin(), good.bytes.begin() + 23);
    EXPECT_EQ(Load(tooShort), nullptr);

    Blob longCode;
    // The text claims 1000 bytes while four follow, so the length has to be checked against the
    // end before the text is read.
    longCode.Header({}).Word(1000).Word(0);
    EXPECT_EQ(Load(longCode), nullptr);

    Blob noResourceCount = good;
    // Removes the last word, the resource count, so the data ends just where that count is due.
    noResourceCount.bytes.resize(good.bytes.size() - 4);
    EXPECT_EQ(Load(noResourceCount), nullptr);

    // Every prefix of a valid blob is refused, never read past its end.
    for (size_t n = 0; n < good.bytes.size(); ++n)
        EXPECT_EQ(LoadGpuProgramFromData(good.bytes.data(), good.bytes.data() + n), nullptr) << n;
}
