// Two figures of distant-object drawing, each beside its anchor in the same run:
// - microseconds for one camera's LOD selection over 10^5 groups of three levels (the
//   camera moved every pass, so every pass recomputes), beside a plain loop that finds
//   each group's level from the same points and squared distances (the floor);
// - milliseconds per frame of 10^4 billboard renderers of one quad asset drawn through
//   the batcher's batched submission on the headless context (Mesa's software
//   rasteriser), beside a raw OpenGL draw of the same vertices in client memory with the
//   same pass (the anchor).
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>
#include "Benchmarks/HeadlessWindowFrames.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Billboard/BillboardAsset.h"
#include "Runtime/Graphics/Billboard/BillboardBatchManager.h"
#include "Runtime/Graphics/Billboard/BillboardRenderer.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/TestGameObjects.h"

namespace
{
    const int kGroups = 100000;
    const int kSelectionRepeats = 30;
    const int kWidth = 640, kHeight = 480;
    // Four vertices each make 40000, which still fits the 16-bit indices of the raw draw; more
    // than 16384 billboards would not.
    const int kBillboards = 10000;
    const int kFrames = 10;
    const int kRuns = 9;

    // Simulated time, read by the LOD manager through BenchmarkTime and moved on by hand before
    // each selection pass, so it doesn't depend on how fast the machine runs.
    double s_Clock = 1.0;
    double BenchmarkTime() { return s_Clock; }

    template<class T> T* Produce() { return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)); }

    // The vertex stage grows each quad around one position: uv0 names the corner, uv1.xy scales
    // it, and _TreeSize0 gives width, height and bottom. With (8, 8, -4) and scale 1, corner (0,
    // 0) moves by (-4, -4) and corner (1, 1) by (4, 4). The constant green of 0.6 is what
    // coveredPixels later looks for.
    const char* const kBillboardShader = R"SHADER(Shader "Benchmark/Billboard" {
