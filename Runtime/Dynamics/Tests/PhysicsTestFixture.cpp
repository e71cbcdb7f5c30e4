#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"

#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Testing/ObjectModelStartup.h"

using Orlim::GameObject;

ORLIM_IMPLEMENT_OBJECT_CLASS(RecreateProbe, false)

namespace
{
void RecordRecreate(Object* receiver, int, MessageData&)
{
    RecreateProbe& probe = *static_cast<RecreateProbe*>(receiver);
    Rigidbody* body = probe.QueryComponent<Rigidbody>();
    probe.kinematicAtRecreate.push_back(body != nullptr && body->GetActor() != nullptr &&
                                        (body->GetActor()->getRigidDynamicFlags() & physx::PxRigidDynamicFlag::eKINEMATIC) != 0);
}

class PhysicsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterInitializeClassCallback(RecreateProbe::kClassID, &RecreateProbe::RegisterClass, &RecreateProbe::InitializeClass, nullptr, nullptr);
        InitializeBatchDelete();
        // Steps go to the job workers as they do in the player.
        CreateJobSystem();
        StartObjectModel();
        InitializeStdConverters();
    }
    void TearDown() override
    {
        CleanupStdConverters();
        Object::CleanupAllClasses();
        DestroyJobSystem();
        CleanupBatchDelete();
    }
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PhysicsEnvironment);

template<class T> T* ProduceManager()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
}
}

void RecreateProbe::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassID, kForceRecreateCollider, &RecordRecreate, 0);
}

int CountLogged(const TestLogCapture& log, const char* text)
{
    int count = 0;
    for (const TestLogCapture::Entry& entry : log.Entries())
        count += entry.message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

void PhysicsScene::SetUp()
{
    m_Log = new TestLogCapture();
    m_Time = ProduceManager<TimeManager>();
    m_Time->SetFixedDeltaTime(0.02f);
    SetManagerPtrInContext(kTimeManagerSlot, m_Time);
    m_Physics = ProduceManager<PhysicsManager>();
    SetManagerPtrInContext(kPhysicsManagerSlot, m_Physics);
    m_Physics->AwakeFromLoad(kDefaultAwakeFromLoad);
}

void PhysicsScene::TearDown()
{
    for (int id : m_GameObjects)
    {
        if (GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id)))
            if (TransformOf(*gameObject).GetParent() == nullptr)
                DestroyObjectHighLevel(gameObject, true);
    }
    m_GameObjects.clear();
    // The next test starts from an empty scene: the last unload rebuilds it.
    m_Physics->RecreateScene();
    SetManagerPtrInContext(kPhysicsManagerSlot, nullptr);
    delete_object_internal(m_Physics);
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    delete_object_internal(m_Time);
    delete m_Log;
}

Transform& PhysicsScene::TransformOf(GameObject& gameObject)
{
    return *gameObject.QueryComponent<Transform>();
}

GameObject& PhysicsScene::Make(const char* name, const Vector3f& position, Transform* parent)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    m_GameObjects.push_back(gameObject.GetInstanceID());
    if (parent != nullptr)
        TransformOf(gameObject).SetParent(parent);
    TransformOf(gameObject).SetPosition(position);
    return gameObject;
}

Rigidbody& PhysicsScene::Ball(const char* name, const Vector3f& position, Transform* parent)
{
    GameObject& gameObject = Make(name, position, parent);
    Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(gameObject, "Rigidbody"));
    AddComponent(gameObject, "SphereCollider");
    return body;
}

BoxCollider& PhysicsScene::Floor(float top, const Vector3f& size)
{
    GameObject& gameObject = Make("Floor", Vector3f(0, top - size.y * 0.5f, 0));
    BoxCollider& box = *static_cast<BoxCollider*>(AddComponent(gameObject, "BoxCollider"));
    box.SetSize(size);
    return box;
}

void PhysicsScene::Step(int count)
{
    for (int i = 0; i < count; ++i)
        m_Physics->FixedUpdate();
}
