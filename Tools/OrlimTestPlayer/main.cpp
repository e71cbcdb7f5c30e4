// The player with one test hook: after a number of frames it asks to quit the way
// a script's quit call does, so that tests can watch a batch player end by itself.
// The frame count comes from ORLIM_TEST_QUIT_AFTER_FRAMES (default 10); everything
// else, options included, is the player's own. With ORLIM_TEST_SCREENSHOT set, the
// frame before the last is saved to that PNG file the way a script's request does.
// With ORLIM_TEST_REPORT_SHADER set to a shader name, the start of the first frame
// prints how many GPU programs the loaded shaders of that name have compiled.
// With ORLIM_TEST_REPORT_STATS set to a frame number, that frame's device statistics
// are gathered and printed once it is drawn. With ORLIM_TEST_CRASH_AT_FRAME set, that frame
// crashes inside a function of this program's own; ORLIM_TEST_CRASH_HOLDING says how:
// "heap" faults the main thread while it holds the heap's lock, "log" while another thread
// holds the log stream's lock, "log-twice" as "log" with that thread faulting too, "blocked"
// while another thread has every signal blocked for a while, "loader" by a call through a
// null pointer while another thread is inside the loader (opening the library named by
// ORLIM_TEST_LOADER_LIBRARY), "listening" as "heap" with a listening socket open, and a thread's system name (such as "OrlimWorker") sends that
// thread the fault and plays on once the report has begun.
// With ORLIM_TEST_SAY_FRAMES set, every frame says its number. With ORLIM_TEST_LAG_RENDER_THREAD
// set, a render thread is held back from the engine's graphics start on (the first scene's
// loading and its objects' waking included) until the main thread waits for it
// (a present, a read-back, a reply), so that memory handed to it and changed or freed before
// then shows. With ORLIM_TEST_LOG_RECORDS naming a file the test made (or "fd:<n>", a descriptor
// it handed down), every record the log takes is appended to it with its type, so the test
// judges a line by its type, not its words.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "PlatformDependent/OSXPlayer/PlayerMain.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/LogRecordObserver.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"

namespace
{
    int s_FramesLeft = 10;
    const char* s_ScreenshotPath = nullptr;
    const char* s_ReportedShader = nullptr;
    int s_StatsFrame = -1;
    int s_CrashFrame = -1;
    const char* s_CrashHolding = nullptr;
    bool s_SayFrames = false;
    bool s_LagRenderThread = false;
    int s_Frame = 0;
    bool s_GatheringStats = false;
    int s_RecordsFile = -1;
    // The status of a player that lost a record: a test that reads only its log file, not its
    // console, still sees the run fail.
    const int kLostRecordsStatus = 86;
    std::atomic<bool> s_LostRecords { false };
    // The player's own process, not a child it forked.
    pid_t s_RecordingProcess = 0;

    bool LostRecordsHere() { return s_LostRecords.load() && getpid() == s_RecordingProcess; }

    void ExitFailedIfRecordsWereLost()
    {
        if (!LostRecordsHere())
            return;
        fflush(nullptr);
        _exit(kLostRecordsStatus);
    }

    // "<type> <line> <file>\n<message>\0", one write each: the file is opened to append, so
    // records of several threads, or of a second process of this game, never mix.
    void WriteLogRecord(LogType type, const char* message, const char* file, int line)
    {
        std::string record = std::to_string(int(type)) + " " + std::to_string(line) + " " + (file != nullptr ? file : "") + "\n" +
                             (message != nullptr ? message : "");
        record.push_back('\0');
        const ssize_t written = write(s_RecordsFile, record.data(), record.size());
        if (written == ssize_t(record.size()))
            return;
        // A record lost (or cut short) would leave its line to be judged by its words: the test is
        // told on the console, straight, not through the log that called here.
        const int error = written < 0 ? errno : 0;
        s_LostRecords.store(true);
        char said[96];
        const int length = std::min(snprintf(said, sizeof(said), "The test build lost log records (errno %d, %zd of %zu bytes written)\n", error,
                                             written, record.size()),
                                    int(sizeof(said)) - 1);
        if (length > 0 && write(STDERR_FILENO, said, size_t(length)) < 0)
            _exit(kLostRecordsStatus);
    }

