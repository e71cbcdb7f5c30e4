#include "Runtime/BaseClasses/Tests/TestComponents.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"

using Orlim::GameObject;

ORLIM_IMPLEMENT_OBJECT_CLASS(TestComponent, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestDerivedComponent, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestScriptComponent, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestWrongParameterComponent, false)

namespace
{
    template<class T>
    void Record(Object* receiver, int messageID, MessageData&)
    {
        static_cast<T*>(receiver)->received.push_back(GameObject::GetMessageHandler().MessageIDToName(messageID));
    }

    void OnDidAddComponent(Object* receiver, int messageID, MessageData& data)
    {
        Record<TestComponent>(receiver, messageID, data);
        TestComponent* self = static_cast<TestComponent*>(receiver);
        if (self->onDidAddComponent != nullptr)
            self->onDidAddComponent(*self, data.GetDataPointer<Object>());
    }

    void DerivedLayerChanged(Object* receiver, int, MessageData&)
    {
        static_cast<TestComponent*>(receiver)->received.push_back("Derived:OnLayersChanged");
    }

    bool ScriptHasMethod(Object* receiver, int messageID, MessageData&)
    {
        const std::vector<std::string>& methods = static_cast<TestScriptComponent*>(receiver)->methods;
        return std::find(methods.begin(), methods.end(), GameObject::GetMessageHandler().MessageIDToName(messageID)) != methods.end();
    }

    void CountTrigger(Object* receiver, int, MessageData&) { ++static_cast<TestWrongParameterComponent*>(receiver)->triggers; }
}

void TestComponent::InitializeClass()
{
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

void RegisterTestComponentClasses()
{
    RegisterInitializeClassCallback(kTestComponentClassID, &TestComponent::RegisterClass, &TestComponent::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestDerivedComponentClassID, &TestDerivedComponent::RegisterClass, &TestDerivedComponent::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestScriptComponentClassID, &TestScriptComponent::RegisterClass, &TestScriptComponent::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestWrongParameterClassID, &TestWrongParameterComponent::RegisterClass, &TestWrongParameterComponent::InitializeClass, nullptr, nullptr);
}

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
        entries.erase(entries.begin());
        if (component == nullptr || std::find(destroyed.begin(), destroyed.end(), component) != destroyed.end())
            continue;
        destroyed.push_back(component);
        DestroySingleObject(component);
    }
    DestroySingleObject(gameObject);
}
