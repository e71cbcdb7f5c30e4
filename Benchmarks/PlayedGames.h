#pragma once

// Shared by the benchmarks that play a written game in the real player beside another
// engine playing the same scene: the run of a program to its end, timed from fork to reap
// and by the processor time of the whole process (every thread, user and system), with the
// frames its director reported; the scripts of a written scene; the player and the
// assemblies put beside a data folder.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

// What both sides' directors print once they counted their frames; a director that checks
// its movers follows it with ", %d movers moved".
inline const char* const kDirectorReport = "HeadlineDirector: 600 frames in ";
inline const char* const kMoversReport = " s, ";

struct PlayedGame
{
    bool reported = false;
    double framesPerSecond = 0.0;
    double processMs = 0.0;
    double processorMs = 0.0;
    // Movers the director found where their Updates take them; -1 when it does not say.
    int moved = -1;
    std::string output;
};

// Starts the program with its output and errors into a pipe whose reading end goes to
// output, in the folder ("" keeps this one), with the variables set ("" unsets one); -1
// when it could not.
inline pid_t StartWithOutput(const std::vector<std::string>& args, const std::string& workingFolder,
                             const std::vector<std::pair<std::string, std::string>>& environment, int& output)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        close(ends[0]);
        close(ends[1]);
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0)
            _exit(126);
        for (const std::pair<std::string, std::string>& variable : environment)
            if (variable.second.empty())
                unsetenv(variable.first.c_str());
            else
                setenv(variable.first.c_str(), variable.second.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(ends[1]);
    output = ends[0];
    return child;
}

// Runs a program to its end with its output gathered, in the folder, with the variables
// set ("" unsets one).
inline PlayedGame PlayGame(const std::vector<std::string>& args, const std::string& workingFolder,
                           const std::vector<std::pair<std::string, std::string>>& environment)
{
    PlayedGame played;
    int output = -1;
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    const pid_t child = StartWithOutput(args, workingFolder, environment, output);
    if (child < 0)
        return played;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = read(output, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        played.output.append(buffer, size_t(got));
    }
    close(output);
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    played.processMs = NanosecondsPer(start, BenchmarkClock::now(), 1e6);
    played.processorMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
    const size_t at = played.output.find(kDirectorReport);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && at != std::string::npos)
    {
        char* end = nullptr;
        const double seconds = strtod(played.output.c_str() + at + strlen(kDirectorReport), &end);
        played.reported = seconds > 0.0;
        played.framesPerSecond = played.reported ? 600.0 / seconds : 0.0;
        if (strncmp(end, kMoversReport, strlen(kMoversReport)) == 0)
            played.moved = atoi(end + strlen(kMoversReport));
    }
    return played;
}

// A program's run timed around the first line of its output that holds a text: from fork
// to the line, and from the line to the reaped end. Both negative when the line never came
// or the program did not end with status 0.
struct TimedLine
{
    double toLine = -1.0;
    double afterLine = -1.0;
};

inline TimedLine TimeLine(const std::vector<std::string>& args, const std::string& home, const char* line)
{
    TimedLine timed;
    int output = -1;
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    const pid_t child = StartWithOutput(args, "", { { "HOME", home } }, output);
    if (child < 0)
        return timed;
    std::string text;
    BenchmarkClock::time_point seen;
    bool lineSeen = false;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(output, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (!lineSeen && text.find(line) != std::string::npos)
        {
            seen = BenchmarkClock::now();
            lineSeen = true;
        }
    }
    close(output);
    int status = 0;
    waitpid(child, &status, 0);
    const BenchmarkClock::time_point end = BenchmarkClock::now();
    if (!lineSeen || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        fprintf(stderr, "%s failed (status %d):\n%s\n", args[0].c_str(), status, text.c_str());
        return timed;
    }
    timed.toLine = NanosecondsPer(start, seen, 1e6);
    timed.afterLine = NanosecondsPer(seen, end, 1e6);
    return timed;
}

