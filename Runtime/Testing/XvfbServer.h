#pragma once

// A virtual X server of the test's own, for tests that need a window system: started
// on a free display number, ended with the test. A machine where it cannot start
// fails the test; it is never skipped.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server with one screen of that size; "" on success, else why not.
    std::string Start(int width, int height) { return Start(width, height, 0, 0); }

    // One screen of that many bits a pixel (16 for a high-colour display).
    std::string StartWithDepth(int width, int height, int depth) { return Start(width, height, 0, 0, depth); }

    // Two X screens apart, as a display ":N.0" and ":N.1" names them, without Xinerama.
    std::string StartSeparateScreens(int width, int height, int secondWidth, int secondHeight)
    {
        m_Joined = false;
        return Start(width, height, secondWidth, secondHeight);
    }

    // With a second size, two screens side by side joined by Xinerama into one desktop.
    std::string Start(int width, int height, int secondWidth, int secondHeight, int depth = 24)
    {
        const char* const xinerama = m_Joined ? "+xinerama" : "-xinerama";
        int fds[2];
        if (pipe(fds) != 0)
            return "no pipe";
        const std::string bits = "x" + std::to_string(depth);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + bits;
        const std::string second = std::to_string(secondWidth) + "x" + std::to_string(secondHeight) + bits;
        const std::string displayFd = std::to_string(fds[1]);
        m_Pid = fork();
        if (m_Pid == 0)
        {
            close(fds[0]);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDERR_FILENO);
            if (secondWidth > 0 && secondHeight > 0)
                execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", screen.c_str(), "-screen", "1", second.c_str(),
                       xinerama, "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            else
                execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                       "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_Pid < 0)
        {
            close(fds[0]);
            return "no process";
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        pollfd readable = { fds[0], POLLIN, 0 };
        char c;
        while (poll(&readable, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
        {
            Stop();
            return "Xvfb did not start (is the xvfb package installed?)";
        }
        m_Display = ":" + number;
        return std::string();
    }

    const std::string& Display() const { return m_Display; }

    void Stop()
    {
        if (m_Pid <= 0)
            return;
        kill(m_Pid, SIGTERM);
        int status = 0;
        waitpid(m_Pid, &status, 0);
        m_Pid = -1;
    }

private:
    pid_t m_Pid = -1;
    std::string m_Display;
    bool m_Joined = true;
};
