/*
 * Ties a game object to one dynamic actor of the physics kit. The fields keep the settings, so
 * they outlive the actor, which Create rebuilds each time the body enters or leaves the scene.
 * Setters store the value and pass it to the actor if there is one, while many getters prefer the
 * actor's own value. Mass, inertia and frozen axes meet in UpdateMassDistribution, which ends in
 * ApplyConstraints. Poses run from the transform to the actor through TransformChanged and
 * FetchPoseFromTransform, and from scripts through Reposition and Move, with kinematic bodies
 * steered by a target.
 */
#include "Runtime/Dynamics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "PlatformLayer/PhysicsKit/PhysicsVehicleKit.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace physx;

ORLIM_IMPLEMENT_OBJECT_CLASS(Rigidbody, true)

namespace
{
// The mass is held between these bounds so that it stays above zero and finite.
const float kMinimumMass = 1e-7f;
const float kMaximumMass = 1e9f;
const float kMinimumInertia = 1.1920929e-07f;
const char* kInertiaError = "Inertia tensor must be larger then zero in all coordinates.";
const AwakeFromLoadMode kDidLoadFromFile = AwakeFromLoadMode(1);

// Needs a game object with a Transform, since the query result is dereferenced unchecked; callers
// that may run without a game object test for it first.
Transform& TransformOf(const Orlim::Component& component)
{
    return *component.GetGameObject().QueryComponent<Transform>();
}

void OnTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Rigidbody*>(receiver)->TransformChanged(data.GetInt());
}

// A message without motion data is ignored. The receiver is known to be a Rigidbody, because the
// handler is registered under that class ID.
void OnAnimatorMoveBuiltin(Object* receiver, int, MessageData& data)
{
    if (RootMotionData* motion = data.GetDataPointer<RootMotionData>())
        static_cast<Rigidbody*>(receiver)->ApplyRootMotionBuiltin(*motion);
}

// firstBit is the bit of the X axis; Y and Z must follow as the next two bits. The same code thus
// serves positions with kFreezePositionX and rotations with kFreezeRotationX.
PxVec3 ZeroFrozenAxes(PxVec3 v, int constraints, int firstBit)
{
    if ((constraints & firstBit) != 0) v.x = 0;
    if ((constraints & (firstBit << 1)) != 0) v.y = 0;
    if ((constraints & (firstBit << 2)) != 0) v.z = 0;
    return v;
}

bool IsZero(const Vector3f& v)
{
    return v.x == 0 && v.y == 0 && v.z == 0;
}

// Accepts lengths strictly between about 0.99 and 1.01, which leaves room for rounding. A
// quaternion of zeros has length 0, misses by 1 and is refused, as are NaN and infinite parts.
bool IsUnitQuaternion(const Quaternionf& q)
{
    const float values[] = { q.x, q.y, q.z, q.w };
    for (float value : values)
    {
        if (!std::isfinite(value))
            return false;
    }
    return std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f;
}

// Forces map onto impulses or forces, scaled by the mass for the two mass-free modes.
void ForceModeToKit(int mode, float mass, const Vector3f& in, PxVec3& out, PxForceMode::Enum& kitMode)
{
    // The kit's force-at-position helpers take only plain forces and impulses, so the mass-free
    // modes are turned into those by multiplying with the mass. A velocity change of 3 on a mass
    // of 2 becomes an impulse of 6, which the kit divides by 2 again. Unknown modes count as a
    // plain force.
    switch (mode)
    {
        case Rigidbody::kForceModeImpulse: out = ToPx(in); kitMode = PxForceMode::eIMPULSE; break;
        case Rigidbody::kForceModeVelocityChange: out = ToPx(in * mass); kitMode = PxForceMode::eIMPULSE; break;
        case Rigidbody::kForceModeAcceleration: out = ToPx(in * mass); kitMode = PxForceMode::eFORCE; break;
        default: out = ToPx(in); kitMode = PxForceMode::eFORCE; break;
    }
}

// Torques keep their mode, because the kit's addTorque knows all four. Scaling by the mass as for
// forces would not work here, since turning depends on the inertia tensor.
PxForceMode::Enum TorqueModeToKit(int mode)
{
    switch (mode)
    {
        case Rigidbody::kForceModeImpulse: return PxForceMode::eIMPULSE;
        case Rigidbody::kForceModeVelocityChange: return PxForceMode::eVELOCITY_CHANGE;
        case Rigidbody::kForceModeAcceleration: return PxForceMode::eACCELERATION;
        default: return PxForceMode::eFORCE;
    }
}

const char* kRotationNotUnit = "Rotation quaternions must be unit length.";

// The comparisons are false for NaN, so a tensor with a NaN part is invalid as well.
bool InertiaIsValid(const PxVec3& inertia)
{
    return inertia.x > kMinimumInertia && inertia.y > kMinimumInertia && inertia.z > kMinimumInertia;
}

// The actor's shapes, copied before a walk that may change them.
std::vector<PxShape*> CollectShapes(const PxRigidActor& actor)
{
    std::vector<PxShape*> shapes(actor.getNbShapes());
    if (!shapes.empty())
        actor.getShapes(shapes.data(), static_cast<PxU32>(shapes.size()));
    return shapes;
}

bool IsActorKinematic(const PxRigidDynamic& actor)
{
    return (actor.getRigidDynamicFlags() & PxRigidDynamicFlag::eKINEMATIC) != 0;
}
}

