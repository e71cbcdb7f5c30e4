#pragma once

// The 3D physics module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

#include "Runtime/Math/Vector3.h"

class Rigidbody;

class IPhysics
{
public:
    virtual ~IPhysics() {}
    // The body's linear velocity, units per second.
    virtual Vector3f GetRigidBodyVelocity(Rigidbody&) { return Vector3f(0.0f, 0.0f, 0.0f); }
    // The physics scene's gravity.
    virtual Vector3f GetGravity() = 0;
};

IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* value);
