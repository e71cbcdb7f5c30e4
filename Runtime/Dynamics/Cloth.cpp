/*
 * Simulates skinned meshes as cloth: it merges mesh vertices into particles, lets the physics kit
 * move them and writes the result back over the skinned vertices. Create builds the kit cloth and
 * Cleanup undoes it; the component keeps its settings so that ApplyConfiguration can replay them
 * on a new kit cloth. SetUpSkinnedBuffers passes the skinned pose in as constraints, the manager
 * steps the built cloths, and ReadBackSkinnedBuffers blends and writes the outcome. LateUpdate
 * supplies accelerations, advances the fade and handles wake-ups. The buffer pointers serve one
 * such pass and are then forgotten.
 */
#include "Runtime/Dynamics/Cloth.h"

#include <algorithm>
#include <cmath>
#include "PlatformLayer/PhysicsKit/PhysicsClothKit.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/MeshCooking.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const float kClothUnlimited = 3.4028235e38f;

// Shared by every cloth, so a scene's random accelerations repeat from run to run.
uint32_t s_ClothRand[4];

physx::PxVec3 ToClothKit(const Vector3f& v) { return physx::PxVec3(v.x, v.y, v.z); }
physx::PxQuat ToClothKit(const Quaternionf& q) { return physx::PxQuat(q.x, q.y, q.z, q.w); }
void SetClothBoundsFromKit(const physx::PxCloth& cloth, AABB& out)
{
    // A factor of 1 leaves the kit's bounds uninflated. Corners (0, 0, 0) and (2, 4, 6) become
    // centre (1, 2, 3) and half size (1, 2, 3).
    const physx::PxBounds3 bounds = cloth.getWorldBounds(1.0f);
    out = AABB(Vector3f(bounds.minimum.x + bounds.maximum.x, bounds.minimum.y + bounds.maximum.y, bounds.minimum.z + bounds.maximum.z) * 0.5f,
               Vector3f(bounds.maximum.x - bounds.minimum.x, bounds.maximum.y - bounds.minimum.y, bounds.maximum.z - bounds.minimum.z) * 0.5f);
}
}

// A xorshift generator over four words. The state shifts down one word per call, and the last step
// still reads the old top word when it mixes in t. Cloths draw from this one state, so the order
// of calls decides who gets which number.
uint32_t ClothRandomNext()
{
    const uint32_t t = s_ClothRand[0] ^ (s_ClothRand[0] << 11);
    s_ClothRand[0] = s_ClothRand[1];
    s_ClothRand[1] = s_ClothRand[2];
    s_ClothRand[2] = s_ClothRand[3];
    s_ClothRand[3] = s_ClothRand[3] ^ (s_ClothRand[3] >> 19) ^ t ^ (t >> 8);
    return s_ClothRand[3];
}

void ClothRandomReset()
{
    // The state must not be all zero, which the generator could never leave; starting from 1 rules
    // that out. The products wrap modulo 2^32.
    s_ClothRand[0] = 1;
    for (int i = 1; i < 4; ++i)
        s_ClothRand[i] = s_ClothRand[i - 1] * 1812433253u + 1u;
}

namespace
{
struct ClothRandomSeeding
{
    // Seeds at static initialization; until then the state is zero and every draw would be 0.
    ClothRandomSeeding() { ClothRandomReset(); }
} s_ClothRandomSeeding;
}

namespace Orlim
{
ORLIM_IMPLEMENT_OBJECT_CLASS(Cloth, true)

Cloth::Cloth(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_CapsuleColliders(kMemDynamicArray)
    , m_SphereColliders(kMemDynamicArray)
    , m_Coefficients(kMemDynamicArray)
    , m_PhysXCloth(nullptr)
    , m_WorldBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
    , m_NumParticles(0)
    , m_NumVertices(0)
    , m_VertexToParticle(kMemVertexData)
    , m_Triangles(kMemVertexData)
    , m_Vertices(kMemVertexData)
    , m_Normals(kMemVertexData)
    , m_Fade(0.0f)
    , m_TargetFade(1.0f)
    , m_FadeTime(0.1f)
    , m_SuspendCount(0)
    , m_PutToSleep(false)
    , m_WakeUpPending(false)
    , m_ResetParticles(true)
    , m_HasFixedParticles(false)
    , m_LastRootBonePosition(0, 0, 0)
    , m_UsedSphereColliders(kMemDynamicArray)
    , m_CollisionSpheres(kMemDynamicArray)
    , m_SkinnedVertices(nullptr)
    , m_SkinnedNormals(nullptr)
    , m_SkinnedStride(0)
    , m_LateUpdateNode(this)
{
    ResetConfiguration();
}

Cloth::~Cloth()
{
    // Only a built cloth is in the manager's list; a deactivated one left it on the main thread,
    // and destruction may run on the batch-delete thread, which must not touch the list.
    if (m_PhysXCloth != nullptr)
    {
        // The fabric is asked for while the cloth still lives and released after it, because the
        // cloth uses it. Unlike in Cleanup, the renderer is left alone here.
        physx::PxClothFabric* fabric = m_PhysXCloth->getFabric();
        m_PhysXCloth->release();
        fabric->release();
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->RemoveCloth(*this);
    }
}

// With the pointers cleared, ReadBackSkinnedBuffers returns at once until SetUpSkinnedBuffers
// supplies buffers again.
void Cloth::ForgetSkinnedBuffers()
{
    m_SkinnedVertices = m_SkinnedNormals = nullptr;
    m_SkinnedStride = 0;
}

template<class TransferFunction>
void Cloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_CapsuleColliders, "m_CapsuleColliders");
        transfer.Transfer(m_SphereColliders, "m_SphereColliders");
        return;
    }
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_UseTethers, "m_UseTethers");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    // The two single-byte flags before this leave the stream unaligned for the float that follows.
    transfer.Align();
    transfer.Transfer(m_Damping, "m_Damping");
    transfer.Transfer(m_ExternalAcceleration, "m_ExternalAcceleration");
    transfer.Transfer(m_RandomAcceleration, "m_RandomAcceleration");
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_CollisionMassScale, "m_CollisionMassScale");
    transfer.Transfer(m_UseContinuousCollision, "m_UseContinuousCollision");
    transfer.Transfer(m_UseVirtualParticles, "m_UseVirtualParticles");
    transfer.Align();
    transfer.Transfer(m_SolverFrequency, "m_SolverFrequency");
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    transfer.Transfer(m_Coefficients, "m_Coefficients", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_CapsuleColliders, "m_CapsuleColliders");
    transfer.Transfer(m_SphereColliders, "m_SphereColliders");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Cloth)

