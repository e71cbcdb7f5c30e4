#pragma once

// The one list of particle systems that need updating each frame, and the fences of
// their jobs: world-colliding systems run at high priority and are waited for in the
// begin hook, the others run beside the main thread until the end hook.

#include <atomic>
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
    // Released by the main thread before it schedules and by every job when it ends,
    // acquired by every job when it starts and by the main thread after each wait:
    // the job queue hands groups over through paired-word swaps, and this makes the
    // hand-over an ordinary release and acquire in both directions.
    std::atomic<unsigned> jobHandOver;
};

extern ParticleSystemManager* gParticleSystemManager;

// Shares a quality level's ray budget among the systems that collide with the world.
void AssignRayBudgets(dynamic_array<ParticleSystem*>& systems, int qualityBudget);
