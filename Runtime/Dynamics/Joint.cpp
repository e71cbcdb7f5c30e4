/*
 * Ties a game object's rigid body to another body, or to the world, through a solver joint of the
 * physics kit. The component's fields hold the settings; Create makes the solver joint if there is
 * none, writes the settings of its type and ends in FinalizeCreate, which sets actors, break
 * limits and frames. Loading on an active object leads to Create, while deactivation and
 * main-thread cleanup lead to Cleanup. Setters store their value even without a solver joint, for
 * a later Create to write. The hinge switches between two kinds of solver joint, and the
 * configurable joint can exchange the two actor slots.
 */
#include "Runtime/Dynamics/Joint.h"

#include <algorithm>
#include <cmath>
#include "PlatformLayer/PhysicsKit/PhysicsJointKit.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/GameObjectAABB.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace physx;

namespace Orlim
{
ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Joint)
ORLIM_IMPLEMENT_OBJECT_CLASS(FixedJoint, true)
ORLIM_IMPLEMENT_OBJECT_CLASS(SpringJoint, true)

namespace
{
// Largest finite float, handed to the kit where a force should have no practical cap.
const float kLargestFloat = 3.4028235e38f;

// The component must sit on a game object that has a Transform; neither is checked here.
Transform& TransformOf(const Component& component)
{
    return *component.GetGameObject().QueryComponent<Transform>();
}

// The rotation whose columns are the axis, the normal and their cross product.
PxQuat FrameRotation(const Vector3f& axis, const Vector3f& normal)
{
    // Axis and normal must be perpendicular unit vectors, or the matrix is no rotation. The axis
    // becomes the frame's X, about which the kit's revolute joint turns and its D6 joint twists.
    // Axis (1,0,0) with normal (0,1,0) gives (0,0,1) here, which is no rotation at all.
    const Vector3f third = Cross(axis, normal);
    const Matrix3x3f m(axis.x, axis.y, axis.z, normal.x, normal.y, normal.z, third.x, third.y, third.z);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    q = NormalizeSafe(q);
    return PxQuat(q.x, q.y, q.z, q.w);
}

// A null actor in a joint slot means the world to the kit, so a missing body needs no special case
// in the callers.
PxRigidActor* ActorOf(Rigidbody* body)
{
    return body != nullptr ? body->GetActor() : nullptr;
}
}

// ---------------------------------------------------------------------------
// Joint

Joint::Joint(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_AutoConfigureConnectedAnchor(true)
    , m_Joint(nullptr)
    , m_Anchor(0, 0, 0)
    , m_ConnectedAnchor(0, 0, 0)
    , m_Axis(1, 0, 0)
    , m_DidSetupAxes(false)
    , m_BreakForce(__builtin_inff())
    , m_BreakTorque(__builtin_inff())
    , m_EnableCollision(false)
    , m_EnablePreprocessing(true)
{
}

Joint::~Joint()
{
}

// Fields at the head of a joint's stored data. The order and the Align call are the stored layout,
// so they cannot be changed without breaking existing data. The spring joint passes false for
// withAxis because its data has no axis.
template<class TransferFunction>
void Joint::TransferFirstGroup(TransferFunction& transfer, bool withAxis)
{
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", kDontAnimate);
    // A remap pass only follows object references, and the connected body is the only one in this
    // group.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Anchor, "m_Anchor", kDontAnimate);
    if (withAxis)
        transfer.Transfer(m_Axis, "m_Axis", kDontAnimate);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", kDontAnimate);
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", kDontAnimate);
}

// Fields at the tail of a joint's stored data, written after those of the concrete type. None is a
// reference, so a remap pass leaves at once.
template<class TransferFunction>
void Joint::TransferSecondGroup(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
}

// The kit takes the largest finite float as unbreakable, where the component stores infinity.
// Finite values pass unchanged: 500 stays 500.
float Joint::ToNovodexInfinity(float value)
{
    return value >= __builtin_inff() ? kLargestFloat : value;
}

Rigidbody* Joint::GetOwnBody() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Rigidbody>() : nullptr;
}

Rigidbody* Joint::GetConnectedRigidbody() const
{
    return m_ConnectedBody;
}

// Returns true when a solver joint exists afterwards, whether new or old. An existing one is kept
// whatever its kind, so a caller that needs another kind must release it and clear m_Joint first.
// This also lets Create run again just to rewrite settings.
template<class Factory>
bool Joint::MakeSolverJointIfNeeded(Factory factory)
{
    if (m_Joint != nullptr)
        return true;
    // A joint without a body of its own has nothing to hold.
    Rigidbody* own = GetOwnBody();
    if (own == nullptr || GetDynamicsSDK() == nullptr)
        return false;
    // The body's actor must exist before GetActor is read for the factory.
    own->Create(true);
    Rigidbody* connected = GetConnectedRigidbody();
    // The two frames are placeholders: FinalizeCreate derives the real ones. The connected body is
    // not created here, so its slot may start out empty and be filled there too.
    m_Joint = factory(*GetDynamicsSDK(), own->GetActor(), PxTransform(), connected != nullptr ? connected->GetActor() : nullptr, PxTransform());
    return m_Joint != nullptr;
}

void Joint::Reset()
{
    Super::Reset();
    // A new joint hangs from the top of what its object shows, or from the pivot.
    AABB bounds;
    // Only the height is taken from the bounds. A centre at y 0.5 with an extent of 0.5 puts the
    // anchor at (0,1,0), straight above the pivot even if the bounds are off to one side.
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), &bounds))
        m_Anchor = Vector3f(0, bounds.GetCenter().y + bounds.GetExtent().y, 0);
    else
        m_Anchor = Vector3f::zero;
    m_ConnectedAnchor = Vector3f::zero;
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1, 0, 0);
}

// Loaded data may name the joint's own body as the connected one. That link is cut, which leaves
// the joint attached to the world. SetConnectedBody applies the same rule to callers.
void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Rigidbody* own = GetOwnBody();
    if (own != nullptr && m_ConnectedBody.GetInstanceID() == own->GetInstanceID())
        m_ConnectedBody = PPtr<Rigidbody>();
}

// May run again on a live joint, for example after its data was read anew; Create then brings the
// existing solver joint up to date. On an inactive object the solver joint is taken away instead.
void Joint::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create();
    else
        Cleanup();
}

void Joint::Deactivate(DeactivateOperation operation)
{
    // The solver joint goes before the base class deactivates, while both bodies can still be
    // reached and woken.
    Cleanup();
    Super::Deactivate(operation);
}

void Joint::MainThreadCleanup()
{
    Cleanup();
    Super::MainThreadCleanup();
}

// Gives the anchor as a world position and two perpendicular world directions. The base version
// has no second axis to go by, so it builds the normal from axis and anchor: axis (1,0,0) and
// anchor (0,2,0) cross to (0,0,2), which becomes (0,0,1). Joints with a stored second axis
// override this.
void Joint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = TransformOf(*this);
    Vector3f a = m_Axis;
    // An axis of almost no length has no direction to normalize, so X stands in. The stored m_Axis
    // is left alone.
    if (SqrMagnitude(a) < 9.9999997e-6f)
        a = Vector3f(1, 0, 0);
    anchor = transform.TransformPoint(m_Anchor);
    Vector3f n = Cross(a, m_Anchor);
    OrthoNormalize(&a, &n);
    axis = transform.TransformDirection(a);
    normal = transform.TransformDirection(n);
}

