/*
 * Checks how a session container keeps its events, on disk and in memory. Archive writes the event
 * lines to a file "e" and the header to "s" in a folder named after the contents, and Restore
 * reads such a folder back through a buffer supplied by the caller. Other tests cover the JSON
 * text built for a post, the purging of events and the reset of a container for reuse. Everything
 * runs on the test's own thread, so files can be read as soon as a call returns.
 */
#include <gtest/gtest.h>
#include "Runtime/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/Utilities/SpookyHash.h"

using namespace CloudTests;

namespace
{
    // Gives each test an empty root folder and one container that archives into it. Tests that
    // restore use a second, fresh container, so nothing left in memory can pass for data read from
    // disk.
    struct ContainerFolder : ::testing::Test
    {
        TemporaryFolder root;
        SessionContainer container;
        char buffer[2048];

        void SetUp() override { container.m_RootFolder = root.path; }

        // The container takes its own reference, so the creator's is released at once and the
        // event then lives as long as the container keeps it.
        void Add(const std::string& data, CloudEventFlags flags = 0)
        {
            CloudEventInfo* event = NewEvent(data, flags);
            container.AddEvent(event);
            event->Release();
        }
        // Names a real folder only after a successful Archive, which is what fills in the folder
        // name.
        std::string Folder() const { return root.path + "/" + container.m_FolderName; }
        // A folder as an earlier run may have left it.
        std::string WriteFolder(const std::string& name, const std::string& events, const std::string& header)
        {
            std::filesystem::create_directory(root.path + "/" + name);
            WriteWholeFile(root.path + "/" + name + "/e", events);
            WriteWholeFile(root.path + "/" + name + "/s", header);
            return name;
        }
        // Flattens the queue into pairs, so one comparison covers the number of events, their
        // order, their text and their flags.
        std::vector<std::pair<std::string, CloudEventFlags>> Restored(SessionContainer& into)
        {
            std::vector<std::pair<std::string, CloudEventFlags>> events;
            for (size_t i = 0; i < into.m_EventQueue.GetSize(); ++i)
                events.push_back({into.m_EventQueue.GetEvent(i).m_Data, into.m_EventQueue.GetEvent(i).m_Flags});
            return events;
        }
    };

    TEST_F(ContainerFolder, ArchiveWritesEventLinesAndHeader)
    {
        container.m_Header.SetText("{\"s\":1}");
        Add("A");
        // Flags other than zero are written in parentheses before the data, and zero flags leave
        // the line bare.
        Add("B", 2);
        ASSERT_TRUE(container.Archive());
        EXPECT_FALSE(container.m_Dirty);
        EXPECT_EQ(ReadWholeFile(Folder() + "/e"), "A\n(2)B\n");
        EXPECT_EQ(ReadWholeFile(Folder() + "/s"), "{\"s\":1}");

        // The hash in the folder name starts from these seeds, unlike the data block identifier,
        // which starts from zero.
        uint64_t hash1 = 0x12345678, hash2 = 0x12345678;
        SpookyHash::Hash128("{\"s\":1}", 7, &hash1, &hash2);
        char expected[64];
        // The data ID in decimal, a dot, then the low 32 bits of the header's hash as eight hex
        // digits.
        snprintf(expected, sizeof(expected), "%llu.%08x", (unsigned long long)container.m_DataID, unsigned(hash1));
        EXPECT_EQ(container.m_FolderName, expected);
        // The counter fills the five decimal places below the time: time 1700000000 with counter 3
        // gives 170000000000003. The cast widens the time first, since the product does not fit in
        // 32 bits.
        EXPECT_EQ(container.m_DataID, uint64_t(container.m_FirstEventTime) * 100000 + container.m_FolderCounterValue);
        EXPECT_EQ(container.GetTimerIdentifier() >> 32, container.m_FirstEventTime);
    }

