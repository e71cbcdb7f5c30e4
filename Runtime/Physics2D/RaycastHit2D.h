#pragma once

// One result of a 2D query; scripts see the same 40-byte layout.

#include "Runtime/Math/Vector2.h"

class Collider2D;

struct RaycastHit2D
{
    Vector2f centroid;  // ray queries: the point; shape casts: the cast shape at impact
    Vector2f point;
    Vector2f normal;    // out of the hit collider, towards the caster
    float distance;
    float fraction;
    Collider2D* collider;
};
static_assert(sizeof(RaycastHit2D) == 40, "scripts read hits in place");
