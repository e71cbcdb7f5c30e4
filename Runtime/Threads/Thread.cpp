#include "Runtime/Threads/Thread.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ThreadHelper.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LogAssert.h"
#include <cstdio>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

std::atomic<pthread_t> g_MainThreadID = pthread_self();
std::atomic<Thread::ThreadID>& Thread::mainThreadId = g_MainThreadID;

namespace
{
    // What the fault handler's report needs, with room to spare: it walks and names the frames.
    const size_t kSignalStackSize = 256 * 1024;
}

// A mapping with a guard page below it, so that a handler that outgrows it faults too.
ThreadSignalStack::ThreadSignalStack()
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* mapping = mmap(nullptr, kSignalStackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    m_Mapping = mapping;
    m_Page = page;
    mprotect(mapping, page, PROT_NONE);
    stack_t stack = {};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = kSignalStackSize;
    if (sigaltstack(&stack, nullptr) != 0)
        Release();
}

ThreadSignalStack::~ThreadSignalStack()
{
    stack_t current = {};
    if (m_Mapping == nullptr || sigaltstack(nullptr, &current) != 0)
        return;
    // The managed runtime gives a thread it attaches a stack of its own: ours is unused then.
    if (current.ss_sp == static_cast<char*>(m_Mapping) + m_Page)
    {
        stack_t none = {};
        none.ss_flags = SS_DISABLE;
        if (sigaltstack(&none, nullptr) != 0)
            return;
    }
    Release();
}

void ThreadSignalStack::Release()
{
    munmap(m_Mapping, kSignalStackSize + m_Page);
    m_Mapping = nullptr;
}

EngineThreadScope::EngineThreadScope(const char* name)
{
    // Counted before the system knows its name: whoever sees the name finds it counted.
    m_Entry.Enter(name);
    ThreadHelper::SetCurrentThreadName(name);
}

namespace
{
    // Constant-initialised and never destroyed: a thread may start from a static's constructor
    // and end during the exit's destructors.
    pthread_mutex_t s_RunningLock = PTHREAD_MUTEX_INITIALIZER;
    RunningEngineThread* s_FirstRunning = nullptr;
}

void RunningEngineThread::Enter(const char* name)
{
    pthread_mutex_lock(&s_RunningLock);
    m_Name = name;
    if (!m_Entered)
    {
        m_Entered = true;
        m_Previous = nullptr;
        m_Next = s_FirstRunning;
        if (s_FirstRunning != nullptr)
            s_FirstRunning->m_Previous = this;
        s_FirstRunning = this;
    }
    pthread_mutex_unlock(&s_RunningLock);
}

void RunningEngineThread::Leave()
{
    pthread_mutex_lock(&s_RunningLock);
    if (m_Entered)
    {
        if (m_Previous != nullptr)
            m_Previous->m_Next = m_Next;
        else
            s_FirstRunning = m_Next;
        if (m_Next != nullptr)
            m_Next->m_Previous = m_Previous;
        m_Previous = nullptr;
        m_Next = nullptr;
        m_Entered = false;
    }
    pthread_mutex_unlock(&s_RunningLock);
}