    TEST_F(ContainerFolder, ArchiveAfterAPurgeRewritesTheSameFolder)
    {
        container.m_Header.SetText("h");
        for (const char* data : {"1", "2", "3"})
            Add(data);
        ASSERT_TRUE(container.Archive());
        const std::string name = container.m_FolderName;
        container.PurgeEvents(2);
        // The purge leaves memory and disk different, and the dirty mark records that the folder
        // has to be written again.
        EXPECT_TRUE(container.m_Dirty);
        ASSERT_TRUE(container.Archive());
        // The name stays fixed after the first archive, so the second one overwrites the files in
        // place. A new name would leave the old folder behind with events 1 and 2 still in it.
        EXPECT_EQ(container.m_FolderName, name);
        EXPECT_EQ(ReadWholeFile(Folder() + "/e"), "3\n");
        EXPECT_EQ(SubFolders(root.path).size(), 1u);
    }

    TEST_F(ContainerFolder, AnEmptyQueueIsNotArchived)
    {
        container.m_Header.SetText("h");
        EXPECT_FALSE(container.Archive());
        // The refusal has to come before any file is written, as a header without events would
        // make a folder that cannot be restored.
        EXPECT_FALSE(std::filesystem::exists(Folder() + "/s"));
    }

    TEST_F(ContainerFolder, RestoreReadsLinesAndTheirFlags)
    {
        struct Case
        {
            const char* events;
            std::vector<std::pair<std::string, CloudEventFlags>> expected;
        };
        // A prefix counts as flags only when it is digits closed by a parenthesis, so (x)abc and
        // the unclosed (7 remain plain data. In (3)a)b the first closing parenthesis ends the
        // flags and the later one belongs to the event. A line with flags and no data is kept as
        // an empty event, blank lines are skipped, and text after the last line end is dropped.
        const Case kCases[] = {
            {"A\n(2)B\n", {{"A", 0}, {"B", 2}}},
            {"(12)\n", {{"", 12}}},
            {"(x)abc\n", {{"(x)abc", 0}}},
            {"(7\n(3)a)b\n", {{"(7", 0}, {"a)b", 3}}},
            {"\n\nC\n", {{"C", 0}}},
            {"D\nno line end", {{"D", 0}}},
        };
        int n = 0;
        for (const Case& c : kCases)
        {
            const std::string name = WriteFolder("f" + std::to_string(n++), c.events, "h");
            SessionContainer restored;
            restored.m_RootFolder = root.path;
            ASSERT_TRUE(restored.Restore(name, buffer, sizeof(buffer))) << c.events;
            EXPECT_EQ(Restored(restored), c.expected) << c.events;
            EXPECT_EQ(restored.m_Header.GetText(), "h");
            // Restoring a folder with a name like f0 leaves the data ID at zero, and the container
            // is not dirty because it matches what is on disk.
            EXPECT_EQ(restored.m_DataID, 0u);
            EXPECT_FALSE(restored.m_Dirty);
        }
    }

    TEST_F(ContainerFolder, AFolderWithoutEventsOrHeaderDoesNotRestore)
    {
        struct Case { const char* events; const char* header; bool writeHeader; };
        // The three cases are an empty event file, an empty header file and no header file at all;
        // the flag separates the last two.
        const Case kCases[] = { {"", "h", true}, {"A\n", "", true}, {"A\n", "h", false} };
        int n = 0;
        for (const Case& c : kCases)
        {
            const std::string name = "bad" + std::to_string(n++);
            std::filesystem::create_directory(root.path + "/" + name);
            WriteWholeFile(root.path + "/" + name + "/e", c.events);
            if (c.writeHeader)
                WriteWholeFile(root.path + "/" + name + "/s", c.header);
            SessionContainer restored;
            restored.m_RootFolder = root.path;
            EXPECT_FALSE(restored.Restore(name, buffer, sizeof(buffer))) << name;
        }
        SessionContainer restored;
        restored.m_RootFolder = root.path;
        EXPECT_FALSE(restored.Restore("missing", buffer, sizeof(buffer)));
        // This folder is complete, so the missing buffer is the one reason left to fail.
        EXPECT_FALSE(restored.Restore(WriteFolder("ok", "A\n", "h"), nullptr, 0));
    }

