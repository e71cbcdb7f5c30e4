#pragma once

// The block codecs of archives, one object per compression type. One object serves
// every block of its type, possibly from several threads at once: all per-stream
// data lives in the stream state the caller keeps.

#include <cstdint>

class Decompressor
{
public:
    virtual ~Decompressor() {}
    // Sizes are in: bytes available / room, out: bytes consumed / produced.
    virtual bool DecompressMemory(const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize) = 0;
    // Creates or resets the state in the slot.
    virtual void BeginStream(void** state) = 0;
    virtual void EndStream(void* state) = 0;
    // final: the input given ends the block's stored bytes and the output asked for ends the block.
    virtual bool DecompressStream(void* state, const void* input, uint32_t* inputSize, void* output, uint32_t* outputSize, bool final) = 0;
    // The most bytes storedSize bytes of this codec can decode to: a block claiming more is refused unread.
    virtual uint64_t MaxDecodedSize(uint64_t storedSize) const = 0;
};

class Compressor
{
public:
    virtual ~Compressor() {}
    virtual bool CompressMemory(const void* source, uint32_t sourceSize, void* destination, uint32_t* destinationSize, int level) = 0;
    virtual bool BeginStream(void** state) = 0;
    virtual void EndStream(void* state) = 0;
    // With finish set and no input it drains what the state still holds.
    virtual bool CompressStream(void* state, const void* input, uint32_t* inputSize, void* output, uint32_t* outputSize, bool finish) = 0;
};