// Not just a query: with autoConfigure it overwrites m_ConnectedAnchor, so that both anchors meet
// at the same world point. The stored anchor is local to the connected body, or a world position
// when there is none.
Vector3f Joint::CalculateGlobalConnectedAnchor(bool autoConfigure)
{
    Rigidbody* connected = GetConnectedRigidbody();
    const Transform* other = connected != nullptr && connected->GetGameObjectPtr() != nullptr ? &TransformOf(*connected) : nullptr;
    if (autoConfigure)
    {
        // With unrotated, unscaled objects, own at (0,5,0), anchor (0,1,0) and the other at
        // (0,2,0), the world point is (0,6,0) and the connected anchor becomes (0,4,0). Without
        // another body it is (0,6,0).
        const Vector3f global = TransformOf(*this).TransformPoint(m_Anchor);
        m_ConnectedAnchor = other != nullptr ? other->InverseTransformPoint(global) : global;
    }
    return other != nullptr ? other->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

// Derives both local frames from the current transforms. Slot 0 is given the frame of the joint's
// own body and slot 1 that of the connected one. The flags limit the rewrite to positions or
// orientations, and the untouched half is read back from the solver joint. Rewriting orientations
// makes the bodies' present relative rotation the joint's rest pose.
void Joint::SetupAxes(int flags)
{
    if (m_Joint == nullptr)
        return;
    Vector3f anchor, axis, normal;
    CalculateGlobalHingeSpace(anchor, axis, normal);
    const Vector3f connected = CalculateGlobalConnectedAnchor(m_AutoConfigureConnectedAnchor);
    const Transform& own = TransformOf(*this);
    Rigidbody* body = GetConnectedRigidbody();
    const Transform* other = body != nullptr && body->GetGameObjectPtr() != nullptr ? &TransformOf(*body) : nullptr;

    PxTransform frame0 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR0);
    // The offset is turned into local axes but keeps its world length, because the kit's actors
    // carry no scale. At scale 2 an anchor of (0,1,0) lies 2 units from the pivot, and (0,2,0) is
    // what the actor frame needs; InverseTransformPoint would give 1.
    if ((flags & kChangePositions) != 0)
        frame0.p = ToPx(own.InverseTransformDirection(anchor - own.GetPosition()));
    if ((flags & kChangeOrientations) != 0)
        frame0.q = FrameRotation(own.InverseTransformDirection(axis), own.InverseTransformDirection(normal));
    m_Joint->setLocalPose(PxJointActorIndex::eACTOR0, frame0);

    PxTransform frame1 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR1);
    // With no connected body the second frame belongs to the world, so world values are written as
    // they are.
    if ((flags & kChangePositions) != 0)
        frame1.p = ToPx(other != nullptr ? other->InverseTransformDirection(connected - other->GetPosition()) : connected);
    if ((flags & kChangeOrientations) != 0)
        frame1.q = other != nullptr ? FrameRotation(other->InverseTransformDirection(axis), other->InverseTransformDirection(normal)) : FrameRotation(axis, normal);
    m_Joint->setLocalPose(PxJointActorIndex::eACTOR1, frame1);
}

// Last step of creation and safe to repeat on a live joint. It writes the common settings, then
// compares the actors on the solver joint with those the component wants now, and derives new
// frames only if an actor changed or none were derived yet. With swapBodies the joint's own body
// sits in slot 1.
void Joint::FinalizeCreate(bool swapBodies)
{
    if (m_Joint == nullptr)
        return;
    m_Joint->setBreakForce(ToNovodexInfinity(m_BreakForce), ToNovodexInfinity(m_BreakTorque));
    // Lets code that is handed the kit's joint find this component.
    m_Joint->userData = this;
    m_Joint->setConstraintFlag(PxConstraintFlag::eDISABLE_PREPROCESSING, !m_EnablePreprocessing);
    // The threshold goes together with the preprocessing flag; SetEnablePreprocessing writes the
    // same pair and has to stay in step.
    m_Joint->getConstraint()->setMinResponseThreshold(m_EnablePreprocessing ? 0.0f : 1e-8f);
    m_Joint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, m_EnableCollision);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && manager->GetPvdVisualizeConstraints())
        m_Joint->setConstraintFlag(PxConstraintFlag::eVISUALIZATION, true);

    Rigidbody* own = GetOwnBody();
    if (own != nullptr)
    {
        // Actor and pose must be current before the actors are compared, since the kit's joint
        // works on actor poses.
        own->Create(true);
        own->FetchPoseFromTransform();
    }
    PxRigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    const int ownSlot = swapBodies ? 1 : 0;
    const int otherSlot = 1 - ownSlot;
    bool changed = false;
    if (actors[ownSlot] != ActorOf(own))
    {
        actors[ownSlot] = ActorOf(own);
        changed = true;
    }
    Rigidbody* connected = GetConnectedRigidbody();
    // A connected body on an inactive object counts as absent: its slot is emptied below and the
    // joint holds on to the world until a later Create finds the body active.
    if (connected != nullptr && connected->GetGameObjectPtr() != nullptr && connected->GetGameObject().IsActive())
    {
        connected->Create(true);
        connected->FetchPoseFromTransform();
        if (actors[otherSlot] != ActorOf(connected))
        {
            actors[otherSlot] = ActorOf(connected);
            changed = true;
        }
    }
    else if (actors[otherSlot] != nullptr)
    {
        actors[otherSlot] = nullptr;
        changed = true;
    }
    if (changed)
    {
        // Frames are relative to the actors, so those of the old pair mean nothing to the new one.
        // The actors are set first and the frames follow.
        m_Joint->setActors(actors[0], actors[1]);
        SetupAxes(kChangeBoth);
    }
    // Covers a new solver joint whose actors were right from the start and which still has its
    // placeholder frames.
    if (!m_DidSetupAxes)
    {
        SetupAxes(kChangeBoth);
        m_DidSetupAxes = true;
    }
}

// Does nothing when there is no solver joint, so the several paths that end here may follow one
// another.
void Joint::Cleanup()
{
    if (m_Joint == nullptr)
        return;
    m_Joint->release();
    m_Joint = nullptr;
    // Makes the next Create derive frames again for its new solver joint.
    m_DidSetupAxes = false;
    // A sleeping body would otherwise stay hanging where the joint held it. Both are woken after
    // the release, so they move without the constraint.
    if (Rigidbody* connected = GetConnectedRigidbody())
        connected->WakeUp();
    if (Rigidbody* own = GetOwnBody())
        own->WakeUp();
}

// Changes reach the solver joint only while the object is active; otherwise the stored values wait
// for the next Create.
void Joint::ApplySetupAxesToDesc(int flags)
{
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && m_Joint != nullptr)
        SetupAxes(flags);
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    ApplySetupAxesToDesc(kChangeOrientations);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    ApplySetupAxesToDesc(kChangePositions);
}

// The value lasts only while auto-configuring is off: with it on, the SetupAxes call below
// computes the connected anchor again and overwrites it.
void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    ApplySetupAxesToDesc(kChangePositions);
}

// Switching on recomputes the connected anchor at once on a live joint. Switching off keeps the
// last computed one as the starting value.
void Joint::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    ApplySetupAxesToDesc(kChangeBoth);
}

void Joint::SetEnableCollision(bool value)
{
    m_EnableCollision = value;
    if (m_Joint != nullptr)
        m_Joint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, value);
}

