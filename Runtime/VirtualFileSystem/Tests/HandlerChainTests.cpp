/*
 * Checks how a HandlerChain spreads calls over its links and which link's answer wins. Two
 * scripted links write their names into one shared log, so the order of letters in it is the order
 * in which the chain asked them. A link added with Then is asked before the one given to First.
 * The last two tests put a real disk handler into the chain to cover opened files and listings.
 */
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/HandlerChain.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemPosix.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"

namespace
{
    // A link whose answers are set by the test and which writes down who was asked.
    class ScriptedLink : public LocalFileSystemPosix
    {
    public:
        ScriptedLink(const char* name, std::string& log) : m_Name(name), m_Log(log) {}
        bool Exists(FileEntryData&) override { m_Log += m_Name; return m_Has; }
        bool IsDir(FileEntryData&) override { return m_IsDir; }
        bool CreateAsDir(FileEntryData&) override { m_Log += m_Name; return m_Succeeds; }
        // Without a scripted answer the path comes back unchanged, which the chain takes as no
        // answer.
        std::string ToAbsolute(const char* path) const override { return m_Absolute.empty() ? path : m_Absolute; }
        const char* Filename(FileEntryData&) override { return m_Filename; }
        OrlimGUID GetAssetGUID(FileEntryData&) override { return m_GUID; }

        const char* m_Name;
        std::string& m_Log;
        bool m_Has = false;
        bool m_IsDir = false;
        bool m_Succeeds = false;
        std::string m_Absolute;
        const char* m_Filename = nullptr;
        OrlimGUID m_GUID;
    };

    class HandlerChainTest : public FileSystemTest
    {
    protected:
        // Must stay above the links: members are built in this order, and both links keep a
        // reference to it.
        std::string m_Log;
        ScriptedLink m_A{ "A", m_Log };
        ScriptedLink m_B{ "B", m_Log };
    };
}

TEST_F(HandlerChainTest, LaterLinksAnswerFirst)
{
    HandlerChain chain;
    chain.First(&m_A).Then(&m_B);
    FileSystemEntry entry("/x", &chain);
    EXPECT_EQ(entry.m_Handler, &chain);

    m_A.m_Has = true;
    EXPECT_TRUE(chain.Exists(entry));
    // B is asked first and has nothing, so the chain goes on to A. In the next step B says yes and
    // A is never asked.
    EXPECT_EQ(m_Log, "BA");

    m_Log.clear();
    m_B.m_Has = true;
    EXPECT_TRUE(chain.Exists(entry));
    EXPECT_EQ(m_Log, "B");

    m_Log.clear();
    m_A.m_Has = m_B.m_Has = false;
    // Neither link succeeds, so both are tried before the chain reports failure.
    EXPECT_FALSE(chain.CreateAsDir(entry));
    EXPECT_EQ(m_Log, "BA");
    // An empty chain has nobody to ask and answers false.
    EXPECT_FALSE(HandlerChain().Exists(entry));
}

TEST_F(HandlerChainTest, StatusComesFromTheFirstLinkThatHasTheEntry)
{
    HandlerChain chain;
    chain.First(&m_A).Then(&m_B);
    FileSystemEntry entry("/x", &chain);
    m_A.m_Has = true;
    m_A.m_IsDir = true;
    m_B.m_IsDir = false;
    // B would say no, but it does not have the entry, so its answer is passed over for A's. Once B
    // has the entry, its no wins over A's yes.
    EXPECT_TRUE(chain.IsDir(entry));
    m_B.m_Has = true;
    EXPECT_FALSE(chain.IsDir(entry));
    m_A.m_Has = m_B.m_Has = false;
    EXPECT_FALSE(chain.IsDir(entry));
}

TEST_F(HandlerChainTest, FirstDifferingOrNonEmptyAnswers)
{
    HandlerChain chain;
    chain.First(&m_A).Then(&m_B);
    FileSystemEntry entry("/x", &chain);
    EXPECT_EQ(chain.ToAbsolute("p"), "p");
    m_A.m_Absolute = "/a/p";
    EXPECT_EQ(chain.ToAbsolute("p"), "/a/p");
    EXPECT_EQ(chain.Filename(entry), nullptr);
    m_A.m_Filename = "a-name";
    EXPECT_STREQ(chain.Filename(entry), "a-name");
    EXPECT_TRUE(chain.GetAssetGUID(entry) == OrlimGUID());
    // One element that differs from a default GUID is enough to make it count as an answer.
    m_A.m_GUID.data[2] = 7;
    EXPECT_EQ(chain.GetAssetGUID(entry).data[2], 7u);
}

TEST_F(HandlerChainTest, AnOpenedEntryReadsThroughTheLinkThatOpenedIt)
{
    WriteText(PathOf("f"), "chained");
    LocalFileSystemPosix disk;
    HandlerChain chain;
    chain.First(&disk);
    FileSystemEntry entry(PathOf("f").c_str(), &chain);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kReadPermission, 0));
    // The opened entry remembers the link, not the chain, so the read below goes straight to the
    // disk handler.
    EXPECT_EQ(accessor.Entry().m_AccessorHandler, &disk);
    char buffer[16];
    uint64_t count = 0;
    EXPECT_TRUE(accessor.Read(0, sizeof(buffer), buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "chained");

    // The chain itself holds no open file.
    EXPECT_FALSE(chain.Read(entry, 0, 1, buffer, &count));
    EXPECT_TRUE(chain.Close(entry));
    EXPECT_EQ(chain.Size(entry), 0u);
}

TEST_F(HandlerChainTest, EveryLinkAppendsToAListingAndLinksCanBeRemoved)
{
    MakeFolder("d");
    WriteText(PathOf("d/f"), "");
    LocalFileSystemPosix disk;
    HandlerChain chain;
    chain.First(&disk).Then(&m_A).Then(&disk);
    FileEntryInfoList list;
    void* cursor = nullptr;
    EXPECT_TRUE(chain.Enumerate(PathOf("d").c_str(), list, false, &cursor, 0));
    // One file gives three elements: disk is linked twice, and m_A inherits the real Enumerate, so
    // it lists the folder too. Duplicates are kept.
    EXPECT_EQ(list.size(), 3u);

    // Removes both places where disk was linked, leaving only m_A.
    chain.PopHandler(&disk);
    ASSERT_EQ(chain.Links().size(), 1u);
    EXPECT_EQ(chain.Links()[0], &m_A);
    EXPECT_STREQ(chain.Name(), "Chain");
    chain.ClearHandlers();
    EXPECT_FALSE(chain.Enumerate(PathOf("missing").c_str(), list, false, &cursor, 0));
}
