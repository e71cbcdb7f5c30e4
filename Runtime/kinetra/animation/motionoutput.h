#pragma once

// The root motion of one evaluation (velocities over a time step) with the
// transforms it was derived from, and how outputs of clips and layers combine.

#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/math/xform.h"

namespace kinetra
{
namespace animation
{
struct MotionOutput
{
    float m_DeltaTime;
    math::float4 m_Velocity;
    math::float4 m_AngularVelocity; // rotation vector per second
    math::xform m_PrevMotionX;
    math::xform m_MotionX;
    math::xform m_MotionStartX;
    math::xform m_MotionStopX;
    math::xform m_PrevRootX;
    math::xform m_PrevLeftFootX;
    math::xform m_PrevRightFootX;
    math::xform m_TargetX;
    float m_GravityWeight;
    float m_PivotXZWeight;

    MotionOutput() : m_DeltaTime(0.0f), m_GravityWeight(0.0f), m_PivotXZWeight(0.0f) {}

    static const char* GetTypeString() { return "MotionOutput"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

void MotionOutputClear(MotionOutput* output);
void MotionOutputCopy(MotionOutput* out, const MotionOutput* in, bool motion, bool human, const human::HumanPoseMask& mask);
void MotionOutputBlend(MotionOutput* out, const MotionOutput* const* inputs, const float* weights, uint32_t count, bool motion, bool human,
                       const human::HumanPoseMask& mask);
void MotionAddOverrideLayer(MotionOutput* out, const MotionOutput* in, float weight, bool motion, bool human, const human::HumanPoseMask& mask);
// Inline: every character's placement reads its frame's delta, and a transform handed back from a call
// comes through memory.
inline math::float4 MotionOutputGetDeltaPosition(const MotionOutput* output) { return output->m_Velocity * output->m_DeltaTime; }
inline math::float4 MotionOutputGetDeltaRotation(const MotionOutput* output)
{
    const math::float4 v = output->m_AngularVelocity * output->m_DeltaTime;
    const float angle = math::length3(v);
    if (!(angle > 0.0f))
        return math::quatIdentity();
    const float k = std::sin(0.5f * angle) / angle;
    return math::float4(v.x * k, v.y * k, v.z * k, std::cos(0.5f * angle));
}
inline math::xform MotionOutputGetDeltaTransform(const MotionOutput* output)
{
    return math::xform(MotionOutputGetDeltaPosition(output), MotionOutputGetDeltaRotation(output), math::float4(1, 1, 1, 1));
}
void MotionOutputSetDeltaPosition(MotionOutput* output, const math::float4& delta);
void MotionOutputSetDeltaRotation(MotionOutput* output, const math::float4& rotation);
void MotionOutputSetDeltaTransform(MotionOutput* output, const math::xform& delta);

// The rotation vector of a unit quaternion: unit vector part times 2·asin of its length; 0 for none.
// Inline: a four-float result handed back from a call comes in two halves that the caller reads whole.
inline math::float4 RotationVector(const math::float4& q)
{
    const float length = math::length3(q);
    if (!(length > 0.0f))
        return math::float4(0, 0, 0, 0);
    const float angle = 2.0f * std::asin(math::clampScalar(length, 0.0f, 1.0f));
    const float k = angle / length;
    return math::float4(q.x * k, q.y * k, q.z * k, 0.0f);
}
}
}
