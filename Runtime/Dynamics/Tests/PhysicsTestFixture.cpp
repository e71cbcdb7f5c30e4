/*
 * Builds the physics world that the tests run in and records the messages it sends.
 * PhysicsEnvironment starts the job system, the object model and the physics module once for the
 * whole run, while PhysicsScene creates a fresh time manager and physics manager for each test and
 * removes them afterwards. The probes register static handlers for their class, and these copy
 * what a message carried into the probe, where tests read it after stepping.
 */
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"

#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Testing/FixedBoundsRenderer.h"
#include "Runtime/Testing/ObjectModelStartup.h"

using Orlim::GameObject;

ORLIM_IMPLEMENT_OBJECT_CLASS(FixedBoundsRenderer, false)

ORLIM_IMPLEMENT_OBJECT_CLASS(RecreateProbe, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(ReportProbe, false)

namespace
{
// False is also recorded when there is no body or no actor, so an entry is added for each message
// either way.
void RecordRecreate(Object* receiver, int, MessageData&)
{
    RecreateProbe& probe = *static_cast<RecreateProbe*>(receiver);
    Rigidbody* body = probe.QueryComponent<Rigidbody>();
    probe.kinematicAtRecreate.push_back(body != nullptr && body->GetActor() != nullptr &&
                                        (body->GetActor()->getRigidDynamicFlags() & physx::PxRigidDynamicFlag::eKINEMATIC) != 0);
}

// Both sides can be told of a collision with the same data, and reversed says that the receiver is
// colliders[1]. The other object is then colliders[0], and the values with a direction are turned
// to the receiver's view.
void RecordCollision(Object* receiver, int messageID, MessageData& data)
{
    ReportProbe& probe = *static_cast<ReportProbe*>(receiver);
    const Collision& collision = *data.GetDataPointer<Collision>();
    ReportProbe::Heard heard;
    heard.message = GameObject::GetMessageHandler().MessageIDToMessageIdentifier(messageID).messageName;
    const int other = collision.reversed ? 0 : 1;
    heard.other = collision.colliders[other]->GetGameObject().GetName();
    heard.reversed = collision.reversed;
    // As the script sees it: the other side's velocity relative to this one's.
    heard.relativeVelocity = collision.reversed ? collision.relativeVelocity : -collision.relativeVelocity;
    // Read while the message is being handled, as the flag and the position may differ once the
    // step is over.
    heard.immediateDestructionForbidden = GetDisableImmediateDestruction();
    heard.ownPosition = probe.GetGameObject().QueryComponent<Transform>()->GetPosition();
    for (int i = 0; i < collision.contactCount; ++i)
    {
        heard.points.push_back(collision.contacts[i].point);
        // Normals flip for the reversed side, whereas the relative velocity above flips for the
        // side that is not reversed.
        heard.normals.push_back(collision.reversed ? -collision.contacts[i].normal : collision.contacts[i].normal);
        heard.thisColliders.push_back(collision.contacts[i].collider[collision.reversed ? 1 : 0]);
    }
    probe.heard.push_back(heard);
}

// A trigger message carries the other collider itself and no contact data, so the lists of points,
// normals and colliders stay empty.
void RecordTrigger(Object* receiver, int messageID, MessageData& data)
{
    ReportProbe& probe = *static_cast<ReportProbe*>(receiver);
    ReportProbe::Heard heard;
    heard.message = GameObject::GetMessageHandler().MessageIDToMessageIdentifier(messageID).messageName;
    heard.other = data.GetDataPointer<Collider>()->GetGameObject().GetName();
    heard.immediateDestructionForbidden = GetDisableImmediateDestruction();
    probe.heard.push_back(heard);
}

// Google Test owns the registered instance and calls SetUp before the first test and TearDown
// after the last.
class PhysicsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The two probes pass InitializeClass because their message handlers are registered there;
        // the renderer has none to register.
        RegisterInitializeClassCallback(RecreateProbe::kClassID, &RecreateProbe::RegisterClass, &RecreateProbe::InitializeClass, nullptr, nullptr);
        RegisterInitializeClassCallback(ReportProbe::kClassID, &ReportProbe::RegisterClass, &ReportProbe::InitializeClass, nullptr, nullptr);
        RegisterInitializeClassCallback(FixedBoundsRenderer::kClassID, &FixedBoundsRenderer::RegisterClass, nullptr, nullptr, nullptr);
        InitializeBatchDelete();
        // Steps go to the job workers as they do in the player.
        CreateJobSystem();
        // The module's interface cooks the meshes and converts the collisions.
        StartObjectModel(InitializeModule_Physics);
        InitializeStdConverters();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, so the module and the classes are gone before the job
        // system is destroyed.
        CleanupStdConverters();
        CleanupModule_Physics();
        Object::CleanupAllClasses();
        DestroyJobSystem();
        CleanupBatchDelete();
    }
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PhysicsEnvironment);

