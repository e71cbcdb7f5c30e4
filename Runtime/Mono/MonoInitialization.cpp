#include "Runtime/Mono/MonoInitialization.h"
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <semaphore.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>
#include <mono/metadata/profiler.h>
#include <mono/utils/mono-logger.h>
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/Plugins.h"
#include "Runtime/Mono/MonoPathContainer.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RepeatedFault.h"
#include "Runtime/Utilities/Sanitizers.h"
#if ORLIM_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif
#if ORLIM_ADDRESS_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

// Exported by the runtime but not in its public headers: the description of a managed frame.
extern "C" char* mono_pmip(void* ip);
// Exported JIT set-up calls that the public headers leave out.
extern "C" void mono_set_defaults(int verboseLevel, uint32_t optimizations);
extern "C" uint32_t mono_parse_default_optimizations(const char* options);
// The leak checker's check, present only in a sanitized build.
extern "C" void __lsan_do_leak_check() __attribute__((weak));
#if defined(ORLIM_COVERAGE)
// The coverage counters' writer: a strong reference, so that the runtime's shared library
// carries it too.
extern "C" void __gcov_dump();
#endif

namespace
{
    const char* kRootDomainName = "Orlim Root Domain";
    // The system runtime ships only the 4.x profile; asking for 2.0 only prints a warning and falls back to it.
    const char* kRuntimeVersion = "v4.0.30319";
    const char* kEmbeddingHostName = "Orlim";
    const int kMaxStackFrames = 256;
    // An abort is a crash too (a native library's failed check): reported, then the process's
    // own abort ends it.
    const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

    bool gMonoInitialized = false;
    // Between BeginMonoCleanup and FinishMonoCleanup.
    bool gRootDomainCleanupPending = false;
    // The installed runtime's collector build counts every ended runtime thread as still to
    // park and never takes it off, so its clean-up waits two seconds for its own finalizer
    // thread, long joined. That wait follows the finalizer thread's end at once: from there
    // nothing of the clean-up is seen outside the process. The grace is for a clean-up that
    // hangs before it (a finalizer that never returns).
    const int kRootDomainCleanupGraceMilliseconds = 100;
    // The watch of the root domain's clean-up, while one runs: the finalizer thread's end posts it.
    sem_t* gRootDomainCleanupSignal = nullptr;
    std::mutex gRootDomainCleanupMutex;
    // The runtime names its finalizer thread as it starts it, during the runtime's start.
    const char* kFinalizerThreadName = "Finalizer";
    std::atomic<uintptr_t> gFinalizerThread(0);
    RegisterInternalCallsFunc gRegisterInternalCalls = nullptr;
    // Read by the runtime's library loading on any thread that imports.
    std::string gNativeLibsDir;
    std::mutex gNativeLibsDirMutex;

    // The thread reporting a crash, 0 while none is.
    std::atomic<pid_t> gCrashReportingThread(0);

    // The real-time signal that parks a thread for the rest of a crashed process (0 when none
    // was free), and how many threads it parked.
    int gParkSignal = 0;
    std::atomic<int> gParkedThreads(0);

    void ResetSignalToDefault(int signal);
    void OnRuntimeThreadNamed(MonoProfiler*, uintptr_t thread, const char* name);
    void OnRuntimeThreadStopped(MonoProfiler*, uintptr_t thread);

    // Ends the process by abort whatever handler the runtime has for it: its own
    // crash report can hang, or end the process with another status.
    [[noreturn]] void AbortProcess()
    {
        ResetSignalToDefault(SIGABRT);
        sigset_t abortSignal;
        sigemptyset(&abortSignal);
        sigaddset(&abortSignal, SIGABRT);
        pthread_sigmask(SIG_UNBLOCK, &abortSignal, nullptr);
        abort();
    }

    // A report that cannot finish (a lock held by the thread that faulted, say) must not
    // keep the crashed player alive: past its watch the process ends by abort all the same.
    // Reading a large build's debug information on a loaded machine takes seconds.
    const unsigned kCrashReportWatchSeconds = 30;
    void AbortStuckCrashReport(int)
    {
        AbortProcess();
    }

    void ArmCrashReportWatchdog()
    {
        struct sigaction watchdog;
        memset(&watchdog, 0, sizeof(watchdog));
        watchdog.sa_handler = &AbortStuckCrashReport;
        sigemptyset(&watchdog.sa_mask);
        sigaction(SIGALRM, &watchdog, nullptr);
        sigset_t alarmSignal;
        sigemptyset(&alarmSignal);
        sigaddset(&alarmSignal, SIGALRM);
        pthread_sigmask(SIG_UNBLOCK, &alarmSignal, nullptr);
        alarm(kCrashReportWatchSeconds);
    }

    [[noreturn]] void ParkForever()
    {
        for (;;)
            pause();
    }

    void ParkThread(int)
    {
        gParkedThreads.fetch_add(1);
        ParkForever();
    }

