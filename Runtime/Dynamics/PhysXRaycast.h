#pragma once

// The ray casts other parts of the engine make without the script queries: single
// casts, all hits, and batches of segments against the static or all shapes.

#include "Runtime/Interfaces/IRaycast.h"

namespace physx { struct PxOverlapHit; }

class PhysXRaycast : public IRaycast
{
public:
    enum { kMaxBatchShapes = 256 };
    int BatchIntersect(const dynamic_array<BatchedRaycast>& rays, dynamic_array<BatchedRaycastResult>& results, uint32_t layerMask, bool staticOnly) const override;
    bool Raycast(const Ray& ray, float distance, int layerMask, RaycastHit& hit) const override;
    void RaycastAll(const Ray& ray, float distance, int layerMask, dynamic_array<RaycastHit, 8>& hits) const override;
    Orlim::GameObject* GetGameObjectForRaycastHit(const RaycastHit& hit) const override;

    // The shapes whose boxes touch the box, at most 256, and their boxes.
    int BroadPhaseCulling(physx::PxOverlapHit* hits, AABB* boxes, const MinMaxAABB& box, uint32_t layerMask, bool staticOnly) const;
    static void GetAABB(AABB& box, const physx::PxOverlapHit& hit);
    static bool Intersect(const Ray& ray, float length, const physx::PxOverlapHit* hits, const AABB* boxes, int count, BatchedRaycastResult& result);

    static void InitializeClass();
    static void CleanupClass();
};
