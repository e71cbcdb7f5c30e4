/*
 * Brings the physics kit up and down, holds the one shared scene, and ties the kit to the engine's
 * memory, log and job queue. The foundation comes first, then the SDK, and cooking and the scene
 * on top; cleanup ends with the foundation. A step goes through SimulateAndWait: the scene hands
 * tasks to the dispatcher, queued jobs run them, and the completion task tells the waiting caller
 * that the step is over. When an engine scene unloads, RecreateScene swaps the kit's scene for a
 * fresh one, provided no rigid actors are left in it.
 */
#include "Runtime/Dynamics/PhysicsSetup.h"

#include "Runtime/Dynamics/HoldKitErrors.h"
#include "Runtime/Dynamics/PhysXRaycast.h"

#include <thread>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace physx;

namespace
{
PxFoundation* gFoundation = nullptr;
PxPhysics* gPhysicsSDK = nullptr;
PxScene* gPhysicsScene = nullptr;
PxCooking* gCooking = nullptr;
// The foundation keeps references to the allocator and the error stream, so both are statics that
// outlive it.
NovodexAllocator gAllocator;
ErrorStream gErrorStream;
PhysxJobDispatcher gCpuDispatcher;
CompletionTask s_SceneCompletionTask;
PxMaterial* s_HoleMaterial = nullptr;
PxMaterial* s_WheelMaterial = nullptr;

const int kLoadFailureMode = 0x8011;

// The order is the kit's contract: run does the work, then release signals whatever waits on the
// task. The task may be gone after that, so it must not be touched again.
void PhysxJobFunc(void* userData, unsigned)
{
    PxBaseTask* task = static_cast<PxBaseTask*>(userData);
    task->run();
    task->release();
}

// The five player-loop hooks: each runs one operation of the manager in the context.
void PhysicsFixedUpdateHook() { if (PhysicsManager* m = GetPhysicsManagerPtr()) m->FixedUpdate(); }
// Each hook looks the manager up when called, so a missing manager makes it a no-op and no stale
// pointer is kept.
void PhysicsUpdateHook() { if (PhysicsManager* m = GetPhysicsManagerPtr()) m->Update(); }
void PhysicsRefreshWhenPausedHook() { if (PhysicsManager* m = GetPhysicsManagerPtr()) m->RefreshWhenPaused(); }
void PhysicsSkinnedClothUpdateHook() { if (PhysicsManager* m = GetPhysicsManagerPtr()) m->SkinnedClothUpdate(); }
void PhysicsResetInterpolatedTransformPositionHook() { if (PhysicsManager* m = GetPhysicsManagerPtr()) m->ResetInterpolatedTransformPosition(); }

void DidUnloadScene()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RecreateScene();
}

// Sets or clears all five hooks together, so the player loop is never left with only some of them.
void SetPhysicsHooks(bool set)
{
    PlayerLoopCallbacks& hooks = gPlayerLoopCallbacks;
    hooks.PhysicsFixedUpdate = set ? &PhysicsFixedUpdateHook : nullptr;
    hooks.PhysicsUpdate = set ? &PhysicsUpdateHook : nullptr;
    hooks.PhysicsRefreshWhenPaused = set ? &PhysicsRefreshWhenPausedHook : nullptr;
    hooks.PhysicsSkinnedClothUpdate = set ? &PhysicsSkinnedClothUpdateHook : nullptr;
    hooks.PhysicsResetInterpolatedTransformPosition = set ? &PhysicsResetInterpolatedTransformPositionHook : nullptr;
}

void SetMaterialValues(PxMaterial& material, float staticFriction, float dynamicFriction, float restitution)
{
    material.setStaticFriction(staticFriction);
    material.setDynamicFriction(dynamicFriction);
    material.setRestitution(restitution);
}
}

void* NovodexAllocator::allocate(size_t size, const char*, const char*, int)
{
    // The kit requires its memory to be aligned to 16 bytes.
    return ORLIM_MALLOC_ALIGNED(kMemPhysics, size, 16);
}

void NovodexAllocator::deallocate(void* ptr)
{
    ORLIM_FREE(kMemPhysics, ptr);
}

void ErrorStream::reportError(PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    // Drops warnings, and while HoldKitErrors is holding, every other message too. Of the rest,
    // debug information is logged as a plain message and everything else as an error at the kit's
    // own file and line.
    if (code == PxErrorCode::eDEBUG_WARNING || code == PxErrorCode::ePERF_WARNING || HoldKitErrors::IsHolding())
        return;
    if (code == PxErrorCode::eDEBUG_INFO)
    {
        DebugStringToFile(message, 0, __FILE__, __LINE__, kLogMessage);
        return;
    }
    DebugStringToFile(message, 0, file, line, kLogError);
}

