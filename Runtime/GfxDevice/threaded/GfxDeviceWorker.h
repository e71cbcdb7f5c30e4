#pragma once

// Owns the real device behind the threaded client: runs the render thread that reads the
// command stream and calls each command's operation on the real device, and offers the
// client its few waits (the reply of a synchronous command, presents, CPU fences) and a
// copy of the last frame's statistics.

#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/threaded/CommandStream.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/PlatformSemaphore.h"

class Thread;
class ThreadedDisplayList;

class GfxDeviceWorker
{
public:
    enum
    {
        kEventPresent = 0,
        kEventStarted = 1,
        kEventUnusedFence = 2,  // fence waiters wait on the count of passed fences
        kEventUnused = 3,
        kEventReply = 4,
        kEventCount = 5,
    };

    GfxDeviceWorker(int maxCallDepth, ThreadedStreamBuffer* commandQueue);
    virtual ~GfxDeviceWorker();

    // Creates the real device; with threaded, also the render thread that then owns it.
    GfxThreadableDevice* Startup(GfxDeviceRenderer renderer, bool threaded);

    void Run();
    void RunCommand(ThreadedStreamBuffer& stream);
    // Runs a display list on the calling thread (the client without a render thread).
    void CallImmediate(ThreadedDisplayList* list);
    int GetCallDepth() const { return m_CallDepth; }
    // Ids the command table does not know: reports them; the reader is out of step.
    virtual void RunCommandExt(int lastCommand, int command, ThreadedStreamBuffer& stream);
    virtual int GetDeviceWorkerProcessor() { return -1; }
    virtual int GetDeviceWorkerPriority() { return 2; }

    void Signal() { SignalEvent(kEventReply); }
    void WaitForSignal() { WaitForEvent(kEventReply); }
    void SignalEvent(int event) { m_Events[event].Signal(); }
    // A worker stopped by a fatal error answers no more: waits on it return at once.
    void WaitForEvent(int event)
    {
        if (m_Stopped.load(std::memory_order_acquire))
            return;
        OpenHoldForWait(1);
        m_Events[event].WaitForSignal();
        OpenHoldForWait(-1);
    }
    bool IsStopped() const { return m_Stopped.load(std::memory_order_acquire); }

    void WaitOnCPUFence(uint32_t fence);
    bool DidPresentFrame(uint32_t frame) const { return m_LastPresentedFrame.load(std::memory_order_acquire) == frame; }
    void GetLastFrameStats(GfxDeviceStats& stats);

    const void* ReadBufferData(ThreadedStreamBuffer& stream, size_t size, bool byPointer);
    void ReadBufferDataComplete();
    // A block streamed on any stream, into the scratch array.
    const void* ReadStreamedData(ThreadedStreamBuffer& stream, size_t size);
    const GfxScratchArray& GetScratch() const { return m_Scratch; }
    // The blocks of a line carrying several: the stream being read, and each block's own
    // scratch array (the first is the one scratch array).
    GfxBlockStream BlockStream() const { return m_CallDepth == 0 ? kGfxBlockLive : kGfxBlockKept; }
    GfxScratchArray& LineScratch(int block) { return block == 0 ? m_Scratch : m_LineScratch[block - 1]; }

    GfxThreadableDevice* GetRealDevice() const { return m_Device; }
    bool IsThreaded() const { return m_Thread != nullptr; }
    bool OwnsDevice() const { return m_OwnsDevice; }
    bool IsQuitRequested() const { return m_Quit; }
    static int GetLastCommand() { return s_LastCommand; }
    // For tests that show what the render thread reads late: while held, it stops after
    // reading the id of its next command and before executing it, except while the main
    // thread waits for it (a reply, a present, a fence, room in the stream): held, it runs
    // as late as the engine lets it, never into a deadlock. A main thread that polls a
    // result of the render thread (DidPresentFrame) instead of waiting would spin forever.
    void HoldForTests(bool hold);
    // How many threads wait for the render thread right now (tests see a waiter blocked).
    int GetWaitsForTests() const { return m_WaitsOpeningHold.load(std::memory_order_acquire); }

private:
    static void* RunGfxDeviceWorker(void* worker);

    // The handlers of the commands that are more than a device call, one per command.
#define GFX_COMMAND_DO(Name, Id, Rule) void Do##Name(ThreadedStreamBuffer& stream);
#include "Runtime/GfxDevice/threaded/GfxCommandExpansion.h"

    template<class Buffer> void WriteBuffer(ThreadedStreamBuffer& stream);
    void PushDisplayList(ThreadedDisplayList* list);
    void EndDisplayList();
    void WaitWhileHeld();
    void OpenHoldForWait(int delta);
    static void OpenHoldWhileWriterStalls(int stalled, void* worker);

    GfxScratchArray m_Scratch;
    GfxScratchArray m_LineScratch[kGfxMaxLineBlocks - 1];
    // Kept between commands: shader values arrive for nearly every draw.
    GfxScratchArray m_StageValues[6];
    GfxScratchArray m_ListScratch;
    GfxScratchArray m_FloatScratch;
    PlatformSemaphore m_Events[kEventCount];
    Mutex m_StatsMutex;
    GfxDeviceStats m_LastFrameStats;
    GfxThreadableDevice* m_Device;
    Thread* m_Thread;
    ThreadedStreamBuffer* m_CurrentStream;
    ThreadedStreamBuffer* m_LiveStream;
    ThreadedDisplayList* m_ListStack[kGfxMaxDisplayListDepth];
    ThreadedStreamBuffer m_ReplayViews[kGfxMaxDisplayListDepth];
    int m_CallDepth;
    int m_MaxCallDepth;
    std::atomic<uint32_t> m_CompletedFences;
    std::atomic<uint32_t> m_LastPresentedFrame;
    std::atomic<bool> m_Stopped;
    std::atomic<bool> m_HeldForTests;
    std::atomic<int> m_WaitsOpeningHold;
    PlatformSemaphore m_HoldReleased;
    bool m_OwnsDevice;
    bool m_Quit;

    static int s_LastCommand;
};

void GfxDeviceWorkerWaitCallback(bool);
