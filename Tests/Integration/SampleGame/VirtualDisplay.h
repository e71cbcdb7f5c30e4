// Runs a player under its own virtual display (xvfb-run -a). xvfb-run's status is the
// player's only when its own clean-up succeeds: it exits 5 when it cannot remove its
// temporary folder, whatever the player did. The player's status is written by a shell
// around it, so the tests judge the player alone.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

// The argument list for execv("/usr/bin/xvfb-run", ...): the player and its arguments in
// `command`; its status goes to `statusFile` (a path without single quotes).
inline std::vector<std::string> UnderVirtualDisplay(const std::string& screen, const std::string& statusFile, const std::vector<std::string>& command)
{
    std::vector<std::string> args = {"xvfb-run", "-a", "-s", screen, "/bin/sh", "-c", "\"$0\" \"$@\"; echo $? > '" + statusFile + "'"};
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

inline void ExecUnderVirtualDisplay(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv("/usr/bin/xvfb-run", argv.data());
}

// The player's exit status as a shell gives it (128 + the signal that ended it), or
// xvfb-run's own when the player never ran (no display could be made).
inline int PlayerStatusUnderVirtualDisplay(int waitStatus, const std::string& statusFile)
{
    std::ifstream in(statusFile);
    int status = -1;
    if (in >> status)
        return status;
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}
