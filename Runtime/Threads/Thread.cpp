#include "Runtime/Threads/Thread.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ThreadHelper.h"

std::atomic<pthread_t> g_MainThreadID = pthread_self();
std::atomic<Thread::ThreadID>& Thread::mainThreadId = g_MainThreadID;

Thread::Thread()
    : m_UserData(nullptr)
    , m_EntryPoint(nullptr)
    , m_Running(false)
    , m_QuitRequested(false)
    , m_Priority(kNormalPriority)
    , m_Name(nullptr)
{
}

Thread::~Thread()
{
}

void Thread::Run(EntryFunction entry, void* userData, uint32_t stackSize, int processor)
{
    // The memory manager is made by its first use: make sure that is not the new
    // threads racing each other in their set-up.
    GetMemoryManager();
    m_QuitRequested.store(false);
    m_EntryPoint = entry;
    m_UserData = userData;
    m_Running.store(true);
    m_Thread.Create(this, stackSize, processor);
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    m_Thread.Join(this);
    m_Running.store(false);
}

void Thread::SignalQuit()
{
    m_QuitRequested.store(true, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void Thread::SetPriority(ThreadPriority priority)
{
    m_Thread.SetPriority(this, priority);
}

void Thread::Sleep(double seconds)
{
    ThreadHelper::Sleep(seconds);
}

void Thread::SetCurrentThreadProcessor(int processor)
{
    ThreadHelper::SetThreadProcessor(nullptr, processor);
}

double Thread::GetThreadRunningTime(ThreadID handle)
{
    return ThreadHelper::GetThreadRunningTime(handle);
}

void* Thread::RunThreadWrapper(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    // Every engine thread gets its own temporary allocator for its lifetime.
    MemoryManager::ThreadInitialize(0);
    thread->m_Thread.Enter(thread);
    if (thread->m_Name)
        ThreadHelper::SetThreadName(thread);

    void* result = thread->m_EntryPoint(thread->m_UserData);

    // The owner may destroy the Thread as soon as it reads running as false:
    // nothing below touches it.
    thread->m_Running.store(false, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);

    MemoryManager::ThreadCleanup();
    PlatformThread::Exit(thread, result);
    return result;
}
