/*
 * Checks the culling loops for scene objects and shadow casters by comparing the index lists they
 * leave with results worked out by hand or by a plain loop over the same boxes. For scene objects,
 * a first step writes the indices of nodes that pass the cheap checks into a preallocated list,
 * and later steps shrink that list in place by layer distance and by frustum. The lists hold
 * positions in the node and bounds arrays, so both arrays must stay parallel and unchanged while a
 * list is in use. Each list is initialised with room for its whole range and destroyed after its
 * contents have been read.
 */
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culling/CullingLoops.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CullingTestRenderers.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // Nodes only need a renderer to be non-null here; it is never dereferenced.
    BaseRenderer* FakeRenderer()
    {
        // Static storage gives a non-null address that stays valid for the whole run, so nodes can
        // be copied freely without anyone owning the renderer.
        static int storage;
        return reinterpret_cast<BaseRenderer*>(&storage);
    }

    // Parallel arrays of nodes and world boxes: bounds[i] belongs to nodes[i]. The seed repeats a
    // scene within one build, but the standard leaves the distributions' algorithms open, so
    // another library may give other boxes. Expected results therefore have to be computed from
    // the scene and not written down as fixed indices.
    struct RandomScene
    {
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        RandomScene(int count, unsigned seed)
        {
            std::mt19937 random(seed);
            std::uniform_real_distribution<float> position(-60, 60);
            // Extents are half sizes and start at 0.1, so no box collapses to a point or a plane.
            std::uniform_real_distribution<float> extent(0.1f, 4);
            std::uniform_int_distribution<int> layer(0, 31);
            for (int i = 0; i < count; ++i)
            {
                SceneNode node;
                node.renderer = FakeRenderer();
                node.layer = layer(random);
                nodes.push_back(node);
                // The order in which the arguments draw from the generator is unspecified in C++,
                // which is one more reason not to rely on exact coordinates.
                bounds.push_back(AABB(Vector3f(position(random), position(random), position(random)),
                                      Vector3f(extent(random), extent(random), extent(random))));
            }
        }
    };

    SceneCullingParameters FrustumParameters(uint32_t mask) { return MakeFrustumParameters(mask); }

    // Runs the three filters one after the other on a single thread and returns the surviving
    // indices. The job test uses this result as its reference, so both must run the same steps in
    // the same order.
    std::vector<int> Cull(const SceneCullingParameters& parameters, const RandomScene& scene)
    {
        IndexList list;
        // Step 1 can let every node through, so the list needs room for the full node count.
        InitIndexList(list, scene.nodes.size());
        ProcessIndexListIsNodeVisibleStep1(parameters, scene.nodes.data(), 0, scene.nodes.size(), list);
        ProcessIndexListIsNodeVisibleStep2(parameters, scene.nodes.data(), scene.bounds.data(), list);
        CullObjectsWithoutUmbra(parameters, scene.bounds.data(), list);
        // The indices are copied out first because the list's storage is given up on the next
        // line.
        std::vector<int> visible(list.indices, list.indices + list.size);
        DestroyIndexList(list);
        return visible;
    }
}

// The expected list is built in ascending index order, so the comparison also demands that the
// filters keep the order and produce no duplicates.
TEST(CullingLoops, VisibleListEqualsABruteForceFrustumTest)
{
    for (unsigned seed = 1; seed <= 5; ++seed)
    {
        const RandomScene scene(2000, seed);
        // Seed 1 lets all 32 layers through; the others admit a mixture, for example seed 2 gives
        // 0x01FE1E1E, so layer 0 is refused and layer 1 is accepted.
        const uint32_t mask = seed == 1 ? 0xFFFFFFFFu : 0x00FF0F0Fu * seed;
        const SceneCullingParameters parameters = FrustumParameters(mask);
        std::vector<int> expected;
        for (size_t i = 0; i < scene.nodes.size(); ++i)
            if ((mask >> scene.nodes[i].layer) & 1u && IntersectAABBFrustumFull(scene.bounds[i], parameters.cullingPlanes))
                expected.push_back(static_cast<int>(i));
        // Without this check, two empty lists would compare equal and the test would prove
        // nothing.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(expected, Cull(parameters, scene)) << "seed " << seed;
    }
}

