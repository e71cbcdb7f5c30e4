// Scenes, rigid actors and shapes of the kit over one Bullet world per scene.
#include "PlatformLayer/PhysicsKit/PhysicsKitBullet.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include "Runtime/Utilities/Prefetch.h"

namespace physx
{
namespace
{
// Marks the objects the kit made, in their second user index.
const int kKitObjectTag = 0x4B495401;

// Kinematic bodies and static objects share Bullet's static group: they never pair.
const int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
const int kStaticGroup = btBroadphaseProxy::StaticFilter;

// The kit's collision shapes carry their PxShape in the user pointer, set in MakeCollisionShape. A
// shape without one, such as a compound, gives null, which the callers here take as "not a single
// kit shape".
PxShape* ShapeOf(const btCollisionShape* shape)
{
    return shape != nullptr ? static_cast<PxShape*>(shape->getUserPointer()) : nullptr;
}

// Bullet asks this for the children of compounds, where the broad phase could not filter by shape.
// A side without a PxShape has no filter data, so the pair is let through instead of being handed
// to the filter shader.
bool ChildShapesMayCollide(const btCollisionShape* a, const btCollisionShape* b)
{
    const PxShape* shapeA = ShapeOf(a);
    const PxShape* shapeB = ShapeOf(b);
    return shapeA == nullptr || shapeB == nullptr || ShapesMayCollide(*shapeA, *shapeB);
}

// The material a pair reads for the object, live: a material changed after its shapes
// were made acts at the next step.
const PxMaterial* MaterialOf(const btCollisionObject* object)
{
    // The callbacks are Bullet's, for every world of the process: objects the kit did
    // not make combine as Bullet would.
    if (object->getUserIndex2() != kKitObjectTag)
        return nullptr;
    // A static object, a trigger and a body with one shape at its mass frame carry their shape
    // here. A null pointer on a tagged object means a body that uses its compound, and the
    // material then comes from the shape ApplyMaterial left in the KitBody.
    const PxShape* shape = static_cast<const PxShape*>(object->getUserPointer());
    if (shape == nullptr)
    {
        const btRigidBody* body = btRigidBody::upcast(object);
        shape = body != nullptr ? static_cast<const KitBody*>(body)->materialShape : nullptr;
    }
    PxMaterial* material = nullptr;
    if (shape != nullptr)
        shape->getMaterials(&material, 1);
    // Null when there is no shape or the shape has no material. The two combine callbacks then
    // fall back on the plain average of the values stored in the Bullet objects.
    return material;
}

// The mode with the greater enum value wins, so the result does not depend on which object Bullet
// names first. For values 0.2 and 0.6 the average is 0.4, the minimum 0.2, the product 0.12 and
// the maximum 0.6.
btScalar Combine(PxCombineMode::Enum a, PxCombineMode::Enum b, btScalar x, btScalar y)
{
    switch (a > b ? a : b)
    {
        case PxCombineMode::eMIN: return std::min(x, y);
        case PxCombineMode::eMULTIPLY: return x * y;
        case PxCombineMode::eMAX: return std::max(x, y);
        default: return (x + y) * 0.5f;
    }
}

// Bullet has one friction: the materials' dynamic frictions combine into it.
btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b)
{
    const PxMaterial* ma = MaterialOf(a);
    const PxMaterial* mb = MaterialOf(b);
    if (ma == nullptr || mb == nullptr)
        return (a->getFriction() + b->getFriction()) * 0.5f;
    // A frictionless material enters as 0 and is still combined: against 0.6 it gives 0 under
    // minimum or multiply, but 0.3 under average and 0.6 under maximum.
    const auto friction = [](const PxMaterial& m) { return (m.getFlags() & PxMaterialFlag::eDISABLE_FRICTION) != 0 ? 0.0f : m.getDynamicFriction(); };
    return Combine(ma->getFrictionCombineMode(), mb->getFrictionCombineMode(), friction(*ma), friction(*mb));
}

btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    const PxMaterial* ma = MaterialOf(a);
    const PxMaterial* mb = MaterialOf(b);
    // One missing material is enough to leave the kit's rules, since there is no combine mode to
    // read from that side. The values averaged are those ApplyMaterial last copied into the
    // objects, or whatever the object was given elsewhere.
    if (ma == nullptr || mb == nullptr)
        return (a->getRestitution() + b->getRestitution()) * 0.5f;
    return Combine(ma->getRestitutionCombineMode(), mb->getRestitutionCombineMode(), ma->getRestitution(), mb->getRestitution());
}

// A body without simulated shapes: it touches nothing, so it is never paired (its
// proxy is renewed, and its pairs found anew, when it gets shapes).
bool IsShapelessBody(const btCollisionObject& object)
{
    // Only an empty compound counts. createRigidDynamic starts each body on such a compound, and
    // Rebuild returns to it when the last simulated shape goes.
    const btCollisionShape* shape = object.getCollisionShape();
    return shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE && static_cast<const btCompoundShape*>(shape)->getNumChildShapes() == 0;
}

// Pairs of single-shape objects are filtered once, when they first overlap; pairs
// with a compound pass here and are filtered per child pair.
struct ShapePairFilter : public btOverlapFilterCallback
{
    explicit ShapePairFilter(btOverlappingPairCache& pairs) : m_Pairs(pairs) {}
    static bool GroupsMayPair(const btBroadphaseProxy& proxy0, const btBroadphaseProxy& proxy1)
    {
        // The test runs both ways: each side's group must be in the other's mask. Fixed objects
        // leave the static group out of their mask, so two of them fail here before any shape is
        // looked at.
        return (proxy0.m_collisionFilterGroup & proxy1.m_collisionFilterMask) != 0 && (proxy1.m_collisionFilterGroup & proxy0.m_collisionFilterMask) != 0;
    }
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        if (!GroupsMayPair(*proxy0, *proxy1))
            return false;
        // The broad phase asks again for every pair of a moving body at every step, and a
        // pair it keeps stays whatever the answer: only a new pair meets the filter shader.
        if (m_Pairs.findPair(proxy0, proxy1) != nullptr)
            return true;
        return AdmitsNewPair(*proxy0, *proxy1);
    }
    // What the filter answers for a pair of groups that may pair and that the cache does not keep.
    static bool AdmitsNewPair(const btBroadphaseProxy& proxy0, const btBroadphaseProxy& proxy1)
    {
        const btCollisionObject* a = static_cast<const btCollisionObject*>(proxy0.m_clientObject);
        const btCollisionObject* b = static_cast<const btCollisionObject*>(proxy1.m_clientObject);
        const PxShape* shapeA = static_cast<const PxShape*>(a->getUserPointer());
        const PxShape* shapeB = static_cast<const PxShape*>(b->getUserPointer());
        // A null user pointer stands for a compound, whose shapes cannot be judged as one. The
        // pair is kept unless that compound is empty, and ChildShapesMayCollide decides for each
        // child later. That later test also keeps a compound from meeting a trigger of its own
        // actor, since neither side can tell the actor here.
        if (shapeA == nullptr || shapeB == nullptr)
            return !(shapeA == nullptr && IsShapelessBody(*a)) && !(shapeB == nullptr && IsShapelessBody(*b));
        // An actor's trigger moves with its body and overlaps it at every step, so the pair is
        // dropped before the filter shader is asked.
        if (shapeA->getActor() == shapeB->getActor())
            return false;
        return ShapesMayCollide(*shapeA, *shapeB);
    }

    btOverlappingPairCache& m_Pairs;
};

// Bullet's hashed pair cache that looks a pair up once: the broad phase offers every pair
// of a moving body at every step, and the kit's filter looked each one up to spare a kept
// pair the filter shader, after which the cache looked it up again to add it. The cache
// holds its own shape-pair filter and answers in its place, so a kept pair is returned,
// and a new one added, as the filter and the cache did between them; any other filter
// installed on it is asked as Bullet asks it.
struct KitPairCache final : public btHashedOverlappingPairCache
{
    KitPairCache() : m_ShapeFilter(*this) { setOverlapFilterCallback(&m_ShapeFilter); }

    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override
    {
        // The shortcut below repeats what the kit's own filter would answer. With another filter
        // installed, or none, that answer would be the wrong one, so Bullet's path is taken.
        if (getOverlapFilterCallback() != &m_ShapeFilter)
            return btHashedOverlappingPairCache::addOverlappingPair(proxy0, proxy1);
        if (!ShapePairFilter::GroupsMayPair(*proxy0, *proxy1))
            return nullptr;
        // The lookup comes before AdmitsNewPair, so a pair the cache already holds does not run
        // the filter shader again. A change of filter data therefore acts only once the pair has
        // been dropped, as resetFiltering does through a new proxy.
        if (btBroadphasePair* kept = findPair(proxy0, proxy1))
            return kept;
        if (!ShapePairFilter::AdmitsNewPair(*proxy0, *proxy1))
            return nullptr;
        // Admitted: added without asking the filter again, Bullet's own group test passing.
        setOverlapFilterCallback(nullptr);
        btBroadphasePair* added = btHashedOverlappingPairCache::addOverlappingPair(proxy0, proxy1);
        // The filter goes back before anything else can use the cache. Left out, the test at the
        // top would fail from then on and later pairs would enter on their groups alone. Between
        // the two calls the cache has no shape filter, so pairs must not be added from two threads
        // at once.
        setOverlapFilterCallback(&m_ShapeFilter);
        return added;
    }

private:
    ShapePairFilter m_ShapeFilter;
};

