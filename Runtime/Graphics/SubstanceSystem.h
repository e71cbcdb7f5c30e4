#pragma once

// The procedural-material system as loading sees it: its per-load generation and
// its queue of materials that wait for main-thread integration.

class SubstanceSystem
{
public:
    virtual ~SubstanceSystem() {}
    // Main-thread integration of finished procedural materials.
    virtual void Update(bool stopping) = 0;
    virtual bool AreIntegratingQueuesEmpty() const = 0;
    virtual void IncrementLoadGeneration() = 0;
};

// Null when the player has no procedural-material system.
SubstanceSystem* GetSubstanceSystemPtr();
void SetSubstanceSystem(SubstanceSystem* system);
