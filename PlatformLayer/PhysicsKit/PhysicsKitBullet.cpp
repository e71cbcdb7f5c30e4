// Foundation, SDK, materials, tasks and the mass and bounds helpers of the kit.
#include "PlatformLayer/PhysicsKit/PhysicsKitBullet.h"

#include <cstring>

namespace physx
{
namespace
{
// Null between a foundation's release and the next creation, so foundations may follow one another
// but not coexist.
PxFoundation* s_Foundation = nullptr;
// Borrowed, not owned. PxMaterial::release finds the slot table through it.
PxPhysics* s_ExtensionsPhysics = nullptr;
// Bullet's allocations go through the first foundation's allocator for the rest of
// the process: memory Bullet took through it must be given back through it.
PxAllocatorCallback* s_BulletAllocator = nullptr;

// The unnamed parameter is the alignment Bullet asks for; it is not passed on, so a block has
// whatever alignment the allocator callback gives.
void* BulletAlignedAllocate(size_t size, int)
{
    return s_BulletAllocator->allocate(size, "Bullet", __FILE__, __LINE__);
}
void BulletAlignedFree(void* pointer)
{
    if (pointer != nullptr)
        s_BulletAllocator->deallocate(pointer);
}
}

PxFoundation* GetKitFoundation() { return s_Foundation; }

// Works only once a foundation has been created, since the allocator pointer is used unchecked. It
// keeps working after that foundation's release, which is how the foundation can free itself.
void* KitAllocate(size_t size)
{
    return s_BulletAllocator->allocate(size, "PhysicsKit", __FILE__, __LINE__);
}

void KitFree(void* pointer)
{
    if (pointer != nullptr)
        s_BulletAllocator->deallocate(pointer);
}

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errors)
{
    if (version != PX_PHYSICS_VERSION)
    {
        errors.reportError(PxErrorCode::eINVALID_PARAMETER, "Wrong version: foundation version does not match the kit's.", __FILE__, __LINE__);
        return nullptr;
    }
    if (s_Foundation != nullptr)
    {
        errors.reportError(PxErrorCode::eINVALID_OPERATION, "Foundation object exists already. Only one instance per process can be created.", __FILE__, __LINE__);
        return nullptr;
    }
    // Runs for the first foundation only, and before KitNew below, which already allocates through
    // this pointer. A later foundation may bring another allocator, but kit and Bullet memory
    // still use the first, which must therefore outlive them all.
    if (s_BulletAllocator == nullptr)
    {
        s_BulletAllocator = &allocator;
        btAlignedAllocSetCustomAligned(&BulletAlignedAllocate, &BulletAlignedFree);
    }
    s_Foundation = KitNew<PxFoundation>(allocator, errors);
    return s_Foundation;
}

void PxFoundation::release()
{
    s_Foundation = nullptr;
    // Frees the object the method runs on, so no member may be touched after it.
    KitDelete(this);
}

void PxFoundation::error(PxErrorCode::Enum code, const char* file, int line, const char* message)
{
    // The level is a bit mask over the codes: a code of 4 passes a level of 12 and is dropped by a
    // level of 8.
    if ((static_cast<int>(m_ErrorLevel) & static_cast<int>(code)) != 0)
        m_ErrorCallback->reportError(code, message, file, line);
}

PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool, void*)
{
    if (version != PX_PHYSICS_VERSION)
    {
        foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "Wrong version: physics version does not match the kit's.");
        return nullptr;
    }
    InstallPairCallbacks();
    return KitNew<PxPhysics>(foundation, scale);
}

void PxPhysics::release()
{
    // Materials still in their slots die with the physics object, so pointers to them must not be
    // used afterwards. KitDelete is called directly because the table is being emptied here
    // anyway.
    for (PxMaterial*& material : m_Materials)
    {
        KitDelete(material);
        material = nullptr;
    }
    // Another physics object may be the registered one; releasing this one then leaves
    // PxGetPhysics as it was.
    if (s_ExtensionsPhysics == this)
        s_ExtensionsPhysics = nullptr;
    KitDelete(this);
}

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    if (desc.filterShader == nullptr)
    {
        m_Foundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxPhysics::createScene: the scene descriptor has no filter shader.");
        return nullptr;
    }
    ++m_SceneCount;
    return KitNew<PxScene>(desc);
}

