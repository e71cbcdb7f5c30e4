#pragma once

// The particle system module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IParticleSystem
{
public:
    virtual ~IParticleSystem() {}
};

IParticleSystem* GetIParticleSystem();
void SetIParticleSystem(IParticleSystem* value);
