// Cost of one draw call through the device interface, 10^6 calls of DrawBuffers with
// one stream and one range, reached as the engine reaches it (GetGfxDevice()): to the
// recording device writing its log, to the recording device with its log off, and,
// as the anchor, to the null device, whose draw does nothing.
#include <cstdio>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Misc/Player.h"

namespace
{
    const int kCalls = 1000000;
    // The log is emptied this often so that memory stays flat; emptying is timed too.
    const int kCallsPerLogClear = 10000;

    // The calls the log held each time it was emptied, summed: every draw logged is one.
    size_t s_Logged = 0;

    double TimeDrawCalls(GfxDevice* device, GfxDeviceRecording* recording)
    {
        s_Logged = 0;
        SetGfxDevice(device);
        VertexBuffer* buffer = device->CreateVertexBuffer();
        VertexStreamSource stream;
        stream.buffer = buffer;
        stream.stride = 32;
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        if (recording != nullptr)
            recording->ClearLog();

        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kCalls; ++i)
        {
            range.firstVertex = static_cast<uint32_t>(i & 1023);
            GetGfxDevice().DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, channels);
            if (recording != nullptr && (i + 1) % kCallsPerLogClear == 0)
            {
                s_Logged += recording->GetLog().size();
                recording->ClearLog();
            }
        }
        BenchmarkClock::time_point end = BenchmarkClock::now();
        if (buffer != nullptr)
            device->DeleteVertexBuffer(buffer);
        SetGfxDevice(nullptr);
        return NanosecondsPer(start, end, kCalls);
    }
}

int main()
{
    RuntimeInitialize();

    GfxDeviceNull* null = new GfxDeviceNull();
    GfxDeviceRecording* logging = new GfxDeviceRecording();
    GfxDeviceRecording* silent = new GfxDeviceRecording();
    silent->SetLogging(false);

    // One warm-up round each, then the measured round.
    TimeDrawCalls(null, nullptr);
    const double anchor = TimeDrawCalls(null, nullptr);
    TimeDrawCalls(logging, logging);
    const double logged = TimeDrawCalls(logging, logging);
    RequireWork(s_Logged == size_t(kCalls), "the recording device logged %zu of %d draws", s_Logged, kCalls);
    TimeDrawCalls(silent, nullptr);
    const double unlogged = TimeDrawCalls(silent, nullptr);

    printf("draw calls: %d through GetGfxDevice().DrawBuffers\n", kCalls);
    printf("recording device, logging every call: %.1f ns per call\n", logged);
    printf("recording device, log off: %.1f ns per call\n", unlogged);
    printf("anchor, null device (empty draw): %.1f ns per call\n", anchor);
    printf("ratio logging / anchor: %.1f\n", logged / anchor);
    printf("ratio log off / anchor: %.1f\n", unlogged / anchor);

    delete silent;
    delete logging;
    delete null;
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
