/*
 * Packs runs of equal bytes into pairs of count and byte and unpacks them again behind the
 * Compressor and Decompressor interfaces. Encode does the packing for both the one-shot and the
 * stream calls, and DecompressStream does the unpacking, with DecompressMemory as a single stream
 * call on a fresh state. StreamState carries a half-read pair or an unfinished run between calls,
 * so input and output may be cut at any byte. Installed puts the two factory functions in place
 * for its lifetime, and a shared flag decides whether new decoders work or fail.
 */
#pragma once

// A small run-length codec (pairs of count and byte) that the archive tests install
// as compression type 2, so that the block cache's compressed paths run.

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/CompressionFactory.h"
#include "Runtime/Utilities/Compressor.h"

namespace RunLength
{
    const uint32_t kType = 2;

    // Stops when the input ends or when fewer than two bytes of room are left, so a pair is never
    // split. 300 equal bytes give the counts 255 and 45, four bytes in all; with room for three
    // bytes only the first pair is written and consumed is 255.
    inline uint32_t Encode(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t room, uint32_t* consumed)
    {
        uint32_t i = 0, o = 0;
        while (i < inSize && o + 2 <= room)
        {
            uint32_t run = 1;
            // The bounds test comes first so that no byte past the input is read, and the cap of
            // 255 keeps the count within one byte.
            while (i + run < inSize && run < 255 && in[i + run] == in[i])
                ++run;
            out[o++] = uint8_t(run);
            out[o++] = in[i];
            i += run;
        }
        *consumed = i;
        return o;
    }

    struct StreamState
    {
        // A count lies between 0 and 255, so -1 can mark that the next input byte is a count and
        // not a value.
        int pendingCount = -1;
        // Bytes of the current run still owed to the output; more than zero between calls when the
        // output filled up in mid-run.
        uint32_t remaining = 0;
        uint8_t value = 0;
    };

    class Decoder : public Decompressor
    {
    public:
        // The sizes go in as limits and come back as the amounts used. Input that ends early or an
        // output that fills up still returns true, so the caller must compare the sizes.
        bool DecompressMemory(const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize) override
        {
            StreamState state;
            uint32_t in = *sourceSize, out = *destinationSize;
            if (!DecompressStream(&state, source, &in, destination, &out, true))
                return false;
            *sourceSize = in;
            *destinationSize = out;
            return true;
        }
        void BeginStream(void** state) override
        {
            // An existing state is reset in place, so one allocation can serve several streams
            // until EndStream frees it.
            if (*state == nullptr)
                *state = ORLIM_NEW(StreamState, kMemFile)();
            else
                *static_cast<StreamState*>(*state) = StreamState();
        }
        void EndStream(void* state) override
        {
            StreamState* s = static_cast<StreamState*>(state);
            ORLIM_DELETE(s, kMemFile);
        }
        // Each turn either writes from the current run or takes one input byte. With the input 3,
        // 'A', 2 and room for two bytes, the first call writes AA, reports two bytes read and
        // keeps one A; the next call writes that A and then takes the 2 as a count.
        bool DecompressStream(void* state, const void* input, uint32_t* inputSize, void* output, uint32_t* outputSize, bool) override
        {
            StreamState& s = *static_cast<StreamState*>(state);
            const uint8_t* in = static_cast<const uint8_t*>(input);
            uint8_t* out = static_cast<uint8_t*>(output);
            uint32_t i = 0, o = 0;
            for (;;)
            {
                // The old run must be finished before another byte is taken, or the next pair
                // would overwrite value and remaining.
                if (s.remaining > 0 && o < *outputSize)
                {
                    const uint32_t n = std::min(s.remaining, *outputSize - o);
                    memset(out + o, s.value, n);
                    o += n;
                    s.remaining -= n;
                    continue;
                }
                if (o == *outputSize || i == *inputSize)
                    break;
                if (s.pendingCount < 0)
                    s.pendingCount = in[i++];
                else
                {
                    s.value = in[i++];
                    s.remaining = uint32_t(s.pendingCount);
                    s.pendingCount = -1;
                }
            }
            *inputSize = i;
            *outputSize = o;
            return true;
        }
        // Each pair of count and byte gives at most 255 bytes.
        uint64_t MaxDecodedSize(uint64_t storedSize) const override { return storedSize / 2 * 255; }
    };

    // Every call fails: reads of its blocks must fail cleanly.
    class BrokenDecoder : public Decoder
    {
    public:
        bool DecompressMemory(const void*, uint32_t*, void*, uint32_t*) override { return false; }
        // BeginStream and EndStream are inherited, so a state is still made and freed around the
        // failing calls.
        bool DecompressStream(void*, const void*, uint32_t*, void*, uint32_t*, bool) override { return false; }
    };

    class Encoder : public Compressor
    {
    public:
        bool CompressMemory(const void* source, uint32_t sourceSize, void* destination, uint32_t* destinationSize, int) override
        {
            uint32_t consumed = 0;
            *destinationSize = Encode(static_cast<const uint8_t*>(source), sourceSize, static_cast<uint8_t*>(destination), *destinationSize, &consumed);
            // False means the room ran out before the whole input was packed.
            return consumed == sourceSize;
        }
        // Nothing is kept between calls, so the encoder itself serves as the state and EndStream
        // has nothing to free.
        bool BeginStream(void** state) override { *state = this; return true; }
        void EndStream(void*) override {}
        // Each call encodes on its own: a run cut by two calls becomes two pairs, which decode to
        // the same bytes. Null input writes nothing and reports nothing read.
        bool CompressStream(void*, const void* input, uint32_t* inputSize, void* output, uint32_t* outputSize, bool) override
        {
            uint32_t consumed = 0;
            *outputSize = input != nullptr ? Encode(static_cast<const uint8_t*>(input), *inputSize, static_cast<uint8_t*>(output), *outputSize, &consumed) : 0;
            *inputSize = consumed;
            return true;
        }
    };

    // The static sits in an inline function, so every source file that includes this header shares
    // one flag.
    inline bool& UseBrokenDecoder()
    {
        static bool broken = false;
        return broken;
    }
    inline Compressor* MakeEncoder(CompressionType type, MemLabelId label)
    {
        return type == kType ? ORLIM_NEW(Encoder, label)() : nullptr;
    }
    inline Decompressor* MakeDecoder(CompressionType type, MemLabelId label)
    {
        if (type != kType)
            return nullptr;
        // The flag is read when a decoder is made; changing it later does not affect decoders that
        // already exist.
        return UseBrokenDecoder() ? static_cast<Decompressor*>(ORLIM_NEW(BrokenDecoder, label)()) : ORLIM_NEW(Decoder, label)();
    }

    // Installs the codec for the life of a test.
    struct Installed
    {
        Installed() { SetCompressionFactories(MakeEncoder, MakeDecoder); }
        // The flag is reset too, so a test that asked for failing decoders does not pass them on
        // to the next one.
        ~Installed() { SetCompressionFactories(nullptr, nullptr); UseBrokenDecoder() = false; }
    };
}
