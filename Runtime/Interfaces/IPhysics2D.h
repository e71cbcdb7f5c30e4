#pragma once

// The 2D physics module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IPhysics2D
{
public:
    virtual ~IPhysics2D() {}
    // One fixed step of the 2D world and the write-back of the moved bodies.
    virtual void FixedUpdate() = 0;
    // The per-frame blending of interpolated and extrapolated bodies.
    virtual void DynamicUpdate() = 0;
};

IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* value);