// IDs are compared, so the same body again skips the check, yet Create still runs and picks up
// changes such as the body having become active. A refused body leaves the former connection in
// place.
void Joint::SetConnectedBody(const PPtr<Rigidbody>& body)
{
    if (body.GetInstanceID() != m_ConnectedBody.GetInstanceID())
    {
        Rigidbody* own = GetOwnBody();
        // ID 0 means no body and is let through: it attaches the joint to the world.
        if (body.GetInstanceID() != 0 && own != nullptr && body.GetInstanceID() == own->GetInstanceID())
            ErrorString("It is illegal for a joint to connect a rigid body to itself.");
        else
            m_ConnectedBody = body;
    }
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create();
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    // The kit takes both limits in one call, so the unchanged torque is sent along. SetBreakTorque
    // does the same with the force.
    if (m_Joint != nullptr)
        m_Joint->setBreakForce(ToNovodexInfinity(m_BreakForce), ToNovodexInfinity(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (m_Joint != nullptr)
        m_Joint->setBreakForce(ToNovodexInfinity(m_BreakForce), ToNovodexInfinity(m_BreakTorque));
}

void Joint::SetEnablePreprocessing(bool value)
{
    m_EnablePreprocessing = value;
    if (m_Joint == nullptr)
        return;
    m_Joint->setConstraintFlag(PxConstraintFlag::eDISABLE_PREPROCESSING, !value);
    m_Joint->getConstraint()->setMinResponseThreshold(value ? 0.0f : 1e-8f);
}

// Reads the load the solver reports for the constraint. A solver joint must exist: m_Joint is used
// without a check.
void Joint::GetCurrentForces(Vector3f& force, Vector3f& torque) const
{
    PxVec3 linear, angular;
    m_Joint->getConstraint()->getForce(linear, angular);
    force = FromPx(linear);
    torque = FromPx(angular);
}

// ---------------------------------------------------------------------------
// FixedJoint

FixedJoint::FixedJoint(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
}

// Stores the connected body directly instead of through TransferFirstGroup, since a fixed joint's
// data has neither anchors nor axis. In a remap pass the body is still visited and the second
// group returns at once.
template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", kDontAnimate);
    TransferSecondGroup(transfer);
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(FixedJoint)

void FixedJoint::Reset()
{
    Super::Reset();
    // The anchor is not stored: a loaded fixed joint has it at the pivot, so a new one does too.
    m_Anchor = Vector3f::zero;
}

// All settings of a fixed joint are common ones, so FinalizeCreate does the whole job.
void FixedJoint::Create()
{
    if (MakeSolverJointIfNeeded(&PxFixedJointCreate))
        FinalizeCreate(false);
}

// ---------------------------------------------------------------------------
// SpringJoint

SpringJoint::SpringJoint(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_MinDistance(0), m_MaxDistance(0), m_Spring(10), m_Damper(0.2f)
{
}

// The first group goes without an axis: the spring only looks at the distance between the two
// anchors.
template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferFirstGroup(transfer, false);
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Spring, "m_Spring");
        transfer.Transfer(m_Damper, "m_Damper");
        transfer.Transfer(m_MinDistance, "m_MinDistance");
        transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    }
    TransferSecondGroup(transfer);
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(SpringJoint)

void SpringJoint::Reset()
{
    Super::Reset();
    m_MinDistance = 0;
    m_MaxDistance = 0;
    m_Spring = 10;
    m_Damper = 0.2f;
}

void SpringJoint::WriteDistancePair()
{
    PxDistanceJoint& joint = static_cast<PxDistanceJoint&>(*m_Joint);
    if (m_MaxDistance > joint.getMinDistance())
    {
        joint.setMinDistance(m_MinDistance);
        joint.setMaxDistance(m_MaxDistance);
    }
    else
    {
        joint.setMinDistance(m_MaxDistance);
        joint.setMaxDistance(m_MinDistance);
    }
}

// The settings are written on each call, not just for a new solver joint, so data loaded over a
// live component takes effect. FinalizeCreate comes last and puts the frames on.
void SpringJoint::Create()
{
    if (!MakeSolverJointIfNeeded(&PxDistanceJointCreate))
        return;
    PxDistanceJoint& joint = static_cast<PxDistanceJoint&>(*m_Joint);
    joint.setStiffness(m_Spring);
    joint.setDamping(m_Damper);
    WriteDistancePair();
    // Existing flags are kept and three are added. Without them the kit would ignore the distances
    // and the stiffness and damping set above.
    joint.setDistanceJointFlags(joint.getDistanceJointFlags() | PxDistanceJointFlag::eMAX_DISTANCE_ENABLED | PxDistanceJointFlag::eMIN_DISTANCE_ENABLED |
                                PxDistanceJointFlag::eSPRING_ENABLED);
    FinalizeCreate(false);
}

void SpringJoint::SetSpring(float spring)
{
    m_Spring = spring;
    if (m_Joint != nullptr)
        static_cast<PxDistanceJoint*>(m_Joint)->setStiffness(spring);
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = damper;
    if (m_Joint != nullptr)
        static_cast<PxDistanceJoint*>(m_Joint)->setDamping(damper);
}

void SpringJoint::SetMinDistance(float distance)
{
    m_MinDistance = distance;
    if (m_Joint != nullptr)
        WriteDistancePair();
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    if (m_Joint != nullptr)
        WriteDistancePair();
}
}