    long MonotonicMilliseconds()
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<long>(now.tv_sec) * 1000L + now.tv_nsec / 1000000L;
    }

    void SleepMilliseconds(long milliseconds)
    {
        const timespec interval = { 0, milliseconds * 1000000L };
        nanosleep(&interval, nullptr);
    }

    // Once a fault is caught no other thread of the game may run on (its quit, its writes
    // to its files): each is sent the parking signal. The task list is read raw, the heap
    // may be locked; a thread started meanwhile is found by the next reading.
    struct TaskEntry
    {
        uint64_t inode;
        int64_t offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };
    alignas(8) char s_TaskListing[16 * 1024];
    const int kMaxStoppedThreads = 4096;
    // The threads met, and how many of them were sent the signal.
    pid_t s_StoppedThreads[kMaxStoppedThreads];
    int s_StoppedThreadCount = 0;
    int s_SignalledThreadCount = 0;
    // Time for the others to park.
    const long kStopThreadsMilliseconds = 2000;
    char s_ThreadStatus[4096];

    // A file of the system's read whole with raw calls, ended by a zero; its size.
    size_t ReadSmallFile(const char* path, char* buffer, size_t capacity)
    {
        size_t size = 0;
        const int file = open(path, O_RDONLY | O_CLOEXEC);
        if (file >= 0)
        {
            for (ssize_t got; size + 1 < capacity && (got = read(file, buffer + size, capacity - 1 - size)) != 0;)
                if (got > 0)
                    size += size_t(got);
                else if (errno != EINTR)
                    break;
            close(file);
        }
        buffer[size] = '\0';
        return size;
    }

    // A thread that blocks the signal (the drivers' own threads block nearly every signal)
    // runs no game code; it would never park, only make the wait run out.
    bool BlocksParkSignal(pid_t thread)
    {
        char path[64] = "/proc/self/task/";
        char* at = path + strlen(path);
        char digits[12];
        int count = 0;
        for (pid_t rest = thread; rest > 0 && count < 11; rest /= 10)
            digits[count++] = char('0' + rest % 10);
        while (count > 0)
            *at++ = digits[--count];
        memcpy(at, "/status", 8);
        ReadSmallFile(path, s_ThreadStatus, sizeof(s_ThreadStatus));
        const char* blocked = strstr(s_ThreadStatus, "SigBlk:");
        return blocked != nullptr && ((strtoull(blocked + 7, nullptr, 16) >> (gParkSignal - 1)) & 1) != 0;
    }

    int SignalThreadsNotYetStopped(pid_t self)
    {
        const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (tasks < 0)
            return 0;
        int signalled = 0;
        for (;;)
        {
            const long got = syscall(SYS_getdents64, tasks, s_TaskListing, sizeof(s_TaskListing));
            if (got <= 0)
                break;
            for (long at = 0; at < got;)
            {
                const TaskEntry* entry = reinterpret_cast<const TaskEntry*>(s_TaskListing + at);
                at += entry->length;
                pid_t thread = 0;
                for (const char* digit = entry->name; *digit >= '0' && *digit <= '9'; ++digit)
                    thread = thread * 10 + (*digit - '0');
                bool known = thread == 0 || thread == self;
                for (int i = 0; i < s_StoppedThreadCount && !known; ++i)
                    known = s_StoppedThreads[i] == thread;
                if (known || s_StoppedThreadCount == kMaxStoppedThreads)
                    continue;
                s_StoppedThreads[s_StoppedThreadCount++] = thread;
                // Sent to every thread: one that blocks it for a while (a thread just started,
                // one inside a section run with signals blocked) parks as it unblocks it. Only
                // those not blocking it now are waited for.
                const bool blocks = BlocksParkSignal(thread);
                if (syscall(SYS_tgkill, getpid(), thread, gParkSignal) == 0 && !blocks)
                {
                    ++s_SignalledThreadCount;
                    ++signalled;
                }
            }
        }
        close(tasks);
        return signalled;
    }

    void StopOtherThreads(pid_t self)
    {
        if (gParkSignal == 0)
            return;
        const long deadline = MonotonicMilliseconds() + kStopThreadsMilliseconds;
        while (SignalThreadsNotYetStopped(self) > 0)
            while (gParkedThreads.load() < s_SignalledThreadCount && MonotonicMilliseconds() < deadline)
                SleepMilliseconds(1);
    }

    void CaptureStack(void* context);
    void PrintCapturedStack();

    // The runtime's own handlers of the crash signals, taken over once it has started: the
    // faults it makes exceptions of (a script's null reference, its stack overflow, its
    // division by zero) are handed to it, every other fault is reported here, with the other
    // threads stopped, wherever it landed.
    struct sigaction s_RuntimeActions[sizeof(kCrashSignals) / sizeof(kCrashSignals[0])];
    // Cleared once the runtime is cleaned up: its handler is not called after that.
    std::atomic<bool> s_RuntimeHandles[sizeof(kCrashSignals) / sizeof(kCrashSignals[0])] = {};
    uintptr_t s_PageSize = 4096;
    // A fault this near the stack pointer is the stack running into its guard.
    const uintptr_t kStackGuardReach = 64 * 1024;
    // Set on a thread while the runtime's handler runs: what it passes back is reported.
    __thread int s_InTheRuntimesHandler __attribute__((tls_model("initial-exec")));

    const struct sigaction* RuntimeAction(int signal)
    {
        for (size_t i = 0; i < sizeof(kCrashSignals) / sizeof(kCrashSignals[0]); ++i)
            if (kCrashSignals[i] == signal && s_RuntimeHandles[i])
                return &s_RuntimeActions[i];
        return nullptr;
    }

    // Only a fault (not a signal sent) by compiled managed code on a thread of the runtime: a
    // read or write in the first page (its null checks), the stack running into its guard, a
    // division fault. The stack of native code overflowing (a script recursing through the
    // engine) is a crash: the runtime would only end the process with its own status. Without
    // precompiled images (none are loaded here) nothing here locks or allocates: the code
    // lookup is the one the runtime's own handler makes. Unlike that handler's, it leaves out
    // the runtime's trampolines: a fault inside one is reported as a crash.
    bool IsTheRuntimesFault(int signal, const siginfo_t* info, const void* context)
    {
        if (info == nullptr || info->si_code <= 0 || context == nullptr || s_InTheRuntimesHandler != 0)
            return false;
        MonoDomain* domain = mono_domain_get();
        if (domain == nullptr)
            return false;
        const greg_t* registers = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
        const uintptr_t code = static_cast<uintptr_t>(registers[REG_RIP]);
        const uintptr_t stack = static_cast<uintptr_t>(registers[REG_RSP]);
        if (signal == SIGSEGV || signal == SIGBUS)
        {
            const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
            const bool stackGuard = address + kStackGuardReach >= stack && address <= stack + kStackGuardReach;
            if (!stackGuard && address > s_PageSize)
                return false;
        }
        else if (signal != SIGFPE)
            return false;
        return mono_jit_info_table_find(domain, reinterpret_cast<void*>(code)) != nullptr;
    }

    bool HandToTheRuntime(int signal, siginfo_t* info, void* context)
    {
        const struct sigaction* runtime = RuntimeAction(signal);
        if (runtime == nullptr || gCrashReportingThread.load() != 0 || !IsTheRuntimesFault(signal, info, context))
            return false;
        s_InTheRuntimesHandler = 1;
        if ((runtime->sa_flags & SA_SIGINFO) != 0)
            runtime->sa_sigaction(signal, info, context);
        else
            runtime->sa_handler(signal);
        s_InTheRuntimesHandler = 0;
        return true;
    }

    void HandleSignal(int signal, siginfo_t* info, void* context)
    {
        // Returning resumes the thread where the runtime's handler set it (its exception's throw).
        if (HandToTheRuntime(signal, info, context))
            return;
        const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
        pid_t reporting = 0;
        if (!gCrashReportingThread.compare_exchange_strong(reporting, self))
        {
            // A fault on another thread parks it: the report under way ends the process, or
            // its watch does. One sent to the reporting thread (by a process or a thread, not
            // a fault of its own) leaves the report to go on; a fault inside the report itself
            // ends the process at once.
            if (reporting != self)
                ParkForever();
            if (info != nullptr && info->si_code <= 0)
                return;
            AbortProcess();
        }
        SetConsoleCrashReportThread();
        // A fault inside the report comes straight back here, past the runtime's handlers
        // and whatever mask they run under, and ends the process. One on another thread is
        // parked on that thread's signal stack: its own stack may be the one that ran out.
        struct sigaction direct;
        memset(&direct, 0, sizeof(direct));
        direct.sa_sigaction = &HandleSignal;
        sigemptyset(&direct.sa_mask);
        direct.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigset_t crashSignals;
        sigemptyset(&crashSignals);
        for (int signal : kCrashSignals)
        {
            sigaction(signal, &direct, nullptr);
            sigaddset(&crashSignals, signal);
        }
        pthread_sigmask(SIG_UNBLOCK, &crashSignals, nullptr);
        ArmCrashReportWatchdog();
        // The walk, before the others stop: a thread parked inside the loader would hold the
        // lock the walk reads the modules under.
        CaptureStack(context);
        StopOtherThreads(self);
        printf_console("Receiving unhandled NULL exception\n");
        PrintCapturedStack();
        AbortProcess();
    }

    bool SameFileSystemEntry(const std::string& a, const std::string& b)
    {
        struct stat sa, sb;
        return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }

    int isPlatformCodeCallback(const char* assemblyPath)
    {
        std::string path = assemblyPath != nullptr ? assemblyPath : "";
        for (char& c : path)
            if (c == '\\')
                c = '/';
        const bool platform = IsPlatformPath(DeleteLastPathNameComponent(path));
        printf_console(platform ? "Platform assembly: %s (this message is harmless)\n" : "Non platform assembly: %s (this message is harmless)\n", path.c_str());
        return platform;
    }

    // The configuration shipped with the player when it has one, else the system runtime's own.
    std::string ChooseConfigFolder(const std::string& configFolder)
    {
        struct stat info;
        if (stat(AppendPathName(configFolder, "mono/config").c_str(), &info) == 0)
            return configFolder;
        return ORLIM_MONO_SYSTEM_CONFIG_DIR;
    }

    void ResetSignalToDefault(int signal)
    {
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    }
}

