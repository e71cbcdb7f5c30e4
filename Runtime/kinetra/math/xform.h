#pragma once

// A node transform: translation, rotation and scale as three aligned four-float
// vectors. Composition and its inverse as the skeleton conversions use them.

#include "Runtime/kinetra/math/float4.h"

namespace math
{
struct xform
{
    float4 t;
    float4 q;
    float4 s;

    xform() : t(0.0f, 0.0f, 0.0f, 0.0f), q(0.0f, 0.0f, 0.0f, 1.0f), s(1.0f, 1.0f, 1.0f, 1.0f) {}
    xform(const float4& t_, const float4& q_, const float4& s_) : t(t_), q(q_), s(s_) {}

    static const char* GetTypeString() { return "xform"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// a is the parent, b the child.
inline xform mul(const xform& a, const xform& b)
{
    return xform(a.t + quatRotate(a.q, a.s * b.t), normalizeFast(quatMul(a.q, b.q)), a.s * b.s);
}

// The local transform of a child whose global transform is c; no guard against a zero scale.
inline xform invMul(const xform& a, const xform& c)
{
    const float4 conj = quatConj(a.q);
    return xform(quatRotate(conj, c.t - a.t) / a.s, normalizeFast(quatMul(conj, c.q)), c.s / a.s);
}

// Whether invMul by this parent stays finite: every scale component non-zero.
inline bool hasInvertibleScale(const xform& a)
{
    return a.s.x != 0.0f && a.s.y != 0.0f && a.s.z != 0.0f;
}
}