void RegisterClass_Joint()
{
    RegisterInitializeClassCallback(Orlim::Joint::kClassID, &Orlim::Joint::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterClass_FixedJoint()
{
    RegisterInitializeClassCallback(Orlim::FixedJoint::kClassID, &Orlim::FixedJoint::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterClass_SpringJoint()
{
    RegisterInitializeClassCallback(Orlim::SpringJoint::kClassID, &Orlim::SpringJoint::RegisterClass, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Joint value records




namespace Orlim
{
ORLIM_IMPLEMENT_OBJECT_CLASS(HingeJoint, true)

namespace
{
const float kDegreesToRadians = 3.14159265358979f / 180.0f;

// The kit allows waking only on dynamic actors that are not kinematic, so static, kinematic and
// empty slots are sorted out here.
bool IsDynamicAwakeable(PxRigidActor* actor)
{
    return actor != nullptr && actor->getType() == PxActorType::eRIGID_DYNAMIC &&
           (static_cast<PxRigidDynamic*>(actor)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0;
}
}

HingeJoint::HingeJoint(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_UseLimits(false), m_UseMotor(false), m_UseSpring(false), m_UseSpringInternal(false)
{
}

// The order and the Align after each flag are the stored layout. The remap pass skips the middle
// block, as spring, motor and limits hold no references.
template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferFirstGroup(transfer, true);
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_UseSpring, "m_UseSpring");
        transfer.Align();
        transfer.Transfer(m_Spring, "m_Spring");
        transfer.Transfer(m_UseMotor, "m_UseMotor");
        transfer.Align();
        transfer.Transfer(m_Motor, "m_Motor");
        transfer.Transfer(m_UseLimits, "m_UseLimits");
        transfer.Align();
        transfer.Transfer(m_Limits, "m_Limits");
    }
    TransferSecondGroup(transfer);
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(HingeJoint)

void HingeJoint::CheckConsistency()
{
    Super::CheckConsistency();
    // Clamped, not wrapped: a stored 270 becomes 180, not -90.
    m_Spring.targetPosition = std::clamp(m_Spring.targetPosition, -180.0f, 180.0f);
}

// Tells which of the hinge's two solver joint kinds is live. It is false for no joint as well, so
// code that casts to the revolute type on false must know that m_Joint is set.
bool HingeJoint::IsD6() const
{
    return m_Joint != nullptr && m_Joint->getConcreteType() == PxJointConcreteType::eD6;
}

// Sleeping bodies would not react to a changed limit, motor or spring. Actors outside a scene are
// left out, since the kit does not let them be woken.
void HingeJoint::WakeupActors()
{
    if (m_Joint == nullptr)
        return;
    PxRigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    for (PxRigidActor* actor : actors)
        if (IsDynamicAwakeable(actor) && actor->getScene() != nullptr)
            static_cast<PxRigidDynamic*>(actor)->wakeUp();
}

// Builds the kind of solver joint that m_UseSpringInternal asks for: a D6 joint for a spring, a
// revolute joint for the rest. It does not go through Cleanup, so m_DidSetupAxes stays set and
// FinalizeCreate keeps the frames that WriteStateOnNewJoint puts back, unless an actor changed.
void HingeJoint::ReleaseAndCreateJoint()
{
    if (m_Joint != nullptr)
    {
        m_Joint->release();
        // MakeSolverJointIfNeeded returns early on a non-null pointer, so it has to be cleared
        // before a new joint can be made.
        m_Joint = nullptr;
    }
    if (m_UseSpringInternal)
    {
        if (MakeSolverJointIfNeeded(&PxD6JointCreate))
        {
            // Locking every axis but the twist leaves the D6 joint the one freedom of a hinge.
            PxD6Joint& d6 = *static_cast<PxD6Joint*>(m_Joint);
            d6.setMotion(PxD6Axis::eX, PxD6Motion::eLOCKED);
            d6.setMotion(PxD6Axis::eY, PxD6Motion::eLOCKED);
            d6.setMotion(PxD6Axis::eZ, PxD6Motion::eLOCKED);
            d6.setMotion(PxD6Axis::eTWIST, m_UseLimits ? PxD6Motion::eLIMITED : PxD6Motion::eFREE);
            d6.setMotion(PxD6Axis::eSWING1, PxD6Motion::eLOCKED);
            d6.setMotion(PxD6Axis::eSWING2, PxD6Motion::eLOCKED);
        }
    }
    else
    {
        MakeSolverJointIfNeeded(&PxRevoluteJointCreate);
    }
    WakeupActors();
}

// Needs a live solver joint: the second branch casts m_Joint unchecked, and the callers test it
// first.
void HingeJoint::WriteLimitSwitch()
{
    if (IsD6())
        static_cast<PxD6Joint*>(m_Joint)->setMotion(PxD6Axis::eTWIST, m_UseLimits ? PxD6Motion::eLIMITED : PxD6Motion::eFREE);
    else
        static_cast<PxRevoluteJoint*>(m_Joint)->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, m_UseLimits);
    WakeupActors();
}

// Converts the stored degrees to the kit's radians with the sign turned, so the ends change
// places: min -30 and max 90 become -1.571 to 0.524. Both ends are held within 177 degrees, short
// of a half turn.
void HingeJoint::WriteJointLimits()
{
    const float lo = std::clamp(m_Limits.min, -177.0f, 177.0f) * kDegreesToRadians;
    const float hi = std::clamp(m_Limits.max, -177.0f, 177.0f) * kDegreesToRadians;
    const float range = hi - lo;
    // The hinge measures its angle against the kit's sense of turning.
    PxJointAngularLimitPair pair(-hi, -lo);
    pair.restitution = m_Limits.bounciness;
    pair.bounceThreshold = m_Limits.bounceMinVelocity;
    // Zero stiffness and damping make the limit hard instead of springy.
    pair.stiffness = pair.damping = 0;
    // A given contact distance is converted and capped at the range; std::max keeps the bounds of
    // std::clamp in order when min lies above max. For 0 to 90 degrees the range is 1.571, so a
    // distance of 30 gives 0.524.
    float contact = m_Limits.contactDistance > 0 ? std::clamp(m_Limits.contactDistance * kDegreesToRadians, 0.0f, std::max(range, 0.0f))
                                                 : std::min(0.1f, 0.49f * range);
    // A bouncy limit gets a nearly zero distance whatever was asked for. Otherwise 0.2 radians is
    // the least: 10 degrees, or 0.175, is raised to 0.2.
    pair.contactDistance = m_Limits.bounciness > 0 ? 1e-5f : std::max(0.2f, contact);
    if (IsD6())
    {
        PxD6Joint& d6 = *static_cast<PxD6Joint*>(m_Joint);
        d6.setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
        d6.setTwistLimit(pair);
        // Equal ends leave no room to turn, so the twist is locked. The motion was set to limited
        // first, which undoes an earlier lock when the ends move apart again.
        if (m_Limits.min == m_Limits.max)
            d6.setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);
    }
    else
    {
        static_cast<PxRevoluteJoint*>(m_Joint)->setLimit(pair);
    }
    WakeupActors();
}

// Only the D6 kind carries the spring, so a revolute joint is left alone.
void HingeJoint::WriteJointSpring()
{
    if (!IsD6())
        return;
    PxD6Joint& d6 = *static_cast<PxD6Joint*>(m_Joint);
    if (m_UseSpringInternal)
    {
        // The drive has no practical force cap, and the false makes it a force rather than an
        // acceleration, so heavy bodies respond more slowly.
        d6.setDrive(PxD6Drive::eTWIST, PxD6JointDrive(m_Spring.spring, m_Spring.damper, kLargestFloat, false));
        const float t = m_Spring.targetPosition * kDegreesToRadians;
        // A quaternion holds half the angle: a target of 90 degrees is 1.571 radians and gives
        // (0.707, 0, 0, 0.707), a turn about the twist axis.
        d6.setDrivePosition(PxTransform(PxVec3(0, 0, 0), PxQuat(std::sin(t * 0.5f), 0, 0, std::cos(t * 0.5f))));
    }
    else
    {
        // With the spring off the D6 joint may stay in use; a drive without stiffness and damping
        // exerts nothing, and the hinge swings freely.
        d6.setDrive(PxD6Drive::eTWIST, PxD6JointDrive(0, 0, kLargestFloat, false));
    }
    WakeupActors();
}

// Only the revolute kind has a motor. This writes its values but not the flag that turns it on.
void HingeJoint::WriteMotor()
{
    if (m_Joint == nullptr || IsD6())
        return;
    PxRevoluteJoint& revolute = *static_cast<PxRevoluteJoint*>(m_Joint);
    // Degrees per second become radians per second: 360 turns into 6.283.
    revolute.setDriveVelocity(m_Motor.targetVelocity * kDegreesToRadians);
    revolute.setDriveForceLimit(m_Motor.force);
    revolute.setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_FREESPIN, m_Motor.freeSpin != 0);
    WakeupActors();
}

// Brings a freshly built solver joint to the component's state, in an order that matters. The
// limit switch comes before the limits, because on a D6 joint it sets the twist to limited and
// would undo the lock that WriteJointLimits applies for equal ends.
void HingeJoint::WriteStateOnNewJoint(const PxTransform& frame0, const PxTransform& frame1)
{
    if (m_Joint == nullptr)
        return;
    WriteLimitSwitch();
    if (m_UseLimits)
        WriteJointLimits();
    if (m_UseSpringInternal)
        WriteJointSpring();
    if (m_UseMotor && !IsD6())
    {
        static_cast<PxRevoluteJoint*>(m_Joint)->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
        WakeupActors();
    }
    if (!IsD6())
        WriteMotor();
    // The frames of the former joint go back on, so the angle keeps its zero. Derived anew from
    // the current transforms, the frames would take the present angle as rest.
    m_Joint->setLocalPose(PxJointActorIndex::eACTOR0, frame0);
    m_Joint->setLocalPose(PxJointActorIndex::eACTOR1, frame1);
    WakeupActors();
}

// Unlike the other joints, the hinge rebuilds its solver joint on each call, since loaded settings
// may call for the other kind. The old frames are read before the release. For a first joint they
// are placeholders, and FinalizeCreate replaces them because m_DidSetupAxes is still false.
void HingeJoint::Create()
{
    m_UseSpringInternal = BuildUseSpringInternal();
    const PxTransform frame0 = m_Joint != nullptr ? m_Joint->getLocalPose(PxJointActorIndex::eACTOR0) : PxTransform();
    const PxTransform frame1 = m_Joint != nullptr ? m_Joint->getLocalPose(PxJointActorIndex::eACTOR1) : PxTransform();
    ReleaseAndCreateJoint();
    WriteStateOnNewJoint(frame0, frame1);
    FinalizeCreate(false);
}

// Replaces a live solver joint by the kind that m_UseSpringInternal names, so that flag must be
// set first and m_Joint must not be null.
void HingeJoint::Swap()
{
    const PxTransform frame0 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR0);
    const PxTransform frame1 = m_Joint->getLocalPose(PxJointActorIndex::eACTOR1);
    ReleaseAndCreateJoint();
    WriteStateOnNewJoint(frame0, frame1);
    // The rebuilt joint is finished again, so it still breaks and is reported.
    FinalizeCreate(false);
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = motor;
    if (m_Joint != nullptr && m_UseMotor)
        WriteMotor();
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = limits;
    if (m_Joint != nullptr && m_UseLimits)
        WriteJointLimits();
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring = spring;
    // Tests the internal flag, not m_UseSpring: while the motor suppresses the spring there is no
    // D6 joint to write to.
    if (m_Joint != nullptr && m_UseSpringInternal)
        WriteJointSpring();
}

void HingeJoint::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (m_Joint != nullptr)
        WriteLimitSwitch();
}

void HingeJoint::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint == nullptr)
        return;
    if (use)
    {
        // The motor outranks the spring. m_UseSpring keeps the caller's wish, while the internal
        // flag drops it, so that Swap builds a revolute joint.
        m_UseSpringInternal = false;
        if (IsD6())
            Swap();
        else
        {
            static_cast<PxRevoluteJoint*>(m_Joint)->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
            WakeupActors();
        }
        return;
    }
    // With the motor off, a spring that was asked for earlier takes effect now.
    m_UseSpringInternal = m_UseSpring;
    if (m_UseSpring)
    {
        // The spring needs a D6 joint; a revolute one is replaced, and Swap writes the spring to
        // the new joint.
        if (!IsD6())
            Swap();
    }
    else if (!IsD6())
    {
        static_cast<PxRevoluteJoint*>(m_Joint)->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, false);
        WakeupActors();
    }
}

void HingeJoint::SetUseSpring(bool use)
{
    m_UseSpring = use;
    if (m_Joint == nullptr)
        return;
    m_UseSpringInternal = use && !m_UseMotor;
    // Rebuilds only when the kind must change. Spring on with no motor: the internal flag is true,
    // so a revolute joint is swapped for a D6. Spring off with no motor: both flags are false, so
    // an existing D6 stays and just has its drive cleared. Spring on with the motor running: the
    // internal flag is false, and the revolute joint stays as it is.
    if (m_UseMotor != m_UseSpringInternal && IsD6() != m_UseSpringInternal)
        Swap();
    else if (IsD6())
        WriteJointSpring();
}

// Spin of the connected body relative to the joint's own body about the hinge axis, in degrees per
// second. Without a solver joint or a first actor the answer is 0.
float HingeJoint::GetVelocity() const
{
    if (m_Joint == nullptr)
        return 0;
    PxRigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    const auto angular = [](PxRigidActor* actor) {
        return actor != nullptr && actor->getType() == PxActorType::eRIGID_DYNAMIC ? static_cast<PxRigidDynamic*>(actor)->getAngularVelocity() : PxVec3();
    };
    if (actors[0] == nullptr)
        return 0;
    // The axis is stored in the body's local space and turned into world space, where the kit
    // reports angular velocities.
    const PxVec3 axis = actors[0]->getGlobalPose().q.rotate(ToPx(m_Axis));
    return (angular(actors[1]) - angular(actors[0])).dot(axis) / (2.0f * 3.14159265358979f) * 360.0f;
}

