/*
 * Runs the per-frame simulation of a shared list of particle systems in two hooks. BeginUpdateAll
 * drops inactive systems, runs Update0 on the main thread, shares out the ray budgets and starts
 * Update1 as jobs. EndUpdateAll waits for the jobs, runs Update2, sends collision messages and
 * takes finished systems off the list. SyncJobs does the waiting and Update2 early when results
 * are needed between the hooks, and needSync keeps that work from being done twice. Each system
 * remembers its own place in the list, so adding and removing take constant time but may change
 * the order.
 */
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include <algorithm>
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

ParticleSystemManager* gParticleSystemManager = nullptr;

namespace
{
const float kMinUpdateDeltaTime = 0.0001f;
// Job lists of up to this many systems live on the stack: a frame allocates nothing.
const size_t kMaxStackJobCount = 124;
const int kLowQuality = 2;
const int kLowQualitySkipInterval = 4;

bool HasActiveGameObject(const ParticleSystem& system)
{
    return system.GetGameObjectPtr() != nullptr && system.IsActive();
}

bool IsWorldColliding(const ParticleSystem& system)
{
    const CollisionModule& collision = system.GetCollisionModule();
    return collision.GetEnabled() && collision.GetType() == kCollisionTypeWorld;
}

// Step 1 of the end hook, and all that SyncJobs does.
void CompleteUpdate(ParticleSystemManager& manager)
{
    // Cleared once Update2 has run, so when SyncJobs has already done the work this frame, the end
    // hook's call returns here at once.
    if (!manager.needSync)
        return;
    if (manager.updateJobFence.HasWork())
        CompleteFenceInternal(manager.updateJobFence);
    // Pairs with the release at the end of each UpdateFunction, so the particle data written on
    // workers is visible to Update2 below.
    manager.jobHandOver.load(std::memory_order_acquire);
    if (GetTimeManager().GetDeltaTime() < kMinUpdateDeltaTime)
        return;
    // Playback may add sub-emitters to the list: walk it by index.
    dynamic_array<ParticleSystem*>& list = manager.activeEmitters;
    for (size_t i = 0; i < list.size(); ++i)
        ParticleSystem::Update2(*list[i], list[i]->GetReadOnlyState(), list[i]->GetState(), false);
    manager.needSync = false;
}
}

ParticleSystemManager::ParticleSystemManager()
    : activeEmitters(kMemDynamicArray)
    , needSync(false)
    , jobHandOver(0)
{
    activeEmitters.reserve(32);
}

namespace
{
void DidModifyMeshHandler(Object* receiver, int, MessageData&) { static_cast<ParticleSystem*>(receiver)->DidModifyMesh(); }
void DidDeleteMeshHandler(Object* receiver, int, MessageData&) { static_cast<ParticleSystem*>(receiver)->DidDeleteMesh(); }
}

void ParticleSystem::InitializeClass()
{
    if (gParticleSystemManager == nullptr)
        gParticleSystemManager = ORLIM_NEW(ParticleSystemManager, kMemParticles)();
    Orlim::GameObject::RegisterMessageHandler(GetClassIDStatic(), kDidModifyMesh, &DidModifyMeshHandler, 0);
    Orlim::GameObject::RegisterMessageHandler(GetClassIDStatic(), kDidDeleteMesh, &DidDeleteMeshHandler, kDidDeleteMesh.parameterClassID);
}

void ParticleSystem::CleanupClass()
{
    if (gParticleSystemManager != nullptr)
        ORLIM_DELETE(gParticleSystemManager, kMemParticles);
}