TEST(CullingLoops, FastTestRejectsByMaskRendererDisableAndLOD)
{
    SceneCullingParameters parameters = FrustumParameters(1u << 3);
    // The LOD group index selects the entry: group 1 reads 0x4. A node with LOD mask 0x4 shares a
    // bit with it and is visible, while 0x2 & 0x4 is 0 and the node is hidden. Nodes with LOD mask
    // 0 skip this test.
    const uint8_t masks[2] = { 0x1, 0x4 };
    const LODDataArray lodData[1] = { { masks, nullptr, 0 } };
    parameters.lodDataArray = lodData;
    struct Case { uint32_t layer; bool hasRenderer; bool disable; uint32_t lodMask; uint16_t lodGroup; bool visible; };
    const Case cases[] = {
        { 3, true, false, 0, 0, true },
        { 4, true, false, 0, 0, false },
        { 3 + 32, true, false, 0, 0, true },  // only the low five bits name the layer
        { 3, false, false, 0, 0, false },
        { 3, true, true, 0, 0, false },
        { 3, true, false, 0x4, 1, true },
        { 3, true, false, 0x2, 1, false },
    };
    for (const Case& c : cases)
    {
        SceneNode node;
        node.layer = c.layer;
        node.renderer = c.hasRenderer ? FakeRenderer() : nullptr;
        node.disable = c.disable;
        node.lodIndexMask = c.lodMask;
        node.lodGroupIndex = c.lodGroup;
        EXPECT_EQ(c.visible, IsNodeVisibleFast(node, parameters)) << "layer " << c.layer << " lod " << c.lodMask;
    }
    // The layer is refused before the LOD data are read: none are given here.
    parameters.lodDataArray = nullptr;
    SceneNode hidden;
    hidden.layer = 4;
    hidden.renderer = FakeRenderer();
    // A non-zero LOD mask would send the node on to the LOD lookup, so a reordering of the checks
    // would read through the null array here.
    hidden.lodIndexMask = 1;
    EXPECT_FALSE(IsNodeVisibleFast(hidden, parameters));
}

// Puts one box 5 units and one box 30 units from the camera position and moves the layer's limit
// between them. With a radius of 10 the far box is outside even at its nearest face, which is 29
// units away.
TEST(CullingLoops, LayerDistancesCullSphericallyOrAtTheMovedFarPlane)
{
    SceneCullingParameters parameters = FrustumParameters(0xFFFFFFFFu);
    parameters.position = Vector3f(0, 0, 0);
    SceneNode node;
    node.renderer = FakeRenderer();
    node.layer = 2;
    const AABB nearBox(Vector3f(0, 0, -5), Vector3f(1, 1, 1));
    const AABB farBox(Vector3f(0, 0, -30), Vector3f(1, 1, 1));

    parameters.layerCull = kLayerCullingSpherical;
    parameters.layerCullDistances[2] = 0;
    EXPECT_TRUE(IsNodeVisibleSlow(node, farBox, parameters)) << "distance 0 never culls";
    parameters.layerCullDistances[2] = 10;
    EXPECT_TRUE(IsNodeVisibleSlow(node, nearBox, parameters));
    EXPECT_FALSE(IsNodeVisibleSlow(node, farBox, parameters));

    // Planar: the far plane's normal with the layer's distance term.
    parameters.layerCull = kLayerCullingPlanar;
    // In planar mode the same array entry is used as the distance term of a plane and not as a
    // radius, so the value differs from the spherical case above.
    parameters.layerCullDistances[2] = -5 + 10;
    EXPECT_TRUE(IsNodeVisibleSlow(node, nearBox, parameters));
    EXPECT_FALSE(IsNodeVisibleSlow(node, farBox, parameters));

    parameters.layerCull = kLayerCullingNone;
    EXPECT_TRUE(IsNodeVisibleSlow(node, farBox, parameters));
}