// Takes the rotation between the two bodies apart into an axis and an angle, then signs the angle
// by the hinge axis. The sign agrees with GetVelocity: the connected body turning positively about
// the axis raises the angle.
float HingeJoint::GetAngle() const
{
    if (m_Joint == nullptr)
        return 0;
    PxRigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    if (actors[0] == nullptr)
        return 0;
    const PxQuat q0 = actors[0]->getGlobalPose().q;
    const PxQuat q1 = actors[1] != nullptr ? actors[1]->getGlobalPose().q : PxQuat();
    const PxQuat r = q0 * q1.getConjugate();
    const PxVec3 v(r.x, r.y, r.z);
    const float length2 = v.dot(v);
    // Hardly any rotation has no usable axis; returning here also avoids a division by zero below.
    if (length2 < 1e-16f)
        return 0;
    const float length = std::sqrt(length2);
    const PxVec3 u = v * (1.0f / length);
    // The dot product of the two rotations equals the real part of r, the cosine of half the
    // angle, while length is the sine. Bodies 90 degrees apart have 0.707 for both, so half is
    // 0.785 and theta is 90.
    const float w = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    const float half = std::fabs(w) < 1e-8f ? 1.5707964f : std::atan2(length, w);
    const float theta = 2.0f * half / (2.0f * 3.14159265358979f) * 360.0f;
    const PxVec3 axis = q0.rotate(ToPx(m_Axis));
    // r leads from the connected body back to the own one, so an axis that points along the hinge
    // axis stands for a negative turn.
    return axis.dot(u) > 0 ? -theta : theta;
}
}

void RegisterClass_HingeJoint()
{
    RegisterInitializeClassCallback(Orlim::HingeJoint::kClassID, &Orlim::HingeJoint::RegisterClass, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// CharacterJoint



namespace
{
// The four-value limit of version 1 files, read only.
struct SoftJointLimitVersion1
{
    float limit = 0, bounciness = 0, spring = 0, damper = 0;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
    // Gives the type's name in the stream, without the Version1 of the C++ name.
    static const char* GetTypeString() { return "SoftJointLimit"; }
};

// Two limits of a version 1 file: each keeps its value and bounciness, and their
// shared spring the larger stiffness and damping of the two.
template<class TransferFunction>
void ReadVersion1Pair(TransferFunction& transfer, const char* firstName, const char* secondName, SoftJointLimitSpring& spring, SoftJointLimit& first,
                      SoftJointLimit& second)
{
    SoftJointLimitVersion1 a, b;
    transfer.Transfer(a, firstName);
    transfer.Transfer(b, secondName);
    // A first spring of 5 and a second of 8 give 8. Stiffness and damping are chosen separately,
    // so they may come from different limits.
    spring.spring = std::max(b.spring, a.spring);
    spring.damper = std::max(b.damper, a.damper);
    // Version 1 had no contact distance; 0 makes the write methods compute one.
    first = SoftJointLimit { a.limit, a.bounciness, 0 };
    second = SoftJointLimit { b.limit, b.bounciness, 0 };
}

// The contact distance written for a limit of restitution r and candidate distance c.
float ContactDistance(float restitution, float candidate)
{
    // Without bounce, a candidate of 0.1 gives 0.2 and one of 0.3 stays. With any bounce the
    // candidate does not count.
    return restitution > 0 ? 0.00001f : std::max(0.2f, candidate);
}

float Radians(float degrees)
{
    return degrees / 360.0f * 2.0f * 3.14159265358979f;
}
}

namespace Orlim
{
ORLIM_IMPLEMENT_OBJECT_CLASS(CharacterJoint, true)

CharacterJoint::CharacterJoint(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_SwingAxis(0, 1, 0), m_EnableProjection(false), m_ProjectionDistance(0), m_ProjectionAngle(0)
{
}

// SetVersion must come before the version test below. Both branches fill the same members, so the
// rest of the class sees only the current form.
template<class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferFirstGroup(transfer, true);
    transfer.SetVersion(2);
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_SwingAxis, "m_SwingAxis", kDontAnimate);
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Version 1 kept a spring on every limit: the larger of each pair is kept.
            ReadVersion1Pair(transfer, "m_LowTwistLimit", "m_HighTwistLimit", m_TwistLimitSpring, m_LowTwistLimit, m_HighTwistLimit);
            ReadVersion1Pair(transfer, "m_Swing1Limit", "m_Swing2Limit", m_SwingLimitSpring, m_Swing1Limit, m_Swing2Limit);
        }
        else
        {
            transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring", kDontAnimate);
            transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit", kDontAnimate);
            transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit", kDontAnimate);
            transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring", kDontAnimate);
            transfer.Transfer(m_Swing1Limit, "m_Swing1Limit", kDontAnimate);
            transfer.Transfer(m_Swing2Limit, "m_Swing2Limit", kDontAnimate);
        }
        transfer.Transfer(m_EnableProjection, "m_EnableProjection");
        transfer.Align();
        transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
        transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    }
    TransferSecondGroup(transfer);
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(CharacterJoint)

void CharacterJoint::Reset()
{
    Super::Reset();
    m_SwingAxis = Vector3f(0, 1, 0);
    m_TwistLimitSpring = SoftJointLimitSpring();
    // A new joint twists from -20 to 70 degrees and swings 40 degrees each way on both axes.
    m_LowTwistLimit = SoftJointLimit { -20, 0, 0 };
    m_HighTwistLimit = SoftJointLimit { 70, 0, 0 };
    m_SwingLimitSpring = SoftJointLimitSpring();
    m_Swing1Limit = SoftJointLimit { 40, 0, 0 };
    m_Swing2Limit = SoftJointLimit { 40, 0, 0 };
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180;
}

// Keeps the low end at or below the high end. Only the limit values trade places, while bounciness
// and contact distance stay where they were: setting low to 100 with high at 70 yields 70 to 100.
void CharacterJoint::OrderTwistLimits()
{
    m_LowTwistLimit.limit = std::clamp(m_LowTwistLimit.limit, -180.0f, 180.0f);
    m_HighTwistLimit.limit = std::clamp(m_HighTwistLimit.limit, -180.0f, 180.0f);
    if (m_LowTwistLimit.limit > m_HighTwistLimit.limit)
        std::swap(m_LowTwistLimit.limit, m_HighTwistLimit.limit);
}

void CharacterJoint::CheckConsistency()
{
    Super::CheckConsistency();
    OrderTwistLimits();
    m_Swing1Limit.limit = std::clamp(m_Swing1Limit.limit, 0.0f, 180.0f);
    m_Swing2Limit.limit = std::clamp(m_Swing2Limit.limit, 0.0f, 180.0f);
}

// The stored swing axis supplies the normal here. OrthoNormalize is given the twist axis first and
// makes the swing axis perpendicular to it, so the two need not be exactly at right angles.
void CharacterJoint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = TransformOf(*this);
    Vector3f a = m_Axis;
    if (SqrMagnitude(a) < Vector3f::epsilon)
        a = Vector3f(1, 0, 0);
    Vector3f n = m_SwingAxis;
    OrthoNormalize(&a, &n);
    anchor = transform.TransformPoint(m_Anchor);
    axis = transform.TransformDirection(a);
    normal = transform.TransformDirection(n);
}

// Writes both twist ends from the members; the argument only supplies bounciness and contact
// distance, of which the kit keeps one for the pair. OrderTwistLimits must have run before.
void CharacterJoint::WriteTwist(const SoftJointLimit& value)
{
    if (m_Joint == nullptr)
        return;
    PxD6Joint& d6 = *static_cast<PxD6Joint*>(m_Joint);
    // Both ends come from the stored limits, so a range above the joint's old upper
    // end (70..100) reaches it whole whichever end is written first.
    PxJointAngularLimitPair pair = d6.getTwistLimit();
    // Starting from the joint's present pair keeps the stiffness and damping that WriteTwistSpring
    // put there.
    pair.restitution = value.bounciness;
    pair.lower = Radians(std::max(m_LowTwistLimit.limit, -177.0f));
    pair.upper = Radians(std::min(m_HighTwistLimit.limit, 177.0f));
    // For -20 to 70 degrees the range is 1.571, so without a given distance the candidate is 0.1,
    // which ContactDistance raises to 0.2 when there is no bounce.
    const float candidate = value.contactDistance > 0 ? Radians(value.contactDistance) : std::min(0.1f, 0.49f * (pair.upper - pair.lower));
    pair.contactDistance = ContactDistance(value.bounciness, candidate);
    d6.setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    d6.setTwistLimit(pair);
    // Limits of 0 and 0 mean no twist at all. The lock is undone by the limited motion set above
    // as soon as the ends differ.
    if (pair.upper == pair.lower)
        d6.setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);
}