void Cloth::ResetConfiguration()
{
    m_StretchingStiffness = 1.0f;
    m_BendingStiffness = 0.0f;
    m_UseTethers = true;
    m_UseGravity = true;
    m_Damping = 0.0f;
    m_ExternalAcceleration = Vector3f(0, 0, 0);
    m_RandomAcceleration = Vector3f(0, 0, 0);
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
    m_Friction = 0.5f;
    m_CollisionMassScale = 0.0f;
    m_UseContinuousCollision = true;
    m_UseVirtualParticles = true;
    m_SolverFrequency = 120;
    m_SleepThreshold = 0.1f;
}

void Cloth::Reset()
{
    Super::Reset();
    ResetConfiguration();
}

// Floors at 0 with the message of the bound; true when the value was kept.
bool Cloth::ClampAbove(float& value, bool strictlyPositive)
{
    // The strict form is written as a negated comparison, so a NaN is rejected as well.
    if (strictlyPositive ? !(value > 0.0f) : value < 0.0f)
    {
        ErrorString(strictlyPositive ? "value must be greater than 0" : "value must be greater than or equal to 0");
        value = 0.0f;
        return false;
    }
    return true;
}

bool Cloth::ClampUnit(float& value, bool strictlyPositive)
{
    if (!ClampAbove(value, strictlyPositive))
        return false;
    if (value > 1.0f)
    {
        ErrorString("value must be smaller than or equal to 1");
        value = 1.0f;
        return false;
    }
    return true;
}

namespace
{
void SetClothPhaseStiffness(physx::PxCloth& cloth, physx::PxClothFabricPhaseType::Enum phase, float stiffness)
{
    // Reading the configuration first keeps its other fields; only the stiffness changes.
    physx::PxClothStretchConfig config = cloth.getStretchConfig(phase);
    config.stiffness = stiffness;
    cloth.setStretchConfig(phase, config);
}
}

void Cloth::SetStretchingStiffness(float value)
{
    ClampUnit(value, true);
    m_StretchingStiffness = value;
    if (m_PhysXCloth != nullptr)
    {
        SetClothPhaseStiffness(*m_PhysXCloth, physx::PxClothFabricPhaseType::eVERTICAL, value);
        SetClothPhaseStiffness(*m_PhysXCloth, physx::PxClothFabricPhaseType::eHORIZONTAL, value);
    }
}

void Cloth::SetBendingStiffness(float value)
{
    ClampUnit(value, false);
    m_BendingStiffness = value;
    if (m_PhysXCloth != nullptr)
        SetClothPhaseStiffness(*m_PhysXCloth, physx::PxClothFabricPhaseType::eBENDING, value);
}

void Cloth::SetUseTethers(bool value)
{
    m_UseTethers = value;
    // Tethers hold particles to fixed ones, so without a fixed particle their stiffness is 0
    // whatever the setting. Create therefore has to settle m_HasFixedParticles before it applies
    // the configuration.
    if (m_PhysXCloth != nullptr)
        m_PhysXCloth->setTetherConfig(physx::PxClothTetherConfig(value && m_HasFixedParticles ? 1.0f : 0.0f, 1.0f));
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value;
    if (m_PhysXCloth != nullptr)
        m_PhysXCloth->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !value);
}

void Cloth::SetDamping(float value)
{
    ClampUnit(value, false);
    m_Damping = value;
    if (m_PhysXCloth != nullptr)
        m_PhysXCloth->setDampingCoefficient(physx::PxVec3(value));
}

void Cloth::SetWorldAccelerationScale(float value)
{
    m_WorldAccelerationScale = value;
    if (m_PhysXCloth != nullptr)
        m_PhysXCloth->setInertiaScale(value);
}

void Cloth::SetFriction(float value)
{
    ClampUnit(value, false);
    m_Friction = value;
    if (m_PhysXCloth != nullptr)
        m_PhysXCloth->setFrictionCoefficient(value);
}

