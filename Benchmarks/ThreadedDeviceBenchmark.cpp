// The threaded device's command stream: a 64 MiB texture upload passed through the 8 MiB
// ring to the render thread, in MB/s next to a memcpy of the same block (the anchor);
// and the main thread's time for a frame of 10^4 small draws made on the device itself
// and through the threaded client: over the recording device with its log off, and over
// the legacy GL device on the headless context (Mesa's software rasteriser).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/GLDeviceFrames.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/GfxDeviceRecording.h"

namespace
{
    const size_t kUploadBytes = 64u << 20;
    const int kDraws = 10000;

    // The recording device with its log off, counting what reaches it: the draws, and the
    // upload's bytes with the block's value at both ends.
    class CountingDevice : public GfxDeviceRecording
    {
    public:
        void DrawBuffers(IndexBuffer* indexBuf, const VertexStreamSource* vertexStreams, int vertexStreamCount, const DrawBuffersRange* drawRanges,
                         int drawRangeCount, VertexDeclaration* vertexDecl, const ChannelAssigns& channels) override
        {
            GfxDeviceRecording::DrawBuffers(indexBuf, vertexStreams, vertexStreamCount, drawRanges, drawRangeCount, vertexDecl, channels);
            ++draws;
        }
        void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width, int height,
                             TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace) override
        {
            GfxDeviceRecording::UploadTexture2D(texture, dimension, srcData, srcSize, width, height, format, mipCount, uploadFlags, usageMode,
                                                colorSpace);
            if (srcSize > 0 && srcData[0] == 0x3C && srcData[srcSize - 1] == 0x3C)
                uploaded += size_t(srcSize);
        }
        int draws = 0;
        size_t uploaded = 0;
    };
    // Only behind the threaded client, where the counting runs on the render thread, out of the main thread's figure.
    bool s_Counting = false;

    GfxDevice* CreateSilentRecordingDevice()
    {
        GfxDeviceRecording* device = s_Counting ? ORLIM_NEW(CountingDevice, kMemGfxDevice)() : ORLIM_NEW(GfxDeviceRecording, kMemGfxDevice)();
        device->SetLogging(false);
        return device;
    }

    double SecondsBetween(BenchmarkClock::time_point start, BenchmarkClock::time_point end)
    {
        return std::chrono::duration<double>(end - start).count();
    }

    double TimeDrawFrame(GfxDevice& device)
    {
        VertexBuffer* buffer = device.CreateVertexBuffer();
        VertexStreamSource stream;
        stream.buffer = buffer;
        stream.stride = 32;
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        device.BeginFrame();
        for (int i = 0; i < kDraws; ++i)
        {
            range.firstVertex = static_cast<uint32_t>(i & 1023);
            device.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, channels);
        }
        device.EndFrame();
        BenchmarkClock::time_point end = BenchmarkClock::now();
        device.DeleteVertexBuffer(buffer);
        device.FinishRendering();
        return SecondsBetween(start, end);
    }

    // The same frame on a GL device: 10^4 draws of one small quad, main-thread time only
    // (the device is finished after the clock stops).
    double TimeGLDrawFrame(GfxDevice& device, VertexBuffer* vertices, IndexBuffer* indices, VertexDeclaration* declaration)
    {
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = 12;
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        device.BeginFrame();
        device.Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        for (int i = 0; i < kDraws; ++i)
            device.DrawBuffers(indices, &stream, 1, &range, 1, declaration, channels);
        device.EndFrame();
        BenchmarkClock::time_point end = BenchmarkClock::now();
        device.FinishRendering();
        return SecondsBetween(start, end);
    }

    struct GLFrameFigures { double direct; double threaded; };

    // Both devices draw into a window context of their own; the threaded one makes it
    // while the main thread holds the device, then hands it to the render thread.
    double TimeGLDevice(GfxDevice& device, GfxDeviceClient* client)
    {
        const int kSize = 64;
        if (client != nullptr)
            client->AcquireThreadOwnership();
        platform::PlatformWindow* window = platform::CreatePlatformWindow("", 0, 0, kSize, kSize, platform::WindowStyle(), false);
        AttachLegacyWindowContext(device, window, kSize, kSize);
        if (client != nullptr)
            client->ReleaseThreadOwnership();
        const float quad[4][3] = { { -0.01f, -0.01f, 0 }, { 0.01f, -0.01f, 0 }, { 0.01f, 0.01f, 0 }, { -0.01f, 0.01f, 0 } };
        const uint16_t order[6] = { 0, 1, 2, 0, 2, 3 };
        VertexBuffer* vertices = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(vertices, kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(quad), quad, 0);
        IndexBuffer* indices = device.CreateIndexBuffer();
        device.UpdateIndexBuffer(indices, kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(order), order, 0);
        VertexChannelsInfo layout = {};
        layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
        VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
        device.SetFFColor(ColorRGBAf(0, 1, 0, 1));
        TimeGLDrawFrame(device, vertices, indices, declaration);
        double best = 1e9;
        for (int round = 0; round < 3; ++round)
        {
            const double seconds = TimeGLDrawFrame(device, vertices, indices, declaration);
            best = seconds < best ? seconds : best;
        }
        device.DeleteVertexBuffer(vertices);
        device.DeleteIndexBuffer(indices);
        device.FinishRendering();
        if (client != nullptr)
            client->AcquireThreadOwnership();
        DestroyMainContextGL();
        platform::DestroyPlatformWindow(window);
        return best;
    }

    GLFrameFigures TimeGLFrames()
    {
        GLFrameFigures figures = { 0, 0 };
        SetGLDeviceFactories(&CreateGLGfxDevice, nullptr);
        GfxDevice* direct = CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientDirect);
        if (direct == nullptr)
            return figures;
        SetGfxDevice(direct);
        figures.direct = TimeGLDevice(*direct, nullptr);
        SetGfxDevice(nullptr);
        ORLIM_DELETE(direct, kMemGfxDevice);
        CleanupMasterContext();

        GfxDeviceClient* client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientThreaded));
        if (client == nullptr)
            return figures;
        SetGfxDevice(client);
        figures.threaded = TimeGLDevice(*client, client);
        SetGfxDevice(nullptr);
        ORLIM_DELETE(client, kMemGfxDevice);
        CleanupMasterContext();
        return figures;
    }
}