void RunningEngineThread::ForEach(void (*visit)(const char* name, void* context), void* context)
{
    pthread_mutex_lock(&s_RunningLock);
    for (const RunningEngineThread* entry = s_FirstRunning; entry != nullptr; entry = entry->m_Next)
        visit(entry->m_Name, context);
    pthread_mutex_unlock(&s_RunningLock);
}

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
    // Its owner's fault: the thread stays counted and, once its entry function returns, it
    // finds the copy and touches nothing of this object.
    RunningEngineThread* orphan = m_Thread.HasHandle() && IsRunning() ? ORLIM_NEW(RunningEngineThread, kMemThread)() : nullptr;
    bool handedOver = false;
    pthread_mutex_lock(&s_RunningLock);
    if (orphan != nullptr && m_Running.load() && m_Registered.m_Entered)
    {
        if (m_Registered.m_Name != nullptr)
        {
            snprintf(orphan->m_OrphanName, sizeof(orphan->m_OrphanName), "%s", m_Registered.m_Name);
            orphan->m_Name = orphan->m_OrphanName;
        }
        orphan->m_Entered = true;
        orphan->m_Orphan = true;
        orphan->m_OrphanThread = m_Thread.GetHandle();
        orphan->m_Previous = m_Registered.m_Previous;
        orphan->m_Next = m_Registered.m_Next;
        if (orphan->m_Previous != nullptr)
            orphan->m_Previous->m_Next = orphan;
        else
            s_FirstRunning = orphan;
        if (orphan->m_Next != nullptr)
            orphan->m_Next->m_Previous = orphan;
        m_Registered.m_Entered = false;
        m_Registered.m_Previous = nullptr;
        m_Registered.m_Next = nullptr;
        handedOver = true;
    }
    pthread_mutex_unlock(&s_RunningLock);
    if (!handedOver)
    {
        if (orphan != nullptr)
            ORLIM_DELETE(orphan, kMemThread);
        return;
    }
    // Nothing can wait for it any more: its system thread frees itself when it ends.
    pthread_detach(m_Thread.GetHandle());
    char message[256];
    snprintf(message, sizeof(message), "Thread '%s' destroyed while its thread still runs: it must be waited for first", m_Name ? m_Name : "");
    DebugStringToFile(message, 0, LogSourceFile(__FILE__), __LINE__, kLogError);
}

// Under the registry's lock: the entry leaves, and the thread is no longer running. When the
// Thread was destroyed first, only the copy that stood for it leaves, and is freed.
void Thread::LeaveAtEnd(Thread* thread)
{
    const pthread_t self = pthread_self();
    auto unlink = [](RunningEngineThread* entry) {
        if (entry->m_Previous != nullptr)
            entry->m_Previous->m_Next = entry->m_Next;
        else
            s_FirstRunning = entry->m_Next;
        if (entry->m_Next != nullptr)
            entry->m_Next->m_Previous = entry->m_Previous;
        entry->m_Previous = nullptr;
        entry->m_Next = nullptr;
        entry->m_Entered = false;
    };
    RunningEngineThread* orphan = nullptr;
    pthread_mutex_lock(&s_RunningLock);
    for (RunningEngineThread* entry = s_FirstRunning; entry != nullptr && orphan == nullptr; entry = entry->m_Next)
        if (entry->m_Orphan && pthread_equal(entry->m_OrphanThread, self))
            orphan = entry;
    if (orphan != nullptr)
        unlink(orphan);
    else
    {
        if (thread->m_Registered.m_Entered)
            unlink(&thread->m_Registered);
        // Inside the lock, so that a destruction either sees it running and hands the entry
        // over, or sees it ended.
        thread->m_Running.store(false, std::memory_order_seq_cst);
    }
    pthread_mutex_unlock(&s_RunningLock);
    if (orphan != nullptr)
        ORLIM_DELETE(orphan, kMemThread);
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
    // Entered before its start, so that no moment finds it started and not entered.
    m_Registered.Enter(m_Name);
    m_Thread.Create(this, stackSize, processor);
    if (!m_Thread.HasHandle())
        m_Registered.Leave();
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
    ThreadSignalStack signalStack;
    // Every engine thread gets its own temporary allocator for its lifetime.
    MemoryManager::ThreadInitialize(0);
    thread->m_Thread.Enter(thread);
    if (thread->m_Name)
        ThreadHelper::SetThreadName(thread);

    void* result = thread->m_EntryPoint(thread->m_UserData);

    // The owner may destroy the Thread as soon as it reads running as false: nothing below
    // touches it.
    LeaveAtEnd(thread);
    std::atomic_thread_fence(std::memory_order_seq_cst);

    MemoryManager::ThreadCleanup();
    PlatformThread::Exit(nullptr, result);
    return result;
}
