#pragma once

// Unit conversions and readout rules the 2D joints share.

#include <algorithm>
#include <box2d/box2d.h>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/JointRecords2D.h"

namespace JointMath2D
{
const float kDegreesToRadians = 0.017453292f;
const float kRadiansToDegrees = 57.29578f;
const float kMaximumValue = 1000000.0f;
const float kMinimumTimeStep = 0.0001f;

inline float Clamp(float value, float low, float high) { return std::min(std::max(value, low), high); }
inline float ClampValue(float value) { return Clamp(value, -kMaximumValue, kMaximumValue); }

inline void ClampMotor(JointMotor2D& motor)
{
    motor.m_MotorSpeed = ClampValue(motor.m_MotorSpeed);
    motor.m_MaximumMotorForce = Clamp(motor.m_MaximumMotorForce, 0.0f, kMaximumValue);
}

// The solver keeps no limit state: 0 free, 1 at the lower limit, 2 at the upper, 3 equal limits.
inline int LimitState(bool enabled, float value, float lower, float upper, float slop)
{
    if (!enabled)
        return 0;
    if (std::fabs(upper - lower) < 2.0f * slop)
        return 3;
    if (value <= lower)
        return 1;
    if (value >= upper)
        return 2;
    return 0;
}

inline Vector2f ReactionForce(const b2Joint* joint, float timeStep)
{
    if (joint == nullptr || timeStep < kMinimumTimeStep)
        return Vector2f::zero;
    const b2Vec2 force = joint->GetReactionForce(1.0f / timeStep);
    return Vector2f(force.x, force.y);
}

inline float ReactionTorque(const b2Joint* joint, float timeStep)
{
    if (joint == nullptr || timeStep < kMinimumTimeStep)
        return 0.0f;
    return joint->GetReactionTorque(1.0f / timeStep);
}

// Min, max and rest length of a distance joint; limits are set so that neither clamps the other.
inline void SetLengths(b2DistanceJoint& joint, float length, float minimum, float maximum)
{
    joint.SetLength(length);
    joint.SetMinLength(0.0f);
    joint.SetMaxLength(maximum);
    joint.SetMinLength(minimum);
}
}
