// Scene queries of the kit: the broad phase finds candidate objects, each candidate
// shape is filtered and tested on its own (a compound's children one by one, so the
// filter and the hit name the shape), then blocks and touches are sorted out the way
// the hit callbacks expect them.
#include "PlatformLayer/PhysicsKit/PhysicsKitBullet.h"

#include <algorithm>
#include <limits>
#include <new>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

namespace physx
{
namespace
{
// Answers raycasts, sweeps and overlaps against a scene, sweeps of a body's shapes, and raycasts
// against a lone geometry. A scene query collects candidates by bounding box, runs the pre-filter,
// makes the exact test, and passes the hit to Accept, which applies the post-filter and says
// whether to stop. Deliver then runs once, even for invalid input, so the callback is reset and
// finalized. Working state such as hit lists, traversal stacks and dispatchers belongs to the
// single query, which keeps concurrent queries from sharing Bullet's pools.
typedef QueryCandidate Candidate;

// Every kit shape that has a collision object among the broad phase's answers.
void AddCandidates(const btCollisionObject* object, std::vector<Candidate>& out)
{
    // An object with a shape in its user pointer stands for that one shape. Otherwise the pointers
    // are looked for on the children of a compound, and an object with neither adds nothing.
    // Nested compounds are not entered.
    if (PxShape* shape = static_cast<PxShape*>(object->getUserPointer()))
    {
        out.push_back(Candidate { shape, object });
        return;
    }
    const btCollisionShape* collisionShape = object->getCollisionShape();
    if (collisionShape == nullptr || !collisionShape->isCompound())
        return;
    const btCompoundShape* compound = static_cast<const btCompoundShape*>(collisionShape);
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
    {
        if (PxShape* shape = static_cast<PxShape*>(compound->getChildShape(i)->getUserPointer()))
            out.push_back(Candidate { shape, object });
    }
}

struct AabbCollector : public btBroadphaseAabbCallback
{
    explicit AabbCollector(std::vector<Candidate>& c) : candidates(c) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        // An answer here means only that bounding boxes meet; the exact test comes later.
        // Returning true asks the broad phase to go on.
        AddCandidates(static_cast<const btCollisionObject*>(proxy->m_clientObject), candidates);
        return true;
    }
    std::vector<Candidate>& candidates;
};

// Besides collecting, this carries the inverse direction, signs and length that the tree walk
// reads from its base class, so raycast has to fill them in before it calls RayTest.
struct RayCollector : public btBroadphaseRayCallback
{
    explicit RayCollector(std::vector<Candidate>& c) : candidates(c) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        AddCandidates(static_cast<const btCollisionObject*>(proxy->m_clientObject), candidates);
        return true;
    }
    std::vector<Candidate>& candidates;
};

// The broad phase's ray test with the query's own stack: Bullet's own keeps one stack in
// the broad phase, shared by every thread when built without thread safety.
struct RayLeaves : public btDbvt::ICollide
{
    explicit RayLeaves(btBroadphaseRayCallback& c) : callback(c) {}
    // Hands a tree leaf on as the proxy it stands for. The result of process is not looked at, so
    // a collector cannot end the walk early.
    void Process(const btDbvtNode* leaf) override { callback.process(static_cast<btDbvtProxy*>(leaf->data)); }
    btBroadphaseRayCallback& callback;
};

void RayTest(btDbvtBroadphase& broadphase, const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback)
{
    RayLeaves leaves(callback);
    btAlignedObjectArray<const btDbvtNode*> stack;
    // Zero extents make this a plain ray; other values would widen the boxes to test a moving box.
    const btVector3 none(0, 0, 0);
    // The broad phase keeps its objects in more than one tree, and leaving one out would hide its
    // objects from rays. The stack is reused between them.
    for (btDbvt& set : broadphase.m_sets)
        set.rayTestInternal(set.m_root, from, to, callback.m_rayDirectionInverse, callback.m_signs, callback.m_lambda_max, none, none, stack, leaves);
}

// The farthest a query needs to reach from the origin: past every object of the world.
PxReal ClampToWorld(const btDiscreteDynamicsWorld& world, const PxVec3& origin, PxReal distance)
{
    btVector3 minimum, maximum;
    world.getBroadphase()->getBroadphaseAabb(minimum, maximum);
    const btVector3 centre = (minimum + maximum) * 0.5f;
    // Distance to the centre of the world's box, plus half its diagonal, plus one. For a box from
    // -10 to 10 on each axis and an origin at (100, 0, 0), that is about 100 + 17.3 + 1 = 118.3.
    const btScalar reach = (ToBullet(origin) - centre).length() + (maximum - minimum).length() * 0.5f + 1.0f;
    // The negated test also replaces NaN. An infinite distance has to be cut before use, since end
    // points are computed from it and hit distances are a fraction of it.
    if (!(distance <= reach))
        distance = reach;
    return distance;
}

bool QueriesActor(const PxQueryFilterData& filterData, const PxRigidActor& actor)
{
    // An actor that is not static counts as dynamic, so there is no third group.
    const PxQueryFlags wanted = actor.getType() == PxActorType::eRIGID_STATIC ? PxQueryFlag::eSTATIC : PxQueryFlag::eDYNAMIC;
    return (filterData.flags & wanted) != 0;
}

// The shape's place in the world, from its actor's pose and its local pose.
btTransform ShapeTransform(const PxShape& shape)
{
    return ToBullet(shape.getActor()->getGlobalPose() * shape.getLocalPose());
}