TEST(CullingLoops, FilteringKeepsOrderAndAnEmptyListStaysEmpty)
{
    const RandomScene scene(64, 9);
    const SceneCullingParameters parameters = FrustumParameters(0xFFFFFFFFu);
    IndexList list;
    InitIndexList(list, 64);
    // The indices are deliberately unsorted: a filter that sorted the list, or filled gaps from
    // its end, would show up in the first or last entry.
    const int picked[] = { 40, 3, 17, 60, 8 };
    for (int index : picked)
        list.indices[list.size++] = index;
    ProcessIndexListIsNodeVisibleInOut(parameters, scene.nodes.data(), scene.bounds.data(), list);
    EXPECT_EQ(5, list.size) << "no distance culling: all kept";
    EXPECT_EQ(40, list.indices[0]);
    EXPECT_EQ(8, list.indices[4]);
    list.size = 0;
    CullObjectsWithoutUmbra(parameters, scene.bounds.data(), list);
    EXPECT_EQ(0, list.size);
    DestroyIndexList(list);
}

// Splits the nodes into 16 ranges, filters each in its own job and joins the lists in job order.
// As the ranges ascend and each filter keeps order, the joined list must equal the single-threaded
// one.
TEST(CullingLoops, JobsOnDisjointRangesGiveTheSingleThreadedList)
{
    CreateJobSystem();
    const RandomScene scene(5000, 21);
    const SceneCullingParameters parameters = FrustumParameters(0xF0F0FFFFu);
    struct Jobs
    {
        const SceneCullingParameters* parameters;
        const RandomScene* scene;
        IndexList lists[16];
        static void Run(void* userData, unsigned index)
        {
            Jobs& self = *static_cast<Jobs*>(userData);
            const unsigned long count = self.scene->nodes.size();
            // Multiplying before dividing makes neighbouring ranges meet exactly: with 5000 nodes,
            // job 0 takes 0 to 312 and job 1 takes 312 to 625, the end being excluded. Dividing
            // first would lose the last 8 nodes.
            ProcessIndexListIsNodeVisibleStep1(*self.parameters, self.scene->nodes.data(), count * index / 16, count * (index + 1) / 16,
                                               self.lists[index]);
            ProcessIndexListIsNodeVisibleStep2(*self.parameters, self.scene->nodes.data(), self.scene->bounds.data(), self.lists[index]);
            CullObjectsWithoutUmbra(*self.parameters, self.scene->bounds.data(), self.lists[index]);
        }
    } jobs{ &parameters, &scene, {} };
    // Range sizes are 312 or 313, and 5000 / 16 + 1 is 313, so the rounding up is needed for the
    // longer ranges.
    for (IndexList& list : jobs.lists)
        InitIndexList(list, scene.nodes.size() / 16 + 1);
    JobFence fence;
    ScheduleJobForEachInternal(fence, &Jobs::Run, &jobs, 16, nullptr);
    // The jobs write into the stack object above, so they must have finished before the lists are
    // read and before that object goes out of scope.
    CompleteFenceInternal(fence);
    std::vector<int> joined;
    for (IndexList& list : jobs.lists)
    {
        joined.insert(joined.end(), list.indices, list.indices + list.size);
        DestroyIndexList(list);
    }
    EXPECT_EQ(Cull(parameters, scene), joined);
}

namespace
{
    // One caster with its cull data and context. The node and the context point at members of the
    // same object, so it must not be copied or moved, and data has to be declared before the
    // context that takes its address. The layer is 6, which is why the cases below set mask bit 6
    // and distance entry 6.
    struct CasterScene
    {
        FixedBoxRenderer renderer{ AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)) };
        SceneNode node;
        ShadowCullData data;
        ShadowCullContext context{ &data, false, 0xFFFFFFFFu };
        CasterScene()
        {
            node.renderer = &renderer;
            node.layer = 6;
            data.eyePos = Vector3f(0, 0, 0);
            // Far plane facing the eye from +Z: distance term set per layer.
            data.farPlane = Plane(Vector3f(0, 0, -1), 0);
        }
    };
}

