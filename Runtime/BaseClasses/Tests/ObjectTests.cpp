/*
 * Tests the life of engine objects: how instance IDs are handed out, when a reference triggers a
 * load, and what destroying or unloading an object does to its ID, its file mapping and its event
 * listeners. Negative even IDs belong to objects made at run time, while the positive IDs used
 * here stand for objects from files. A fake persistent manager plays the file side, recording each
 * load and each dropped mapping. Several tests count all live objects of a class, so every test
 * must destroy what it makes.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Serialize/FileIdentifier.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // Passing 0 makes Produce assign the next free runtime ID. The class ID behind this call is
    // 18, which other tests write out as a number.
    Object* MakeObject() { return Object::Produce(EditorExtension::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked); }

    // Stands in for the file side: answers loads of positive IDs and counts the calls.
    class FakePersistentManager : public PersistentManager
    {
    public:
        std::vector<int> reads;
        // Pairs of instance ID and mode, in the order the mappings were dropped.
        std::vector<std::pair<int, int>> unpersisted;
        std::set<int> loadable;

        Object* ReadObject(int instanceID, AwakeFromLoadMode mode) override
        {
            // Recorded before the loadable check, so failed loads count as reads too.
            reads.push_back(instanceID);
            lastMode = mode;
            if (loadable.count(instanceID) == 0)
                return nullptr;
            // The object is made under the ID that was asked for, so the next lookup of that ID
            // finds it without another read.
            return Object::Produce(EditorExtension::GetClassIDStatic(), instanceID, kMemBaseObject, kObjectCreateRegisterLocked);
        }
        Object* PreallocateObjectThreaded(int) override { return nullptr; }
        Object* GetPartiallyLoadedObject(int) override { return nullptr; }
        bool IsObjectAvailable(int instanceID) override { return loadable.count(instanceID) != 0; }
        void MakeObjectUnpersistent(int instanceID, MakeObjectUnpersistentMode mode) override { unpersisted.push_back({instanceID, mode}); }
        void InstanceIDToLocalSerializedObjectIdentifierInternal(int, LocalSerializedObjectIdentifier&) override {}
        void LocalSerializedObjectIdentifierToInstanceIDInternal(const LocalSerializedObjectIdentifier&, int&) override {}
        int InsertFileIdentifierInternal(const FileIdentifier&, bool) override { return -1; }
        int InsertPathNameInternal(const std::string&, bool) override { return -1; }
        std::string PathIDToPathNameInternal(int) override { return std::string(); }
        FileIdentifier PathIDToFileIdentifierInternal(int) override { return FileIdentifier(); }
        int lastMode = 0;
    };

    class ObjectWithPersistentManager : public ::testing::Test
    {
    protected:
        // The fixture owns the manager and the global holds only its address, so TearDown must
        // clear it before the fixture is destroyed.
        void SetUp() override { SetPersistentManager(&manager); }
        void TearDown() override { SetPersistentManager(nullptr); }
        FakePersistentManager manager;
    };
}

// IDs step down by two from -12. Once the managers are loaded the counter jumps, so the fourth
// object gets -10002 instead of -18. The values come from the start-up record because tests that
// ran earlier may already have used up IDs.
TEST(InstanceIDs, FreshProcessHandsOutMinus12Minus14Minus16ThenJumpsAfterManagers)
{
    const ObjectModelStartupRecord& record = GetObjectModelStartupRecord();
    EXPECT_EQ(record.firstInstanceIDs, (std::vector<int>{-12, -14, -16}));
    EXPECT_EQ(record.firstIDAfterDoneLoadingManagers, -10002);
    EXPECT_EQ(record.initialIDMapBucketCount, 131072u);
}

TEST(InstanceIDs, DoneLoadingManagersLeavesACounterThatHasPassedTheJump)
{
    Object* before = MakeObject();
    // The environment has already made the jump. Only from below -10000 does the second call show
    // that it leaves the counter alone instead of moving it back up, which would hand out IDs
    // already in use.
    ASSERT_LT(before->GetInstanceID(), -10000);
    Object::DoneLoadingManagers();
    Object* after = MakeObject();
    EXPECT_EQ(after->GetInstanceID(), before->GetInstanceID() - 2);
    DestroySingleObject(before);
    DestroySingleObject(after);
}

TEST(InstanceIDs, ConcurrentCreationAndDestructionKeepTheMapConsistent)
{
    // Every thread makes objects and destroys every other one while the others do the same.
    const int kThreads = 4, kPerThread = 5000;
    // Sized up front, so each thread appends to its own inner vector and the outer one never
    // reallocates while threads run.
    std::vector<std::vector<Object*>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&kept, t] {
            for (int i = 0; i < kPerThread; ++i)
            {
                Object* object = MakeObject();
                if (i % 2 == 0)
                    DestroySingleObject(object);
                else
                    kept[t].push_back(object);
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    std::set<int> ids;
    for (const std::vector<Object*>& objects : kept)
        for (Object* object : objects)
        {
            ids.insert(object->GetInstanceID());
            EXPECT_EQ(Object::IDToPointer(object->GetInstanceID()), object);
        }
    // Each of the 4 threads keeps 2500 of its 5000 objects, so 10000 distinct IDs are expected. A
    // duplicate handed to two threads would make the set smaller.
    EXPECT_EQ(ids.size(), size_t(kThreads * kPerThread / 2));
    EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [](int id) { return id < 0 && id % 2 == 0; }));
    // A null container asks for the count alone. It matches only if no other object of class 18 is
    // alive at this point.
    EXPECT_EQ(Object::FindObjectsOfType(18, static_cast<std::vector<Object*>*>(nullptr)), kThreads * kPerThread / 2);
    for (const std::vector<Object*>& objects : kept)
        for (Object* object : objects)
            DestroySingleObject(object);
}

TEST(ObjectFlags, HideFlagsKeepTheirSixBitsAndLeaveTheRestAlone)
{
    Object* object = MakeObject();
    // Set first so that a spill from the hide flags would be noticed: 0x7F has seven bits, and the
    // top one must be dropped, leaving 0x3F and the neighbouring fields unchanged.
    object->SetIsPersistent(true);
    object->SetHideFlags(0x7F);
    EXPECT_EQ(object->GetHideFlags(), 0x3F);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(object->GetClassID(), 18);
    EXPECT_EQ(object->GetMemoryLabel(), kMemBaseObject);
    EXPECT_EQ(object->GetTemporaryFlags(), 0);
    // Destroying a persistent object drops its mapping through the persistent manager, and this
    // test installs none, so the flag is cleared first.
    object->SetIsPersistent(false);
    DestroySingleObject(object);
}

// Dereferencing looks for a live object first. If there is none, only a positive ID is passed to
// the manager; a negative ID or 0 gives null straight away.
TEST_F(ObjectWithPersistentManager, PPtrDereferenceFollowsTheLoadRule)
{
    Object* live = MakeObject();
    const int liveID = live->GetInstanceID();
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(liveID)), live);
    EXPECT_EQ(static_cast<EditorExtension*>(PPtr<EditorExtension>(liveID)), live);

    DestroySingleObject(live);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(liveID)), nullptr);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(0)), nullptr);
    EXPECT_TRUE(manager.reads.empty()) << "runtime IDs are never loaded";

    // The read is attempted and fails, since 41 is not loadable. The result is null, yet the call
    // is on record with the queue mode.
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(41)), nullptr);
    EXPECT_EQ(manager.reads, std::vector<int>{41});
    EXPECT_EQ(manager.lastMode, kAwakeFromLoadQueueMode);
}

TEST_F(ObjectWithPersistentManager, UnloadedPersistentObjectIsReloadedNotReused)
{
    manager.loadable.insert(77);
    Object* first = PPtr<Object>(77);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetInstanceID(), 77);
    // Unloading removes the object from the ID map but leaves the file mapping, which is why the
    // same reference can bring it back.
    UnloadObject(first);
    EXPECT_EQ(Object::IDToPointer(77), nullptr);

    Object* second = PPtr<Object>(77);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetInstanceID(), 77);
    // The two reads prove the reload. Comparing the two pointers would prove nothing, since the
    // allocator may reuse the address.
    EXPECT_EQ(manager.reads.size(), 2u);
    EXPECT_TRUE(manager.unpersisted.empty()) << "unloading keeps the file entry";
    UnloadObject(second);
}

TEST_F(ObjectWithPersistentManager, DestroyPathsDropFileMappingsAsTheyShould)
{
    // Three ways to drop a mapping: destroying a persistent object uses kDestroyFromFile, while
    // the call by ID uses kDontDestroyFromFile, whether the object is in memory (93) or not (95).
    Object* persistent = Object::Produce(18, 91, kMemBaseObject, kObjectCreateRegisterLocked);
    persistent->SetIsPersistent(true);
    DestroySingleObject(persistent);
    ASSERT_EQ(manager.unpersisted.size(), 1u);
    EXPECT_EQ(manager.unpersisted[0], std::make_pair(91, int(kDestroyFromFile)));

    // This object is never marked persistent, and its mapping is dropped all the same. The pointer
    // dangles after the next call and must not be dereferenced.
    Object* loaded = Object::Produce(18, 93, kMemBaseObject, kObjectCreateRegisterLocked);
    DestroyWithoutLoadingButDontDestroyFromFile(93);
    DestroyWithoutLoadingButDontDestroyFromFile(95); // not loaded: never loaded for this
    EXPECT_EQ(Object::IDToPointer(93), nullptr);
    EXPECT_EQ(manager.unpersisted[1], std::make_pair(93, int(kDontDestroyFromFile)));
    EXPECT_EQ(manager.unpersisted[2], std::make_pair(95, int(kDontDestroyFromFile)));
    EXPECT_TRUE(manager.reads.empty());
    (void)loaded;

    // Both calls must accept null and do nothing.
    DestroySingleObject(nullptr);
    UnloadObject(nullptr);
}

TEST_F(ObjectWithPersistentManager, AvailabilityAndLoadedChecks)
{
    manager.loadable.insert(51);
    Object* live = MakeObject();
    EXPECT_TRUE(IsObjectAvailable(live->GetInstanceID()));
    EXPECT_TRUE(IsObjectAvailable(51));
    EXPECT_FALSE(IsObjectAvailable(53));

    // One live object, one that could be loaded but is not, and one unknown runtime ID.
    int ids[] = { live->GetInstanceID(), 51, -3 };
    Object::CheckInstanceIDsLoaded(ids, 3);
    // The check works in place and zeroes the IDs that are loaded, so what remains nonzero is what
    // is still missing. ID 51 stays although the manager could supply it.
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 51);
    EXPECT_EQ(ids[2], -3);
    // An empty range is allowed.
    Object::CheckInstanceIDsLoaded(ids, 0);
    DestroySingleObject(live);
}

TEST(ObjectSearch, SortedSearchPutsRuntimeObjectsBeforeLoadedOnes)
{
    // Made out of order on purpose: 301, a runtime ID, 7, a runtime ID. Sorting by signed ID puts
    // the two negative ones first, then 7, then 301.
    std::vector<Object*> made = { Object::Produce(18, 301, kMemBaseObject, kObjectCreateRegisterLocked), MakeObject(),
                                  Object::Produce(18, 7, kMemBaseObject, kObjectCreateRegisterLocked), MakeObject() };
    std::vector<Object*> found;
    EXPECT_EQ(Object::FindObjectsOfType(18, &found, true), 4);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); }));
    EXPECT_LT(found[1]->GetInstanceID(), 0);
    EXPECT_EQ(found[2]->GetInstanceID(), 7);
    EXPECT_EQ(found[3]->GetInstanceID(), 301);

    std::vector<int> ids;
    // The count covers every live object of any class, so an object leaked by another test would
    // show up here.
    EXPECT_EQ(Object::FindAllDerivedObjects(0, &ids, true), 4) << "class 0 matches every object";
    EXPECT_EQ(ids.back(), 301);
    EXPECT_EQ(Object::FindObjectsOfType(18, static_cast<std::vector<Object*>*>(nullptr)), 4);
    dynamic_array<Object*> array(kMemTempAlloc);
    EXPECT_EQ(Object::FindObjectsOfType(18, &array, true), 4);
    ASSERT_EQ(array.size(), 4u);
    EXPECT_EQ(array[3]->GetInstanceID(), 301);
    // A class with no live objects, a negative class ID and one beyond the class table all give 0.
    EXPECT_EQ(Object::FindObjectsOfType(130, &found), 0);
    EXPECT_EQ(Object::FindObjectsOfType(-1, &found), 0);
    EXPECT_EQ(Object::FindObjectsOfType(999, &found), 0);
    for (Object* object : made)
        DestroySingleObject(object);
}

namespace
{
    struct EventLog
    {
        std::vector<std::pair<int, int>> calls; // (tag, code)
        // IDs read from the sender during the callback, to show whether the object still had its
        // ID then.
        std::vector<int> idsSeen;
        bool cleanupRan = false;
    };

    class ObservedObject : public EditorExtension
    {
    public:
        // Keeps a reference to the log, so the log has to outlive the object.
        ObservedObject(EventLog& log) : EditorExtension(kMemBaseObject, kObjectCreateRegisterLocked), m_Log(log) {}
        void MainThreadCleanup() override { m_Log.cleanupRan = true; }
        EventLog& m_Log;
    };

    struct Listener
    {
        EventLog* log;
        int tag;
        bool removeSelf;
    };

    void OnEvent(void* userData, Object* sender, int code)
    {
        Listener* listener = static_cast<Listener*>(userData);
        EXPECT_FALSE(listener->log->cleanupRan) << "events run before MainThreadCleanup";
        listener->log->calls.push_back({listener->tag, code});
        listener->log->idsSeen.push_back(sender->GetInstanceID());
        // Removes the entry that is being invoked, so the event walk must not depend on the
        // current entry once the callback returns.
        if (listener->removeSelf)
            sender->RemoveEvent(&OnEvent, userData);
    }
}

TEST(ObjectEvents, DestroyRaisesWillDestroyOnceNewestFirstWhileTheIDStands)
{
    EventLog log;
    // Created directly rather than through Produce, because it needs a constructor argument. The
    // instance ID therefore has to be assigned by hand on the next line.
    ObservedObject* object = ORLIM_NEW(ObservedObject, kMemBaseObject)(log);
    Object::AllocateAndAssignInstanceID(object);
    const int id = object->GetInstanceID();
    Listener a{&log, 1, false}, b{&log, 2, true}, c{&log, 3, false};
    object->AddEvent(&OnEvent, &a);
    object->AddEvent(&OnEvent, &b);
    object->AddEvent(&OnEvent, &c);
    // Taken with the three listeners already added, so after destruction the count must be exactly
    // three lower. Listener b gives its own entry back during the walk, and it must not be
    // released twice.
    const int entriesBefore = GetEventManager().GetAllocatedEntryCount();

    DestroySingleObject(object);
    // Listeners run newest first. Number 2 removes itself when called, and number 1 must still get
    // its turn.
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{3, kWillDestroyEvent}, {2, kWillDestroyEvent}, {1, kWillDestroyEvent}}));
    EXPECT_EQ(log.idsSeen, (std::vector<int>{id, id, id}));
    EXPECT_TRUE(log.cleanupRan);
    EXPECT_EQ(GetEventManager().GetAllocatedEntryCount(), entriesBefore - 3) << "all entries go back to the pool";
}

TEST(ObjectEvents, RemoveTakesTheFirstMatchAndEntriesAreRecycled)
{
    EventLog log;
    Object* object = MakeObject();
    Listener a{&log, 1, false}, b{&log, 2, false};
    EXPECT_FALSE(object->HasEvent(&OnEvent, &a));
    object->RemoveEvent(&OnEvent, &a); // nothing to remove

    object->AddEvent(&OnEvent, &a);
    object->AddEvent(&OnEvent, &b);
    object->AddEvent(&OnEvent, &a);
    // Newest first, the list is a, b, a. Removal takes the first a and leaves b, a, so the event
    // below calls tag 2 and then tag 1.
    object->RemoveEvent(&OnEvent, &a);
    EXPECT_TRUE(object->HasEvent(&OnEvent, &a)) << "the same pair may be added twice; one removal leaves one";
    object->InvokeEvent(kRendererBecameVisibleEvent);
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{2, 0}, {1, 0}}));
    object->RemoveEvent(&OnEvent, &a);
    object->RemoveEvent(&OnEvent, &b);
    EXPECT_FALSE(object->HasEvent(&OnEvent, &b));

    // With entries recycled, 10000 add and remove pairs need no new chunk. Without reuse the pool
    // would grow.
    const int chunks = GetEventManager().GetChunkCount();
    for (int i = 0; i < 10000; ++i)
    {
        object->AddEvent(&OnEvent, &a);
        object->RemoveEvent(&OnEvent, &a);
    }
    EXPECT_EQ(GetEventManager().GetChunkCount(), chunks);
    DestroySingleObject(object);
}

TEST(ObjectDestroy, DestroyedCallbackSeesEveryTornDownID)
{
    // Static, so that the lambda can reach it without a capture; a lambda with a capture does not
    // convert to a plain function pointer. It is cleared because it keeps its contents when the
    // test is repeated in one process.
    static std::vector<int> seen;
    seen.clear();
    Object::RegisterDestroyedCallback([](int id) { seen.push_back(id); });
    Object* object = MakeObject();
    const int id = object->GetInstanceID();
    DestroySingleObject(object);
    // Unregistered before the checks, so objects destroyed by later tests are not recorded.
    Object::RegisterDestroyedCallback(nullptr);
    EXPECT_EQ(seen, std::vector<int>{id});
}

TEST(ObjectDestroy, ImmediateDestructionSwitchIsAPlainFlag)
{
    EXPECT_FALSE(GetDisableImmediateDestruction());
    // Set twice and cleared once: the switch does not count nested calls, so one false ends it for
    // every caller.
    SetDisableImmediateDestruction(true);
    SetDisableImmediateDestruction(true);
    EXPECT_TRUE(GetDisableImmediateDestruction());
    SetDisableImmediateDestruction(false);
    EXPECT_FALSE(GetDisableImmediateDestruction());
}


TEST(InstanceIDMap, ReservedKeysAndDuplicateInserts)
{
    InstanceIdToObjectPtrHashMap map;
    EXPECT_EQ(map.bucket_count(), 131072u);
    // Made-up addresses that serve only as distinct values to compare; neither may be
    // dereferenced.
    Object* first = reinterpret_cast<Object*>(uintptr_t(16));
    Object* second = reinterpret_cast<Object*>(uintptr_t(32));
    map.insert(InstanceIdToObjectPair(-12, first));
    map.insert(InstanceIdToObjectPair(-12, second));
    // The caller's second pointer is not stored, so replacing an entry takes an erase first.
    EXPECT_EQ(map.find(-12)->second, first) << "a second insert keeps the first entry";
    map.erase(-12);
    EXPECT_TRUE(map.find(-12) == map.end());

}
