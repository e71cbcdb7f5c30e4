/*
 * Ties a component's life to that of a Box2D joint. Loading, enabling and changes of settings go
 * through ReCreate, which tears down the old joint and calls the derived Create if the component
 * is live. That Create fills a definition and passes it to FinalizeCreateJoint, which adds the
 * bodies and stores the result in m_Joint. The anchored base adds two local anchor points and
 * their scaling. A null m_Joint is a normal state, so code that uses it tests it first.
 */
#include "Runtime/Physics2D/Joint2D.h"
#include <box2d/box2d.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Joint2D)
ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(AnchoredJoint2D)

using Orlim::GameObject;

namespace
{
void WakeBody(b2Body* body)
{
    // Setting the awake flag on a sleeping body also restarts its sleep timer.
    if (body != nullptr && !body->IsAwake())
        body->SetAwake(true);
}
}

Joint2D::Joint2D(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_ConnectedRigidBody()
    , m_EnableCollision(false)
    , m_Joint(nullptr)
{
}

Joint2D::~Joint2D()
{
}

void Joint2D::Reset()
{
    Super::Reset();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = false;
}

template<class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody");
        return;
    }
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Joint2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Joint2D)

Joint2D* Joint2D::FromJoint(const b2Joint* joint)
{
    // The rigid bodies' own freeze joints carry no user data.
    return reinterpret_cast<Joint2D*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}

bool Joint2D::ShouldBeLive() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() && GetEnabled();
}

void Joint2D::ReCreate(bool forgetState)
{
    // The old joint goes first, while derived classes can still save state from it. A component
    // that is not live ends up with no joint.
    Cleanup(forgetState);
    if (ShouldBeLive())
        Create();
}

void Joint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode == kDefaultAwakeFromLoad || (mode & kInstantiateOrCreateFromCodeAwakeFromLoad) != 0)
        ReCreate(false);
}

void Joint2D::AddToManager()
{
    // False keeps saved state, so a hinge switched off and on again comes back with its former
    // rest angle.
    ReCreate(false);
}

void Joint2D::RemoveFromManager()
{
    Cleanup(false);
}

void Joint2D::Deactivate(Orlim::DeactivateOperation operation)
{
    // Saved state is dropped when the component or its game object is being destroyed; other
    // deactivations keep it for the next Create.
    Cleanup(operation == Orlim::kWillDestroySingleComponentDeactivate || operation == Orlim::kWillDestroyGameObjectDeactivate);
    Super::Deactivate(operation);
}

// Repeated calls do nothing. The flag is for overrides, which save or drop their state before
// calling this.
void Joint2D::Cleanup(bool)
{
    if (m_Joint == nullptr)
        return;
    if (b2World* world = GetPhysicsWorld2D())
        world->DestroyJoint(m_Joint);
    m_Joint = nullptr;
}

void Joint2D::SetConnectedBody(PPtr<Rigidbody2D> body)
{
    m_ConnectedRigidBody = body;
    // State saved for the old pair of bodies, such as a hinge's reference angle, means nothing for
    // the new pair.
    ReCreate(true);
}

void Joint2D::SetEnableCollision(bool enable)
{
    m_EnableCollision = enable;
    // Box2D takes this flag from the definition and has no setter for it, so the joint has to be
    // rebuilt.
    ReCreate(false);
}

Rigidbody2D* Joint2D::ResolveConnectedBody() const
{
    return m_ConnectedRigidBody;
}

bool Joint2D::CanCreate() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // A pointer that does not resolve joins to the ground instead.
    if (const Rigidbody2D* connected = ResolveConnectedBody())
    {
        // A resolved body on an inactive object blocks the joint; it does not fall back to the
        // ground.
        const GameObject* connectedObject = connected->GetGameObjectPtr();
        if (connectedObject == nullptr || !connectedObject->IsActive())
            return false;
    }
    return true;
}

b2Body* Joint2D::FetchBodyA() const
{
    Rigidbody2D* rigidbody = QueryComponent<Rigidbody2D>();
    if (rigidbody == nullptr)
        return nullptr;
    // The joint may come up before its rigid body, so the body is asked to exist first.
    rigidbody->Create();
    return rigidbody->GetBody();
}

b2Body* Joint2D::FetchBodyB() const
{
    if (Rigidbody2D* connected = ResolveConnectedBody())
    {
        connected->Create();
        return connected->GetBody();
    }
    return GetPhysicsGroundBody2D();
}

