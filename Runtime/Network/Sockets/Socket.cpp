/*
 * Wraps a POSIX descriptor that is closed on destruction, and offers a separate Connect that
 * returns a bare descriptor without touching the object's own. Errors travel through errno:
 * CheckError reads it, successful sends and receives clear it, and helpers set it for the caller
 * to log or query. Connect starts a non-blocking attempt, waits for its outcome with select, and
 * ties its log entries to an identifier computed from the address so that a later success can
 * remove them.
 */
#include "Runtime/Network/Sockets/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/select.h>
#include <unistd.h>
#include "Runtime/Utilities/HashFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    void LogSocketError(const char* message, int error, int identifier)
    {
        char text[1024];
        snprintf(text, sizeof(text), "Socket: %s, error: %s(%d)", message, GetSocketErrorMsg(error), error);
        DebugStringToFile(text, 0, __FILE__, __LINE__, kLogError, 0, identifier);
    }

    // Splits into whole seconds and microseconds: 1500 gives 1 s and 500000 us.
    timeval MillisecondsToTimeval(int milliseconds)
    {
        timeval tv;
        tv.tv_sec = milliseconds / 1000;
        tv.tv_usec = (milliseconds % 1000) * 1000;
        return tv;
    }

    bool WaitForDescriptor(int descriptor, int milliseconds, bool forWriting)
    {
        // FD_SET on a descriptor outside this range would write beyond the fd_set.
        if (descriptor < 0 || descriptor >= FD_SETSIZE)
            return false;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(descriptor, &set);
        timeval tv = MillisecondsToTimeval(milliseconds);
        // With one descriptor in one set, 1 means ready; a timeout gives 0 and an error -1, and
        // both come back as false.
        int ready = select(descriptor + 1, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &tv);
        return ready == 1;
    }

    // select for writability and exceptions; success when the pending connect ended without error.
    bool PollAsyncConnection(int descriptor, int timeoutMS)
    {
        // Too large for an fd_set, so the attempt is reported as still pending.
        if (descriptor >= FD_SETSIZE)
        {
            Socket::SetError(EINPROGRESS);
            return false;
        }
        fd_set writeSet, exceptSet;
        FD_ZERO(&writeSet);
        FD_ZERO(&exceptSet);
        FD_SET(descriptor, &writeSet);
        FD_SET(descriptor, &exceptSet);
        // A timeout of 0 becomes a wait of 10 microseconds, which is nearly a pure poll.
        timeval tv = timeoutMS == 0 ? timeval{0, 10} : MillisecondsToTimeval(timeoutMS);
        int ready = select(descriptor + 1, nullptr, &writeSet, &exceptSet, &tv);
        if (ready <= 0)
        {
            Socket::SetError(EINPROGRESS);
            return false;
        }
        // Becoming writable only shows that the attempt has ended. SO_ERROR tells how: 0 for
        // connected, or a code such as ECONNREFUSED, which is put into errno for Connect to
        // report.
        int error = 0;
        socklen_t length = sizeof(error);
        if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        Socket::SetError(error);
        return error == 0;
    }
}

Socket::Socket(int family, int type, int protocol)
    : m_SocketHandle(socket(family, type, protocol)), m_SendRecvFlags(0)
{
    if (CheckError(m_SocketHandle, "unable to create socket"))
        return;
    if (!SetIgnoreSIGPIPE(true))
        CheckError(-1, "failed to install NOSIGPIPE");
}

// Takes over an existing descriptor, which the destructor will close; -1 makes an empty socket.
Socket::Socket(int descriptor)
    : m_SocketHandle(descriptor), m_SendRecvFlags(0)
{
    if (m_SocketHandle != -1 && !SetIgnoreSIGPIPE(true))
        CheckError(-1, "failed to install NOSIGPIPE");
}

Socket::~Socket()
{
    if (m_SocketHandle != -1)
        Close(m_SocketHandle);
}

// Returns true for a failure the caller must handle. An ignored errno yields false even though the
// result is negative, so callers that pass one still have to look at the result itself. A null
// message suppresses the log but not the true.
bool Socket::CheckError(long result, const char* message, int ignoredErrno, int identifier)
{
    if (result >= 0)
    {
        errno = 0;
        return false;
    }
    // Saved first, because logging may change errno.
    const int error = errno;
    if (ignoredErrno != 0 && error == ignoredErrno)
        return false;
    if (message == nullptr)
        return true;
    LogSocketError(message, error, identifier);
    return true;
}

bool Socket::SetBlocking(int descriptor, bool blocking)
{
    // The other status flags are deliberately not kept.
    return fcntl(descriptor, F_SETFL, blocking ? 0 : O_NONBLOCK) == 0;
}

bool Socket::SetBlocking(bool blocking)
{
    if (CheckError(SetBlocking(m_SocketHandle, blocking) ? 0 : -1, "failed to set blocking mode"))
        return false;
    return true;
}

bool Socket::SetReuseAddress(bool reuse)
{
    bool ok = !CheckError(SetSocketOption(SOL_SOCKET, SO_REUSEADDR, reuse) ? 0 : -1, "set reusable addr failed");
    // The call stands left of "&& ok" so that the port option is tried even when the address
    // option failed.
    ok = !CheckError(SetSocketOption(SOL_SOCKET, SO_REUSEPORT, reuse) ? 0 : -1, "set reusable port failed") && ok;
    return ok;
}