    // "fd:<n>" names a descriptor the test opened and handed down, so that a player run as another
    // user, or one whose folders it may not write, writes them all the same; else a file to append to.
    void WriteLogRecordsTo(const char* where)
    {
        if (strncmp(where, "fd:", 3) == 0)
        {
            char* end = nullptr;
            const long descriptor = strtol(where + 3, &end, 10);
            if (end == where + 3 || *end != '\0' || descriptor < 0 || fcntl(int(descriptor), F_GETFL) < 0)
                return;
            s_RecordsFile = int(descriptor);
            // Not for the programs the player starts.
            fcntl(s_RecordsFile, F_SETFD, FD_CLOEXEC);
        }
        else
            s_RecordsFile = open(where, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (s_RecordsFile < 0)
            return;
        // The sign that records are written: without it the test fails, as its lines could be judged by words only.
        const char start[] = "start";
        if (write(s_RecordsFile, start, sizeof(start)) < 0)
            return;
        // Registered before the player starts, so run after its own exit steps, which may log.
        s_RecordingProcess = getpid();
        atexit(&ExitFailedIfRecordsWereLost);
        SetLogRecordObserver(&WriteLogRecord);
    }

    void ReportFrameStats()
    {
        if (!s_GatheringStats)
            return;
        s_GatheringStats = false;
        GfxDevice& device = GetGfxDevice();
        device.EndFrameStats();
        // A threaded device hands its copy over once the render thread took it.
        device.SynchronizeStats();
        device.FinishRendering();
        device.SynchronizeStats();
        const GfxDeviceStats::DrawStats& draw = device.GetFrameStats().GetDrawStats();
        printf_console("Frame statistics: %d dynamic batches, %d batched draw calls, %d draw calls\n", draw.batches, draw.batchedCalls,
                       draw.calls);
    }

    int CompiledPrograms(const Shader& shader)
    {
        const Techne::IntShader* parsed = shader.GetParsedShader();
        int compiled = 0;
        for (size_t s = 0; parsed != nullptr && s < parsed->m_SubShaders.size(); ++s)
            for (const Techne::Pass* pass : parsed->m_SubShaders[s]->m_Passes)
                for (const Techne::Program* program : pass->m_State.m_Programs)
                    for (int i = 0; program != nullptr && i < program->GetSubProgramCount(); ++i)
                        compiled += program->GetSubProgram(i)->GetGpuProgram() != nullptr ? 1 : 0;
        return compiled;
    }

    void ReportCompiledPrograms()
    {
        std::vector<Object*> shaders;
        Object::FindObjectsOfType(Shader::GetClassIDStatic(), &shaders);
        int compiled = 0;
        for (Object* object : shaders)
            if (std::string(object->GetName()) == s_ReportedShader)
                compiled += CompiledPrograms(*static_cast<Shader*>(object));
        printf_console("Compiled programs of '%s' before the first frame: %i\n", s_ReportedShader, compiled);
    }

    // Not exported, as no function of the player is: a crash report names it from the
    // program's own symbols or not at all.
    // Read at run time, so that the compiler cannot drop the store through it as undefined.
    int* volatile s_Nowhere = nullptr;
    // The undefined-behaviour checker would stop the store before it faults: the fault is the point.
    __attribute__((noinline, no_sanitize("null"))) void CrashInTheTestHook() { *s_Nowhere = 1; }

    pid_t ThreadNamed(const char* systemName)
    {
        DIR* tasks = opendir("/proc/self/task");
        pid_t found = 0;
        while (dirent* task = tasks != nullptr && found == 0 ? readdir(tasks) : nullptr)
        {
            const std::string comm = std::string("/proc/self/task/") + task->d_name + "/comm";
            char name[64] = {};
            if (FILE* file = fopen(comm.c_str(), "r"))
            {
                if (fgets(name, sizeof(name), file) != nullptr)
                    name[strcspn(name, "\n")] = '\0';
                fclose(file);
            }
            if (strcmp(name, systemName) == 0 && atoi(task->d_name) != getpid())
                found = atoi(task->d_name);
        }
        if (tasks != nullptr)
            closedir(tasks);
        return found;
    }

    // The heap's trim holds the arena's lock for its whole walk and asks the system to drop
    // each free chunk's pages: a heap of many free chunks keeps the thread inside it, so a
    // fault sent from another thread lands there.
    __attribute__((noinline)) void CrashHoldingTheHeapLock()
    {
        // Every other block freed once all are taken: the kept ones keep the free ones apart.
        static void* s_Blocks[4000];
        for (void*& block : s_Blocks)
            block = malloc(64 * 1024);
        for (size_t i = 0; i < 4000; i += 2)
            free(s_Blocks[i]);
        const pid_t main = getpid();
        std::thread([main] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            syscall(SYS_tgkill, main, main, SIGSEGV);
        }).detach();
        printf_console("Test player: faulting while holding the heap's lock\n");
        for (;;)
            malloc_trim(0);
    }

