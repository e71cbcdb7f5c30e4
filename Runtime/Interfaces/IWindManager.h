#pragma once

// The wind zones' services to modules that cannot see the vegetation module (the
// particle system's external forces). Null while the module is absent; the wind
// manager sets it when it is created and clears it when it goes.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// One enabled zone as a module reads it, in the manager's list order.
struct WindZoneState
{
    Vector3f position;
    // The zone's forward axis scaled by its transform's scale (not normalised).
    Vector3f scaledForward;
    int mode;
    float radius;
    float windMain;
    float windTurbulence;
    float windPulseMagnitude;
    float windPulseFrequency;
};

class IWindManager
{
public:
    virtual ~IWindManager() {}
    // Appends every listed zone to the array.
    virtual void GetWindZoneStates(dynamic_array<WindZoneState>& zones) = 0;
};

IWindManager* GetIWindManager();
void SetIWindManager(IWindManager* value);
