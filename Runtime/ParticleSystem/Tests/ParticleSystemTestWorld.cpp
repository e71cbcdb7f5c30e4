/*
 * Brings up the job system, batch deletion, the object model and the particle module once per test
 * program through a global gtest environment, and shuts them down when all tests are over. Each
 * world builds its objects inside these shared systems and remembers them by instance ID. Its
 * destructor waits for running jobs, destroys what the world made and expects no active emitter to
 * remain, so one test does not leak into the next.
 */
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestWorld.h"
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/Testing/ObjectModelStartup.h"

namespace
{
    class ParticleSystemEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            CreateJobSystem();
            InitializeBatchDelete();
            StartObjectModel(InitializeModule_ParticleSystem);
            // Needs the object model started above, since the manager is produced from its class
            // ID; Time() later reads this slot.
            SetManagerPtrInContext(kTimeManagerSlot, Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            SetManagerPtrInContext(kQualitySettingsSlot, Object::Produce(QualitySettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        }
        void TearDown() override
        {
            Object::CleanupAllClasses();
            CleanupModule_ParticleSystem();
            CleanupBatchDelete();
            DestroyJobSystem();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ParticleSystemEnvironment);
}

ParticleSystemTestWorld::ParticleSystemTestWorld()
{
    // Gives code that reads the delta time before the first Frame call a known value.
    Time().SetDeltaTimeHack(0.02f);
}

ParticleSystemTestWorld::~ParticleSystemTestWorld()
{
    // Jobs may still be working on particle data, so they must end before the objects go.
    ParticleSystem::SyncJobs();
    // Runs from the newest to the oldest, and an empty list skips the loop. Objects are looked up
    // by ID because a test may already have destroyed one, which then gives null.
    for (size_t i = m_Made.size(); i-- > 0;)
        if (Object* object = Object::IDToPointer(m_Made[i]))
            DestroyObjectHighLevel(object);
    EXPECT_EQ(gParticleSystemManager->activeEmitters.size(), 0u);
}

Orlim::GameObject& ParticleSystemTestWorld::MakeObject(const Vector3f& position)
{
    Orlim::GameObject& gameObject = *static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject.Reset();
    gameObject.SetName("Particle test object");
    std::string error;
    EXPECT_NE(AddComponent(gameObject, Transform::GetClassIDStatic(), nullptr, &error), nullptr) << error;
    gameObject.Activate();
    gameObject.QueryComponent<Transform>()->SetPosition(position);
    m_Made.push_back(gameObject.GetInstanceID());
    return gameObject;
}

ParticleSystem& ParticleSystemTestWorld::MakeSystem(const Vector3f& position)
{
    Orlim::GameObject& gameObject = MakeObject(position);
    std::string error;
    Orlim::Component* component = AddComponent(gameObject, ParticleSystem::GetClassIDStatic(), nullptr, &error);
    // A fatal ASSERT needs a void function, so a helper that returns a reference has to use
    // EXPECT.
    EXPECT_NE(component, nullptr) << error;
    // Made by a playing world, it started on awake: take it back to stopped.
    ParticleSystem& system = *static_cast<ParticleSystem*>(component);
    system.Stop();
    system.Clear();
    return system;
}

void ParticleSystemTestWorld::Frame(float dt)
{
    // The value stays set after the frame, so hooks called by hand later see it until it is
    // changed.
    Time().SetDeltaTimeHack(dt);
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();
}

TimeManager& ParticleSystemTestWorld::Time()
{
    return *static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot));
}