void SetupSignalHandler(int signal)
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = &HandleSignal;
    sigemptyset(&action.sa_mask);
    // On the thread's signal stack where it has one: a stack that ran out cannot hold the report.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    if (sigaction(signal, &action, nullptr) != 0)
        printf_console("Error setting signal handler for signal %d\n", signal);
}

void SetupSignalHandlers()
{
    // The first walk of a stack loads the unwinder; loaded here, a crash's walk loads no code
    // (which allocates, and under the thread checker is reported, on the small signal stack).
    void* warm[1];
    mono_orlim_backtrace_from_context(nullptr, warm, 1);
    for (int signal : kCrashSignals)
        SetupSignalHandler(signal);
    // The parking signal: a real-time one nothing else handles, from the top (the runtime
    // takes the free ones from the bottom).
    for (int signal = SIGRTMAX; signal > SIGRTMIN && gParkSignal == 0; --signal)
    {
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
            continue;
        struct sigaction park;
        memset(&park, 0, sizeof(park));
        park.sa_handler = &ParkThread;
        sigemptyset(&park.sa_mask);
        if (sigaction(signal, &park, nullptr) == 0)
            gParkSignal = signal;
    }
    // The runtime's own handlers pass on the signals that are not about managed code.
    mono_set_signal_chaining(true);
}

void TakeCrashSignalsFromTheRuntime()
{
    s_PageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (size_t i = 0; i < sizeof(kCrashSignals) / sizeof(kCrashSignals[0]); ++i)
    {
        struct sigaction runtime;
        if (sigaction(kCrashSignals[i], nullptr, &runtime) != 0)
            continue;
        const bool ours = (runtime.sa_flags & SA_SIGINFO) != 0 && runtime.sa_sigaction == &HandleSignal;
        const bool none = (runtime.sa_flags & SA_SIGINFO) == 0 && (runtime.sa_handler == SIG_DFL || runtime.sa_handler == SIG_IGN);
        if (ours || none)
            continue;
        s_RuntimeActions[i] = runtime;
        s_RuntimeHandles[i] = true;
        // On the runtime's terms (its mask): it may be handed the fault. Always on the signal
        // stack, which a thread out of stack needs, whether or not the runtime asked for it.
        struct sigaction action = runtime;
        action.sa_sigaction = &HandleSignal;
        action.sa_flags = (runtime.sa_flags | SA_SIGINFO | SA_ONSTACK) & ~SA_RESETHAND;
        if (sigaction(kCrashSignals[i], &action, nullptr) != 0)
            printf_console("Error setting signal handler for signal %d\n", kCrashSignals[i]);
    }
}

namespace
{
    std::string Demangled(const char* symbol)
    {
        int status = 0;
        char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
        std::string name = status == 0 && demangled != nullptr ? demangled : symbol;
        free(demangled);
        return name;
    }

    // A process's modules as their own symbol tables and debug information describe them:
    // the player exports no function, so only these name its frames.
    class NativeSymbols
    {
    public:
        explicit NativeSymbols(pid_t process)
        {
            static const Dwfl_Callbacks kCallbacks = { dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, nullptr };
            m_Dwfl = dwfl_begin(&kCallbacks);
            if (m_Dwfl != nullptr && (dwfl_linux_proc_report(m_Dwfl, process) != 0 || dwfl_report_end(m_Dwfl, nullptr, nullptr) != 0))
            {
                dwfl_end(m_Dwfl);
                m_Dwfl = nullptr;
            }
        }
        ~NativeSymbols()
        {
            if (m_Dwfl != nullptr)
                dwfl_end(m_Dwfl);
        }

        // The function, with " at file:line" when the line table has the address; "" when unknown.
        std::string Describe(void* address) const
        {
            Dwfl_Module* module = Module(address);
            if (module == nullptr)
                return std::string();
            const Dwarf_Addr at = reinterpret_cast<Dwarf_Addr>(address);
            const char* symbol = dwfl_module_addrname(module, at);
            if (symbol == nullptr)
                return std::string();
            std::string text = Demangled(symbol);
            int line = 0;
            const char* file = nullptr;
            if (Dwfl_Line* entry = dwfl_module_getsrc(module, at))
                file = dwfl_lineinfo(entry, nullptr, &line, nullptr, nullptr, nullptr);
            if (file != nullptr && line > 0)
                text += " at " + std::string(file) + ":" + std::to_string(line);
            return text;
        }