// No actor is made here; Create does that once the object is awake. The two applied copies start
// equal to their settings, so the matching setters do nothing until a different value arrives.
Rigidbody::Rigidbody(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_SortedBodyNode(this)
    , m_Actor(nullptr)
    , m_Vehicle(nullptr)
    , m_WheelQueryResults(nullptr)
    , m_VehicleNumber(-1)
    , m_Mass(1.0f)
    , m_Drag(0.0f)
    , m_AngularDrag(0.05f)
    , m_InScene(false)
    , m_ImplicitMassDistribution(true)
    , m_UseGravity(true)
    , m_IsKinematic(false)
    , m_Constraints(0)
    , m_CollisionDetection(0)
    , m_AppliedCollisionDetection(0)
    , m_DetectCollisions(true)
    , m_AppliedDetectCollisions(true)
    , m_Interpolate(kNoInterpolation)
    , m_KinematicTargetFlags(0)
    , m_InterpolationInfo(nullptr)
{
}

// Frees only the interpolation record. The actor is released earlier, by MainThreadCleanup.
Rigidbody::~Rigidbody()
{
    if (m_InterpolationInfo != nullptr)
        ORLIM_DELETE(m_InterpolationInfo, kMemPhysics);
}

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Mass, "m_Mass", kDontAnimate);
    transfer.Transfer(m_Drag, "m_Drag", kDontAnimate);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", kDontAnimate);
    transfer.Transfer(m_UseGravity, "m_UseGravity", kDontAnimate);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    // Old data knew a single switch for all rotation axes. True becomes the three rotation bits
    // together, false no constraint at all.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool freezeRotation = false;
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        m_Constraints = freezeRotation ? kFreezeRotation : 0;
    }
    else
    {
        transfer.Transfer(m_Constraints, "m_Constraints", kEditorDisplaysCheckBoxMask | kGenerateBitwiseDifferences);
    }
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Rigidbody)

void Rigidbody::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnTransformChanged, kMessageParameterInt);
    Orlim::GameObject::RegisterMessageHandler(kClassID, kAnimatorMoveBuiltin, &OnAnimatorMoveBuiltin, kMessageParameterRootMotion);
    // Hands out the cast as a function, so that code which knows only Component can get at the
    // Rigidbody.
    SetComponentAsRigidbody([](Orlim::Component& component) { return static_cast<Rigidbody*>(&component); });
}

// Raises a mass of 0 to 1e-7 and cuts 1e12 down to 1e9. NaN would come through unchanged, as every
// comparison with it is false; CheckConsistency and SetMass keep it out of m_Mass.
float Rigidbody::ClampedMass() const
{
    return std::clamp(m_Mass, kMinimumMass, kMaximumMass);
}

// The kit allows waking only for actors that are in a scene and not kinematic, so these tests
// guard the call.
void Rigidbody::WakeIfAllowed()
{
    if (m_Actor != nullptr && m_Actor->getScene() != nullptr && !m_IsKinematic)
        m_Actor->wakeUp();
}

// Needs an actor. A sleeping body would go on resting after gravity is switched on, so it is
// woken; switching gravity off wakes nothing.
void Rigidbody::ApplyGravitySetting()
{
    if (m_UseGravity)
        WakeIfAllowed();
    m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
}

void Rigidbody::ReapplySettings()
{
    // The kinematic state comes first, because UpdateMassDistribution treats kinematic actors
    // differently. The actor must exist before this method is called.
    SetIsKinematic(m_IsKinematic);
    m_Mass = ClampedMass();
    if (m_ImplicitMassDistribution)
        UpdateMassDistribution();
    else
        m_Actor->setMass(m_Mass);
    m_Actor->setLinearDamping(m_Drag);
    m_Actor->setAngularDamping(m_AngularDrag);
    ApplyGravitySetting();
    // Both calls compare with the applied copies, so the colliders are rebuilt only if the stored
    // setting, for example after loading, differs from the one in force.
    SetCollisionDetectionMode(m_CollisionDetection);
    SetDetectCollisions(m_DetectCollisions);
}

void Rigidbody::BroadcastForceRecreateCollider()
{
    MessageData data;
    TransformOf(*this).BroadcastMessageAny(kForceRecreateCollider, data);
}

