// The player's launch: from fork to the sample's first frame (its boot scene's Start logs
// "Sample boot:"), in batch mode. The anchor is a raw-API floor: a bare program that starts
// the same managed runtime through its embedding API, timed from fork to its line once the
// runtime has started. Given the path of another build's player of the same sample, that
// player runs in turn too (the figure before a change). Target: the sample under 60 ms.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Benchmarks/PlayedGames.h"

namespace fs = std::filesystem;

namespace
{
    const int kPairs = 9;

    struct Subject
    {
        std::string name;
        std::vector<std::string> args;
        const char* line;
        std::vector<double> launches;
    };
}

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/PlayerLaunchBenchmarkXXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string home = pattern;

    // "-logfile" without a file: the log goes to the output, where the boot line is read.
    const char* kBootLine = "Sample boot:";
    std::vector<Subject> subjects = {
        { "sample game", { std::string(ORLIM_SAMPLE_GAME_DIR) + "/OrlimPlayer", "-batchmode", "-logfile" }, kBootLine, {} },
        { "anchor (bare runtime)", { ORLIM_RUNTIME_EXIT_ANCHOR }, "anchor: quit", {} },
    };
    if (argc > 1)
        subjects.push_back({ std::string("other player ") + argv[1], { argv[1], "-batchmode", "-logfile" }, kBootLine, {} });
    PrintLoad("before");
    for (int pair = 0; pair < kPairs; ++pair)
        for (Subject& subject : subjects)
        {
            const double launch = TimeLine(subject.args, home, subject.line).toLine;
            if (launch < 0.0)
                return 1;
            subject.launches.push_back(launch);
        }
    PrintLoad("after");

    const double anchor = MedianOf(subjects[1].launches);
    printf("fork to the first frame (the anchor: to its runtime started), medians of %d in turn:\n", kPairs);
    for (const Subject& subject : subjects)
        printf("  %-24s %7.1f ms   ratio to the anchor (time) %.2f\n", subject.name.c_str(), MedianOf(subject.launches),
               MedianOf(subject.launches) / anchor);
    if (subjects.size() > 2)
        printf("  this player against the other (time) %.2f\n", MedianOf(subjects[0].launches) / MedianOf(subjects[2].launches));
    printf("target: the sample under 60 ms\n");
    std::error_code error;
    fs::remove_all(home, error);
    return BenchmarkExitStatus();
}
