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

namespace fs = std::filesystem;

namespace
{
    const int kPairs = 7;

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
            const double exit = TimeLine(subject.args, home, subject.line).afterLine;
            if (exit < 0.0)
                return 1;
            subject.exits.push_back(exit);
        }
    const double plain = TimeLine({ ORLIM_RUNTIME_EXIT_ANCHOR, "plain" }, home, "anchor: quit").afterLine;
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