PxQueryHitType::Enum PreFilter(const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const PxShape& shape, PxHitFlags& hitFlags)
{
    // The cheap tests come first, so the user's callback never sees shapes that are closed to
    // queries or whose actor kind was not asked for.
    if ((shape.getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE) == 0 || !QueriesActor(filterData, *shape.getActor()))
        return PxQueryHitType::eNONE;
    // The callback may change hitFlags, which is why the callers pass a fresh copy for each shape.
    // It runs before the geometry test, so it can be asked about shapes the query then misses.
    if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePREFILTER) != 0)
        return filterCall->preFilter(filterData.data, &shape, shape.getActor(), hitFlags);
    return PxQueryHitType::eBLOCK;
}

// Sorts the accepted hits into the callback: the nearest block, the touches not
// beyond it, handed over whenever the touch buffer fills and once at the end.
template<class Hit>
bool Deliver(std::vector<std::pair<Hit, PxQueryHitType::Enum> >& hits, PxHitCallback<Hit>& callback, bool hasDistance)
{
    // Results of an earlier query are cleared first, so a callback can be reused and an empty hit
    // list reads as no hit.
    callback.hasBlock = false;
    callback.nbTouches = 0;
    PxReal blockDistance = std::numeric_limits<PxReal>::infinity();
    for (const auto& entry : hits)
    {
        if (entry.second != PxQueryHitType::eBLOCK)
            continue;
        // Overlap hits have no distance, so they count as 0 and the first block in the list stays.
        // The cast goes through PxQueryHit so that one template body compiles for each hit type,
        // and it is made only when hasDistance holds.
        const PxReal distance = hasDistance ? static_cast<const PxLocationHit&>(static_cast<const PxQueryHit&>(entry.first)).distance : 0;
        if (!callback.hasBlock || distance < blockDistance)
        {
            callback.block = entry.first;
            callback.hasBlock = true;
            blockDistance = distance;
        }
    }
    // Goes false once processTouches asks to stop. With room for 2 and 5 touches, the callback
    // runs after the second and the fourth, and the last touch is handed over after the loop.
    bool more = true;
    bool anyTouch = false;
    for (const auto& entry : hits)
    {
        if (entry.second != PxQueryHitType::eTOUCH)
            continue;
        // A touch at exactly the block's distance is kept. Without a block the limit is infinite,
        // so no touch is dropped for a finite distance.
        if (hasDistance && static_cast<const PxLocationHit&>(static_cast<const PxQueryHit&>(entry.first)).distance > blockDistance)
            continue;
        // Set before the buffer is looked at, so a query without a touch buffer still returns true
        // when something was touched.
        anyTouch = true;
        if (!more || callback.touches == nullptr || callback.maxNbTouches == 0)
            continue;
        callback.touches[callback.nbTouches++] = entry.first;
        if (callback.nbTouches == callback.maxNbTouches)
        {
            more = callback.processTouches(callback.touches, callback.nbTouches);
            // The count is reset only if the callback wants more. After a refusal it stays, and
            // the test below keeps the same touches from being handed over twice.
            if (more)
                callback.nbTouches = 0;
        }
    }
    if (more && callback.nbTouches > 0)
        callback.processTouches(callback.touches, callback.nbTouches);
    callback.finalizeQuery();
    return callback.hasBlock || anyTouch;
}

// Decides what a geometric hit becomes and returns true when the query can stop. The steps build
// on each other: the post-filter replaces the pre-filter's answer, a hit of type none is dropped,
// eNO_BLOCK turns the rest into touches, and eANY_HIT comes last, so it yields a block even
// together with eNO_BLOCK.
template<class Hit>
bool Accept(std::vector<std::pair<Hit, PxQueryHitType::Enum> >& hits, const Hit& hit, PxQueryHitType::Enum type, const PxQueryFilterData& filterData,
            PxQueryFilterCallback* filterCall)
{
    if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePOSTFILTER) != 0)
        type = filterCall->postFilter(filterData.data, hit);
    if (type == PxQueryHitType::eNONE)
        return false;
    if ((filterData.flags & PxQueryFlag::eNO_BLOCK) != 0)
        type = PxQueryHitType::eTOUCH;
    // Any hit ends the query as its block.
    if ((filterData.flags & PxQueryFlag::eANY_HIT) != 0)
    {
        hits.clear();
        hits.emplace_back(hit, PxQueryHitType::eBLOCK);
        return true;
    }
    hits.emplace_back(hit, type);
    return false;
}

// Keeps the latest hit Bullet reports. Returning the fraction shortens the ray for the rest of the
// test, so later reports can only be nearer and the last one is the closest.
struct ClosestRay : public btCollisionWorld::RayResultCallback
{
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        // Bullet may report the normal in the shape's own axes, so basis has to be set to the
        // target's rotation before the test.
        normal = normalInWorldSpace ? result.m_hitNormalLocal : basis * result.m_hitNormalLocal;
        // Stays -1 for shapes that report no triangle; callers check for it before they use the
        // index.
        triangle = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return result.m_hitFraction;
    }
    btMatrix3x3 basis;
    btVector3 normal;
    int triangle = -1;
};

