// The headline comparison: a game of N scripted movers (each Update adds the frame time
// to its x) and a director that fixes the frame time at 1/60 s, counts 600 frames, reports
// their time and quits, played by the real OrlimPlayer in batch mode; beside it, in the
// same run, the same scene in Godot 3's server build (library anchor: another engine's
// player, without a renderer, as batch mode has none). Prints frames per second of the
// 600 frames and the whole process's time for both, and the ratios (above 1: the player
// is faster). With a count, that many movers; without, 10^3, 10^4 and 10^5.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace fs = std::filesystem;

namespace
{
    const char* kGodot = "/usr/bin/godot3-server";
    const char* kReport = "HeadlineDirector: 600 frames in ";

    struct Played
    {
        bool reported = false;
        double framesPerSecond = 0.0;
        double processMs = 0.0;
        std::string output;
    };

    // Runs a program to its end with its output gathered, timing it from fork to reap.
    Played Play(const std::vector<std::string>& args, const std::string& workingFolder, const std::string& home)
    {
        Played played;
        int output[2];
        if (pipe(output) != 0)
            return played;
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        const pid_t child = fork();
        if (child == 0)
        {
            dup2(output[1], STDOUT_FILENO);
            dup2(output[1], STDERR_FILENO);
            close(output[0]);
            close(output[1]);
            if (chdir(workingFolder.c_str()) != 0)
                _exit(126);
            setenv("HOME", home.c_str(), 1);
            std::vector<char*> argv;
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(output[1]);
        char buffer[4096];
        for (;;)
        {
            const ssize_t got = read(output[0], buffer, sizeof(buffer));
            if (got <= 0)
                break;
            played.output.append(buffer, size_t(got));
        }
        close(output[0]);
        int status = 0;
        waitpid(child, &status, 0);
        played.processMs = NanosecondsPer(start, BenchmarkClock::now(), 1e6);
        const size_t at = played.output.find(kReport);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && at != std::string::npos)
        {
            const double seconds = atof(played.output.c_str() + at + strlen(kReport));
            played.reported = seconds > 0.0;
            played.framesPerSecond = played.reported ? 600.0 / seconds : 0.0;
        }
        return played;
    }

    VezeVezozazuv* AddScript(DataFolderWriter& writer, Orlim::GameObject& gameObject, MonoScript& script)
    {
        VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.AddComponent(0, gameObject, VezeVezozazuv::GetClassIDStatic()));
        if (behaviour != nullptr)
            GetScriptingSerializationHooks().setBehaviourScript(*behaviour, script.GetInstanceID());
        return behaviour;
    }

    MonoScript& CreateScript(DataFolderWriter& writer, const char* className)
    {
        MonoScript& script = *static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script.SetName(className);
        script.InitializeAndRegisterScript("", className, "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(0, script);
        return script;
    }

    // "Data" with the engine assembly and the test scripts; the first scene holds the director
    // and the movers, each a game object of its own.
    bool WritePlayerGame(const fs::path& game, int movers)
    {
        const fs::path data = game / "Data";
        fs::create_directories(data / "Managed");
        InitPathNamePersistentManager();
        InitializeEngineNoGraphics();
        bool written = false;
        {
            DataFolderWriter writer(data.string());
            writer.AddScene("Assets/Movers.scene");
            MonoManager& scripting = *static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
            scripting.SetAssemblyNames({ "OrlimEngine.dll", "", "Assembly-CSharp.dll" });
            writer.AddGlobalManager(scripting);
            MonoScript& director = CreateScript(writer, "HeadlineDirector");
            MonoScript& mover = CreateScript(writer, "HeadlineMover");
            bool made = AddScript(writer, writer.CreateGameObject(0, "Director"), director) != nullptr;
            for (int i = 0; i < movers && made; ++i)
                made = AddScript(writer, writer.CreateGameObject(0, "Mover"), mover) != nullptr;
            written = made && writer.Write();
        }
        CleanupEngine();
        CleanupPersistentManager();
        std::error_code error;
        fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", data / "Managed/OrlimEngine.dll", error);
        fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", data / "Managed/Assembly-CSharp.dll", error);
        // A hard link keeps the executable's own path, from which the player finds "Data".
        const fs::path player = fs::read_symlink("/proc/self/exe").parent_path() / "OrlimPlayer";
        fs::create_hard_link(player, game / "OrlimPlayer", error);
        if (error)
            fs::copy_file(player, game / "OrlimPlayer", error);
        return written && !error;
    }

    // The anchor's project with a scene of the same movers under the director.
    bool WriteGodotProject(const fs::path& project, int movers)
    {
        fs::create_directories(project);
        std::error_code error;
        for (const char* name : { "project.godot", "Mover.gd", "Director.gd" })
            fs::copy_file(fs::path(ORLIM_SOURCE_DIR) / "Benchmarks/Anchors/HeadlineGodot" / name, project / name, error);
        if (error)
            return false;
        std::ofstream scene(project / "main.tscn");
        scene << "[gd_scene load_steps=3 format=2]\n\n"
              << "[ext_resource path=\"res://Director.gd\" type=\"Script\" id=1]\n"
              << "[ext_resource path=\"res://Mover.gd\" type=\"Script\" id=2]\n\n"
              << "[node name=\"Director\" type=\"Node\"]\nscript = ExtResource( 1 )\n";
        for (int i = 0; i < movers; ++i)
            scene << "\n[node name=\"Mover" << i << "\" type=\"Spatial\" parent=\".\"]\nscript = ExtResource( 2 )\n";
        return bool(scene.flush());
    }

    void PrintRun(const char* who, const Played& played)
    {
        if (played.reported)
            printf("  %-26s %9.1f frames/s   process %9.1f ms\n", who, played.framesPerSecond, played.processMs);
        else
            printf("  %-26s did not report its frames; its output:\n%s\n", who, played.output.c_str());
    }
}

int main(int argc, char** argv)
{
    RuntimeInitialize();
    char pattern[] = "/tmp/orlim-headline-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path root = pattern;
    const bool anchor = access(kGodot, X_OK) == 0;
    if (!anchor)
        printf("the anchor (%s, Debian's godot3-server) is not installed: the player's figures only\n", kGodot);

    bool allReported = true;
    for (int movers : BenchmarkCounts(argc, argv))
    {
        const fs::path game = root / ("Player" + std::to_string(movers));
        const fs::path project = root / ("Godot" + std::to_string(movers));
        const std::string home = (root / "home").string();
        if (!WritePlayerGame(game, movers) || (anchor && !WriteGodotProject(project, movers)))
        {
            printf("could not write the games of %d movers\n", movers);
            return 1;
        }
        printf("%d scripted movers, 600 frames of 1/60 s\n", movers);
        // "-logfile" without a file: the log goes to the output, where the director's report is read.
        const Played player = Play({ (game / "OrlimPlayer").string(), "-batchmode", "-logfile" }, game.string(), home);
        PrintRun("OrlimPlayer -batchmode", player);
        allReported = allReported && player.reported;
        if (!anchor)
            continue;
        const Played godot = Play({ kGodot, "--path", project.string(), "--fixed-fps", "60" }, project.string(), home);
        PrintRun("godot3-server (anchor)", godot);
        if (player.reported && godot.reported)
            printf("  ratios: frames/s %.2f, whole process (speed) %.2f\n", player.framesPerSecond / godot.framesPerSecond,
                   godot.processMs / player.processMs);
    }
    fs::remove_all(root);
    RuntimeCleanup();
    return allReported ? 0 : 1;
}
