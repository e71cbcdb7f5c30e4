// Frames per second of a camera drawing a grid of lit-free cubes (one shared material,
// so every frame is one long batch) through culling, the render loop and the forward
// path, on the headless context (Mesa's software rasteriser), at 10^3 and 10^4 mesh
// renderers, into the whole of a 640x480 and of a 1280x720 window. Anchor: a raw GL loop
// drawing the same cubes with the same program from its own buffers (one matrix load and
// one indexed draw per cube) into the same window, in the same run. The build settings
// are a shipped game's defaults, so small meshes are merged into dynamic batches. The same
// frames on the GL core device (its own device for each window size, the anchor loop being
// legacy GL) alternate with the legacy device's in pairs, so a shifting load falls on both;
// printed: each device's frames per second, the core device's over the legacy device's,
// and the load.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/HeadlessWindowFrames.h"
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/GLSLTestPrograms.h"
#include "Runtime/Testing/HeadlessCoreDevice.h"
#include "Tools/DataFolderWriter/CoreGLSLWriter.h"

namespace
{
    struct WindowSize { int width, height; };
    const WindowSize kWindowSizes[] = {{640, 480}, {1280, 720}};
    const int kFrames = 20;
    const int kPairs = 5;

    struct Figures
    {
        WindowSize window;
        int count;
        double engine, raw;
        long enginePixels, rawPixels; // the cubes' pixels in the last frame of each side
    };

    // Pixels of the frame just drawn in the shader's green, read back from the window.
    long GreenPixels(const WindowSize& size)
    {
        std::vector<GLubyte> pixels(size_t(size.width) * size.height * 4);
        glReadPixels(0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        long green = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            green += pixels[i] < 40 && pixels[i + 1] > 215 && pixels[i + 2] < 40;
        return green;
    }

    // The cubes cover the same pixels whoever drew them (edges may differ by a little).
    void RequireSameCubes(const char* what, const WindowSize& size, int count, long drawn, long expected)
    {
        RequireWork(drawn > 0 && std::labs(drawn - expected) <= expected / 50, "%s, %dx%d, %d cubes: %ld cube pixels where the anchor drew %ld", what, size.width,
                    size.height, count, drawn, expected);
    }

    template<class T> T* Produce() { return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)); }

    // Eight corners, twelve triangles: small cubes, so the per-object work dominates.
    const Vector3f kCorners[8] = {Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
                                  Vector3f(-1, -1, 1),  Vector3f(1, -1, 1),  Vector3f(1, 1, 1),  Vector3f(-1, 1, 1)};
    const uint16_t kCubeIndices[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                       3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};

    struct Scene
    {
        std::vector<Orlim::GameObject*> objects;
        std::vector<Matrix4x4f> worlds;
        Camera* camera = nullptr;
    };

    Orlim::GameObject& NewObject(Scene& scene, const Vector3f& position)
    {
        Orlim::GameObject* gameObject = Produce<Orlim::GameObject>();
        gameObject->Reset();
        Transform* transform = Produce<Transform>();
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        transform->SetPosition(position);
        scene.objects.push_back(gameObject);
        return *gameObject;
    }

    // A square grid of cubes in front of the camera, all on screen.
    void MakeScene(Scene& scene, int count, Mesh& cube, Orlim::Material& material)
    {
        const int side = int(std::ceil(std::sqrt(double(count))));
        const float spacing = 40.0f / side;
        for (int i = 0; i < count; ++i)
        {
            const Vector3f position((i % side - side / 2) * spacing, (i / side - side / 2) * spacing * 0.75f, 0);
            Orlim::GameObject& gameObject = NewObject(scene, position);
            MeshFilter* filter = Produce<MeshFilter>();
            gameObject.AddComponentInternal(filter);
            MeshRenderer* renderer = Produce<MeshRenderer>();
            gameObject.AddComponentInternal(renderer);
            filter->SetSharedMesh(&cube);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(&material, 0);
            gameObject.Activate();
            Matrix4x4f world;
            world.SetScale(Vector3f(spacing * 0.3f, spacing * 0.3f, spacing * 0.3f));
            world.SetPosition(position);
            scene.worlds.push_back(world);
            static_cast<Transform*>(gameObject.QueryComponentTransform())->SetLocalScale(Vector3f(spacing * 0.3f, spacing * 0.3f, spacing * 0.3f));
        }
        Orlim::GameObject& eye = NewObject(scene, Vector3f(0, 0, -40));
        scene.camera = Produce<Camera>();
        scene.camera->Reset();
        scene.camera->SetClearFlags(2);
        eye.AddComponentInternal(scene.camera);
        eye.Activate();
        scene.camera->AwakeFromLoad(kDefaultAwakeFromLoad);
        Renderer::UpdateAllRenderersInternal();
    }

    void DestroyScene(Scene& scene)
    {
        for (Orlim::GameObject* gameObject : scene.objects)
        {
            while (gameObject->GetComponentCount() != 0)
            {
                Orlim::Component* component = gameObject->GetComponentPtrAtIndex(0);
                Orlim::GameObject::RemoveComponentFromGameObjectInternal(*component);
                DestroySingleObject(component);
            }
            DestroySingleObject(gameObject);
        }
        Renderer::UpdateAllRenderersInternal();
        scene = Scene();
    }

    double EngineFrames(GfxDevice& device, Camera& camera, int frames = kFrames)
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < frames; ++i)
        {
            CullResults results;
            camera.Cull(results);
            camera.Render(results, *Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget);
            device.FinishRendering();
        }
        return frames / std::chrono::duration<double>(BenchmarkClock::now() - start).count();
    }

    double RawFrames(const Scene& scene, const Matrix4x4f& view, const Matrix4x4f& projection, GLuint vertices, GLuint indices, int frames = kFrames)
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < frames; ++i)
        {
            glClearColor(0.2f, 0.3f, 0.5f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(projection.GetPtr());
            glMatrixMode(GL_MODELVIEW);
            glEnableClientState(GL_VERTEX_ARRAY);
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertices);
            glVertexPointer(3, GL_FLOAT, 12, nullptr);
            glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indices);
            for (const Matrix4x4f& world : scene.worlds)
            {
                Matrix4x4f modelView = view;
                modelView *= world;
                glLoadMatrixf(modelView.GetPtr());
                glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
            }
            glFinish();
        }
        return frames / std::chrono::duration<double>(BenchmarkClock::now() - start).count();
    }
}

