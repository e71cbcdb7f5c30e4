/*
 * Implements test components that write down what reaches them, so tests can compare message
 * delivery and activation order with plain strings. RegisterTestComponentClasses passes the class
 * callbacks to the registry, and the InitializeClass functions fill the message tables with the
 * handlers defined here. Message handlers record into the receiving component, while trace
 * behaviours share one list, which keeps the order across objects. MakeGameObject and
 * DestroyGameObjectAndComponents begin and end the life of the objects that carry these
 * components.
 */
#include "Runtime/BaseClasses/Tests/TestComponents.h"
#include <algorithm>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GameCode/BehaviourManager.h"

using Orlim::GameObject;

ORLIM_IMPLEMENT_OBJECT_CLASS(TestComponent, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestDerivedComponent, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestScriptComponent, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestWrongParameterComponent, false)

namespace
{
    // A template because TestComponent and TestScriptComponent each have a received list but no
    // common base that declares it. The cast is unchecked, so register it only for T or classes
    // derived from T.
    template<class T>
    void Record(Object* receiver, int messageID, MessageData&)
    {
        static_cast<T*>(receiver)->received.push_back(GameObject::GetMessageHandler().MessageIDToName(messageID));
    }

    void OnDidAddComponent(Object* receiver, int messageID, MessageData& data)
    {
        Record<TestComponent>(receiver, messageID, data);
        TestComponent* self = static_cast<TestComponent*>(receiver);
        // The message is recorded before the hook runs, so messages the hook sets off come later
        // in received.
        if (self->onDidAddComponent != nullptr)
            self->onDidAddComponent(*self, data.GetDataPointer<Object>());
    }

    void DerivedLayerChanged(Object* receiver, int, MessageData&)
    {
        // The prefix shows that this handler ran and not the Record handler registered for the
        // base class.
        static_cast<TestComponent*>(receiver)->received.push_back("Derived:OnLayersChanged");
    }

    bool ScriptHasMethod(Object* receiver, int messageID, MessageData&)
    {
        const std::vector<std::string>& methods = static_cast<TestScriptComponent*>(receiver)->methods;
        // Accepts a message only if its name is listed in methods, so a component with an empty
        // list takes none.
        return std::find(methods.begin(), methods.end(), GameObject::GetMessageHandler().MessageIDToName(messageID)) != methods.end();
    }

    void CountTrigger(Object* receiver, int, MessageData&) { ++static_cast<TestWrongParameterComponent*>(receiver)->triggers; }
}

void TestComponent::InitializeClass()
{
    // The last argument is the class ID of the object the message carries, or 0 when it carries
    // none.
    GameObject::RegisterMessageHandler(kTestComponentClassID, kDidAddComponent, &OnDidAddComponent, Orlim::Component::GetClassIDStatic());
    GameObject::RegisterMessageHandler(kTestComponentClassID, kDidRemoveComponent, &Record<TestComponent>, Orlim::Component::GetClassIDStatic());
    GameObject::RegisterMessageHandler(kTestComponentClassID, kLayerChanged, &Record<TestComponent>, 0);
    GameObject::RegisterMessageHandler(kTestComponentClassID, kEnterTrigger, &Record<TestComponent>, 56);
}

void TestDerivedComponent::InitializeClass()
{
    GameObject::RegisterMessageHandler(kTestDerivedComponentClassID, kLayerChanged, &DerivedLayerChanged, 0);
}

void TestScriptComponent::InitializeClass()
{
    GameObject::RegisterAllMessagesHandler(kTestScriptComponentClassID, &Record<TestScriptComponent>, &ScriptHasMethod);
}

void TestWrongParameterComponent::InitializeClass()
{
    // A box collider where the message carries any collider: refused at set-up.
    GameObject::RegisterMessageHandler(kTestWrongParameterClassID, kEnterTrigger, &CountTrigger, 65);
}

std::vector<std::string>& ActivationTrace()
{
    // Created on first use and kept until the program ends. Nothing here empties it, so a test
    // should clear it before the steps it wants to watch.
    static std::vector<std::string> trace;
    return trace;
}

namespace
{
    void Trace(const TraceBehaviour& behaviour, const std::string& what)
    {
        // The label wins over the game object's name, which helps when several behaviours share
        // one object. Label "A" with awake mode 8 gives "A:Awake8".
        ActivationTrace().push_back(std::string(behaviour.label != nullptr ? behaviour.label : behaviour.GetName()) + ":" + what);
    }
}

void TraceBehaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Traced before the base call, so entries caused by the base class follow this one.
    Trace(*this, "Awake" + std::to_string(mode));
    Behaviour::AwakeFromLoad(mode);
}