// Makes the actor, or replaces it when the body changes between in and out of the scene. If the
// state already matches, nothing happens. Without an SDK m_Actor keeps its old value, possibly
// null, which is why the other methods test it.
void Rigidbody::Create(bool inScene)
{
    if (m_Actor != nullptr && m_InScene == inScene)
        return;
    PxPhysics* sdk = GetDynamicsSDK();
    if (sdk == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    PxRigidDynamic* actor = sdk->createRigidDynamic(PxTransform());
    actor->setSolverIterationCounts(manager != nullptr ? manager->GetSolverIterationCount() : 6, 1);
    actor->setSleepThreshold(manager != nullptr ? manager->GetSleepThreshold() : 0.005f);
    // The way back from a kit actor to this body; the colliders read it to tell a body's actor
    // from a static one.
    actor->userData = this;

    if (m_Actor != nullptr)
    {
        // Whatever is to survive the change has to be read now, because CleanupInternal releases
        // the old actor.
        const PxTransform massFrame = m_Actor->getCMassLocalPose();
        const PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        PxVec3 linear = m_Actor->getLinearVelocity();
        PxVec3 angular = m_Actor->getAngularVelocity();
        PxU32 positionIterations, velocityIterations;
        m_Actor->getSolverIterationCounts(positionIterations, velocityIterations);
        const float sleepThreshold = m_Actor->getSleepThreshold();

        // Must run before m_Actor takes the new actor, since it releases whatever m_Actor points
        // to.
        CleanupInternal(true);
        m_InScene = inScene;
        m_Actor = actor;
        // Only a mass frame and inertia set by hand are copied over. Implicit ones are worked out
        // again by ReapplySettings further down.
        if (!m_ImplicitMassDistribution)
        {
            m_Actor->setCMassLocalPose(PxTransform(massFrame.p, m_Actor->getCMassLocalPose().q));
            m_Actor->setCMassLocalPose(PxTransform(m_Actor->getCMassLocalPose().p, massFrame.q));
            if (InertiaIsValid(inertia))
                m_Actor->setMassSpaceInertiaTensor(inertia);
            else
                ErrorStringWithInstanceID(kInertiaError, GetInstanceID());
        }
        // Velocity on a frozen axis is dropped, so the new actor does not start moving where it
        // must not.
        if ((m_Constraints & kFreezePositionX) != 0) linear.x = 0;
        if ((m_Constraints & kFreezePositionY) != 0) linear.y = 0;
        if ((m_Constraints & kFreezePositionZ) != 0) linear.z = 0;
        if ((m_Constraints & kFreezeRotationX) != 0) angular.x = 0;
        if ((m_Constraints & kFreezeRotationY) != 0) angular.y = 0;
        if ((m_Constraints & kFreezeRotationZ) != 0) angular.z = 0;
        m_Actor->setLinearVelocity(linear, true);
        m_Actor->setAngularVelocity(angular, true);
        m_Actor->setSolverIterationCounts(positionIterations, 1);
        m_Actor->setSleepThreshold(sleepThreshold);
        ReapplySettings();
    }
    else
    {
        m_InScene = inScene;
        m_Actor = actor;
        // A first actor has no shapes yet, so it starts with unit inertia. The settings are
        // written straight to it, as there are no colliders that would have to be rebuilt.
        m_Actor->setMassSpaceInertiaTensor(PxVec3(1, 1, 1));
        m_Actor->setMass(ClampedMass());
        m_Actor->setLinearDamping(m_Drag);
        m_Actor->setAngularDamping(m_AngularDrag);
        m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        m_Actor->setRigidDynamicFlag(PxRigidDynamicFlag::eKINEMATIC, m_IsKinematic);
    }
    UpdateVehicleMasses();

    if (inScene)
    {
        // The actor enters the scene only after its settings are in place.
        GetDynamicsScene()->addActor(*m_Actor);
        if (GetGameObjectPtr() != nullptr)
            SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
    }
    // Comes last, because it looks at both m_InScene and m_Actor.
    UpdateInterpolationNode();
}

// Takes the actor apart in a fixed order: wheels, other colliders, scene, actor. With
// recreateColliders the colliders found on the way are rebuilt afterwards; otherwise they are left
// without a shape.
void Rigidbody::CleanupInternal(bool recreateColliders)
{
    if (m_Actor != nullptr)
    {
        std::vector<Collider*> colliders;
        // The wheels go first: the vehicle goes with the last of them.
        if (m_Vehicle != nullptr)
        {
            // Gathers all wheels before cleaning up the first, because the loop reads the vehicle
            // and the vehicle disappears with its last wheel.
            for (PxU32 i = 0; i < m_Vehicle->getNbWheels(); ++i)
            {
                if (Collider* wheel = static_cast<Collider*>(m_Vehicle->mWheelsDynData.getUserData(i)))
                    colliders.push_back(wheel);
            }
            for (Collider* wheel : colliders)
                wheel->Cleanup();
        }
        // Walks a copy of the list, since each Cleanup takes a shape off the actor.
        for (PxShape* shape : CollectShapes(*m_Actor))
        {
            Collider* collider = static_cast<Collider*>(shape->userData);
            colliders.push_back(collider);
            collider->Cleanup();
        }
        if (m_InScene && m_Actor->getScene() != nullptr)
            m_Actor->getScene()->removeActor(*m_Actor, true);
        m_Actor->release();
        // Cleared before the colliders are rebuilt, so that they cannot reach the released actor
        // through this body.
        m_Actor = nullptr;
        if (recreateColliders)
        {
            for (Collider* collider : colliders)
                collider->RecreateCollider(this);
        }
        if (m_InterpolationInfo != nullptr)
            ORLIM_DELETE(m_InterpolationInfo, kMemPhysics);
        // No shape with an older setting is left now, so the current settings count as applied.
        m_AppliedCollisionDetection = m_CollisionDetection;
        m_AppliedDetectCollisions = m_DetectCollisions;
    }
    // Done without an actor too, so that the manager's list does not keep a node of a dead body.
    m_SortedBodyNode.RemoveFromList();
}

void Rigidbody::MainThreadCleanup()
{
    CleanupInternal(false);
    Super::MainThreadCleanup();
}

// The interpolation record exists only while interpolation is on and the actor is in the scene. An
// existing record is kept, so repeated calls do not restart it; a new one is also handed to the
// manager.
void Rigidbody::UpdateInterpolationNode()
{
    const bool wanted = m_Interpolate != kNoInterpolation && m_InScene && m_Actor != nullptr;
    if (!wanted)
    {
        if (m_InterpolationInfo != nullptr)
            ORLIM_DELETE(m_InterpolationInfo, kMemPhysics);
        return;
    }
    if (m_InterpolationInfo != nullptr)
        return;
    m_InterpolationInfo = ORLIM_NEW(InterpolationInfo, kMemPhysics)(this);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AddInterpolation(*m_InterpolationInfo);
}

void Rigidbody::SetInterpolation(int interpolation)
{
    m_Interpolate = static_cast<uint8_t>(interpolation);
    UpdateInterpolationNode();
}

// Files the body in the manager's list for its depth in the hierarchy. It is taken out first, so a
// body whose depth has changed is not listed twice, and bodies outside the scene stay unlisted.
void Rigidbody::UpdateSortedBody()
{
    m_SortedBodyNode.RemoveFromList();
    if (m_InScene && GetGameObjectPtr() != nullptr)
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AddBody(GetTransformDepth(TransformOf(*this)), m_SortedBodyNode);
    }
}

void Rigidbody::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const bool active = GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    // An inactive object also gets an actor, only outside the scene, so settings and velocity have
    // a place to live.
    Create(active);
    if (m_Actor == nullptr)
        return;
    // After a load from file the settings are not pushed again, because Create has just given them
    // to the fresh actor. In the other modes the fields may have changed under an existing actor.
    if ((mode & kDidLoadFromFile) == 0)
    {
        ReapplySettings();
    }
    UpdateInterpolationNode();
    // The pose comes from the transform once the actor exists and is in the scene.
    if (active)
        FetchPoseFromTransform();
    if (!m_IsKinematic)
        m_KinematicTargetFlags &= ~kKinematicTargetFlag;
    // On activation the colliders are told to rebuild, so that they can attach to the actor now in
    // the scene.
    if ((mode & kActivateAwakeFromLoad) != 0)
        BroadcastForceRecreateCollider();
    UpdateSortedBody();
}

void Rigidbody::Deactivate(Orlim::DeactivateOperation operation)
{
    // Switching off moves the body to an actor outside the scene, which carries velocities and
    // hand-set mass over to the next activation. If the game object is about to be destroyed, that
    // rebuild is skipped and the actor stays until MainThreadCleanup.
    if (operation != Orlim::kWillDestroyGameObjectDeactivate)
        Create(false);
    m_SortedBodyNode.RemoveFromList();
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveFromTriggerEnterCacheIfRequired(*this);
    Super::Deactivate(operation);
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // A NaN mass has no order: refuse it for the reset value rather than let the clamp pass it on.
    if (std::isnan(m_Mass))
        m_Mass = 1.0f;
    // Only the lower bound is enforced here; ClampedMass applies the upper one when the value goes
    // to the actor.
    m_Mass = std::max(m_Mass, kMinimumMass);
    if (!std::isfinite(m_Drag))
        m_Drag = 0.0f;
    if (!std::isfinite(m_AngularDrag))
        m_AngularDrag = 0.05f;
}

