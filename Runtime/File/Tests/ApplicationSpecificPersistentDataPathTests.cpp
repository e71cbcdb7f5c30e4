/*
 * Checks how the persistent data and cache paths are built, from cleaning the names up to choosing
 * and creating the folders. The plain tests run tables of texts or swap in their own path sources;
 * the fixture tests work on real folders below a temporary root. Some pass all inputs by hand
 * through Inputs, while the last one goes through the process environment and so has to put TMPDIR
 * and HOME back afterwards.
 */
#include <cstdlib>
#include <fstream>
#include "Runtime/File/ApplicationSpecificPersistentDataPath.h"
#include "Runtime/Testing/TemporaryPersistentDataPath.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"

namespace
{
    TEST(ApplicationPathNamesTest, ConvertToLegalPathNameBrokenOverwritesTheCharacterAfter)
    {
        struct Case { const char* text; const char* expected; };
        // The expected texts follow from judging the characters as they were before any
        // overwriting. In "a/.." the slash turns the first dot into _, yet that dot still turns
        // the second one into _. An offender at the end has nothing after it, so "&" stays as it
        // is.
        const Case kCases[] = {
            {"A&B", "A&_"}, {"a.b.c", "a._._"}, {"My Game!", "My Game!"},
            {"Game: The Return", "Game:_The Return"}, {"&", "&"}, {"", ""},
            {"\xC3\xA9x", "\xC3__"}, // both bytes of a two-byte character offend
            {"..", "._"}, {"a/..", "a/__"},
        };
        for (const Case& c : kCases)
        {
            std::string text = c.text;
            ConvertToLegalPathNameBroken(text);
            EXPECT_EQ(text, c.expected) << c.text;
        }
    }

    TEST(ApplicationPathNamesTest, BundleIdentifierBecomesOneSafeFolderName)
    {
        struct Case { const char* identifier; const char* expected; };
        // Dots survive inside a longer name, because once the slashes are _ the whole text is a
        // single folder name. A name that is just "." or ".." would mean a folder already there or
        // its parent, so its dots are replaced too.
        const Case kCases[] = {
            {"com.maker.game", "com.maker.game"}, {"com.maker/../../x", "com.maker_.._.._x"},
            {"..", "__"}, {".", "_"}, {"a b", "a_b"}, {"", ""}, {"my-game_2", "my-game_2"},
        };
        for (const Case& c : kCases)
            EXPECT_EQ(MakeBundleIdentifierSafeForPath(c.identifier), c.expected) << c.identifier;
    }

    // A test's stand-in folder leaves the sources it found in place when it goes: the
    // player's folders are the player's again, not empty for the rest of the process.
    TEST(ApplicationPathSourcesTest, AStandInFolderGivesBackTheSourcesItFound)
    {
        // Static, so that the lambdas below can read it without capturing anything.
        static std::string base;
        char pattern[] = "/tmp/orlim-own-sources-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        ApplicationPathSources own{};
        own.dataFolder = [] { return base + "/Data"; };
        own.persistentDataBase = [] { return base; };
        own.temporaryCacheBase = [] { return base; };
        own.gameIdentity = [](std::string&, std::string&, std::string&) { return false; };
        own.applicationBundleIdentifier = [] { return std::string("org.orlim.own"); };
        const ApplicationPathSources* before = SetApplicationPathSources(&own);
        const std::string persistent = GetPersistentDataPathApplicationSpecific();
        // A search backwards from position 0 can match at the start alone, so 0 means the path
        // begins with base and npos that it does not.
        ASSERT_EQ(persistent.rfind(base, 0), 0u) << persistent;
        {
            TemporaryPersistentDataPath standIn;
            ASSERT_TRUE(standIn.IsReady());
            EXPECT_EQ(GetPersistentDataPathApplicationSpecific().rfind(base, 0), std::string::npos);
        }
        EXPECT_EQ(GetPersistentDataPathApplicationSpecific(), persistent);
        EXPECT_EQ(GetStreamingAssetsPath(), base + "/Data/StreamingAssets");
        EXPECT_EQ(SetApplicationPathSources(before), &own);
        std::error_code error;
        std::filesystem::remove_all(base, error);
    }

