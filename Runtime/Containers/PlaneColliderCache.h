#pragma once

// Collision planes cached per spatial cell and direction of travel, so that
// particles moving the same way through the same cell reuse one ray cast. Cells
// are four times taller than wide. Entries are never erased one by one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <sparsehash/dense_hash_map>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Geometry/Plane.h"

struct PlaneData
{
    Plane m_Plane;
    int m_ColliderInstanceID;
    int m_RigidbodyOrColliderInstanceID;
};

class PlaneColliderCache_dense_hashmap
{
public:
    struct UInt64HashFunctor
    {
        size_t operator()(uint64_t key) const { return static_cast<size_t>(key >> 32); }
    };

    PlaneColliderCache_dense_hashmap();

    void Replace(const Vector3f& position, const Vector3f& velocity, const Plane& plane, int colliderInstanceID,
                 int rigidbodyOrColliderInstanceID, float cellSize);
    bool Find(const Vector3f& position, const Vector3f& velocity, Plane& plane, int& colliderInstanceID,
              int& rigidbodyOrColliderInstanceID, float cellSize) const;

    // The key of a position's cell and a velocity's dominant axis and sign.
    static uint64_t ComputeKey(const Vector3f& position, const Vector3f& velocity, float cellSize);
    static uint64_t HashCell(int x, int y, int z);

private:
    typedef std::pair<const uint64_t, PlaneData> Entry;
    typedef google::dense_hash_map<uint64_t, PlaneData, UInt64HashFunctor, std::equal_to<uint64_t>,
                                   LabelledAllocator<Entry, kMemSTLId> > Map;

    Map m_Map;
    // The table cannot hold its own empty-slot key; the one cell and face whose key
    // equals it is kept here instead.
    bool m_HasEmptyKeyEntry;
    PlaneData m_EmptyKeyEntry;
};