// The drawn assets: the shader filling with _Color, its material and the cube.
struct DrawnAssets
{
    Shader* shader = nullptr;
    Orlim::Material* material = nullptr;
    Mesh* cube = nullptr;
};

// False when the shader did not compile on the device.
static bool MakeDrawnAssets(const std::string& source, DrawnAssets& assets)
{
    assets.shader = Produce<Shader>();
    const bool compiled = assets.shader->SetScript(WithGLCorePrograms(source));
    assets.material = Orlim::Material::CreateMaterial(*assets.shader, 0);
    assets.cube = Produce<Mesh>();
    assets.cube->Reset();
    assets.cube->SetVertices(kCorners, 8);
    assets.cube->SetIndices(kCubeIndices, 36, 0, kPrimitiveTriangles);
    return compiled;
}

// The assets and what the device made for them go before the device does.
static void DestroyDrawnAssets(DrawnAssets& assets)
{
    DestroySingleObject(assets.cube);
    DestroySingleObject(assets.material);
    DestroySingleObject(assets.shader);
    assets = DrawnAssets();
    RenderManager::CleanupClass();
    GetMeshVertexFormatManager().ReleaseAll();
    Shader::HandleShadersWithErrors();
}

// The engine's frames of each window size and count on the GL core device, one run each,
// with the cubes' pixels of each last frame.
static std::vector<double> CoreDeviceFrames(const std::string& source, std::vector<long>& pixels)
{
    pixels.clear();
    std::vector<double> frames;
    // The legacy device's pass context held values inside it.
    Techne::ShaderPassContextStaticDestroy();
    Techne::ShaderPassContextStaticInitialize();
    for (const WindowSize& size : kWindowSizes)
    {
        platform::PlatformWindow* window = nullptr;
        GfxDevice* device = StartHeadlessCoreDevice(size.width, size.height, window);
        if (device == nullptr)
        {
            RequireWork(false, "no headless GL core context");
            return frames;
        }
        RenderManager::InitializeClass();
        GetRenderManager().SetWindowRect(Rectf(0, 0, float(size.width), float(size.height)));
        DrawnAssets assets;
        RequireWork(MakeDrawnAssets(source, assets), "the benchmark shader did not compile on the GL core device");
        for (int count : {1000, 10000})
        {
            Scene scene;
            MakeScene(scene, count, *assets.cube, *assets.material);
            frames.push_back(EngineFrames(*device, *scene.camera));
            pixels.push_back(GreenPixels(size));
            DestroyScene(scene);
        }
        DestroyDrawnAssets(assets);
        // The window goes with the device.
        StopHeadlessCoreDevice(device, window);
        Techne::ShaderPassContextStaticDestroy();
        Techne::ShaderPassContextStaticInitialize();
    }
    return frames;
}

