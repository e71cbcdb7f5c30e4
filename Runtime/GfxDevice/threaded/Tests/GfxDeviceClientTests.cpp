/*
 * Runs the threaded graphics client against recording devices and checks what arrives on the far
 * side. In threaded mode a client call becomes words in a command stream, the render thread reads
 * them and calls the real device, and that device logs or keeps what it was handed; a drain must
 * come before a test reads it. Other tests create the client without a worker and read the stream
 * themselves, so the payload layout can be compared word for word. Clients without threading, or
 * the bare device, give the reference logs. Static flags choose which test device the factory
 * makes, so they have to be set before a client is created.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include <gtest/gtest.h>
#include <atomic>
#include <pthread.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/threaded/CommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/StubVRDevice.h"
#include "Runtime/Threads/ThreadSharedObject.h"

namespace
{
// The recording device, also telling which thread it was told it was created on.
class WorkerTestDevice : public GfxDeviceRecording
{
public:
    // Logs the call through the base first, then notes the current thread's name if the caller
    // says this is the render thread. The name goes to a static, so the test can read it once the
    // render thread is drained.
    void OnDeviceCreated(bool callingFromRenderThread) override
    {
        GfxDeviceRecording::OnDeviceCreated(callingFromRenderThread);
        if (callingFromRenderThread)
        {
            // Zero-filled, so that the assignment below finds a terminated string even if the name
            // lookup writes nothing. Its result is not checked.
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            s_RenderThreadName = name;
        }
    }
    // A plain answer, as a real device's is, which the main thread may ask at any time.
    int GetCurrentGPU() override { return s_CurrentGPU.load(); }

    // Surfaces of its own, and a back buffer, so that what it is handed can be told apart.
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, TextureDimension dim,
                                                 RenderTextureFormat format, unsigned flags) override
    {
        // The base call is made for its log entry; the handle it returns is dropped in favour of
        // one of this device's own surfaces.
        GfxDeviceRecording::CreateRenderColorSurface(texture, width, height, samples, depth, dim, format, flags);
        // Surfaces are handed out in turn from a fixed array, with one counter shared by colour
        // and depth. The first is surfaces[0], the eighth surfaces[7], and a ninth would be
        // surfaces[0] again, so a test that tells surfaces apart by address can make at most
        // eight.
        return RenderSurfaceHandle(&surfaces[madeSurfaces++ % kSurfaces]);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, TextureDimension dim,
                                                 DepthBufferFormat format, unsigned flags) override
    {
        GfxDeviceRecording::CreateRenderDepthSurface(texture, width, height, samples, dim, format, flags);
        return RenderSurfaceHandle(&surfaces[madeSurfaces++ % kSurfaces]);
    }
    // Answers with the address of a member, which stays the same for the device's life, so a test
    // can recognise the back buffer in a target slot.
    RenderSurfaceBase* GetBackBufferColorSurface() override { return &backColor; }
    RenderSurfaceBase* GetBackBufferDepthSurface() override { return &backDepth; }

    // What it was handed, kept (read by the test once the render thread is drained).
    struct Skinning
    {
        // A copy of the stream source, so the buffer pointer and stride outlive the caller's
        // variable. The pointers beside it are kept for comparison and are not followed here.
        VertexStreamSource source;
        VertexBuffer* skin;
        GPUSkinPoseBuffer* pose;
        VertexBuffer* destination;
        int vertexCount, bonesPerVertex;
        unsigned channelMask;
        bool last;
    };
    // Keeps a copy of the whole set-up, slots past colorCount included, so that a test can see
    // what became of a handle the count leaves out.
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override
    {
        GfxDeviceRecording::SetRenderTargets(setup);
        targets.push_back(setup);
    }
    // Keeps the surface's address rather than the handle, because the handle is the caller's own
    // variable and may change after the call.
    void DiscardContents(RenderSurfaceHandle& surface) override
    {
        GfxDeviceRecording::DiscardContents(surface);
        discarded.push_back(surface.object);
    }
    // Logs through the base, then stores the arguments as pointers and numbers. The log text does
    // not tell one buffer from another, while these addresses do.
    void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skin, GPUSkinPoseBuffer* pose, VertexBuffer* destination, int vertexCount,
                   int bonesPerVertex, unsigned channelMask, bool last) override
    {
        GfxDeviceRecording::SkinOnGPU(source, skin, pose, destination, vertexCount, bonesPerVertex, channelMask, last);
        skinnings.push_back({source, skin, pose, destination, vertexCount, bonesPerVertex, channelMask, last});
    }
    // Copies the bindings by value, since the pointer belongs to the caller and may not outlive
    // the call. A null pointer becomes an empty optional, which keeps "no channels" distinct from
    // a binding set with nothing bound.
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override
    {
        GfxDeviceRecording::ImmediateBegin(type, channels);
        begins.push_back({type, channels != nullptr ? std::optional<ChannelAssigns>(*channels) : std::nullopt});
    }

    // Sizes the surface array and the constant buffer array, and is the modulus of both counters.
    static constexpr int kSurfaces = 8;
    RenderSurfaceBase surfaces[kSurfaces];
    // Grows with each surface made and is never reset; the modulo is applied where it is used.
    int madeSurfaces = 0;
    RenderSurfaceBase backColor, backDepth;
    // In threaded mode this list and the three below are appended to on the render thread without
    // a lock. A test may look at them only after a drain, when the render thread has caught up.
    std::vector<GfxRenderTargetSetup> targets;
    std::vector<RenderSurfaceBase*> discarded;
    std::vector<Skinning> skinnings;
    std::vector<std::pair<GfxPrimitiveType, std::optional<ChannelAssigns>>> begins;

    // The tile's bytes as the device was given them ("-" for none).
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int size, int pitch) override
    {
        GfxDeviceRecording::UploadSparseTextureTile(texture, tileX, tileY, mip, data, size, pitch);
        // Null data is recorded as "-", whatever the size says, and a size of zero or less gives
        // an empty string, so a negative int is not turned into a huge length. Twelve bytes of
        // "tile bytes!?" come out as that text.
        s_TileBytes.push_back(data != nullptr ? std::string((const char*)data, size > 0 ? (size_t)size : 0) : std::string("-"));
    }
    // Compute bindings as the device was given them: every slot's values, one line a call.
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* outCBs) override
    {
        GfxDeviceRecording::CreateComputeConstantBuffers(count, sizes, outCBs);
        // Each handle is the address of one byte in constantBuffers, so the difference from the
        // array's start gives the order in which the buffers were made: 0, 1, 2 and so on, round
        // again after eight.
        for (unsigned i = 0; i < count; ++i)
            outCBs[i] = ConstantBufferHandle(&constantBuffers[madeConstantBuffers++ % kSurfaces]);
    }
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs, unsigned cbDirty, size_t dataSize, const uint8_t* data,
                                      const uint32_t* cbSizes, const uint32_t* cbOffsets, const int* bindPoints) override
    {
        GfxDeviceRecording::UpdateComputeConstantBuffers(count, cbs, cbDirty, dataSize, data, cbSizes, cbOffsets, bindPoints);
        // The data is printed as characters, taking exactly dataSize bytes, so tests pass readable
        // text without a terminator. The mask is printed in decimal: binary 1101 reads as 13.
        std::string line = "cb " + std::to_string(count) + " mask " + std::to_string(cbDirty) + " data " +
                           std::string((const char*)data, dataSize) + ":";
        for (unsigned i = 0; i < count; ++i)
        {
            // Turns the handle back into its creation index by byte distance, with -1 for an empty
            // slot. The second buffer made, of size 32, at offset 16 and bound to 0, prints as "[1
            // 32 16 0]".
            const ptrdiff_t made = cbs[i].object != nullptr ? (const uint8_t*)cbs[i].object - (const uint8_t*)constantBuffers : -1;
            line += " [" + std::to_string(made) + " " + std::to_string(cbSizes[i]) + " " + std::to_string(cbOffsets[i]) + " " +
                    std::to_string(bindPoints[i]) + "]";
        }
        // The line is added even for a count of zero, so a zero-slot update that got through to
        // the device would be visible in a test's list.
        computeCalls.push_back(line);
    }
    void UpdateComputeResources(unsigned texCount, const TextureID* textures, const TextureDimension* texDims, const int* texBindPoints,
                                unsigned samplerCount, const uint32_t* samplers, unsigned inBufferCount, const ComputeBufferID* inBuffers,
                                const int* inBufferBindPoints, const int* inBufferCounters, unsigned outBufferCount,
                                const ComputeBufferID* outBuffers, const TextureID* outTextures, const TextureDimension* outTexDims,
                                const uint32_t* outBindPoints, const int* outCounters) override
    {
        GfxDeviceRecording::UpdateComputeResources(texCount, textures, texDims, texBindPoints, samplerCount, samplers, inBufferCount, inBuffers,
                                                   inBufferBindPoints, inBufferCounters, outBufferCount, outBuffers, outTextures, outTexDims,
                                                   outBindPoints, outCounters);
        // Widening to a signed 64-bit value lets one lambda print identifiers, enums and counters
        // alike: -8 stays -8. The leading space it adds is why the expected lines read "[ 6 2 1]".
        auto n = [](auto v) { return " " + std::to_string((long long)v); };
        std::string line = "resources textures";
        for (unsigned i = 0; i < texCount; ++i)
            line += " [" + n(textures[i].m_ID) + n(texDims[i]) + n(texBindPoints[i]) + "]";
        line += " samplers";
        for (unsigned i = 0; i < samplerCount; ++i)
            line += n(samplers[i]);
        line += " in";
        for (unsigned i = 0; i < inBufferCount; ++i)
            line += " [" + n(inBuffers[i].m_ID) + n(inBufferBindPoints[i]) + n(inBufferCounters[i]) + "]";
        line += " out";
        // An output entry has five values: buffer, texture, texture dimension, bind point and
        // counter. Buffer 3, texture 6, dimension 2, unit 2 and counter -1 print as "[ 3 6 2 2
        // -1]".
        for (unsigned i = 0; i < outBufferCount; ++i)
            line += " [" + n(outBuffers[i].m_ID) + n(outTextures[i].m_ID) + n(outTexDims[i]) + n(outBindPoints[i]) + n(outCounters[i]) + "]";
        computeCalls.push_back(line);
    }
    // Supplies addresses for handles; the contents are neither read nor written.
    uint8_t constantBuffers[kSurfaces] = {};
    int madeConstantBuffers = 0;
    // One line for each constant buffer or resource update, in the order the device received them.
    // A subclass adds its destroys to the same list, so their order can be checked too.
    std::vector<std::string> computeCalls;

    // Static, like the two below, so that what was recorded can still be read after the device
    // that recorded it is deleted.
    static std::string s_RenderThreadName;
    static std::vector<std::string> s_TileBytes;
    // Atomic because the test thread changes it while the render thread may be reading it through
    // GetCurrentGPU.
    static std::atomic<int> s_CurrentGPU;
};
std::string WorkerTestDevice::s_RenderThreadName;
std::vector<std::string> WorkerTestDevice::s_TileBytes;
std::atomic<int> WorkerTestDevice::s_CurrentGPU(0);

// Refuses every chunk without touching the two output pointers, so whoever asked must cope with
// having no memory to copy into.
class FailingChunkVBO : public DynamicVBO
{
public:
    bool GetChunk(uint32_t, uint32_t, uint32_t, GfxPrimitiveType, void**, void**) override { return false; }
    // Counts instead of doing anything: a chunk that was refused must not be released, so the
    // count is expected to stay at 0.
    void ReleaseChunk(uint32_t, uint32_t) override { ++releases; }
    void DrawChunk(const ChannelAssigns&, VertexDeclaration*) override {}
    int releases = 0;
};

// Differs from its base only in the dynamic vertex buffer it makes.
class FailingChunkDevice : public WorkerTestDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return ORLIM_NEW(FailingChunkVBO, kMemGfxDevice)(); }
};

// Answers that say which call they come from, written where the caller said.
class AnsweringDevice : public WorkerTestDevice
{
public:
    // Mixes four arguments into the two numbers of the answer, so a swapped or lost one shows.
    // Texture 3 of 4 by 5 with 6 mips gives 4 * 10 + 3 = 43 and 5 * 10 + 6 = 56.
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount, TextureColorSpace colorSpace) override
    {
        WorkerTestDevice::CreateSparseTexture(texture, width, height, format, mipCount, colorSpace);
        return {width * 10 + (int)texture.m_ID, height * 10 + mipCount};
    }
    // Fills the caller's block with a pattern that starts at left + bottom, and succeeds only if
    // left is not 0, which lets a test provoke both results. With left 7 and bottom 1 the bytes
    // run 8, 9, 10 and on.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override
    {
        WorkerTestDevice::CaptureScreenshot(left, bottom, width, height, rgba32);
        // Four bytes a pixel, so the caller's block must hold width * height * 4: 24 bytes for 2
        // by 3.
        for (int i = 0; i < width * height * 4; ++i)
            rgba32[i] = uint8_t(left + bottom + i);
        return left != 0;
    }
    // Writes the sum of its six numbers over the first int of the image object, so the caller has
    // to pass storage that may be overwritten there. For 1 to 6 the sum is 21. The result is true
    // unless destY is 0.
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override
    {
        WorkerTestDevice::ReadbackImage(image, left, bottom, width, height, destX, destY);
        reinterpret_cast<int*>(&image)[0] = left + bottom + width + height + destX + destY;
        return destY != 0;
    }
    // Fills exactly destSize bytes with the buffer's identifier. A wrong size then shows as a byte
    // left at its old value or as one changed past the end.
    void GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t destSize) override
    {
        WorkerTestDevice::GetComputeBufferData(buffer, dest, destSize);
        memset(dest, (int)buffer.m_ID, destSize);
    }
};

// Constant buffers whose every upload would stall, as a busy driver's do: a dirty update
// releases the buffer, takes a fresh one and hands it back in the caller's array. Any later
// use of a released buffer is counted.
class StallingConstantBufferDevice : public WorkerTestDevice
{
public:
    // The base call comes first, so the logged line shows the handles as they arrived, before any
    // of them is swapped below.
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs, unsigned cbDirty, size_t dataSize, const uint8_t* data,
                                      const uint32_t* cbSizes, const uint32_t* cbOffsets, const int* bindPoints) override
    {
        WorkerTestDevice::UpdateComputeConstantBuffers(count, cbs, cbDirty, dataSize, data, cbSizes, cbOffsets, bindPoints);
        for (unsigned i = 0; i < count; ++i)
        {
            // Checked before the swap, so it catches a handle that an earlier update already
            // retired.
            CountReleasedUse(cbs[i]);
            // Bit i of the mask belongs to slot i. Empty slots and slots whose bit is clear keep
            // the handle they came with.
            if (cbs[i].object == nullptr || (cbDirty & (1u << i)) == 0)
                continue;
            // The old buffer is marked before the handle is overwritten, since its index comes
            // from that handle. With buffers 0 and 1 made and mask 3, slot 0 gets buffer 2 and
            // slot 1 gets buffer 3. The released flags are not cleared when the counter wraps, so
            // one device can take eight buffers in total before a handle counts as retired from
            // the start.
            released[Index(cbs[i])] = true;
            cbs[i] = ConstantBufferHandle(&constantBuffers[madeConstantBuffers++ % kSurfaces]);
        }
    }
    // Adds a line with the creation index of each handle it gets, -1 for an empty one. A destroy
    // that still names a replaced buffer is counted as a released use.
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* cbs) override
    {
        WorkerTestDevice::DestroyComputeConstantBuffers(count, cbs);
        std::string line = "destroy";
        for (unsigned i = 0; i < count; ++i)
        {
            CountReleasedUse(cbs[i]);
            line += " " + std::to_string(cbs[i].object != nullptr ? Index(cbs[i]) : -1);
        }
        computeCalls.push_back(line);
    }
    // Needs a handle that this device made and that is not empty; callers check for null first.
    int Index(ConstantBufferHandle cb) const { return int((const uint8_t*)cb.object - constantBuffers); }
    void CountReleasedUse(ConstantBufferHandle cb)
    {
        if (cb.object != nullptr && released[Index(cb)])
            ++releasedUses;
    }

    // Indexed by creation index, so it is as long as the constant buffer array.
    bool released[kSurfaces] = {};
    int releasedUses = 0;
};

// These four flags are read by the factory when a device is made. A test sets one before it
// creates its client, and TearDown clears them so that the next test starts with the plain device.
bool s_FailChunks = false;
bool s_NoDevice = false;
bool s_Answering = false;
bool s_Stalling = false;

// The factory stays registered for the whole program: a null one would keep it.
GfxDevice* CreateWorkerTestDevice()
{
    // The flags are tested in a fixed order: if two were set, the first one tested would decide.
    if (s_NoDevice)
        return nullptr;
    if (s_FailChunks)
        return ORLIM_NEW(FailingChunkDevice, kMemGfxDevice)();
    if (s_Answering)
        return ORLIM_NEW(AnsweringDevice, kMemGfxDevice)();
    if (s_Stalling)
        return ORLIM_NEW(StallingConstantBufferDevice, kMemGfxDevice)();
    return ORLIM_NEW(WorkerTestDevice, kMemGfxDevice)();
}

// Calls that belong to the hand-over between the threads, not to what the caller asked.
const char* const kHandOverCalls[] = {"AcquireThreadOwnership", "ReleaseThreadOwnership", "OnDeviceCreated", "GetCurrentGPU",
                                      "GetBackBuffer", "CreateDynamicVBO"};

// Copies the log without the calls that merely move the device between threads, so that a threaded
// and a direct run can be compared entry by entry. The order of the remaining calls is kept.
std::vector<std::string> CallsAsked(const GfxDeviceCallLog& device)
{
    std::vector<std::string> kept;
    for (const std::string& call : device.GetCalls())
    {
        bool handOver = false;
        // Compares only the start of the entry, because an entry goes on with its arguments.
        // "GetBackBuffer" thus covers any call whose name begins that way.
        for (const char* prefix : kHandOverCalls)
            handOver = handOver || call.compare(0, strlen(prefix), prefix) == 0;
        if (!handOver)
            kept.push_back(call);
    }
    return kept;
}

// Owns one client at a time and offers the two ways to run a scene: on the bare device and through
// the render thread. Tests that need several clients delete one before they create the next.
class ThreadedClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory has to be in place before a client is created, since creating one is what
        // makes the device.
        SetGLDeviceFactories(&CreateWorkerTestDevice, nullptr);
        // Cleared so that a name left by an earlier test cannot satisfy this one.
        WorkerTestDevice::s_RenderThreadName.clear();
    }
    void TearDown() override
    {
        // A test that expects no client leaves the pointer null.
        if (m_Client != nullptr)
            ORLIM_DELETE(m_Client, kMemGfxDevice);
        // The flags and the threading mode are global state, and a value left behind would change
        // which device and mode the next test gets.
        s_FailChunks = false;
        s_NoDevice = false;
        s_Answering = false;
        s_Stalling = false;
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }

    // Overwrites m_Client, so a client made earlier must have been deleted. The returned reference
    // supposes that a client was made; the test for a missing device therefore calls the creation
    // function itself. Flags of 0 give a client that calls its device directly.
    GfxDeviceClient& Create(unsigned flags)
    {
        m_Client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGL, flags));
        EXPECT_NE(m_Client, nullptr);
        return *m_Client;
    }
    // The cast holds because the devices the factory makes all derive from WorkerTestDevice. In
    // threaded mode the caller drains first, or the render thread may still be adding to what is
    // read.
    WorkerTestDevice& Real() { return *static_cast<WorkerTestDevice*>(m_Client->GetRealDevice()); }
    // Everything written so far has run on the render thread.
    void Drain() { m_Client->FinishRendering(); }

    // The calls a scene asks of the device, made on the device itself; and the same made
    // through the render thread, ending with the drain's FinishRendering.
    std::vector<std::string> DirectCalls(void (*scene)(GfxDevice&))
    {
        // With this flag the scene runs on the device with no client in between, and so the result
        // can be treated as the call log below.
        GfxDevice* direct = CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientDirect);
        EXPECT_NE(direct, nullptr);
        if (direct == nullptr)
            return {};
        GfxDeviceCallLog& log = *static_cast<GfxDeviceCallLog*>(direct);
        // Drops what creation itself logged, leaving the scene's calls alone.
        log.ClearLog();
        scene(*direct);
        // Copied out before the device, which owns the log, is deleted.
        std::vector<std::string> calls = CallsAsked(log);
        ORLIM_DELETE(direct, kMemGfxDevice);
        return calls;
    }
    // Leaves its client in m_Client for TearDown to delete. The last entry of the result comes
    // from the second drain, so callers remove it before they compare with DirectCalls.
    std::vector<std::string> ThreadedCalls(void (*scene)(GfxDevice&))
    {
        GfxDeviceClient& client = Create(kGfxClientThreaded);
        // Lets the commands of the creation finish. Without it the render thread could still be
        // logging them while the log is cleared.
        Drain();
        Real().ClearLog();
        scene(client);
        Drain();
        return CallsAsked(Real());
    }

    // Null while no client exists; TearDown deletes whatever is left here.
    GfxDeviceClient* m_Client = nullptr;
};

// Checks a threaded client just after creation: its modes, the worker's thread name, who owns the
// device and the line logged about it.
TEST_F(ThreadedClientTest, CreationStartsTheNamedWorkerThatOwnsTheDevice)
{
    // Started before the client is created, because the line looked for is written during
    // creation.
    TestLogCapture log;
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    EXPECT_TRUE(client.IsThreaded());
    EXPECT_TRUE(client.IsSerializing());
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeThreaded);
    ASSERT_TRUE(client.GetWorker()->IsThreaded());
    // The name is stored on the render thread, so it can be read only after this drain. The first
    // 15 characters of the worker's name are "OrlimGfxDeviceW".
    Drain();
    // System thread names keep 15 characters.
    EXPECT_EQ(WorkerTestDevice::s_RenderThreadName, std::string("OrlimGfxDeviceWorker").substr(0, 15));
    EXPECT_FALSE(IsRealGfxDeviceThreadOwner()) << "the render thread owns the device";
    bool logged = false;
    for (const std::string& line : log.ConsoleLines())
        logged = logged || line.find("GfxDevice: creating device client; threaded=1") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(client.GetPresentMode(), GfxDevice::kPresentAfterDraw);
}

// With neither a worker nor a real device the client must still answer queries, with values that
// need no device behind them.
TEST_F(ThreadedClientTest, ClientWithoutWorkerHasNeutralSettings)
{
    GfxDeviceClient& client = Create(kGfxClientNoWorker);
    EXPECT_EQ(client.GetRealDevice(), nullptr);
    EXPECT_TRUE(client.IsValidState());
    EXPECT_EQ(client.GetRenderer(), GfxDeviceRenderer(0));
    EXPECT_EQ(client.GetMaxBufferedFrames(), 1);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeNonThreaded);
}

// Calls the creation function directly, since the helper expects a client. The threading mode has
// to fall back to direct, or later code would take the device for a threaded one.
TEST_F(ThreadedClientTest, MissingRealDeviceGivesUpThreading)
{
    s_NoDevice = true;
    EXPECT_EQ(CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientThreaded), nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeDirect);
}

// Nests two ownership pairs and reads the device's log to see that the inner pair adds nothing.
TEST_F(ThreadedClientTest, OnlyTheOutermostOwnershipPairHandsTheDeviceOver)
{
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    Drain();
    // Done after the drain, so the ownership calls made at creation are not in the log that is
    // compared.
    Real().ClearLog();
    client.AcquireThreadOwnership();
    client.AcquireThreadOwnership();
    EXPECT_FALSE(client.IsSerializing());
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    client.ReleaseThreadOwnership();
    EXPECT_FALSE(client.IsSerializing()) << "still inside the outer pair";
    // Placed between the two releases: it runs on the main thread, directly on the device, because
    // the outer pair is still open.
    client.SetWireframe(true);
    client.ReleaseThreadOwnership();
    EXPECT_TRUE(client.IsSerializing());
    EXPECT_FALSE(IsRealGfxDeviceThreadOwner());
    Drain();
    // In order: the render thread gives the device up, the main thread takes it, the wireframe
    // call runs there, the main thread gives it up, the render thread takes it back, and the drain
    // finishes. A hand-over by the inner pair would add entries to these six.
    std::vector<std::string> expected = {"ReleaseThreadOwnership()", "AcquireThreadOwnership()", "SetWireframe(true)",
                                         "ReleaseThreadOwnership()", "AcquireThreadOwnership()", "FinishRendering()"};
    EXPECT_EQ(Real().GetCallsStartingWith({"ReleaseThreadOwnership", "AcquireThreadOwnership", "SetWireframe", "FinishRendering"}),
              expected);
}

// Presents twice without a frame between and shows that this leaves a single event to wait for.
TEST_F(ThreadedClientTest, SecondPresentAsksForNoEventAndBeginFrameWaitsOnce)
{
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    client.BeginFrame();
    client.EndFrame();
    client.PresentFrame();
    client.PresentFrame();
    EXPECT_TRUE(client.IsPresentPending());
    EXPECT_EQ(client.GetPresentCount(), 2u);
    Drain();
    // Read after the drain, when the worker has handled both presents.
    EXPECT_TRUE(client.GetWorker()->DidPresentFrame(2));
    // Only one event was raised: a second wait would never return.
    client.BeginFrame();
    EXPECT_FALSE(client.IsPresentPending());
    // Nothing is pending any more, so this must return at once; the event was used up by the wait
    // inside BeginFrame.
    client.WaitForPendingPresent();
    client.EndFrame();
    Drain();
    // Two presents and two frame starts make four, so neither of the presents was dropped.
    EXPECT_EQ(Real().GetCallsStartingWith({"PresentFrame", "BeginFrame"}).size(), 4u);
}

// The next frame waits for the last present unless a headset without vertical sync paces the frames.
TEST_F(ThreadedClientTest, BeginFrameWaitsForTheLastPresentUnlessAHeadsetWithoutVerticalSyncIsActive)
{
    enum Headset { kNone, kWithVsync, kWithoutVsync };
    // "waits" says whether the second BeginFrame is expected to use up the pending present.
    struct Case { const char* name; Headset headset; bool waits; };
    const Case kCases[] = { {"no headset", kNone, true}, {"headset asking for vertical sync", kWithVsync, true},
                            {"headset without vertical sync", kWithoutVsync, false} };
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    for (const Case& c : kCases)
    {
        StubVRDevice headset;
        // True for one of the three cases. In the case without a headset the stub exists but is
        // not made active, so its setting plays no part.
        headset.shouldVsync = c.headset == kWithVsync;
        // Declared after the headset, so it is destroyed first at the end of the round: the
        // headset stops being the active one while it still exists.
        std::optional<ScopedVRDevice> active;
        if (c.headset != kNone)
            active.emplace(headset);
        // Starts each case with no present pending, whatever the case before it left.
        client.WaitForPendingPresent();
        client.BeginFrame();
        client.EndFrame();
        client.PresentFrame();
        ASSERT_TRUE(client.IsPresentPending()) << c.name;
        client.BeginFrame();
        // After a wait nothing is pending; without one the present is still marked as pending.
        EXPECT_EQ(client.IsPresentPending(), !c.waits) << c.name;
        client.EndFrame();
    }
    // The present left pending is still waited for once, and only once.
    client.WaitForPendingPresent();
    // The last case is the one that does not wait, which is why a present is still pending when
    // the loop ends.
    EXPECT_FALSE(client.IsPresentPending());
    Drain();
}

// No BeginFrame came before, so the client must not send the end of a frame that was never
// started.
TEST_F(ThreadedClientTest, EndFrameOutsideAFrameWritesNothing)
{
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    client.EndFrame();
    Drain();
    EXPECT_TRUE(Real().GetCallsStartingWith({"EndFrame"}).empty());
}

// Covers three fences: one not yet inserted, the one just inserted, and an older one.
TEST_F(ThreadedClientTest, CPUFencesWaitForTheRenderThreadAndRefuseFutureOnes)
{
    ExpectLogged provoked1(LogType_Error, "CPU fence is invalid or very old!");
    TestLogCapture log;
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    // The number the next fence will get. No command carries it yet, so a real wait for it could
    // not end; the client has to report it and return.
    unsigned next = client.GetNextCPUFence();
    client.WaitOnCPUFence(next);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("CPU fence is invalid or very old!"), std::string::npos);
    unsigned fence = client.InsertCPUFence();
    // Asking for the next number and being refused on it must not use it up.
    EXPECT_EQ(fence, next);
    client.WaitOnCPUFence(fence);
    // An older fence is already behind the render thread, so this returns without a message, and
    // the count below stays at 1.
    client.WaitOnCPUFence(fence - 1);
    EXPECT_EQ(log.Messages().size(), 1u);
}

// Held for a test, the render thread runs while the main thread waits for it: each wait (a
// synchronous reply, the device taken back, a CPU fence, the last present, room in the
// stream) returns, with what was written before it done, and the hold stays for what follows.
TEST_F(ThreadedClientTest, AHeldRenderThreadRunsForEachWaitOfTheMainThread)
{
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    // Made before the hold and deleted after it; the last case writes to it to fill the stream.
    VertexBuffer* buffer = client.CreateVertexBuffer();
    // A block of a quarter of the stream, copied into it: the stream fills up four times over.
    const std::vector<uint8_t> block(kGfxLiveStreamSize / 4, 0x5A);
    // Lets the buffer's creation run before the render thread is held.
    Drain();
    client.GetWorker()->HoldForTests(true);
    struct Case
    {
        const char* what;
        std::function<void()> wait;
        // The wait returns only once what was written before it ran; room in the stream
        // only once enough was read, so there the finish that follows orders the check.
        bool ordersWhatCameBefore;
    };
    // Each wait is a lambda, so one loop can do the same check around different calls. The flag
    // that follows it tells the loop whether the wait alone proves that the marker ran.
    const Case kCases[] = {
        {"a finish", [&] { client.FinishRendering(); }, true},
        {"the device taken by the main thread", [&] {
             client.AcquireThreadOwnership();
             client.ReleaseThreadOwnership();
         }, true},
        {"a CPU fence", [&] { client.WaitOnCPUFence(client.InsertCPUFence()); }, true},
        {"the last present", [&] {
             // A frame start waits for the present before it, so this pair is the wait under test;
             // EndFrame closes the frame for the next case.
             client.PresentFrame();
             client.BeginFrame();
             client.EndFrame();
         }, true},
        {"room in the stream", [&] {
             // Sixteen blocks of a quarter of the stream are four streams' worth, so the writer
             // has to wait for the reader although the reader is held.
             for (int i = 0; i < 16; ++i)
                 client.UpdateVertexBuffer(buffer, kGfxBufferModeDynamic, kGfxBufferLabelDefault, block.size(), block.data(), 0);
         }, false},
    };
    // Gives each case its own fade, 1/8 to 5/8, so no case repeats the value set just before it.
    int marker = 0;
    for (const Case& c : kCases)
    {
        // Read while no command runs: the render thread is held and nothing waits.
        const size_t before = Real().GetCallsStartingWith({"SetLODFade"}).size();
        client.SetLODFade(float(++marker) / 8.0f);
        c.wait();
        // Waiting for room ends once enough has been read, which need not include the last
        // commands written. This finish makes sure the marker has run before it is counted.
        if (!c.ordersWhatCameBefore)
            client.FinishRendering();
        // Exactly one more than before: the marker of this case ran, and ran once.
        EXPECT_EQ(Real().GetCallsStartingWith({"SetLODFade"}).size(), before + 1) << c.what;
    }
    // Shows that the last case really made the writer wait, and did not simply fit into the
    // stream.
    EXPECT_GT(client.GetCommandQueue()->GetWriterStallTime(), 0.0) << "the stream filled up while the render thread was held";
    client.GetWorker()->HoldForTests(false);
    client.DeleteVertexBuffer(buffer);
    Drain();
}

// A client made with flags of 0 has no second thread, so fences and ownership have nothing to do:
// the fence is 0, and a wait for a number never handed out returns at once.
TEST_F(ThreadedClientTest, NonThreadedClientCallsTheDeviceAndNeverWaits)
{
    GfxDeviceClient& client = Create(0);
    EXPECT_FALSE(client.IsSerializing());
    EXPECT_EQ(client.InsertCPUFence(), 0u);
    client.WaitOnCPUFence(12345);
    client.AcquireThreadOwnership();
    client.SetViewport(RectT<int>(1, 2, 3, 4));
    client.Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    // The count of 2 is the viewport and the clear. AcquireThreadOwnership is in the list to show
    // that it left no entry.
    EXPECT_EQ(Real().GetCallsStartingWith({"AcquireThreadOwnership", "SetViewport", "Clear"}).size(), 2u);
    EXPECT_EQ(client.GetViewport().width, 3);
}

// Gathers statistics for one frame and compares the worker's copy with what the device itself
// counted.
TEST_F(ThreadedClientTest, StatisticsReachTheClientThroughTheWorkersCopy)
{
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    client.BeginFrameStats();
    client.AddBatchingStats(10, 30, 1);
    client.EndFrameStats();
    client.SynchronizeStats();
    Drain();
    // Repeated after the drain, when the render thread has worked through everything written up to
    // the first call.
    client.SynchronizeStats();
    GfxDeviceStats expected;
    // Takes the draw statistics through the same copying function into a fresh object, so that the
    // two sides are filled alike before their bytes are compared.
    expected.CopyAllDrawStats(Real().GetFrameStats());
    GfxDeviceStats copy;
    client.GetWorker()->GetLastFrameStats(copy);
    // Compares raw bytes, so any padding inside the structure takes part and has to be equal as
    // well.
    EXPECT_EQ(memcmp(&copy.GetDrawStats(), &expected.GetDrawStats(), sizeof(expected.GetDrawStats())), 0);
}

namespace
{
// Shared data whose last reference the render thread drops.
struct CountedSharedData : ThreadSharedObject
{
    CountedSharedData() : ThreadSharedObject(kMemGfxThread) {}
    // The object is gone by the time the test looks, so its destruction is counted outside it.
    ~CountedSharedData() override { ++s_Destroyed; }
    // Written on the render thread when the last reference goes; the test reads it after a drain
    // and resets it before use.
    static int s_Destroyed;
};
int CountedSharedData::s_Destroyed = 0;
}

// Commands reach the real device on the render thread with what they carry, and leave the
// reader in step: the marker after each arrives too. The state commands are written in
// their stream layout by hand (the client's state calls come later).
TEST_F(ThreadedClientTest, StateBatchingAndSharedDataCommandsReachTheDeviceInStep)
{
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    // The test writes into the client's own stream, so commands laid by hand and commands of the
    // client follow one another in one order.
    ThreadedStreamBuffer& queue = *client.GetCommandQueue();
    GfxMaterialParams material = {{0.25f, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, 12.0f};
    float values[3] = {1.0f, 2.0f, 3.0f};
    const uint16_t indices[3] = {0, 1, 2};
    float sizes[2] = {1.5f, 2.5f};
    struct Case
    {
        const char* what;
        // A value other than 0 is the command the loop writes ahead of the payload; 0 means that
        // the client calls in "write" lay down the whole command.
        int command;
        std::function<void()> write;
        // The start of the log entry expected first; a text ending at the opening bracket leaves
        // the arguments unchecked.
        const char* call;
    };
    const Case kCases[] = {
        {"lighting", kWorkerCmd_SetFFLighting, [&] { queue.WriteValueType(GfxCmdSetFFLighting{1, 0, {0, 0}, 2}); }, "SetFFLighting(true, false, 2)"},
        {"material", kWorkerCmd_SetFFMaterial, [&] { queue.WriteValueType(material); }, "SetFFMaterial("},
        {"constant buffer", kWorkerCmd_SetConstantBufferInfo, [&] { queue.WriteValueType<int32_t>(7); queue.WriteValueType<int32_t>(64); }, "SetConstantBufferInfo(7, 64)"},
        {"shaders", kWorkerCmd_SetShaders, [&] {
             // Zeroed, then given a single size of 12 bytes. The block written after it holds
             // those three floats, and the two must agree or the reader would take the wrong
             // number of bytes.
             GfxCmdSetShaders shaders = {};
             shaders.valueSizes[1] = sizeof(values);
             queue.WriteValueType(shaders);
             WriteGfxDataBlock(queue, values, sizeof(values), false, kGfxBlockKept);
         }, "SetShadersThreadable("},
        // From here the client's own calls write the commands.
        {"geometry frame end", 0, [&] { client.EndGeometryJobFrame(); client.InsertCustomMarker(5); }, "InsertCustomMarker(5)"},
        {"batching start", 0, [&] {
             ChannelAssigns channels;
             client.BeginDynamicBatching(channels, 1, 24, nullptr, 300, 900, kPrimitiveTriangles);
         }, "BeginDynamicBatching("},
        {"batched mesh", 0, [&] {
             // Nothing to transform: what is read back is the call itself.
             Matrix4x4f identity;
             // The matrix is set explicitly rather than relying on what the constructor leaves in
             // it.
             identity.SetIdentity();
             VertexBufferData vertices;
             client.DynamicBatchMesh(identity, vertices, 7, 0, indices, 0, kNoTransformFlags);
         }, "DynamicBatchMesh("},
        {"batched billboards", 0, [&] { client.DynamicBatchBillboards(nullptr, 0, sizes, 2); }, "DynamicBatchBillboards("},
        {"batched sprite", 0, [&] {
             Matrix4x4f identity;
             identity.SetIdentity();
             client.DynamicBatchSprite(&identity, nullptr, 0, indices, 0, ColorRGBA32(1, 2, 3, 4));
         }, "DynamicBatchSprite("},
        {"batching end", 0, [&] { client.EndDynamicBatching(TransformType(0)); }, "EndDynamicBatching("},
    };
    for (const Case& c : kCases)
    {
        // Runs after the previous round's drain, so the first entry read below belongs to this
        // case.
        Real().ClearLog();
        // The id always precedes the payload, as the reader decides by it what to read next.
        if (c.command != 0)
            queue.WriteValueType<int32_t>(c.command);
        c.write();
        // A known command straight after the one tested. If the reader took a word too many or too
        // few, it would misread this id, and the marker would not be logged.
        client.InsertCustomMarker(77);
        client.SubmitCommands();
        Drain();
        // Stops here on failure: a stopped worker would no longer run the cases that follow.
        ASSERT_FALSE(client.GetWorker()->IsStopped()) << c.what;
        const std::vector<std::string> calls = CallsAsked(Real());
        // The case's own call and the marker make two; the drain's entry may follow them.
        ASSERT_GE(calls.size(), 2u) << c.what;
        EXPECT_EQ(calls[0].compare(0, strlen(c.call), c.call), 0) << c.what << ": " << calls[0];
        bool marker = false;
        for (const std::string& call : calls)
            marker = marker || call == "InsertCustomMarker(77)";
        EXPECT_TRUE(marker) << c.what << ": the reader lost its step";
    }

    // Program creation answers through the reply: the slot holds what the device made.
    TestLogCapture log;
    CreateGpuProgramOutput output;
    // Starts as a value that is not null, so finding null later proves that the answer was written
    // and not merely left alone.
    GpuProgram* made = reinterpret_cast<GpuProgram*>(uintptr_t(1));
    queue.WriteValueType<int32_t>(kWorkerCmd_CreateGpuProgram);
    // The payload holds addresses: the source text, the output block and the slot for the result.
    // They point into this function, which therefore has to stay until the answer is in.
    queue.WriteValueType(GfxCmdCreateGpuProgram{"void main() {}", &output, &made});
    queue.WriteSubmitData();
    client.SubmitCommands();
    // Waits for the render thread to finish with the command; before this the slot may still hold
    // its start value.
    client.GetWorker()->WaitForSignal();
    EXPECT_EQ(made, nullptr) << "the recording device makes no program";
    Drain();
    EXPECT_FALSE(Real().GetCallsStartingWith({"CreateGpuProgram("}).empty());

    // Shared data: one reference dropped per command, destroyed with the last.
    CountedSharedData::s_Destroyed = 0;
    CountedSharedData* shared = ORLIM_NEW(CountedSharedData, kMemGfxThread)();
    // With this there are two references, one for each release command below.
    shared->AddRef();
    // First the release for meshes, then the one for textures, on the same object.
    for (bool mesh : {true, false})
    {
        if (mesh)
            client.ReleaseSharedMeshData(shared);
        else
            client.ReleaseSharedTextureData(shared);
        client.SubmitCommands();
        Drain();
        // Looked at only in the first round, when one of the two references is left. After the
        // second the object is destroyed and must not be touched.
        if (mesh)
        {
            EXPECT_EQ(shared->GetRefCount(), 1);
            EXPECT_EQ(CountedSharedData::s_Destroyed, 0);
        }
    }
    // Destroyed once, by the second release: neither command dropped two references.
    EXPECT_EQ(CountedSharedData::s_Destroyed, 1);
    EXPECT_FALSE(client.GetWorker()->IsStopped());
}

// Sends a command id the worker does not handle and checks that the error is reported and the main
// thread does not hang.
TEST_F(ThreadedClientTest, UnknownCommandStopsTheWorkerWithoutHangingTheClient)
{
    ExpectLogged provoked1(LogType_Error, "Gfx command not handled:");
    TestLogCapture log;
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    // A valid command first, so that the worker has handled something before it meets the unknown
    // one.
    client.InsertCustomMarker(3);
    client.GetCommandQueue()->WriteValueType<int32_t>(10002);
    client.SubmitCommands();
    // Has to return even though the worker stops at the unknown command and runs nothing after it.
    client.FinishRendering();
    EXPECT_TRUE(client.GetWorker()->IsStopped());
    bool reported = false;
    // The message must name the command that failed and the last one seen, which is what a
    // maintainer needs to find the writer that broke the stream.
    for (const std::string& message : log.Messages())
        reported = reported || message.find("Gfx command not handled: 10002 (Last command: 10138)") != std::string::npos;
    EXPECT_TRUE(reported);
}

// The client returns true in both modes, while the device behind it answers false.
TEST_F(ThreadedClientTest, SetDisplayTargetAnswersTrueThreadedAndDirectWhateverTheDeviceAnswers)
{
    GfxDeviceClient& threaded = Create(kGfxClientThreaded);
    EXPECT_TRUE(threaded.SetDisplayTarget(3));
    // The threaded client goes before the direct one is made, since the fixture holds one at a
    // time.
    ORLIM_DELETE(m_Client, kMemGfxDevice);
    GfxDeviceClient& direct = Create(0);
    // Asks the device itself to establish that its own answer is false; otherwise the result of
    // the client below would prove nothing.
    ASSERT_FALSE(Real().SetDisplayTarget(3)) << "the recording device has no displays to target";
    // Removes the entry of that question, so that the single entry compared below comes from the
    // client.
    Real().ClearLog();
    EXPECT_TRUE(direct.SetDisplayTarget(3));
    EXPECT_EQ(CallsAsked(Real()), std::vector<std::string>{"SetDisplayTarget(3) = false"}) << "the device is still asked";
}

// Runs in both modes and changes the device's answer between steps to see when the client asks
// again.
TEST_F(ThreadedClientTest, EachBeginFrameRefreshesTheCurrentGPUThreadedAndDirect)
{
    for (unsigned flags : {unsigned(kGfxClientThreaded), 0u})
    {
        // Set before creation, because the client takes its first value while it is being created.
        WorkerTestDevice::s_CurrentGPU = 1;
        GfxDeviceClient& client = Create(flags);
        EXPECT_EQ(client.GetCurrentGPU(), 1) << flags << ": at creation";
        WorkerTestDevice::s_CurrentGPU = 2;
        // The device would now say 2, so the 1 proves that the client answers from a kept value.
        EXPECT_EQ(client.GetCurrentGPU(), 1) << flags << ": kept between frames";
        client.BeginFrame();
        EXPECT_EQ(client.GetCurrentGPU(), 2) << flags;
        client.EndFrame();
        Drain();
        ORLIM_DELETE(m_Client, kMemGfxDevice);
    }
    // The fixture does not reset this static, so the test puts it back for the ones that follow.
    WorkerTestDevice::s_CurrentGPU = 0;
}
}

namespace
{
// Payload bytes of the one command a call writes: the words before the marker command
// written right after it.
template<class Call> size_t PayloadBytesOf(GfxDeviceClient& client, Call call, int* command)
{
    // The client must have no worker: this function reads the stream on the calling thread, and a
    // render thread would compete for the same words.
    call();
    // Marks the end of the command under test with a value that is easy to recognise.
    client.InsertCustomMarker(987654);
    // The reader sees only what has been submitted.
    client.SubmitCommands();
    ThreadedStreamBuffer& stream = *client.GetCommandQueue();
    *command = stream.ReadValueType<int32_t>();
    // The first id is already the marker, so the call wrote nothing. The marker's value is still
    // read, to leave the stream empty for the next call.
    if (*command == kWorkerCmd_InsertCustomMarker)
    {
        stream.ReadValueType<uint32_t>();
        stream.ReadReleaseData();
        return 0;
    }
    std::vector<uint32_t> words;
    // Reads at most 64 words. Two of them belong to the marker, so payloads of up to 62 words can
    // be measured; the largest expected through this helper is 188 bytes, or 47 words.
    for (int i = 0; i < 64; ++i)
    {
        words.push_back(stream.ReadValueType<uint32_t>());
        size_t n = words.size();
        // Looks for the id and its value side by side, since a payload could hold one of them by
        // chance.
        if (n >= 2 && words[n - 2] == (uint32_t)kWorkerCmd_InsertCustomMarker && words[n - 1] == 987654u)
            break;
    }
    // Gives the words that were read back to the writer.
    stream.ReadReleaseData();
    // Leaves out the two marker words. A present without channels reads four words, and (4 - 2) *
    // 4 gives 8 bytes.
    return (words.size() - 2) * 4;
}

struct LayoutCase
{
    const char* name;
    int command;
    // Counts the payload and its padding but not the command id, which is read separately.
    size_t bytes;
};

// Measures a few commands whose size shows how optional and empty parts are written.
TEST_F(ThreadedClientTest, CommandsHaveTheirFixedPayloadSizes)
{
    GfxDeviceClient& client = Create(kGfxClientThreaded | kGfxClientNoWorker);
    ChannelAssigns channels;
    // A present grows from 8 to 44 bytes with channels, by the nine words of bindings. Without
    // compute resources the four counts are still written, 16 bytes in all. The update of no
    // constant buffers expects the marker itself, so nothing was written for it.
    const LayoutCase cases[] = {
        {"present", kWorkerCmd_PresentFrame, 8},
        {"present with channels", kWorkerCmd_PresentFrame, 44},
        {"empty texture name", kWorkerCmd_SetTextureName, 20},
        {"no compute resources", kWorkerCmd_UpdateComputeResources, 16},
        {"no constant buffers", kWorkerCmd_InsertCustomMarker, 0},
        {"immediate begin", kWorkerCmd_ImmediateBegin, 8},
        {"clear", kWorkerCmd_Clear, 28},
    };
    for (const LayoutCase& c : cases)
    {
        int command = 0;
        std::string name = c.name;
        // The row's name picks the call; the last branch stands for "clear".
        size_t bytes = PayloadBytesOf(client, [&] {
            if (name == "present")
                client.PresentFrame();
            else if (name == "present with channels")
                client.PresentFrame(&channels);
            else if (name == "empty texture name")
                client.SetTextureName(TextureID(5), "");
            else if (name == "no compute resources")
                client.UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
            else if (name == "no constant buffers")
                client.UpdateComputeConstantBuffers(0, nullptr, 3, 0, nullptr, nullptr, nullptr, nullptr);
            else if (name == "immediate begin")
                client.ImmediateBegin(kPrimitiveTriangles, nullptr);
            else
                client.Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        }, &command);
        EXPECT_EQ(command, c.command) << c.name;
        // The texture name: 4 padding bytes before the 8-aligned identifier, 16 bytes, then the zero in 4 bytes.
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

// The words a command writes, its id first, up to the marker that follows it, from a fresh
// stream, so that the 8-aligned items start after one word of padding.
template<class Call> std::vector<uint32_t> PayloadWordsOf(GfxDeviceClient& client, Call call)
{
    // The call has to write a command. If it wrote nothing, the marker would be taken for its id
    // and the search below would not stop at it; PayloadBytesOf is the helper that handles that
    // case.
    call();
    client.InsertCustomMarker(987654);
    client.SubmitCommands();
    ThreadedStreamBuffer& stream = *client.GetCommandQueue();
    // Starts with the id, so a row's expected words begin with its command.
    std::vector<uint32_t> words{(uint32_t)stream.ReadValueType<int32_t>()};
    for (int i = 0; i < 64; ++i)
    {
        words.push_back(stream.ReadValueType<uint32_t>());
        size_t n = words.size();
        // At least three words: the id stands in front, and the marker is looked for behind it.
        if (n >= 3 && words[n - 2] == (uint32_t)kWorkerCmd_InsertCustomMarker && words[n - 1] == 987654u)
            break;
    }
    stream.ReadReleaseData();
    // Cuts the marker's two words, leaving the id, padding and payload.
    words.resize(words.size() - 2);
    return words;
}

// Padding before an aligned item means nothing and may hold anything.
const uint32_t kAnyWord = 0xFFFFFFFFu;

// Takes the expected words by value because it fills in the free places before comparing.
void ExpectWords(const std::vector<uint32_t>& written, std::vector<uint32_t> expected, const char* name)
{
    // Has to hold before the loop, which uses the same index in both lists. A failure here leaves
    // this helper, not the test that called it.
    ASSERT_EQ(written.size(), expected.size()) << name;
    // Copies the written word into each place marked as free, after which a plain comparison of
    // the lists is enough and a failure prints them whole.
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] == kAnyWord)
            expected[i] = written[i];
    EXPECT_EQ(written, expected) << name;
}

// Uploads, pose updates and compute data carry a fixed payload and then their data's bytes, laid out word
// for word: the render thread reads them in this order whichever code writes them.
TEST_F(ThreadedClientTest, DataBlockCommandsLayTheirPayloadWordForWord)
{
    const uint8_t texels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The eight texel bytes as two little-endian words, which is how inline data shows up when the
    // stream is read word by word.
    const uint32_t a = 0x04030201u, b = 0x08070605u;
    ThreadedGPUSkinPoseBuffer pose;
    Matrix4x4f bone;
    bone.SetIdentity();
    // Converted to the base class before it becomes a number, because the stream carries the base
    // pointer and that address may differ from the record's own.
    const uint64_t poseAddress = (uint64_t)(uintptr_t)static_cast<GPUSkinPoseBuffer*>(&pose);
    // The bits of 1.0f, expected on the diagonal of the identity matrix.
    const uint32_t one = 0x3f800000u;
    ThreadedIndexBuffer indices;
    ThreadedVertexBuffer vertices;
    const uint64_t indexAddress = (uint64_t)(uintptr_t)static_cast<IndexBuffer*>(&indices);
    const uint64_t vertexAddress = (uint64_t)(uintptr_t)static_cast<VertexBuffer*>(&vertices);
    alignas(16) uint8_t programBytes[16] = {};
    // Stands in for a program by its address alone. Nothing reads these bytes, since no worker
    // runs the command.
    GpuProgram* program = reinterpret_cast<GpuProgram*>(programBytes);
    const uint64_t programAddress = (uint64_t)(uintptr_t)program;
    // Shared data (flags bit 0) crosses the live stream as the caller's address; every other
    // item of those rows is even, so that only the flags can ask for it.
    const uint64_t texelAddress = (uint64_t)(uintptr_t)texels;
    const uint32_t lo = (uint32_t)texelAddress, hi = (uint32_t)(texelAddress >> 32);
    // Compute slots: each slot's items side by side, a count before them.
    ClientDeviceConstantBuffer cbRecords[2];
    // The handles point to client records, as they would after creation, so the addresses in the
    // stream can be predicted.
    ConstantBufferHandle cbs[2] = {ConstantBufferHandle(&cbRecords[0]), ConstantBufferHandle(&cbRecords[1])};
    const uint64_t cb0 = (uint64_t)(uintptr_t)&cbRecords[0], cb1 = (uint64_t)(uintptr_t)&cbRecords[1];
    const uint32_t cbSizes[2] = {16, 48}, cbOffsets[2] = {32, 0};
    // The -3 is expected as 0xFFFFFFFD, which shows that a negative bind point keeps its bits.
    const int cbBinds[2] = {3, -3};
    const TextureID computeTextures[1] = {TextureID(6)};
    const TextureDimension computeDims[1] = {TextureDimension(2)};
    const int computeTexBinds[1] = {1};
    const uint32_t computeSamplers[2] = {9, 10};
    const ComputeBufferID inBuffers[2] = {ComputeBufferID(3), ComputeBufferID(11)};
    const int inBinds[2] = {4, 5}, inCounters[2] = {-3, 2};
    const ComputeBufferID outBuffers[1] = {ComputeBufferID(12)};
    const TextureID outTextures[1] = {TextureID(7)};
    const TextureDimension outDims[1] = {TextureDimension(3)};
    const uint32_t outUnits[1] = {2};
    const int outCounters[1] = {-3};
    // "words" lists the command id, then the payload as 32-bit words. 64-bit items take two, low
    // half first, and free words mark padding that brings such an item to an 8-byte boundary.
    struct Row { const char* name; std::function<void(GfxDeviceClient&)> call; std::vector<uint32_t> words; };
    // Two rows worked through. The program name has length 8, seven letters and the terminator, so
    // its words are "abcd" as 0x64636261 and "efg" with a zero as 0x00676665. The compute buffer
    // data has its total size as 8 and 0, then a chunk length of 8, the two data words and the
    // marker that ends a chunk.
    const Row rows[] = {
        {"shared 2D upload",
         [&](GfxDeviceClient& c) { c.UploadTexture2D(TextureID(8), TextureDimension(2), texels, 8, 2, 2, TextureFormat(4), 2, 1, TextureUsageMode(2), TextureColorSpace(0)); },
         {kWorkerCmd_UploadTexture2D, kAnyWord, 8, 0, 2, 8, 2, 2, 4, 2, 1, 2, 0, 0, lo, hi}},
        {"shared cube upload",
         [&](GfxDeviceClient& c) { c.UploadTextureCube(TextureID(8), texels, 8, 4, 2, TextureFormat(4), 2, 1, TextureColorSpace(0)); },
         {kWorkerCmd_UploadTextureCube, kAnyWord, 8, 0, 8, 4, 2, 4, 2, 1, 0, 0, lo, hi}},
        {"shared 3D upload",
         [&](GfxDeviceClient& c) { c.UploadTexture3D(TextureID(8), texels, 8, 2, 2, 2, TextureFormat(4), 2, 1); },
         {kWorkerCmd_UploadTexture3D, kAnyWord, 8, 0, 8, 2, 2, 2, 4, 2, 1, 0, lo, hi}},
        // A negative size carries no bytes (not a block of 2^64 - 2).
        {"2D sub-data upload of a negative size",
         [&](GfxDeviceClient& c) { c.UploadTextureSubData2D(TextureID(9), texels, -2, 1, 2, 3, 4, 5, TextureFormat(4), TextureColorSpace(1)); },
         {kWorkerCmd_UploadTextureSubData2D, kAnyWord, 9, 0, 0xFFFFFFFEu, 1, 2, 3, 4, 5, 4, 1}},
        {"2D upload",
         [&](GfxDeviceClient& c) { c.UploadTexture2D(TextureID(9), TextureDimension(2), texels, 8, 2, 1, TextureFormat(4), 1, 0, TextureUsageMode(3), TextureColorSpace(1)); },
         {kWorkerCmd_UploadTexture2D, kAnyWord, 9, 0, 2, 8, 2, 1, 4, 1, 0, 3, 1, 0, a, b}},
        {"2D sub-data upload",
         [&](GfxDeviceClient& c) { c.UploadTextureSubData2D(TextureID(9), texels, 8, 1, 2, 3, 4, 5, TextureFormat(4), TextureColorSpace(1)); },
         {kWorkerCmd_UploadTextureSubData2D, kAnyWord, 9, 0, 8, 1, 2, 3, 4, 5, 4, 1, a, b}},
        {"cube upload",
         [&](GfxDeviceClient& c) { c.UploadTextureCube(TextureID(9), texels, 8, 4, 1, TextureFormat(4), 2, 0, TextureColorSpace(1)); },
         {kWorkerCmd_UploadTextureCube, kAnyWord, 9, 0, 8, 4, 1, 4, 2, 0, 1, 0, a, b}},
        {"3D upload",
         [&](GfxDeviceClient& c) { c.UploadTexture3D(TextureID(9), texels, 8, 2, 1, 3, TextureFormat(4), 2, 0); },
         {kWorkerCmd_UploadTexture3D, kAnyWord, 9, 0, 8, 2, 1, 3, 4, 2, 0, 0, a, b}},
        {"pose update",
         [&](GfxDeviceClient& c) { c.UpdateSkinPoseBuffer(&pose, &bone, 1); },
         {kWorkerCmd_UpdateSkinPoseBuffer, kAnyWord, (uint32_t)poseAddress, (uint32_t)(poseAddress >> 32), 1, one, 0, 0, 0, 0, one, 0, 0, 0, 0, one, 0, 0, 0, 0, one}},
        // A tile's size is the caller's; the word after the pitch says whether bytes follow.
        {"sparse tile",
         [&](GfxDeviceClient& c) { c.UploadSparseTextureTile(TextureID(9), 1, 2, 3, texels, 8, 4); },
         {kWorkerCmd_UploadSparseTextureTile, kAnyWord, 9, 0, 1, 2, 3, 8, 4, 1, a, b}},
        {"absent sparse tile",
         [&](GfxDeviceClient& c) { c.UploadSparseTextureTile(TextureID(9), 1, 2, 3, nullptr, 64, 16); },
         {kWorkerCmd_UploadSparseTextureTile, kAnyWord, 9, 0, 1, 2, 3, 64, 16, 0}},
        {"program name",
         [&](GfxDeviceClient& c) { c.SetGpuProgramName(program, "abcdefg"); },
         {kWorkerCmd_SetGpuProgramName, kAnyWord, (uint32_t)programAddress, (uint32_t)(programAddress >> 32), 8, 0, 0x64636261u, 0x00676665u}},
        // A buffer update says after its flags whether data follows; shared data crosses as
        // its address, absent data as nothing at all.
        {"index buffer update",
         [&](GfxDeviceClient& c) { c.UpdateIndexBuffer(&indices, GfxBufferMode(3), GfxBufferLabel(1), 8, texels, 0x10); },
         {kWorkerCmd_UpdateIndexBuffer, kAnyWord, (uint32_t)indexAddress, (uint32_t)(indexAddress >> 32), 3, 1, 8, 0, 0x10, 1, a, b}},
        {"shared index buffer update",
         [&](GfxDeviceClient& c) { c.UpdateIndexBuffer(&indices, GfxBufferMode(0), GfxBufferLabel(1), 8, texels, 0x11); },
         {kWorkerCmd_UpdateIndexBuffer, kAnyWord, (uint32_t)indexAddress, (uint32_t)(indexAddress >> 32), 0, 1, 8, 0, 0x11, 1, lo, hi}},
        {"shared vertex buffer update without data",
         [&](GfxDeviceClient& c) { c.UpdateVertexBuffer(&vertices, GfxBufferMode(2), GfxBufferLabel(0), 64, nullptr, 0x11); },
         {kWorkerCmd_UpdateVertexBuffer, kAnyWord, (uint32_t)vertexAddress, (uint32_t)(vertexAddress >> 32), 2, 0, 64, 0, 0x11, 0}},
        {"compute buffer data, streamed in one chunk with its marker",
         [&](GfxDeviceClient& c) { c.SetComputeBufferData(ComputeBufferID(5), texels, 8); },
         {kWorkerCmd_SetComputeBufferData, kAnyWord, 5, 0, 8, 0, 8, a, b, ThreadedStreamBuffer::kStreamingMarker}},
        {"one constant buffer, its data streamed",
         [&](GfxDeviceClient& c) { c.UpdateComputeConstantBuffers(1, cbs, 5, 8, texels, cbSizes, cbOffsets, cbBinds); },
         {kWorkerCmd_UpdateComputeConstantBuffers, 1, 5, kAnyWord, (uint32_t)cb0, (uint32_t)(cb0 >> 32), 16, 32, 3, kAnyWord, 8, 0, 8, a, b,
          ThreadedStreamBuffer::kStreamingMarker}},
        {"two constant buffers",
         [&](GfxDeviceClient& c) { c.UpdateComputeConstantBuffers(2, cbs, 2, 8, texels, cbSizes, cbOffsets, cbBinds); },
         {kWorkerCmd_UpdateComputeConstantBuffers, 2, 2, kAnyWord, (uint32_t)cb0, (uint32_t)(cb0 >> 32), 16, 32, 3, kAnyWord, (uint32_t)cb1,
          (uint32_t)(cb1 >> 32), 48, 0, 0xFFFFFFFDu, kAnyWord, 8, 0, 8, a, b, ThreadedStreamBuffer::kStreamingMarker}},
        {"compute resources, one texture, two buffers, one output",
         [&](GfxDeviceClient& c) {
             // The expected words in order: 1 texture with identifier, dimension and bind point; 0
             // samplers; 2 input buffers of four words each; 1 output. The output count is word 16
             // counted from the id at 0, so one padding word follows to bring the 64-bit buffer
             // identifier to word 18.
             c.UpdateComputeResources(1, computeTextures, computeDims, computeTexBinds, 0, nullptr, 2, inBuffers, inBinds, inCounters, 1, outBuffers,
                                      outTextures, outDims, outUnits, outCounters);
         },
         {kWorkerCmd_UpdateComputeResources, 1, 6, 0, 2, 1, 0, 2, 3, 0, 4, 0xFFFFFFFDu, 11, 0, 5, 2, 1, kAnyWord, 12, 0, 7, 0, 3, 2, 0xFFFFFFFDu}},
        {"compute resources, two samplers only",
         [&](GfxDeviceClient& c) {
             // The counts of the empty groups are still written: 0 textures, 2 samplers with their
             // values 9 and 10, 0 inputs and 0 outputs.
             c.UpdateComputeResources(0, nullptr, nullptr, nullptr, 2, computeSamplers, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
         },
         {kWorkerCmd_UpdateComputeResources, 0, 2, 9, 10, 0, 0}},
    };
    for (const Row& row : rows)
    {
        // A fresh client for each row starts a fresh stream, so the padding falls where the row
        // expects it whatever the rows before wrote.
        GfxDeviceClient& client = Create(kGfxClientThreaded | kGfxClientNoWorker);
        ExpectWords(PayloadWordsOf(client, [&] { row.call(client); }), row.words, row.name);
        ORLIM_DELETE(m_Client, kMemGfxDevice);
        // Cleared so that TearDown does not see a client that is already gone.
        m_Client = nullptr;
    }
}

// Commands the main thread waits for carry their arguments and the addresses the answer is
// written to (the caller's block, then its result), word for word: the render thread reads
// them in this order whichever code writes them.
TEST_F(ThreadedClientTest, RepliesLayTheirArgumentsAndAnswerAddressesWordForWord)
{
    uint8_t pixels[16] = {};
    const uint64_t pixelAddress = (uint64_t)(uintptr_t)pixels;
    const uint32_t lo = (uint32_t)pixelAddress, hi = (uint32_t)(pixelAddress >> 32);
    // Only its address crosses: the client never looks into it.
    alignas(16) static char imageStorage[64];
    ImageReference& image = *reinterpret_cast<ImageReference*>(imageStorage);
    const uint64_t imageAddress = (uint64_t)(uintptr_t)imageStorage;
    // Kept in a variable for the whole test because the address of its characters is what the
    // stream carries.
    const std::string source = "program text";
    const uint64_t sourceAddress = (uint64_t)(uintptr_t)source.c_str();
    CreateGpuProgramOutput output;
    const uint64_t outputAddress = (uint64_t)(uintptr_t)&output;
    struct Row { const char* name; std::function<void(GfxDeviceClient&)> call; std::vector<uint32_t> words; };
    // The last two free words of a row are the address of the result, which lies inside the
    // client's call and cannot be known here. The compute buffer read-back returns nothing, so its
    // row ends with the address of the caller's block.
    const Row rows[] = {
        {"sparse texture",
         [&](GfxDeviceClient& c) { c.CreateSparseTexture(TextureID(9), 2, 3, TextureFormat(4), 5, TextureColorSpace(1)); },
         {kWorkerCmd_CreateSparseTexture, kAnyWord, 9, 0, 2, 3, 4, 5, 1, 0, kAnyWord, kAnyWord}},
        {"screenshot",
         [&](GfxDeviceClient& c) { c.CaptureScreenshot(1, 2, 3, 4, pixels); },
         {kWorkerCmd_CaptureScreenshot, kAnyWord, 1, 2, 3, 4, lo, hi, kAnyWord, kAnyWord}},
        {"image read-back",
         [&](GfxDeviceClient& c) { c.ReadbackImage(image, 1, 2, 3, 4, 5, 6); },
         {kWorkerCmd_ReadbackImage, kAnyWord, (uint32_t)imageAddress, (uint32_t)(imageAddress >> 32), 1, 2, 3, 4, 5, 6, kAnyWord, kAnyWord}},
        {"compute buffer read-back, its size before the block",
         [&](GfxDeviceClient& c) { c.GetComputeBufferData(ComputeBufferID(5), pixels, 16); },
         {kWorkerCmd_GetComputeBufferData, kAnyWord, 5, 0, 16, 0, lo, hi}},
        {"program",
         [&](GfxDeviceClient& c) { c.CreateGpuProgram(source, output); },
         {kWorkerCmd_CreateGpuProgram, kAnyWord, (uint32_t)sourceAddress, (uint32_t)(sourceAddress >> 32), (uint32_t)outputAddress,
          (uint32_t)(outputAddress >> 32), kAnyWord, kAnyWord}},
    };
    for (const Row& row : rows)
    {
        // Without a worker the calls return unanswered, which leaves their commands in the stream
        // for this thread to read.
        GfxDeviceClient& client = Create(kGfxClientThreaded | kGfxClientNoWorker);
        ExpectWords(PayloadWordsOf(client, [&] { row.call(client); }), row.words, row.name);
        ORLIM_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
}

// A new state description crosses as the record handed out for it, and only once: an equal
// description gets the same record without a command.
TEST_F(ThreadedClientTest, NewStateDescriptionsCrossAsTheirRecordOnce)
{
    GfxBlendState blend;
    GfxDepthState depth;
    GfxStencilState stencil;
    GfxRasterState raster;
    // "create" hands back the record as a plain pointer, so one loop can treat four different
    // state types alike.
    struct Row { const char* name; int command; std::function<const void*(GfxDeviceClient&)> create; };
    const Row rows[] = {
        {"blend", kWorkerCmd_CreateBlendState, [&](GfxDeviceClient& c) -> const void* { return c.CreateBlendState(blend); }},
        {"depth", kWorkerCmd_CreateDepthState, [&](GfxDeviceClient& c) -> const void* { return c.CreateDepthState(depth); }},
        {"stencil", kWorkerCmd_CreateStencilState, [&](GfxDeviceClient& c) -> const void* { return c.CreateStencilState(stencil); }},
        {"raster", kWorkerCmd_CreateRasterState, [&](GfxDeviceClient& c) -> const void* { return c.CreateRasterState(raster); }},
    };
    for (const Row& row : rows)
    {
        GfxDeviceClient& client = Create(kGfxClientThreaded | kGfxClientNoWorker);
        const void* record = nullptr;
        // The lambda stores the record while the command is being captured, so that the address in
        // the stream can be compared with the one the caller got.
        const std::vector<uint32_t> words = PayloadWordsOf(client, [&] { record = row.create(client); });
        const uint64_t address = (uint64_t)(uintptr_t)record;
        // After the id and one word of padding, the record's address is the whole payload; the
        // description itself is not copied into the stream.
        ExpectWords(words, {(uint32_t)row.command, kAnyWord, (uint32_t)address, (uint32_t)(address >> 32)}, row.name);
        const void* again = nullptr;
        int command = 0;
        // The second request goes through the helper that accepts a call writing nothing: it finds
        // the marker first and returns 0.
        EXPECT_EQ(PayloadBytesOf(client, [&] { again = row.create(client); }, &command), 0u) << row.name;
        EXPECT_EQ(command, kWorkerCmd_InsertCustomMarker) << row.name << ": no command for a description seen before";
        EXPECT_EQ(again, record) << row.name;
        ORLIM_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
}

// What the device answers on the render thread reaches the caller: the result returned and
// the caller's block and object written, the same as through a direct client; also while a
// recording is open (the answer comes at once, not when a list is called).
TEST_F(ThreadedClientTest, AnswersOfTheRenderThreadReachTheCallerAsTheDeviceGaveThem)
{
    // Set before the first client is created, as the factory reads it then; TearDown clears it.
    s_Answering = true;
    struct Mode { const char* name; unsigned flags; bool recording; };
    const Mode modes[] = {
        {"direct", 0u, false},
        {"threaded", unsigned(kGfxClientThreaded), false},
        {"threaded, recording", unsigned(kGfxClientThreaded), true},
    };
    for (const Mode& mode : modes)
    {
        // Deletes the client of the round before. The last round's client is left to TearDown.
        if (m_Client != nullptr)
        {
            ORLIM_DELETE(m_Client, kMemGfxDevice);
            m_Client = nullptr;
        }
        GfxDeviceClient& client = Create(mode.flags);
        const std::string row = mode.name;
        const bool recording = mode.recording;
        if (recording)
        {
            ASSERT_TRUE(client.BeginRecording());
        }
        // The device answers 4 * 10 + 3 = 43 for the tile width and 5 * 10 + 6 = 56 for the
        // height.
        const GfxDevice::SparseTextureInfo info = client.CreateSparseTexture(TextureID(3), 4, 5, TextureFormat(4), 6, TextureColorSpace(0));
        EXPECT_EQ(info.tileWidth, 43) << row;
        EXPECT_EQ(info.tileHeight, 56) << row;
        uint8_t pixels[2 * 3 * 4] = {};
        // Six pixels take 24 bytes, filled from 7 + 1 = 8 upwards.
        EXPECT_TRUE(client.CaptureScreenshot(7, 1, 2, 3, pixels)) << row;
        // One pixel written over the last four bytes of the same block, with left 0 for the
        // failing result. The first screenshot left 8 + 20 = 28 in byte 20; afterwards it must
        // hold 0 + 1 = 1.
        EXPECT_FALSE(client.CaptureScreenshot(0, 1, 1, 1, pixels + 20)) << row;
        // Stops at 20, where the second screenshot begins.
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(pixels[i], uint8_t(8 + i)) << row << " byte " << i;
        EXPECT_EQ(pixels[20], 1) << row;
        // The device writes an int at the start of the image object, so the storage is declared as
        // ints and checked as one.
        alignas(16) int imageStorage[16] = {};
        ImageReference& image = *reinterpret_cast<ImageReference*>(imageStorage);
        EXPECT_TRUE(client.ReadbackImage(image, 1, 2, 3, 4, 5, 6)) << row;
        EXPECT_EQ(imageStorage[0], 21) << row;
        // The destination row of 0 is what makes the device answer false.
        EXPECT_FALSE(client.ReadbackImage(image, 1, 2, 3, 4, 5, 0)) << row;
        // One byte longer than the size asked for. It is zeroed first and must stay 0, while the
        // twelve before it become 9.
        uint8_t data[13];
        memset(data, 0, sizeof(data));
        client.GetComputeBufferData(ComputeBufferID(9), data, 12);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(data[i], 9) << row << " byte " << i;
        EXPECT_EQ(data[12], 0) << row << ": past the size asked";
        if (recording)
        {
            // The answers were checked while the recording was open; now it is closed, and a list,
            // if one was made, is released so that the client can be deleted.
            GfxDisplayList* list = nullptr;
            client.EndRecording(&list, Techne::ShaderPassContext());
            if (list != nullptr)
                list->Release();
        }
    }
}

// When nothing answers (no render thread runs), the caller gets what it started with: a
// sparse texture's tile is one texel square, so its tiles can still be uploaded; a program
// is null and a screenshot or read-back has failed.
TEST_F(ThreadedClientTest, UnansweredRepliesReturnTheirStartValues)
{
    uint8_t pixels[16] = {};
    alignas(16) static char imageStorage[64];
    ImageReference& image = *reinterpret_cast<ImageReference*>(imageStorage);
    CreateGpuProgramOutput output;
    // Every answer is turned into text, so that results of different types fit into one table.
    struct Row { const char* name; std::function<std::string(GfxDeviceClient&)> answer; const char* expected; };
    const Row rows[] = {
        {"sparse texture",
         [](GfxDeviceClient& c) {
             // No device is asked, so the 64 by 64 of the request must not show up in the tile
             // size.
             const GfxDevice::SparseTextureInfo info = c.CreateSparseTexture(TextureID(9), 64, 64, TextureFormat(4), 1, TextureColorSpace(0));
             return std::to_string(info.tileWidth) + "x" + std::to_string(info.tileHeight);
         },
         "1x1"},
        {"program", [&](GfxDeviceClient& c) { return std::string(c.CreateGpuProgram("program text", output) == nullptr ? "null" : "a program"); }, "null"},
        {"screenshot", [&](GfxDeviceClient& c) { return std::string(c.CaptureScreenshot(0, 0, 2, 2, pixels) ? "true" : "false"); }, "false"},
        {"image read-back", [&](GfxDeviceClient& c) { return std::string(c.ReadbackImage(image, 0, 0, 2, 2, 0, 0) ? "true" : "false"); }, "false"},
    };
    for (const Row& row : rows)
    {
        // Threaded but without a worker: the commands are written and nobody replies.
        GfxDeviceClient& client = Create(kGfxClientThreaded | kGfxClientNoWorker);
        EXPECT_EQ(row.answer(client), row.expected) << row.name;
        ORLIM_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
}

// A recording keeps the bytes of data given as shared: they follow the payload inline, and
// the payload's flags no longer say the data comes by its address.
TEST_F(ThreadedClientTest, SharedDataRecordedIntoAListIsInlineAndItsFlagsSaySo)
{
    const uint8_t texels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint32_t a = 0x04030201u, b = 0x08070605u;
    // Sets bit 0, which marks the data as shared, and bit 4. The rows expect 0x10, so only the
    // shared bit is taken away.
    const unsigned kSharedAndReadable = 0x11;
    ThreadedVertexBuffer vertices;
    // Converted to the base class first, to match the pointer the stream carries.
    const uint64_t address = (uint64_t)(uintptr_t)static_cast<VertexBuffer*>(&vertices);
    struct Row { const char* name; std::function<void(GfxDeviceClient&)> call; std::vector<uint32_t> words; };
    // Compare with the rows for shared data outside a recording: there the payload ends with the
    // two halves of the address, here with the eight bytes themselves as a and b.
    const Row rows[] = {
        {"2D upload",
         [&](GfxDeviceClient& c) { c.UploadTexture2D(TextureID(9), TextureDimension(2), texels, 8, 2, 1, TextureFormat(4), 1, kSharedAndReadable, TextureUsageMode(3), TextureColorSpace(1)); },
         {kWorkerCmd_UploadTexture2D, kAnyWord, 9, 0, 2, 8, 2, 1, 4, 1, 0x10, 3, 1, 0, a, b}},
        {"cube upload",
         [&](GfxDeviceClient& c) { c.UploadTextureCube(TextureID(9), texels, 8, 4, 1, TextureFormat(4), 2, kSharedAndReadable, TextureColorSpace(1)); },
         {kWorkerCmd_UploadTextureCube, kAnyWord, 9, 0, 8, 4, 1, 4, 2, 0x10, 1, 0, a, b}},
        {"3D upload",
         [&](GfxDeviceClient& c) { c.UploadTexture3D(TextureID(9), texels, 8, 2, 1, 3, TextureFormat(4), 2, kSharedAndReadable); },
         {kWorkerCmd_UploadTexture3D, kAnyWord, 9, 0, 8, 2, 1, 3, 4, 2, 0x10, 0, a, b}},
        {"vertex buffer update",
         [&](GfxDeviceClient& c) { c.UpdateVertexBuffer(&vertices, GfxBufferMode(1), GfxBufferLabel(0), 8, texels, kSharedAndReadable); },
         {kWorkerCmd_UpdateVertexBuffer, kAnyWord, (uint32_t)address, (uint32_t)(address >> 32), 1, 0, 8, 0, 0x10, 1, a, b}},
    };
    for (const Row& row : rows)
    {
        GfxDeviceClient& client = Create(kGfxClientThreaded | kGfxClientNoWorker);
        // Opened before the call, so that its words are laid out as a recording keeps them.
        ASSERT_TRUE(client.BeginRecording());
        ExpectWords(PayloadWordsOf(client, [&] { row.call(client); }), row.words, row.name);
        ORLIM_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
}

// Two bools in one slot, optional channels, records standing for real objects and a whole
// render-target set-up: each command's payload word for word, as the render thread reads it.
TEST_F(ThreadedClientTest, SharedSlotOptionalAndRecordCommandsLayTheirPayloadWordForWord)
{
    ThreadedVertexBuffer source, skin, destination;
    ThreadedGPUSkinPoseBuffer pose;
    ClientDeviceRenderSurface color, depth;
    // Both surfaces get the same size, so the client has no mismatch to report when they are set
    // together.
    color.width = depth.width = 16;
    color.height = depth.height = 8;
    auto lo = [](const void* p) { return (uint32_t)(uintptr_t)p; };
    // Widened to 64 bits before the shift, as shifting a 32-bit address by 32 would be undefined.
    auto hi = [](const void* p) { return (uint32_t)((uint64_t)(uintptr_t)p >> 32); };
    // Assigning to base pointers applies the same conversion as the call does, so the expected
    // address is right even if the base does not lie at the start of the record.
    const VertexBuffer* sourceAddress = &source;
    const VertexBuffer* skinAddress = &skin;
    const VertexBuffer* destinationAddress = &destination;
    const GPUSkinPoseBuffer* poseAddress = &pose;
    const RenderSurfaceBase* colorAddress = &color;
    const RenderSurfaceBase* depthAddress = &depth;
    ChannelAssigns channels;
    channels.Bind(ShaderChannel(0), kVertexCompVertex);
    channels.Bind(ShaderChannel(2), kVertexCompColor);
    uint32_t channelWords[9];
    static_assert(sizeof(channelWords) == sizeof(ChannelAssigns), "nine words of bindings");
    // The bindings are expected as their raw bytes, so the test need not know how they are
    // arranged inside.
    memcpy(channelWords, &channels, sizeof(channels));
    // The primitive type, then a 1 that says channels follow, then the nine words. Without
    // channels the row ends with a 0 in place of the 1.
    std::vector<uint32_t> withChannels = {kWorkerCmd_ImmediateBegin, (uint32_t)kPrimitiveQuads, 1};
    withChannels.insert(withChannels.end(), channelWords, channelWords + 9);

    GfxRenderTargetSetup setup;
    setup.colorCount = 2;
    setup.color[0] = RenderSurfaceHandle(&color);
    // An empty slot inside the count, expected as a null address of two words.
    setup.color[1] = RenderSurfaceHandle();
    setup.color[2] = RenderSurfaceHandle(&depth); // past the count: carried as it is
    setup.depth = RenderSurfaceHandle(&depth);
    setup.mipLevel = 3;
    setup.cubemapFace = 4;
    setup.flags = 0x55;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        // A different value in each byte makes a shifted array visible. The load actions 1 to 8
        // read as 0x04030201 and 0x08070605, the store actions 9 to 16 as 0x0c0b0a09 and
        // 0x100f0e0d.
        setup.colorLoadAction[i] = uint8_t(i + 1);
        setup.colorStoreAction[i] = uint8_t(i + 9);
    }
    setup.depthLoadAction = 0x21;
    setup.depthStoreAction = 0x43;
    static_assert(sizeof(GfxRenderTargetSetup) == 112, "a render-target set-up is 28 words");
    // Builds the 28 words in step with the structure: the count and its padding, then eight colour
    // handles of two words each. The first three handles are listed here.
    std::vector<uint32_t> targets = {kWorkerCmd_SetRenderTargets, kAnyWord, 2, kAnyWord, lo(colorAddress), hi(colorAddress), 0, 0,
                                     lo(depthAddress), hi(depthAddress)};
    // Five unused colour slots of two words each are ten zeros.
    targets.insert(targets.end(), 10, 0);
    // Depth handle, mip level, cube face and flags, then the sixteen action bytes. The last word
    // is left free because just its low half is defined; that half is checked separately in the
    // loop.
    targets.insert(targets.end(), {lo(depthAddress), hi(depthAddress), 3, 4, 0x55, 0x04030201u, 0x08070605u, 0x0c0b0a09u, 0x100f0e0du,
                                   kAnyWord});

    struct Row { const char* name; std::function<void(GfxDeviceClient&)> call; std::vector<uint32_t> words; };
    // The two lighting flags share one word: the first takes the lowest byte and the second the
    // byte above it, giving 0x1, 0x100 and 0x101 for the three combinations.
    const Row rows[] = {
        {"lighting on", [](GfxDeviceClient& c) { c.SetFFLighting(true, false, ColorMaterialMode(2)); }, {kWorkerCmd_SetFFLighting, 0x00000001u, 2}},
        {"separate specular only", [](GfxDeviceClient& c) { c.SetFFLighting(false, true, ColorMaterialMode(-1)); }, {kWorkerCmd_SetFFLighting, 0x00000100u, 0xFFFFFFFFu}},
        {"both lighting flags", [](GfxDeviceClient& c) { c.SetFFLighting(true, true, ColorMaterialMode(0)); }, {kWorkerCmd_SetFFLighting, 0x00000101u, 0}},
        {"immediate begin without channels", [](GfxDeviceClient& c) { c.ImmediateBegin(kPrimitiveTriangles, nullptr); }, {kWorkerCmd_ImmediateBegin, (uint32_t)kPrimitiveTriangles, 0}},
        {"immediate begin with channels", [&](GfxDeviceClient& c) { c.ImmediateBegin(kPrimitiveQuads, &channels); }, withChannels},
        {"skinning",
         [&](GfxDeviceClient& c) {
             VertexStreamSource stream;
             stream.buffer = &source;
             stream.stride = 28;
             c.SkinOnGPU(stream, &skin, &pose, &destination, 300, 4, 0x1Fu, true);
         },
         {kWorkerCmd_SkinOnGPU, kAnyWord, lo(sourceAddress), hi(sourceAddress), 28, kAnyWord, lo(skinAddress), hi(skinAddress), lo(poseAddress),
          hi(poseAddress), lo(destinationAddress), hi(destinationAddress), 300, 4, 0x1F, 1}},
        {"skinning with no records, not the last this frame",
         [&](GfxDeviceClient& c) { c.SkinOnGPU(VertexStreamSource(), nullptr, nullptr, nullptr, -1, 0, 0xFFFFFFFFu, false); },
         {kWorkerCmd_SkinOnGPU, kAnyWord, 0, 0, 0, kAnyWord, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0}},
        {"discard", [&](GfxDeviceClient& c) { RenderSurfaceHandle h(&color); c.DiscardContents(h); }, {kWorkerCmd_DiscardContents, kAnyWord, lo(colorAddress), hi(colorAddress)}},
        {"render targets", [&](GfxDeviceClient& c) { c.SetRenderTargets(setup); }, targets},
    };
    for (const Row& row : rows)
    {
        GfxDeviceClient& client = Create(kGfxClientThreaded | kGfxClientNoWorker);
        const std::vector<uint32_t> words = PayloadWordsOf(client, [&] { row.call(client); });
        ExpectWords(words, row.words, row.name);
        // The length is compared again, since a failure inside ExpectWords does not end this loop
        // and the last word is examined only for a payload of the right shape.
        if (row.words[0] == (uint32_t)kWorkerCmd_SetRenderTargets && words.size() == row.words.size())
        {
            // The load action 0x21 sits in the low byte and the store action 0x43 above it; the
            // upper half is padding and is masked off.
            EXPECT_EQ(words.back() & 0xFFFFu, 0x4321u) << "the depth surface's load and store actions";
        }
        ORLIM_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
    // No surface: nothing is written.
    GfxDeviceClient& client = Create(kGfxClientThreaded | kGfxClientNoWorker);
    int command = 0;
    RenderSurfaceHandle none;
    // An empty handle must leave the stream untouched, so the first id found is the marker.
    EXPECT_EQ(PayloadBytesOf(client, [&] { client.DiscardContents(none); }, &command), 0u);
    EXPECT_EQ(command, kWorkerCmd_InsertCustomMarker);
}

namespace
{
// The same calls through the render thread and on the device: each reaches it with what
// was given (surfaces, pose buffers and vertex buffers as the real ones they stand for).
void CallLaidOutCommands(GfxDevice& device)
{
    // The flags are swapped between the two calls, and the second mode is negative, so a mix-up of
    // the shared slot would change the log.
    device.SetFFLighting(true, false, ColorMaterialMode(2));
    device.SetFFLighting(false, true, ColorMaterialMode(-1));
    ChannelAssigns channels;
    channels.Bind(ShaderChannel(0), kVertexCompVertex);
    channels.Bind(ShaderChannel(2), kVertexCompColor);
    device.ImmediateBegin(kPrimitiveQuads, &channels);
    device.ImmediateVertex(1, 2, 3);
    device.ImmediateEnd();
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    device.ImmediateEnd();
    VertexBuffer* mesh = device.CreateVertexBuffer();
    VertexBuffer* skinned = device.CreateVertexBuffer();
    GPUSkinPoseBuffer* pose = device.CreateGPUSkinPoseBuffer();
    VertexStreamSource source;
    source.buffer = mesh;
    source.stride = 28;
    // Between them the two skinning calls pass each pointer once as a real object and once as
    // null.
    device.SkinOnGPU(source, nullptr, pose, skinned, 3, 2, 5u, true);
    device.SkinOnGPU(VertexStreamSource(), mesh, nullptr, nullptr, 1, 1, 0u, false);
    RenderSurfaceHandle color = device.CreateRenderColorSurface(TextureID(1), 16, 8, 1, 0, TextureDimension(2), RenderTextureFormat(0), 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(TextureID(2), 16, 8, 1, TextureDimension(2), DepthBufferFormat(0), 0);
    RenderSurfaceHandle none;
    // Expected to leave no entry; the caller counts the discards to confirm that just the next one
    // gets through.
    device.DiscardContents(none);
    device.DiscardContents(color);
    GfxRenderTargetSetup setup;
    // Two slots with the second left empty, then below one empty slot and no depth, which covers
    // targets without a surface of their own.
    setup.colorCount = 2;
    setup.color[0] = color;
    setup.depth = depth;
    setup.cubemapFace = 3;
    device.SetRenderTargets(setup);
    setup.colorCount = 1;
    setup.color[0] = RenderSurfaceHandle();
    setup.depth = RenderSurfaceHandle();
    device.SetRenderTargets(setup);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    device.DeleteGPUSkinPoseBuffer(pose);
    device.DeleteVertexBuffer(skinned);
    device.DeleteVertexBuffer(mesh);
}
}

// Through the render thread and by the client's own direct call alike.
TEST_F(ThreadedClientTest, SharedSlotOptionalAndRecordCommandsReachTheDeviceAlikeThreadedAndDirect)
{
    // Index 0 is the direct client and 1 the threaded one, matching the loop variable.
    std::vector<std::string> logs[2];
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        GfxDeviceClient& client = Create(threaded != 0 ? static_cast<unsigned>(kGfxClientThreaded) : 0u);
        Drain();
        Real().ClearLog();
        CallLaidOutCommands(client);
        Drain();
        logs[threaded] = CallsAsked(Real());
        // Drain adds this entry, in both modes. It is checked and then removed, as it is not part
        // of the scene.
        EXPECT_EQ(logs[threaded].back(), "FinishRendering()");
        logs[threaded].pop_back();
        ORLIM_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
    // Compared before the details: once the logs are equal, looking into one of them covers both.
    EXPECT_EQ(logs[1], logs[0]);
    const std::vector<std::string> expected = {"SetFFLighting(true, false, 2)", "SetFFLighting(false, true, -1)", "ImmediateBegin(2, ch(5,3))"};
    ASSERT_GE(logs[0].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(logs[0][i], expected[i]);
    size_t discards = 0, skins = 0;
    for (const std::string& call : logs[0])
    {
        // Sixteen is the length of "DiscardContents(".
        discards += call.compare(0, 16, "DiscardContents(") == 0 ? 1 : 0;
        // The log prints "ptr" for any pointer that is not null, so this shows which arguments
        // were set but not to which object. The test of the real objects compares the addresses.
        skins += call == "SkinOnGPU({}, null, null, ptr, 3, 2, 5, true)" || call == "SkinOnGPU({}, ptr, null, null, 1, 1, 0, false)" ? 1 : 0;
    }
    EXPECT_EQ(discards, 1u) << "no call for no surface";
    EXPECT_EQ(skins, 2u);
}

namespace
{
// These three follow a client record to the device's own object. The argument must be a record
// made by the client and not null, and in threaded mode a drain must come first, as the render
// thread does the creating.
RenderSurfaceBase* RealSurfaceOf(RenderSurfaceHandle handle) { return static_cast<ClientDeviceRenderSurface*>(handle.object)->real; }
VertexBuffer* RealBufferOf(VertexBuffer* buffer) { return static_cast<ThreadedVertexBuffer*>(buffer)->real; }
GPUSkinPoseBuffer* RealPoseOf(GPUSkinPoseBuffer* pose) { return static_cast<ThreadedGPUSkinPoseBuffer*>(pose)->real; }

// Holds the numbers its callers pass to SkinOnGPU: stride 28, 3 vertices, 2 bones, mask 5 and the
// last flag. A change to one of those calls has to be made here as well.
void ExpectSkinningOfRealBuffers(const WorkerTestDevice::Skinning& got, VertexBuffer* mesh, VertexBuffer* skin, GPUSkinPoseBuffer* pose,
                                 VertexBuffer* destination, const std::string& what)
{
    EXPECT_EQ(got.source.buffer, RealBufferOf(mesh)) << what;
    EXPECT_EQ(got.source.stride, 28u) << what;
    EXPECT_EQ(got.skin, RealBufferOf(skin)) << what;
    EXPECT_EQ(got.pose, RealPoseOf(pose)) << what;
    EXPECT_EQ(got.destination, RealBufferOf(destination)) << what;
    EXPECT_EQ(got.vertexCount, 3) << what;
    EXPECT_EQ(got.bonesPerVertex, 2) << what;
    EXPECT_EQ(got.channelMask, 5u) << what;
    EXPECT_TRUE(got.last) << what;
}
}

// The device is handed the real objects the client's records stand for, and its own back
// buffer for a target slot or depth without one, through the render thread and directly.
TEST_F(ThreadedClientTest, RecordsReachTheDeviceAsTheirRealObjectsOrItsBackBuffer)
{
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        const std::string mode = threaded != 0 ? "threaded" : "direct";
        GfxDeviceClient& client = Create(threaded != 0 ? static_cast<unsigned>(kGfxClientThreaded) : 0u);
        RenderSurfaceHandle color = client.CreateRenderColorSurface(TextureID(1), 16, 8, 1, 0, TextureDimension(2), RenderTextureFormat(0), 0);
        RenderSurfaceHandle pastCount = client.CreateRenderColorSurface(TextureID(2), 16, 8, 1, 0, TextureDimension(2), RenderTextureFormat(0), 0);
        RenderSurfaceHandle depth = client.CreateRenderDepthSurface(TextureID(3), 16, 8, 1, TextureDimension(2), DepthBufferFormat(0), 0);
        VertexBuffer* mesh = client.CreateVertexBuffer();
        VertexBuffer* skin = client.CreateVertexBuffer();
        VertexBuffer* destination = client.CreateVertexBuffer();
        GPUSkinPoseBuffer* pose = client.CreateGPUSkinPoseBuffer();
        // Slot 0 has a surface, slot 1 is inside the count but empty, and slot 2 has a surface but
        // lies past the count of 2; the three are expected to be treated differently.
        GfxRenderTargetSetup setup;
        setup.colorCount = 2;
        setup.color[0] = color;
        setup.color[2] = pastCount;
        setup.depth = depth;
        client.SetRenderTargets(setup);
        GfxRenderTargetSetup none;
        none.colorCount = 1;
        client.SetRenderTargets(none);
        client.DiscardContents(color);
        VertexStreamSource source;
        source.buffer = mesh;
        source.stride = 28;
        client.SkinOnGPU(source, skin, pose, destination, 3, 2, 5u, true);
        // After this the records hold their real objects and the device's lists are complete.
        Drain();

        WorkerTestDevice& device = Real();
        // Checked for null first: otherwise a record that was never filled in would match a null
        // handed to the device.
        ASSERT_NE(RealSurfaceOf(color), nullptr) << mode;
        ASSERT_NE(RealSurfaceOf(depth), nullptr) << mode;
        ASSERT_NE(RealBufferOf(mesh), nullptr) << mode;
        ASSERT_EQ(device.targets.size(), 2u) << mode;
        EXPECT_EQ(device.targets[0].color[0].object, RealSurfaceOf(color)) << mode;
        EXPECT_EQ(device.targets[0].color[1].object, &device.backColor) << mode << ": a slot without a surface";
        // Still the client's own record: a slot past the count is not translated.
        EXPECT_EQ(device.targets[0].color[2].object, pastCount.object) << mode << ": past the count, as it was given";
        EXPECT_EQ(device.targets[0].depth.object, RealSurfaceOf(depth)) << mode;
        EXPECT_EQ(device.targets[0].colorCount, 2) << mode;
        EXPECT_EQ(device.targets[1].color[0].object, &device.backColor) << mode << ": no colour surface";
        EXPECT_EQ(device.targets[1].depth.object, &device.backDepth) << mode << ": no depth surface";
        EXPECT_EQ(device.discarded, std::vector<RenderSurfaceBase*>{RealSurfaceOf(color)}) << mode;
        ASSERT_EQ(device.skinnings.size(), 1u) << mode;
        ExpectSkinningOfRealBuffers(device.skinnings[0], mesh, skin, pose, destination, mode);

        client.DeleteGPUSkinPoseBuffer(pose);
        client.DeleteVertexBuffer(destination);
        client.DeleteVertexBuffer(skin);
        client.DeleteVertexBuffer(mesh);
        client.DestroyRenderSurface(depth);
        client.DestroyRenderSurface(pastCount);
        client.DestroyRenderSurface(color);
        // The deletes are commands too; they run before the client goes.
        Drain();
        ORLIM_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
}

// Commands of several items placed so that the ring's end falls before each of their items
// in turn: the render thread reads each at the same place the client wrote it.
TEST_F(ThreadedClientTest, CommandsOfSeveralItemsAreReadRightWhereverTheRingEnds)
{
    // A real worker this time, as the question is whether the reader and the writer agree at the
    // ring's end.
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    ThreadedStreamBuffer& ring = *client.GetCommandQueue();
    const uint32_t size = ring.GetBufferSize();
    // Where the next command starts (nothing is written).
    auto offset = [&] { return uint32_t(static_cast<char*>(ring.GetWriteDataPointer(0, 4)) - ring.GetBuffer()); };
    VertexBuffer* filler = client.CreateVertexBuffer();
    VertexBuffer* mesh = client.CreateVertexBuffer();
    VertexBuffer* skin = client.CreateVertexBuffer();
    VertexBuffer* destination = client.CreateVertexBuffer();
    GPUSkinPoseBuffer* pose = client.CreateGPUSkinPoseBuffer();
    // A quarter of the ring, the largest step used to move the write position forward.
    const std::vector<uint8_t> block(size / 4, 0x5A);
    // Fills the ring up to `left` bytes before its end: blocks, then 12-byte and 8-byte
    // commands (past the end and round again when too close already).
    auto fillTo = [&](uint32_t left) {
        for (;;)
        {
            const uint32_t gap = size - offset();
            // Far from the goal, so the distance is covered with buffer updates. The data is cut
            // to leave at least 512 bytes for the update's own payload, and rounding down to a
            // multiple of 4 keeps the position on a word.
            if (gap >= left + 1024)
            {
                const size_t bytes = std::min<size_t>(block.size(), gap - left - 512) & ~size_t(3);
                client.UpdateVertexBuffer(filler, kGfxBufferModeDynamic, kGfxBufferLabelDefault, bytes, block.data(), 0);
                // Lets the render thread start on the block and free its space for the ones that
                // follow.
                client.SubmitCommands();
            }
            else if (gap < left + 16)
                client.InsertCustomMarker(1);
            else
                break;
        }
        // A marker is 8 bytes and a lighting command 12, so one lighting command turns a distance
        // that leaves 4 over into a multiple of 8. For 20 bytes that means 12, then one marker of
        // 8. The loop above left at least 16, so the 12 always fit.
        if ((size - offset() - left) % 8 != 0)
            client.SetFFLighting(false, false, ColorMaterialMode(0));
        while (size - offset() > left)
            client.InsertCustomMarker(1);
    };
    // The skinning command is 16 words, 64 bytes with its id and padding. Steps of 4 from 4 to 64
    // therefore put the ring's end after each of its words in turn.
    for (uint32_t left = 4; left <= 64; left += 4)
    {
        const std::string what = "skinning " + std::to_string(left) + " bytes before the ring's end";
        fillTo(left);
        // Proves that the position is exact; otherwise the case would test a different split than
        // the one it names.
        ASSERT_EQ(size - offset(), left) << what;
        VertexStreamSource source;
        source.buffer = mesh;
        source.stride = 28;
        client.SkinOnGPU(source, skin, pose, destination, 3, 2, 5u, true);
        Drain();
        // One skinning call for each step so far: at 12 bytes it is the third.
        ASSERT_EQ(Real().skinnings.size(), size_t(left / 4)) << what;
        ExpectSkinningOfRealBuffers(Real().skinnings.back(), mesh, skin, pose, destination, what);
    }
    // The lighting command is three words long, so three positions cover it.
    for (uint32_t left = 4; left <= 12; left += 4)
    {
        const std::string what = "lighting " + std::to_string(left) + " bytes before the ring's end";
        fillTo(left);
        ASSERT_EQ(size - offset(), left) << what;
        client.SetFFLighting(false, true, ColorMaterialMode(3));
        Drain();
        const std::vector<std::string> lighting = Real().GetCallsStartingWith({"SetFFLighting"});
        ASSERT_FALSE(lighting.empty()) << what;
        // Looks at the last lighting call because fillTo may issue some itself. Those pass false,
        // false and 0, which differs from the call tested.
        EXPECT_EQ(lighting.back(), "SetFFLighting(false, true, 3)") << what;
    }
    client.DeleteGPUSkinPoseBuffer(pose);
    client.DeleteVertexBuffer(destination);
    client.DeleteVertexBuffer(skin);
    client.DeleteVertexBuffer(mesh);
    client.DeleteVertexBuffer(filler);
    Drain();
}

// A display list keeps the channels given to an immediate begin as its own bytes: each call
// of the list hands the device the channels recorded, whatever the caller changed since.
TEST_F(ThreadedClientTest, ImmediateBeginRecordedIntoAListGivesTheDeviceTheRecordedChannelsAtEachCall)
{
    // One context serves both rounds and is deleted after the loop, once the lists that were
    // called with it are released.
    Techne::ShaderPassContext* context = ORLIM_NEW(Techne::ShaderPassContext, kMemShader)();
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        const std::string mode = threaded != 0 ? "threaded" : "direct";
        GfxDeviceClient& client = Create(threaded != 0 ? static_cast<unsigned>(kGfxClientThreaded) : 0u);
        ChannelAssigns channels;
        channels.Bind(ShaderChannel(0), kVertexCompVertex);
        channels.Bind(ShaderChannel(2), kVertexCompColor);
        // A copy from the moment of recording, since the original is changed before the list is
        // called.
        const ChannelAssigns recorded = channels;
        ASSERT_TRUE(client.BeginRecording()) << mode;
        client.ImmediateBegin(kPrimitiveQuads, &channels);
        client.ImmediateVertex(1, 2, 3);
        client.ImmediateEnd();
        client.ImmediateBegin(kPrimitiveTriangles, nullptr);
        client.ImmediateEnd();
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, *context)) << mode;
        ASSERT_NE(list, nullptr) << mode;
        // Adds a binding after the recording ended. If the list had kept the caller's pointer, the
        // device would now see three bindings in place of two.
        channels.Bind(ShaderChannel(1), kVertexCompNormal);
        Drain();
        // Cleared after the drain, so that what is counted below comes from the two list calls.
        Real().begins.clear();
        list->Call(*context);
        list->Call(*context);
        Drain();
        // Two begins in the list and two calls of it: four entries, with an empty optional where
        // no channels were given.
        const std::vector<std::pair<GfxPrimitiveType, std::optional<ChannelAssigns>>> expected = {
            {kPrimitiveQuads, recorded}, {kPrimitiveTriangles, std::nullopt}, {kPrimitiveQuads, recorded}, {kPrimitiveTriangles, std::nullopt}};
        ASSERT_EQ(Real().begins.size(), expected.size()) << mode;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(Real().begins[i].first, expected[i].first) << mode << ", begin " << i;
            // Must hold before the values are compared, because reading an empty optional is
            // undefined.
            ASSERT_EQ(Real().begins[i].second.has_value(), expected[i].second.has_value()) << mode << ", begin " << i;
            if (expected[i].second)
            {
                EXPECT_TRUE(*Real().begins[i].second == *expected[i].second) << mode << ", begin " << i;
            }
        }
        // Released before the client that recorded it is deleted.
        list->Release();
        ORLIM_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
    ORLIM_DELETE(context, kMemShader);
}

TEST_F(ThreadedClientTest, BatchingGeometryJobAndSharedDataCallsWriteTheirPayloads)
{
    GfxDeviceClient& client = Create(kGfxClientThreaded | kGfxClientNoWorker);
    Matrix4x4f identity;
    identity.SetIdentity();
    VertexBufferData vertices;
    ChannelAssigns channels;
    float sizes[2] = {1, 2};
    const uint16_t indices[3] = {0, 1, 2};
    // Made ahead of the rows, so that the sync rows measure the sync alone.
    const UniqueSmallID fence = client.CreateGeometryJobFence();
    struct Row { const char* name; std::function<void()> call; int command; size_t bytes; };
    // The rows share one client and their order matters: the second sync of the fence expects no
    // command, because the row before it already sent one. The release of null mesh data is still
    // written, 8 bytes of address and 4 of padding.
    const Row rows[] = {
        {"batching start", [&] { client.BeginDynamicBatching(channels, 1, 24, nullptr, 300, 900, kPrimitiveTriangles); }, kWorkerCmd_BeginDynamicBatching, 84},
        {"batched mesh", [&] { client.DynamicBatchMesh(identity, vertices, 0, 3, indices, 3, kNoTransformFlags); }, kWorkerCmd_DynamicBatchMesh, 188},
        {"batched sprite", [&] { client.DynamicBatchSprite(&identity, nullptr, 0, indices, 3, ColorRGBA32(1, 2, 3, 4)); }, kWorkerCmd_DynamicBatchSprite, 100},
        {"two billboard sizes", [&] { client.DynamicBatchBillboards(nullptr, 0, sizes, 2); }, kWorkerCmd_DynamicBatchBillboards, 16},
        {"batching end", [&] { client.EndDynamicBatching(TransformType(0)); }, kWorkerCmd_EndDynamicBatching, 4},
        {"geometry job sync", [&] { client.SyncGeometryJob(fence); }, kWorkerCmd_SyncGeometryJob, 4},
        {"the same sync again", [&] { client.SyncGeometryJob(fence); }, kWorkerCmd_InsertCustomMarker, 0},
        {"geometry frame end", [&] { client.EndGeometryJobFrame(); }, kWorkerCmd_EndGeometryJobFrame, 0},
        {"shared mesh data", [&] { client.ReleaseSharedMeshData(nullptr); }, kWorkerCmd_ReleaseSharedMeshData, 12},
    };
    for (const Row& row : rows)
    {
        int command = 0;
        const size_t bytes = PayloadBytesOf(client, row.call, &command);
        EXPECT_EQ(command, row.command) << row.name;
        EXPECT_EQ(bytes, row.bytes) << row.name;
    }
}

// Pose buffers and GPU skinning reach the device alike through both clients; the records
// stand in for what the device made.
TEST_F(ThreadedClientTest, SkinPoseBuffersAndGPUSkinningLogAlikeThreadedAndDirect)
{
    std::vector<std::string> logs[2];
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        GfxDeviceClient& client = Create(threaded != 0 ? static_cast<unsigned>(kGfxClientThreaded) : 0u);
        Drain();
        Real().ClearLog();
        Matrix4x4f poses[2];
        poses[0].SetIdentity();
        poses[1].SetIdentity();
        // A translation makes the second matrix differ from the first, so two distinct poses are
        // sent.
        poses[1].SetPosition(Vector3f(1, 2, 3));
        GPUSkinPoseBuffer* pose = client.CreateGPUSkinPoseBuffer();
        ASSERT_NE(pose, nullptr);
        client.UpdateSkinPoseBuffer(pose, poses, 2);
        VertexStreamSource source;
        // The source has a stride but no buffer, and skin and destination are null; the pose is
        // the one record that has to be replaced by the device's own.
        source.stride = 12;
        client.SkinOnGPU(source, nullptr, pose, nullptr, 3, 2, 1u, true);
        client.DeleteGPUSkinPoseBuffer(pose);
        Drain();
        logs[threaded] = CallsAsked(Real());
        EXPECT_EQ(logs[threaded].back(), "FinishRendering()");
        logs[threaded].pop_back();
        ORLIM_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
    // Guards the comparison below, which two empty logs would also pass.
    ASSERT_GE(logs[0].size(), 3u);
    EXPECT_EQ(logs[1], logs[0]);
}

// Asks for 17 constant buffers, one more than a call may hold, and expects the whole call to be
// refused.
TEST_F(ThreadedClientTest, MisusedComputeCallsAreRefusedUnwritten)
{
    ExpectLogged provoked1(LogType_Error, "CreateComputeConstantBuffers: at most 16 constant buffers or resources in one call");
    TestLogCapture log;
    GfxDeviceClient& client = Create(kGfxClientThreaded | kGfxClientNoWorker);
    uint32_t sizes[17] = {};
    ConstantBufferHandle handles[17];
    int command = 0;
    size_t bytes = PayloadBytesOf(client, [&] { client.CreateComputeConstantBuffers(17, sizes, handles); }, &command);
    EXPECT_EQ(command, kWorkerCmd_InsertCustomMarker) << "nothing was written before the marker";
    EXPECT_EQ(bytes, 0u);
    // The caller's handles stay empty, so no handle refers to a buffer that was not made.
    EXPECT_FALSE(handles[0].IsValid());
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST_F(ThreadedClientTest, MismatchedTargetSizesAreReportedExceptForTheBackBuffer)
{
    // The error provoked by a 64 by 64 colour surface set with a 32 by 32 depth surface.
    ExpectLogged provoked1(LogType_Error, "Dimensions of color surface does not match dimensions of depth surface");
    TestLogCapture log;
    // A worker frees the surface records the destroys hand it.
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    RenderSurfaceHandle color = client.CreateRenderColorSurface(TextureID(1), 64, 64, 1, 0, TextureDimension(2), RenderTextureFormat(0), 0);
    RenderSurfaceHandle depth = client.CreateRenderDepthSurface(TextureID(2), 32, 32, 1, TextureDimension(2), DepthBufferFormat(0), 0);
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = color;
    setup.depth = depth;
    client.SetRenderTargets(setup);
    // The mismatch is only reported: the targets are still set, and the client remembers them.
    EXPECT_EQ(client.GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(client.GetActiveRenderTargetCount(), 1);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("Dimensions of color surface does not match dimensions of depth surface"), std::string::npos);
    // The same small depth surface, now with the back buffer as colour. The message count must
    // stay at 1.
    setup.color[0] = RenderSurfaceHandle(client.GetBackBufferColorSurface());
    client.SetRenderTargets(setup);
    EXPECT_EQ(log.Messages().size(), 1u);
    client.DestroyRenderSurface(color);
    // Destroying a surface also empties the caller's handle.
    EXPECT_FALSE(color.IsValid());
    client.DestroyRenderSurface(depth);
    Drain();
}

// Follows bytes from the client's staging memory to the real buffer, and checks that a write of
// nothing is not sent.
TEST_F(ThreadedClientTest, BufferWritesReachTheRealBuffer)
{
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    const uint8_t initial[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    VertexBuffer* buffer = client.CreateVertexBuffer();
    client.UpdateVertexBuffer(buffer, kGfxBufferModeDynamic, kGfxBufferLabelDefault, 16, initial, 0);
    // A size of 0 asks for the buffer from the offset to its end, here 16 bytes, as the lines that
    // fill it rely on.
    uint8_t* staging = (uint8_t*)client.BeginWriteVertices(buffer, 0, 0);
    memset(staging, 0xAB, 16);
    client.EndWriteVertices(buffer, 16);
    IndexBuffer* indices = client.CreateIndexBuffer();
    // Null data gives the buffer its size of 8 bytes without contents.
    client.UpdateIndexBuffer(indices, kGfxBufferModeDynamic, kGfxBufferLabelDefault, 8, nullptr, 0);
    client.BeginWriteIndices(indices, 0, 8);
    // Ends the write with 0 bytes used, so there is nothing to send to the device.
    client.EndWriteIndices(indices, 0);
    Drain();
    const uint8_t* real = Real().GetVertexBufferData(1);
    ASSERT_NE(real, nullptr);
    // The first and last bytes were 1 and 16 before, so both ends of the range were overwritten.
    EXPECT_EQ(real[0], 0xAB);
    EXPECT_EQ(real[15], 0xAB);
    EXPECT_TRUE(Real().GetCallsStartingWith({"BeginWriteIndices"}).empty()) << "nothing written, nothing sent";
    client.DeleteVertexBuffer(buffer);
    client.DeleteIndexBuffer(indices);
    Drain();
    // Null after the delete: the real buffer is gone, not just the client's record.
    EXPECT_EQ(Real().GetVertexBufferData(1), nullptr);
}

struct WriteRangeCase
{
    size_t offset;
    size_t size;
    // Says whether the range fits into the 16-byte buffer the test makes.
    bool legal;
};

TEST_F(ThreadedClientTest, WritesOutsideTheBufferAreRefusedWithoutOverflow)
{
    ExpectLogged provoked1(LogType_Error, "Illegal offset/size in BeginWriteVertices()");
    // 8 + 8 ends exactly at 16 and fits; 8 + 16 is 24 and does not; 17 starts past the end. In the
    // last case offset plus size wraps round to 4, which a check by plain addition would accept.
    const WriteRangeCase cases[] = {{0, 16, true}, {8, 8, true}, {8, 16, false}, {17, 1, false}, {SIZE_MAX - 3, 8, false}};
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    VertexBuffer* buffer = client.CreateVertexBuffer();
    client.UpdateVertexBuffer(buffer, kGfxBufferModeDynamic, kGfxBufferLabelDefault, 16, nullptr, 0);
    for (const WriteRangeCase& c : cases)
    {
        // A new capture for each case, so a message from an earlier one is not counted again.
        TestLogCapture log;
        Drain();
        Real().ClearLog();
        void* staging = client.BeginWriteVertices(buffer, c.offset, c.size);
        // The memory is written even in the refused cases: the client must still hand out enough
        // of it for a caller that does not check, and then drop it.
        memset(staging, 0x5A, c.size);
        client.EndWriteVertices(buffer, c.size);
        Drain();
        EXPECT_EQ(Real().GetCallsStartingWith({"EndWriteVertices"}).size(), c.legal ? 1u : 0u) << c.offset << "+" << c.size;
        bool refused = false;
        for (const std::string& message : log.Messages())
            refused = refused || message.find("Illegal offset/size in BeginWriteVertices()") != std::string::npos;
        EXPECT_EQ(refused, !c.legal) << c.offset << "+" << c.size;
    }
    client.DeleteVertexBuffer(buffer);
}

// Goes through a good chunk, an indexed chunk left without indices, and an empty one, and counts
// what reaches the device.
TEST_F(ThreadedClientTest, DynamicChunksAreSentOnlyWhenValid)
{
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    ThreadedDynamicVBO vbo(client);
    ChannelAssigns channels;
    void* vertices = nullptr;
    void* indices = nullptr;
    // Three vertices of 12 bytes and three 16-bit indices: the 36 and 6 bytes filled below.
    ASSERT_TRUE(vbo.GetChunk(12, 3, 3, kPrimitiveTriangles, &vertices, &indices));
    memset(vertices, 1, 36);
    memset(indices, 0, 6);
    vbo.ReleaseChunk(3, 3);
    vbo.DrawChunk(channels, nullptr);
    // Drawing again reuses the chunk already sent, which gives two draws for one release.
    vbo.DrawChunk(channels, nullptr);
    // An indexed chunk that delivers no indices, then an empty one.
    vbo.GetChunk(12, 3, 3, kPrimitiveTriangles, &vertices, &indices);
    // Room for three indices was asked for but none are delivered, so the chunk is invalid and the
    // draw that follows is skipped.
    vbo.ReleaseChunk(3, 0);
    vbo.DrawChunk(channels, nullptr);
    EXPECT_FALSE(vbo.IsLastChunkValid());
    vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &vertices, &indices);
    EXPECT_EQ(vbo.GetIndexStagingCount(), 0u) << "the released index staging is empty again";
    vbo.ReleaseChunk(0, 0);
    vbo.DrawChunk(channels, nullptr);
    Drain();
    // Only the first of the three chunks was sent.
    EXPECT_EQ(Real().GetCallsStartingWith({"DynamicVBO::ReleaseChunk"}).size(), 1u);
    EXPECT_EQ(Real().GetCallsStartingWith({"DynamicVBO::DrawChunk"}).size(), 2u);
}

// The device refuses the chunk after its bytes are already in the stream; the reader has to step
// over them.
TEST_F(ThreadedClientTest, FailedChunkConsumesItsBytes)
{
    s_FailChunks = true;
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    ThreadedDynamicVBO vbo(client);
    void* vertices = nullptr;
    void* indices = nullptr;
    vbo.GetChunk(16, 1000, 300, kPrimitiveTriangles, &vertices, &indices);
    // 1000 vertices of 16 bytes. So much data makes a reader that does not skip it lose its place
    // for certain.
    memset(vertices, 7, 16000);
    vbo.ReleaseChunk(1000, 300);
    client.InsertCustomMarker(5);
    Drain();
    // Getting exactly this marker shows that the reader landed on the next command after the
    // refused chunk.
    EXPECT_EQ(Real().GetCallsStartingWith({"InsertCustomMarker"}), std::vector<std::string>{"InsertCustomMarker(5)"});
    // No chunk was handed out, so there was none to release.
    EXPECT_EQ(static_cast<FailingChunkVBO&>(Real().GetDynamicVBO()).releases, 0);
}

// The same calls made on the device itself and through the render thread.
void DrawTestScene(GfxDevice& device)
{
    device.BeginFrame();
    device.SetViewport(RectT<int>(0, 0, 64, 48));
    device.Clear(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // Moves the matrices away from the identity, so the log shows whether the values were carried
    // over.
    matrix.m_Data[12] = 2.5f;
    device.SetWorldMatrix(matrix);
    device.SetProjectionMatrix(matrix);
    device.SetWireframe(true);
    device.SetScissorRect(RectT<int>(1, 2, 3, 4));
    device.DisableScissor();
    const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    VertexBuffer* vb = device.CreateVertexBuffer();
    // Nine floats, 36 bytes: three vertices at the stride of 12 given to the stream below.
    device.UpdateVertexBuffer(vb, kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(vertices), vertices, 0);
    IndexBuffer* ib = device.CreateIndexBuffer();
    const uint16_t indices[3] = {0, 1, 2};
    device.UpdateIndexBuffer(ib, kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(indices), indices, 0);
    VertexChannelsInfo layout;
    layout.channels[0].dimension = 3;
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    VertexStreamSource stream;
    stream.buffer = vb;
    stream.stride = 12;
    // Zeroed: the call and its arguments are what the logs compare, not the geometry.
    DrawBuffersRange range = {};
    ChannelAssigns channels;
    device.DrawBuffers(ib, &stream, 1, &range, 1, declaration, channels);
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    device.ImmediateColor(1, 0, 0, 1);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateColor(0, 1, 0, 1);
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateColor(0, 0, 1, 1);
    device.ImmediateVertex(0, 1, 0);
    device.ImmediateEnd();
    // Four bytes a pixel for 2 by 2. Just the first pixel is given, and the language sets the
    // remaining twelve bytes to 0.
    const uint8_t pixels[16] = {255, 0, 0, 255};
    device.UploadTexture2D(TextureID(40), TextureDimension(2), pixels, sizeof(pixels), 2, 2, TextureFormat(4), 1, 0, TextureUsageMode(0),
                           TextureColorSpace(0));
    device.SetTextureName(TextureID(40), "checker");
    device.SetVertexBufferName(vb, "triangle");
    device.SetIndexBufferName(ib, "triangle indices");
    RenderSurfaceHandle surface = device.CreateRenderColorSurface(TextureID(41), 8, 8, 1, 0, TextureDimension(2), RenderTextureFormat(0), 0);
    device.SetRenderSurfaceName(surface.object, "target");
    device.DestroyRenderSurface(surface);
    device.DeleteTexture(TextureID(40));
    device.DrawNullGeometry(kPrimitiveLines, 2, 1);
    device.DeleteVertexBuffer(vb);
    device.DeleteIndexBuffer(ib);
    device.EndFrame();
    device.PresentFrame();
}

TEST_F(ThreadedClientTest, ThreadedCallsLogLikeDirectCalls)
{
    std::vector<std::string> expected = DirectCalls(&DrawTestScene);
    // Makes sure the scene was really logged, since a comparison of nearly empty lists would prove
    // little.
    ASSERT_GE(expected.size(), 30u);
    std::vector<std::string> threaded = ThreadedCalls(&DrawTestScene);
    ASSERT_FALSE(threaded.empty());
    // Removes the drain's FinishRendering, which the direct run does not have.
    threaded.pop_back();
    // The client also asks the device's projection adjustment from the main thread, at a
    // place in the log the render thread's timing decides: the comparison leaves it out.
    auto withoutAdjustment = [](std::vector<std::string> calls) {
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string& call) { return call.rfind("CalculateDeviceProjectionMatrix", 0) == 0; }),
                    calls.end());
        return calls;
    };
    EXPECT_EQ(withoutAdjustment(threaded), withoutAdjustment(expected));
}
}

namespace
{
// Calls the render thread runs as one device call each, with values that show a swapped,
// dropped or narrowed argument: flags on and off, enums, records and surfaces with and
// without their real object, sizes past 32 bits.
void MakePlainCalls(GfxDevice& device)
{
    device.SetBackfaceMode(true);
    device.SetBackfaceMode(false);
    device.SetUserBackfaceMode(true);
    device.SetInvertProjectionMatrix(true);
    device.SetSRGBWrite(true);
    device.SetForceCullMode(CullMode(2));
    device.SetMaxBufferedFrames(3);
    GfxStencilState stencil;
    // The state is passed once as the record the device gave out and once as null, with different
    // reference values, so a record that is not translated shows.
    const DeviceStencilState* stencilState = device.CreateStencilState(stencil);
    device.SetStencilState(stencilState, 7);
    device.SetStencilState(nullptr, 9);
    device.SetLODFade(0.25f);
    device.SetFFLightmapScaleOffset(Vector4f(1, 2, 3, 4));
    device.SetAmbient(ColorRGBAf(0.5f, 0.25f, 0.125f, 1));
    GfxVertexLight light = {};
    light.range = 6;
    device.SetLight(2, light);
    device.DisableLights(1);
    device.SetConstantBufferInfo(11, 64);
    device.SetGlobalDepthBias(1.5f, -2);
    RenderSurfaceHandle color = device.CreateRenderColorSurface(TextureID(3), 16, 8, 1, 0, TextureDimension(2), RenderTextureFormat(0), 0);
    device.SetSurfaceFlags(color, 5, 2);
    // The second surface is left empty here and in the next call, while the first is a real one.
    device.ResolveColorSurface(color, RenderSurfaceHandle());
    device.GrabIntoRenderTexture(color, RenderSurfaceHandle(), 1, 2, 3, 4);
    device.DestroyRenderSurface(color);
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    device.ImmediateNormal(0, 0, 1);
    device.ImmediateTexCoordAll(0.5f, 0.75f, 0);
    device.ImmediateTexCoord(2, 0.125f, 0.25f, 1);
    device.ImmediateVertex(1, 2, 3);
    device.ImmediateEnd();
    const ComputeBufferID buffer(41), other(42);
    // 5 << 32 has nothing in its low 32 bits, so a size narrowed on the way would arrive as 0.
    device.CreateComputeBuffer(buffer, size_t(5) << 32, 48, 3);
    device.CopyComputeBufferCount(buffer, other, 12);
    device.SetRandomWriteTargetBuffer(1, buffer);
    device.SetRandomWriteTargetTexture(2, TextureID(8));
    device.ClearRandomWriteTargets();
    device.DrawNullGeometry(kPrimitiveLines, 6, 2);
    device.DrawNullGeometryIndirect(kPrimitiveTriangles, buffer, 16);
    device.DestroyComputeBuffer(buffer);
    device.AddStaticBatchStats(10, 20, 30);
    // A negative count beside positive ones shows whether the sign survives the stream.
    device.AddBatchingStats(-1, 2, 3);
    device.SetStereoTarget(StereoscopicEye(1));
    device.BeginFrameVR(4);
    device.EndEyeVR(1);
    device.EndFrameVR(4);
    device.UnregisterNativeTexture(TextureID(9));
    device.InsertCustomMarker(77);
}
}

TEST_F(ThreadedClientTest, PlainCallsReachTheDeviceWithTheArgumentsAsked)
{
    const std::vector<std::string> asked = DirectCalls(&MakePlainCalls);
    ASSERT_GE(asked.size(), 40u);
    std::vector<std::string> threaded = ThreadedCalls(&MakePlainCalls);
    ASSERT_FALSE(threaded.empty());
    threaded.pop_back();
    // Runs to the end of the longer list and puts an empty string where one is missing, so a lost
    // or an extra call is reported with its position.
    for (size_t i = 0; i < asked.size() || i < threaded.size(); ++i)
        EXPECT_EQ(i < threaded.size() ? threaded[i] : "", i < asked.size() ? asked[i] : "") << "call " << i;
}

namespace
{
// Calls that carry data or a name beside their values: tiles given and absent (an absent
// tile keeps the size asked, as a direct device is given it), a program's name, compute
// resources.
void MakeDataCalls(GfxDevice& device)
{
    // Twelve characters without a terminator, so the size passed is the one thing that tells where
    // the tile ends.
    const uint8_t tile[12] = {'t', 'i', 'l', 'e', ' ', 'b', 'y', 't', 'e', 's', '!', '?'};
    device.UploadSparseTextureTile(TextureID(4), 1, 2, 0, tile, 12, 4);
    // No data but a size of 64: the size must reach the device although no bytes follow. The next
    // call has neither data nor size.
    device.UploadSparseTextureTile(TextureID(4), 3, 0, 1, nullptr, 64, 16);
    device.UploadSparseTextureTile(TextureID(5), 0, 7, 2, nullptr, 0, 8);
    alignas(16) static uint8_t programStorage[64];
    GpuProgram* program = reinterpret_cast<GpuProgram*>(programStorage);
    device.SetGpuProgramName(program, "lit opaque");
    const TextureID textures[2] = {TextureID(6), TextureID(7)};
    const TextureDimension dims[2] = {TextureDimension(2), TextureDimension(3)};
    const int binds[2] = {1, 4};
    const uint32_t samplers[1] = {9};
    const ComputeBufferID buffers[1] = {ComputeBufferID(3)};
    const int counters[1] = {-1};
    const uint32_t units[1] = {2};
    // Two textures but one sampler, one input and one output, so the groups have different
    // lengths. The bind point array serves textures and buffers alike.
    device.UpdateComputeResources(2, textures, dims, binds, 1, samplers, 1, buffers, binds, counters, 1, buffers, textures, dims, units, counters);
}
}

namespace
{
// Compute bindings of no, one and several slots, a constant buffer slot without a buffer
// among them; the device logs every slot's values.
void MakeComputeBindingCalls(GfxDevice& device)
{
    const uint32_t sizes[3] = {16, 32, 64};
    // Four handles, of which three are created; the last stays empty and is logged as -1.
    ConstantBufferHandle cbs[4];
    device.CreateComputeConstantBuffers(3, sizes, cbs);
    const uint8_t data[6] = {'c', 'o', 'n', 's', 't', 's'};
    const uint32_t cbSizes[4] = {16, 32, 64, 8}, cbOffsets[4] = {0, 16, 48, 4};
    const int cbBinds[4] = {2, 0, -1, 7};
    // A count of zero must not reach the device, even though the mask and the data are set.
    device.UpdateComputeConstantBuffers(0, cbs, 1, 6, data, cbSizes, cbOffsets, cbBinds);
    // Starts at the second handle while the value arrays start at their first entry, so the device
    // should see buffer 1 with size 16, offset 0 and bind point 2, and three of the six data
    // bytes.
    device.UpdateComputeConstantBuffers(1, cbs + 1, 1, 3, data, cbSizes, cbOffsets, cbBinds);
    // 13 is binary 1101: slots 0, 2 and 3 are dirty, slot 3 being the one without a buffer.
    device.UpdateComputeConstantBuffers(4, cbs, 13, 6, data, cbSizes, cbOffsets, cbBinds);
    const TextureID textures[3] = {TextureID(6), TextureID(7), TextureID(-8)};
    const TextureDimension dims[3] = {TextureDimension(2), TextureDimension(3), TextureDimension(4)};
    const int binds[3] = {1, 4, 0};
    const uint32_t samplers[3] = {9, 0, 12};
    const ComputeBufferID buffers[3] = {ComputeBufferID(3), ComputeBufferID(0), ComputeBufferID(5)};
    const int counters[3] = {-1, 2, 6};
    const uint32_t units[3] = {2, 1, 0};
    device.UpdateComputeResources(0, textures, dims, binds, 0, samplers, 0, buffers, binds, counters, 0, buffers, textures, dims, units, counters);
    device.UpdateComputeResources(1, textures, dims, binds, 1, samplers, 1, buffers, binds, counters, 1, buffers, textures, dims, units, counters);
    // The bind points and counters of the inputs are exchanged compared with the call before, and
    // the outputs start one element further on, so values taken from the wrong array or slot
    // change the line.
    device.UpdateComputeResources(3, textures, dims, binds, 2, samplers, 3, buffers, counters, binds, 2, buffers + 1, textures + 1, dims, units,
                                  counters);
    device.DestroyComputeConstantBuffers(3, cbs);
}
}

TEST_F(ThreadedClientTest, ComputeBindingsReachTheDeviceSlotBySlotThreadedAndDirect)
{
    // Five lines for six calls, because the constant buffer update with no slots is dropped, while
    // the resource call with empty groups does arrive.
    const std::vector<std::string> expected = {
        "cb 1 mask 1 data con: [1 16 0 2]",
        "cb 4 mask 13 data consts: [0 16 0 2] [1 32 16 0] [2 64 48 -1] [-1 8 4 7]",
        "resources textures samplers in out",
        "resources textures [ 6 2 1] samplers 9 in [ 3 1 -1] out [ 3 6 2 2 -1]",
        "resources textures [ 6 2 1] [ 7 3 4] [ -8 4 0] samplers 9 0 in [ 3 -1 1] [ 0 2 4] [ 5 6 0] out [ 0 7 2 2 -1] [ 5 -8 3 1 2]",
    };
    for (unsigned flags : {unsigned(kGfxClientThreaded), 0u})
    {
        GfxDeviceClient& client = Create(flags);
        MakeComputeBindingCalls(client);
        {
            // More slots than one call holds: refused whole, with the operation named.
            ExpectLogged refused(LogType_Error, "UpdateComputeResources: at most 16 constant buffers or resources in one call", 1);
            // Seventeen samplers are one more than allowed. A refused call leaves no line in the
            // device's list, which is why the expected lines need no change.
            const uint32_t samplers[17] = {};
            client.UpdateComputeResources(0, nullptr, nullptr, nullptr, 17, samplers, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
        }
        {
            ExpectLogged refused(LogType_Error, "UpdateComputeConstantBuffers: at most 16 constant buffers or resources in one call", 1);
            ConstantBufferHandle many[17];
            const uint32_t values[17] = {};
            const int binds[17] = {};
            client.UpdateComputeConstantBuffers(17, many, 1, 4, (const uint8_t*)"data", values, values, binds);
        }
        Drain();
        EXPECT_EQ(Real().computeCalls, expected) << (flags != 0 ? "threaded" : "direct");
        ORLIM_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
}

TEST_F(ThreadedClientTest, ConstantBufferUpdatesRecordedIntoAListGiveTheDeviceTheRecordedValuesAtEachCall)
{
    Techne::ShaderPassContext* context = ORLIM_NEW(Techne::ShaderPassContext, kMemShader)();
    for (unsigned flags : {unsigned(kGfxClientThreaded), 0u})
    {
        const std::string mode = flags != 0 ? "threaded" : "direct";
        GfxDeviceClient& client = Create(flags);
        const uint32_t sizes[2] = {16, 32};
        // Two are created and the third stays empty, so the list has to keep an empty slot too.
        ConstantBufferHandle cbs[3];
        client.CreateComputeConstantBuffers(2, sizes, cbs);
        // Keeps the original handles for the destroy at the end, because the caller's array is
        // changed on purpose after the recording.
        ConstantBufferHandle made[2] = {cbs[0], cbs[1]};
        uint8_t data[6] = {'b', 'e', 'f', 'o', 'r', 'e'};
        uint32_t cbSizes[3] = {16, 32, 8}, cbOffsets[3] = {0, 16, 48};
        int cbBinds[3] = {3, 1, 6};
        ASSERT_TRUE(client.BeginRecording()) << mode;
        client.UpdateComputeConstantBuffers(3, cbs, 5, 6, data, cbSizes, cbOffsets, cbBinds);
        // An update of nothing, recorded between two real ones; neither call of the list may
        // produce a line for it.
        client.UpdateComputeConstantBuffers(0, cbs, 1, 6, data, cbSizes, cbOffsets, cbBinds);
        client.UpdateComputeConstantBuffers(1, cbs + 1, 2, 3, data, cbSizes, cbOffsets, cbBinds);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, *context)) << mode;
        ASSERT_NE(list, nullptr) << mode;
        // The caller's arrays change after the recording: the list keeps what it was given.
        memcpy(data, "after!", 6);
        cbSizes[0] = cbSizes[1] = 99;
        cbOffsets[0] = cbOffsets[1] = 77;
        cbBinds[0] = cbBinds[1] = -5;
        // The first handle now names the second buffer. The list must go on using the first.
        cbs[0] = cbs[1];
        Drain();
        // Leaves the lines of the two list calls alone to be compared.
        Real().computeCalls.clear();
        list->Call(*context);
        list->Call(*context);
        Drain();
        // Mask 5 covers slots 0 and 2, and the empty third slot is logged as -1. The values are
        // the ones from before the caller's changes.
        const std::string three = "cb 3 mask 5 data before: [0 16 0 3] [1 32 16 1] [-1 8 48 6]";
        const std::string one = "cb 1 mask 2 data bef: [1 16 0 3]";
        EXPECT_EQ(Real().computeCalls, (std::vector<std::string>{three, one, three, one})) << mode;
        list->Release();
        client.DestroyComputeConstantBuffers(2, made);
        Drain();
        ORLIM_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
    ORLIM_DELETE(context, kMemShader);
}

TEST_F(ThreadedClientTest, AnOverLongConstantBufferCountInTheStreamReachesTheDeviceClampedAndInStep)
{
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    const uint32_t sizes[2] = {16, 32};
    ConstantBufferHandle cbs[2];
    client.CreateComputeConstantBuffers(2, sizes, cbs);
    // The two buffers have to exist on the device before their records are written into the stream
    // by hand.
    Drain();
    Real().computeCalls.clear();
    // Twenty slots, as no client writes them: the render thread reads all twenty and gives
    // the device the sixteen it holds.
    ThreadedStreamBuffer& queue = *client.GetCommandQueue();
    // Written in the order the client uses: id, slot count, dirty mask, the slots, then the data's
    // size and the streamed data.
    queue.WriteValueType<int32_t>(kWorkerCmd_UpdateComputeConstantBuffers);
    queue.WriteValueType<uint32_t>(20);
    queue.WriteValueType<uint32_t>(9);
    for (uint32_t i = 0; i < 20; ++i)
    {
        // The first two slots hold real records and the others null. Sizes, offsets and bind
        // points rise with the slot number, so the log shows which slots the device was given.
        queue.WriteValueType<void*>(i < 2 ? cbs[i].object : nullptr);
        queue.WriteValueType<uint32_t>(100 + i);
        queue.WriteValueType<uint32_t>(200 + i);
        queue.WriteValueType<int32_t>(int32_t(i) - 1);
    }
    const uint8_t data[4] = {'d', 'a', 't', 'a'};
    queue.WriteValueType<uint64_t>(4);
    queue.WriteStreamingData(data, 4, 4, kGfxStreamChunkSize);
    client.SubmitCommands();
    // What follows is read in step.
    const uint32_t oneSize[1] = {8}, oneOffset[1] = {4};
    const int oneBind[1] = {2};
    // An ordinary update from the client. If the reader had left the four surplus slots in the
    // stream, it would take their words for this command.
    client.UpdateComputeConstantBuffers(1, cbs + 1, 3, 2, data, oneSize, oneOffset, oneBind);
    Drain();
    std::string clamped = "cb 16 mask 9 data data:";
    // The expected slots are 0 to 15: indices 0 and 1, then -1, with sizes from 100, offsets from
    // 200 and bind points from -1 up to 14.
    for (uint32_t i = 0; i < 16; ++i)
        clamped += " [" + std::to_string(i < 2 ? int(i) : -1) + " " + std::to_string(100 + i) + " " + std::to_string(200 + i) + " " +
                   std::to_string(int(i) - 1) + "]";
    EXPECT_EQ(Real().computeCalls, (std::vector<std::string>{clamped, "cb 1 mask 3 data da: [1 8 4 2]"}));
    EXPECT_FALSE(client.GetWorker()->IsStopped());
    client.DestroyComputeConstantBuffers(2, cbs);
    Drain();
}

TEST_F(ThreadedClientTest, AConstantBufferTheDeviceReplacesOnUpdateIsTheOneTheNextUpdateAndTheDestroyReach)
{
    // Chooses the device that replaces a buffer at each dirty update; it has to be set before the
    // client is created.
    s_Stalling = true;
    Techne::ShaderPassContext* context = ORLIM_NEW(Techne::ShaderPassContext, kMemShader)();
    for (unsigned flags : {unsigned(kGfxClientThreaded), 0u})
    {
        const std::string mode = flags != 0 ? "threaded" : "direct";
        GfxDeviceClient& client = Create(flags);
        const uint32_t sizes[2] = {16, 32};
        ConstantBufferHandle cbs[2];
        client.CreateComputeConstantBuffers(2, sizes, cbs);
        const uint8_t data[4] = {'d', 'a', 't', 'a'};
        const uint32_t cbSizes[2] = {2, 2}, cbOffsets[2] = {0, 2};
        const int cbBinds[2] = {0, 1};
        // Both dirty: the device swaps 0 and 1 for 2 and 3; then the first alone: 2 for 4.
        client.UpdateComputeConstantBuffers(2, cbs, 3, 4, data, cbSizes, cbOffsets, cbBinds);
        client.UpdateComputeConstantBuffers(2, cbs, 1, 4, data, cbSizes, cbOffsets, cbBinds);
        // A list runs with the buffer the device holds at each call: when it is made 4 for 5,
        // then called 5 for 6 and 6 for 7.
        ASSERT_TRUE(client.BeginRecording()) << mode;
        // This update runs while it is recorded and again at each call of the list, three times in
        // all.
        client.UpdateComputeConstantBuffers(1, cbs, 1, 4, data, cbSizes, cbOffsets, cbBinds);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, *context)) << mode;
        ASSERT_NE(list, nullptr) << mode;
        list->Call(*context);
        list->Call(*context);
        list->Release();
        // A mask of 0 replaces nothing, so this line just shows which buffers the client now
        // holds: 7 and 3.
        client.UpdateComputeConstantBuffers(2, cbs, 0, 4, data, cbSizes, cbOffsets, cbBinds);
        client.DestroyComputeConstantBuffers(2, cbs);
        Drain();
        StallingConstantBufferDevice& device = static_cast<StallingConstantBufferDevice&>(Real());
        // Within a line the first number of each slot is the buffer used. Slot 0 goes through 0,
        // 2, 4, 5, 6 and 7, while slot 1 changes once, from 1 to 3, when its bit was set. Index 7
        // is the last the device can give out before it would start again at 0.
        EXPECT_EQ(device.computeCalls, (std::vector<std::string>{
                                           "cb 2 mask 3 data data: [0 2 0 0] [1 2 2 1]",
                                           "cb 2 mask 1 data data: [2 2 0 0] [3 2 2 1]",
                                           "cb 1 mask 1 data data: [4 2 0 0]",
                                           "cb 1 mask 1 data data: [5 2 0 0]",
                                           "cb 1 mask 1 data data: [6 2 0 0]",
                                           "cb 2 mask 0 data data: [7 2 0 0] [3 2 2 1]",
                                           "destroy 7 3",
                                       }))
            << mode;
        // Both the updates and the destroy used the replacement, so the handles written by the
        // device found their way back to the client.
        EXPECT_EQ(device.releasedUses, 0) << mode;
        ORLIM_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
    ORLIM_DELETE(context, kMemShader);
}

TEST_F(ThreadedClientTest, DataCallsReachTheDeviceWithTheArgumentsAndBytesAsked)
{
    // The list is static and shared by the devices of the whole program, so it is emptied before
    // each of the two runs.
    WorkerTestDevice::s_TileBytes.clear();
    const std::vector<std::string> asked = DirectCalls(&MakeDataCalls);
    // Copied while it holds the direct run's tiles, before it is cleared for the threaded one.
    const std::vector<std::string> tilesAsked = WorkerTestDevice::s_TileBytes;
    ASSERT_GE(asked.size(), 5u);
    // The second tile had a size of 64 and the third a size of 0, and both had no data, so both
    // read "-".
    EXPECT_EQ(tilesAsked, (std::vector<std::string>{"tile bytes!?", "-", "-"}));
    WorkerTestDevice::s_TileBytes.clear();
    std::vector<std::string> threaded = ThreadedCalls(&MakeDataCalls);
    ASSERT_FALSE(threaded.empty());
    threaded.pop_back();
    for (size_t i = 0; i < asked.size() || i < threaded.size(); ++i)
        EXPECT_EQ(i < threaded.size() ? threaded[i] : "", i < asked.size() ? asked[i] : "") << "call " << i;
    // Can be read here because ThreadedCalls ended with a drain. The bytes are compared apart from
    // the calls, as the log entries alone need not show them.
    EXPECT_EQ(WorkerTestDevice::s_TileBytes, tilesAsked);
}