void TraceBehaviour::Deactivate(Orlim::DeactivateOperation operation)
{
    Trace(*this, "Deactivate" + std::to_string(operation));
    // The hook runs after the trace entry but before the base class deactivates, so it still sees
    // the state from before that step.
    if (onDeactivate != nullptr)
        onDeactivate(*this);
    Behaviour::Deactivate(operation);
}

void TraceBehaviour::Update()
{
    Trace(*this, "Update");
    if (onUpdate != nullptr)
        onUpdate(*this);
}

void TraceBehaviour::AddToManager()
{
    Trace(*this, "Add");
    GetBehaviourManager().AddBehaviour(m_UpdateNode, 0);
}

void TraceBehaviour::RemoveFromManager()
{
    Trace(*this, "Remove");
    // Must be the same node that AddToManager passed in.
    GetBehaviourManager().RemoveBehaviour(m_UpdateNode);
}

// The registered producer gets no class ID, so each ID needs its own instantiation. Without the
// assignment to m_ClassID, objects of all three classes would report kTraceBehaviourClassID.
template<int kClassID>
Object* TraceBehaviour::PRODUCE(MemLabelId label, ObjectCreationMode mode)
{
    TraceBehaviour* behaviour = ORLIM_NEW(TraceBehaviour, label)(label, mode);
    behaviour->m_ClassID = kClassID;
    return behaviour;
}

// Registers a base only if it has no type information yet, so a base that is already there isn't
// registered twice.
void TraceBehaviour::RegisterClasses()
{
    // The bases have higher IDs, so their registrations have not run yet.
    for (int base : { Behaviour::GetClassIDStatic(), 54, 114 })
        if (Object::ClassIDToRTTI(base) == nullptr)
            GetRegisterClassCallbacks(base)->registerClass();
    Object::RegisterClass(kTraceBehaviourClassID, Behaviour::GetClassIDStatic(), "TraceBehaviour", sizeof(TraceBehaviour), &PRODUCE<kTraceBehaviourClassID>, false, false);
    // The registered parent differs from the C++ base here: the object is a TraceBehaviour, but
    // type queries by ID place it under 54, and the next class under 114.
    Object::RegisterClass(kTraceRigidbodyClassID, 54, "TraceRigidbody", sizeof(TraceBehaviour), &PRODUCE<kTraceRigidbodyClassID>, false, false);
    Object::RegisterClass(kTraceScriptClassID, 114, "TraceScript", sizeof(TraceBehaviour), &PRODUCE<kTraceScriptClassID>, false, false);
}

void RegisterTestComponentClasses()
{
    // This one callback registers all three trace IDs, so the other two have no entry of their
    // own. The trace classes add no message handlers and need no initialize callback.
    RegisterInitializeClassCallback(kTraceBehaviourClassID, &TraceBehaviour::RegisterClasses, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestComponentClassID, &TestComponent::RegisterClass, &TestComponent::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestDerivedComponentClassID, &TestDerivedComponent::RegisterClass, &TestDerivedComponent::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestScriptComponentClassID, &TestScriptComponent::RegisterClass, &TestScriptComponent::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestWrongParameterClassID, &TestWrongParameterComponent::RegisterClass, &TestWrongParameterComponent::InitializeClass, nullptr, nullptr);
}

// The caller owns the result and can release it, along with its components, through
// DestroyGameObjectAndComponents.
GameObject* MakeGameObject(const char* name)
{
    GameObject* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject->Reset();
    gameObject->SetName(name);
    return gameObject;
}

void DestroyGameObjectAndComponents(GameObject* gameObject)
{
    // Entries may be raw (loaded) ones: a component listed twice is destroyed once.
    GameObject::Container& entries = const_cast<GameObject::Container&>(gameObject->GetComponentContainer());
    std::vector<Orlim::Component*> destroyed;
    while (!entries.empty())
    {
        Orlim::Component* component = entries[0].second;
        // The entry leaves the list before its component is destroyed, so the list never holds a
        // freed pointer. Reading entries[0] afresh each time also keeps the loop valid if
        // destruction changes the list.
        entries.erase(entries.begin());
        if (component == nullptr || std::find(destroyed.begin(), destroyed.end(), component) != destroyed.end())
            continue;
        // Kept only to compare addresses; these pointers must not be followed once the component
        // is destroyed.
        destroyed.push_back(component);
        DestroySingleObject(component);
    }
    // Goes last, when its component list is already empty.
    DestroySingleObject(gameObject);
}
