/*
 * Exercises the mapping between identifiers (a file index plus a local identifier) and integer
 * instance IDs, through the manager and on bare Remapper objects, then path registration, external
 * references, destroyed objects and stream loading. New identifiers draw the next even ID from a
 * counter that removals do not lower, so many expected numbers depend on how many mappings the
 * same test made earlier. The later tests write probes to real files with the fixture's helpers
 * and query them through the manager. Calls that destroy objects in a file or resolve its external
 * references sit between Lock and Unlock.
 */
#include <gtest/gtest.h>
#include <climits>
#include <map>
#include <vector>
#include "Runtime/Serialize/FileIdentifier.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/Tests/Persistent/PersistentTestFixture.h"

namespace
{
    // Starts each test with eight registered paths, file0 to file7, and no object mapped, so the
    // first identifier a test maps gets ID 2.
    class IdentifierTest : public PersistentManagerTest
    {
    protected:
        // Registers paths until index 7 exists, so the identifiers below name a real stream.
        void SetUp() override
        {
            // The base SetUp has to run first because it creates the manager that the loop
            // registers paths with.
            PersistentManagerTest::SetUp();
            for (int i = 0; i <= 7; ++i)
                manager->InsertPathNameInternal("file" + std::to_string(i), true);
        }
        int Map(int file, int64_t local) { return manager->SerializedObjectIdentifierToInstanceID(SerializedObjectIdentifier(file, local)); }
        // Drops the success flag. An ID without a mapping shows up as the identifier (-1, 0)
        // instead of as a failure.
        SerializedObjectIdentifier Back(int instanceID)
        {
            SerializedObjectIdentifier identifier;
            manager->InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
            return identifier;
        }
    };
}

TEST_F(IdentifierTest, FreshManagerHandsOutEvenIDsFromTwoAndMapsThemBack)
{
    // The counter moves in steps of two and only for new identifiers: 2, then 4, and the repeated
    // request for local identifier 1 returns 2 again.
    EXPECT_EQ(Map(7, 1), 2);
    EXPECT_EQ(Map(7, 2), 4);
    EXPECT_EQ(Map(7, 1), 2);
    EXPECT_EQ(Back(2), SerializedObjectIdentifier(7, 1));
    SerializedObjectIdentifier unmapped;
    // 6 is the next ID in line, but nothing holds it yet, and looking it up must not create a
    // mapping.
    EXPECT_FALSE(manager->InstanceIDToSerializedObjectIdentifier(6, unmapped));
    EXPECT_EQ(unmapped, SerializedObjectIdentifier(-1, 0));
    // File index -1 names no file, so the answer is the null ID 0 whatever the local identifier.
    EXPECT_EQ(Map(-1, 5), 0);
}

TEST_F(IdentifierTest, RemovedMappingsAreNeverReused)
{
    const int first = manager->GetInstanceIDFromPathAndFileID("file3", 1);
    // Folds to the same path as "file3", so both objects belong to one file and this one takes ID
    // 4.
    manager->GetInstanceIDFromPathAndFileID("FILE3", 2);
    EXPECT_EQ(first, 2);
    EXPECT_TRUE(manager->RemoveObjectsFromPath("file3"));
    EXPECT_FALSE(manager->IsObjectAvailableDontCheckActualFile(first));
    // 2 and 4 were freed by the removal, yet the same identifier now gets 6. Code still holding an
    // old ID therefore finds nothing rather than a different object.
    EXPECT_EQ(manager->GetInstanceIDFromPathAndFileID("file3", 1), 6);
    EXPECT_FALSE(manager->RemoveObjectsFromPath("never registered"));
}

