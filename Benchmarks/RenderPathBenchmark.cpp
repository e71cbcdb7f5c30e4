// Frame time of 10^3 lit cubes under 1, 8 and 32 point lights through the forward path,
// deferred shading and deferred lighting, in one run on the headless context (Mesa's
// software rasteriser), 640x480. Anchor (same engine): the forward path over the same
// scene and lights; the ratio is each path's frame time over the forward one's (below 1
// is faster). The light shaders and volume meshes are the built-in resources, written
// by the project's writer into a temporary application folder and loaded as a player
// loads them. The quality level allows 4 pixel lights, a shipped game's default.
// Then one realtime probe refresh (128x128 cube, one bounce) in the 8-light scene, against
// its anchor (same engine): the six-face capture alone, without the GPU filtering.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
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
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ProbeRenderer.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderingPath.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace
{
    const int kWidth = 640, kHeight = 480, kFrames = 10, kCubes = 1000;

    // Makes an object with instance ID 0 and registers it under the lock; nothing here resets,
    // activates or awakes it, so each caller takes the steps its type needs. Whatever comes from
    // here is ended by DestroySingleObject, in DestroyScene or at the end of main.
    template<class T> T* Produce() { return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)); }

    // The normal goes through _Object2World with w = 0, so the cube's position drops out and only
    // its orientation counts. It is not normalised here, because interpolation would change its
    // length again; the fragment bodies normalise it.
    const char* const kVertex =
        "#ifdef VERTEX\nuniform mat4 _Object2World;\nvarying vec3 v_Normal;\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Normal = (_Object2World * vec4(gl_Normal, 0.0)).xyz; }\n#endif\n";

    // Wraps one fragment body in a whole pass. Uniforms used by different paths are declared in
    // every pass, so a body may use any of them without declarations of its own. The body must end
    // in a newline: "#endif" is appended straight after it and has to start its own line.
    std::string Pass(const char* lightMode, const char* state, const char* fragment)
    {
        return std::string("Pass { Tags { \"LightMode\"=\"") + lightMode + "\" } " + state + "\nProgram \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" +
               kVertex + "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 _ScreenParams;\nuniform vec4 _LightColor0;\n"
               "uniform vec4 _WorldSpaceLightPos0;\nuniform sampler2D _LightBuffer;\nvarying vec3 v_Normal;\n" + fragment + "#endif\n\" } }\n}\n";
    }

    // A diffuse surface with the passes of every path.
    std::string SurfaceShader()
    {
        // One body serves both forward passes. The base pass writes its light's share, and
        // ForwardAdd blends the shares of further lights on top with One One, leaving depth as the
        // base pass wrote it.
        const char* lit = "void main() { float d = max(0.0, dot(normalize(v_Normal), normalize(_WorldSpaceLightPos0.xyz)));\n"
                          "  gl_FragColor = vec4(_Color.rgb * _LightColor0.rgb * d, 1.0); }\n";
        // The two deferred paths store the normal as n * 0.5 + 0.5, since a colour target of plain
        // 0 to 1 range can't hold negatives: (0, 0, -1) becomes (0.5, 0.5, 0). PrePassFinal reads
        // the light buffer as 2^-light and undoes that with -log2, so a stored 0.25 gives a light
        // of 2. The floor of 1e-6 keeps log2 away from zero and caps the light near 19.9.
        return std::string("Shader \"Bench/Surface\" {\nProperties { _Color (\"Color\", Color) = (0.8, 0.8, 0.8, 1) }\nSubShader {\n") +
               Pass("ForwardBase", "", lit) + Pass("ForwardAdd", "Blend One One ZWrite Off", lit) +
               Pass("Deferred", "",
                    "void main() { gl_FragData[0] = vec4(_Color.rgb, 1.0); gl_FragData[1] = vec4(0.0);\n"
                    "  gl_FragData[2] = vec4(normalize(v_Normal) * 0.5 + 0.5, 1.0); gl_FragData[3] = vec4(1.0); }\n") +
               Pass("PrePassBase", "", "void main() { gl_FragColor = vec4(normalize(v_Normal) * 0.5 + 0.5, 0.0); }\n") +
               Pass("PrePassFinal", "",
                    "void main() { vec3 l = -log2(max(texture2D(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb, vec3(1e-6)));\n"
                    "  gl_FragColor = vec4(_Color.rgb * l, 1.0); }\n") +
               "}\n}\n";
    }

    // Holds what DestroyScene has to take down. The camera pointer is a shortcut to a component of
    // one of the objects, so it is destroyed with that object and never on its own.
    struct Scene
    {
        std::vector<Orlim::GameObject*> objects;
        Camera* camera = nullptr;
    };

    // The object is recorded in the scene at once, so DestroyScene finds it whatever is added
    // later. It is handed back without being activated: callers attach their components first and
    // then call Activate. The Transform is the first component, and it is attached before its
    // position is set.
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

    // Places lights by a fixed pattern, so every run and every path gets the same ones. 7 and 13
    // share no factor with 32, so up to 32 lights each get a column and a row of their own. Light
    // 0 stands at (-16, -12); light 1 takes steps 7 and 13 of 31 and stands near (-8.77, -1.94). A
    // count above 32 would repeat positions.
    void AddLights(Scene& scene, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // Spread over the grid, each reaching a few dozen cubes.
            const float x = -16.0f + 32.0f * float((i * 7) % 32) / 31.0f, y = -12.0f + 24.0f * float((i * 13) % 32) / 31.0f;
            // At z = -3 the lights stand between the camera at z = -30 and the cubes around z = 0.
            // With a range of 8 a light reaches about 7.4 units sideways in the grid's plane (the
            // root of 64 - 9).
            Orlim::GameObject& gameObject = NewObject(scene, Vector3f(x, y, -3));
            Light* light = Produce<Light>();
            light->Reset();
            light->SetRange(8.0f);
            gameObject.AddComponentInternal(light);
            light->SetType(kLightPoint);
            light->SetColor(ColorRGBAf(1, 1, 1, 1));
            // Range, type and colour are all set before this, so the light becomes active with its
            // final values.
            gameObject.Activate();
            light->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
    }

    // Builds the same cubes and camera for each light count, so only the lights differ between
    // rows of the report. The mesh and material are shared by all cubes and stay the caller's:
    // DestroyScene leaves them alone, and they must outlive the scene.
    void MakeScene(Scene& scene, Mesh& cube, Orlim::Material& material, int lights)
    {
        const int side = 32;
        for (int i = 0; i < kCubes; ++i)
        {
            // Column and row are whole numbers before the scaling. Cube 0 lies at (-20, -15.2);
            // cube 999 is column 7 of row 31 and lies at (-11.25, 14.25). 1000 cubes fill 31 rows
            // of 32 and put 8 in the last. The steps of 1.25 and 0.95 exceed the cube's edge of
            // 0.8, so neighbours don't touch.
            const Vector3f position((i % side - side / 2) * 1.25f, (i / side - side / 2) * 0.95f, 0);
            Orlim::GameObject& gameObject = NewObject(scene, position);
            MeshFilter* filter = Produce<MeshFilter>();
            gameObject.AddComponentInternal(filter);
            MeshRenderer* renderer = Produce<MeshRenderer>();
            gameObject.AddComponentInternal(renderer);
            filter->SetSharedMesh(&cube);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(&material, 0);
            gameObject.Activate();
        }
        AddLights(scene, lights);
        // The camera's object keeps its unturned rotation, so it looks along +z from z = -30 at
        // the grid in the plane z = 0.
        Orlim::GameObject& eye = NewObject(scene, Vector3f(0, 0, -30));
        scene.camera = Produce<Camera>();
        scene.camera->Reset();
        scene.camera->SetClearFlags(2);
        eye.AddComponentInternal(scene.camera);
        eye.Activate();
        scene.camera->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Comes after the last object is active and before the first Cull, so the renderers just
        // added are taken up before a frame is measured. DestroyScene makes the same call once
        // they are gone.
        Renderer::UpdateAllRenderersInternal();
    }

    // Takes the objects down from the newest to the oldest: the probe's object if one was added,
    // then the camera, the lights and the cubes.
    void DestroyScene(Scene& scene)
    {
        for (size_t i = scene.objects.size(); i-- > 0;)
        {
            Orlim::GameObject* gameObject = scene.objects[i];
            // The object goes inactive while its components are still attached, so they can
            // withdraw before they are removed.
            gameObject->Deactivate(Orlim::kNormalDeactivate);
            // Index 0 is taken each time because the list shrinks with every removal: a cube loses
            // its Transform, then its MeshFilter, then its MeshRenderer. Each component is
            // detached before it is destroyed, so the object never holds a dead pointer.
            while (gameObject->GetComponentCount() != 0)
            {
                Orlim::Component* component = gameObject->GetComponentPtrAtIndex(0);
                Orlim::GameObject::RemoveComponentFromGameObjectInternal(*component);
                DestroySingleObject(component);
            }
            DestroySingleObject(gameObject);
        }
        Renderer::UpdateAllRenderersInternal();
        // Clears the list and the camera pointer, which would otherwise point at destroyed
        // objects.
        scene = Scene();
    }

    // Milliseconds a frame: cull, render loop, the camera's copy to the window.
    double FrameMilliseconds(GfxDevice& device, Camera& camera, int path)
    {
        // The path stays set on the camera after the call, so a later measurement has to set its
        // own.
        camera.SetRenderingPath(path);
        // Two untimed frames take the costs of a path's first use, which would weigh heavily in a
        // mean of only ten.
        for (int warm = 0; warm < 2; ++warm)
        {
            CullResults results;
            camera.Cull(results);
            camera.Render(results, *Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget);
        }
        // Waits for the warm-up frames' drawing, which would otherwise run on into the timed part.
        device.FinishRendering();
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kFrames; ++i)
        {
            CullResults results;
            camera.Cull(results);
            camera.Render(results, *Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget);
            // The wait is inside the timed loop on purpose: without it the clock would measure how
            // fast commands are issued, not how long a frame takes to draw. The render buffer
            // collection below counts towards the frame too.
            device.FinishRendering();
            GetRenderBufferManager().GarbageCollect();
        }
        // The mean over the loop: 0.25 s for 10 frames gives 25 ms.
        return 1000.0 * std::chrono::duration<double>(BenchmarkClock::now() - start).count() / kFrames;
    }

    // Pixels of the last frame that are not the background the corner shows: the cubes
    // cover much of the view, the corners lie beyond the grid.
    int CoveredPixels(GfxDevice& device)
    {
        // Has to run right after the measured frames, while the last one can still be read. A row
        // is 640 * 4 = 2560 bytes, a multiple of 4, so OpenGL's default pack alignment adds no
        // padding and the buffer fits exactly.
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // The read was made directly in GL, past the device, so the device is told not to rely on
        // the state it remembers.
        device.InvalidateState();
        // The reference is the first pixel, which GL places at the lower left. Only red, green and
        // blue are compared, because the paths write different alpha values. main asks for more
        // than 30 pixels a cube, so over 30000 of the 307200, and a path that drew nothing would
        // give 0.
        int covered = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            covered += memcmp(&pixels[i], &pixels[0], 3) != 0 ? 1 : 0;
        return covered;
    }

    // Mean milliseconds per run. main fills them in the 8-light round only and prints them after
    // the loop, so that round must stay in the list for the ratio to mean anything.
    struct ProbeFigures { double refresh = 0, capture = 0; };

    // Puts the probe into the given scene, so DestroyScene removes it along with the rest.
    ProbeFigures MeasureProbeRefresh(GfxDevice& device, Scene& scene)
    {
        Orlim::GameObject& gameObject = NewObject(scene, Vector3f(0, 0, -10));
        ReflectionProbe* probe = Produce<ReflectionProbe>();
        probe->Reset();
        probe->SetMode(ReflectionProbe::kModeRealtime);
        // Refreshing by script, without time slicing, lets one schedule and one Update do a whole
        // refresh. Spread over several frames, a timed run would hold only part of the work.
        probe->SetRefreshMode(ReflectionProbe::kRefreshViaScripting);
        probe->SetTimeSlicingMode(ReflectionProbe::kNoTimeSlicing);
        probe->SetResolution(128);
        probe->SetHDR(false);
        gameObject.AddComponentInternal(probe);
        gameObject.Activate();
        probe->AwakeFromLoad(kDefaultAwakeFromLoad);
        ReflectionProbes& manager = GetReflectionProbes();
        const int kRefreshes = 5;
        // Runs the work once untimed and then five times against the clock, waiting for the
        // drawing after each run, so both probe figures are taken the same way. The work is called
        // six times in all.
        auto timed = [&](auto&& work) {
            work();
            device.FinishRendering();
            BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int i = 0; i < kRefreshes; ++i)
            {
                work();
                device.FinishRendering();
            }
            return 1000.0 * std::chrono::duration<double>(BenchmarkClock::now() - start).count() / kRefreshes;
        };
        // Lives outside the lambda so that the check below can ask about the last refresh
        // scheduled.
        int lastRender = 0;
        const double refresh = timed([&] {
            // Scheduling alone does not finish the refresh; the manager's Update right after it
            // carries it out within the same timed run.
            lastRender = probe->ScheduleRender(ReflectionProbe::kNoTimeSlicing, 0, true);
            manager.Update();
        });
        // Without this check a refresh that never ran would pass for a very fast one.
        RequireWork(probe->IsFinishedRendering(lastRender) && probe->GetRealtimeTexture() != nullptr, "the probe's refresh did not finish into its texture");
        // Renders through the probe's own renderer and leaves out the manager, so the filtering is
        // not part of this time. The renderer is released after each run and asked for afresh in
        // the next.
        const double capture = timed([&] {
            if (ProbeRenderer* renderer = probe->GetCachedRenderer())
                renderer->Render(probe, 63, false);
            probe->ReleaseCachedRenderer();
        });
        // The timed lambda skips the render when there is no renderer, which would time almost
        // nothing; this catches that case. Asking takes the renderer once more, hence the release
        // that follows.
        RequireWork(probe->GetCachedRenderer() != nullptr, "the probe has no renderer for the capture");
        probe->ReleaseCachedRenderer();
        return {refresh, capture};
    }

    // Builds a cube of edge 0.8 around the origin. Each face has four vertices of its own, 24 in
    // all with 36 indices, because vertices shared between faces could not carry one flat normal
    // per face.
    void FillCube(Mesh& mesh)
    {
        std::vector<Vector3f> positions, normals;
        std::vector<uint16_t> indices;
        const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        for (int axis = 0; axis < 3; ++axis)
            for (int sign = -1; sign <= 1; sign += 2)
            {
                // The normal picks the side, and the next two axes in turn span the face. For axis
                // 0 and sign -1 the normal is (-1, 0, 0), u is y and v is z, so the first corner
                // is (-0.4, -0.4, -0.4).
                const Vector3f n = axes[axis] * float(sign);
                const Vector3f u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
                // Taken before the four corners are added, so it is the index of the face's first
                // vertex: 0, 4, 8 and so on up to 20. The two triangles share the diagonal from
                // corner 0 to corner 2.
                const uint16_t base = uint16_t(positions.size());
                const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                for (const float* c : corners)
                {
                    positions.push_back((n + u * c[0] + v * c[1]) * 0.4f);
                    normals.push_back(n);
                }
                const uint16_t face[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)};
                indices.insert(indices.end(), face, face + 6);
            }
        mesh.SetVertices(positions.data(), positions.size());
        mesh.SetNormals(normals.data(), normals.size());
        mesh.SetIndices(indices.data(), indices.size(), 0, kPrimitiveTriangles);
    }
}

