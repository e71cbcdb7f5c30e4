// Frames per second of a camera drawing one particle system of 10^5 billboards through
// culling, the render loop and the particle renderer on the headless context (Mesa's
// software rasteriser), 640x480. Anchor: a raw GL loop that writes the same quads (four
// view-space corners per particle) into a stream buffer and draws them as quads with the
// same program, in the same run.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/HeadlessWindowFrames.h"
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/GLSLTestPrograms.h"

namespace
{
// The raw loop draws with the camera's own projection, and the check at the end reads the pixel at
// half of each dimension, which is 320, 240.
const int kWidth = 640, kHeight = 480;
const int kParticles = 100000;
// One timing covers this many frames, and the best of kRuns timings is reported for each side.
const int kFrames = 10;
const int kRuns = 3;

template<class T> T* ProduceObject() { return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)); }

// Returns frames per second for kFrames complete frames. Each frame refreshes the renderers, culls
// into a fresh result and renders from it, so building and destroying the cull results is part of
// the measured cost.
double EngineFrames(GfxDevice& device, Camera& camera)
{
    BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int i = 0; i < kFrames; ++i)
    {
        Renderer::UpdateAllRenderersInternal();
        CullResults results;
        camera.Cull(results);
        camera.Render(results, *Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget);
        // Finishing inside the loop charges each frame with its own rendering, as glFinish does in
        // the raw loop. Without it the clock could stop while work was still queued.
        device.FinishRendering();
    }
    return kFrames / std::chrono::duration<double>(BenchmarkClock::now() - start).count();
}

// The same quads as the renderer's billboards of rotation 0, written each frame.
double RawFrames(const ParticleSystem& system, const Matrix4x4f& view, const Matrix4x4f& projection, GLuint buffer, std::vector<Vector3f>& corners)
{
    const ParticleSystemParticles& ps = system.GetParticles();
    const size_t count = ps.array_size();
    BenchmarkClock::time_point start = BenchmarkClock::now();
    for (int frame = 0; frame < kFrames; ++frame)
    {
        glClearColor(0.2f, 0.3f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (size_t i = 0; i < count; ++i)
        {
            // The centre is moved to view space first, so offsets along x and y give a quad that
            // faces the camera. This is also why the modelview matrix is the identity below: the
            // view transform is already in the vertices.
            const Vector3f c = view.MultiplyPoint3(ps.position[i]);
            // Half the size on each side of the centre: a size of 0.05 gives corners 0.025 away
            // along x and y.
            const float h = ps.size[i] * 0.5f;
            corners[i * 4 + 0] = c + Vector3f(-h, h, 0);
            corners[i * 4 + 1] = c + Vector3f(h, h, 0);
            corners[i * 4 + 2] = c + Vector3f(h, -h, 0);
            corners[i * 4 + 3] = c + Vector3f(-h, -h, 0);
        }
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.GetPtr());
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
        // The whole store is specified again each frame, which lets the driver supply new memory
        // rather than wait for the previous draw. For 100000 particles that is 400000 corners of
        // 12 bytes, 4800000 bytes.
        glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptr(corners.size() * sizeof(Vector3f)), corners.data(), GL_STREAM_DRAW_ARB);
        glEnableClientState(GL_VERTEX_ARRAY);
        // With a buffer bound, the null pointer is an offset of zero into it and not a client
        // address, so the bind has to come first. The stride of 12 is three packed floats and must
        // match sizeof(Vector3f).
        glVertexPointer(3, GL_FLOAT, 12, nullptr);
        // GL_QUADS takes each run of four vertices as one quad, so the corners are stored in order
        // around the edge and no indices are needed.
        glDrawArrays(GL_QUADS, 0, GLsizei(count * 4));
        // Blocks until the frame's rendering is complete, so the time includes rasterisation.
        glFinish();
    }
    return kFrames / std::chrono::duration<double>(BenchmarkClock::now() - start).count();
}
}

