// The legacy GL device on the headless context (Mesa's software rasteriser):
// - frames per second of clear + present at 640x480 through the device, against the
//   same frame made with bare GL calls (clear colour, clear, finish) as the anchor;
// - the cost of a redundant blend state change (a cache hit, no GL call), against the
//   GL calls the same change makes when it is not redundant, as the anchor.
#include <cstdio>
#include <cstdlib>
#include "Benchmarks/BenchmarkSupport.h"
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Misc/Player.h"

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

    double DeviceFrames(GfxDevice& device)
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kFrames; ++i)
        {
            device.Clear(7, ColorRGBAf((i & 255) / 255.0f, 0.5f, 0.25f, 1.0f), 1.0f, 0);
            device.PresentFrame();
            // The rasteriser works lazily: each frame is finished before the next.
            device.FinishRendering();
        }
        return FramesPerSecond(start, BenchmarkClock::now());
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
}

int main()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    RuntimeInitialize();
    GfxDevice* device = CreateGLGfxDevice();
    if (device == nullptr)
    {
        printf("no headless OpenGL context\n");
        return 1;
    }
    SetGfxDevice(device);
    platform::PlatformWindow* window = platform::CreatePlatformWindow("", 0, 0, kWidth, kHeight, platform::WindowStyle(), false);
    int samples = 0;
    GraphicsContextGL* context = MakeNewContext(kGfxLevelLegacyGL, kWidth, kHeight, 0, true, false, static_cast<DepthBufferFormat>(2), samples, false);
    platform::SetGLContextWindow(context->context, window);
    ActivateGraphicsContext(context, false, 0);
    SetMainGraphicsContext(context);
    device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));

    DeviceFrames(*device);
    const double deviceFps = DeviceFrames(*device);
    BareGLFrames();
    const double bareFps = BareGLFrames();

    GfxBlendState alpha;
    alpha.srcBlend = alpha.srcBlendAlpha = kBlendSrcAlpha;
    alpha.dstBlend = alpha.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    GfxBlendState additive;
    additive.srcBlend = additive.srcBlendAlpha = kBlendOne;
    additive.dstBlend = additive.dstBlendAlpha = kBlendOne;
    const DeviceBlendState* alphaState = device->CreateBlendState(alpha);
    const DeviceBlendState* additiveState = device->CreateBlendState(additive);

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

    printf("clear + present at %dx%d, %d frames, headless context (%s)\n", kWidth, kHeight, kFrames, gGraphicsCaps.rendererString.c_str());
    printf("device: %.0f frames per second\n", deviceFps);
    printf("anchor, bare GL clear + finish: %.0f frames per second\n", bareFps);
    printf("ratio device / anchor: %.2f\n", deviceFps / bareFps);
    printf("redundant blend state change (cache hit, no GL call): %.2f ns\n", hit);
    printf("anchor, blend state change that reaches GL (alternating states): %.1f ns\n", miss);
    printf("ratio hit / anchor: %.3f\n", hit / miss);

    DestroyMainContextGL();
    SetGfxDevice(nullptr);
    ORLIM_DELETE(device, kMemGfxDevice);
    platform::DestroyPlatformWindow(window);
    CleanupMasterContext();
    RuntimeCleanup();
    return 0;
}
