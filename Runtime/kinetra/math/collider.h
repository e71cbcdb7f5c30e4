#pragma once

// A collider of a humanoid bone: its centre, orientation and size relative to the
// bone's axes frame, with shape and motion codes its consumers interpret.

#include <cstdint>
#include "Runtime/kinetra/math/xform.h"

namespace math
{
struct Collider
{
    xform m_X;
    uint32_t m_Type;
    uint32_t m_XMotionType;
    uint32_t m_YMotionType;
    uint32_t m_ZMotionType;
    float m_MinLimitX;
    float m_MaxLimitX;
    float m_MaxLimitY;
    float m_MaxLimitZ;

    Collider()
        : m_Type(1), m_XMotionType(0), m_YMotionType(0), m_ZMotionType(0)
        , m_MinLimitX(0.0f), m_MaxLimitX(0.0f), m_MaxLimitY(0.0f), m_MaxLimitZ(0.0f) {}

    static const char* GetTypeString() { return "Collider"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};
}