// Reads the actor's own flag and not Bullet's, so it already gives the new answer inside
// setRigidBodyFlag while the Bullet body is still being changed. Static actors are never
// kinematic.
bool IsKinematic(const PxRigidActor& actor)
{
    return actor.getType() == PxActorType::eRIGID_DYNAMIC &&
           (static_cast<const PxRigidDynamic&>(actor).getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
}

// Both bits are masked and compared with the simulation bit alone, so a shape flagged as
// simulation and trigger at once is a trigger only. No shape is therefore both in the solver and
// in the trigger list.
bool SimulatesInSolver(const PxShape& shape)
{
    return (shape.getFlags() & (PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE)) == PxShapeFlag::eSIMULATION_SHAPE;
}

bool IsTriggerShape(const PxShape& shape)
{
    return (shape.getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0;
}

// Negative components pass. A zero would flatten the mesh and leave the scale without an inverse.
// The rotation is only checked for being finite, not for unit length.
bool MeshScaleIsValid(const PxMeshScale& scale)
{
    return scale.scale.isFinite() && scale.scale.x != 0 && scale.scale.y != 0 && scale.scale.z != 0 && scale.rotation.isFinite();
}

// Values that are not finite never reach the solver: the call is refused and reported.
bool Refused(bool finite, const char* call)
{
    // The result reads the other way round from the argument: true means the caller must return
    // without changing anything. Callers therefore test before their first write, so a refused
    // call leaves the old state whole.
    if (finite)
        return false;
    GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, call);
    return true;
}

// AcquireMeshes relies on this check having passed, as it uses the mesh pointers without testing
// them. createShape and setGeometry both call it first.
bool GeometryIsValid(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
        case PxGeometryType::eSPHERE:
        {
            const float r = static_cast<const PxSphereGeometry&>(geometry).radius;
            return std::isfinite(r) && r > 0;
        }
        case PxGeometryType::eBOX:
        {
            const PxVec3 h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
            return h.isFinite() && h.x > 0 && h.y > 0 && h.z > 0;
        }
        case PxGeometryType::eCAPSULE:
        {
            const PxCapsuleGeometry& g = static_cast<const PxCapsuleGeometry&>(geometry);
            // A half height of 0 is allowed, which leaves a sphere of the given radius; the radius
            // itself must be above 0.
            return std::isfinite(g.radius) && std::isfinite(g.halfHeight) && g.radius > 0 && g.halfHeight >= 0;
        }
        case PxGeometryType::eCONVEXMESH:
        {
            const PxConvexMeshGeometry& g = static_cast<const PxConvexMeshGeometry&>(geometry);
            return g.convexMesh != nullptr && MeshScaleIsValid(g.scale);
        }
        case PxGeometryType::eTRIANGLEMESH:
        {
            const PxTriangleMeshGeometry& g = static_cast<const PxTriangleMeshGeometry&>(geometry);
            return g.triangleMesh != nullptr && MeshScaleIsValid(g.scale);
        }
        case PxGeometryType::eHEIGHTFIELD:
        {
            const PxHeightFieldGeometry& g = static_cast<const PxHeightFieldGeometry&>(geometry);
            return g.heightField != nullptr && std::isfinite(g.heightScale) && std::isfinite(g.rowScale) && std::isfinite(g.columnScale) && g.heightScale > 0 &&
                   g.rowScale > 0 && g.columnScale > 0;
        }
        default:
            return false;
    }
}

// The caller owns the shape returned, and PxShape keeps it in its backend. Null comes back when
// the mesh or height-field maker gives none, or for a kind not listed. The geometry is read back
// from the shape, so it must be stored there before this runs.
btCollisionShape* MakeCollisionShape(const PxShape& shape)
{
    btCollisionShape* made = nullptr;
    switch (shape.getGeometryType())
    {
        case PxGeometryType::eSPHERE:
        {
            PxSphereGeometry g;
            shape.getSphereGeometry(g);
            made = new btSphereShape(g.radius);
            break;
        }
        case PxGeometryType::eBOX:
        {
            PxBoxGeometry g;
            shape.getBoxGeometry(g);
            btBoxShape* box = new btBoxShape(ToBullet(g.halfExtents));
            // Thin boxes keep a margin no larger than their smallest half extent.
            const float smallest = std::min(g.halfExtents.x, std::min(g.halfExtents.y, g.halfExtents.z));
            // Bullet takes the margin off the half extents to get the box's inner size, and
            // setMargin keeps the outer size as it was. For a smallest half extent of 0.01, a
            // margin of 0.04 would make the inner size negative, so the margin becomes 0.01.
            if (smallest < box->getMargin())
                box->setMargin(smallest);
            made = box;
            break;
        }
        case PxGeometryType::eCAPSULE:
        {
            PxCapsuleGeometry g;
            shape.getCapsuleGeometry(g);
            // The capsule lies along X. Bullet wants the distance between the two cap centres,
            // hence twice the half height: radius 0.5 and half height 1 give a height of 2 and a
            // total length of 3.
            made = new btCapsuleShapeX(g.radius, 2.0f * g.halfHeight);
            break;
        }
        case PxGeometryType::eCONVEXMESH:
        case PxGeometryType::eTRIANGLEMESH:
            made = ShapeBackend::MakeMeshShape(shape);
            if (made == nullptr)
                return nullptr;
            break;
        case PxGeometryType::eHEIGHTFIELD:
            made = ShapeBackend::MakeHeightFieldShape(shape);
            if (made == nullptr)
                return nullptr;
            break;
        default:
            return nullptr;
    }
    // This link is what lets ShapeOf find the kit's shape again from a compound's child. The
    // pointer does not own the shape.
    made->setUserPointer(const_cast<PxShape*>(&shape));
    return made;
}
}