// A ray from outside a box, exactly: the convex cast's tolerance grows with the box and
// puts hits on large floors centimetres off, which suspension rays cannot live with.
// 1 hit, 0 miss, -1 the origin is inside (left to the convex cast).
int RayHitsBoxFromOutside(const btBoxShape& box, const btTransform& pose, const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastHit& hit)
{
    // The extents include the margin, which for a Bullet box gives the full box it was made with.
    const btVector3 half = box.getHalfExtentsWithMargin();
    const btVector3 from = pose.invXform(ToBullet(origin));
    // The transpose of a rotation is its inverse, so this turns the direction into the box's axes.
    // Lengths are unchanged, so the values of t below are world distances as long as unitDir has
    // length one.
    const btVector3 direction = pose.getBasis().transpose() * ToBullet(unitDir);
    bool inside = true;
    for (int axis = 0; axis < 3; ++axis)
        inside = inside && std::fabs(from[axis]) <= half[axis];
    if (inside)
        return -1;
    // The ray is inside the box between enter and leave. With half extents of 1, a start at x = -5
    // and a direction of +x, the x faces give 4 and 6, so the hit is at 4. With a distance of only
    // 3, leave stays 3 and the ray misses.
    btScalar enter = 0, leave = distance;
    int enterAxis = -1;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A ray parallel to these two faces would divide by almost zero. It misses if it runs
        // outside them; otherwise this axis sets no limit.
        if (std::fabs(direction[axis]) < 1e-12f)
        {
            if (std::fabs(from[axis]) > half[axis])
                return 0;
            continue;
        }
        btScalar t0 = (-half[axis] - from[axis]) / direction[axis], t1 = (half[axis] - from[axis]) / direction[axis];
        // Moving in the negative direction meets the positive face first, so the two are put in
        // order.
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > enter)
        {
            enter = t0;
            enterAxis = axis;
        }
        leave = std::min(leave, t1);
        if (enter > leave)
            return 0;
    }
    if (enterAxis < 0)
        return 0;
    btVector3 normal(0, 0, 0);
    // The normal faces against the ray on the axis entered last, which is the face the ray goes
    // through.
    normal[enterAxis] = direction[enterAxis] > 0 ? -1 : 1;
    hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
    hit.distance = enter;
    hit.position = origin + unitDir * enter;
    hit.normal = FromBullet(pose.getBasis() * normal);
    return 1;
}

// The closest hit of a ray on one shape at a pose.
bool RayHitsShape(const btCollisionShape& target, const btCollisionObject* object, const btTransform& targetPose, const PxVec3& origin, const PxVec3& unitDir,
                  PxReal distance, const PxTriangleMeshGeometry* mesh, PxHitFlags flags, PxRaycastHit& hit, int& triangle)
{
    // Bullet needs a collision object even for a lone shape, and a null one in the result is what
    // the miss test below looks for. This one lives on the stack, borrows the shape and does not
    // free it.
    btCollisionObject stand;
    if (object == nullptr)
    {
        stand.setCollisionShape(const_cast<btCollisionShape*>(&target));
        stand.setWorldTransform(targetPose);
        object = &stand;
    }
    if (target.getShapeType() == BOX_SHAPE_PROXYTYPE)
    {
        triangle = -1;
        // Both 1 and 0 are final answers. Only -1, an origin inside the box, goes on to Bullet's
        // cast.
        const int box = RayHitsBoxFromOutside(static_cast<const btBoxShape&>(target), targetPose, origin, unitDir, distance, hit);
        if (box >= 0)
            return box == 1;
    }
    const btVector3 from = ToBullet(origin);
    const btTransform fromPose(btQuaternion::getIdentity(), from), toPose(btQuaternion::getIdentity(), from + ToBullet(unitDir) * distance);
    // The wrapper puts the shape at its own pose, so a child of a compound is tested alone while
    // the hit still names the object that holds it.
    const btCollisionObjectWrapper wrapper(nullptr, &target, object, targetPose, -1, -1);
    ClosestRay ray;
    ray.basis = targetPose.getBasis();
    // Meshes are one-sided unless asked otherwise; a mirrored mesh turns its sides over.
    if (mesh != nullptr && (flags & PxHitFlag::eMESH_BOTH_SIDES) == 0 && (mesh->meshFlags & PxMeshGeometryFlag::eDOUBLE_SIDED) == 0 &&
        mesh->triangleMesh != nullptr && !mesh->triangleMesh->getFlipNormals())
        ray.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    btCollisionWorld::rayTestSingleInternal(fromPose, toPose, &wrapper, ray);
    if (ray.m_collisionObject == nullptr)
        return false;
    hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
    // Bullet reports a fraction of the ray's length: 0.25 on a ray of 40 is a distance of 10.
    hit.distance = ray.m_closestHitFraction * distance;
    hit.position = origin + unitDir * hit.distance;
    // A zero normal is passed on as it is, since normalizing it would divide by zero.
    hit.normal = FromBullet(ray.normal.length2() > 0 ? ray.normal.normalized() : ray.normal);
    triangle = ray.triangle;
    return true;
}

// Works like ClosestRay for a moving convex shape, with an explicit hit flag and the contact point
// kept as well. As there, basis has to be set before the cast.
struct ClosestCast : public btCollisionWorld::ConvexResultCallback
{
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        m_closestHitFraction = result.m_hitFraction;
        point = result.m_hitPointLocal;
        normal = normalInWorldSpace ? result.m_hitNormalLocal : basis * result.m_hitNormalLocal;
        triangle = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        hit = true;
        return result.m_hitFraction;
    }
    btMatrix3x3 basis;
    btVector3 point;
    btVector3 normal;
    int triangle = -1;
    bool hit = false;
};

// The deepest point the closest-point pass finds between two shapes.
struct DeepestPoint : public btManifoldResult
{
    // A threshold of zero asks the pass about shapes that touch or overlap, not about those a
    // little way apart.
    DeepestPoint(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) : btManifoldResult(a, b) { m_closestPointDistanceThreshold = 0; }
    // Depth is negative where the shapes overlap, so the smallest value is the deepest. Points are
    // not stored in a manifold, because only this number is used.
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override
    {
        if (depth < deepest)
            deepest = depth;
    }
    btScalar deepest = BT_LARGE_FLOAT;
};

