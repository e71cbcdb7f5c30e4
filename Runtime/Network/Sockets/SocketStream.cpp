/*
 * Moves bytes over a connected TCP descriptor, either straight through the socket or by way of two
 * ring buffers. In the buffered forms the caller's Send and Recv touch memory only, while
 * FlushSendBuffer and FillRecvBuffer carry bytes between the rings and the kernel, driven by Poll
 * or by two threads. A socket error or the peer's close goes through OnSocketError, which shuts
 * the socket down once. Bytes still unread then keep a buffered stream artificially connected
 * until Recv has drained them.
 */
#include "Runtime/Network/Sockets/SocketStream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GrowingRingbuffer.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const uint32_t kFirstBlockSize = 1024;
    const int kPumpWaitMS = 10;

    uint64_t MillisecondsNow()
    {
        using namespace std::chrono;
        return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    // Transfer results are ints, so a request is capped at 2^31-1 bytes. A longer one becomes a
    // partial transfer, which SendAll and RecvAll complete by looping.
    int ClampLength(size_t length) { return int(std::min<size_t>(length, 0x7fffffff)); }
}

// ---- SocketStream

SocketStream::SocketStream(int descriptor, bool blocking)
    : Socket(descriptor), m_IsBlocking(blocking), m_IsConnected(true)
{
    if (!Socket::SetBlocking(descriptor, blocking))
    {
        ErrorString("Unable to set blocking mode for socket stream, shutting down socket!");
        // Inside this constructor the virtual call resolves to SocketStream::Shutdown, so the
        // rings of a derived class, not built yet, are not touched.
        Shutdown();
    }
}

SocketStream::~SocketStream()
{
}

int SocketStream::Send(const void* data, size_t length)
{
    if (length == 0)
        return 0;
    const int result = Socket::Send(data, size_t(ClampLength(length)));
    if (result < 0 && !Socket::WouldBlockError())
        OnSocketError();
    return result;
}

int SocketStream::Recv(void* buffer, size_t size)
{
    if (size == 0)
        return 0;
    const int result = Socket::Recv(buffer, size_t(ClampLength(size)));
    // Zero bytes from a stream means the peer closed it.
    if (result == 0 || (result < 0 && !Socket::WouldBlockError()))
        OnSocketError();
    return result;
}

bool SocketStream::ShutdownSocket()
{
    // The exchange lets one caller through to shutdown(). A later or concurrent caller sees false
    // and reports success without touching the socket.
    if (!m_IsConnected.exchange(false, std::memory_order_seq_cst))
        return true;
    // Both directions end here, but the descriptor stays open, so a thread still using it cannot
    // hit a number that was handed out again.
    const int result = shutdown(m_SocketHandle, SHUT_RDWR);
    // ENOTCONN is ignored because the peer may already have torn the connection down. CheckError
    // is true for an error, hence the negation.
    return !CheckError(result, "failed to shutdown stream", ENOTCONN);
}

bool SocketStream::Shutdown() { return ShutdownSocket(); }
bool SocketStream::CanSendNonblocking(size_t) { return true; }
bool SocketStream::Poll(uint64_t) { return IsConnected(); }
void SocketStream::OnSocketError() { Shutdown(); }

bool SocketStream::SendAll(const void* data, size_t length, int timeoutMS)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (sent < length)
    {
        // An artificially connected stream still counts as connected, but its socket is gone and
        // can take no more bytes.
        if (!IsConnected() || IsArtificiallyConnected())
            return false;
        // The time-out bounds one wait, not the whole call: each partial send starts a new one.
        // With 0 there is no wait here.
        if (timeoutMS > 0 && !WaitForAvailableSendBuffer(timeoutMS))
            return false;
        const int result = Send(bytes + sent, length - sent);
        if (result > 0)
        {
            sent += size_t(result);
            continue;
        }
        if (result < 0 && !WouldBlockError())
            return false;
        // For a buffered stream this empties the ring into the socket to make room; the plain
        // stream only rechecks its connection.
        if (!Poll(1) || IsArtificiallyConnected())
            return false;
    }
    return true;
}

bool SocketStream::RecvAll(void* buffer, size_t length, int timeoutMS)
{
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    size_t received = 0;
    while (received < length)
    {
        // Unlike SendAll this accepts an artificially connected stream, whose leftover bytes can
        // still be read.
        if (!IsConnected())
            return false;
        if (timeoutMS > 0 && !WaitForAvailableRecvData(timeoutMS))
            return false;
        const int result = Recv(bytes + received, length - received);
        if (result > 0)
        {
            received += size_t(result);
            continue;
        }
        // Zero is the end of the stream, so the call fails even when part of the buffer has been
        // filled.
        if (result == 0 || !WouldBlockError())
            return false;
        if (!Poll(1))
            return false;
    }
    return true;
}

// ---- BufferedSocketStream

