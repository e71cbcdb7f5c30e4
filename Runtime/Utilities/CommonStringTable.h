#pragma once

#include <cstddef>

// Hash index of the common string buffer: finds the built-in copy of a text so that
// common names are shared instead of allocated. Built once at start-up, read-only
// afterwards, so any thread may look up without a lock.
class CommonStringTable
{
public:
    // The built-in copy of the text, or null. A pointer already inside the buffer is
    // returned as it is.
    const char* FindCommonString(const char* text) const;

    static void StaticInitialize(void* userData);
    static void StaticCleanup(void* userData);

private:
    CommonStringTable();
    void Build();

    // Open addressing over a cheap key (length, first and last byte), the buffer's 100
    // names in 256 slots: most texts that are no common name, as object names are, end
    // at an empty slot without a compare.
    enum { kSlotCount = 256 };
    struct Slot
    {
        const char* string;
        size_t length;
    };
    static size_t SlotOf(const char* text, size_t length);

    Slot m_Slots[kSlotCount];
};

// Null before start-up has built the table and after clean-up.
CommonStringTable* GetCommonStringTable();
