// The sample game with one of its files swapped for another of its files, emptied, or
// turned into something that cannot be read. Each damage is named in the log with the
// file it is in and its cause, and the player neither crashes nor starts the game over.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Testing/ExpectedLog.h"
#include "Tests/Integration/PlayerProcess.h"

namespace fs = std::filesystem;

namespace
{
    enum class Damage { kEmptied, kCopyOf, kDirectory, kLinkToItself };

    struct Case
    {
        const char* file;  // under the game's folder
        Damage damage;
        const char* source; // the game's own file copied in its place, for kCopyOf
        std::string expected;
    };

    std::vector<Case> Cases()
    {
        const std::string isDirectory = strerror(EISDIR);
        const std::string loop = strerror(ELOOP);
        return {
            { "Data/mainData", Damage::kEmptied, nullptr, "Data/mainData' is empty." },
            { "Data/sharedassets0.assets", Damage::kEmptied, nullptr, "Data/sharedassets0.assets' is empty." },
            // A scene's script assets replaced by a scene: the references find no script there.
            { "Data/sharedassets0.assets", Damage::kCopyOf, "Data/level1", "Data/sharedassets0.assets' holds no MonoScript with local identifier " },
            { "Data/Managed/Assembly-CSharp.dll", Damage::kDirectory, nullptr, "Data/Managed/Assembly-CSharp.dll' could not be read: " + isDirectory + "." },
            { "Data/Managed/Assembly-CSharp.dll", Damage::kLinkToItself, nullptr, "Data/Managed/Assembly-CSharp.dll' could not be read: " + loop + "." },
            { "Resources/orlim default resources", Damage::kEmptied, nullptr, "Resources/orlim default resources' is empty." },
            { "Resources/orlim default resources", Damage::kCopyOf, "Data/level0", "Resources/orlim default resources' holds no " },
            // The boot scene loads the playing scene: with the main data file in its place the
            // game would boot again and again.
            { "Data/level0", Damage::kCopyOf, "Data/mainData", "Data/level0' holds the global game managers of a main data file: it is not a scene." },
        };
    }
}

TEST(DamagedSampleGame, EachSwappedEmptiedOrUnreadableFileIsNamedWithItsCause)
{
    char pattern[] = "/tmp/orlim-damaged-sample-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "home");
    const std::vector<Case> cases = Cases();
    std::vector<fs::path> games;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        games.push_back(root / ("game" + std::to_string(i)));
        fs::copy(ORLIM_SAMPLE_GAME_DIR, games.back(), fs::copy_options::recursive);
        const fs::path target = games.back() / cases[i].file;
        fs::remove(target);
        switch (cases[i].damage)
        {
            case Damage::kEmptied:
                std::ofstream(target, std::ios::binary | std::ios::trunc).close();
                break;
            case Damage::kCopyOf:
                fs::copy_file(games.back() / cases[i].source, target);
                break;
            case Damage::kDirectory:
                fs::create_directory(target);
                break;
            case Damage::kLinkToItself:
                fs::create_symlink(target.filename(), target);
                break;
        }
    }
    const std::vector<std::pair<std::string, std::string>> environment = {
        { "HOME", (root / "home").string() },
        { "ASAN_OPTIONS", "exitcode=86:detect_leaks=0" },
        { "UBSAN_OPTIONS", "halt_on_error=1:exitcode=87" },
    };
    // Damaged built-in resources hold no error shader: the player says so unless the run
    // ended at the damage's own line first.
    AllowLogged noErrorShader(LogType_Error, "The resource Internal-ErrorShader.shader could not be loaded from the resource file!");
    // The run ends at the line that names the damage; one that never says it is ended after a minute.
    std::vector<Result> results(cases.size());
    std::atomic<size_t> next(0);
    std::vector<std::thread> runners;
    for (int i = 0; i < 4; ++i)
    {
        runners.emplace_back([&] {
            for (size_t index = next++; index < cases.size(); index = next++)
                results[index] = RunPlayer(games[index] / "OrlimPlayer", { "-batchmode" }, cases[index].expected.c_str(), environment);
        });
    }
    for (std::thread& runner : runners)
        runner.join();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        const std::string what = std::string(c.file) + (c.source != nullptr ? std::string(" replaced by ") + c.source : std::string());
        const Result& result = results[i];
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << what << "\n" << result.output.substr(0, 6000);
        EXPECT_TRUE(result.status == 0 || result.status == 1 || result.status == -SIGKILL) << what << ": status " << result.status;
        EXPECT_EQ(result.output.find("runtime error:"), std::string::npos) << what;
        EXPECT_EQ(result.output.find("Sanitizer"), std::string::npos) << what;
        // Nothing the damage did starts the game over.
        size_t boots = 0;
        for (size_t at = result.output.find("Sample boot:"); at != std::string::npos; at = result.output.find("Sample boot:", at + 1))
            ++boots;
        EXPECT_LE(boots, 1u) << what;
    }
    fs::remove_all(root);
}