    class ApplicationPathsTest : public FileSystemTest
    {
    protected:
        ApplicationSpecificPathInputs Inputs()
        {
            ApplicationSpecificPathInputs inputs;
            inputs.home = PathOf("home");
            inputs.base = PathOf("home/Library/Application Support");
            inputs.names = "Maker/Game_";
            inputs.identifier = "com.maker.game";
            return inputs;
        }
        void Make(const std::string& relative) { ASSERT_TRUE(CreateDirectoryRecursive(PathOf(relative))) << relative; }
    };

    TEST_F(ApplicationPathsTest, PersistentPathIsCreatedUnderTheIdentifierOnAFreshSystem)
    {
        const std::string expected = PathOf("home/Library/Application Support/com.maker.game");
        EXPECT_EQ(BuildPersistentDataPath(Inputs()), expected);
        EXPECT_TRUE(OnDisk(expected));
        EXPECT_EQ(BuildPersistentDataPath(Inputs()), expected);
    }

    TEST_F(ApplicationPathsTest, OlderFoldersWinInTheirOrder)
    {
        // The folders are made from the weakest to the strongest and none is removed, so each new
        // one must win over those before it. The identifier folder under the base, used on a fresh
        // system, comes last of all.
        Make("home/Library/Application Support/Maker/Game_");
        EXPECT_EQ(BuildPersistentDataPath(Inputs()), PathOf("home/Library/Application Support/Maker/Game_"));
        Make("home/Library/Caches/com.maker.game");
        EXPECT_EQ(BuildPersistentDataPath(Inputs()), PathOf("home/Library/Caches/com.maker.game"));
        Make("home/Library/Caches/Maker/Game_");
        EXPECT_EQ(BuildPersistentDataPath(Inputs()), PathOf("home/Library/Caches/Maker/Game_"));

        ApplicationSpecificPathInputs noHome = Inputs();
        noHome.home.clear();
        EXPECT_EQ(BuildPersistentDataPath(noHome), PathOf("home/Library/Application Support/Maker/Game_")) << "caches are looked for under HOME only";
    }

    TEST_F(ApplicationPathsTest, NoBaseOrAFileInTheWayGivesTheEmptyText)
    {
        ApplicationSpecificPathInputs inputs = Inputs();
        inputs.base.clear();
        EXPECT_EQ(BuildPersistentDataPath(inputs), "");
        EXPECT_EQ(BuildTemporaryCachePath(inputs), "");

        Make("tmp");
        WriteText(PathOf("tmp/com.maker.game"), "a file");
        inputs.base = PathOf("tmp");
        EXPECT_EQ(BuildTemporaryCachePath(inputs), "");
        // With the file gone the same inputs succeed, which shows that the file alone caused the
        // empty result.
        std::remove(PathOf("tmp/com.maker.game").c_str());
        EXPECT_EQ(BuildTemporaryCachePath(inputs), PathOf("tmp/com.maker.game"));
    }

    TEST_F(ApplicationPathsTest, CacheAndPersistentPathsFollowTheEnvironment)
    {
        // A later setenv may invalidate the text getenv points to, so the value is copied first.
        // The pointer is then used just to tell a variable that was unset from one that was empty.
        const char* oldTmp = getenv("TMPDIR");
        const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
        unsetenv("TMPDIR");
        EXPECT_EQ(GetTemporaryCachePathApplicationSpecific(), "");
        setenv("TMPDIR", "", 1);
        EXPECT_EQ(GetTemporaryCachePathApplicationSpecific(), "");
        setenv("TMPDIR", PathOf("t").c_str(), 1);
        const std::string cache = GetTemporaryCachePathApplicationSpecific();
        EXPECT_EQ(cache.rfind(PathOf("t"), 0), 0u) << cache;
        EXPECT_TRUE(OnDisk(cache));
        if (oldTmp != nullptr)
            setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");

        const char* oldHome = getenv("HOME");
        const std::string savedHome = oldHome != nullptr ? oldHome : "";
        setenv("HOME", PathOf("h").c_str(), 1);
        const std::string persistent = GetPersistentDataPathApplicationSpecific();
        EXPECT_EQ(persistent.rfind(PathOf("h/Library/Application Support"), 0), 0u) << persistent;
        EXPECT_TRUE(OnDisk(persistent));
        setenv("HOME", savedHome.c_str(), 1);
    }

}
