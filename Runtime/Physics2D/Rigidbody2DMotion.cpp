// Scripted motion of 2D bodies: moves that take effect over the next fixed step,
// teleports, velocities in script units, forces and impulses, and conversions
// between world and body space, and the animator's root motion.
#include "Runtime/Physics2D/Rigidbody2D.h"
#include <cmath>
#include <box2d/box2d.h>
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Physics2D/Physics2DMath.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

namespace
{
const float kDegreesToRadians = 0.017453292f;
const float kRadiansToDegrees = 57.29578f;
const float kTeleportLimit = 1000000.0f;

// The moves divide by this step. A step of zero or less falls back to 0.02, so the division stays
// finite and keeps its sign.
float FixedDeltaTime()
{
    const float dt = GetTimeManager().GetFixedDeltaTime();
    return dt > 0.0f ? dt : 0.02f;
}

// Rotates by the body's angle.
b2Vec2 Rotate(const b2Body& body, const Vector2f& v)
{
    return b2Mul(body.GetTransform().q, b2Vec2(v.x, v.y));
}

Vector2f ToVector(const b2Vec2& v)
{
    return Vector2f(v.x, v.y);
}
}

// ---------------------------------------------------------------------------
// Scripted moves

void RigidbodyMovementState2D::SetLinearMoveState(const Vector2f& target)
{
    // A move is a velocity chosen so that one fixed step covers the whole distance. With a step of
    // 0.02 and a target 1 unit to the right, the body gets 50 units per second. The solver still
    // moves the body, so contacts can stop it short of the target.
    b2Body* body = m_Rigidbody->GetBody();
    if (body == nullptr)
        return;
    // A second move before the step keeps the velocity from before the first.
    if (!m_LinearMovePending)
    {
        // Saved once per pending move, since GetVelocity reports this value until
        // ResetLinearMoveState ends the move. The flag starts out false, so the saved value goes
        // back to the body only if a script changes it.
        m_SavedVelocity = ToVector(body->GetLinearVelocity());
        m_VelocitySetDuringMove = false;
    }
    const float dt = FixedDeltaTime();
    const b2Vec2 velocity((target.x - body->GetPosition().x) / dt, (target.y - body->GetPosition().y) / dt);
    if (velocity.LengthSquared() > 0.0f)
        body->SetAwake(true);
    body->SetLinearVelocity(velocity);
    // Damping would shorten the step and leave the body short of its target, so it is off until
    // ResetLinearMoveState restores the drag.
    body->SetLinearDamping(0.0f);
    m_LinearMovePending = true;
}

void RigidbodyMovementState2D::SetAngularMoveState(float radians)
{
    b2Body* body = m_Rigidbody->GetBody();
    if (body == nullptr)
        return;
    // Box2D lets a body's angle grow past a full turn, so the raw difference may hold whole turns.
    // From 350 to 10 degrees it is -340, which the wrapping below makes 20, and a step of 0.02
    // then needs 1000 degrees per second.
    float delta = radians - body->GetAngle();
    // The nearest way round: 370 degrees from 0 is a turn of 10.
    delta = std::atan2(std::sin(delta), std::cos(delta));
    if (!m_AngularMovePending)
        m_SavedAngularVelocity = body->GetAngularVelocity();
    if (!body->IsFixedRotation())
    {
        const float w = delta / FixedDeltaTime();
        if (w * w > 0.0f)
            body->SetAwake(true);
        body->SetAngularVelocity(w);
    }
    body->SetAngularDamping(0.0f);
    m_AngularMovePending = true;
}