// The shape must belong to an actor. A trigger of a kinematic body carries both flags on top of
// the dynamic type, as the flags are added one by one.
PxFilterObjectAttributes GetFilterAttributes(const PxShape& shape)
{
    const PxRigidActor* actor = shape.getActor();
    PxFilterObjectAttributes attributes = actor->getType() == PxActorType::eRIGID_DYNAMIC ? PxFilterObjectType::eRIGID_DYNAMIC : PxFilterObjectType::eRIGID_STATIC;
    if (IsKinematic(*actor))
        attributes |= PxFilterObjectFlag::eKINEMATIC;
    if ((shape.getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0)
        attributes |= PxFilterObjectFlag::eTRIGGER;
    return attributes;
}

bool ShapesMayCollide(const PxShape& a, const PxShape& b)
{
    // One scene is enough to ask: the pair comes from the broad phase of a single world, so both
    // actors are in it. An actor outside a scene has no filter shader, and its shapes meet
    // nothing.
    const PxScene* scene = a.getActor()->getScene();
    // Two triggers never meet, nor do the shapes of one actor.
    if (scene == nullptr || a.getActor() == b.getActor() || (IsTriggerShape(a) && IsTriggerShape(b)))
        return false;
    PxPairFlags pairFlags = 0;
    const PxSceneDesc& desc = scene->getDesc();
    const PxFilterFlags result = scene->getFilterShader()(GetFilterAttributes(a), a.getSimulationFilterData(), GetFilterAttributes(b),
                                                          b.getSimulationFilterData(), pairFlags, desc.filterShaderData, desc.filterShaderDataSize);
    // Suppress is handled like kill: the pair is refused, and nothing remembers it for a later
    // change of mind. It is asked about again when the broad phase offers it as a new pair or a
    // compound's children are tested again.
    if ((result & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) != 0)
        return false;
    // The flags start at 0, so a shader that returns without setting any of these refuses the
    // pair. A pair that only wants touch reports is kept too, although its contacts are not to be
    // resolved.
    return (pairFlags & (PxPairFlag::eRESOLVE_CONTACTS | PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST)) != 0;
}

void InstallPairCallbacks()
{
    // These are variables of the Bullet library and not of a world, so one call serves every scene
    // and a repeated call changes nothing. It must come before a world steps, or compound children
    // would collide unfiltered and materials would combine by Bullet's own rule.
    gCompoundChildShapePairCallback = &ChildShapesMayCollide;
    gCompoundCompoundChildShapePairCallback = &ChildShapesMayCollide;
    gCalculateCombinedFrictionCallback = &CombinedFriction;
    gCalculateCombinedRestitutionCallback = &CombinedRestitution;
}

// ---------------------------------------------------------------------------
// Shapes

namespace
{
// Takes the reference that ReleaseMeshes gives back later. Spheres, boxes and capsules hold
// nothing and fall through. The geometry must have passed GeometryIsValid.
void AcquireMeshes(const PxGeometry& geometry)
{
    if (geometry.getType() == PxGeometryType::eCONVEXMESH)
        static_cast<const PxConvexMeshGeometry&>(geometry).convexMesh->acquireReference();
    else if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
        static_cast<const PxTriangleMeshGeometry&>(geometry).triangleMesh->acquireReference();
    else if (geometry.getType() == PxGeometryType::eHEIGHTFIELD)
        static_cast<const PxHeightFieldGeometry&>(geometry).heightField->acquireReference();
}

// Works from the geometry the shape holds now, so setGeometry has to call it before it overwrites
// that member. Each getter answers for one kind only, so at most one mesh is released.
void ReleaseMeshes(const PxShape& shape)
{
    PxConvexMeshGeometry convex;
    PxTriangleMeshGeometry triangles;
    PxHeightFieldGeometry field;
    if (shape.getConvexMeshGeometry(convex))
        convex.convexMesh->release();
    else if (shape.getTriangleMeshGeometry(triangles))
        triangles.triangleMesh->release();
    else if (shape.getHeightFieldGeometry(field) && field.heightField != nullptr)
        field.heightField->release();
}
}

namespace
{
    // A shape answers the geometry of its own kind only.
    template<class Geometry>
    bool CopyGeometry(PxGeometryType::Enum type, PxGeometryType::Enum wanted, const Geometry& stored, Geometry& out)
    {
        if (type != wanted)
            return false;
        out = stored;
        return true;
    }
}

// The Bullet shape is deleted while the mesh is still held, since a mesh shape may read the mesh's
// data. By then no Bullet object may use the shape: detachShape runs Rebuild first, and
// PxActor::release takes the actor out of its scene.
PxShape::~PxShape()
{
    if (m_Backend != nullptr)
    {
        delete m_Backend->collisionShape;
        KitDelete(m_Backend);
    }
    ReleaseMeshes(*this);
}

bool PxShape::getConvexMeshGeometry(PxConvexMeshGeometry& out) const { return CopyGeometry(m_GeometryType, PxGeometryType::eCONVEXMESH, m_ConvexMesh, out); }
bool PxShape::getTriangleMeshGeometry(PxTriangleMeshGeometry& out) const { return CopyGeometry(m_GeometryType, PxGeometryType::eTRIANGLEMESH, m_TriangleMesh, out); }
bool PxShape::getHeightFieldGeometry(PxHeightFieldGeometry& out) const { return CopyGeometry(m_GeometryType, PxGeometryType::eHEIGHTFIELD, m_HeightField, out); }
bool PxShape::getSphereGeometry(PxSphereGeometry& out) const { return CopyGeometry(m_GeometryType, PxGeometryType::eSPHERE, m_Sphere, out); }
bool PxShape::getBoxGeometry(PxBoxGeometry& out) const { return CopyGeometry(m_GeometryType, PxGeometryType::eBOX, m_Box, out); }
bool PxShape::getCapsuleGeometry(PxCapsuleGeometry& out) const { return CopyGeometry(m_GeometryType, PxGeometryType::eCAPSULE, m_Capsule, out); }

// The reference is to the shape's own member, so it changes with setGeometry and ends with the
// shape. Kinds not listed fall to the sphere.
const PxGeometry& PxShape::getGeometry() const
{
    switch (m_GeometryType)
    {
        case PxGeometryType::eBOX: return m_Box;
        case PxGeometryType::eCAPSULE: return m_Capsule;
        case PxGeometryType::eCONVEXMESH: return m_ConvexMesh;
        case PxGeometryType::eTRIANGLEMESH: return m_TriangleMesh;
        case PxGeometryType::eHEIGHTFIELD: return m_HeightField;
        default: return m_Sphere;
    }
}

void PxShape::setGeometry(const PxGeometry& geometry)
{
    // A shape keeps its kind; only its dimensions change.
    if (geometry.getType() != m_GeometryType || Refused(GeometryIsValid(geometry), "PxShape::setGeometry: the geometry is not valid."))
        return;
    // The new mesh is held before the old one goes: they may be the same.
    AcquireMeshes(geometry);
    // Must stand before the switch, because it finds the old mesh through the member that the
    // switch replaces.
    ReleaseMeshes(*this);
    switch (m_GeometryType)
    {
        case PxGeometryType::eSPHERE: m_Sphere = static_cast<const PxSphereGeometry&>(geometry); break;
        case PxGeometryType::eBOX: m_Box = static_cast<const PxBoxGeometry&>(geometry); break;
        case PxGeometryType::eCAPSULE: m_Capsule = static_cast<const PxCapsuleGeometry&>(geometry); break;
        case PxGeometryType::eCONVEXMESH: m_ConvexMesh = static_cast<const PxConvexMeshGeometry&>(geometry); break;
        case PxGeometryType::eTRIANGLEMESH: m_TriangleMesh = static_cast<const PxTriangleMeshGeometry&>(geometry); break;
        case PxGeometryType::eHEIGHTFIELD: m_HeightField = static_cast<const PxHeightFieldGeometry&>(geometry); break;
        default: return;
    }
    // The old shape is deleted last for two reasons. The actor's Bullet objects point at it until
    // Rebuild has run, and while it lives the new one cannot get the same address. Rebuild
    // compares addresses to decide whether the body's pairs may stay, so a reused address would
    // keep pairs found for the old size.
    btCollisionShape* old = m_Backend->collisionShape;
    m_Backend->collisionShape = MakeCollisionShape(*this);
    m_Actor->m_Backend->Rebuild();
    delete old;
}

void PxShape::setLocalPose(const PxTransform& pose)
{
    if (Refused(pose.isFinite(), "PxShape::setLocalPose: pose is not valid."))
        return;
    m_LocalPose = pose;
    // A full rebuild and not just a move: the new pose may bring the shape onto the mass frame or
    // off it, which switches the body between the single shape and the compound.
    m_Actor->m_Backend->Rebuild();
}

void PxShape::setFlags(PxShapeFlags flags)
{
    const bool before = SimulatesInSolver(*this);
    const bool wasTrigger = IsTriggerShape(*this);
    m_Flags = flags;
    // Only a change of role in the solver or as a trigger reaches Bullet. Other flags are stored
    // and cost no rebuild, so the pairs of the actor stay.
    if (before != SimulatesInSolver(*this) || wasTrigger != IsTriggerShape(*this))
        m_Actor->m_Backend->Rebuild();
}

void PxShape::setMaterials(PxMaterial* const* materials, PxU16 count)
{
    // One material is kept, the first of the list. With a count of 0 the shape has none, and its
    // contacts use the friction and restitution last stored in the Bullet object.
    m_Material = count > 0 ? materials[0] : nullptr;
    m_Actor->m_Backend->Rebuild();
}

PxU32 PxShape::getMaterials(PxMaterial** buffer, PxU32 size) const
{
    if (size == 0 || m_Material == nullptr)
        return 0;
    buffer[0] = m_Material;
    return 1;
}

// ---------------------------------------------------------------------------
// Actors

PxRigidActor::PxRigidActor(PxActorType::Enum type) : PxActor(type)
{
    // The backend starts without a body. createRigidDynamic adds one, while a static actor keeps a
    // null body for life, and that null is how the code below tells the two apart.
    m_Backend = KitNew<ActorBackend>(*this);
}

PxRigidActor::~PxRigidActor()
{
    for (PxU32 i = 0; i < m_ShapeCount; ++i)
        KitDelete(m_Shapes[i]);
    KitFree(m_Shapes);
    KitDelete(m_Backend);
}

void PxActor::release()
{
    // The actor leaves the scene first, while its shapes, body and index are still whole. Only
    // then is it destroyed, so the world never holds an object whose shape is gone.
    if (m_Scene != nullptr)
        m_Scene->removeActor(*this, true);
    PxActor* self = this;
    self->~PxActor();
    KitFree(self);
}

void PxActor::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    m_ActorFlags = value ? (m_ActorFlags | flag) : (m_ActorFlags & ~flag);
    // Other flags are only stored. Static actors have no body, so the test on the type also guards
    // the use of the body below.
    if (flag != PxActorFlag::eDISABLE_GRAVITY || m_Type != PxActorType::eRIGID_DYNAMIC)
        return;
    btRigidBody* body = static_cast<PxRigidActor*>(this)->m_Backend->body;
    if (value)
    {
        // Clearing the body's gravity is not enough: Bullet sets it again when the world's gravity
        // changes or the body enters a world, unless this flag is up. Both are therefore changed
        // together, here and in the other branch.
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
    else
    {
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(m_Scene != nullptr ? ToBullet(m_Scene->getGravity()) : btVector3(0, 0, 0));
    }
}

namespace
{
// Drops the sign bit and keeps the rest, so both zeros give 0, both infinities give 0x7F800000 and
// each NaN gives something larger. The two tests below need no floating-point comparison.
PxU32 MagnitudeBits(float value)
{
    PxU32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits & 0x7FFFFFFFu;
}

bool IsFinite(const PxQuat& q)
{
    return MagnitudeBits(q.x) < 0x7F800000u && MagnitudeBits(q.y) < 0x7F800000u && MagnitudeBits(q.z) < 0x7F800000u && MagnitudeBits(q.w) < 0x7F800000u;
}

bool HasNoZero(const PxQuat& q)
{
    return MagnitudeBits(q.x) != 0 && MagnitudeBits(q.y) != 0 && MagnitudeBits(q.z) != 0 && MagnitudeBits(q.w) != 0;
}

// Whether this inverse mass frame lies at the origin without rotation: a finite rotation
// then turns its origin into +0s, and every product term that holds one of its zeros is
// a zero.
bool KeepsPoses(const PxTransform& inverse)
{
    return inverse.p.x == 0 && inverse.p.y == 0 && inverse.p.z == 0 && inverse.q.x == 0 && inverse.q.y == 0 && inverse.q.z == 0 && inverse.q.w == 1;
}
}

// A static actor's pose is the stored one. For a body the stored pose is not updated by the
// simulation, so the answer comes from Bullet: the body sits at the mass frame, and the inverse of
// that frame leads back to the actor. With the body at (0, 5, 0) and a mass frame at (0, 1, 0)
// without rotation, the actor is at (0, 4, 0).
PxTransform PxRigidActor::getGlobalPose() const
{
    const btRigidBody* body = m_Backend->body;
    if (body == nullptr)
        return m_GlobalPose;
    const PxRigidBody& self = static_cast<const PxRigidBody&>(*this);
    const PxTransform world = FromBullet(body->getWorldTransform());
    // A rotation that is not finite takes the full product, because infinity or NaN times the
    // frame's zeros gives NaN and the short form would answer with other bits.
    if (!self.m_CMassKeepsPoses || !IsFinite(world.q))
        return world * self.m_CMassLocalPoseInverse;
    // The product's bits without its zero terms: the position plus +0s, and the rotation
    // itself unless a zero component takes its sign from the zero terms.
    const PxVec3 position = PxVec3(0, 0, 0) + world.p;
    return PxTransform(position, HasNoZero(world.q) ? world.q : world.q * self.m_CMassLocalPoseInverse.q);
}

namespace
{
// Bullet keeps the activation state protected; its address is what is asked for.
struct ActivationStateLine : btCollisionObject
{
    static const void* Of(const btCollisionObject& object) { return &(object.*(&ActivationStateLine::m_activationState1)); }
};
}

// Meant to be called with hop 0, then 1, then 2, with other work between the calls. Each hop
// follows only pointers whose memory the hop before has asked for: first the actor's fields, then
// the backend's body pointer, then the body's transform. Skipping a hop gives no wrong result but
// waits on memory.
void PxRigidDynamic::prefetchGlobalPose(PxU32 hop) const
{
    if (hop == 0)
    {
        PrefetchLine(&m_Backend);
        PrefetchLine(&m_CMassKeepsPoses);
        PrefetchLine(&m_CMassLocalPoseInverse);
        return;
    }
    if (hop == 1)
    {
        PrefetchLine(&m_Backend->body);
        return;
    }
    const btRigidBody* body = m_Backend->body;
    if (body == nullptr)
        return;
    // The basis and the origin, and the state that says whether the body sleeps.
    const btTransform& transform = body->getWorldTransform();
    PrefetchLine(&transform.getBasis());
    PrefetchLine(&transform.getOrigin());
    PrefetchLine(ActivationStateLine::Of(*body));
}

// Places the actor at once, without a velocity. For a kinematic body this is a jump, while
// setKinematicTarget is a move that the step sees.
void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    if (Refused(pose.isFinite(), "PxRigidActor::setGlobalPose: pose is not valid."))
        return;
    m_GlobalPose = pose;
    btRigidBody* body = m_Backend->body;
    if (body == nullptr)
    {
        for (btCollisionObject* object : m_Backend->statics)
        {
            object->setWorldTransform(ToBullet(pose * static_cast<PxShape*>(object->getUserPointer())->getLocalPose()));
            // The world does not refresh the boxes of objects that are not active, so a moved
            // static has to be updated here or the broad phase would look for it at its old place.
            if (m_Backend->world != nullptr)
                m_Backend->world->updateSingleAabb(object);
        }
        m_Backend->PlaceTriggers();
        return;
    }
    // Both transforms are set. Bullet derives a kinematic body's velocity from the difference
    // between them, so leaving the interpolation one behind would turn the jump into a very fast
    // move that pushes what it touches.
    const btTransform transform = m_Backend->BodyTransform(pose);
    body->setWorldTransform(transform);
    body->setInterpolationWorldTransform(transform);
    if (m_Backend->world != nullptr)
    {
        m_Backend->world->updateSingleAabb(body);
        if (autowake && !IsKinematic(*this))
            body->activate(true);
    }
    m_Backend->PlaceTriggers();
}