void Cloth::SetCollisionMassScale(float value)
{
    ClampAbove(value, false);
    m_CollisionMassScale = value;
    if (m_PhysXCloth != nullptr)
        m_PhysXCloth->setCollisionMassScale(value);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
    if (m_PhysXCloth != nullptr)
        m_PhysXCloth->setClothFlag(physx::PxClothFlag::eSWEPT_CONTACT, value);
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    SetVirtualParticlesOnCloth();
}

void Cloth::SetVirtualParticlesOnCloth()
{
    if (m_PhysXCloth == nullptr)
        return;
    // Each virtual particle takes four numbers, three particle indices and an index into the
    // weight table. The table has one entry, a third for each corner, so each triangle gets a
    // particle at its centre: 12 triangle indices make 16 numbers and 4 virtual particles. With
    // the option off the empty list sends a count of 0 and replaces the earlier ones.
    const physx::PxVec3 third(1.0f / 3.0f);
    dynamic_array<physx::PxU32> entries(kMemTempAlloc);
    if (m_UseVirtualParticles)
    {
        entries.reserve(m_Triangles.size() / 3 * 4);
        for (size_t i = 0; i + 2 < m_Triangles.size(); i += 3)
        {
            entries.push_back(m_Triangles[i]);
            entries.push_back(m_Triangles[i + 1]);
            entries.push_back(m_Triangles[i + 2]);
            entries.push_back(0);
        }
    }
    m_PhysXCloth->setVirtualParticles(physx::PxU32(entries.size() / 4), entries.data(), 1, &third);
}

void Cloth::SetSolverFrequency(unsigned int value)
{
    if (value == 0)
    {
        ErrorString("value must be greater than or equal to 1");
        value = 1;
    }
    m_SolverFrequency = value;
    if (m_PhysXCloth != nullptr)
        m_PhysXCloth->setSolverFrequency(float(value));
}

void Cloth::SetSleepThreshold(float value)
{
    ClampAbove(value, false);
    m_SleepThreshold = value;
    if (m_PhysXCloth != nullptr)
        m_PhysXCloth->setSleepLinearVelocity(value);
}

namespace
{
// A NaN on either side counts as a change.
bool ClothVectorChanged(const Vector3f& a, const Vector3f& b) { return !(a.x == b.x && a.y == b.y && a.z == b.z); }
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    // The kit hears of the value from LateUpdate; here a change only asks for a wake-up, as a
    // sleeping cloth would not react.
    m_WakeUpPending |= ClothVectorChanged(value, m_ExternalAcceleration);
    m_ExternalAcceleration = value;
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    m_WakeUpPending |= ClothVectorChanged(value, m_RandomAcceleration);
    m_RandomAcceleration = value;
}

void Cloth::SetWorldVelocityScale(float value)
{
    m_WakeUpPending |= !(value == m_WorldVelocityScale);
    m_WorldVelocityScale = value;
}

void Cloth::SetCoefficients(const ClothConstrainCoefficients* coefficients)
{
    // The caller must supply as many entries as m_Coefficients holds, one per particle. Distances
    // reach the kit with the next SetUpSkinnedBuffers, whereas which particles are fixed is
    // settled in Create.
    std::copy(coefficients, coefficients + m_Coefficients.size(), m_Coefficients.begin());
}

