/*
 * Collects 32-bit values in a chain of blocks and copies them out in order as one piece. Stores go
 * to the last block, and a new one is linked when room runs out, so stored data never moves.
 * Collapse leaves the blocks as they are: storing can go on, but an earlier copy does not show
 * later values.
 */
#include "External/Tristripper/CustomArray.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"

CustomArray::CustomArray(uint32_t firstBlockBytes) : m_First(nullptr), m_Last(nullptr), m_Collapsed(nullptr)
{
    m_First = m_Last = NewBlock(nullptr, firstBlockBytes > 4 ? firstBlockBytes : 4);
}

CustomArray::~CustomArray()
{
    ORLIM_FREE(kMemGeometry, m_Collapsed);
    for (Block* block = m_First; block != nullptr;)
    {
        Block* next = block->next;
        ORLIM_FREE(kMemGeometry, block->buffer);
        ORLIM_FREE(kMemGeometry, block);
        block = next;
    }
}

CustomArray::Block* CustomArray::NewBlock(Block* previous, uint32_t bytes)
{
    Block* block = static_cast<Block*>(ORLIM_MALLOC(kMemGeometry, sizeof(Block)));
    // Twice the previous capacity unless the request is larger: small stores after a 4096-byte
    // block get 8192, then 16384.
    const uint32_t capacity = previous != nullptr && previous->capacity * 2 > bytes ? previous->capacity * 2 : bytes;
    block->next = nullptr;
    block->buffer = static_cast<uint8_t*>(ORLIM_MALLOC(kMemGeometry, capacity));
    block->size = 0;
    block->capacity = capacity;
    if (previous != nullptr)
        previous->next = block;
    return block;
}

void CustomArray::CheckArray(uint32_t bytes)
{
    if (m_Last->capacity - m_Last->size < bytes)
        m_Last = NewBlock(m_Last, bytes);
}

CustomArray& CustomArray::StoreU32(uint32_t value)
{
    // Reserving all four bytes first keeps a value from being split over two blocks.
    CheckArray(4);
    memcpy(m_Last->buffer + m_Last->size, &value, 4);
    m_Last->size += 4;
    return *this;
}

uint32_t CustomArray::GetOffset() const
{
    uint32_t total = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next)
        total += block->size;
    return total;
}

void* CustomArray::Collapse(void* destination)
{
    // A caller's destination must have room for this many bytes.
    const uint32_t total = GetOffset();
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (out == nullptr)
    {
        // Only one owned copy is kept, so a pointer from an earlier call without a destination
        // ends here.
        ORLIM_FREE(kMemGeometry, m_Collapsed);
        m_Collapsed = nullptr;
        if (total == 0)
            return nullptr;
        m_Collapsed = ORLIM_MALLOC(kMemGeometry, total);
        out = static_cast<uint8_t*>(m_Collapsed);
    }
    for (const Block* block = m_First; block != nullptr; block = block->next)
    {
        memcpy(out, block->buffer, block->size);
        out += block->size;
    }
    return destination != nullptr ? destination : m_Collapsed;
}
