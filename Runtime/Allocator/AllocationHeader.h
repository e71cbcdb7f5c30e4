#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Layout of a block carved from its own system block: the raw block is
// size + alignment - 1 + 8 bytes; the caller's block follows an 8-byte header word
// (requested size * 2, bit 0 set when a gap precedes it) at the first multiple of
// the alignment. The gap is filled with 0xAA and its length sits in the 32 bits
// just before the header word.
namespace AllocationHeader
{
inline size_t RawSize(size_t size, size_t align) { return size + align - 1 + sizeof(uint64_t); }

inline void* Write(void* raw, size_t size, size_t align)
{
    uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(uint64_t);
    uintptr_t block = (start + align - 1) & ~uintptr_t(align - 1);
    uint32_t gap = uint32_t(block - start);
    uint64_t word = uint64_t(size) << 1;
    if (gap)
    {
        memset(raw, 0xAA, gap);
        memcpy(reinterpret_cast<char*>(block) - sizeof(uint64_t) - sizeof(uint32_t), &gap, sizeof(gap));
        word |= 1;
    }
    memcpy(reinterpret_cast<char*>(block) - sizeof(uint64_t), &word, sizeof(word));
    return reinterpret_cast<void*>(block);
}

inline uint64_t HeaderWord(const void* block)
{
    uint64_t word;
    memcpy(&word, static_cast<const char*>(block) - sizeof(uint64_t), sizeof(word));
    return word;
}

inline size_t GetSize(const void* block) { return size_t(HeaderWord(block) >> 1); }

inline uint32_t GetGap(const void* block)
{
    if (!(HeaderWord(block) & 1))
        return 0;
    uint32_t gap;
    memcpy(&gap, static_cast<const char*>(block) - sizeof(uint64_t) - sizeof(uint32_t), sizeof(gap));
    return gap;
}

inline void* GetRaw(const void* block)
{
    return const_cast<char*>(static_cast<const char*>(block)) - sizeof(uint64_t) - GetGap(block);
}
}
