#pragma once

// A wheel's ground contact as scripts see it: the engine's record with the collider's
// script object in the last field.

#include "Runtime/Math/Vector3.h"

typedef struct _MonoObject MonoObject;

struct MonoWheelHit
{
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force;
    float forwardSlip;
    float sidewaysSlip;
    MonoObject* collider;
};
static_assert(sizeof(MonoWheelHit) == 72, "scripts read 72-byte wheel hits");
