/*
 * Implements component classes that write the engine's calls into one shared trace and run
 * optional hooks, so tests can check call order and act in the middle of an engine operation.
 * RegisterTestComponentClasses makes the classes known and hands over the callback that installs
 * the message handlers. AddTestComponentRules then sets up which classes need or exclude one
 * another. The trace lives as long as the process and is not cleared here, so entries from earlier
 * work stay until a caller removes them.
 */
#include "Runtime/Misc/Tests/TestComponentClasses.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Misc/ComponentRequirement.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(TestUtilityComponent)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestBehaviour, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestRequired, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestNeedy, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestChain, false)
ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(TestAbstract)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestConcreteA, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestConcreteB, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestNeedsAbstract, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestConflicting, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(TestConflictNeedy, false)

std::vector<std::string>& TestTrace()
{
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation. The reference lets callers clear it as well as read it.
    static std::vector<std::string> trace;
    return trace;
}

namespace
{
    // The entry starts with the class name the object reports, so the shared base methods still
    // tell their subclasses apart, as in "TestNeedy:Reset".
    void Trace(const Object& object, const std::string& call) { TestTrace().push_back(std::string(object.GetClassName()) + ":" + call); }
}

TestUtilityComponent::~TestUtilityComponent() {}
void TestUtilityComponent::Reset() { Trace(*this, "Reset"); }
void TestUtilityComponent::SmartReset() { Trace(*this, "SmartReset"); }
void TestUtilityComponent::AwakeFromLoad(AwakeFromLoadMode mode) { Trace(*this, "AwakeFromLoad" + std::to_string(mode)); }
void TestUtilityComponent::Deactivate(Orlim::DeactivateOperation operation)
{
    // Traced before the hook runs, so anything the hook causes appears after this entry.
    // WillDestroyComponent keeps the same order.
    Trace(*this, "Deactivate" + std::to_string(operation));
    if (onDeactivate != nullptr)
        onDeactivate(*this);
}
void TestUtilityComponent::WillDestroyComponent()
{
    Trace(*this, "WillDestroyComponent");
    if (onWillDestroy != nullptr)
        onWillDestroy(*this);
}

namespace
{
    // The unchecked cast relies on the handler being registered for TestRequired, which derives
    // from TestUtilityComponent. Unlike the other entries, this one starts with the game object's
    // name, so a test can tell which object the message reached: an object named "Child" gives
    // "Child:LayerChanged".
    void OnLayerChanged(Object* receiver, int, MessageData&)
    {
        TestUtilityComponent& self = *static_cast<TestUtilityComponent*>(receiver);
        TestTrace().push_back(std::string(self.GetGameObject().GetName()) + ":LayerChanged");
        if (self.onLayerChanged != nullptr)
            self.onLayerChanged(self);
    }

    // The handler signature does not carry the message identifier, so it is built in as a template
    // argument and every message gets its own instantiation. A reference argument of this kind
    // must name an object with static storage.
    template<const MessageIdentifier& kMessage> void OnHierarchyMessage(Object* receiver, int, MessageData&)
    {
        TestUtilityComponent& self = *static_cast<TestUtilityComponent*>(receiver);
        if (self.onHierarchyMessage != nullptr)
            self.onHierarchyMessage(self, kMessage.messageName);
    }
}

// Although it belongs to the shared base, this installs handlers under the class ID of
// TestRequired alone, so the layer and hierarchy hooks are wired up here for that class and not
// for its siblings.
void TestUtilityComponent::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kTestRequiredClassID, kLayerChanged, &OnLayerChanged, 0);
    // This message is registered with an int parameter and the others with 0. The handler ignores
    // the value in either case.
    Orlim::GameObject::RegisterMessageHandler(kTestRequiredClassID, kTransformChanged, &OnHierarchyMessage<kTransformChanged>, kMessageParameterInt);
    Orlim::GameObject::RegisterMessageHandler(kTestRequiredClassID, kBeforeTransformParentChanged, &OnHierarchyMessage<kBeforeTransformParentChanged>, 0);
    Orlim::GameObject::RegisterMessageHandler(kTestRequiredClassID, kTransformParentChanged, &OnHierarchyMessage<kTransformParentChanged>, 0);
    Orlim::GameObject::RegisterMessageHandler(kTestRequiredClassID, kTransformChildrenChanged, &OnHierarchyMessage<kTransformChildrenChanged>, 0);
    Orlim::GameObject::RegisterMessageHandler(kTestRequiredClassID, kOnRectTransformDimensionsChange, &OnHierarchyMessage<kOnRectTransformDimensionsChange>, 0);
}

// Base classes come before the classes derived from them: TestUtilityComponent leads, and
// TestAbstract precedes TestConcreteA and TestConcreteB. A new test class needs a line here as
// well as its ID and its implement macro.
void RegisterTestComponentClasses()
{
    RegisterInitializeClassCallback(kTestUtilityComponentClassID, &TestUtilityComponent::RegisterClass, nullptr, nullptr, nullptr);
    // The second callback installs the message handlers, and this is the one registration that
    // passes it. Without it the layer and hierarchy hooks would not be connected.
    RegisterInitializeClassCallback(kTestRequiredClassID, &TestRequired::RegisterClass, &TestUtilityComponent::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestNeedyClassID, &TestNeedy::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestChainClassID, &TestChain::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestAbstractClassID, &TestAbstract::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestConcreteAClassID, &TestConcreteA::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestConcreteBClassID, &TestConcreteB::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestNeedsAbstractClassID, &TestNeedsAbstract::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestConflictingClassID, &TestConflicting::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestConflictNeedyClassID, &TestConflictNeedy::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kTestBehaviourClassID, &TestBehaviour::RegisterClass, nullptr, nullptr, nullptr);
}

void AddTestComponentRules()
{
    // Comes before the additions below, which extend the requirement tables.
    InitComponentRequirements();
    AddRequiredClassIMPL(kTestNeedyClassID, kTestRequiredClassID);
    // Together with the rule above this forms a chain of two steps: TestChain needs TestNeedy,
    // which needs TestRequired.
    AddRequiredClassIMPL(kTestChainClassID, kTestNeedyClassID);
    // The required class is abstract and cannot be created itself, so a component of a derived
    // class such as TestConcreteA has to fill the role.
    AddRequiredClassIMPL(kTestNeedsAbstractClassID, kTestAbstractClassID);
    AddConflictingClassIMPL(kTestConflictingClassID, kTestRequiredClassID);
    // With the next line, this class requires both halves of the pair declared as conflicting
    // above, which gives tests a set of requirements that contradicts itself.
    AddRequiredClassIMPL(kTestConflictNeedyClassID, kTestRequiredClassID);
    AddRequiredClassIMPL(kTestConflictNeedyClassID, kTestConflictingClassID);
}
