#pragma once

// The GI layer finds change by hash: every light, system, probe set and environment is
// a 128-bit content hash, a set of them is a SortedHashArray with a cached combined hash,
// and CompareHashes turns two sets into add and remove jobs. Main thread only: even the
// const readers sort and cache.

#include <algorithm>
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Utilities/dynamic_array.h"

class Matrix4x4f;
class Vector3f;

// Extends the hash by the bytes of data: the two words are the seeds and the result.
inline void HashChain(Hash128& hash, const void* data, size_t length)
{
    SpookyHash::Hash128(data, length, &hash.hashData.u64[0], &hash.hashData.u64[1]);
}

template<class T>
inline void HashChainValue(Hash128& hash, const T& value)
{
    HashChain(hash, &value, sizeof(T));
}

Hash128 CombineHashes(const Hash128& h1, const Hash128& h2, const Hash128& h3);
Hash128 CombineHashes(const Hash128& h1, const Hash128& h2, const Hash128& h3, const Hash128& h4);
Hash128 CombineHashes(const Hash128& h1, const Hash128& h2, const Hash128& h3, const Hash128& h4, const Hash128& h5);
Hash128 CombineHashes(const Hash128& h1, const Hash128& h2, const Hash128& h3, const Hash128& h4, const Hash128& h5, const Hash128& h6);
Hash128 CombineHashesOrderDependent(const dynamic_array<Hash128>& hashes);
// Each float times 1000 plus 0.5, truncated toward zero, so values within a thousandth
// hash alike.
Hash128 QuantisedMatrixHash(const Matrix4x4f& matrix);
Hash128 QuantisedVectorHash(const Vector3f& vector);

inline bool SortByHash(const Hash128& a, const Hash128& b)
{
    return a.hashData.u64[0] < b.hashData.u64[0] || (a.hashData.u64[0] == b.hashData.u64[0] && a.hashData.u64[1] < b.hashData.u64[1]);
}

// Every record kept in a hash set begins with its Hash128.
template<class T>
struct DefaultHashFunctor
{
    const Hash128& operator()(const T& element) const { return reinterpret_cast<const Hash128&>(element); }
};

template<class T, class Functor = DefaultHashFunctor<T> >
struct SortByHashPred
{
    bool operator()(const T& a, const T& b) const { return SortByHash(Functor()(a), Functor()(b)); }
};

template<class T, class Functor = DefaultHashFunctor<T> >
class SortedHashArray
{
public:
    typedef const T* const_iterator;

    explicit SortedHashArray(MemLabelId label = kMemTempAlloc) : m_Elements(label), m_Unsorted(false), m_Changed(false) {}

    void push_back(const T& element)
    {
        m_Elements.push_back(element);
        m_Unsorted = m_Changed = true;
    }

    template<class It>
    void insert(It first, It last)
    {
        for (; first != last; ++first)
            push_back(*first);
    }

    void clear()
    {
        dynamic_array<T>(m_Elements.get_memory_label()).swap(m_Elements);
        m_Unsorted = m_Changed = true;
    }

    // Sorts by hash and keeps one element of each hash.
    void sort() const
    {
        if (m_Unsorted && m_Elements.size() >= 2)
        {
            std::sort(m_Elements.begin(), m_Elements.end(), SortByHashPred<T, Functor>());
            const T* last = std::unique(m_Elements.begin(), m_Elements.end(),
                [](const T& a, const T& b) { return Functor()(a) == Functor()(b); });
            m_Elements.resize_uninitialized(size_t(last - m_Elements.begin()));
        }
        m_Unsorted = false;
    }

    const_iterator begin() const { return m_Elements.begin(); }
    const_iterator end() const { return m_Elements.end(); }
    size_t size() const { return m_Elements.size(); }
    const T& operator[](size_t i) const { return m_Elements[i]; }

    void remove(const Hash128& hash)
    {
        sort();
        T* found = std::lower_bound(m_Elements.begin(), m_Elements.end(), hash,
            [](const T& element, const Hash128& h) { return SortByHash(Functor()(element), h); });
        if (found == m_Elements.end() || !(Functor()(*found) == hash))
            return;
        *found = m_Elements.back();
        m_Elements.pop_back();
        m_Unsorted = m_Changed = true;
    }

    // The chain over the sorted hashes; the zero hash for a set that never changed.
    Hash128 GetCombinedHash() const
    {
        if (!m_Changed)
            return m_CombinedHash;
        sort();
        Hash128 combined;
        for (const T& element : m_Elements)
            HashChainValue(combined, Functor()(element));
        m_CombinedHash = combined;
        return combined;
    }

    bool IsUnsorted() const { return m_Unsorted; }
    bool HasChanged() const { return m_Changed; }

private:
    mutable dynamic_array<T> m_Elements;
    mutable bool m_Unsorted;
    mutable Hash128 m_CombinedHash;
    bool m_Changed;
};

template<class Add, class Remove>
struct JobArray
{
    explicit JobArray(MemLabelId label = kMemTempAlloc) : addJobs(label), removeJobs(label) {}
    dynamic_array<Add> addJobs;
    dynamic_array<Remove> removeJobs;
};

// Appends to jobs what wanted has and current lacks (add) and what current has and
// wanted lacks (remove); answers the number of jobs. Equal combined hashes answer 0
// without a walk.
template<class CurrentSet, class WantedSet, class Jobs>
int CompareHashes(const CurrentSet& current, const WantedSet& wanted, Jobs& jobs)
{
    if (current.GetCombinedHash() == wanted.GetCombinedHash())
        return 0;
    current.sort();
    wanted.sort();
    typename CurrentSet::const_iterator c = current.begin();
    typename WantedSet::const_iterator w = wanted.begin();
    while (c != current.end() || w != wanted.end())
    {
        if (c == current.end())
            jobs.addJobs.push_back(*w++);
        else if (w == wanted.end())
            jobs.removeJobs.push_back(*c++);
        else
        {
            const Hash128& ch = reinterpret_cast<const Hash128&>(*c);
            const Hash128& wh = reinterpret_cast<const Hash128&>(*w);
            if (ch == wh)
            {
                ++c;
                ++w;
            }
            else if (SortByHash(ch, wh))
                jobs.removeJobs.push_back(*c++);
            else
                jobs.addJobs.push_back(*w++);
        }
    }
    return int(jobs.addJobs.size() + jobs.removeJobs.size());
}

// Makes set follow a diff: removals first, then the additions appended unsorted.
template<class Jobs, class T>
void ApplyJobArray(const Jobs& jobs, SortedHashArray<T>& set)
{
    for (const T& removed : jobs.removeJobs)
        set.remove(DefaultHashFunctor<T>()(removed));
    for (const T& added : jobs.addJobs)
        set.push_back(added);
}