// A shape's world bounds, as Bullet's broad phase takes them (they hold the margin).
struct Bounds
{
    Bounds(const btCollisionShape& shape, const btTransform& pose) { shape.getAabb(pose, minimum, maximum); }
    btVector3 minimum, maximum;
};

// What rounding may move a bound by: far from the origin a float holds fewer digits.
btScalar RoundingTolerance(const Bounds& a, const Bounds& b)
{
    // The largest absolute coordinate of both boxes sets the scale: near the origin the tolerance
    // is about 0.001, and at a coordinate of 1000 it is 0.001 + 0.01 = 0.011.
    btVector3 reach = a.minimum.absolute();
    reach.setMax(a.maximum.absolute());
    reach.setMax(b.minimum.absolute());
    reach.setMax(b.maximum.absolute());
    return btScalar(1e-3) + btScalar(1e-5) * std::max(reach.x(), std::max(reach.y(), reach.z()));
}

// Whether two bounds lie apart by more than the tolerance on some axis: then the shapes share no point.
bool BoundsApart(const Bounds& a, const Bounds& b, btScalar tolerance)
{
    // One separating axis is enough. Boxes that end at x = 1 and start at x = 1.0005 are not apart
    // for a tolerance of 0.001, so the exact test decides.
    for (int axis = 0; axis < 3; ++axis)
        if (a.minimum[axis] > b.maximum[axis] + tolerance || b.minimum[axis] > a.maximum[axis] + tolerance)
            return true;
    return false;
}

// Whether a cast along direction only ever leaves the target behind: on some axis the target lies
// wholly behind the cast's start, beyond the tolerance, and the cast does not move towards it.
bool LeftBehind(const Bounds& cast, const Bounds& target, const btVector3& direction, btScalar tolerance)
{
    // A cast from x = 0 to 1 moving along +x has left a target between -3 and -2 behind. An axis
    // without movement satisfies either line, so a target clear of the cast to one side is ruled
    // out too.
    for (int axis = 0; axis < 3; ++axis)
        if ((direction[axis] >= 0 && target.maximum[axis] + tolerance < cast.minimum[axis]) ||
            (direction[axis] <= 0 && target.minimum[axis] - tolerance > cast.maximum[axis]))
            return true;
    return false;
}

// The closest-point passes of one query. Bullet (built without thread safety) takes the
// world dispatcher's algorithms and manifolds from unguarded pools and lists its manifolds
// in one array, so queries on workers at once handed one another's blocks back; this one
// asks the configuration's create functions (which only read) and keeps what they make on
// the heap, to itself.
class QueryDispatcher : public btDispatcher
{
public:
    // The configuration is held by reference and has to outlive the dispatcher. Each sweep or
    // overlap makes its own dispatcher, so no lock is needed around the list of manifolds.
    explicit QueryDispatcher(btCollisionConfiguration& configuration) : m_Configuration(configuration) {}
    ~QueryDispatcher() override
    {
        // Frees the manifolds that no algorithm has handed back. Those already released have left
        // the list, so none is freed twice.
        for (btPersistentManifold* manifold : m_Manifolds)
            Free(manifold);
    }
    // A copy would hold the same manifold pointers, and both destructors would free them.
    QueryDispatcher(const QueryDispatcher&) = delete;
    QueryDispatcher& operator=(const QueryDispatcher&) = delete;

    btCollisionAlgorithm* findAlgorithm(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b, btPersistentManifold* shared,
                                        ebtDispatcherQueryType type) override
    {
        btCollisionAlgorithmConstructionInfo info;
        // Naming this dispatcher makes the algorithm take its memory and manifolds from here and
        // return them here, not to the world's.
        info.m_dispatcher1 = this;
        info.m_manifold = shared;
        const int typeA = a->getCollisionShape()->getShapeType(), typeB = b->getCollisionShape()->getShapeType();
        btCollisionAlgorithmCreateFunc* create = type == BT_CLOSEST_POINT_ALGORITHMS ? m_Configuration.getClosestPointsAlgorithmCreateFunc(typeA, typeB)
                                                                                     : m_Configuration.getCollisionAlgorithmCreateFunc(typeA, typeB);
        // Null means the configuration offers nothing for this pair of shapes; ShapesOverlap takes
        // that as no overlap.
        return create != nullptr ? create->CreateCollisionAlgorithm(info, a, b) : nullptr;
    }
    btPersistentManifold* getNewManifold(const btCollisionObject* a, const btCollisionObject* b) override
    {
        // The thresholds the world dispatcher gives by default: relative to the shapes.
        const btScalar breaking = std::min(a->getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold),
                                           b->getCollisionShape()->getContactBreakingThreshold(gContactBreakingThreshold));
        const btScalar processing = std::min(a->getContactProcessingThreshold(), b->getContactProcessingThreshold());
        // Allocated with 16-byte alignment and built in place, so it has to end through Free,
        // which calls the destructor and then returns the aligned block; a plain delete would not
        // match.
        btPersistentManifold* manifold = new (btAlignedAlloc(sizeof(btPersistentManifold), 16)) btPersistentManifold(a, b, 0, breaking, processing);
        m_Manifolds.push_back(manifold);
        return manifold;
    }
    void releaseManifold(btPersistentManifold* manifold) override
    {
        // A manifold that is not in the list is ignored. Otherwise the last entry takes its place,
        // which avoids shifting the rest but changes their order.
        const auto found = std::find(m_Manifolds.begin(), m_Manifolds.end(), manifold);
        if (found == m_Manifolds.end())
            return;
        *found = m_Manifolds.back();
        m_Manifolds.pop_back();
        Free(manifold);
    }
    void clearManifold(btPersistentManifold* manifold) override { manifold->clearManifold(); }
    bool needsCollision(const btCollisionObject*, const btCollisionObject*) override { return true; }
    // Queries only measure, so no pair asks for a contact response. The pair dispatch below is
    // empty for the same reason: ShapesOverlap runs its algorithms itself.
    bool needsResponse(const btCollisionObject*, const btCollisionObject*) override { return false; }
    void dispatchAllCollisionPairs(btOverlappingPairCache*, const btDispatcherInfo&, btDispatcher*) override {}
    int getNumManifolds() const override { return static_cast<int>(m_Manifolds.size()); }
    btPersistentManifold* getManifoldByIndexInternal(int index) override { return m_Manifolds[static_cast<size_t>(index)]; }
    btPersistentManifold** getInternalManifoldPointer() override { return m_Manifolds.empty() ? nullptr : m_Manifolds.data(); }
    btPoolAllocator* getInternalManifoldPool() override { return nullptr; }
    const btPoolAllocator* getInternalManifoldPool() const override { return nullptr; }
    // Gives raw memory only. Whoever asked for it has to run the algorithm's destructor before
    // passing the block to freeCollisionAlgorithm.
    void* allocateCollisionAlgorithm(int size) override { return btAlignedAlloc(static_cast<size_t>(size), 16); }
    void freeCollisionAlgorithm(void* memory) override { btAlignedFree(memory); }