// Changes one angle of the swing cone and keeps the other, along with the cone's spring, by
// starting from what the joint holds now. Bounciness and contact distance belong to the cone as a
// whole, so the swing written last decides them.
void CharacterJoint::WriteSwing(const SoftJointLimit& value, bool first)
{
    if (m_Joint == nullptr)
        return;
    PxD6Joint& d6 = *static_cast<PxD6Joint*>(m_Joint);
    PxJointLimitCone cone = d6.getSwingLimit();
    cone.restitution = value.bounciness;
    // The kit's cone needs angles strictly between zero and a half turn. A limit of 40 becomes
    // 0.698 radians, and a limit of 0 is written as 3 degrees, or 0.052.
    const float angle = Radians(std::clamp(value.limit, 3.0f, 177.0f));
    if (first)
        cone.yAngle = angle;
    else
        cone.zAngle = angle;
    const float candidate = value.contactDistance > 0 ? Radians(value.contactDistance) : std::min(0.1f, 0.49f * std::min(cone.yAngle, cone.zAngle));
    cone.contactDistance = ContactDistance(value.bounciness, candidate);
    const PxD6Axis::Enum axis = first ? PxD6Axis::eSWING1 : PxD6Axis::eSWING2;
    d6.setMotion(axis, PxD6Motion::eLIMITED);
    d6.setSwingLimit(cone);
    // The cone cannot express zero, so the lock on this axis does it instead. The other swing axis
    // keeps its motion.
    if (value.limit == 0)
        d6.setMotion(axis, PxD6Motion::eLOCKED);
}

// Negative values are raised to zero in the stored spring itself, even with no solver joint. The
// ends and bounciness of the pair are kept from the joint.
void CharacterJoint::WriteTwistSpring()
{
    m_TwistLimitSpring.spring = std::max(0.0f, m_TwistLimitSpring.spring);
    m_TwistLimitSpring.damper = std::max(0.0f, m_TwistLimitSpring.damper);
    if (m_Joint == nullptr)
        return;
    PxD6Joint& d6 = *static_cast<PxD6Joint*>(m_Joint);
    PxJointAngularLimitPair pair = d6.getTwistLimit();
    pair.stiffness = m_TwistLimitSpring.spring;
    pair.damping = m_TwistLimitSpring.damper;
    // Setting the pair also writes its contact distance, worked out again here from the low limit.
    const float candidate = m_LowTwistLimit.contactDistance > 0 ? Radians(m_LowTwistLimit.contactDistance) : std::min(0.1f, 0.49f * (pair.upper - pair.lower));
    pair.contactDistance = ContactDistance(pair.restitution, candidate);
    d6.setTwistLimit(pair);
}

// Only stiffness and damping of the cone change; its angles and contact distance are written back
// as read.
void CharacterJoint::WriteSwingSpring()
{
    m_SwingLimitSpring.spring = std::max(0.0f, m_SwingLimitSpring.spring);
    m_SwingLimitSpring.damper = std::max(0.0f, m_SwingLimitSpring.damper);
    if (m_Joint == nullptr)
        return;
    PxD6Joint& d6 = *static_cast<PxD6Joint*>(m_Joint);
    PxJointLimitCone cone = d6.getSwingLimit();
    cone.stiffness = m_SwingLimitSpring.spring;
    cone.damping = m_SwingLimitSpring.damper;
    d6.setSwingLimit(cone);
}

// Locks the three linear axes, so that the bodies meet at the anchor and only turn. The limit
// setters are reused to clamp and write the stored values.
void CharacterJoint::Create()
{
    if (!MakeSolverJointIfNeeded(&PxD6JointCreate))
        return;
    PxD6Joint& d6 = *static_cast<PxD6Joint*>(m_Joint);
    d6.setMotion(PxD6Axis::eX, PxD6Motion::eLOCKED);
    d6.setMotion(PxD6Axis::eY, PxD6Motion::eLOCKED);
    d6.setMotion(PxD6Axis::eZ, PxD6Motion::eLOCKED);
    d6.setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    d6.setMotion(PxD6Axis::eSWING1, PxD6Motion::eLIMITED);
    d6.setMotion(PxD6Axis::eSWING2, PxD6Motion::eLIMITED);
    d6.setProjectionLinearTolerance(m_ProjectionDistance);
    d6.setProjectionAngularTolerance(Radians(m_ProjectionAngle));
    d6.setConstraintFlag(PxConstraintFlag::ePROJECTION, m_EnableProjection);
    // The two ends share one restitution, so the high limit, written second, leaves its bounciness
    // on the joint. The second swing limit does the same for the cone.
    SetLowTwistLimit(m_LowTwistLimit);
    SetHighTwistLimit(m_HighTwistLimit);
    SetSwing1Limit(m_Swing1Limit);
    SetSwing2Limit(m_Swing2Limit);
    WriteTwistSpring();
    WriteSwingSpring();
    FinalizeCreate(false);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    // Only the frame orientations depend on this axis, so the anchors stay untouched.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && m_Joint != nullptr)
        SetupAxes(kChangeOrientations);
}

void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    m_TwistLimitSpring = spring;
    WriteTwistSpring();
}

void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    m_SwingLimitSpring = spring;
    WriteSwingSpring();
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    m_LowTwistLimit = limit;
    OrderTwistLimits();
    // Ordering may have exchanged the two limits, so WriteTwist reads the ends from the members
    // and not from this argument.
    WriteTwist(limit);
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    m_HighTwistLimit = limit;
    OrderTwistLimits();
    WriteTwist(limit);
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    m_Swing1Limit = limit;
    m_Swing1Limit.limit = std::clamp(m_Swing1Limit.limit, 0.0f, 180.0f);
    // Passes the clamped member, not the argument, so a negative limit arrives as 0 and locks the
    // axis.
    WriteSwing(m_Swing1Limit, true);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    m_Swing2Limit = limit;
    m_Swing2Limit.limit = std::clamp(m_Swing2Limit.limit, 0.0f, 180.0f);
    WriteSwing(m_Swing2Limit, false);
}

void CharacterJoint::SetEnableProjection(bool enable)
{
    m_EnableProjection = enable;
    if (m_Joint != nullptr)
        m_Joint->setConstraintFlag(PxConstraintFlag::ePROJECTION, enable);
}

void CharacterJoint::SetProjectionDistance(float distance)
{
    // Negative distances become 0, and infinity becomes the largest finite float.
    m_ProjectionDistance = std::clamp(distance, 0.0f, kLargestFloat);
    if (m_Joint != nullptr)
        static_cast<PxD6Joint*>(m_Joint)->setProjectionLinearTolerance(m_ProjectionDistance);
}

void CharacterJoint::SetProjectionAngle(float angle)
{
    m_ProjectionAngle = std::clamp(angle, 0.0f, 180.0f);
    // Stored in degrees, written in radians: 180 becomes 3.1416.
    if (m_Joint != nullptr)
        static_cast<PxD6Joint*>(m_Joint)->setProjectionAngularTolerance(Radians(m_ProjectionAngle));
}
}