void Rigidbody::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    if (m_Actor != nullptr)
    {
        // The implicit distribution recomputes the inertia for the new mass; a hand-set one keeps
        // its tensor and gets just the mass.
        if (m_ImplicitMassDistribution)
            UpdateMassDistribution();
        else
            m_Actor->setMass(1.0f);
        m_AngularDrag = 0.05f;
        m_Actor->setAngularDamping(m_AngularDrag);
        m_Drag = 0.0f;
        m_Actor->setLinearDamping(m_Drag);
        if (m_Constraints != 0)
        {
            // A body that fell asleep while frozen would stay put after release, so it is woken
            // before the constraints go.
            WakeIfAllowed();
            m_Constraints = 0;
            // Frozen rotation axes had their inertia set to zero by ApplyConstraints; this second
            // update brings the real values back.
            UpdateMassDistribution();
        }
        SetIsKinematic(false);
        WakeIfAllowed();
        m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, false);
        m_UseGravity = true;
        SetCollisionDetectionMode(0);
    }
    else
    {
        // Without an actor there is nothing to inform, so the fields are set directly. The applied
        // copies are set along with them, otherwise a later setter would see a difference that is
        // not there.
        m_AngularDrag = 0.05f;
        m_Drag = 0.0f;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        m_CollisionDetection = m_AppliedCollisionDetection = 0;
        m_DetectCollisions = m_AppliedDetectCollisions = true;
    }
    m_Interpolate = kNoInterpolation;
}

// Writes into each shape's filter data which contact reports the game object's scripts want. Bit 1
// of the mask wins over bit 2, and with neither the pair flags are zero.
void Rigidbody::SupportedMessagesDidChange(int supported)
{
    if (m_Actor == nullptr)
        return;
    uint32_t pairFlags = 0;
    if ((supported & 1) != 0)
        pairFlags = 0x21C;
    else if ((supported & 2) != 0)
        pairFlags = 0x214;
    if ((supported & 0x200) != 0)
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AddToTriggerStayStatesIfRequired(*this);
    }
    PxShape* batch[8];
    // Reads the shapes in groups of eight and ends at the first group that is not full. Ten shapes
    // take groups of 8 and 2; exactly eight take a second, empty group.
    for (PxU32 start = 0;; start += 8)
    {
        const PxU32 count = m_Actor->getShapes(batch, 8, start);
        for (PxU32 i = 0; i < count; ++i)
        {
            PxFilterData data = batch[i]->getSimulationFilterData();
            // The low byte belongs to other data and is kept, while everything above it is
            // replaced. An old word of 0x12345607 with pair flags 0x21C becomes 0x21C07.
            data.word0 = (data.word0 & 0xFF) | (pairFlags << 8);
            batch[i]->setSimulationFilterData(data);
        }
        if (count < 8)
            break;
    }
}

// Works out mass, centre of mass and inertia from the shapes, as long as nobody has set them by
// hand. It has to run after a change of mass, shapes or constraints.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    // A kinematic actor is not moved by forces, so the mass alone is enough. SetIsKinematic calls
    // here again when the body becomes dynamic, which then fills in the rest.
    if (IsActorKinematic(*m_Actor))
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_ImplicitMassDistribution)
        return;
    bool hasSolidShape = false;
    for (PxShape* shape : CollectShapes(*m_Actor))
    {
        // Triggers have no substance and do not count; a body with nothing but triggers is treated
        // as one without shapes.
        if ((shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) == 0)
        {
            hasSolidShape = true;
            break;
        }
    }
    if (hasSolidShape)
    {
        PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass, nullptr, false);
    }
    else
    {
        // With no solid shape there is no volume to compute from, so the centre goes to the
        // actor's origin and the inertia to one on each axis.
        m_Actor->setMass(m_Mass);
        m_Actor->setCMassLocalPose(PxTransform(PxVec3(0, 0, 0), m_Actor->getCMassLocalPose().q));
        m_Actor->setMassSpaceInertiaTensor(PxVec3(1, 1, 1));
    }
    // Must follow the computation above, which has just overwritten the zero inertia of frozen
    // axes.
    if (m_Constraints != 0)
        ApplyConstraints();
    UpdateVehicleMasses();
}

// Enforces the frozen axes on the actor: positions go back to where the transform has them,
// velocities along them stop, and rotations are blocked through the inertia tensor.
void Rigidbody::ApplyConstraints()
{
    if (m_Actor == nullptr || GetGameObjectPtr() == nullptr)
        return;
    const int c = m_Constraints;
    const PxTransform massFrame = m_Actor->getCMassLocalPose();
    const Transform& transform = TransformOf(*this);
    const PxTransform transformPose = ToPxTransform(transform.GetPosition(), transform.GetRotation());
    const PxTransform global = m_Actor->getGlobalPose();
    PxVec3 velocity = m_Actor->getLinearVelocity();

    // The comparison is made at the centre of mass, because that is the point whose linear
    // velocity the kit stores. With only Y frozen, a centre at (2, 0.9, 0) and a transform that
    // wants (0, 1, 0), the result is (2, 1, 0): the free axes keep what the simulation gave them.
    PxVec3 com = global.p + global.q.rotate(massFrame.p);
    const PxVec3 wanted = transformPose.p + transformPose.q.rotate(massFrame.p);
    float* comAxes[] = { &com.x, &com.y, &com.z };
    const float wantedAxes[] = { wanted.x, wanted.y, wanted.z };
    float* velocityAxes[] = { &velocity.x, &velocity.y, &velocity.z };
    for (int axis = 0; axis < 3; ++axis)
    {
        if ((c & (kFreezePositionX << axis)) == 0)
            continue;
        *comAxes[axis] = wantedAxes[axis];
        *velocityAxes[axis] = 0;
    }
    const bool kinematic = IsActorKinematic(*m_Actor);
    if (!kinematic)
        m_Actor->setLinearVelocity(velocity, false);

    if ((c & kFreezeRotation) != 0)
    {
        PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        // The kit stores the inertia in the frame of the mass, so the angular velocity is turned
        // into that frame, cleared there per axis and turned back.
        const PxQuat massRotation = global.q * massFrame.q;
        PxVec3 local = massRotation.rotateInv(m_Actor->getAngularVelocity());
        float* inertiaAxes[] = { &inertia.x, &inertia.y, &inertia.z };
        float* localAxes[] = { &local.x, &local.y, &local.z };
        bool changed = false;
        for (int axis = 0; axis < 3; ++axis)
        {
            // The kit reads an inertia of zero as infinite, so no torque can turn the body about
            // that axis. Axes that are already zero are skipped, and without a change nothing is
            // written.
            if ((c & (kFreezeRotationX << axis)) == 0 || !(*inertiaAxes[axis] > 0))
                continue;
            *inertiaAxes[axis] = 0;
            *localAxes[axis] = 0;
            changed = true;
        }
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(inertia);
            if (!kinematic)
                m_Actor->setAngularVelocity(massRotation.rotate(local), true);
        }
    }
    // Goes back from the centre of mass to the actor's origin by subtracting the turned offset.
    // The rotation stays as it is, and the body is not woken.
    m_Actor->setGlobalPose(PxTransform(com - global.q.rotate(massFrame.p), global.q), false);
}

