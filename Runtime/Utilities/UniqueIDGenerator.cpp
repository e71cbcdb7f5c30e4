/*
 * Hands out versioned slot numbers from one table that also holds the free list. In a live slot
 * the low 24 bits are its own index; in a free one they name the next free slot, with m_FreeHead
 * as the start of the chain. The top byte keeps the version in both states.
 */
#include "Runtime/Utilities/UniqueIDGenerator.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/AssertOrReturn.h"

UniqueIDGenerator::UniqueIDGenerator(MemLabelId label)
    : m_IDs(label), m_FreeHead(1)
{
    // Slot 0 holds a non-zero value, so Exists(0) finds no match.
    m_IDs.push_back(kIndexMask);
}

uint32_t UniqueIDGenerator::AllocateSlot()
{
    // After Cleanup the head points nowhere.
    if (m_FreeHead > m_IDs.size())
        return 0;
    // A head equal to the size means that no freed slot is left, so the table grows by one.
    if (m_FreeHead == m_IDs.size())
    {
        AssertOrReturnValue(m_IDs.size() < kMaxSlots, 0);
        // A link to the slot after it, which does not exist yet.
        m_IDs.push_back((m_FreeHead + 1) & kIndexMask);
    }
    uint32_t index = m_FreeHead;
    UniqueSmallID slot = m_IDs[index];
    m_FreeHead = slot & kIndexMask;
    uint32_t version = ((slot >> kVersionShift) + 1) & 0xFF;
    m_IDs[index] = (version << kVersionShift) | index;
    return index;
}

UniqueSmallID UniqueIDGenerator::CreateID()
{
    uint32_t index = AllocateSlot();
    return index == 0 ? 0 : m_IDs[index];
}

uint32_t UniqueIDGenerator::CreatePureIndex()
{
    return AllocateSlot();
}

void UniqueIDGenerator::DestroyPureIndex(uint32_t index)
{
    if (index == 0 || index >= m_IDs.size())
        return;
    // The version stays and only the index gives way to the link: freeing 0x01000002 with the head
    // at 6 stores 0x01000006.
    m_IDs[index] = (m_IDs[index] & ~(uint32_t)kIndexMask) | m_FreeHead;
    m_FreeHead = index;
}

void UniqueIDGenerator::DestroyAllIndices()
{
    for (uint32_t index = 1; index < m_IDs.size(); ++index)
    {
        // Free slots are skipped, since freeing one twice would tie the chain into a loop.
        if ((m_IDs[index] & kIndexMask) == index)
            DestroyPureIndex(index);
    }
}

bool UniqueIDGenerator::Exists(UniqueSmallID id) const
{
    uint32_t index = id & kIndexMask;
    return index < m_IDs.size() && m_IDs[index] == id;
}

void UniqueIDGenerator::Cleanup()
{
    dynamic_array<UniqueSmallID, 4> released(m_IDs.get_memory_label());
    m_IDs.swap(released);
    m_FreeHead = 0xFFFFFFFF;
}