void RegisterClass_CharacterJoint()
{
    RegisterInitializeClassCallback(Orlim::CharacterJoint::kClassID, &Orlim::CharacterJoint::RegisterClass, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// ConfigurableJoint


namespace Orlim
{
ORLIM_IMPLEMENT_OBJECT_CLASS(ConfigurableJoint, true)

ConfigurableJoint::ConfigurableJoint(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_ProjectionMode(0)
    , m_ProjectionDistance(0.1f)
    , m_ProjectionAngle(180)
    , m_RotationDriveMode(0)
    , m_ConfiguredInWorldSpace(false)
    , m_SwapBodies(false)
    , m_PosesSwapped(false)
    , m_TargetPosition(0, 0, 0)
    , m_TargetRotation(0, 0, 0, 1)
    , m_TargetVelocity(0, 0, 0)
    , m_TargetAngularVelocity(0, 0, 0)
    , m_SecondaryAxis(0, 1, 0)
{
    for (int& motion : m_Motions)
        motion = kFree;
}

// The sequence is the stored layout. After the shared first group come the axis and the six
// motions, which are the same in both versions; only the limits differ by version.
template<class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferFirstGroup(transfer, true);
    transfer.SetVersion(2);
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
        static const char* const kMotionNames[] = { "m_XMotion", "m_YMotion", "m_ZMotion", "m_AngularXMotion", "m_AngularYMotion", "m_AngularZMotion" };
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(m_Motions[i], kMotionNames[i]);
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // The one linear limit has no partner to share a spring with, so its own spring and
            // damper move to the separate record unchanged.
            SoftJointLimitVersion1 linear;
            transfer.Transfer(linear, "m_LinearLimit");
            m_LinearLimitSpring = SoftJointLimitSpring { linear.spring, linear.damper };
            m_LinearLimit = SoftJointLimit { linear.limit, linear.bounciness, 0 };
            ReadVersion1Pair(transfer, "m_LowAngularXLimit", "m_HighAngularXLimit", m_AngularXLimitSpring, m_LowAngularXLimit, m_HighAngularXLimit);
            ReadVersion1Pair(transfer, "m_AngularYLimit", "m_AngularZLimit", m_AngularYZLimitSpring, m_AngularYLimit, m_AngularZLimit);
        }
        else
        {
            transfer.Transfer(m_LinearLimitSpring, "m_LinearLimitSpring");
            transfer.Transfer(m_LinearLimit, "m_LinearLimit");
            transfer.Transfer(m_AngularXLimitSpring, "m_AngularXLimitSpring");
            transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
            transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
            transfer.Transfer(m_AngularYZLimitSpring, "m_AngularYZLimitSpring");
            transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
            transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
        }
        transfer.Transfer(m_TargetPosition, "m_TargetPosition");
        transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
        transfer.Transfer(m_XDrive, "m_XDrive");
        transfer.Transfer(m_YDrive, "m_YDrive");
        transfer.Transfer(m_ZDrive, "m_ZDrive");
        transfer.Transfer(m_TargetRotation, "m_TargetRotation");
        transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
        transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
        transfer.Transfer(m_AngularXDrive, "m_AngularXDrive");
        transfer.Transfer(m_AngularYZDrive, "m_AngularYZDrive");
        transfer.Transfer(m_SlerpDrive, "m_SlerpDrive");
        transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
        transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
        transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
        transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
        transfer.Transfer(m_SwapBodies, "m_SwapBodies");
        transfer.Align();
    }
    TransferSecondGroup(transfer);
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ConfigurableJoint)

const JointDrive& ConfigurableJoint::GetDrive(int index) const
{
    // The numbering must match the pointer table in SetDrive. An index outside 0 to 5 reads the
    // slerp drive here, whereas SetDrive ignores it.
    switch (index)
    {
        case 0: return m_XDrive;
        case 1: return m_YDrive;
        case 2: return m_ZDrive;
        case 3: return m_AngularXDrive;
        case 4: return m_AngularYZDrive;
        default: return m_SlerpDrive;
    }
}

void ConfigurableJoint::Reset()
{
    Super::Reset();
    m_SecondaryAxis = Vector3f(0, 1, 0);
    for (int& motion : m_Motions)
        motion = kFree;
    m_LinearLimitSpring = m_AngularXLimitSpring = m_AngularYZLimitSpring = SoftJointLimitSpring();
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    m_XDrive = m_YDrive = m_ZDrive = m_AngularXDrive = m_AngularYZDrive = m_SlerpDrive = JointDrive();
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f::zero;
    m_TargetRotation = Quaternionf(0, 0, 0, 1);
    m_RotationDriveMode = 0;
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
}

// Puts stored limits into the ranges the joint understands. Low and high X trade only their limit
// values, so low 50 with high -10 becomes -10 to 50, while bounciness and contact distance stay
// put.
void ConfigurableJoint::ClampLimits()
{
    m_LinearLimit.limit = std::max(0.0f, m_LinearLimit.limit);
    m_LowAngularXLimit.limit = std::clamp(m_LowAngularXLimit.limit, -180.0f, 180.0f);
    m_HighAngularXLimit.limit = std::clamp(m_HighAngularXLimit.limit, -180.0f, 180.0f);
    if (m_LowAngularXLimit.limit > m_HighAngularXLimit.limit)
        std::swap(m_LowAngularXLimit.limit, m_HighAngularXLimit.limit);
    m_AngularYLimit.limit = std::clamp(m_AngularYLimit.limit, 0.0f, 180.0f);
    m_AngularZLimit.limit = std::clamp(m_AngularZLimit.limit, 0.0f, 180.0f);
}

void ConfigurableJoint::CheckConsistency()
{
    Super::CheckConsistency();
    ClampLimits();
}

void ConfigurableJoint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = TransformOf(*this);
    Vector3f a = m_Axis;
    if (SqrMagnitude(a) < 0.00001f)
        a = Vector3f(1, 0, 0);
    Vector3f n = m_SecondaryAxis;
    OrthoNormalize(&a, &n);
    anchor = transform.TransformPoint(m_Anchor);
    // In world-space mode the axes are taken as world directions and do not turn with the object.
    // The anchor above stays local either way.
    axis = m_ConfiguredInWorldSpace ? a : transform.TransformDirection(a);
    normal = m_ConfiguredInWorldSpace ? n : transform.TransformDirection(n);
}

// Writes the complete type-specific state to the D6 joint. The small setters for motions and
// drives call it too, because the final motion of an axis depends on the motion and its limit
// together. It repeats the clamps of ClampLimits, since setters can bring it here without
// CheckConsistency.
void ConfigurableJoint::SetupD6()
{
    if (m_Joint == nullptr)
        return;
    PxD6Joint& d6 = *static_cast<PxD6Joint*>(m_Joint);
    // Plain cast: the stored motion numbers must equal the kit's enum values.
    const auto motion = [](int value) { return static_cast<PxD6Motion::Enum>(value); };
    d6.setMotion(PxD6Axis::eX, motion(m_Motions[0]));
    d6.setMotion(PxD6Axis::eY, motion(m_Motions[1]));
    d6.setMotion(PxD6Axis::eZ, motion(m_Motions[2]));
    // Angular X is the twist about the frame's X axis, while Y and Z are the two swings, hence
    // indices 4 and 5 before 3.
    d6.setMotion(PxD6Axis::eSWING1, motion(m_Motions[4]));
    d6.setMotion(PxD6Axis::eSWING2, motion(m_Motions[5]));
    d6.setMotion(PxD6Axis::eTWIST, motion(m_Motions[3]));

    m_LinearLimit.limit = std::max(0.0f, m_LinearLimit.limit);
    static const PxD6Axis::Enum kLinear[] = { PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ };
    for (int i = 0; i < 3; ++i)
    {
        // Limited to a distance of zero means no movement, so the axis is locked. Free axes are
        // not affected by a zero limit.
        if (m_LinearLimit.limit == 0 && m_Motions[i] == kLimited)
            d6.setMotion(kLinear[i], PxD6Motion::eLOCKED);
    }
    // One linear limit serves all three axes. It is written only for a distance above zero, as the
    // kit does not accept an empty extent.
    if (m_LinearLimit.limit != 0)
    {
        PxJointLinearLimit linear(m_LinearLimit.limit);
        linear.restitution = m_LinearLimit.bounciness;
        linear.bounceThreshold = 0;
        linear.stiffness = m_LinearLimitSpring.spring;
        linear.damping = m_LinearLimitSpring.damper;
        // With no bounce and no given distance, the candidate of 0.01 becomes 0.2.
        linear.contactDistance = ContactDistance(m_LinearLimit.bounciness, m_LinearLimit.contactDistance > 0 ? m_LinearLimit.contactDistance : 0.01f);
        d6.setLinearLimit(linear);
    }

    m_AngularYLimit.limit = std::clamp(m_AngularYLimit.limit, 0.0f, 180.0f);
    m_AngularZLimit.limit = std::clamp(m_AngularZLimit.limit, 0.0f, 180.0f);
    // Cone angles are held between 3 and 177 degrees for the kit; a limit of 0 is sent as 3 and
    // turned into a lock below.
    PxJointLimitCone cone(Radians(std::clamp(m_AngularYLimit.limit, 3.0f, 177.0f)), Radians(std::clamp(m_AngularZLimit.limit, 3.0f, 177.0f)));
    // The cone has one restitution and one contact distance for both swings, and the Y limit
    // supplies them.
    cone.restitution = m_AngularYLimit.bounciness;
    cone.bounceThreshold = 0.5f;
    cone.stiffness = m_AngularYZLimitSpring.spring;
    cone.damping = m_AngularYZLimitSpring.damper;
    const float coneCandidate = m_AngularYLimit.contactDistance > 0 ? Radians(m_AngularYLimit.contactDistance) : std::min(0.1f, 0.49f * std::min(cone.yAngle, cone.zAngle));
    cone.contactDistance = ContactDistance(cone.restitution, coneCandidate);
    d6.setSwingLimit(cone);
    // The lock must follow the motions written at the top, which would otherwise set the axis back
    // to limited.
    if (m_AngularYLimit.limit == 0 && m_Motions[4] == kLimited)
        d6.setMotion(PxD6Axis::eSWING1, PxD6Motion::eLOCKED);
    if (m_AngularZLimit.limit == 0 && m_Motions[5] == kLimited)
        d6.setMotion(PxD6Axis::eSWING2, PxD6Motion::eLOCKED);

    m_LowAngularXLimit.limit = std::clamp(m_LowAngularXLimit.limit, -180.0f, 180.0f);
    m_HighAngularXLimit.limit = std::clamp(m_HighAngularXLimit.limit, -180.0f, 180.0f);
    if (m_LowAngularXLimit.limit > m_HighAngularXLimit.limit)
        std::swap(m_LowAngularXLimit.limit, m_HighAngularXLimit.limit);
    // Full limits of -180 and 180 are written as -177 and 177 degrees, a range of 6.178 radians.
    PxJointAngularLimitPair twist(Radians(std::max(m_LowAngularXLimit.limit, -177.0f)), Radians(std::min(m_HighAngularXLimit.limit, 177.0f)));
    twist.restitution = m_LowAngularXLimit.bounciness;
    twist.bounceThreshold = 0.5f;
    twist.stiffness = m_AngularXLimitSpring.spring;
    twist.damping = m_AngularXLimitSpring.damper;
    const float range = twist.upper - twist.lower;
    // A given contact distance may not exceed the range. Both this and the restitution come from
    // the low X limit.
    const float twistCandidate = m_LowAngularXLimit.contactDistance > 0 ? std::min(range, Radians(m_LowAngularXLimit.contactDistance)) : std::min(0.1f, 0.49f * range);
    twist.contactDistance = ContactDistance(twist.restitution, twistCandidate);
    d6.setTwistLimit(twist);
    if (m_LowAngularXLimit.limit == m_HighAngularXLimit.limit && m_Motions[3] == kLimited)
        d6.setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);

    // Mode bit 1 switches the spring on and bit 2 the damper: mode 1 drives with the spring alone,
    // mode 3 with both, and mode 0 with neither.
    const auto drive = [](const JointDrive& d) {
        return PxD6JointDrive((d.mode & 1) != 0 ? d.positionSpring : 0.0f, (d.mode & 2) != 0 ? d.positionDamper : 0.0f, d.maximumForce, false);
    };
    d6.setDrive(PxD6Drive::eX, drive(m_XDrive));
    d6.setDrive(PxD6Drive::eY, drive(m_YDrive));
    d6.setDrive(PxD6Drive::eZ, drive(m_ZDrive));
    // Rotation is driven either as separate twist and swing or as a single slerp; the mode picks
    // which drives are written.
    if (m_RotationDriveMode == 0)
    {
        d6.setDrive(PxD6Drive::eTWIST, drive(m_AngularXDrive));
        d6.setDrive(PxD6Drive::eSWING, drive(m_AngularYZDrive));
    }
    else
    {
        d6.setDrive(PxD6Drive::eSLERP, drive(m_SlerpDrive));
    }
    d6.setDrivePosition(PxTransform(ToPx(m_TargetPosition), PxQuat(m_TargetRotation.x, m_TargetRotation.y, m_TargetRotation.z, m_TargetRotation.w)));
    d6.setDriveVelocity(ToPx(m_TargetVelocity), ToPx(m_TargetAngularVelocity));
    d6.setProjectionLinearTolerance(m_ProjectionDistance);
    d6.setProjectionAngularTolerance(Radians(m_ProjectionAngle));
    // Only mode 1 turns projection on; the tolerances above are written in any mode.
    d6.setConstraintFlag(PxConstraintFlag::ePROJECTION, m_ProjectionMode == 1);
}

