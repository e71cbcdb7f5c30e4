/*
 * Turns stored settings into a Box2D body and keeps the two matched while the body lives. Create
 * builds the body from the settings and the transform, the setters clamp and store a value before
 * pushing it to the body if there is one, and Cleanup takes everything apart in reverse. Mass goes
 * through ResetMassData, which must run again after Box2D has recomputed it from the fixtures.
 * Position freezes are hidden joints anchored at the body's pose, so UpdateConstraints has to
 * follow each teleport. TransformChanged is the way in for outside moves and uses the shared
 * movement state to tell them from poses the manager wrote.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"
#include <algorithm>
#include <cmath>
#include <box2d/box2d.h>
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DMath.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Rigidbody2D, true)

using Orlim::GameObject;

namespace
{
const float kMinimumMass = 0.0001f;
const float kMaximumValue = 1000000.0f;
// In world units per axis; smaller differences from the last written pose count as the manager's
// own write, not as a move.
const float kTeleportTolerance = 0.0001f;

// The collider of a fixture counts for the mass unless it is a trigger.
bool CountsForMass(const b2Fixture* fixture)
{
    // A fixture without density adds neither mass nor inertia, so the collider lookup can be
    // skipped.
    if (fixture->GetDensity() == 0.0f)
        return false;
    const Collider2D* collider = Collider2D::FromFixture(fixture);
    // A fixture that leads to no collider still counts; only a known trigger is left out.
    return collider == nullptr || !collider->GetIsTrigger();
}

// Ties the body to the ground with a wheel joint whose axis is the direction that stays free, so
// freezing X passes (0, 1) and freezing Y passes (1, 0). A wheel joint leaves rotation alone,
// which is why rotation is frozen separately. The anchor is the body's position at this moment:
// after a teleport the old joint would pull the body back. Returns null when there is no ground
// body.
b2Joint* CreateFreezeJoint(b2World& world, b2Body& body, const b2Vec2& axis)
{
    b2Body* ground = GetPhysicsGroundBody2D();
    if (ground == nullptr)
        return nullptr;
    b2WheelJointDef definition;
    definition.Initialize(ground, &body, body.GetPosition(), axis);
    // Box2D switches off contacts between two jointed bodies by default; a frozen body must still
    // collide with fixtures on the ground body.
    definition.collideConnected = true;
    definition.enableMotor = false;
    definition.maxMotorTorque = 0.0f;
    definition.motorSpeed = 0.0f;
    // No spring: the body moves freely along the axis and not at all across it.
    definition.stiffness = 0.0f;
    definition.damping = 0.0f;
    return world.CreateJoint(&definition);
}

// The joint components attached to a body, gathered first: rebuilding them edits the edge list.
void CollectJoints(const b2Body* body, dynamic_array<Joint2D*>& joints)
{
    for (const b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
        if (Joint2D* joint = Joint2D::FromJoint(edge->joint))
            joints.push_back(joint);
}

// The message's integer is the mask of kChange bits that TransformChanged tests.
void TransformChangedHandler(Object* receiver, int, MessageData& data)
{
    static_cast<Rigidbody2D*>(receiver)->TransformChanged(data.GetInt());
}

void AnimatorMoveBuiltinHandler(Object* receiver, int, MessageData& data)
{
    if (RootMotionData* motion = data.GetDataPointer<RootMotionData>())
        static_cast<Rigidbody2D*>(receiver)->ApplyRootMotionBuiltin(*motion);
}
}

// The poses here are placeholders. They mean nothing until SetInterpolationState has copied the
// current pose to the previous one and set m_InterpolationValid.
RigidbodyMovementState2D::RigidbodyMovementState2D(Rigidbody2D* rigidbody)
    : m_InterpolationNode(this)
    , m_Rigidbody(rigidbody)
    , m_PreviousPosition(Vector3f::zero)
    , m_PreviousRotation(Quaternionf::identity())
    , m_WrittenPosition(Vector3f::zero)
    , m_WrittenRotation(Quaternionf::identity())
    , m_CurrentPosition(Vector3f::zero)
    , m_CurrentRotation(Quaternionf::identity())
    , m_SavedVelocity(Vector2f::zero)
    , m_SavedAngularVelocity(0.0f)
    , m_IsWritingTransform(false)
    , m_InterpolationValid(false)
    , m_LinearMovePending(false)
    , m_AngularMovePending(false)
    , m_VelocitySetDuringMove(false)
{
}

// The defaults of the serialized settings are repeated in Reset, so a change to one belongs in
// both places. No solver body exists until Create runs.
Rigidbody2D::Rigidbody2D(MemLabelId label, ObjectCreationMode mode)
    : Orlim::Component(label, mode)
    , m_Mass(1.0f)
    , m_LinearDrag(0.0f)
    , m_AngularDrag(0.05f)
    , m_GravityScale(1.0f)
    , m_IsKinematic(false)
    , m_Constraints(0)
    , m_Interpolate(kRigidbodyInterpolationNone)
    , m_SleepingMode(kRigidbodySleepStartAwake)
    , m_CollisionDetection(kCollisionDetectionDiscrete)
    , m_HasCustomCenterOfMass(false)
    , m_HasCustomInertia(false)
    , m_CustomCenterOfMass(Vector2f::zero)
    , m_CustomInertia(1.0f)
    , m_Body(nullptr)
    , m_FreezeXJoint(nullptr)
    , m_FreezeYJoint(nullptr)
    , m_DepthNode(this)
    , m_MovementState(this)
{
}

Rigidbody2D::~Rigidbody2D()
{
}

// Touches only the stored settings. A live body keeps its old values until they are pushed to it,
// as ApplyBodySettingsAfterLoad does, and the custom centre of mass and inertia stay as they are.
void Rigidbody2D::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_IsKinematic = false;
    m_Constraints = 0;
    m_Interpolate = kRigidbodyInterpolationNone;
    m_SleepingMode = kRigidbodySleepStartAwake;
    m_CollisionDetection = kCollisionDetectionDiscrete;
}

template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below are plain values without object references, so a remapping pass has nothing
    // to do after the base class.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // The order and names of these calls are the stored format. The custom centre of mass and
    // inertia are not in it, so they last only as long as the component in memory.
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    // Four one-byte values come before this; the padding keeps the 32-bit constraints on their
    // boundary.
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        // Version 1 kept frozen rotation as a bool of its own. It is folded into the mask without
        // touching the position bits: a mask of 3 with the bool set becomes 7, and a mask of 7
        // with it clear becomes 3.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            bool fixedAngle = false;
            transfer.Transfer(fixedAngle, "m_FixedAngle");
            m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
        }
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Rigidbody2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Rigidbody2D)

void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Mass = ClampPhysicsValue(m_Mass, kMinimumMass, kMaximumValue);
    m_LinearDrag = ClampPhysicsValue(m_LinearDrag, 0.0f, kMaximumValue);
    m_AngularDrag = ClampPhysicsValue(m_AngularDrag, 0.0f, kMaximumValue);
    m_GravityScale = ClampPhysicsValue(m_GravityScale, -kMaximumValue, kMaximumValue);
    // The modes are unsigned bytes, so the upper bound is the only one to test; a value beyond the
    // last enumerator falls back to the default.
    if (m_Interpolate > kRigidbodyInterpolationExtrapolate)
        m_Interpolate = kRigidbodyInterpolationNone;
    if (m_SleepingMode > kRigidbodySleepStartAsleep)
        m_SleepingMode = kRigidbodySleepStartAwake;
    if (m_CollisionDetection > kCollisionDetectionContinuous)
        m_CollisionDetection = kCollisionDetectionDiscrete;
}

bool Rigidbody2D::IsSimulated() const
{
    return m_Body != nullptr && m_Body->IsEnabled();
}

// ---------------------------------------------------------------------------
// Body lifetime

void Rigidbody2D::Create()
{
    b2World* world = GetPhysicsWorld2D();
    // A second call is harmless and keeps the existing body. Without a world the component simply
    // stays without one.
    if (m_Body != nullptr || world == nullptr)
        return;

    b2BodyDef definition;
    definition.type = m_IsKinematic ? b2_kinematicBody : b2_dynamicBody;
    definition.linearDamping = m_LinearDrag;
    definition.angularDamping = m_AngularDrag;
    definition.allowSleep = m_SleepingMode != kRigidbodySleepNeverSleep;
    // Starting asleep takes effect only here; SetSleepMode on a live body changes whether it may
    // sleep but does not put it to sleep.
    definition.awake = m_SleepingMode != kRigidbodySleepStartAsleep;
    definition.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    definition.bullet = m_CollisionDetection == kCollisionDetectionContinuous;
    definition.enabled = true;
    // Leads from the solver body back to this component.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(this);
    definition.gravityScale = m_GravityScale;

    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
    {
        Transform& transform = *QueryComponent<Transform>();
        Vector3f position;
        Quaternionf rotation;
        transform.GetPositionAndRotation(position, rotation);
        const float angle = ZAngleOfRotation(rotation);
        // The solver asserts on poses that are not numbers; such a body starts at the origin.
        if (IsFinite(position.x) && IsFinite(position.y) && IsFinite(angle))
        {
            definition.position.Set(position.x, position.y);
            definition.angle = angle;
        }
        // TransformChanged compares later positions with this one to recognise the manager's
        // interpolated writes.
        m_MovementState.m_WrittenPosition = position;
        m_MovementState.m_WrittenRotation = rotation;
    }

    m_Body = world->CreateBody(&definition);
    // The new body has no fixtures yet, so this gives it the stored mass, and an inertia of 1
    // unless rotation is frozen or a custom inertia is set.
    ResetMassData();
    m_MovementState.m_InterpolationValid = false;
    // The definition already carried the rotation freeze, so what remains is to build the position
    // joints at the starting pose.
    UpdateConstraints(false);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->AddRigidbodyUpdates(this);
}

void Rigidbody2D::Cleanup(Orlim::DeactivateOperation operation)
{
    if (m_Body == nullptr)
        return;

    if (m_Body->GetFixtureList() != nullptr)
    {
        // The colliders are copied out first, because rebuilding or cleaning them may edit the
        // fixture list that would otherwise be walked here.
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        GetAttachedColliders(colliders);
        GameObject* gameObject = GetGameObjectPtr();
        // True when just this component goes away: the colliders live on and are rebuilt. If the
        // whole object is going or inactive, they are only cleaned up.
        const bool staysActive = gameObject != nullptr && gameObject->IsActive() && !gameObject->IsDestroying();
        for (Collider2D* collider : colliders)
        {
            if (staysActive)
                collider->RecreateCollider(false, this);
            else
                collider->Cleanup(false);
        }
    }
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->DestroyRigidbodyCollisions(this);
    // DestroyBody would free the attached joints by itself and leave the two freeze pointers
    // dangling, so they are destroyed and cleared while the body still exists.
    UpdateConstraints(true);
    {
        dynamic_array<Joint2D*> joints(kMemTempAlloc);
        CollectJoints(m_Body, joints);
        const bool willDestroy = operation == Orlim::kWillDestroySingleComponentDeactivate || operation == Orlim::kWillDestroyGameObjectDeactivate;
        for (Joint2D* joint : joints)
            joint->Cleanup(willDestroy);
    }

    // The member is cleared before the body is destroyed, so code reached from DestroyBody, such
    // as contact callbacks, finds no half-destroyed body here.
    b2Body* body = m_Body;
    m_Body = nullptr;
    if (b2World* world = GetPhysicsWorld2D())
        world->DestroyBody(body);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->RemoveRigidbodyUpdates(this);
}

void Rigidbody2D::Deactivate(Orlim::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Cleanup(operation);
}

void Rigidbody2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive() && m_Body == nullptr)
        Create();
    // Settings loaded into a component that may already have a body have to be pushed to it; a
    // body freshly built by Create has them from its definition.
    if ((mode & 1) == 0 && (mode & kInstantiateOrCreateFromCodeAwakeFromLoad) == 0)
        ApplyBodySettingsAfterLoad();
    // Colliders may have been set up before this body existed, so they are rebuilt to give them
    // the chance to attach to it.
    if ((mode & kInstantiateOrCreateFromCodeAwakeFromLoad) != 0)
        InformCollidersOfNewBody();
}

void Rigidbody2D::ApplyBodySettingsAfterLoad()
{
    // Each setter copes with a missing body. The mass is set first, but a change of type in
    // SetIsKinematic applies it again, so the order of these two does no harm.
    SetMass(m_Mass);
    SetDrag(m_LinearDrag);
    SetAngularDrag(m_AngularDrag);
    SetGravityScale(m_GravityScale);
    SetIsKinematic(m_IsKinematic);
    m_MovementState.m_InterpolationValid = false;
    SetCollisionDetectionMode(GetCollisionDetectionMode());
    SetSleepMode(GetSleepMode());
    // SetConstraints would return early here, since the loaded mask already equals the stored one;
    // the joints are therefore rebuilt directly.
    UpdateConstraints(false);
}

void Rigidbody2D::InformCollidersOfNewBody()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    std::vector<Orlim::Component*> colliders;
    // Children are searched as well, because FindRigidbody climbs the parents and a child's
    // collider can belong to this body.
    GetComponentsInChildren(*gameObject, false, Collider2D::GetClassIDStatic(), colliders);
    for (Orlim::Component* component : colliders)
    {
        Collider2D* collider = static_cast<Collider2D*>(component);
        if (collider->GetEnabled())
            collider->RecreateCollider(false, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Mass data

void Rigidbody2D::ResetMassData()
{
    // Box2D ignores mass data for static and kinematic bodies.
    if (m_Body == nullptr || m_Body->GetType() != b2_dynamicBody)
        return;

    // The fixtures decide how the mass is spread, m_Mass how much there is. Take fixture masses 1
    // at (0, 0) and 3 at (4, 0) with inertias 0.2 and 48.6 about the body origin: the centre is 12
    // / 4 = 3 and the centred inertia 48.8 - 4 * 9 = 12.8. With m_Mass 2 it scales to 6.4, and 6.4
    // + 2 * 9 = 24.4 goes to the solver.
    float summedMass = 0.0f, summedInertia = 0.0f;
    b2Vec2 center(0.0f, 0.0f);
    for (const b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        if (!CountsForMass(fixture))
            continue;
        b2MassData shapeMass;
        fixture->GetMassData(&shapeMass);
        summedMass += shapeMass.mass;
        center += shapeMass.mass * shapeMass.center;
        summedInertia += shapeMass.I;
    }
    // If nothing counts, for example with only triggers attached, the centre stays at the body
    // origin and the sum of 1 avoids a division by zero.
    if (summedMass > 0.0f)
        center *= 1.0f / summedMass;
    else
        summedMass = 1.0f;

    b2MassData massData;
    massData.mass = m_Mass;
    if ((m_Constraints & kFreezeRotation) != 0)
        massData.I = 0.0f;
    else if (summedInertia > 0.0f)
    {
        // Box2D reports each fixture's inertia about the body origin. The parallel axis theorem
        // moves the sum to the common centre, where it can be scaled by mass.
        const float centred = summedInertia - summedMass * b2Dot(center, center);
        massData.I = m_HasCustomInertia ? m_CustomInertia : centred * (m_Mass / summedMass);
    }
    else
        massData.I = m_HasCustomInertia ? m_CustomInertia : 1.0f;
    // Replaces the centre only after the centred inertia was worked out, since that step needs the
    // fixtures' real centre.
    if (m_HasCustomCenterOfMass)
        center.Set(m_CustomCenterOfMass.x, m_CustomCenterOfMass.y);
    massData.center = center;

    // Box2D takes the inertia about the body origin and asserts that the centred part stays positive.
    if (massData.I > 0.0f)
    {
        // Far from the origin the shift can swallow the inertia in float precision. With mass 1,
        // centre (10000, 0) and inertia 1, the shift is 100000000 and adding 1 does not change it,
        // so the difference is 0. Such a body gets inertia 0, which Box2D treats as not turning
        // under torque, instead of failing its assert.
        const float shift = massData.mass * b2Dot(center, center);
        const float aboutOrigin = massData.I + shift;
        massData.I = (IsFinite(aboutOrigin) && aboutOrigin - shift > 0.0f) ? aboutOrigin : 0.0f;
    }
    m_Body->SetMassData(&massData);
}

// ---------------------------------------------------------------------------
// Constraints

void Rigidbody2D::UpdateConstraints(bool onlyDestroy)
{
    if (m_Body == nullptr)
        return;
    // Runs even when only destroying; the mask alone decides the rotation flag.
    const bool fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    if (m_Body->IsFixedRotation() != fixedRotation)
    {
        // Box2D recomputes the mass from the fixtures here; the component's rule wins again.
        m_Body->SetFixedRotation(fixedRotation);
        ResetMassData();
    }

    b2World* world = GetPhysicsWorld2D();
    // The joints are rebuilt even if the mask is unchanged, because callers that have just moved
    // the body need the anchors at its new position. Without a world the pointers are merely
    // dropped.
    if (m_FreezeXJoint != nullptr && world != nullptr)
        world->DestroyJoint(m_FreezeXJoint);
    if (m_FreezeYJoint != nullptr && world != nullptr)
        world->DestroyJoint(m_FreezeYJoint);
    m_FreezeXJoint = m_FreezeYJoint = nullptr;
    if (onlyDestroy || world == nullptr)
        return;
    if ((m_Constraints & kFreezePositionX) != 0)
        m_FreezeXJoint = CreateFreezeJoint(*world, *m_Body, b2Vec2(0.0f, 1.0f));
    if ((m_Constraints & kFreezePositionY) != 0)
        m_FreezeYJoint = CreateFreezeJoint(*world, *m_Body, b2Vec2(1.0f, 0.0f));
}

void Rigidbody2D::CorrectBodyState()
{
    if (m_Body == nullptr)
        return;
    // The pose is reset before the joints, which take their anchors from it.
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    m_Body->SetAngularVelocity(0.0f);
    UpdateConstraints(false);
    RecreateJoints();
}

void Rigidbody2D::RecreateJoints()
{
    if (m_Body == nullptr)
        return;
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    CollectJoints(m_Body, joints);
    const bool forgetState = !IsWorldPlaying();
    for (Joint2D* joint : joints)
        joint->ReCreate(forgetState);
}

// ---------------------------------------------------------------------------
// Transform changes

void Rigidbody2D::TransformChanged(int mask)
{
    if (m_Body == nullptr)
        return;
    Physics2DManager* manager = GetPhysicsManager2D();
    // Messages are off while the manager writes simulated poses back. A change arriving then is
    // ignored if this body's own transform is being written or the body is awake and dynamic; a
    // sleeping or kinematic body still follows, for example when its parent moves.
    const bool messagesEnabled = manager == nullptr || manager->IsTransformMessageEnabled();
    if (!messagesEnabled)
    {
        if (m_MovementState.m_IsWritingTransform)
            return;
        // Its pose is about to be written back by the manager.
        if (m_Body->GetType() == b2_dynamicBody && m_Body->IsAwake())
            return;
    }
    // A new parent can change the depth in the hierarchy, so the body is registered again.
    if ((mask & kChangeParent) != 0 && manager != nullptr)
        manager->AddRigidbodyUpdates(this);

    Transform& transform = *QueryComponent<Transform>();
    const bool positionBit = (mask & kChangePosition) != 0;
    const bool rotationBit = (mask & kChangeRotation) != 0;
    bool moveCounts = positionBit;
    Vector3f position;
    Quaternionf rotation;
    if (positionBit || rotationBit)
    {
        transform.GetPositionAndRotation(position, rotation);
        if (positionBit && m_MovementState.m_InterpolationValid && m_Interpolate == kRigidbodyInterpolationInterpolate)
        {
            // The interpolated poses the manager writes must not teleport the body.
            const Vector3f& written = m_MovementState.m_WrittenPosition;
            // With a written x of 2.0, a position of 2.00005 is taken as the manager's write and
            // 2.001 as a real move. The z coordinate plays no part in 2D.
            moveCounts = std::fabs(position.x - written.x) > kTeleportTolerance || std::fabs(position.y - written.y) > kTeleportTolerance;
        }
        // Must stay below the comparison: written refers to this same field and would otherwise
        // always match.
        m_MovementState.m_WrittenPosition = position;
        m_MovementState.m_WrittenRotation = rotation;
        // Starting from the body's own pose lets a change of position keep the solver's angle, and
        // a change of rotation keep its position.
        b2Vec2 target = m_Body->GetPosition();
        float angle = m_Body->GetAngle();
        if (positionBit)
            target.Set(position.x, position.y);
        if (rotationBit)
            angle = ZAngleOfRotation(rotation);
        if ((rotationBit || moveCounts) && IsFinite(target.x) && IsFinite(target.y) && IsFinite(angle))
        {
            // A teleport does not wake a body by itself, and the freeze joints still hold the old
            // anchor; both are put right here.
            m_Body->SetTransform(target, angle);
            m_Body->SetAwake(true);
            UpdateConstraints(false);
        }
        if (messagesEnabled)
        {
            // A move from outside breaks the blend from the previous pose and cancels a scripted
            // move still waiting for its step, which would otherwise carry the body away from the
            // new place.
            if (moveCounts)
                m_MovementState.m_InterpolationValid = false;
            if (positionBit && m_MovementState.m_LinearMovePending)
                ResetLinearMoveState();
            if (rotationBit && m_MovementState.m_AngularMovePending)
                ResetAngularMoveState();
        }
    }
    // Anchors are scaled, and rest angles measured, from the transforms.
    if (positionBit || rotationBit || (mask & kChangeScale) != 0)
        RecreateJoints();
}

// ---------------------------------------------------------------------------
// Colliders

int Rigidbody2D::GetAttachedColliders(dynamic_array<Collider2D*>& colliders) const
{
    // Appends to the array without clearing it, so the return value counts only what this call
    // added.
    if (m_Body == nullptr || m_Body->GetFixtureList() == nullptr)
        return 0;
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    for (const b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        if (Collider2D* collider = Collider2D::FromFixture(fixture))
            found.push_back(collider);
    // Sorting brings the entries of a collider with several fixtures together so that unique can
    // drop the repeats. The resulting order is by address and may differ between runs.
    std::sort(found.begin(), found.end());
    Collider2D** last = std::unique(found.begin(), found.end());
    const int count = static_cast<int>(last - found.begin());
    for (Collider2D** it = found.begin(); it != last; ++it)
        colliders.push_back(*it);
    return count;
}

bool Rigidbody2D::IsTouching(Collider2D* collider) const
{
    Physics2DManager* manager = GetPhysicsManager2D();
    if (collider == nullptr || manager == nullptr)
        return false;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* own : colliders)
        if (manager->IsTouching(own, collider))
            return true;
    return false;
}

bool Rigidbody2D::IsTouchingLayers(int layerMask) const
{
    Physics2DManager* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return false;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* own : colliders)
        if (manager->IsTouchingLayers(own, layerMask))
            return true;
    return false;
}

Rigidbody2D* Rigidbody2D::FindRigidbody(const GameObject* gameObject, const Rigidbody2D* ignore)
{
    if (gameObject == nullptr)
        return nullptr;
    // The search starts at the object itself and goes up to the root. A body on an inactive object
    // or the ignored one does not end it: the next one above can still be found.
    const Transform* transform = gameObject->QueryComponent<Transform>();
    for (; transform != nullptr; transform = transform->GetParent())
    {
        const GameObject* owner = transform->GetGameObjectPtr();
        Rigidbody2D* body = owner != nullptr ? owner->QueryComponent<Rigidbody2D>() : nullptr;
        if (body != nullptr && body != ignore && owner->IsActive())
            return body;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Settings

void Rigidbody2D::SetMass(float mass)
{
    m_Mass = ClampPhysicsValue(mass, kMinimumMass, kMaximumValue);
    ResetMassData();
}

void Rigidbody2D::SetDrag(float drag)
{
    m_LinearDrag = ClampPhysicsValue(drag, 0.0f, kMaximumValue);
    // While a scripted move is pending only the stored value changes, and the body keeps the
    // damping it has for the move. The angular drag and gravity scale setters follow the same
    // rule.
    if (m_Body != nullptr && !m_MovementState.m_LinearMovePending)
        m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampPhysicsValue(drag, 0.0f, kMaximumValue);
    if (m_Body != nullptr && !m_MovementState.m_AngularMovePending)
        m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = ClampPhysicsValue(scale, -kMaximumValue, kMaximumValue);
    if (m_Body == nullptr || m_MovementState.m_LinearMovePending)
        return;
    m_Body->SetGravityScale(m_GravityScale);
    // A sleeping body would not notice the new gravity. With a scale of 0 there is nothing to wake
    // it for.
    if (m_GravityScale != 0.0f)
        m_Body->SetAwake(true);
}

void Rigidbody2D::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Body != nullptr)
        SetBodyKinematic(kinematic);
}

void Rigidbody2D::SetBodyKinematic(bool kinematic)
{
    // The caller must make sure that the body exists.
    const b2BodyType type = kinematic ? b2_kinematicBody : b2_dynamicBody;
    if (m_Body->GetType() != type)
    {
        m_Body->SetType(type);
        // SetType makes Box2D recompute the mass from the fixtures, so the component's rule has to
        // be applied again.
        ResetMassData();
    }
    m_Body->SetAwake(true);
    if (!kinematic)
        return;
    // The body's velocity is driving the move and must be left alone. Zeroing the saved velocities
    // instead lets the move finish and the body rest afterwards.
    if (m_MovementState.m_LinearMovePending || m_MovementState.m_AngularMovePending)
    {
        m_MovementState.m_SavedVelocity = Vector2f::zero;
        m_MovementState.m_VelocitySetDuringMove = m_MovementState.m_LinearMovePending;
        m_MovementState.m_SavedAngularVelocity = 0.0f;
        return;
    }
    m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    if (!m_Body->IsFixedRotation())
        m_Body->SetAngularVelocity(0.0f);
}

void Rigidbody2D::SetInterpolation(RigidbodyInterpolation2D mode)
{
    m_Interpolate = mode;
    m_MovementState.m_InterpolationValid = false;
}

void Rigidbody2D::SetCollisionDetectionMode(CollisionDetectionMode2D mode)
{
    m_CollisionDetection = mode;
    if (m_Body != nullptr)
        m_Body->SetBullet(mode == kCollisionDetectionContinuous);
}

void Rigidbody2D::SetSleepMode(RigidbodySleepMode2D mode)
{
    m_SleepingMode = mode;
    if (m_Body == nullptr)
        return;
    m_Body->SetSleepingAllowed(mode != kRigidbodySleepNeverSleep);
    if (mode == kRigidbodySleepNeverSleep)
        m_Body->SetAwake(true);
}

void Rigidbody2D::SetConstraints(int constraints)
{
    // An unchanged mask returns before the joints are destroyed and built again.
    if (constraints == m_Constraints)
        return;
    m_Constraints = constraints;
    UpdateConstraints(false);
}

void Rigidbody2D::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation));
}

void Rigidbody2D::SetCenterOfMass(const Vector2f& center)
{
    // Needs a live body, otherwise the value is dropped. Once set, the flag makes every later
    // ResetMassData use this centre, also for a body created afterwards.
    if (m_Body == nullptr || !IsFinite(center.x) || !IsFinite(center.y))
        return;
    m_CustomCenterOfMass = center;
    m_HasCustomCenterOfMass = true;
    ResetMassData();
}

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    if (m_Body == nullptr)
        return Vector2f::zero;
    const b2Vec2& center = m_Body->GetLocalCenter();
    return Vector2f(center.x, center.y);
}

Vector2f Rigidbody2D::GetWorldCenterOfMass() const
{
    if (m_Body == nullptr)
        return Vector2f::zero;
    const b2Vec2& center = m_Body->GetWorldCenter();
    return Vector2f(center.x, center.y);
}

void Rigidbody2D::SetInertia(float inertia)
{
    if (m_Body == nullptr)
        return;
    // The lower limit keeps a custom inertia above zero: 0 is stored as 0.0001, because a zero
    // inertia would stop the body from turning.
    m_CustomInertia = ClampPhysicsValue(inertia, kMinimumMass, kMaximumValue);
    m_HasCustomInertia = true;
    ResetMassData();
}

float Rigidbody2D::GetInertia() const
{
    if (m_HasCustomInertia)
        return m_CustomInertia;
    return m_Body != nullptr ? m_Body->GetInertia() : 0.0f;
}

void Rigidbody2D::SetSimulated(bool simulated)
{
    // The state lives only in the solver body. Without one the call has no effect, and a new body
    // starts enabled.
    if (m_Body != nullptr)
        m_Body->SetEnabled(simulated);
}

bool Rigidbody2D::GetSimulated() const
{
    return m_Body != nullptr && m_Body->IsEnabled();
}

void Rigidbody2D::SetSleeping(bool sleeping)
{
    if (m_Body == nullptr)
        return;
    // Box2D clears the sleep time, the velocities, the force and the torque as it puts a body to sleep.
    m_Body->SetAwake(!sleeping);
}

bool Rigidbody2D::IsSleeping() const
{
    return m_Body != nullptr && !m_Body->IsAwake();
}

void Rigidbody2D::InitializeClass()
{
    // The parameter type given here must match what the handler reads: an integer for the
    // transform mask, a root motion pointer for the animator.
    GameObject::RegisterMessageHandler(Rigidbody2D::GetClassIDStatic(), kTransformChanged, &TransformChangedHandler, kMessageParameterInt);
    GameObject::RegisterMessageHandler(Rigidbody2D::GetClassIDStatic(), kAnimatorMoveBuiltin, &AnimatorMoveBuiltinHandler, kMessageParameterRootMotion);
}

void RegisterClass_Rigidbody2D()
{
    RegisterInitializeClassCallback(Rigidbody2D::GetClassIDStatic(), &Rigidbody2D::RegisterClass, &Rigidbody2D::InitializeClass, nullptr, nullptr);
}
