#pragma once

// SpookyHash V2, 128-bit: every Hash128 content hash of the engine. The two
// 64-bit words are the seeds on entry and the result on return, so a hash is
// extended with more data by passing its own words as the seed.

#include <cstddef>
#include <cstdint>

class SpookyHash
{
public:
    static void Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);
    // The path for messages shorter than kBufferSize bytes.
    static void Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);

    static void Mix(const uint64_t* data, uint64_t& s0, uint64_t& s1, uint64_t& s2, uint64_t& s3, uint64_t& s4, uint64_t& s5,
                    uint64_t& s6, uint64_t& s7, uint64_t& s8, uint64_t& s9, uint64_t& s10, uint64_t& s11);

    // Incremental interface: the same value as Hash128 of the concatenated pieces.
    void Init(uint64_t seed1, uint64_t seed2);
    void Update(const void* message, size_t length);
    void Final(uint64_t* hash1, uint64_t* hash2);

    enum
    {
        kNumVars = 12,
        kBlockSize = kNumVars * 8,
        kBufferSize = 2 * kBlockSize,
    };

private:
    uint64_t m_Data[2 * kNumVars]; // unhashed bytes of the message so far
    uint64_t m_State[kNumVars];
    size_t m_Length;               // total bytes fed
    uint8_t m_Remainder;           // bytes waiting in m_Data
};
