/*
 * Checks how activating, deactivating, reparenting and tagging game objects reaches their
 * components and the manager's lists. The trace components append a line for each callback to the
 * shared ActivationTrace(), and the tests compare that list with the exact sequence expected.
 * Setup steps also leave entries, so a test clears the trace just before the step it measures.
 * Hierarchy builds the objects and, on leaving scope, destroys them and empties the trace for the
 * next test.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/BaseClasses/Tests/TestComponents.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Graphics/Transform.h"

using Orlim::GameObject;
using Trace = std::vector<std::string>;

namespace
{
    // Game objects with transforms, made inactive; destroyed children first.
    class Hierarchy
    {
    public:
        ~Hierarchy()
        {
            // A parent must exist before it can be passed to Make, so walking backwards meets
            // children before parents. Testing i before decrementing it lets the unsigned counter
            // stop at 0 and copes with an empty list.
            for (size_t i = m_Made.size(); i-- > 0;)
            {
                Transform& transform = *m_Made[i]->QueryComponent<Transform>();
                // Both links are cut before the object goes, so neither a parent nor a remaining
                // child is left pointing at a destroyed transform.
                transform.RemoveFromParent(false);
                transform.ClearChildrenParentPointer();
                DestroyGameObjectAndComponents(m_Made[i]);
            }
            ActivationTrace().clear();
        }

        // The transform is the first component added and so sits at index 0; components from Add
        // start at index 1, which the swapping test relies on. The scene keeps ownership of the
        // returned object.
        GameObject& Make(const char* name, GameObject* parent = nullptr)
        {
            GameObject* gameObject = MakeGameObject(name);
            Transform* transform = static_cast<Transform*>(Object::Produce(Transform::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            transform->Reset();
            gameObject->AddComponentInternal(transform);
            if (parent != nullptr)
                transform->SetParent(parent->QueryComponent<Transform>());
            m_Made.push_back(gameObject);
            return *gameObject;
        }

        // Without a label the trace lines carry the game object's name instead, as in "Owner:Add".
        TraceBehaviour& Add(GameObject& gameObject, int classID = kTraceBehaviourClassID, const char* label = nullptr)
        {
            TraceBehaviour* behaviour = static_cast<TraceBehaviour*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
            behaviour->label = label;
            gameObject.AddComponentInternal(behaviour);
            return *behaviour;
        }

    private:
        std::vector<GameObject*> m_Made;
    };

    // Looks through both the tagged and the untagged list, comparing addresses, so it answers
    // whether the object is listed at all, not where.
    bool InActiveList(GameObject& gameObject)
    {
        Orlim::GameObjectManager& manager = Orlim::GetGameObjectManager();
        for (Orlim::GameObjectManager::GameObjectList* list : { &manager.m_TaggedNodes, &manager.m_ActiveNodes })
            for (Orlim::GameObjectManager::GameObjectList::iterator it = list->begin(); it != list->end(); ++it)
                if (&*it == &gameObject)
                    return true;
        return false;
    }
}

// Own flags are set from the middle down while the root is inactive, so the whole tree wakes in
// the single pass started by the root.
TEST(Activation, QueuesDeepestFirstAndWakesGroupByGroup)
{
    Hierarchy scene;
    GameObject& root = scene.Make("Root");
    GameObject& child = scene.Make("Child", &root);
    GameObject& leaf = scene.Make("Leaf", &child);
    scene.Add(root, kTraceScriptClassID, "RootScript");   // made first: the higher instance ID
    scene.Add(root, kTraceBehaviourClassID, "RootBehaviour");
    scene.Add(child, kTraceRigidbodyClassID, "ChildBody");
    scene.Add(leaf, kTraceBehaviourClassID, "LeafBehaviour");
    scene.Add(leaf, kTraceScriptClassID, "LeafScript");
    child.SetSelfActive(true);
    ActivationTrace().clear();
    leaf.SetSelfActive(true);
    EXPECT_FALSE(leaf.IsActive()) << "the root is still inactive";
    EXPECT_TRUE(ActivationTrace().empty());

    root.SetSelfActive(true);

    // The awake groups match the rigid-body and script classes by exact ID: these test
    // subclasses wake with the other components, deepest game object first, each game
    // object's components in list order.
    const Trace expected = {
        "LeafBehaviour:Awake8", "LeafBehaviour:Add",
        "LeafScript:Awake8", "LeafScript:Add",
        "ChildBody:Awake8", "ChildBody:Add",
        "RootScript:Awake8", "RootScript:Add",
        "RootBehaviour:Awake8", "RootBehaviour:Add",
    };
    EXPECT_EQ(ActivationTrace(), expected);
    // All three objects are listed, not just the root whose flag was changed.
    EXPECT_TRUE(InActiveList(root) && InActiveList(child) && InActiveList(leaf));

    ActivationTrace().clear();
    GetBehaviourManager().Update();
    // Updates run in the order in which the behaviours were added during the pass, so the deepest
    // object is updated first.
    EXPECT_EQ(ActivationTrace(), (Trace{"LeafBehaviour:Update", "LeafScript:Update", "ChildBody:Update", "RootScript:Update", "RootBehaviour:Update"}));

    ActivationTrace().clear();
    // Deactivation also goes deepest first, and each component gets its Deactivate and Remove
    // before the next one is touched.
    root.SetSelfActive(false);
    const Trace deactivated = {
        "LeafBehaviour:Deactivate0", "LeafBehaviour:Remove", "LeafScript:Deactivate0", "LeafScript:Remove",
        "ChildBody:Deactivate0", "ChildBody:Remove",
        "RootScript:Deactivate0", "RootScript:Remove", "RootBehaviour:Deactivate0", "RootBehaviour:Remove",
    };
    EXPECT_EQ(ActivationTrace(), deactivated);
    EXPECT_FALSE(InActiveList(root) || InActiveList(child) || InActiveList(leaf));
    EXPECT_TRUE(leaf.IsSelfActive()) << "own flags below are untouched";

    ActivationTrace().clear();
    GetBehaviourManager().Update();
    EXPECT_TRUE(ActivationTrace().empty());
}

// The parent stays inactive throughout, so changes to the child's own flag never alter its
// effective state and its component hears nothing.
TEST(Activation, OnlyChangedGameObjectsReachTheirComponents)
{
    Hierarchy scene;
    GameObject& parent = scene.Make("Parent");
    GameObject& child = scene.Make("Child", &parent);
    scene.Add(child);
    child.SetSelfActive(true);
    ActivationTrace().clear();

    child.SetSelfActive(true);
    child.Deactivate(Orlim::kNormalDeactivate);
    EXPECT_FALSE(child.IsSelfActive());
    EXPECT_TRUE(ActivationTrace().empty()) << "inactive in hierarchy all along";

    // A state never computed counts as changed: inactive, so deactivated although never awoken.
    GameObject& fresh = scene.Make("Fresh");
    scene.Add(fresh, kTraceBehaviourClassID, "FreshBehaviour");
    child.CopyProperties(fresh);
    ActivationTrace().clear();
    fresh.ActivateAwakeRecursively(Orlim::kWillDestroyGameObjectDeactivate);
    // There is no Remove entry, because the behaviour was never added to the manager.
    EXPECT_EQ(ActivationTrace(), Trace{"FreshBehaviour:Deactivate2"});
}

TEST(Activation, ReparentingReevaluatesTheMovedSubtree)
{
    Hierarchy scene;
    GameObject& awake = scene.Make("Awake");
    GameObject& asleep = scene.Make("Asleep");
    GameObject& moved = scene.Make("Moved", &awake);
    scene.Add(moved, kTraceBehaviourClassID, "MovedBehaviour");
    awake.SetSelfActive(true);
    moved.SetSelfActive(true);
    ActivationTrace().clear();

    // SetParent alone triggers the pass. The moved object's own flag stays true, which is why
    // moving it back under the active parent wakes it without another SetSelfActive.
    moved.QueryComponent<Transform>()->SetParent(asleep.QueryComponent<Transform>());
    EXPECT_FALSE(moved.IsActive());
    EXPECT_EQ(ActivationTrace(), (Trace{"MovedBehaviour:Deactivate0", "MovedBehaviour:Remove"}));

    ActivationTrace().clear();
    moved.QueryComponent<Transform>()->SetParent(awake.QueryComponent<Transform>());
    EXPECT_TRUE(moved.IsActive());
    EXPECT_EQ(ActivationTrace(), (Trace{"MovedBehaviour:Awake8", "MovedBehaviour:Add"}));
}

TEST(Activation, ReenteringAPassIsRefusedAndTheOuterPassGoesOn)
{
    // Declared ahead of the scene, it is destroyed after it and is still in place during the
    // scene's teardown.
    ExpectLogged provoked1(LogType_Error, "GameObject is already being activated or deactivated.");
    Hierarchy scene;
    GameObject& root = scene.Make("Root");
    GameObject& child = scene.Make("Child", &root);
    TraceBehaviour& behaviour = scene.Add(child, kTraceBehaviourClassID, "ChildBehaviour");
    scene.Add(root, kTraceBehaviourClassID, "RootBehaviour");
    root.SetSelfActive(true);
    child.SetSelfActive(true);
    // Runs in the middle of the pass started by the root and tries to reactivate the child that is
    // just being deactivated.
    behaviour.onDeactivate = [](TraceBehaviour& self) { self.GetGameObject().SetSelfActive(true); };
    ActivationTrace().clear();

    TestLogCapture log;
    root.SetSelfActive(false);
    // Removed before teardown so that a later deactivation cannot enter the callback again.
    behaviour.onDeactivate = nullptr;

    // An assertion rather than an expectation, because the following lines read the first entry.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "GameObject is already being activated or deactivated.");
    // The message is attributed to the child, whose call was refused, not to the root that started
    // the pass.
    EXPECT_EQ(log.Entries()[0].instanceID, child.GetInstanceID());
    // The refused call adds no Awake or Add, and the root's own component is still deactivated
    // afterwards.
    EXPECT_EQ(ActivationTrace(), (Trace{"ChildBehaviour:Deactivate0", "ChildBehaviour:Remove", "RootBehaviour:Deactivate0", "RootBehaviour:Remove"}));
    EXPECT_FALSE(child.IsActive());
}

// A persistent object keeps its own flag, but IsActive reports false and it enters neither list;
// only IsActiveIgnoreImplicitPrefab looks past the persistence.
TEST(Activation, PersistentGameObjectsAreNeverActive)
{
    Hierarchy scene;
    GameObject& prefab = scene.Make("Prefab");
    scene.Add(prefab);
    prefab.SetIsPersistent(true);
    prefab.SetSelfActive(true);
    EXPECT_TRUE(prefab.IsSelfActive());
    EXPECT_FALSE(prefab.IsActive());
    EXPECT_TRUE(prefab.IsActiveIgnoreImplicitPrefab());
    EXPECT_FALSE(InActiveList(prefab));
    // Taken back so that the scene destroys an ordinary object.
    prefab.SetIsPersistent(false);
}

TEST(Activation, TagChangesMoveOnlyActiveGameObjectsBetweenLists)
{
    Hierarchy scene;
    GameObject& gameObject = scene.Make("Tagged");
    Orlim::GameObjectManager& manager = Orlim::GetGameObjectManager();
    // While the object is inactive, the tag is only stored; the list is chosen on activation. A
    // non-zero tag such as 5 leads to m_TaggedNodes and tag 0 to m_ActiveNodes.
    gameObject.SetTag(5);
    EXPECT_FALSE(InActiveList(gameObject));
    gameObject.SetSelfActive(true);
    EXPECT_EQ(&*manager.m_TaggedNodes.begin(), &gameObject);
    gameObject.SetTag(0);
    EXPECT_EQ(&*manager.m_ActiveNodes.begin(), &gameObject);
    gameObject.SetSelfActive(false);
    gameObject.SetTag(7);
    EXPECT_FALSE(InActiveList(gameObject));
}

TEST(Activation, RecursiveSetterSetsEveryOwnFlag)
{
    Hierarchy scene;
    GameObject& root = scene.Make("Root");
    GameObject& child = scene.Make("Child", &root);
    scene.Add(child, kTraceBehaviourClassID, "ChildBehaviour");
    ActivationTrace().clear();
    // Unlike SetSelfActive on the root, which leaves the flags below alone, this call writes the
    // child's own flag as well, in both directions.
    root.SetActiveRecursivelyDeprecated(true);
    EXPECT_TRUE(child.IsActive());
    // The child wakes once, although both its own flag and its parent's state changed.
    EXPECT_EQ(ActivationTrace(), (Trace{"ChildBehaviour:Awake8", "ChildBehaviour:Add"}));
    root.SetActiveRecursivelyDeprecated(false);
    EXPECT_FALSE(child.IsSelfActive());
    EXPECT_FALSE(child.IsActiveIgnoreImplicitPrefab());
}

TEST(Behaviour, EnabledStateFollowsTheFlagAndTheGameObject)
{
    Hierarchy scene;
    GameObject& gameObject = scene.Make("Owner");
    TraceBehaviour& behaviour = scene.Add(gameObject);
    EXPECT_TRUE(behaviour.GetEnabled());
    EXPECT_FALSE(behaviour.IsAddedToManager()) << "inactive game object";

    // Toggling the flag on an inactive object must cause no Add or Remove. The trace has not been
    // cleared since setup, so one Awake entry from there is tolerated.
    behaviour.SetEnabled(true);
    behaviour.SetEnabled(false);
    behaviour.SetEnabled(false);
    EXPECT_TRUE(ActivationTrace().empty() || ActivationTrace() == Trace{"Owner:Awake0"});
    ActivationTrace().clear();

    // Disabled before activation: stays off the lists.
    gameObject.SetSelfActive(true);
    // Awake reaches a disabled behaviour too; only being added to the manager depends on the flag.
    EXPECT_EQ(ActivationTrace(), Trace{"Owner:Awake8"});
    ActivationTrace().clear();
    behaviour.SetEnabled(true);
    // The repeated call changes nothing, so a single Add is expected.
    behaviour.SetEnabled(true);
    EXPECT_EQ(ActivationTrace(), Trace{"Owner:Add"});

    ActivationTrace().clear();
    gameObject.SetSelfActive(false);
    EXPECT_TRUE(behaviour.GetEnabled()) << "deactivation keeps the flag";
    gameObject.SetSelfActive(true);
    EXPECT_EQ(ActivationTrace(), (Trace{"Owner:Deactivate0", "Owner:Remove", "Owner:Awake8", "Owner:Add"}));
}

// The component list starts as transform 0, First 1, Second 2, Disabled 3.
TEST(Behaviour, SwappingComponentsReordersTheUpdateList)
{
    Hierarchy scene;
    GameObject& gameObject = scene.Make("Owner");
    scene.Add(gameObject, kTraceBehaviourClassID, "First");
    scene.Add(gameObject, kTraceBehaviourClassID, "Second");
    scene.Add(gameObject, kTraceBehaviourClassID, "Disabled").SetEnabled(false);
    gameObject.SetSelfActive(true);
    ActivationTrace().clear();

    // The order becomes transform, Second, First, Disabled. Removing and adding both swapped
    // behaviours in that order makes the update list follow it.
    gameObject.SwapComponents(1, 2);
    GetBehaviourManager().Update();
    EXPECT_EQ(ActivationTrace(), (Trace{"Second:Remove", "Second:Add", "First:Remove", "First:Add", "Second:Update", "First:Update"}));

    ActivationTrace().clear();
    // The order becomes transform, Disabled, First, Second. Re-adding Second alone puts it behind
    // First, which again matches the component order.
    gameObject.SwapComponents(1, 3);
    EXPECT_EQ(ActivationTrace(), (Trace{"Second:Remove", "Second:Add"})) << "the disabled one is left alone";
}
