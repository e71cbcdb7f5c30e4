#pragma once

// The record a script's explicit emission of one legacy particle hands over by reference.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

struct MonoInternalEmitParticleArguments
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float energy;
    ColorRGBAf color;
    float rotation;
    float angularVelocity;
};
static_assert(sizeof(MonoInternalEmitParticleArguments) == 56, "the script's emission record is 56 bytes");