PxShape* PxRigidActor::createShape(const PxGeometry& geometry, const PxMaterial& material, PxShapeFlags flags)
{
    const PxGeometryType::Enum type = geometry.getType();
    if (type != PxGeometryType::eSPHERE && type != PxGeometryType::eBOX && type != PxGeometryType::eCAPSULE &&
        type != PxGeometryType::eCONVEXMESH && type != PxGeometryType::eTRIANGLEMESH && type != PxGeometryType::eHEIGHTFIELD)
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxRigidActor::createShape: this kit makes sphere, box, capsule, mesh and height-field shapes only.");
        return nullptr;
    }
    if (Refused(GeometryIsValid(geometry), "PxRigidActor::createShape: the geometry is not valid."))
        return nullptr;
    // The array grows from 0 to 2, 4, 8 and so on. It is enlarged before the shape is made, so the
    // new shape always has a slot.
    if (m_ShapeCount == m_ShapeCapacity)
    {
        const PxU32 capacity = m_ShapeCapacity == 0 ? 2 : m_ShapeCapacity * 2;
        PxShape** grown = static_cast<PxShape**>(KitAllocate(sizeof(PxShape*) * capacity));
        std::copy(m_Shapes, m_Shapes + m_ShapeCount, grown);
        KitFree(m_Shapes);
        m_Shapes = grown;
        m_ShapeCapacity = capacity;
    }
    PxShape* shape = KitNew<PxShape>();
    shape->m_Actor = this;
    shape->m_GeometryType = type;
    shape->m_Flags = flags;
    // The pointer is kept, not a copy, which is what lets MaterialOf see later changes. No
    // reference is taken here, so the material has to outlive the shape's use of it.
    shape->m_Material = const_cast<PxMaterial*>(&material);
    shape->m_Backend = KitNew<ShapeBackend>();
    switch (type)
    {
        case PxGeometryType::eSPHERE: shape->m_Sphere = static_cast<const PxSphereGeometry&>(geometry); break;
        case PxGeometryType::eBOX: shape->m_Box = static_cast<const PxBoxGeometry&>(geometry); break;
        case PxGeometryType::eCONVEXMESH: shape->m_ConvexMesh = static_cast<const PxConvexMeshGeometry&>(geometry); break;
        case PxGeometryType::eTRIANGLEMESH: shape->m_TriangleMesh = static_cast<const PxTriangleMeshGeometry&>(geometry); break;
        case PxGeometryType::eHEIGHTFIELD: shape->m_HeightField = static_cast<const PxHeightFieldGeometry&>(geometry); break;
        default: shape->m_Capsule = static_cast<const PxCapsuleGeometry&>(geometry); break;
    }
    AcquireMeshes(geometry);
    // Made after the geometry, its kind and the mesh reference are in place, since the maker reads
    // them from the shape. Rebuild then puts the result into the actor's Bullet objects, so the
    // shape must already be in the list.
    shape->m_Backend->collisionShape = MakeCollisionShape(*shape);
    m_Shapes[m_ShapeCount++] = shape;
    m_Backend->Rebuild();
    return shape;
}

// Destroys the shape as well as removing it, so the caller's reference is dead afterwards. A shape
// of another actor is not found and is left alone.
void PxRigidActor::detachShape(PxShape& shape, bool)
{
    PxShape** end = m_Shapes + m_ShapeCount;
    PxShape** found = std::find(m_Shapes, end, &shape);
    if (found == end)
        return;
    // Closes the gap and keeps the order of the rest. Order matters: the first simulated shape
    // gives a compound body its material.
    std::copy(found + 1, end, found);
    --m_ShapeCount;
    if (m_Scene != nullptr)
        m_Scene->m_Backend->ForgetShape(shape);
    // Rebuild drops every Bullet object that points at the shape, including the KitBody's material
    // shape, so it must come before the delete. The scene was told to forget the shape just above
    // for the same reason.
    m_Backend->Rebuild();
    KitDelete(&shape);
}

// Writes from the given index until the buffer or the list ends, and returns the number written. A
// start past the end writes nothing.
PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 size, PxU32 start) const
{
    PxU32 written = 0;
    for (PxU32 i = start; i < m_ShapeCount && written < size; ++i)
        buffer[written++] = m_Shapes[i];
    return written;
}

// ---------------------------------------------------------------------------
// Bodies

void PxRigidBody::setCMassLocalPose(const PxTransform& pose)
{
    if (Refused(pose.isFinite(), "PxRigidBody::setCMassLocalPose: pose is not valid."))
        return;
    if (pose == m_CMassLocalPose)
        return;
    // Read before the frame changes, because getGlobalPose uses the old inverse to get from the
    // body to the actor. The body is then moved so that the actor stays where it was: for an actor
    // at the origin, a frame going from (0, 0, 0) to (0, 1, 0) moves the body to (0, 1, 0).
    const PxTransform actorPose = getGlobalPose();
    m_CMassLocalPose = pose;
    m_CMassLocalPoseInverse = pose.getInverse();
    m_CMassKeepsPoses = KeepsPoses(m_CMassLocalPoseInverse);
    m_Backend->body->setCenterOfMassTransform(m_Backend->BodyTransform(actorPose));
    // For a kinematic body setCenterOfMassTransform leaves the old transform as the interpolation
    // one, and the next step would read the shift of the frame as a velocity.
    m_Backend->body->setInterpolationWorldTransform(m_Backend->body->getWorldTransform());
    // The children's places are relative to the mass frame, and whether a single shape can stand
    // without the compound depends on it too.
    m_Backend->Rebuild();
}

void PxRigidBody::setMass(PxReal mass)
{
    if (Refused(std::isfinite(mass) && mass >= 0, "PxRigidBody::setMass: mass must be non-negative and finite."))
        return;
    m_Mass = mass;
    m_Backend->UpdateBodyMassProperties();
}

void PxRigidBody::setMassSpaceInertiaTensor(const PxVec3& inertia)
{
    if (Refused(inertia.isFinite() && inertia.x >= 0 && inertia.y >= 0 && inertia.z >= 0, "PxRigidBody::setMassSpaceInertiaTensor: components must be non-negative and finite."))
        return;
    m_Inertia = inertia;
    m_Backend->UpdateBodyMassProperties();
}

void PxRigidBody::setLinearDamping(PxReal damping)
{
    // Written so that NaN fails the comparison and is refused. Values above 1 are stored as given
    // and clamped only on their way to Bullet: 3 is kept as 3 and acts as 1. Bullet takes both
    // dampings in one call, so the other one is passed along unchanged.
    if (Refused(damping >= 0, "PxRigidBody::setLinearDamping: the damping must be non-negative."))
        return;
    m_LinearDamping = damping;
    m_Backend->body->setDamping(std::clamp(damping, 0.0f, 1.0f), std::clamp(m_AngularDamping, 0.0f, 1.0f));
}

void PxRigidBody::setAngularDamping(PxReal damping)
{
    if (Refused(damping >= 0, "PxRigidBody::setAngularDamping: the damping must be non-negative."))
        return;
    m_AngularDamping = damping;
    m_Backend->body->setDamping(std::clamp(m_LinearDamping, 0.0f, 1.0f), std::clamp(damping, 0.0f, 1.0f));
}

PxVec3 PxRigidBody::getLinearVelocity() const
{
    return FromBullet(m_Backend->body->getLinearVelocity());
}

