#pragma once

// Component classes that exist only in the test program, registered under class
// IDs the player leaves free, so message tables and component lists can be watched.

#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"

enum
{
    kTestComponentClassID = 10,         // base Component
    kTestDerivedComponentClassID = 14,  // base TestComponent
    kTestScriptComponentClassID = 16,   // base Component, catch-all like script behaviours
    kTestWrongParameterClassID = 22,    // base Component, handler with the wrong parameter class
    kTraceBehaviourClassID = 24,        // base Behaviour
    kTraceRigidbodyClassID = 31,        // base Rigidbody: wakes in the physics group
    kTraceScriptClassID = 32,           // base script component: wakes last, by execution order
    kTestClassCount = 7,
};

class TestComponent : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(TestComponent, Orlim::Component, kTestComponentClassID)
public:
    TestComponent(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override { awakeModes.push_back(mode); }
    int CalculateSupportedMessages() override { return supportedBits; }
    void SupportedMessagesDidChange(int bits) override { changedTo.push_back(bits); }
    void WillDestroyComponent() override { willDestroy = true; }

    static void InitializeClass();

    std::vector<std::string> received;
    std::vector<int> awakeModes;
    std::vector<int> changedTo;
    int supportedBits = 0;
    bool willDestroy = false;
    // Called from the DidAddComponent handler, to change the list mid-delivery.
    void (*onDidAddComponent)(TestComponent& self, Object* added) = nullptr;
};

class TestDerivedComponent : public TestComponent
{
    ORLIM_DECLARE_OBJECT_CLASS(TestDerivedComponent, TestComponent, kTestDerivedComponentClassID)
public:
    TestDerivedComponent(MemLabelId label, ObjectCreationMode mode) : TestComponent(label, mode) {}
    static void InitializeClass();
};

class TestScriptComponent : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(TestScriptComponent, Orlim::Component, kTestScriptComponentClassID)
public:
    TestScriptComponent(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    static void InitializeClass();

    std::vector<std::string> received;
    std::vector<std::string> methods; // the "script methods" the can-handle predicate knows
};

class TestWrongParameterComponent : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(TestWrongParameterComponent, Orlim::Component, kTestWrongParameterClassID)
public:
    TestWrongParameterComponent(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    static void InitializeClass();
    int triggers = 0;
};

// What activation and the update lists did, in order, across all trace components:
// "name:Awake8", "name:Deactivate0", "name:Add", "name:Remove", "name:Update".
std::vector<std::string>& ActivationTrace();

// A behaviour on the update list (key 0) that records what reaches it. The same C++
// class stands for the three trace classes, so its class ID picks its awake group.
class TraceBehaviour : public Behaviour
{
public:
    TraceBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_UpdateNode(this) {}
    int GetClassIDVirtualInternal() const override { return m_ClassID; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Orlim::DeactivateOperation operation) override;
    void Update() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<int kClassID> static Object* PRODUCE(MemLabelId label, ObjectCreationMode mode);
    static void RegisterClasses();

    int m_ClassID = kTraceBehaviourClassID;
    ListNode<Behaviour> m_UpdateNode;
    void (*onUpdate)(TraceBehaviour& self) = nullptr;
    void (*onDeactivate)(TraceBehaviour& self) = nullptr;
    const char* label = nullptr; // in the trace instead of the game object's name
};

void RegisterTestComponentClasses();

// A game object with a name, made as code makes one.
Orlim::GameObject* MakeGameObject(const char* name);
template<class T> T* AddTestComponent(Orlim::GameObject& gameObject)
{
    T* component = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject.AddComponentInternal(component);
    return component;
}
// Destroys the game object and every component it lists.
void DestroyGameObjectAndComponents(Orlim::GameObject* gameObject);