private:
    static void Free(btPersistentManifold* manifold)
    {
        manifold->~btPersistentManifold();
        btAlignedFree(manifold);
    }
    btCollisionConfiguration& m_Configuration;
    std::vector<btPersistentManifold*> m_Manifolds;
};

// Whether the two shapes overlap (touching is not overlapping), given their bounds.
bool ShapesOverlap(QueryDispatcher& dispatcher, const btDispatcherInfo& dispatchInfo, const btCollisionShape& a, const btTransform& poseA, const Bounds& boundsA, const btCollisionObject& objectB,
                   const btCollisionShape& b, const btTransform& poseB, const Bounds& boundsB)
{
    // The closest-point pass is the costly part of a query: shapes clearly apart skip it.
    if (BoundsApart(boundsA, boundsB, RoundingTolerance(boundsA, boundsB)))
        return false;
    // A temporary object for the query shape, which belongs to no world. It borrows the shape, and
    // the const_cast is there only because the setter takes a pointer to non-const.
    btCollisionObject queryObject;
    queryObject.setCollisionShape(const_cast<btCollisionShape*>(&a));
    queryObject.setWorldTransform(poseA);
    const btCollisionObjectWrapper wrapperA(nullptr, &a, &queryObject, poseA, -1, -1);
    const btCollisionObjectWrapper wrapperB(nullptr, &b, &objectB, poseB, -1, -1);
    btCollisionAlgorithm* algorithm = dispatcher.findAlgorithm(&wrapperA, &wrapperB, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (algorithm == nullptr)
        return false;
    DeepestPoint result(&wrapperA, &wrapperB);
    algorithm->processCollision(&wrapperA, &wrapperB, dispatchInfo, &result);
    // The destructor comes before the free because it may still hand a manifold back to the
    // dispatcher, and because the memory was allocated apart from construction.
    algorithm->~btCollisionAlgorithm();
    dispatcher.freeCollisionAlgorithm(algorithm);
    // If no point was reported, deepest still holds its large start value, so the answer is false.
    // A depth of exactly zero is touching and gives false too.
    return result.deepest < 0;
}

bool ShapesOverlap(QueryDispatcher& dispatcher, const btDispatcherInfo& dispatchInfo, const btCollisionShape& a, const btTransform& poseA,
                   const btCollisionObject& objectB, const btCollisionShape& b, const btTransform& poseB)
{
    // For callers that have no bounds at hand. The sweep uses the longer form because it needs the
    // same bounds again for LeftBehind.
    return ShapesOverlap(dispatcher, dispatchInfo, a, poseA, Bounds(a, poseA), objectB, b, poseB, Bounds(b, poseB));
}

PxVec3 ScaleMeshVertex(const PxMeshScale& scale, const PxVec3& v)
{
    // The scale acts along its own rotated axes: turn into them, scale, turn back. With no
    // rotation and a scale of (2, 1, 1), the point (1, 2, 3) becomes (2, 2, 3).
    const PxVec3 r = scale.rotation.rotate(v);
    return scale.rotation.rotateInv(PxVec3(r.x * scale.scale.x, r.y * scale.scale.y, r.z * scale.scale.z));
}

// (u, v) of a world point on the shape's triangle.
void Barycentric(const PxShape& shape, PxU32 triangle, const PxVec3& point, PxReal& u, PxReal& v)
{
    // Zeros are the answer for a shape that is not a triangle mesh, an index out of range, or a
    // triangle without area.
    u = v = 0;
    PxTriangleMeshGeometry geometry;
    if (!shape.getTriangleMeshGeometry(geometry) || geometry.triangleMesh == nullptr || triangle >= geometry.triangleMesh->getNbTriangles())
        return;
    const PxU32* corners = geometry.triangleMesh->getTriangles() + 3 * triangle;
    const PxVec3* vertices = geometry.triangleMesh->getVertices();
    const PxTransform pose = shape.getActor()->getGlobalPose() * shape.getLocalPose();
    const PxVec3 a = pose.transform(ScaleMeshVertex(geometry.scale, vertices[corners[0]]));
    const PxVec3 b = pose.transform(ScaleMeshVertex(geometry.scale, vertices[corners[1]]));
    const PxVec3 c = pose.transform(ScaleMeshVertex(geometry.scale, vertices[corners[2]]));
    // Solves p = u * e1 + v * e2 through dot products, which ignores any offset of the point from
    // the plane. With edges (2, 0, 0) and (0, 4, 0) and p = (1, 1, 0), the denominator is 64, u =
    // 32 / 64 = 0.5 and v = 16 / 64 = 0.25.
    const PxVec3 e1 = b - a, e2 = c - a, p = point - a;
    const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), p1 = p.dot(e1), p2 = p.dot(e2);
    const float denominator = d11 * d22 - d12 * d12;
    if (denominator == 0)
        return;
    u = (d22 * p1 - d12 * p2) / denominator;
    v = (d11 * p2 - d12 * p1) / denominator;
}