void Rigidbody::TransformChanged(int mask)
{
    if (m_Actor == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // While the manager has transform messages switched off, an awake dynamic body ignores changes
    // of its transform. Sleeping and kinematic bodies still follow them.
    if (!m_IsKinematic && manager != nullptr && !manager->IsTransformMessageEnabled() && !m_Actor->isSleeping())
        return;
    const Transform& transform = TransformOf(*this);
    PxTransform pose = m_Actor->getGlobalPose();
    enum { kFull, kRotation, kPosition } change;
    // Bit 1 stands for position, bit 2 for rotation, and bit 8 forces both. A mask of 3 or 8 takes
    // the whole pose, a mask of 2 just the rotation, and a mask without any of the three, such as
    // 4, leaves the actor alone.
    if (((mask & 1) != 0 && (mask & 2) != 0) || (mask & 8) != 0)
    {
        pose = ToPxTransform(transform.GetPosition(), transform.GetRotation());
        change = kFull;
    }
    else if ((mask & 2) != 0)
    {
        const Quaternionf rotation = transform.GetRotation();
        pose.q = PxQuat(rotation.x, rotation.y, rotation.z, rotation.w);
        change = kRotation;
    }
    else if ((mask & 1) != 0)
    {
        pose.p = ToPx(transform.GetPosition());
        change = kPosition;
    }
    else
    {
        return;
    }

    if (m_IsKinematic)
    {
        // With bit 0x10 the actor is not placed at once; only its target is set, so the next step
        // carries it there.
        if ((mask & 0x10) == 0)
            m_Actor->setGlobalPose(pose, true);
        if (m_InScene)
        {
            PxTransform target = pose;
            // A partial change builds on the target that is still pending. Starting from the
            // current pose would throw away a position set earlier in the same step when just the
            // rotation changes now. With no target pending, the current pose serves.
            if (change != kFull && !m_Actor->getKinematicTarget(target))
                target = m_Actor->getGlobalPose();
            if (change == kRotation)
                target.q = pose.q;
            else if (change == kPosition)
                target.p = pose.p;
            m_Actor->setKinematicTarget(target);
        }
        m_KinematicTargetFlags |= kKinematicTargetFlag;
        return;
    }
    m_Actor->setGlobalPose(pose, true);
    // The body has jumped, so blending from its old pose would show it sliding across the gap.
    if (m_InterpolationInfo != nullptr)
        m_InterpolationInfo->disableInterpolation = 1;
}

void Rigidbody::FetchPoseFromTransform()
{
    if (m_Actor == nullptr)
        return;
    const Transform& transform = TransformOf(*this);
    const PxTransform pose = ToPxTransform(transform.GetPosition(), transform.GetRotation());
    // Target and pose are set to the same place, so that the next step does not drag a kinematic
    // body back to an older target.
    if (m_IsKinematic)
    {
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_KinematicTargetFlags |= kKinematicTargetFlag;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    // Compares with the actor's flag and not with the field, because loading can change the field
    // on its own.
    if (m_Actor == nullptr || IsActorKinematic(*m_Actor) == kinematic)
        return;
    // The colliders rebuilt here see the new state: a shape that may only hang on a
    // kinematic body leaves before the body stops being kinematic.
    if (kinematic)
    {
        m_Actor->setRigidDynamicFlag(PxRigidDynamicFlag::eKINEMATIC, true);
        if (m_InScene)
            BroadcastForceRecreateCollider();
    }
    else
    {
        if (m_InScene)
            BroadcastForceRecreateCollider();
        m_Actor->setRigidDynamicFlag(PxRigidDynamicFlag::eKINEMATIC, false);
    }
    UpdateInterpolationNode();
    // The two states use different mass data, so it is computed again after each switch.
    UpdateMassDistribution();
    // The actor has the last word on the state. A target from before the switch no longer counts,
    // so its flag is cleared, and a body that is now dynamic is woken to let it fall.
    m_IsKinematic = IsActorKinematic(*m_Actor);
    m_KinematicTargetFlags &= ~kKinematicTargetFlag;
    if (!m_IsKinematic && m_Actor->getScene() != nullptr)
        m_Actor->wakeUp();
}

float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->getMass() : m_Mass;
}

void Rigidbody::SetMass(float mass)
{
    // NaN is refused: the clamp would pass it on unchanged.
    if (std::isnan(mass))
        return;
    m_Mass = std::clamp(mass, kMinimumMass, kMaximumMass);
    if (m_Actor == nullptr)
        return;
    if (m_ImplicitMassDistribution)
        UpdateMassDistribution();
    else
    {
        m_Actor->setMass(m_Mass);
        // Called here because this branch does not pass through UpdateMassDistribution, which does
        // it for the other one.
        UpdateVehicleMasses();
    }
}

float Rigidbody::GetDrag() const { return m_Actor != nullptr ? m_Actor->getLinearDamping() : m_Drag; }

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

float Rigidbody::GetAngularDrag() const { return m_Actor != nullptr ? m_Actor->getAngularDamping() : m_AngularDrag; }

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

bool Rigidbody::GetUseGravity() const
{
    // The kit's flag says that gravity is off, hence the comparison with zero.
    return m_Actor != nullptr ? (m_Actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0 : m_UseGravity;
}

void Rigidbody::SetUseGravity(bool useGravity)
{
    m_UseGravity = useGravity;
    if (m_Actor != nullptr)
        ApplyGravitySetting();
}

void Rigidbody::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    // Any bit that was set and no longer is means an axis has been freed: going from X and Y to Y
    // alone frees X and wakes the body. Adding constraints wakes nothing.
    if ((m_Constraints & ~constraints) != 0)
        WakeIfAllowed();
    m_Constraints = constraints;
    // For a dynamic body with implicit mass this first restores the inertia of freed axes and then
    // zeroes that of the frozen ones.
    UpdateMassDistribution();
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    const int constraints = freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
    if (constraints == m_Constraints)
        return;
    if (!freeze)
        WakeIfAllowed();
    m_Constraints = constraints;
    UpdateMassDistribution();
}

// The mode takes effect when a shape is built, so each collider on the actor is rebuilt. The test
// uses the applied copy, so a mode that loading wrote into the field is still recognised as new.
// Without an actor just the values are kept.
void Rigidbody::SetCollisionDetectionMode(int mode)
{
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    for (PxShape* shape : CollectShapes(*m_Actor))
        static_cast<Collider*>(shape->userData)->ReCreate();
}

// Works like the collision mode: compared with the applied copy, stored, then carried out by
// rebuilding the colliders.
void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = m_AppliedDetectCollisions = detect;
    if (m_Actor == nullptr)
        return;
    for (PxShape* shape : CollectShapes(*m_Actor))
        static_cast<Collider*>(shape->userData)->ReCreate();
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getCMassLocalPose().p) : Vector3f::zero;
}