    TEST_F(ContainerFolder, ALineAcrossReadChunksComesBackWhole)
    {
        // 5000 bytes through the 2048-byte buffer: three reads, two lines across their edges.
        std::string events;
        std::vector<std::pair<std::string, CloudEventFlags>> expected;
        for (int i = 0; events.size() < 5000 - 100; ++i)
        {
            const std::string data = std::string(97, char('a' + i % 26)) + std::to_string(i % 10);
            events += data + "\n";
            expected.push_back({data, 0});
        }
        std::string padding;
        while (events.size() + padding.size() < 4999)
            padding += "z";
        events += padding + "\n";
        expected.push_back({padding, 0});
        ASSERT_EQ(events.size(), 5000u);
        SessionContainer restored;
        restored.m_RootFolder = root.path;
        ASSERT_TRUE(restored.Restore(WriteFolder("long", events, "h"), buffer, sizeof(buffer)));
        EXPECT_EQ(Restored(restored), expected);
    }

    TEST_F(ContainerFolder, ArchivedEventsRoundTrip)
    {
        container.m_Header.SetText("{\"session\":\"x\"}");
        Add("{\"a\":1}");
        Add("{\"b\":2}", 1);
        // Read back from its decimal form this is 2147483652, too large for a signed 32-bit
        // integer, so the flags have to be parsed as unsigned.
        Add("{\"c\":3}", 0x80000004u);
        ASSERT_TRUE(container.Archive());
        SessionContainer restored;
        restored.m_RootFolder = root.path;
        // Seven bytes is less than any line or the header, so each of them has to be pieced
        // together from several reads.
        ASSERT_TRUE(restored.Restore(container.m_FolderName, buffer, 7));
        const std::vector<std::pair<std::string, CloudEventFlags>> expected = {{"{\"a\":1}", 0}, {"{\"b\":2}", 1}, {"{\"c\":3}", 0x80000004u}};
        EXPECT_EQ(Restored(restored), expected);
        // Of the three events only the one with flag 1 counts; 0x80000004 does not have that bit.
        EXPECT_EQ(restored.m_EventQueue.GetCloseFlagCount(), 1u);
        EXPECT_EQ(restored.m_Header.GetText(), container.m_Header.GetText());
    }

    TEST_F(ContainerFolder, JsonBlockUsesKeysAndSkipsEmptyEvents)
    {
        struct Case
        {
            const char* header;
            std::vector<std::string> events;
            size_t count;
            const char* expected;
            size_t written;
        };
        // Asking for more events than there are takes what is there, and an empty header leaves
        // out its key altogether. In the last case the empty events are missing from the text but
        // included in the returned 3, so purging by that count removes them as well.
        const Case kCases[] = {
            {"{\"s\":1}", {"1", "2", "3"}, 2, "{\"k\":{\"s\":1},\"v\":[1,2]}", 2},
            {"{\"s\":1}", {"1", "2", "3"}, 9, "{\"k\":{\"s\":1},\"v\":[1,2,3]}", 3},
            {"", {"1"}, 1, "{\"v\":[1]}", 1},
            {"", {}, 1, "{\"v\":[]}", 0},
            {"h", {"", "2", ""}, 3, "{\"k\":h,\"v\":[2]}", 3},
        };
        for (const Case& c : kCases)
        {
            SessionContainer block;
            block.m_Header.SetText(c.header);
            for (const std::string& data : c.events)
            {
                // Empty events get flags that do not count as a close flag and the others get one
                // that does, so the close flag count should equal the non-empty events taken.
                CloudEventInfo* event = NewEvent(data, data.empty() ? 12 : 1);
                block.AddEvent(event);
                event->Release();
            }
            // Both outputs start with values that no case expects, so each call has to set them
            // itself.
            std::string text = "unchanged";
            size_t closeFlags = 99;
            EXPECT_EQ(block.GetJsonDataBlock(c.count, "k", "v", text, closeFlags), c.written) << c.expected;
            EXPECT_EQ(text, c.expected);
            // Events taken less the empty ones among them: in the last case 3 - 2 = 1.
            EXPECT_EQ(closeFlags, c.written - std::count(c.events.begin(), c.events.begin() + c.written, std::string()));
        }
        std::string text = "unchanged";
        size_t closeFlags = 5;
        // A count of zero returns early with the text left alone, but the close flag count is
        // still cleared.
        EXPECT_EQ(container.GetJsonDataBlock(0, "k", "v", text, closeFlags), 0u);
        EXPECT_EQ(text, "unchanged");
        EXPECT_EQ(closeFlags, 0u);
    }

