/*
 * Checks how components are added to, found on and removed from a game object, and how messages,
 * tags, object texts and unloading work on whole game objects. The tests build game objects
 * through the fixture and call free functions such as AddComponent, CanRemoveComponent and
 * DestroyObjectHighLevel. They then compare the list of component classes, the error text and the
 * log with fixed expectations. The test component classes write their callbacks to the shared list
 * behind TestTrace(), so a test clears that list just before the step whose callbacks it compares.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/TestComponentClasses.h"
#include "Runtime/Testing/LogCapture.h"

using Orlim::Component;
using Orlim::GameObject;

namespace
{
    typedef std::vector<std::string> Strings;

    // Class IDs of two engine components, passed as plain integers where the cases below need a
    // class that is not one of the test components.
    enum { kAudioLowPassFilter = 169, kBehaviour = 8 };

    // Keeps the instance IDs of the objects it made, not their pointers. A test may destroy or
    // unload an object itself, and an ID can still be looked up afterwards, while a pointer would
    // dangle.
    class GameObjectUtilityTest : public ::testing::Test
    {
    protected:
        // The trace outlives a single test, so without this a test would see the callbacks of the
        // one before it.
        void SetUp() override { TestTrace().clear(); }
        void TearDown() override
        {
            // An ID whose object is already gone gives null and is skipped, as happens after
            // UnloadGameObjectAndComponents in the last test.
            for (int id : m_Made)
                if (Object* object = Object::IDToPointer(id))
                    DestroyAll(static_cast<GameObject*>(object));
        }

        // Builds a registered game object by hand: produce, reset, name. It starts inactive, so
        // components added to it wake with mode 0 on attaching until a test calls
        // SetSelfActive(true).
        GameObject& Make(const char* name)
        {
            GameObject* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            gameObject->Reset();
            gameObject->SetName(name);
            m_Made.push_back(gameObject->GetInstanceID());
            return *gameObject;
        }
        // Lists class names in index order, so comparing the result checks both which components
        // are held and the order in which they were attached.
        static Strings ClassesOf(const GameObject& gameObject)
        {
            Strings names;
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
                names.push_back(Object::ClassIDToString(gameObject.GetComponentClassIDAtIndex(i)));
            return names;
        }
        // Empties the game object from the front. The pointer is fetched before the removal
        // because index 0 stands for the next component afterwards, and each component is detached
        // before it is destroyed, so the game object never holds a deleted one.
        static void DestroyAll(GameObject* gameObject)
        {
            while (gameObject->GetComponentCount() != 0)
            {
                Component* component = gameObject->GetComponentPtrAtIndex(0);
                gameObject->RemoveComponentAtIndex(0);
                DestroySingleObject(component);
            }
            DestroySingleObject(gameObject);
        }

        std::vector<int> m_Made;
    };

    // One request for TestChain pulls in TestNeedy, which pulls in TestRequired. The deepest
    // requirement is attached first, and the caller gets the component it asked for, not the first
    // one added.
    TEST_F(GameObjectUtilityTest, RequiredComponentsAreAddedFirstAndTheRequestedOneReturned)
    {
        GameObject& gameObject = Make("Needy");
        std::string error;
        Component* added = AddComponent(gameObject, kTestChainClassID, nullptr, &error);
        ASSERT_NE(added, nullptr) << error;
        EXPECT_EQ(added->GetClassID(), kTestChainClassID);
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(ClassesOf(gameObject), (Strings{"TestRequired", "TestNeedy", "TestChain"}));
        // Each unchecked add: reset, attach (awake 0 on an inactive object), reset, smart reset, awake 4.
        const Strings perAddition = {"Reset", "AwakeFromLoad0", "Reset", "SmartReset", "AwakeFromLoad4"};
        // Three components with five callbacks each make 15 entries. The size is asserted first
        // because the loop indexes the trace directly.
        ASSERT_EQ(TestTrace().size(), 15u);
        // The text after the colon is the callback name, and i % 5 picks its place in the cycle.
        // Entry 7, for instance, belongs to the second component and must be perAddition[2],
        // "Reset".
        for (size_t i = 0; i < 15; ++i)
            EXPECT_EQ(TestTrace()[i].substr(TestTrace()[i].find(':') + 1), perAddition[i % 5]) << i;

        // A requirement that is already held is not added again.
        AddComponent(gameObject, kTestNeedyClassID, nullptr, &error);
        EXPECT_EQ(ClassesOf(gameObject), (Strings{"TestRequired", "TestNeedy", "TestChain"}));
        // The error string was empty after the first call, so this text comes from the refused
        // second request.
        EXPECT_EQ(error, "Can't add component 'TestNeedy' to Needy because such a component is already added to the game object!");
    }

    // Each case is refused before anything is attached, so even the requirements that the class
    // would have pulled in must be absent afterwards.
    TEST_F(GameObjectUtilityTest, PlanningFailuresLeaveTheGameObjectUnchanged)
    {
        // held is a class attached beforehand, or -1 for a game object that starts without
        // components.
        struct Case { int classID; int held; const char* expected; };
        // The two conflict texts differ on purpose. With TestRequired already held the message
        // speaks of the "existing" component; in the second case nothing is held and the clash
        // lies between components that the same request would add. A requirement on an abstract
        // class is not resolved by picking a class: the message names the concrete choices
        // instead.
        const Case kCases[] = {
            {kTestConflictingClassID, kTestRequiredClassID,
             "Can't add component 'TestConflicting' to G because it conflicts with the existing 'TestRequired' derived component!"},
            {kTestConflictNeedyClassID, -1,
             "Can't add component 'TestConflicting' to G because it conflicts with the 'TestRequired' derived component!"},
            {kTestRequiredClassID, kTestRequiredClassID,
             "Can't add component 'TestRequired' to G because such a component is already added to the game object!"},
            {kTestAbstractClassID, -1,
             "Cannot add component of type 'TestAbstract' because it is abstract. Add component of type that is derived from 'TestAbstract' instead."},
            {kTestNeedsAbstractClassID, -1,
             "Adding component failed. Add required component of type 'TestConcreteA' or 'TestConcreteB' to the game object 'G' first."},
            {kAudioLowPassFilter, -1,
             "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game object 'G' first."},
            {GameObject::GetClassIDStatic(), -1, "Can't add component because 'GameObject' is not derived from Component."},
        };
        for (const Case& c : kCases)
        {
            // A fresh object for each case keeps a held component from influencing the next one.
            // All share the name "G" because the expected texts contain it.
            GameObject& gameObject = Make("G");
            if (c.held != -1)
                AddComponentUnchecked(gameObject, c.held, nullptr, nullptr, nullptr);
            // Counted after the held component is attached, so the comparison below covers only
            // what the refused request did.
            const int before = gameObject.GetComponentCount();
            std::string error;
            EXPECT_EQ(AddComponent(gameObject, c.classID, nullptr, &error), nullptr) << c.classID;
            EXPECT_EQ(error, c.expected);
            EXPECT_EQ(gameObject.GetComponentCount(), before) << c.classID;
        }
    }

    TEST_F(GameObjectUtilityTest, AddingByName)
    {
        ExpectLogged provoked1(LogType_Error, "Can't add component because class 'NoSuchThing' doesn't exist!");
        ExpectLogged provoked2(LogType_Error, "Can't add component because class 'NoSuchThingEither' doesn't exist!");
        GameObject& gameObject = Make("ByName");
        std::string error;
        // The name may carry the "OrlimEngine." prefix. The requirement is added as it is for a
        // request by class ID, and the error texts further down name the class without the prefix.
        Component* added = AddComponent(gameObject, "OrlimEngine.TestNeedy", &error);
        ASSERT_NE(added, nullptr) << error;
        EXPECT_EQ(ClassesOf(gameObject), (Strings{"TestRequired", "TestNeedy"}));

        EXPECT_EQ(AddComponent(gameObject, "NoSuchThing", &error), nullptr);
        EXPECT_EQ(error, "Can't add component because class 'NoSuchThing' doesn't exist!");
        EXPECT_EQ(AddComponent(gameObject, "OrlimEngine.GameObject", &error), nullptr);
        EXPECT_EQ(error, "Can't add component because 'GameObject' is not derived from Component.");

        // Failures are logged and the list goes on.
        TestLogCapture log;
        AddComponents(gameObject, "NoSuchThing", "TestConcreteA", static_cast<const char*>(nullptr));
        // The capture starts after the single requests above, so it holds just the one message
        // from the list. TestConcreteA follows the unknown name and is still added.
        EXPECT_EQ(log.Messages(), (Strings{"Can't add component because class 'NoSuchThing' doesn't exist!"}));
        EXPECT_EQ(ClassesOf(gameObject).back(), "TestConcreteA");

        // A failing first name is logged like the others; an empty list adds nothing.
        const size_t before = ClassesOf(gameObject).size();
        AddComponents(gameObject, "NoSuchThingEither", "TestConcreteB", static_cast<const char*>(nullptr));
        AddComponents(gameObject, static_cast<const char*>(nullptr));
        EXPECT_EQ(log.Messages().back(), "Can't add component because class 'NoSuchThingEither' doesn't exist!");
        // One more component than before: TestConcreteB. Neither the unknown name nor the list
        // holding only the closing null adds to the count.
        EXPECT_EQ(ClassesOf(gameObject).size(), before + 1);
        EXPECT_EQ(ClassesOf(gameObject).back(), "TestConcreteB");
    }

    // The unchecked path skips the planning, so a class that cannot be instantiated is noticed
    // only when producing it fails. The caller then gets null and a text, and the game object
    // stays empty.
    TEST_F(GameObjectUtilityTest, UncheckedAddReportsWhatCannotBeProduced)
    {
        GameObject& gameObject = Make("U");
        std::string error;
        TestLogCapture log;
        // An abstract component class has no factory.
        EXPECT_EQ(AddComponentUnchecked(gameObject, kBehaviour, nullptr, nullptr, &error), nullptr);
        EXPECT_EQ(error, "Can't add component because the component 'Behaviour' can't be produced.");
        EXPECT_EQ(gameObject.GetComponentCount(), 0);
    }

    // The yes or no answer covers both a class that is already held and one that conflicts with a
    // held component.
    TEST_F(GameObjectUtilityTest, CanAddComponentAnswersWithoutPlanning)
    {
        GameObject& gameObject = Make("C");
        EXPECT_TRUE(CanAddComponent(gameObject, kTestRequiredClassID));
        AddComponent(gameObject, kTestRequiredClassID);
        EXPECT_FALSE(CanAddComponent(gameObject, kTestRequiredClassID));
        EXPECT_FALSE(CanAddComponent(gameObject, kTestConflictingClassID));
        // TestNeedy is still allowed, since the TestRequired it needs is there and asking adds
        // nothing.
        EXPECT_TRUE(CanAddComponent(gameObject, kTestNeedyClassID));
        EXPECT_FALSE(WillAddComponentChangeTransform(gameObject, kTestNeedyClassID, nullptr));
    }

    // The components are TestRequired, TestNeedy and TestChain at indices 0, 1 and 2. Each of the
    // first two is needed by the one after it, so only the last can go.
    TEST_F(GameObjectUtilityTest, RemovingAComponentThatOthersNeed)
    {
        GameObject& gameObject = Make("R");
        Component* needy = AddComponent(gameObject, kTestChainClassID);
        Component* required = gameObject.GetComponentPtrAtIndex(0);
        ASSERT_NE(needy, nullptr);
        // Starts with a text that must not survive: the refusal replaces it, and the later
        // successful query has to leave the string empty.
        std::string error = "stale";
        EXPECT_FALSE(CanRemoveComponent(*required, &error));
        EXPECT_EQ(error, "Can't remove TestRequired because TestNeedy depends on it");
        // The error pointer is optional. TestNeedy is refused here because TestChain depends on
        // it.
        EXPECT_FALSE(CanRemoveComponent(*gameObject.GetComponentPtrAtIndex(1), nullptr));
        EXPECT_TRUE(CanRemoveComponent(*needy, &error));
        EXPECT_TRUE(error.empty());

        // A second component of exactly the same class keeps the dependants served.
        Component* second = AddComponentUnchecked(gameObject, kTestRequiredClassID, nullptr, nullptr, nullptr);
        ASSERT_NE(second, nullptr);
        // The first TestRequired may now go, because the second one still meets what TestNeedy
        // needs.
        EXPECT_TRUE(CanRemoveComponent(*required, &error));
    }

    // Covers the plain call, which respects dependencies, the call with true as second argument,
    // which destroys the component despite them, and a component that takes itself away during the
    // callback.
    TEST_F(GameObjectUtilityTest, HighLevelDestroyOfAComponent)
    {
        ExpectLogged provoked1(LogType_Error, "Can't remove TestRequired because TestNeedy depends on it");
        GameObject& gameObject = Make("D");
        AddComponent(gameObject, kTestNeedyClassID);
        Component* required = gameObject.GetComponentPtrAtIndex(0);
        Component* needy = gameObject.GetComponentPtrAtIndex(1);
        // Read while the component lives, because the pointer may not be used after the forced
        // destruction below, and only the ID can then show that the object is gone.
        const int requiredID = required->GetInstanceID();
        {
            TestLogCapture log;
            DestroyObjectHighLevel(required);
            ASSERT_EQ(log.Entries().size(), 1u);
            EXPECT_EQ(log.Entries()[0].message, "Can't remove TestRequired because TestNeedy depends on it");
            // The log entry carries the ID of the component that was refused, which ties the
            // message to that object.
            EXPECT_EQ(log.Entries()[0].instanceID, requiredID);
        }
        EXPECT_EQ(gameObject.GetComponentCount(), 2);

        // Drops the callbacks recorded while the components were added, so the comparison sees
        // only those of the destruction.
        TestTrace().clear();
        DestroyObjectHighLevel(required, true);
        EXPECT_EQ(Object::IDToPointer(requiredID), nullptr);
        // An inactive game object's component is not deactivated first.
        EXPECT_EQ(TestTrace(), (Strings{"TestRequired:WillDestroyComponent"}));
        EXPECT_EQ(ClassesOf(gameObject), (Strings{"TestNeedy"}));

        // A component that destroys itself in its own callback is not destroyed twice.
        static_cast<TestUtilityComponent*>(needy)->onWillDestroy = [](TestUtilityComponent& self) {
            // Detaches first and destroys second, the same order as in DestroyAll. After the last
            // statement self no longer exists, so the caller has to notice that the object has
            // gone before it goes on.
            GameObject& owner = self.GetGameObject();
            owner.RemoveComponentAtIndex(owner.GetComponentIndex(&self));
            DestroySingleObject(&self);
        };
        TestLogCapture log;
        DestroyObjectHighLevel(needy);
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(gameObject.GetComponentCount(), 0);
    }

    // While immediate destruction is disabled, the request logs an error against the component and
    // leaves it alive.
    TEST_F(GameObjectUtilityTest, HighLevelDestroyRefusals)
    {
        // This is only the opening part of the message that is compared in full below.
        ExpectLogged provoked1(LogType_Error, "Destroying components immediately is not permitted during physics trigger/contact, animation event");
        GameObject& gameObject = Make("Refuse");
        Component* component = AddComponent(gameObject, kTestRequiredClassID);
        const int id = component->GetInstanceID();
        TestLogCapture log;
        SetDisableImmediateDestruction(true);
        DestroyObjectHighLevel(component);
        // Switched back before the first assertion, since a failing ASSERT_EQ leaves the test at
        // once and would otherwise keep the setting on for later tests.
        SetDisableImmediateDestruction(false);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.");
        EXPECT_EQ(log.Entries()[0].instanceID, id);
        EXPECT_NE(Object::IDToPointer(id), nullptr);
    }

    // A component is shown under the name of the game object that holds it, with its own class in
    // brackets. A null object has a text too, so the function can be called without a check.
    TEST_F(GameObjectUtilityTest, ObjectTexts)
    {
        GameObject& gameObject = Make("Hero");
        Component* component = AddComponent(gameObject, kTestRequiredClassID);
        EXPECT_EQ(OrlimObjectToString(nullptr), "null");
        EXPECT_EQ(OrlimObjectToString(&gameObject), "Hero (OrlimEngine.GameObject)");
        EXPECT_EQ(OrlimObjectToString(component), "Hero (OrlimEngine.TestRequired)");
        EXPECT_EQ(GetComponentOrScriptName(*component), "TestRequired");
    }

    // The search goes by derivation, in component order: asking for TestAbstract matches
    // TestConcreteA at index 0 before TestConcreteB. A class that nothing held derives from gives
    // null.
    TEST_F(GameObjectUtilityTest, ComponentWithScriptFindsTheFirstDerivedComponent)
    {
        GameObject& gameObject = Make("S");
        AddComponent(gameObject, kTestConcreteAClassID);
        Component* b = AddComponent(gameObject, kTestConcreteBClassID);
        EXPECT_EQ(GetComponentWithScript(gameObject, kTestConcreteBClassID, nullptr), b);
        EXPECT_EQ(GetComponentWithScript(gameObject, kTestAbstractClassID, nullptr), gameObject.GetComponentPtrAtIndex(0));
        EXPECT_EQ(GetComponentWithScript(gameObject, kTestNeedyClassID, nullptr), nullptr);
        EXPECT_EQ(GetComponentWithScript(gameObject, 114, nullptr), nullptr);
    }

    TEST_F(GameObjectUtilityTest, FindingByTag)
    {
        GameObject& untagged = Make("Untagged");
        GameObject& first = Make("First");
        GameObject& second = Make("Second");
        GameObject& inactive = Make("Inactive");
        // The fourth object is left out and stays inactive, so its tag 7 must not show up in
        // either search.
        for (GameObject* gameObject : {&untagged, &first, &second})
            gameObject->SetSelfActive(true);
        first.SetTag(7);
        second.SetTag(7);
        inactive.SetTag(7);
        // Tag 0 finds nothing, although an active object whose tag was never set exists.
        EXPECT_EQ(FindGameObjectWithTag(0), nullptr);
        EXPECT_EQ(FindGameObjectWithTag(7), &first);
        EXPECT_EQ(FindGameObjectWithTag(8), nullptr);
        std::vector<GameObject*> found;
        FindGameObjectsWithTag(7, found);
        // Both active holders of the tag are returned, in the order in which they were made.
        EXPECT_EQ(found, (std::vector<GameObject*>{&first, &second}));
        // Tagged as the main camera, but holding no camera.
        first.SetTag(5);
        EXPECT_EQ(FindMainCamera(), nullptr);
    }

    // The receivers are settled before the first message goes out, yet one that has been put to
    // sleep by its turn is passed over. Being woken during the round does not make an object a
    // receiver until the next one.
    TEST_F(GameObjectUtilityTest, SendMessageToEveryoneGoesInInstanceIDOrderToTheActiveAtTheStart)
    {
        // Runtime IDs go down: the last made has the lowest ID.
        GameObject& a = Make("A");
        GameObject& b = Make("B");
        GameObject& c = Make("C");
        for (GameObject* gameObject : {&a, &b, &c})
            AddComponent(*gameObject, kTestRequiredClassID);
        a.SetSelfActive(true);
        c.SetSelfActive(true);
        // The callback below captures nothing, so it reaches A and B through these statics.
        static GameObject* s_A;
        static GameObject* s_B;
        s_A = &a;
        s_B = &b;
        // C, the first receiver, wakes B (too late to be a receiver) and puts A to sleep.
        static_cast<TestUtilityComponent*>(c.GetComponentPtrAtIndex(0))->onLayerChanged = [](TestUtilityComponent&) {
            s_B->SetSelfActive(true);
            s_A->SetSelfActive(false);
        };
        // Adding the components and waking A and C have already left entries, which would spoil
        // the exact comparison.
        TestTrace().clear();
        MessageData none;
        SendMessageToEveryone(kLayerChanged, none);
        // B's component wakes and A's is deactivated, but neither receives the message.
        EXPECT_EQ(TestTrace(), (Strings{"C:LayerChanged", "TestRequired:AwakeFromLoad8", "TestRequired:Deactivate0"}));

        TestTrace().clear();
        SendMessageToEveryone(kLayerChanged, none);
        // C's callback runs again, but B is already awake and A already asleep, so neither call
        // adds an entry. B has a higher ID than C and therefore comes second.
        EXPECT_EQ(TestTrace(), (Strings{"C:LayerChanged", "B:LayerChanged"}));
    }

    // The object is made active first, so an ordinary destruction would have callbacks to run. The
    // empty trace shows that unloading runs none on the test components.
    TEST_F(GameObjectUtilityTest, UnloadingDeletesWithoutCallbacks)
    {
        GameObject& gameObject = Make("Unloaded");
        gameObject.SetSelfActive(true);
        AddComponent(gameObject, kTestNeedyClassID);
        // Both IDs are read before the unloading, as gameObject itself is a dangling reference
        // afterwards.
        const int componentID = gameObject.GetComponentPtrAtIndex(1)->GetInstanceID();
        const int gameObjectID = gameObject.GetInstanceID();
        TestTrace().clear();
        UnloadGameObjectAndComponents(gameObject);
        EXPECT_TRUE(TestTrace().empty());
        EXPECT_EQ(Object::IDToPointer(componentID), nullptr);
        EXPECT_EQ(Object::IDToPointer(gameObjectID), nullptr);
    }
}