bool Socket::SetIgnoreSIGPIPE(bool ignore)
{
    // Linux has no per-socket option: every send and receive carries MSG_NOSIGNAL instead.
    if (ignore)
        m_SendRecvFlags |= MSG_NOSIGNAL;
    else
        m_SendRecvFlags &= ~MSG_NOSIGNAL;
    return true;
}

bool Socket::SetSocketOption(int level, int option, const void* value, size_t length)
{
    return setsockopt(m_SocketHandle, level, option, value, static_cast<socklen_t>(length)) == 0;
}

bool Socket::SetSocketOption(int level, int option, bool value)
{
    // Boolean options at the SOL_SOCKET level expect an int, not a one-byte bool.
    int intValue = value ? 1 : 0;
    return SetSocketOption(level, option, &intValue, sizeof(intValue));
}

// Returns the number of bytes taken, which on a stream socket can be less than length, or -1 with
// errno left for WouldBlockError or GetError.
int Socket::Send(const void* data, size_t length, const SendUserData* userData)
{
    ssize_t result = userData != nullptr
        ? sendto(m_SocketHandle, data, length, m_SendRecvFlags | userData->flags, userData->address, userData->addressLength)
        : send(m_SocketHandle, data, length, m_SendRecvFlags);
    // Clears an old EAGAIN, which WouldBlockError would otherwise still see after a successful
    // call.
    if (result >= 0)
        errno = 0;
    return static_cast<int>(result);
}

int Socket::Recv(void* buffer, size_t size, RecvUserData* userData)
{
    // MSG_NOSIGNAL means nothing to a receive; only the caller's flags go with it.
    const int flags = m_SendRecvFlags & ~MSG_NOSIGNAL;
    ssize_t result = userData != nullptr
        ? recvfrom(m_SocketHandle, buffer, size, flags | userData->flags, userData->address, userData->addressLength)
        : recv(m_SocketHandle, buffer, size, flags);
    if (result >= 0)
        errno = 0;
    return static_cast<int>(result);
}

bool Socket::WaitForAvailableSendBuffer(int milliseconds)
{
    return WaitForDescriptor(m_SocketHandle, milliseconds, true);
}

bool Socket::WaitForAvailableRecvData(int milliseconds)
{
    return WaitForDescriptor(m_SocketHandle, milliseconds, false);
}

// Reads the current errno, so it has to be asked right after the failed call, before anything else
// can change it.
bool Socket::WouldBlockError()
{
    return errno == EAGAIN || errno == EINPROGRESS;
}

int Socket::GetError() { return errno; }
void Socket::SetError(int error) { errno = error; }
int Socket::Close(int descriptor) { return close(descriptor); }

int Socket::Connect(const char* ip, uint16_t port, int timeoutMS, bool quiet, bool report)
{
    sockaddr_in address;
    if (!MakeIPv4Address(ip, port, address))
    {
        if (!quiet && report)
            LogSocketError("connect failed", EINVAL, 0);
        return -1;
    }
    return Connect(reinterpret_cast<const sockaddr*>(&address), sizeof(address), timeoutMS, quiet, report);
}

// Returns a connected descriptor that the caller must close, or -1 with errno set. With a timeout
// of -1 it returns without waiting, so the connection may still be pending.
int Socket::Connect(const sockaddr* address, socklen_t length, int timeoutMS, bool quiet, bool report)
{
    const int identifier = ComputeIdentifier(address);
    int descriptor = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (CheckError(descriptor, quiet ? nullptr : "failed to create socket", 0, identifier))
        return -1;

    // Non-blocking mode makes connect return at once with EINPROGRESS, so that the timeout applies
    // instead of the system's own. The returned descriptor stays non-blocking.
    bool ok = SetBlocking(descriptor, false);
    if (!ok && !quiet)
        LogSocketError("unable to set blocking mode", errno, identifier);

    if (ok)
    {
        const int result = connect(descriptor, address, length);
        // Reported once, below, with the other failures.
        ok = !CheckError(result, nullptr, EINPROGRESS, identifier);
        if (ok && timeoutMS != -1)
            ok = PollAsyncConnection(descriptor, timeoutMS);
    }

    if (ok)
    {
        // Drops console errors that earlier failed attempts logged under the same identifier.
        RemoveErrorWithIdentifierFromConsole(identifier);
        return descriptor;
    }
    if (report && !quiet)
        LogSocketError("connect failed", errno, identifier);
    // Close may overwrite errno, so the value is carried across it.
    const int error = errno;
    Close(descriptor);
    errno = error;
    return -1;
}

// Overwrites the whole address even on failure: family and port are then set and the IP stays
// zero. Takes dotted numeric text, not host names.
bool MakeIPv4Address(const char* ip, uint16_t port, sockaddr_in& address)
{
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (ip != nullptr && inet_pton(AF_INET, ip, &address.sin_addr) == 1)
        return true;
    Socket::SetError(EINVAL);
    return false;
}

int ComputeIdentifier(const sockaddr* address)
{
    if (address == nullptr)
        return 0;
    // Eight bytes from the address field on, then the two port bytes; only IPv4
    // addresses carry both at these places.
    const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(address);
    uint32_t crc = CRCBegin();
    // The IP fills four of these eight bytes; the rest is padding, which MakeIPv4Address zeroes.
    // Equal addresses with different padding would get different identifiers.
    crc = CRCFeed(crc, &in->sin_addr, 8);
    crc = CRCFeed(crc, &in->sin_port, 2);
    return static_cast<int>(CRCDone(crc));
}

const char* GetSocketErrorMsg(int error)
{
    return strerror(error);
}