        // The hexadecimal build ID of the module holding the address, "" without one.
        std::string BuildID(void* address) const
        {
            Dwfl_Module* module = Module(address);
            const unsigned char* bits = nullptr;
            GElf_Addr where = 0;
            Dwarf_Addr bias = 0;
            // The ID is read with the module's file, which is opened on first use.
            const int length = module != nullptr && dwfl_module_getelf(module, &bias) != nullptr ? dwfl_module_build_id(module, &bits, &where) : 0;
            static const char kDigits[] = "0123456789abcdef";
            std::string id;
            for (int i = 0; i < length; ++i)
            {
                id += kDigits[bits[i] >> 4];
                id += kDigits[bits[i] & 15];
            }
            return id;
        }

    private:
        Dwfl_Module* Module(void* address) const
        {
            return m_Dwfl != nullptr ? dwfl_addrmodule(m_Dwfl, reinterpret_cast<Dwarf_Addr>(address)) : nullptr;
        }

        Dwfl* m_Dwfl = nullptr;
    };

    // The crashed process's frames are named by a fresh start of this program in a mode of its
    // own: a copy of the crashed process would inherit every lock its stopped threads hold (the
    // heap's first), and reading the debug information allocates. It reads the process's
    // modules and writes "B <build ID>" for the module of the address after the process ID,
    // then "F <i> <name>" for each frame address after it that its modules name.
    const char kCrashSymbolsMode[] = "--crash-report-symbols";

    unsigned long long ParseHexadecimal(const char* text)
    {
        return strtoull(text, nullptr, 16);
    }

    __attribute__((constructor(101))) void NameCrashedFramesIfAsked(int argc, char** argv, char**)
    {
        if (argc < 4 || strcmp(argv[1], kCrashSymbolsMode) != 0)
            return;
        // Each line goes out as it is found: a reader ended by its time keeps what it named.
        setvbuf(stdout, nullptr, _IOLBF, 0);
        const NativeSymbols symbols(static_cast<pid_t>(atoi(argv[2])));
        const std::string buildID = symbols.BuildID(reinterpret_cast<void*>(ParseHexadecimal(argv[3])));
        if (!buildID.empty())
            printf("B %s\n", buildID.c_str());
        for (int i = 0; i + 4 < argc; ++i)
        {
            char* frame = reinterpret_cast<char*>(ParseHexadecimal(argv[i + 4]));
            // Past the faulting frame each address is a return address: its call is the byte before.
            const std::string name = symbols.Describe(i == 0 ? frame : frame - 1);
            if (!name.empty())
                printf("F %d %s\n", i, name.c_str());
        }
        fflush(stdout);
        _exit(0);
    }
}

namespace
{
    struct StackReport
    {
        void* frames[kMaxStackFrames];
        int count = 0;
    };
    StackReport s_StackReport;

    // Text made without the heap, into buffers of the report's own.
    struct Text
    {
        char* at;
        char* end;

        void Add(const char* text)
        {
            while (*text != '\0' && at + 1 < end)
                *at++ = *text++;
            *at = '\0';
        }
        void AddNumber(unsigned long long value, unsigned base)
        {
            char digits[24];
            int count = 0;
            do
            {
                digits[count++] = "0123456789abcdef"[value % base];
                value /= base;
            } while (value != 0);
            while (count > 0 && at + 1 < end)
                *at++ = digits[--count];
            *at = '\0';
        }
    };

    // One reader's output, read through a pipe while the reader runs.
    struct Reader
    {
        pid_t process = -1;
        int output = -1;
        size_t size = 0;
        bool done = false;
    };

    const size_t kSymbolsOutputSize = 256 * 1024;
    char s_SymbolsOutput[kSymbolsOutputSize];
    const size_t kManagedOutputSize = 64 * 1024;
    char s_ManagedOutput[kManagedOutputSize];
    char s_ReaderArguments[(kMaxStackFrames + 4) * 20];
    char* s_ReaderArgv[kMaxStackFrames + 6];
    const char* s_NativeNames[kMaxStackFrames];
    const char* s_ManagedNames[kMaxStackFrames];
    const char* s_BuildID = nullptr;
    // Reading a large build's debug information on a loaded machine takes seconds; the
    // runtime's names come from a copy of the process, which a held lock can stop for good.
    const long kSymbolsReaderMilliseconds = 20000;
    const long kManagedReaderMilliseconds = 3000;
    const size_t kMapsSize = 1024 * 1024;
    char s_Maps[kMapsSize];
    size_t s_MapsSize = 0;
    char s_FrameName[1024];

    pid_t s_CrashedProcess = 0;

    bool StartReader(Reader& reader, int pipeEnds[2])
    {
        if (pipe2(pipeEnds, O_CLOEXEC) != 0)
            return false;
        fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
        reader.output = pipeEnds[0];
        s_CrashedProcess = getpid();
        // Run no fork handlers, take no lock: a stopped thread may hold any.
        reader.process = _Fork();
        if (reader.process < 0)
        {
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            reader.output = -1;
            return false;
        }
        if (reader.process != 0)
        {
            close(pipeEnds[1]);
            return true;
        }
        // A reader does not outlive the crashed process (a supervisor's kill, the memory
        // killer's): it would hold the game's descriptors, its ports among them.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != s_CrashedProcess)
            _exit(1);
        return true;
    }

    void StartSymbolsReader(Reader& reader)
    {
        Text text = { s_ReaderArguments, s_ReaderArguments + sizeof(s_ReaderArguments) };
        int count = 0;
        s_ReaderArgv[count++] = const_cast<char*>("/proc/self/exe");
        s_ReaderArgv[count++] = const_cast<char*>(kCrashSymbolsMode);
        auto argument = [&](unsigned long long value, unsigned base) {
            s_ReaderArgv[count++] = text.at;
            text.AddNumber(value, base);
            ++text.at;
        };
        argument(static_cast<unsigned long long>(getpid()), 10);
        argument(reinterpret_cast<uintptr_t>(&StartSymbolsReader), 16);
        for (int i = 0; i < s_StackReport.count; ++i)
            argument(reinterpret_cast<uintptr_t>(s_StackReport.frames[i]), 16);
        s_ReaderArgv[count] = nullptr;
        int pipeEnds[2];
        if (!StartReader(reader, pipeEnds))
            return;
        if (reader.process == 0)
        {
            dup2(pipeEnds[1], STDOUT_FILENO);
            const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (nothing >= 0)
                dup2(nothing, STDERR_FILENO);
            // Of the game's descriptors (its sockets are not all closed on exec) it keeps none.
            close_range(3, ~0u, 0);
            execve(s_ReaderArgv[0], s_ReaderArgv, environ);
            _exit(127);
        }
    }