void PhysxJobDispatcher::submitTask(PxBaseTask& task)
{
    // Without a job queue the task runs here, before submitTask returns, so a step still
    // completes.
    if (GetJobQueue() == nullptr)
    {
        PhysxJobFunc(&task, 0);
        return;
    }
    // Every task comes from a step whose caller runs queued jobs until the completion
    // task has run (SimulateAndWait), and Bullet steps as one task: a woken worker would
    // only take the step, and the scene's memory with it, to another processor.
    JobFence fence;
    ScheduleJobInternal(fence, &PhysxJobFunc, &task, kJobPriorityHigh | kJobPriorityCallerRuns);
    // The fence is let go without waiting. The end of the step is tracked by the kit's task
    // references and the completion task.
    ClearFenceWithoutSync(fence);
}

PxU32 PhysxJobDispatcher::getWorkerCount() const
{
    return GetJobQueueThreadCount();
}

void CompletionTask::Prepare(PxTaskManager& manager)
{
    // Must precede each step: a flag still true from the last one would end the wait at once.
    m_Done.store(false, std::memory_order_release);
    // Gives the task its first reference, which holds it back until SimulateAndWait drops it.
    setContinuation(manager, nullptr);
}

void CompletionTask::release()
{
    // The flag goes up last. Once it is true the waiting thread may move on and prepare the task
    // again, so the base class must be finished with it by then.
    PxLightCpuTask::release();
    m_Done.store(true, std::memory_order_release);
}

PxPhysics* GetDynamicsSDK() { return gPhysicsSDK; }
PxScene* GetDynamicsScene() { return gPhysicsScene; }
PxCooking* GetCooking() { return gCooking; }
PhysxJobDispatcher& GetPhysicsDispatcher() { return gCpuDispatcher; }
CompletionTask& GetSceneCompletionTask() { return s_SceneCompletionTask; }
PxMaterial* GetHoleMaterial() { return s_HoleMaterial; }
PxMaterial* GetWheelMaterial() { return s_WheelMaterial; }

void SimulateAndWait(PxScene& scene, CompletionTask& completion, float dt)
{
    completion.Prepare(*scene.getTaskManager());
    scene.simulate(dt, &completion, nullptr, 0, true);
    // Simulate has added its own reference by now, so dropping ours lets the task run once the
    // step ends. Dropped before simulate, it would run at once and report a step that had not
    // begun.
    completion.removeReference();
    // Help instead of blocking: the step's task, and any other queued job, may run here.
    while (!completion.IsDone())
    {
        // An empty queue does not mean the step is done, as another thread may be running its
        // task; hence the yield and another look.
        if (!ExecuteOneJobQueueJob())
            std::this_thread::yield();
    }
    // Publishes the results and closes the step; the kit refuses a new simulate until this has
    // happened.
    scene.fetchResults(true);
}

