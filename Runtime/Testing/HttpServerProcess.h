/*
 * The constructor picks an unused port, forks, and turns the child into the server, then blocks
 * until a connection to that port succeeds or 20 seconds pass. IsListening gives the outcome, so
 * callers check it before they use URL. The destructor ends the child and waits for it to exit.
 */
#pragma once

// Debian's Python HTTP server as a process of its own, serving one folder on
// 127.0.0.1: a real outside server for download tests and benchmarks. It is
// ended, by its process ID, with the object.

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class HttpServerProcess
{
public:
    explicit HttpServerProcess(const std::string& folder)
    {
        m_Port = FreePort();
        if (m_Port == 0)
            return;
        // Built before the fork, so the child needs no allocation for it: in a program with
        // threads, another thread may have held the allocator's lock at that moment.
        const std::string port = std::to_string(m_Port);
        m_Pid = fork();
        if (m_Pid == 0)
        {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execl("/usr/bin/python3", "python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder.c_str(), port.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only when execl fails; _exit leaves without running the exit handlers or
            // flushing the stdio buffers copied from the parent.
            _exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_Pid > 0 && !m_Listening && std::chrono::steady_clock::now() < end)
        {
            m_Listening = Accepts();
            if (!m_Listening)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~HttpServerProcess()
    {
        // m_Pid stays -1 when no port was found or the fork failed, and kill(-1) would signal
        // every process this user may signal.
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            // Collects the exit status, so no zombie remains.
            waitpid(m_Pid, nullptr, 0);
        }
    }

    bool IsListening() const { return m_Listening; }
    std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }

private:
    static int FreePort()
    {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        int port = 0;
        // Binding to port 0 lets the kernel choose; getsockname reads the number back. A failure
        // leaves 0, which stops the constructor before it forks.
        if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        close(probe);
        return port;
    }
    bool Accepts() const
    {
        const int client = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(m_Port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(client);
        return connected;
    }

    int m_Port = 0;
    pid_t m_Pid = -1;
    bool m_Listening = false;
};
