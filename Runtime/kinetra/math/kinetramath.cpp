/*
 * Turns three axis columns into a rotation quaternion and hands the fields of the math records to
 * a transfer object, one named call per field. The records nest: a Collider hands over an xform,
 * an xform three float4 and a float4 its four floats. The Transfer templates are defined in this
 * source file, so code elsewhere can link only to the instantiations made beside them.
 */
#include "Runtime/kinetra/math/axes.h"
#include "Runtime/kinetra/math/collider.h"
#include "Runtime/kinetra/math/float4.h"
#include "Runtime/kinetra/math/xform.h"

#include "Runtime/kinetra/generic/blobtransfer.h"

namespace math
{
// The columns' matrix turned into a quaternion by its largest diagonal form.
float4 quatFromAxes(const float4& c0, const float4& c1, const float4& c2)
{
    const float m00 = c0.x, m10 = c0.y, m20 = c0.z;
    const float m01 = c1.x, m11 = c1.y, m21 = c1.z;
    const float m02 = c2.x, m12 = c2.y, m22 = c2.z;
    float4 q;
    // Each branch fills q with the wanted quaternion times four times one of its components. The
    // signs tested pick a component whose fourfold square, the 1.0f ± … term, is at least 1 for
    // orthonormal columns, so the vector never shrinks towards zero. Identity columns give (0, 0,
    // 0, 4); a half-turn about X gives (4, 0, 0, 0).
    if (m00 >= 0.0f)
    {
        if (m11 + m22 >= 0.0f)
            q = float4(m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22);
        else
            q = float4(1.0f + m00 - m11 - m22, m10 + m01, m02 + m20, m21 - m12);
    }
    else
    {
        if (m11 - m22 >= 0.0f)
            q = float4(m10 + m01, 1.0f - m00 + m11 - m22, m21 + m12, m02 - m20);
        else
            q = float4(m02 + m20, m21 + m12, 1.0f - m00 - m11 + m22, m10 - m01);
    }
    // Removes the factor the branches left in, at least 2 in size, without needing to know which
    // component was picked.
    return normalizeFast(q);
}

template<class TransferFunction>
void float4::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
}
KINETRA_INSTANTIATE_TRANSFER(float4)

template<class TransferFunction>
void xform::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(t, "t");
    transfer.Transfer(q, "q");
    transfer.Transfer(s, "s");
}
KINETRA_INSTANTIATE_TRANSFER(xform)

template<class TransferFunction>
void Limit::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Min, "m_Min");
    transfer.Transfer(m_Max, "m_Max");
}
KINETRA_INSTANTIATE_TRANSFER(Limit)

template<class TransferFunction>
void Axes::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PreQ, "m_PreQ");
    transfer.Transfer(m_PostQ, "m_PostQ");
    transfer.Transfer(m_Sgn, "m_Sgn");
    transfer.Transfer(m_Limit, "m_Limit");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_Type, "m_Type");
}
KINETRA_INSTANTIATE_TRANSFER(Axes)

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_XMotionType, "m_XMotionType");
    transfer.Transfer(m_YMotionType, "m_YMotionType");
    transfer.Transfer(m_ZMotionType, "m_ZMotionType");
    transfer.Transfer(m_MinLimitX, "m_MinLimitX");
    transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
    transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
    transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
}
KINETRA_INSTANTIATE_TRANSFER(Collider)
}
