#pragma once

// TCP byte streams over a connected descriptor: a plain one, one that decouples the
// caller from the socket through two growing rings pumped by Poll, and one whose
// rings are pumped by a reader and a writer thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Network/Sockets/Socket.h"

class GrowingRingbuffer;
class Mutex;
class Thread;
namespace RingbufferTemplates { class RNotificationSupport; }

class SocketStream : public Socket
{
public:
    SocketStream(int descriptor, bool blocking);
    virtual ~SocketStream();

    virtual int Send(const void* data, size_t length);
    virtual int Recv(void* buffer, size_t size);
    virtual bool IsBlocking() const { return m_IsBlocking; }
    virtual bool IsConnected() const { return m_IsConnected.load(std::memory_order_seq_cst); }
    virtual bool IsArtificiallyConnected() const { return false; }
    virtual bool WouldBlockError() const { return Socket::WouldBlockError(); }
    virtual bool Shutdown();
    virtual bool CanSendNonblocking(size_t length);
    virtual bool Poll(uint64_t milliseconds);
    virtual void OnSocketError();

    // True when every byte went out (or came in) before a failure or time-out.
    bool SendAll(const void* data, size_t length, int timeoutMS = 0);
    bool RecvAll(void* buffer, size_t length, int timeoutMS = 0);

protected:
    // The socket is shut down once, whichever thread sees the failure first.
    bool ShutdownSocket();

    bool m_IsBlocking;
    std::atomic<bool> m_IsConnected;
};

class BufferedSocketStream : public SocketStream
{
public:
    BufferedSocketStream(int descriptor, uint32_t sendBufferMaxSize, uint32_t recvBufferMaxSize, bool blocking = false);
    virtual ~BufferedSocketStream();

    virtual int Send(const void* data, size_t length);
    virtual int Recv(void* buffer, size_t size);
    virtual bool IsBlocking() const { return false; }
    virtual bool IsConnected() const;
    virtual bool IsArtificiallyConnected() const { return m_IsArtificiallyConnected.load(std::memory_order_seq_cst); }
    virtual bool WouldBlockError() const { return IsConnected(); }
    virtual bool Shutdown();
    virtual bool CanSendNonblocking(size_t length);
    virtual bool Poll(uint64_t milliseconds);
    virtual void OnSocketError();

    uint32_t GetSendBufferUsed() const;
    uint32_t GetRecvBufferUsed() const;

protected:
    // One pass of each pump; the byte count moved.
    uint32_t FlushSendBuffer();
    uint32_t FillRecvBuffer();
    bool SocketIsConnected() const { return SocketStream::IsConnected(); }
    // Used by the pump threads: sleep until the caller gave them something to do.
    void WaitForSendData();
    void WaitForRecvSpace();

    GrowingRingbuffer* m_SendBuffer;
    GrowingRingbuffer* m_RecvBuffer;
    RingbufferTemplates::RNotificationSupport* m_SendDataNotification;
    RingbufferTemplates::RNotificationSupport* m_RecvSpaceNotification;
    std::atomic<bool> m_IsArtificiallyConnected;
    Mutex* m_PollMutex;
};

class ThreadedSocketStream : public BufferedSocketStream
{
public:
    ThreadedSocketStream(int descriptor, uint32_t sendBufferMaxSize, uint32_t recvBufferMaxSize);
    virtual ~ThreadedSocketStream();

    virtual bool Poll(uint64_t milliseconds);

private:
    static void* ReaderLoop(void* stream);
    static void* WriterLoop(void* stream);

    Thread* m_Reader;
    Thread* m_Writer;
};
