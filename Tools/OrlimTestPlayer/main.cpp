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
// holds the log stream's lock, "log-twice" as "log" with that thread faulting too, and a
// thread's system name (such as "OrlimWorker") sends that thread the fault and plays on.
// With ORLIM_TEST_SAY_FRAMES set, every frame says its number.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "PlatformDependent/OSXPlayer/PlayerMain.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Utilities/LogAssert.h"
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
    int s_Frame = 0;
    bool s_GatheringStats = false;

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

    void Crash()
    {
        const std::string holding = s_CrashHolding != nullptr ? s_CrashHolding : "";
        if (holding == "heap")
            CrashHoldingTheHeapLock();
        else if (holding == "log" || holding == "log-twice")
            CrashWhileTheLogIsHeld(holding == "log-twice");
        else if (!holding.empty())
        {
            const pid_t thread = ThreadNamed(holding.c_str());
            printf_console("Test player: faulting the thread %s (%d)\n", holding.c_str(), int(thread));
            if (thread != 0)
                syscall(SYS_tgkill, getpid(), thread, SIGSEGV);
        }
        else
            CrashInTheTestHook();
    }

    void CountFrameAndQuit()
    {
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
    // A slot that no module of this player sets.
    gPlayerLoopCallbacks.FrameStartUpdateLate = &CountFrameAndQuit;
    if (s_StatsFrame >= 0)
        gPlayerLoopCallbacks.VREndFrame = &ReportFrameStats;
    return PlayerMain(argc, argv);
}
