/*
 * Packs and unpacks LZMA data through the LZMA SDK, as one block in memory or as a stream fed in
 * pieces. A block is the property bytes followed by the encoded data; a stream has eight length
 * bytes in between, so neither path reads the other's form. A stream's state sits behind the
 * caller's void pointer from BeginStream to EndStream. The compressing stream gathers its whole
 * input and encodes it once at the finish, while the decompressing one decodes as data arrives.
 */
#include "Runtime/Utilities/LzmaCodec.h"

#include <cstring>
#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    const uint32_t kStreamHeaderSize = LZMA_PROPS_SIZE + 8;
    // One encoded bit pair stands for up to 273 bytes of a match: a block claiming more
    // than this many bytes per stored byte is no LZMA stream of ours.
    const uint64_t kMostDecodedPerStoredByte = 8192;
    // A stream's window is allocated whole: a block may not ask for more than web streams may.
    const uint32_t kMostStreamDictionary = 1u << 27;

    // The SDK passes its callbacks the ISzAlloc pointer, which they cast back to reach the label.
    // This holds only while ISzAlloc lies at the start of the object, so adding a virtual method
    // would break both callbacks.
    struct CodecAllocator : ISzAlloc
    {
        explicit CodecAllocator(MemLabelId codecLabel) : label(codecLabel)
        {
            Alloc = [](void* self, size_t size) { return ORLIM_MALLOC(static_cast<CodecAllocator*>(self)->label, size); };
            Free = [](void* self, void* address) {
                if (address != nullptr)
                    ORLIM_FREE(static_cast<CodecAllocator*>(self)->label, address);
            };
        }
        MemLabelId label;
    };

    // Level 3 of the writer is the SDK's level 3: a 1 MiB dictionary at most, sized down to the input.
    CLzmaEncProps EncoderProperties(int level, size_t size, bool endMark)
    {
        CLzmaEncProps properties;
        LzmaEncProps_Init(&properties);
        properties.level = level < 0 ? 0 : level > 9 ? 9 : level;
        // Capped, not truncated: a size of 4 GiB + 1 cast straight to 32 bits would become 1 and
        // shrink the dictionary far too much.
        properties.reduceSize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
        properties.writeEndMark = endMark ? 1 : 0;
        properties.numThreads = 1;
        return properties;
    }

    struct CompressorStream
    {
        explicit CompressorStream(MemLabelId label) : input(label), output(label) {}
        dynamic_array<uint8_t> input;
        dynamic_array<uint8_t> output;
        // Bytes of output already handed out; the next call goes on from here.
        size_t drained = 0;
        bool encoded = false;
    };

    struct DecompressorStream
    {
        CLzmaDec decoder;
        uint8_t header[kStreamHeaderSize];
        uint32_t headerRead = 0;
        bool started = false;
        bool failed = false;
    };
}

// Neither a length nor an end mark is stored, so the caller must keep the original size for
// DecompressMemory. On failure destinationSize is left as it was.
bool LzmaCompressor::CompressMemory(const void* source, uint32_t sourceSize, void* destination, uint32_t* destinationSize, int level)
{
    if (*destinationSize < LZMA_PROPS_SIZE)
        return false;
    CodecAllocator allocator(m_Label);
    const CLzmaEncProps properties = EncoderProperties(level, sourceSize, false);
    SizeT propertiesSize = LZMA_PROPS_SIZE;
    SizeT produced = *destinationSize - LZMA_PROPS_SIZE;
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (LzmaEncode(out + LZMA_PROPS_SIZE, &produced, static_cast<const uint8_t*>(source), sourceSize, &properties, out, &propertiesSize, 0,
                   nullptr, &allocator, &allocator) != SZ_OK || propertiesSize != LZMA_PROPS_SIZE)
        return false;
    *destinationSize = uint32_t(produced + LZMA_PROPS_SIZE);
    return true;
}

bool LzmaCompressor::BeginStream(void** state)
{
    // The slot must hold null or a live stream, since a non-null value is deleted here.
    if (*state != nullptr)
        EndStream(*state);
    *state = ORLIM_NEW(CompressorStream, m_Label)(m_Label);
    return true;
}

void LzmaCompressor::EndStream(void* state)
{
    CompressorStream* stream = static_cast<CompressorStream*>(state);
    ORLIM_DELETE(stream, m_Label);
}

