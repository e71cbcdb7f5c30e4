#pragma once

// The 2D physics module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IPhysics2D
{
public:
    virtual ~IPhysics2D() {}
};

IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* value);
