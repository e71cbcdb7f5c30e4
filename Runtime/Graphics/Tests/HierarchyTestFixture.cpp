/*
 * Builds small object hierarchies for tests and records the messages their components receive. A
 * global test environment registers the four test classes with the engine's class system and sets
 * up message handling before the tests run. The handlers append to one shared log and may then run
 * a hook that a test has set on the component. Scene creates the objects, remembers them in
 * creation order, and in its destructor takes them apart in reverse and empties the log.
 */
#include "Runtime/Graphics/Tests/HierarchyTestFixture.h"
#include <cstdio>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ClassRegistry.h"

using Orlim::GameObject;

ORLIM_IMPLEMENT_OBJECT_CLASS(MessageLogComponent, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(ParentWatcher, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(DeactivateProbe, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(BoxRenderer, false)

std::vector<std::string>& HierarchyMessageLog()
{
    // Built on the first call, so it does not depend on the initialization order of other globals.
    static std::vector<std::string> log;
    return log;
}

namespace
{
    // Appends one entry, for example "Child:OnTransformChanged:5" for a mask of 5. The integer is
    // read just for kTransformChanged, the one message registered here with an int parameter.
    void Record(Object* receiver, int messageID, MessageData& data)
    {
        std::string entry = std::string(receiver->GetName()) + ":" + GameObject::GetMessageHandler().MessageIDToName(messageID);
        if (messageID == kTransformChanged.messageID)
        {
            // Large enough for the colon, eight hex digits and the terminator.
            char mask[16];
            snprintf(mask, sizeof(mask), ":%x", data.GetInt());
            entry += mask;
        }
        HierarchyMessageLog().push_back(entry);
    }

    // Logs the message, then runs the receiver's hook for it when one is set.
    template<class Receiver, void (*Receiver::*Hook)(Receiver&)>
    void RecordThenRunHook(Object* receiver, int messageID, MessageData& data)
    {
        // Logging comes first, so entries caused by the hook follow the message that triggered it.
        Record(receiver, messageID, data);
        // Null when the handler is registered for a class other than Receiver; the message is then
        // logged and no hook runs.
        Receiver* self = dynamic_cast<Receiver*>(receiver);
        if (self != nullptr && self->*Hook != nullptr)
            (self->*Hook)(*self);
    }

    // The hook member is a template argument, so each instance is a plain function that fits
    // MessageCallback and needs no extra state.
    const MessageCallback RecordBeforeParentChanged = &RecordThenRunHook<MessageLogComponent, &MessageLogComponent::onBeforeParentChanged>;
    const MessageCallback RecordDimensionsChange = &RecordThenRunHook<MessageLogComponent, &MessageLogComponent::onDimensionsChange>;
    const MessageCallback RecordTransformChanged = &RecordThenRunHook<MessageLogComponent, &MessageLogComponent::onTransformChanged>;
    const MessageCallback RecordParentChanged = &RecordThenRunHook<ParentWatcher, &ParentWatcher::onParentChanged>;

    // Both logging classes share this. RecordBeforeParentChanged looks for a MessageLogComponent,
    // so on a ParentWatcher it just logs. The parentChanged argument lets ParentWatcher put its
    // own hook in.
    void RegisterParentMessages(int classID, MessageCallback parentChanged = &Record)
    {
        GameObject::RegisterMessageHandler(classID, kBeforeTransformParentChanged, RecordBeforeParentChanged, 0);
        GameObject::RegisterMessageHandler(classID, kTransformParentChanged, parentChanged, 0);
        GameObject::RegisterMessageHandler(classID, kTransformChildrenChanged, &Record, 0);
    }

    // googletest takes ownership of the registered environment and deletes it, so nothing here
    // does.
    class HierarchyEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            // The order matters: classes are registered before they are initialized, and message
            // identifiers are set up before the InitializeClass functions register handlers for
            // them. InitializeMessageHandlers comes last, when those registrations are in place.
            RegisterAllClasses();
            RegisterInitializeClassCallback(kMessageLogComponentClassID, &MessageLogComponent::RegisterClass, &MessageLogComponent::InitializeClass, nullptr, nullptr);
            RegisterInitializeClassCallback(kParentWatcherClassID, &ParentWatcher::RegisterClass, &ParentWatcher::InitializeClass, nullptr, nullptr);
            // The probe and the box renderer handle no messages, so they pass no InitializeClass.
            RegisterInitializeClassCallback(kDeactivateProbeClassID, &DeactivateProbe::RegisterClass, nullptr, nullptr, nullptr);
            RegisterInitializeClassCallback(kBoxRendererClassID, &BoxRenderer::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
            GameObject::InitializeMessageIdentifiers();
            Object::CallInitializeClass();
            Object::CallPostInitializeClass();
            GameObject::InitializeMessageHandlers();
        }
        void TearDown() override { Object::CleanupAllClasses(); }
    };

    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new HierarchyEnvironment);

    // The cast is unchecked and relies on the class ID of T producing a T. The caller gets a raw
    // pointer that must later go to DestroySingleObject.
    template<class T> T* Produce() { return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)); }
}