BufferedSocketStream::BufferedSocketStream(int descriptor, uint32_t sendBufferMaxSize, uint32_t recvBufferMaxSize, bool blocking)
    : SocketStream(descriptor, blocking)
    , m_SendBuffer(ORLIM_NEW(GrowingRingbuffer, kMemNetwork)(kMemNetwork, sendBufferMaxSize, kFirstBlockSize))
    , m_RecvBuffer(ORLIM_NEW(GrowingRingbuffer, kMemNetwork)(kMemNetwork, recvBufferMaxSize, kFirstBlockSize))
    , m_SendDataNotification(ORLIM_NEW(RingbufferTemplates::RNotificationSupport, kMemNetwork)())
    , m_RecvSpaceNotification(ORLIM_NEW(RingbufferTemplates::RNotificationSupport, kMemNetwork)())
    , m_IsArtificiallyConnected(false)
    , m_PollMutex(ORLIM_NEW(Mutex, kMemNetwork)())
{
}

// Nothing is flushed: bytes left in the send ring are dropped. A derived class must have stopped
// its pump threads before this runs.
BufferedSocketStream::~BufferedSocketStream()
{
    ORLIM_DELETE(m_PollMutex, kMemNetwork);
    ORLIM_DELETE(m_RecvSpaceNotification, kMemNetwork);
    ORLIM_DELETE(m_SendDataNotification, kMemNetwork);
    ORLIM_DELETE(m_RecvBuffer, kMemNetwork);
    ORLIM_DELETE(m_SendBuffer, kMemNetwork);
}

uint32_t BufferedSocketStream::GetSendBufferUsed() const { return m_SendBuffer->GetUsedSize(); }
uint32_t BufferedSocketStream::GetRecvBufferUsed() const { return m_RecvBuffer->GetUsedSize(); }

int BufferedSocketStream::Send(const void* data, size_t length)
{
    if (!SocketIsConnected())
        return -1;
    uint32_t room = 0;
    // Only the contiguous room is offered, so a send may take less than the free space. With a
    // maximum of 1500 and a first block of 1024, sends of plenty of data take 1024, then 476, then
    // 0.
    uint8_t* target = m_SendBuffer->WritePointer(room);
    const uint32_t count = uint32_t(std::min<size_t>(room, length));
    memcpy(target, data, count);
    m_SendBuffer->WriteCommit(count);
    if (count != 0)
        m_SendDataNotification->Notify();
    return int(count);
}

// A positive result is a byte count, -1 means nothing has arrived yet on a live socket, and 0
// means the stream has ended or nothing was asked for.
int BufferedSocketStream::Recv(void* buffer, size_t size)
{
    if (!SocketIsConnected() && !IsArtificiallyConnected())
        return 0;
    uint32_t available = 0;
    const uint8_t* source = m_RecvBuffer->ReadPointer(available);
    const uint32_t count = uint32_t(std::min<size_t>(available, size));
    if (count != 0)
    {
        memcpy(buffer, source, count);
        // The commit gives the space back to the filling side, so it has to follow the copy.
        m_RecvBuffer->ReadCommit(count);
        m_RecvSpaceNotification->Notify();
        return int(count);
    }
    // This must come before the test below, or a zero-size read would shut down an artificially
    // connected stream that still holds unread bytes.
    if (size == 0)
        return 0;
    if (IsArtificiallyConnected())
    {
        // The peer closed and the last bytes it sent have now been read.
        Shutdown();
        return 0;
    }
    return SocketIsConnected() ? -1 : 0;
}

bool BufferedSocketStream::IsConnected() const
{
    return SocketIsConnected() || (IsArtificiallyConnected() && m_RecvBuffer->GetUsedSize() != 0);
}

bool BufferedSocketStream::Shutdown()
{
    const bool result = ShutdownSocket();
    m_IsArtificiallyConnected.store(false, std::memory_order_seq_cst);
    // Both wait conditions test the socket flag, so it has to be cleared before these calls; a
    // woken thread would otherwise go back to sleep.
    m_SendDataNotification->Notify();
    m_RecvSpaceNotification->Notify();
    return result;
}

bool BufferedSocketStream::CanSendNonblocking(size_t length)
{
    // This is the total free space. Send fills only one contiguous stretch, so a length accepted
    // here may still take two sends.
    return m_SendBuffer->GetFreeSize() >= length;
}

void BufferedSocketStream::OnSocketError()
{
    // Bytes that arrived before the failure stay readable.
    if (m_RecvBuffer->GetUsedSize() != 0)
        m_IsArtificiallyConnected.store(true, std::memory_order_seq_cst);
    // The artificial flag is raised before the socket flag drops; in the other order a thread
    // could see both false and take the stream as ended with bytes unread.
    ShutdownSocket();
    m_SendDataNotification->Notify();
    m_RecvSpaceNotification->Notify();
}