// Every identifier a file or a tool can name maps both ways and is listed and removed
// with its file, whatever the tables keep aside (extreme local identifiers, files
// without an index, whole files mapped and dropped again).
TEST_F(IdentifierTest, ExtremeIdentifiersMapBothWaysAndLeaveWithTheirFile)
{
    Remapper remapper;
    // The values are not sorted, so the order in which IDs are given out differs from the local
    // identifier order that the listing is checked against.
    const int64_t kLocals[] = { INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX, int64_t(1) << 40, 4096, 4097 };
    std::vector<int> ids;
    for (int64_t local : kLocals)
    {
        ids.push_back(remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(3, local)));
        EXPECT_NE(ids.back(), 0) << local;
    }
    for (size_t i = 0; i < ids.size(); ++i)
    {
        SerializedObjectIdentifier back;
        EXPECT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(ids[i], back)) << kLocals[i];
        EXPECT_EQ(back, SerializedObjectIdentifier(3, kLocals[i]));
        EXPECT_EQ(remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(3, kLocals[i])), ids[i]) << kLocals[i];
    }
    // File index -5 is an ordinary key with its own mapping; only -1 is treated as no file.
    remapper.SetupRemapping(-8, SerializedObjectIdentifier(-5, 2));
    // This identifier already owns ids[0]. An identifier has one ID at a time, so -10 takes over
    // and the old ID stops being mapped.
    remapper.SetupRemapping(-10, SerializedObjectIdentifier(3, INT64_MIN));

    std::vector<int> mapped;
    remapper.GetAllMappedObjectsAtPath(3, mapped);
    // Follows the local identifiers upwards: INT64_MIN (now -10), INT64_MIN + 1, -1, 0, 1, 4096,
    // 4097, 1 << 40, INT64_MAX.
    std::vector<int> expected = { -10, ids[1], ids[2], ids[3], ids[4], ids[7], ids[8], ids[6], ids[5] };
    EXPECT_EQ(mapped, expected) << "in local identifier order";
    EXPECT_FALSE(remapper.IsMapped(ids[0])) << "remapping the identifier dropped its old ID";

    std::vector<int> removed;
    remapper.RemoveCompletePathID(3, removed);
    EXPECT_EQ(removed, expected);
    for (int id : removed)
        EXPECT_FALSE(remapper.IsMapped(id));
    // Removing file 3 must leave the mapping of file -5 alone.
    SerializedObjectIdentifier other;
    EXPECT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(-8, other));
    EXPECT_EQ(other, SerializedObjectIdentifier(-5, 2));

    // A file mapped, emptied and mapped again gets fresh IDs that still look up.
    for (int round = 0; round < 3; ++round)
    {
        std::vector<int> fresh;
        for (int64_t local = 1; local <= 20000; ++local)
            fresh.push_back(remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(3, local)));
        // The second pass runs after all 20000 insertions, so it also catches entries lost or
        // moved wrongly while the tables grew.
        for (int64_t local = 1; local <= 20000; ++local)
            ASSERT_EQ(remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(3, local)), fresh[size_t(local - 1)]);
        removed.clear();
        remapper.RemoveCompletePathID(3, removed);
        // IDs and local identifiers rise together here, so the removal list in local identifier
        // order equals the order of creation.
        EXPECT_EQ(removed, fresh);
    }
}

