// 10^5 particles in 10 systems stepped through the particle hooks (one job per
// system) on one worker and on every worker, beside a plain p += v * dt loop over the
// same position and velocity arrays, in the same run. The target is a ratio of at
// most 4 on one worker. Then 124 systems run frames to show the per-frame work keeps
// no allocation and holds none while its jobs run.
#include <sched.h>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
// The time manager, the plain loop, the direct updates and the expected travel in RequireMoved all
// use this step. If one of them used another value, the motion checks would fail.
const float kStep = 0.02f;
const int kSystems = 10;
const int kParticlesPerSystem = 10000;

template<class T> T* ProduceManager()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
}

std::vector<ParticleSystem*> MakeSystems(int count, int particles)
{
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < count; ++i)
    {
        Orlim::GameObject& gameObject = CreateGameObject("Particles", "Transform", nullptr);
        ParticleSystem& system = *static_cast<ParticleSystem*>(AddComponent(gameObject, "ParticleSystem"));
        // The new system is stopped and emptied first, so the Emit below alone decides how many
        // particles it holds.
        system.Stop();
        system.Clear();
        // Fixed seeds, different for each system: ten systems get 7 to 16. ResetSeed takes the
        // seed from the read-only state, so it has to follow this assignment and come before Emit.
        system.GetReadOnlyState().randomSeed = 7 + i;
        system.GetInitialModule().ResetSeed(system.GetReadOnlyState());
        // The limit is raised before Emit so that it does not cut the emission short.
        system.SetMaxNumParticles(particles);
        // They live through the whole run, so every step moves the same count.
        system.SetStartLifeTime(100000.0f);
        system.SetEmissionRate(0.0f);
        system.Emit(particles);
        // These are plain pointers that own nothing; the systems live until DestroySystems
        // destroys their game objects.
        systems.push_back(&system);
    }
    return systems;
}

void DestroySystems(std::vector<ParticleSystem*>& systems)
{
    // Jobs may still be working on the particles, so they are waited for before an object goes
    // away.
    ParticleSystem::SyncJobs();
    for (ParticleSystem* system : systems)
        DestroyObjectHighLevel(&system->GetGameObject());
    // Clearing the list keeps the caller from holding pointers to destroyed systems.
    systems.clear();
}

// Works on the systems' real arrays, not on copies. It therefore moves the particles just as an
// update does, and RequireMoved can check it in the same way.
void PlainLoop(std::vector<ParticleSystem*>& systems, int frames)
{
    for (int frame = 0; frame < frames; ++frame)
    {
        for (ParticleSystem* system : systems)
        {
            ParticleSystemParticles& ps = system->GetParticles();
            Vector3f* p = ps.position.data();
            const Vector3f* v = ps.velocity.data();
            const size_t n = ps.array_size();
            for (size_t i = 0; i < n; ++i)
                p[i] += v[i] * kStep;
        }
    }
}

// The machine is shared: each figure is the best of several rounds.
const int kRounds = 7;

// Times whole updates through the job system. The first pair of calls is not timed but does move
// the particles, so a call advances them by kRounds * frames + 1 steps. The divisor uses the fixed
// totals, so the live systems have to be the kSystems made in main.
double NanosecondsPerParticleStep(int frames)
{
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int frame = 0; frame < frames; ++frame)
        {
            ParticleSystem::BeginUpdateAll();
            ParticleSystem::EndUpdateAll();
        }
        // With 50 frames, one round is 50 * 10 * 10000 = 5000000 particle steps.
        best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), double(frames) * kSystems * kParticlesPerSystem));
    }
    return best;
}

double PlainLoopNanosecondsPerParticle(std::vector<ParticleSystem*>& systems, int frames)
{
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        PlainLoop(systems, frames);
        best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), double(frames) * kSystems * kParticlesPerSystem));
    }
    return best;
}

