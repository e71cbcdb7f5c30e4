#pragma once

// The 3D physics module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IPhysics
{
public:
    virtual ~IPhysics() {}
};

IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* value);
