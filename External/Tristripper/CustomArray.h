#pragma once

// A growable byte store that chains blocks of doubling size instead of copying, and
// hands out one contiguous copy of everything stored when asked.

#include <cstddef>
#include <cstdint>

class CustomArray
{
public:
    explicit CustomArray(uint32_t firstBlockBytes = 4096);
    ~CustomArray();

    CustomArray& StoreU32(uint32_t value);
    // Makes sure the last block has that many free bytes.
    void CheckArray(uint32_t bytes);
    uint32_t GetOffset() const;
    // One contiguous copy (owned by the array; null when nothing is stored), or a copy into destination.
    void* Collapse(void* destination = nullptr);

private:
    struct Block
    {
        Block* next;
        uint8_t* buffer;
        uint32_t size;
        uint32_t capacity;
    };

    CustomArray(const CustomArray&) = delete;
    CustomArray& operator=(const CustomArray&) = delete;

    Block* NewBlock(Block* previous, uint32_t bytes);

    Block* m_First;
    Block* m_Last;
    void* m_Collapsed;
};