void Cloth::ApplyConfiguration()
{
    // Running the values through their setters also clamps what was loaded. Without a kit cloth
    // nothing is forwarded; Create calls this again once there is one.
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    SetUseTethers(m_UseTethers);
    SetUseGravity(m_UseGravity);
    SetDamping(m_Damping);
    SetWorldAccelerationScale(m_WorldAccelerationScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetUseContinuousCollision(m_UseContinuousCollision);
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

SkinnedMeshRenderer* Cloth::GetRenderer() const
{
    return GetGameObjectPtr() != nullptr ? QueryComponent<SkinnedMeshRenderer>() : nullptr;
}

Transform& Cloth::GetRootBone() const
{
    if (SkinnedMeshRenderer* renderer = GetRenderer())
        return renderer->GetActualRootBone();
    return *QueryComponent<Transform>();
}

void Cloth::Cleanup()
{
    if (m_PhysXCloth != nullptr)
    {
        physx::PxClothFabric* fabric = m_PhysXCloth->getFabric();
        m_PhysXCloth->release();
        fabric->release();
        m_PhysXCloth = nullptr;
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->RemoveCloth(*this);
    }
    if (SkinnedMeshRenderer* renderer = GetRenderer())
        renderer->SetCloth(nullptr);
    m_NumParticles = 0;
    m_NumVertices = 0;
}

void Cloth::UpdateNormals()
{
    m_Normals.resize_uninitialized(m_NumParticles);
    std::fill(m_Normals.begin(), m_Normals.end(), Vector3f(0, 0, 0));
    for (size_t i = 0; i + 2 < m_Triangles.size(); i += 3)
    {
        const uint16_t a = m_Triangles[i], b = m_Triangles[i + 1], c = m_Triangles[i + 2];
        // The cross product is left at its full length, twice the triangle's area, so larger
        // triangles weigh more in a shared particle's normal.
        const Vector3f face = Cross(m_Vertices[b] - m_Vertices[a], m_Vertices[c] - m_Vertices[a]);
        m_Normals[a] += face;
        m_Normals[b] += face;
        m_Normals[c] += face;
    }
    for (Vector3f& normal : m_Normals)
    {
        const float length = Magnitude(normal);
        // Particles without a usable face get a zero normal instead of a division by nearly zero.
        normal = length > 1e-5f ? normal / length : Vector3f(0, 0, 0);
    }
}

// Builds from the renderer's current mesh, and is also how a cloth is rebuilt. Each early return
// leaves m_PhysXCloth null, which the other methods test before they touch the kit.
void Cloth::Create()
{
    // Saved first because Cleanup zeroes it.
    const uint32_t previousVertexCount = m_NumVertices;
    Cleanup();
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (renderer == nullptr)
    {
        ErrorStringWithInstanceID("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", GetInstanceID());
        return;
    }
    renderer->SetCloth(this);
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    Transform& root = renderer->GetActualRootBone();
    m_LastRootBonePosition = root.GetPosition();

    Mesh* cached = m_CachedMesh;
    // Coefficients belong to the particles of one mesh, so another mesh or a changed vertex count
    // discards them. On the first build no mesh is cached, and loaded coefficients stay.
    if (cached != nullptr && (cached != mesh || (previousVertexCount != 0 && mesh->GetVertexCount() != previousVertexCount)))
    {
        m_Coefficients.clear();
        m_Coefficients.shrink_to_fit();
    }
    m_CachedMesh = mesh;
    if (!ExtractDataFromMesh(*mesh, m_Vertices, m_Triangles, m_VertexToParticle))
    {
        ErrorStringWithInstanceID("Cannot initialize Cloth: Unable to extract collision mesh", GetInstanceID());
        return;
    }
    m_NumParticles = uint32_t(m_Vertices.size());
    m_NumVertices = uint32_t(m_VertexToParticle.size());
    // Degenerate triangles go by swapping in the last one.
    for (size_t i = 0; i + 2 < m_Triangles.size();)
    {
        // The index is not advanced after a swap, so the triangle moved in is tested too. With
        // three triangles and the second one collapsed, the third is copied over it and 9 indices
        // become 6.
        const uint16_t a = m_Triangles[i], b = m_Triangles[i + 1], c = m_Triangles[i + 2];
        if (a == b || b == c || c == a)
        {
            const size_t last = m_Triangles.size() - 3;
            m_Triangles[i] = m_Triangles[last];
            m_Triangles[i + 1] = m_Triangles[last + 1];
            m_Triangles[i + 2] = m_Triangles[last + 2];
            m_Triangles.resize_uninitialized(last);
        }
        else
            i += 3;
    }
    UpdateNormals();

    const Vector3f worldGravity = GetPhysicsManager().GetGravity();
    // Gravity is turned into the root bone's frame, the frame the particles are given in.
    const Vector3f gravity = RotateVectorByQuat(Inverse(root.GetRotation()), worldGravity);

    const size_t keptCoefficients = m_Coefficients.size();
    m_Coefficients.resize_uninitialized(m_NumParticles);
    for (size_t i = keptCoefficients; i < m_NumParticles; ++i)
        m_Coefficients[i] = ClothConstrainCoefficients();

    m_HasFixedParticles = false;
    const Matrix3x3f scale = root.GetWorldScale();
    dynamic_array<physx::PxClothParticle> particles(m_NumParticles, kMemTempAlloc);
    bool anyFree = false;
    for (uint32_t i = 0; i < m_NumParticles; ++i)
    {
        // The world scale is baked into the particles, which is why the poses and collider
        // matrices elsewhere leave scale out.
        m_Vertices[i] = scale.MultiplyVector3(m_Vertices[i]);
        // A maximum distance of 0 gives inverse weight 0, which the kit treats as infinite mass:
        // the particle is held, not simulated.
        const bool free = m_Coefficients[i].maxDistance > 0.0f;
        particles[i] = physx::PxClothParticle(ToClothKit(m_Vertices[i]), free ? 1.0f : 0.0f);
        anyFree |= free;
        m_HasFixedParticles |= !free;
    }
    if (!anyFree)
    {
        DEBUG_LOG_WITH_MODE("All cloth particles are fixed so the Cloth component is not initialized", kLogMessage, GetInstanceID());
        return;
    }
    physx::PxClothMeshDesc desc;
    desc.points.data = &particles[0].pos;
    // Positions and inverse weights are interleaved in one array, so both views step by the whole
    // particle.
    desc.points.stride = sizeof(physx::PxClothParticle);
    desc.points.count = m_NumParticles;
    desc.invMasses.data = &particles[0].invWeight;
    desc.invMasses.stride = sizeof(physx::PxClothParticle);
    desc.invMasses.count = m_NumParticles;
    desc.triangles.data = m_Triangles.data();
    desc.triangles.stride = 6;
    desc.triangles.count = physx::PxU32(m_Triangles.size() / 3);
    desc.flags = physx::PxMeshFlag::e16_BIT_INDICES;
    physx::PxPhysics* sdk = physx::PxGetPhysics();
    physx::PxClothFabric* fabric = sdk != nullptr ? physx::PxClothFabricCreate(*sdk, desc, ToClothKit(gravity), true) : nullptr;
    if (fabric == nullptr)
    {
        ErrorStringWithInstanceID("Cannot initialize Cloth: Could not create PhysX PxClothFabric", GetInstanceID());
        return;
    }
    m_PhysXCloth = physx::PxCreateCloth(*sdk, physx::PxTransform(), *fabric, particles.data(), 0);
    SetupColliders();
    m_PhysXCloth->userData = this;
    GetPhysicsManager().AddCloth(*this);
    m_SkinnedVertices = m_SkinnedNormals = nullptr;
    m_SkinnedStride = 0;
    SetClothBoundsFromKit(*m_PhysXCloth, m_WorldBounds);
    // Comes late because the setters forward only to an existing kit cloth and the virtual
    // particles need the cleaned triangle list.
    ApplyConfiguration();
}

namespace
{
Vector3f& ClothBufferVector(uint8_t* base, size_t index, int stride) { return *reinterpret_cast<Vector3f*>(base + index * size_t(stride)); }

// A miss returns the list's size, which is the index the collider gets if it is appended next.
template<class T> int ClothColliderIndex(const dynamic_array<PPtr<T> >& list, const PPtr<T>& collider)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == collider)
            return int(i);
    return int(list.size());
}
}

