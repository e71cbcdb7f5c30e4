/*
 * Writes the pattern by address, not by offset in the range, and holds the switch the header's
 * inline functions test first.
 */
#include "Runtime/Allocator/FreedBlockFill.h"

#include <cstring>

#if defined(ORLIM_FILL_FREED_BLOCKS) && ORLIM_FILL_FREED_BLOCKS
std::atomic<bool> g_FillFreedBlocks(true);
#else
std::atomic<bool> g_FillFreedBlocks(false);
#endif

void FillFreedBytes(void* p, size_t size)
{
    // In phase with the address: a 4-byte item anywhere in the block reads the whole pattern.
    uint8_t* bytes = static_cast<uint8_t*>(p);
    uint8_t* const end = bytes + size;
    // From an address ending in hex 5, three bytes take entries 1, 2 and 3.
    while (bytes < end && (reinterpret_cast<uintptr_t>(bytes) & 7) != 0)
    {
        *bytes = kFreedBlockFill[reinterpret_cast<uintptr_t>(bytes) & 3];
        ++bytes;
    }
    // At an 8-byte boundary the pattern restarts at entry 0, so one doubled word fits every step.
    uint64_t word;
    std::memcpy(&word, kFreedBlockFill, 4);
    std::memcpy(reinterpret_cast<char*>(&word) + 4, kFreedBlockFill, 4);
    for (; end - bytes >= 8; bytes += 8)
        std::memcpy(bytes, &word, 8);
    for (; bytes < end; ++bytes)
        *bytes = kFreedBlockFill[reinterpret_cast<uintptr_t>(bytes) & 3];
}

bool SetFreedBlockFill(bool fill)
{
#if defined(ORLIM_FILL_FREED_BLOCKS) && ORLIM_FILL_FREED_BLOCKS
    // Relaxed: a thread freeing meanwhile may still see the old value.
    g_FillFreedBlocks.store(fill, std::memory_order_relaxed);
    return true;
#else
    (void)fill;
    return false;
#endif
}