void PxRigidBody::setLinearVelocity(const PxVec3& velocity, bool autowake)
{
    if (Refused(velocity.isFinite(), "PxRigidBody::setLinearVelocity: velocity is not valid."))
        return;
    // The velocity is set even for a sleeping body or one outside a scene; only the waking depends
    // on the conditions below.
    m_Backend->body->setLinearVelocity(ToBullet(velocity));
    // Only a velocity that moves the body wakes it.
    if (autowake && m_Scene != nullptr && !IsKinematic(*this) && velocity != PxVec3(0, 0, 0))
        m_Backend->body->activate(true);
}

PxVec3 PxRigidBody::getAngularVelocity() const
{
    return FromBullet(m_Backend->body->getAngularVelocity());
}

void PxRigidBody::setAngularVelocity(const PxVec3& velocity, bool autowake)
{
    if (Refused(velocity.isFinite(), "PxRigidBody::setAngularVelocity: velocity is not valid."))
        return;
    m_Backend->body->setAngularVelocity(ToBullet(velocity));
    // Only a velocity that moves the body wakes it.
    if (autowake && m_Scene != nullptr && !IsKinematic(*this) && velocity != PxVec3(0, 0, 0))
        m_Backend->body->activate(true);
}

void PxRigidBody::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    const PxRigidBodyFlags before = m_BodyFlags;
    m_BodyFlags = value ? (m_BodyFlags | flag) : (m_BodyFlags & ~flag);
    // Setting a flag to the value it has must do nothing: the kinematic branch stops the body and
    // renews its pairs, which a repeated call should not do.
    if (before == m_BodyFlags)
        return;
    btRigidBody* body = m_Backend->body;
    if (flag == PxRigidBodyFlag::eKINEMATIC)
    {
        if (value)
        {
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            // Keeps the body from ever falling asleep, so its moves are taken into account at each
            // step. The velocities are cleared because a kinematic body gets them from its
            // targets.
            body->setActivationState(DISABLE_DEACTIVATION);
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
        }
        else
        {
            body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            // Forced, because setActivationState does not leave the DISABLE_DEACTIVATION state set
            // when the body became kinematic. The body could otherwise never sleep again.
            body->forceActivationState(ACTIVE_TAG);
            // A target not yet reached is dropped along with its mark in the step entry. The two
            // must agree, as the step looks at the actor only when the entry is marked.
            static_cast<PxRigidDynamic*>(this)->m_HasKinematicTarget = false;
            SceneBackend::SetPreStep(*this, StepEntry::kKinematicTarget, false);
        }
        // Has to run before the body enters the world again: Bullet marks a body of zero mass as
        // static and one with mass as moving, and the world sorts by that mark.
        m_Backend->UpdateBodyMassProperties();
        // The world sorts bodies into moving and fixed ones as they enter it: enter again.
        m_Backend->RemoveFromWorld();
        m_Backend->AddToWorld();
    }
    else if (flag == PxRigidBodyFlag::eENABLE_CCD)
    {
        m_Backend->Rebuild();
    }
}

namespace
{
// Forces and torques need a finite value and a dynamic body in a scene.
bool AcceptsPush(const PxRigidBody& body, const PxVec3& value, const char* notFinite, const char* notDynamic)
{
    if (Refused(value.isFinite(), notFinite))
        return false;
    if (!IsKinematic(body) && body.getScene() != nullptr)
        return true;
    GetKitFoundation()->error(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__, notDynamic);
    return false;
}
}

void PxRigidBody::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    // Unlike the velocity setters, a push outside a scene or on a kinematic body is an error and
    // not silently stored.
    if (!AcceptsPush(*this, force, "PxRigidBody::addForce: force is not valid.", "PxRigidBody::addForce: the body must be dynamic and in a scene."))
        return;
    btRigidBody* body = m_Backend->body;
    const btVector3 f = ToBullet(force);
    // Impulse and velocity change act on the velocity at once, while force and acceleration gather
    // until the step. Acceleration is multiplied by the mass that Bullet will divide by: for mass
    // 2 an acceleration of 3 becomes a force of 6. A velocity change is added directly, so
    // Bullet's linear factor has to be applied by hand.
    switch (mode)
    {
        case PxForceMode::eIMPULSE: body->applyCentralImpulse(f); break;
        case PxForceMode::eVELOCITY_CHANGE: body->setLinearVelocity(body->getLinearVelocity() + f * body->getLinearFactor()); break;
        case PxForceMode::eACCELERATION: body->applyCentralForce(f * m_Mass); break;
        default: body->applyCentralForce(f); break;
    }
    if (autowake)
        body->activate(true);
}

void PxRigidBody::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake)
{
    if (!AcceptsPush(*this, torque, "PxRigidBody::addTorque: torque is not valid.", "PxRigidBody::addTorque: the body must be dynamic and in a scene."))
        return;
    btRigidBody* body = m_Backend->body;
    const btVector3 t = ToBullet(torque);
    switch (mode)
    {
        case PxForceMode::eIMPULSE: body->applyTorqueImpulse(t); break;
        case PxForceMode::eVELOCITY_CHANGE: body->setAngularVelocity(body->getAngularVelocity() + t * body->getAngularFactor()); break;
        case PxForceMode::eACCELERATION:
        {
            // The inertia in world space: the mass-frame tensor turned by the body's rotation.
            const btMatrix3x3 rotation = body->getWorldTransform().getBasis();
            const btVector3 inertia = ToBullet(m_Inertia);
            // scaled multiplies the columns, which makes this R * diag(I) * transpose(R). The
            // torque is thus larger about the axes that are harder to turn, and the inverse
            // inertia in the step cancels it. An inertia component of 0 gives no torque about that
            // axis.
            const btMatrix3x3 world = rotation.scaled(inertia) * rotation.transpose();
            body->applyTorque(world * t);
            break;
        }
        default: body->applyTorque(t); break;
    }
    if (autowake)
        body->activate(true);
}

PxVec3 PxRigidBody::getAccumulatedForce() const
{
    return FromBullet(m_Backend->body->getTotalForce());
}

PxVec3 PxRigidBody::getAccumulatedTorque() const
{
    return FromBullet(m_Backend->body->getTotalTorque());
}

void PxRigidDynamic::setKinematicTarget(const PxTransform& target)
{
    if (Refused(target.isFinite(), "PxRigidDynamic::setKinematicTarget: target is not valid."))
        return;
    if ((m_BodyFlags & PxRigidBodyFlag::eKINEMATIC) == 0 || m_Scene == nullptr)
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__, "PxRigidDynamic::setKinematicTarget: the body must be kinematic and in a scene.");
        return;
    }
    // Only noted here; BeforeStep moves the body. A second call before the step replaces the first
    // target, and after the step the target is gone.
    m_KinematicTarget = target;
    m_HasKinematicTarget = true;
    SceneBackend::SetPreStep(*this, StepEntry::kKinematicTarget, true);
}

bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    if (!m_HasKinematicTarget)
        return false;
    target = m_KinematicTarget;
    return true;
}

bool PxRigidDynamic::isSleeping() const
{
    // Only a body already put to rest counts. One that Bullet merely considers ready for sleep
    // still answers false, as does a kinematic body.
    return m_Backend->body->getActivationState() == ISLAND_SLEEPING;
}

void PxRigidDynamic::wakeUp()
{
    if (!IsKinematic(*this))
        m_Backend->body->activate(true);
}

void PxRigidDynamic::putToSleep()
{
    btRigidBody* body = m_Backend->body;
    // The velocities are cleared first, so that a body woken later starts at rest instead of going
    // on with its old motion.
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    if (!IsKinematic(*this))
        body->setActivationState(ISLAND_SLEEPING);
}

// From energy = v * v / 2 follows v = sqrt(2 * energy): a threshold of 0.005 gives a speed of 0.1,
// used for both the linear and the angular limit. A negative threshold is stored as given but acts
// as 0.
void PxRigidDynamic::setSleepThreshold(PxReal threshold)
{
    m_SleepThreshold = threshold;
    // The threshold is a kinetic energy per unit mass; Bullet compares speeds.
    const float speed = std::sqrt(2.0f * std::max(threshold, 0.0f));
    m_Backend->body->setSleepingThresholds(speed, speed);
}

void PxRigidDynamic::setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations)
{
    m_PositionIterations = std::clamp<PxU32>(positionIterations, 1, 255);
    m_VelocityIterations = std::clamp<PxU32>(velocityIterations, 1, 255);
    // The step reads the count from the entry, not from the actor, so the copy must follow.
    // Outside a scene there is no entry, and MakeEntry picks the count up on entry. The velocity
    // count is kept for the getter only.
    if (StepEntry* entry = SceneBackend::EntryOf(*this))
        entry->iterations = m_PositionIterations;
}

void PxRigidDynamic::getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const
{
    positionIterations = m_PositionIterations;
    velocityIterations = m_VelocityIterations;
}

// Makes no Bullet object yet: each simulated shape gets its own in Rebuild. A pose that is not
// finite gives null, without a report.
PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    if (!pose.isFinite())
        return nullptr;
    PxRigidStatic* actor = KitNew<PxRigidStatic>();
    actor->m_GlobalPose = pose;
    return actor;
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    if (!pose.isFinite())
        return nullptr;
    PxRigidDynamic* actor = KitNew<PxRigidDynamic>();
    ActorBackend& backend = *actor->m_Backend;
    // The compound is built without a tree over its children. It belongs to the backend and lives
    // as long as the body, even while the body uses a single shape directly, so that Rebuild can
    // switch back to it.
    backend.compound = new btCompoundShape(false, 0);
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, backend.compound, btVector3(1, 1, 1));
    backend.body = new KitBody(info);
    // A null user pointer means that the body uses its compound. The filter and the material
    // lookup rely on this, so it must change together with the collision shape.
    backend.body->setUserPointer(nullptr);
    backend.body->setUserIndex2(kKitObjectTag);
    backend.body->setDamping(0.0f, 0.05f);
    actor->setSleepThreshold(actor->m_SleepThreshold);
    actor->m_GlobalPose = pose;
    // The mass frame of a new body is the actor's own frame here, so the pose is used without
    // BodyTransform. Both transforms get it, so that the first step sees no jump.
    backend.body->setWorldTransform(ToBullet(pose));
    backend.body->setInterpolationWorldTransform(ToBullet(pose));
    return actor;
}