int main()
{
    ForgetDisplayForBenchmark();
    RuntimeInitialize();
    InitializeBatchDelete();
    StartObjectModel(InitializeModule_ParticleSystem);
    CreateJobSystem();
    TimeManager* time = ProduceObject<TimeManager>();
    SetManagerPtrInContext(kTimeManagerSlot, time);
    QualitySettings* quality = ProduceObject<QualitySettings>();
    SetManagerPtrInContext(kQualitySettingsSlot, quality);
    platform::PlatformWindow* window = nullptr;
    GfxDevice* device = StartHeadlessGLDevice(window, kWidth, kHeight);
    if (device == nullptr)
        return 1;

    Shader* shader = ProduceObject<Shader>();
    // The red default of _Color is what the pixel checks at the end look for. With ZWrite Off the
    // quads leave no depth behind, so overlapping particles do not hide one another and both sides
    // fill the same overdraw.
    const std::string source = std::string("Shader \"Bench/Particles\" { Properties { _Color (\"Color\", Color) = (1, 0, 0, 1) }\n"
                                           "SubShader { Pass { Cull Off ZWrite Off Program \"vp\" { SubProgram \"opengl \" { \"") +
                               kUniformColorGLSLProgram + "\" } } } } }\n";
    if (!shader->SetScript(source))
    {
        printf("the benchmark shader did not compile\n");
        return 1;
    }
    Orlim::Material* material = Orlim::Material::CreateMaterial(*shader, 0);

    // The particles of a sphere emitter in front of the camera, small, all on screen.
    Orlim::GameObject& emitter = CreateGameObject("Particles", "Transform", nullptr);
    ParticleSystem& system = *static_cast<ParticleSystem*>(AddComponent(emitter, "ParticleSystem"));
    ParticleSystemRenderer& renderer = *emitter.QueryComponent<ParticleSystemRenderer>();
    // The material slot has to exist before index 0 is assigned.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material, 0);
    // The system is emptied and its rate set to zero so that the single Emit fixes the count, and
    // the long lifetime keeps those particles alive through all runs.
    system.Stop();
    system.Clear();
    system.SetMaxNumParticles(kParticles);
    system.SetStartLifeTime(100000.0f);
    system.SetStartSize(0.05f);
    system.SetEmissionRate(0.0f);
    system.Emit(kParticles);
    // One update of 0.02 s runs before the timing. The frame loops do not call these update hooks
    // themselves, so the cost of simulating is not part of the engine's figure.
    time->SetDeltaTimeHack(0.02f);
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();

    Orlim::GameObject& eye = CreateGameObject("Eye", "Transform", nullptr);
    // The emitter keeps the position it was created with, while the camera is moved six units back
    // along z to bring the sphere into view.
    static_cast<Transform*>(eye.QueryComponentTransform())->SetPosition(Vector3f(0, 0, -6));
    Camera* camera = static_cast<Camera*>(AddComponent(eye, "Camera"));
    camera->SetClearFlags(2);

    GLuint buffer = 0;
    glGenBuffersARB(1, &buffer);
    // Sized once, outside the timing: 100000 particles need 400000 corners.
    std::vector<Vector3f> corners(size_t(system.GetParticleCount()) * 4);
    double engine = 0, raw = 0;
    for (int run = 0; run < kRuns; ++run)
    {
        // Higher is better for frames per second, so the best run is a maximum that starts from 0.
        engine = std::max(engine, EngineFrames(*device, *camera));
        // Binds the same program and colour that the engine draws with, as RawFrames sets up
        // matrices and vertices but no shader.
        material->SetPassWithShader(0, shader, *Techne::g_SharedPassContext, 0);
        raw = std::max(raw, RawFrames(system, camera->GetWorldToCameraMatrix(), camera->GetProjectionMatrix(), buffer, corners));
        // The raw loop leaves its buffer bound, and a later vertex pointer would be read as an
        // offset into it.
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        // The raw calls changed GL state without going through the device, so what the device
        // remembers no longer holds. It has to be told before the next engine frame.
        device->InvalidateState();
    }
    // Each side's frame reaches the screen: red particles cover the view's centre.
    GLubyte rawCentre[4] = {};
    // The last thing drawn in the loop was a raw frame, so this pixel has to be read before the
    // engine draws again.
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rawCentre);
    // An extra run whose time is discarded: it puts an engine frame in the framebuffer for the
    // second reading.
    EngineFrames(*device, *camera);
    GLubyte centre[4] = {};
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    device->InvalidateState();
    // The thresholds tell red from the raw loop's background. Pure red, 255,0,0, passes; the clear
    // colour 0.2, 0.3, 0.5 is about 51,77,128 and fails all three tests.
    auto red = [](const GLubyte* pixel) { return pixel[0] > 200 && pixel[1] < 50 && pixel[2] < 50; };
    RequireWork(red(centre), "the engine's frame shows %d,%d,%d at the centre, not the red particles", centre[0], centre[1], centre[2]);
    RequireWork(red(rawCentre), "the raw GL frame shows %d,%d,%d at the centre, not the red quads", rawCentre[0], rawCentre[1], rawCentre[2]);
    printf("%d billboards of one particle system, %dx%d headless context (%s), best of %d runs of %d frames\n", system.GetParticleCount(), kWidth,
           kHeight, gGraphicsCaps.rendererString.c_str(), kRuns, kFrames);
    printf("  engine (renderer update, cull, render loop, particle renderer): %.1f frames per second; centre pixel %d,%d,%d\n", engine,
           centre[0], centre[1], centre[2]);
    printf("  anchor, raw GL writing the same quads into a stream buffer: %.1f frames per second\n", raw);
    // An engine at 8 frames per second against an anchor at 10 gives 0.80, just on the target.
    printf("  ratio engine / anchor: %.2f (target at least 0.80)\n", engine / raw);

    // The buffer name belongs to the GL context, so it is deleted while that context still exists.
    glDeleteBuffersARB(1, &buffer);
    // Particle jobs are waited for before the objects they work on are destroyed.
    ParticleSystem::SyncJobs();
    DestroyObjectHighLevel(&eye);
    DestroyObjectHighLevel(&emitter);
    // The material was created from the shader, so it goes first.
    DestroySingleObject(material);
    DestroySingleObject(shader);
    RenderManager::CleanupClass();
    GetMeshVertexFormatManager().ReleaseAll();
    Shader::HandleShadersWithErrors();
    // The context goes before the device object, and the window goes after both.
    DestroyMainContextGL();
    SetGfxDevice(nullptr);
    ORLIM_DELETE(device, kMemGfxDevice);
    platform::DestroyPlatformWindow(window);
    CleanupMasterContext();
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    delete_object_internal(quality);
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    delete_object_internal(time);
    DestroyJobSystem();
    CleanupBatchDelete();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