    // Another thread takes the log stream's lock as a thread stopped inside a write holds it.
    __attribute__((noinline, no_sanitize("null"))) void CrashWhileTheLogIsHeld(bool faultThere)
    {
        printf_console("Test player: faulting while another thread holds the log's lock\n");
        static std::atomic<bool> s_Held(false);
        std::thread([faultThere] {
            flockfile(OpenConsole());
            s_Held = true;
            if (!faultThere)
                for (;;)
                    pause();
            // Soon after the main thread's fault, while its report is under way.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            CrashInTheTestHook();
        }).detach();
        while (!s_Held)
            std::this_thread::yield();
        *s_Nowhere = 2;
    }

    // A thread that has every signal blocked when the fault comes (as a thread just started
    // has, or one inside a section run so) and unblocks them a little later.
    __attribute__((noinline)) void CrashWhileAThreadBlocksSignals()
    {
        printf_console("Test player: faulting while another thread blocks signals\n");
        static std::atomic<int> s_Step(0);
        std::thread([] {
            sigset_t every;
            sigfillset(&every);
            sigset_t before;
            pthread_sigmask(SIG_BLOCK, &every, &before);
            s_Step = 1;
            while (s_Step != 2)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
            printf_console("Test player: a thread that blocked signals plays on\n");
        }).detach();
        while (s_Step != 1)
            std::this_thread::yield();
        s_Step = 2;
        CrashInTheTestHook();
    }

    // A call through a null function pointer, while another thread is inside the loader
    // (a library's constructor that never returns), holding the loader's lock.
    void (*volatile s_NoFunction)() = nullptr;
    __attribute__((noinline)) void CrashCallingNowhereWhileTheLoaderIsHeld()
    {
        printf_console("Test player: faulting while another thread is inside the loader\n");
        int held[2];
        if (pipe(held) != 0)
            return;
        setenv("ORLIM_TEST_LOADER_HELD_FD", std::to_string(held[1]).c_str(), 1);
        const std::string library = getenv("ORLIM_TEST_LOADER_LIBRARY") != nullptr ? getenv("ORLIM_TEST_LOADER_LIBRARY") : "";
        std::thread([library] { dlopen(library.c_str(), RTLD_NOW); }).detach();
        char byte = 0;
        if (read(held[0], &byte, 1) != 1)
            return;
        s_NoFunction();
    }

