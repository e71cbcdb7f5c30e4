#pragma once

// The procedural-material system as loading and the frame loop see it: its per-load
// generation, its main-thread step and its queue of materials that wait for
// integration. The procedural-material code fills it (Runtime/Graphics/Substance).

class ISubstanceSystem
{
public:
    virtual ~ISubstanceSystem() {}
    // Main-thread integration of finished procedural materials.
    virtual void Update(bool discardQueued) = 0;
    virtual bool AreIntegratingQueuesEmpty() = 0;
    virtual void IncrementLoadGeneration() = 0;
};

// Null when the player has no procedural-material system.
ISubstanceSystem* GetSubstanceSystemPtr();
void SetSubstanceSystem(ISubstanceSystem* system);
