// The threaded device's command stream: a 64 MiB texture upload passed through the 8 MiB
// ring to the render thread, in MB/s next to a memcpy of the same block (the anchor);
// and the main thread's time for a frame of 10^4 small draws made on the device itself
// and through the threaded client, both over the recording device with its log off.
#include <cstdio>
#include <cstring>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/GfxDeviceRecording.h"

namespace
{
    const size_t kUploadBytes = 64u << 20;
    const int kDraws = 10000;

    GfxDevice* CreateSilentRecordingDevice()
    {
        GfxDeviceRecording* device = ORLIM_NEW(GfxDeviceRecording, kMemGfxDevice)();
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

    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientThreaded));
    TimeDrawFrame(*client);
    const double threadedFrame = TimeDrawFrame(*client);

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
    ORLIM_DELETE(client, kMemGfxDevice);

    const double mb = kUploadBytes / 1e6;
    printf("64 MiB upload streamed through the ring: %.0f MB/s\n", mb / uploadSeconds);
    printf("anchor, memcpy of the block: %.0f MB/s\n", mb / anchorSeconds);
    printf("ratio ring / memcpy: %.2f\n", anchorSeconds / uploadSeconds);
    printf("frame of %d draws, main thread, recording device log off: direct %.3f ms, threaded %.3f ms\n", kDraws, directFrame * 1e3,
           threadedFrame * 1e3);
    printf("ratio threaded / direct: %.2f\n", threadedFrame / directFrame);
    return 0;
}
