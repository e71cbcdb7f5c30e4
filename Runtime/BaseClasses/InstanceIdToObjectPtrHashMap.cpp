#include "Runtime/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    // A bucket array starts on a cache line: four buckets share each line.
    const size_t kBucketAlignment = 64;

    // The fewest buckets that hold count entries below half full.
    size_t BucketsFor(size_t count)
    {
        size_t buckets = 32;
        while (count >= buckets / 2)
            buckets *= 2;
        return buckets;
    }

    InstanceIdToObjectPair* AllocateBuckets(size_t count)
    {
        void* memory = ORLIM_MALLOC_ALIGNED(kMemSTL, count * sizeof(InstanceIdToObjectPair), kBucketAlignment);
        memset(memory, 0, count * sizeof(InstanceIdToObjectPair));
        return static_cast<InstanceIdToObjectPair*>(memory);
    }
}

InstanceIdToObjectPtrHashMap::InstanceIdToObjectPtrHashMap(size_t expectedEntries)
    : m_Buckets(nullptr)
    , m_Mask(0)
    , m_Size(0)
    , m_MinimumBuckets(BucketsFor(expectedEntries))
{
    m_Buckets = AllocateBuckets(m_MinimumBuckets);
    m_Mask = m_MinimumBuckets - 1;
}

InstanceIdToObjectPtrHashMap::~InstanceIdToObjectPtrHashMap()
{
    ORLIM_FREE(kMemSTL, m_Buckets);
}

void InstanceIdToObjectPtrHashMap::Rehash(size_t bucketCount)
{
    InstanceIdToObjectPair* old = m_Buckets;
    const size_t oldCount = bucket_count();
    m_Buckets = AllocateBuckets(bucketCount);
    m_Mask = bucketCount - 1;
    for (size_t i = 0; i < oldCount; ++i)
    {
        if (old[i].first == 0)
            continue;
        size_t at = HomeOf(old[i].first);
        while (m_Buckets[at].first != 0)
            at = (at + 1) & m_Mask;
        m_Buckets[at] = old[i];
    }
    ORLIM_FREE(kMemSTL, old);
}

bool InstanceIdToObjectPtrHashMap::insert(const InstanceIdToObjectPair& pair)
{
    if (pair.first == 0)
        return false;
    if (m_Size + 1 >= bucket_count() / 2)
        Rehash(bucket_count() * 2);
    else if (m_Size < bucket_count() / 16 && bucket_count() > m_MinimumBuckets)
        Rehash(BucketsFor(m_Size * 2) > m_MinimumBuckets ? BucketsFor(m_Size * 2) : m_MinimumBuckets);
    size_t at = HomeOf(pair.first);
    for (; m_Buckets[at].first != 0; at = (at + 1) & m_Mask)
        if (m_Buckets[at].first == pair.first)
            return false;
    m_Buckets[at] = pair;
    ++m_Size;
    return true;
}

size_t InstanceIdToObjectPtrHashMap::erase(int instanceID)
{
    InstanceIdToObjectPair* found = FindBucket(instanceID);
    if (found == nullptr)
        return 0;
    // Move back every later entry of the run that may sit in the freed bucket: one whose
    // home is not between the hole and itself.
    size_t hole = size_t(found - m_Buckets);
    for (size_t at = (hole + 1) & m_Mask; m_Buckets[at].first != 0; at = (at + 1) & m_Mask)
    {
        const size_t home = HomeOf(m_Buckets[at].first);
        if (((at - home) & m_Mask) >= ((at - hole) & m_Mask))
        {
            m_Buckets[hole] = m_Buckets[at];
            hole = at;
        }
    }
    m_Buckets[hole] = InstanceIdToObjectPair();
    --m_Size;
    return 1;
}

void InstanceIdToObjectPtrHashMap::resize(size_t count)
{
    const size_t wanted = BucketsFor(count);
    if (wanted > bucket_count())
        Rehash(wanted);
}

void InstanceIdToObjectPtrHashMap::clear()
{
    ORLIM_FREE(kMemSTL, m_Buckets);
    m_Buckets = AllocateBuckets(m_MinimumBuckets);
    m_Mask = m_MinimumBuckets - 1;
    m_Size = 0;
}
