#pragma once

// Component classes of this test program, under class IDs the player leaves free,
// with requirement and conflict rules of their own.

#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"

enum
{
    kTestUtilityComponentClassID = 7, // abstract base of the others
    kTestRequiredClassID = 10,        // needed by TestNeedy
    kTestNeedyClassID = 14,           // requires TestRequired
    kTestChainClassID = 16,           // requires TestNeedy
    kTestAbstractClassID = 17,        // abstract
    kTestConcreteAClassID = 22,       // derived from TestAbstract
    kTestConcreteBClassID = 24,       // derived from TestAbstract
    kTestNeedsAbstractClassID = 31,   // requires TestAbstract
    kTestConflictingClassID = 32,     // conflicts with TestRequired
    kTestConflictNeedyClassID = 35,   // requires TestRequired and TestConflicting
    kTestBehaviourClassID = 37,       // a behaviour
};

// Records what the engine calls on it, in order, into a shared trace.
class TestUtilityComponent : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(TestUtilityComponent, Orlim::Component, kTestUtilityComponentClassID)
public:
    TestUtilityComponent(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    ~TestUtilityComponent() override;

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Orlim::DeactivateOperation operation) override;
    void WillDestroyComponent() override;
    static void InitializeClass();

    // Runs inside Deactivate or WillDestroyComponent.
    void (*onDeactivate)(TestUtilityComponent& self) = nullptr;
    void (*onWillDestroy)(TestUtilityComponent& self) = nullptr;
    // Runs when the layer message arrives.
    void (*onLayerChanged)(TestUtilityComponent& self) = nullptr;
    // Runs when a hierarchy message arrives (its name, e.g. "OnTransformChanged"); untraced.
    void (*onHierarchyMessage)(TestUtilityComponent& self, const char* message) = nullptr;
};

#define ORLIM_TEST_UTILITY_CLASS(name, base, classID)                            \
    class name : public base                                                      \
    {                                                                             \
        ORLIM_DECLARE_OBJECT_CLASS(name, base, classID)                           \
    public:                                                                       \
        name(MemLabelId label, ObjectCreationMode mode) : base(label, mode) {}   \
    };

ORLIM_TEST_UTILITY_CLASS(TestRequired, TestUtilityComponent, kTestRequiredClassID)
ORLIM_TEST_UTILITY_CLASS(TestNeedy, TestUtilityComponent, kTestNeedyClassID)
ORLIM_TEST_UTILITY_CLASS(TestChain, TestUtilityComponent, kTestChainClassID)
ORLIM_TEST_UTILITY_CLASS(TestAbstract, TestUtilityComponent, kTestAbstractClassID)
ORLIM_TEST_UTILITY_CLASS(TestConcreteA, TestAbstract, kTestConcreteAClassID)
ORLIM_TEST_UTILITY_CLASS(TestConcreteB, TestAbstract, kTestConcreteBClassID)
ORLIM_TEST_UTILITY_CLASS(TestNeedsAbstract, TestUtilityComponent, kTestNeedsAbstractClassID)
ORLIM_TEST_UTILITY_CLASS(TestConflicting, TestUtilityComponent, kTestConflictingClassID)
ORLIM_TEST_UTILITY_CLASS(TestConflictNeedy, TestUtilityComponent, kTestConflictNeedyClassID)

// A behaviour whose leaving the update lists (OnDisable, for a script) runs a hook.
class TestBehaviour : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(TestBehaviour, Behaviour, kTestBehaviourClassID)
public:
    TestBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override
    {
        if (onRemove != nullptr)
            onRemove(*this);
    }
    void (*onRemove)(TestBehaviour& self) = nullptr;
};

// "<class>:<call>" entries, e.g. "TestNeedy:AwakeFromLoad4".
std::vector<std::string>& TestTrace();

void RegisterTestComponentClasses();
// After the rules are built.
void AddTestComponentRules();
