#pragma once

// Runs one test of this test program in a fresh process of its own, for libraries
// that read their environment once per process: the child gets the extra variables
// and its standard error goes to a file. The child test skips unless its variable
// is set, so a plain run of the program leaves it alone.

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The child's exit status, -1 when it did not end normally. The variables named in unset
// are removed from the child's environment.
inline int RunTestInChild(const std::string& test, const std::vector<std::pair<std::string, std::string>>& environment, const std::string& errorFile,
                          const std::vector<std::string>& unset = {})
{
    const std::string filter = "--gtest_filter=" + test;
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        for (const auto& variable : environment)
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        for (const std::string& variable : unset)
            unsetenv(variable.c_str());
        if (!errorFile.empty())
        {
            const int fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0)
                dup2(fd, 2);
        }
        execl("/proc/self/exe", "child", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// What the child wrote to its error file; empty when there is none.
inline std::string ReadChildErrors(const std::string& errorFile)
{
    std::string text;
    FILE* file = std::fopen(errorFile.c_str(), "rb");
    if (file == nullptr)
        return text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}
