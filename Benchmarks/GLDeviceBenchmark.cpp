// The legacy GL device on the headless context (Mesa's software rasteriser):
// - frames per second of clear + present at 640x480 through the device, against the
//   same frame made with bare GL calls (clear colour, clear, finish) as the anchor;
// - the cost of a redundant blend state change (a cache hit, no GL call), against the
//   GL calls the same change makes when it is not redundant, as the anchor;
// - draw calls per second of 10^4 small meshes a frame through the device, against a
//   loop that issues the same GL calls itself, as the anchor.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/GLDeviceFrames.h"
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengl/BuffersGL.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GlslGpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/GLSLTestPrograms.h"

namespace
{
    const int kWidth = 640;
    const int kHeight = 480;
    const int kFrames = 1000;
    const int kStateChanges = 10000000;

    double FramesPerSecond(BenchmarkClock::time_point start, BenchmarkClock::time_point end)
    {
        return kFrames / std::chrono::duration<double>(end - start).count();
    }

    double BareGLFrames()
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kFrames; ++i)
        {
            glClearColor((i & 255) / 255.0f, 0.5f, 0.25f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            glFinish();
        }
        return FramesPerSecond(start, BenchmarkClock::now());
    }

    const int kMeshes = 16;
    const int kDrawsPerFrame = 10000;
    const int kDrawFrames = 60;

    // Small meshes: a quad a few pixels wide each, so the draw calls cost, not the pixels.
    struct DrawScene
    {
        VertexBuffer* vertices[kMeshes];
        IndexBuffer* indices[kMeshes];
        VertexDeclaration* layout;
        ChannelAssigns channels;
    };

    void MakeScene(GfxDevice& device, DrawScene& scene)
    {
        VertexChannelsInfo info = {};
        info.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
        scene.layout = device.GetVertexDeclaration(info);
        scene.channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        const uint16_t quad[6] = { 0, 1, 2, 0, 2, 3 };
        for (int i = 0; i < kMeshes; ++i)
        {
            const float x = -1.0f + 0.1f * i, y = -1.0f, s = 0.02f;
            const float positions[12] = { x, y, 0, x + s, y, 0, x + s, y + s, 0, x, y + s, 0 };
            scene.vertices[i] = device.CreateVertexBuffer();
            device.UpdateVertexBuffer(scene.vertices[i], kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(positions), positions, 0);
            scene.indices[i] = device.CreateIndexBuffer();
            device.UpdateIndexBuffer(scene.indices[i], kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(quad), quad, 0);
        }
    }

    // The colour the window holds at a pixel, read back.
    ColorRGBA32 PixelAt(int x, int y)
    {
        GLubyte pixel[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return ColorRGBA32(pixel[0], pixel[1], pixel[2], pixel[3]);
    }

    // Each frame's last clear colour is in the window.
    void RequireCleared(const char* what)
    {
        const ColorRGBA32 pixel = PixelAt(kWidth / 2, kHeight / 2);
        const int red = (kFrames - 1) & 255;
        RequireWork(std::abs(pixel.r - red) <= 1 && std::abs(pixel.g - 128) <= 1 && std::abs(pixel.b - 64) <= 1, "%s: the window holds %d,%d,%d, not the last clear %d,128,64",
                    what, pixel.r, pixel.g, pixel.b, red);
    }

    // The meshes drawn in the frame, by the white at their centres on a black window.
    int QuadsDrawn()
    {
        int drawn = 0;
        for (int i = 0; i < kMeshes; ++i)
        {
            const ColorRGBA32 pixel = PixelAt(int((0.1f * i + 0.01f) * kWidth / 2), int(0.01f * kHeight / 2));
            drawn += pixel.r > 200 && pixel.g > 200 && pixel.b > 200;
        }
        return drawn;
    }

    double DrawsPerSecond(BenchmarkClock::time_point start, BenchmarkClock::time_point end)
    {
        return double(kDrawsPerFrame) / std::chrono::duration<double>(end - start).count();
    }

    // One frame of draws through the device, finished; draws per second.
    double DeviceFrame(GfxDevice& device, const DrawScene& scene)
    {
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            VertexStreamSource stream;
            stream.buffer = scene.vertices[i % kMeshes];
            stream.stride = 12;
            device.DrawBuffers(scene.indices[i % kMeshes], &stream, 1, &range, 1, scene.layout, scene.channels);
        }
        device.FinishRendering();
        return DrawsPerSecond(start, BenchmarkClock::now());
    }

    // The GL calls a draw of another mesh needs, made directly: one frame, finished.
    double RawGLFrame(const GLuint* vertexNames, const GLuint* indexNames)
    {
        glEnableClientState(GL_VERTEX_ARRAY);
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexNames[i % kMeshes]);
            glVertexPointer(3, GL_FLOAT, 12, nullptr);
            glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexNames[i % kMeshes]);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
        return DrawsPerSecond(start, BenchmarkClock::now());
    }
}