    void StartManagedReader(Reader& reader)
    {
        int pipeEnds[2];
        if (!StartReader(reader, pipeEnds))
            return;
        if (reader.process != 0)
            return;
        // A fault in this copy ends it: the crashed process is the one that reports.
        for (int signal : kCrashSignals)
            ResetSignalToDefault(signal);
        for (int i = 0; i < s_StackReport.count; ++i)
        {
            char* managed = mono_pmip(s_StackReport.frames[i]);
            if (managed == nullptr)
                continue;
            char line[1024];
            const int size = snprintf(line, sizeof(line), "M %d %s\n", i, managed);
            if (size > 0 && write(pipeEnds[1], line, std::min(size_t(size), sizeof(line) - 1)) < 0)
                break;
        }
        _exit(0);
    }

    void ReadFrom(Reader& reader, char* output, size_t capacity)
    {
        for (;;)
        {
            if (reader.size + 1 >= capacity)
            {
                reader.done = true;
                return;
            }
            const ssize_t got = read(reader.output, output + reader.size, capacity - 1 - reader.size);
            if (got > 0)
            {
                reader.size += size_t(got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0 || errno != EAGAIN)
                reader.done = true;
            return;
        }
    }

    void FinishReader(Reader& reader, char* output)
    {
        if (reader.output >= 0)
            close(reader.output);
        if (reader.process > 0)
        {
            kill(reader.process, SIGKILL);
            while (waitpid(reader.process, nullptr, 0) < 0 && errno == EINTR)
            {
            }
        }
        output[reader.size] = '\0';
    }

    // Reads both readers' outputs until each ends or its time is up.
    void WaitForReaders(Reader& symbols, Reader& managed)
    {
        const long start = MonotonicMilliseconds();
        for (;;)
        {
            const long elapsed = MonotonicMilliseconds() - start;
            if (elapsed >= kManagedReaderMilliseconds)
                managed.done = true;
            if (elapsed >= kSymbolsReaderMilliseconds)
                symbols.done = true;
            pollfd waiting[2];
            Reader* readers[2];
            char* outputs[2];
            size_t capacities[2];
            int count = 0;
            if (!symbols.done && symbols.output >= 0)
            {
                waiting[count] = { symbols.output, POLLIN, 0 };
                readers[count] = &symbols;
                outputs[count] = s_SymbolsOutput;
                capacities[count++] = kSymbolsOutputSize;
            }
            if (!managed.done && managed.output >= 0)
            {
                waiting[count] = { managed.output, POLLIN, 0 };
                readers[count] = &managed;
                outputs[count] = s_ManagedOutput;
                capacities[count++] = kManagedOutputSize;
            }
            if (count == 0)
                return;
            if (poll(waiting, nfds_t(count), 10) <= 0)
                continue;
            for (int i = 0; i < count; ++i)
                if (waiting[i].revents != 0)
                    ReadFrom(*readers[i], outputs[i], capacities[i]);
        }
    }

    // The readers' lines split in place, each name set by its frame's index.
    void TakeNames(char* output, char kind, const char** names)
    {
        for (char* line = output; *line != '\0';)
        {
            char* end = strchr(line, '\n');
            // A line cut short by the reader's end is not taken.
            if (end == nullptr)
                return;
            *end = '\0';
            if (line[0] == 'B' && line[1] == ' ' && kind == 'F')
                s_BuildID = line + 2;
            else if (line[0] == kind && line[1] == ' ')
            {
                char* name = nullptr;
                const long index = strtol(line + 2, &name, 10);
                if (index >= 0 && index < kMaxStackFrames && *name == ' ')
                    names[index] = name + 1;
            }
            line = end + 1;
        }
    }

    const char* SkipFields(const char* cursor, const char* end, int fields)
    {
        for (int skipped = 0; skipped < fields && cursor < end; ++skipped)
        {
            while (cursor < end && *cursor == ' ')
                ++cursor;
            while (cursor < end && *cursor != ' ')
                ++cursor;
        }
        return cursor;
    }

    // "module+0xoffset" from the process's own map, for a frame no reader named.
    const char* ModuleAndOffset(void* frame)
    {
        if (s_MapsSize == 0)
            s_MapsSize = ReadSmallFile("/proc/self/maps", s_Maps, kMapsSize);
        const uintptr_t address = reinterpret_cast<uintptr_t>(frame);
        // "start-end perms offset device inode path"
        for (const char* line = s_Maps; *line != '\0';)
        {
            const char* end = strchr(line, '\n');
            if (end == nullptr)
                end = line + strlen(line);
            char* field = nullptr;
            const uintptr_t start = strtoull(line, &field, 16);
            const uintptr_t stop = *field == '-' ? strtoull(field + 1, &field, 16) : 0;
            if (address >= start && address < stop)
            {
                const char* cursor = SkipFields(field, end, 1);
                const uintptr_t offset = strtoull(cursor, &field, 16);
                cursor = SkipFields(field, end, 2);
                while (cursor < end && *cursor == ' ')
                    ++cursor;
                if (cursor == end)
                    return nullptr;
                Text text = { s_FrameName, s_FrameName + sizeof(s_FrameName) };
                const size_t length = std::min(size_t(end - cursor), sizeof(s_FrameName) - 24);
                memcpy(text.at, cursor, length);
                text.at += length;
                text.Add("+0x");
                text.AddNumber(address - start + offset, 16);
                return s_FrameName;
            }
            line = *end == '\n' ? end + 1 : end;
        }
        return nullptr;
    }

    void PrintStackReport()
    {
        const StackReport& report = s_StackReport;
        printf_console("Obtained %zu stack frames.\n", static_cast<size_t>(report.count));
        Reader symbols, managed;
        StartSymbolsReader(symbols);
        // Only a thread of the runtime may ask it about managed frames.
        if (gMonoInitialized && mono_domain_get() != nullptr)
            StartManagedReader(managed);
        WaitForReaders(symbols, managed);
        FinishReader(symbols, s_SymbolsOutput);
        FinishReader(managed, s_ManagedOutput);
        TakeNames(s_SymbolsOutput, 'F', s_NativeNames);
        TakeNames(s_ManagedOutput, 'M', s_ManagedNames);
        // The report is read against the build it came from.
        if (s_BuildID != nullptr)
            printf_console("Build ID: %s\n", s_BuildID);
        for (int i = 0; i < report.count; ++i)
        {
            const char* name = s_ManagedNames[i] != nullptr ? s_ManagedNames[i] : s_NativeNames[i];
            if (name == nullptr)
                name = ModuleAndOffset(report.frames[i]);
            printf_console("#%-3d%16p in %s\n", i, report.frames[i], name != nullptr ? name : "(Unknown)");
        }
    }

    // A fault's handler runs on the small stack the runtime gives signals; the report is
    // made on a stack of its own (untouched, it costs no memory).
    const size_t kStackReportStackSize = 8 * 1024 * 1024;
    alignas(64) char s_StackReportStack[kStackReportStackSize];

    // The checkers keep their own account of each stack: a switch they are not told of
    // reads as the thread running wild, and they end the process before the report is out.
#if ORLIM_THREAD_SANITIZER || ORLIM_ADDRESS_SANITIZER
    struct StackSwitch
    {
#if ORLIM_THREAD_SANITIZER
        void* threadFiber = nullptr;
        void* reportFiber = nullptr;
#endif
#if ORLIM_ADDRESS_SANITIZER
        void* fakeStack = nullptr;
        const void* threadStackBottom = nullptr;
        size_t threadStackSize = 0;
#endif
    };
    StackSwitch s_StackSwitch;
#endif

    void BeforeSwitchToReportStack()
    {
#if ORLIM_THREAD_SANITIZER
        s_StackSwitch.threadFiber = __tsan_get_current_fiber();
        s_StackSwitch.reportFiber = __tsan_create_fiber(0);
        __tsan_switch_to_fiber(s_StackSwitch.reportFiber, 0);
#endif
#if ORLIM_ADDRESS_SANITIZER
        __sanitizer_start_switch_fiber(&s_StackSwitch.fakeStack, s_StackReportStack, kStackReportStackSize);
#endif
    }

    void AfterSwitchBackFromReportStack()
    {
#if ORLIM_ADDRESS_SANITIZER
        __sanitizer_finish_switch_fiber(s_StackSwitch.fakeStack, nullptr, nullptr);
#endif
#if ORLIM_THREAD_SANITIZER
        __tsan_destroy_fiber(s_StackSwitch.reportFiber);
        s_StackSwitch.reportFiber = nullptr;
#endif
    }

    void PrintStackReportOnItsOwnStack()
    {
#if ORLIM_ADDRESS_SANITIZER
        __sanitizer_finish_switch_fiber(nullptr, &s_StackSwitch.threadStackBottom, &s_StackSwitch.threadStackSize);
#endif
        PrintStackReport();
        // Back to the thread's stack through the context's link: this stack is done with.
#if ORLIM_ADDRESS_SANITIZER
        __sanitizer_start_switch_fiber(nullptr, s_StackSwitch.threadStackBottom, s_StackSwitch.threadStackSize);
#endif
#if ORLIM_THREAD_SANITIZER
        __tsan_switch_to_fiber(s_StackSwitch.threadFiber, 0);
#endif
    }

    void CaptureStack(void* context)
    {
        s_StackReport.count = mono_orlim_backtrace_from_context(context, s_StackReport.frames, kMaxStackFrames);
    }

    void PrintCapturedStack()
    {
        ucontext_t back, reporting;
        if (getcontext(&reporting) != 0)
        {
            PrintStackReport();
            return;
        }
        reporting.uc_stack.ss_sp = s_StackReportStack;
        reporting.uc_stack.ss_size = kStackReportStackSize;
        reporting.uc_link = &back;
        makecontext(&reporting, &PrintStackReportOnItsOwnStack, 0);
        BeforeSwitchToReportStack();
        swapcontext(&back, &reporting);
        AfterSwitchBackFromReportStack();
    }
}

void PrintStackTraceOSX(void* context)
{
    CaptureStack(context);
    PrintCapturedStack();
}

bool IsPlatformPath(const std::string& path)
{
    for (const std::string& folder : MonoPathContainer::GetMonoPaths())
        if (SameFileSystemEntry(path, folder))
            return true;
    return false;
}

void SetSecurityMode()
{
    mono_security_set_core_clr_platform_callback(&isPlatformCodeCallback);
    mono_orlim_security_set_mode(0);
    mono_orlim_verifier_set_mode(0);
    mono_orlim_socket_security_enabled_set(false);
}

void SetNativeLibsDir(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(gNativeLibsDirMutex);
    gNativeLibsDir = folder;
}

namespace
{
    std::string NativeLibsDir()
    {
        std::lock_guard<std::mutex> lock(gNativeLibsDirMutex);
        return gNativeLibsDir;
    }
}

namespace
{
    // The runtime's map sends a game plug-in's names to this folder under the plug-in's own
    // file, a path no game can ship, so that the runtime's own loading always fails and the
    // plug-in registry is asked by file name.
    const char kGamePluginMark[] = "/.game-plugin-import/";