int main()
{
    StartDrawingBenchmarkRuntime();
    platform::PlatformWindow* window = nullptr;
    GfxDevice* device = StartHeadlessGLDevice(window, kWidth, kHeight);
    if (device == nullptr)
        return 1;
    // The capabilities and the render buffer manager are set up once the device exists, and the
    // buffers are given back at the end before its context goes.
    gGraphicsCaps.SharedCapsPostInitialize();
    InitRenderBufferManager();

    // The built-in resources, as a player finds them beside its data.
    const bool startedFileSystem = !FileSystemIsMounted();
    // Started only if nothing has mounted it yet; the flag makes the end of main shut down only
    // what was started here.
    if (startedFileSystem)
        FileSystem::Start();
    char pattern[] = "/tmp/orlim-renderpaths-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and is copied
    // into folder only afterwards.
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string folder = pattern;
    InitializeAsyncReadManager();
    PathNamePersistentManager* persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
    // The order matters from here: the files are written, their paths are mapped, and only then
    // are the resources initialised and the default shaders loaded from them.
    if (!WriteBuiltinResources(folder + "/Contents"))
    {
        printf("the built-in resources could not be written\n");
        return 1;
    }
    AddPathRemapsForBuiltinResources(folder + "/Contents");
    InitializeAllResources();
    Shader::LoadDefaultShaders();

    // Deferred cameras reach the window through the blit shader.
    ScriptMapper* mapper = Produce<ScriptMapper>();
    // The context slot only points at the manager. main keeps it and, at the end, clears the slot
    // before destroying it, as it does with the other managers below.
    SetManagerPtrInContext(kScriptMapperSlot, mapper);
    if (Shader* blit = GetBuiltinResourceManager().GetResource<Shader>("Internal-BlitCopy.shader"))
        mapper->AddShader(*blit);
    for (const char* filter : {"CubeBlur.shader", "CubeCopy.shader", "CubeBlend.shader"})
        if (Shader* probeShader = GetBuiltinResourceManager().GetResource<Shader>(filter))
            mapper->AddShader(*probeShader);
    ReflectionProbes::InitializeClass();
    BuildSettings* build = Produce<BuildSettings>();
    SetManagerPtrInContext(kBuildSettingsSlot, build);
    QualitySettings* quality = Produce<QualitySettings>();
    quality->Reset();
    // A single level, made current by index 0, so the settings below are the ones in force for
    // every measurement.
    quality->GetQualitySettingsForEditing().assign(1, QualitySettings::QualitySetting());
    // Part of the measured conditions: it affects the forward times, and each ratio divides by one
    // of those.
    quality->GetQualitySettingsForEditing()[0].pixelLightCount = 4;
    quality->GetQualitySettingsForEditing()[0].realtimeReflectionProbes = true;
    quality->SetStoredCurrentIndex(0);
    SetManagerPtrInContext(kQualitySettingsSlot, quality);
    GraphicsSettings* graphics = Produce<GraphicsSettings>();
    graphics->Reset();
    BuiltinShaderSettings shading, lighting;
    shading.m_Shader = GetBuiltinResourceManager().GetResource<Shader>("Internal-DeferredShading.shader");
    lighting.m_Shader = GetBuiltinResourceManager().GetResource<Shader>("Internal-PrePassLighting.shader");
    graphics->SetDeferred(shading);
    graphics->SetLegacyDeferred(lighting);
    SetManagerPtrInContext(kGraphicsSettingsSlot, graphics);

    Shader* shader = Produce<Shader>();
    // Compiles the passes of every path at once; the material is made only from a shader that was
    // accepted.
    if (!shader->SetScript(SurfaceShader()))
    {
        printf("the benchmark shader did not compile\n");
        return 1;
    }
    // Shader, material and mesh are made once and serve all three scenes, so they are destroyed
    // only after the last scene is gone.
    Orlim::Material* material = Orlim::Material::CreateMaterial(*shader, 0);
    Mesh* cube = Produce<Mesh>();
    cube->Reset();
    FillCube(*cube);

    printf("frame time of %d lit cubes and N point lights, %dx%d, headless context (%s), mean of %d frames after 2 warm-up frames\n", kCubes, kWidth,
           kHeight, gGraphicsCaps.rendererString.c_str(), kFrames);
    printf("summary: lights, forward ms (anchor), deferred shading ms, ratio, deferred lighting ms, ratio\n");
    ProbeFigures probe;
    for (int lights : {1, 8, 32})
    {
        Scene scene;
        MakeScene(scene, *cube, *material, lights);
        // Forward comes first because it is the divisor of both ratios. Each path's pixels are
        // counted before the next path draws over them.
        const double forward = FrameMilliseconds(*device, *scene.camera, kRenderPathForward);
        const int forwardCovered = CoveredPixels(*device);
        // Set ahead of the measurement so the camera can be asked which path it would really take.
        // If that is not the deferred one, the printed row says so, since its ratio would then
        // compare forward with forward.
        scene.camera->SetRenderingPath(kRenderPathDeferred);
        const int shadingPath = scene.camera->CalculateRenderingPath();
        const double shadingMs = FrameMilliseconds(*device, *scene.camera, kRenderPathDeferred);
        const int shadingCovered = CoveredPixels(*device);
        const double lightingMs = FrameMilliseconds(*device, *scene.camera, kRenderPathPrePass);
        const int lightingCovered = CoveredPixels(*device);
        // Every path draws every cube, each some ten pixels wide at this distance.
        RequireWork(forwardCovered > kCubes * 30 && shadingCovered > kCubes * 30 && lightingCovered > kCubes * 30,
                    "with %d lights the cubes cover %d pixels forward, %d deferred shaded, %d deferred lit", lights, forwardCovered, shadingCovered,
                    lightingCovered);
        printf("  %2d  %8.2f  %8.2f  %.2f  %8.2f  %.2f%s\n", lights, forward, shadingMs, shadingMs / forward, lightingMs, lightingMs / forward,
               shadingPath == kRenderPathDeferred ? "" : "  (the device ran the deferred cameras forward)");
        // Comes after all three paths are timed, so the probe is not in the scene while they are
        // measured.
        if (lights == 8)
            probe = MeasureProbeRefresh(*device, scene);
        DestroyScene(scene);
    }
    printf("one realtime probe refresh (128x128 cube, one bounce, 8-light scene): %.2f ms\n", probe.refresh);
    printf("  anchor, the six-face capture alone: %.2f ms\n", probe.capture);
    printf("  ratio refresh / capture: %.2f (the filtering's cost)\n", probe.refresh / probe.capture);

    // Takes things down from users to what they use: the material goes before its shader, and both
    // go while the device still exists.
    DestroySingleObject(cube);
    DestroySingleObject(material);
    DestroySingleObject(shader);
    SetManagerPtrInContext(kGraphicsSettingsSlot, nullptr);
    DestroySingleObject(graphics);
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
    SetManagerPtrInContext(kBuildSettingsSlot, nullptr);
    DestroySingleObject(build);
    ReflectionProbes::CleanupClass();
    SetManagerPtrInContext(kScriptMapperSlot, nullptr);
    DestroySingleObject(mapper);
    // Render buffers, built-in resources, shaders and vertex formats are released while the GL
    // context is still there; it is destroyed only further down.
    GetRenderBufferManager().Cleanup();
    CleanupRenderBufferManager();
    GetBuiltinResourceManager().DestroyAllResources();
    Shader::UnloadDefaultTechneShader();
    RenderManager::CleanupClass();
    GetMeshVertexFormatManager().ReleaseAll();
    Shader::HandleShadersWithErrors();
    DestroyMainContextGL();
    // The global device pointer is cleared before the device is deleted, so nothing can reach it
    // through the global afterwards.
    SetGfxDevice(nullptr);
    ORLIM_DELETE(device, kMemGfxDevice);
    platform::DestroyPlatformWindow(window);
    CleanupMasterContext();
    ORLIM_DELETE(persistent, kMemManager);
    CleanupAsyncReadManager();
    // The folder goes only after the persistent manager and the async reader, which served files
    // from it, are gone.
    std::filesystem::remove_all(folder);
    if (startedFileSystem)
        FileSystem::Shutdown();
    DestroyJobSystem();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