int main()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    RuntimeInitialize();
    GfxDevice* device = CreateGLGfxDevice();
    if (device == nullptr)
    {
        RequireWork(false, "no headless OpenGL context");
        return BenchmarkExitStatus();
    }
    SetGfxDevice(device);
    platform::PlatformWindow* window = platform::CreatePlatformWindow("", 0, 0, kWidth, kHeight, platform::WindowStyle(), false);
    AttachLegacyWindowContext(*device, window, kWidth, kHeight);

    ClearAndPresentFramesPerSecond(*device, kFrames);
    const double deviceFps = ClearAndPresentFramesPerSecond(*device, kFrames);
    RequireCleared("device frames");
    BareGLFrames();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const double bareFps = BareGLFrames();
    RequireCleared("bare GL frames");
    device->InvalidateState();

    const DeviceBlendState* alphaState = CreateAlphaBlendState(*device);
    const DeviceBlendState* additiveState = CreateAdditiveBlendState(*device);

    device->SetBlendState(alphaState, 0.0f);
    BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int i = 0; i < kStateChanges; ++i)
        GetGfxDevice().SetBlendState(alphaState, 0.0f);
    const double hit = NanosecondsPer(start, BenchmarkClock::now(), kStateChanges);

    const int kMisses = kStateChanges / 10;
    start = BenchmarkClock::now();
    for (int i = 0; i < kMisses; ++i)
        GetGfxDevice().SetBlendState((i & 1) != 0 ? alphaState : additiveState, 0.0f);
    const double miss = NanosecondsPer(start, BenchmarkClock::now(), kMisses);
    // The loops' states reach GL: each change once more, read back.
    GLint source = 0;
    GetGfxDevice().SetBlendState(additiveState, 0.0f);
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    const bool additiveReached = source == GL_ONE;
    GetGfxDevice().SetBlendState(alphaState, 0.0f);
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    RequireWork(additiveReached && source == GL_SRC_ALPHA, "a blend state change did not reach GL");

    printf("clear + present at %dx%d, %d frames, headless context (%s)\n", kWidth, kHeight, kFrames, gGraphicsCaps.rendererString.c_str());
    printf("device: %.0f frames per second\n", deviceFps);
    printf("anchor, bare GL clear + finish: %.0f frames per second\n", bareFps);
    printf("ratio device / anchor: %.2f\n", deviceFps / bareFps);
    printf("redundant blend state change (cache hit, no GL call): %.2f ns\n", hit);
    printf("anchor, blend state change that reaches GL (alternating states): %.1f ns\n", miss);
    printf("ratio hit / anchor: %.3f\n", hit / miss);

    // Draw calls: one GLSL program bound for both loops.
    CreateGpuProgramOutput output;
    GpuProgram* program = device->CreateGpuProgram(kUniformColorGLSLProgram, output);
    if (program == nullptr || !program->IsSupported())
    {
        RequireWork(false, "the draw-call program did not compile");
        return BenchmarkExitStatus();
    }
    output.GetParams()->MakeReady();
    float color[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    uint8_t values[16];
    std::memcpy(values, color, sizeof(values));
    GpuProgram* programs[kShaderTypeCount] = { nullptr, program };
    const GpuProgramParameters* params[kShaderTypeCount] = { nullptr, output.GetParams() };
    const uint8_t* buffers[kShaderTypeCount] = { nullptr, values };
    static_cast<GfxThreadableDevice*>(device)->SetShadersThreadable(programs, params, buffers);
    DrawScene scene;
    MakeScene(*device, scene);
    device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    GLuint vertexNames[kMeshes], indexNames[kMeshes];
    for (int i = 0; i < kMeshes; ++i)
    {
        vertexNames[i] = static_cast<const VertexBufferGL*>(scene.vertices[i])->m_GLName;
        indexNames[i] = static_cast<const IndexBufferGL*>(scene.indices[i])->m_GLName;
    }
    // Frames alternate and the best frame of each counts: the machine is shared, and a
    // burst of other work should not land on one side only.
    double deviceDraws = 0.0, rawDraws = 0.0;
    int deviceMissed = 0, rawMissed = 0;
    for (int frame = 0; frame < kDrawFrames; ++frame)
    {
        // Each side draws on a black window, so that what it leaves there is its own.
        device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        deviceDraws = std::max(deviceDraws, DeviceFrame(*device, scene));
        deviceMissed += QuadsDrawn() != kMeshes;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        rawDraws = std::max(rawDraws, RawGLFrame(vertexNames, indexNames));
        rawMissed += QuadsDrawn() != kMeshes;
        // The raw loop changed bindings behind the device's mirror; invalidation also
        // unbinds the program, which the next pass sets again.
        device->InvalidateState();
        static_cast<GfxThreadableDevice*>(device)->SetShadersThreadable(programs, params, buffers);
    }
    RequireWork(deviceMissed == 0 && rawMissed == 0, "frames without all %d meshes: %d of the device's, %d of the raw loop's", kMeshes, deviceMissed, rawMissed);
    printf("draw calls: %d small meshes a frame, best of %d alternating frames each\n", kDrawsPerFrame, kDrawFrames);
    printf("device: %.0f draw calls per second\n", deviceDraws);
    printf("anchor, raw GL loop with the same calls: %.0f draw calls per second\n", rawDraws);
    printf("ratio device / anchor: %.2f (target at least 0.80)\n", deviceDraws / rawDraws);
    GpuProgram* none[kShaderTypeCount] = {};
    const GpuProgramParameters* noParams[kShaderTypeCount] = {};
    const uint8_t* noBuffers[kShaderTypeCount] = {};
    static_cast<GfxThreadableDevice*>(device)->SetShadersThreadable(none, noParams, noBuffers);
    for (int i = 0; i < kMeshes; ++i)
    {
        device->DeleteVertexBuffer(scene.vertices[i]);
        device->DeleteIndexBuffer(scene.indices[i]);
    }
    ORLIM_DELETE(program, kMemShader);

    DestroyMainContextGL();
    SetGfxDevice(nullptr);
    ORLIM_DELETE(device, kMemGfxDevice);
    platform::DestroyPlatformWindow(window);
    CleanupMasterContext();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
