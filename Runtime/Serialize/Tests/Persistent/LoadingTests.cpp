/*
 * Tests how the persistent manager loads probes from files it has written: on demand through a
 * reference, as whole files, on a second thread and through preallocation. A threaded load leaves
 * its objects in the activation queue, outside the ID map. They become visible when the manager
 * integrates them, or when a test extracts them into an AwakeFromLoadQueue, registers their IDs
 * and then wakes them, in that order. Several tests hang a static hook on Probe that runs inside a
 * read, and clear it once the load is over.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Tests/Persistent/PersistentTestFixture.h"

namespace
{
    // Adds a file writer and a load counter to the manager fixture.
    class LoadingTest : public PersistentManagerTest
    {
    protected:
        // count probes; probe i refers to probe i + 1 and the last to the first.
        std::string WriteChain(const std::string& name, int count)
        {
            std::vector<Object*> probes;
            // Values start at 1, and the tests find probe i under local file ID i + 1, so value
            // and local ID agree.
            for (int i = 0; i < count; ++i)
                probes.push_back(MakeProbe(i + 1));
            // Linked in a second pass because a reference needs the ID of a probe that may come
            // later. With three probes the chain is 1 to 2, 2 to 3 and 3 back to 1; a single probe
            // refers to itself.
            for (int i = 0; i < count; ++i)
                static_cast<Probe*>(probes[size_t(i)])->reference = PPtr<Object>(probes[size_t((i + 1) % count)]->GetInstanceID());
            const std::string path = WriteFile(name, probes);
            // The originals go away, so whatever a test finds later was loaded from the file.
            DestroyAll(probes);
            return path;
        }
        // Load callback; userData has to point to the int that counts the calls.
        static void CountLoaded(Object*, void* userData) { ++*static_cast<int*>(userData); }
    };
}

TEST_F(LoadingTest, ReferenceLoadsItsObjectOnDemandAndAwakesItOnce)
{
    const std::string path = WriteChain("chain", 3);
    const int first = manager->GetInstanceIDFromPathAndFileID(path, 1);
    // Following the reference is what triggers the load; until then the ID is merely mapped to a
    // place in the file.
    Probe* probe = dynamic_cast<Probe*>(PPtr<Object>(first).operator->());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->value, 1);
    EXPECT_EQ(probe->threadedAwakes, 1);
    EXPECT_TRUE(probe->IsPersistent());
    ASSERT_EQ(AwakeLog().size(), 1u);
    EXPECT_EQ(AwakeLog()[0].instanceID, first);
    EXPECT_EQ(AwakeLog()[0].mode, 3);
    // The object it refers to is mapped, not loaded, until followed.
    const int second = probe->reference.GetInstanceID();
    EXPECT_EQ(Object::IDToPointer(second), nullptr);
    EXPECT_EQ(dynamic_cast<Probe*>(probe->reference.operator->())->value, 2);
    EXPECT_EQ(manager->GetLocalFileID(second), 2);
    EXPECT_EQ(manager->GetPathName(second), path);
    // The class of the third probe can be told from its ID while the object itself is still not
    // loaded.
    EXPECT_EQ(GetClassIDWithoutLoadingObject(manager->GetInstanceIDFromPathAndFileID(path, 3)), kProbeClassID);
    EXPECT_FALSE(manager->HasThreadedObjectsToIntegrate());
}

TEST_F(LoadingTest, LoadObjectsThreadedSkipsZeroAndLoadedIDsButCountsThem)
{
    const std::string path = WriteChain("list", 2);
    const int first = manager->GetInstanceIDFromPathAndFileID(path, 1);
    const int second = manager->GetInstanceIDFromPathAndFileID(path, 2);
    // Loaded on the main thread beforehand, so that the list below contains an ID with nothing
    // left to do.
    ASSERT_NE(manager->ReadObject(second, kAwakeFromLoadQueueMode), nullptr);
    std::atomic<float> progress(0.0f);
    int loaded = 0;
    LoadProgress record;
    record.m_Progress = &progress;
    // Progress goes up to this value and not to 1: three of three items give 0.9.
    record.m_MaxProgress = 0.9f;
    record.m_TotalItems = 3;
    record.m_UserData = &loaded;
    record.m_ObjectLoadedCallback = &CountLoaded;
    const int ids[] = { 0, first, second };
    manager->LoadObjectsThreaded(ids, 3, record);
    // All three entries count as processed, but the callback ran once, for first: 0 names nothing
    // and second was loaded already.
    EXPECT_EQ(record.m_ProcessedItems, 3.0f);
    EXPECT_FLOAT_EQ(progress.load(), 0.9f);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(manager->GetPartiallyLoadedObject(first), manager->GetFromActivationQueue(first));
    // Read but not yet integrated: invisible to the ID map until the main thread takes it.
    EXPECT_EQ(Object::IDToPointer(first), nullptr);
    // ReadObject takes over the object waiting in the activation queue; afterwards the ID map
    // knows it and the queue is empty.
    Object* integrated = manager->ReadObject(first, kAwakeFromLoadQueueMode);
    EXPECT_EQ(Object::IDToPointer(first), integrated);
    EXPECT_FALSE(manager->HasThreadedObjectsToIntegrate());
}

TEST_F(LoadingTest, PreallocatedSceneLoadUsesTheRangeAndLeavesObjectsUnmapped)
{
    const std::string path = WriteChain("scene", 4);
    // Maps an ID in another file, so the highest mapped ID read next does not belong to the scene.
    manager->GetInstanceIDFromPathAndFileID(PathOf("elsewhere"), 1);
    const int before = manager->GetRemapper().GetHighestMappedInstanceID();
    int64_t locals[] = { 1, 2, 3, 4 };
    int ids[4] = {};
    LoadProgress progress;
    // The true asks for a preallocated ID range. The IDs given to the four local IDs are written
    // to ids.
    ASSERT_EQ(manager->LoadFileCompletelyThreaded(path, locals, ids, 4, true, progress), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ids[i], before + 2 + 2 * int(locals[i]));
    AwakeFromLoadQueue queue(kMemTempAlloc);
    manager->ExtractAwakeFromLoadQueue(queue);
    // Must come before the awake, which finds its objects through the ID map; the load has left
    // them out of it.
    queue.RegisterObjectInstanceIDs();
    queue.PersistentManagerAwakeFromLoad();
    EXPECT_EQ(manager->GetActivationQueueBucketCount() >= 32, true);
    Probe* first = dynamic_cast<Probe*>(Object::IDToPointer(ids[0]));
    ASSERT_NE(first, nullptr);
    // Scene objects are cut loose from their file: they are not persistent, and the manager no
    // longer finds them by ID. The reference was still translated to the new ID of its neighbour.
    EXPECT_FALSE(first->IsPersistent());
    EXPECT_EQ(first->reference.GetInstanceID(), ids[1]);
    EXPECT_FALSE(manager->IsObjectAvailableDontCheckActualFile(ids[0]));
    EXPECT_EQ(AwakeLog().size(), 4u);
    for (int i = 0; i < 4; ++i)
        DestroySingleObject(Object::IDToPointer(ids[i]));
}

TEST_F(LoadingTest, CancelledLoadReadsNothingAndClosesTheRange)
{
    const std::string path = WriteChain("cancelled", 3);
    // Set before the load starts, so that not a single object is read.
    manager->SetCancelLoading(true);
    LoadProgress progress;
    // With null arrays and a count of -1 the whole file is asked for. Cancelling is not an error:
    // the result is 0, as for a finished load.
    EXPECT_EQ(manager->LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, true, progress), 0);
    EXPECT_FALSE(manager->HasThreadedObjectsToIntegrate());
    // The range must be closed on this way out too, or IDs made later would still be drawn from
    // it.
    EXPECT_FALSE(manager->GetRemapper().IsPreallocatedRangeActive());
    // A file that does not exist gives 1, even while cancelling is switched on.
    EXPECT_EQ(manager->LoadFileCompletelyThreaded(PathOf("absent"), nullptr, nullptr, -1, true, progress), 1);
}

TEST_F(LoadingTest, ReloadFromDiskRestoresTheStoredFields)
{
    ExpectLogged provoked1(LogType_Error, "Trying to reload asset from disk that is not stored on disk");
    const std::string path = WriteChain("reload", 1);
    Probe* probe = dynamic_cast<Probe*>(manager->ReadObject(manager->GetInstanceIDFromPathAndFileID(path, 1), kAwakeFromLoadQueueMode));
    ASSERT_NE(probe, nullptr);
    // Changed in memory only; the reload has to bring back the 1 that is in the file.
    probe->value = 99;
    EXPECT_TRUE(manager->ReloadFromDisk(*probe));
    EXPECT_EQ(probe->value, 1);
    // Never written to a file, so there is nothing to reload from: the call returns false, logs
    // the error and leaves the object to the test.
    Probe* loose = MakeProbe(5);
    TestLogCapture log;
    EXPECT_FALSE(manager->ReloadFromDisk(*loose));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{ "Trying to reload asset from disk that is not stored on disk" }));
    DestroySingleObject(loose);
}

// The loading thread reads whole files while the main thread integrates whatever is
// ready and asks for objects on demand; every object ends up loaded exactly once.
TEST_F(LoadingTest, LoadingThreadAndMainThreadIntegrationAgree)
{
    const int kFiles = 4;
    const int kPerFile = 1500;
    std::vector<std::string> paths;
    for (int f = 0; f < kFiles; ++f)
        paths.push_back(WriteChain("threaded" + std::to_string(f), kPerFile));
    std::vector<int> firstIDs;
    // Fetched before the thread starts; the main thread works out the other IDs it watches from
    // these.
    for (const std::string& path : paths)
        firstIDs.push_back(manager->GetInstanceIDFromPathAndFileID(path, 1));

    std::thread loader([&] {
        for (const std::string& path : paths)
        {
            LoadProgress progress;
            manager->LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress);
        }
    });
    int integrated = 0;
    // Ends when 200 objects (50 from each of 4 files) are integrated, which comes long before the
    // limit of 3000. The spin count ends it if they never become ready, so the test cannot hang
    // here.
    for (int spin = 0; spin < 200000 && integrated < kFiles * kPerFile / 2; ++spin)
    {
        for (int f = 0; f < kFiles; ++f)
            for (int i = 1; i <= 50; ++i)
            {
                // IDs are taken to advance by 2. One that names nothing ready gives null and is
                // passed over, so the loop does not depend on how far the loader has come.
                const int id = firstIDs[size_t(f)] + 2 * (i - 1);
                if (manager->GetPartiallyLoadedObject(id) == nullptr)
                    continue;
                // No Unlock follows: the call below gives the mutex back itself, also when it
                // returns null because the object is no longer there.
                manager->GetIntegrationMutex().Lock();
                if (manager->IntegrateObjectAndUnlockIntegrationMutexInternal(id) != nullptr)
                    ++integrated;
            }
        if (integrated >= kFiles * 50)
            break;
        std::this_thread::yield();
    }
    // The thread must be finished before the rest is integrated, or objects could still arrive
    // after the queue was emptied.
    loader.join();
    manager->IntegrateAllThreadedObjects();
    std::set<int> seen;
    for (const AwakeRecord& record : AwakeLog())
        EXPECT_TRUE(seen.insert(record.instanceID).second) << record.instanceID;
    EXPECT_EQ(seen.size(), size_t(kFiles * kPerFile));
    for (const std::string& path : paths)
    {
        std::set<int> loaded;
        manager->GetLoadedInstanceIDsAtPath(path, loaded);
        EXPECT_EQ(loaded.size(), size_t(kPerFile));
    }
}

namespace
{
    // Starts as a non-null marker that is never followed, so a null afterwards proves that the
    // hook ran and was given null.
    Object* s_DereferencedWhileReading = reinterpret_cast<Object*>(1);
    void DereferenceWhileReading(Probe& probe) { s_DereferencedWhileReading = probe.reference.operator->(); }
}

TEST_F(LoadingTest, AReferenceFollowedWhileReadingIsRefusedAndTheReadGoesOn)
{
    ExpectLogged provoked1(LogType_Error, "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors");
    const std::string path = WriteChain("recursive", 2);
    const int first = manager->GetInstanceIDFromPathAndFileID(path, 1);
    Probe::s_WhileReading = &DereferenceWhileReading;
    TestLogCapture log;
    Probe* probe = dynamic_cast<Probe*>(manager->ReadObject(first, kAwakeFromLoadQueueMode));
    // Cleared before the reference is followed below; that load reads another probe and would run
    // the hook again.
    Probe::s_WhileReading = nullptr;
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->value, 1) << "the read in progress completes";
    EXPECT_EQ(s_DereferencedWhileReading, nullptr);
    int refusals = 0;
    for (const std::string& message : log.Messages())
        refusals += message.rfind("Recursive Serialization is not supported. You can't dereference a PPtr while loading.", 0) == 0;
    EXPECT_EQ(refusals, 1);
    // Outside the read the same reference loads its object.
    Probe* second = dynamic_cast<Probe*>(probe->reference.operator->());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->value, 2);
}

namespace
{
    // What a probe contained and which ID it had, noted at the moment it was read.
    struct ReadRecord
    {
        int value;
        int instanceID;
    };
    std::vector<ReadRecord> s_Reads;

    // What reading a managed field does: the object it names exists, empty, at once.
    void RecordAndPreallocate(Probe& probe)
    {
        s_Reads.push_back({ probe.value, probe.GetInstanceID() });
        // The leaves refer to nothing, which is where the chain of preallocations stops.
        if (probe.reference.GetInstanceID() != 0)
            GetPersistentManager().PreallocateObjectThreaded(probe.reference.GetInstanceID());
    }
}

// A scene whose objects name objects of a second file, whose objects name objects of
// a third: the second and third files are read through preallocation, in the order the
// activation queue hands its waiting entries out, and their instance IDs are made as
// they are read. Orders and IDs are those the loader has always given.
TEST_F(LoadingTest, MultiFileSceneReadsAndAwakesInItsOrder)
{
    // Each file names the objects of the next by their file and local identifier.
    const int kCount = 12;
    std::vector<Object*> leaves, middle, scene;
    for (int i = 0; i < kCount; ++i)
        leaves.push_back(MakeProbe(300 + i));
    const std::string leafPath = WriteFile("leaves", leaves);
    for (int i = 0; i < kCount; ++i)
    {
        middle.push_back(MakeProbe(200 + i));
        // Factor 5 has no common divisor with 12, so each leaf is named exactly once, in a
        // scattered order: middle 0 names local ID 4, the leaf with value 303.
        static_cast<Probe*>(middle.back())->reference = PPtr<Object>(manager->GetInstanceIDFromPathAndFileID(leafPath, (i * 5 + 3) % kCount + 1));
    }
    const std::string middlePath = WriteFile("middle", middle);
    for (int i = 0; i < kCount; ++i)
    {
        scene.push_back(MakeProbe(100 + i));
        // Scattered in the same way with factor 7: scene probe 0 names local ID 3, the middle
        // probe with value 202, and scene probe 1 names the one with value 209.
        static_cast<Probe*>(scene.back())->reference = PPtr<Object>(manager->GetInstanceIDFromPathAndFileID(middlePath, (i * 7 + 2) % kCount + 1));
    }
    const std::string scenePath = WriteFile("scene", scene);
    DestroyAll(scene);
    DestroyAll(middle);
    DestroyAll(leaves);
    // Forgotten, so that the load maps them afresh as it reads them.
    manager->RemoveObjectsFromPath(leafPath);
    manager->RemoveObjectsFromPath(middlePath);

    s_Reads.clear();
    Probe::s_WhileReading = &RecordAndPreallocate;
    LoadProgress progress;
    const int result = manager->LoadFileCompletelyThreaded(scenePath, nullptr, nullptr, -1, true, progress);
    Probe::s_WhileReading = nullptr;
    ASSERT_EQ(result, 0);
    // The load has also read the entries of the other two files that were preallocated on the way.
    EXPECT_FALSE(manager->HasPreallocatedObjects());
    AwakeFromLoadQueue queue(kMemTempAlloc);
    manager->ExtractAwakeFromLoadQueue(queue);
    queue.RegisterObjectInstanceIDs();
    queue.PersistentManagerAwakeFromLoad();

    std::map<int, int> valueOfID;
    std::vector<int> readValues, readIDs;
    for (const ReadRecord& read : s_Reads)
    {
        // The awake log knows instance IDs only; this map leads back to the stored values.
        valueOfID[read.instanceID] = read.value;
        readValues.push_back(read.value);
        readIDs.push_back(read.instanceID);
    }
    std::vector<int> awakeValues;
    for (const AwakeRecord& record : AwakeLog())
        awakeValues.push_back(valueOfID[record.instanceID]);
    // The scene in file order, then each later file in the order its entries wait.
    const std::vector<int> expectedReads = { 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 207, 200, 205, 210, 203, 208, 209, 202,
                                             204, 211, 206, 201, 308, 309, 310, 311, 301, 300, 307, 302, 303, 304, 305, 306 };
    // IDs follow the order of preallocation, not of reading. Scene probe 100 names 202, which gets
    // 76, the first ID after the scene's 52 to 74, yet 202 is read eighth among the middle probes.
    // Likewise 207 is the first middle probe read and names 302, so 302 gets 100.
    const std::vector<int> expectedIDs = { 52, 54, 56, 58, 60, 62, 64, 66, 68, 70, 72, 74, 98, 96, 94, 92, 90, 88,
                                           78, 76, 80, 82, 84, 86, 122, 120, 118, 116, 114, 112, 110, 100, 102, 104, 106, 108 };
    // One group, by instance ID.
    const std::vector<int> expectedAwakes = { 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 202, 209, 204, 211, 206, 201,
                                              208, 203, 210, 205, 200, 207, 302, 303, 304, 305, 306, 307, 300, 301, 311, 310, 309, 308 };
    EXPECT_EQ(readValues, expectedReads);
    EXPECT_EQ(readIDs, expectedIDs);
    EXPECT_EQ(awakeValues, expectedAwakes);
    // The scene load leaves these objects to the test, so they are destroyed by the IDs noted
    // during reading.
    for (const ReadRecord& read : s_Reads)
        DestroySingleObject(Object::IDToPointer(read.instanceID));
}

// Preallocated entries are known without a walk of the queue: they stay known until
// they are read or taken out, by ID or all at once, and the queue works on afterwards.
TEST_F(LoadingTest, PreallocatedEntriesAreCountedUntilReadOrTakenOut)
{
    const std::string path = WriteChain("counted", 4);
    int ids[4];
    for (int i = 0; i < 4; ++i)
        ids[i] = manager->GetInstanceIDFromPathAndFileID(path, i + 1);
    EXPECT_FALSE(manager->HasPreallocatedObjects());
    // Preallocation is called with the manager locked here, and so is the loading of the remaining
    // entries further down.
    manager->Lock();
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(manager->PreallocateObjectThreaded(ids[i]), nullptr);
    manager->Unlock();
    EXPECT_TRUE(manager->HasPreallocatedObjects());

    // One taken out by ID, one read: the third still waits.
    Object* taken = manager->GetFromActivationQueue(ids[0]);
    ASSERT_NE(taken, nullptr);
    AwakeFromLoadQueue byID(kMemTempAlloc);
    // Moves the entry to byID before its object has been read. From then on neither the activation
    // queue nor the count of waiting entries includes it.
    manager->ExtractAwakeFromLoadQueue(&ids[0], 1, byID);
    EXPECT_TRUE(byID.IsInQueue(*taken));
    EXPECT_EQ(manager->GetFromActivationQueue(ids[0]), nullptr);
    ASSERT_NE(manager->ReadObjectThreaded(ids[1]), nullptr);
    EXPECT_TRUE(manager->HasPreallocatedObjects());
    manager->Lock();
    manager->LoadRemainingPreallocatedObjectsInternal();
    manager->Unlock();
    EXPECT_FALSE(manager->HasPreallocatedObjects());
    // Read but not yet integrated, which is the state this call reports.
    EXPECT_NE(manager->GetPartiallyLoadedObject(ids[2]), nullptr);

    // Emptied, the queue starts again from nothing.
    manager->IntegrateAllThreadedObjects();
    EXPECT_FALSE(manager->HasThreadedObjectsToIntegrate());
    // The object of ids[0] left the activation queue earlier, so integration passed it by. Without
    // this step the final loop would not find it in the ID map.
    byID.RegisterObjectInstanceIDs();
    manager->Lock();
    ASSERT_NE(manager->PreallocateObjectThreaded(ids[3]), nullptr);
    manager->Unlock();
    EXPECT_TRUE(manager->HasPreallocatedObjects());
    // Called while ids[3] is still waiting: the entry is dealt with here, and its object is in the
    // ID map afterwards.
    manager->IntegrateAllThreadedObjects();
    EXPECT_FALSE(manager->HasPreallocatedObjects());
    for (int id : ids)
        EXPECT_NE(Object::IDToPointer(id), nullptr) << id;
}

namespace
{
    // Shared between the test and its read hook, which has no other way to receive arguments.
    struct TakeOut
    {
        int ids[3] = {};
        // Receives the entry of the first probe and must outlive the load.
        AwakeFromLoadQueue* taken = nullptr;
        bool thirdCompletedDuringSecondRead = false;
        int reads = 0;
    };
    TakeOut s_TakeOut;

    // While the first probe is read its entry is taken out by ID and the node it leaves
    // is given to the third probe's preallocation; the second read looks at that entry.
    void TakeOutWhileReading(Probe&)
    {
        PersistentManager& manager = GetPersistentManager();
        // The increment happens after the comparison, so the first read takes this branch with
        // reads already at 1, the second sees 2 below, and the third does nothing.
        if (s_TakeOut.reads++ == 0)
        {
            // The order of the three calls matters. The second probe gets its entry while the
            // first still holds its node, so the node freed by the extraction is left for the
            // third.
            manager.PreallocateObjectThreaded(s_TakeOut.ids[1]);
            manager.ExtractAwakeFromLoadQueue(&s_TakeOut.ids[0], 1, *s_TakeOut.taken);
            manager.PreallocateObjectThreaded(s_TakeOut.ids[2]);
        }
        else if (s_TakeOut.reads == 2)
            s_TakeOut.thirdCompletedDuringSecondRead = manager.GetPartiallyLoadedObject(s_TakeOut.ids[2]) != nullptr;
    }
}

// The main thread may take an entry out while its object is being read: the end of that
// read must not mark whatever entry took its place as read.
TEST_F(LoadingTest, AnEntryTakenOutWhileItsObjectIsReadLeavesItsSuccessorAlone)
{
    const std::string path = WriteChain("takenout", 3);
    AwakeFromLoadQueue taken(kMemTempAlloc);
    // Reset because the structure is static and reads has to start from 0.
    s_TakeOut = TakeOut();
    for (int i = 0; i < 3; ++i)
        s_TakeOut.ids[i] = manager->GetInstanceIDFromPathAndFileID(path, i + 1);
    s_TakeOut.taken = &taken;
    Probe::s_WhileReading = &TakeOutWhileReading;
    LoadProgress progress;
    const int result = manager->LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress);
    Probe::s_WhileReading = nullptr;
    ASSERT_EQ(result, 0);
    // Preallocating the second and third probe during the first read must not lead to their being
    // read again when the file load reaches them.
    EXPECT_EQ(s_TakeOut.reads, 3);
    EXPECT_FALSE(s_TakeOut.thirdCompletedDuringSecondRead);
    EXPECT_EQ(manager->GetFromActivationQueue(s_TakeOut.ids[0]), nullptr);
    for (int i = 1; i < 3; ++i)
        EXPECT_NE(manager->GetPartiallyLoadedObject(s_TakeOut.ids[i]), nullptr) << i;

    // The first probe is now in this separate queue and is registered and woken through it; the
    // other two go through the manager.
    taken.RegisterObjectInstanceIDs();
    taken.PersistentManagerAwakeFromLoad();
    manager->IntegrateAllThreadedObjects();
    for (int i = 0; i < 3; ++i)
    {
        Probe* probe = dynamic_cast<Probe*>(Object::IDToPointer(s_TakeOut.ids[i]));
        ASSERT_NE(probe, nullptr) << i;
        // Also holds for the first probe: its read ran to the end although its entry had been
        // taken out in the middle.
        EXPECT_EQ(probe->value, i + 1);
    }
}

// Both paths of a reference read give the same objects: a null reference names none
// and produces no entry, a runtime object (negative ID) and an object of a file are
// found, the file's one preallocated on the threaded path.
TEST_F(LoadingTest, PreallocationGivesNullOnlyForANullReference)
{
    const std::string path = WriteChain("preallocated", 2);
    const int stored = manager->GetInstanceIDFromPathAndFileID(path, 1);
    Probe* runtime = MakeProbe(7);
    ASSERT_LT(runtime->GetInstanceID(), 0);
    struct Case
    {
        int instanceID;
        bool threaded;
        bool found;
    };
    // The second member selects the threaded path. The runtime object is found on both paths,
    // while the stored one can be found on the threaded path only by making an entry for it.
    const Case kCases[] = {
        { 0, true, false }, { 0, false, false }, { runtime->GetInstanceID(), true, true }, { runtime->GetInstanceID(), false, true }, { stored, true, true },
    };
    manager->Lock();
    for (const Case& c : kCases)
    {
        Object* object = PreallocateObjectFromPersistentManager(c.instanceID, c.threaded);
        EXPECT_EQ(object != nullptr, c.found) << c.instanceID << " threaded " << c.threaded;
        if (object != nullptr)
        {
            EXPECT_EQ(object->GetInstanceID(), c.instanceID);
        }
    }
    // Reads the object behind the stored ID, which so far exists without its fields.
    manager->LoadRemainingPreallocatedObjectsInternal();
    manager->Unlock();
    // The null reference left no entry behind under ID 0.
    EXPECT_EQ(manager->GetFromActivationQueue(0), nullptr);
    EXPECT_NE(manager->GetFromActivationQueue(stored), nullptr);
    EXPECT_FALSE(manager->HasPreallocatedObjects());
    manager->IntegrateAllThreadedObjects();
    Probe* loaded = dynamic_cast<Probe*>(Object::IDToPointer(stored));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->value, 1);
    DestroySingleObject(runtime);
}

// Taken out of the activation queue, whole or by ID, every loaded object lands in the
// group of its own class with its own ID and class, though extraction reads neither
// from the object.
TEST_F(LoadingTest, ExtractionGroupsEveryLoadedObjectByItsClass)
{
    // Pass 0 extracts the whole queue, pass 1 by a list of IDs; each pass writes a file of its
    // own.
    for (int byID = 0; byID < 2; ++byID)
    {
        Orlim::GameObject* gameObject = static_cast<Orlim::GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        Transform* transform = static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->AddComponentInternal(transform);
        // Local IDs follow this order, so 1 and 4 are the probes, 2 the game object and 3 its
        // transform.
        const std::vector<Object*> objects = { MakeProbe(1), gameObject, transform, MakeProbe(2) };
        const std::string path = WriteFile(byID ? "grouped-by-id" : "grouped", objects);
        // The component is destroyed before the game object that holds it.
        DestroySingleObject(transform);
        DestroySingleObject(gameObject);
        DestroySingleObject(objects[0]);
        DestroySingleObject(objects[3]);

        LoadProgress progress;
        ASSERT_EQ(manager->LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress), 0);
        AwakeFromLoadQueue queue(kMemTempAlloc);
        if (byID)
        {
            std::vector<int> ids;
            for (int64_t local = 1; local <= 4; ++local)
                ids.push_back(manager->GetInstanceIDFromPathAndFileID(path, local));
            manager->ExtractAwakeFromLoadQueue(ids.data(), int(ids.size()), queue);
        }
        else
            manager->ExtractAwakeFromLoadQueue(queue);
        EXPECT_FALSE(manager->HasThreadedObjectsToIntegrate());
        for (int group = 0; group < AwakeFromLoadQueue::kMaxQueues; ++group)
        {
            // The two probes belong to the asset group, the game object and its transform to the
            // component group; the other groups stay empty.
            const size_t expected = group == AwakeFromLoadQueue::kAssetQueue || group == AwakeFromLoadQueue::kGameObjectAndComponentQueue ? 2 : 0;
            EXPECT_EQ(queue.GetItemCount(group), expected) << "group " << group << " by ID " << byID;
            for (size_t i = 0; i < queue.GetItemCount(group); ++i)
            {
                const AwakeFromLoadQueue::Item& item = queue.GetItem(group, i);
                // The item carries its own copies of class and ID, so they are compared with what
                // the object itself reports.
                EXPECT_EQ(item.classID, item.object->GetClassID()) << "by ID " << byID;
                EXPECT_EQ(item.instanceID, item.object->GetInstanceID()) << "by ID " << byID;
            }
        }
        queue.RegisterObjectInstanceIDs();
        queue.PersistentManagerAwakeFromLoad();
        // Only probes write to the log, and it is not cleared between the passes: 2 records after
        // the first, 4 after the second.
        EXPECT_EQ(AwakeLog().size(), size_t(2 + 2 * byID));
    }
}

namespace
{
    // Takes the activation queue's IDs in its own order.
    struct IDList
    {
        void Add(int instanceID) { ids.push_back(instanceID); }
        std::vector<int> ids;
    };
}

// Classes of two groups interleaved in every pattern of neighbours: each object lands
// in its own class's group, and each group keeps the activation queue's order.
TEST_F(LoadingTest, ExtractionGroupsInterleavedClassesInTheQueuesOrder)
{
    std::vector<Object*> objects;
    std::vector<Object*> destroyLast;
    auto addGameObject = [&]() {
        Orlim::GameObject* gameObject = static_cast<Orlim::GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        Transform* transform = static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->AddComponentInternal(transform);
        objects.push_back(gameObject);
        objects.push_back(transform);
        // Remembered separately so that the game objects can be destroyed after their transforms.
        destroyLast.push_back(gameObject);
    };
    auto addProbe = [&](bool derived) {
        Probe* probe = derived ? static_cast<Probe*>(Object::Produce(kProbeDerivedClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked)) : MakeProbe(3);
        objects.push_back(probe);
    };
    // p: probe, d: derived probe, g: game object and its transform.
    for (char c : std::string("pgdpgpddgggpdgpgdp"))
        if (c == 'g')
            addGameObject();
        else
            addProbe(c == 'd');
    const std::string path = WriteFile("interleaved", objects);
    for (Object* object : objects)
        if (std::find(destroyLast.begin(), destroyLast.end(), object) == destroyLast.end())
            DestroySingleObject(object);
    for (Object* object : destroyLast)
        DestroySingleObject(object);

    LoadProgress progress;
    ASSERT_EQ(manager->LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress), 0);
    IDList order;
    // Lists the IDs but leaves the objects in the activation queue, as the look-ups in the loop
    // below rely on.
    manager->ExtractTimeSliceAwakeFromLoadQueue(order);
    ASSERT_EQ(order.ids.size(), objects.size());
    std::vector<int> expected[AwakeFromLoadQueue::kMaxQueues];
    for (int instanceID : order.ids)
    {
        Object* object = manager->GetFromActivationQueue(instanceID);
        ASSERT_NE(object, nullptr);
        // Builds the reference result one object at a time from the object's own class, without
        // help from the extraction under test.
        expected[AwakeFromLoadQueue::DetermineQueueIndex(object->GetClassID())].push_back(instanceID);
    }
    EXPECT_EQ(expected[AwakeFromLoadQueue::kAssetQueue].size(), 11u);
    EXPECT_EQ(expected[AwakeFromLoadQueue::kGameObjectAndComponentQueue].size(), 14u);

    AwakeFromLoadQueue queue(kMemTempAlloc);
    manager->ExtractAwakeFromLoadQueue(queue);
    for (int group = 0; group < AwakeFromLoadQueue::kMaxQueues; ++group)
    {
        std::vector<int> got;
        for (size_t i = 0; i < queue.GetItemCount(group); ++i)
        {
            const AwakeFromLoadQueue::Item& item = queue.GetItem(group, i);
            EXPECT_EQ(item.classID, item.object->GetClassID());
            got.push_back(item.instanceID);
        }
        // Compares order as well as content, so an object placed in the right group but out of
        // turn also fails.
        EXPECT_EQ(got, expected[group]) << "group " << group;
    }
    queue.RegisterObjectInstanceIDs();
    queue.PersistentManagerAwakeFromLoad();
}
