#pragma once

// A plain HTTP server on 127.0.0.1 for download tests. Each path answers with a
// scripted response: a status, headers and a body, sent whole, cut short, or stalled.
// It keeps every request it was sent. One connection at a time, closed after each
// answer; it stops by itself with the object.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HttpTestServer
{
public:
    struct Response
    {
        std::string status = "200 OK";
        std::vector<std::string> headers; // whole lines without their line end
        std::string body;
        // Bytes of the body sent before the connection closes; -1 sends it all.
        long long cutAfter = -1;
        // Sends the headers (and cutAfter bytes of the body, when set) and then nothing until the client gives up.
        bool stall = false;
        // Content-Length as stated; -1 states the body's own length.
        long long statedLength = -1;
        // No Content-Length: the body is sent in chunks of 64 KiB (statedLength is not used).
        bool chunked = false;
    };

    HttpTestServer();
    ~HttpTestServer();

    bool IsListening() const { return m_Socket >= 0; }
    int Port() const { return m_Port; }
    std::string URL(const std::string& path) const;
    void Serve(const std::string& path, const Response& response);
    std::vector<std::string> Requests();
    void Stop();

private:
    void Run();
    void Answer(int connection);
    bool Send(int connection, const char* bytes, size_t size) const;

    int m_Socket = -1;
    int m_Port = 0;
    std::atomic<bool> m_Quit{false};
    std::thread m_Thread;
    std::mutex m_Lock;
    // Shared, not copied, by an answer: a large body is held once.
    std::map<std::string, std::shared_ptr<const Response>> m_Responses;
    std::vector<std::string> m_Requests;
};
