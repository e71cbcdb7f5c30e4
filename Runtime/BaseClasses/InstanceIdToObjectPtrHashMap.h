#pragma once

// The instance-ID map: an open-addressing hash map from instance ID to live object.
// Only Object.cpp and code that walks the whole map include this.

#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/Prefetch.h"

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

struct InstanceIdToObjectPair
{
    InstanceIdToObjectPair() : first(0), second(nullptr) {}
    InstanceIdToObjectPair(int instanceID, Object* object) : first(instanceID), second(object) {}
    int first;
    Object* second;
};

// Linear probing over a power-of-two bucket array under kMemSTL. ID 0 is never entered
// (it is the null reference), so a zero key marks an empty bucket. Erasing shifts the
// entries after it back instead of leaving a tombstone: after mass destruction a lookup
// still probes only the live entries. The table grows at half full and shrinks only
// below a sixteenth, to a quarter full, so loading after unloading does not rehash from
// a small table step by step, and no size flips between growing and shrinking.
class InstanceIdToObjectPtrHashMap
{
public:
    enum { kEmptyKey = -1, kDeletedKey = -2 };
    typedef InstanceIdToObjectPair value_type;

    template<class Pair>
    class Iterator
    {
    public:
        Iterator(Pair* at, Pair* end) : m_At(at), m_End(end) { SkipEmpty(); }
        Pair& operator*() const { return *m_At; }
        Pair* operator->() const { return m_At; }
        Iterator& operator++()
        {
            ++m_At;
            SkipEmpty();
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_At == other.m_At; }
        bool operator!=(const Iterator& other) const { return m_At != other.m_At; }
        operator Iterator<const Pair>() const { return Iterator<const Pair>(m_At, m_End); }

    private:
        void SkipEmpty()
        {
            while (m_At != m_End && m_At->first == 0)
                ++m_At;
        }
        Pair* m_At;
        Pair* m_End;
    };
    typedef Iterator<InstanceIdToObjectPair> iterator;
    typedef Iterator<const InstanceIdToObjectPair> const_iterator;

    // Built for 65535 expected entries: 131072 buckets, so loading a large scene does not
    // rehash over and over. The table never shrinks below its first size.
    explicit InstanceIdToObjectPtrHashMap(size_t expectedEntries = 65535);
    ~InstanceIdToObjectPtrHashMap();
    InstanceIdToObjectPtrHashMap(const InstanceIdToObjectPtrHashMap&) = delete;
    InstanceIdToObjectPtrHashMap& operator=(const InstanceIdToObjectPtrHashMap&) = delete;

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t bucket_count() const { return m_Mask + 1; }

    iterator begin() { return iterator(m_Buckets, m_Buckets + bucket_count()); }
    iterator end() { return iterator(m_Buckets + bucket_count(), m_Buckets + bucket_count()); }
    const_iterator begin() const { return const_iterator(m_Buckets, m_Buckets + bucket_count()); }
    const_iterator end() const { return const_iterator(m_Buckets + bucket_count(), m_Buckets + bucket_count()); }

    iterator find(int instanceID)
    {
        InstanceIdToObjectPair* found = FindBucket(instanceID);
        return found != nullptr ? iterator(found, m_Buckets + bucket_count()) : end();
    }
    const_iterator find(int instanceID) const
    {
        const InstanceIdToObjectPair* found = FindBucket(instanceID);
        return found != nullptr ? const_iterator(found, m_Buckets + bucket_count()) : end();
    }
    // The object entered under the ID, or null.
    Object* Lookup(int instanceID) const
    {
        const InstanceIdToObjectPair* found = FindBucket(instanceID);
        return found != nullptr ? found->second : nullptr;
    }

    // Keeps an existing entry: false when the ID was already entered (or is 0).
    bool insert(const InstanceIdToObjectPair& pair);
    // The number of entries removed, 0 or 1.
    size_t erase(int instanceID);
    // Makes room for count entries in all without growing on the way.
    void resize(size_t count);
    void clear();

    // Starts fetching the bucket where a search for the ID begins: a walk over many IDs
    // asks a few ahead, so it does not wait for memory at every one.
    void PrefetchBucket(int instanceID) const { PrefetchBytes(m_Buckets + HomeOf(instanceID), sizeof(*m_Buckets)); }

private:
    size_t HomeOf(int instanceID) const { return InstanceIDHashFunctor()(instanceID) & m_Mask; }
    InstanceIdToObjectPair* FindBucket(int instanceID) const
    {
        if (instanceID == 0)
            return nullptr;
        for (size_t i = HomeOf(instanceID);; i = (i + 1) & m_Mask)
        {
            InstanceIdToObjectPair& bucket = m_Buckets[i];
            if (bucket.first == instanceID)
                return &bucket;
            if (bucket.first == 0)
                return nullptr;
        }
    }
    void Rehash(size_t bucketCount);

    InstanceIdToObjectPair* m_Buckets;
    size_t m_Mask;
    size_t m_Size;
    size_t m_MinimumBuckets;
};