    TEST(CloudSessionEventQueue, PurgeItemsKeepsTheRestInOrder)
    {
        struct Case { size_t purged; std::vector<std::string> left; uint64_t closeFlags; };
        // The close flag count has to follow the purge: with flags 1, 0, 1, removing one event
        // leaves 1, and removing two still leaves 1 because the second had no flag. Purging 7 of 3
        // empties the queue without running past its end.
        const Case kCases[] = { {0, {"a", "b", "c"}, 2}, {1, {"b", "c"}, 1}, {2, {"c"}, 1}, {7, {}, 0} };
        for (const Case& c : kCases)
        {
            SessionEventQueue queue;
            const CloudEventFlags kFlags[] = {1, 0, 1};
            const char* kData[] = {"a", "b", "c"};
            for (int i = 0; i < 3; ++i)
            {
                CloudEventInfo* event = NewEvent(kData[i], kFlags[i]);
                queue.AddEvent(event);
                // One reference belongs to the creator and one to the queue.
                EXPECT_EQ(event->m_RefCount.load(), 2);
                event->Release();
            }
            queue.PurgeItems(c.purged);
            std::vector<std::string> left;
            for (size_t i = 0; i < queue.GetSize(); ++i)
                left.push_back(queue.GetEvent(i).m_Data);
            EXPECT_EQ(left, c.left) << c.purged;
            EXPECT_EQ(queue.GetCloseFlagCount(), c.closeFlags) << c.purged;
        }
    }

    TEST(CloudSessionContainer, ResetKeepsPlaceAndForgetsContents)
    {
        SessionContainer container;
        container.m_RootFolder = "/root";
        container.m_Index = 3;
        container.m_Header.SetText("h");
        // The test keeps its own reference past the reset, so it can still read the count and see
        // that the container gave up its share.
        CloudEventInfo* event = NewEvent("a");
        container.AddEvent(event);
        container.m_InUse = container.m_KeepAfterArchive = container.m_TimerStarted = container.m_TimerExpired = true;
        container.m_FolderName = "x";
        container.ResetData();
        EXPECT_EQ(event->m_RefCount.load(), 1);
        event->Release();
        // The root folder and the index say where the container belongs, so they survive the
        // reset, while everything about the session it held is cleared for the next one.
        EXPECT_EQ(container.m_RootFolder, "/root");
        EXPECT_EQ(container.m_Index, 3u);
        EXPECT_TRUE(container.m_FolderName.empty() && container.m_Header.GetText().empty());
        EXPECT_EQ(container.m_EventQueue.GetSize(), 0u);
        EXPECT_FALSE(container.m_InUse || container.m_KeepAfterArchive || container.m_Dirty || container.m_TimerStarted || container.m_TimerExpired);
        EXPECT_EQ(container.m_DataID, 0u);
        // The index sits in the lowest bits of the data ID, here the last four hex digits.
        EXPECT_EQ(SessionContainer::GetIndexFromDataId(0x123456789ABCull), 0x9ABCu);
    }
}
