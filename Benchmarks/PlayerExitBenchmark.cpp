// The player's exit: from the sample game's quit message (its director logs it from
// OnApplicationQuit) to the end of the process, which includes the engine's shut-down and
// the managed runtime's. Target: under 150 ms. The anchor is a floor: starting and waiting
// for a process that does nothing ("/bin/true"), which every measured exit also pays part of.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkSupport.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    typedef std::chrono::steady_clock Clock;
    const char* kQuitLine = "Director: quit received";
    const int kRuns = 5;

    double Milliseconds(Clock::time_point start, Clock::time_point end)
    {
        return std::chrono::duration<double, std::milli>(end - start).count();
    }

    double Median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    // Milliseconds from the quit line to the exit; negative when the line never came or the
    // player failed.
    double QuitToExit(const std::string& player, const std::string& home)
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
            execl(player.c_str(), player.c_str(), "-batchmode", "-logfile", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(output[1]);
        std::string text;
        Clock::time_point quit;
        bool quitSeen = false;
        char buffer[4096];
        for (;;)
        {
            const ssize_t n = read(output[0], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
            if (!quitSeen && text.find(kQuitLine) != std::string::npos)
            {
                quit = Clock::now();
                quitSeen = true;
            }
        }
        close(output[0]);
        int status = 0;
        waitpid(child, &status, 0);
        const Clock::time_point end = Clock::now();
        if (!quitSeen || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            fprintf(stderr, "player run failed (status %d):\n%s\n", status, text.c_str());
            return -1.0;
        }
        return Milliseconds(quit, end);
    }

    double EmptyProcess()
    {
        const Clock::time_point start = Clock::now();
        const pid_t child = fork();
        if (child == 0)
        {
            execl("/bin/true", "/bin/true", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        const double milliseconds = Milliseconds(start, Clock::now());
        RequireWork(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the empty process ended with status %d", status);
        return milliseconds;
    }
}

int main()
{
    const std::string player = std::string(ORLIM_SAMPLE_GAME_DIR) + "/OrlimPlayer";
    char home[] = "/tmp/PlayerExitBenchmarkXXXXXX";
    if (mkdtemp(home) == nullptr)
        return 1;

    std::vector<double> exits;
    std::vector<double> anchors;
    for (int run = 0; run < kRuns; ++run)
    {
        const double exit = QuitToExit(player, home);
        if (exit < 0.0)
            return 1;
        exits.push_back(exit);
        anchors.push_back(EmptyProcess());
    }
    const double exit = Median(exits);
    const double anchor = Median(anchors);
    printf("sample game, quit message to process end: %.1f ms (median of %d; target under 150 ms)\n", exit, kRuns);
    printf("anchor (floor), start and end of an empty process: %.2f ms\n", anchor);
    printf("ratio exit / anchor: %.1f\n", exit / anchor);
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return BenchmarkExitStatus();
}
