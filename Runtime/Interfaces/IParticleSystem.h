#pragma once

// The particle system module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IParticleSystem
{
public:
    virtual ~IParticleSystem() {}
    // Makes particle data safe to read and change on the main thread.
    virtual void SyncJobs() = 0;
};

IParticleSystem* GetIParticleSystem();
void SetIParticleSystem(IParticleSystem* value);