// A seeded mix of look-ups, new identifiers, removals (which leave erased slots the
// tables reuse) and identifiers the tables keep aside, against a plain map of what
// each identifier was given: every answer and every reverse look-up agrees.
TEST_F(IdentifierTest, GeneratedIDsMatchAPlainModelThroughLookUpsInsertsAndRemovals)
{
    Remapper remapper;
    std::map<SerializedObjectIdentifier, int> model;
    // Stands in for the remapper's counter: the last ID given out, whether or not it is still
    // mapped.
    int highest = 0;
    uint32_t seed = 12345;
    // A linear congruential generator. Unsigned arithmetic wraps modulo 2^32, so every run sees
    // the same sequence, and the shift discards the low bits, which repeat after short periods.
    auto next = [&seed]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    for (int step = 0; step < 40000; ++step)
    {
        const uint32_t pick = next();
        // Gives files -3 to 3. For example, pick 58 has 58 % 4 = 2 and is divisible by 29, so the
        // file is 2 - 3 = -1, the index that gets no ID.
        const int file = int(pick % 4) - (pick % 29 == 0 ? 3 : 0);
        int64_t local = int64_t(next() % 3000);
        if (pick % 31 == 0)
            local = pick % 2 ? INT64_MIN : INT64_MIN + 1;
        const SerializedObjectIdentifier identifier(file, local);
        // Removal erases the model entry but leaves highest alone, so the same identifier is
        // expected to get a new, larger ID when it turns up again.
        if (pick % 7 == 0)
        {
            std::map<SerializedObjectIdentifier, int>::iterator found = model.find(identifier);
            if (found == model.end())
                continue;
            remapper.Remove(found->second);
            model.erase(found);
            continue;
        }
        const int id = remapper.GetOrGenerateInstanceID(identifier);
        // Requests for file -1 must not advance the counter either; if they did, the next new
        // identifier would no longer match highest + 2.
        if (file == -1)
        {
            ASSERT_EQ(id, 0) << step;
            continue;
        }
        std::map<SerializedObjectIdentifier, int>::iterator found = model.find(identifier);
        // highest grows only inside this insertion, so a known identifier must return its stored
        // ID and a new one exactly the next even number.
        if (found == model.end())
            found = model.insert(std::make_pair(identifier, highest += 2)).first;
        ASSERT_EQ(id, found->second) << "step " << step << " file " << file << " local " << local;
        SerializedObjectIdentifier back;
        ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(id, back)) << step;
        ASSERT_EQ(back, identifier) << step;
    }
    EXPECT_EQ(remapper.GetHighestMappedInstanceID(), highest);
    // The range includes file -1, for which the model has no entries and an empty list is
    // expected. The model is walked in key order, which yields each file's IDs by local
    // identifier.
    for (int file = -3; file < 4; ++file)
    {
        std::vector<int> mapped;
        remapper.GetAllMappedObjectsAtPath(file, mapped);
        std::vector<int> expected;
        for (const std::pair<const SerializedObjectIdentifier, int>& entry : model)
            if (entry.first.serializedFileIndex == file)
                expected.push_back(entry.second);
        EXPECT_EQ(mapped, expected) << file;
    }
}

// Once the counter has no even ID left, an identifier already mapped keeps its ID and a
// new one gets none, and nothing is entered for it.
TEST_F(IdentifierTest, ExhaustedCounterStillFindsMappedIdentifiersAndMapsNoNewOne)
{
    Remapper remapper;
    const int first = remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(2, 7));
    // The counter stands at 2, so the range starts at 4 and local identifier n gets 4 + 2n. Here n
    // is 1073741821 and its ID 2147483646, the last even int; one more step of two would overflow.
    const int64_t largest = (int64_t(INT_MAX) - 4) / 2;
    int id = 0;
    ASSERT_TRUE(remapper.PreallocateIDs(3, &largest, 1, &id));
    remapper.ClearPreallocatedIDs();
    ASSERT_GT(remapper.GetHighestMappedInstanceID(), INT_MAX - 2);
    const int highest = remapper.GetHighestMappedInstanceID();
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(2, 7)), first);
    // Each identifier is requested twice because an entry left behind by the failed first request
    // would surface in the second. INT64_MIN covers the identifiers that the tables keep aside.
    for (int64_t local : { int64_t(8), INT64_MIN })
    {
        EXPECT_EQ(remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(2, local)), 0) << local;
        EXPECT_EQ(remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(2, local)), 0) << local;
    }
    EXPECT_EQ(remapper.GetHighestMappedInstanceID(), highest);
    std::vector<int> mapped;
    remapper.GetAllMappedObjectsAtPath(2, mapped);
    EXPECT_EQ(mapped, std::vector<int>{ first });
}

TEST_F(IdentifierTest, DoneLoadingManagersLiftsTheCounterOnlyWhenBelowTenThousand)
{
    // Twenty mappings bring the counter to 40. That is below ten thousand, so it is lifted to
    // 10000 and the next ID is 10002.
    for (int i = 0; i < 20; ++i)
        Map(1, i + 1);
    manager->DoneLoadingManagers();
    EXPECT_EQ(Map(2, 1), 10002);

    Remapper high;
    // 6000 mappings bring this counter to 12000. Setting it back to 10000 would hand out IDs
    // already in use, so it must stay.
    for (int i = 0; i < 6000; ++i)
        high.GetOrGenerateInstanceID(SerializedObjectIdentifier(1, i + 1));
    high.DoneLoadingManagers();
    EXPECT_EQ(high.GetOrGenerateInstanceID(SerializedObjectIdentifier(2, 1)), 12002);
}

