// The player's launch: from fork to the sample's first frame (its boot scene's Start logs
// "Sample boot:"), in batch mode. The anchor is a raw-API floor: a bare program that starts
// the same managed runtime through its embedding API, timed from fork to its line once the
// runtime has started. Given the path of another build's player of the same sample, that
// player runs in turn too (the figure before a change). Target: the sample under 60 ms.
// The breakdown gives the start-up check of the game's assemblies (their tables and every
// method body) on the sample's and on the system runtime's largest assembly, per 2 MB.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Benchmarks/PlayedGames.h"
#include "Runtime/Mono/AssemblyMetadataCheck.h"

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

    // The fastest of several checks of one assembly, in milliseconds; negative when it is refused.
    double TimeAssemblyCheck(const std::string& path, size_t& size)
    {
        std::ifstream file(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        size = bytes.size();
        double best = 1e9;
        for (int run = 0; run < 15; ++run)
        {
            std::string why;
            const auto start = std::chrono::steady_clock::now();
            const bool sound = CheckAssemblyFile(bytes, why);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (!sound)
            {
                printf("  %s refused: %s\n", path.c_str(), why.c_str());
                return -1.0;
            }
            best = std::min(best, ms);
        }
        return best;
    }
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

    printf("breakdown: the start-up check of an assembly's tables and method bodies (fastest of 15):\n");
    const std::string kAssemblies[] = { std::string(ORLIM_SAMPLE_GAME_DIR) + "/Data/Managed/Assembly-CSharp.dll",
                                        std::string(ORLIM_SAMPLE_GAME_DIR) + "/Data/Managed/OrlimEngine.dll", "/usr/lib/mono/4.5/mscorlib.dll" };
    for (const std::string& path : kAssemblies)
    {
        size_t size = 0;
        const double ms = TimeAssemblyCheck(path, size);
        if (ms < 0.0)
            return 1;
        printf("  %-56s %8zu bytes %7.3f ms   %6.3f ms per 2 MB\n", fs::path(path).filename().c_str(), size, ms, ms * 2.0 * 1024 * 1024 / double(size));
    }
    printf("budget: 2 ms per 2 MB\n");
    std::error_code error;
    fs::remove_all(home, error);
    return BenchmarkExitStatus();
}