// Every case starts from a fresh scene and changes what it needs. For the planar cases the plane
// value is -z + distance + offset, and the box reaches 1 unit further: at z 10.5 that is -0.5 + 1,
// still in front; at 11.5 it is -1.5 + 1, behind; an offset of 2 brings it back to 0.5 + 1.
TEST(CullingLoops, ACasterMustCastBeUnbakedWhenAskedInTheMaskAndWithinItsLayersShadowDistance)
{
    struct Case { const char* what; int castMode; uint16_t lightmap; bool exclude; uint32_t mask; float distance; bool spherical; float offset; float z; bool caster; };
    const Case cases[] = {
        { "casting, distance 0 never culls", 1, 0xFFFF, false, ~0u, 0, false, 0, 500, true },
        { "shadow casting off", 0, 0xFFFF, false, ~0u, 0, false, 0, 5, false },
        { "baked and excluded", 1, 3, true, ~0u, 0, false, 0, 5, false },
        { "baked, not excluded", 1, 3, false, ~0u, 0, false, 0, 5, true },
        { "index 0xFFFE is no lightmap either", 1, 0xFFFE, true, ~0u, 0, false, 0, 5, true },
        { "the last real index is baked", 1, 0xFFFD, true, ~0u, 0, false, 0, 5, false },
        { "layer not in the mask", 1, 0xFFFF, false, ~(1u << 6), 0, false, 0, 5, false },
        { "spherical, inside", 1, 0xFFFF, false, ~0u, 10, true, 0, 8, true },
        { "spherical, outside", 1, 0xFFFF, false, ~0u, 10, true, 0, 12, false },
        { "planar, before the moved plane", 1, 0xFFFF, false, ~0u, 10, false, 0, 10.5f, true },
        { "planar, beyond it", 1, 0xFFFF, false, ~0u, 10, false, 0, 11.5f, false },
        { "planar, the offset moves it on", 1, 0xFFFF, false, ~0u, 10, false, 2, 11.5f, true },
    };
    for (const Case& c : cases)
    {
        CasterScene scene;
        scene.renderer.SetShadowCasting(c.castMode);
        scene.renderer.SetBakedLightmapIndex(c.lightmap);
        scene.context.excludeLightmapped = c.exclude;
        scene.context.cullingMask = c.mask;
        scene.data.shadowCullDistances[6] = c.distance;
        scene.data.useSphericalShadowCulling = c.spherical;
        scene.data.farPlaneDistanceOffset = c.offset;
        const AABB box(Vector3f(0, 0, c.z), Vector3f(1, 1, 1));
        EXPECT_EQ(c.caster, CullCastersCommon(scene.context, scene.node, box)) << c.what;
    }
}

