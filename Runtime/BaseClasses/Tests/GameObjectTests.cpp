/*
 * Checks how a game object keeps its component list, sends messages to it and repairs it after
 * loading, using test components that record what they were told. Components come either through
 * the normal add calls, which link both sides, or through LoadedEntries, which writes only the
 * list entry, so a test can build the half-linked states a file may hold. CheckConsistency is then
 * run and its repairs are read back from the list, the back pointers and the log. Messages a test
 * provokes on purpose are announced beforehand with ExpectLogged and a count, while LogCapture
 * holds the entries for closer checks. Tests that merge transforms also need DelayedCalls in place
 * before the check, because the surplus transform is destroyed only in the pass that ends a load.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/BaseClasses/Tests/TestComponents.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TransferUtility.h"

using Orlim::Component;
using Orlim::GameObject;

namespace
{
    // Stands in for a file read: puts raw entries in the list as loading does.
    GameObject::Container& LoadedEntries(GameObject& gameObject) { return const_cast<GameObject::Container&>(gameObject.GetComponentContainer()); }

    // The component comes back attached to no game object, so the caller has to attach it, list it
    // or destroy it itself.
    Component* MakeComponent(int classID) { return static_cast<Component*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreateRegisterLocked)); }

    // The delayed calls of a running player and their clock; the pass after a load ends it.
    struct DelayedCalls
    {
        // Both are held as plain Object pointers because that is what Produce returns and what the
        // context slots and DestroySingleObject are given here. The cast to the real type is
        // needed only in FinishLoad.
        Object* manager = Object::Produce(DelayedCallManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked);
        Object* time = Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked);
        DelayedCalls()
        {
            SetManagerPtrInContext(kDelayedCallManagerSlot, manager);
            SetManagerPtrInContext(kTimeManagerSlot, time);
        }
        ~DelayedCalls()
        {
            // The slots are emptied before the objects are destroyed, so the context is not left
            // pointing at freed managers when the next test runs.
            SetManagerPtrInContext(kDelayedCallManagerSlot, nullptr);
            SetManagerPtrInContext(kTimeManagerSlot, nullptr);
            DestroySingleObject(manager);
            DestroySingleObject(time);
        }
        // Runs just the after-load pass. Work put off until the end of a load happens here, so
        // results such as a destroyed surplus transform can be checked only after this call.
        void FinishLoad() { static_cast<DelayedCallManager*>(manager)->Update(DelayedCallManager::kDelayedAfterLoad); }
    };

    const char* const kNoTransform = "Transform component could not be found on game object. Adding one!";
}

TEST(GameObject, LayerOutsideZeroToThirtyOneIsRefused)
{
    // Three errors are expected, one for each refused case below: 32, -1 and 1000.
    ExpectLogged provoked1(LogType_Error, "A game object can only be in one layer. The layer needs to be in the range [0...31]", 3);
    GameObject* gameObject = MakeGameObject("Layered");
    TestComponent* component = AddTestComponent<TestComponent>(*gameObject);
    // Starting from 5 gives the refused cases a value other than zero to keep. It also makes both
    // accepted cases real changes, from 5 to 31 and then from 31 to 0.
    gameObject->SetLayer(5);
    struct Case { int layer; bool accepted; };
    const Case kCases[] = { {32, false}, {-1, false}, {1000, false}, {31, true}, {0, true} };
    for (const Case& c : kCases)
    {
        const unsigned int before = gameObject->GetLayer();
        component->received.clear();
        // A new capture for each case, so the counts below cover a single SetLayer call.
        LogCapture log;
        gameObject->SetLayer(c.layer);
        if (c.accepted)
        {
            EXPECT_EQ(gameObject->GetLayer(), static_cast<unsigned int>(c.layer));
            EXPECT_TRUE(log.Entries().empty());
            EXPECT_EQ(component->received, std::vector<std::string>{"OnLayersChanged"});
        }
        else
        {
            // A refused value must leave the old layer untouched rather than be clamped or masked:
            // after -1 the layer is still 5, not 31.
            EXPECT_EQ(gameObject->GetLayer(), before) << c.layer;
            EXPECT_EQ(log.Count("A game object can only be in one layer. The layer needs to be in the range [0...31]"), 1) << c.layer;
            ASSERT_EQ(log.Entries().size(), 1u);
            EXPECT_EQ(log.Entries()[0].instanceID, 0) << "no object context";
            // A refused change is not announced to the components either.
            EXPECT_TRUE(component->received.empty());
        }
    }
    DestroyGameObjectAndComponents(gameObject);
}

TEST(GameObject, TagChangesSendTheLayerMessageAndMoveTheManagerNode)
{
    GameObject* gameObject = MakeGameObject("Tagged");
    TestComponent* component = AddTestComponent<TestComponent>(*gameObject);
    // Only an active game object is linked into the manager's lists, so it is activated before the
    // list checks.
    gameObject->SetSelfActive(true);
    Orlim::GameObjectManager& manager = Orlim::GetGameObjectManager();
    EXPECT_EQ(gameObject->GetActiveGONode().GetNext() == nullptr, false);

    component->received.clear();
    // 0x10005 is 65536 + 5. The tag keeps 16 bits, so the upper part is dropped and 5 remains.
    gameObject->SetTag(0x10005);
    EXPECT_EQ(gameObject->GetTag(), 5u) << "the low 16 bits";
    EXPECT_EQ(component->received, std::vector<std::string>{"OnLayersChanged"});
    // The manager keeps tagged and untagged active objects in separate lists. Membership is found
    // by comparing addresses while walking the list.
    bool inTagged = false;
    for (GameObject& tagged : manager.m_TaggedNodes)
        inTagged |= &tagged == gameObject;
    EXPECT_TRUE(inTagged);

    // Tag 0 counts as untagged, so the same node has to move back to the active list and must no
    // longer be found among the tagged ones.
    gameObject->SetTag(0);
    bool inActive = false;
    for (GameObject& active : manager.m_ActiveNodes)
        inActive |= &active == gameObject;
    EXPECT_TRUE(inActive);
    for (GameObject& tagged : manager.m_TaggedNodes)
        EXPECT_NE(&tagged, gameObject);

    gameObject->SetSelfActive(false);
    EXPECT_FALSE(gameObject->GetActiveGONode().IsInList());
    // Linked again on purpose: the last loop can then show that destruction itself takes the node
    // out of the list. After the destroy call the pointer serves only as an address to compare
    // with.
    gameObject->SetSelfActive(true);
    DestroyGameObjectAndComponents(gameObject);
    for (GameObject& active : manager.m_ActiveNodes)
        EXPECT_NE(&active, gameObject) << "a freed game object leaves the manager's lists";
}

TEST(GameObject, AddingAwakesByActivityAndAnnouncesToEveryComponent)
{
    GameObject* inactive = MakeGameObject("Inactive");
    TestComponent* first = AddTestComponent<TestComponent>(*inactive);
    // The game object has not been activated, so the component is awoken with the default mode.
    // The active game object further down gives kActivateAwakeFromLoad instead.
    EXPECT_EQ(first->awakeModes, std::vector<int>{kDefaultAwakeFromLoad});
    EXPECT_EQ(first->GetGameObjectPtr(), inactive);

    TestComponent* second = AddTestComponent<TestComponent>(*inactive);
    // The first component hears two additions, its own and that of the second. The second was not
    // there for the first addition and hears one.
    EXPECT_EQ(first->received, (std::vector<std::string>{"OnDidAddComponent", "OnDidAddComponent"}));
    EXPECT_EQ(second->received, std::vector<std::string>{"OnDidAddComponent"}) << "the new component hears of itself";

    first->received.clear();
    second->received.clear();
    // Removal by index only detaches: the component leaves the list and loses its back pointer but
    // stays alive, so the test destroys it afterwards.
    inactive->RemoveComponentAtIndex(inactive->GetComponentIndex(second));
    EXPECT_EQ(first->received, std::vector<std::string>{"OnDidRemoveComponent"});
    EXPECT_TRUE(second->received.empty()) << "the removed component is not told";
    EXPECT_EQ(second->GetGameObjectPtr(), nullptr);
    DestroySingleObject(second);

    GameObject* active = MakeGameObject("Active");
    active->SetSelfActive(true);
    TestComponent* awake = AddTestComponent<TestComponent>(*active);
    EXPECT_EQ(awake->awakeModes, std::vector<int>{kActivateAwakeFromLoad});

    // Setting the flags on the game object passes them on to components already attached, here
    // from the game object to awake.
    active->SetHideFlags(0x22);
    EXPECT_EQ(awake->GetHideFlags(), 0x22);
    TestComponent* late = AddTestComponent<TestComponent>(*active);
    EXPECT_EQ(late->GetHideFlags(), 0x22) << "a new component takes the game object's hide flags";
    DestroyGameObjectAndComponents(inactive);
    DestroyGameObjectAndComponents(active);
}

// The delivery loop must compare its index with the live component count. Three components are
// listed when the message goes out, the handler at index 0 cuts them to one, and the loop then has
// to stop instead of reading entries 1 and 2.
TEST(GameObject, HandlerThatRemovesComponentsDuringDeliveryStopsAtTheCurrentCount)
{
    GameObject* gameObject = MakeGameObject("Shrinking");
    TestComponent* remover = AddTestComponent<TestComponent>(*gameObject);
    AddTestComponent<TestComponent>(*gameObject);
    remover->onDidAddComponent = [](TestComponent& self, Object*) {
        GameObject& owner = self.GetGameObject();
        // Removes from the back until one component is left. The handler's own component is at
        // index 0 and so survives its own call.
        while (owner.GetComponentCount() > 1)
        {
            Component* last = owner.GetComponentPtrAtIndex(owner.GetComponentCount() - 1);
            // The component is unlinked before it is destroyed, so the list holds no pointer to
            // freed memory while the delivery is still running.
            GameObject::RemoveComponentFromGameObjectInternal(*last);
            DestroySingleObject(last);
        }
    };
    TestComponent* added = static_cast<TestComponent*>(Object::Produce(kTestComponentClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject->AddComponentInternal(added); // the first handler removes the others, the new one included
    // The handler has already destroyed the added component, so the pointer must not be used from
    // here on. Only the count is read.
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
    // The handler is taken off before the clean-up, so nothing sent from here on can start the
    // removal again.
    remover->onDidAddComponent = nullptr;
    DestroyGameObjectAndComponents(gameObject);
}

// Destroying at once, as DestroyImmediate does: the objects leave the ID map here, and the
// batch-delete worker may free them at any moment after. The memory is kept until the test
// ends only so that what was still told can be read.
std::vector<Object*>& DestroyedButNotYetFreed()
{
    // Shared by the two tests that destroy objects from inside a handler. Each must empty it at
    // its end, because the expected sizes of 4 and 6 count from an empty list.
    static std::vector<Object*> objects;
    return objects;
}

// The destroyer is first in the list, so it is told first. The bystander and the added component
// come after it and must hear nothing, because their game object is gone by then.
TEST(GameObject, AHandlerThatDestroysItsGameObjectEndsTheDeliveryThere)
{
    GameObject* gameObject = MakeGameObject("Doomed");
    TestComponent* destroyer = AddTestComponent<TestComponent>(*gameObject);
    TestComponent* bystander = AddTestComponent<TestComponent>(*gameObject);
    // The bystander has already heard its own addition. Clearing that makes an empty record mean
    // that nothing arrived later.
    bystander->received.clear();
    destroyer->onDidAddComponent = [](TestComponent& self, Object*) {
        GameObject& owner = self.GetGameObject();
        // All pointers are collected before the first object is torn down, because the component
        // list is read from the game object, which is itself among those destroyed.
        for (int i = 0; i < owner.GetComponentCount(); ++i)
            DestroyedButNotYetFreed().push_back(owner.GetComponentPtrAtIndex(i));
        DestroyedButNotYetFreed().push_back(&owner);
        for (Object* object : DestroyedButNotYetFreed())
            delete_object_internal_step1(object);
    };
    TestComponent* added = static_cast<TestComponent*>(Object::Produce(kTestComponentClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject->AddComponentInternal(added);

    // Three components and the game object make four, which also shows that the handler ran once.
    EXPECT_EQ(DestroyedButNotYetFreed().size(), 4u);
    EXPECT_TRUE(bystander->received.empty()) << "told after its game object was destroyed";
    EXPECT_TRUE(added->received.empty()) << "told after its game object was destroyed";
    // The second step gives the memory back, so it has to come after the last read of the received
    // records.
    for (Object* object : DestroyedButNotYetFreed())
        delete_object_internal_step2(object);
    DestroyedButNotYetFreed().clear();
}

// A broadcast that reaches a handler destroying the game object it reached (and its child)
// at once: the walk ends there instead of going on through the freed transform's children.
TEST(GameObject, ABroadcastEndsWhereAHandlerDestroyedTheHierarchyItWalks)
{
    GameObject* parent = MakeGameObject("Parent");
    Transform* parentTransform = AddTestComponent<Transform>(*parent);
    TestComponent* destroyer = AddTestComponent<TestComponent>(*parent);
    GameObject* child = MakeGameObject("Child");
    Transform* childTransform = AddTestComponent<Transform>(*child);
    TestComponent* listener = AddTestComponent<TestComponent>(*child);
    // The link between the transforms is what the broadcast follows from parent to child. Without
    // it the listener would hear nothing in either case and the test would prove nothing.
    ASSERT_TRUE(childTransform->SetParent(parentTransform));
    listener->received.clear();
    destroyer->onDidAddComponent = [](TestComponent& self, Object*) {
        GameObject& owner = self.GetGameObject();
        // The owner and the game objects of its direct children are gathered while the hierarchy
        // is still whole. Their components follow in the next loop, and only then does the
        // destruction start.
        std::vector<GameObject*> doomed{&owner};
        for (Transform* below : owner.QueryComponent<Transform>()->GetChildren())
            doomed.push_back(below->GetGameObjectPtr());
        for (GameObject* gameObject : doomed)
        {
            for (int i = 0; i < gameObject->GetComponentCount(); ++i)
                DestroyedButNotYetFreed().push_back(gameObject->GetComponentPtrAtIndex(i));
            DestroyedButNotYetFreed().push_back(gameObject);
        }
        for (Object* object : DestroyedButNotYetFreed())
            delete_object_internal_step1(object);
    };
    MessageData data;
    // Sends the message without adding a component, which is enough to run the destroyer's handler
    // on the parent before the walk would go down to the child.
    parentTransform->BroadcastMessageAny(kDidAddComponent, data);

    // Each of the two game objects has a transform and a test component, so two times three
    // objects are collected.
    EXPECT_EQ(DestroyedButNotYetFreed().size(), 6u);
    EXPECT_TRUE(listener->received.empty()) << "told after its game object was destroyed";
    for (Object* object : DestroyedButNotYetFreed())
        delete_object_internal_step2(object);
    DestroyedButNotYetFreed().clear();
}

TEST(GameObject, SupportedMessagesAreTheOrOfTheComponentsAndAnnouncedOnChange)
{
    GameObject* gameObject = MakeGameObject("Supported");
    TestComponent* a = AddTestComponent<TestComponent>(*gameObject);
    TestComponent* b = AddTestComponent<TestComponent>(*gameObject);
    // Adding the components may already have announced values, so the record of a is emptied to
    // make the single entry expected below exact.
    a->changedTo.clear();
    a->supportedBits = 8;
    b->supportedBits = 2;
    // The game object stores the combined bits and does not look at the components again until
    // told to. Here 8 | 2 gives 10, and since that differs from the stored value each component is
    // told.
    gameObject->SetSupportedMessagesDirty();
    EXPECT_EQ(gameObject->GetSupportedMessages(), 10);
    EXPECT_EQ(a->changedTo, std::vector<int>{10});
    EXPECT_EQ(b->changedTo.back(), 10);

    // The recalculation gives 10 again. Equal to the stored value, it is not announced, so a still
    // has one entry.
    gameObject->SetSupportedMessagesDirty();
    EXPECT_EQ(a->changedTo.size(), 1u) << "no change, nobody told";

    // Invalidating sets the stored value to 0 and leaves it there until a recalculation is asked
    // for, which brings back 8 | 2 = 10.
    gameObject->InvalidateSupportedMessages();
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0);
    EXPECT_EQ(gameObject->GetSupportedMessagesRecalculate(), 10);

    gameObject->WillDestroyGameObject();
    EXPECT_TRUE(a->willDestroy && b->willDestroy);
    // The components still report 8 and 2, but once destruction has been announced the
    // recalculation gives 0 regardless of them.
    gameObject->SetSupportedMessagesDirty();
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0) << "a game object being destroyed supports nothing";
    DestroyGameObjectAndComponents(gameObject);
}

TEST(GameObject, QueriesTestTheStoredClassIDs)
{
    GameObject* gameObject = MakeGameObject("Queried");
    Component* plain = AddTestComponent<Component>(*gameObject);
    TestDerivedComponent* derived = AddTestComponent<TestDerivedComponent>(*gameObject);
    TestComponent* base = AddTestComponent<TestComponent>(*gameObject);
    // Two entries match the test component class: the derived one at index 1 and the exact one at
    // index 2. The ordinary query takes the first entry that is the class or derived from it,
    // while the exact query passes over the derived one.
    EXPECT_EQ(gameObject->QueryComponentImplementation(kTestComponentClassID), derived);
    EXPECT_EQ(gameObject->QueryComponentExactTypeImplementation(kTestComponentClassID), base);
    EXPECT_EQ(gameObject->QueryComponent<TestDerivedComponent>(), derived);
    // Asked through a component, the query searches its whole game object. All three entries
    // derive from Component, so the first one, plain, is the answer.
    EXPECT_EQ(base->QueryComponent<Component>(), plain);
    // The count includes the class itself and those derived from it: two entries for the test
    // component, and all three for Component.
    EXPECT_EQ(gameObject->CountDerivedComponents(kTestComponentClassID), 2);
    EXPECT_EQ(gameObject->CountDerivedComponents(Component::GetClassIDStatic()), 3);
    EXPECT_EQ(gameObject->QueryComponentTransform(), nullptr);
    EXPECT_EQ(gameObject->QueryComponentImplementation(kTestScriptComponentClassID), nullptr);

    // The order goes from plain, derived, base to base, derived, plain. The stored class IDs must
    // move together with the pointers.
    gameObject->SwapComponents(0, 2);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), base);
    EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(2), Component::GetClassIDStatic());
    EXPECT_EQ(gameObject->GetComponentIndex(plain), 2);
    // A component that is not in the list, null included, gives -1 instead of an index.
    EXPECT_EQ(gameObject->GetComponentIndex(nullptr), -1);
    DestroyGameObjectAndComponents(gameObject);
}

TEST(GameObject, ConflictingComponentIsFoundByTheStoredClass)
{
    GameObject* gameObject = MakeGameObject("Physics");
    Component* plain = AddTestComponent<Component>(*gameObject);
    Component* collider = MakeComponent(Component::GetClassIDStatic());
    // The object is a plain Component, and only the class ID stored beside it says 65. Finding it
    // therefore shows that the search reads the stored ID and not the object's own class.
    LoadedEntries(*gameObject).push_back(GameObject::ComponentPair(65, collider)); // stored as a box collider
    const int kCircleCollider2D = 58, kTransform = 4;
    EXPECT_EQ(gameObject->FindConflictingComponentPtr(kCircleCollider2D), collider) << "2D colliders conflict with every 3D collider";
    EXPECT_EQ(gameObject->FindConflictingComponentPtr(kTransform), nullptr) << "no conflict set";
    EXPECT_EQ(gameObject->FindConflictingComponentPtr(kTestComponentClassID), nullptr);
    (void)plain;
    DestroyGameObjectAndComponents(gameObject);
}

TEST(GameObject, SetComponentAtIndexResolvesTheReference)
{
    GameObject* gameObject = MakeGameObject("Resolved");
    AddTestComponent<Component>(*gameObject);
    TestComponent* target = static_cast<TestComponent*>(MakeComponent(kTestComponentClassID));
    Component* replaced = gameObject->GetComponentPtrAtIndex(0);
    // The reference carries only an instance ID. Setting it looks up the object and takes both the
    // pointer and the class ID of the entry from what is found.
    gameObject->SetComponentAtIndexInternal(PPtr<Component>(target->GetInstanceID()), 0);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), target);
    EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(0), kTestComponentClassID);

    // No object has this ID, so the lookup gives null and the entry is kept with class ID 0.
    gameObject->SetComponentAtIndexInternal(PPtr<Component>(-99998), 0);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), nullptr) << "an unresolvable reference leaves an empty entry";
    EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(0), 0);
    // Neither object is in the list any more, so destroying the game object would not reach them
    // and each is destroyed here.
    DestroySingleObject(target);
    DestroySingleObject(replaced);
    DestroyGameObjectAndComponents(gameObject);
}

TEST(GameObject, NamesResetAndCopiedProperties)
{
    GameObject* gameObject = MakeGameObject("Player");
    EXPECT_STREQ(gameObject->GetName(), "Player");
    Component* component = AddTestComponent<Component>(*gameObject);
    // A component has no name of its own: reading and setting it both go through to the game
    // object it is attached to.
    EXPECT_STREQ(component->GetName(), "Player");
    component->SetName("Renamed");
    EXPECT_STREQ(gameObject->GetName(), "Renamed");

    Component* detached = MakeComponent(Component::GetClassIDStatic());
    // With no game object to ask, a component answers with its class name, and setting a name has
    // no effect.
    EXPECT_STREQ(detached->GetName(), "Component");
    detached->SetName("Ignored");
    EXPECT_STREQ(detached->GetName(), "Component");
    DestroySingleObject(detached);

    gameObject->SetLayer(9);
    gameObject->SetTag(3);
    gameObject->SetSelfActive(true);
    // The copy starts with an empty name and without the layer, tag and active flag set above, so
    // the values read from it below must come from CopyProperties.
    GameObject* copy = MakeGameObject("");
    gameObject->CopyProperties(*copy);
    EXPECT_EQ(copy->GetLayer(), 9u);
    EXPECT_EQ(copy->GetTag(), 3u);
    EXPECT_TRUE(copy->IsSelfActive());
    EXPECT_STREQ(copy->GetName(), "Renamed");

    // Reset puts layer and tag back to 0 but leaves the name and the active flag as they were.
    gameObject->Reset();
    EXPECT_EQ(gameObject->GetLayer(), 0u);
    EXPECT_EQ(gameObject->GetTag(), 0u);
    EXPECT_STREQ(gameObject->GetName(), "Renamed") << "Reset keeps the name";
    EXPECT_TRUE(gameObject->IsSelfActive()) << "and the active flag";
    EXPECT_FALSE(gameObject->GetIsStaticDeprecated());
    DestroyGameObjectAndComponents(gameObject);
    DestroyGameObjectAndComponents(copy);
}

TEST(GameObjectConsistency, DuplicatesUnloadableAndForeignComponentsAreCleanedUp)
{
    GameObject* gameObject = MakeGameObject("Loaded");
    GameObject* other = MakeGameObject("Other");
    TestComponent* kept = static_cast<TestComponent*>(MakeComponent(kTestComponentClassID));
    Component* orphan = MakeComponent(Component::GetClassIDStatic());
    Component* foreign = AddTestComponent<Component>(*other);
    Component* misfiled = MakeComponent(Component::GetClassIDStatic());
    // These two are added the normal way and so have a correct back pointer. The orphan gets a
    // list entry only, and the foreign component keeps its link to the other game object.
    GameObject::AddComponentInternal(*gameObject, *kept);
    GameObject::AddComponentInternal(*gameObject, *misfiled);

    // A reference to the live list, so every push and assignment below changes the game object at
    // once, without the messages or links of a normal add.
    GameObject::Container& entries = LoadedEntries(*gameObject);
    entries.push_back(GameObject::ComponentPair(kTestComponentClassID, kept)); // duplicate of entry 0
    entries.push_back(GameObject::ComponentPair(2, nullptr));
    entries.push_back(GameObject::ComponentPair(2, nullptr));                   // duplicate null
    entries.push_back(GameObject::ComponentPair(2, orphan));
    entries.push_back(GameObject::ComponentPair(2, foreign));
    entries[1].first = kTestScriptComponentClassID;                             // wrong stored class

    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "Object GameObject (named 'Loaded') has multiple entries of the same TestComponent component. Removin", 1);
    ExpectLogged provoked2(LogType_Error, "Object GameObject (named 'Loaded') has multiple entries of the same Component component. Removing it", 1);
    ExpectLogged provoked3(LogType_Error, "Component Component could not be loaded when loading game object. Cleaning up!", 1);
    ExpectLogged provoked4(LogType_Error, "Component (Component) has a broken GameObject reference. Fixing!", 1);
    ExpectLogged provoked5(LogType_Error, "Failed to load component (Component)! Removing it!", 1);
    ExpectLogged provoked6(LogType_Error, "Transform component could not be found on game object. Adding one!", 1);
    // Seven entries go in: kept, misfiled, kept again, two nulls, orphan and foreign. The second
    // kept and the second null go as duplicates, the other null as not loadable, and foreign
    // because it belongs elsewhere. That leaves kept, misfiled and orphan, to which a transform is
    // added.
    gameObject->CheckConsistency();

    EXPECT_EQ(log.Count("Object GameObject (named 'Loaded') has multiple entries of the same TestComponent component. Removing it!"), 1);
    EXPECT_EQ(log.Count("Object GameObject (named 'Loaded') has multiple entries of the same Component component. Removing it!"), 1);
    EXPECT_EQ(log.Count("Component Component could not be loaded when loading game object. Cleaning up!"), 1);
    EXPECT_EQ(log.Count("Component GameObject could not be loaded"), 0);
    EXPECT_EQ(log.Count("Component (Component) has a broken GameObject reference. Fixing!"), 1);
    EXPECT_EQ(log.Count("Failed to load component (Component)! Removing it!"), 1);
    EXPECT_EQ(log.Count(kNoTransform), 1);
    for (const LogCapture::Entry& entry : log.Entries())
    {
        // Each message of the check must name the game object as its context, including those
        // about a component. Messages containing this text are left out of that rule.
        if (entry.message.find("Could not produce") == std::string::npos)
        {
            EXPECT_EQ(entry.instanceID, gameObject->GetInstanceID()) << entry.message;
        }
    }

    // The missing transform is appended and exchanged with the first entry.
    ASSERT_EQ(gameObject->GetComponentCount(), 4);
    // Before the exchange the list is kept, misfiled, orphan, transform. Swapping entries 0 and 3
    // puts the transform first and kept last, while the two in the middle stay in place.
    EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(0), 4);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(1), misfiled);
    EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(1), Component::GetClassIDStatic()) << "stored class IDs follow the components";
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(2), orphan);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(3), kept);
    // The orphan pointed to no game object, so the check adopts it and sets the back pointer to
    // the one that lists it.
    EXPECT_EQ(orphan->GetGameObjectPtr(), gameObject);
    // A component that points to another game object is only dropped from this list. It stays
    // alive and attached to its real owner, though its hide flags are changed.
    EXPECT_EQ(foreign->GetGameObjectPtr(), other);
    EXPECT_EQ(foreign->GetHideFlags(), 61);
    EXPECT_EQ(Object::IDToPointer(foreign->GetInstanceID()), foreign) << "the foreign component is not destroyed";

    DestroyGameObjectAndComponents(gameObject);
    DestroyGameObjectAndComponents(other);
}

TEST(GameObjectConsistency, UnloadableLegacyEntryIsDroppedSilently)
{
    GameObject* gameObject = MakeGameObject("Legacy");
    // An entry without an object, like the null ones in the test above, but with stored class ID
    // 17, for which no message about failed loading is logged.
    LoadedEntries(*gameObject).push_back(GameObject::ComponentPair(17, nullptr));
    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "Transform component could not be found on game object. Adding one!", 1);
    gameObject->CheckConsistency();
    ASSERT_EQ(gameObject->GetComponentCount(), 1);
    EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(0), 4) << "only the added transform";
    EXPECT_EQ(log.Count("could not be loaded"), 0);
    EXPECT_EQ(log.Count(kNoTransform), 1);
    DestroyGameObjectAndComponents(gameObject);
}

TEST(GameObjectConsistency, EmptyListGetsOnlyTheMissingTransformMessage)
{
    GameObject* gameObject = MakeGameObject("Empty");
    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "Transform component could not be found on game object. Adding one!", 1);
    // The list holds no entry at all, so the transform is the only repair. The one just added must
    // not be reported as a surplus one.
    gameObject->CheckConsistency();
    EXPECT_EQ(log.Count(kNoTransform), 1);
    EXPECT_EQ(log.Count("multiple Transform"), 0);
    DestroyGameObjectAndComponents(gameObject);
}

TEST(ComponentConsistency, ComponentMissingFromItsGameObjectsListIsAppended)
{
    GameObject* gameObject = MakeGameObject("Owner");
    TestComponent* present = AddTestComponent<TestComponent>(*gameObject);
    TestComponent* missing = static_cast<TestComponent*>(MakeComponent(kTestComponentClassID));
    // Adding links both sides, and taking the last entry off the list again leaves just the
    // component's pointer to its game object. This is the reverse of the orphan case, and here it
    // is the component's own check that repairs it.
    GameObject::AddComponentInternal(*gameObject, *missing);
    LoadedEntries(*gameObject).pop_back();

    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "CheckConsistency: GameObject does not reference component TestComponent. Fixing.", 1);
    // A component that is listed properly passes its check without a message, so the single log
    // entry counted below must come from the missing one.
    present->CheckConsistency();
    EXPECT_TRUE(log.Entries().empty());
    missing->CheckConsistency();
    EXPECT_EQ(log.Count("CheckConsistency: GameObject does not reference component TestComponent. Fixing."), 1);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].instanceID, gameObject->GetInstanceID());
    // The repair appends, so the component follows present at index 0 and lands at index 1.
    EXPECT_EQ(gameObject->GetComponentIndex(missing), 1);
    DestroyGameObjectAndComponents(gameObject);
}

TEST(NamedObject, AbstractNamedBaseKeepsItsName)
{
    EXPECT_EQ(Object::Produce(130, 0, kMemBaseObject, kObjectCreateRegisterLocked), nullptr);
    EXPECT_TRUE(IsWorldPlaying());

    // Constructed directly, because Produce returns null for the abstract class and cannot supply
    // an instance.
    NamedObject named(kMemBaseObject, kObjectCreateRegisterLocked);
    EXPECT_STREQ(named.GetName(), "");
    named.SetName("Player Mesh");
    const char* storage = named.GetName();
    named.SetName("Player Mesh");
    // Compares the pointers and not the text: setting an equal name must leave the stored string
    // alone, so a pointer taken earlier still holds.
    EXPECT_EQ(named.GetName(), storage) << "an equal name keeps its storage";
    named.SetName("Other");
    EXPECT_STREQ(named.GetName(), "Other");
}

TEST(GameObjectConsistency, SurplusTransformsAreMergedAndDestroyedButAPrefabKeepsThemAll)
{
    // The loop runs once as a scene object and once as a prefab, and each pass gives one of these
    // two messages.
    ExpectLogged provoked1(LogType_Error, "GameObject has multiple Transform components! Merged into single one.", 1);
    ExpectLogged provoked2(LogType_Error, "Prefab has multiple Transform components! Removing them automatically would not be safe.", 1);
    for (bool persistent : { false, true })
    {
        SCOPED_TRACE(persistent ? "prefab" : "scene game object");
        GameObject* gameObject = MakeGameObject("Twice");
        Component* first = MakeComponent(Transform::GetClassIDStatic());
        Component* second = MakeComponent(Transform::GetClassIDStatic());
        // The ID is read while the object exists, because in the scene case it has been freed by
        // the time of the lookup.
        const int secondID = second->GetInstanceID();
        GameObject::AddComponentInternal(*gameObject, *first);
        GameObject* child = MakeGameObject("Child");
        Component* childTransform = MakeComponent(Transform::GetClassIDStatic());
        GameObject::AddComponentInternal(*child, *childTransform);
        // As a file may hold it: a second transform in the list, with a child of its own.
        GameObject::AddComponentInternal(*gameObject, *second);
        // The child hangs below the surplus transform, so its parent shows afterwards whether the
        // children were moved over or left alone.
        static_cast<Transform*>(childTransform)->SetParent(static_cast<Transform*>(second));
        gameObject->SetIsPersistent(persistent);

        // Must exist before the check, since the check puts off the destruction of the surplus
        // transform until the end of the load. Being local to the loop body, it gives each pass
        // its own managers.
        DelayedCalls delayed;
        LogCapture log;
        gameObject->CheckConsistency();
        EXPECT_EQ(log.Count("GameObject has multiple Transform components! Merged into single one."), persistent ? 0 : 1);
        EXPECT_EQ(log.Count("Prefab has multiple Transform components! Removing them automatically would not be safe."), persistent ? 1 : 0);
        EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), first);
        if (persistent)
        {
            // Nothing is merged on a prefab: both stay listed, the child where it was.
            ASSERT_EQ(gameObject->GetComponentCount(), 2);
            EXPECT_EQ(gameObject->GetComponentPtrAtIndex(1), second);
            EXPECT_EQ(second->GetGameObjectPtr(), gameObject);
            EXPECT_EQ(static_cast<Transform*>(childTransform)->GetParent(), static_cast<Transform*>(second));
            // The persistent mark and the link to the second transform are undone, so both game
            // objects are cleaned up as separate scene objects.
            gameObject->SetIsPersistent(false);
            static_cast<Transform*>(childTransform)->SetParent(nullptr);
        }
        else
        {
            ASSERT_EQ(gameObject->GetComponentCount(), 1);
            EXPECT_EQ(static_cast<Transform*>(childTransform)->GetParent(), static_cast<Transform*>(first)) << "its children moved over";
            // The check has already detached the surplus transform. The object itself goes only
            // with the pass below.
            EXPECT_EQ(second->GetGameObjectPtr(), nullptr);
            // Objects loaded with it may still point at it until their own checks have run.
            delayed.FinishLoad();
            EXPECT_EQ(Object::IDToPointer(secondID), nullptr) << "the surplus transform is destroyed once the load is over";
        }
        DestroyGameObjectAndComponents(child);
        DestroyGameObjectAndComponents(gameObject);
    }
}

TEST(GameObjectConsistency, ARectTransformWinsOverAPlainOneWhereverItIsListed)
{
    // The second transform is put in the list without a back pointer, so each of the four cases
    // also repairs one reference. It is a plain transform in two cases and a rect transform in the
    // other two.
    ExpectLogged provoked1(LogType_Error, "Component (Transform) has a broken GameObject reference. Fixing!", 2);
    ExpectLogged provoked2(LogType_Error, "GameObject has multiple Transform components! Merged into single one.", 4);
    ExpectLogged provoked3(LogType_Error, "Component (RectTransform) has a broken GameObject reference. Fixing!", 2);
    const int plain = Transform::GetClassIDStatic(), rect = UI::RectTransform::GetClassIDStatic();
    struct Case { int first; int second; bool keepsSecond; };
    // The first one is kept unless it is plain and the second is a rect transform. Only the third
    // case meets that, so it alone keeps the second.
    const Case kCases[] = { { plain, plain, false }, { rect, plain, false }, { plain, rect, true }, { rect, rect, false } };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        GameObject* gameObject = MakeGameObject("Twice");
        Transform* first = static_cast<Transform*>(MakeComponent(c.first));
        Transform* second = static_cast<Transform*>(MakeComponent(c.second));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        GameObject::AddComponentInternal(*gameObject, *first);
        LoadedEntries(*gameObject).push_back(GameObject::ComponentPair(c.second, second));
        // Different positions on the two make it visible whose values the kept transform ends up
        // with.
        first->SetLocalPosition(Vector3f(1, 2, 3));
        second->SetLocalPosition(Vector3f(4, 5, 6));
        GameObject* child = MakeGameObject("Child");
        Component* childTransform = MakeComponent(plain);
        GameObject::AddComponentInternal(*child, *childTransform);
        // The child is placed below the transform that is going to lose, so that its move to the
        // kept one can be checked.
        static_cast<Transform*>(childTransform)->SetParent(c.keepsSecond ? first : second);

        // The loser's ID is taken before the check: the load's end frees it.
        Transform* kept = c.keepsSecond ? second : first;
        const int lostID = (c.keepsSecond ? first : second)->GetInstanceID();
        DelayedCalls delayed;
        LogCapture log;
        gameObject->CheckConsistency();
        delayed.FinishLoad();
        EXPECT_EQ(log.Count("GameObject has multiple Transform components! Merged into single one."), 1);
        ASSERT_EQ(gameObject->GetComponentCount(), 1);
        EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), kept);
        EXPECT_EQ(gameObject->QueryComponentTransform(), kept);
        EXPECT_EQ(Object::IDToPointer(lostID), nullptr) << "the other is destroyed";
        EXPECT_EQ(static_cast<Transform*>(childTransform)->GetParent(), kept) << "the other's children move over";
        // A rect transform that meets a plain one takes the plain one's values.
        const Vector3f expected = c.first == c.second ? (c.keepsSecond ? Vector3f(4, 5, 6) : Vector3f(1, 2, 3))
                                                      : (c.first == plain ? Vector3f(1, 2, 3) : Vector3f(4, 5, 6));
        // Two of the same class leave the kept one its own values, (1, 2, 3). For rect then plain,
        // the first is kept but takes (4, 5, 6) from the plain one. For plain then rect, the
        // second is kept and takes (1, 2, 3).
        EXPECT_EQ(kept->GetLocalPosition(), expected);

        DestroyGameObjectAndComponents(child);
        DestroyGameObjectAndComponents(gameObject);
    }
}

TEST(GameObjectTransfer, StoredDataOfVersionThreeMakesAPersistentGameObjectActive)
{
    struct Case { int storedVersion; bool persistent; bool active; };
    // The object becomes active only if it is persistent and the stored version is 3 or lower, as
    // the cases for 3 and 2 show. Version 4 keeps the stored flag, and so does version 3 on an
    // object that is not persistent.
    const Case kCases[] = { { 3, true, true }, { 3, false, false }, { 4, true, false }, { 2, true, true } };
    for (const Case& c : kCases)
    {
        GameObject* stored = MakeGameObject("Stored");
        // The flag is written as inactive, so an active result can come only from the handling of
        // the old version and not from the data.
        stored->SetSelfActive(false);
        TypeTree tree(kMemTypeTree);
        // The same flag is given to the type tree, the write and the read. The tree has to
        // describe exactly the bytes in the stream, so all three must leave out the component
        // links alike.
        GenerateTypeTree(*stored, tree, kIgnoreGameObjectComponentLinks);
        // Only the version number in the root of the tree is changed. The bytes are written in the
        // current layout for every case, which leaves the version as the one difference the reader
        // sees.
        tree.GetNode(0).m_Version = int16_t(c.storedVersion);
        const Bytes data = WriteStream<false>(*stored, kIgnoreGameObjectComponentLinks);

        GameObject* read = MakeGameObject("Read");
        read->SetIsPersistent(c.persistent);
        MemoryCacheReader source(data);
        // This reader goes by the stored type tree and not by the layout in the code, which is how
        // the altered version number reaches the game object's transfer.
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), kIgnoreGameObjectComponentLinks, kMemTempAlloc);
        cache.InitRead(source, 0, data.size());
        read->VirtualRedirectTransfer(reader);
        cache.End();
        EXPECT_EQ(read->IsSelfActive(), c.active) << "version " << c.storedVersion << (c.persistent ? ", persistent" : "");

        // The mark was needed only for the read and is taken off before the object is destroyed.
        read->SetIsPersistent(false);
        DestroyGameObjectAndComponents(read);
        DestroyGameObjectAndComponents(stored);
    }
}

// A stored reference names an object by ID only: a damaged or mismatched file can make it
// name an object of another class, which must read as nothing, never as that object cast.
TEST(GameObject, AReferenceNamingAnObjectOfAnotherClassReadsAsNothing)
{
    GameObject* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject->Reset();
    Transform* transform = static_cast<Transform*>(MakeComponent(Transform::GetClassIDStatic()));
    transform->Reset();
    const int gameObjectID = gameObject->GetInstanceID();
    const int transformID = transform->GetInstanceID();

    // Turning the reference into a pointer looks up the ID and then compares the object's class
    // with the one asked for. The ID names a live object here, so null can come only from the
    // class test.
    EXPECT_EQ(static_cast<Transform*>(PPtr<Transform>(gameObjectID)), nullptr);
    // Access through the arrow operator must give the same answer as the conversion.
    EXPECT_EQ(PPtr<Transform>(gameObjectID).operator->(), nullptr);
    EXPECT_EQ(static_cast<GameObject*>(PPtr<GameObject>(transformID)), nullptr);
    EXPECT_EQ(static_cast<UI::RectTransform*>(PPtr<UI::RectTransform>(transformID)), nullptr) << "a base is not its derived class";

    // The class test accepts derived classes: a transform can be read as Component, and a game
    // object as Object, with the same address.
    EXPECT_EQ(static_cast<Component*>(PPtr<Component>(transformID)), transform) << "a derived class is its base";
    EXPECT_EQ(static_cast<Transform*>(PPtr<Transform>(transformID)), transform);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(gameObjectID)), gameObject);

    // The transform was not attached to the game object, so each of the two is destroyed
    // separately.
    DestroySingleObject(transform);
    DestroySingleObject(gameObject);
}