void Cloth::SetupColliders()
{
    if (m_PhysXCloth == nullptr)
        return;
    m_UsedSphereColliders.clear();
    m_UsedSphereColliders.reserve(m_CapsuleColliders.size() * 2 + m_SphereColliders.size());
    dynamic_array<std::pair<physx::PxU32, physx::PxU32> > pairs(kMemTempAlloc);
    // Spheres shared between pairs are stored once. Pairs (A, B) and (B, C) give the list A, B, C
    // and the capsules (0, 1) and (1, 2). A pair with one live end adds a plain sphere, as does a
    // pair naming the same collider twice.
    for (const SphereColliderPair& pair : m_SphereColliders)
    {
        const bool firstLive = pair.first.GetInstanceID() != 0 && static_cast<SphereCollider*>(pair.first) != nullptr;
        const int i = ClothColliderIndex(m_UsedSphereColliders, pair.first);
        if (firstLive && i == int(m_UsedSphereColliders.size()))
            m_UsedSphereColliders.push_back(pair.first);
        const bool secondLive = pair.second.GetInstanceID() != 0 && static_cast<SphereCollider*>(pair.second) != nullptr;
        const int j = ClothColliderIndex(m_UsedSphereColliders, pair.second);
        if (secondLive && j == int(m_UsedSphereColliders.size()))
            m_UsedSphereColliders.push_back(pair.second);
        if (firstLive && secondLive && pair.first != pair.second)
            pairs.push_back(std::make_pair(physx::PxU32(i), physx::PxU32(j)));
    }
    // Each live capsule adds two end spheres behind the listed ones: after 3 spheres, two capsules
    // use (3, 4) and (5, 6). UpdateColliders has to append in this same order, or the pairs would
    // join the wrong spheres.
    physx::PxU32 k = physx::PxU32(m_UsedSphereColliders.size());
    for (const PPtr<CapsuleCollider>& capsule : m_CapsuleColliders)
    {
        if (capsule.GetInstanceID() == 0 || static_cast<CapsuleCollider*>(capsule) == nullptr)
            continue;
        pairs.push_back(std::make_pair(k, k + 1));
        k += 2;
    }
    UpdateColliders();
    dynamic_array<physx::PxClothCollisionSphere> spheres(m_CollisionSpheres.size(), kMemTempAlloc);
    for (size_t i = 0; i < m_CollisionSpheres.size(); ++i)
        spheres[i] = physx::PxClothCollisionSphere { physx::PxVec3(m_CollisionSpheres[i].x, m_CollisionSpheres[i].y, m_CollisionSpheres[i].z), m_CollisionSpheres[i].w };
    m_PhysXCloth->setCollisionSpheres(spheres.data(), physx::PxU32(spheres.size()));
    // A second set-up replaces the capsules of the first instead of adding them again.
    while (m_PhysXCloth->getNbCollisionCapsules() != 0)
        m_PhysXCloth->removeCollisionCapsule(m_PhysXCloth->getNbCollisionCapsules() - 1);
    for (const std::pair<physx::PxU32, physx::PxU32>& pair : pairs)
        m_PhysXCloth->addCollisionCapsule(pair.first, pair.second);
}

void Cloth::UpdateColliders()
{
    m_CollisionSpheres.clear();
    const Matrix4x4f worldToLocal = GetRootBone().GetWorldToLocalMatrixNoScale();
    for (const PPtr<SphereCollider>& reference : m_UsedSphereColliders)
        if (SphereCollider* sphere = reference)
            m_CollisionSpheres.push_back(Vector4f(worldToLocal.MultiplyPoint3(sphere->GetGlobalCenter()), sphere->GetScaledRadius(Vector3f(1, 1, 1))));
    for (const PPtr<CapsuleCollider>& reference : m_CapsuleColliders)
    {
        CapsuleCollider* capsule = reference;
        if (capsule == nullptr)
            continue;
        float radius = 0.0f, height = 0.0f;
        capsule->GetGlobalExtents(Vector3f(1, 1, 1), radius, height);
        const Matrix4x4f frame = worldToLocal * capsule->CalculateTransform();
        // The capsule's axis is x in this frame and height is the distance between the cap
        // centres, so a height of 2 puts the spheres at 1 and -1.
        m_CollisionSpheres.push_back(Vector4f(frame.MultiplyPoint3(Vector3f(height * 0.5f, 0, 0)), radius));
        m_CollisionSpheres.push_back(Vector4f(frame.MultiplyPoint3(Vector3f(-height * 0.5f, 0, 0)), radius));
    }
}

