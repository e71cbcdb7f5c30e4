#pragma once

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

// Hash index of the common string buffer: finds the built-in copy of a text so that
// common names are shared instead of allocated. Built once at start-up, read-only
// afterwards, so any thread may look up without a lock.
class CommonStringTable
{
public:
    enum { kBucketCount = 19 };

    struct Entry
    {
        uint32_t hash;
        const char* string;
    };

    // The built-in copy of the text, or null. A pointer already inside the buffer is
    // returned as it is.
    const char* FindCommonString(const char* text) const;

    static void StaticInitialize(void* userData);
    static void StaticCleanup(void* userData);

    static uint32_t Hash(const char* text);

private:
    CommonStringTable();
    void Build();

    dynamic_array<Entry> m_Buckets[kBucketCount];
};

// Null before start-up has built the table and after clean-up.
CommonStringTable* GetCommonStringTable();
