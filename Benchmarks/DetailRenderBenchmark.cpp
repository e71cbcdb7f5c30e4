// Microseconds per camera of a terrain's detail drawing once its patch meshes are built:
// 32 x 32 detail patches of grass and vertex-lit objects seen from above at a detail
// distance of 60, the window chosen, every grabbed patch tested against the distance
// and the six frustum planes, the visible ones queued as one-frame draws (freed after
// each pass), beside a plain loop making the same distance and plane tests over the same
// mesh boxes (the floor: what choosing and queueing adds is the ratio).
#include <algorithm>
#include <cstdio>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
    const int kPatches = 32;
    const int kPatchSamples = 8;
    const float kDistance = 60.0f;
    const int kRepeats = 200;

    template<class T> T* Produce()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        return object;
    }

    TerrainData& MakeTerrain()
    {
        TerrainData& data = *Produce<TerrainData>();
        data.GetHeightmap().SetResolution(129);
        data.GetHeightmap().SetSize(Vector3f(320, 30, 320));
        DetailDatabase& details = data.GetDetailDatabase();
        details.SetDetailResolution(kPatches * kPatchSamples, kPatchSamples);
        Texture2D& texture = *Produce<Texture2D>();
        texture.InitTexture(4, 4, kTexFormatRGBA32, kTextureInitMipMap, 1);
        dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
        for (int mode : { int(kDetailGrass), int(kDetailVertexLit) })
        {
            DetailPrototype prototype;
            prototype.prototypeTexture = &texture;
            prototype.renderMode = mode;
            prototypes.push_back(prototype);
        }
        details.SetDetailPrototypes(prototypes);
        // Every fourth sample of every patch holds one object of each prototype.
        std::vector<int> cells(size_t(kPatches) * kPatchSamples * kPatches * kPatchSamples);
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i] = i % 4 == 0 ? 1 : 0;
        for (int layer = 0; layer < 2; ++layer)
            details.SetLayer(0, 0, kPatches * kPatchSamples, kPatches * kPatchSamples, layer, cells.data());
        return data;
    }

    // The floor: the same tests over the same boxes, in a plain loop.
    double AnchorMicroseconds(const std::vector<AABB>& boxes, const Camera& camera, size_t& visible)
    {
        const Vector3f eye = camera.GetPosition();
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            Plane planes[6];
            ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
            visible = 0;
            for (const AABB& box : boxes)
                if (CalculateSqrDistance(eye, box) <= kDistance * kDistance && IntersectAABBFrustumFull(box, planes))
                    ++visible;
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
        }
        return best;
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    GfxDeviceNull* device = new GfxDeviceNull();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    SetManagerPtrInContext(kTimeManagerSlot, Produce<TimeManager>());
    ScriptMapper* mapper = Produce<ScriptMapper>();
    SetManagerPtrInContext(kScriptMapperSlot, mapper);
    for (const char* name : { "Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
                              "Hidden/TerrainEngine/Details/WavingDoublePass" })
    {
        Shader* shader = Produce<Shader>();
        shader->SetScript(std::string("Shader \"") + name + "\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { } } }");
        mapper->AddShader(*shader);
    }
    RenderManager::InitializeClass();
    GetRenderManager().SetWindowRect(Rectf(0, 0, 1280, 720));

    TerrainData& data = MakeTerrain();
    Orlim::GameObject& eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
    Camera& camera = *eye.QueryComponent<Camera>();
    camera.SetFar(1000);
    Transform& transform = *eye.QueryComponent<Transform>();
    transform.SetPosition(Vector3f(160, 25, 100));
    transform.SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), kPI / 6));

    DetailRenderer renderer(&data, Vector3f(0, 0, 0));
    // The first pass builds the meshes; the figures are of the passes after it.
    renderer.Render(&camera, kDistance, 0, 1.0f, true);
    camera.ClearIntermediateRenderers();
    size_t draws = 0;
    double best = 1e30;
    for (int r = 0; r < kRepeats; ++r)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        renderer.Render(&camera, kDistance, 0, 1.0f, true);
        draws = camera.GetIntermediateRenderers().GetRendererCount();
        camera.ClearIntermediateRenderers();
        best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
    }

    std::vector<AABB> boxes;
    size_t entries = 0;
    for (int mode = 0; mode < DetailRenderer::kDetailRenderModeCount; ++mode)
        for (const auto& entry : renderer.GetPatchCache(mode))
        {
            ++entries;
            if (entry.second.mesh != nullptr)
                boxes.push_back(entry.second.mesh->GetBounds());
        }
    size_t visible = 0;
    const double anchor = AnchorMicroseconds(boxes, camera, visible);
    printf("detail drawing of %d x %d patches, %zu cached entries: %.2f us per camera, %zu draws; plain distance and plane tests of the %zu "
           "mesh boxes: %.2f us (%zu pass); time ratio %.2f\n",
           kPatches, kPatches, entries, best, draws, boxes.size(), anchor, visible, best / anchor);
    // Both sides chose the same patches, and some.
    RequireWork(draws > 0 && draws == visible, "the detail pass queued %zu draws, the plain tests pass %zu patches", draws, visible);
    renderer.Cleanup();
    RenderManager::CleanupClass();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    return BenchmarkExitStatus();
}
