// Ray casts for the engine's own users: the camera's mouse events, lens flares and
// the particle systems' world collision with its batches of segments.
#include "Runtime/Dynamics/PhysXRaycast.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Dynamics/CastFilter.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Misc/AllocatorLabels.h"

using namespace physx;

namespace
{
// Exists from InitializeClass to CleanupClass; other code reaches it through the raycast
// interface.
PhysXRaycast* s_Raycast = nullptr;

// The shape's geometry at its place in the world.
bool ShapeGeometry(const PxShape& shape, PxTransform& pose)
{
    // Without an actor there is no world pose to build on, and pose is left unset; callers must
    // test the result before using it.
    if (shape.getActor() == nullptr)
        return false;
    pose = shape.getActor()->getGlobalPose() * shape.getLocalPose();
    return true;
}
}

void PhysXRaycast::GetAABB(AABB& box, const PxOverlapHit& hit)
{
    PxTransform pose;
    if (hit.shape == nullptr || !ShapeGeometry(*hit.shape, pose))
    {
        box = AABB(Vector3f::zero, Vector3f::zero);
        return;
    }
    // The factor 1.0 asks for the exact bounds. They are then turned into centre and half size: 2
    // to 6 on an axis gives 4 and 2. The small margin keeps flat shapes from having a box without
    // thickness.
    const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(hit.shape->getGeometry(), pose, 1.0f);
    const Vector3f minimum = FromPx(bounds.minimum), maximum = FromPx(bounds.maximum);
    box = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f + Vector3f(1e-5f, 1e-5f, 1e-5f));
}

