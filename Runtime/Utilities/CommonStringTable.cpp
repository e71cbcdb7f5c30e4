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

// ELF hash over signed chars; the bucket is the hash mod 19.
uint32_t CommonStringTable::Hash(const char* text)
{
    uint32_t h = 0;
    for (const signed char* c = reinterpret_cast<const signed char*>(text); *c != 0; ++c)
    {
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(*c));
        uint32_t g = h & 0xF0000000u;
        if (g != 0)
        {
            h ^= g >> 24;
            h &= ~g;
        }
    }
    return h;
}

CommonStringTable::CommonStringTable()
{
    for (Bucket& bucket : m_Buckets)
        bucket = Bucket{nullptr, 0};
}

CommonStringTable::~CommonStringTable()
{
    for (Bucket& bucket : m_Buckets)
    {
        if (bucket.entries != nullptr)
            ORLIM_FREE(kMemString, bucket.entries);
    }
}

// Counts first so that every bucket is allocated once at its exact size.
void CommonStringTable::Build()
{
    using namespace Orlim::CommonString;
    uint32_t counts[kBucketCount] = {};
    for (const char* s = BufferBegin; s < BufferEnd; s += strlen(s) + 1)
        ++counts[Hash(s) % kBucketCount];

    for (int i = 0; i < kBucketCount; ++i)
    {
        if (counts[i] != 0)
            m_Buckets[i].entries = static_cast<Entry*>(ORLIM_MALLOC(kMemString, counts[i] * sizeof(Entry)));
    }

    for (const char* s = BufferBegin; s < BufferEnd; s += strlen(s) + 1)
    {
        uint32_t hash = Hash(s);
        Bucket& bucket = m_Buckets[hash % kBucketCount];
        bucket.entries[bucket.size++] = Entry{hash, s};
    }
}

const char* CommonStringTable::FindCommonString(const char* text) const
{
    if (text == nullptr)
        return nullptr;
    if (Orlim::CommonString::IsInBuffer(text))
        return text;

    uint32_t hash = Hash(text);
    const Bucket& bucket = m_Buckets[hash % kBucketCount];
    for (uint32_t i = 0; i < bucket.size; ++i)
    {
        if (bucket.entries[i].hash == hash && strcmp(bucket.entries[i].string, text) == 0)
            return bucket.entries[i].string;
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
    if (gCommonStringTable == nullptr)
        return;
    gCommonStringTable->~CommonStringTable();
    ORLIM_FREE(kMemString, gCommonStringTable);
    gCommonStringTable = nullptr;
}
