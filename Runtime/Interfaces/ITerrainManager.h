#pragma once

// The terrain module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class ITerrainManager
{
public:
    virtual ~ITerrainManager() {}
};

ITerrainManager* GetITerrainManager();
void SetITerrainManager(ITerrainManager* value);