int main()
{
    RuntimeInitialize();
    SetGLDeviceFactories(&CreateSilentRecordingDevice, nullptr);
    std::vector<uint8_t> block(kUploadBytes, 0x3C);
    std::vector<uint8_t> copy(kUploadBytes);

    // Anchor: one memcpy of the block, best of three.
    double anchorSeconds = 1e9;
    for (int round = 0; round < 3; ++round)
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        memcpy(copy.data(), block.data(), kUploadBytes);
        double seconds = SecondsBetween(start, BenchmarkClock::now());
        anchorSeconds = seconds < anchorSeconds ? seconds : anchorSeconds;
    }

    GfxDevice* direct = CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientDirect);
    TimeDrawFrame(*direct);
    const double directFrame = TimeDrawFrame(*direct);
    ORLIM_DELETE(direct, kMemGfxDevice);

    s_Counting = true;
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientThreaded));
    s_Counting = false;
    TimeDrawFrame(*client);
    const double threadedFrame = TimeDrawFrame(*client);
    // The frames' FinishRendering waited for every draw to reach the device behind the client.
    CountingDevice* behind = static_cast<CountingDevice*>(client->GetRealDevice());
    RequireWork(behind != nullptr && behind->draws == 2 * kDraws, "the render thread's device drew %d of %d draws", behind ? behind->draws : 0, 2 * kDraws);

    // Upload through the ring until the render thread has consumed it, best of three.
    double uploadSeconds = 1e9;
    for (int round = 0; round < 3; ++round)
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        client->UploadTexture2D(TextureID(11), TextureDimension(2), block.data(), (int)kUploadBytes, 4096, 4096, TextureFormat(4), 1, 0,
                                TextureUsageMode(0), TextureColorSpace(0));
        client->FinishRendering();
        double seconds = SecondsBetween(start, BenchmarkClock::now());
        uploadSeconds = seconds < uploadSeconds ? seconds : uploadSeconds;
    }
    RequireWork(behind != nullptr && behind->uploaded == 3 * kUploadBytes, "the render thread's device received %zu of the %zu uploaded bytes",
                behind ? behind->uploaded : 0, 3 * kUploadBytes);
    ORLIM_DELETE(client, kMemGfxDevice);

    const double mb = kUploadBytes / 1e6;
    printf("64 MiB upload streamed through the ring: %.0f MB/s\n", mb / uploadSeconds);
    printf("anchor, memcpy of the block: %.0f MB/s\n", mb / anchorSeconds);
    printf("ratio ring / memcpy: %.2f\n", anchorSeconds / uploadSeconds);
    printf("frame of %d draws, main thread, recording device log off: direct %.3f ms, threaded %.3f ms\n", kDraws, directFrame * 1e3,
           threadedFrame * 1e3);
    printf("ratio threaded / direct: %.2f\n", threadedFrame / directFrame);

    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const GLFrameFigures gl = TimeGLFrames();
    if (gl.direct <= 0 || gl.threaded <= 0)
    {
        printf("no headless OpenGL context: no legacy GL device figures\n");
        return 1;
    }
    printf("frame of %d draws, main thread, legacy GL device on the headless context: direct %.3f ms, threaded %.3f ms\n", kDraws,
           gl.direct * 1e3, gl.threaded * 1e3);
    printf("ratio threaded / direct: %.2f (target at most 0.50)\n", gl.threaded / gl.direct);
    return BenchmarkExitStatus();
}