// Setting the centre by hand ends the implicit distribution, so UpdateMassDistribution no longer
// overwrites it. The rotation of the mass frame is kept.
void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    m_ImplicitMassDistribution = false;
    if (m_Actor != nullptr)
        m_Actor->setCMassLocalPose(PxTransform(ToPx(center), m_Actor->getCMassLocalPose().q));
    UpdateVehicleMasses();
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getCMassLocalPose().q) : Quaternionf(0, 0, 0, 1);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_ImplicitMassDistribution = false;
    if (m_Actor != nullptr)
        m_Actor->setCMassLocalPose(PxTransform(m_Actor->getCMassLocalPose().p, PxQuat(rotation.x, rotation.y, rotation.z, rotation.w)));
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    return m_Actor != nullptr ? FromPx(m_Actor->getMassSpaceInertiaTensor()) : Vector3f::one;
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_ImplicitMassDistribution = false;
    // A tensor with a part that is zero, negative, tiny or NaN is reported and the actor keeps the
    // one it has.
    if (!InertiaIsValid(ToPx(tensor)))
    {
        ErrorStringWithInstanceID(kInertiaError, GetInstanceID());
        return;
    }
    if (m_Actor != nullptr)
        m_Actor->setMassSpaceInertiaTensor(ToPx(tensor));
    UpdateVehicleMasses();
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (m_Actor == nullptr)
        return Vector3f::zero;
    return FromPx(m_Actor->getGlobalPose().transform(m_Actor->getCMassLocalPose().p));
}

int Rigidbody::GetSolverIterationCount() const
{
    if (m_Actor == nullptr)
        return 0;
    PxU32 position, velocity;
    m_Actor->getSolverIterationCounts(position, velocity);
    return static_cast<int>(position);
}

// At least one position iteration is kept, so 0 and negative counts become 1. The velocity
// iterations are fixed at 1, as they are in Create.
void Rigidbody::SetSolverIterationCount(int count)
{
    if (m_Actor != nullptr)
        m_Actor->setSolverIterationCounts(static_cast<PxU32>(std::max(count, 1)), 1);
}

float Rigidbody::GetSleepThreshold() const { return m_Actor != nullptr ? m_Actor->getSleepThreshold() : 0.0f; }
void Rigidbody::SetSleepThreshold(float threshold)
{
    if (m_Actor != nullptr)
        m_Actor->setSleepThreshold(threshold);
}
float Rigidbody::GetMaxAngularVelocity() const { return m_Actor != nullptr ? m_Actor->getMaxAngularVelocity() : 0.0f; }
void Rigidbody::SetMaxAngularVelocity(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxAngularVelocity(value);
}
float Rigidbody::GetMaxDepenetrationVelocity() const { return m_Actor != nullptr ? m_Actor->getMaxDepenetrationVelocity() : 0.0f; }
void Rigidbody::SetMaxDepenetrationVelocity(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxDepenetrationVelocity(value);
}

// Mass and inertia follow from the volume of the shapes. GetMass reads the actor and so reports
// the result.
void Rigidbody::SetDensity(float density)
{
    if (m_Actor != nullptr)
        PxRigidBodyExt::updateMassAndInertia(*m_Actor, density, nullptr, false);
}

Vector3f Rigidbody::GetVelocity() const { return m_Actor != nullptr ? FromPx(m_Actor->getLinearVelocity()) : Vector3f::zero; }
void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    // Frozen axes are cleared before the kit sees the value, so a script cannot push the body
    // along them.
    if (m_Actor != nullptr)
        m_Actor->setLinearVelocity(ZeroFrozenAxes(ToPx(velocity), m_Constraints, kFreezePositionX), true);
}
Vector3f Rigidbody::GetAngularVelocity() const { return m_Actor != nullptr ? FromPx(m_Actor->getAngularVelocity()) : Vector3f::zero; }
void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setAngularVelocity(ZeroFrozenAxes(ToPx(velocity), m_Constraints, kFreezeRotationX), true);
}

Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    return m_Actor != nullptr ? FromPx(PxRigidBodyExt::getVelocityAtPos(*m_Actor, ToPx(worldPoint))) : Vector3f::zero;
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& offset) const
{
    // The offset is added to the position as it is, not turned by the rotation.
    if (m_Actor == nullptr)
        return Vector3f::zero;
    return FromPx(PxRigidBodyExt::getVelocityAtPos(*m_Actor, m_Actor->getGlobalPose().p + ToPx(offset)));
}

bool Rigidbody::IsKinematicActor() const
{
    return m_Actor != nullptr && IsActorKinematic(*m_Actor);
}

// What a partial move starts from: the pending target if the kit has one, otherwise the current
// pose. Needs an actor.
PxTransform Rigidbody::TargetOrPose() const
{
    PxTransform target;
    if (m_Actor->getKinematicTarget(target))
        return target;
    return m_Actor->getGlobalPose();
}

