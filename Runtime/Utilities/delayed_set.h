#pragma once

// An ordered set whose insertions and removals are queued and applied at once, so a
// walk over the set never sees it change under it. Nodes come from a fixed-size pool.

#include <set>
#include <utility>
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/Allocator/PoolNodeAllocator.h"
#include "Runtime/Utilities/dynamic_array.h"

template<class T>
class delayed_set
{
public:
    typedef std::set<T, std::less<T>, PoolNodeAllocator<T> > set_type;
    typedef typename set_type::const_iterator const_iterator;

    // A set node of a four-byte value is 40 bytes on this platform.
    enum { kNodeBlockSize = 40 };

    explicit delayed_set(MemLabelId label)
        : m_Pool(false, "delayed_set nodes", kNodeBlockSize, 4 * 1024, label)
        , m_Set(std::less<T>(), PoolNodeAllocator<T>(m_Pool, label))
        , m_Pending(label)
    {
    }

    void add_delayed(const T& value) { m_Pending.push_back(std::make_pair(true, value)); }
    void remove_delayed(const T& value) { m_Pending.push_back(std::make_pair(false, value)); }

    // In queue order: an add then a remove of one value leaves it out, a remove then an add keeps it.
    void apply_delayed()
    {
        for (const std::pair<bool, T>& change : m_Pending)
        {
            if (change.first)
                m_Set.insert(change.second);
            else
                m_Set.erase(change.second);
        }
        m_Pending.clear();
    }

    const_iterator begin() const { return m_Set.begin(); }
    const_iterator end() const { return m_Set.end(); }
    size_t size() const { return m_Set.size(); }
    bool empty() const { return m_Set.empty(); }
    size_t pending_size() const { return m_Pending.size(); }

private:
    MemoryPool m_Pool;
    set_type m_Set;
    dynamic_array<std::pair<bool, T> > m_Pending;
};
