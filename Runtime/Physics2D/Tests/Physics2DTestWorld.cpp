/*
 * Brings up the object model and the 2D physics module once for the test program, and gives each
 * test a world that starts from known settings. A global environment creates the managers and
 * registers a recorder for the 2D messages on bodies and colliders. Each Physics2DTestWorld then
 * resets the shared state, remembers the objects it makes and destroys them when it ends. Messages
 * sent during a step go into one global list and then to an optional hook.
 */
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"
#include <gtest/gtest.h>
#include <box2d/box2d.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Testing/FixedBoundsRenderer.h"
#include "Runtime/Testing/ObjectModelStartup.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(FixedBoundsRenderer, false)

std::function<void(const Received2DMessage&)> gOnReceived2DMessage;

std::vector<Received2DMessage>& Received2DMessages()
{
    // Built on first use, so it exists whenever the first message or the first test world needs
    // it.
    static std::vector<Received2DMessage> received;
    return received;
}

namespace
{
    void Record2DMessage(Object* receiver, int messageID, MessageData& data)
    {
        // Zeroes the whole record, so a collision message keeps 0 as its collider ID, and so does
        // a trigger message that carries no object.
        Received2DMessage message = {};
        message.receiverID = receiver->GetInstanceID();
        message.messageID = messageID;
        if (data.type == kMessageParameterCollision2D)
            message.collision = *data.GetDataPointer<Collision2D>();
        else if (Object* other = data.GetDataPointer<Object>())
            message.otherColliderID = other->GetInstanceID();
        // Stored before the hook runs, so a hook that reads the list finds this message in it. The
        // hook gets the local copy, which stays valid even if the list grows meanwhile.
        Received2DMessages().push_back(message);
        if (gOnReceived2DMessage)
            gOnReceived2DMessage(message);
    }

    // Bodies and colliders of the tests take the 2D messages as scripts would.
    void InitializeModuleAndRecorders()
    {
        InitializeModule_Physics2D();
        // Six messages on two classes make twelve handlers. Where a body and a collider both
        // receive a message, receiverID tells their records apart.
        const MessageIdentifier* messages[] = { &kCollisionEnter2D, &kCollisionStay2D, &kCollisionExit2D, &kTriggerEnter2D, &kTriggerStay2D, &kTriggerExit2D };
        for (const MessageIdentifier* message : messages)
        {
            Orlim::GameObject::RegisterMessageHandler(Rigidbody2D::GetClassIDStatic(), *message, &Record2DMessage, message->parameterClassID);
            Orlim::GameObject::RegisterMessageHandler(Collider2D::GetClassIDStatic(), *message, &Record2DMessage, message->parameterClassID);
        }
    }

    class Physics2DEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            InitializeBatchDelete();
            RegisterInitializeClassCallback(FixedBoundsRenderer::kClassID, &FixedBoundsRenderer::RegisterClass, nullptr, nullptr, nullptr);
            StartObjectModel(InitializeModuleAndRecorders);
            // The test world's constructor uses the time manager and the settings, so both must be
            // in their slots before the first test begins.
            SetManagerPtrInContext(kTimeManagerSlot, Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            SetManagerPtrInContext(kPhysics2DSettingsSlot, Object::Produce(Physics2DSettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        }
        void TearDown() override
        {
            // Objects go first, while the physics module they belong to is still up.
            Object::CleanupAllClasses();
            CleanupModule_Physics2D();
            CleanupBatchDelete();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new Physics2DEnvironment);
}

Physics2DTestWorld::Physics2DTestWorld()
{
    // Reset comes before the gravity and the time step, so that it cannot overwrite them. It
    // leaves the layer matrix as it was.
    Settings().Reset();
    Settings().SetGravity(Vector2f(0.0f, -9.81f));
    Time().SetFixedDeltaTime(0.02f);
    // The list and the hook are global and would otherwise carry over from the test before.
    Received2DMessages().clear();
    gOnReceived2DMessage = nullptr;
}

Physics2DTestWorld::~Physics2DTestWorld()
{
    // Dropped first, because destroying objects may still send messages and the hook may refer to
    // locals of the test that no longer exist.
    gOnReceived2DMessage = nullptr;
    // Runs from the last object to the first, so children made after their parent go before it;
    // with none made the loop ends at once. IDs are kept instead of pointers, so an object already
    // destroyed is looked up as null and skipped.
    for (size_t i = m_Made.size(); i-- > 0;)
        if (Object* object = Object::IDToPointer(m_Made[i]))
            DestroyObjectHighLevel(object);
}

Orlim::GameObject& Physics2DTestWorld::MakeObject(const Vector3f& position, Transform* parent)
{
    Orlim::GameObject& gameObject = *static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject.Reset();
    gameObject.SetName("Physics2D test object");
    AddComponentOfClass(gameObject, Transform::GetClassIDStatic());
    gameObject.Activate();
    if (parent != nullptr)
        TransformOf(gameObject).SetParent(parent);
    // Set after the parent, so that attaching the object cannot alter the position asked for.
    TransformOf(gameObject).SetPosition(position);
    m_Made.push_back(gameObject.GetInstanceID());
    return gameObject;
}

Orlim::Component* Physics2DTestWorld::AddComponentOfClass(Orlim::GameObject& gameObject, int classID)
{
    std::string error;
    Orlim::Component* component = AddComponent(gameObject, classID, nullptr, &error);
    // A refused component fails the running test with the engine's own reason.
    EXPECT_NE(component, nullptr) << error;
    return component;
}

Transform& Physics2DTestWorld::TransformOf(Orlim::GameObject& gameObject)
{
    return *gameObject.QueryComponent<Transform>();
}

void Physics2DTestWorld::Step(int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        // Fixed behaviours run before the physics, so forces they apply act in the same step.
        GetFixedBehaviourManager().Update();
        Manager().FixedUpdate();
    }
}

// These return the engine's global instances, not members, so two test worlds alive at once share
// one simulation and one set of settings.
Physics2DManager& Physics2DTestWorld::Manager() { return *GetPhysicsManager2D(); }
Physics2DSettings& Physics2DTestWorld::Settings() { return GetPhysics2DSettings(); }
TimeManager& Physics2DTestWorld::Time() { return GetTimeManager(); }
b2World& Physics2DTestWorld::World() { return *GetPhysicsWorld2D(); }
