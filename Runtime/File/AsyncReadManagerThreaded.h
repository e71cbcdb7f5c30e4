#pragma once

// The reader thread that serves every block read of serialized files, in the
// order requested, over a small cache of open files. No priorities and no
// cancellation.

#include <atomic>
#include "Runtime/File/AsyncReadCommand.h"
#include "Runtime/File/OpenFileCache.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

class AsyncReadManagerThreaded
{
public:
    AsyncReadManagerThreaded();
    // Commands still pending are dropped; those already taken are carried out.
    ~AsyncReadManagerThreaded();

    void Request(AsyncReadCommand& command);
    void WaitDone(AsyncReadCommand& command);
    void ForceCloseFile(const std::string& path);
    void ForceCloseAllFiles();

private:
    AsyncReadManagerThreaded(const AsyncReadManagerThreaded&) = delete;
    AsyncReadManagerThreaded& operator=(const AsyncReadManagerThreaded&) = delete;

    static void* ThreadEntry(void* manager);
    void ThreadLoop();
    AsyncReadCommand::Status Perform(AsyncReadCommand& command);
    void SetStatusInternal(AsyncReadCommand& command, AsyncReadCommand::Status status);
    void RequestAndWait(AsyncReadCommand& command);

    dynamic_array<AsyncReadCommand*> m_PendingCommands;
    // The length of the pending list, for the reader's polling between batches.
    std::atomic<int> m_PendingCount;
    Mutex m_Mutex;
    Thread m_Thread;
    PlatformSemaphore m_RequestSemaphore;
    OpenFileCache m_OpenFileCache;
};

void InitializeAsyncReadManager();
void CleanupAsyncReadManager();
AsyncReadManagerThreaded& GetAsyncReadManager();
void AsyncReadRequest(AsyncReadCommand& command);
void AsyncReadWaitDone(AsyncReadCommand& command);
void AsyncReadForceCloseFile(const std::string& path);
void AsyncReadForceCloseAllFiles();