    bool EndsWith(const std::string& text, const char* end)
    {
        const size_t length = strlen(end);
        return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
    }

    bool IsRegularFile(const std::string& path)
    {
        struct stat status;
        return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    }

    // The runtime's own native imports (its helpers, the C library, the program itself):
    // a game's file of one of these names must not take them over from the framework.
    const char* const kRuntimeReservedImports[] = {"__Internal", "MonoPosixHelper", "System.Native", "System.Net.Security.Native", "mono-btls-shared", "mono-native", "c"};

    bool IsRuntimeReservedImport(const std::string& name)
    {
        for (const char* reserved : kRuntimeReservedImports)
            if (strcasecmp(name.c_str(), reserved) == 0)
                return true;
        return false;
    }
}

void MapGamePluginsForImports(const std::string& pluginsFolder)
{
    static std::mutex mappedMutex;
    static std::string mappedFolder;
    std::lock_guard<std::mutex> lock(mappedMutex);
    if (pluginsFolder.empty() || pluginsFolder == mappedFolder)
        return;
    DIR* folder = opendir(pluginsFolder.c_str());
    if (folder == nullptr)
        return;
    mappedFolder = pluginsFolder;
    // Later entries come first in the runtime's map: "lib<name>.so" wins over "<name>.so",
    // as the registry's own search has it, and both over the system config's entries.
    for (const bool prefixedPass : {false, true})
    {
        rewinddir(folder);
        while (const dirent* entry = readdir(folder))
        {
            const std::string file = entry->d_name;
            if (file.size() <= 3 || !EndsWith(file, ".so") || !IsValidPluginName(file) || !IsRegularFile(AppendPathName(pluginsFolder, file)))
                continue;
            const bool prefixed = file.compare(0, 3, "lib") == 0;
            if (prefixed != prefixedPass)
                continue;
            const std::string bare = file.substr(0, file.size() - 3);
            const std::string name = prefixed ? bare.substr(3) : bare;
            if (name.empty() || IsRuntimeReservedImport(name))
                continue;
            const std::string target = AppendPathName(pluginsFolder, file) + kGamePluginMark + file;
            // Also the ".dll" forms scripts written for several systems import by.
            const std::string names[] = {file, bare, bare + ".dll", name, name + ".dll"};
            for (size_t i = 0; i < (prefixed ? 5 : 3); ++i)
                mono_dllmap_insert(nullptr, names[i].c_str(), nullptr, target.c_str(), nullptr);
        }
    }
    closedir(folder);
}

void* mono_fallback_dlopen(const char* name, int, char** error, void*)
{
    if (name == nullptr)
        return nullptr;
    mono_orlim_find_plugin_callback find = mono_orlim_get_find_plugin_callback();
    const char* marked = strstr(name, kGamePluginMark);
    if (marked != nullptr)
    {
        // One of the game's plug-ins, by its file name; nothing else is tried for it.
        const char* file = marked + strlen(kGamePluginMark);
        return find != nullptr && IsValidPluginName(file) ? find(file) : nullptr;
    }
    // A name is never a path: nothing outside the native library folder is opened.
    if (!IsValidPluginName(name))
        return nullptr;
    // The plug-in registry is asked first.
    if (find != nullptr)
        if (void* handle = find(name))
            return handle;
    const std::string path = AppendPathName(NativeLibsDir(), name);
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr && error != nullptr)
        printf_console("Fallback handler could not load library %s\n", path.c_str());
    return handle;
}