    // A game's listening socket, open as the engine's are (not closed on exec), at a fault
// holding the heap's lock.
    __attribute__((noinline)) void CrashWhileListening()
    {
        const int listening = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (listening < 0 || bind(listening, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listening, 4) != 0 ||
            getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        printf_console("Test player: listening on port %d\n", int(ntohs(address.sin_port)));
        // Held, the heap's lock keeps the report's copy that names managed frames waiting.
        CrashHoldingTheHeapLock();
    }

    // Waits, at most a while, for the report's first line to reach the log: the game's own
    // frames after it are what the test looks for, and a loaded machine can keep the
    // faulting thread from running for longer than a few frames take.
    void AwaitTheReport()
    {
        const std::string log = "/proc/self/fd/" + std::to_string(fileno(OpenConsole()));
        for (int waited = 0; waited < 500; ++waited)
        {
            std::ifstream file(log);
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (text.find("Receiving unhandled NULL exception") != std::string::npos)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void Crash()
    {
        const std::string holding = s_CrashHolding != nullptr ? s_CrashHolding : "";
        if (holding == "heap")
            CrashHoldingTheHeapLock();
        else if (holding == "log" || holding == "log-twice")
            CrashWhileTheLogIsHeld(holding == "log-twice");
        else if (holding == "blocked")
            CrashWhileAThreadBlocksSignals();
        else if (holding == "loader")
            CrashCallingNowhereWhileTheLoaderIsHeld();
        else if (holding == "listening")
            CrashWhileListening();
        else if (!holding.empty())
        {
            const pid_t thread = ThreadNamed(holding.c_str());
            printf_console("Test player: faulting the thread %s (%d)\n", holding.c_str(), int(thread));
            if (thread != 0)
            {
                syscall(SYS_tgkill, getpid(), thread, SIGSEGV);
                AwaitTheReport();
            }
        }
        else
            CrashInTheTestHook();
    }

    bool s_RenderThreadHeld = false;

    void HoldTheRenderThread()
    {
        if (s_RenderThreadHeld || !IsGfxDevice() || GetGfxThreadingMode() != kGfxThreadingModeThreaded)
            return;
        GfxDeviceClient& client = static_cast<GfxDeviceClient&>(GetGfxDevice());
        if (!client.IsThreaded())
            return;
        client.FinishRendering();
        client.GetWorker()->HoldForTests(true);
        s_RenderThreadHeld = true;
        printf_console("Test player: the render thread lags\n");
    }

    void CountFrameAndQuit()
    {
        if (s_LagRenderThread && s_Frame == 0)
            HoldTheRenderThread();
        if (s_SayFrames)
            printf_console("Test player: frame %d\n", s_Frame);
        if (s_Frame == s_CrashFrame)
            Crash();
        if (s_Frame++ == s_StatsFrame && IsGfxDevice())
        {
            GetGfxDevice().BeginFrameStats();
            s_GatheringStats = true;
        }
        if (s_ReportedShader != nullptr)
        {
            ReportCompiledPrograms();
            s_ReportedShader = nullptr;
        }
        if (s_ScreenshotPath != nullptr && s_FramesLeft == 2)
            QueueScreenshot(std::string(s_ScreenshotPath), 0);
        if (--s_FramesLeft == 0)
            if (InputManager* input = GetInputManagerPtr())
                input->QuitApplication();
    }
}

// The player also ends by _exit, skipping the exit hooks (a managed clean-up that outlasts its
// grace): this build's own _exit gives that end the lost-records status too. Not under the
// checkers, whose own _exit sets the status of a run they reported on; there the console line
// alone tells.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" [[noreturn]] void _exit(int status) noexcept
{
    syscall(SYS_exit_group, LostRecordsHere() ? kLostRecordsStatus : status);
    __builtin_unreachable();
}
#endif

int main(int argc, char** argv)
{
    if (const char* frames = getenv("ORLIM_TEST_QUIT_AFTER_FRAMES"))
        s_FramesLeft = atoi(frames);
    s_ScreenshotPath = getenv("ORLIM_TEST_SCREENSHOT");
    s_ReportedShader = getenv("ORLIM_TEST_REPORT_SHADER");
    if (const char* frame = getenv("ORLIM_TEST_REPORT_STATS"))
        s_StatsFrame = atoi(frame);
    if (const char* frame = getenv("ORLIM_TEST_CRASH_AT_FRAME"))
        s_CrashFrame = atoi(frame);
    s_CrashHolding = getenv("ORLIM_TEST_CRASH_HOLDING");
    s_SayFrames = getenv("ORLIM_TEST_SAY_FRAMES") != nullptr;
    s_LagRenderThread = getenv("ORLIM_TEST_LAG_RENDER_THREAD") != nullptr;
    // From graphics start, so that what the first scene hands the render thread as it loads runs
    // held too; the first frame holds it if that start did not.
    if (s_LagRenderThread)
        GlobalCallbacks::Get().initializedEngineGraphics.Register(&HoldTheRenderThread);
    if (const char* records = getenv("ORLIM_TEST_LOG_RECORDS"))
        WriteLogRecordsTo(records);
    // A slot that no module of this player sets.
    gPlayerLoopCallbacks.FrameStartUpdateLate = &CountFrameAndQuit;
    if (s_StatsFrame >= 0)
        gPlayerLoopCallbacks.VREndFrame = &ReportFrameStats;
    return PlayerMain(argc, argv);
}