float Joint2D::RelativeAngle() const
{
    const b2Body* bodyB = FetchBodyB();
    const b2Body* bodyA = FetchBodyA();
    // Radians, B minus A, the sense in which Box2D defines the reference angle.
    return bodyA != nullptr && bodyB != nullptr ? bodyB->GetAngle() - bodyA->GetAngle() : 0.0f;
}

void Joint2D::FinalizeCreateJoint(b2JointDef& definition)
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    b2World* world = GetPhysicsWorld2D();
    b2Body* bodyA = FetchBodyA();
    b2Body* bodyB = FetchBodyB();
    if (world == nullptr || bodyA == nullptr || bodyB == nullptr)
        return;
    // Box2D asserts that the two bodies differ. They are the same when the connected rigid body is
    // the object's own.
    if (bodyA == bodyB)
    {
        WarningStringWithInstanceID(Format("Cannot create 2D joint on '%s' as it connects to itself.\n", gameObject->GetName()).c_str(), GetInstanceID());
        return;
    }
    definition.bodyA = bodyA;
    definition.bodyB = bodyB;
    definition.collideConnected = m_EnableCollision;
    // FromJoint reads this pointer back. CreateJoint copies from the definition, so everything
    // must be set before that call.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(this);
    m_Joint = world->CreateJoint(&definition);
    // Box2D does not wake bodies when a joint is created, so sleeping ones would ignore it until
    // disturbed.
    WakeBody(bodyA);
    WakeBody(bodyB);
}

void Joint2D::InitializeClass()
{
    // Readers look conversions up by the stored object's own type name.
    const char* const kJointTypes[] = { "Joint2D", "AnchoredJoint2D", "SpringJoint2D", "DistanceJoint2D", "HingeJoint2D", "SliderJoint2D", "WheelJoint2D" };
    // Data that stores the flag as m_CollideConnected then loads into m_EnableCollision; a joint
    // type left out of the list would not get the conversion.
    for (const char* type : kJointTypes)
        RegisterAllowNameConversion(type, "m_CollideConnected", "m_EnableCollision");
}

// ---------------------------------------------------------------------------
// Anchored joints

AnchoredJoint2D::AnchoredJoint2D(MemLabelId label, ObjectCreationMode mode)
    : Joint2D(label, mode)
    , m_Anchor(Vector2f::zero)
    , m_ConnectedAnchor(Vector2f::zero)
{
}

AnchoredJoint2D::~AnchoredJoint2D()
{
}

void AnchoredJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = Vector2f::zero;
    m_ConnectedAnchor = Vector2f::zero;
}

template<class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Anchor, "m_Anchor", kMathCompoundNodeMetaFlags);
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", kMathCompoundNodeMetaFlags);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AnchoredJoint2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(AnchoredJoint2D)

void AnchoredJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    // One bad component resets the whole point: (NaN, 2) becomes (0, 0).
    if (!IsFinite(m_Anchor.x) || !IsFinite(m_Anchor.y))
        m_Anchor = Vector2f::zero;
    if (!IsFinite(m_ConnectedAnchor.x) || !IsFinite(m_ConnectedAnchor.y))
        m_ConnectedAnchor = Vector2f::zero;
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    // With no live joint the stored value is enough, as the next Create reads it.
    if (m_Joint != nullptr)
        ReCreate(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    if (m_Joint != nullptr)
        ReCreate(false);
}

void AnchoredJoint2D::ScaledAnchors(Vector2f& anchorA, Vector2f& anchorB) const
{
    // Box2D bodies have no scale, so it goes into the anchors: (0.5, 0) under a scale of (2, 1)
    // becomes (1, 0). With no connected body the second anchor stays unscaled.
    const Vector3f scaleA = QueryComponent<Transform>()->GetWorldScaleLossy();
    Vector3f scaleB(1.0f, 1.0f, 1.0f);
    if (const Rigidbody2D* connected = ResolveConnectedBody())
        if (const Transform* transform = connected->QueryComponent<Transform>())
            scaleB = transform->GetWorldScaleLossy();
    anchorA = Vector2f(m_Anchor.x * scaleA.x, m_Anchor.y * scaleA.y);
    anchorB = Vector2f(m_ConnectedAnchor.x * scaleB.x, m_ConnectedAnchor.y * scaleB.y);
}

void RegisterClass_Joint2D()
{
    RegisterInitializeClassCallback(Joint2D::GetClassIDStatic(), &Joint2D::RegisterClass, &Joint2D::InitializeClass, nullptr, nullptr);
}

void RegisterClass_AnchoredJoint2D()
{
    RegisterInitializeClassCallback(AnchoredJoint2D::GetClassIDStatic(), &AnchoredJoint2D::RegisterClass, nullptr, nullptr, nullptr);
}