void ParticleSystem::AddToManager()
{
    if (m_EmittersIndex != -1 || gParticleSystemManager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = gParticleSystemManager->activeEmitters;
    // The index stored is the slot that push_back is about to fill. A value of -1 means the system
    // is not listed, and the test above makes a second call do nothing.
    m_EmittersIndex = int(list.size());
    list.push_back(this);
}

// Removes in constant time by moving the last system into the freed slot. With A, B, C listed,
// removing A leaves C, B and sets C's index to 0. A loop that removes while it walks must
// therefore look at the same slot again.
void ParticleSystem::RemoveFromManager()
{
    if (m_EmittersIndex == -1 || gParticleSystemManager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = gParticleSystemManager->activeEmitters;
    const int index = m_EmittersIndex;
    m_EmittersIndex = -1;
    ParticleSystem* last = list.back();
    list[index] = last;
    if (last != this)
        last->m_EmittersIndex = index;
    list.pop_back();
}

bool ParticleSystem::SystemWannaRayCast(const ParticleSystem& system)
{
    return HasActiveGameObject(system) && IsWorldColliding(system) && system.m_RayCastSkipCountdown == 0;
}

// Differs from SystemWannaRayCast in asking for the granted budget instead of the countdown, so
// its answer counts only after AssignRayBudgets has run for the frame.
bool ParticleSystem::SystemWillRayCast(const ParticleSystem& system)
{
    return HasActiveGameObject(system) && IsWorldColliding(system) && system.m_RayBudget > 0;
}

// Sets how many rays each system may cast in this update. Three budgeted systems of 20, 100 and
// 200 particles with a budget of 256 get a share of 85: the first pass grants 20, 85 and 85 and
// leaves 66, then the second adds 15 to the second system and the last 51 to the third.
void AssignRayBudgets(dynamic_array<ParticleSystem*>& systems, int qualityBudget)
{
    int budgeted = 0;
    for (ParticleSystem* system : systems)
    {
        const int quality = system->GetCollisionModule().GetQuality();
        // The skip settings are rewritten only when the quality changes. Doing it every frame
        // would restart the countdown, and a low quality system would never reach zero.
        if (quality != system->m_CachedCollisionQuality)
        {
            const int interval = quality == kLowQuality ? kLowQualitySkipInterval : 0;
            system->m_RayCastSkipInterval = interval;
            system->m_RayCastSkipCountdown = interval;
            system->m_CachedCollisionQuality = quality;
        }
        // Cleared first, so a system that is passed over this time does not cast on last frame's
        // grant.
        system->m_RayBudget = 0;
        if (!ParticleSystem::SystemWannaRayCast(*system))
            continue;
        // Top quality casts one ray per particle, outside the shared budget.
        if (quality <= 0)
            system->m_RayBudget = int(system->m_Particles.array_size());
        else
            ++budgeted;
    }

    if (budgeted > 0)
    {
        auto isBudgeted = [](const ParticleSystem& system) {
            return ParticleSystem::SystemWannaRayCast(system) && system.GetCollisionModule().GetQuality() > 0;
        };
        int remaining = std::max(qualityBudget, 0);
        const int share = std::max(qualityBudget / budgeted, 0);
        for (ParticleSystem* system : systems)
        {
            if (!isBudgeted(*system))
                continue;
            system->m_RayBudget = std::min(int(system->m_Particles.array_size()), share);
            remaining = std::max(remaining - system->m_RayBudget, 0);
        }
        for (ParticleSystem* system : systems)
        {
            if (!isBudgeted(*system))
                continue;
            const int more = std::min(remaining, int(system->m_Particles.array_size()) - system->m_RayBudget);
            system->m_RayBudget += more;
            remaining -= more;
        }
    }

    // Steps last, since both passes above test the countdown. An interval of 4 counts 4, 3, 2, 1,
    // 0 and casts on the update that finds 0, one in five; an interval of 0 casts every time.
    for (ParticleSystem* system : systems)
    {
        if (system->m_RayCastSkipCountdown != 0)
            system->m_RayCastSkipCountdown--;
        else
            system->m_RayCastSkipCountdown = system->m_RayCastSkipInterval;
    }
}

void ParticleSystem::AssignRayBudgets()
{
    if (gParticleSystemManager == nullptr)
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    ::AssignRayBudgets(gParticleSystemManager->activeEmitters, quality != nullptr ? quality->GetParticleRaycastBudget() : 0);
}

// Runs on a worker, or on the main thread when there is no job queue. It reads the delta and ray
// budget stored on the system, which BeginUpdateAll must write before scheduling.
void ParticleSystem::UpdateFunction(void* userData, unsigned)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(userData);
    gParticleSystemManager->jobHandOver.load(std::memory_order_acquire);
    Update1(system, system.m_Particles, system.m_DeltaTime, false, false, system.m_RayBudget);
    gParticleSystemManager->jobHandOver.fetch_add(1, std::memory_order_release);
}

void ParticleSystem::BeginUpdateAll()
{
    if (gParticleSystemManager == nullptr)
        return;
    ParticleSystemManager& manager = *gParticleSystemManager;
    const float dt = GetTimeManager().GetDeltaTime();
    if (dt < kMinUpdateDeltaTime)
        return;

    dynamic_array<ParticleSystem*>& list = manager.activeEmitters;
    for (size_t i = 0; i < list.size();)
    {
        ParticleSystem& system = *list[i];
        if (HasActiveGameObject(system))
        {
            system.m_State->recordSubEmits = true;
            Update0(system, *system.m_ReadOnlyState, *system.m_State, dt, false);
            ++i;
        }
        else
            system.RemoveFromManager(); // the system moved into this place is visited next
    }
    // From here CompleteUpdate has Update2 to run, even when the jobs are run in place and no
    // fence has work.
    manager.needSync = true;
    AssignRayBudgets();

    const size_t count = list.size();
    Job stackJobs[2][kMaxStackJobCount];
    Job* worldJobs = stackJobs[0];
    Job* normalJobs = stackJobs[1];
    const bool onHeap = count > kMaxStackJobCount;
    if (onHeap)
    {
        worldJobs = static_cast<Job*>(ORLIM_MALLOC(kMemTempAlloc, count * sizeof(Job)));
        normalJobs = static_cast<Job*>(ORLIM_MALLOC(kMemTempAlloc, count * sizeof(Job)));
    }
    unsigned worldCount = 0;
    unsigned normalCount = 0;
    for (ParticleSystem* system : list)
    {
        system->m_DeltaTime = dt;
        const Job job = {&UpdateFunction, system};
        // Asks only whether collision is enabled, so systems colliding with something other than
        // the world also join the group that is waited for below.
        if (system->GetCollisionModule().GetEnabled())
            worldJobs[worldCount++] = job;
        else
            normalJobs[normalCount++] = job;
    }
    if (GetJobQueue() == nullptr)
    {
        // Programs that run without workers (content tools) update in place.
        for (unsigned i = 0; i < worldCount; ++i)
            UpdateFunction(worldJobs[i].userData, i);
        for (unsigned i = 0; i < normalCount; ++i)
            UpdateFunction(normalJobs[i].userData, i);
    }
    else
    {
        // Publishes the deltas and ray budgets written above to the workers, so it must come
        // before either schedule call.
        manager.jobHandOver.fetch_add(1, std::memory_order_release);
        if (worldCount > 0)
            ScheduleDifferentJobsConcurrent(manager.worldCollisionJobFence, worldJobs, worldCount, kJobPriorityHigh);
        if (normalCount > 0)
            ScheduleDifferentJobsConcurrent(manager.updateJobFence, normalJobs, normalCount, kJobPriorityNormal);
    }
    // World collision queries finish before the scripts' LateUpdate.
    if (manager.worldCollisionJobFence.HasWork())
    {
        CompleteFenceInternal(manager.worldCollisionJobFence);
        manager.jobHandOver.load(std::memory_order_acquire);
    }
    if (onHeap)
    {
        ORLIM_FREE(kMemTempAlloc, worldJobs);
        ORLIM_FREE(kMemTempAlloc, normalJobs);
    }
}

void ParticleSystem::EndUpdateAll()
{
    if (gParticleSystemManager == nullptr)
        return;
    ParticleSystemManager& manager = *gParticleSystemManager;
    CompleteUpdate(manager);

    dynamic_array<ParticleSystem*>& list = manager.activeEmitters;
    // A script hearing its message may take systems out of the list, which moves others
    // into their places: the systems are walked by ID, as they stood before any message.
    dynamic_array<int> messaged(kMemTempAlloc);
    for (ParticleSystem* system : list)
        if (system->GetCollisionModule().GetUsesCollisionMessages())
            messaged.push_back(system->GetInstanceID());
    // Each ID is looked up again, because an earlier message may have destroyed, deactivated or
    // reconfigured the system.
    for (int id : messaged)
    {
        ParticleSystem* system = dynamic_cast<ParticleSystem*>(Object::IDToPointer(id));
        if (system == nullptr || !HasActiveGameObject(*system) || !system->GetCollisionModule().GetUsesCollisionMessages())
            continue;
        system->m_Particles.collisionEvents.SwapCollisionEventArrays();
        system->m_Particles.collisionEvents.SendCollisionEvents(*system);
    }

    // Takes off systems that have stopped emitting and whose last particle is gone. The index
    // stays put after a removal because another system may now sit in that slot.
    for (size_t i = 0; i < list.size();)
    {
        ParticleSystem& system = *list[i];
        ParticleSystemState& state = *system.m_State;
        if (system.m_Particles.array_size() == 0 && state.playing && state.stopEmitting)
        {
            state.playing = false;
            system.RemoveFromManager();
        }
        else
            ++i;
    }
}

void ParticleSystem::SyncJobs()
{
    if (gParticleSystemManager != nullptr)
        CompleteUpdate(*gParticleSystemManager);
}