void RigidbodyMovementState2D::ResetLinearMoveState()
{
    if (!m_LinearMovePending)
        return;
    // Cleared before the body check, so a move cannot stay pending after its body is gone.
    m_LinearMovePending = false;
    b2Body* body = m_Rigidbody->GetBody();
    if (body == nullptr)
        return;
    // The body keeps the move's velocity, so it reports how it moves and extrapolation
    // carries it between steps; only a velocity a script set meanwhile replaces it.
    if (m_VelocitySetDuringMove)
    {
        m_VelocitySetDuringMove = false;
        const b2Vec2 set(m_SavedVelocity.x, m_SavedVelocity.y);
        if (set.LengthSquared() > 0.0f)
            body->SetAwake(true);
        body->SetLinearVelocity(set);
    }
    // Read from the rigidbody's own setting, not from a copy taken at the start, so a drag changed
    // during the move takes effect here.
    body->SetLinearDamping(m_Rigidbody->m_LinearDrag);
    // Kept from the solver's side: a gravity scale set during the move would otherwise be lost.
    if (body->GetGravityScale() != m_Rigidbody->m_GravityScale)
    {
        body->SetGravityScale(m_Rigidbody->m_GravityScale);
        if (m_Rigidbody->m_GravityScale != 0.0f)
            body->SetAwake(true);
    }
}

// Unlike the linear case, the body does not keep the move's velocity. It gets back the spin from
// before the move, or the one that SetAngularVelocity stored meanwhile, so a turn by MoveRotation
// does not go on after its step.
void RigidbodyMovementState2D::ResetAngularMoveState()
{
    if (!m_AngularMovePending)
        return;
    m_AngularMovePending = false;
    b2Body* body = m_Rigidbody->GetBody();
    if (body == nullptr)
        return;
    if (!body->IsFixedRotation())
    {
        if (m_SavedAngularVelocity != 0.0f)
            body->SetAwake(true);
        body->SetAngularVelocity(m_SavedAngularVelocity);
    }
    body->SetAngularDamping(m_Rigidbody->m_AngularDrag);
}

void Rigidbody2D::MovePosition(const Vector2f& target)
{
    m_MovementState.SetLinearMoveState(target);
}

void Rigidbody2D::MoveRotation(float degrees)
{
    m_MovementState.SetAngularMoveState(degrees * kDegreesToRadians);
}

// ---------------------------------------------------------------------------
// Teleports and poses

void Rigidbody2D::SetPosition(const Vector2f& position)
{
    if (m_Body == nullptr)
        return;
    const b2Vec2 target(ClampPhysicsValue(position.x, -kTeleportLimit, kTeleportLimit), ClampPhysicsValue(position.y, -kTeleportLimit, kTeleportLimit));
    m_Body->SetTransform(target, m_Body->GetAngle());
    m_Body->SetAwake(true);
    // The jump replaces a pending move. Ending it also restores the drag that the move switched
    // off.
    m_MovementState.ResetLinearMoveState();
    // The body has jumped, so the interpolation state from before is marked as no longer valid.
    m_MovementState.m_InterpolationValid = false;
}

void Rigidbody2D::SetRotation(float degrees)
{
    if (m_Body == nullptr)
        return;
    const float angle = ClampPhysicsValue(degrees, -kTeleportLimit, kTeleportLimit) * kDegreesToRadians;
    m_Body->SetTransform(m_Body->GetPosition(), angle);
    m_Body->SetAwake(true);
    // Ends a pending MoveRotation and gives the body back its saved angular velocity, so the
    // move's own spin does not outlast the jump.
    m_MovementState.ResetAngularMoveState();
    m_MovementState.m_InterpolationValid = false;
}

Vector2f Rigidbody2D::GetPosition() const
{
    if (m_Body != nullptr)
        return ToVector(m_Body->GetPosition());
    const Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
        return Vector2f::zero;
    const Vector3f position = transform->GetPosition();
    return Vector2f(position.x, position.y);
}

float Rigidbody2D::GetRotation() const
{
    // A body's angle counts full turns, so two turns read as 720 degrees. The fallback comes from
    // a quaternion, which cannot hold a count of turns.
    if (m_Body != nullptr)
        return m_Body->GetAngle() * kRadiansToDegrees;
    const Transform* transform = QueryComponent<Transform>();
    return transform != nullptr ? ZAngleOfRotation(transform->GetRotation()) * kRadiansToDegrees : 0.0f;
}

