#pragma once

// What the animator hands to "OnAnimatorMoveBuiltin" when it applies root motion. A
// receiver that moves the object itself sets didApply; the animator then leaves the
// transform alone.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct RootMotionData
{
    Vector3f deltaPosition;
    Quaternionf targetRotation;
    float gravityWeight;
    bool didApply;
};