Properties { _TreeSize0 ("Size", Vector) = (1, 1, 0, 0) }
SubShader { Pass { Cull Off
Program "vp" { SubProgram "opengl " { "!!GLSL
#ifdef VERTEX
uniform vec4 _TreeSize0;
void main() {
  vec2 c = gl_MultiTexCoord0.xy;
  vec3 offset = vec3(1.0, 0.0, 0.0) * ((c.x - 0.5) * _TreeSize0.x * gl_MultiTexCoord1.x) + vec3(0.0, (c.y * _TreeSize0.y + _TreeSize0.z) * gl_MultiTexCoord1.y, 0.0);
  gl_Position = gl_ModelViewProjectionMatrix * vec4(gl_Vertex.xyz + offset, 1.0);
}
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(0.2, 0.6, 0.2, 1.0); }
#endif
" } } } } }
)SHADER";

    struct BillboardVertex
    {
        Vector3f position;
        uint8_t color[4];
        Vector2f uv0;
        Vector4f uv1;
    };

    // One LODGroup serves for all entries: it is added kGroups times, each time with its own point
    // and size, so the manager holds 10^5 entries without 10^5 components. Points and sizes are
    // kept for the plain loop, which must judge the same data.
    void MeasureSelection()
    {
        LODGroupManager::SetTimeSourceForTests(&BenchmarkTime);
        LODGroup* group = Produce<LODGroup>();
        group->Reset();
        group->SmartReset();
        LODGroupManager manager(kMemRenderer);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> coordinate(-500, 500), size(0.5f, 8.0f);
        std::vector<Vector3f> points;
        std::vector<float> sizes;
        for (int i = 0; i < kGroups; ++i)
        {
            points.push_back(Vector3f(coordinate(random), 0, coordinate(random)));
            sizes.push_back(size(random));
            manager.AddLODGroup(*group, points.back(), sizes.back());
        }
        LODCameraParameters camera;
        double engine = 1e30;
        int shown = 0;
        for (int r = 0; r < kSelectionRepeats; ++r)
        {
            // Time advances by the same 0.02 that is handed to the manager as the last argument
            // below, and the camera moves one unit along x, from 0 to 29. The plain loop steps its
            // position the same way, which lets the two last passes be compared.
            s_Clock += 0.02;
            camera.positionX = float(r);
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            const LODDataArray lod = manager.CalculateLODDataArray(camera, &manager, 0.02f);
            // Dividing the nanoseconds by 1000 gives microseconds; the minimum drops passes
            // disturbed by other work.
            engine = std::min(engine, NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
            shown = 0;
            for (int i = 1; i < lod.count; ++i)
                shown += lod.masks[i] == 1 ? 1 : 0;
        }

        // The least the same choice costs: one squared distance and the level search.
        std::vector<float> distancesSqr(size_t(kGroups) * 3);
        // Screen-height fractions at which the levels end. A group of size 6 gets limits at 10, 20
        // and 60 units, stored squared as 100, 400 and 3600. The first fraction has to match the
        // group's own level 0, or the counts compared at the end part ways.
        const float heights[3] = {0.6f, 0.3f, 0.1f};
        for (int i = 0; i < kGroups; ++i)
            for (int l = 0; l < 3; ++l)
                distancesSqr[size_t(i) * 3 + l] = (sizes[size_t(i)] / heights[l]) * (sizes[size_t(i)] / heights[l]);
        std::vector<uint8_t> masks(static_cast<size_t>(kGroups), uint8_t(0));
        // Twice the tangent of half a 60 degree view, about 1.155; its square is 1.333. The camera
        // parameters above keep their defaults except positionX, so those must describe the same
        // view.
        const float scale = 2.0f * float(std::tan(30.0 * 3.14159265358979 / 180.0));
        double anchor = 1e30;
        int anchorShown = 0;
        for (int r = 0; r < kSelectionRepeats; ++r)
        {
            const Vector3f position(float(r), 0, 0);
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int i = 0; i < kGroups; ++i)
            {
                // The scale is squared onto the distance, so no root is needed. For size 6, a
                // group 8 units away gives 64 * 1.333 = 85, below 100 and so level 0; at 9 units
                // it gives 108 and falls to level 1.
                const float d = SqrMagnitude(points[size_t(i)] - position) * scale * scale;
                const float* limits = &distancesSqr[size_t(i) * 3];
                // One bit per level, like the manager's masks; 8 marks a group beyond its last
                // limit.
                masks[size_t(i)] = d < limits[0] ? 1 : d < limits[1] ? 2 : d < limits[2] ? 4 : 8;
            }
            anchor = std::min(anchor, NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
            anchorShown = int(std::count(masks.begin(), masks.end(), uint8_t(1)));
        }
        printf("LOD selection of %d groups of three levels for one camera, best of %d passes\n", kGroups, kSelectionRepeats);
        printf("  LOD group manager:                    %9.1f us (%d groups at level 0)\n", engine, shown);
        printf("anchor: plain loop, same points:        %9.1f us (%d groups at level 0)\n", anchor, anchorShown);
        printf("ratio (manager time / anchor time): %.2f\n", engine / anchor);
        // Both chose the same groups' nearest level, and some.
        RequireWork(shown > 0 && shown == anchorShown, "the manager put %d groups at level 0, the plain loop %d", shown, anchorShown);
        LODGroupManager::SetTimeSourceForTests(nullptr);
        DestroySingleObject(group);
    }
}

int main()
{
    HeadlessRendering rendering;
    if (!rendering.Start(kWidth, kHeight, "orlim-billboard-benchmark"))
        return 1;
    MeasureSelection();

    Shader* shader = Produce<Shader>();
    shader->SetScript(kBillboardShader);
    Orlim::Material* source = Orlim::Material::CreateMaterial(*shader, 0);
    BillboardAsset* asset = Produce<BillboardAsset>();
    asset->Reset();
    Billboard& data = asset->GetWritableData();
    data.width = 8.0f;
    data.height = 8.0f;
    data.bottom = -4.0f;
    data.imageTexCoords.push_back(Vector4f(0, 0, 1, 1));
    const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    data.vertices.assign(corners, corners + 4);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    data.indices.assign(triangles, triangles + 6);
    data.material = source;

    std::mt19937 random(5);
    // The quads reach 4 units from their positions and one unit is one pixel in the projection
    // below, so a margin of 8 keeps each quad whole inside the window.
    std::uniform_real_distribution<float> x(8.0f, kWidth - 8.0f), y(8.0f, kHeight - 8.0f);
    std::vector<Orlim::GameObject*> objects;
    std::vector<BatchInstanceData> instances;
    for (int i = 0; i < kBillboards; ++i)
    {
        Orlim::GameObject& gameObject = NewGameObjectWithTransform();
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(x(random), y(random), 0));
        BillboardRenderer* renderer = Produce<BillboardRenderer>();
        renderer->Reset();
        gameObject.AddComponentInternal(renderer);
        renderer->SetBillboard(asset);
        gameObject.Activate();
        objects.push_back(&gameObject);
    }
    Renderer::UpdateAllRenderersInternal();
    for (Orlim::GameObject* gameObject : objects)
    {
        BillboardRenderer* renderer = gameObject->QueryComponent<BillboardRenderer>();
        // Holds raw renderer pointers, so the objects must live until the last frame is drawn. The
        // anchor takes its positions from the same matrices.
        instances.push_back(BatchInstanceData{renderer->GetWorldMatrix(), renderer, 0, 0});
    }
    BillboardRenderer& first = *static_cast<BillboardRenderer*>(instances[0].renderer);
    Orlim::Material* material = GetBillboardBatchManager().GetMaterial(asset);
    if (!RequireWork(material != nullptr && first.AllowsBatching(), "the billboards were not batched"))
        return BenchmarkExitStatus();

    GfxDevice& gfx = GetGfxDevice();
    Matrix4x4f projection;
    projection.SetOrtho(0, float(kWidth), 0, float(kHeight), -100, 100);
    // Shared by both frames so that each pays for the same matrices, clear and pass. World and
    // view are identity, which leaves the vertex positions in window pixels. The returned channels
    // matter only to the batcher.
    auto setPass = [&]() {
        gfx.SetProjectionMatrix(projection);
        gfx.SetViewMatrix(Matrix4x4f::identity);
        gfx.SetWorldMatrix(Matrix4x4f::identity);
        gfx.Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        return material->SetPass(0, *Techne::g_SharedPassContext);
    };
    auto engineFrame = [&] {
        const ChannelAssigns* channels = setPass();
        RenderMultipleMeshData list{instances.data(), instances.size(), true};
        first.RenderMultiple(list, *channels);
    };

    // The clear leaves green at 0 and the shader's 0.6 reads back as 153, so a threshold of 100
    // tells them apart. Overlapping quads count once per pixel.
    auto coveredPixels = [&]() {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int covered = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            covered += pixels[i + 1] > 100 ? 1 : 0;
        return covered;
    };

    // The same vertices by hand into client memory, one draw.
    std::vector<BillboardVertex> vertices(size_t(kBillboards) * 4);
    // Allocated once, so the anchor's frames pay for filling the arrays but not for allocating
    // them.
    std::vector<uint16_t> indices(size_t(kBillboards) * 6);
    auto anchorFrame = [&] {
        setPass();
        for (int i = 0; i < kBillboards; ++i)
        {
            const Vector3f p = instances[size_t(i)].xform.GetPosition();
            for (int c = 0; c < 4; ++c)
                vertices[size_t(i) * 4 + c] = BillboardVertex{p, {0, 0, 0, 0}, corners[c], Vector4f(1, 1, 0, 0)};
            // Each billboard's indices start at four times its number: billboard 2 gets 8, 9, 10,
            // 8, 10, 11.
            for (int k = 0; k < 6; ++k)
                indices[size_t(i) * 6 + k] = uint16_t(i * 4 + triangles[k]);
        }
        // With a buffer bound, the pointers below would be read as offsets into it; unbinding
        // makes them addresses in client memory.
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        // The active client texture unit decides which coordinate array the next enable and
        // pointer calls touch, so it is chosen before each pair; the disabling below ends on unit
        // 0.
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(BillboardVertex), &vertices[0].uv0);
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(4, GL_FLOAT, sizeof(BillboardVertex), &vertices[0].uv1);
        glVertexPointer(3, GL_FLOAT, sizeof(BillboardVertex), &vertices[0].position);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(BillboardVertex), &vertices[0].color);
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        // These GL calls went past the device, so its record of the current state may no longer
        // hold; without this the next engineFrame could skip state it believes is set.
        gfx.InvalidateState();
    };

    PrintLoad("before");
    double engine = 0, anchor = 0;
    AlternatingMillisecondsPerFrame(kFrames, kRuns, engineFrame, anchorFrame, engine, anchor);
    PrintLoad("after");
    // Drawn once more untimed. Each frame clears first, so each count covers a single draw.
    engineFrame();
    const int engineCovered = coveredPixels();
    anchorFrame();
    const int anchorCovered = coveredPixels();
    printf("%d billboards of one quad asset in a %dx%d window, headless context (%s), medians of %d alternating runs of %d frames\n", kBillboards, kWidth, kHeight,
           gGraphicsCaps.rendererString.c_str(), kRuns, kFrames);
    printf("  billboard batcher:                    %8.3f ms per frame (%.0f billboards per second)\n", engine, kBillboards / engine * 1000.0);
    printf("anchor: raw OpenGL, one draw call:      %8.3f ms per frame (%.0f billboards per second)\n", anchor, kBillboards / anchor * 1000.0);
    // Turned round against the LOD ratio: here a value above 1 means the engine's path is the
    // faster one.
    printf("ratio (anchor time / batcher time, billboards per second against the anchor): %.2f\n", anchor / engine);
    printf("pixels covered: batcher %d, anchor %d\n", engineCovered, anchorCovered);
    // A difference of up to 2 percent of the anchor's count passes, 4000 pixels for 200000; a
    // blank batcher frame fails.
    RequireWork(engineCovered > 0 && std::abs(engineCovered - anchorCovered) <= anchorCovered / 50, "the batcher covered %d pixels, the raw draw %d",
                engineCovered, anchorCovered);

    // Users go before what they use: renderers, then the asset, the material it refers to and its
    // shader.
    for (Orlim::GameObject* gameObject : objects)
        DestroyGameObjectAndComponents(*gameObject);
    Renderer::UpdateAllRenderersInternal();
    DestroySingleObject(asset);
    DestroySingleObject(source);
    DestroySingleObject(shader);
    GetBuiltinResourceManager().DestroyAllResources();
    ORLIM_DELETE(rendering.persistent, kMemManager);
    CleanupAsyncReadManager();
    FileSystem::Shutdown();
    std::filesystem::remove_all(rendering.folder);
    RenderManager::CleanupClass();
    GetMeshVertexFormatManager().ReleaseAll();
    Shader::HandleShadersWithErrors();
    DestroyMainContextGL();
    SetGfxDevice(nullptr);
    ORLIM_DELETE(rendering.device, kMemGfxDevice);
    platform::DestroyPlatformWindow(rendering.window);
    CleanupMasterContext();
    DestroyJobSystem();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
