/*
 * Runs the preference store against real files in a temporary folder made for one test at a time.
 * The store is reached through static calls, so the fixture points it at the test's path before
 * the body runs and away from it before the folder is deleted. Setting the same path again stands
 * in for a new run: pending changes are saved, then the file is read afresh. Later tests fork
 * child processes that share nothing with the parent but the files, so what they did is judged
 * from their exit status and what is left on disk.
 */
#include "PlatformLayer/Preferences/Preferences.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Runtime/Testing/LogCapture.h"

namespace
{
class PreferencesFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be a writable array, because mkdtemp replaces the X characters in place with the
        // name it picked.
        char pattern[] = "/tmp/PreferencesFileTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        // The two folders in this path do not exist yet, so a first save has to create them as
        // well as the file.
        m_Path = m_Folder + "/Library/Preferences/test.prefs";
        UserDefaults::SetPreferencesPath(m_Path);
    }
    void TearDown() override
    {
        // Comes before the deletion because leaving a path saves what is pending; the other way
        // round, that save could bring the folder back.
        UserDefaults::SetPreferencesPath(std::string());
        std::string command = "rm -rf '" + m_Folder + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    // What a new run of the player sees.
    void Restart() { UserDefaults::SetPreferencesPath(m_Path); }
    // Asks the file system and not the store, so it tells saved state from state held in memory.
    bool FileExists() const
    {
        struct stat status;
        return stat(m_Path.c_str(), &status) == 0;
    }
    void WriteFile(const std::string& content)
    {
        std::string folder = m_Folder + "/Library";
        // The result is ignored because the folder already exists when a test calls this more than
        // once.
        mkdir(folder.c_str(), 0700);
        folder += "/Preferences";
        mkdir(folder.c_str(), 0700);
        FILE* file = fopen(m_Path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(content.data(), 1, content.size(), file);
        fclose(file);
    }

    std::string m_Folder;
    std::string m_Path;
};
}

TEST_F(PreferencesFileTest, EveryKindOfValueSurvivesARestartExactly)
{
    // Tab and newline separate the fields and entries of the file, and backslash starts an escape,
    // so this key survives only if such characters are escaped on saving and restored on loading.
    const std::string kAwkwardKey = "a\tkey\nwith\\escapes\r and \xC3\xA9";
    UserDefaults::SetInteger("min", INT64_MIN);
    UserDefaults::SetInteger("max", INT64_MAX);
    UserDefaults::SetFloat("float", 0.1f);
    UserDefaults::SetFloat("negative zero", -0.0f);
    UserDefaults::SetBool("flag", true);
    UserDefaults::SetString(kAwkwardKey, "line 1\nline 2\t\\ \xE2\x82\xAC");
    UserDefaults::SetString("empty", "");
    PreferenceValue data;
    data.kind = PreferenceValue::kData;
    // The length is given because the first byte is zero; without it the string would end there
    // and be empty.
    data.bytes = std::string("\x00\x01\xFF", 3);
    UserDefaults::SetValue("data", data);
    ASSERT_TRUE(UserDefaults::Synchronize());
    Restart();

    PreferenceValue value;
    ASSERT_TRUE(UserDefaults::GetValue("min", value));
    EXPECT_EQ(value.typeCode, 'q');
    EXPECT_EQ(value.integer, INT64_MIN);
    ASSERT_TRUE(UserDefaults::GetValue("max", value));
    EXPECT_EQ(value.integer, INT64_MAX);
    ASSERT_TRUE(UserDefaults::GetValue("float", value));
    EXPECT_EQ(value.typeCode, 'f');
    // 0.1 has no exact binary form, so an exact match shows that the stored form lost no float
    // precision.
    EXPECT_EQ((float)value.real, 0.1f);
    ASSERT_TRUE(UserDefaults::GetValue("negative zero", value));
    // -0.0 compares equal to 0.0, so only the sign bit can show that the sign was kept.
    EXPECT_TRUE(std::signbit(value.real));
    ASSERT_TRUE(UserDefaults::GetValue("flag", value));
    EXPECT_EQ(value.typeCode, 'c');
    EXPECT_EQ(value.integer, 1);
    ASSERT_TRUE(UserDefaults::GetValue(kAwkwardKey, value));
    EXPECT_EQ(value.kind, PreferenceValue::kString);
    EXPECT_EQ(value.bytes, "line 1\nline 2\t\\ \xE2\x82\xAC");
    // Success with empty bytes sets a stored empty string apart from a missing key. The variable
    // still holds the previous string, so the lookup has to overwrite it.
    ASSERT_TRUE(UserDefaults::GetValue("empty", value));
    EXPECT_EQ(value.bytes, "");
    ASSERT_TRUE(UserDefaults::GetValue("data", value));
    EXPECT_EQ(value.kind, PreferenceValue::kData);
    EXPECT_EQ(value.bytes, data.bytes);
    EXPECT_EQ(UserDefaults::GetKeys().size(), 8u);
}