void PhysicsManager::InitializeClass()
{
    RegisterAllowNameConversion("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    gFoundation = PxCreateFoundation(PX_PHYSICS_VERSION, gAllocator, gErrorStream);
    if (gFoundation == nullptr)
        DebugStringToFile("Couldn't load physics", 0, __FILE__, __LINE__, kLoadFailureMode);
    // The same scale goes to the SDK and to cooking, so that cooked meshes fit the tolerances they
    // are used with.
    PxTolerancesScale scale;
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    gPhysicsSDK = gFoundation != nullptr ? PxCreateBasePhysics(PX_PHYSICS_VERSION, *gFoundation, scale, false, nullptr) : nullptr;
    if (gPhysicsSDK == nullptr)
    {
        DebugStringToFile("Couldn't load physics", 0, __FILE__, __LINE__, kLoadFailureMode);
        // The hooks are set even when the SDK is missing, but the unload callback is not
        // registered and no scene is made.
        SetPhysicsHooks(true);
        return;
    }
    if (!PxInitExtensions(*gPhysicsSDK))
        DebugStringToFile("PxInitExtensions failed!", 0, __FILE__, __LINE__, kLoadFailureMode);
    gCooking = PxCreateCooking(PX_PHYSICS_VERSION, *gFoundation, PxCookingParams(scale));
    if (gCooking == nullptr)
        DebugStringToFile("PxCreateCooking failed!", 0, __FILE__, __LINE__, kLoadFailureMode);
    // The controller manager comes after the scene, and the hooks only when everything they may
    // use exists.
    CreateDynamicsScene(false);
    CharacterController::CreateControllerManager();
    PhysXRaycast::InitializeClass();
    SetPhysicsHooks(true);
    GlobalCallbacks::Get().didUnloadScene.Register(&DidUnloadScene);
}

void PhysicsManager::CleanupClass()
{
    PhysXRaycast::CleanupClass();
    // The hooks and the callback go first, so nothing calls into physics while it is being taken
    // apart.
    SetPhysicsHooks(false);
    GlobalCallbacks::Get().didUnloadScene.Unregister(&DidUnloadScene);
    if (gPhysicsSDK != nullptr)
    {
        std::vector<PhysicMaterial*> materials;
        ReleasePxMaterials(materials);
        if (gPhysicsScene != nullptr)
            gPhysicsScene->setSimulationEventCallback(nullptr);
        // Controllers belong to the scene and must go before it; the scene, cooking and extensions
        // in turn go before the SDK.
        CharacterController::CleanupControllerManager();
        CleanupDynamicsScene();
        if (gCooking != nullptr)
            gCooking->release();
        gCooking = nullptr;
        PxCloseExtensions();
        gPhysicsSDK->release();
        gPhysicsSDK = nullptr;
        // The two materials are not released one by one, because they end with the SDK. Clearing
        // the pointers makes a later set-up create them anew.
        s_HoleMaterial = s_WheelMaterial = nullptr;
    }
    if (gFoundation != nullptr)
    {
        gFoundation->release();
        gFoundation = nullptr;
    }
}

// Needs the SDK and overwrites the scene pointer, so an old scene must be cleaned up first.
void PhysicsManager::CreateDynamicsScene(bool adaptiveForce)
{
    const PxTolerancesScale& scale = gPhysicsSDK->getTolerancesScale();
    PxSceneDesc desc(scale);
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.filterShader = &PhysicsManager::SimulationFilterShader;
    desc.broadPhaseType = PxBroadPhaseType::eSAP;
    // These limits grow with the tolerance scale. With the length of 1 and speed of 10 set above,
    // the contact margin is 0.01 and the bounce threshold 2.
    desc.meshContactMargin = 0.01f * scale.length;
    desc.frictionType = PxFrictionType::ePATCH;
    desc.contactCorrelationDistance = 0.025f * scale.length;
    desc.bounceThresholdVelocity = 0.2f * scale.speed;
    desc.frictionOffsetThreshold = 0.04f * scale.length;
    desc.flags = PxSceneFlag::eENABLE_CCD | (adaptiveForce ? PxSceneFlag::eADAPTIVE_FORCE : 0);
    desc.cpuDispatcher = &gCpuDispatcher;
    desc.staticStructure = desc.dynamicStructure = PxPruningStructure::eDYNAMIC_AABB_TREE;
    desc.dynamicTreeRebuildRateHint = 100;
    desc.solverBatchSize = 128;
    desc.nbContactDataBlocks = 0;
    desc.maxNbContactDataBlocks = 65536;
    desc.contactReportStreamBufferSize = 8192;
    desc.ccdMaxPasses = 1;
    desc.wakeCounterResetValue = 0.4f;
    gPhysicsScene = gPhysicsSDK->createScene(desc);
    gPhysicsScene->setGravity(PxVec3(0, -9.81f, 0));

    // The hole material is made first and lives as long as the SDK, so it is the
    // SDK's first material: the default of every collider without one.
    if (s_HoleMaterial != nullptr)
        SetMaterialValues(*s_HoleMaterial, 1.0f, 1.0f, 0.01f);
    else
        s_HoleMaterial = gPhysicsSDK->createMaterial(1.0f, 1.0f, 0.01f);
    if (s_WheelMaterial != nullptr)
        SetMaterialValues(*s_WheelMaterial, 0.0f, 0.0f, 1.0f);
    else
        s_WheelMaterial = gPhysicsSDK->createMaterial(0.0f, 0.0f, 1.0f);
    s_WheelMaterial->setFlag(PxMaterialFlag::eDISABLE_FRICTION, true);
}

void PhysicsManager::CleanupDynamicsScene()
{
    if (gPhysicsScene == nullptr)
        return;
    // Vehicles are forgotten while the scene still exists, since their state is tied to it.
    ForgetVehicles();
    gPhysicsScene->release();
    gPhysicsScene = nullptr;
}

void PhysicsManager::RecreateScene()
{
    if (gPhysicsSDK == nullptr || gPhysicsScene == nullptr)
        return;
    // Runs even if the scene is kept below, so no trigger pairs carry over from the unloaded
    // scene.
    m_TriggerStayStates.clear();
    m_TriggerEnterCache.clear();
    gPhysicsScene->fetchResults(true);
    // Actors that survived the unload live in this scene, and releasing it would take it from
    // under them. One rigid actor of either kind is enough to keep it.
    if (gPhysicsScene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC) != 0 ||
        gPhysicsScene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC) != 0)
        return;
    std::vector<PhysicMaterial*> materials;
    // Collects the engine materials whose kit counterparts are released, so that they can be woken
    // again once the new scene stands.
    ReleasePxMaterials(materials);
    gPhysicsScene->setSimulationEventCallback(nullptr);
    CleanupDynamicsScene();
    CreateDynamicsScene(m_EnableAdaptiveForce);
    CharacterController::UpdateControllerManager();
    CreateReports();
    for (PhysicMaterial* material : materials)
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Comes last because CreateDynamicsScene starts from fixed values such as its gravity, and the
    // manager's own load step needs the new scene to work on.
    AwakeFromLoad(kDefaultAwakeFromLoad);
}
