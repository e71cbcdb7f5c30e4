#pragma once

// The block codec of archive compression type 1, LZMA, over the LZMA SDK. A chunk is
// the five property bytes and the raw stream, its length known from the block table; a
// stream block is laid out as a web stream's data is: the property bytes, an unknown
// length (all ones) and the stream up to its end mark.

#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/Compressor.h"

const uint32_t kLzmaCompressionType = 1;

class LzmaCompressor : public Compressor
{
public:
    explicit LzmaCompressor(MemLabelId label) : m_Label(label) {}
    bool CompressMemory(const void* source, uint32_t sourceSize, void* destination, uint32_t* destinationSize, int level) override;
    // The stream is encoded whole when it finishes: its input is kept until then.
    bool BeginStream(void** state) override;
    void EndStream(void* state) override;
    bool CompressStream(void* state, const void* input, uint32_t* inputSize, void* output, uint32_t* outputSize, bool finish) override;

private:
    MemLabelId m_Label;
};

class LzmaDecompressor : public Decompressor
{
public:
    explicit LzmaDecompressor(MemLabelId label) : m_Label(label) {}
    bool DecompressMemory(const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize) override;
    void BeginStream(void** state) override;
    void EndStream(void* state) override;
    bool DecompressStream(void* state, const void* input, uint32_t* inputSize, void* output, uint32_t* outputSize, bool final) override;
    uint64_t MaxDecodedSize(uint64_t storedSize) const override;

private:
    MemLabelId m_Label;
};