uint32_t BufferedSocketStream::FlushSendBuffer()
{
    uint32_t available = 0;
    const uint8_t* source = m_SendBuffer->ReadPointer(available);
    if (available == 0 || !SocketIsConnected())
        return 0;
    // The pumps never block inside the socket, whatever the descriptor's mode.
    SendUserData userData;
    userData.flags = MSG_DONTWAIT;
    // The qualified call reaches the socket itself; the virtual Send would put the bytes back into
    // the ring.
    const int result = Socket::Send(source, available, &userData);
    if (result > 0)
    {
        // Only what the kernel took is released; the rest stays at the front for the next pass.
        m_SendBuffer->ReadCommit(uint32_t(result));
        return uint32_t(result);
    }
    if (result < 0 && !Socket::WouldBlockError())
        OnSocketError();
    return 0;
}

uint32_t BufferedSocketStream::FillRecvBuffer()
{
    uint32_t room = 0;
    uint8_t* target = m_RecvBuffer->WritePointer(room);
    // A full ring must return here: receiving into zero bytes yields 0, which the code below would
    // take for the peer's close.
    if (room == 0 || !SocketIsConnected())
        return 0;
    RecvUserData userData;
    userData.flags = MSG_DONTWAIT;
    const int result = Socket::Recv(target, room, &userData);
    if (result > 0)
    {
        m_RecvBuffer->WriteCommit(uint32_t(result));
        return uint32_t(result);
    }
    if (result == 0 || !Socket::WouldBlockError())
        OnSocketError();
    return 0;
}

bool BufferedSocketStream::Poll(uint64_t milliseconds)
{
    if (!IsConnected())
        return false;
    // Concurrent callers take turns, so that one thread at a time works the socket side of the
    // rings.
    Mutex::AutoLock lock(*m_PollMutex);
    const uint64_t start = MillisecondsNow();
    for (;;)
    {
        const uint32_t moved = FlushSendBuffer() + FillRecvBuffer();
        // At least one pass runs, even for 0 milliseconds. The loop ends at the first pass that
        // moves nothing, so the time is a limit on work and not a sleep.
        if (moved == 0 || !SocketIsConnected() || MillisecondsNow() - start >= milliseconds)
            break;
    }
    return IsConnected();
}

void BufferedSocketStream::WaitForSendData()
{
    m_SendDataNotification->WaitUntil([this] { return m_SendBuffer->GetUsedSize() != 0 || !SocketIsConnected(); });
}

void BufferedSocketStream::WaitForRecvSpace()
{
    // Room is judged by the same call FillRecvBuffer makes, so the reader wakes when a fill can
    // really make progress, or when the socket is down.
    m_RecvSpaceNotification->WaitUntil([this] {
        uint32_t room = 0;
        m_RecvBuffer->WritePointer(room);
        return room != 0 || !SocketIsConnected();
    });
}

// ---- ThreadedSocketStream

ThreadedSocketStream::ThreadedSocketStream(int descriptor, uint32_t sendBufferMaxSize, uint32_t recvBufferMaxSize)
    : BufferedSocketStream(descriptor, sendBufferMaxSize, recvBufferMaxSize, false)
    , m_Reader(ORLIM_NEW(Thread, kMemNetwork)())
    , m_Writer(ORLIM_NEW(Thread, kMemNetwork)())
{
    m_Reader->SetName("OrlimSocketReader");
    m_Writer->SetName("OrlimSocketWriter");
    // The threads start last, since the loops use the rings and notifications at once.
    m_Reader->Run(&ReaderLoop, this);
    m_Writer->Run(&WriterLoop, this);
}

ThreadedSocketStream::~ThreadedSocketStream()
{
    // Shutting down wakes a writer waiting for data and a reader waiting for room.
    Shutdown();
    // Both threads must be gone before the base destructor frees the rings and notifications they
    // use.
    m_Reader->WaitForExit(true);
    m_Writer->WaitForExit(true);
    ORLIM_DELETE(m_Writer, kMemNetwork);
    ORLIM_DELETE(m_Reader, kMemNetwork);
}

// The threads do the pumping; moving bytes here as well would put a second user on the socket side
// of each ring.
bool ThreadedSocketStream::Poll(uint64_t)
{
    return IsConnected();
}

void* ThreadedSocketStream::ReaderLoop(void* data)
{
    ThreadedSocketStream& stream = *static_cast<ThreadedSocketStream*>(data);
    while (stream.SocketIsConnected())
    {
        stream.WaitForRecvSpace();
        // The short wait brings the loop back to its connection test at least every 10 ms. After a
        // shutdown the fill does nothing.
        if (stream.WaitForAvailableRecvData(kPumpWaitMS))
            stream.FillRecvBuffer();
    }
    return nullptr;
}

void* ThreadedSocketStream::WriterLoop(void* data)
{
    ThreadedSocketStream& stream = *static_cast<ThreadedSocketStream*>(data);
    while (stream.SocketIsConnected())
    {
        // An idle socket is nearly always writable, so waiting on it alone would spin; the writer
        // sleeps here until there are bytes or the socket is down.
        stream.WaitForSendData();
        if (stream.WaitForAvailableSendBuffer(kPumpWaitMS))
            stream.FlushSendBuffer();
    }
    return nullptr;
}
