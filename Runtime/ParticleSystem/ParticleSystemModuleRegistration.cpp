// Registration of the ParticleSystem module with the engine core.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Interfaces/IParticleSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
// Lets code that knows only IParticleSystem reach the static SyncJobs.
class ParticlesModule : public IParticleSystem
{
public:
    void SyncJobs() override { ParticleSystem::SyncJobs(); }
};

void ParticleSystemBeginUpdateAll() { ParticleSystem::BeginUpdateAll(); }
void ParticleSystemEndUpdateAll() { ParticleSystem::EndUpdateAll(); }

// Systems that a load starts get one whole update before the first frame.
void ParticleSystemUpdateAfterLoad()
{
    // Ending at once makes the main thread wait for the jobs just started, so the update is
    // complete when this returns.
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();
}
}

void RegisterClass_ParticleSystem()
{
    // InitializeClass creates the manager and CleanupClass deletes it, so systems can be listed
    // and updated only between the two.
    RegisterInitializeClassCallback(ParticleSystem::GetClassIDStatic(), &ParticleSystem::RegisterClass, &ParticleSystem::InitializeClass,
                                    nullptr, &ParticleSystem::CleanupClass);
}

void RegisterModuleClasses_ParticleSystem(ClassRegistrationContext&)
{
    RegisterClass_ParticleSystem();
    RegisterClass_ParticleSystemRenderer();
}

void InitializeModule_ParticleSystem()
{
    // An interface already in place is kept, so a repeated call does not leak a second one.
    if (GetIParticleSystem() == nullptr)
        SetIParticleSystem(ORLIM_NEW(ParticlesModule, kMemParticles)());
    gPlayerLoopCallbacks.ParticleSystemBeginUpdateAll = &ParticleSystemBeginUpdateAll;
    gPlayerLoopCallbacks.ParticleSystemEndUpdateAll = &ParticleSystemEndUpdateAll;
    // Unregistering first keeps a repeated call from running the load update twice.
    GlobalCallbacks::Get().cleanupAfterLoad.Unregister(&ParticleSystemUpdateAfterLoad);
    GlobalCallbacks::Get().cleanupAfterLoad.Register(&ParticleSystemUpdateAfterLoad);
}

void CleanupModule_ParticleSystem()
{
    IParticleSystem* module = GetIParticleSystem();
    // Cleared before the delete, so GetIParticleSystem does not hand out a freed object.
    SetIParticleSystem(nullptr);
    if (module != nullptr)
        ORLIM_DELETE(module, kMemParticles);
    GlobalCallbacks::Get().cleanupAfterLoad.Unregister(&ParticleSystemUpdateAfterLoad);
    // Each loop hook is cleared only while it still points here, which leaves a callback installed
    // by someone else in place.
    if (gPlayerLoopCallbacks.ParticleSystemBeginUpdateAll == &ParticleSystemBeginUpdateAll)
        gPlayerLoopCallbacks.ParticleSystemBeginUpdateAll = nullptr;
    if (gPlayerLoopCallbacks.ParticleSystemEndUpdateAll == &ParticleSystemEndUpdateAll)
        gPlayerLoopCallbacks.ParticleSystemEndUpdateAll = nullptr;
}