// ---------------------------------------------------------------------------
// The Bullet side of an actor

ActorBackend::~ActorBackend()
{
    // The order counts: joints refer to the body, the world refers to the objects, and the body
    // refers to the compound. Each is let go before what it points at is deleted.
    JointsForgetActor(actor);
    RemoveFromWorld();
    for (btCollisionObject* object : statics)
        delete object;
    for (btCollisionObject* object : triggers)
        delete object;
    delete body;
    delete compound;
}

// The way from actor to body, undone by getGlobalPose. Only for actors with a body, since the cast
// reads the mass frame of PxRigidBody.
btTransform ActorBackend::BodyTransform(const PxTransform& pose) const
{
    return ToBullet(pose * static_cast<const PxRigidBody&>(actor).m_CMassLocalPose);
}

void ActorBackend::UpdateBodyMassProperties()
{
    PxRigidBody& rigid = static_cast<PxRigidBody&>(actor);
    if (IsKinematic(actor))
    {
        // A mass of 0 makes the body immovable for the solver. The mass and inertia set on the
        // actor stay stored and come into force when it becomes dynamic again.
        body->setMassProps(0, btVector3(0, 0, 0));
    }
    else
    {
        // Zero components stay zero: Bullet reads them as infinite inertia, as the kit promises.
        body->setMassProps(rigid.m_Mass, ToBullet(rigid.m_Inertia));
    }
    // setMassProps changes only the inertia in the body's own frame. The solver uses the one in
    // world space, which would keep the old values until the next time Bullet renews it.
    body->updateInertiaTensor();
}

void ActorBackend::ApplyMaterial(btCollisionObject& object, const PxShape* shape)
{
    // Done before the early return and also for a null shape: when the last shape is detached, the
    // body must not keep a pointer to it.
    if (&object == body)
        static_cast<KitBody*>(body)->materialShape = const_cast<PxShape*>(shape);
    PxMaterial* material = nullptr;
    if (shape != nullptr)
        shape->getMaterials(&material, 1);
    // Without a material the object keeps its friction and restitution. A new static object then
    // has Bullet's defaults, and a body has the values of its last material.
    if (material == nullptr)
        return;
    const bool frictionless = (material->getFlags() & PxMaterialFlag::eDISABLE_FRICTION) != 0;
    object.setFriction(frictionless ? 0.0f : material->getDynamicFriction());
    object.setRestitution(material->getRestitution());
}

// Triggers are objects of their own, which nothing in Bullet moves along with the body. They are
// placed when the pose is set, when they are made, and before each step.
void ActorBackend::PlaceTriggers()
{
    if (triggers.empty())
        return;
    const PxTransform pose = actor.getGlobalPose();
    for (btCollisionObject* object : triggers)
    {
        object->setWorldTransform(ToBullet(pose * static_cast<PxShape*>(object->getUserPointer())->getLocalPose()));
        // A trigger without a proxy is not in the broad phase yet and has no box to update. Its
        // box is computed from this transform when it enters.
        if (world != nullptr && object->getBroadphaseHandle() != nullptr)
            world->updateSingleAabb(object);
    }
}

// Leaves the world pointer set, so that AddToWorld can bring the actor back at once. Only
// PxScene::removeActor clears it.
void ActorBackend::RemoveFromWorld()
{
    if (world == nullptr)
        return;
    for (btCollisionObject* object : triggers)
    {
        // A trigger may be in the list without being in the world; removing it then would use a
        // proxy that does not exist.
        if (object->getBroadphaseHandle() != nullptr)
            world->removeCollisionObject(object);
    }
    if (body != nullptr)
        world->removeRigidBody(body);
    for (btCollisionObject* object : statics)
        world->removeCollisionObject(object);
}

// Expects the objects to be outside the world, so callers run RemoveFromWorld first or come with a
// new actor. An actor with a body has no statics, hence the return after the body.
void ActorBackend::AddToWorld()
{
    if (world == nullptr)
        return;
    // Triggers pair as their actor does: a static or kinematic actor's with moving bodies only.
    const bool fixedActor = body == nullptr || IsKinematic(actor);
    for (btCollisionObject* object : triggers)
        world->addCollisionObject(object, fixedActor ? kStaticGroup : kDynamicGroup,
                                  fixedActor ? (btBroadphaseProxy::AllFilter ^ kStaticGroup) : btBroadphaseProxy::AllFilter);
    if (body != nullptr)
    {
        const bool kinematic = IsKinematic(actor);
        world->addRigidBody(body, kinematic ? kStaticGroup : kDynamicGroup, kinematic ? (btBroadphaseProxy::AllFilter ^ kStaticGroup) : btBroadphaseProxy::AllFilter);
        return;
    }
    for (btCollisionObject* object : statics)
        world->addCollisionObject(object, kStaticGroup, btBroadphaseProxy::AllFilter ^ kStaticGroup);
}

void ActorBackend::RefreshBody()
{
    // A new proxy drops the body's pairs; the broad phase finds and filters them anew.
    if (world != nullptr && body->getBroadphaseHandle() != nullptr)
        world->refreshBroadphaseProxy(body);
}

// Triggers are made anew each time instead of being compared, since a shape's flag, geometry or
// presence may have changed. The old ones must go before setGeometry or detachShape deletes the
// collision shape they point at.
void ActorBackend::RebuildTriggers()
{
    for (btCollisionObject* object : triggers)
    {
        if (world != nullptr && object->getBroadphaseHandle() != nullptr)
            world->removeCollisionObject(object);
        delete object;
    }
    triggers.clear();
    for (PxU32 i = 0; i < actor.m_ShapeCount; ++i)
    {
        PxShape* shape = actor.m_Shapes[i];
        // A mesh shape may have no collision shape if the backend could not make one; such a
        // trigger is left out.
        if (!IsTriggerShape(*shape) || shape->m_Backend->collisionShape == nullptr)
            continue;
        btCollisionObject* object = new btCollisionObject();
        object->setCollisionShape(shape->m_Backend->collisionShape);
        // Never pushed, never part of an island: its overlaps are only reported.
        object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | (body == nullptr ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT));
        object->setActivationState(DISABLE_DEACTIVATION);
        object->setUserPointer(shape);
        object->setUserIndex2(kKitObjectTag);
        triggers.push_back(object);
    }
    // Placed before they enter the world, so that their first boxes, and the pairs found from
    // them, are at the right spot.
    PlaceTriggers();
    // Marks the step entry so that BeforeStep carries the triggers along with the body. Static
    // actors need no mark, because they move only through setGlobalPose, which places the triggers
    // itself.
    if (body != nullptr)
        SceneBackend::SetPreStep(actor, StepEntry::kTriggers, !triggers.empty());
    if (world == nullptr)
        return;
    const bool fixedActor = body == nullptr || IsKinematic(actor);
    for (btCollisionObject* object : triggers)
        world->addCollisionObject(object, fixedActor ? kStaticGroup : kDynamicGroup,
                                  fixedActor ? (btBroadphaseProxy::AllFilter ^ kStaticGroup) : btBroadphaseProxy::AllFilter);
}

// Brings the Bullet objects in line with the actor's shapes after a change to them. A static actor
// gets one object per simulated shape. A body gets either its only shape or the compound of its
// shapes, and keeps its velocity and place.
void ActorBackend::Rebuild()
{
    RebuildTriggers();
    if (body == nullptr)
    {
        // This also takes out the triggers that RebuildTriggers has just added. AddToWorld below
        // puts them back together with the new statics, so nothing enters twice.
        RemoveFromWorld();
        for (btCollisionObject* object : statics)
            delete object;
        statics.clear();
        for (PxU32 i = 0; i < actor.m_ShapeCount; ++i)
        {
            PxShape* shape = actor.m_Shapes[i];
            if (!SimulatesInSolver(*shape))
                continue;
            btCollisionObject* object = new btCollisionObject();
            object->setCollisionShape(shape->m_Backend->collisionShape);
            object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            object->setWorldTransform(ToBullet(actor.m_GlobalPose * shape->getLocalPose()));
            object->setUserPointer(shape);
            object->setUserIndex2(kKitObjectTag);
            ApplyMaterial(*object, shape);
            statics.push_back(object);
        }
        AddToWorld();
        return;
    }

    PxRigidBody& rigid = static_cast<PxRigidBody&>(actor);
    PxShape* first = nullptr;
    PxU32 simulated = 0;
    for (PxU32 i = 0; i < actor.m_ShapeCount; ++i)
    {
        if (!SimulatesInSolver(*actor.m_Shapes[i]))
            continue;
        // The first simulated shape lends its material to the whole body, so in a compound the
        // other shapes' materials have no effect on contacts.
        if (first == nullptr)
            first = actor.m_Shapes[i];
        ++simulated;
    }
    // Remembered before any change, to tell at the end whether the body still has the same shape.
    btCollisionShape* before = body->getCollisionShape();
    // Removed from the end, so no child has to be moved into a gap. The compound does not own its
    // children, so the collision shapes live on in their PxShapes.
    while (compound->getNumChildShapes() > 0)
        compound->removeChildShapeByIndex(compound->getNumChildShapes() - 1);
    // One shape at the mass frame simulates as itself: no compound to walk for the
    // common body of one collider.
    if (simulated == 1 && first->getLocalPose() == rigid.m_CMassLocalPose)
    {
        // Shape and user pointer change together. With the pointer set, the pair is filtered once
        // by AdmitsNewPair and the material is read from this shape.
        body->setCollisionShape(first->m_Backend->collisionShape);
        body->setUserPointer(first);
    }
    else
    {
        // A child's place is given from the mass frame, not from the actor: with the frame at (0,
        // 1, 0) and a shape at (0, 3, 0), the child lies at (0, 2, 0). With no simulated shape the
        // loop adds nothing, and the empty compound keeps the body out of all pairs.
        const PxTransform toMassFrame = rigid.m_CMassLocalPose.getInverse();
        for (PxU32 i = 0; i < actor.m_ShapeCount; ++i)
        {
            PxShape* shape = actor.m_Shapes[i];
            if (SimulatesInSolver(*shape))
                compound->addChildShape(ToBullet(toMassFrame * shape->getLocalPose()), shape->m_Backend->collisionShape);
        }
        body->setCollisionShape(compound);
        body->setUserPointer(nullptr);
    }
    // Contacts of a compound's children are told which child they touched as they are made.
    const int childFlag = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    body->setCollisionFlags(body->getUserPointer() == nullptr ? body->getCollisionFlags() | childFlag : body->getCollisionFlags() & ~childFlag);
    ApplyMaterial(*body, first);
    // Without a simulated shape there is no size to measure, so continuous detection stays off.
    // Otherwise it starts once the body moves more than half its bounding radius in a step: for a
    // radius of 1 that is 0.5, swept with a sphere of radius 0.5.
    if ((rigid.m_BodyFlags & PxRigidBodyFlag::eENABLE_CCD) != 0 && first != nullptr)
    {
        btVector3 centre;
        btScalar radius;
        body->getCollisionShape()->getBoundingSphere(centre, radius);
        body->setCcdMotionThreshold(radius * 0.5f);
        body->setCcdSweptSphereRadius(radius * 0.5f);
    }
    else
    {
        // A threshold of 0 switches Bullet's continuous detection off for the body.
        body->setCcdMotionThreshold(0);
    }
    // The same single shape as before keeps the body's pairs; anything else renews them.
    if (before != compound && before == body->getCollisionShape())
    {
        // Here the body went from one single shape to the same one, as after a change of material.
        // The compound is excluded above because its address stays the same while its children
        // change.
        if (world != nullptr && body->getBroadphaseHandle() != nullptr)
            world->updateSingleAabb(body);
        return;
    }
    RefreshBody();
}