TEST_F(IdentifierTest, PreallocatedRangeIsArithmeticAndForgottenWhenClosed)
{
    Remapper& remapper = manager->GetRemapper();
    for (int i = 0; i < 50; ++i)
        Map(1, i + 1);
    ASSERT_EQ(remapper.GetHighestMappedInstanceID(), 100);
    const int64_t locals[] = { 1, 5, 3 };
    int ids[3];
    // With the counter at 100 the range starts at 102 and local identifier n gets 102 + 2n, so 1,
    // 5 and 3 give 104, 112 and 108. The largest local identifier, not the last one listed,
    // decides where the counter ends.
    remapper.PreallocateIDs(4, locals, 3, ids);
    EXPECT_EQ(std::vector<int>(ids, ids + 3), (std::vector<int>{ 104, 112, 108 }));
    EXPECT_EQ(remapper.GetHighestMappedInstanceID(), 112);
    EXPECT_EQ(Back(112), SerializedObjectIdentifier(4, 5));
    // While the range is open, IDs are turned back by arithmetic: (103 - 102) / 2 is 0. Even an
    // odd ID that was never given out therefore gets an answer.
    EXPECT_EQ(Back(103), SerializedObjectIdentifier(4, 0));
    remapper.ClearPreallocatedIDs();
    EXPECT_FALSE(remapper.IsMapped(104));
    // Closing the range leaves no entries behind, so the identifier that had 104 counts as new and
    // gets the ID after 112.
    EXPECT_EQ(Map(4, 1), 114);
}

// Identifiers a damaged file may hold: a range that would reuse or wrap IDs is refused
// whole, and references outside an open range never take another object's ID.
TEST_F(IdentifierTest, HostileLocalIdentifiersNeverShareAnInstanceID)
{
    Remapper& remapper = manager->GetRemapper();
    for (int i = 0; i < 50; ++i)
        Map(1, i + 1);
    // This is 1073741772, whose ID is 102 + 2147483544 = 2147483646. One more would need
    // 2147483648, which no longer fits an int.
    const int64_t largestFitting = (int64_t(INT_MAX) - 102) / 2;
    struct Case { const char* what; std::vector<int64_t> locals; };
    // The wrapping case would need 102 + 2 * 2147483640 = 4294967382. Cut to 32 bits that is 86,
    // the ID of object 43 in file 1.
    const Case kRefused[] = {
        { "negative", { 1, -1, 3 } },
        { "most negative", { INT64_MIN } },
        { "wraps the counter", { 1, 2147483640 } },
        { "one past the last ID", { largestFitting + 1 } },
        { "far past 32 bits", { int64_t(1) << 40 } },
    };
    for (const Case& c : kRefused)
    {
        // The marker -7 shows whether a refused call wrote to the output; even IDs for the valid
        // entries of a list must not appear.
        std::vector<int> ids(c.locals.size(), -7);
        EXPECT_FALSE(remapper.PreallocateIDs(4, c.locals.data(), c.locals.size(), ids.data())) << c.what;
        EXPECT_EQ(remapper.GetHighestMappedInstanceID(), 100) << c.what;
        EXPECT_FALSE(remapper.IsPreallocatedRangeActive()) << c.what;
        EXPECT_EQ(ids, std::vector<int>(c.locals.size(), -7)) << c.what;
    }

    const int64_t locals[] = { 1, 5, 3 };
    int ids[3];
    ASSERT_TRUE(remapper.PreallocateIDs(4, locals, 3, ids));
    // Outside the range [104, 112]: -1 would be 100 (file 1's last object), 6 would be
    // 114, the next ID handed out. Both get IDs of their own instead.
    const int negative = Map(4, -1);
    const int beyond = Map(4, 6);
    EXPECT_GT(negative, 112);
    EXPECT_GT(beyond, 112);
    EXPECT_NE(negative, beyond);
    EXPECT_EQ(Back(negative), SerializedObjectIdentifier(4, -1));
    // Mapping identifiers outside the range must not disturb those inside it: 5 still gives 102 +
    // 10 = 112.
    EXPECT_EQ(Map(4, 5), 112);
    remapper.ClearPreallocatedIDs();
    EXPECT_EQ(Map(1, 50), 100);
    // The IDs given to outsiders are real mappings that outlive the range, so the counter must
    // have moved past them.
    EXPECT_NE(Map(2, 1), beyond);

    // The largest range that fits is taken; after it the counter stays put instead of wrapping.
    const int64_t last = (int64_t(INT_MAX) - remapper.GetHighestMappedInstanceID() - 2) / 2;
    // With the counter at h, local identifier n needs ID h + 2 + 2n, and last is the largest n
    // that keeps this within INT_MAX.
    int lastID;
    ASSERT_TRUE(remapper.PreallocateIDs(5, &last, 1, &lastID));
    EXPECT_GT(lastID, INT_MAX - 2);
    remapper.ClearPreallocatedIDs();
    EXPECT_EQ(Map(6, 1), 0);
    EXPECT_EQ(remapper.GetHighestMappedInstanceID(), lastID);
}

