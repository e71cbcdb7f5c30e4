#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culling/CullingLoops.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CullingTestRenderers.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
    // Nodes only need a renderer to be non-null here; it is never dereferenced.
    BaseRenderer* FakeRenderer()
    {
        static int storage;
        return reinterpret_cast<BaseRenderer*>(&storage);
    }

    struct RandomScene
    {
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        RandomScene(int count, unsigned seed)
        {
            std::mt19937 random(seed);
            std::uniform_real_distribution<float> position(-60, 60);
            std::uniform_real_distribution<float> extent(0.1f, 4);
            std::uniform_int_distribution<int> layer(0, 31);
            for (int i = 0; i < count; ++i)
            {
                SceneNode node;
                node.renderer = FakeRenderer();
                node.layer = layer(random);
                nodes.push_back(node);
                bounds.push_back(AABB(Vector3f(position(random), position(random), position(random)),
                                      Vector3f(extent(random), extent(random), extent(random))));
            }
        }
    };

    SceneCullingParameters FrustumParameters(uint32_t mask) { return MakeFrustumParameters(mask); }

    std::vector<int> Cull(const SceneCullingParameters& parameters, const RandomScene& scene)
    {
        IndexList list;
        InitIndexList(list, scene.nodes.size());
        ProcessIndexListIsNodeVisibleStep1(parameters, scene.nodes.data(), 0, scene.nodes.size(), list);
        ProcessIndexListIsNodeVisibleStep2(parameters, scene.nodes.data(), scene.bounds.data(), list);
        CullObjectsWithoutUmbra(parameters, scene.bounds.data(), list);
        std::vector<int> visible(list.indices, list.indices + list.size);
        DestroyIndexList(list);
        return visible;
    }
}

TEST(CullingLoops, VisibleListEqualsABruteForceFrustumTest)
{
    for (unsigned seed = 1; seed <= 5; ++seed)
    {
        const RandomScene scene(2000, seed);
        const uint32_t mask = seed == 1 ? 0xFFFFFFFFu : 0x00FF0F0Fu * seed;
        const SceneCullingParameters parameters = FrustumParameters(mask);
        std::vector<int> expected;
        for (size_t i = 0; i < scene.nodes.size(); ++i)
            if ((mask >> scene.nodes[i].layer) & 1u && IntersectAABBFrustumFull(scene.bounds[i], parameters.cullingPlanes))
                expected.push_back(static_cast<int>(i));
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(expected, Cull(parameters, scene)) << "seed " << seed;
    }
}

TEST(CullingLoops, FastTestRejectsByMaskRendererDisableAndLOD)
{
    SceneCullingParameters parameters = FrustumParameters(1u << 3);
    const uint8_t masks[2] = { 0x1, 0x4 };
    const LODDataArray lodData[1] = { { masks, nullptr, nullptr } };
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
    hidden.lodIndexMask = 1;
    EXPECT_FALSE(IsNodeVisibleFast(hidden, parameters));
}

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
            ProcessIndexListIsNodeVisibleStep1(*self.parameters, self.scene->nodes.data(), count * index / 16, count * (index + 1) / 16,
                                               self.lists[index]);
            ProcessIndexListIsNodeVisibleStep2(*self.parameters, self.scene->nodes.data(), self.scene->bounds.data(), self.lists[index]);
            CullObjectsWithoutUmbra(*self.parameters, self.scene->bounds.data(), self.lists[index]);
        }
    } jobs{ &parameters, &scene, {} };
    for (IndexList& list : jobs.lists)
        InitIndexList(list, scene.nodes.size() / 16 + 1);
    JobFence fence;
    ScheduleJobForEachInternal(fence, &Jobs::Run, &jobs, 16, nullptr);
    CompleteFenceInternal(fence);
    std::vector<int> joined;
    for (IndexList& list : jobs.lists)
    {
        joined.insert(joined.end(), list.indices, list.indices + list.size);
        DestroyIndexList(list);
    }
    EXPECT_EQ(Cull(parameters, scene), joined);
}