// ---------------------------------------------------------------------------
// Scenes

PxSceneDesc::PxSceneDesc(const PxTolerancesScale& scale)
    : gravity(0, 0, 0)
    , meshContactMargin(0.01f * scale.length)
    , contactCorrelationDistance(0.025f * scale.length)
    , bounceThresholdVelocity(0.2f * scale.speed)
    , frictionOffsetThreshold(0.04f * scale.length)
{
}

namespace
{
// The wrapper just below an object's own names the compound child a contact lies on;
// a triangle's wrapper, when the child is a triangle mesh, lies below that one.
int CompoundChildOf(const btCollisionObjectWrapper* wrap)
{
    // Climbs until the parent is the object's own wrapper, so a triangle of a mesh inside a
    // compound ends at the mesh and not at the triangle. An object that collides as itself has no
    // parent, and the answer is -1.
    while (wrap->m_parent != nullptr && wrap->m_parent->m_parent != nullptr)
        wrap = wrap->m_parent;
    return wrap->m_parent != nullptr && wrap->m_parent->getCollisionShape()->isCompound() ? wrap->m_index : -1;
}

// Bullet writes a triangle's part and index over the child index its compound set, so
// the child goes into the point's part identifier, the triangle staying its face.
bool KeepCompoundChild(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int, const btCollisionObjectWrapper* wrap1, int, int)
{
    const int child0 = CompoundChildOf(wrap0);
    const int child1 = CompoundChildOf(wrap1);
    // With -1 the side is no compound and Bullet's own part number stays.
    if (child0 >= 0)
        point.m_partId0 = child0;
    if (child1 >= 0)
        point.m_partId1 = child1;
    return false;
}
}

namespace
{
// Fewer new proxies than this, or fewer than a quarter of the tree, are left to the
// tree's own insertions: small scenes and steady streams of new bodies keep them.
const int kRebuildBurst = 64;
const int kRebuildMergeGroup = 16;
}

btBroadphaseProxy* KitBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr, int collisionFilterGroup,
                                              int collisionFilterMask, btDispatcher* dispatcher)
{
    // Counts each proxy made, including those that come from renewing a body's pairs, not only
    // those of new bodies.
    ++m_CreatedSinceStep;
    return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup, collisionFilterMask, dispatcher);
}

btOverlappingPairCache* NewKitPairCache()
{
    // The memory comes from Bullet's aligned allocator and has to go back to it. The constructor
    // installs the kit's shape filter, so the cache is ready for use.
    return new (btAlignedAlloc(sizeof(KitPairCache), 16)) KitPairCache();
}

void KitBroadphase::RebuildAfterBurst()
{
    const int created = m_CreatedSinceStep;
    m_CreatedSinceStep = 0;
    // Both limits must be reached. 100 new proxies in a tree of 300 leaves cause a rebuild, since
    // 400 is not below 300; in a tree of 500 they do not, and 60 never do. The count was already
    // cleared, so small numbers do not add up over several steps.
    if (created < kRebuildBurst || created * 4 < m_sets[0].m_leaves + m_sets[1].m_leaves)
        return;
    // The leaves and the proxies that point at them stay; only the inner nodes are made anew.
    // Split top down to groups of 16 before merging bottom up: the merge's cost grows with
    // the cube of a group's size, and at the tree's default of 128 leaves a burst of 10^4
    // bodies took 50 ms to place.
    m_sets[0].optimizeTopDown(kRebuildMergeGroup);
    m_sets[1].optimizeTopDown(kRebuildMergeGroup);
    ++m_RebuildCount;
}

namespace
{
    // Bullet fills its pools whole when the world is made: its default of 4096 contact
    // manifolds and algorithms took 4.3 ms of a player's start. Past these, the dispatcher
    // allocates each further one on the heap, so a large pile costs only its own.
    const int kCollisionPoolSize = 256;

    btDefaultCollisionConstructionInfo CollisionPools()
    {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = kCollisionPoolSize;
        info.m_defaultMaxCollisionAlgorithmPoolSize = kCollisionPoolSize;
        return info;
    }
}

SceneBackend::SceneBackend(PxScene& owner)
    : scene(owner)
    , configuration(CollisionPools())
    , dispatcher(&configuration)
    , world(&dispatcher, &broadphase, &solver, &configuration)
    , stepTask(*this)
{
    // Bullet then refreshes the boxes of active objects only. Code that moves a static, a sleeping
    // body or a trigger has to call updateSingleAabb itself, as setGlobalPose and PlaceTriggers
    // do.
    world.setForceUpdateAllAabbs(false);
    // Bodies fall asleep as the scene's wake counter runs out, not after Bullet's two seconds.
    gDeactivationTime = owner.getDesc().wakeCounterResetValue;
    gContactAddedCallback = &KeepCompoundChild;
}

SceneBackend::~SceneBackend()
{
    // The joints' constraints leave while the world still exists; it is a member and is destroyed
    // right after this body.
    JointsLeaveWorld(world);
}

// The entries run parallel to the actors, and the actor's scene index fits both. The pointer lasts
// only until an actor is added or removed. Outside a scene the answer is null, which also covers
// an index left over from an earlier scene.
StepEntry* SceneBackend::EntryOf(const PxRigidActor& actor)
{
    return actor.getScene() != nullptr ? &Of(*actor.getScene()).stepEntries[actor.m_SceneIndex] : nullptr;
}

StepEntry SceneBackend::MakeEntry(const PxRigidActor& actor)
{
    StepEntry entry { actor.m_Backend->body, 0, 0 };
    // A static actor gets an entry too, with a null body, only to keep the indices of both lists
    // equal. The step skips it.
    if (entry.body == nullptr)
        return entry;
    const PxRigidDynamic& dynamic = static_cast<const PxRigidDynamic&>(actor);
    entry.iterations = dynamic.m_PositionIterations;
    // Collects what was set while the actor was outside a scene, when SetPreStep had no entry to
    // mark.
    entry.preStep = (dynamic.m_HasKinematicTarget ? PxU32(StepEntry::kKinematicTarget) : 0) | (actor.m_Backend->triggers.empty() ? 0 : PxU32(StepEntry::kTriggers));
    return entry;
}

void SceneBackend::SetPreStep(const PxRigidActor& actor, PxU32 flag, bool on)
{
    if (StepEntry* entry = EntryOf(actor))
        entry->preStep = on ? entry->preStep | flag : entry->preStep & ~flag;
}

// Runs on the thread that calls simulate, before the step's task starts. It walks the compact
// entries and touches an actor only when its entry is marked, which keeps the cost of resting and
// plain bodies low.
void SceneBackend::BeforeStep(PxReal dt)
{
    PxU32 iterations = 1;
    const size_t count = stepEntries.size();
    for (size_t i = 0; i < count; ++i)
    {
        const StepEntry& entry = stepEntries[i];
        if (entry.body == nullptr)
            continue;
        // Targets and triggers are placed in actor order: the broad phase's pairs, and
        // the solver's order with them, follow the order of its updates.
        if (entry.preStep != 0)
        {
            PxRigidDynamic& dynamic = static_cast<PxRigidDynamic&>(*actors[i]);
            // Only the world transform is moved, the interpolation one staying behind. Bullet gets
            // the velocity from the difference: a target 0.1 away in a step of 0.02 makes 5 per
            // unit of time, with which the body pushes what it meets.
            if (dynamic.m_HasKinematicTarget)
            {
                // The solver takes the move as the body's velocity over the step.
                entry.body->setWorldTransform(dynamic.m_Backend->BodyTransform(dynamic.m_KinematicTarget));
                world.updateSingleAabb(entry.body);
            }
            dynamic.m_Backend->PlaceTriggers();
        }
        // A body that could not raise the count is not asked whether it is awake.
        if (entry.iterations > iterations && entry.body->isActive())
            iterations = entry.iterations;
    }
    // Bullet has one count for the whole world, so the highest among the awake bodies is used, and
    // at least 1. With counts of 4, 8 and 6 and the body of 8 asleep, it is 6.
    world.getSolverInfo().m_numIterations = static_cast<int>(iterations);
    scene.m_LastSolverIterations = iterations;
    stepTime = dt;
    JointsBeforeStep(*this, dt);
    // Comes after the targets and triggers have moved their boxes, so the trees are rebuilt with
    // the boxes the step will use.
    broadphase.RebuildAfterBurst();
}

