#pragma once

// The 3D physics module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

#include "Runtime/Math/Vector3.h"

class IPhysics
{
public:
    virtual ~IPhysics() {}
    // The physics scene's gravity.
    virtual Vector3f GetGravity() = 0;
};

IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* value);
