// Frames of a 513 x 513 terrain drawn by a camera through its quad tree (level choice,
// transitions, one renderer per drawn patch, the render loop) into a 640x480 window on
// the headless context (Mesa's software rasteriser), and the microseconds of one
// camera's terrain culling pass. Anchor: a raw GL loop drawing the same patches (the
// vertices and stitched indices the engine drew, from buffers of its own, one indexed
// draw per patch, the same program) into the same window, in the same run.
#include <cmath>
#include <cstdio>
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
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainIndexGenerator.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Testing/TestGameObjects.h"

namespace
{
    const int kWidth = 640, kHeight = 480, kFrames = 20, kCullRuns = 200;

    // Does not call Reset, so a caller that needs the defaults has to do it itself, as main does
    // for the terrain data.
    template<class T> T* Produce() { return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)); }

    // Reads the fixed-function matrices, vertex and first texture coordinate, so the raw loop can
    // feed it with glLoadMatrixf and client arrays alone. With a white texture it gives 0.8 * 255
    // = 204, the value the centre pixel is tested for.
    const char* const kBaseProgram =
        "!!GLSL\n"
        "varying vec2 v_UV;\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform sampler2D _MainTex;\n"
        "void main() { gl_FragColor = vec4(texture2D(_MainTex, v_UV).rgb * 0.8, 1.0); }\n"
        "#endif\n";

    // What the engine drew for the camera: one patch's vertices and its stitched indices.
    struct Patch
    {
        // GL buffer names, copied freely with the struct and not released by it; main deletes them
        // at the end while the context still exists.
        GLuint vertices = 0, indices = 0;
        GLsizei indexCount = 0;
    };

    // Reads the quad tree as the last terrain pass left it, so a pass for the wanted camera must
    // come first. It binds GL buffers behind the device's back, and the caller has to invalidate
    // the device's state afterwards.
    std::vector<Patch> CopyDrawnPatches(TerrainRenderer& renderer, const Heightmap& heightmap)
    {
        std::vector<Patch> patches;
        for (const QuadTreeNode& node : renderer.GetNodes())
        {
            if (node.visibility != QuadTreeNode::kDrawn)
                continue;
            // Eight floats, or 32 bytes, a vertex: a position at byte 0, a second vector at 12 and
            // the texture coordinate at 24. The pointers in the raw loop repeat this stride and
            // these offsets and must change along with it.
            std::vector<float> block(size_t(TerrainRenderer::kPatchVertexCount) * 8);
            uint8_t* base = reinterpret_cast<uint8_t*>(block.data());
            heightmap.FillPatchVertices(StrideIterator<Vector3f>(base, 32), StrideIterator<Vector3f>(base + 12, 32),
                                        StrideIterator<Vector2f>(base + 24, 32), node.x, node.y, node.level, &renderer);
            unsigned int count = 0;
            // The edge mask picks the stitching against neighbours of another level, so the copy
            // has the engine's own triangles. The list belongs to this function, which frees it
            // once copied. The copy narrows to 16 bits, matching GL_UNSIGNED_SHORT in the draw,
            // and needs a patch's vertex indices to stay below 65536.
            unsigned int* list = TerrainIndexGenerator::GetIndexBuffer(renderer.CalculateEdgeMask(node), count);
            std::vector<uint16_t> indices(list, list + count);
            ORLIM_FREE(kMemVertexData, list);
            Patch patch;
            glGenBuffersARB(1, &patch.vertices);
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, patch.vertices);
            glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptr(block.size() * sizeof(float)), block.data(), GL_STATIC_DRAW_ARB);
            glGenBuffersARB(1, &patch.indices);
            glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, patch.indices);
            glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW_ARB);
            patch.indexCount = GLsizei(indices.size());
            patches.push_back(patch);
        }
        // With a buffer left bound, later client pointers and index pointers would be taken as
        // offsets into it.
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        return patches;
    }

    // The mean over the given number of frames, culling included. Each frame ends with
    // FinishRendering, the counterpart of glFinish in the raw loop, so both sides are charged for
    // drawing and not just for issuing commands.
    double EngineMillisecondsPerFrame(GfxDevice& device, Camera& camera, int frames = kFrames)
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < frames; ++i)
        {
            CullResults results;
            camera.Cull(results);
            camera.Render(results, *Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget);
            device.FinishRendering();
        }
        return std::chrono::duration<double, std::milli>(BenchmarkClock::now() - start).count() / frames;
    }

    // Sets matrices, arrays and buffers but no program or texture: the caller must have applied
    // the base material first, or the patches would be drawn with whatever was bound last.
    double RawMillisecondsPerFrame(const std::vector<Patch>& patches, const Matrix4x4f& view, const Matrix4x4f& projection)
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kFrames; ++i)
        {
            glClearColor(0.2f, 0.3f, 0.5f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(projection.GetPtr());
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(view.GetPtr());
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            for (const Patch& patch : patches)
            {
                glBindBufferARB(GL_ARRAY_BUFFER_ARB, patch.vertices);
                // With an array buffer bound the pointer argument is a byte offset: null is the
                // position at 0, and 24 below is the texture coordinate. The null in
                // glDrawElements likewise means the start of the index buffer.
                glVertexPointer(3, GL_FLOAT, 32, nullptr);
                glTexCoordPointer(2, GL_FLOAT, 32, reinterpret_cast<const void*>(24));
                glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, patch.indices);
                glDrawElements(GL_TRIANGLES, patch.indexCount, GL_UNSIGNED_SHORT, nullptr);
            }
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            // Blocks until the frame is fully drawn, so the rasteriser's work falls inside the
            // measured time.
            glFinish();
        }
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        return std::chrono::duration<double, std::milli>(BenchmarkClock::now() - start).count() / kFrames;
    }

    // One camera's terrain pass alone: sets reused, level choice, transitions, renderers queued.
    double CullMicroseconds(Camera& camera)
    {
        TerrainManager& manager = *GetTerrainManager();
        // CullAllTerrains is not given a camera, so the one to cull for is set here beforehand.
        GetRenderManager().SetCurrentCamera(&camera);
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kCullRuns; ++i)
        {
            manager.CullAllTerrains(-1);
            // Each pass queues renderers on the camera. Without this they would pile up over the
            // 200 runs and slow the later ones; its cost is part of the figure.
            camera.ClearIntermediateRenderers(0);
        }
        return std::chrono::duration<double, std::micro>(BenchmarkClock::now() - start).count() / kCullRuns;
    }
}

