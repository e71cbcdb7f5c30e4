// One camera's pass of a terrain tree renderer over 10^4 mesh trees on a 1000 x 1000
// terrain (leaves of 500, tree distance 5000, billboard distance 50, no render textures
// so trees past 50 are dropped): µs per camera, from four places and headings, beside a
// plain loop that tests every tree's box against the same six planes and the same
// squared distance, in the same run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeRenderer.h"

namespace
{
// Times the renderer's pass against a hand-written cull and checks the two counts against each
// other. Main places every tree twice, as an instance in the terrain's database and as a world
// box, then for each view aims the camera, takes its planes and times both passes in turn. Mesh
// corners, terrain size, scales and the 50-unit distance appear on both sides, so a change to one
// side needs the same change on the other.
const int kTrees = 10000;
const int kRepeats = 200;

template<class T> T& Make()
{
    T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    object->Reset();
    return *object;
}

Orlim::GameObject& MeshTreePrefab()
{
    Orlim::GameObject& prefab = CreateGameObject("Tree", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    Mesh& mesh = Make<Mesh>();
    // The bounds come out as (-1, 0, -1) to (1, 6, 1), so centre (0, 3, 0) and half size (1, 3,
    // 1). Main builds its boxes from those two vectors and does not ask the mesh.
    const Vector3f corners[3] = { Vector3f(-1, 0, -1), Vector3f(1, 6, 1), Vector3f(0, 3, 0) };
    mesh.SetVertices(corners, 3);
    mesh.RecalculateBounds();
    prefab.QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
    MeshRenderer& renderer = *prefab.QueryComponent<MeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(&Make<Orlim::Material>(), 0);
    prefab.SetIsPersistent(true);
    return prefab;
}

// The same test done by hand: distance first, then the box against the planes.
size_t PlainLoop(const std::vector<AABB>& boxes, const Plane* planes, const Vector3f& p, float sqrDistance)
{
    size_t kept = 0;
    for (const AABB& box : boxes)
    {
        const float dx = box.m_Center.x - p.x, dz = box.m_Center.z - p.z;
        // Only x and z count, so the camera's height makes no difference. A centre exactly at the
        // limit is out: 30 along x and 40 along z gives 900 + 1600 = 2500, which is not below 50 *
        // 50.
        if (dx * dx + dz * dz >= sqrDistance)
            continue;
        kept += IntersectAABBFrustumFull(box, planes) ? 1 : 0;
    }
    return kept;
}
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    SetManagerPtrInContext(kTimeManagerSlot, Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));

    TerrainData& data = Make<TerrainData>();
    data.GetHeightmap().SetResolution(33);
    data.GetHeightmap().SetSize(Vector3f(1000, 100, 1000));
    dynamic_array<TreePrototype> prototypes(kMemTempAlloc);
    TreePrototype prototype;
    prototype.prefab = &MeshTreePrefab();
    prototypes.push_back(prototype);
    data.GetTreeDatabase().SetTreePrototypes(prototypes);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), scale(0.8f, 1.2f);
    std::vector<AABB> boxes;
    for (int i = 0; i < kTrees; ++i)
    {
        TreeInstance tree;
        // The compiler may run the two draws in either order, so x and z can trade values between
        // builds; the boxes still match because they read the stored position.
        tree.position = Vector3f(unit(random), 0.0f, unit(random));
        tree.widthScale = tree.heightScale = scale(random);
        tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        data.GetTreeDatabase().GetInstances().push_back(tree);
        // Instance positions run from 0 to 1 across the terrain, so 1000 has to equal the
        // heightmap's size: 0.25 becomes 250. A scale of 1.2 puts the box centre and its half
        // height both at 3.6, which keeps the base at 0.
        const Vector3f world(tree.position.x * 1000.0f, 0.0f, tree.position.z * 1000.0f);
        boxes.push_back(AABB(world + Vector3f(0, 3, 0) * tree.heightScale, Vector3f(1, 3, 1) * tree.widthScale));
    }
    // Built after the loop, so that the database it is given already holds every instance.
    TreeRenderer trees(data.GetTreeDatabase(), Vector3f(0, 0, 0));

    Orlim::GameObject& cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetFar(1000.0f);
    Transform& transform = *static_cast<Transform*>(cameraObject.QueryComponentTransform());
    const dynamic_array<Light*> lights(kMemTempAlloc);

    std::printf("%d mesh trees, leaves of 500, billboard distance 50 (µs per camera, lower is better)\n", kTrees);
    std::printf("%-28s %10s %10s %8s %8s\n", "camera", "renderer", "plain", "ratio", "drawn");
    const struct { const char* name; Vector3f position; float yaw; } kViews[] = {
        { "centre, looking +z", Vector3f(500, 2, 500), 0.0f },
        { "centre, looking -x", Vector3f(500, 2, 500), -90.0f },
        { "corner, looking in", Vector3f(20, 2, 20), 45.0f },
        { "edge, looking out", Vector3f(500, 2, 2), 180.0f },
    };
    for (const auto& view : kViews)
    {
        // The camera has to be aimed before its matrix is read, or the plain loop would cull
        // against the previous view's planes.
        transform.SetPosition(view.position);
        transform.SetLocalEulerAngles(Vector3f(0, view.yaw, 0));
        Plane planes[6];
        ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
        // Each side keeps its fastest repeat, which drops runs slowed by other load.
        double bestRenderer = 1e30, bestPlain = 1e30;
        size_t drawn = 0, kept = 0;
        for (int r = 0; r < kRepeats; ++r)
        {
            BenchmarkClock::time_point start = BenchmarkClock::now();
            trees.Render(camera, lights, 5000.0f, 50.0f, 5.0f, 50, 0);
            bestRenderer = std::min(bestRenderer, NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
            drawn = trees.GetFullTrees().size();
            start = BenchmarkClock::now();
            kept = PlainLoop(boxes, planes, view.position, 50.0f * 50.0f);
            bestPlain = std::min(bestPlain, NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
        }
        std::printf("%-28s %10.2f %10.2f %8.2f %4zu/%zu\n", view.name, bestRenderer, bestPlain, bestRenderer / bestPlain, drawn, kept);
        // The renderer keeps whole leaves in view: every tree the plain loop keeps, and none
        // past the billboard distance.
        size_t near = 0;
        // This count ignores the planes, so trees behind the camera are in it. It is the upper
        // bound for the renderer and kept is the lower one.
        for (const AABB& box : boxes)
        {
            const float dx = box.m_Center.x - view.position.x, dz = box.m_Center.z - view.position.z;
            near += dx * dx + dz * dz < 50.0f * 50.0f ? 1 : 0;
        }
        RequireWork(drawn > 0 && drawn >= kept && drawn <= near, "%s: the renderer drew %zu trees; the plain loop keeps %zu, %zu lie within the distance",
                    view.name, drawn, kept, near);
    }
    std::printf("ratio: renderer time over the plain loop's (below 1 is faster)\n");
    return BenchmarkExitStatus();
}
