#pragma once

// The device the engine talks to when a render thread drives the real device. Each
// operation either calls the real device (while the main thread owns it, or in a client
// without a render thread) or writes a command that the worker replays. Readable state
// stays here, so getters never wait; objects the real device makes are handed out at
// once as records the worker completes.

#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxKeptStateDevice.h"
#include "Runtime/GfxDevice/threaded/CommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommandWire.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDeviceWorker;
class ThreadedVertexDeclarationCache;
struct ClientStateCaches;

// Bit 1 is left unused: no device here has a reference renderer to ask for.
enum GfxClientCreationFlags
{
    kGfxClientThreaded = 1,
    kGfxClientDirect = 4,
    kGfxClientNoWorker = 8,
    kGfxClientNoThread = 16,
};

class GfxDeviceClient : public GfxKeptStateDevice<GfxThreadableDevice>
{
public:
    GfxDeviceClient(bool threaded, bool noWorker);
    ~GfxDeviceClient() override;

    // Attaches a real device and takes its settings; null restores the defaults of a
    // client without a worker.
    void SetRealGfxDevice(GfxThreadableDevice* device);
    GfxThreadableDevice* GetRealDevice() const { return m_RealDevice; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serialize; }
    // The one forward test: whether the client calls the real device itself rather than
    // writing the command, by the command's rule in the list.
    template<WorkerCommand Command> bool CallsRealDevice() const
    {
        constexpr GfxWriteRule rule = GetGfxWriteRule(Command);
        if constexpr (rule == kGfxWriteWhileSerializing)
            return !m_Serialize;
        else if constexpr (rule == kGfxWriteWhileThreaded)
            return !m_Threaded;
        else
            return !m_Threaded && !m_Serialize;
    }
    int GetRecordDepth() const { return m_RecordDepth; }
    DisplayListContext& GetCurrentContext() { return *m_CurrentContext; }
    ThreadedStreamBuffer* GetCommandQueue() const { return m_CommandQueue; }
    uint32_t GetPresentCount() const { return m_PresentCount; }
    bool IsPresentPending() const { return m_PresentPending; }

    void SubmitCommands() { m_CommandQueue->WriteSubmitData(); }
    void WaitForSignal();
    void WaitForPendingPresent();
    void WriteBufferData(const void* data, size_t size, bool byPointer);

    // What a called display list makes the client mirror.
    void UpdateFogDisabled();
    void UpdateFogEnabled(const GfxFogParams& fog);
    void UpdateShadersActive(const bool active[6]);

    // Every operation the client answers, from the operation list: those that only carry
    // their arguments (some once they keep the value) are made from their lines
    // (GfxDeviceClient.cpp), the others are written by hand; the client's kept state and
    // the base behaviour answer the rest.
#define GFX_COMMAND_CARRY(Name, Id, Rule, After, Parameters, Arguments, Wires) void Name Parameters override;
#define GFX_OPERATION_BY_HAND(Result, Name, Parameters) Result Name Parameters override;
#define GFX_COMMAND_ANSWER(Result, Name, Id, Rule, After, Parameters, Arguments, Wires) Result Name Parameters override;
#define GFX_COMMAND_CACHED_RECORD(Result, Name, Id, Rule, After, Parameters, Arguments, Wires) Result Name Parameters override;
#include "Runtime/GfxDevice/threaded/GfxCommandExpansion.h"

    // The real device's entries with everything resolved already, outside the list:
    // forwarded like the others.
    void SetTextureCombinersThreadable(TextureCombinersHandle combiners, const TexEnvData* texEnvData, const Vector4f* texColors,
                                       const ColorRGBAf* fixedColors) override;
    void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params, const uint8_t* const* paramsBuffer) override;
    bool IsCombineModeSupported(unsigned combiner) override;

