#include "Runtime/kinetra/dynamics/damping.h"

#include <cmath>

namespace kinetra
{
namespace dynamics
{
void ScalDamp::Evaluate(float target, float deltaTime)
{
    // A negative or NaN damping time fails the test and jumps to the target.
    if (m_DampTime > 0.0f)
    {
        const float h = std::fabs(deltaTime);
        m_Value += (target - m_Value) * h / (h + m_DampTime);
    }
    else
        m_Value = target;
}

void VectorDamp::Evaluate(const math::float4& target, float deltaTime)
{
    if (m_DampTime > 0.0f)
    {
        const float h = std::fabs(deltaTime);
        const float share = h / (h + m_DampTime);
        m_Value = m_Value + (target - m_Value) * share;
    }
    else
        m_Value = target;
}
}
}