// Reports a bad rotation once per call and refuses it, so the kit does not get a quaternion that
// is not a rotation.
bool Rigidbody::AcceptsRotation(const Quaternionf& rotation) const
{
    if (IsUnitQuaternion(rotation))
        return true;
    ErrorStringWithInstanceID(kRotationNotUnit, GetInstanceID());
    return false;
}

// Teleports place the actor at once and restart the blend; moves of a kinematic body
// only aim its target, which the next step sweeps it to.
void Rigidbody::Reposition(const PxVec3* position, const PxQuat* rotation, bool teleport)
{
    // Starts from the current pose, so a null position or rotation keeps that half.
    PxTransform pose = m_Actor->getGlobalPose();
    if (position != nullptr)
        pose.p = *position;
    if (rotation != nullptr)
        pose.q = *rotation;
    if (m_IsKinematic)
    {
        if (m_InScene)
        {
            // Keeps the half of a pending target that is not being set, so MovePosition followed
            // by MoveRotation in one step reaches both.
            PxTransform target = TargetOrPose();
            if (position != nullptr)
                target.p = *position;
            if (rotation != nullptr)
                target.q = *rotation;
            m_Actor->setKinematicTarget(target);
        }
        ClearKinematicTargetFlag();
        // A kinematic move ends with its target. A dynamic body goes on to the line that places
        // it, also for a move, but then its interpolation stays on.
        if (!teleport)
            return;
    }
    else if (teleport && m_InterpolationInfo != nullptr)
    {
        m_InterpolationInfo->disableInterpolation = 1;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    const PxVec3 p = ToPx(position);
    if (m_Actor != nullptr)
        Reposition(&p, nullptr, true);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    const PxQuat q(rotation.x, rotation.y, rotation.z, rotation.w);
    if (m_Actor != nullptr && AcceptsRotation(rotation))
        Reposition(nullptr, &q, true);
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    const PxVec3 p = ToPx(position);
    if (m_Actor != nullptr)
        Reposition(&p, nullptr, false);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    const PxQuat q(rotation.x, rotation.y, rotation.z, rotation.w);
    if (m_Actor != nullptr && AcceptsRotation(rotation))
        Reposition(nullptr, &q, false);
}

// Sets both halves at once, so unlike Reposition it does not need the pending target.
void Rigidbody::Move(const Vector3f& position, const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    const PxTransform pose = ToPxTransform(position, rotation);
    if (m_IsKinematic)
    {
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        ClearKinematicTargetFlag();
        return;
    }
    m_Actor->setGlobalPose(pose, true);
}

// The three overloads set the target alone and leave the actor's pose and the target flag as they
// are. Outside the scene they do nothing, as the kit accepts targets only for actors in a scene.
void Rigidbody::UpdateKinematicTarget(const PxTransform& target)
{
    if (m_Actor != nullptr && m_InScene)
        m_Actor->setKinematicTarget(target);
}

void Rigidbody::UpdateKinematicTarget(const PxQuat& rotation)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    PxTransform target = TargetOrPose();
    target.q = rotation;
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::UpdateKinematicTarget(const PxVec3& position)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    PxTransform target = TargetOrPose();
    target.p = position;
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    // The kit takes forces only for dynamic actors in a scene. A zero force leaves early as well,
    // since the call below would wake a sleeping body for nothing.
    if (m_Actor == nullptr || !m_InScene || IsZero(force) || IsKinematicActor())
        return;
    PxVec3 value;
    PxForceMode::Enum kitMode;
    ForceModeToKit(mode, m_Mass, force, value, kitMode);
    m_Actor->addForce(value, kitMode, true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (m_Actor == nullptr || !m_InScene || IsZero(force) || IsKinematicActor())
        return;
    PxVec3 value;
    PxForceMode::Enum kitMode;
    ForceModeToKit(mode, m_Mass, force, value, kitMode);
    // Force and point are both in the body's own space. Applied at the centre of mass, the force
    // pushes without turning the body.
    PxRigidBodyExt::addLocalForceAtLocalPos(*m_Actor, value, m_Actor->getCMassLocalPose().p, kitMode, true);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& worldPoint, int mode)
{
    if (m_Actor == nullptr || !m_InScene || IsZero(force) || IsKinematicActor())
        return;
    PxVec3 value;
    PxForceMode::Enum kitMode;
    ForceModeToKit(mode, m_Mass, force, value, kitMode);
    PxRigidBodyExt::addForceAtPos(*m_Actor, value, ToPx(worldPoint), kitMode, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (m_Actor == nullptr || !m_InScene || IsZero(torque) || IsKinematicActor())
        return;
    m_Actor->addTorque(ToPx(torque), TorqueModeToKit(mode), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (m_Actor == nullptr || !m_InScene || IsZero(torque) || IsKinematicActor())
        return;
    // The kit expects torques in world space, so the local one is turned by the actor's rotation
    // first.
    m_Actor->addTorque(m_Actor->getGlobalPose().q.rotate(ToPx(torque)), TorqueModeToKit(mode), true);
}

Vector3f Rigidbody::WorldCenterOfMassOfActor() const
{
    return FromPx(m_Actor->getGlobalPose().transform(m_Actor->getCMassLocalPose().p));
}

// Without an actor the point itself is returned at distance 0; without shapes the centre of mass
// stands in.
void Rigidbody::ClosestPointOnBounds(const Vector3f& position, Vector3f& outClosest, float& outSqrDistance) const
{
    if (m_Actor == nullptr)
    {
        outClosest = position;
        outSqrDistance = 0;
        return;
    }
    const std::vector<PxShape*> shapes = CollectShapes(*m_Actor);
    if (shapes.empty())
    {
        outClosest = WorldCenterOfMassOfActor();
        const Vector3f d = position - outClosest;
        outSqrDistance = d.x * d.x + d.y * d.y + d.z * d.z;
        return;
    }
    // The union of the shapes' world boxes stands in for the shapes; ties keep the first.
    outSqrDistance = __builtin_inff();
    for (PxShape* shape : shapes)
    {
        const PxTransform pose = shape->getActor()->getGlobalPose() * shape->getLocalPose();
        // The factor 1 switches off the slight enlargement that the kit adds to bounds by default.
        const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(shape->getGeometry(), pose, 1.0f);
        // AABB wants centre and half size: a minimum of (0, 0, 0) and a maximum of (2, 4, 2) give
        // (1, 2, 1) for both.
        const AABB box(FromPx((bounds.minimum + bounds.maximum) * 0.5f), FromPx((bounds.maximum - bounds.minimum) * 0.5f));
        Vector3f point;
        float sqrDistance;
        CalculateClosestPoint(position, box, point, sqrDistance);
        if (sqrDistance < outSqrDistance)
        {
            outSqrDistance = sqrDistance;
            outClosest = point;
        }
    }
}

// Pushes the body away from a point, weaker with distance. The force acts at the closest point of
// the bounds and can therefore also make the body spin.
void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    // Moves the origin of the push down by the modifier, so that the body is thrown upwards more.
    const Vector3f adjusted(position.x, position.y - upwardsModifier, position.z);
    Vector3f closest;
    float sqrDistance;
    // The distance for the falloff is measured from the real position. The lowered one only
    // decides the point and the direction of the push, which is why its distance is ignored.
    ClosestPointOnBounds(position, closest, sqrDistance);
    if (upwardsModifier != 0)
    {
        float ignored;
        ClosestPointOnBounds(adjusted, closest, ignored);
    }
    // Falls in a straight line from 1 at the bounds to 0 at the radius: a distance of 2.5 with
    // radius 10 gives 0.75. Beyond the radius it is 0, and AddForceAtPosition drops the zero
    // force. A radius of almost nothing means full force at any distance.
    const float falloff = radius > 1e-5f ? 1.0f - std::clamp(std::sqrt(sqrDistance) / radius, 0.0f, 1.0f) : 1.0f;
    Vector3f direction = closest - adjusted;
    const float length = Magnitude(direction);
    if (length > 1e-5f)
    {
        direction = direction / length;
    }
    else
    {
        // Inside the bounds the push goes from the explosion through the centre of mass, as
        // long as that vector is: the deeper inside, the weaker.
        direction = WorldCenterOfMassOfActor() - adjusted;
        // With the explosion right at the centre of mass no direction is left, so the push goes
        // straight up.
        if (Magnitude(direction) <= 1e-5f)
            direction = Vector3f(0, 1, 0);
    }
    AddForceAtPosition(direction * (falloff * force), closest, mode);
}

// Moves the body by the animation's root motion. didApply makes sure that one set of data is used
// once and tells others that it has been dealt with.
void Rigidbody::ApplyRootMotionBuiltin(RootMotionData& data)
{
    if (m_Actor == nullptr || data.didApply)
        return;
    if (m_IsKinematic)
    {
        // A kinematic body has no velocity to steer, so it is placed directly.
        SetPosition(FromPx(m_Actor->getGlobalPose().p) + data.deltaPosition);
        SetRotation(data.targetRotation);
        data.didApply = true;
        return;
    }
    const Quaternionf q = FromPx(m_Actor->getGlobalPose().q);
    const Vector3f v = FromPx(m_Actor->getLinearVelocity());
    const float g = data.gravityWeight;
    const TimeManager* time = static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot));
    const float k = time != nullptr ? time->GetInvDeltaTime() : 1.0f;
    // Turns the step into a velocity: 0.1 units with an inverse time step of 50 make 5 units per
    // second.
    const Vector3f r = data.deltaPosition * k;
    const Quaternionf inverse = Inverse(q);
    const Vector3f vl = RotateVectorByQuat(inverse, v);
    const Vector3f rl = RotateVectorByQuat(inverse, r);
    // In the body's own space, X and Z come from the animation and Y is mixed: a weight of 1 keeps
    // the body's vertical speed, 0 takes the animation's, and 0.5 the mean of both.
    const Vector3f local(rl.x, g * vl.y + (1.0f - g) * rl.y, rl.z);
    if ((m_Actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0 && m_InScene)
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        // At a weight of 1 the factor is 0 and no force is added.
        const Vector3f f = (manager != nullptr ? manager->GetGravity() : Vector3f(0, -9.81f, 0)) * (g - 1.0f);
        if (!IsZero(f) && !IsKinematicActor())
            m_Actor->addForce(ToPx(f), PxForceMode::eFORCE, true);
    }
    // Turned back into world space before the frozen axes are cleared, because those are world
    // axes.
    m_Actor->setLinearVelocity(ZeroFrozenAxes(ToPx(RotateVectorByQuat(q, local)), m_Constraints, kFreezePositionX), true);
    MoveRotation(data.targetRotation);
    data.didApply = true;
}

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr)
        m_Actor->putToSleep();
}

