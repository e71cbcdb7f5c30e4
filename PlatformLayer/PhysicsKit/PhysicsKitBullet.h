#pragma once

// What the kit keeps on the Bullet side. Included by the kit's own .cpp files only.

#include <atomic>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
#include <btBulletDynamicsCommon.h>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"

namespace physx
{
// The process-wide foundation; every kit object is made through its allocator.
PxFoundation* GetKitFoundation();
void* KitAllocate(size_t size);
void KitFree(void* pointer);

template<class T, class... Args> T* KitNew(Args&&... args)
{
    void* memory = KitAllocate(sizeof(T));
    return new (memory) T(static_cast<Args&&>(args)...);
}
template<class T> void KitDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    KitFree(object);
}

inline btVector3 ToBullet(const PxVec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBullet(const PxQuat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline btTransform ToBullet(const PxTransform& t) { return btTransform(ToBullet(t.q), ToBullet(t.p)); }
inline PxVec3 FromBullet(const btVector3& v) { return PxVec3(v.x(), v.y(), v.z()); }
inline PxQuat FromBullet(const btQuaternion& q) { return PxQuat(q.x(), q.y(), q.z(), q.w()); }
inline PxTransform FromBullet(const btTransform& t) { return PxTransform(FromBullet(t.getOrigin()), FromBullet(t.getRotation())); }

struct ShapeBackend
{
    btCollisionShape* collisionShape = nullptr;
    static btCollisionShape* MakeMeshShape(const PxShape& shape);
    static btCollisionShape* MakeHeightFieldShape(const PxShape& shape);
    static void* FieldBackendOf(const PxHeightField& field) { return field.m_Backend; }
    static const btCollisionShape* CollisionShapeOf(const PxShape& shape) { return shape.m_Backend != nullptr ? shape.m_Backend->collisionShape : nullptr; }
    static btBvhTriangleMeshShape* TreeOf(const PxTriangleMesh& mesh);
};

// A body made by the kit: the shape whose material its pairs combine when it
// simulates a compound (whose own user pointer is null).
struct KitBody : public btRigidBody
{
    explicit KitBody(const btRigidBody::btRigidBodyConstructionInfo& info) : btRigidBody(info) {}
    PxShape* materialShape = nullptr;
};

// The Bullet side of a cooked triangle mesh: one bounding-volume tree that every
// shape on the mesh shares through a scaled wrapper of its own.
struct TriangleMeshBackend
{
    btTriangleIndexVertexArray* triangles = nullptr;
    btBvhTriangleMeshShape* tree = nullptr;
};

// Volume, centre and inertia per unit density of a hull about its centre, in mesh space.
bool ComputeConvexMass(const PxConvexMesh& mesh, const PxVec3& scale, float& volume, PxVec3& centre, btMatrix3x3& inertia);
PxBounds3 ComputeMeshWorldBounds(const PxGeometry& geometry, const PxTransform& pose);
PxBounds3 ComputeHeightFieldWorldBounds(const PxHeightFieldGeometry& geometry, const PxTransform& pose);
// The lowest and highest sample heights of a height field.
void HeightFieldRange(const PxHeightField& field, PxReal& lowest, PxReal& highest);

struct ActorBackend
{
    explicit ActorBackend(PxRigidActor& owner) : actor(owner) {}
    ~ActorBackend();

    // Rebuilds what the solver sees of the actor: the body's collision shape or the
    // static objects, and its place in the world. Run after every change of shapes,
    // flags, local poses or the mass frame.
    void Rebuild();
    void AddToWorld();
    void RemoveFromWorld();
    void RefreshBody();
    btTransform BodyTransform(const PxTransform& pose) const;
    void UpdateBodyMassProperties();
    void ApplyMaterial(btCollisionObject& object, const PxShape* shape);
    // Moves the trigger objects of a body to its pose.
    void PlaceTriggers();
    void RebuildTriggers();

    PxRigidActor& actor;
    btDiscreteDynamicsWorld* world = nullptr;
    // Dynamic actors: one body, with its shape or a compound of its simulation shapes.
    btRigidBody* body = nullptr;
    btCompoundShape* compound = nullptr;
    // Static actors: one object per simulation shape.
    std::vector<btCollisionObject*> statics;
    // One object per trigger shape, of any actor: overlaps are found, never resolved.
    std::vector<btCollisionObject*> triggers;
};

struct SceneBackend;

class StepTask : public PxLightCpuTask
{
public:
    explicit StepTask(SceneBackend& scene) : m_Scene(scene) {}
    void run() override;
    const char* getName() const override { return "Simulation"; }
    void release() override;
private:
    SceneBackend& m_Scene;
};

// One touching pair the scene follows from step to step, keyed by its two shapes.
struct TrackedPair
{
    PxPairFlags pairFlags = 0;
    PxShape* triggerShape = nullptr;
    PxU32 lastStep = 0;
};

// One touch the last step found: a shape pair and the manifold whose points within reach
// make it. The points are read out only for the pairs that are reported.
struct Touch
{
    PxShape* shapes[2];
    const btPersistentManifold* manifold;
    float reach;
    bool swapped;
};

// A touch that may be reported: its pair is new, or is followed with a flag for what it
// is now; its tracked pair when there is one, and the manifold's place in the dispatcher.
struct ReportCandidate
{
    Touch touch;
    std::pair<const std::pair<PxShape*, PxShape*>, TrackedPair>* tracked;
    PxU32 slot;
};

// The tracked pair a manifold's touch was found under in the step before, and its two
// shapes, by the manifold's place in the dispatcher: a pile's steady touches are found
// again without hashing their pair, and what they read is asked for ahead.
struct TouchSlot
{
    const btPersistentManifold* manifold;
    std::pair<const std::pair<PxShape*, PxShape*>, TrackedPair>* tracked;
    PxShape* shapes[2];
    PxU32 step;
};

struct ShapeKeyHash
{
    size_t operator()(const std::pair<PxShape*, PxShape*>& key) const
    {
        const size_t a = reinterpret_cast<size_t>(key.first), b = reinterpret_cast<size_t>(key.second);
        return a * 0x9E3779B97F4A7C15ull ^ (b >> 4);
    }
};

// A shape a query's broad phase found, with the collision object it belongs to.
struct QueryCandidate
{
    PxShape* shape;
    const btCollisionObject* object;
};

// Bullet's tree broad phase, rebuilt whole before the step that follows a burst of new
// proxies. Bodies enter the world at the identity pose and are placed after it, and a
// tree grown one leaf at a time at one point, or along a row, is deep as a list: each
// update of a moving body then walks it, and a newly loaded scene's first steps cost
// many times the later ones.
// The kit's pair cache, made as the tree broad phase would make Bullet's own.
btOverlappingPairCache* NewKitPairCache();

class KitBroadphase : public btDbvtBroadphase
{
public:
    // The broad phase frees the cache with itself, as it does its own.
    KitBroadphase() : btDbvtBroadphase(NewKitPairCache()) { m_releasepaircache = true; }
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr, int collisionFilterGroup,
                                   int collisionFilterMask, btDispatcher* dispatcher) override;
    void RebuildAfterBurst();
    PxU32 GetRebuildCount() const { return m_RebuildCount; }

private:
    int m_CreatedSinceStep = 0;
    PxU32 m_RebuildCount = 0;
};

// What the step reads of one actor, at the actor's scene index: a scene of thousands
// of bodies is then walked in one array instead of through each actor and its body.
struct StepEntry
{
    enum { kKinematicTarget = 1, kTriggers = 2 };
    btRigidBody* body;     // null for static actors
    PxU32 iterations;      // position iterations of a dynamic actor
    PxU32 preStep;         // work before the step, in actor order: a target, triggers
};

struct SceneBackend
{
    typedef std::pair<PxShape*, PxShape*> ShapeKey;
    static SceneBackend& Of(const PxScene& owner) { return *owner.m_Backend; }
    explicit SceneBackend(PxScene& owner);
    ~SceneBackend();
    void BeforeStep(PxReal dt);
    void AfterStep();
    // Touches found, kept and lost in the last step, told to the event callback.
    void ReportTouches();
    // The two ways of gathering them, with the same reports in the same order: every
    // touch sorted and looked up, or only those of pairs that are new or report staying.
    // Both count, in seen, each followed pair they see once.
    void GatherAllTouches(size_t& seen);
    bool GatherReportedTouches(size_t& seen);
    // Finds the manifold's touch, if it has one: its pair of shapes with points within reach.
    static bool FindTouch(const btPersistentManifold& manifold, Touch& touch);
    void ReportPair(PxShape* a, PxShape* b, const TrackedPair& tracked, PxU16 event, const Touch* first, const Touch* end);
    void AddContactReport(PxShape* a, PxShape* b, PxU16 events, size_t from, size_t to);
    void ReportLostPairs();
    // Marks the pair seen in this step, counting each pair once.
    void NoteSeen(TrackedPair& pair, size_t& seen) const;
    // The shape leaves the scene: at the next fetch its pairs are dropped and its
    // trigger pairs reported with the removed flag.
    void ForgetShape(PxShape& shape);
    void DropForgottenPairs();
    // The actor's step entry, or null while it is in no scene.
    static StepEntry* EntryOf(const PxRigidActor& actor);
    static StepEntry MakeEntry(const PxRigidActor& actor);
    static void SetPreStep(const PxRigidActor& actor, PxU32 flag, bool on);

    PxScene& scene;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    KitBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    std::vector<PxActor*> actors;
    std::vector<StepEntry> stepEntries;
    StepTask stepTask;
    PxReal stepTime = 0;
    std::atomic<bool> stepping { false };
    std::atomic<bool> stepDone { true };
    std::unordered_map<ShapeKey, TrackedPair, ShapeKeyHash> trackedPairs;
    std::vector<PxTriggerPair> removedTriggers;
    std::unordered_set<PxShape*> forgottenShapes;
    PxU32 reportStep = 0;
    // The step's buffers, kept from step to step so that reporting allocates nothing.
    std::vector<Touch> touches;
    std::vector<PxContactPairPoint> pairPoints;
    std::vector<PxTriggerPair> triggerReports;
    std::vector<PxContactPair> contactReports;
    std::vector<PxContactPairHeader> contactHeaders;
    std::vector<PxU32> contactFirstPoints;
    std::vector<ReportCandidate> reportCandidates;
    std::vector<TouchSlot> touchSlots;
};

// The filter shader's view of a shape: its actor kind, kinematic and trigger bits.
PxFilterObjectAttributes GetFilterAttributes(const PxShape& shape);
// Whether the scene's filter shader lets the two shapes touch.
bool ShapesMayCollide(const PxShape& a, const PxShape& b);
void InstallPairCallbacks();
// The joints' part of a step (PhysicsJointBullet.cpp): built and pushed before it,
// checked for breaks after it; an actor that goes and a world that goes leave them.
void JointsBeforeStep(SceneBackend& scene, PxReal dt);
void JointsAfterStep(SceneBackend& scene);
void JointsForgetActor(PxRigidActor& actor);
void JointsLeaveWorld(btDynamicsWorld& world);
// Set, a step's touches are all sorted and looked up as one list; cleared (the default),
// only the pairs that are new or report staying are, which the kit's tests compare.
extern bool gReportsGatherAllTouches;
// Plain hinges are solved by Bullet's hinge constraint; cleared, by the generic one like
// every other joint, which the kit's tests step beside them.
extern bool gJointsSolvePlainHingesAsHinges;
// The Bullet constraint a joint was last built as (null while it is not in a world).
class PxJoint;
const btTypedConstraint* JointSolverConstraint(PxJoint& joint);
}
