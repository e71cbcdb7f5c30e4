// The GL core device (renderer 17) against the legacy GL device (renderer 0), both on the
// headless context (Mesa's software rasteriser) in the same run:
// - frames per second of clear + present at 640x480 through each device; the legacy
//   device is the anchor, the target is within 10% of it;
// - the cost of a redundant blend state change after an invalidation (a cache hit), and
//   the GL calls it makes (none), against a change that reaches GL as the anchor.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include "Benchmarks/GLDeviceFrames.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/Player.h"

namespace
{
    const int kWidth = 640;
    const int kHeight = 480;
    const int kFrames = 500;
    const int kRounds = 3;
    const int kStateChanges = 10000000;

    // The frames' last clear colour, as the window holds it.
    void RequireLastClear(const uint8_t* pixel, const char* what)
    {
        const int red = (kFrames - 1) & 255;
        RequireWork(std::abs(pixel[0] - red) <= 1 && std::abs(pixel[1] - 128) <= 1 && std::abs(pixel[2] - 64) <= 1,
                    "%s: the window holds %d,%d,%d, not the last clear %d,128,64", what, pixel[0], pixel[1], pixel[2], red);
    }

    double LegacyRound(platform::PlatformWindow* window)
    {
        GfxDevice* device = CreateGLGfxDevice();
        if (device == nullptr)
            return 0.0;
        SetGfxDevice(device);
        AttachLegacyWindowContext(*device, window, kWidth, kHeight);
        ClearAndPresentFramesPerSecond(*device, kFrames);
        const double fps = ClearAndPresentFramesPerSecond(*device, kFrames);
        uint8_t pixel[4] = {};
        device->CaptureScreenshot(kWidth / 2, kHeight / 2, 1, 1, pixel);
        RequireLastClear(pixel, "legacy device");
        DestroyMainContextGL();
        SetGfxDevice(nullptr);
        ORLIM_DELETE(device, kMemGfxDevice);
        CleanupMasterContext();
        return fps;
    }

    GfxDeviceGLES* StartCoreDevice(platform::PlatformWindow* window)
    {
        GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(15));
        if (device == nullptr)
            return nullptr;
        SetGfxDevice(device);
        GraphicsContextHandle master = GetMasterGraphicsContext();
        platform::SetGLContextWindow(master->context, window);
        device->SetActiveContext(master);
        device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        return device;
    }

    void StopCoreDevice(GfxDeviceGLES* device)
    {
        SetGfxDevice(nullptr);
        ORLIM_DELETE(device, kMemGfxDevice);
        CleanupMasterContext();
    }

    double CoreRound(platform::PlatformWindow* window)
    {
        GfxDeviceGLES* device = StartCoreDevice(window);
        if (device == nullptr)
            return 0.0;
        ClearAndPresentFramesPerSecond(*device, kFrames);
        const double fps = ClearAndPresentFramesPerSecond(*device, kFrames);
        uint8_t pixel[4] = {};
        device->CaptureScreenshot(kWidth / 2, kHeight / 2, 1, 1, pixel);
        RequireLastClear(pixel, "core device");
        StopCoreDevice(device);
        return fps;
    }

    int s_BlendCalls = 0;
    void GL_APIENTRY CountBlendFunc(GLenum, GLenum, GLenum, GLenum) { ++s_BlendCalls; }
    void GL_APIENTRY CountColorMask(GLboolean, GLboolean, GLboolean, GLboolean) { ++s_BlendCalls; }
    void GL_APIENTRY CountCapability(GLenum) { ++s_BlendCalls; }
    void GL_APIENTRY CountEquation(GLenum, GLenum) { ++s_BlendCalls; }
}

int main()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    RuntimeInitialize();
    platform::PlatformWindow* window = platform::CreatePlatformWindow("", 0, 0, kWidth, kHeight, platform::WindowStyle(), false);

    // Rounds alternate and the best of each counts: the machine is shared, and a burst
    // of other work should not land on one side only.
    double legacyFps = 0.0, coreFps = 0.0;
    std::string legacyRenderer, coreVersion;
    for (int round = 0; round < kRounds; ++round)
    {
        legacyFps = std::max(legacyFps, LegacyRound(window));
        legacyRenderer = gGraphicsCaps.rendererString;
        coreFps = std::max(coreFps, CoreRound(window));
        coreVersion = gGraphicsCaps.driverVersionString;
    }
    if (!RequireWork(legacyFps != 0.0 && coreFps != 0.0, "no headless OpenGL context"))
        return BenchmarkExitStatus();

    GfxDeviceGLES* device = StartCoreDevice(window);
    const DeviceBlendState* alphaState = CreateAlphaBlendState(*device);
    const DeviceBlendState* additiveState = CreateAdditiveBlendState(*device);
    device->InvalidateState();
    device->SetBlendState(alphaState, 0.0f);

    // Every GL call a blend change can make is counted while the redundant changes run.
    GLESFunctions& fn = device->GetApi().fn;
    const GLESFunctions saved = fn;
    fn.glBlendFuncSeparate = &CountBlendFunc;
    fn.glColorMask = &CountColorMask;
    fn.glEnable = &CountCapability;
    fn.glDisable = &CountCapability;
    fn.glBlendEquationSeparate = &CountEquation;
    BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int i = 0; i < kStateChanges; ++i)
        GetGfxDevice().SetBlendState(alphaState, 0.0f);
    const double hit = NanosecondsPer(start, BenchmarkClock::now(), kStateChanges);
    const int redundantCalls = s_BlendCalls;
    fn = saved;

    const int kMisses = kStateChanges / 10;
    start = BenchmarkClock::now();
    for (int i = 0; i < kMisses; ++i)
        GetGfxDevice().SetBlendState((i & 1) != 0 ? alphaState : additiveState, 0.0f);
    const double miss = NanosecondsPer(start, BenchmarkClock::now(), kMisses);
    // The redundant changes made no GL call; a change of state, made once more counted, does.
    RequireWork(redundantCalls == 0, "the redundant changes made %d GL calls", redundantCalls);
    s_BlendCalls = 0;
    fn.glBlendFuncSeparate = &CountBlendFunc;
    GetGfxDevice().SetBlendState(additiveState, 0.0f);
    GetGfxDevice().SetBlendState(alphaState, 0.0f);
    fn = saved;
    RequireWork(s_BlendCalls == 2, "two changes of blend state made %d blend calls", s_BlendCalls);
    StopCoreDevice(device);

    printf("clear + present at %dx%d, best of %d rounds of %d frames, headless context (%s)\n", kWidth, kHeight, kRounds, kFrames, legacyRenderer.c_str());
    printf("renderer 17 (GL core device, %s): %.0f frames per second\n", coreVersion.c_str(), coreFps);
    printf("anchor, renderer 0 (legacy GL device): %.0f frames per second\n", legacyFps);
    printf("ratio renderer 17 / renderer 0: %.2f (target at least 0.90)\n", coreFps / legacyFps);
    printf("redundant blend state change after an invalidation (cache hit): %.2f ns, %d GL calls in %d changes\n", hit, redundantCalls, kStateChanges);
    printf("anchor, blend state change that reaches GL (alternating states): %.1f ns\n", miss);
    printf("ratio hit / anchor: %.3f\n", hit / miss);

    platform::DestroyPlatformWindow(window);
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
