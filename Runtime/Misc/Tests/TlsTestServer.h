#pragma once

// A one-request HTTPS server on 127.0.0.1 for tests, with a self-signed certificate
// made at start: it answers 200 to the first request and keeps what it was sent.

#include <string>
#include <thread>

class TlsTestServer
{
public:
    // The certificate is written to certificatePath for the client to trust.
    explicit TlsTestServer(const std::string& certificatePath);
    ~TlsTestServer();

    bool IsListening() const { return m_Socket >= 0; }
    int Port() const { return m_Port; }
    // Waits for the one request to be answered; its bytes, empty when none came.
    std::string WaitForRequest();
    // Stops listening; a request being served is finished first.
    void Stop();

private:
    void Serve();

    void* m_Context = nullptr;
    int m_Socket = -1;
    int m_Port = 0;
    std::thread m_Thread;
    std::string m_Request;
    bool m_Joined = false;
};
