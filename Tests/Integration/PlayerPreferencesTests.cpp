// Preferences of games played by one player program for one user: each game keeps its
// own, named after its maker and its name, and a game that had them under the program's
// name keeps them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/Testing/XvfbServer.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"

namespace fs = std::filesystem;

namespace
{
    const char* const kStoredWidthKey = "Screenmanager Resolution Width";
    const char* const kStoredScoreKey = "Score";

    struct PreferencesGame
    {
        const char* company;
        const char* product;
        fs::path folder;
    };

    // The stored integer, -1 when none: read with the player's own store.
    int64_t StoredPreference(const fs::path& file, const char* key)
    {
        UserDefaults::SetPreferencesPath(file.string());
        PreferenceValue value;
        const bool stored = UserDefaults::HasStoredValue(key) && UserDefaults::GetValue(key, value) && value.IsInteger();
        UserDefaults::SetPreferencesPath(std::string());
        return stored ? value.integer : -1;
    }

    void StorePreferences(const fs::path& file, const std::vector<std::pair<const char*, int>>& values)
    {
        fs::create_directories(file.parent_path());
        UserDefaults::SetPreferencesPath(file.string());
        for (const auto& value : values)
            UserDefaults::SetInteger(value.first, value.second);
        UserDefaults::Synchronize();
        UserDefaults::SetPreferencesPath(std::string());
    }

