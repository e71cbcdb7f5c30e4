#pragma once

// The one list of particle systems that need updating each frame, and the fences of
// their jobs: world-colliding systems run at high priority and are waited for in the
// begin hook, the others run beside the main thread until the end hook.

#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/dynamic_array.h"

class ParticleSystem;

struct ParticleSystemManager
{
    ParticleSystemManager();

    dynamic_array<ParticleSystem*> activeEmitters;
    JobFence worldCollisionJobFence;
    JobFence updateJobFence;
    bool needSync;
};

extern ParticleSystemManager* gParticleSystemManager;

// Shares a quality level's ray budget among the systems that collide with the world.
void AssignRayBudgets(dynamic_array<ParticleSystem*>& systems, int qualityBudget);
