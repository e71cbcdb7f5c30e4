#include "Runtime/File/AsyncReadManagerThreaded.h"
#include <chrono>
#include <thread>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/AtomicQueue.h"

static AsyncReadManagerThreaded* gAsyncReadManager = nullptr;

enum { kReservedCommands = 16 };

namespace
{
    // A reader streaming a file asks for the next block a few microseconds after the
    // last one arrived: the reader thread polls that long before it sleeps, so a busy
    // stream of block reads costs no thread wake-ups.
    const std::chrono::microseconds kPollBeforeSleeping(50);
    // A reader consumes a block in 40-150 us and only then asks for the one after
    // the next: the reader thread waits that long giving its core away, so the
    // requester rarely has to wake it with a system call.
    const std::chrono::microseconds kYieldBeforeSleeping(250);

    // A read the worker has taken is done in a few microseconds; one not done after
    // this long waits for a worker that is not running, and spinning on would only keep
    // it from a processor the two may share.
    const std::chrono::microseconds kPollBeforeBlocking(10);

    template<class Ready> bool PollFor(Ready ready, std::chrono::microseconds span = kPollBeforeSleeping)
    {
        // A block read ahead is nearly always done when it is waited for: no clock read then.
        if (ready())
            return true;
        const std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + span;
        for (;;)
        {
            for (int i = 0; i < 64; ++i)
            {
                if (ready())
                    return true;
                AtomicRelax();
            }
            if (std::chrono::steady_clock::now() >= until)
                return ready();
        }
    }

    template<class Ready> bool YieldFor(Ready ready)
    {
        const std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + kYieldBeforeSleeping;
        while (!ready())
        {
            if (std::chrono::steady_clock::now() >= until)
                return ready();
            std::this_thread::yield();
        }
        return true;
    }
}

AsyncReadManagerThreaded::AsyncReadManagerThreaded()
    : m_PendingCommands(kMemFile)
    , m_PendingCount(0)
{
    m_PendingCommands.reserve(kReservedCommands);
    m_RequestSemaphore.Create();
    m_Thread.SetName("AsyncReadManager");
    m_Thread.Run(ThreadEntry, this);
}

AsyncReadManagerThreaded::~AsyncReadManagerThreaded()
{
    m_Thread.SignalQuit();
    m_RequestSemaphore.Signal();
    m_Thread.WaitForExit(false);
    m_OpenFileCache.ForceCloseAll();
    m_RequestSemaphore.Destroy();
}

void AsyncReadManagerThreaded::Request(AsyncReadCommand& command)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        command.m_Status.store(AsyncReadCommand::kInProgress, std::memory_order_release);
        m_PendingCommands.push_back(&command);
        m_PendingCount.store(int(m_PendingCommands.size()), std::memory_order_release);
    }
    m_RequestSemaphore.Signal();
}

// The waiter publishes m_Waiting under the mutex after testing the status again,
// and the reader stores the status and tests m_Waiting under the same mutex, so
// no wake-up is lost.
void AsyncReadManagerThreaded::WaitDone(AsyncReadCommand& command)
{
    if (PollFor([&command] { return command.GetStatus() != AsyncReadCommand::kInProgress; }, kPollBeforeBlocking))
        return;
    m_Mutex.Lock();
    if (command.GetStatus() != AsyncReadCommand::kInProgress)
    {
        m_Mutex.Unlock();
        return;
    }
    command.m_Waiting = true;
    m_Mutex.Unlock();
    command.m_DoneSemaphore.WaitForSignal();
    command.m_Waiting = false;
}

// m_Waiting is read before the status is stored: a requester that sees the
// final status without waiting may destroy the command at once.
void AsyncReadManagerThreaded::SetStatusInternal(AsyncReadCommand& command, AsyncReadCommand::Status status)
{
    Mutex::AutoLock lock(m_Mutex);
    bool waiting = command.m_Waiting;
    PlatformSemaphore& done = command.m_DoneSemaphore;
    command.m_Status.store(status, std::memory_order_release);
    if (waiting)
        done.Signal();
}

void AsyncReadManagerThreaded::RequestAndWait(AsyncReadCommand& command)
{
    Request(command);
    WaitDone(command);
}

void AsyncReadManagerThreaded::ForceCloseFile(const std::string& path)
{
    AsyncReadCommand command;
    command.m_FileName = path;
    command.m_Operation = kForceCloseFile;
    RequestAndWait(command);
}

void AsyncReadManagerThreaded::ForceCloseAllFiles()
{
    AsyncReadCommand command;
    command.m_Operation = kForceCloseAllFiles;
    RequestAndWait(command);
}

void* AsyncReadManagerThreaded::ThreadEntry(void* manager)
{
    static_cast<AsyncReadManagerThreaded*>(manager)->ThreadLoop();
    return nullptr;
}

AsyncReadCommand::Status AsyncReadManagerThreaded::Perform(AsyncReadCommand& command)
{
    switch (command.m_Operation)
    {
        case kForceCloseAllFiles:
            m_OpenFileCache.ForceCloseAll();
            return AsyncReadCommand::kCompleted;
        case kForceCloseFile:
            m_OpenFileCache.ForceClose(command.m_FileName);
            return AsyncReadCommand::kCompleted;
        case kReadFile:
        {
            File* file = m_OpenFileCache.OpenCached(command.m_FileName);
            if (file == nullptr)
                return AsyncReadCommand::kFailed;
            // The whole count is compared: a read of 2 GiB or more is no failure.
            uint64_t read = file->Read(command.m_Offset, command.m_Buffer, size_t(command.m_Size));
            return read == command.m_Size ? AsyncReadCommand::kCompleted : AsyncReadCommand::kFailed;
        }
    }
    return AsyncReadCommand::kFailed;
}

void AsyncReadManagerThreaded::ThreadLoop()
{
    dynamic_array<AsyncReadCommand*> batch(kMemFile);
    batch.reserve(kReservedCommands);
    // Quit is tested after each batch, so the commands taken last are still served.
    while (!m_Thread.IsQuitSignaled())
    {
        // Once a request is pending its signal is already given: the wait returns at once.
        auto pending = [this] { return m_PendingCount.load(std::memory_order_acquire) > 0; };
        if (!PollFor(pending))
            YieldFor(pending);
        m_RequestSemaphore.WaitForSignal();
        {
            Mutex::AutoLock lock(m_Mutex);
            batch.assign(m_PendingCommands.begin(), m_PendingCommands.end());
            m_PendingCommands.clear();
            m_PendingCount.store(0, std::memory_order_relaxed);
        }
        for (AsyncReadCommand* command : batch)
            SetStatusInternal(*command, Perform(*command));
        batch.clear();
    }
}

void InitializeAsyncReadManager()
{
    gAsyncReadManager = ORLIM_NEW(AsyncReadManagerThreaded, kMemFile)();
}

void CleanupAsyncReadManager()
{
    ORLIM_DELETE(gAsyncReadManager, kMemFile);
}

AsyncReadManagerThreaded& GetAsyncReadManager()
{
    return *gAsyncReadManager;
}

void AsyncReadRequest(AsyncReadCommand& command) { gAsyncReadManager->Request(command); }
void AsyncReadWaitDone(AsyncReadCommand& command) { gAsyncReadManager->WaitDone(command); }
void AsyncReadForceCloseFile(const std::string& path) { gAsyncReadManager->ForceCloseFile(path); }
void AsyncReadForceCloseAllFiles() { gAsyncReadManager->ForceCloseAllFiles(); }
