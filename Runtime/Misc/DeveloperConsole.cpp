#include "Runtime/Misc/DeveloperConsole.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Utilities/LogAssert.h"

const char* kDesktopOpenerProgram = "xdg-open";

// The path is one argument of the opener, never shell text. The middle process exits
// at once so that the opener is not left for us to reap.
void DeveloperConsole_OpenConsoleFile()
{
    OpenFileForUser(GetConsoleLogPath());
}

void OpenFileForUser(const std::string& path)
{
    if (path.empty())
        return;
    const pid_t child = fork();
    if (child < 0)
        return;
    if (child == 0)
    {
        if (fork() == 0)
        {
            char* const arguments[] = {const_cast<char*>(kDesktopOpenerProgram), const_cast<char*>(path.c_str()), nullptr};
            execvp(kDesktopOpenerProgram, arguments);
            _exit(127);
        }
        _exit(0);
    }
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
}
