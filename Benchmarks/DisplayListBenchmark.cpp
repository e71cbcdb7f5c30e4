// Two costs of the threaded device's render state, each beside its anchor in the same run:
// - calling a recorded display list whose four values are patched from global properties,
//   in ns per call on the main thread, next to issuing the same four setters one by one
//   (same engine); the render thread replays both over the recording device, log off;
// - merging 10^3 meshes of 24 vertices (position, normal, one texture coordinate) into one
//   dynamic batch, in vertices per second, next to a memcpy of the same vertex and index
//   bytes (floor; target at least 25%).
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/GfxDeviceRecording.h"

namespace
{
    const int kCalls = 100000;
    const int kMeshes = 1000;
    const int kMeshVertices = 24;
    const int kMeshIndices = 36;
    // Eight floats of 4 bytes: three of position, three of normal, two of texture coordinate, 12 +
    // 12 + 8 = 32. The channel offsets 0, 12 and 24 in MergeMeshes rest on this layout, so a
    // change to one needs the other.
    const int kStride = 32;

    // Handed to SetGLDeviceFactories in main. DisplayListCalls casts the client's real device to
    // GfxDeviceRecording, so the factory has to keep making that type. The log is switched on just
    // for the check rounds, which keeps its cost out of the timings.
    GfxDevice* CreateSilentRecordingDevice()
    {
        GfxDeviceRecording* device = ORLIM_NEW(GfxDeviceRecording, kMemGfxDevice)();
        device->SetLogging(false);
        return device;
    }

