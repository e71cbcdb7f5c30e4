// A game's native plug-ins in the player: two named by the build settings' preloaded list
// and one a script reaches through its native import, all in the game's Plugins folder.
// Each plug-in writes every call that reaches it to one file (Fixtures/RecordingPlugin.c);
// the game's script asks the imported one for an answer and raises a render event.

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/ScriptedPlayer.h"

namespace
{
    namespace fs = std::filesystem;

    struct PluginGame
    {
        int status = -1;
        std::string output;
        std::string calls;

        // The lines the plug-in of this name wrote, in order.
        std::vector<std::string> CallsOf(const std::string& name) const
        {
            std::vector<std::string> lines;
            std::istringstream in(calls);
            for (std::string line; std::getline(in, line);)
                if (line.rfind(name + " ", 0) == 0)
                    lines.push_back(line.substr(name.size() + 1));
            return lines;
        }

        // The player's own lines that name the plug-in: the script's lines left out. A name is
        // its file's name, a quoted name or one a plug-in line gives; the same word in
        // ordinary text ("the first frame") is not.
        std::string PlayerLinesNaming(const std::string& name) const
        {
            const std::string file = "(lib)?" + name;
            const std::regex named("\\b" + file + "\\.so\\b|['\"]" + file + "['\"]|[Pp]lug-?in\\s+" + file + "\\b");
            std::string lines;
            std::istringstream in(output);
            for (std::string line; std::getline(in, line);)
                if (std::regex_search(line, named) && line.find("PluginEventIssuer") == std::string::npos)
                    lines += line + "\n";
            return lines;
        }

        // What a failure shows: the calls and the player's lines about plug-ins and the script.
        std::string Shown() const
        {
            std::string shown = calls;
            std::istringstream in(output);
            for (std::string line; std::getline(in, line);)
                if (line.find("lugin") != std::string::npos || line.find("library") != std::string::npos)
                    shown += line + "\n";
            return shown;
        }
    };