int main()
{
    StartDrawingBenchmarkRuntime();
    platform::PlatformWindow* window = nullptr;
    GfxDevice* device = StartHeadlessGLDevice(window, kWidth, kHeight);
    if (device == nullptr)
        return 1;
    BuildSettings* build = Produce<BuildSettings>();
    SetManagerPtrInContext(kBuildSettingsSlot, build);
    InitializeModule_Terrain();

    ScriptMapper* mapper = Produce<ScriptMapper>();
    SetManagerPtrInContext(kScriptMapperSlot, mapper);
    // The terrain's own shaders (first pass, add pass, base map, and the detail modes' though
    // it has no details), all drawing with the one program the raw loop draws with: the engine
    // takes none of them from a fallback.
    std::vector<Shader*> shaders;
    for (const char* name : { "Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse",
                              "Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
                              "Hidden/TerrainEngine/Details/WavingDoublePass" })
    {
        Shader* shader = Produce<Shader>();
        // The texture property defaults to white and no material here sets another, so the
        // ground's colour comes from the program alone.
        std::string source = std::string("Shader \"") + name + "\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass {\n"
                             "Program \"vp\" { SubProgram \"opengl \" { \"";
        source.append(kBaseProgram);
        source.append("\" } } } } }\n");
        // A shader that fails ends the benchmark, since otherwise the engine and the raw loop
        // might draw with different programs and the ratio would mean nothing.
        if (!shader->SetScript(source))
        {
            printf("the benchmark shader %s did not compile\n", name);
            return 1;
        }
        mapper->AddShader(*shader);
        shaders.push_back(shader);
    }

    TerrainData* data = Produce<TerrainData>();
    data->Reset();
    data->GetHeightmap().SetResolution(513);
    data->GetHeightmap().SetSize(Vector3f(512, 40, 512));
    std::vector<float> heights(513 * 513);
    // Stays within 0.5 +/- 0.22, so no height is clipped at 0 or 1. With a terrain height of 40
    // the ground lies between 11.2 and 28.8. The small fast wave gives coarser levels an error, so
    // the quad tree has real choices to make.
    for (int y = 0; y < 513; ++y)
        for (int x = 0; x < 513; ++x)
            heights[size_t(y) * 513 + x] = 0.5f + 0.2f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.037f) + 0.02f * std::sin(float(x + 3 * y) * 0.9f);
    // Not delayed: the height errors that level choice depends on are worked out before the first
    // frame.
    data->GetHeightmap().SetHeights(0, 0, 513, 513, heights.data(), false);

    Orlim::GameObject& ground = CreateGameObject("Terrain", "Transform", nullptr);
    Terrain& terrain = *static_cast<Terrain*>(AddComponent(ground, Terrain::GetClassIDStatic()));
    terrain.SetTerrainData(PPtr<TerrainData>(data));
    Orlim::GameObject& eye = CreateGameObject("Camera", "Transform", nullptr);
    Transform& eyeTransform = *eye.QueryComponent<Transform>();
    // The whole terrain in view, so the engine draws every patch the raw loop draws.
    eyeTransform.SetPosition(Vector3f(256, 300, -120));
    // The 45 degrees are turned into radians. From a height of 300 the centre ray drops about 280
    // while moving 280 forward from z = -120, so it meets the ground near z = 160, well inside the
    // 512 square. The centre pixel test relies on that.
    eyeTransform.SetLocalRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), 45.0f * 3.14159265f / 180.0f));
    Camera& camera = *static_cast<Camera*>(AddComponent(eye, Camera::GetClassIDStatic()));
    camera.SetClearFlags(2);

    printf("a 513 x 513 terrain (pixel error 1, base map everywhere) into a %dx%d window, headless context (%s), best of 3 alternating runs of %d frames\n",
           kWidth, kHeight, gGraphicsCaps.rendererString.c_str(), kFrames);
    // A distance of 0 puts the base map everywhere, so a patch takes one pass with one simple
    // texture, as in the raw loop.
    terrain.m_SplatMapDistance = 0;
    terrain.m_HeightmapPixelError = 1;
    // Two frames whose time is thrown away, so first-use work such as creating buffers and
    // programs is not measured.
    EngineMillisecondsPerFrame(*device, camera, 2);
    // The raw loop draws the patches the engine's last frame drew.
    camera.ClearIntermediateRenderers(0);
    // A terrain pass alone, without drawing, to leave the nodes in the state for this camera. The
    // queue is emptied before and after, so these renderers do not reach the next measured frame.
    GetRenderManager().SetCurrentCamera(&camera);
    GetTerrainManager()->CullAllTerrains(-1);
    camera.ClearIntermediateRenderers(0);
    TerrainRenderer& renderer = *terrain.GetRenderers()[0].terrainRenderer;
    const std::vector<Patch> patches = CopyDrawnPatches(renderer, data->GetHeightmap());
    long triangles = 0;
    for (const Patch& patch : patches)
        triangles += patch.indexCount / 3;
    // The copy changed buffer bindings through GL directly; this makes the device forget what it
    // believes is bound.
    device->InvalidateState();

    double engine = 1e9, raw = 1e9;
    // Alternating the two sides spreads a slow spell of the machine over both, and the minimum of
    // each drops it.
    for (int run = 0; run < 3; ++run)
    {
        engine = std::min(engine, EngineMillisecondsPerFrame(*device, camera));
        // Binds the program and texture the raw loop needs. It is repeated in each run because the
        // engine's frames come in between, and it stays outside the timed part.
        if (Orlim::Material* material = terrain.TryGetSplatBaseMaterial())
            material->SetPassWithShader(0, material->GetShader(), *Techne::g_SharedPassContext, 0);
        raw = std::min(raw, RawMillisecondsPerFrame(patches, camera.GetWorldToCameraMatrix(), camera.GetProjectionMatrix()));
        device->InvalidateState();
    }
    // The last run ended with the raw loop, so this pixel is its picture. It has to be read before
    // the engine's next frame overwrites it.
    GLubyte rawCentre[4] = {};
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rawCentre);
    // The counters are cleared and then cover exactly one untimed frame, so draw.calls can be
    // compared directly with the number of patches.
    device->GetFrameStats().ResetFrame();
    device->BeginFrameStats();
    EngineMillisecondsPerFrame(*device, camera, 1);
    device->EndFrameStats();
    GLubyte centre[4] = {};
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    device->InvalidateState();
    const GfxDeviceStats::DrawStats& draw = device->GetFrameStats().GetDrawStats();
    // The device draws nearly every patch the quad tree chose, one draw each (a few fewer at
    // the view's edges); the centre shows the white ground at 0.8 on both sides.
    auto showsGround = [](const GLubyte* pixel) { return std::abs(pixel[0] - 204) <= 2 && std::abs(pixel[1] - 204) <= 2 && std::abs(pixel[2] - 204) <= 2; };
    // Nine tenths in whole numbers: with 100 patches, 90 to 100 draw calls pass. More calls than
    // patches would mean the engine did work the anchor does not.
    RequireWork(!patches.empty() && draw.calls <= int(patches.size()) && draw.calls * 10 >= int(patches.size()) * 9, "%d draw calls for %zu drawn patches",
                draw.calls, patches.size());
    // A missing ground would show the clear colour instead; in the raw loop that is about 51, 76
    // and 127, far from 204.
    RequireWork(showsGround(centre) && showsGround(rawCentre), "the centre shows %d,%d,%d through the engine, %d,%d,%d through raw GL, not the ground", centre[0],
                centre[1], centre[2], rawCentre[0], rawCentre[1], rawCentre[2]);
    printf("  %zu patches drawn, %ld triangles; the device: %d draw calls a frame\n", patches.size(), triangles, draw.calls);
    printf("    engine (terrain pass, cull, render loop): %.2f ms per frame\n", engine);
    printf("    anchor, raw GL loop over the same patches: %.2f ms per frame (%zu draw calls)\n", raw, patches.size());
    // The anchor's time is on top, so higher is better: 8 ms raw against 10 ms for the engine
    // gives 0.80.
    printf("    ratio anchor / engine time: %.2f (target at least 0.80)\n", raw / engine);

    const double still = CullMicroseconds(camera);
    printf("  terrain pass of one camera (sets reused, level choice, transitions, renderers queued): %.1f us, still camera\n", still);
    double moving = 0;
    for (int step = 0; step < 4; ++step)
    {
        // Goes from (100, 30, 50) to (370, 30, 290), just above the highest possible ground of
        // 28.8, so near and far patches differ in level. The camera moves between the measurements
        // and stands still during the 200 passes of each.
        eyeTransform.SetPosition(Vector3f(100.0f + 90.0f * float(step), 30, 50.0f + 80.0f * float(step)));
        moving += CullMicroseconds(camera) / 4;
    }
    printf("  the same over four camera places: %.1f us\n", moving);

    // Must come before the main context is destroyed, since deleting buffers needs a current
    // context.
    for (const Patch& patch : patches)
    {
        glDeleteBuffersARB(1, &patch.vertices);
        glDeleteBuffersARB(1, &patch.indices);
    }
    // Teardown goes from users to what they use: queued renderers, then the objects with the
    // camera and the terrain, then the terrain data the terrain refers to, then the module.
    camera.ClearIntermediateRenderers(0);
    DestroyGameObjectAndComponents(eye);
    DestroyGameObjectAndComponents(ground);
    DestroySingleObject(data);
    CleanupModule_Terrain();
    // The slot is emptied before the object dies, so nothing can fetch a dangling manager through
    // the context. The build settings below follow the same order.
    SetManagerPtrInContext(kScriptMapperSlot, nullptr);
    DestroySingleObject(mapper);
    for (Shader* shader : shaders)
        DestroySingleObject(shader);
    SetManagerPtrInContext(kBuildSettingsSlot, nullptr);
    DestroySingleObject(build);
    RenderManager::CleanupClass();
    GetMeshVertexFormatManager().ReleaseAll();
    Shader::HandleShadersWithErrors();
    // The context goes after the shaders and vertex formats have been released, and the device is
    // unregistered before it is deleted. The window that was drawn into is closed last of the
    // three.
    DestroyMainContextGL();
    SetGfxDevice(nullptr);
    ORLIM_DELETE(device, kMemGfxDevice);
    platform::DestroyPlatformWindow(window);
    CleanupMasterContext();
    DestroyJobSystem();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
