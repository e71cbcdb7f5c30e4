#pragma once

// The allocator benchmarks measure the system allocator a second time with Debian's
// mimalloc and jemalloc preloaded: the program runs itself again with an argument
// that makes it time malloc alone, and reads back what that run prints.

#include <cstdio>
#include <string>
#include <vector>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct MallocAnchor
{
    const char* name;
    const char* library;
};

inline const std::vector<MallocAnchor>& GetMallocAnchors()
{
    static const std::vector<MallocAnchor> anchors = {
        {"mimalloc", "/usr/lib/x86_64-linux-gnu/libmimalloc.so.2"},
        {"jemalloc", "/usr/lib/x86_64-linux-gnu/libjemalloc.so.2"},
    };
    return anchors;
}

// What this program prints when run with `argument` and the library preloaded; empty
// when the library is not installed or the run failed.
inline std::string RunWithPreloadedMalloc(const MallocAnchor& anchor, const char* argument)
{
    if (access(anchor.library, R_OK) != 0)
        return std::string();
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return std::string();
    self[length] = '\0';

    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).compare(0, 11, "LD_PRELOAD=") != 0)
            environment.push_back(*entry);
    environment.push_back(std::string("LD_PRELOAD=") + anchor.library);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    char* argv[] = {self, const_cast<char*>(argument), nullptr};
    pid_t child;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string output;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, size_t(got));
    close(pipeEnds[0]);
    if (spawned != 0)
        return std::string();
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : std::string();
}