// Until finish is set, input is only stored and no output is given. After that the caller repeats
// the call with no input until it gets zero bytes.
bool LzmaCompressor::CompressStream(void* state, const void* input, uint32_t* inputSize, void* output, uint32_t* outputSize, bool finish)
{
    CompressorStream& stream = *static_cast<CompressorStream*>(state);
    if (stream.encoded && *inputSize != 0)
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(input);
    stream.input.insert(stream.input.end(), in, in + *inputSize);
    if (!finish)
    {
        *outputSize = 0;
        return true;
    }
    if (!stream.encoded)
    {
        // Headed as a web stream's data: the properties, then an unknown length.
        CodecAllocator allocator(m_Label);
        const CLzmaEncProps properties = EncoderProperties(3, stream.input.size(), true);
        // Data that does not compress can grow, so there is slack: 3000 bytes get 3000 + 1000 +
        // 1024 = 5024. LzmaEncode sets room to the bytes really written, and the second resize
        // cuts the buffer to that.
        SizeT room = stream.input.size() + stream.input.size() / 3 + 1024;
        stream.output.resize_uninitialized(kStreamHeaderSize + room);
        SizeT propertiesSize = LZMA_PROPS_SIZE;
        if (LzmaEncode(stream.output.data() + kStreamHeaderSize, &room, stream.input.data(), stream.input.size(), &properties,
                       stream.output.data(), &propertiesSize, 1, nullptr, &allocator, &allocator) != SZ_OK)
            return false;
        // With the length unknown, a reader finds the end by the end mark requested above.
        memset(stream.output.data() + LZMA_PROPS_SIZE, 0xFF, 8);
        stream.output.resize_uninitialized(kStreamHeaderSize + room);
        // Swapping with an empty temporary releases the input's memory before the output is
        // drained.
        dynamic_array<uint8_t>(m_Label).swap(stream.input);
        stream.encoded = true;
    }
    const size_t left = stream.output.size() - stream.drained;
    const size_t give = left < *outputSize ? left : *outputSize;
    memcpy(output, stream.output.data() + stream.drained, give);
    stream.drained += give;
    *outputSize = uint32_t(give);
    return true;
}

// destinationSize must come in as the exact decoded size: decoding fails if the data goes on past
// it or the input runs out before it.
bool LzmaDecompressor::DecompressMemory(const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize)
{
    if (*sourceSize < LZMA_PROPS_SIZE)
        return false;
    CodecAllocator allocator(m_Label);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    SizeT consumed = *sourceSize - LZMA_PROPS_SIZE;
    SizeT produced = *destinationSize;
    ELzmaStatus status;
    const SRes result = LzmaDecode(static_cast<uint8_t*>(destination), &produced, in + LZMA_PROPS_SIZE, &consumed, in, LZMA_PROPS_SIZE,
                                   LZMA_FINISH_END, &status, &allocator);
    if (result != SZ_OK)
        return false;
    *sourceSize = uint32_t(consumed + LZMA_PROPS_SIZE);
    *destinationSize = uint32_t(produced);
    return true;
}

void LzmaDecompressor::BeginStream(void** state)
{
    if (*state != nullptr)
        EndStream(*state);
    DecompressorStream* stream = ORLIM_NEW(DecompressorStream, m_Label)();
    LzmaDec_Construct(&stream->decoder);
    *state = stream;
}

void LzmaDecompressor::EndStream(void* state)
{
    DecompressorStream* stream = static_cast<DecompressorStream*>(state);
    if (stream == nullptr)
        return;
    CodecAllocator allocator(m_Label);
    // The decoder owns memory only after LzmaDec_Allocate has succeeded.
    if (stream->started)
        LzmaDec_Free(&stream->decoder, &allocator);
    ORLIM_DELETE(stream, m_Label);
}

bool LzmaDecompressor::DecompressStream(void* state, const void* input, uint32_t* inputSize, void* output, uint32_t* outputSize, bool final)
{
    DecompressorStream& stream = *static_cast<DecompressorStream*>(state);
    if (stream.failed)
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(input);
    uint32_t headerTaken = 0;
    if (stream.headerRead < kStreamHeaderSize)
    {
        // The header may arrive split. With 10 bytes in the first call and 100 in the second, the
        // second gives 3 to the header and 97 to the decoder.
        headerTaken = kStreamHeaderSize - stream.headerRead < *inputSize ? kStreamHeaderSize - stream.headerRead : *inputSize;
        memcpy(stream.header + stream.headerRead, in, headerTaken);
        stream.headerRead += headerTaken;
        if (stream.headerRead < kStreamHeaderSize)
        {
            *outputSize = 0;
            return !final;
        }
        // The dictionary size is little-endian in bytes 1 to 4: 00 00 10 00 is 1 MiB. It is
        // checked before the allocation it would size.
        const uint32_t dictionary = uint32_t(stream.header[1]) | uint32_t(stream.header[2]) << 8 | uint32_t(stream.header[3]) << 16 |
                                    uint32_t(stream.header[4]) << 24;
        CodecAllocator allocator(m_Label);
        if (dictionary > kMostStreamDictionary || LzmaDec_Allocate(&stream.decoder, stream.header, LZMA_PROPS_SIZE, &allocator) != SZ_OK)
        {
            stream.failed = true;
            return false;
        }
        stream.started = true;
        LzmaDec_Init(&stream.decoder);
    }
    SizeT consumed = *inputSize - headerTaken;
    SizeT produced = *outputSize;
    ELzmaStatus status;
    // LZMA_FINISH_ANY lets decoding stop wherever the output fills up; the caller offers the
    // unconsumed input again.
    if (LzmaDec_DecodeToBuf(&stream.decoder, static_cast<uint8_t*>(output), &produced, in + headerTaken, &consumed, LZMA_FINISH_ANY, &status) != SZ_OK)
    {
        stream.failed = true;
        return false;
    }
    *inputSize = uint32_t(consumed + headerTaken);
    *outputSize = uint32_t(produced);
    return true;
}

uint64_t LzmaDecompressor::MaxDecodedSize(uint64_t storedSize) const
{
    // Saturates instead of wrapping: 10 stored bytes give 81920, while 2^51 would wrap to 0 and
    // gives UINT64_MAX.
    return storedSize > UINT64_MAX / kMostDecodedPerStoredByte ? UINT64_MAX : storedSize * kMostDecodedPerStoredByte;
}
