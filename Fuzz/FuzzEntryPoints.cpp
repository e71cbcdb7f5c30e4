// Every fuzzer's own entry points, built by the build's compiler in place of libFuzzer:
// each fuzzer's set-up and its empty input, the first input libFuzzer runs, in a process
// of its own. A target whose set-up cannot run fails here, in every test run, instead of
// fuzzing nothing for as long as it is given.
//   FuzzEntryPointTests           every fuzzer, each in a child; status 1 if one failed
//   FuzzEntryPointTests <name>    one fuzzer, in this process
#include "Fuzz/FuzzEntryPoints.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    int RunOne(const FuzzEntryPoint& entry, int argc, char** argv)
    {
        // A seed folder would make the set-up write seeds and end before the input.
        unsetenv("ORLIM_FUZZ_SEEDS");
        if (entry.initialize != nullptr)
            entry.initialize(&argc, &argv);
        // libFuzzer hands the empty input a real address.
        static const uint8_t kNothing[1] = {0};
        return entry.testOneInput(kNothing, 0);
    }

    const unsigned kSecondsPerFuzzer = 60;

    std::string DescribeEnd(int status)
    {
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
            return "did not end within " + std::to_string(kSecondsPerFuzzer) + " s";
        if (WIFSIGNALED(status))
            return std::string("ended by signal ") + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
        if (WIFEXITED(status))
            return "ended with status " + std::to_string(WEXITSTATUS(status));
        return "did not end";
    }

    int RunAllInChildren()
    {
        int failed = 0;
        for (size_t i = 0; i < kFuzzEntryPointCount; ++i)
        {
            const FuzzEntryPoint& entry = kFuzzEntryPoints[i];
            fflush(stdout);
            const pid_t child = fork();
            if (child < 0)
            {
                printf("%s: could not start a process\n", entry.name);
                ++failed;
                continue;
            }
            if (child == 0)
            {
                // A set-up that hangs ends by the alarm, which outlives the exec, and is named.
                alarm(kSecondsPerFuzzer);
                execl("/proc/self/exe", "FuzzEntryPointTests", entry.name, static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            if (waitpid(child, &status, 0) != child)
                status = -1;
            const bool clean = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!clean)
            {
                printf("%sFuzzer: the set-up and the empty input %s\n", entry.name, DescribeEnd(status).c_str());
                ++failed;
            }
        }
        printf("%zu fuzzers, %d failed on their empty input\n", kFuzzEntryPointCount, failed);
        return failed == 0 ? 0 : 1;
    }
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return RunAllInChildren();
    for (size_t i = 0; i < kFuzzEntryPointCount; ++i)
        if (strcmp(kFuzzEntryPoints[i].name, argv[1]) == 0)
            return RunOne(kFuzzEntryPoints[i], argc, argv);
    fprintf(stderr, "no fuzzer named %s\n", argv[1]);
    return 2;
}
