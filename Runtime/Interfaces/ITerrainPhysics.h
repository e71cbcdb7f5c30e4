#pragma once

// The terrain physics module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class ITerrainPhysics
{
public:
    virtual ~ITerrainPhysics() {}
};

ITerrainPhysics* GetITerrainPhysics();
void SetITerrainPhysics(ITerrainPhysics* value);