// The caller owns the result and frees it with delete_object_internal, as TearDown does.
template<class T> T* ProduceManager()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
}
}

void RecreateProbe::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassID, kForceRecreateCollider, &RecordRecreate, 0);
}

// One handler serves three messages and tells them apart by ID. The last argument matches what the
// handler reads from the data: a Collision for contacts, a Collider for triggers.
void ReportProbe::InitializeClass()
{
    const MessageIdentifier* contacts[] = { &kEnterContact, &kStayContact, &kExitContact };
    for (const MessageIdentifier* message : contacts)
        GameObject::RegisterMessageHandler(kClassID, *message, &RecordCollision, kMessageParameterCollision);
    const MessageIdentifier* triggers[] = { &kEnterTrigger, &kStayTrigger, &kExitTrigger };
    for (const MessageIdentifier* message : triggers)
        GameObject::RegisterMessageHandler(kClassID, *message, &RecordTrigger, Collider::kClassID);
}

// The bits are stored before the game object is marked dirty, since CalculateSupportedMessages
// returns them when it is asked again.
void ReportProbe::Support(int bits)
{
    supported = bits;
    GetGameObject().SetSupportedMessagesDirty();
}

int ReportProbe::Count(const char* message) const
{
    int count = 0;
    for (const Heard& h : heard)
        count += h.message == message ? 1 : 0;
    return count;
}

// Searches from the newest entry back and returns null if the message was not heard. The pointer
// leads into the heard vector, so another recorded message can invalidate it; do not keep it
// across a Step.
const ReportProbe::Heard* ReportProbe::Last(const char* message) const
{
    for (auto it = heard.rbegin(); it != heard.rend(); ++it)
        if (it->message == message)
            return &*it;
    return nullptr;
}

// Counts entries and not occurrences: a message containing the text twice adds 1.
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
    // The expected positions in the tests are worked out for this step length.
    m_Time->SetFixedDeltaTime(0.02f);
    SetManagerPtrInContext(kTimeManagerSlot, m_Time);
    m_Physics = ProduceManager<PhysicsManager>();
    SetManagerPtrInContext(kPhysicsManagerSlot, m_Physics);
    // Called once both managers are in the context, so that code run from here can find them.
    m_Physics->AwakeFromLoad(kDefaultAwakeFromLoad);
}

void PhysicsScene::TearDown()
{
    // IDs are kept instead of pointers because a test may have destroyed an object itself; its ID
    // then gives null and is skipped. Children are skipped too, as they go with their root.
    for (int id : m_GameObjects)
    {
        if (GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id)))
            if (TransformOf(*gameObject).GetParent() == nullptr)
                DestroyObjectHighLevel(gameObject, true);
    }
    m_GameObjects.clear();
    // The next test starts from an empty scene: the last unload rebuilds it.
    m_Physics->RecreateScene();
    // The slot is cleared before the manager is deleted, so the context does not hold a dangling
    // pointer.
    SetManagerPtrInContext(kPhysicsManagerSlot, nullptr);
    delete_object_internal(m_Physics);
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    delete_object_internal(m_Time);
    delete m_Log;
}

// The game object must have a Transform, as the result is dereferenced unchecked; Make creates its
// objects with one.
Transform& PhysicsScene::TransformOf(GameObject& gameObject)
{
    return *gameObject.QueryComponent<Transform>();
}

// The parent is set before the position, so position is in world space for nested objects too: (5,
// 10, 0) under an unrotated, unscaled parent at (0, 10, 0) ends as a local (5, 0, 0).
GameObject& PhysicsScene::Make(const char* name, const Vector3f& position, Transform* parent)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    m_GameObjects.push_back(gameObject.GetInstanceID());
    if (parent != nullptr)
        TransformOf(gameObject).SetParent(parent);
    TransformOf(gameObject).SetPosition(position);
    return gameObject;
}

// The object is already in place when the body is added, and the collider comes after the body it
// is to belong to.
Rigidbody& PhysicsScene::Ball(const char* name, const Vector3f& position, Transform* parent)
{
    GameObject& gameObject = Make(name, position, parent);
    Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(gameObject, "Rigidbody"));
    AddComponent(gameObject, "SphereCollider");
    return body;
}

BoxCollider& PhysicsScene::Floor(float top, const Vector3f& size)
{
    // The box is centred on its object, so a top of 0 and a height of 1 give a centre at -0.5.
    // Without a Rigidbody it stays static.
    GameObject& gameObject = Make("Floor", Vector3f(0, top - size.y * 0.5f, 0));
    BoxCollider& box = *static_cast<BoxCollider*>(AddComponent(gameObject, "BoxCollider"));
    box.SetSize(size);
    return box;
}

// Runs fixed steps only: Update is not called, so tests of interpolation call it themselves.
// Thirty steps are 0.6 simulated seconds.
void PhysicsScene::Step(int count)
{
    for (int i = 0; i < count; ++i)
        m_Physics->FixedUpdate();
}
