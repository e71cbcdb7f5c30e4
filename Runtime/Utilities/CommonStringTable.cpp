/*
 * Indexes the common string buffer in a fixed hash table with linear probing. The start-up
 * callback creates and fills the table, lookups return pointers into the buffer, and the clean-up
 * callback deletes the table.
 */
#include "Runtime/Utilities/CommonStringTable.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/CommonString.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    CommonStringTable* gCommonStringTable = nullptr;
}

static RegisterRuntimeInitializeAndCleanup s_CommonStringTableCallbacks(CommonStringTable::StaticInitialize, CommonStringTable::StaticCleanup);

CommonStringTable* GetCommonStringTable()
{
    return gCommonStringTable;
}

CommonStringTable::CommonStringTable()
{
    for (Slot& slot : m_Slots)
        slot = Slot{ nullptr, 0 };
}

// "AABB" gives 4 * 37 + 65 * 11 + 66 = 929, which the mask reduces to slot 161. The empty text
// lands in slot 0; its length is tested so that no byte before the text is read.
size_t CommonStringTable::SlotOf(const char* text, size_t length)
{
    const unsigned first = static_cast<unsigned char>(text[0]);
    const unsigned last = length != 0 ? static_cast<unsigned char>(text[length - 1]) : 0u;
    return (length * 37u + first * 11u + last) & (kSlotCount - 1);
}

void CommonStringTable::Build()
{
    using namespace Orlim::CommonString;
    // Steps from one NUL to the next string. The empty string at the end is entered too.
    for (const char* s = BufferBegin; s < BufferEnd; s += strlen(s) + 1)
    {
        const size_t length = strlen(s);
        size_t index = SlotOf(s, length);
        // A name listed twice is found as its first copy.
        while (m_Slots[index].string != nullptr && !(m_Slots[index].length == length && memcmp(m_Slots[index].string, s, length) == 0))
            index = (index + 1) & (kSlotCount - 1);
        if (m_Slots[index].string == nullptr)
            m_Slots[index] = Slot{ s, length };
    }
}

const char* CommonStringTable::FindCommonString(const char* text) const
{
    if (text == nullptr)
        return nullptr;
    if (Orlim::CommonString::IsInBuffer(text))
        return text;

    const size_t length = strlen(text);
    // Probing wraps from slot 255 to 0 and ends at an empty slot. One always exists, as 100
    // strings cannot fill 256 slots.
    for (size_t index = SlotOf(text, length); m_Slots[index].string != nullptr; index = (index + 1) & (kSlotCount - 1))
    {
        const Slot& slot = m_Slots[index];
        if (slot.length == length && memcmp(slot.string, text, length) == 0)
            return slot.string;
    }
    return nullptr;
}

void CommonStringTable::StaticInitialize(void*)
{
    if (gCommonStringTable != nullptr)
        return;
    gCommonStringTable = ORLIM_NEW(CommonStringTable, kMemString)();
    gCommonStringTable->Build();
}

void CommonStringTable::StaticCleanup(void*)
{
    ORLIM_DELETE(gCommonStringTable, kMemString);
}
