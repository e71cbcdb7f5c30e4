// A crash on any thread of the playing sample game ends the player by abort, never as a
// success: the thread is sent the fault by its ID while the game plays off screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Tests/Integration/PlayerProcess.h"

namespace fs = std::filesystem;

namespace
{
    std::string ReadWhole(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The thread of the process whose system name is the given one (the main thread has the
    // process's ID); 0 when there is none yet.
    pid_t FindThread(pid_t process, const std::string& systemName, bool mainThread)
    {
        if (mainThread)
            return process;
        std::error_code error;
        for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(process) + "/task", error))
        {
            std::string name = ReadWhole(task.path() / "comm");
            if (!name.empty() && name.back() == '\n')
                name.pop_back();
            const pid_t id = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
            if (name == systemName && id != process)
                return id;
        }
        return 0;
    }

    struct Fault
    {
        const char* systemName;
        bool mainThread;
        int signal;
    };

    struct CrashedRun
    {
        bool found = false;
        bool exited = false;
        int exitStatus = -1;
        int signal = 0;
        std::string log;
    };

    std::string Told(const std::string& name, const CrashedRun& run)
    {
        return FailedCaseText(name, " (exit status " + std::to_string(run.exitStatus) + ", signal " + std::to_string(run.signal) + ")", run.log);
    }

    // Plays the sample headless on the threaded device and, once it plays and every
    // thread named exists, sends the faults in order; then waits for the end.
    CrashedRun PlayAndCrash(const fs::path& root, const std::vector<Fault>& faults)
    {
        CrashedRun run;
        fs::remove_all(root);
        fs::create_directories(root / "home");
        const std::string player = std::string(ORLIM_SAMPLE_GAME_DIR) + "/OrlimPlayer";
        const fs::path log = root / "Player.log";
        const pid_t pid = fork();
        if (pid == 0)
        {
            setenv("HOME", (root / "home").c_str(), 1);
            setenv("DISPLAY", "", 1);
            setenv("WAYLAND_DISPLAY", "", 1);
            execl(player.c_str(), player.c_str(), "-logfile", log.c_str(), "-force-gfx-mt", "-screen-fullscreen", "0", "-screen-width", "320",
                  "-screen-height", "240", static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::vector<pid_t> threads;
        int status = 0;
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < deadline)
        {
            threads.clear();
            for (const Fault& fault : faults)
                threads.push_back(FindThread(pid, fault.systemName, fault.mainThread));
            bool all = ReadWhole(log).find("Director: 2 children") != std::string::npos;
            for (pid_t thread : threads)
                all = all && thread != 0;
            if (all)
            {
                run.found = true;
                break;
            }
            ended = waitpid(pid, &status, WNOHANG) == pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (run.found)
            for (size_t i = 0; i < faults.size(); ++i)
                syscall(SYS_tgkill, pid, threads[i], faults[i].signal);
        while (!ended && std::chrono::steady_clock::now() < deadline)
        {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.log = "[killed: the player did not end within a minute]\n";
        }
        run.exited = WIFEXITED(status);
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        run.log += ReadWhole(log);
        return run;
    }
}

TEST(SampleGameCrash, AFaultOnAnyThreadOfThePlayingGameEndsThePlayerByAbortWithItsStack)
{
    struct Case
    {
        const char* name;
        std::vector<Fault> faults;
    };
    const Case kCases[] = {
        { "main thread", { { "OrlimPlayer", true, SIGSEGV } } },
        { "render thread", { { "OrlimGfxDeviceW", false, SIGSEGV } } },
        { "job worker", { { "OrlimWorker", false, SIGSEGV } } },
        { "loading thread", { { "OrlimPreload", false, SIGSEGV } } },
        { "audio mixer", { { "AudioKitMixer", false, SIGSEGV } } },
        // A second fault while the handler of the first runs, on the same thread.
        { "render thread, again inside its handler", { { "OrlimGfxDeviceW", false, SIGSEGV }, { "OrlimGfxDeviceW", false, SIGBUS } } },
        // Two threads at once.
        { "main and render thread together", { { "OrlimPlayer", true, SIGSEGV }, { "OrlimGfxDeviceW", false, SIGSEGV } } },
    };
    const fs::path base = fs::temp_directory_path() / ("orlim-crashed-sample-" + std::to_string(getpid()));
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const CrashedRun run = PlayAndCrash(base, c.faults);
        const std::string told = Told(c.name, run);
        EXPECT_TRUE(run.found) << told;
        if (!run.found)
            continue;
        // Ended by abort: a shell reports status 134.
        EXPECT_FALSE(run.exited) << told;
        // A fault that lands while the thread runs managed code is the runtime's to report
        // (its "Native Crash Reporting"), which then aborts the same way.
        const bool byTheRuntime = run.log.find("Native Crash Reporting") != std::string::npos;
        const size_t report = run.log.find("Receiving unhandled NULL exception\n");
        EXPECT_TRUE(byTheRuntime || report != std::string::npos) << told;
        // Once the fault is caught the game goes no further: it neither quits nor plays a second
        // on, whichever reports it.
        const size_t reported = std::min(report, run.log.find("Native Crash Reporting"));
        const std::string after = reported != std::string::npos ? run.log.substr(reported) : std::string();
        EXPECT_EQ(after.find("Director: quit"), std::string::npos) << told;
        EXPECT_EQ(after.find("Director: second"), std::string::npos) << told;
#ifdef __SANITIZE_ADDRESS__
        // The address checker's instrumented stack walk can outgrow the small signal stack
        // the runtime gives its threads: the report then ends by that fault, never as a success.
        EXPECT_TRUE(run.signal == SIGABRT || run.signal == SIGSEGV) << told;
#else
        EXPECT_EQ(run.signal, SIGABRT) << told;
        EXPECT_TRUE(run.log.find(byTheRuntime ? "Native stacktrace:" : "Obtained ") != std::string::npos) << told;
        // The frames are printed, the first named.
        if (!byTheRuntime)
        {
            const size_t first = after.find("\n#0  ");
            ASSERT_NE(first, std::string::npos) << told;
            const std::string frame = after.substr(first + 1, after.find('\n', first + 1) - first - 1);
            EXPECT_EQ(frame.find("(Unknown)"), std::string::npos) << frame << "\n" << told;
        }
#endif
    }
    fs::remove_all(base);
}