void MessageLogComponent::InitializeClass()
{
    RegisterParentMessages(kMessageLogComponentClassID);
    // Record reads an integer from this message, so it has to be registered with the int parameter
    // type.
    GameObject::RegisterMessageHandler(kMessageLogComponentClassID, kTransformChanged, RecordTransformChanged, kMessageParameterInt);
    GameObject::RegisterMessageHandler(kMessageLogComponentClassID, kOnRectTransformDimensionsChange, RecordDimensionsChange, 0);
    GameObject::RegisterMessageHandler(kMessageLogComponentClassID, kOnRectTransformRemoved, &Record, 0);
}

void ParentWatcher::InitializeClass() { RegisterParentMessages(kParentWatcherClassID, RecordParentChanged); }

Transform& Scene::Add(const char* name, Transform* parent)
{
    return AddWithTransform(name, parent, Transform::GetClassIDStatic());
}

UI::RectTransform& Scene::AddRect(const char* name, Transform* parent, bool logged)
{
    // The cast holds because the transform was produced from RectTransform's own class ID.
    UI::RectTransform& transform = static_cast<UI::RectTransform&>(AddWithTransform(name, parent, UI::RectTransform::GetClassIDStatic()));
    // The logger is added after parenting and activation, so it does not record its own object's
    // setup.
    if (logged)
        AddComponent<MessageLogComponent>(transform);
    return transform;
}

Transform& Scene::AddWithTransform(const char* name, Transform* parent, int transformClassID)
{
    GameObject* gameObject = Produce<GameObject>();
    gameObject->Reset();
    gameObject->SetName(name);
    Transform* transform = static_cast<Transform*>(Object::Produce(transformClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    transform->Reset();
    gameObject->AddComponentInternal(transform);
    // The transform already belongs to its game object here, and activation follows once the
    // parent is set.
    if (parent != nullptr)
        transform->SetParent(parent);
    gameObject->Activate();
    // The destructor walks this list of raw pointers, so a test must not destroy these objects
    // itself.
    m_GameObjects.push_back(gameObject);
    return *transform;
}

Transform& Scene::AddLogged(const char* name, Transform* parent, bool wantsChangeMessage)
{
    Transform& transform = Add(name, parent);
    if (wantsChangeMessage)
        AddComponent<MessageLogComponent>(transform);
    else
        AddComponent<ParentWatcher>(transform);
    return transform;
}

Scene::~Scene()
{
    // Children first, each detached before it goes.
    for (size_t i = m_GameObjects.size(); i-- > 0;)
    {
        GameObject* gameObject = m_GameObjects[i];
        if (Transform* transform = gameObject->QueryComponent<Transform>())
        {
            // A parent has to exist before a child can be added under it, so reverse order
            // normally meets children first. A test may have reparented, though: if A was made
            // before B and then moved under B, B goes first, and clearing the pointer keeps A from
            // referring to a destroyed parent.
            transform->RemoveFromParent(false);
            transform->ClearChildrenParentPointer();
        }
        // Each removal shortens the list, so index 0 is the next component until none is left. A
        // component is unlinked before it is destroyed, so the object never lists a dead one.
        while (gameObject->GetComponentCount() != 0)
        {
            Orlim::Component* component = gameObject->GetComponentPtrAtIndex(0);
            GameObject::RemoveComponentFromGameObjectInternal(*component);
            DestroySingleObject(component);
        }
        DestroySingleObject(gameObject);
    }
    // Comes last, so messages logged during the teardown do not reach the next test.
    HierarchyMessageLog().clear();
}

std::vector<std::string> ChildNames(const Transform& transform)
{
    std::vector<std::string> names;
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        names.push_back(transform.GetChild(i).GetName());
    return names;
}

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void ExpectNear(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

// A record counts once however often the text occurs in it, and an empty text matches every
// record.
int CountLogged(const TestLogCapture& log, const std::string& text)
{
    int count = 0;
    for (const TestLogCapture::Entry& entry : log.Entries())
        count += entry.message.find(text) != std::string::npos;
    return count;
}
