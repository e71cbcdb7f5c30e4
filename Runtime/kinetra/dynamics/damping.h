#pragma once

// Dampers that move a value towards a target by a share of the way that grows
// with the time step: h / (h + damping time), so a step never overshoots.

#include "Runtime/kinetra/math/float4.h"

namespace kinetra
{
namespace dynamics
{
struct ScalDamp
{
    float m_DampTime;
    float m_Value;

    ScalDamp() : m_DampTime(0.0f), m_Value(0.0f) {}
    void Evaluate(float target, float deltaTime);
};

struct alignas(16) VectorDamp
{
    float m_DampTime;
    math::float4 m_Value;

    VectorDamp() : m_DampTime(0.0f), m_Value(0.0f, 0.0f, 0.0f, 0.0f) {}
    void Evaluate(const math::float4& target, float deltaTime);
};
}
}
