#pragma once

// One joint's frame and limits: how its rotation maps to up to three degrees of
// freedom.

#include <cstdint>
#include "Runtime/kinetra/math/float4.h"

namespace math
{
// Per-axis angle limits in radians. The new record's (1, −1) passes angles through.
struct Limit
{
    float4 m_Min;
    float4 m_Max;

    Limit() : m_Min(1.0f, 1.0f, 1.0f, 1.0f), m_Max(-1.0f, -1.0f, -1.0f, -1.0f) {}

    static const char* GetTypeString() { return "Limit"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct Axes
{
    float4 m_PreQ;   // parent frame to the joint's zero frame
    float4 m_PostQ;  // joint frame to the bone frame, whose X is the bone's main axis
    float4 m_Sgn;    // a negative component mirrors that degree of freedom
    Limit m_Limit;
    float m_Length;
    uint32_t m_Type; // 0 to 3: how the rotation splits into degrees of freedom

    Axes() : m_PreQ(0.0f, 0.0f, 0.0f, 1.0f), m_PostQ(0.0f, 0.0f, 0.0f, 1.0f), m_Sgn(1.0f, 1.0f, 1.0f, 1.0f), m_Length(1.0f), m_Type(3) {}

    static const char* GetTypeString() { return "Axes"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};
}