// The convex form of a query geometry, made on the caller's stack.
struct CastShape
{
    // Builds one shape inside the storage without touching the heap. Types other than sphere, box
    // and capsule leave shape null, which the callers have to test before use.
    explicit CastShape(const PxGeometry& geometry)
    {
        switch (geometry.getType())
        {
            case PxGeometryType::eSPHERE:
                shape = new (&storage.sphere) btSphereShape(static_cast<const PxSphereGeometry&>(geometry).radius);
                break;
            case PxGeometryType::eBOX:
                shape = new (&storage.box) btBoxShape(ToBullet(static_cast<const PxBoxGeometry&>(geometry).halfExtents));
                break;
            case PxGeometryType::eCAPSULE:
            {
                const PxCapsuleGeometry& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
                // Bullet's height is the distance between the centres of the two caps, so a half
                // height of 1 becomes 2 and the radius is not part of it.
                shape = new (&storage.capsule) btCapsuleShapeX(capsule.radius, 2.0f * capsule.halfHeight);
                break;
            }
            default:
                break;
        }
    }
    ~CastShape()
    {
        if (shape != nullptr)
            shape->~btConvexShape();
    }
    CastShape(const CastShape&) = delete;
    CastShape& operator=(const CastShape&) = delete;
    union Storage
    {
        Storage() {}
        ~Storage() {}
        btSphereShape sphere;
        btBoxShape box;
        btCapsuleShapeX capsule;
    } storage;
    btConvexShape* shape = nullptr;
};

bool SweepShape(SceneBackend& backend, const btConvexShape& castShape, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const PxRigidActor* ownActor,
                std::vector<std::pair<PxSweepHit, PxQueryHitType::Enum> >& hits)
{
    btDiscreteDynamicsWorld& world = backend.world;
    const btTransform from = ToBullet(pose);
    const btTransform to(from.getBasis(), from.getOrigin() + ToBullet(unitDir) * distance);
    const Bounds start(castShape, from);
    btVector3 minimumFrom = start.minimum, maximumFrom = start.maximum, minimumTo, maximumTo;
    castShape.getAabb(to, minimumTo, maximumTo);
    minimumFrom.setMin(minimumTo);
    maximumFrom.setMax(maximumTo);
    std::vector<Candidate> candidates;
    AabbCollector collector(candidates);
    world.getBroadphase()->aabbTest(minimumFrom, maximumFrom, collector);
    QueryDispatcher dispatcher(backend.configuration);
    for (const Candidate& candidate : candidates)
    {
        if (candidate.shape->getActor() == ownActor)
            continue;
        PxHitFlags flags = 0;
        const PxQueryHitType::Enum type = PreFilter(filterData, filterCall, *candidate.shape, flags);
        if (type == PxQueryHitType::eNONE)
            continue;
        const btCollisionShape* target = ShapeBackend::CollisionShapeOf(*candidate.shape);
        if (target == nullptr)
            continue;
        const btTransform targetPose = ShapeTransform(*candidate.shape);
        PxSweepHit hit;
        hit.actor = candidate.shape->getActor();
        hit.shape = candidate.shape;
        hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
        const Bounds targetBounds(*target, targetPose);
        if (ShapesOverlap(dispatcher, world.getDispatchInfo(), castShape, from, start, *candidate.object, *target, targetPose, targetBounds))
        {
            // Overlapping at the start: no direction to push back along but the sweep's own.
            hit.position = pose.p;
            hit.normal = -unitDir;
            hit.distance = 0;
        }
        else
        {
            // Bullet's cast would find nothing on a target it only moves away from; the margin
            // over rounding keeps grazing touches for the cast to decide.
            if (LeftBehind(start, targetBounds, ToBullet(unitDir), 10 * RoundingTolerance(start, targetBounds)))
                continue;
            const btCollisionObjectWrapper wrapper(nullptr, target, candidate.object, targetPose, -1, -1);
            ClosestCast cast;
            cast.basis = targetPose.getBasis();
            btCollisionWorld::objectQuerySingleInternal(&castShape, from, to, &wrapper, cast, 0);
            if (!cast.hit)
                continue;
            hit.position = FromBullet(cast.point);
            hit.normal = FromBullet(cast.normal.length2() > 0 ? cast.normal.normalized() : cast.normal);
            hit.distance = cast.m_closestHitFraction * distance;
            if (cast.triangle >= 0 && candidate.shape->getGeometryType() == PxGeometryType::eTRIANGLEMESH)
                hit.faceIndex = static_cast<PxU32>(cast.triangle);
        }
        if (Accept(hits, hit, type, filterData, filterCall))
            return true;
    }
    return false;
}
}