    // Runs work 50 times and keeps the fastest round, which drops rounds slowed by whatever else
    // the machine was doing. The count is the number of units in one call of work, so the result
    // is nanoseconds per unit.
    template<class Work> double BestNanosecondsPer(Work work, double count)
    {
        double best = 1e300;
        for (int round = 0; round < 50; ++round)
        {
            BenchmarkClock::time_point start = BenchmarkClock::now();
            work();
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), count));
        }
        return best;
    }

    // Records one list, times it, checks its replay, then does the same with the plain setters.
    // Both sides use the same client and blend state, so what differs is the way the four values
    // arrive.
    void DisplayListCalls()
    {
        GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientThreaded));
        Techne::ShaderPassContext* context = ORLIM_NEW(Techne::ShaderPassContext, kMemShader)();
        // Property i holds the value i, so the replay check can tell from a logged value both that
        // it was patched in and that it stands in the right place.
        const char* const names[4] = {"_BenchA", "_BenchB", "_BenchC", "_BenchD"};
        for (int i = 0; i < 4; ++i)
            context->properties.SetFloat(Techne::FastPropertyName(names[i]), float(i));
        DeviceBlendState* blend = client.CreateBlendState(GfxBlendState());

        client.BeginRecording();
        for (const char* name : names)
        {
            Techne::FloatVal value;
            // Just the property's name is given here; the number comes from the context when the
            // list is called.
            value.name = Techne::FastPropertyName(name);
            client.RecordSetBlendState(blend, value, nullptr, *context);
        }
        GfxDisplayList* list = nullptr;
        client.EndRecording(&list, *context);
        client.FinishRendering();

        // Submitting is part of the timed work, while the wait in FinishRendering comes after it.
        // The count is list calls, each worth four blend states.
        const double listNs = BestNanosecondsPer([&] {
            for (int i = 0; i < kCalls; ++i)
                list->Call(*context);
            client.SubmitCommands();
        }, kCalls);
        client.FinishRendering();
        // One round more with the log on: the render thread replays the four setters with the
        // values 0 to 3 (patched from the properties, or given).
        GfxDeviceRecording& recording = *static_cast<GfxDeviceRecording*>(client.GetRealDevice());
        // Runs one round with the log on and tests what reached the real device. The log is read
        // on this thread, so the commands must be submitted and finished first; otherwise the
        // round's calls could still be missing from it.
        const auto requireReplayed = [&](const char* what, const std::function<void()>& round) {
            recording.SetLogging(true);
            recording.ClearLog();
            round();
            client.SubmitCommands();
            client.FinishRendering();
            const std::vector<std::string> replayed = recording.GetCallsStartingWith({"SetBlendState"});
            recording.SetLogging(false);
            // A wrong number of calls makes this false and skips the loop. Otherwise call i has to
            // end in its own value, as in ", 2)" for i = 2. The compared tail is four characters
            // long, which fits one-digit values only, and the length test keeps the subtraction
            // from wrapping.
            bool values = replayed.size() == 4;
            for (size_t i = 0; i < replayed.size() && values; ++i)
                values = replayed[i].size() > 4 && replayed[i].compare(replayed[i].size() - 4, 4, ", " + std::to_string(i) + ")") == 0;
            RequireWork(values, "%s: the render thread replayed %zu blend states, not the four values", what, replayed.size());
        };
        requireReplayed("display list", [&] { list->Call(*context); });
        // Each of the kCalls turns issues four setters, but the time is divided by kCalls, not by
        // 4 * kCalls, so the figure stands for the same work as one list call.
        const double settersNs = BestNanosecondsPer([&] {
            for (int i = 0; i < kCalls; ++i)
                for (int s = 0; s < 4; ++s)
                    client.SetBlendState(blend, float(s));
            client.SubmitCommands();
        }, kCalls);
        client.FinishRendering();
        requireReplayed("setters", [&] {
            for (int s = 0; s < 4; ++s)
                client.SetBlendState(blend, float(s));
        });
        printf("display list with 4 patches: %.1f ns per call; the same 4 setters: %.1f ns; ratio list/setters %.2f\n", listNs, settersNs,
               listNs / settersNs);
        // The list and its context go while the client still exists; the client is deleted last.
        list->Release();
        ORLIM_DELETE(context, kMemShader);
        GfxDevice* device = &client;
        ORLIM_DELETE(device, kMemGfxDevice);
    }

    void MergeMeshes()
    {
        GfxDevice& device = *CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientDirect);
        // One mesh's vertices: position, normal and a texture coordinate in one stream.
        std::vector<uint8_t> vertices(size_t(kMeshVertices) * kStride);
        for (size_t i = 0; i < vertices.size() / 4; ++i)
        {
            // Small finite values from 0 to 24, repeating after 97 floats. The buffer is raw
            // bytes, hence the memcpy instead of a float store.
            const float value = float(i % 97) * 0.25f;
            memcpy(&vertices[i * 4], &value, 4);
        }
        std::vector<uint16_t> indices(kMeshIndices);
        // 7 and 24 share no factor, so the first 24 indices (0, 7, 14, 21, 4 and so on) reach each
        // vertex once and the last 12 repeat. The modulo keeps them all within the mesh.
        for (int i = 0; i < kMeshIndices; ++i)
            indices[size_t(i)] = uint16_t((i * 7) % kMeshVertices);
        VertexBufferData data;
        data.buffer = vertices.data();
        data.bufferSize = uint32_t(vertices.size());
        data.vertexCount = kMeshVertices;
        data.streams[0].stride = kStride;
        // The mask has to name the same channels as the three entries below and the binds after
        // them; the batch is opened with this mask and stride.
        data.streams[0].channelMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
        data.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        data.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
        data.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 24, kChannelFormatFloat, 2};
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
        channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
        Matrix4x4f matrix;
        matrix.SetTranslate(Vector3f(1, 2, 3));

        size_t merged = 0;
        // Counts bad rounds over the whole timing, because merged is reset each round and would
        // show only the last one.
        int shortRounds = 0;
        const double mergeNs = BestNanosecondsPer([&] {
            // The batch is opened with its full totals, 24,000 vertices and 36,000 indices; that
            // many vertices can still be addressed with 16-bit indices.
            device.BeginDynamicBatching(channels, data.streams[0].channelMask, kStride, nullptr, size_t(kMeshes) * kMeshVertices,
                                        size_t(kMeshes) * kMeshIndices, kPrimitiveTriangles);
            merged = 0;
            for (int m = 0; m < kMeshes; ++m)
                merged += device.DynamicBatchMesh(matrix, data, 0, kMeshVertices, indices.data(), kMeshIndices, kNoTransformFlags);
            device.EndDynamicBatching(TransformType(0));
            shortRounds += merged != size_t(kMeshes) * kMeshVertices;
        }, double(kMeshes) * kMeshVertices);
        RequireWork(shortRounds == 0, "%d rounds merged fewer than %d vertices (the last %zu)", shortRounds, kMeshes * kMeshVertices, merged);

        // Sized and zero-filled before the clock starts, so the timed loop does nothing but copy:
        // 768 vertex bytes and 72 index bytes per mesh.
        std::vector<uint8_t> vertexCopy(size_t(kMeshes) * vertices.size());
        std::vector<uint16_t> indexCopy(size_t(kMeshes) * kMeshIndices);
        const double copyNs = BestNanosecondsPer([&] {
            for (int m = 0; m < kMeshes; ++m)
            {
                memcpy(&vertexCopy[size_t(m) * vertices.size()], vertices.data(), vertices.size());
                memcpy(&indexCopy[size_t(m) * kMeshIndices], indices.data(), indices.size() * sizeof(uint16_t));
            }
        }, double(kMeshes) * kMeshVertices);
        // Looks at the last mesh's slot, which starts at byte 999 * 768 = 767,232.
        RequireWork(memcmp(&vertexCopy[size_t(kMeshes - 1) * vertices.size()], vertices.data(), vertices.size()) == 0, "the memcpy did not copy the vertices");
        // Keeps the copies alive past the optimiser.
        volatile uint8_t sink = vertexCopy[vertexCopy.size() / 2] ^ uint8_t(indexCopy[indexCopy.size() / 2]);
        (void)sink;
        // Nanoseconds per vertex turned into vertices per second. A ratio of 0.25 means that
        // merging takes four times as long as the memcpy.
        const double mergeRate = 1e9 / mergeNs, copyRate = 1e9 / copyNs;
        printf("merging %d meshes of %d vertices: %.3g vertices/s; memcpy of the same bytes: %.3g vertices/s; ratio %.2f (target 0.25)\n",
               kMeshes, kMeshVertices, mergeRate, copyRate, mergeRate / copyRate);
        GfxDevice* owned = &device;
        ORLIM_DELETE(owned, kMemGfxDevice);
    }
}

int main()
{
    RuntimeInitialize();
    // Has to come before the two functions below, since both create a client for the OpenGL
    // renderer and expect the recording device behind it.
    SetGLDeviceFactories(&CreateSilentRecordingDevice, nullptr);
    DisplayListCalls();
    MergeMeshes();
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    return BenchmarkExitStatus();
}