TEST_F(PersistentManagerTest, PathsFoldOnlyASCIICapitalsAndKeepTheirFirstSpelling)
{
    const int mixed = manager->InsertPathNameInternal("Assets/Level.Assets", true);
    EXPECT_EQ(manager->InsertPathNameInternal("assets/level.assets", true), mixed);
    EXPECT_EQ(manager->PathIDToPathNameInternal(mixed), "Assets/Level.Assets");
    const int doubled = manager->InsertPathNameInternal("assets//level.assets", true);
    const int dotted = manager->InsertPathNameInternal("./assets/level.assets", true);
    EXPECT_NE(doubled, mixed);
    EXPECT_NE(dotted, mixed);
    EXPECT_NE(dotted, doubled);
    // The bytes C3 84 and C3 A4 are the UTF-8 capital and small form of one letter. Only A to Z
    // fold, so the two spellings of "rger" match while the non-ASCII letters stay different.
    EXPECT_EQ(manager->InsertPathNameInternal("\xC3\x84rger", true), manager->InsertPathNameInternal("\xC3\x84RGER", true));
    EXPECT_NE(manager->InsertPathNameInternal("\xC3\x84", true), manager->InsertPathNameInternal("\xC3\xA4", true));

    // Stream indices are dense: a newly registered path gets the old stream count as its index.
    // Passing false only looks up, so a miss returns -1 and adds nothing.
    const int streams = manager->GetStreamCount();
    EXPECT_EQ(manager->InsertPathNameInternal("unknown", false), -1);
    EXPECT_EQ(manager->GetStreamCount(), streams);
    EXPECT_EQ(manager->InsertPathNameInternal("unknown", true), streams);
    EXPECT_EQ(manager->GetStreamCount(), streams + 1);

    FileIdentifier identifier;
    identifier.pathName = "UNKNOWN";
    identifier.type = 3;
    identifier.guid = OrlimGUID(1, 2, 3, 4);
    // The path alone decides the match, without regard to case. The type and GUID passed in are
    // not kept, so the rebuilt identifier has type 0, a default GUID and the first spelling.
    EXPECT_EQ(manager->InsertFileIdentifierInternal(identifier, false), streams);
    const FileIdentifier rebuilt = manager->PathIDToFileIdentifierInternal(streams);
    EXPECT_EQ(rebuilt.pathName, "unknown");
    EXPECT_EQ(rebuilt.type, 0);
    EXPECT_EQ(rebuilt.guid, OrlimGUID());
}

TEST_F(PersistentManagerTest, PathRemapKeepsTheFirstTargetUntilErased)
{
    // Both spellings share one entry. The second call does not replace "x", and the third removes
    // the entry through the other spelling.
    manager->SetPathRemap("a", "x");
    manager->SetPathRemap("A", "y");
    EXPECT_EQ(manager->RemapToAbsolutePath("A"), "x");
    manager->SetPathRemap("A", "");
    EXPECT_NE(manager->RemapToAbsolutePath("a"), "x");
}