// Takes the freshly skinned vertices in and keeps their addresses; ReadBackSkinnedBuffers later
// writes through the same pointers, so the buffers must outlive the step.
void Cloth::SetUpSkinnedBuffers(void* vertices, void* normals, void*, int stride)
{
    SkinnedMeshRenderer* renderer = GetRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    // A swapped or resized mesh no longer matches m_VertexToParticle, and the loops below would
    // run over the wrong count.
    if (mesh != nullptr && (mesh != static_cast<Mesh*>(m_CachedMesh) || mesh->GetVertexCount() != m_NumVertices))
        Create();
    if (m_PhysXCloth == nullptr || vertices == nullptr)
        return;
    Transform& root = GetRootBone();
    const physx::PxTransform pose(ToClothKit(root.GetPosition()), ToClothKit(root.GetRotation()));
    m_PhysXCloth->setTargetPose(pose);
    uint8_t* positions = static_cast<uint8_t*>(vertices);
    uint8_t* normalBase = static_cast<uint8_t*>(normals);
    // A reset puts the particles on their skinned positions. Outside play this happens on each
    // call, so the cloth just follows the skin.
    if (m_ResetParticles || !IsWorldPlaying())
    {
        m_ResetParticles = false;
        physx::PxClothParticleData data;
        if (m_PhysXCloth->lockParticleData(data))
        {
            // Working on a copy keeps the inverse weights and lets the lock go before the kit is
            // written to.
            dynamic_array<physx::PxClothParticle> copy(m_NumParticles, kMemTempAlloc);
            std::copy(data.particles, data.particles + m_NumParticles, copy.begin());
            for (uint32_t i = 0; i < m_NumVertices; ++i)
                copy[m_VertexToParticle[i]].pos = ToClothKit(ClothBufferVector(positions, i, stride));
            data.unlock();
            // The same array as current and previous positions means no velocity is carried over.
            m_PhysXCloth->setParticles(copy.data(), copy.data());
            m_PhysXCloth->setGlobalPose(pose);
            m_PhysXCloth->clearInterpolation();
        }
    }
    const Vector3f lossy = root.GetWorldScaleLossy();
    // Distances are in unscaled units and take the mean of the axes: a scale of (1, 2, 3)
    // multiplies them by 2. The unlimited value is passed unscaled, since enlarging it would
    // overflow to infinity.
    const float scale = (lossy.x + lossy.y + lossy.z) / 3.0f;
    dynamic_array<physx::PxClothParticleMotionConstraint> constraints(m_NumParticles, kMemTempAlloc);
    bool limited = false;
    for (uint32_t i = 0; i < m_NumVertices; ++i)
    {
        const uint16_t p = m_VertexToParticle[i];
        const float d = m_Coefficients[p].maxDistance;
        limited |= d < kClothUnlimited;
        constraints[p] = physx::PxClothParticleMotionConstraint { ToClothKit(ClothBufferVector(positions, i, stride)), d < kClothUnlimited ? d * scale : d };
    }
    // While fading, constraints are set even if none limits anything, because
    // ReadBackSkinnedBuffers takes the skinned positions from their centres.
    if (limited || m_Fade != 1.0f)
        m_PhysXCloth->setMotionConstraints(constraints.data());
    else if (m_PhysXCloth->getNbMotionConstraints() != 0)
        m_PhysXCloth->setMotionConstraints(nullptr);
    bool separated = false;
    if (normalBase != nullptr)
    {
        Mesh* cached = m_CachedMesh;
        const float limit = cached != nullptr ? Magnitude(cached->GetBounds().GetExtent()) : 0.0f;
        for (uint32_t i = 0; i < m_NumVertices; ++i)
        {
            const uint16_t p = m_VertexToParticle[i];
            // Keeps the sphere finite when maxDistance is unlimited: doubling overflows to
            // infinity and the mesh's half diagonal wins.
            const float d = std::min(limit, 2.0f * m_Coefficients[p].maxDistance);
            // The sphere lies behind the vertex with its surface collisionSphereDistance away. At
            // scale 1, with maxDistance 0.1, collisionSphereDistance 0.02 and a larger limit, d is
            // 0.2 and r is 0.22, so the near side is 0.02 behind the skin.
            const float r = m_Coefficients[p].collisionSphereDistance + d;
            separated |= r < kClothUnlimited;
            constraints[p] = physx::PxClothParticleMotionConstraint {
                ToClothKit(ClothBufferVector(positions, i, stride) - ClothBufferVector(normalBase, i, stride) * r), r < kClothUnlimited ? d * scale : d };
        }
    }
    if (separated)
        m_PhysXCloth->setSeparationConstraints(constraints.data());
    else if (m_PhysXCloth->getNbSeparationConstraints() != 0)
        m_PhysXCloth->setSeparationConstraints(nullptr);
    m_SkinnedVertices = positions;
    m_SkinnedNormals = normalBase;
    m_SkinnedStride = stride;
    // Colliders may have moved since the last call; the capsules index these spheres, so their
    // order has to stay that of SetupColliders.
    UpdateColliders();
    if (!m_CollisionSpheres.empty())
    {
        dynamic_array<physx::PxClothCollisionSphere> spheres(m_CollisionSpheres.size(), kMemTempAlloc);
        for (size_t i = 0; i < m_CollisionSpheres.size(); ++i)
            spheres[i] = physx::PxClothCollisionSphere { physx::PxVec3(m_CollisionSpheres[i].x, m_CollisionSpheres[i].y, m_CollisionSpheres[i].z), m_CollisionSpheres[i].w };
        m_PhysXCloth->setCollisionSpheres(spheres.data(), physx::PxU32(spheres.size()));
    }
}