// Takes the lowest free slot and records its number in the material, so that release can find it
// without a search. With all kMaxMaterials slots taken it reports an error and returns null.
PxMaterial* PxPhysics::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
{
    for (PxU32 slot = 0; slot < kMaxMaterials; ++slot)
    {
        if (m_Materials[slot] != nullptr)
            continue;
        PxMaterial* material = KitNew<PxMaterial>();
        material->m_StaticFriction = staticFriction;
        material->m_DynamicFriction = dynamicFriction;
        material->m_Restitution = restitution;
        material->m_Slot = slot;
        m_Materials[slot] = material;
        return material;
    }
    m_Foundation->error(PxErrorCode::eOUT_OF_MEMORY, __FILE__, __LINE__, "PxPhysics::createMaterial: no material slot left.");
    return nullptr;
}

PxU32 PxPhysics::getNbMaterials() const
{
    PxU32 count = 0;
    for (const PxMaterial* material : m_Materials)
        count += material != nullptr ? 1 : 0;
    return count;
}

// Pages through the live materials: start counts materials, not slots. With slots 0, 2 and 3 in
// use, start 1 and size 1, slot 0 is skipped, slot 2 is written, and the loop stops at slot 3 and
// returns 1.
PxU32 PxPhysics::getMaterials(PxMaterial** buffer, PxU32 size, PxU32 start) const
{
    PxU32 seen = 0, written = 0;
    for (PxMaterial* material : m_Materials)
    {
        if (material == nullptr)
            continue;
        if (seen++ < start)
            continue;
        if (written == size)
            break;
        buffer[written++] = material;
    }
    return written;
}

void PxMaterial::release()
{
    if (PxPhysics* physics = PxGetPhysics())
    {
        // Slot numbers are unique only within one PxPhysics, so the pointer is compared before the
        // slot is freed for the next createMaterial.
        if (physics->m_Materials[m_Slot] == this)
            physics->m_Materials[m_Slot] = nullptr;
    }
    KitDelete(this);
}

bool PxInitExtensions(PxPhysics& physics)
{
    s_ExtensionsPhysics = &physics;
    return true;
}

void PxCloseExtensions()
{
    s_ExtensionsPhysics = nullptr;
}

PxPhysics* PxGetPhysics() { return s_ExtensionsPhysics; }

PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData, PxFilterObjectAttributes attributes1,
                                              PxFilterData, PxPairFlags& pairFlags, const void*, PxU32)
{
    // One trigger in the pair is enough: the pair then reports touches beginning and ending and is
    // never resolved. Other pairs are resolved but ask for no notification. The filter data plays
    // no part.
    if (((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER) != 0)
        pairFlags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
    else
        pairFlags = PxPairFlag::eRESOLVE_CONTACTS | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    return PxFilterFlag::eDEFAULT;
}

// ---------------------------------------------------------------------------

void PxLightCpuTask::setContinuation(PxTaskManager& manager, PxBaseTask* continuation)
{
    mTm = &manager;
    // The one reference belongs to whoever sets the task up; dropping it lets the task start. This
    // is a plain store that overwrites the count, so it must come before others add references or
    // see the task.
    mRefCount = 1;
    mCont = continuation;
    // Holds the continuation back until this task releases it. If B starts at 1, A's claim makes
    // it 2; its creator's removeReference leaves 1, and A's release brings it to 0 and submits it.
    if (mCont != nullptr)
        mCont->addReference();
}

void PxLightCpuTask::addReference()
{
    __atomic_add_fetch(&mRefCount, 1, __ATOMIC_ACQ_REL);
}

void PxLightCpuTask::removeReference()
{
    // The decrement and the test use one atomic result, so only the caller that reaches zero
    // submits. Nothing follows submit, because the task may by then be running on another thread.
    if (__atomic_sub_fetch(&mRefCount, 1, __ATOMIC_ACQ_REL) == 0 && mTm != nullptr)
        mTm->submit(*this);
}

PxU32 PxLightCpuTask::getReference() const
{
    return static_cast<PxU32>(__atomic_load_n(&mRefCount, __ATOMIC_ACQUIRE));
}

void PxLightCpuTask::release()
{
    if (mCont != nullptr)
        mCont->removeReference();
}

// ---------------------------------------------------------------------------

namespace
{
// One shape's share of a body, kept until the common centre is known. The centre is in actor
// space, like the inertia.
struct ShapeMass
{
    float volume;
    PxVec3 centre;
    btMatrix3x3 inertia; // per unit density, about the shape's centre, in actor space
};

btMatrix3x3 DiagonalInertia(float x, float y, float z)
{
    return btMatrix3x3(x, 0, 0, 0, y, 0, 0, 0, z);
}

// Returns false for geometry without a usable volume, such as planes and triangle meshes, and may
// leave out partly written, so the caller must drop it. Only the convex case writes centre; the
// others count on PxVec3's default being the origin.
bool ComputeShapeMass(const PxShape& shape, ShapeMass& out)
{
    btMatrix3x3 local;
    PxVec3 centre;
    switch (shape.getGeometryType())
    {
        case PxGeometryType::eSPHERE:
        {
            PxSphereGeometry g;
            shape.getSphereGeometry(g);
            out.volume = 4.0f / 3.0f * SIMD_PI * g.radius * g.radius * g.radius;
            // Two fifths of mass times radius squared, with volume standing for mass. Radius 2
            // gives a volume of 33.5 and 53.6 on each axis.
            const float i = 0.4f * out.volume * g.radius * g.radius;
            local = DiagonalInertia(i, i, i);
            break;
        }
        case PxGeometryType::eBOX:
        {
            PxBoxGeometry g;
            shape.getBoxGeometry(g);
            const PxVec3 h = g.halfExtents;
            out.volume = 8.0f * h.x * h.y * h.z;
            // The usual twelfth becomes a third because these are half extents. For (1, 2, 3) the
            // volume is 48, k is 16 and the diagonal is 208, 160, 80.
            const float k = out.volume / 3.0f;
            local = DiagonalInertia(k * (h.y * h.y + h.z * h.z), k * (h.x * h.x + h.z * h.z), k * (h.x * h.x + h.y * h.y));
            break;
        }
        case PxGeometryType::eCAPSULE:
        {
            PxCapsuleGeometry g;
            shape.getCapsuleGeometry(g);
            const float r = g.radius, h = g.halfHeight;
            const float cylinder = SIMD_PI * r * r * 2.0f * h;
            const float sphere = 4.0f / 3.0f * SIMD_PI * r * r * r;
            out.volume = cylinder + sphere;
            // Along X: the cylinder, and the two half balls shifted to the cylinder's ends.
            const float axial = cylinder * r * r * 0.5f + sphere * 0.4f * r * r;
            // The length is 2h, hence 4h² for the cylinder. A half ball's centroid lies 3r/8
            // beyond its flat face, which yields the 0.75hr term when both are shifted by h. With
            // r and h both 1, across is about 12.67 and axial about 4.82.
            const float across = cylinder * (3.0f * r * r + 4.0f * h * h) / 12.0f +
                                 sphere * (0.4f * r * r + h * h + 0.75f * h * r);
            local = DiagonalInertia(axial, across, across);
            break;
        }
        case PxGeometryType::eCONVEXMESH:
        {
            PxConvexMeshGeometry g;
            shape.getConvexMeshGeometry(g);
            if (!ComputeConvexMass(*g.convexMesh, g.scale.scale, out.volume, centre, local))
                return false;
            break;
        }
        default:
            return false;
    }
    const PxTransform pose = shape.getLocalPose();
    const btMatrix3x3 rotation(ToBullet(pose.q));
    out.centre = pose.transform(centre);
    // Turns the tensor into the actor's axes. It stays about the shape's own centre;
    // UpdateMassAndInertia adds the offset later.
    out.inertia = rotation * local * rotation.transpose();
    return true;
}

// A given mass fixes the total and the density is derived from it; with a null mass, density is
// used as passed. Two passes are needed, since the inertia shift depends on a centre known only
// after all shapes are summed.
bool UpdateMassAndInertia(PxRigidBody& body, const float* mass, float density, const PxVec3* massLocalPose, bool includeNonSimShapes)
{
    float volume = 0;
    PxVec3 centre;
    std::vector<ShapeMass> masses;
    const PxU32 count = body.getNbShapes();
    for (PxU32 i = 0; i < count; ++i)
    {
        PxShape* shape = nullptr;
        body.getShapes(&shape, 1, i);
        const bool simulates = (shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) != 0;
        if (!simulates && !includeNonSimShapes)
            continue;
        ShapeMass entry;
        if (!ComputeShapeMass(*shape, entry))
            continue;
        masses.push_back(entry);
        volume += entry.volume;
        centre = centre + entry.centre * entry.volume;
    }
    // With no volume to spread it over, a given mass is still set, but the mass frame and inertia
    // stay as they were. The negated test also catches a NaN volume.
    if (masses.empty() || !(volume > 0))
    {
        if (mass != nullptr)
            body.setMass(*mass);
        return false;
    }
    // One density covers all shapes, so volumes serve as weights: volumes 1 and 3 at x = 0 and 4
    // put the centre at 3. A caller's own point replaces it, and the inertia is then taken about
    // that point.
    centre = massLocalPose != nullptr ? *massLocalPose : centre * (1.0f / volume);
    const float rho = mass != nullptr ? *mass / volume : density;
    btMatrix3x3 total = DiagonalInertia(0, 0, 0);
    for (const ShapeMass& entry : masses)
    {
        const btVector3 d = ToBullet(entry.centre - centre);
        const btMatrix3x3 shift = DiagonalInertia(d.length2(), d.length2(), d.length2()) -
                                  btMatrix3x3(d.x() * d.x(), d.x() * d.y(), d.x() * d.z(), d.y() * d.x(), d.y() * d.y(), d.y() * d.z(), d.z() * d.x(), d.z() * d.y(), d.z() * d.z());
        const btMatrix3x3 contribution = entry.inertia + shift.scaled(btVector3(entry.volume, entry.volume, entry.volume));
        for (int r = 0; r < 3; ++r)
            total[r] = total[r] + contribution[r];
    }
    btMatrix3x3 principal = total.scaled(btVector3(rho, rho, rho));
    btMatrix3x3 axes;
    axes.setIdentity();
    // Works in place: the principal moments end up on the diagonal, and axes becomes the rotation
    // from that frame to actor space. The body stores only three moments, so this rotation has to
    // go into its mass pose.
    principal.diagonalize(axes, 1e-9f, 24);
    btQuaternion rotation;
    axes.getRotation(rotation);
    body.setCMassLocalPose(PxTransform(centre, FromBullet(rotation.normalized())));
    body.setMassSpaceInertiaTensor(PxVec3(principal[0][0], principal[1][1], principal[2][2]));
    body.setMass(rho * volume);
    return true;
}
}

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose, bool includeNonSimShapes)
{
    // The zero density is never read, because a mass is given.
    return UpdateMassAndInertia(body, &mass, 0, massLocalPose, includeNonSimShapes);
}

