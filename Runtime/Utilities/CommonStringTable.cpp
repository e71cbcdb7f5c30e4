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
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.set_memory_label(kMemString);
}

void CommonStringTable::Build()
{
    using namespace Orlim::CommonString;
    for (const char* s = BufferBegin; s < BufferEnd; s += strlen(s) + 1)
    {
        uint32_t hash = Hash(s);
        m_Buckets[hash % kBucketCount].push_back(Entry{hash, s});
    }
    // Read-only from here on: keep no slack.
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.shrink_to_fit();
}

const char* CommonStringTable::FindCommonString(const char* text) const
{
    if (text == nullptr)
        return nullptr;
    if (Orlim::CommonString::IsInBuffer(text))
        return text;

    uint32_t hash = Hash(text);
    for (const Entry& entry : m_Buckets[hash % kBucketCount])
    {
        if (entry.hash == hash && strcmp(entry.string, text) == 0)
            return entry.string;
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
