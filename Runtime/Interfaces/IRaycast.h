#pragma once

// The physics raycaster's queries, used without linking to physics.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

#include <cstddef>
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

class Ray;
struct RaycastHit;
namespace Orlim { class GameObject; }

// One ray segment of a batch.
struct BatchedRaycast
{
    int index;
    Vector3f from;
    Vector3f to;
};

// One hit of a batch: the segment, where and what it hit.
struct BatchedRaycastResult
{
    int index;
    Vector3f point;
    Vector3f normal;
    int collider; // instance ID of the collider
    int body;     // instance ID of its rigid body, or of the collider when it has none
};

class IRaycast
{
public:
    virtual ~IRaycast() {}

    // Appends one result per segment that hits, in segment order; returns the hit count.
    virtual int BatchIntersect(const dynamic_array<BatchedRaycast>& rays, dynamic_array<BatchedRaycastResult>& results,
                               uint32_t layerMask, bool staticOnly) const = 0;
    virtual bool Raycast(const Ray& ray, float distance, int layerMask, RaycastHit& hit) const = 0;
    // Appends every hit to the array, keeping what it held.
    virtual void RaycastAll(const Ray& ray, float distance, int layerMask, dynamic_array<RaycastHit, 8>& hits) const = 0;
    virtual Orlim::GameObject* GetGameObjectForRaycastHit(const RaycastHit& hit) const = 0;

    // Pre-filters of batched casts: whether the box around a segment touches any of
    // the boxes (touching counts), and the bounds of a whole batch.
    static bool IntersectAny(const Ray& ray, float distance, const AABB* boxes, size_t count);
    static bool IntersectAny(const BatchedRaycast& ray, const AABB* boxes, size_t count);
    // An empty batch gives the empty box (+infinity, -infinity).
    static MinMaxAABB ComputeBatchAABB(const dynamic_array<BatchedRaycast>& batch);
};

IRaycast* GetRaycastInterface();
void SetRaycastInterface(IRaycast* value);
