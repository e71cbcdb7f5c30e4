#pragma once

// The body edits the 2D effectors share.

#include <box2d/box2d.h>

namespace EffectorMath2D
{
const float kDegreesToRadians = 0.017453292f;
const float kMaximumValue = 1000000.0f;

inline float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

inline void Wake(b2Body& body)
{
    // Setting the awake flag on a sleeping body also restarts its sleep timer.
    if (!body.IsAwake())
        body.SetAwake(true);
}

// Only dynamic bodies feel forces.
inline void ApplyForce(b2Body& body, const b2Vec2& force, const b2Vec2& point)
{
    if (body.GetType() != b2_dynamicBody)
        return;
    Wake(body);
    body.ApplyForce(force, point, false);
}

// Kinematic bodies are damped too; static ones never move.
inline void ApplyDrag(b2Body& body, float drag, float angularDrag, float dt)
{
    if (drag > 0.0f)
    {
        const b2Vec2 velocity = (1.0f / (drag * dt + 1.0f)) * body.GetLinearVelocity();
        if (body.GetType() != b2_staticBody)
        {
            if (b2Dot(velocity, velocity) > 0.0f)
                Wake(body);
            body.SetLinearVelocity(velocity);
        }
    }
    if (angularDrag > 0.0f && body.GetType() != b2_staticBody && !body.IsFixedRotation())
    {
        const float angular = body.GetAngularVelocity() * (1.0f / (angularDrag * dt + 1.0f));
        if (angular * angular > 0.0f)
            Wake(body);
        body.SetAngularVelocity(angular);
    }
}

// The centre of one shape child's bounding box under its body's pose.
inline b2Vec2 ChildCentre(const b2Fixture& fixture, int childIndex)
{
    b2AABB box;
    fixture.GetShape()->ComputeAABB(&box, fixture.GetBody()->GetTransform(), childIndex);
    return box.GetCenter();
}
}