void* mono_fallback_lookup_symbol(void* handle, const char* name, char** error, void*)
{
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr && error != nullptr)
        printf_console("Fallback handler could not load symbol %s\n", name);
    return symbol;
}

void* mono_fallback_close(void* handle, void*)
{
    dlclose(handle);
    return nullptr;
}

namespace
{
    // A script's native import is looked for first among the game's own plug-ins, by the
    // name the script gives; the registry keeps its own reference to the library.
    void* FindGamePlugin(const char* name)
    {
        const std::string path = FindAndLoadOrlimPlugin(name);
        if (path.empty() || path == name)
            return nullptr;
        return dlopen(path.c_str(), RTLD_NOW);
    }
}

void RegisterNativeLibraryResolution()
{
    SetNativeLibsDir(GetApplicationNativeLibsPath());
    mono_orlim_set_find_plugin_callback(&FindGamePlugin);
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    mono_dl_fallback_register(&mono_fallback_dlopen, &mono_fallback_lookup_symbol, &mono_fallback_close, nullptr);
}

namespace
{
    // The runtime's own warnings, as its default handler writes them; one that comes with
    // every call (code it refuses to compile, every frame) is said once per interval.
    RepeatedFaultsByText s_RuntimeLines;

    std::string RuntimeLine(const char* domain, const char* message)
    {
        return domain != nullptr ? std::string(domain) + ": " + message : std::string(message);
    }

    void PrintCountedRuntimeLine(const std::string& line, uint32_t count)
    {
        printf_console("%s (since the last report: %u)\n", line.c_str(), count);
    }

    void PrintRuntimeLine(const char* domain, const char*, const char* message, mono_bool fatal, void*)
    {
        const std::string line = RuntimeLine(domain, message);
        const uint32_t count = fatal ? 1 : s_RuntimeLines.Count(line, PrintCountedRuntimeLine);
        if (count == 1)
            printf_console("%s\n", line.c_str());
        else if (count > 1)
            PrintCountedRuntimeLine(line, count);
    }

    void PrintUnsaidRuntimeLines()
    {
        s_RuntimeLines.TakeUnsaid(PrintCountedRuntimeLine);
    }
}

void SetTheRuntimesEnvironment()
{
    // The non-moving collector stops threads only by signals; the runtime's cooperative modes would abort in it.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
    // It marks on the collecting thread: its parallel marking would start a thread per core
    // with the runtime and wake them all at every collection, which costs more processor
    // time than the engine's heaps give them to mark (measured over whole games).
    setenv("GC_MARKERS", "1", 0);
    // A crash the runtime reports itself leaves no dump files in the folder the game was started from.
    setenv("MONO_CRASH_NOFILE", "1", 0);
}

bool InitializeMonoFromMain(const std::vector<std::string>& assemblyFolders, std::string configFolder, int argc, const char** argv)
{
    MonoPathContainer::StaticInitialize();
    // Before the runtime starts, so that a debugger sees it from its first step.
    GiveDebuggerChanceToAttachIfRequired();
    for (size_t i = 0; i < assemblyFolders.size(); ++i)
        printf_console("Mono path[%d] = '%s'\n", static_cast<int>(i), assemblyFolders[i].c_str());
    // The runtime's own class libraries come from where the system installed them;
    // the game's assemblies are found through the assembly path. The line names the
    // configuration folder the runtime reads, which is the system's without one shipped.
    std::string config = ChooseConfigFolder(configFolder);
    ConvertSeparatorsToPlatform(config);
    printf_console("Mono config path = '%s'\n", config.c_str());
    mono_set_dirs(ORLIM_MONO_SYSTEM_ASSEMBLY_DIR, config.c_str());

    std::string joined;
    for (size_t i = 0; i < assemblyFolders.size(); ++i)
    {
        std::string folder = assemblyFolders[i];
        ConvertSeparatorsToPlatform(folder);
        if (i != 0)
            joined += ":";
        joined += folder;
    }
    mono_set_assemblies_path(joined.c_str());
    MonoPathContainer::SetMonoPaths(assemblyFolders);

    // A host that set them first (the player, before any thread) changes nothing here.
    SetTheRuntimesEnvironment();
    mono_config_parse(nullptr);
    SetupSignalHandlers();
    mono_set_defaults(0, mono_parse_default_optimizations(nullptr));

    // Before the start, which names the finalizer thread.
    MonoProfilerHandle threadWatch = mono_profiler_create(nullptr);
    mono_profiler_set_thread_name_callback(threadWatch, &OnRuntimeThreadNamed);
    mono_profiler_set_thread_stopped_callback(threadWatch, &OnRuntimeThreadStopped);
    mono_orlim_liveness_record_vtables();
    MonoDomain* domain = mono_jit_init_version(kRootDomainName, kRuntimeVersion);
    if (domain == nullptr)
        return false;
    // After the start, which installs the runtime's own handlers over the report's.
    TakeCrashSignalsFromTheRuntime();
    // After the start, which sets the runtime's own log destination.
    mono_trace_set_log_handler(&PrintRuntimeLine, nullptr);
    gMonoInitialized = true;

    // Handed over once the runtime can hold them.
    const char* emptyArgument[] = {""};
    mono_orlim_set_commandline_arguments(argc, argv != nullptr ? argv : emptyArgument);

    mono_thread_set_main(mono_thread_current());
    mono_orlim_set_embeddinghostname(kEmbeddingHostName);
    mono_orlim_runtime_unhandled_exception_policy_set(0);
    // Without the bindings in the program, scripts find no native functions.
    if (gRegisterInternalCalls != nullptr)
        gRegisterInternalCalls();
    return true;
}

