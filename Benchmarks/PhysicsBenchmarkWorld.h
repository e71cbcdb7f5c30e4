#pragma once

// The engine pieces a physics benchmark steps through: the job system, the object
// model, and the time and physics managers in their context slots, torn down in
// reverse when the world goes.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BatchDeleteObjects.h"

class PhysicsBenchmarkWorld
{
public:
    explicit PhysicsBenchmarkWorld(float fixedStep)
    {
        InitializeBatchDelete();
        CreateJobSystem();
        StartObjectModel();
        m_Time = Produce<TimeManager>();
        m_Time->SetFixedDeltaTime(fixedStep);
        SetManagerPtrInContext(kTimeManagerSlot, m_Time);
        m_Physics = Produce<PhysicsManager>();
        SetManagerPtrInContext(kPhysicsManagerSlot, m_Physics);
        m_Physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    ~PhysicsBenchmarkWorld()
    {
        SetManagerPtrInContext(kPhysicsManagerSlot, nullptr);
        delete_object_internal(m_Physics);
        SetManagerPtrInContext(kTimeManagerSlot, nullptr);
        delete_object_internal(m_Time);
        Object::CleanupAllClasses();
        DestroyJobSystem();
        CleanupBatchDelete();
    }
    PhysicsBenchmarkWorld(const PhysicsBenchmarkWorld&) = delete;
    PhysicsBenchmarkWorld& operator=(const PhysicsBenchmarkWorld&) = delete;

private:
    template<class T> static T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    }

    TimeManager* m_Time;
    PhysicsManager* m_Physics;
};
