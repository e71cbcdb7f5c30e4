#pragma once

// Cluster rendering services; the player has none, so it stays null.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IClusterRenderer
{
public:
    virtual ~IClusterRenderer() {}
};

IClusterRenderer* GetIClusterRenderer();
void SetIClusterRenderer(IClusterRenderer* value);