    class PlayerPreferences : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Games[0].folder = MakeTestPlayerFolder("OrlimPreferencesA");
            m_Games[1].folder = MakeTestPlayerFolder("OrlimPreferencesB");
            for (const PreferencesGame& game : m_Games)
            {
                GeneratedMainData content;
                content.companyName = game.company;
                content.productName = game.product;
                ASSERT_TRUE(WriteGeneratedDataFolder((game.folder / "Data").string(), content));
            }
        }
        void TearDown() override
        {
            for (const PreferencesGame& game : m_Games)
                fs::remove_all(game.folder);
        }
        fs::path Home() const { return m_Games[0].folder / "home"; }
        fs::path Preferences(const std::string& name) const { return Home() / "Library/Preferences" / (name + ".prefs"); }
        fs::path GameFile(const PreferencesGame& game) const { return Preferences(std::string(game.company) + "." + game.product); }

        // Plays the game in a window (off screen) for three frames, with these options.
        Result Play(const PreferencesGame& game, const std::vector<std::string>& options)
        {
            return RunPlayer(game.folder / "OrlimPlayer", options, nullptr,
                             { { "HOME", Home().string() }, { "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" }, { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" } });
        }
        std::vector<std::string> Window(int width) const
        {
            return { "-screen-fullscreen", "0", "-screen-width", std::to_string(width), "-screen-height", "300" };
        }

        PreferencesGame m_Games[2] = { { "MakerA", "GameA", {} }, { "MakerB", "GameB", {} } };
    };
}

// Two games on the same player program keep their own window size apart.
TEST_F(PlayerPreferences, TwoGamesOnOneProgramKeepTheirOwnPreferences)
{
    const Result first = Play(m_Games[0], Window(640));
    EXPECT_EQ(first.status, 0) << first.output;
    const Result second = Play(m_Games[1], Window(800));
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(StoredPreference(GameFile(m_Games[0]), kStoredWidthKey), 640);
    EXPECT_EQ(StoredPreference(GameFile(m_Games[1]), kStoredWidthKey), 800);

    const Result again = Play(m_Games[0], {});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(StoredPreference(GameFile(m_Games[0]), kStoredWidthKey), 640) << "the other game's size was taken";
}

// A file of the program's name, as earlier players kept, is read once by a game that has
// none of its own; a file of another game's name is never read.
TEST_F(PlayerPreferences, AFileOfTheProgramsNameIsReadOnceAndAnotherGamesNever)
{
    StorePreferences(Preferences("OrlimPlayer"), { { kStoredWidthKey, 700 },
                                                   { "Screenmanager Resolution Height", 300 },
                                                   { "Screenmanager Is Fullscreen mode", 0 },
                                                   { kStoredScoreKey, 5 } });
    StorePreferences(GameFile(m_Games[1]), { { kStoredWidthKey, 900 }, { kStoredScoreKey, 77 } });
    const Result first = Play(m_Games[0], {});
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(StoredPreference(GameFile(m_Games[0]), kStoredScoreKey), 5);
    EXPECT_EQ(StoredPreference(GameFile(m_Games[0]), kStoredWidthKey), 700);

    StorePreferences(Preferences("OrlimPlayer"), { { kStoredScoreKey, 9 } });
    const Result again = Play(m_Games[0], {});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(StoredPreference(GameFile(m_Games[0]), kStoredScoreKey), 5) << "the old file was read again";
    EXPECT_EQ(StoredPreference(GameFile(m_Games[1]), kStoredScoreKey), 77);
}

// Without a home folder nothing is kept between runs, and the player says so once.
TEST_F(PlayerPreferences, WithoutAHomeFolderThePlayerSaysPreferencesAreNotSaved)
{
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    unsetenv("HOME");
    const Result result = RunPlayer(m_Games[0].folder / "OrlimPlayer", Window(640), nullptr,
                                    { { "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" }, { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" } });
    if (!home.empty())
        setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string line = "Player preferences are not saved: HOME is not set";
    const size_t at = result.output.find(line);
    EXPECT_NE(at, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(line, at + 1), std::string::npos) << result.output;
}

// Screen options read strictly, in a window on a 640x480 desktop: a value that is not a number
// of the option's range is refused with one line naming the option and the value, and the
// game gets what it would without the option; a number past the display, however long, is
// cut to the display and stored so, as a width just past it (641) is. Any whole number other
// than 0 chooses full screen, as 1 does.
TEST_F(PlayerPreferences, ScreenOptionValuesAreReadStrictly)
{
    XvfbServer server;
    ASSERT_EQ(server.Start(640, 480), "");
    WindowManager manager;
    ASSERT_EQ(manager.Start(server.Display(), Home()), "");
    const char* const kFullscreenKey = "Screenmanager Is Fullscreen mode";
    const char* const kHeightKey = "Screenmanager Resolution Height";
    // Not refused: stored as the option with "storedAs" is.
    struct Case { std::vector<std::string> options; size_t option; const char* key; bool refused; const char* storedAs; };
    const Case kCases[] = {
        { { "-screen-fullscreen", "yes", "-screen-width", "320", "-screen-height", "240" }, 0, kFullscreenKey, true, nullptr },
        { { "-screen-fullscreen", "1.5", "-screen-width", "320", "-screen-height", "240" }, 0, kFullscreenKey, true, nullptr },
        { { "-screen-fullscreen", "2", "-screen-width", "320", "-screen-height", "240" }, 0, kFullscreenKey, false, "1" },
        { { "-screen-fullscreen", "-1", "-screen-width", "320", "-screen-height", "240" }, 0, kFullscreenKey, false, "1" },
        { { "-screen-fullscreen", "0", "-screen-width", "abc", "-screen-height", "240" }, 2, kStoredWidthKey, true, nullptr },
        { { "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "12x" }, 4, kHeightKey, true, nullptr },
        { { "-screen-fullscreen", "0", "-screen-width", "299", "-screen-height", "240" }, 2, kStoredWidthKey, true, nullptr },
        { { "-screen-fullscreen", "0", "-screen-width", "4294967896", "-screen-height", "240" }, 2, kStoredWidthKey, false, "641" },
        { { "-screen-fullscreen", "0", "-screen-width", "99999999999", "-screen-height", "240" }, 2, kStoredWidthKey, false, "641" },
    };
    const std::vector<std::pair<std::string, std::string>> environment = {
        { "HOME", Home().string() }, { "ORLIM_TEST_QUIT_AFTER_FRAMES", "3" }, { "DISPLAY", server.Display() }, { "WAYLAND_DISPLAY", "" } };
    auto play = [&](const std::vector<std::string>& options, const char* key, std::string& output) {
        fs::remove_all(Home() / "Library");
        const Result result = RunPlayer(m_Games[0].folder / "OrlimPlayer", options, nullptr, environment);
        EXPECT_EQ(result.status, 0) << result.output;
        output = result.output;
        return StoredPreference(GameFile(m_Games[0]), key);
    };
    for (const Case& c : kCases)
    {
        const std::string& name = c.options[c.option];
        const std::string& value = c.options[c.option + 1];
        SCOPED_TRACE(name + " " + value);
        std::string output, unused;
        const int64_t stored = play(c.options, c.key, output);
        size_t lines = 0;
        std::istringstream text(output);
        for (std::string line; std::getline(text, line);)
            lines += line.find(name) != std::string::npos && line.find("'" + value + "'") != std::string::npos ? 1 : 0;
        EXPECT_EQ(lines, c.refused ? 1u : 0u) << output;
        std::vector<std::string> expected = c.options;
        if (c.refused)
            expected.erase(expected.begin() + long(c.option), expected.begin() + long(c.option) + 2);
        else
            expected[c.option + 1] = c.storedAs;
        EXPECT_EQ(stored, play(expected, c.key, unused)) << output;
    }
}
