#pragma once

// What the camera-level drawing benchmarks share: a window context of the legacy device
// on the headless platform made current and main, and the best time per frame of three
// runs, each finished before its clock stops.

#include <algorithm>
#include "Benchmarks/BenchmarkSupport.h"
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"

inline GraphicsContextGL* OpenHeadlessWindowContext(platform::PlatformWindow*& window, int width, int height)
{
    window = platform::CreatePlatformWindow("", 0, 0, width, height, platform::WindowStyle(), false);
    int samples = 0;
    GraphicsContextGL* context = MakeNewContext(kGfxLevelLegacyGL, width, height, 0, true, false, static_cast<DepthBufferFormat>(2), samples, false);
    if (context == nullptr || window == nullptr)
        return nullptr;
    platform::SetGLContextWindow(context->context, window);
    DestroyMainContextGL();
    ActivateGraphicsContext(context, false, 0);
    SetMainGraphicsContext(context);
    GetGfxDevice().SetViewport(RectT<int>(0, 0, width, height));
    GetRenderManager().SetWindowRect(Rectf(0, 0, float(width), float(height)));
    GetGfxDevice().InvalidateState();
    return context;
}

template<class Draw> double BestMillisecondsPerFrame(int frames, Draw draw)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int frame = 0; frame < frames; ++frame)
            draw();
        glFinish();
        best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), frames * 1e6));
    }
    return best;
}
