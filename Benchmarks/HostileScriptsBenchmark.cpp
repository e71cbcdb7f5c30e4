// The hostile scene's frame time against the same scene played calm (its callbacks strike
// nothing), in one run, alternating: the ratio is what destroying, making and taking
// things from inside the engine's walks costs, the deferred destruction with it. Each run
// is the test player as a process over the scene's data folder, through its first 300
// frames on the threaded device.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Tests/Integration/HostileScripts/HostileScene.h"

namespace fs = std::filesystem;

namespace
{
    // The director's figure, in milliseconds a frame; negative when the run failed.
    double FrameTime(const fs::path& player, const fs::path& logFile, bool calm)
    {
        const Result result = PlayHostileScene(player, logFile, calm);
        std::ifstream in(logFile);
        const std::string log = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) + result.output;
        const size_t at = log.find("Hostile frame time ");
        if (!RequireWork(result.status == 0 && at != std::string::npos, "the %s run failed (status %d)", calm ? "calm" : "hostile", result.status))
            return -1;
        // The frames ran the scene's callbacks: every case was struck once (calm runs defer
        // the blow, not the callback), and the spawned objects joined the walks. Pause and
        // focus come only to a window; a calm audio filter holds its blow back uncounted.
        int cases = 0, struckOnce = 0;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);)
        {
            const size_t struck = line.find(" struck ");
            if (line.compare(0, 8, "Hostile ") != 0 || struck == std::string::npos || line.compare(8, 19, "OnApplicationPause.") == 0 ||
                line.compare(8, 19, "OnApplicationFocus.") == 0 || (calm && line.compare(8, 18, "OnAudioFilterRead.") == 0))
                continue;
            ++cases;
            struckOnce += std::atoi(line.c_str() + struck + 8) == 1;
        }
        RequireWork(cases > 0 && struckOnce == cases && log.find("bystander updates some") != std::string::npos,
                    "the %s run struck %d of %d cases once%s", calm ? "calm" : "hostile", struckOnce, cases,
                    log.find("bystander updates some") != std::string::npos ? "" : ", no bystander updated");
        return std::atof(log.c_str() + at + 19);
    }

    double Median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
}

int main(int argc, char** argv)
{
    RuntimeInitialize();
    StartObjectModel();
    kinetra::animation::InitializeMuscleClipTables();
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path root = fs::temp_directory_path() / ("HostileBenchmark-" + std::to_string(getpid()));
    const fs::path player = InstallHostileScenePlayer(root);
    std::vector<double> hostile, calm;
    for (int i = 0; i < pairs; ++i)
    {
        // Alternating, the calm run first every other pair.
        for (bool quiet : {i % 2 == 0, i % 2 != 0})
        {
            const double figure = FrameTime(player, root / "player.log", quiet);
            if (figure < 0)
                return BenchmarkExitStatus();
            (quiet ? calm : hostile).push_back(figure);
        }
    }
    fs::remove_all(root);
    const double hostileTime = Median(hostile), calmTime = Median(calm);
    std::printf("hostile scene, first 300 frames, median of %d alternating pairs\n", pairs);
    std::printf("anchor: the same scene, calm: %.3f ms a frame\n", calmTime);
    std::printf("hostile: %.3f ms a frame, time %.3f times the anchor\n", hostileTime, hostileTime / calmTime);
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
