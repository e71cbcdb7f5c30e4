#pragma once

// A POSIX socket descriptor with uniform error reporting, shared by the legacy
// network layer and the transport. Nothing here throws; every failure is logged
// and reported through the result.

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

struct SendUserData
{
    int flags = 0;
    const sockaddr* address = nullptr;
    socklen_t addressLength = 0;
};

struct RecvUserData
{
    int flags = 0;
    sockaddr* address = nullptr;
    socklen_t* addressLength = nullptr;
};

class Socket
{
public:
    Socket(int family, int type, int protocol);
    explicit Socket(int descriptor);
    ~Socket();

    int GetDescriptor() const { return m_SocketHandle; }

    bool SetBlocking(bool blocking);
    static bool SetBlocking(int descriptor, bool blocking);
    bool SetReuseAddress(bool reuse);
    bool SetIgnoreSIGPIPE(bool ignore);
    bool SetSocketOption(int level, int option, const void* value, size_t length);
    bool SetSocketOption(int level, int option, bool value);

    int Send(const void* data, size_t length, const SendUserData* userData = nullptr);
    int Recv(void* buffer, size_t size, RecvUserData* userData = nullptr);

    bool WaitForAvailableSendBuffer(int milliseconds);
    bool WaitForAvailableRecvData(int milliseconds);

    // Connects an IPv4 stream socket; returns the connected descriptor or -1. A
    // timeout of -1 returns at once after the non-blocking connect was started.
    static int Connect(const char* ip, uint16_t port, int timeoutMS, bool quiet, bool report);
    static int Connect(const sockaddr* address, socklen_t length, int timeoutMS, bool quiet, bool report);

    // True when the result is an error worth reporting; logs it when a message is given.
    static bool CheckError(long result, const char* message = nullptr, int ignoredErrno = 0, int identifier = 0);
    static bool WouldBlockError();
    static int GetError();
    static void SetError(int error);
    static int Close(int descriptor);

protected:
    int m_SocketHandle;
    int m_SendRecvFlags;
};

// An IPv4 socket address from dotted text and a port; false (errno EINVAL) when the text is no address.
struct sockaddr_in;
bool MakeIPv4Address(const char* ip, uint16_t port, sockaddr_in& address);

// The identifier under which messages about an address are logged: CRC-32 over the
// eight bytes from the address field on, then the two port bytes. 0 for none.
int ComputeIdentifier(const sockaddr* address);
const char* GetSocketErrorMsg(int error);