// ---------------------------------------------------------------------------
// Velocities

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr)
        return Vector2f::zero;
    // While a move is pending, the body's velocity only serves to reach the target, so scripts see
    // the velocity saved before it or set since.
    return m_MovementState.m_LinearMovePending ? m_MovementState.m_SavedVelocity : ToVector(m_Body->GetLinearVelocity());
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (m_Body == nullptr)
        return;
    // Writing to the body now would spoil the pending move, so the value waits in m_SavedVelocity
    // and ResetLinearMoveState applies it.
    if (m_MovementState.m_LinearMovePending)
    {
        m_MovementState.m_SavedVelocity = velocity;
        m_MovementState.m_VelocitySetDuringMove = true;
        return;
    }
    if (velocity.x != 0.0f || velocity.y != 0.0f)
        m_Body->SetAwake(true);
    m_Body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr)
        return 0.0f;
    const float w = m_MovementState.m_AngularMovePending ? m_MovementState.m_SavedAngularVelocity : m_Body->GetAngularVelocity();
    return w * kRadiansToDegrees;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (m_Body == nullptr)
        return;
    const float w = degreesPerSecond * kDegreesToRadians;
    // This check comes before the one for fixed rotation, so the value is stored even then;
    // ResetAngularMoveState checks fixed rotation itself.
    if (m_MovementState.m_AngularMovePending)
    {
        m_MovementState.m_SavedAngularVelocity = w;
        return;
    }
    if (m_Body->IsFixedRotation())
        return;
    if (w * w > 0.0f)
        m_Body->SetAwake(true);
    m_Body->SetAngularVelocity(w);
}

// ---------------------------------------------------------------------------
// Forces

void Rigidbody2D::AddForce(const Vector2f& force, int mode)
{
    if (m_Body == nullptr || m_Body->GetType() != b2_dynamicBody)
        return;
    const b2Vec2 f(force.x, force.y);
    // Mode 0 adds a force, which acts over the step: force 10 on mass 2 for 0.02 seconds gives 0.1
    // units per second. Any other mode is an impulse and changes the velocity at once: 10 gives 5.
    if (mode == 0)
        m_Body->ApplyForceToCenter(f, true);
    else
        m_Body->ApplyLinearImpulseToCenter(f, true);
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, int mode)
{
    if (m_Body == nullptr)
        return;
    AddForce(ToVector(Rotate(*m_Body, force)), mode);
}

void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, int mode)
{
    if (m_Body == nullptr || m_Body->GetType() != b2_dynamicBody)
        return;
    const b2Vec2 f(force.x, force.y), p(position.x, position.y);
    if (mode == 0)
        m_Body->ApplyForce(f, p, true);
    else
        m_Body->ApplyLinearImpulse(f, p, true);
}

void Rigidbody2D::AddTorque(float torque, int mode)
{
    if (m_Body == nullptr || m_Body->GetType() != b2_dynamicBody)
        return;
    if (mode == 0)
        m_Body->ApplyTorque(torque, true);
    else
        m_Body->ApplyAngularImpulse(torque, true);
}

// ---------------------------------------------------------------------------
// Conversions

Vector2f Rigidbody2D::GetPoint(const Vector2f& world) const
{
    // World to body space, the inverse of GetRelativePoint. For a body at (2, 0) turned by 90
    // degrees, the world point (2, 1) becomes (1, 0).
    return m_Body != nullptr ? ToVector(m_Body->GetLocalPoint(b2Vec2(world.x, world.y))) : Vector2f::zero;
}

Vector2f Rigidbody2D::GetRelativePoint(const Vector2f& local) const
{
    return m_Body != nullptr ? ToVector(m_Body->GetWorldPoint(b2Vec2(local.x, local.y))) : Vector2f::zero;
}