bool PxScene::raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall, PxHitFlags hitFlags,
                      const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    SceneBackend& backend = SceneBackend::Of(*this);
    std::vector<std::pair<PxRaycastHit, PxQueryHitType::Enum> > hits;
    if (!origin.isFinite() || !unitDir.isFinite() || !(distance >= 0))
        return Deliver(hits, hitCall, true);
    distance = ClampToWorld(backend.world, origin, distance);
    const btVector3 from = ToBullet(origin);
    const btVector3 to = from + ToBullet(unitDir) * distance;
    std::vector<Candidate> candidates;
    RayCollector collector(candidates);
    const btVector3 direction = (to - from).normalized();
    collector.m_rayDirectionInverse = btVector3(direction[0] == 0 ? BT_LARGE_FLOAT : 1 / direction[0], direction[1] == 0 ? BT_LARGE_FLOAT : 1 / direction[1],
                                                direction[2] == 0 ? BT_LARGE_FLOAT : 1 / direction[2]);
    for (int i = 0; i < 3; ++i)
        collector.m_signs[i] = collector.m_rayDirectionInverse[i] < 0;
    collector.m_lambda_max = direction.dot(to - from);
    RayTest(backend.broadphase, from, to, collector);
    for (const Candidate& candidate : candidates)
    {
        PxHitFlags flags = hitFlags;
        const PxQueryHitType::Enum type = PreFilter(filterData, filterCall, *candidate.shape, flags);
        if (type == PxQueryHitType::eNONE)
            continue;
        const btCollisionShape* target = ShapeBackend::CollisionShapeOf(*candidate.shape);
        if (target == nullptr)
            continue;
        PxTriangleMeshGeometry mesh;
        const bool isMesh = candidate.shape->getTriangleMeshGeometry(mesh);
        PxRaycastHit hit;
        int triangle = -1;
        if (!RayHitsShape(*target, candidate.object, ShapeTransform(*candidate.shape), origin, unitDir, distance, isMesh ? &mesh : nullptr, flags, hit, triangle))
            continue;
        hit.actor = candidate.shape->getActor();
        hit.shape = candidate.shape;
        if (isMesh && triangle >= 0)
        {
            hit.faceIndex = static_cast<PxU32>(triangle);
            hit.flags |= PxHitFlag::eUV;
            Barycentric(*candidate.shape, hit.faceIndex, hit.position, hit.u, hit.v);
        }
        if (Accept(hits, hit, type, filterData, filterCall))
            break;
    }
    return Deliver(hits, hitCall, true);
}

bool PxScene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance, PxSweepCallback& hitCall, PxHitFlags,
                    const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    SceneBackend& backend = SceneBackend::Of(*this);
    std::vector<std::pair<PxSweepHit, PxQueryHitType::Enum> > hits;
    CastShape cast(geometry);
    if (cast.shape == nullptr || !pose.isFinite() || !unitDir.isFinite() || !(distance >= 0))
        return Deliver(hits, hitCall, true);
    distance = ClampToWorld(backend.world, pose.p, distance);
    SweepShape(backend, *cast.shape, pose, unitDir, distance, filterData, filterCall, nullptr, hits);
    return Deliver(hits, hitCall, true);
}

bool PxScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall, const PxQueryFilterData& filterData,
                      PxQueryFilterCallback* filterCall) const
{
    SceneBackend& backend = SceneBackend::Of(*this);
    std::vector<std::pair<PxOverlapHit, PxQueryHitType::Enum> > hits;
    CastShape query(geometry);
    if (query.shape == nullptr || !pose.isFinite())
        return Deliver(hits, hitCall, false);
    const btTransform queryPose = ToBullet(pose);
    btVector3 minimum, maximum;
    query.shape->getAabb(queryPose, minimum, maximum);
    std::vector<Candidate> candidates;
    AabbCollector collector(candidates);
    backend.world.getBroadphase()->aabbTest(minimum, maximum, collector);
    QueryDispatcher dispatcher(backend.configuration);
    for (const Candidate& candidate : candidates)
    {
        PxHitFlags flags = 0;
        const PxQueryHitType::Enum type = PreFilter(filterData, filterCall, *candidate.shape, flags);
        const btCollisionShape* target = ShapeBackend::CollisionShapeOf(*candidate.shape);
        if (type == PxQueryHitType::eNONE || target == nullptr)
            continue;
        if (!ShapesOverlap(dispatcher, backend.world.getDispatchInfo(), *query.shape, queryPose, *candidate.object, *target, ShapeTransform(*candidate.shape)))
            continue;
        PxOverlapHit hit;
        hit.actor = candidate.shape->getActor();
        hit.shape = candidate.shape;
        if (Accept(hits, hit, type, filterData, filterCall))
            break;
    }
    return Deliver(hits, hitCall, false);
}