// Reuses a live solver joint and rewrites its settings. Whether a new one is made has to be noted
// first, because m_Joint is set afterwards in both cases; a new joint cannot have exchanged frames
// yet.
void ConfigurableJoint::Create()
{
    const bool made = m_Joint == nullptr;
    if (!MakeSolverJointIfNeeded(&PxD6JointCreate))
        return;
    if (made)
        m_PosesSwapped = false;
    SetupD6();
    FinalizeCreateD6();
}

// Wraps FinalizeCreate for the case of swapped bodies. SetupAxes writes the own body's frame to
// slot 0 even when that body sits in slot 1, so freshly derived frames must trade places.
// m_PosesSwapped records that this was done, since a second exchange on a later Create would put
// them back wrongly.
void ConfigurableJoint::FinalizeCreateD6()
{
    PxRigidActor* before[2];
    m_Joint->getActors(before[0], before[1]);
    // FinalizeCreate sets this flag, so its earlier value is kept to tell whether frames were
    // derived in the call.
    const bool derivedBefore = m_DidSetupAxes;
    FinalizeCreate(m_SwapBodies);
    PxRigidActor* after[2];
    m_Joint->getActors(after[0], after[1]);
    // Frames derived afresh belong to the unswapped roles: exchanged once, then kept.
    if (!derivedBefore || before[0] != after[0] || before[1] != after[1])
        m_PosesSwapped = false;
    // Example with swapping on: the actors go from own and connected to connected and own, frames
    // are derived and then exchanged here. On the next Create nothing has changed, the flag is
    // still true and the frames stay.
    if (m_SwapBodies && !m_PosesSwapped)
    {
        const PxTransform first = m_Joint->getLocalPose(PxJointActorIndex::eACTOR0);
        const PxTransform second = m_Joint->getLocalPose(PxJointActorIndex::eACTOR1);
        m_Joint->setLocalPose(PxJointActorIndex::eACTOR0, second);
        m_Joint->setLocalPose(PxJointActorIndex::eACTOR1, first);
        m_PosesSwapped = true;
    }
}

void ConfigurableJoint::SetMotion(int axis, int motion)
{
    // Indices 0 to 2 are linear X, Y and Z, and 3 to 5 angular X, Y and Z; others are ignored.
    if (axis < 0 || axis >= 6)
        return;
    m_Motions[axis] = motion;
    SetupD6();
}

void ConfigurableJoint::SetDrive(int index, const JointDrive& drive)
{
    // Same order as GetDrive.
    JointDrive* drives[] = { &m_XDrive, &m_YDrive, &m_ZDrive, &m_AngularXDrive, &m_AngularYZDrive, &m_SlerpDrive };
    if (index < 0 || index >= 6)
        return;
    *drives[index] = drive;
    SetupD6();
}

void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    m_TargetPosition = position;
    if (m_Joint == nullptr)
        return;
    PxD6Joint& d6 = *static_cast<PxD6Joint*>(m_Joint);
    // The kit takes the target position and rotation as one pose, so the present pose is read and
    // only its position replaced. SetTargetRotation does the reverse.
    PxTransform pose = d6.getDrivePosition();
    pose.p = ToPx(position);
    d6.setDrivePosition(pose);
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    m_TargetRotation = rotation;
    if (m_Joint == nullptr)
        return;
    PxD6Joint& d6 = *static_cast<PxD6Joint*>(m_Joint);
    PxTransform pose = d6.getDrivePosition();
    pose.q = PxQuat(rotation.x, rotation.y, rotation.z, rotation.w);
    d6.setDrivePosition(pose);
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    m_TargetVelocity = velocity;
    if (m_Joint == nullptr)
        return;
    PxVec3 linear, angular;
    // Linear and angular targets are set in one call; reading them first keeps the angular one.
    // SetTargetAngularVelocity keeps the linear one in the same way.
    static_cast<PxD6Joint*>(m_Joint)->getDriveVelocity(linear, angular);
    static_cast<PxD6Joint*>(m_Joint)->setDriveVelocity(ToPx(velocity), angular);
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    m_TargetAngularVelocity = velocity;
    if (m_Joint == nullptr)
        return;
    PxVec3 linear, angular;
    static_cast<PxD6Joint*>(m_Joint)->getDriveVelocity(linear, angular);
    static_cast<PxD6Joint*>(m_Joint)->setDriveVelocity(linear, ToPx(velocity));
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    // An inactive object keeps the axis for its next Create, which derives the frames from it.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && m_Joint != nullptr)
        SetupAxes(kChangeOrientations);
}
}

void RegisterClass_ConfigurableJoint()
{
    // Unlike the other joints here, this class also registers callbacks for class-wide setup and
    // cleanup.
    RegisterInitializeClassCallback(Orlim::ConfigurableJoint::kClassID, &Orlim::ConfigurableJoint::RegisterClass, &Orlim::ConfigurableJoint::InitializeClass,
                                    &Orlim::ConfigurableJoint::CleanupClass, nullptr);
}
