#pragma once

// Test builds (ORLIM_FILL_FREED_BLOCKS) fill a block's bytes as it is freed, and the part a
// shrink gives up: a late reader of freed memory (the render thread, a job) then sees the
// pattern in its pixels or numbers instead of the bytes it expected, without the address
// checker. The player built to ship never fills.

#include <atomic>
#include <cstddef>
#include <cstdint>

// At every 4-byte boundary: as RGBA8 a half-transparent magenta (255, 0, 255, 127), as a
// float a NaN, as a pointer an address no thread can load from.
inline constexpr uint8_t kFreedBlockFill[4] = {0xFF, 0x00, 0xFF, 0x7F};

// On wherever the build fills; a slow test may turn it off for its run.
extern std::atomic<bool> g_FillFreedBlocks;
void FillFreedBytes(void* p, size_t size);
// False (and nothing changes) in a build that never fills.
bool SetFreedBlockFill(bool fill);

inline bool FillsFreedBlocks()
{
    return g_FillFreedBlocks.load(std::memory_order_relaxed);
}

inline void FillFreedBlock(void* p, size_t size)
{
    if (FillsFreedBlocks() && p != nullptr && size != 0)
        FillFreedBytes(p, size);
}

// The bytes a block of oldSize gives up when it keeps only its first size.
inline void FillFreedTail(void* p, size_t oldSize, size_t size)
{
    if (size < oldSize)
        FillFreedBlock(static_cast<char*>(p) + size, oldSize - size);
}