// A window of the size and a fresh main context drawing into all of it, as a switch of
// the screen manager makes them; the context it replaces is destroyed.
static GraphicsContextGL* OpenWindowContext(platform::PlatformWindow*& window, const WindowSize& size)
{
    GraphicsContextHandle previous = GetMainGraphicsContext();
    if (previous != nullptr)
        platform::SetGLContextWindow(previous->context, nullptr);
    if (window != nullptr)
        platform::DestroyPlatformWindow(window);
    return OpenHeadlessWindowContext(window, size.width, size.height);
}

// The engine's and the anchor's frames of each window size and count on the legacy device,
// one run each, on a device of its own that goes before the core device's turn; what each
// frame drew is printed when asked. False when there is no context or the shader failed.
static bool LegacyDeviceFrames(const std::string& source, bool describe, std::vector<Figures>& figures)
{
    figures.clear();
    // The core device's pass context held values inside it.
    Techne::ShaderPassContextStaticDestroy();
    Techne::ShaderPassContextStaticInitialize();
    platform::PlatformWindow* window = nullptr;
    GfxDevice* device = StartHeadlessGLDevice(window, kWindowSizes[0].width, kWindowSizes[0].height);
    if (device == nullptr)
        return false;
    DrawnAssets assets;
    if (!MakeDrawnAssets(source, assets))
    {
        RequireWork(false, "the benchmark shader did not compile");
        return false;
    }
    if (describe)
        printf("forward rendering of a grid of cubes into the whole window, headless context (%s), %d pairs of runs of %d frames, legacy then core device\n",
               gGraphicsCaps.rendererString.c_str(), kPairs, kFrames);
    for (const WindowSize& size : kWindowSizes)
    {
        if (OpenWindowContext(window, size) == nullptr)
        {
            RequireWork(false, "no window context of %dx%d", size.width, size.height);
            return false;
        }
        // The anchor's buffers belong to the context that draws them.
        GLuint buffers[2];
        glGenBuffersARB(2, buffers);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffers[0]);
        glBufferDataARB(GL_ARRAY_BUFFER_ARB, sizeof(kCorners), kCorners, GL_STATIC_DRAW_ARB);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffers[1]);
        glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, sizeof(kCubeIndices), kCubeIndices, GL_STATIC_DRAW_ARB);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        device->InvalidateState();
        if (describe)
            printf("window %dx%d\n", size.width, size.height);
        for (int count : {1000, 10000})
        {
            Scene scene;
            MakeScene(scene, count, *assets.cube, *assets.material);
            const Rectf drawn = scene.camera->GetCameraRect(false);
            const double engine = EngineFrames(*device, *scene.camera);
            const long enginePixels = GreenPixels(size);
            const int batches = scene.camera->GetRenderLoop().context.stats.batches;
            // The raw loop draws with the program the engine's pass left bound.
            assets.material->SetPassWithShader(0, assets.shader, *Techne::g_SharedPassContext, 0);
            const double raw = RawFrames(scene, scene.camera->GetWorldToCameraMatrix(), scene.camera->GetProjectionMatrix(), buffers[0], buffers[1]);
            const long rawPixels = GreenPixels(size);
            RequireSameCubes("legacy device", size, count, enginePixels, rawPixels);
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
            device->InvalidateState();
            if (describe)
            {
                // One more frame with the device counting what it drew.
                device->GetFrameStats().ResetFrame();
                device->BeginFrameStats();
                EngineFrames(*device, *scene.camera, 1);
                device->EndFrameStats();
                const GfxDeviceStats::DrawStats& draw = device->GetFrameStats().GetDrawStats();
                // The raw loop's clear reaches the window's far corner: the target is the whole window.
                RawFrames(scene, scene.camera->GetWorldToCameraMatrix(), scene.camera->GetProjectionMatrix(), buffers[0], buffers[1], 1);
                GLubyte corner[4] = {};
                glReadPixels(size.width - 1, size.height - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
                glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
                glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
                device->InvalidateState();
                printf("  %d mesh renderers, camera viewport %.0fx%.0f, far corner %d,%d,%d (%d batch%s a frame; the device: %d draw calls, %d objects merged)\n",
                       count, drawn.width, drawn.height, corner[0], corner[1], corner[2], batches, batches == 1 ? "" : "es", draw.calls, draw.batchedCalls);
            }
            figures.push_back({size, count, engine, raw, enginePixels, rawPixels});
            DestroyScene(scene);
        }
        glDeleteBuffersARB(2, buffers);
    }
    DestroyDrawnAssets(assets);
    DestroyMainContextGL();
    SetGfxDevice(nullptr);
    ORLIM_DELETE(device, kMemGfxDevice);
    platform::DestroyPlatformWindow(window);
    CleanupMasterContext();
    return true;
}

