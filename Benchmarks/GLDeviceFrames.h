#pragma once

// What the GL device benchmarks share: the legacy device's window context on the
// headless platform, and the clear + present frame they time.

#include <chrono>
#include "Benchmarks/BenchmarkSupport.h"
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceObjects.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"

// A context for the window, made current and main, and the device's viewport over it.
inline GraphicsContextGL* AttachLegacyWindowContext(GfxDevice& device, platform::PlatformWindow* window, int width, int height)
{
    int samples = 0;
    GraphicsContextGL* context = MakeNewContext(kGfxLevelLegacyGL, width, height, 0, true, false, static_cast<DepthBufferFormat>(2), samples, false);
    platform::SetGLContextWindow(context->context, window);
    ActivateGraphicsContext(context, false, 0);
    SetMainGraphicsContext(context);
    device.SetViewport(RectT<int>(0, 0, width, height));
    return context;
}

// Frames per second of a clear of everything and a present, each frame finished.
inline double ClearAndPresentFramesPerSecond(GfxDevice& device, int frames)
{
    BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int i = 0; i < frames; ++i)
    {
        device.Clear(7, ColorRGBAf((i & 255) / 255.0f, 0.5f, 0.25f, 1.0f), 1.0f, 0);
        device.PresentFrame();
        // The rasteriser works lazily: each frame is finished before the next.
        device.FinishRendering();
    }
    return frames / std::chrono::duration<double>(BenchmarkClock::now() - start).count();
}

// The two blend states the state-change figures alternate between.
inline const DeviceBlendState* CreateAlphaBlendState(GfxDevice& device)
{
    GfxBlendState alpha;
    alpha.srcBlend = alpha.srcBlendAlpha = kBlendSrcAlpha;
    alpha.dstBlend = alpha.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    return device.CreateBlendState(alpha);
}

inline const DeviceBlendState* CreateAdditiveBlendState(GfxDevice& device)
{
    GfxBlendState additive;
    additive.srcBlend = additive.srcBlendAlpha = kBlendOne;
    additive.dstBlend = additive.dstBlendAlpha = kBlendOne;
    return device.CreateBlendState(additive);
}