bool Rigidbody::SweepTest(const Vector3f& direction, float distance, RaycastHit& hit)
{
    return GetPhysicsManager().SweepRigidbodyTest(m_Actor, direction, distance, hit, GetGameObject().GetLayer());
}

const std::vector<RaycastHit>& Rigidbody::SweepTestAll(const Vector3f& direction, float distance)
{
    return GetPhysicsManager().SweepRigidbodyTestAll(m_Actor, direction, distance, GetGameObject().GetLayer());
}
// Position and rotation come from the actor, not from the transform. Without an actor they are
// zero and the identity.
Vector3f Rigidbody::GetPosition() const { return m_Actor != nullptr ? FromPx(m_Actor->getGlobalPose().p) : Vector3f::zero; }
Quaternionf Rigidbody::GetRotation() const { return m_Actor != nullptr ? FromPx(m_Actor->getGlobalPose().q) : Quaternionf(0, 0, 0, 1); }
void Rigidbody::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    if (m_Actor == nullptr)
    {
        position = Vector3f::zero;
        rotation = Quaternionf(0, 0, 0, 1);
        return;
    }
    const PxTransform pose = m_Actor->getGlobalPose();
    position = FromPx(pose.p);
    rotation = FromPx(pose.q);
}
// A body without an actor counts as asleep.
bool Rigidbody::IsSleeping() const { return m_Actor == nullptr || m_Actor->isSleeping(); }
void Rigidbody::WakeUp() { WakeIfAllowed(); }

void RegisterClass_Rigidbody()
{
    RegisterInitializeClassCallback(Rigidbody::kClassID, &Rigidbody::RegisterClass, &Rigidbody::InitializeClass, nullptr, []() {});
}
