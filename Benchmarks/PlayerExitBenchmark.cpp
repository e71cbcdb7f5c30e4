// The player's exit: from a game's quit (the line its director logs as it quits) to the end
// of the process, which includes the engine's shut-down and the managed runtime's. Two games:
// the sample (its director logs from OnApplicationQuit) and an empty scene whose only object
// is a director that quits after 600 frames. The anchor is a raw-API floor: a bare program
// that starts the same managed runtime through its embedding API, says so and ends it, in
// the same way as the player (once the runtime's clean-up ended its finalizer thread). The
// three run in turn, pair by pair; the bare program ended by the runtime's own clean-up is
// timed once, to show what that would cost. Target: the sample under 25 ms.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Benchmarks/PlayedGames.h"
#include "Runtime/Misc/Player.h"

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
    const int kPairs = 7;

    // Milliseconds from the line to the exit; negative when the line never came or the
    // program failed.
    double LineToExit(const std::vector<std::string>& args, const std::string& home, const char* line)
    {
        int output[2];
        if (pipe(output) != 0)
            return -1.0;
        const pid_t child = fork();
        if (child == 0)
        {
            dup2(output[1], STDOUT_FILENO);
            dup2(output[1], STDERR_FILENO);
            close(output[0]);
            close(output[1]);
            setenv("HOME", home.c_str(), 1);
            std::vector<char*> argv;
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(output[1]);
        std::string text;
        BenchmarkClock::time_point seen;
        bool lineSeen = false;
        char buffer[4096];
        for (;;)
        {
            const ssize_t n = read(output[0], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
            if (!lineSeen && text.find(line) != std::string::npos)
            {
                seen = BenchmarkClock::now();
                lineSeen = true;
            }
        }
        close(output[0]);
        int status = 0;
        waitpid(child, &status, 0);
        const BenchmarkClock::time_point end = BenchmarkClock::now();
        if (!lineSeen || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            fprintf(stderr, "%s failed (status %d):\n%s\n", args[0].c_str(), status, text.c_str());
            return -1.0;
        }
        return NanosecondsPer(seen, end, 1e6);
    }

    struct Subject
    {
        const char* name;
        std::vector<std::string> args;
        const char* line;
        std::vector<double> exits;
    };
}

int main()
{
    RuntimeInitialize();
    char pattern[] = "/tmp/PlayerExitBenchmarkXXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path root = pattern;
    const std::string home = (root / "home").string();
    fs::create_directories(home);
    const fs::path empty = root / "Empty";
    if (!WriteDirectedGame(empty, "Assets/Empty.scene", [](DataFolderWriter&) { return true; }))
    {
        printf("could not write the empty scene's game\n");
        return 1;
    }

    // "-logfile" without a file: the log goes to the output, where the quit line is read.
    std::vector<Subject> subjects = {
        { "sample game", { std::string(ORLIM_SAMPLE_GAME_DIR) + "/OrlimPlayer", "-batchmode", "-logfile" }, "Director: quit received", {} },
        { "empty scene", { (empty / "OrlimPlayer").string(), "-batchmode", "-logfile" }, kDirectorReport, {} },
        { "anchor (bare runtime)", { ORLIM_RUNTIME_EXIT_ANCHOR }, "anchor: quit", {} },
    };
    PrintLoad("before");
    for (int pair = 0; pair < kPairs; ++pair)
        for (Subject& subject : subjects)
        {
            const double exit = LineToExit(subject.args, home, subject.line);
            if (exit < 0.0)
                return 1;
            subject.exits.push_back(exit);
        }
    const double plain = LineToExit({ ORLIM_RUNTIME_EXIT_ANCHOR, "plain" }, home, "anchor: quit");
    PrintLoad("after");

    const double anchor = MedianOf(subjects[2].exits);
    printf("quit to process end, medians of %d in turn:\n", kPairs);
    for (const Subject& subject : subjects)
        printf("  %-24s %7.1f ms   ratio to the anchor (time) %.2f\n", subject.name, MedianOf(subject.exits), MedianOf(subject.exits) / anchor);
    printf("  the bare runtime ended by its own clean-up, once: %.1f ms\n", plain);
    printf("target: the sample under 25 ms\n");
    std::error_code error;
    fs::remove_all(root, error);
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