// Updates each system directly on the calling thread and passes the step explicitly, so neither
// the job hooks nor the time manager's delta has a part in the figure. There is no untimed step
// here, which is why main expects kSteps and not kSteps + 1.
double SeriesNanosecondsPerParticleStep(std::vector<ParticleSystem*>& systems, int frames)
{
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int frame = 0; frame < frames; ++frame)
            for (ParticleSystem* system : systems)
                ParticleSystem::Update(*system, kStep, false, false);
        best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), double(frames) * kSystems * kParticlesPerSystem));
    }
    return best;
}


// Every particle's position and velocity: steps of dt move each by its velocity times dt.
struct Motion
{
    // The two arrays run in parallel, system after system, so an index names the same particle in
    // both. That holds between two snapshots as long as the particles keep their order.
    std::vector<Vector3f> positions, velocities;
};

// Copies the values, so that a snapshot stays as it was while later steps move the particles.
Motion TakeMotion(const std::vector<ParticleSystem*>& systems)
{
    Motion motion;
    for (ParticleSystem* system : systems)
    {
        const ParticleSystemParticles& ps = system->GetParticles();
        motion.positions.insert(motion.positions.end(), ps.position.begin(), ps.position.end());
        motion.velocities.insert(motion.velocities.end(), ps.velocity.begin(), ps.velocity.end());
    }
    return motion;
}

// Assumes constant velocities: 350 steps of 0.02 s are 7 s, so a velocity of 5 has to give a
// travel of 35. The summed error may reach a thousandth of the summed travel, which leaves room
// for float rounding over many additions. The size test catches lost particles, and travel > 0
// keeps motionless ones from passing with an error of 0.
void RequireMoved(const std::vector<ParticleSystem*>& systems, const Motion& before, int steps, const char* what)
{
    const Motion after = TakeMotion(systems);
    double error = 0.0, travel = 0.0;
    // Bounded by both sizes, so a changed particle count ends in the failed check below and not in
    // a read past the end.
    for (size_t i = 0; i < before.positions.size() && i < after.positions.size(); ++i)
    {
        const Vector3f expected = before.velocities[i] * (kStep * float(steps));
        // The length is taken per particle before summing, so errors in opposite directions do not
        // cancel.
        error += Magnitude(after.positions[i] - before.positions[i] - expected);
        travel += Magnitude(expected);
    }
    RequireWork(after.positions.size() == size_t(kSystems) * kParticlesPerSystem && travel > 0.0 && error <= 1e-3 * travel,
                "%s: %zu particles off their %d steps by %g of %g", what, after.positions.size(), steps, error, travel);
}

// Restarts the workers as if the process could use only the given processors.
unsigned RestartWorkers(const cpu_set_t& processors)
{
    // The order matters: a new thread inherits the affinity of the thread that creates it, so the
    // mask is set after the old workers are gone and before new ones start. The 0 means the
    // calling thread, so the main thread is confined as well. No particle jobs may be pending
    // here; the measurements meet this by ending each frame with EndUpdateAll.
    DestroyJobSystem();
    sched_setaffinity(0, sizeof(processors), &processors);
    CreateJobSystem();
    return GetJobQueueThreadCount();
}

}

