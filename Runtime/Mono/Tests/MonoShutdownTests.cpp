// A test program that starts the managed runtime ends once its tests and its own clean-up
// are done, with their status: the runtime's last clean-up step does not hold it.

#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Utilities/Sanitizers.h"

namespace
{
    const char* kShutdownOutcomeVariable = "ORLIM_TEST_SHUTDOWN_OUTCOME";

    struct ShutdownChildRun
    {
        int status = -1;
        std::string output;
        // How long the process lived after the mark appeared on its console; -1 when it never did.
        double secondsAfterMark = -1.0;
    };

    // Runs one test of this program in a process of its own, its console read as it comes.
    ShutdownChildRun RunShutdownChild(const std::string& test, const std::string& outcome, const char* mark)
    {
        ShutdownChildRun run;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return run;
        const std::string filter = "--gtest_filter=" + test;
        const pid_t child = fork();
        if (child == 0)
        {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            setenv(kShutdownOutcomeVariable, outcome.c_str(), 1);
            // The child writes no result file of its own over the parent's, and runs its one test.
            unsetenv("GTEST_OUTPUT");
            unsetenv("GTEST_TOTAL_SHARDS");
            unsetenv("GTEST_SHARD_INDEX");
            execl("/proc/self/exe", "child", filter.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (child < 0)
        {
            close(fds[0]);
            return run;
        }
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        Clock::time_point marked;
        bool seen = false;
        char buffer[4096];
        for (;;)
        {
            pollfd readable = {fds[0], POLLIN, 0};
            const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) == 0)
            {
                kill(child, SIGKILL);
                run.output += "\n[killed: the program did not end within a minute]\n";
                break;
            }
            const ssize_t count = read(fds[0], buffer, sizeof(buffer));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            run.output.append(buffer, static_cast<size_t>(count));
            if (!seen && run.output.find(mark) != std::string::npos)
            {
                seen = true;
                marked = Clock::now();
            }
        }
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (seen)
            run.secondsAfterMark = std::chrono::duration<double>(Clock::now() - marked).count();
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
}

TEST(MonoShutdown, ATestProgramEndsWithinASecondOfItsTearDownWithItsTestsStatus)
{
    struct Case
    {
        const char* outcome;
        int status;
        const char* summary;
    };
    const Case kCases[] = {
        {"pass", 0, "[  PASSED  ] 1 test."},
        {"fail", 1, "[  FAILED  ] 1 test, listed below:"},
    };
    for (const Case& c : kCases)
    {
        const ShutdownChildRun run = RunShutdownChild("MonoShutdown.ChildTestEndsAsAsked", c.outcome, "Global test environment tear-down");
        EXPECT_EQ(run.status, c.status) << c.outcome << "\n" << run.output;
        // The summary is complete: the results are reported before the runtime goes.
        EXPECT_NE(run.output.find(c.summary), std::string::npos) << c.outcome << "\n" << run.output;
        EXPECT_EQ(run.output.find("Waiting on threads to park"), std::string::npos) << c.outcome << "\n" << run.output;
        ASSERT_GE(run.secondsAfterMark, 0.0) << c.outcome << "\n" << run.output;
#if ORLIM_THREAD_SANITIZER
        // The thread checker's own exit takes about a second; the runtime's wait alone takes two.
        const double kAfterTearDown = 1.5;
#else
        const double kAfterTearDown = 1.0;
#endif
        EXPECT_LT(run.secondsAfterMark, kAfterTearDown) << c.outcome << "\n" << run.output;
    }
}

// Run only as the child of the test above, which says how it is to end.
TEST(MonoShutdown, ChildTestEndsAsAsked)
{
    const char* outcome = getenv(kShutdownOutcomeVariable);
    if (outcome == nullptr)
        GTEST_SKIP() << "run by MonoShutdown.ATestProgramEndsWithinASecondOfItsTearDownWithItsTestsStatus";
    EXPECT_STREQ(outcome, "pass");
}
