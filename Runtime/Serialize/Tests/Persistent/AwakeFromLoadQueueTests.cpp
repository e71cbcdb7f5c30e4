/*
 * Checks how a load queue sorts objects into groups by class and in what order it wakes them. A
 * test makes probes with chosen class IDs, adds them to an AwakeFromLoadQueue, runs one of its two
 * awake paths and compares the instance IDs in the shared AwakeLog with the order it expects.
 * Run-time IDs fall as they are handed out, so a probe made earlier has the higher ID, and many
 * expected orders rest on that. The last test uses static hooks on Probe instead of the log, so
 * that one probe can destroy another in the middle of a batch.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <vector>
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Serialize/Tests/Persistent/PersistentTestFixture.h"

namespace
{
    // Class IDs handed to MakeProbe. The C++ object is a Probe whatever ID it carries, so the
    // grouping can be tested without making real materials, bodies or canvases.
    enum
    {
        kGameObject = 1, kTransform = 4, kMaterial = 21, kRigidbody2D = 50, kRigidbody = 54, kPhysicsManager = 55,
        kBoxCollider2D = 61, kAnimator = 95, kScript = 114, kMonoScript = 115, kTerrainData = 156, kCanvas = 223,
    };

    // Starts each test with an empty awake log and with script look-ups that read plain Probe
    // fields, and puts the global hooks back afterwards.
    class AwakeQueueTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            AwakeLog().clear();
            m_SavedHooks = GetScriptingSerializationHooks();
            // A changed copy is installed, so hooks that these tests do not replace keep working
            // as before.
            ScriptingSerializationHooks hooks = m_SavedHooks;
            // The casts are unchecked: whatever reaches these two hooks must be a Probe, which
            // holds because the tests put nothing else in their queues.
            hooks.getBehaviourScript = [](Object& behaviour) { return static_cast<Probe&>(behaviour).script; };
            hooks.getScriptExecutionOrder = [](Object& script) { return static_cast<Probe&>(script).executionOrder; };
            SetScriptingSerializationHooks(hooks);
        }
        void TearDown() override
        {
            SetScriptingSerializationHooks(m_SavedHooks);
            // The fixture owns what Make returned. A test that destroys such a probe itself has to
            // take it out of m_Made first, or it is destroyed twice here.
            for (Probe* probe : m_Made)
                DestroySingleObject(probe);
        }
        // The probe gets value 0 and a fresh run-time ID, lower than that of the probe made before
        // it.
        Probe* Make(int classID)
        {
            m_Made.push_back(MakeProbe(0, classID));
            return m_Made.back();
        }
        // Instance IDs in the order the objects woke; an object that woke twice appears twice.
        std::vector<int> AwokenIDs() const
        {
            std::vector<int> ids;
            for (const AwakeRecord& record : AwakeLog())
                ids.push_back(record.instanceID);
            return ids;
        }

        std::vector<Probe*> m_Made;
        ScriptingSerializationHooks m_SavedHooks;
    };
}

TEST_F(AwakeQueueTest, GroupsWakeInTheirFixedOrderUnderBothAwakePaths)
{
    // Added in reverse of the expected order, so neither path can pass by keeping insertion order.
    const int kExpected[] = { kPhysicsManager, kMaterial, kRigidbody2D, kBoxCollider2D, kCanvas, kTransform, kAnimator, kTerrainData, kScript };
    // Pass 0 takes the persistent manager's path and pass 1 the general one; both have to give the
    // same group order.
    for (int pass = 0; pass < 2; ++pass)
    {
        AwakeLog().clear();
        std::vector<Probe*> byClass;
        AwakeFromLoadQueue queue(kMemTempAlloc);
        for (int i = int(std::size(kExpected)) - 1; i >= 0; --i)
        {
            // Inserting at the front while walking kExpected backwards leaves byClass in the
            // expected order, although the queue receives the objects from kScript down to
            // kPhysicsManager.
            byClass.insert(byClass.begin(), Make(kExpected[i]));
            queue.Add(*byClass.front());
        }
        if (pass == 0)
            queue.PersistentManagerAwakeFromLoad();
        else
            queue.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad, false);
        std::vector<int> expected;
        for (Probe* probe : byClass)
            expected.push_back(probe->GetInstanceID());
        EXPECT_EQ(AwokenIDs(), expected) << "pass " << pass;
        // The persistent manager's path wakes with mode 3 when none is passed; the other path
        // hands on the mode it was given, which is logged as 4.
        EXPECT_EQ(AwakeLog().front().mode, pass == 0 ? 3 : 4);
    }
}

TEST_F(AwakeQueueTest, GroupsMatchExactClassesByIDAndTheRestByDerivation)
{
    struct Case { int classID; int queue; };
    // The bare IDs 224 and 185 have no name in the enum above: the first has to share the group of
    // kTransform, the second that of kMaterial. Both 2D and 3D bodies go to the one rigidbody
    // group.
    const Case kCases[] = {
        { kAnimator, AwakeFromLoadQueue::kAnimatorQueue }, { kScript, AwakeFromLoadQueue::kScriptComponentQueue },
        { kTerrainData, AwakeFromLoadQueue::kTerrainsQueue }, { kRigidbody, AwakeFromLoadQueue::kRigidbodyQueue },
        { kRigidbody2D, AwakeFromLoadQueue::kRigidbodyQueue }, { kBoxCollider2D, AwakeFromLoadQueue::kCollider2DQueue },
        { kGameObject, AwakeFromLoadQueue::kGameObjectAndComponentQueue }, { kCanvas, AwakeFromLoadQueue::kCanvasQueue },
        { kTransform, AwakeFromLoadQueue::kGameObjectAndComponentQueue }, { 224, AwakeFromLoadQueue::kGameObjectAndComponentQueue },
        { kPhysicsManager, AwakeFromLoadQueue::kManagersQueue }, { kMaterial, AwakeFromLoadQueue::kAssetQueue },
        { kMonoScript, AwakeFromLoadQueue::kAssetQueue }, { 185, AwakeFromLoadQueue::kAssetQueue },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(AwakeFromLoadQueue::DetermineQueueIndex(c.classID), c.queue) << c.classID;
}

// The batch cache answers as the look-up does for every class in any order: runs, two
// classes alternating, a third between them, and class 0, which its empty entries hold.
TEST_F(AwakeQueueTest, TheQueueIndexCacheAnswersAsTheLookUpForAnyOrderOfClasses)
{
    const int kClasses[] = { 0, kGameObject, kTransform, kMaterial, kRigidbody, kPhysicsManager, kBoxCollider2D, kAnimator, kScript, kCanvas, 185 };
    const int kClassCount = int(sizeof(kClasses) / sizeof(kClasses[0]));
    // A hand-written start with the patterns named above: 0 twice running, 0 and kTransform
    // alternating, then kMaterial coming in between two others.
    std::vector<int> order = { 0, 0, kTransform, 0, kTransform, kGameObject, kTransform, kGameObject, kGameObject, kMaterial, kTransform, kMaterial };
    uint32_t seed = 12345;
    for (int i = 0; i < 2000; ++i)
    {
        // Unsigned arithmetic wraps, so the sequence is the same on every run and a failure can be
        // repeated.
        seed = seed * 1664525u + 1013904223u;
        // Mostly among a few classes, as a batch is.
        const int spread = (seed >> 28) < 12 ? 3 : kClassCount;
        order.push_back(kClasses[(seed >> 8) % uint32_t(spread)]);
    }
    // Each class gets its turn as the first question to a fresh cache, because an empty entry must
    // not be taken for a stored answer. That matters most for class 0, which looks like an empty
    // entry.
    for (int first : kClasses)
    {
        AwakeFromLoadQueue::QueueIndexCache cache;
        EXPECT_EQ(cache.Of(first), AwakeFromLoadQueue::DetermineQueueIndex(first)) << "first " << first;
        for (size_t i = 0; i < order.size(); ++i)
            if (cache.Of(order[i]) != AwakeFromLoadQueue::DetermineQueueIndex(order[i]))
            {
                ADD_FAILURE() << "class " << order[i] << " at " << i << ", first " << first;
                // One wrong answer is enough; going on could report up to 2012 failures for one
                // cause.
                break;
            }
    }
}

TEST_F(AwakeQueueTest, PersistentManagerPathSortsEachGroupByInstanceID)
{
    Probe* a = Make(kMaterial);
    Probe* b = Make(kMaterial);
    Probe* c = Make(kMaterial);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Added as middle, highest, lowest ID, so the order is neither rising nor falling and the
    // queue has to sort.
    queue.Add(*b);
    queue.Add(*a);
    queue.Add(*c);
    queue.PersistentManagerAwakeFromLoad(AwakeFromLoadQueue::kAssetQueue, AwakeFromLoadMode(3));
    // Run-time IDs fall as they are handed out: c < b < a.
    EXPECT_EQ(AwokenIDs(), (std::vector<int>{ c->GetInstanceID(), b->GetInstanceID(), a->GetInstanceID() }));

    AwakeLog().clear();
    // This overload wakes just the group it names: the three materials are in the asset group, so
    // asking for the managers group logs nothing.
    queue.PersistentManagerAwakeFromLoad(AwakeFromLoadQueue::kManagersQueue, AwakeFromLoadMode(3));
    EXPECT_TRUE(AwakeLog().empty());
}

// A batch may come rising, falling (as the activation queue hands a file over), in no
// order, or with one object twice: each wakes by rising ID.
TEST_F(AwakeQueueTest, PersistentManagerPathWakesAnyAddedOrderByRisingInstanceID)
{
    struct Case { const char* name; std::vector<int> order; };
    // The names describe the indices into probes, and the IDs run the other way: index 0 was made
    // first and has the highest ID, so "rising" reaches the queue with falling IDs.
    const Case kCases[] = {
        { "empty", {} }, { "one", { 0 } }, { "two rising", { 0, 1 } }, { "two falling", { 1, 0 } },
        { "rising", { 0, 1, 2, 3, 4, 5 } }, { "falling", { 5, 4, 3, 2, 1, 0 } },
        { "falling then one out of place", { 5, 4, 3, 2, 0, 1 } }, { "rising then one out of place", { 0, 1, 2, 3, 5, 4 } },
        { "mixed", { 3, 0, 5, 1, 4, 2 } }, { "falling with a repeat", { 5, 4, 4, 3, 1 } }, { "rising with a repeat", { 0, 2, 2, 5 } },
    };
    std::vector<Probe*> probes;
    for (int i = 0; i < 6; ++i)
        probes.push_back(Make(kMaterial));
    for (const Case& c : kCases)
    {
        AwakeLog().clear();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        std::vector<int> expected;
        for (int index : c.order)
        {
            queue.Add(*probes[size_t(index)]);
            // A repeated index is entered twice here as well, so an object added twice is expected
            // to wake twice, the two next to each other after the sort.
            expected.push_back(probes[size_t(index)]->GetInstanceID());
        }
        std::sort(expected.begin(), expected.end());
        queue.PersistentManagerAwakeFromLoad(AwakeFromLoadQueue::kAssetQueue, AwakeFromLoadMode(3));
        EXPECT_EQ(AwokenIDs(), expected) << c.name;
    }
}

TEST_F(AwakeQueueTest, ScriptsWakeByExecutionOrderAndOnEqualOrderHigherInstanceIDFirst)
{
    Probe* first = Make(kScript);
    Probe* second = Make(kScript);
    Probe* third = Make(kScript);
    Probe* early = Make(kMonoScript);
    early->executionOrder = -100;
    Probe* plain = Make(kMonoScript);
    // The IDs fall from first to third. The script of second has order -100, while first and third
    // share one script and therefore tie.
    first->script = plain->GetInstanceID();
    second->script = early->GetInstanceID();
    third->script = plain->GetInstanceID();

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*third);
    queue.Add(*first);
    queue.Add(*second);
    queue.AwakeFromLoad(kActivateAwakeFromLoad, false);
    EXPECT_EQ(AwokenIDs(), (std::vector<int>{ second->GetInstanceID(), first->GetInstanceID(), third->GetInstanceID() }));
    // The comparator says false for first against third, although first wakes before third. It
    // does not settle the tie in that direction by itself, so the order among equals depends on
    // more than this function.
    EXPECT_TRUE(AwakeFromLoadQueue::SortBehaviourByExecutionOrder(second->GetInstanceID(), first->GetInstanceID()));
    EXPECT_FALSE(AwakeFromLoadQueue::SortBehaviourByExecutionOrder(first->GetInstanceID(), third->GetInstanceID()));
}

TEST_F(AwakeQueueTest, ScriptWithoutAResolvableScriptCountsAsOrderZero)
{
    Probe* late = Make(kMonoScript);
    late->executionOrder = 50;
    Probe* none = Make(kScript);
    Probe* dangling = Make(kScript);
    // Three ways to have no usable script: none keeps its default, dangling names an ID that no
    // object has, and notAScript names an object that exists but is a material.
    dangling->script = -999998;
    Probe* notAScript = Make(kScript);
    notAScript->script = Make(kMaterial)->GetInstanceID();
    Probe* scheduled = Make(kScript);
    scheduled->script = late->GetInstanceID();

    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (Probe* probe : { scheduled, none, dangling, notAScript })
        queue.Add(*probe);
    queue.AwakeFromLoad(kActivateAwakeFromLoad, false);
    // The three order-0 scripts by falling ID, then the late one.
    EXPECT_EQ(AwokenIDs(), (std::vector<int>{ none->GetInstanceID(), dangling->GetInstanceID(), notAScript->GetInstanceID(), scheduled->GetInstanceID() }));
}

TEST_F(AwakeQueueTest, ObjectDestroyedByAnEarlierAwakeIsSkipped)
{
    Probe* asset = Make(kMaterial);
    Probe* victim = Make(kTransform);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*victim);
    queue.Add(*asset);
    EXPECT_TRUE(queue.IsInQueue(*victim));
    // The ID is read now because the pointer is no longer valid after the destruction below.
    const int victimID = victim->GetInstanceID();
    // Taken out of m_Made so that TearDown does not destroy it again.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), victim));
    DestroySingleObject(victim);
    // The queue still holds an entry for the destroyed object. It has to notice that the ID names
    // nothing any more and must not touch the old pointer.
    queue.AwakeFromLoad(kActivateAwakeFromLoad, true);
    EXPECT_EQ(AwokenIDs(), (std::vector<int>{ asset->GetInstanceID() }));

    std::vector<int> extracted;
    queue.ExtractAllObjects(extracted);
    // Waking does not empty the queue, and the entry of the destroyed object keeps its ID. The IDs
    // come out group by group, so the asset precedes the transform that was added before it.
    EXPECT_EQ(extracted, (std::vector<int>{ asset->GetInstanceID(), victimID }));
    queue.Clear();
    EXPECT_EQ(queue.GetItemCount(AwakeFromLoadQueue::kAssetQueue), 0u);
}

TEST_F(AwakeQueueTest, RegistrationEntersUnregisteredObjectsInTheIDMap)
{
    // Deferred registration makes the object without entering it in the ID map, as the first check
    // shows.
    Probe* probe = static_cast<Probe*>(Object::Produce(kProbeClassID, 123456, kMemBaseObject, kObjectCreateDeferRegistration));
    EXPECT_EQ(Object::IDToPointer(123456), nullptr);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*probe);
    queue.RegisterObjectInstanceIDs();
    EXPECT_EQ(Object::IDToPointer(123456), probe);
    // Handed to the fixture, whose TearDown destroys it.
    m_Made.push_back(probe);
}

namespace
{
    // What the trigger's check or awake does to the victim, a later item of the batch.
    struct Sabotage
    {
        // The probe whose check or awake sets off the destruction.
        Probe* trigger = nullptr;
        // Set to null once destroyed, which keeps the destruction from running a second time.
        Probe* victim = nullptr;
        // Stays null unless replace is set; the test destroys it at the end of the case.
        Probe* replacement = nullptr;
        bool replace = false;
    };
    Sabotage s_Sabotage;
    std::vector<int> s_AwokenValues;

    // Serves as the check hook and is also called from RecordAwake. When the check has already
    // destroyed the victim, the later awake of the same trigger finds victim null and does
    // nothing.
    void DestroyTheVictim(Probe& probe)
    {
        if (&probe != s_Sabotage.trigger || s_Sabotage.victim == nullptr)
            return;
        const int victimID = s_Sabotage.victim->GetInstanceID();
        if (s_Sabotage.replace)
        {
            // Made while the victim still lives, so it cannot take the victim's memory.
            s_Sabotage.replacement = static_cast<Probe*>(Object::Produce(kProbeClassID, victimID, kMemBaseObject, kObjectCreateDeferRegistration));
            s_Sabotage.replacement->value = 3;
        }
        DestroySingleObject(s_Sabotage.victim);
        s_Sabotage.victim = nullptr;
        // Registered only now because both objects carry the same ID: the victim has to leave the
        // map before the replacement can stand for it.
        if (s_Sabotage.replacement != nullptr)
            Object::RegisterInstanceID(s_Sabotage.replacement);
    }

    void RecordAwake(Probe& probe)
    {
        // Recorded before the destruction, so the trigger's 1 comes before the 3 of a replacement.
        s_AwokenValues.push_back(probe.value);
        DestroyTheVictim(probe);
    }
}

// A check or an awake of the batch destroys an item still to come, and may put another
// object under its ID: the batch wakes whatever the ID names by then, or nothing.
TEST_F(AwakeQueueTest, ItemsDestroyedOrReplacedDuringTheBatchAreFoundAgainByID)
{
    struct Case
    {
        bool duringCheck;
        int victimClassID; // the trigger's group (woken after it) or a later group
        bool replace;
        std::vector<int> expected;
    };
    // The trigger has value 1, the victim 2 and the replacement 3. A 2 in the result would mean
    // the destroyed victim woke. With replace set, the trigger wakes (1), the victim's ID then
    // names the replacement, and that wakes in its place (3).
    const Case kCases[] = {
        { false, kMaterial, false, { 1 } }, { false, kMaterial, true, { 1, 3 } },
        { false, kTransform, false, { 1 } }, { false, kTransform, true, { 1, 3 } },
        { true, kMaterial, false, { 1 } }, { true, kMaterial, true, { 1, 3 } },
        { true, kTransform, false, { 1 } }, { true, kTransform, true, { 1, 3 } },
    };
    for (const Case& c : kCases)
    {
        // Made first, the victim has the higher ID and wakes after the trigger in one group.
        Probe* victim = MakeProbe(2, c.victimClassID);
        Probe* trigger = MakeProbe(1, kMaterial);
        s_Sabotage = Sabotage{ trigger, victim, nullptr, c.replace };
        s_AwokenValues.clear();
        Probe::s_WhileAwoken = &RecordAwake;
        Probe::s_WhileChecked = c.duringCheck ? &DestroyTheVictim : nullptr;
        {
            AwakeFromLoadQueue queue(kMemTempAlloc);
            queue.Add(*victim);
            queue.Add(*trigger);
            queue.PersistentManagerAwakeFromLoad();
        }
        // The hooks are static and would otherwise run for probes of later tests too.
        Probe::s_WhileAwoken = nullptr;
        Probe::s_WhileChecked = nullptr;
        EXPECT_EQ(s_AwokenValues, c.expected) << "check " << c.duringCheck << " class " << c.victimClassID << " replace " << c.replace;
        // Shows that the destruction did take place, so a result of 1 alone was not reached by the
        // hook never running.
        EXPECT_EQ(s_Sabotage.victim, nullptr);
        DestroySingleObject(trigger);
        if (s_Sabotage.replacement != nullptr)
            DestroySingleObject(s_Sabotage.replacement);
    }
}