TEST_F(PreferencesFileTest, ChangesReachTheDiskWhenSaved)
{
    UserDefaults::SetInteger("a", 1);
    EXPECT_FALSE(FileExists());
    ASSERT_TRUE(UserDefaults::Synchronize());
    EXPECT_TRUE(FileExists());
    struct stat status;
    ASSERT_EQ(stat(m_Path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "preferences are the user's own";

    // "a" is already in the saved file, so it would come back after the restart if the removal
    // were not saved too.
    UserDefaults::RemoveKey("a");
    UserDefaults::SetInteger("b", 2);
    // Leaving the file (as the process does at exit) saves what is pending.
    Restart();
    PreferenceValue value;
    EXPECT_FALSE(UserDefaults::GetValue("a", value));
    EXPECT_TRUE(UserDefaults::GetValue("b", value));
}

TEST_F(PreferencesFileTest, UnreadableOrCorruptFilesGiveEmptyPreferencesAndAMessage)
{
    struct Case { const char* content; const char* reason; };
    const Case kCases[] = {
        { "", "not a preferences file" },
        { "\x89PNG\r\n\x1a\n binary", "not a preferences file" },
        { "OrlimPreferences 1\nq\tok\t5\nq\tbad\tfive\n", "bad entry on line 3" },
        { "OrlimPreferences 1\nq\tok\t5\n@\tescape\tbad \\x\n", "bad entry on line 3" },
        { "OrlimPreferences 1\nz\tkind\t1\n", "bad entry on line 2" },
        { "OrlimPreferences 1\nq\tnokey\n", "bad entry on line 2" },
        { "OrlimPreferences 1\n#\tdata\tabc\n", "bad entry on line 2" },
        { "OrlimPreferences 1\nq\tbig\t99999999999999999999\n", "bad entry on line 2" },
        { "OrlimPreferences 1\nq\tcut\t5", "the file is cut short" },
    };
    for (const Case& c : kCases)
    {
        // Nothing may be pending in the store here, or the restart would save over this content
        // before reading it.
        WriteFile(c.content);
        TestLogCapture log;
        Restart();
        // Holds also where a good entry comes before the bad one: "ok" is dropped with the rest,
        // so a damaged file is never half loaded.
        EXPECT_TRUE(UserDefaults::GetKeys().empty()) << c.reason;
        ASSERT_EQ(log.Messages().size(), 1u) << c.reason;
        EXPECT_EQ(log.Messages()[0], "Player preferences could not be read from '" + m_Path + "' (" + c.reason +
                                         "); starting with empty preferences.");
    }

    // The next save replaces the damaged file with a sound one.
    UserDefaults::SetInteger("fresh", 3);
    ASSERT_TRUE(UserDefaults::Synchronize());
    Restart();
    PreferenceValue value;
    EXPECT_TRUE(UserDefaults::GetValue("fresh", value));
}

TEST_F(PreferencesFileTest, AFolderInPlaceOfTheFileIsReportedNotFatal)
{
    ExpectLogged provoked1(LogType_Error, "Player preferences could not be saved to '");
    std::string folder = m_Folder + "/Library";
    mkdir(folder.c_str(), 0700);
    mkdir((folder + "/Preferences").c_str(), 0700);
    // A folder at the file's own path can neither be read as a file nor replaced by one, so both
    // loading and saving fail.
    mkdir(m_Path.c_str(), 0700);
    TestLogCapture log;
    Restart();
    EXPECT_TRUE(UserDefaults::GetKeys().empty());
    UserDefaults::SetInteger("a", 1);
    EXPECT_FALSE(UserDefaults::Synchronize());
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_NE(log.Messages()[0].find("could not be read"), std::string::npos);
    EXPECT_NE(log.Messages()[1].find("could not be saved"), std::string::npos);
    PreferenceValue value;
    EXPECT_TRUE(UserDefaults::GetValue("a", value)) << "values stay usable in memory";
    // "a" is still unsaved, so leaving the path may try the save and fail again. Doing it here
    // keeps that inside the lifetime of the two log objects; TearDown runs after they are gone.
    UserDefaults::SetPreferencesPath(std::string());
}

TEST_F(PreferencesFileTest, ANewStoreStartsEmptyWithoutAMessage)
{
    TestLogCapture log;
    EXPECT_TRUE(UserDefaults::GetKeys().empty());
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_TRUE(UserDefaults::Synchronize());
    EXPECT_FALSE(FileExists()) << "nothing changed, nothing written";
}

TEST_F(PreferencesFileTest, ManyThreadsSetAndGetTheirOwnKeys)
{
    std::vector<std::thread> threads;
    std::atomic<int> mismatches(0);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([t, &mismatches] {
            for (int i = 0; i < 2000; ++i)
            {
                // The thread number keeps the key sets apart, so a thread must read back exactly
                // what it just wrote. The remainder makes it reuse 50 keys, overwriting as well as
                // adding.
                std::string key = "thread " + std::to_string(t) + " key " + std::to_string(i % 50);
                UserDefaults::SetInteger(key, i);
                PreferenceValue value;
                if (!UserDefaults::GetValue(key, value) || value.integer != i)
                    ++mismatches;
                // Saves at 0, 500, 1000 and 1500, while other threads may be changing values.
                if (i % 500 == 0)
                    UserDefaults::Synchronize();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    ASSERT_TRUE(UserDefaults::Synchronize());
    Restart();
    // 4 threads with 50 keys each.
    EXPECT_EQ(UserDefaults::GetKeys().size(), 200u);
}

// Two players saving the same preferences at once: the file is always the whole of one
// of them, and no temporary file is left behind.
TEST_F(PreferencesFileTest, TwoPlayersSavingAtOnceNeverInterleave)
{
    UserDefaults::SetInteger("first", 0);
    ASSERT_TRUE(UserDefaults::Synchronize());
    const int kKeys = 300;
    const int kRounds = 40;
    pid_t players[2];
    for (int player = 0; player < 2; ++player)
    {
        players[player] = fork();
        ASSERT_GE(players[player], 0);
        if (players[player] != 0)
            continue;
        // 300 values of 1500 bytes make a file of about 450 KB, so that writing takes long enough
        // for the two saves to overlap. One child writes only 'a', the other only 'b'.
        const std::string mark(1500, char('a' + player));
        for (int key = 0; key < kKeys; ++key)
            UserDefaults::SetString("key" + std::to_string(key), mark);
        bool saved = true;
        for (int round = 0; round < kRounds; ++round)
        {
            // A save with no change writes nothing, so a new value is needed to make each round
            // write the file.
            UserDefaults::SetInteger("round", round);
            saved &= UserDefaults::Synchronize();
        }
        // Ends the child at once. Returning would run TearDown in the child and delete the folder
        // that the parent and the other child still use.
        _exit(saved ? 0 : 1);
    }
    for (pid_t player : players)
    {
        int status = 0;
        ASSERT_EQ(waitpid(player, &status, 0), player);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }

    TestLogCapture log;
    Restart();
    PreferenceValue value;
    ASSERT_TRUE(UserDefaults::GetValue("key0", value));
    ASSERT_EQ(value.bytes.size(), 1500u);
    // Either child may have saved last; what matters is that all 300 values carry the same letter.
    const char writer = value.bytes[0];
    int fromWriter = 0;
    for (int key = 0; key < kKeys; ++key)
        if (UserDefaults::GetValue("key" + std::to_string(key), value) && value.bytes == std::string(1500, writer))
            ++fromWriter;
    EXPECT_EQ(fromWriter, kKeys);
    EXPECT_EQ(log.Messages(), std::vector<std::string>());

    const std::string folder = m_Path.substr(0, m_Path.rfind('/'));
    DIR* directory = opendir(folder.c_str());
    ASSERT_NE(directory, nullptr);
    int files = 0;
    while (dirent* entry = readdir(directory))
        files += entry->d_name[0] != '.';
    closedir(directory);
    EXPECT_EQ(files, 1) << "only the preferences file";
}

// An application domain's store is found again in whichever home folder is current, and
// is left to the end of the process (no DiscardCachedValues), as the player leaves it.
TEST_F(PreferencesFileTest, AnApplicationDomainFollowsTheHomeFolder)
{
    const char* saved = getenv("HOME");
    // Copied because setenv may invalidate the text getenv returned; afterwards the pointer is
    // only tested for null, to tell an unset HOME from an empty one.
    const std::string savedHome = saved != nullptr ? saved : "";
    const std::string otherHome = m_Folder + "/other";
    ASSERT_EQ(mkdir(otherHome.c_str(), 0700), 0);
    setenv("HOME", m_Folder.c_str(), 1);
    PreferenceValue value;
    value.kind = PreferenceValue::kString;
    value.bytes = "kept";
    AppPreferences::SetAppValue("domain.test", "key", value);
    EXPECT_TRUE(AppPreferences::AppSynchronize("domain.test"));
    struct stat status;
    EXPECT_EQ(stat((m_Folder + "/Library/Preferences/domain.test.prefs").c_str(), &status), 0);

    // The domain was already used under the first home, so this lookup fails only if the store is
    // chosen by the HOME of the moment.
    setenv("HOME", otherHome.c_str(), 1);
    PreferenceValue read;
    EXPECT_FALSE(AppPreferences::CopyAppValue("domain.test", "key", read)) << "another home, other preferences";
    setenv("HOME", m_Folder.c_str(), 1);
    ASSERT_TRUE(AppPreferences::CopyAppValue("domain.test", "key", read));
    EXPECT_EQ(read.kind, PreferenceValue::kString);
    EXPECT_EQ(read.bytes, "kept");
    if (saved != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

namespace
{
// Counts names made of the file's own name, a dot and anything more: "test.prefs.x" counts,
// "test.prefs" does not. Returns -1 if the folder cannot be opened, so that 0 always means none
// were found.
int CountTemporaries(const std::string& path)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string prefix = path.substr(path.rfind('/') + 1) + ".";
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return -1;
    int count = 0;
    while (dirent* entry = readdir(directory))
        count += std::string(entry->d_name).compare(0, prefix.size(), prefix) == 0;
    closedir(directory);
    return count;
}
}

// A player killed while it saves leaves its temporary behind; the next run's start and
// its saves remove it, so kills never pile files up, and the preferences stay whole.
TEST_F(PreferencesFileTest, TemporariesOfKilledSavesAreRemovedByTheNextRun)
{
    const int kKeys = 270;
    const std::string mark(1500, 'k');
    for (int key = 0; key < kKeys; ++key)
        UserDefaults::SetString("key" + std::to_string(key), mark);
    ASSERT_TRUE(UserDefaults::Synchronize());

    srand(1234);
    int killedMidSave = 0;
    for (int kill = 0; kill < 20; ++kill)
    {
        pid_t player = fork();
        ASSERT_GE(player, 0);
        if (player == 0)
        {
            Restart();
            // Has no end of its own; the child saves until the parent kills it.
            for (int round = 0;; ++round)
            {
                UserDefaults::SetInteger("round", round);
                UserDefaults::Synchronize();
            }
        }
        // Waits 20 to just under 50 milliseconds, so the kills land at varying points of loading
        // and saving.
        usleep(static_cast<useconds_t>(20000 + rand() % 30000));
        // The loop variable hides the function of the same name, hence the leading colons.
        ASSERT_EQ(::kill(player, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(player, &status, 0), player);
        ASSERT_TRUE(WIFSIGNALED(status));
        const int left = CountTemporaries(m_Path);
        killedMidSave += left > 0;
        // A run's start clears what earlier kills left, so only the temporary of the save just cut
        // off can remain.
        EXPECT_LE(left, 1) << "after kill " << kill << ": the killed run's start kept earlier runs' temporaries";
    }
    EXPECT_GT(killedMidSave, 0) << "no kill landed inside a save: the test shows nothing";

    TestLogCapture log;
    Restart();
    PreferenceValue value;
    ASSERT_TRUE(UserDefaults::GetValue("key0", value));
    EXPECT_EQ(value.bytes, mark);
    // The 270 keys saved before the first fork, plus "round" from the children.
    EXPECT_EQ(UserDefaults::GetKeys().size(), static_cast<size_t>(kKeys + 1));
    EXPECT_EQ(CountTemporaries(m_Path), 0) << "the start removes what killed saves left";
    EXPECT_EQ(log.Messages(), std::vector<std::string>());
}

// A temporary another player is writing right now is not stale: its save still lands.
TEST_F(PreferencesFileTest, AStartBesideASaveInProgressLeavesItsTemporary)
{
    UserDefaults::SetInteger("first", 1);
    ASSERT_TRUE(UserDefaults::Synchronize());
    pid_t player = fork();
    ASSERT_GE(player, 0);
    if (player == 0)
    {
        Restart();
        bool saved = true;
        for (int round = 0; round < 300; ++round)
        {
            UserDefaults::SetInteger("round", round);
            saved &= UserDefaults::Synchronize();
        }
        _exit(saved ? 0 : 1);
    }
    bool swept = true;
    for (int start = 0; start < 300; ++start)
    {
        // Looks for stale temporaries while the child may be in the middle of a save. Taking a
        // live one would make that save fail, which the child reports through its exit status.
        Restart();
        PreferenceValue value;
        swept &= UserDefaults::GetValue("first", value);
    }
    int status = 0;
    // The child must have ended before the count below, or a save in progress could still own a
    // temporary.
    ASSERT_EQ(waitpid(player, &status, 0), player);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed: a start removed its temporary";
    EXPECT_TRUE(swept);
    EXPECT_EQ(CountTemporaries(m_Path), 0);
}
