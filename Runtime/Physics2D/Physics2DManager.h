#pragma once

// The 2D physics manager: the registration lists of bodies, the per-pair ignore
// table and the two per-frame entry points (the fixed step and the pose blending).
// The world it steps lives in the 2D physics state, made by the settings' class
// set-up. Main thread only.

#include <cstdint>
#include <utility>
#include <vector>
#include <sparsehash/dense_hash_map>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Physics2D/RaycastHit2D.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/dynamic_array.h"

class b2Body;
class b2World;
class Ray;
namespace Orlim { class GameObject; }
class Vector3f;
class Collider2D;
class Effector2D;
class CollisionListener2D;
class Rigidbody2D;
struct RigidbodyMovementState2D;

class Physics2DManager : public IPhysics2D
{
public:
    enum { kDepthBucketCount = 64 };

    Physics2DManager();
    ~Physics2DManager() override;

    void FixedUpdate() override;
    void DynamicUpdate() override;

    void AddRigidbodyUpdates(Rigidbody2D* body);
    void RemoveRigidbodyUpdates(Rigidbody2D* body);
    // The depth bucket that holds the body, or -1.
    int FindDepthBucket(const Rigidbody2D* body);
    // The bodies of one bucket, in the order the write-back visits them.
    std::vector<Rigidbody2D*> GetDepthBucket(int bucket);
    size_t GetInterpolationListSize() const { return m_InterpolationList.size(); }
    // Effectors acting every fixed step, before the world steps.
    void AddEffectorUpdates(Effector2D* effector);
    void RemoveEffectorUpdates(Effector2D* effector);
    size_t GetEffectorUpdateCount() const { return m_EffectorList.size(); }

    void SetTransformMessageEnabled(bool enabled);
    bool IsTransformMessageEnabled() const { return m_TransformMessageEnabled; }

    void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
    bool GetIgnoreCollision(const Collider2D* a, const Collider2D* b) const;
    void DestroyColliderIgnoreCollisions(const Collider2D* collider);
    size_t GetIgnoredPairCount() const { return m_IgnoreTable.size(); }

    bool IsTouching(const Collider2D* a, const Collider2D* b) const;
    bool IsTouchingLayers(const Collider2D* collider, int layerMask) const;
    // The mode is a Collision2D::ContactMode.
    void SetColliderCollisions(const Collider2D* collider, int mode);
    void DestroyColliderCollisions(const Collider2D* collider);
    void DestroyRigidbodyCollisions(const Rigidbody2D* rigidbody);
    MonoObject* ConvertCollision2DToScripting(Collision2D* collision) override;

    // Queries. Depths are the lowest and highest world Z of the colliders considered;
    // the forms with a result buffer copy at most maxCount hits and return how many.
    int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth, RaycastHit2D* results, int maxCount);
    int RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& out);
    int Linecast(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth, float maxDepth, RaycastHit2D* results, int maxCount);
    int LinecastAll(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& out);
    int CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth, RaycastHit2D* results, int maxCount);
    int CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& out);
    int BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth, RaycastHit2D* results, int maxCount);
    int BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& out);
    int GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask, RaycastHit2D* results, int maxCount);
    int GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask, dynamic_array<RaycastHit2D>& out);
    bool Raycast(const Ray& ray, float distance, int layerMask, RaycastHit2D& hit) override;
    Orlim::GameObject* GetGameObjectForRaycastHit(const RaycastHit2D& hit) override;
    Collider2D* OverlapPoint(const Vector2f& point, int layerMask, float minDepth, float maxDepth);
    int OverlapPointAll(const Vector2f& point, int layerMask, float minDepth, float maxDepth, dynamic_array<Collider2D*>& out);
    Collider2D* OverlapCircle(const Vector2f& point, float radius, int layerMask, float minDepth, float maxDepth);
    int OverlapCircleAll(const Vector2f& point, float radius, int layerMask, float minDepth, float maxDepth, dynamic_array<Collider2D*>& out);
    Collider2D* OverlapArea(const Vector2f& pointA, const Vector2f& pointB, int layerMask, float minDepth, float maxDepth);
    int OverlapAreaAll(const Vector2f& pointA, const Vector2f& pointB, int layerMask, float minDepth, float maxDepth, dynamic_array<Collider2D*>& out);

private:
    typedef std::pair<const Collider2D*, const Collider2D*> ColliderPair;
    struct ColliderPairHash
    {
        size_t operator()(const ColliderPair& pair) const;
    };
    typedef google::dense_hash_map<ColliderPair, uint32_t, ColliderPairHash, std::equal_to<ColliderPair>,
                                   LabelledAllocator<std::pair<const ColliderPair, uint32_t>, kMemPhysics2DId> > IgnoreTable;

    static ColliderPair MakeOrderedPair(const Collider2D* a, const Collider2D* b);
    void SetTransformChangedDelivery(bool enabled, bool includeRigidbody);
    void WriteBackBody(Rigidbody2D& body);

    IgnoreTable m_IgnoreTable;
    List<Rigidbody2D> m_DepthBuckets[kDepthBucketCount];
    List<RigidbodyMovementState2D> m_InterpolationList;
    List<Effector2D> m_EffectorList;
    std::vector<int> m_ColliderClassIDs;
    bool m_TransformMessageEnabled;
    bool m_InterpolationListDirty;
};

// The 2D physics state: made by the settings' class initialisation, gone after its clean-up.
void InitializePhysicsManager2D();
void CleanupPhysicsManager2D();
// Rebuilds an empty world with the settings' gravity when nothing but the bare ground body is left.
void RecreatePhysicsWorld2D();
// Null before the state exists, after its clean-up, or while the module is absent.
Physics2DManager* GetPhysicsManager2D();
b2World* GetPhysicsWorld2D();
b2Body* GetPhysicsGroundBody2D();
CollisionListener2D* GetCollisionListener2D();