void Cloth::ReadBackSkinnedBuffers()
{
    if (m_SkinnedVertices == nullptr || m_PhysXCloth == nullptr)
        return;
    physx::PxClothParticleData data;
    if (!m_PhysXCloth->lockParticleData(data))
        return;
    dynamic_array<physx::PxClothParticleMotionConstraint> constraints(kMemTempAlloc);
    const bool blend = m_Fade != 1.0f && m_PhysXCloth->getNbMotionConstraints() != 0;
    if (blend)
    {
        constraints.resize_uninitialized(m_NumParticles);
        m_PhysXCloth->getMotionConstraints(constraints.data());
    }
    for (uint32_t i = 0; i < m_NumVertices; ++i)
    {
        const uint16_t p = m_VertexToParticle[i];
        physx::PxVec3 position = data.particles[p].pos;
        // At a fade of 0.25 the vertex is a quarter simulated and three quarters skinned.
        if (blend)
            position = position * m_Fade + constraints[p].pos * (1.0f - m_Fade);
        // UpdateNormals reads m_Vertices, so the positions have to be stored before the normals
        // are computed.
        m_Vertices[p] = Vector3f(position.x, position.y, position.z);
        ClothBufferVector(m_SkinnedVertices, i, m_SkinnedStride) = m_Vertices[p];
    }
    if (m_SkinnedNormals != nullptr)
    {
        UpdateNormals();
        for (uint32_t i = 0; i < m_NumVertices; ++i)
            ClothBufferVector(m_SkinnedNormals, i, m_SkinnedStride) = m_Normals[m_VertexToParticle[i]];
    }
    data.unlock();
    SetClothBoundsFromKit(*m_PhysXCloth, m_WorldBounds);
}

void Cloth::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ApplyConfiguration();
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
    {
        if (m_PhysXCloth == nullptr)
            Create();
        else
            m_WakeUpPending = true;
    }
    else
        Cleanup();
    m_SuspendCount = GetEnabled() ? 0 : 1;
    ApplySuspendState();
}

void Cloth::Deactivate(Orlim::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Cleanup();
}

void Cloth::AddToManager()
{
    GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, -1);
}

void Cloth::RemoveFromManager()
{
    GetLateBehaviourManager().RemoveBehaviour(m_LateUpdateNode);
}

void Cloth::ApplySuspendState()
{
    if (m_PhysXCloth == nullptr)
        return;
    // Only a cloth that was awake is marked, so resuming wakes what suspension put to sleep and
    // leaves one that had settled by itself alone.
    if (m_SuspendCount != 0 && !m_PhysXCloth->isSleeping())
    {
        m_PutToSleep = true;
        m_PhysXCloth->putToSleep();
    }
    else if (m_SuspendCount == 0 && m_PutToSleep)
    {
        m_PutToSleep = false;
        m_PhysXCloth->wakeUp();
    }
}

void Cloth::SetEnabled(bool enabled)
{
    // Without this test a repeated call would shift m_SuspendCount twice and the count would no
    // longer match.
    if (enabled == GetEnabled())
        return;
    Super::SetEnabled(enabled);
    m_SuspendCount += enabled ? -1 : 1;
    ApplySuspendState();
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (enabled)
    {
        // Simulation restarts from the skinned pose and fades in over 0.1 seconds, and the stored
        // root position is renewed so that movement while disabled does not appear as a burst of
        // speed.
        m_Fade = 0.0f;
        m_TargetFade = 1.0f;
        m_FadeTime = 0.1f;
        m_ResetParticles = true;
        if (renderer != nullptr)
            renderer->SetCloth(this);
        m_LastRootBonePosition = GetRootBone().GetPosition();
    }
    else if (renderer != nullptr)
        renderer->SetCloth(nullptr);
}

void Cloth::SetEnabledFading(bool enabled, float fadeTime)
{
    // SetEnabled overwrites the fade settings, so it has to come before them. Disabling only sets
    // the target; LateUpdate switches the component off when the fade arrives at 0.
    if (enabled && !GetEnabled())
        SetEnabled(true);
    m_TargetFade = enabled ? 1.0f : 0.0f;
    m_FadeTime = fadeTime;
}

void Cloth::SetSuspended(bool suspended)
{
    // Calls nest and must be paired. A disabled cloth that is also suspended has count 2; enabling
    // it leaves 1 and it stays asleep until SetSuspended(false).
    m_SuspendCount += suspended ? 1 : -1;
    ApplySuspendState();
}

// Moves the cloth's frame without a motion, for a root that jumped: neither the kit nor LateUpdate
// then sees the jump as speed.
void Cloth::ClearTransformMotion()
{
    Transform& root = GetRootBone();
    const Vector3f position = root.GetPosition();
    if (m_PhysXCloth != nullptr)
        m_PhysXCloth->setGlobalPose(physx::PxTransform(ToClothKit(position), ToClothKit(root.GetRotation())));
    m_LastRootBonePosition = position;
}

