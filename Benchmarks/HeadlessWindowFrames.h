#pragma once

// What the camera-level drawing benchmarks share: their start-up, a window context of the
// legacy device on the headless platform made current and main, and the time per frame
// of runs each finished before its clock stops: the best of three, or the medians of
// two sides run in turns.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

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

// Before anything looks for a display: the drawing benchmarks take the headless path,
// the one CI has, even on a machine with a window system.
inline void ForgetDisplayForBenchmark()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

// The runtime, the object model and the job workers, as the drawing benchmarks start them.
inline void StartDrawingBenchmarkRuntime()
{
    ForgetDisplayForBenchmark();
    RuntimeInitialize();
    StartObjectModel();
    CreateJobSystem();
}

// The legacy device on the headless context as the device, the render manager, and a
// window context of the size made current and main; null, with the step that failed
// printed, when there is no context.
inline GfxDevice* StartHeadlessGLDevice(platform::PlatformWindow*& window, int width, int height)
{
    GfxDevice* device = CreateGLGfxDevice();
    if (device == nullptr)
    {
        printf("no headless OpenGL context\n");
        return nullptr;
    }
    SetGfxDevice(device);
    RenderManager::InitializeClass();
    if (OpenHeadlessWindowContext(window, width, height) == nullptr)
    {
        printf("no window context of %dx%d\n", width, height);
        return nullptr;
    }
    return device;
}

template<class Draw> double MillisecondsPerFrame(int frames, Draw& draw)
{
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int frame = 0; frame < frames; ++frame)
        draw();
    glFinish();
    return NanosecondsPer(start, BenchmarkClock::now(), frames * 1e6);
}

template<class Draw> double BestMillisecondsPerFrame(int frames, Draw draw)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round)
        best = std::min(best, MillisecondsPerFrame(frames, draw));
    return best;
}

// Two ways of drawing the same frames, run in turns so that both see the same load: the
// median milliseconds per frame of each side's runs.
template<class DrawA, class DrawB>
void AlternatingMillisecondsPerFrame(int frames, int runs, DrawA drawA, DrawB drawB, double& outA, double& outB)
{
    std::vector<double> a, b;
    for (int run = 0; run < runs; ++run)
    {
        a.push_back(MillisecondsPerFrame(frames, drawA));
        b.push_back(MillisecondsPerFrame(frames, drawB));
    }
    outA = MedianOf(a);
    outB = MedianOf(b);
}

// The engine on the legacy device, drawing into a headless window context of the given size,
// with the built-in resources written into a fresh temporary folder and loaded with the
// default shaders. Start prints the step that failed.
struct HeadlessRendering
{
    platform::PlatformWindow* window = nullptr;
    GfxDevice* device = nullptr;
    PathNamePersistentManager* persistent = nullptr;
    std::string folder;

    bool Start(int width, int height, const char* folderName)
    {
        StartDrawingBenchmarkRuntime();
        device = StartHeadlessGLDevice(window, width, height);
        if (device == nullptr)
            return false;
        FileSystem::Start();
        InitializeAsyncReadManager();
        persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
        folder = (std::filesystem::temp_directory_path() / folderName).string();
        std::filesystem::remove_all(folder);
        if (!WriteBuiltinResources(folder + "/Contents"))
        {
            printf("could not write the built-in resources\n");
            return false;
        }
        AddPathRemapsForBuiltinResources(folder + "/Contents");
        InitializeAllResources();
        Shader::LoadDefaultShaders();
        return true;
    }
};