// A frame rate is only worth its scene: a run whose log holds errors says so with the first.
inline void PrintPlayedGame(const char* who, const PlayedGame& played)
{
    if (played.reported)
        printf("  %-30s %9.1f frames/s   process %9.1f ms   processor %9.1f ms\n", who, played.framesPerSecond, played.processMs, played.processorMs);
    else
        printf("  %-30s did not report its frames; its output:\n%s\n", who, played.output.c_str());
    int errors = 0;
    std::string first;
    for (size_t at = 0; at < played.output.size();)
    {
        size_t end = played.output.find('\n', at);
        end = end == std::string::npos ? played.output.size() : end;
        const std::string line = played.output.substr(at, end - at);
        // The driver's extension list names error extensions: it is no error (the legacy
        // device lists them on its "Extensions:" line, the core device one a line).
        const bool extensions = line.find("Extensions:") != std::string::npos || line.rfind("  GL_", 0) == 0;
        if (line.find("rror") != std::string::npos && !extensions && errors++ == 0)
            first = line;
        at = end + 1;
    }
    if (played.reported && errors > 0)
        printf("    its log holds %d error lines, the first: %s\n", errors, first.c_str());
    fflush(stdout);
}

inline VezeVezozazuv* AddGameScript(DataFolderWriter& writer, Orlim::GameObject& gameObject, MonoScript& script)
{
    VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.AddComponent(0, gameObject, VezeVezozazuv::GetClassIDStatic()));
    if (behaviour != nullptr)
        GetScriptingSerializationHooks().setBehaviourScript(*behaviour, script.GetInstanceID());
    return behaviour;
}

inline MonoScript& CreateGameScript(DataFolderWriter& writer, const char* className)
{
    MonoScript& script = *static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
    script.SetName(className);
    script.InitializeAndRegisterScript("", className, "", "Assembly-CSharp.dll", false);
    writer.AddSharedAsset(0, script);
    return script;
}

// The engine assembly and the test scripts into "<game>/Data/Managed", and the player built
// beside this program as "<game>/OrlimPlayer".
inline bool PutPlayerBeside(const std::filesystem::path& game)
{
    namespace fs = std::filesystem;
    const fs::path data = game / "Data";
    std::error_code error;
    fs::create_directories(data / "Managed", error);
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", data / "Managed/OrlimEngine.dll", error);
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", data / "Managed/Assembly-CSharp.dll", error);
    // A hard link keeps the executable's own path, from which the player finds "Data".
    const fs::path player = fs::read_symlink("/proc/self/exe").parent_path() / "OrlimPlayer";
    fs::create_hard_link(player, game / "OrlimPlayer", error);
    if (error)
        fs::copy_file(player, game / "OrlimPlayer", error);
    return !error;
}

// "<game>/Data" of one scene with the scripting manager over the test scripts and the director
// (HeadlineDirector) on a game object of its own; fill adds the rest of the scene and says
// whether it could. The built-in resources, the player and the assemblies go beside it.
template<class Fill>
bool WriteDirectedGame(const std::filesystem::path& game, const char* scenePath, Fill fill)
{
    const std::filesystem::path data = game / "Data";
    std::filesystem::create_directories(data / "Managed");
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    bool written = false;
    {
        DataFolderWriter writer(data.string());
        // Never the launch dialog: the game starts at once.
        writer.GetPlayerSettings().displayResolutionDialog = 2;
        // Plays whoever holds the focus: on a server without a window manager a window that
        // takes it (the anchor's, a peer's) never gives it back, and a paused game measures nothing.
        writer.GetPlayerSettings().runInBackground = true;
        writer.AddScene(scenePath);
        MonoManager& scripting = *static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
        scripting.SetAssemblyNames({ "OrlimEngine.dll", "", "Assembly-CSharp.dll" });
        writer.AddGlobalManager(scripting);
        const bool directed = AddGameScript(writer, writer.CreateGameObject(0, "Director"), CreateGameScript(writer, "HeadlineDirector")) != nullptr;
        written = directed && fill(writer) && writer.Write();
    }
    // The player finds the engine's built-in resources in the folder that holds "Data", as a game ships them.
    written = written && WriteBuiltinResources(game.string());
    CleanupEngine();
    CleanupPersistentManager();
    return written && PutPlayerBeside(game);
}

// Copies the anchor's files from Benchmarks/Anchors/<folder> into the project.
inline bool CopyAnchorFiles(const std::filesystem::path& project, const std::vector<std::pair<const char*, const char*>>& files)
{
    std::error_code error;
    std::filesystem::create_directories(project, error);
    for (const std::pair<const char*, const char*>& file : files)
        if (!error)
            std::filesystem::copy_file(std::filesystem::path(ORLIM_SOURCE_DIR) / "Benchmarks/Anchors" / file.first / file.second,
                                       project / file.second, error);
    return !error;
}
