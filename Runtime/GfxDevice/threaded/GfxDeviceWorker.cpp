/*
 * Runs, on the render side, the commands a client wrote into a stream. A command is an int32 id
 * followed by its operands; RunCommand reads the id and passes control to a table-generated call
 * or a Do method, which must read exactly what was written, since nothing else marks where the
 * next id starts. Commands come from the live stream or, during a display list, from a view over
 * that list's bytes; m_CurrentStream names the one in use. Client records travel as pointers and
 * receive their real device objects here. Waiting threads are let go through semaphores and a
 * fence count.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <cstring>
#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxCommandWire.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/TexEnvData.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// Id of the command dispatched before the current one, used in the message for an unknown id. It
// is static, so workers in one process share it.
int GfxDeviceWorker::s_LastCommand = 0;

void GfxDeviceWorkerWaitCallback(bool) {}

namespace
{
    // The type alone decides how many bytes are consumed, so T must be the type the writer used.
    template<class T> T ReadItem(ThreadedStreamBuffer& stream) { return stream.ReadValueType<T>(); }

    // Records cross the stream as raw addresses, so a record has to stay alive until the last
    // command that names it has run.
    template<class T> T* ReadRecord(ThreadedStreamBuffer& stream) { return (T*)stream.ReadValueType<void*>(); }
}

// Reading starts on the live stream; m_LiveStream keeps that pointer while m_CurrentStream moves
// to display lists and back. The nesting limit is the smaller of the caller's value and
// kGfxMaxDisplayListDepth, because list slots are indexed by depth. The queue may be null, in
// which case no stall callback is set.
GfxDeviceWorker::GfxDeviceWorker(int maxCallDepth, ThreadedStreamBuffer* commandQueue)
    : m_Device(nullptr), m_Thread(nullptr), m_CurrentStream(commandQueue), m_LiveStream(commandQueue), m_CallDepth(0),
      m_MaxCallDepth(maxCallDepth < kGfxMaxDisplayListDepth ? maxCallDepth : kGfxMaxDisplayListDepth), m_CompletedFences(0), m_LastPresentedFrame(0), m_Stopped(false), m_HeldForTests(false), m_WaitsOpeningHold(0), m_OwnsDevice(true), m_Quit(false)
{
    for (PlatformSemaphore& event : m_Events)
        event.Create();
    m_HoldReleased.Create();
    for (ThreadedDisplayList*& list : m_ListStack)
        list = nullptr;
    m_LastFrameStats.ResetFrame();
    if (commandQueue != nullptr)
        commandQueue->SetWriterStallCallback(&GfxDeviceWorker::OpenHoldWhileWriterStalls, this);
    // Tells only that the worker's own members are set up; the device and the thread come later,
    // in Startup.
    SignalEvent(kEventStarted);
}

// The order matters: the thread must have ended before the device goes, and the semaphores go
// after both, because a running command may still signal them.
GfxDeviceWorker::~GfxDeviceWorker()
{
    // The stream may outlive its worker.
    if (m_LiveStream != nullptr)
        m_LiveStream->SetWriterStallCallback(nullptr);
    // Kept now because the thread object is gone by the time ownership is decided.
    const bool hadThread = m_Thread != nullptr;
    if (m_Thread != nullptr)
    {
        // Run leaves its loop only once m_Quit is set, so a quit command or an unknown id must
        // have reached the thread for this wait to end.
        m_Thread->WaitForExit(false);
        ORLIM_DELETE(m_Thread, kMemGfxThread);
    }
    if (m_Device != nullptr)
    {
        // The ending thread gave the device up only if m_OwnsDevice was still set, so the same
        // flag decides whether this thread takes it back. When it is clear, a release command had
        // already handed the device over.
        if (hadThread && m_OwnsDevice)
            m_Device->AcquireThreadOwnership();
        SetRealGfxDeviceThreadOwnership();
        DestroyRealGfxDevice();
        m_Device = nullptr;
    }
    for (PlatformSemaphore& event : m_Events)
        event.Destroy();
    m_HoldReleased.Destroy();
    ReadBufferDataComplete();
    for (GfxScratchArray& values : m_StageValues)
        values.Free();
    m_ListScratch.Free();
    m_FloatScratch.Free();
}

// Creates the device on the calling thread and returns null, with no thread started, if that
// fails. Without threaded no loop runs here, and commands execute on whichever thread calls into
// the worker. The pointer returned stays the worker's to destroy.
GfxThreadableDevice* GfxDeviceWorker::Startup(GfxDeviceRenderer renderer, bool threaded)
{
    GfxDevice* device = CreateRealGfxDevice(renderer);
    if (device == nullptr)
        return nullptr;
    // Only renderers a render thread can drive come here.
    m_Device = static_cast<GfxThreadableDevice*>(device);
    SetRealGfxDevice(m_Device);
    if (threaded)
    {
        m_Thread = ORLIM_NEW(Thread, kMemGfxThread)();
        m_Thread->SetName("OrlimGfxDeviceWorker");
        // Let go before the thread starts, since taking the device is the first thing the new
        // thread does; a GL context, for one, can be current on only one thread at a time.
        m_Device->ReleaseThreadOwnership();
        m_Thread->Run(&GfxDeviceWorker::RunGfxDeviceWorker, this, 0, GetDeviceWorkerProcessor());
        m_Thread->SetPriority((ThreadPriority)GetDeviceWorkerPriority());
    }
    return m_Device;
}

// Thread entry; data is the worker. The device is taken and told of its creation before the first
// command is read, and given back after the last.
void* GfxDeviceWorker::RunGfxDeviceWorker(void* data)
{
    GfxDeviceWorker* worker = (GfxDeviceWorker*)data;
    worker->m_Device->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership();
    worker->m_Device->OnDeviceCreated(true);
    worker->Run();
    // The thread ends: whatever it holds of the device (a GL context) goes back with it.
    if (worker->m_OwnsDevice)
        worker->m_Device->ReleaseThreadOwnership();
    // What the context layer keeps for this thread would outlive it otherwise.
    platform::ReleaseGLThread();
    return nullptr;
}

// The stream is looked up again on each pass, because a command can change it: a display list call
// points m_CurrentStream at the list, and the list's end points it back. Nested lists are thus
// replayed by this one loop, without recursion.
void GfxDeviceWorker::Run()
{
    while (!m_Quit)
        RunCommand(*m_CurrentStream);
}

// Returns once the fence is passed or the worker has stopped. With fence 2 and a completed count
// of 0xFFFFFFFF the difference is 3, so it waits; with the two swapped it is -3, so the fence
// counts as passed. This holds while the two are less than 2^31 apart.
void GfxDeviceWorker::WaitOnCPUFence(uint32_t fence)
{
    // Any number of threads may wait at once: each waits for the count itself to move, and
    // every fence passed wakes them all. Signed difference: fence numbers may wrap.
    uint32_t completed = m_CompletedFences.load(std::memory_order_acquire);
    if ((int32_t)(fence - completed) <= 0 || IsStopped())
        return;
    // Counted as a wait for as long as the loop lasts, so a worker held for tests still runs on
    // towards the fence. The matching -1 must follow on leaving, or the hold would stay open.
    OpenHoldForWait(1);
    while ((int32_t)(fence - completed) > 0 && !IsStopped())
    {
        // The wait takes the value last seen and returns at once if the count has already moved,
        // so a fence passed between the load and the wait is not missed.
        m_CompletedFences.wait(completed, std::memory_order_acquire);
        completed = m_CompletedFences.load(std::memory_order_acquire);
    }
    OpenHoldForWait(-1);
}

// Gives the figures of the last DoSynchronizeStats, not of the frame in progress. Both take the
// same lock, so a reader never gets a half-copied set.
void GfxDeviceWorker::GetLastFrameStats(GfxDeviceStats& stats)
{
    Mutex::AutoLock lock(m_StatsMutex);
    stats.CopyAllDrawStats(m_LastFrameStats);
}

// The block may end up in m_Scratch, so use the result before the next read into it and before
// ReadBufferDataComplete.
const void* GfxDeviceWorker::ReadBufferData(ThreadedStreamBuffer& stream, size_t size, bool byPointer)
{
    return ReadGfxDataBlock(stream, m_Scratch, size, byPointer, BlockStream());
}

// Ends the life of pointers handed out from m_Scratch and the line arrays. Commands whose table
// entry asks for it get here after their device call, never before.
void GfxDeviceWorker::ReadBufferDataComplete()
{
    m_Scratch.Free();
    for (GfxScratchArray& scratch : m_LineScratch)
        scratch.Free();
}

// Gathers data sent in chunks of kGfxStreamChunkSize into one contiguous array. The array is
// m_Scratch, so the next read that resizes it invalidates the result.
const void* GfxDeviceWorker::ReadStreamedData(ThreadedStreamBuffer& stream, size_t size)
{
    stream.ReadStreamingData(m_Scratch.Resize(size), (uint32_t)size, 4, kGfxStreamChunkSize);
    return m_Scratch.data;
}

void GfxDeviceWorker::RunCommandExt(int lastCommand, int command, ThreadedStreamBuffer&)
{
    // Nothing after an unknown id can be read in step with the writer.
    FatalErrorString(Format("Gfx command not handled: %d (Last command: %d)", command, lastCommand));
    // m_Quit ends the render thread's own loops; m_Stopped is the atomic flag for threads waiting
    // on the worker.
    m_Quit = true;
    m_Stopped.store(true, std::memory_order_release);
    // Whoever waits now is let go; later waits see the flag. The fence count moves so that a
    // fence waiter between its check of the flag and its wait wakes too.
    for (PlatformSemaphore& event : m_Events)
        event.Signal();
    m_CompletedFences.fetch_add(1, std::memory_order_acq_rel);
    m_CompletedFences.notify_all();
}

// A hold takes effect at the next command, after its id has been read but before it runs. On
// release the flag is cleared before the signal, so the thread that wakes finds it cleared.
void GfxDeviceWorker::HoldForTests(bool hold)
{
    m_HeldForTests.store(hold, std::memory_order_release);
    if (!hold)
        m_HoldReleased.Signal();
}

// Blocks only while the hold is on and nobody waits for the worker. With one fence waiter the
// count is 1 and commands run; when that waiter leaves, the count is 0 and the next command blocks
// again.
void GfxDeviceWorker::WaitWhileHeld()
{
    // A signal left over from an earlier release or wait only makes the flags be read again.
    while (m_HeldForTests.load(std::memory_order_acquire) && m_WaitsOpeningHold.load(std::memory_order_acquire) == 0)
        m_HoldReleased.WaitForSignal();
}

// A count rather than a flag, because several waits can overlap: with two waiters the first to
// leave takes it from 2 to 1, and the hold stays open for the other.
void GfxDeviceWorker::OpenHoldForWait(int delta)
{
    // Counted before the signal: a render thread that wakes for it sees the wait.
    m_WaitsOpeningHold.fetch_add(delta, std::memory_order_acq_rel);
    // Only a new wait can open the hold, so a decrement has nobody to wake.
    if (delta > 0 && m_HeldForTests.load(std::memory_order_acquire))
        m_HoldReleased.Signal();
}

// Nonzero adds a wait and zero takes it back, so the two calls must come in pairs.
void GfxDeviceWorker::OpenHoldWhileWriterStalls(int stalled, void* worker)
{
    // The writer waits for room only the render thread can make.
    static_cast<GfxDeviceWorker*>(worker)->OpenHoldForWait(stalled ? 1 : -1);
}

// Runs exactly one command. The cases come from including the command expansion with the macros
// below, so how a command reads, releases and replies is decided by its table entry. The stream
// argument can be a list's view that the command itself closes; after a Do method nothing here
// reads from it again.
void GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const int command = stream.ReadValueType<int32_t>();
    // A relaxed read is enough on this hot path: WaitWhileHeld reads the flag again with acquire,
    // and a hold noticed late only lets a few more commands through.
    if (m_HeldForTests.load(std::memory_order_relaxed))
        WaitWhileHeld();
    switch (command)
    {
// The release follows the call because arguments may still point into the stream, and the reply
// comes last, so a woken client finds the command finished. The null function pointer is never
// called; it only carries the operand types. The After flags are tested at compile time, so unused
// steps cost nothing.
#define GFX_COMMAND_CALL(Name, Id, Rule, After, Wires)                                                                                      \
    case kWorkerCmd_##Name:                                                                                                                 \
        static_assert(FreesGfxLineScratch<(After)>((void (*) Wires) nullptr), "a line of several blocks frees its scratch arrays after the call"); \
        RunGfxCall<GfxCommandWire<Id>::operation>(device, stream, *this, (void (*) Wires) nullptr);                                         \
        if constexpr (((After) & kGfxAfterRelease) != 0)                                                                                    \
            stream.ReadReleaseData();                                                                                                       \
        if constexpr (((After) & kGfxAfterFreeScratch) != 0)                                                                                \
            ReadBufferDataComplete();                                                                                                       \
        if constexpr (((After) & kGfxAfterReply) != 0)                                                                                      \
            Signal();                                                                                                                       \
        break;
// The Do method is on its own: it must release stream data and signal a reply itself if the
// command needs either.
#define GFX_COMMAND_DO(Name, Id, Rule)                                                                                                      \
    case kWorkerCmd_##Name:                                                                                                                 \
        Do##Name(stream);                                                                                                                   \
        break;
// Has no reply step, so a client must not wait for one after sending such a command.
#define GFX_COMMAND_CACHED_RECORD(Result, Name, Id, Rule, After, Parameters, Arguments, Wires)                                              \
    case kWorkerCmd_##Name:                                                                                                                 \
        RunGfxCachedRecord<GfxCommandWire<Id>::operation>(device, stream, (void (*) Wires) nullptr);                                        \
        if constexpr (((After) & kGfxAfterRelease) != 0)                                                                                    \
            stream.ReadReleaseData();                                                                                                       \
        break;
// Signals unconditionally, since a client is waiting for the result. The release can come before
// the reply, after it, or both, as the entry's flags say.
#define GFX_COMMAND_ANSWER(Result, Name, Id, Rule, After, Parameters, Arguments, Wires)                                                     \
    case kWorkerCmd_##Name:                                                                                                                 \
        RunGfxAnswer<GfxCommandWire<Id>::operation>(device, stream, (void (*) Wires) nullptr);                                              \
        if constexpr (((After) & kGfxAfterRelease) != 0)                                                                                    \
            stream.ReadReleaseData();                                                                                                       \
        Signal();                                                                                                                           \
        if constexpr (((After) & kGfxAfterReplyRelease) != 0)                                                                               \
            stream.ReadReleaseData();                                                                                                       \
        break;
#include "Runtime/GfxDevice/threaded/GfxCommandExpansion.h"
    default:
        RunCommandExt(s_LastCommand, command, stream);
        break;
    }
    // Set after the command has run, so RunCommandExt still sees the previous id. Commands run
    // from inside another one, through CallImmediate, also pass here first.
    s_LastCommand = command;
}

// ---------------------------------------------------------------------------
// Texture combiners, textures, material properties and programs

void GfxDeviceWorker::DoCreateTextureCombiners(ThreadedStreamBuffer& stream)
{
    ClientDeviceTextureCombiners* record = ReadRecord<ClientDeviceTextureCombiners>(stream);
    const int32_t count = ReadItem<int32_t>(stream);
    // The item is four bytes and is consumed whole, though only bytes 0 and 1 are looked at.
    const uint8_t* flags = (const uint8_t*)stream.GetReadDataPointer(4, 4);
    // The bindings are read from the client's record, not from the stream, so they must still be
    // in place when this command runs.
    record->real = m_Device->CreateTextureCombiners(count, record->bindings, nullptr, flags[0] != 0, flags[1] != 0);
}

void GfxDeviceWorker::DoDeleteTextureCombiners(ThreadedStreamBuffer& stream)
{
    ClientDeviceTextureCombiners* record = ReadRecord<ClientDeviceTextureCombiners>(stream);
    // The record holds the only handle used here, so the real object goes first and the record
    // after it.
    m_Device->DeleteTextureCombiners(record->real);
    FreeClientTextureCombiners(record);
}

void GfxDeviceWorker::DoSetTextureCombiners(ThreadedStreamBuffer& stream)
{
    ClientDeviceTextureCombiners* record = ReadRecord<ClientDeviceTextureCombiners>(stream);
    // The count is not in the stream: the record must still hold the value the writer sized the
    // two arrays with.
    const size_t count = size_t(record->count);
    // Copied before the colours are read: waiting for them hands the stages' room back to the writer.
    uint8_t* block = m_ListScratch.Resize(count * 32);
    // The block is two arrays in a row, first the TexEnvData entries and then the Vector4f
    // entries, 32 bytes per stage together; three stages take 96 bytes.
    std::memcpy(block, stream.GetReadDataPointer(uint32_t(count * 32), 16), count * 32);
    const ColorRGBAf* colors = (const ColorRGBAf*)stream.GetReadDataPointer(uint32_t(count * sizeof(ColorRGBAf)), 4);
    // A record without a real object is passed over only here, after its operands have been read,
    // so the next id is still found.
    if (record->real.object != nullptr)
        m_Device->SetTextureCombinersThreadable(record->real, (const TexEnvData*)block, (const Vector4f*)(block + count * sizeof(TexEnvData)), colors);
}

// Rebuilds a property block from property records followed by their float values. Negative counts
// are taken as zero.
void GfxDeviceWorker::DoSetMaterialProperties(ThreadedStreamBuffer& stream)
{
    const GfxCmdMaterialProperties counts = ReadItem<GfxCmdMaterialProperties>(stream);
    const size_t properties = size_t(counts.propertyCount > 0 ? counts.propertyCount : 0);
    const size_t values = size_t(counts.valueCount > 0 ? counts.valueCount : 0);
    const size_t recordBytes = properties * sizeof(MaterialPropertyBlock::Property);
    const size_t valueBytes = values * sizeof(float);
    const size_t total = recordBytes + valueBytes;
    MaterialPropertyBlock::Property* records;
    float* floats;
    // The form decides how the bytes must be read, so it has to come out as the writer's did. A
    // replayed list keeps its data, hence the test on m_CallDepth. Streamed data comes as two
    // separate runs, one per array; otherwise it is one item with the floats right behind the
    // records. Two properties and eight floats put the floats at 2 * sizeof(Property), 32 bytes
    // long.
    if (GetGfxDataBlockForm(stream, total, false, m_CallDepth == 0 ? kGfxBlockLive : kGfxBlockKept) == kGfxBlockStreamed)
    {
        records = (MaterialPropertyBlock::Property*)m_ListScratch.Resize(recordBytes);
        stream.ReadStreamingData(records, uint32_t(recordBytes), 4, kGfxStreamChunkSize);
        floats = (float*)m_FloatScratch.Resize(valueBytes);
        stream.ReadStreamingData(floats, uint32_t(valueBytes), 4, kGfxStreamChunkSize);
    }
    else
    {
        // Viewed in place: one item, so no later read of this command releases it before the call.
        uint8_t* bytes = (uint8_t*)const_cast<void*>(stream.GetReadDataPointer(uint32_t(total), 4));
        records = (MaterialPropertyBlock::Property*)bytes;
        floats = (float*)(bytes + recordBytes);
    }
    MaterialPropertyBlock block(records, properties, floats, values);
    m_Device->SetMaterialProperties(block);
}


// Hands the programs of six stages and their values to the device in one call. With valueSizes 64,
// 0, 16, 0, 0, 0 two blocks are read, entries 0 and 2 of buffers are set, and the others stay
// null.
void GfxDeviceWorker::DoSetShaders(ThreadedStreamBuffer& stream)
{
    GfxCmdSetShaders shaders = ReadItem<GfxCmdSetShaders>(stream);
    // Each stage's values arrive as an inline block; they are kept until the call, as the
    // next block's read frees the one before.
    const uint8_t* buffers[6] = {};
    for (int stage = 0; stage < 6; ++stage)
    {
        // A size of zero or less means no block was written for this stage; reading one would eat
        // into the next stage's data.
        if (shaders.valueSizes[stage] <= 0)
            continue;
        const size_t size = (size_t)shaders.valueSizes[stage];
        const void* block = ReadGfxDataBlock(stream, m_StageValues[stage], size, false, kGfxBlockKept);
        memcpy(m_StageValues[stage].Resize(size), block, size);
        buffers[stage] = m_StageValues[stage].data;
    }
    m_Device->SetShadersThreadable((GpuProgram**)shaders.programs, (const GpuProgramParameters**)shaders.params, buffers);
}

// ---------------------------------------------------------------------------
// Geometry jobs, batching and shared data

void GfxDeviceWorker::DoEndGeometryJobFrame(ThreadedStreamBuffer& stream)
{
    m_Device->GetGeometryJobTasks().EndGeometryJobFrame(*m_Device);
    stream.ReadReleaseData();
}

void GfxDeviceWorker::DoSyncGeometryJob(ThreadedStreamBuffer& stream)
{
    m_Device->GetGeometryJobTasks().SyncGeometryJob(*m_Device, (unsigned)ReadItem<int32_t>(stream));
}

void GfxDeviceWorker::DoScheduleGeometryJobs(ThreadedStreamBuffer& stream)
{
    GeometryJobFunc job = (GeometryJobFunc)ReadItem<void*>(stream);
    const int32_t count = ReadItem<int32_t>(stream);
    // A negative count becomes an empty list: nothing is read, and the schedule call still goes
    // out with zero instructions.
    GeometryJobInstruction* list =
        (GeometryJobInstruction*)m_ListScratch.Resize(sizeof(GeometryJobInstruction) * (size_t)(count > 0 ? count : 0));
    // The instructions name the client's buffer records: the jobs map the real buffers.
    for (int32_t i = 0; i < count; ++i)
    {
        list[i] = ReadItem<GeometryJobInstruction>(stream);
        list[i].vertexBuffer = RealOf(static_cast<VertexBuffer*>(list[i].vertexBuffer));
    }
    m_Device->GetGeometryJobTasks().ScheduleGeometryJobs(*m_Device, job, list, (unsigned)(count > 0 ? count : 0), false);
    stream.ReadReleaseData();
}

void GfxDeviceWorker::DoBeginDynamicBatching(ThreadedStreamBuffer& stream)
{
    GfxCmdBeginDynamicBatching begin = ReadItem<GfxCmdBeginDynamicBatching>(stream);
    m_Device->BeginDynamicBatching(begin.channels, begin.availableChannels, begin.stride, RealOf((VertexDeclaration*)begin.declaration),
                                   (size_t)begin.maxVertices, (size_t)begin.maxIndices, (GfxPrimitiveType)begin.topology);
}

void GfxDeviceWorker::DoDynamicBatchMesh(ThreadedStreamBuffer& stream)
{
    GfxCmdDynamicBatchMesh mesh = ReadItem<GfxCmdDynamicBatchMesh>(stream);
    Matrix4x4f matrix;
    // Matrix and vertex data sit in the command as raw storage; copying them into typed locals
    // avoids relying on their alignment there.
    memcpy(&matrix, mesh.matrix, sizeof(matrix));
    VertexBufferData vertices;
    memcpy(&vertices, mesh.vertices, sizeof(vertices));
    m_Device->DynamicBatchMesh(matrix, vertices, mesh.firstVertex, mesh.vertexCount, mesh.indices, mesh.indexCount,
                               (GfxTransformVerticesFlags)mesh.transformFlags);
    stream.ReadReleaseData();
}

// Two counted arrays follow each other in the stream, pointers and then floats. Both must be
// complete for the one device call, which is why they go into different scratch arrays: sharing
// one would overwrite the pointers.
void GfxDeviceWorker::DoDynamicBatchBillboards(ThreadedStreamBuffer& stream)
{
    const int32_t count = ReadItem<int32_t>(stream);
    const Billboard** billboards = (const Billboard**)m_ListScratch.Resize(sizeof(void*) * (size_t)(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
        billboards[i] = ReadRecord<const Billboard>(stream);
    const int32_t floatCount = ReadItem<int32_t>(stream);
    float* sizes = (float*)m_FloatScratch.Resize(sizeof(float) * (size_t)(floatCount > 0 ? floatCount : 0));
    for (int32_t i = 0; i < floatCount; ++i)
        sizes[i] = ReadItem<float>(stream);
    m_Device->DynamicBatchBillboards(billboards, count, sizes, floatCount);
    stream.ReadReleaseData();
}

void GfxDeviceWorker::DoDynamicBatchSprite(ThreadedStreamBuffer& stream)
{
    GfxCmdDynamicBatchSprite sprite = ReadItem<GfxCmdDynamicBatchSprite>(stream);
    Matrix4x4f matrix;
    memcpy(&matrix, sprite.matrix, sizeof(matrix));
    ColorRGBA32 color;
    memcpy(&color, &sprite.color, sizeof(color));
    m_Device->DynamicBatchSprite(&matrix, (const SpriteVertex*)sprite.vertices, sprite.vertexCount, sprite.indices, sprite.indexCount, color);
    stream.ReadReleaseData();
}

// The shared data frees itself, under its own label, when its last reference goes.
void GfxDeviceWorker::DoReleaseSharedMeshData(ThreadedStreamBuffer& stream)
{
    // The release travels through the stream so that the reference is dropped only after the
    // earlier commands that used the data have run.
    ReadRecord<const ThreadSharedObject>(stream)->Release();
}

void GfxDeviceWorker::DoReleaseSharedTextureData(ThreadedStreamBuffer& stream)
{
    ReadRecord<const ThreadSharedObject>(stream)->Release();
}

// ---------------------------------------------------------------------------
// GPU skinning

void GfxDeviceWorker::DoCreateGPUSkinPoseBuffer(ThreadedStreamBuffer& stream)
{
    // The client holds the record before the real buffer exists; real is filled in here, ahead of
    // later commands in the stream.
    ReadRecord<ThreadedGPUSkinPoseBuffer>(stream)->real = m_Device->CreateGPUSkinPoseBuffer();
}

void GfxDeviceWorker::DoDeleteGPUSkinPoseBuffer(ThreadedStreamBuffer& stream)
{
    ThreadedGPUSkinPoseBuffer* record = ReadRecord<ThreadedGPUSkinPoseBuffer>(stream);
    // The record is freed whether or not a real buffer was ever made for it.
    if (record->real != nullptr)
        m_Device->DeleteGPUSkinPoseBuffer(record->real);
    ORLIM_DELETE(record, kMemGfxThread);
}

// ---------------------------------------------------------------------------
// Render surfaces and targets

void GfxDeviceWorker::DoCreateRenderColorSurface(ThreadedStreamBuffer& stream)
{
    ClientDeviceRenderSurface* record = ReadRecord<ClientDeviceRenderSurface>(stream);
    // Must match the writer's bytes exactly, hence fixed-width fields and the assert. Eight bytes
    // of texture id, six int32 values, the flags and the explicit padding add up to 40, leaving no
    // hidden tail bytes.
    struct Payload
    {
        TextureID texture;
        int32_t width, height, samples, depth, dimension, format;
        uint32_t flags;
        int32_t padding;
    };
    static_assert(sizeof(Payload) == 40, "colour surface payload");
    Payload p = ReadItem<Payload>(stream);
    record->real = m_Device->CreateRenderColorSurface(p.texture, p.width, p.height, p.samples, p.depth, (TextureDimension)p.dimension,
                                                      (RenderTextureFormat)p.format, p.flags).object;
    stream.ReadReleaseData();
}

void GfxDeviceWorker::DoCreateRenderDepthSurface(ThreadedStreamBuffer& stream)
{
    ClientDeviceRenderSurface* record = ReadRecord<ClientDeviceRenderSurface>(stream);
    // Has one int32 less than the colour payload, so it reaches 32 bytes without a padding field.
    // The two layouts are not interchangeable.
    struct Payload
    {
        TextureID texture;
        int32_t width, height, samples, dimension, format;
        uint32_t flags;
    };
    static_assert(sizeof(Payload) == 32, "depth surface payload");
    Payload p = ReadItem<Payload>(stream);
    record->real = m_Device->CreateRenderDepthSurface(p.texture, p.width, p.height, p.samples, (TextureDimension)p.dimension,
                                                      (DepthBufferFormat)p.format, p.flags).object;
    stream.ReadReleaseData();
}

void GfxDeviceWorker::DoDestroyRenderSurface(ThreadedStreamBuffer& stream)
{
    ClientDeviceRenderSurface* record = ReadRecord<ClientDeviceRenderSurface>(stream);
    // The record keeps just the bare object pointer, so the handle the device expects is rebuilt
    // around it.
    RenderSurfaceHandle real(record->real);
    m_Device->DestroyRenderSurface(real);
    ORLIM_DELETE(record, kMemGfxThread);
    stream.ReadReleaseData();
}

// ---------------------------------------------------------------------------
// Frames, fences, immediate mode and read-back

void GfxDeviceWorker::DoPresentFrame(ThreadedStreamBuffer& stream)
{
    GfxCmdPresentFrame present = ReadItem<GfxCmdPresentFrame>(stream);
    // The channels are in the stream only when this is set; reading them otherwise would swallow
    // the start of the next command.
    if (present.hasChannels)
    {
        ChannelAssigns channels = ReadItem<ChannelAssigns>(stream);
        m_Device->PresentFrame(&channels);
    }
    else
        m_Device->PresentFrame();
    stream.ReadReleaseData();
    if (present.signal)
        SignalEvent(kEventPresent);
    // Published after the device call, so whoever reads a frame number here knows that the present
    // for that frame has returned.
    m_LastPresentedFrame.store((uint32_t)present.frame, std::memory_order_release);
}

// The client sends the address of its own bool and waits. The answer is written before the signal,
// so the variable needs to live only until the client wakes.
void GfxDeviceWorker::DoHandleInvalidState(ThreadedStreamBuffer& stream)
{
    *ReadRecord<bool>(stream) = m_Device->HandleInvalidState();
    Signal();
}

// Stream room is given back before the count moves, so a woken waiter already finds it free.
// Fences carry no number: the third such command takes the count from 2 to 3 and lets go those
// waiting for 3 or less. Numbers must therefore be handed out in stream order, one per command.
void GfxDeviceWorker::DoInsertCPUFence(ThreadedStreamBuffer& stream)
{
    stream.ReadReleaseData();
    m_CompletedFences.fetch_add(1, std::memory_order_acq_rel);
    m_CompletedFences.notify_all();
}



// ---------------------------------------------------------------------------
// Statistics and the end of the stream

void GfxDeviceWorker::DoBeginFrameStats(ThreadedStreamBuffer&)
{
    m_Device->GetFrameStats().BeginFrameStats();
    // Starts the stall clock for this frame; DoEndFrameStats takes off what it gathered. Of 16 ms
    // between the two commands with 5 ms spent waiting for the writer, 11 ms count as rendering.
    // The live stream is asked because a list's view has no writer to wait for.
    m_LiveStream->ResetReaderStallTime();
}

void GfxDeviceWorker::DoEndFrameStats(ThreadedStreamBuffer&)
{
    m_Device->GetFrameStats().EndRenderFrameStats();
    m_Device->GetFrameStats().SubtractRenderFrameTime((float)m_LiveStream->GetReaderStallTime());
}

void GfxDeviceWorker::DoSynchronizeStats(ThreadedStreamBuffer&)
{
    // Texture usage is added up before the copy, so the published figures include it.
    Mutex::AutoLock lock(m_StatsMutex);
    m_Device->GetFrameStats().AccumulateUsedTextureUsage();
    m_LastFrameStats.CopyAllDrawStats(m_Device->GetFrameStats());
}

void GfxDeviceWorker::DoQuit(ThreadedStreamBuffer&)
{
    // The loop in Run ends after this command, and whatever follows it in the stream is not run.
    // The flag is set before the signal, so the client wakes to a worker that is already on its
    // way out.
    m_Quit = true;
    Signal();
}

// ---------------------------------------------------------------------------
// Buffers, vertex declarations and drawing

void GfxDeviceWorker::DoCreateIndexBuffer(ThreadedStreamBuffer& stream)
{
    ReadRecord<ThreadedIndexBuffer>(stream)->real = m_Device->CreateIndexBuffer();
}

void GfxDeviceWorker::DoCreateVertexBuffer(ThreadedStreamBuffer& stream)
{
    ReadRecord<ThreadedVertexBuffer>(stream)->real = m_Device->CreateVertexBuffer();
}

namespace
{
    // Overloads on the buffer type let the one WriteBuffer template serve index and vertex
    // buffers; a new kind of buffer needs all three functions.
    void* BeginRealWrite(GfxThreadableDevice& device, IndexBuffer* buffer, size_t offset, size_t size) { return device.BeginWriteIndices(buffer, offset, size); }
    void* BeginRealWrite(GfxThreadableDevice& device, VertexBuffer* buffer, size_t offset, size_t size) { return device.BeginWriteVertices(buffer, offset, size); }
    void EndRealWrite(GfxThreadableDevice& device, IndexBuffer* buffer, size_t size) { device.EndWriteIndices(buffer, size); }
    void EndRealWrite(GfxThreadableDevice& device, VertexBuffer* buffer, size_t size) { device.EndWriteVertices(buffer, size); }
    // The argument only selects the overload and is never dereferenced, so it may be null.
    const char* IllegalWriteMessage(IndexBuffer*) { return "Illegal offset/size in BeginWriteIndices()"; }
    const char* IllegalWriteMessage(VertexBuffer*) { return "Illegal offset/size in BeginWriteVertices()"; }
}

template<class Buffer>
void GfxDeviceWorker::WriteBuffer(ThreadedStreamBuffer& stream)
{
    GfxCmdBufferWrite write = ReadItem<GfxCmdBufferWrite>(stream);
    // Read before any check, so that a refused write has still consumed its bytes and the next
    // command is found.
    const void* data = ReadBufferData(stream, (size_t)write.size, false);
    Buffer* real = RealOf((Buffer*)write.buffer);
    // A missing buffer counts as size 0, so a write of one byte or more to it is refused. With
    // size 100 and offset 80, 20 bytes pass and 21 do not.
    const uint64_t bufferSize = real != nullptr ? real->m_Size : 0;
    // Written so that offset + size cannot wrap around.
    if (write.offset > bufferSize || write.size > bufferSize || write.size > bufferSize - write.offset)
    {
        ErrorString(IllegalWriteMessage(real));
        return;
    }
    void* target = BeginRealWrite(*m_Device, real, (size_t)write.offset, (size_t)write.size);
    // No memory was handed out, so there is no write to end.
    if (target == nullptr)
        return;
    memcpy(target, data, (size_t)write.size);
    EndRealWrite(*m_Device, real, (size_t)write.size);
}

void GfxDeviceWorker::DoWriteIndices(ThreadedStreamBuffer& stream) { WriteBuffer<IndexBuffer>(stream); }
void GfxDeviceWorker::DoWriteVertices(ThreadedStreamBuffer& stream) { WriteBuffer<VertexBuffer>(stream); }

void GfxDeviceWorker::DoDeleteIndexBuffer(ThreadedStreamBuffer& stream)
{
    ThreadedIndexBuffer* record = ReadRecord<ThreadedIndexBuffer>(stream);
    // The client's record dies with the real buffer, so this must be the last command in the
    // stream that names it.
    m_Device->DeleteIndexBuffer(record->real);
    ORLIM_DELETE(record, kMemGfxThread);
}

void GfxDeviceWorker::DoDeleteVertexBuffer(ThreadedStreamBuffer& stream)
{
    ThreadedVertexBuffer* record = ReadRecord<ThreadedVertexBuffer>(stream);
    m_Device->DeleteVertexBuffer(record->real);
    ORLIM_DELETE(record, kMemGfxThread);
}

void GfxDeviceWorker::DoGetVertexDeclaration(ThreadedStreamBuffer& stream)
{
    // Taken in its own statement because the pointer comes first in the stream: in a single
    // assignment the right-hand side would be evaluated first under C++17 and would read the
    // pointer's bytes as channel info.
    ThreadedVertexDeclaration* record = ReadRecord<ThreadedVertexDeclaration>(stream);
    record->real = m_Device->GetVertexDeclaration(ReadItem<VertexChannelsInfo>(stream));
}

// The command is a header, then one entry per vertex stream, then the ranges as a single item.
// Client buffers and the declaration are exchanged for the real ones on the way.
void GfxDeviceWorker::DoDrawBuffers(ThreadedStreamBuffer& stream)
{
    GfxCmdDrawBuffers header = ReadItem<GfxCmdDrawBuffers>(stream);
    VertexStreamSource streams[kMaxVertexStreams];
    int streamCount = header.streamCount < (int)kMaxVertexStreams ? header.streamCount : (int)kMaxVertexStreams;
    // Runs over the written count, not the clamped one: entries beyond kMaxVertexStreams are read
    // and dropped so that the ranges are found where they start.
    for (int i = 0; i < header.streamCount; ++i)
    {
        GfxCmdStreamEntry entry = ReadItem<GfxCmdStreamEntry>(stream);
        if (i < streamCount)
        {
            streams[i].buffer = RealOf((VertexBuffer*)entry.buffer);
            streams[i].stride = entry.stride;
        }
    }
    const DrawBuffersRange* ranges =
        header.rangeCount > 0 ? (const DrawBuffersRange*)stream.GetReadDataPointer(header.rangeCount * (uint32_t)sizeof(DrawBuffersRange), 4)
                              : nullptr;
    m_Device->DrawBuffers(RealOf((IndexBuffer*)header.indexBuffer), streams, streamCount, ranges, header.rangeCount,
                          RealOf((VertexDeclaration*)header.declaration), header.channels);
    // The ranges are viewed in place, so their room may go back to the writer only after the draw.
    stream.ReadReleaseData();
}

void GfxDeviceWorker::DoDynamicVBOChunk(ThreadedStreamBuffer& stream)
{
    GfxCmdDynamicChunk chunk = ReadItem<GfxCmdDynamicChunk>(stream);
    DynamicVBO& vbo = m_Device->GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // Vertices and indices are then read straight into the chunk's own memory, with no scratch
    // copy between.
    bool got = vbo.GetChunk(chunk.stride, chunk.vertexCount, chunk.indexCount, (GfxPrimitiveType)chunk.type, &vertices,
                            &indices);
    // A failed chunk still consumes its bytes, so the reader stays in step.
    stream.ReadStreamingData(got ? vertices : nullptr, chunk.stride * chunk.vertexCount, 4, kGfxStreamChunkSize);
    // Indices are two bytes each, so six of them take 12 bytes. With a count of zero no index data
    // is read at all.
    if (chunk.indexCount != 0)
        stream.ReadStreamingData(got ? indices : nullptr, chunk.indexCount * 2, 4, kGfxStreamChunkSize);
    if (got)
        vbo.ReleaseChunk(chunk.vertexCount, chunk.indexCount);
    stream.ReadReleaseData();
}

void GfxDeviceWorker::DoDynamicVBODrawChunk(ThreadedStreamBuffer& stream)
{
    // The command names no chunk: it draws what the device's dynamic buffer was last given, so it
    // has to follow its chunk command in the stream.
    GfxCmdDrawChunk draw = ReadItem<GfxCmdDrawChunk>(stream);
    m_Device->GetDynamicVBO().DrawChunk(draw.channels, RealOf((VertexDeclaration*)draw.declaration));
    stream.ReadReleaseData();
}

// ---------------------------------------------------------------------------
// Display lists

void GfxDeviceWorker::DoCallDisplayList(ThreadedStreamBuffer& stream)
{
    ThreadedDisplayList* list = ReadRecord<ThreadedDisplayList>(stream);
    // Done before the depth check, so a list that is then refused has still taken its patch data
    // from the calling stream.
    list->Patch(stream);
    // A call inside a list runs at every execution of that list; the live call's
    // reference came with it.
    if (m_CallDepth > 0)
        list->AddRef();
    if (m_CallDepth >= m_MaxCallDepth)
    {
        // The client refuses deeper calls; a list met here anyway is not entered.
        ErrorString("Display lists nested too deeply");
        // A refused list never reaches DoDisplayListEnd, so its reference is given back here.
        list->Release();
        return;
    }
    PushDisplayList(list);
}

// Makes the list the current stream but runs nothing. The caller has checked the depth and passes
// in one reference, which keeps the viewed bytes alive until DoDisplayListEnd drops it. The first
// list takes slot 0 and leaves the depth at 1; one called from inside it takes slot 1.
void GfxDeviceWorker::PushDisplayList(ThreadedDisplayList* list)
{
    m_ListStack[m_CallDepth] = list;
    m_ReplayViews[m_CallDepth].CreateReadOnly(list->GetData(), uint32_t(list->GetSize()));
    m_CurrentStream = &m_ReplayViews[m_CallDepth];
    ++m_CallDepth;
}

void GfxDeviceWorker::DoDisplayListEnd(ThreadedStreamBuffer&)
{
    if (m_CallDepth <= 0)
    {
        ErrorString("Display list end outside a display list");
        return;
    }
    // Undoes PushDisplayList. Going from depth 2 to 1 clears slot 1 and resumes view 0 just after
    // the call it had reached; going from 1 to 0 resumes the live stream.
    --m_CallDepth;
    ThreadedDisplayList* list = m_ListStack[m_CallDepth];
    m_ListStack[m_CallDepth] = nullptr;
    m_ReplayViews[m_CallDepth].Destroy();
    m_CurrentStream = m_CallDepth > 0 ? &m_ReplayViews[m_CallDepth - 1] : m_LiveStream;
    // Comes last, because it may free the list, and the view destroyed above looked at the list's
    // bytes.
    list->Release();
}

// Runs a list to its end before returning, unlike DoCallDisplayList, which leaves that to the loop
// in Run. A list that is too deep is refused before a reference is taken, so there is nothing to
// undo.
void GfxDeviceWorker::CallImmediate(ThreadedDisplayList* list)
{
    if (m_CallDepth >= m_MaxCallDepth)
    {
        ErrorString("Display lists nested too deeply");
        return;
    }
    list->AddRef();
    const int depth = m_CallDepth;
    PushDisplayList(list);
    // Ends when the depth is back where it began, so lists called from this one finish too:
    // starting at 1, the depth may go 2, 3, 2 and then 1. The test on m_Quit gets out when a
    // command inside the list stops the worker.
    while (m_CallDepth > depth && !m_Quit)
        RunCommand(*m_CurrentStream);
}

// ---------------------------------------------------------------------------
// Thread ownership

void GfxDeviceWorker::DoAcquireThreadOwnership(ThreadedStreamBuffer&)
{
    // The other thread must have let the device go before sending this, and may carry on once the
    // signal comes.
    m_Device->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership();
    Signal();
    m_OwnsDevice = true;
}

void GfxDeviceWorker::DoReleaseThreadOwnership(ThreadedStreamBuffer&)
{
    // The device is let go before the signal, so the waiting thread can take it as soon as it
    // wakes. The cleared flag keeps the render thread from releasing it a second time when it
    // ends.
    m_Device->ReleaseThreadOwnership();
    m_OwnsDevice = false;
    Signal();
}

// ---------------------------------------------------------------------------
// Compute


void GfxDeviceWorker::DoCreateComputeProgram(ThreadedStreamBuffer& stream)
{
    ClientDeviceComputeProgram* holder = ReadRecord<ClientDeviceComputeProgram>(stream);
    uint64_t size = ReadItem<uint64_t>(stream);
    // The program arrives in chunks but the device takes it as one block, so it is gathered in
    // m_Scratch first.
    stream.ReadStreamingData(m_Scratch.Resize((size_t)size), (uint32_t)size, 4, kGfxStreamChunkSize);
    holder->real = m_Device->CreateComputeProgram(m_Scratch.data, (size_t)size);
}

void GfxDeviceWorker::DoDestroyComputeProgram(ThreadedStreamBuffer& stream)
{
    ClientDeviceComputeProgram* holder = ReadRecord<ClientDeviceComputeProgram>(stream);
    m_Device->DestroyComputeProgram(holder->real);
    ORLIM_DELETE(holder, kMemGfxThread);
}

void GfxDeviceWorker::DoCreateComputeConstantBuffers(ThreadedStreamBuffer& stream)
{
    uint32_t count = ReadItem<uint32_t>(stream);
    ClientDeviceConstantBuffer* records[kGfxMaxComputeSlots] = {};
    uint32_t sizes[kGfxMaxComputeSlots] = {};
    ConstantBufferHandle handles[kGfxMaxComputeSlots];
    // Reads a pointer for each record written, even beyond kGfxMaxComputeSlots, to stay in step
    // with the stream; only those that fit are kept. The count is therefore clamped after this
    // loop, not before it.
    for (uint32_t i = 0; i < count; ++i)
    {
        ClientDeviceConstantBuffer* record = ReadRecord<ClientDeviceConstantBuffer>(stream);
        if (i < kGfxMaxComputeSlots)
        {
            records[i] = record;
            sizes[i] = record->size;
        }
    }
    count = count < (uint32_t)kGfxMaxComputeSlots ? count : (uint32_t)kGfxMaxComputeSlots;
    m_Device->CreateComputeConstantBuffers(count, sizes, handles);
    // Records, sizes and handles share one index, so each record gets the handle made for its own
    // size.
    for (uint32_t i = 0; i < count; ++i)
        records[i]->real = handles[i];
    stream.ReadReleaseData();
}

void GfxDeviceWorker::DoDestroyComputeConstantBuffers(ThreadedStreamBuffer& stream)
{
    uint32_t count = ReadItem<uint32_t>(stream);
    ConstantBufferHandle handles[kGfxMaxComputeSlots];
    for (uint32_t i = 0; i < count; ++i)
    {
        ClientDeviceConstantBuffer* record = ReadRecord<ClientDeviceConstantBuffer>(stream);
        // An empty slot still takes up its place in the stream and in the array: its handle keeps
        // its default value, and later ones keep their positions.
        if (record == nullptr)
            continue;
        // The handle is copied out before its record is deleted, because the device call comes
        // after the loop. Records past the limit are deleted as well, but their handles are not
        // passed on.
        if (i < kGfxMaxComputeSlots)
            handles[i] = record->real;
        ORLIM_DELETE(record, kMemGfxThread);
    }
    m_Device->DestroyComputeConstantBuffers(count < (uint32_t)kGfxMaxComputeSlots ? count : (uint32_t)kGfxMaxComputeSlots, handles);
    stream.ReadReleaseData();
}
