/*
 * One background thread accepts connections and, for each, reads the request, looks up the
 * scripted response by path and sends it. The test's thread adds responses and reads the recorded
 * requests; m_Lock guards both containers. Waits for connections and incoming data run in 50 ms
 * polls, so that m_Quit is noticed between them.
 */
#include "Runtime/Testing/HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>

HttpTestServer::HttpTestServer()
{
    m_Socket = socket(AF_INET, SOCK_STREAM, 0);
    if (m_Socket < 0)
        return;
    int yes = 1;
    setsockopt(m_Socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free one, read back below by getsockname.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_Socket, 16) != 0
        || getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(m_Socket);
        m_Socket = -1;
        return;
    }
    m_Port = ntohs(address.sin_port);
    // Started last, because Run uses the socket without a lock. After any failure above there is
    // no thread and m_Socket is -1.
    m_Thread = std::thread([this] { Run(); });
}

HttpTestServer::~HttpTestServer()
{
    Stop();
}

void HttpTestServer::Stop()
{
    // The order matters: the thread polls m_Socket until it has been joined, so the descriptor is
    // closed only afterwards. A second call, such as the destructor's after an explicit Stop,
    // finds nothing left to do.
    m_Quit = true;
    if (m_Thread.joinable())
        m_Thread.join();
    if (m_Socket >= 0)
        close(m_Socket);
    m_Socket = -1;
}

std::string HttpTestServer::URL(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_Port) + path;
}

void HttpTestServer::Serve(const std::string& path, const Response& response)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Replacing a path's response leaves an answer already under way intact, since that answer
    // holds its own reference to the old one.
    m_Responses[path] = std::make_shared<const Response>(response);
}

std::vector<std::string> HttpTestServer::Requests()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Requests;
}

void HttpTestServer::Run()
{
    while (!m_Quit)
    {
        pollfd waiting = { m_Socket, POLLIN, 0 };
        if (poll(&waiting, 1, 50) <= 0)
            continue;
        const int connection = accept(m_Socket, nullptr, nullptr);
        if (connection < 0)
            continue;
        // Runs on this same thread, so a stalled answer keeps later clients waiting in the listen
        // queue.
        Answer(connection);
        close(connection);
    }
}

void HttpTestServer::Answer(int connection)
{
    // The request head, and a body as long as it states.
    std::string request;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // npos means that the head is not complete yet; the stated body length is read once, when the
    // blank line arrives.
    size_t bodyNeeded = std::string::npos;
    while (!m_Quit && std::chrono::steady_clock::now() < deadline)
    {
        const size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos)
        {
            if (bodyNeeded == std::string::npos)
            {
                bodyNeeded = 0;
                const size_t length = request.find("Content-Length: ");
                if (length != std::string::npos && length < end)
                    bodyNeeded = std::stoul(request.substr(length + 16));
            }
            // For a head whose blank line starts at 35 and a stated length of 5, the request is
            // complete at 35 + 4 + 5 = 44 bytes.
            if (request.size() >= end + 4 + bodyNeeded)
                break;
        }
        pollfd readable = { connection, POLLIN, 0 };
        if (poll(&readable, 1, 50) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
        // A client that leaves before its request is complete gets no answer and is not recorded.
        // When the deadline passes instead, whatever has arrived is recorded and answered.
        if (got <= 0)
            return;
        request.append(chunk, size_t(got));
    }
    const size_t space = request.find(' ');
    const size_t pathEnd = request.find(' ', space + 1);
    // In "GET /a.bin HTTP/1.1" the blanks are at 3 and 10, which gives the 6 characters "/a.bin".
    // A query string stays part of the path and must match the key given to Serve.
    const std::string path = space == std::string::npos || pathEnd == std::string::npos ? std::string() : request.substr(space + 1, pathEnd - space - 1);
    std::shared_ptr<const Response> found;
    {
        // Held for the lookup only, so Serve and Requests need not wait while a body is being
        // sent.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Requests.push_back(request);
        std::map<std::string, std::shared_ptr<const Response>>::const_iterator at = m_Responses.find(path);
        if (at != m_Responses.end())
            found = at->second;
    }
    static const Response kNotFound = [] {
        Response notFound;
        notFound.status = "404 Not Found";
        return notFound;
    }();
    const Response& response = found != nullptr ? *found : kNotFound;
    std::string head = "HTTP/1.1 " + response.status + "\r\n";
    for (const std::string& line : response.headers)
        head += line + "\r\n";
    if (response.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + std::to_string(response.statedLength >= 0 ? response.statedLength : (long long)response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!Send(connection, head.data(), head.size()))
        return;
    // The stated length ignores the cut: a body of 100 bytes with cutAfter 10 announces 100, sends
    // 10 and closes, which the client sees as a broken download.
    size_t bodySize = response.cutAfter >= 0 ? std::min(response.body.size(), size_t(response.cutAfter)) : response.body.size();
    if (response.stall && response.cutAfter < 0)
        bodySize = 0;
    const size_t kChunk = size_t(64) << 10;
    for (size_t sent = 0; sent < bodySize;)
    {
        // A chunked body of 100000 bytes goes out as 65536 and 34464 bytes, under the hexadecimal
        // size lines "10000" and "86a0".
        const size_t piece = response.chunked ? std::min(kChunk, bodySize - sent) : bodySize - sent;
        char size[32];
        const int sizeLength = snprintf(size, sizeof(size), "%zx\r\n", piece);
        if ((response.chunked && !Send(connection, size, size_t(sizeLength))) || !Send(connection, response.body.data() + sent, piece) ||
            (response.chunked && !Send(connection, "\r\n", 2)))
            return;
        sent += piece;
    }
    // The zero-size chunk marks a complete body, so it is left out when cutAfter is set or the
    // answer stalls.
    if (response.chunked && response.cutAfter < 0 && !response.stall && !Send(connection, "0\r\n\r\n", 5))
        return;
    // A stalled answer holds the connection until the client leaves or the test ends.
    while (response.stall && !m_Quit)
    {
        pollfd readable = { connection, POLLIN, 0 };
        if (poll(&readable, 1, 50) > 0)
        {
            // Read and dropped: unread bytes would make each poll return at once. Zero or less
            // means that the client has gone.
            char chunk[256];
            if (recv(connection, chunk, sizeof(chunk), 0) <= 0)
                return;
        }
    }
}

bool HttpTestServer::Send(int connection, const char* bytes, size_t size) const
{
    for (size_t sent = 0; sent < size;)
    {
        if (m_Quit)
            return false;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would by default end the test program. send may also take fewer bytes than
        // offered, hence the loop.
        const ssize_t put = send(connection, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        sent += size_t(put);
    }
    return true;
}
