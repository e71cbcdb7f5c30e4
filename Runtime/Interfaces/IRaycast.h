#pragma once

// The physics raycaster's queries, used without linking to physics.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IRaycast
{
public:
    virtual ~IRaycast() {}
};

IRaycast* GetRaycastInterface();
void SetRaycastInterface(IRaycast* value);
