#pragma once

// One request to the asynchronous reader. The requester owns it and keeps it
// alive until it is complete; it may be filled in and requested again afterwards.

#include <atomic>
#include <cstdint>
#include <string>
#include "Runtime/Threads/PlatformSemaphore.h"

enum AsyncReadOperation : int
{
    kReadFile = 0,
    kForceCloseFile = 1,
    kForceCloseAllFiles = 2,
};

struct AsyncReadCommand
{
    enum Status
    {
        kCompleted = 0,
        kInProgress = 1,
        kFailed = 2,
        kNotStarted = 3,
    };

    AsyncReadCommand()
        : m_Buffer(nullptr)
        , m_Size(0)
        , m_Offset(0)
        , m_Status(kNotStarted)
        , m_Operation(kReadFile)
        , m_Waiting(false)
    {
        m_DoneSemaphore.Create();
    }
    ~AsyncReadCommand() { m_DoneSemaphore.Destroy(); }

    Status GetStatus() const { return m_Status.load(std::memory_order_acquire); }

    std::string m_FileName;
    void* m_Buffer;
    uint64_t m_Size;
    uint64_t m_Offset;
    // Written by the reader thread under the manager's mutex; read without it
    // by requesters polling for completion.
    std::atomic<Status> m_Status;
    AsyncReadOperation m_Operation;
    bool m_Waiting;
    PlatformSemaphore m_DoneSemaphore;

private:
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;
};
