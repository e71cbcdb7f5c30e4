/*
 * Shares immutable texts between holders by counting them in the block's header. A new text is
 * looked up among the common strings first and copied to the heap only when it is not found there.
 * Copying a holder normally just adds to the count through Retain, and dropping one goes through
 * Release, which frees the block with its last holder. Both leave common and null pointers alone,
 * so the members can pass them whatever m_Buffer holds. The count changes atomically, but m_Buffer
 * is a plain pointer: one object must not be written while another thread uses it.
 */
#include "Runtime/Utilities/ConstantString.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/CommonString.h"
#include "Runtime/Utilities/CommonStringTable.h"

namespace
{
    inline bool IsHeapText(const char* text)
    {
        return text != nullptr && !Orlim::CommonString::IsInBuffer(text);
    }

    // Valid only for heap text: a common string has no header in front of it.
    inline AllocatedStringHeader* HeaderOf(const char* text)
    {
        return reinterpret_cast<AllocatedStringHeader*>(const_cast<char*>(text)) - 1;
    }

    const char* FindCommon(const char* text)
    {
        if (const CommonStringTable* table = GetCommonStringTable())
            return table->FindCommonString(text);
        // Before start-up built the table only the buffer's own pointers are known.
        return Orlim::CommonString::IsInBuffer(text) ? text : nullptr;
    }

    const char* AllocateText(const char* text, MemLabelId label)
    {
        size_t length = strlen(text);
        // Five extra bytes: four for the header and one for the terminator, so "abc" takes 8.
        char* block = static_cast<char*>(ORLIM_MALLOC_ALIGNED(label, length + 5, 16));
        // The caller is the first holder; SetLabel fills the high half and keeps this count.
        AllocatedStringHeader header = 1;
        SetLabel(header, label);
        *reinterpret_cast<AllocatedStringHeader*>(block) = header;
        memcpy(block + sizeof(AllocatedStringHeader), text, length + 1);
        return block + sizeof(AllocatedStringHeader);
    }

    // The count has 16 bits: once a block has the most holders it can count, a
    // further holder gets its own block rather than overflow into the label.
    const char* Retain(const char* text)
    {
        if (!IsHeapText(text))
            return text;
        AllocatedStringHeader* header = HeaderOf(text);
        AllocatedStringHeader current = __atomic_load_n(header, __ATOMIC_RELAXED);
        while (GetRefCount(current) < ConstantString::kMaxRefCount)
        {
            // A failed exchange reloads current, so the limit is tested again on the latest count
            // before the next try.
            if (__atomic_compare_exchange_n(header, &current, current + 1, true, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
                return text;
        }
        return AllocateText(text, GetLabel(current));
    }

    void Release(const char* text)
    {
        if (!IsHeapText(text))
            return;
        AllocatedStringHeader* header = HeaderOf(text);
        // The caller's own hold keeps the count at 1 or more here, so the subtraction cannot
        // borrow from the label bits.
        AllocatedStringHeader left = __atomic_sub_fetch(header, 1, __ATOMIC_SEQ_CST);
        if (GetRefCount(left) == 0)
            ORLIM_FREE(GetLabel(left), header);
    }
}

ConstantString::ConstantString()
    : m_Buffer(Orlim::CommonString::gLiteralEmpty)
{
}

ConstantString::ConstantString(const char* text, MemLabelId label)
    : m_Buffer(nullptr)
{
    assign(text, label);
}

ConstantString::ConstantString(const ConstantString& other)
    : m_Buffer(Retain(other.m_Buffer))
{
}

ConstantString::~ConstantString()
{
    Release(m_Buffer);
}

ConstantString& ConstantString::operator=(const char* text)
{
    assign(text, kMemString);
    return *this;
}

ConstantString& ConstantString::operator=(const ConstantString& other)
{
    assign(other);
    return *this;
}

// The new text is taken before the old one is dropped, so assigning a text that
// lives in the current block stays valid.
void ConstantString::assign(const char* text, MemLabelId label)
{
    if (text == m_Buffer)
        return;
    const char* common = FindCommon(text);
    const char* next = common != nullptr ? common : AllocateText(text, label);
    Release(m_Buffer);
    m_Buffer = next;
}

void ConstantString::assign(const ConstantString& other)
{
    if (other.m_Buffer == m_Buffer)
        return;
    const char* next = Retain(other.m_Buffer);
    Release(m_Buffer);
    m_Buffer = next;
}

void ConstantString::create_empty()
{
    Release(m_Buffer);
    m_Buffer = Orlim::CommonString::gLiteralEmpty;
}

void ConstantString::cleanup()
{
    Release(m_Buffer);
    m_Buffer = nullptr;
}

bool ConstantString::operator==(const ConstantString& other) const
{
    return *this == other.m_Buffer;
}

bool ConstantString::operator==(const char* text) const
{
    if (m_Buffer == text)
        return true;
    // A dropped text is null and equals only null: it differs from "" although empty() is true for
    // both.
    if (m_Buffer == nullptr || text == nullptr)
        return false;
    return strcmp(m_Buffer, text) == 0;
}