    PluginGame PlayPluginGame(const PlayerDeviceRow& row, const std::vector<std::string>& preloaded)
    {
        const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" /
                              (std::string("plugins-") + row.name + "-" + std::to_string(getpid()));
        GeneratedMainData content;
        content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
        content.scripts = {"PluginEventIssuer"};
        content.sceneObjects = 0;
        content.contentsFolder = root.string();
        content.graphicsAPIs = row.graphicsAPIs;
        for (std::string name : preloaded)
            content.preloadedPlugins.push_back(name == "{outside}" ? (root / "Data/outside").string() : name);
        const fs::path player = InstallScriptedPlayer(root, content, row.lagging ? "OrlimTestPlayer" : "OrlimPlayer");
        fs::create_directories(root / "Data/Plugins");
        for (const char* file : {"libfirst.so", "second.so", "libscripted.so", "libsqlite3.so"})
            fs::copy_file(fs::path(ORLIM_RECORDING_PLUGIN_DIR) / file, root / "Data/Plugins" / file);
        // Libraries beside the Plugins folder and in a folder of it that the search's own
        // candidates ("lib" + name + ".so") would reach from a name starting with "../".
        const fs::path outside = fs::path(ORLIM_RECORDING_PLUGIN_DIR) / "outside.so";
        fs::copy_file(outside, root / "Data/outside.so");
        fs::create_directories(root / "Data/Plugins/lib..");
        fs::copy_file(outside, root / "Data/Plugins/lib../hidden.so");
        // A folder a game could ship, named as the runtime's own imports might be aimed.
        fs::create_directories(root / "Data/Plugins/.game-plugin-import");
        for (const char* file : {"libscripted.so", "libsqlite3.so", "libfirst.so"})
            fs::copy_file(outside, root / "Data/Plugins/.game-plugin-import" / file);
        // A game's library named after the runtime's own helper, which the framework's imports keep.
        fs::copy_file(outside, root / "Data/Plugins/libMonoPosixHelper.so");
        // A library on the system's search path that an import of "sqlite3.dll" could reach.
        fs::create_directories(root / "system");
        fs::copy_file(outside, root / "system/libsqlite3.dll.so");
        std::vector<std::string> arguments = {"-screen-fullscreen", "0", "-screen-width", "160", "-screen-height", "120", "-logFile", "-"};
        const fs::path record = root / "calls.txt";
        std::vector<std::pair<std::string, std::string>> environment = {{"HOME", (root / "home").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                                                        {"ORLIM_RECORDING_PLUGIN_FILE", record.string()}, {"LD_LIBRARY_PATH", (root / "system").string()}};
        PlayOnRow(row, arguments, environment);
        // The script always asks for "../hidden", which the search refuses; the shipped player's
        // console line reads as an exception, the test build records it as a plain log line.
        const AllowLogged hiddenRefused(LogType_Exception, "PluginEventIssuer: no answer from ../hidden: DllNotFoundException");
        const Result result = RunPlayer(player, arguments, nullptr, environment);
        PluginGame game;
        game.status = result.status;
        game.output = result.output;
        std::ifstream in(record);
        game.calls.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        fs::remove_all(root);
        return game;
    }
}

TEST(NativePluginsPlayer, PreloadedAndImportedPluginsHearOfTheDeviceAndTheScriptsRenderEventOnEveryDevice)
{
    for (const PlayerDeviceRow& row : PlayerDeviceRows())
    {
        const PluginGame game = PlayPluginGame(row, {"first", "second"});
        const std::string where = std::string(row.name) + "\n" + game.Shown();
        EXPECT_EQ(game.status, 0) << where;
        ExpectPlayedOn(row, game.output);
        EXPECT_NE(game.output.find("PluginEventIssuer: the plug-in answered 15"), std::string::npos) << where;
        // The render event reaches the plug-ins on the rendering side: the render thread
        // of the threaded device, the main thread of a direct one.
        const bool threaded = game.output.find("creating device client; threaded=1") != std::string::npos;
        const std::string render = std::string("render 7 ") + (threaded ? "other" : "main");
        // Preloading calls every plug-in loaded so far after each name; the legacy device tells
        // them of its creation and its shutdown (the core device tells them nothing).
        const bool legacy = row.graphicsAPIs.empty();
        std::vector<std::string> first = {"device 4 0 null", "device 4 0 null"}, second = {"device 4 0 null"};
        std::vector<std::string> scripted;
        if (legacy)
        {
            first.push_back("device 0 0 null");
            second.push_back("device 0 0 null");
        }
        // Loaded while the device exists, the imported plug-in hears of it at once.
        scripted = {"device " + std::to_string(legacy ? 0 : 17) + " 0 null", "answer 5"};
        for (std::vector<std::string>* calls : {&first, &second, &scripted})
        {
            calls->push_back(render);
            if (legacy)
                calls->push_back("device 0 1 null");
        }
        EXPECT_EQ(game.CallsOf("first"), first) << where;
        EXPECT_EQ(game.CallsOf("second"), second) << where;
        EXPECT_EQ(game.CallsOf("scripted"), scripted) << where;
        // None of them offers audio effects, which is no fault: the player says nothing of them.
        for (const char* name : {"first", "second", "scripted"})
            EXPECT_EQ(game.PlayerLinesNaming(name), "") << name << "\n" << where;
    }
}

TEST(NativePluginsPlayer, TheGamesPluginAnswersAnImportOfANameTheSystemAlsoHas)
{
    // The system has a library of this name and the runtime's config maps the name to it;
    // the game's own library of that name in its Plugins folder is the one that answers.
    const PlayerDeviceRow& row = PlayerDeviceRows().front();
    const PluginGame game = PlayPluginGame(row, {});
    const std::string where = game.Shown();
    EXPECT_EQ(game.status, 0) << where;
    // Asked for as "sqlite3" and as "sqlite3.dll".
    struct Import { const char* shown; const char* call; };
    const Import kImports[] = {{"PluginEventIssuer: the game's sqlite3 answered 21", "answer 7"}, {"PluginEventIssuer: the game's sqlite3.dll answered 24", "answer 8"}};
    const std::vector<std::string> calls = game.CallsOf("sqlite3");
    for (const Import& import : kImports)
    {
        EXPECT_NE(game.output.find(import.shown), std::string::npos) << where;
        EXPECT_NE(std::find(calls.begin(), calls.end(), import.call), calls.end()) << import.call << "\n" << where;
    }
    // The game's file named after the runtime's helper does not take the framework's imports.
    EXPECT_NE(game.output.find("PluginEventIssuer: the framework's deflate gave back 8 bytes, the last 8"), std::string::npos) << where;
    EXPECT_TRUE(game.CallsOf("outside").empty()) << where;
}

TEST(NativePluginsPlayer, OnlyTheGamesPluginsFolderIsSearchedByTheNamesTheGameGives)
{
    // A preloaded name that is a path or leaves the folder loads nothing; the player plays on.
    // The script's import of "../hidden" is refused the same way.
    const PlayerDeviceRow& row = PlayerDeviceRows().front();
    const PluginGame game = PlayPluginGame(row, {"../Plugins/libfirst.so", "/tmp/second", "missing", "../outside", "{outside}"});
    const std::string where = game.Shown();
    EXPECT_EQ(game.status, 0) << where;
    EXPECT_TRUE(game.CallsOf("first").empty()) << where;
    EXPECT_TRUE(game.CallsOf("second").empty()) << where;
    EXPECT_TRUE(game.CallsOf("outside").empty()) << where;
    EXPECT_NE(game.output.find("PluginEventIssuer: no answer from ../hidden: DllNotFoundException"), std::string::npos) << where;
    EXPECT_NE(game.output.find("PluginEventIssuer: the plug-in answered 15"), std::string::npos) << where;
}
