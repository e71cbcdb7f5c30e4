#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Threads/MainThreadID.h"
#include "Runtime/Threads/PlatformThread.h"

enum ThreadPriority : int
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4,
};

// An entry in the registry of the engine's running threads. A Thread keeps one for its
// system thread; a thread the engine starts by other means holds one while it runs. The
// name is kept, not copied.
class RunningEngineThread
{
public:
    RunningEngineThread() = default;
    explicit RunningEngineThread(const char* name) { Enter(name); }
    ~RunningEngineThread() { Leave(); }
    RunningEngineThread(const RunningEngineThread&) = delete;
    RunningEngineThread& operator=(const RunningEngineThread&) = delete;

    // Entering twice is entering once; leaving one never entered does nothing.
    void Enter(const char* name);
    void Leave();

    // Calls visit with the name of each entry (null for one without), under the registry's
    // lock: visit must neither enter nor leave.
    static void ForEach(void (*visit)(const char* name, void* context), void* context);

private:
    friend class Thread;

    const char* m_Name = nullptr;
    bool m_Entered = false;
    // A copy standing for the entry of a Thread destroyed while its system thread ran.
    bool m_Orphan = false;
    pthread_t m_OrphanThread{};
    // The orphan's own copy of the name: the destroyed Thread's name may go with its owner.
    char m_OrphanName[64] = {};
    RunningEngineThread* m_Previous = nullptr;
    RunningEngineThread* m_Next = nullptr;
};

// A stack of the calling thread's own for its signal handlers, for the object's lifetime: a
// fault from its stack running out could not be handled on that stack, and the kernel would
// end the process unreported.
class ThreadSignalStack
{
public:
    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    void Release();
    void* m_Mapping = nullptr;
    size_t m_Page = 0;
};

// Held for its whole run by a thread the engine starts without a Thread (a platform layer's
// own): what a Thread gives its system thread, a signal stack and an entry among the running
// engine threads; the name, kept, is also its system name.
class EngineThreadScope
{
public:
    explicit EngineThreadScope(const char* name);
    EngineThreadScope(const EngineThreadScope&) = delete;
    EngineThreadScope& operator=(const EngineThreadScope&) = delete;

private:
    ThreadSignalStack m_SignalStack;
    RunningEngineThread m_Entry;
};

// An engine thread: owns one system thread and sets up its allocators, affinity
// and name around the caller's entry function. Destruction does not join.
class Thread
{
public:
    typedef pthread_t ThreadID;
    typedef void* (*EntryFunction)(void* userData);

    Thread();
    ~Thread();

    void Run(EntryFunction entry, void* userData, uint32_t stackSize = 0, int processor = -1);
    void WaitForExit(bool signalQuit = true);
    void SignalQuit();

    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }
    bool IsQuitSignaled() const { return m_QuitRequested.load(std::memory_order_relaxed); }

    // The name is kept, not copied: it must outlive the thread (an orphaned entry keeps a copy).
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return m_Priority; }

    static void Sleep(double seconds);
    static void SetCurrentThreadProcessor(int processor);
    static ThreadID GetCurrentThreadID() { return PlatformThread::GetCurrentThreadID(); }
    static bool EqualsCurrentThreadID(ThreadID id) { return pthread_equal(id, pthread_self()) != 0; }
    static bool CurrentThreadIsMainThread() { return ::CurrentThreadIsMainThread(); }
    static double GetThreadRunningTime(ThreadID handle);

    // Start routine of every engine thread.
    static void* RunThreadWrapper(void* thread);

    // The main thread of the engine: set at static initialisation and again by
    // runtime initialisation and each engine start (RecordCurrentThreadAsMainThread),
    // while other threads may ask. It names g_MainThreadID, which the allocators read
    // without including this header.
    static std::atomic<ThreadID>& mainThreadId;

private:
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    friend class PlatformThread;
    friend class ThreadHelper;

    static void LeaveAtEnd(Thread* thread);

    PlatformThread m_Thread;
    void* m_UserData;
    EntryFunction m_EntryPoint;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_QuitRequested;
    ThreadPriority m_Priority;
    const char* m_Name;
    // From before the system thread starts until its entry function returns.
    RunningEngineThread m_Registered;
};