bool IsMonoInitialized() { return gMonoInitialized; }

void SetRegisterInternalCallsFunc(RegisterInternalCallsFunc func) { gRegisterInternalCalls = func; }

namespace
{
    struct RootDomainCleanupWatch
    {
        // Posted when the clean-up returned, or when it reached the wait that never ends.
        sem_t done;
        std::atomic<bool> returned;
        int exitStatus;
    };

    // False when the semaphore was not signalled within the time.
    bool WaitForSignal(sem_t& semaphore, int milliseconds)
    {
        // On the monotonic clock: a wall clock set back would stretch the quit, one set ahead
        // would cut the clean-up short.
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        const long nanoseconds = deadline.tv_nsec + static_cast<long>(milliseconds) * 1000000L;
        deadline.tv_sec += nanoseconds / 1000000000L;
        deadline.tv_nsec = nanoseconds % 1000000000L;
        for (;;)
        {
            if (sem_clockwait(&semaphore, CLOCK_MONOTONIC, &deadline) == 0)
                return true;
            if (errno != EINTR)
                return false;
        }
    }

    void* WatchRootDomainCleanup(void* userData)
    {
        RootDomainCleanupWatch& watch = *static_cast<RootDomainCleanupWatch*>(userData);
        if (WaitForSignal(watch.done, kRootDomainCleanupGraceMilliseconds) && watch.returned.load())
            return nullptr;
        // A crash being reported ends the process by abort: this exit must not hide it.
        while (gCrashReportingThread.load() != 0)
            pause();
        // Everything the process writes was flushed and closed before the last clean-up step.
        fflush(nullptr);
        // The exit hooks do not run past this exit: under the leak checker its check runs
        // here, with the engine already cleaned up, and a leak ends the process with its status.
        if (&__lsan_do_leak_check != nullptr)
            __lsan_do_leak_check();
#if defined(ORLIM_COVERAGE)
        // The exit hooks that write the counters do not run past this exit either.
        __gcov_dump();
#endif
        _exit(watch.exitStatus);
    }
}

namespace
{
    void OnRuntimeThreadNamed(MonoProfiler*, uintptr_t thread, const char* name)
    {
        if (name != nullptr && strcmp(name, kFinalizerThreadName) == 0)
            gFinalizerThread.store(thread);
    }

    // The runtime's clean-up ends its finalizer thread after the last managed finalizer ran.
    void OnRuntimeThreadStopped(MonoProfiler*, uintptr_t thread)
    {
        if (thread == 0 || thread != gFinalizerThread.load())
            return;
        std::lock_guard<std::mutex> lock(gRootDomainCleanupMutex);
        if (gRootDomainCleanupSignal != nullptr)
            sem_post(gRootDomainCleanupSignal);
    }
}

void BeginMonoCleanup()
{
    Scripting::ReportUnsaidDamagedCalls();
    PrintUnsaidRuntimeLines();
    RegisterLogPreprocessor(nullptr);
    mono_orlim_threads_set_shutting_down();
    mono_runtime_set_shutting_down();
    mono_orlim_thread_pool_cleanup();
    mono_orlim_thread_suspend_all_other_threads();
    gMonoInitialized = false;
    gRootDomainCleanupPending = true;
}

void FinishMonoCleanup(int exitStatus)
{
    if (!gRootDomainCleanupPending)
        return;
    gRootDomainCleanupPending = false;

    RootDomainCleanupWatch watch;
    Thread watcher;
    if (exitStatus >= 0)
    {
        sem_init(&watch.done, 0, 0);
        watch.returned.store(false);
        watch.exitStatus = exitStatus;
        watcher.SetName("OrlimExitWatch");
        watcher.Run(&WatchRootDomainCleanup, &watch);
        std::lock_guard<std::mutex> lock(gRootDomainCleanupMutex);
        gRootDomainCleanupSignal = &watch.done;
    }
    mono_jit_cleanup(mono_get_root_domain());
    // Its finalizers have run: a fault from here on is a crash, the runtime's handler gone with it.
    for (std::atomic<bool>& handles : s_RuntimeHandles)
        handles.store(false);
    if (exitStatus >= 0)
    {
        {
            // The finalizer thread's end may not post a watch that is gone.
            std::lock_guard<std::mutex> lock(gRootDomainCleanupMutex);
            gRootDomainCleanupSignal = nullptr;
        }
        watch.returned.store(true);
        sem_post(&watch.done);
        watcher.WaitForExit(false);
        sem_destroy(&watch.done);
    }
    ResetSignalToDefault(SIGSEGV);
    ResetSignalToDefault(SIGABRT);
    MonoPathContainer::StaticDestroy();
}

void CleanupMono()
{
    BeginMonoCleanup();
    FinishMonoCleanup();
}

std::string MdbFile(const std::string& assemblyPath) { return AppendPathNameExtension(assemblyPath, "mdb"); }

std::string PdbFile(const std::string& assemblyPath)
{
    const size_t dll = assemblyPath.find(".dll");
    return AppendPathNameExtension(dll == std::string::npos ? assemblyPath : assemblyPath.substr(0, dll), "pdb");
}

void ClearLogCallback() { RegisterLogCallback(nullptr, false); }

void MonoPrintfRedirect(const char* format, va_list args) { printf_consolev(LogType_Debug, format, args); }