int main()
{
    InitializeBatchDelete();
    CreateJobSystem();
    StartObjectModel(InitializeModule_ParticleSystem);
    TimeManager* time = ProduceManager<TimeManager>();
    SetManagerPtrInContext(kTimeManagerSlot, time);
    QualitySettings* quality = ProduceManager<QualitySettings>();
    SetManagerPtrInContext(kQualitySettingsSlot, quality);
    // Gives the hooks a fixed delta instead of real elapsed time, so the distance moved is known
    // in advance.
    time->SetDeltaTimeHack(kStep);

    // The original mask is kept so that the later run on all workers can restore it.
    cpu_set_t all;
    sched_getaffinity(0, sizeof(all), &all);
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the first two processors the process may use: from 2, 5 and 7 it picks 2 and 5.
    // Choosing from the allowed set matters because processors 0 and 1 may not be in it. If one
    // alone is allowed, the mask holds that one.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) { CPU_SET(cpu, &two); ++taken; }

    const int kFrames = 50;
    std::vector<ParticleSystem*> systems = MakeSystems(kSystems, kParticlesPerSystem);
    std::printf("%d particles in %d systems, %g s steps (ns per particle and step, lower is better)\n",
                kSystems * kParticlesPerSystem, kSystems, kStep);
    // The steps in one measurement: 7 rounds of 50 frames, 350 in all.
    const int kSteps = kRounds * kFrames;
    Motion motion = TakeMotion(systems);
    const double series = SeriesNanosecondsPerParticleStep(systems, kFrames);
    RequireMoved(systems, motion, kSteps, "the particle step on the main thread");
    // A new snapshot before each checked measurement, as the particles keep moving from where the
    // last one left them.
    motion = TakeMotion(systems);
    const double anchorSeries = PlainLoopNanosecondsPerParticle(systems, kFrames);
    RequireMoved(systems, motion, kSteps, "the plain loop");
    std::printf("  main thread alone: particle step %6.2f ns   plain p += v*dt loop (anchor) %6.2f ns   ratio %.2f\n",
                series, anchorSeries, series / anchorSeries);
    // The worker count printed below is the one the job system reports, not an assumed 1.
    const unsigned oneWorker = RestartWorkers(two);
    motion = TakeMotion(systems);
    const double single = NanosecondsPerParticleStep(kFrames);
    // One more step before the timed frames settles the jobs.
    RequireMoved(systems, motion, kSteps + 1, "the particle update on one worker");
    // The plain loop is timed again after each restart, so that each ratio compares two figures
    // taken under the same processor mask.
    const double anchorSingle = PlainLoopNanosecondsPerParticle(systems, kFrames);
    std::printf("  %2u worker:  particle update %6.2f ns   plain p += v*dt loop (anchor) %6.2f ns   ratio %.2f (target <= 4)\n",
                oneWorker, single, anchorSingle, single / anchorSingle);
    // Passing the saved mask lifts the restriction for the main thread and the new workers alike.
    const unsigned allWorkers = RestartWorkers(all);
    motion = TakeMotion(systems);
    const double parallel = NanosecondsPerParticleStep(kFrames);
    RequireMoved(systems, motion, kSteps + 1, "the particle update on every worker");
    const double anchor = PlainLoopNanosecondsPerParticle(systems, kFrames);
    std::printf("  %2u workers: particle update %6.2f ns   plain p += v*dt loop (anchor) %6.2f ns   ratio %.2f\n",
                allWorkers, parallel, anchor, parallel / anchor);
    DestroySystems(systems);

    // 124 systems is the most whose job lists stay on the stack. The allocators count
    // live blocks, so this shows what a frame keeps and what its jobs hold while they run.
    for (int count : {124})
    {
        std::vector<ParticleSystem*> many = MakeSystems(count, 10);
        // Ten frames run before the count is taken, so that memory allocated once and then kept is
        // not mistaken for growth per frame.
        for (int frame = 0; frame < 10; ++frame)
        {
            ParticleSystem::BeginUpdateAll();
            ParticleSystem::EndUpdateAll();
        }
        const long before = LiveAllocations();
        long most = 0;
        for (int frame = 0; frame < 100; ++frame)
        {
            ParticleSystem::BeginUpdateAll();
            // Sampled between the two hooks, while the frame's jobs may still hold memory. As the
            // maximum starts at 0, a count below the baseline is reported as 0.
            most = std::max(most, LiveAllocations() - before);
            ParticleSystem::EndUpdateAll();
        }
        // The first figure is read after the last EndUpdateAll, so it shows what the frames kept;
        // the second shows the peak within a frame.
        std::printf("%d systems: %ld live engine allocations more after 100 frames, at most %ld more while a frame's jobs run (target 0)\n",
                    count, LiveAllocations() - before, most);
        DestroySystems(many);
    }

    // The teardown mirrors the setup: each slot is emptied before its manager is deleted, and the
    // job system and batch delete, started first, go last.
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    delete_object_internal(quality);
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    delete_object_internal(time);
    Object::CleanupAllClasses();
    CleanupModule_ParticleSystem();
    DestroyJobSystem();
    CleanupBatchDelete();
    return BenchmarkExitStatus();
}