bool PxRigidBodyExt::updateMassAndInertia(PxRigidBody& body, PxReal density, const PxVec3* massLocalPose, bool includeNonSimShapes)
{
    // Without a mass, a body that has no usable volume is left untouched and the result is false.
    return UpdateMassAndInertia(body, nullptr, density, massLocalPose, includeNonSimShapes);
}

namespace
{
PxVec3 CentreOfMassInWorld(const PxRigidBody& body)
{
    return body.getGlobalPose().transform(body.getCMassLocalPose().p);
}
}

void PxRigidBodyExt::addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    // The lever arm starts at the centre of mass, not the actor's origin. A force of (0, 10, 0)
    // applied 2 along x from it gives a torque of (0, 0, 20); one through the centre gives none.
    const PxVec3 torque = (pos - CentreOfMassInWorld(body)).cross(force);
    body.addForce(force, mode, wakeup);
    body.addTorque(torque, mode, wakeup);
}

void PxRigidBodyExt::addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    const PxTransform pose = body.getGlobalPose();
    // A force is a direction and is only rotated, while the point also takes the actor's
    // translation.
    addForceAtPos(body, pose.q.rotate(force), pose.transform(pos), mode, wakeup);
}

PxVec3 PxRigidBodyExt::getVelocityAtPos(const PxRigidBody& body, const PxVec3& pos)
{
    // The linear velocity is that of the centre of mass, so the spin's share is measured from
    // there; pos is in world space.
    return body.getLinearVelocity() + body.getAngularVelocity().cross(pos - CentreOfMassInWorld(body));
}

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, float inflation)
{
    if (geometry.getType() == PxGeometryType::eCONVEXMESH || geometry.getType() == PxGeometryType::eTRIANGLEMESH || geometry.getType() == PxGeometryType::eHEIGHTFIELD)
    {
        const PxBounds3 exact = geometry.getType() == PxGeometryType::eHEIGHTFIELD ? ComputeHeightFieldWorldBounds(static_cast<const PxHeightFieldGeometry&>(geometry), pose)
                                                                                   : ComputeMeshWorldBounds(geometry, pose);
        // Inflation is a factor about the middle, not a margin: 2 to 6 with 1.5 becomes 1 to 7,
        // and 1 changes nothing. The middle is computed because a mesh need not be centred on its
        // pose.
        const PxVec3 middle = (exact.minimum + exact.maximum) * 0.5f;
        const PxVec3 half = (exact.maximum - exact.minimum) * (0.5f * inflation);
        return PxBounds3 { middle - half, middle + half };
    }
    PxVec3 extents;
    switch (geometry.getType())
    {
        case PxGeometryType::eSPHERE:
            extents = PxVec3(static_cast<const PxSphereGeometry&>(geometry).radius);
            break;
        case PxGeometryType::eBOX:
        {
            const PxVec3 h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
            const btMatrix3x3 m(ToBullet(pose.q));
            // Absolute values pick, for each world axis, the corner that reaches farthest. A unit
            // half-extent box turned 45 degrees about z reaches 1.414 on x and y, and 1 on z.
            extents = PxVec3(std::fabs(m[0][0]) * h.x + std::fabs(m[0][1]) * h.y + std::fabs(m[0][2]) * h.z,
                             std::fabs(m[1][0]) * h.x + std::fabs(m[1][1]) * h.y + std::fabs(m[1][2]) * h.z,
                             std::fabs(m[2][0]) * h.x + std::fabs(m[2][1]) * h.y + std::fabs(m[2][2]) * h.z);
            break;
        }
        case PxGeometryType::eCAPSULE:
        {
            const PxCapsuleGeometry& g = static_cast<const PxCapsuleGeometry&>(geometry);
            // The capsule lies along its local X, and halfHeight leaves out the round ends, so the
            // radius is added on each axis. Unrotated, halfHeight 2 and radius 0.5 give 2.5, 0.5,
            // 0.5.
            const PxVec3 axis = pose.q.rotate(PxVec3(g.halfHeight, 0, 0));
            extents = PxVec3(std::fabs(axis.x) + g.radius, std::fabs(axis.y) + g.radius, std::fabs(axis.z) + g.radius);
            break;
        }
        default:
            break;
    }
    // Spheres, boxes and capsules are symmetric about the pose's position, so scaling the extents
    // alone keeps the bounds centred.
    extents = extents * inflation;
    return PxBounds3 { pose.p - extents, pose.p + extents };
}
}