TEST(CullingLoops, PointAndSpotCastersMustReachTheLightsVolumeAndSpotOnesTheirTrueShape)
{
    // Four renderers: near a point light at the origin, far from it, and two sticks by
    // a spot light's cone whose world boxes both touch it.
    std::vector<std::unique_ptr<FixedBoxRenderer>> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    // Adds a renderer and its node and world box at the same index. Renderers are held by pointer
    // so that the raw addresses kept in the nodes survive growth of the vector.
    auto add = [&](const Matrix4x4f& matrix, const AABB& local) {
        renderers.emplace_back(new FixedBoxRenderer(local));
        renderers.back()->Place(matrix, local);
        SceneNode node;
        node.renderer = renderers.back().get();
        nodes.push_back(node);
        bounds.push_back(renderers.back()->GetWorldAABB());
    };
    Matrix4x4f at;
    at.SetTranslate(Vector3f(0, 3, 0));
    add(at, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    at.SetTranslate(Vector3f(0, 30, 0));
    add(at, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    const AABB stick(Vector3f(0, 0, 0), Vector3f(5, 0.1f, 0.1f));
    // Both sticks lie along the cone's right side, the first just outside it.
    Matrix4x4f rotation;
    // The cone's half angle is 20 degrees, so at z -10 its side is at x 3.64. The stick at 4.24
    // runs parallel to that side about 0.56 outside it, more than its 0.1 half thickness. Its
    // world box, however, starts at x 2.44 and reaches z -14.7, where the cone is 5.4 wide on that
    // side, so the box test alone would keep it.
    for (float x : { 4.24f, 3.0f })
    {
        rotation.SetTR(Vector3f(x, 0, -10), AxisAngleToQuaternion(Vector3f(0, 1, 0), 70 * kDeg2Rad));
        add(rotation, stick);
    }

    ShadowCullData data;
    IndexList list;
    InitIndexList(list, nodes.size());
    // Refills the list with every index. The cull functions shrink it in place, so this has to run
    // before each of them.
    auto all = [&] {
        list.size = 0;
        for (size_t i = 0; i < nodes.size(); ++i)
            list.indices[list.size++] = static_cast<int>(i);
    };
    auto kept = [&] { return std::vector<int>(list.indices, list.indices + list.size); };

    PointCullContext point;
    point.shadowCullData = &data;
    point.excludeLightmapped = false;
    point.cullingMask = ~0u;
    point.lightCenter = Vector3f(0, 0, 0);
    point.lightRange = 5;
    all();
    CullPointShadows(list, nodes.data(), bounds.data(), point);
    // Box 0 spans y 2 to 4 and lies within the range of 5. Box 1 starts at y 29, and the sticks
    // come no closer than z -5.2, so those three are out of reach.
    EXPECT_EQ(std::vector<int>({ 0 }), kept());

    // The spot light sits at the origin looking down -Z, 40 degrees wide, 20 long.
    SpotCullContext spot;
    spot.shadowCullData = &data;
    spot.excludeLightmapped = false;
    spot.cullingMask = ~0u;
    spot.worldToLightMatrix.SetIdentity();
    spot.projectionMatrix.SetPerspective(40, 1, 0.1f, 20);
    ExtractProjectionPlanes(spot.projectionMatrix, spot.spotLightFrustum);
    EXPECT_TRUE(IntersectAABBFrustumFull(bounds[2], spot.spotLightFrustum)) << "the world box touches the cone";
    all();
    CullSpotShadows(list, nodes.data(), bounds.data(), spot);
    EXPECT_EQ(std::vector<int>({ 3 }), kept()) << "only the stick that reaches into the cone";

    DirectionalCullContext directional;
    directional.shadowCullData = &data;
    directional.excludeLightmapped = false;
    directional.cullingMask = ~0u;
    // Renderer 1 is switched off so that the directional pass has something to drop; the context
    // gives no position or range that could reject the others.
    renderers[1]->SetShadowCasting(0);
    all();
    CullDirectionalShadows(list, nodes.data(), bounds.data(), directional);
    EXPECT_EQ(std::vector<int>({ 0, 2, 3 }), kept());
    DestroyIndexList(list);
}

// Works on the half-open range 1000 to 2000 and returns indices into the whole array, not offsets
// from the start of the range. The mask is 0, so any use of it would empty the list.
TEST(CullingLoops, CasterRangesTakeTheBoxesInsideThePlanes)
{
    const RandomScene scene(3000, 17);
    const SceneCullingParameters parameters = FrustumParameters(0);
    IndexList list;
    InitIndexList(list, 1000);
    CullShadowCastersWithoutUmbra(list, parameters, scene.bounds.data(), 1000, 2000);
    std::vector<int> expected;
    for (int i = 1000; i < 2000; ++i)
        if (IntersectAABBFrustumFull(scene.bounds[i], parameters.cullingPlanes))
            expected.push_back(i);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(expected, std::vector<int>(list.indices, list.indices + list.size)) << "the mask plays no part";
    DestroyIndexList(list);
}