int main()
{
    StartDrawingBenchmarkRuntime();
    BuildSettings* build = Produce<BuildSettings>();
    SetManagerPtrInContext(kBuildSettingsSlot, build);

    const std::string source = std::string("Shader \"Bench/Solid\" { Properties { _Color (\"Color\", Color) = (0, 1, 0, 1) }\n"
                                           "SubShader { Pass { Program \"vp\" { SubProgram \"opengl \" { \"") +
                               kUniformColorGLSLProgram + "\" } } } } }\n";
    // Each pair runs the legacy device's scenes, then the core device's: a burst of other
    // work lands on both, and the best of each side and the median of the pairs' ratios count.
    const size_t kScenes = std::size(kWindowSizes) * 2;
    std::vector<Figures> best, figures;
    std::vector<double> bestCore(kScenes, 0.0);
    std::vector<std::vector<double>> engineRatios(kScenes), coreRatios(kScenes);
    PrintLoad("before");
    for (int pair = 0; pair < kPairs; ++pair)
    {
        if (!RequireWork(LegacyDeviceFrames(source, pair == 0, figures), "the legacy device's frames did not run"))
            return BenchmarkExitStatus();
        std::vector<long> corePixels;
        const std::vector<double> core = CoreDeviceFrames(source, corePixels);
        if (!RequireWork(core.size() == kScenes, "the core device ran %zu of %zu scenes", core.size(), kScenes))
            return BenchmarkExitStatus();
        for (size_t i = 0; i < kScenes; ++i)
            RequireSameCubes("core device", figures[i].window, figures[i].count, corePixels[i], figures[i].rawPixels);
        if (best.empty())
            best = figures;
        for (size_t i = 0; i < kScenes; ++i)
        {
            best[i].engine = std::max(best[i].engine, figures[i].engine);
            best[i].raw = std::max(best[i].raw, figures[i].raw);
            bestCore[i] = std::max(bestCore[i], core[i]);
            engineRatios[i].push_back(figures[i].engine / figures[i].raw);
            coreRatios[i].push_back(core[i] / figures[i].engine);
        }
        printf("pair %d: window, mesh renderers, legacy device fps, core device fps, ratio core / legacy\n", pair + 1);
        for (size_t i = 0; i < kScenes; ++i)
            printf("  %dx%d  %5d  %8.1f  %8.1f  %.2f\n", figures[i].window.width, figures[i].window.height, figures[i].count, figures[i].engine, core[i],
                   core[i] / figures[i].engine);
        fflush(stdout);
    }
    PrintLoad("after");
    printf("summary, best of %d: window, mesh renderers, engine fps, anchor fps, ratio engine / anchor (median of the pairs' ratios; target at least 0.80)\n", kPairs);
    for (size_t i = 0; i < kScenes; ++i)
        printf("  %dx%d  %5d  %8.1f  %8.1f  %.2f (%.2f)\n", best[i].window.width, best[i].window.height, best[i].count, best[i].engine, best[i].raw,
               best[i].engine / best[i].raw, MedianOf(engineRatios[i]));
    printf("the GL core device, same scenes, best of %d: window, mesh renderers, legacy device fps, core device fps, ratio core / legacy (median of the pairs' ratios; target at least 0.90)\n",
           kPairs);
    for (size_t i = 0; i < kScenes; ++i)
        printf("  %dx%d  %5d  %8.1f  %8.1f  %.2f (%.2f)\n", best[i].window.width, best[i].window.height, best[i].count, best[i].engine, bestCore[i],
               bestCore[i] / best[i].engine, MedianOf(coreRatios[i]));
    SetManagerPtrInContext(kBuildSettingsSlot, nullptr);
    DestroySingleObject(build);
    DestroyJobSystem();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