namespace
{
// One sweep per convex query shape of the body; the hits of all of them together.
bool SweepBody(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall,
               PxSweepCallback& callback, std::vector<PxU32>* shapeIndices, std::vector<std::pair<PxSweepHit, PxQueryHitType::Enum> >& hits)
{
    SceneBackend& backend = SceneBackend::Of(scene);
    if (body.getScene() != &scene || !unitDir.isFinite() || !(distance >= 0))
        return Deliver(hits, callback, true);
    distance = ClampToWorld(backend.world, body.getGlobalPose().p, distance);
    PxShape* shapes[64];
    const PxU32 count = body.getShapes(shapes, 64);
    for (PxU32 i = 0; i < count; ++i)
    {
        PxShape& shape = *shapes[i];
        if ((shape.getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE) == 0 || ShapeBackend::CollisionShapeOf(shape) == nullptr || !ShapeBackend::CollisionShapeOf(shape)->isConvex())
            continue;
        const bool anyHit = SweepShape(backend, *static_cast<const btConvexShape*>(ShapeBackend::CollisionShapeOf(shape)), body.getGlobalPose() * shape.getLocalPose(), unitDir,
                                       distance, filterData, filterCall, &body, hits);
        if (shapeIndices != nullptr)
            shapeIndices->resize(hits.size(), i);
        if (anyHit)
            break;
    }
    return Deliver(hits, callback, true);
}
}

bool PxRigidBodyExt::linearSweepSingle(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags, PxSweepHit& closestHit, PxU32& shapeIndex,
                                       const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const void*, PxReal)
{
    PxSweepBuffer buffer;
    std::vector<PxU32> indices;
    std::vector<std::pair<PxSweepHit, PxQueryHitType::Enum> > hits;
    if (!SweepBody(body, scene, unitDir, distance, filterData, filterCall, buffer, &indices, hits) || !buffer.hasBlock)
        return false;
    closestHit = buffer.block;
    shapeIndex = 0;
    for (size_t i = 0; i < hits.size() && i < indices.size(); ++i)
    {
        if (hits[i].first.shape == closestHit.shape && hits[i].first.distance == closestHit.distance)
            shapeIndex = indices[i];
    }
    return true;
}

PxU32 PxRigidBodyExt::linearSweepMultiple(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags, PxSweepHit* touchHits, PxU32* touchHitShapeIndices,
                                          PxU32 touchHitsSize, PxSweepHit& block, PxI32& blockingShapeIndex, bool& overflow, const PxQueryFilterData& filterData,
                                          PxQueryFilterCallback* filterCall, const void*, PxReal)
{
    PxSweepBuffer buffer(touchHits, touchHitsSize);
    std::vector<PxU32> indices;
    overflow = false;
    blockingShapeIndex = -1;
    std::vector<std::pair<PxSweepHit, PxQueryHitType::Enum> > hits;
    SweepBody(body, scene, unitDir, distance, filterData, filterCall, buffer, &indices, hits);
    if (buffer.hasBlock)
    {
        block = buffer.block;
        blockingShapeIndex = 0;
    }
    PxU32 touches = 0;
    for (size_t i = 0; i < hits.size(); ++i)
    {
        if (hits[i].second != PxQueryHitType::eTOUCH || (buffer.hasBlock && hits[i].first.distance > buffer.block.distance))
            continue;
        if (touches == touchHitsSize)
        {
            overflow = true;
            break;
        }
        if (touchHitShapeIndices != nullptr)
            touchHitShapeIndices[touches] = i < indices.size() ? indices[i] : 0;
        ++touches;
    }
    return touches;
}

btBvhTriangleMeshShape* ShapeBackend::TreeOf(const PxTriangleMesh& mesh)
{
    return static_cast<TriangleMeshBackend*>(mesh.m_Backend)->tree;
}

PxU32 PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose, PxReal maxDist, PxHitFlags hitFlags,
                               PxU32 maxHits, PxRaycastHit* rayHits, bool)
{
    if (maxHits == 0 || rayHits == nullptr || !origin.isFinite() || !unitDir.isFinite() || !pose.isFinite() || !(maxDist >= 0) || !std::isfinite(maxDist))
        return 0;
    PxRaycastHit hit;
    int triangle = -1;
    bool found = false;
    const btTransform targetPose = ToBullet(pose);
    switch (geometry.getType())
    {
        case PxGeometryType::eCONVEXMESH:
        {
            const PxConvexMeshGeometry& convex = static_cast<const PxConvexMeshGeometry&>(geometry);
            if (convex.convexMesh == nullptr)
                return 0;
            btConvexHullShape hull(&convex.convexMesh->getVertices()[0].x, static_cast<int>(convex.convexMesh->getNbVertices()), sizeof(PxVec3));
            hull.setLocalScaling(ToBullet(convex.scale.scale));
            hull.setMargin(0.005f);
            found = RayHitsShape(hull, nullptr, targetPose, origin, unitDir, maxDist, nullptr, hitFlags, hit, triangle);
            break;
        }
        case PxGeometryType::eTRIANGLEMESH:
        {
            const PxTriangleMeshGeometry& mesh = static_cast<const PxTriangleMeshGeometry&>(geometry);
            if (mesh.triangleMesh == nullptr)
                return 0;
            btScaledBvhTriangleMeshShape scaled(ShapeBackend::TreeOf(*mesh.triangleMesh), ToBullet(mesh.scale.scale));
            found = RayHitsShape(scaled, nullptr, targetPose, origin, unitDir, maxDist, &mesh, hitFlags, hit, triangle);
            if (found && triangle >= 0)
                hit.faceIndex = static_cast<PxU32>(triangle);
            break;
        }
        default:
        {
            CastShape shape(geometry);
            if (shape.shape == nullptr)
                return 0;
            found = RayHitsShape(*shape.shape, nullptr, targetPose, origin, unitDir, maxDist, nullptr, hitFlags, hit, triangle);
            break;
        }
    }
    if (!found)
        return 0;
    rayHits[0] = hit;
    return 1;
}
}