void Cloth::LateUpdate()
{
    const TimeManager& time = GetTimeManager();
    if (m_PhysXCloth != nullptr)
    {
        float acceleration[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            // The low 23 bits scaled by about 2^-23 give u from 0 to about 1, so the random part
            // spans plus or minus m_RandomAcceleration. The three draws happen even when that
            // vector is zero.
            const float u = float(ClothRandomNext() & 0x7FFFFF) * 1.1920930e-07f;
            acceleration[axis] = m_ExternalAcceleration[axis] + m_RandomAcceleration[axis] * (1.0f - 2.0f * u);
        }
        Vector3f total(acceleration[0], acceleration[1], acceleration[2]);
        const Vector3f position = GetRootBone().GetPosition();
        if (m_HasFixedParticles)
        {
            const float delta = time.GetDeltaTime();
            // The difference runs from new to old, so it opposes the motion, and multiplying by
            // its length makes the drag quadratic. A root moving 0.1 in 0.02 s gives -5, and with
            // the scale 0.5 an acceleration of -12.5. Steps of 1e-5 s or less use the factor 1 to
            // avoid a huge quotient.
            const Vector3f velocity = (m_LastRootBonePosition - position) * (delta > 1e-5f ? 1.0f / delta : 1.0f);
            total += velocity * Magnitude(velocity) * m_WorldVelocityScale;
        }
        m_LastRootBonePosition = position;
        m_PhysXCloth->setExternalAcceleration(ToClothKit(total));
    }
    if (m_Fade != m_TargetFade)
    {
        // A fade time of 0 jumps, which also avoids dividing by it. Otherwise 0.1 s at 0.02 s
        // frames changes the fade by 0.2 a frame, and min and max stop it at the target.
        if (m_FadeTime == 0.0f)
            m_Fade = m_TargetFade;
        else if (m_TargetFade < m_Fade)
            m_Fade = std::max(m_TargetFade, m_Fade - time.GetDeltaTime() / m_FadeTime);
        else
            m_Fade = std::min(m_TargetFade, m_Fade + time.GetDeltaTime() / m_FadeTime);
        if (m_Fade == 0.0f && m_TargetFade == 0.0f)
            SetEnabled(false);
    }
    // A request made while suspension holds the cloth asleep is dropped by the reset below; ending
    // the suspension wakes the cloth itself.
    if (m_PhysXCloth != nullptr && m_WakeUpPending && !m_PutToSleep)
        m_PhysXCloth->wakeUp();
    m_WakeUpPending = false;
}
}

void RegisterClass_Cloth()
{
    RegisterInitializeClassCallback(Orlim::Cloth::kClassID, &Orlim::Cloth::RegisterClass, nullptr, nullptr, nullptr);
}

// The physics manager's frame step of its cloths, here beside the cloth it drives.
namespace
{
// One frame's step of the cloths: each job steps one cloth, which owns all it touches.
struct ClothStep
{
    physx::PxCloth* const* cloths;
    float dt;
    physx::PxVec3 gravity;
};

void StepOneCloth(void* userData, unsigned index)
{
    const ClothStep& step = *static_cast<const ClothStep*>(userData);
    step.cloths[index]->simulate(step.dt, step.gravity);
}
}

void PhysicsManager::SimulateClothingScene()
{
    const float dt = GetTimeManager().GetDeltaTime();
    // Outside play or with a zero step nothing is simulated, yet SkinnedClothUpdate still reads
    // the cloths back.
    if (IsWorldPlaying() && dt > 0.0f)
    {
        dynamic_array<physx::PxCloth*> kits(kMemTempAlloc);
        kits.reserve(m_Cloths.size());
        for (Orlim::Cloth* cloth : m_Cloths)
            if (physx::PxCloth* kit = cloth->GetPhysXCloth())
                kits.push_back(kit);
        ClothStep step { kits.data(), dt, physx::PxVec3(GetGravity().x, GetGravity().y, GetGravity().z) };
        if (GetJobQueue() != nullptr && !kits.empty())
        {
            // Jobs read step and kits from this stack frame, so the fence has to complete before
            // the block ends.
            JobFence fence;
            ScheduleJobForEachInternal(fence, &StepOneCloth, &step, unsigned(kits.size()), nullptr, kJobPriorityHigh);
            // The main thread runs queued jobs while it waits.
            CompleteFenceInternal(fence);
        }
        else
            for (size_t i = 0; i < kits.size(); ++i)
                StepOneCloth(&step, unsigned(i));
    }
}

void PhysicsManager::SkinnedClothUpdate()
{
    if (m_Cloths.empty())
        return;
    dynamic_array<SkinnedMeshRenderer*> prepared(kMemTempAlloc);
    // The order matters: the step needs the constraints of this frame's skinning, and the upload
    // needs the vertices that read-back writes.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateCloth, &prepared);
    SimulateClothingScene();
    // The list is copied after skinning, since SetUpSkinnedBuffers can rebuild a cloth and thereby
    // alter the manager's list.
    const std::vector<Orlim::Cloth*> cloths = m_Cloths;
    for (Orlim::Cloth* cloth : cloths)
    {
        cloth->ReadBackSkinnedBuffers();
        // A renderer not skinned next frame may have moved its buffer.
        cloth->ForgetSkinnedBuffers();
    }
    SkinnedMeshRenderer::UploadCloths(prepared);
}
