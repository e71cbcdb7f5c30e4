#pragma once

// The physics kit for the whole run: its allocator and error callbacks, the job
// dispatcher of its tasks, the SDK and the one rigid-body scene. Made by the class
// initialisation of PhysicsManager and released by its clean-up.

#include <atomic>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"

class NovodexAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

class ErrorStream : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line) override;
};

// Each kit task becomes one high-priority job; nothing waits on its fence. Without a
// job queue the task runs at once on the calling thread.
class PhysxJobDispatcher : public physx::PxCpuDispatcher
{
public:
    void submitTask(physx::PxBaseTask& task) override;
    physx::PxU32 getWorkerCount() const override;
};

// The last task of a step: marks it done, so the main thread stops helping.
class CompletionTask : public physx::PxLightCpuTask
{
public:
    void Prepare(physx::PxTaskManager& manager);
    void run() override {}
    // Done only once the job has let go of the task: the waiter prepares it for the next
    // step as soon as it reads done.
    void release() override;
    const char* getName() const override { return "Completion Task"; }
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
private:
    std::atomic<bool> m_Done { false };
};

physx::PxPhysics* GetDynamicsSDK();
physx::PxScene* GetDynamicsScene();
physx::PxCooking* GetCooking();
PhysxJobDispatcher& GetPhysicsDispatcher();
CompletionTask& GetSceneCompletionTask();
physx::PxMaterial* GetHoleMaterial();
physx::PxMaterial* GetWheelMaterial();

// Steps the scene by dt on the job workers while the calling thread helps, then
// fetches the results.
void SimulateAndWait(physx::PxScene& scene, CompletionTask& completion, float dt);
