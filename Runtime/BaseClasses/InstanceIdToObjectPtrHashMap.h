#pragma once

// The instance-ID map: an open-addressing hash map from instance ID to live object.
// Only Object.cpp and code that walks the whole map include this.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <sparsehash/dense_hash_map>
#include "Runtime/BaseClasses/LabelledAllocator.h"

class Object;

// Robert Jenkins' 32-bit integer mix; the table masks it by its bucket count - 1.
struct InstanceIDHashFunctor
{
    size_t operator()(int instanceID) const
    {
        uint32_t a = static_cast<uint32_t>(instanceID);
        a = (a + 0x7ed55d16) + (a << 12);
        a = (a ^ 0xc761c23c) ^ (a >> 19);
        a = (a + 0x165667b1) + (a << 5);
        a = (a + 0xd3a2646c) ^ (a << 9);
        a = (a + 0xfd7046c5) + (a << 3);
        a = (a ^ 0xb55a4f09) ^ (a >> 16);
        return a;
    }
};

// Buckets live under kMemSTL.
typedef std::pair<const int, Object*> InstanceIdToObjectPair;
typedef google::dense_hash_map<int, Object*, InstanceIDHashFunctor, std::equal_to<int>, LabelledAllocator<InstanceIdToObjectPair, kMemSTLId> > InstanceIdToObjectPtrHashMapBase;

class InstanceIdToObjectPtrHashMap : public InstanceIdToObjectPtrHashMapBase
{
public:
    enum { kEmptyKey = -1, kDeletedKey = -2 };

    // Built for 65535 expected entries: with this table's growth rule (grow at half
    // full) that is the initial 131072 buckets, so loading a large scene does not
    // rehash over and over.
    explicit InstanceIdToObjectPtrHashMap(size_t expectedEntries = 65535)
        : InstanceIdToObjectPtrHashMapBase(expectedEntries)
    {
        set_empty_key(kEmptyKey);
        set_deleted_key(kDeletedKey);
    }

    // Starts fetching the bucket where a search for the ID begins: a walk over many IDs
    // asks a few ahead, so it does not wait for memory at every one.
    void PrefetchBucket(int instanceID) const
    {
        // The end iterator stands one past the bucket array.
        const value_type* buckets = end().pos - bucket_count();
        __builtin_prefetch(buckets + (InstanceIDHashFunctor()(instanceID) & (bucket_count() - 1)));
    }
};