private:
    // Which stages the programs leave active, read back by IsShaderActive.
    void MirrorActiveShaders(GpuProgram* const* programs);
    void ForgetActiveProgram(const GpuProgram* program);
    template<class T> void Write(const T& value) { m_CommandQueue->WriteValueType<T>(value); }
    void WriteCommand(WorkerCommand command) { m_CommandQueue->WriteValueType<int32_t>(command); }
    // A command the worker runs as one device call: the id, then one value per wire item
    // of its line in the operation list, which the worker reads back in the same order.
    template<WorkerCommand Command, class... Arg> void WriteCall(const Arg&... args) { WriteCallTo<Command>(*m_CommandQueue, args...); }
    template<WorkerCommand Command, class... Arg> void WriteCallTo(ThreadedStreamBuffer& stream, const Arg&... args)
    {
        stream.WriteValueType<int32_t>(Command);
        using Wire = GfxCommandWire<Command>;
        // Only the live stream is read soon enough for a caller's block by pointer.
        WriteGfxWires<Wire::after, Wire::copied, Wire::blocks>(stream, &stream == &m_RecordingStream ? kGfxBlockKept : kGfxBlockLive,
                                                 (typename Wire::Items*)nullptr, args...);
    }
    // A call command's arguments, to the real device or into the stream, and what follows
    // the write by the command's line (a submit, a wait for the reply).
    template<WorkerCommand Command, class... Arg> void Carry(const Arg&... args)
    {
        using Wire = GfxCommandWire<Command>;
        if (!AreGfxWiresGiven((typename Wire::Items*)nullptr, args...))
            return;
        if constexpr ((Wire::after & kGfxUnrecordable) != 0)
            m_CurrentContext->notRecordable = true;
        if constexpr ((Wire::after & kGfxAfterReply) != 0)
        {
            if (RepliesFromRealDevice())
            {
                if (m_RealDevice != nullptr)
                    CallThroughGfxWires(*m_RealDevice, Wire::operation, (typename Wire::Items*)nullptr, args...);
                return;
            }
            return WriteLiveAndWait([&] { WriteCall<Command>(args...); });
        }
        if (CallsRealDevice<Command>())
            return CallThroughGfxWires(*m_RealDevice, Wire::operation, (typename Wire::Items*)nullptr, args...);
        WriteCall<Command>(args...);
        if constexpr ((Wire::after & kGfxAfterSubmit) != 0)
            SubmitCommands();
    }
    // A command the main thread waits for runs now and is never part of a list (nothing
    // reads a recording before it ends, and its payload names the caller's stack). The main
    // thread calls the device itself when no render thread drives it or it holds the device.
    bool RepliesFromRealDevice() const { return !m_Threaded || m_OwnershipCount > 0; }
    // Otherwise the command goes to the live stream, also while a recording is open.
    template<class WriteCommands> void WriteLiveAndWait(const WriteCommands& write)
    {
        ThreadedStreamBuffer* queue = m_CommandQueue;
        m_CommandQueue = &m_LiveStream;
        write();
        m_LiveStream.WriteSubmitData();
        m_CommandQueue = queue;
        WaitForSignal();
    }
    template<class Wire> static void FenceAfterAnswer()
    {
        if constexpr ((Wire::after & kGfxAfterReplyFence) != 0)
            std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    // An answer's arguments, to the real device or across to the render thread and back:
    // the client's local takes the result, written there before the render thread signals.
    template<WorkerCommand Command, class Result, class... Arg> Result Answer(Arg&&... args)
    {
        using Wire = GfxCommandWire<Command>;
        static_assert((Wire::after & kGfxAfterReply) != 0, "an answer is waited for");
        if constexpr ((Wire::after & kGfxUnrecordable) != 0)
            m_CurrentContext->notRecordable = true;
        if (RepliesFromRealDevice())
        {
            if (m_RealDevice == nullptr)
            {
                if constexpr (std::is_void_v<Result>)
                    return;
                else
                    return GfxAnswerStart<Result>();
            }
            return (m_RealDevice->*Wire::operation)(std::forward<Arg>(args)...);
        }
        if constexpr (std::is_void_v<Result>)
        {
            WriteLiveAndWait([&] {
                WriteCommand(Command);
                WriteGfxAnswer(*m_CommandQueue, (typename Wire::Items*)nullptr, std::forward<Arg>(args)...);
            });
            FenceAfterAnswer<Wire>();
        }
        else
        {
            Result result = GfxAnswerStart<Result>();
            WriteLiveAndWait([&] {
                WriteCommand(Command);
                WriteGfxAnswer(*m_CommandQueue, (typename Wire::Items*)nullptr, std::forward<Arg>(args)..., &result);
            });
            FenceAfterAnswer<Wire>();
            return result;
        }
    }
    // A state record: the one kept for an equal description, or a new one kept from now on,
    // whose real object the real device or the render thread makes from its description.
    template<WorkerCommand Command, class State> auto FindOrMakeStateRecord(const State& state)
    {
        using Wire = GfxCommandWire<Command>;
        using Record = typename GfxFirstWire<typename Wire::Items>::Type::RecordType;
        auto& cache = ClientStateMapOf(*m_StateCaches, state);
        auto found = cache.find(state);
        if (found != cache.end())
            return static_cast<decltype(Record::real)>(found->second);
        Record* record = ORLIM_NEW(Record, kMemGfxThread)();
        record->sourceState = state;
        cache.emplace(state, record);
        if (CallsRealDevice<Command>())
            record->real = (m_RealDevice->*Wire::operation)(record->sourceState);
        else
        {
            WriteCommand(Command);
            Write(GfxWireMadeRecord<Record>{record});
            if constexpr ((Wire::after & kGfxAfterSubmit) != 0)
                SubmitCommands();
        }
        return static_cast<decltype(Record::real)>(record);
    }
    bool IsStreamWriter() const { return Thread::EqualsCurrentThreadID(m_WriterThread); }
    // Destroys made on other threads, written by the stream's writer in order.
    void WritePendingDestroys();
    template<class Record> void EndStagedWrite(Record* record, size_t bytesWritten, WorkerCommand command);
    void WriteRecordCommand(WorkerCommand command, void* record, bool submit);

    GfxDeviceWorker* m_Worker;
    GfxThreadableDevice* m_RealDevice;
    bool m_Threaded;
    bool m_Serialize;
    int m_RecordDepth;
    ThreadedStreamBuffer* m_CommandQueue;
    ThreadedStreamBuffer m_LiveStream;
    ThreadedStreamBuffer m_RecordingStream;
    // Entry 0 for the live stream, 1 while a recording is open.
    DisplayListContext m_Contexts[2];
    DisplayListContext* m_CurrentContext;
    ClientStateCaches* m_StateCaches;

    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldView;
    mutable bool m_WorldViewDirty;

    ClientDeviceRenderSurface* m_ActiveColor[kMaxSupportedRenderTargets];
    ClientDeviceRenderSurface* m_ActiveDepth;
    int m_ActiveColorCount;
    ClientDeviceRenderSurface* m_BackBufferColorRecord;
    ClientDeviceRenderSurface* m_BackBufferDepthRecord;
    ThreadedVertexDeclarationCache* m_DeclarationCache;

    int m_OwnershipCount;
    // Written by the stream's writer; read by whoever waits on a fence.
    std::atomic<uint32_t> m_CPUFence;
    // The last fence the render thread has been handed: one made in an open recording is not, yet.
    std::atomic<uint32_t> m_SubmittedFence{0};
    // The thread with a recording open, for the one wait that could never end.
    std::atomic<Thread::ThreadID> m_RecordingThread{};
    int m_CurrentGPU;
    uint32_t m_PresentCount;
    bool m_PresentPending;
    // The pending present is in the open recording: nothing can wait for it before the recording ends.
    bool m_PresentRecorded = false;
    // The thread that writes the stream; destroys made on others wait here for it.
    Thread::ThreadID m_WriterThread;
    Mutex m_PendingDestroysMutex;
    dynamic_array<const GpuProgram*> m_PendingPrograms{kMemGfxThread};
    dynamic_array<Techne::SubProgram*> m_PendingSubPrograms{kMemGfxThread};
    std::atomic<bool> m_DestroysPending{false};
};

// The client for a renderer; with kGfxClientDirect the real device itself. Null when
// the real device cannot be created.
GfxDevice* CreateGfxDeviceClient(GfxDeviceRenderer renderer, unsigned flags);