void SceneBackend::AfterStep()
{
    // Touches and joints are handled before the targets are cleared, so during them
    // getKinematicTarget still returns the target of the step just done.
    ReportTouches();
    JointsAfterStep(*this);
    for (size_t i = 0; i < stepEntries.size(); ++i)
    {
        if ((stepEntries[i].preStep & StepEntry::kKinematicTarget) == 0)
            continue;
        // A target holds for one step. Left standing, it would pull the body back at every step,
        // even after a later setGlobalPose. Only the target's bit is cleared in the entry, as the
        // triggers must still follow the body.
        static_cast<PxRigidDynamic*>(actors[i])->m_HasKinematicTarget = false;
        stepEntries[i].preStep &= ~PxU32(StepEntry::kKinematicTarget);
    }
    ++scene.m_SimulationCount;
}

void StepTask::run()
{
    // With 0 as the number of substeps Bullet makes a single step of exactly this length, instead
    // of dividing the time into its fixed steps. A time of 0 makes no step.
    m_Scene.world.stepSimulation(m_Scene.stepTime, 0);
}

void StepTask::release()
{
    PxLightCpuTask::release();
    // The last thing the task does: once another thread sees the flag it may fetch the results and
    // even destroy the scene, and this task with it. The release order makes the step's writes
    // visible to the thread that reads the flag with acquire.
    m_Scene.stepDone.store(true, std::memory_order_release);
}

PxScene::PxScene(const PxSceneDesc& desc)
    : m_Desc(desc)
    , m_Gravity(desc.gravity)
    , m_BounceThresholdVelocity(desc.bounceThresholdVelocity)
    , m_EventCallback(desc.simulationEventCallback)
    , m_FilterShader(desc.filterShader)
    , m_Flags(desc.flags)
    , m_TaskManager(desc.cpuDispatcher)
{
    // Made in the constructor's body, after the members, because the backend's constructor already
    // reads the description through the scene.
    m_Backend = KitNew<SceneBackend>(*this);
    m_Backend->world.setGravity(ToBullet(desc.gravity));
}

PxScene::~PxScene()
{
    // Waits for a step still under way, as the task works on the world about to be destroyed.
    // Without a step it returns at once.
    fetchResults(true);
    // Taken from the back, so each removal shortens the list without moving another actor. The
    // actors are only detached, not destroyed; they belong to whoever made them.
    while (!m_Backend->actors.empty())
        removeActor(*m_Backend->actors.back(), false);
    KitDelete(m_Backend);
}

void PxScene::release()
{
    KitDelete(this);
}

void PxScene::setGravity(const PxVec3& gravity)
{
    m_Gravity = gravity;
    m_Backend->world.setGravity(ToBullet(gravity));
}

void PxScene::addActor(PxActor& actor)
{
    if (actor.m_Scene != nullptr)
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__, "PxScene::addActor: the actor is in a scene already.");
        return;
    }
    actor.m_Scene = this;
    PxRigidActor& rigid = static_cast<PxRigidActor&>(actor);
    // The index is the place in both lists, so the actor and its entry have to be appended
    // together and in the same order as everywhere else.
    rigid.m_SceneIndex = static_cast<PxU32>(m_Backend->actors.size());
    m_Backend->actors.push_back(&actor);
    m_Backend->stepEntries.push_back(SceneBackend::MakeEntry(rigid));
    // The world must be known before AddToWorld, which does nothing without one. Shapes and
    // triggers added while the actor had no scene were already built and enter here.
    rigid.m_Backend->world = &m_Backend->world;
    if (rigid.m_Backend->body != nullptr && (actor.getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0)
        rigid.m_Backend->body->setGravity(ToBullet(m_Gravity));
    rigid.m_Backend->AddToWorld();
}

void PxScene::removeActor(PxActor& actor, bool)
{
    if (actor.m_Scene != this)
        return;
    PxRigidActor& rigid = static_cast<PxRigidActor&>(actor);
    // The scene forgets the shapes first, while the actor still belongs to it and the shapes
    // exist.
    for (PxU32 i = 0; i < rigid.m_ShapeCount; ++i)
        m_Backend->ForgetShape(*rigid.m_Shapes[i]);
    // Its joints leave the world with it, to be built again when it comes back.
    JointsLeaveWorld(m_Backend->world);
    rigid.m_Backend->RemoveFromWorld();
    // Cleared only after the removal, which needs it. Later rebuilds of the actor then change its
    // own objects alone.
    rigid.m_Backend->world = nullptr;
    std::vector<PxActor*>& actors = m_Backend->actors;
    // The last actor fills the gap, so removal takes the same time wherever the actor stands: from
    // A, B, C, D without B the list becomes A, D, C, and D gets index 1. The entries are moved the
    // same way. If the actor is itself the last, it is written over itself and then dropped.
    PxActor* last = actors.back();
    actors[rigid.m_SceneIndex] = last;
    static_cast<PxRigidActor*>(last)->m_SceneIndex = rigid.m_SceneIndex;
    actors.pop_back();
    std::vector<StepEntry>& entries = m_Backend->stepEntries;
    entries[rigid.m_SceneIndex] = entries.back();
    entries.pop_back();
    actor.m_Scene = nullptr;
}

PxU32 PxScene::getNbActors(PxActorTypeSelectionFlags types) const
{
    PxU32 count = 0;
    for (const PxActor* actor : m_Backend->actors)
    {
        const PxU16 selection = actor->getType() == PxActorType::eRIGID_STATIC ? PxActorTypeSelectionFlag::eRIGID_STATIC : PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
        count += (types & selection) != 0 ? 1 : 0;
    }
    return count;
}

PxU32 PxScene::getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 size, PxU32 start) const
{
    PxU32 seen = 0, written = 0;
    for (PxActor* actor : m_Backend->actors)
    {
        const PxU16 selection = actor->getType() == PxActorType::eRIGID_STATIC ? PxActorTypeSelectionFlag::eRIGID_STATIC : PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
        // Only actors of a wanted type raise the count, so the start refers to the filtered list.
        // Of a static S and the dynamics D1, D2 and D3, asking for dynamics from 1 with room for
        // one gives D2.
        if ((types & selection) == 0 || seen++ < start)
            continue;
        if (written == size)
            break;
        buffer[written++] = actor;
    }
    return written;
}

void PxScene::resetFiltering(PxActor& actor)
{
    if (actor.m_Scene != this)
        return;
    ++m_ResetFilteringCount;
    // The actor's pairs are dropped; the broad phase finds them again and filters
    // each one anew.
    ActorBackend& backend = *static_cast<PxRigidActor&>(actor).m_Backend;
    if (backend.body != nullptr)
    {
        backend.RefreshBody();
        return;
    }
    // A static actor has no single proxy to renew, so all its objects leave and enter again.
    backend.RemoveFromWorld();
    backend.AddToWorld();
}

void PxScene::simulate(PxReal elapsedTime, PxBaseTask* completionTask, void*, PxU32, bool)
{
    // The flag stays up from here until fetchResults, not just until the task ends. A second step
    // would otherwise overwrite touches and targets that have not been handled yet.
    if (m_Backend->stepping.load(std::memory_order_acquire))
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__, "PxScene::simulate: the last step's results were not fetched.");
        return;
    }
    m_Backend->BeforeStep(elapsedTime);
    m_Backend->stepping.store(true, std::memory_order_release);
    // Lowered before the task can start, since the task raises it at its end. Lowering it later
    // could wipe out that signal, and checkResults would wait forever.
    m_Backend->stepDone.store(false, std::memory_order_release);
    StepTask& task = m_Backend->stepTask;
    if (m_TaskManager.getCpuDispatcher() == nullptr)
    {
        // Without a dispatcher the step runs on the caller's thread and is finished when simulate
        // returns. fetchResults is still needed to report it and to allow the next step.
        task.setContinuation(m_TaskManager, completionTask);
        task.run();
        task.release();
        return;
    }
    task.setContinuation(m_TaskManager, completionTask);
    // Gives up the reference taken when the continuation was set, which lets the task go to the
    // dispatcher. After this line the step may already be running on another thread, so the world
    // must not be touched until the results are in.
    task.removeReference();
}

bool PxScene::checkResults(bool block)
{
    // With no step waiting the answer is true, as nothing has to be waited for, while fetchResults
    // answers false in the same case because there is nothing to fetch.
    if (!m_Backend->stepping.load(std::memory_order_acquire))
        return true;
    while (!m_Backend->stepDone.load(std::memory_order_acquire))
    {
        if (!block)
            return false;
        std::this_thread::yield();
    }
    return true;
}

bool PxScene::fetchResults(bool block)
{
    if (!m_Backend->stepping.load(std::memory_order_acquire))
        return false;
    if (!checkResults(block))
        return false;
    // The reports run on the thread that fetches, not on the one that stepped. The stepping flag
    // falls only afterwards, so a call to simulate from within a report is refused.
    m_Backend->AfterStep();
    m_Backend->stepping.store(false, std::memory_order_release);
    return true;
}
}