int PhysXRaycast::BroadPhaseCulling(PxOverlapHit* hits, AABB* boxes, const MinMaxAABB& box, uint32_t layerMask, bool staticOnly) const
{
    PxScene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return 0;
    const Vector3f centre = (box.m_Min + box.m_Max) * 0.5f, half = (box.m_Max - box.m_Min) * 0.5f;
    PxOverlapBuffer buffer(hits, kMaxBatchShapes);
    CastFilter filter(PxQueryHitType::eTOUCH, nullptr, int(layerMask), false);
    // The kit visits only the kinds of actor named here, and it calls the filter, which carries
    // the layer mask, only when ePREFILTER is set.
    const PxQueryFlags flags = staticOnly ? PxQueryFlags(PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER) : PxQueryFlags(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
    scene->overlap(PxBoxGeometry(ToPx(half)), PxTransform(ToPx(centre)), buffer, PxQueryFilterData(PxFilterData(), flags), &filter);
    // A blocking hit beside a full touch buffer has no room: the arrays hold 256 entries.
    int count = std::min(int(buffer.getNbTouches()), int(kMaxBatchShapes));
    if (buffer.hasBlock && count < kMaxBatchShapes)
        hits[count++] = buffer.block;
    // Box i belongs to hit i; Intersect relies on this pairing.
    for (int i = 0; i < count; ++i)
        GetAABB(boxes[i], hits[i]);
    return count;
}

// Finds the nearest hit among the culled shapes. The direction must have unit length, because
// length is used as a distance. The result is written only when a hit is kept, and its index is
// left to the caller.
bool PhysXRaycast::Intersect(const Ray& ray, float length, const PxOverlapHit* hits, const AABB* boxes, int count, BatchedRaycastResult& result)
{
    const Vector3f half = ray.direction * (length * 0.5f);
    // The box around the segment: from 0 along x with length 10, its centre is 5 and its half size
    // 5, plus the margin.
    const AABB rayBox(ray.origin + half, Abs(half) + Vector3f(1e-5f, 1e-5f, 1e-5f));
    float best = std::numeric_limits<float>::infinity();
    for (int i = 0; i < count; ++i)
    {
        PxTransform pose;
        // The cheap box test goes first to spare exact casts. ShapeGeometry comes last because it
        // needs a shape and fills the pose used below.
        if (!IntersectAABBAABBInclusive(rayBox, boxes[i]) || hits[i].shape == nullptr || !ShapeGeometry(*hits[i].shape, pose))
            continue;
        PxRaycastHit hit;
        if (PxGeometryQuery::raycast(ToPx(ray.origin), ToPx(ray.direction), hits[i].shape->getGeometry(), pose, length, PxHitFlag::ePOSITION | PxHitFlag::eNORMAL, 1, &hit) == 0)
            continue;
        const float d2 = SqrMagnitude(FromPx(hit.position) - ray.origin);
        Collider* collider = static_cast<Collider*>(hits[i].shape->userData);
        // Squared distances order hits as distances do, without a root. Of two equally near hits
        // the earlier one stays, and triggers never count.
        if (d2 >= best || collider == nullptr || (collider->SupportsTrigger() && collider->GetIsTrigger()))
            continue;
        Rigidbody* body = collider->GetRigidbody();
        result.collider = collider->GetInstanceID();
        // A collider without a body reports its own ID in the body field.
        result.body = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
        result.point = FromPx(hit.position);
        result.normal = FromPx(hit.normal);
        best = d2;
    }
    return best < std::numeric_limits<float>::infinity();
}

// One overlap query gathers the shapes near the whole batch, then each segment is tested against
// those alone. A segment yields at most one result, whose index names the segment, as segments
// without a hit leave no entry.
int PhysXRaycast::BatchIntersect(const dynamic_array<BatchedRaycast>& rays, dynamic_array<BatchedRaycastResult>& results, uint32_t layerMask, bool staticOnly) const
{
    MinMaxAABB box = ComputeBatchAABB(rays);
    // Segments lying in one plane would give a box of zero thickness, and the kit needs positive
    // half sizes.
    box.m_Min -= Vector3f(1e-5f, 1e-5f, 1e-5f);
    box.m_Max += Vector3f(1e-5f, 1e-5f, 1e-5f);
    dynamic_array<PxOverlapHit> hitArray(kMaxBatchShapes, kMemTempAlloc);
    dynamic_array<AABB> boxArray(kMaxBatchShapes, kMemTempAlloc);
    PxOverlapHit* hits = hitArray.data();
    AABB* boxes = boxArray.data();
    const int count = rays.empty() ? 0 : BroadPhaseCulling(hits, boxes, box, layerMask, staticOnly);
    int n = 0;
    for (size_t i = 0; count > 0 && i < rays.size(); ++i)
    {
        const BatchedRaycast& segment = rays[i];
        if (!IntersectAny(segment, boxes, size_t(count)))
            continue;
        const float length = Magnitude(segment.to - segment.from);
        // Skipped before the division below, which needs a length clearly above zero to give a
        // unit direction.
        if (length <= 1e-6f)
            continue;
        BatchedRaycastResult result;
        result.index = int(i);
        // The caller sizes results beforehand; its size is the limit, and only the first n entries
        // are filled.
        if (Intersect(Ray(segment.from, (segment.to - segment.from) / length), length, hits, boxes, count, result) && size_t(n) < results.size())
            results[n++] = result;
    }
    return n;
}

bool PhysXRaycast::Raycast(const Ray& ray, float distance, int layerMask, RaycastHit& hit) const
{
    return GetPhysicsManager().Raycast(ray, distance, hit, layerMask);
}

void PhysXRaycast::RaycastAll(const Ray& ray, float distance, int layerMask, dynamic_array<RaycastHit, 8>& hits) const
{
    const std::vector<RaycastHit>& found = GetPhysicsManager().RaycastAll(ray, distance, layerMask);
    if (hits.capacity() < found.size())
        hits.reserve(found.size());
    // Hits are appended, so whatever the array already held stays in front.
    for (const RaycastHit& hit : found)
        hits.push_back(hit);
}

Orlim::GameObject* PhysXRaycast::GetGameObjectForRaycastHit(const RaycastHit& hit) const
{
    if (hit.collider == nullptr)
        return nullptr;
    // The body's object wins over the collider's, so a hit on a child collider reports the object
    // that carries the body.
    if (Rigidbody* body = hit.collider->GetRigidbody())
        return &body->GetGameObject();
    return &hit.collider->GetGameObject();
}

void PhysXRaycast::InitializeClass()
{
    s_Raycast = ORLIM_NEW(PhysXRaycast, kMemPhysics)();
    SetRaycastInterface(s_Raycast);
}

void PhysXRaycast::CleanupClass()
{
    // The interface is cleared before the object is deleted, so nobody can fetch a pointer to
    // freed memory.
    SetRaycastInterface(nullptr);
    ORLIM_DELETE(s_Raycast, kMemPhysics);
}
