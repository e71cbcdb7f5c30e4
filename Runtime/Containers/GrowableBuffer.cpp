/*
 * Allocates, grows and frees the aligned block; the used size is left to the owner.
 */
#include "Runtime/Containers/GrowableBuffer.h"
#include "Runtime/Allocator/MemoryMacros.h"

GrowableBuffer::GrowableBuffer(size_t initialSize, size_t growStep)
    : m_Data(static_cast<uint8_t*>(ORLIM_MALLOC_ALIGNED(kMemUtility, initialSize, kAlignment)))
    , m_ReservedSize(initialSize)
    , m_Size(0)
    , m_GrowStep(growStep)
{
}

GrowableBuffer::~GrowableBuffer()
{
    ORLIM_FREE(kMemUtility, m_Data);
}

void GrowableBuffer::EnlargeBuffer(size_t position, size_t requiredEnd)
{
    // With 64 reserved, step 16 and a write from 60 to 200, 140 bytes are wanted and 204 get
    // reserved. An end before the position counts as 0 instead of wrapping round.
    size_t wanted = requiredEnd > position ? requiredEnd - position : 0;
    size_t reserved = m_ReservedSize + (wanted > m_GrowStep ? wanted : m_GrowStep);
    // A write position past the reserved end must still get its whole range.
    if (reserved < requiredEnd)
        reserved = requiredEnd;
    // The block may move, so pointers taken from GetData earlier are no longer valid.
    m_Data = static_cast<uint8_t*>(ORLIM_REALLOC_ALIGNED(kMemUtility, m_Data, reserved, kAlignment));
    m_ReservedSize = reserved;
}