Vector2f Rigidbody2D::GetVector(const Vector2f& world) const
{
    return m_Body != nullptr ? ToVector(m_Body->GetLocalVector(b2Vec2(world.x, world.y))) : Vector2f::zero;
}

Vector2f Rigidbody2D::GetRelativeVector(const Vector2f& local) const
{
    return m_Body != nullptr ? ToVector(Rotate(*m_Body, local)) : Vector2f::zero;
}

Vector2f Rigidbody2D::GetPointVelocity(const Vector2f& world) const
{
    // The body's own velocities, also while a move is pending.
    return m_Body != nullptr ? ToVector(m_Body->GetLinearVelocityFromWorldPoint(b2Vec2(world.x, world.y))) : Vector2f::zero;
}

Vector2f Rigidbody2D::GetRelativePointVelocity(const Vector2f& local) const
{
    return m_Body != nullptr ? ToVector(m_Body->GetLinearVelocityFromLocalPoint(b2Vec2(local.x, local.y))) : Vector2f::zero;
}

// ---------------------------------------------------------------------------
// Root motion

void Rigidbody2D::ApplyRootMotionBuiltin(RootMotionData& data)
{
    if (m_Body == nullptr || data.didApply)
        return;
    const float targetAngle = ZAngleOfRotation(data.targetRotation);
    if (m_Body->GetType() == b2_kinematicBody)
    {
        // Forces do not drive a kinematic body, so its pose is set directly and the whole delta is
        // applied at once.
        const b2Vec2 position = m_Body->GetPosition();
        m_Body->SetTransform(b2Vec2(position.x + data.deltaPosition.x, position.y + data.deltaPosition.y), targetAngle);
    }
    else if (m_Body->GetType() == b2_dynamicBody)
    {
        const b2Vec2 velocity = m_MovementState.m_LinearMovePending ? b2Vec2(m_MovementState.m_SavedVelocity.x, m_MovementState.m_SavedVelocity.y)
                                                                    : m_Body->GetLinearVelocity();
        const Vector3f current(velocity.x, velocity.y, 0.0f);
        const Vector3f root = data.deltaPosition * GetTimeManager().GetInvDeltaTime();
        // Across the object's own frame the animation drives the motion; along its up
        // axis gravity keeps the share of the motion that the gravity weight gives it.
        const Quaternionf rotation = QueryComponent<Transform>()->GetRotation();
        const Quaternionf inverse = Inverse(rotation);
        const Vector3f localCurrent = RotateVectorByQuat(inverse, current);
        const Vector3f localRoot = RotateVectorByQuat(inverse, root);
        // With a weight of 0.25, a current up speed of -4 and an animated one of 2, the result is
        // 0.25 * -4 + 0.75 * 2 = 0.5.
        const float g = data.gravityWeight;
        const Vector3f local(localRoot.x, g * localCurrent.y + (1.0f - g) * localRoot.y, localRoot.z);
        // With mass 2, gravity scale 1, gravity -9.81 and a gravity weight of 0.25, the force is
        // 14.7 upwards against a pull of 19.6, so a quarter of gravity stays. A gravity weight of
        // 1 adds no force.
        if (m_GravityScale > 0.0f)
        {
            // Cancels the part of gravity that the animation replaces.
            const Vector2f gravity = GetPhysics2DSettings().GetGravity() * (m_Mass * m_GravityScale * -(1.0f - g));
            m_Body->ApplyForceToCenter(b2Vec2(gravity.x, gravity.y), true);
        }
        // Box2D wakes the body when the velocity is not zero.
        const Vector3f world = RotateVectorByQuat(rotation, local);
        m_Body->SetLinearVelocity(b2Vec2(world.x, world.y));
        // The turn goes through a move, so the solver carries it out over the next fixed step; the
        // angle is converted because MoveRotation takes degrees.
        MoveRotation(targetAngle * kRadiansToDegrees);
    }
    m_Body->SetAwake(true);
    data.didApply = true;
}