TEST_F(PersistentManagerTest, ExternalReferencesMapBothWaysAndTheLastDuplicateWins)
{
    // A file whose objects refer to objects of files A, B and A again.
    Probe* inA = MakeProbe(1);
    Probe* inB = MakeProbe(2);
    const int a = manager->InsertPathNameInternal(PathOf("A"), true);
    const int b = manager->InsertPathNameInternal(PathOf("B"), true);
    Probe* first = MakeProbe(10);
    Probe* second = MakeProbe(11);
    first->reference = PPtr<Object>(inA->GetInstanceID());
    second->reference = PPtr<Object>(inB->GetInstanceID());
    // Both targets need a file and local identifier before the referring file is written; that is
    // what gives it its two external references.
    manager->MapObjectForWriting(inA->GetInstanceID(), a, 1);
    manager->MapObjectForWriting(inB->GetInstanceID(), b, 1);
    const std::string path = WriteFile("refs", { first, second });
    DestroyAll({ first, second });

    manager->Lock();
    SerializedFile* file = manager->GetSerializedFileInternal(path);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->GetExternalRefCount(), 2u);
    // The written references take entries 1 and 2, so this second entry for A becomes number 3.
    file->AddExternalRef(manager->PathIDToFileIdentifierInternal(a));
    const int index = manager->InsertPathNameInternal(path, false);
    // The index tables were built when the file loaded, so they must be rebuilt to include the
    // added entry.
    manager->PostLoadStreamNameSpace(*manager->GetStreamNameSpaceInternal(index), index);
    int instanceID = 0;
    LocalSerializedObjectIdentifier local;
    local.localSerializedFileIndex = 3;
    local.localIdentifierInFile = 1;
    manager->LocalSerializedObjectIdentifierToInstanceIDInternal(index, local, instanceID);
    EXPECT_EQ(instanceID, inA->GetInstanceID());
    // The reverse mapping takes no file argument and answers relative to the active writing file,
    // which has to be set first and cleared afterwards.
    manager->SetActiveNameSpace(index, kWritingNameSpace);
    LocalSerializedObjectIdentifier back;
    manager->InstanceIDToLocalSerializedObjectIdentifierInternal(inA->GetInstanceID(), back);
    // A is reachable through entries 1 and 3, and the later one is reported.
    EXPECT_EQ(back.localSerializedFileIndex, 3);
    EXPECT_EQ(back.localIdentifierInFile, 1);
    // Entry 9 lies beyond the three external references and resolves to the null ID instead of
    // failing.
    local.localSerializedFileIndex = 9;
    manager->LocalSerializedObjectIdentifierToInstanceIDInternal(index, local, instanceID);
    EXPECT_EQ(instanceID, 0);
    // Index 0 means the file itself, and local identifier 0 in it is the null reference.
    local.localSerializedFileIndex = 0;
    local.localIdentifierInFile = 0;
    manager->LocalSerializedObjectIdentifierToInstanceIDInternal(index, local, instanceID);
    EXPECT_EQ(instanceID, 0);
    manager->ClearActiveNameSpace(kWritingNameSpace);
    manager->Unlock();
    DestroyAll({ inA, inB });
}

TEST_F(PersistentManagerTest, DestroyedObjectIsAbsentAndKeepsItsFileOpen)
{
    const std::vector<Object*> written = { MakeProbe(1), MakeProbe(2) };
    const std::vector<Object*> writtenOther = { MakeProbe(3) };
    const std::string path = WriteFile("destroy", written);
    const std::string other = WriteFile("other", writtenOther);
    const int first = manager->GetInstanceIDFromPathAndFileID(path, 1);
    EXPECT_TRUE(manager->IsObjectAvailable(first));
    EXPECT_TRUE(manager->IsStreamLoaded(path));
    manager->Lock();
    manager->DestroyFromFileInternal(first);
    manager->Unlock();
    EXPECT_FALSE(manager->IsObjectAvailable(first));
    std::vector<int64_t> ids;
    manager->GetAllFileIDs(path, ids);
    EXPECT_EQ(ids, (std::vector<int64_t>{ 2 }));
    EXPECT_EQ(manager->ReadObject(first, kAwakeFromLoadQueueMode), nullptr);
    // Querying an object of the other file also gets that file loaded, so both streams are open
    // before the unload and only the destroyed object tells them apart.
    EXPECT_TRUE(manager->IsObjectAvailable(manager->GetInstanceIDFromPathAndFileID(other, 1)));
    EXPECT_TRUE(manager->IsStreamLoaded(other));
    {
        TestLogCapture log;
        manager->UnloadNonDirtyStreams();
    }
    EXPECT_TRUE(manager->IsStreamLoaded(path));
    EXPECT_FALSE(manager->IsStreamLoaded(other));
    DestroyAll(written);
    DestroyAll(writtenOther);
}

TEST_F(PersistentManagerTest, ObjectsDestroyedInAnyOrderAndTwiceAreAbsentAndOnlyThey)
{
    std::vector<Object*> probes;
    for (int i = 1; i <= 6; ++i)
        probes.push_back(MakeProbe(i));
    const std::string path = WriteFile("destroyorder", probes);
    manager->Lock();
    // Local identifiers follow the order of writing, 1 to 6. The list is unsorted and names 2
    // twice, so the file's record of destroyed objects must cope with both, leaving 1 and 4.
    for (int64_t localIdentifier : { 5, 2, 6, 2, 3 })
        manager->DestroyFromFileInternal(manager->GetInstanceIDFromPathAndFileID(path, localIdentifier));
    manager->Unlock();
    std::vector<int64_t> ids;
    manager->GetAllFileIDs(path, ids);
    EXPECT_EQ(ids, (std::vector<int64_t>{ 1, 4 }));
    for (int64_t localIdentifier = 1; localIdentifier <= 6; ++localIdentifier)
        EXPECT_EQ(manager->IsObjectAvailable(manager->GetInstanceIDFromPathAndFileID(path, localIdentifier)), localIdentifier == 1 || localIdentifier == 4)
            << localIdentifier;
    DestroyAll(probes);
}

TEST_F(PersistentManagerTest, FileStreamsLoadOnceAndAreKnownByTheirExactName)
{
    ExpectLogged provoked1(LogType_Error, "Tryng to load a stream which is already loaded.");
    const std::vector<Object*> written = { MakeProbe(1) };
    const std::string path = WriteFile("bundle", written);
    EXPECT_TRUE(manager->LoadFileStream("archive:/CAB/file", path, 0, 0, 0xFFFFFFFFu));
    EXPECT_TRUE(manager->HasMemoryOrCachedSerializedFile("archive:/CAB/file"));
    // This query compares the name exactly, whereas loading folds case: the other spelling is
    // unknown here but is refused below as already loaded.
    EXPECT_FALSE(manager->HasMemoryOrCachedSerializedFile("archive:/cab/file"));
    TestLogCapture log;
    EXPECT_FALSE(manager->LoadFileStream("archive:/cab/FILE", path, 0, 0, 0xFFFFFFFFu));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{ "Tryng to load a stream which is already loaded." }));
    manager->UnloadMemoryStreams();
    EXPECT_FALSE(manager->HasMemoryOrCachedSerializedFile("archive:/CAB/file"));
    EXPECT_FALSE(manager->IsStreamLoaded("archive:/CAB/file"));
    DestroyAll(written);
}

TEST_F(PersistentManagerTest, LoadErrorMessagesNameTheFile)
{
    const std::vector<Object*> written = { MakeProbe(1) };
    std::vector<uint8_t> bytes = WriteBytes("newer", written);
    // The four bytes at offset 8 hold the file version in big-endian order. 16 is reported as too
    // new, while 1 ends in the general message.
    WriteBigEndianU32(bytes, 8, 16);
    // Saved before the same buffer is patched again, so the two files differ only in that field.
    const std::string newer = SaveBytes("newer", bytes);
    WriteBigEndianU32(bytes, 8, 1);
    const std::string broken = SaveBytes("broken", bytes);
    EXPECT_EQ(manager->GetLoadErrorMessageFromPath(newer),
              "Failed to load '" + newer + "' because its serialized file version is higher than what this version of Orlim supports.");
    EXPECT_EQ(manager->GetLoadErrorMessageFromPath(broken), "Unknown error occurred while loading '" + broken + "'.");
    EXPECT_EQ(manager->GetLoadErrorMessageFromPath(PathOf("missing")), "");
    // Asking for the message must not leave the rejected file registered as loaded.
    EXPECT_FALSE(manager->IsStreamLoaded(newer));
    DestroyAll(written);
}
