// The tree renderer without a device: the binary tree of mesh trees, the imposter
// texture's layout and billboard parameters, billboard meshes, per-tree renderers (none
// for unusable prototypes), LOD trees with their wind, and the batches their billboards
// are drawn in.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Billboard/BillboardAsset.h"
#include "Runtime/Graphics/Billboard/BillboardBatchManager.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeIntermediateRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Testing/CapturingDynamicVBO.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ExpectedLog.h"

namespace
{
    // Creates an engine object of class T by its class ID, resets it and hands it to the keeper,
    // so callers hold just a reference. AwakeFromLoad is not called here: the wind and billboard
    // assets below need it and get it from the test that makes them.
    template<class T> T& MakeTreeRendererObject(TerrainTestObjects& objects)
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        objects.Keep(object);
        return *object;
    }

    // A persistent mesh tree prefab 2 wide and 4 high, pivot at its foot.
    Orlim::GameObject& RendererMeshTreePrefab(TerrainTestObjects& objects)
    {
        Orlim::GameObject& prefab = CreateGameObject("Birch", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        objects.Keep(&prefab);
        Mesh& mesh = MakeTreeRendererObject<Mesh>(objects);
        // The first two corners alone set the box: (-1, 0, -1) to (1, 4, 1), so centre (0, 2, 0)
        // and half size (1, 2, 1). The third lies inside. The expected bounds and billboard sizes
        // in the tests below follow from these numbers.
        const Vector3f corners[3] = { Vector3f(-1, 0, -1), Vector3f(1, 4, 1), Vector3f(0, 2, 0) };
        mesh.SetVertices(corners, 3);
        const uint16_t indices[3] = { 0, 1, 2 };
        mesh.SetIndices(indices, 3, 0, kPrimitiveTriangles);
        // Must come after SetVertices, as the bounds are taken from the vertices and the tree's
        // size is read from them.
        mesh.RecalculateBounds();
        prefab.QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
        MeshRenderer& renderer = *prefab.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(&MakeTreeRendererObject<Orlim::Material>(objects), 0);
        prefab.SetIsPersistent(true);
        return prefab;
    }

    // x and z are fractions of the terrain's size, not metres: 0.25 on the 1000 wide test terrain
    // stands at 250. The prototype is an index into the list last given to SetPrototypes.
    TreeInstance PlacedTree(float x, float z, int prototype)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, 0.0f, z);
        tree.widthScale = tree.heightScale = 1.0f;
        tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        tree.index = prototype;
        return tree;
    }

    // Fixture with one terrain whose tree database the tests fill directly: first the prototypes,
    // then the instances, and only then a binary tree or a renderer built from them.
    class TreeRendererTest : public ::testing::Test
    {
    protected:
        // The test objects carry no terrain shaders: a terrain that makes its materials says so.
        AllowLogged m_NoTerrainShaders{LogType_Error, "Unable to find shaders used for the terrain engine."};
        void SetUp() override
        {
            m_Data = &m_Objects.NewTerrainData();
            // The tests pass this same size to the tree builder by hand, so changing it here alone
            // would put the expected positions out of step.
            m_Data->GetHeightmap().SetSize(Vector3f(1000, 100, 1000));
        }

        // Replaces the prototype list in the order given, which is the order PlacedTree's index
        // counts in. A null prefab is passed on as it is, so a test can ask for an unusable
        // prototype.
        void SetPrototypes(std::initializer_list<Orlim::GameObject*> prefabs)
        {
            dynamic_array<TreePrototype> prototypes(kMemTempAlloc);
            for (Orlim::GameObject* prefab : prefabs)
            {
                TreePrototype prototype;
                prototype.prefab = prefab;
                prototypes.push_back(prototype);
            }
            TestLogCapture log;
            Trees().SetTreePrototypes(prototypes);
        }

        TreeDatabase& Trees() { return m_Data->GetTreeDatabase(); }

        TerrainTestObjects m_Objects;
        // Points at terrain data made through m_Objects; it is null until SetUp has run, and so
        // Trees() may not be called earlier.
        TerrainData* m_Data = nullptr;
    };

    // Counts by recursion: a missing node gives 0, a leaf 1, and an inner node the sum of its two
    // sides, so one split into two leaves gives 2.
    int CountLeaves(const TreeBinaryTree* node)
    {
        return node == nullptr ? 0 : node->IsLeaf() ? 1 : CountLeaves(node->left) + CountLeaves(node->right);
    }
}

TEST_F(TreeRendererTest, LeavesHoldFiveHundredTreesAndSplitAlongTheLongerSide)
{
    SetPrototypes({ &RendererMeshTreePrefab(m_Objects) });
    struct Case { size_t count; float spreadX; float spreadZ; int leaves; Vector3f normal; };
    // 500 trees just fit one leaf and 501 need a split. With a spread of 500 by 100 the plane's
    // normal points along x, with 100 by 500 along z. The 2000 trees of the last case share one
    // point, so no plane can part them and they stay in one overfull leaf. The normal is compared
    // just where a split happened.
    const Case kCases[] = {
        { 500, 0.5f, 0.0f, 1, Vector3f(0, 0, 0) },
        { 501, 0.5f, 0.1f, 2, Vector3f(1, 0, 0) },
        { 501, 0.1f, 0.5f, 2, Vector3f(0, 0, 1) },
        { 2000, 0.0f, 0.0f, 1, Vector3f(0, 0, 0) },
    };
    for (const Case& c : kCases)
    {
        // The instance list belongs to the fixture and lives across the cases, so each case has to
        // start from an empty one.
        Trees().GetInstances().clear();
        for (size_t i = 0; i < c.count; ++i)
        {
            // Runs from 0 up to just under 1. In the second case x therefore goes from 250 to just
            // under 750, and in every case the first tree stands at 250, which fixes the lower
            // edge checked below.
            const float t = float(i) / float(c.count);
            Trees().GetInstances().push_back(PlacedTree(0.25f + c.spreadX * t, 0.25f + c.spreadZ * t, 0));
        }
        TreeBinaryTree* root = TreeBinaryTreeBuilder::Build(Trees(), Vector3f(0, 0, 0), Vector3f(1000, 100, 1000), kTreesPerLeaf);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(CountLeaves(root), c.leaves) << c.count;
        if (!root->IsLeaf())
        {
            EXPECT_EQ(root->splittingPlane.normal, c.normal) << c.count;
            // The two halves together hold as many trees as were put in, so none is lost at the
            // plane or entered on both sides.
            EXPECT_EQ(root->left->instances.size() + root->right->instances.size(), c.count);
            EXPECT_TRUE(root->left->IsLeaf() && root->right->IsLeaf());
        }
        else
            EXPECT_EQ(root->instances.size(), c.count);
        // The root's box holds every tree's box: 2 wide, 4 high around each pivot.
        EXPECT_FLOAT_EQ(root->bounds.m_Min.x, 250.0f - 1.0f);
        // The pivots are at height 0 and the prefab is 4 high, so the box ends at 4 and not at the
        // terrain's height of 100.
        EXPECT_FLOAT_EQ(root->bounds.m_Max.y, 4.0f);
        // The root returned by Build is the caller's to delete, here with the label kMemTerrain,
        // before the next case refills the list.
        ORLIM_DELETE(root, kMemTerrain);
    }
}

TEST_F(TreeRendererTest, AFullLeafRefusesAnotherTreeAndAnEmptyTerrainHasNoTree)
{
    SetPrototypes({ &RendererMeshTreePrefab(m_Objects) });
    // Without instances Build returns null rather than an empty root, so users of the tree must be
    // ready for a null root.
    EXPECT_EQ(TreeBinaryTreeBuilder::Build(Trees(), Vector3f(0, 0, 0), Vector3f(1000, 100, 1000), kTreesPerLeaf), nullptr);
    // All at one point, so again no split is possible and the root is a single leaf with twice the
    // usual 500 trees.
    for (int i = 0; i < 1000; ++i)
        Trees().GetInstances().push_back(PlacedTree(0.5f, 0.5f, 0));
    TreeBinaryTree* root = TreeBinaryTreeBuilder::Build(Trees(), Vector3f(0, 0, 0), Vector3f(1000, 100, 1000), kTreesPerLeaf);
    ASSERT_NE(root, nullptr);
    // AddLastTree is given no tree of its own: the new instance has to be at the end of the
    // database's list before the call.
    Trees().GetInstances().push_back(PlacedTree(0.5f, 0.5f, 0));
    // A refusal is reported by the return value and leaves the leaf as it was, still with 1000
    // entries, although the database now has 1001 trees.
    EXPECT_FALSE(TreeBinaryTreeBuilder::AddLastTree(*root, Vector3f(0, 0, 0), Vector3f(1000, 100, 1000), kTreesPerLeaf));
    EXPECT_EQ(root->instances.size(), 1000u);
    ORLIM_DELETE(root, kMemTerrain);
}

TEST(ImposterRenderTexture, TheTextureWidthIsTheNearestPowerOfTwoUpTo2048)
{
    struct Case { int prototypes; float aspect; int width; };
    // One prototype of aspect 0.5 comes to 0.5 × 256 = 128, already a power of two. Three of
    // aspect 1 come to 768, halfway between 512 and 1024, and get 1024. Doubling their aspect to 2
    // leaves the width at 1024. Forty would come to 10,240 and are held at 2048.
    const Case kCases[] = { { 1, 0.5f, 128 }, { 3, 1.0f, 1024 }, { 3, 2.0f, 1024 }, { 40, 1.0f, 2048 } };
    for (const Case& c : kCases)
    {
        dynamic_array<TreeDatabase::Prototype> prototypes(kMemTempAlloc);
        prototypes.resize_initialized(size_t(c.prototypes));
        for (TreeDatabase::Prototype& prototype : prototypes)
            prototype.treeAspectRatio = c.aspect;
        EXPECT_EQ(ImposterRenderTexture::CalculateTextureWidth(prototypes, 256, 2048), c.width) << c.prototypes << " of " << c.aspect;
    }
}

TEST(ImposterRenderTexture, BillboardParametersFollowThePitch)
{
    struct Case { float degrees; float p2; };
    // The second parameter grows with the pitch, from 0.1 at 30 degrees to 1 at 90. Neither the
    // sign nor a full turn matters: -65 and 295, which is 360 - 65, must give the same 0.5 as 65.
    const Case kCases[] = { { 30, 0.1f }, { 65, 0.5f }, { 90, 1.0f }, { -65, 0.5f }, { 295, 0.5f } };
    for (const Case& c : kCases)
    {
        float p1, p2;
        // The function takes radians while the table is in degrees; 57.29578 is the number of
        // degrees in a radian.
        ImposterRenderTexture::BillboardParamsForPitch(c.degrees / 57.29578f, p1, p2);
        EXPECT_NEAR(p2, c.p2, 1e-5f) << c.degrees;
        // The first parameter is one minus the cosine of the pitch: about 0.134 at 30 degrees and
        // 1 at 90, the same for a negative angle.
        EXPECT_NEAR(p1, 1.0f - std::cos(c.degrees / 57.29578f), 1e-5f) << c.degrees;
    }
}

TEST_F(TreeRendererTest, UnusablePrototypesGetNoRendererAndATerrainOfThemOnlyDrawsNothing)
{
    // Has to stand before the prototypes are set, since the null prefab in the list is what
    // provokes the message.
    ExpectLogged provoked1(LogType_Error, "A tree couldn't be loaded because the prefab is missing.");
    SetPrototypes({ nullptr });
    Trees().GetInstances().push_back(PlacedTree(0.5f, 0.5f, 0));
    {
        // Lives in its own block, so that it is gone before the prototype list under it is
        // replaced.
        TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
        EXPECT_EQ(renderer.GetDatabase(), nullptr);
        EXPECT_EQ(renderer.GetBinaryTree(), nullptr);
        // With no usable prototype the renderer keeps no database, and both calls must then return
        // without touching one.
        renderer.ReloadTrees();
        renderer.TreeUpdated(0);
    }

    SetPrototypes({ nullptr, &RendererMeshTreePrefab(m_Objects) });
    // The instance of the null prototype added above is still number 0, so these two are numbers 1
    // and 2.
    Trees().GetInstances().push_back(PlacedTree(0.25f, 0.5f, 1));
    Trees().GetInstances().push_back(PlacedTree(0.75f, 0.5f, 1));
    TestLogCapture log;
    TreeRenderer renderer(Trees(), Vector3f(10, 0, 0));
    ASSERT_EQ(renderer.GetDatabase(), &Trees());
    // One entry per instance: -1 where there is no renderer, otherwise a slot in the list of
    // legacy nodes. The slots are counted without gaps, so instance 1 has slot 0 and instance 2
    // has slot 1.
    EXPECT_EQ(std::vector<int>(renderer.GetInstanceRenderers().begin(), renderer.GetInstanceRenderers().end()), (std::vector<int>{ -1, 0, 1 }));
    ASSERT_NE(renderer.GetBinaryTree(), nullptr);
    EXPECT_EQ(renderer.GetBinaryTree()->instances.size(), 2u) << "only trees of the mesh prototype enter the tree";
    // 0.75 × 1000 plus the terrain's own offset of 10 gives 760.
    EXPECT_EQ(renderer.GetTreePosition(2), Vector3f(760, 0, 500));

    // A tree of zero width keeps its renderer with its node switched off.
    TreeInstance thin = Trees().GetInstances()[2];
    thin.widthScale = 0.0f;
    // The database has to be changed first, because TreeUpdated receives just the index and no
    // tree data.
    Trees().SetTree(2, thin);
    renderer.TreeUpdated(2);
    // Instance 2 is slot 1 in this list, as the mapping above shows; its neighbour in slot 0 must
    // stay switched on.
    EXPECT_TRUE(renderer.GetLegacyTreeSceneNodes()[1].disable);
    EXPECT_FALSE(renderer.GetLegacyTreeSceneNodes()[0].disable);
}

TEST_F(TreeRendererTest, BillboardVerticesSitAtThePivotAndCarryTheirCorners)
{
    SetPrototypes({ &RendererMeshTreePrefab(m_Objects) });
    TreeInstance tall = PlacedTree(0.5f, 0.5f, 0);
    tall.heightScale = 2.0f;
    tall.color = ColorRGBA32(255, 128, 0, 255);
    // The plain tree goes in first and takes vertices 0 to 3. With both scales at 1 it is the
    // yardstick for the tall one in vertices 4 to 7.
    Trees().GetInstances().push_back(PlacedTree(0.25f, 0.25f, 0));
    Trees().GetInstances().push_back(tall);
    TestLogCapture log;
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    Mesh& mesh = MakeTreeRendererObject<Mesh>(m_Objects);
    dynamic_array<size_t> both(kMemTempAlloc);
    both.push_back(0);
    both.push_back(1);
    renderer.GenerateBillboardMesh(mesh, both, true);
    ASSERT_EQ(mesh.GetVertexCount(), 8u);
    // 12 bytes of position, 4 of colour and twice 8 of texture coordinates make 32. The struct
    // below mirrors that layout, so the cast is meaningful just as long as this holds.
    EXPECT_EQ(mesh.GetVertexData().GetStream(0).stride, 32u);
    struct Vertex { Vector3f position; uint8_t color[4]; Vector2f uv0; Vector2f uv1; };
    const Vertex* v = reinterpret_cast<const Vertex*>(mesh.GetVertexData().GetDataPtr());
    // Prototype bounds (0, 2, 0) ± (1, 2, 1): height 4, visible height 4, width 1.9 × 2.
    const TreeDatabase::Prototype& prototype = Trees().GetPrototypes()[0];
    // With these bounds the width is 3.8, the size max(3.8, 4) = 4 and d = 0. The plain tree's
    // corners therefore run from 0 to 4 in height and the tall tree's from 0 to 8.
    const float width = prototype.treeWidth, size = std::max(width, 4.0f), d = (size - 4.0f) * 0.5f;
    for (int corner = 0; corner < 4; ++corner)
    {
        // All four corners share the pivot as their position; what spreads them into a quad is the
        // offset in uv1. Even corners are the left ones and odd the right, 0 and 1 the lower and 2
        // and 3 the upper.
        EXPECT_EQ(v[4 + corner].position, Vector3f(500, 0, 500)) << corner;
        // The tall tree has a width scale of 1, so its sides stay at -1.9 and 1.9 while its height
        // doubles.
        EXPECT_FLOAT_EQ(v[4 + corner].uv1.x, (corner % 2 == 0 ? -0.5f : 0.5f) * width) << corner;
        EXPECT_FLOAT_EQ(v[corner].uv1.y, corner < 2 ? -d : 4.0f + d);
        EXPECT_FLOAT_EQ(v[4 + corner].uv1.y, (corner < 2 ? -d : 4.0f + d) * 2.0f) << "the height scale doubles the offsets";
        EXPECT_FLOAT_EQ(v[4 + corner].uv0.y, v[corner].uv0.y) << "and leaves the texture height alone";
        EXPECT_EQ(v[4 + corner].color[0], 255);
        EXPECT_EQ(v[4 + corner].color[1], 128);
    }
    TriangleList triangles(kMemTempAlloc);
    mesh.GetTriangles(triangles);
    // Two triangles per tree, 0 1 2 and 2 1 3; the second tree repeats the pattern with 4 added.
    EXPECT_EQ(std::vector<uint32_t>(triangles.begin(), triangles.end()), (std::vector<uint32_t>{ 0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7 }));
    EXPECT_FLOAT_EQ(mesh.GetBounds().GetCenter().y, 4.0f) << "the tall tree's box reaches 8 up";
}

TEST_F(TreeRendererTest, LODTreesGetARendererPerLevelMeshAndTheirSpeedTreeWindTicksOncePerFrame)
{
    // An LOD prefab: two levels with a mesh renderer each, on children carrying the tree
    // component with a wind asset and a material that asks for wind.
    Orlim::GameObject& prefab = CreateGameObject("Fir", "Transform", "LODGroup", nullptr);
    m_Objects.Keep(&prefab);
    SpeedTreeWindAsset& asset = MakeTreeRendererObject<SpeedTreeWindAsset>(m_Objects);
    // Needed here because the helper that makes the object only resets it.
    asset.AwakeFromLoad(kDefaultAwakeFromLoad);
    Orlim::Material& material = MakeTreeRendererObject<Orlim::Material>(m_Objects);
    material.GetWritableSavedProperties().m_Floats[Techne::FastPropertyName("_WindQuality")] = 3.0f;
    LODGroup::LODArray lods(2);
    for (int level = 0; level < 2; ++level)
    {
        Orlim::GameObject& child = CreateGameObject(level == 0 ? "Near" : "Far", "Transform", "MeshFilter", "MeshRenderer", "Tree", nullptr);
        m_Objects.Keep(&child);
        // The levels hang under the prefab's transform, and the LOD group on the prefab refers to
        // their renderers.
        static_cast<Transform*>(child.QueryComponentTransform())->SetParent(static_cast<Transform*>(prefab.QueryComponentTransform()));
        Mesh& mesh = MakeTreeRendererObject<Mesh>(m_Objects);
        const Vector3f corners[3] = { Vector3f(-1, 0, -1), Vector3f(1, 3, 1), Vector3f(0, 1, 0) };
        mesh.SetVertices(corners, 3);
        mesh.RecalculateBounds();
        MeshRenderer& renderer = *child.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(&material, 0);
        renderer.SetSharedMesh(&mesh);
        child.QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
        child.QueryComponent<Tree>()->SetSpeedTreeWindAsset(&asset);
        LODGroup::LODRenderer entry;
        entry.renderer = &renderer;
        lods[level].renderers.push_back(entry);
    }
    // The group takes the finished array, so this comes after the loop has filled both levels.
    prefab.QueryComponent<LODGroup>()->SetLODArray(lods);
    prefab.SetIsPersistent(true);
    SetPrototypes({ &prefab });
    // The rest of the test speaks of LOD nodes, so it stops here if the prefab was taken for
    // another kind of tree.
    ASSERT_EQ(Trees().GetPrototypes()[0].type, TreeDatabase::kTreeTypeLOD);
    Trees().GetInstances().push_back(PlacedTree(0.5f, 0.5f, 0));
    Trees().GetInstances().push_back(PlacedTree(0.6f, 0.5f, 0));

    TestLogCapture log;
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    EXPECT_EQ(renderer.GetBinaryTree(), nullptr) << "LOD trees never enter the binary tree";
    const dynamic_array<SceneNode>& nodes = renderer.GetLODTreeSceneNodes();
    // Two trees with two levels each, stored tree by tree: nodes 0 and 1 are the first tree's
    // levels, nodes 2 and 3 the second's.
    ASSERT_EQ(nodes.size(), 4u);
    // The mask has one bit per level, 1 shifted left by the level: 1 for level 0 and 2 for level
    // 1.
    EXPECT_EQ(nodes[0].lodIndexMask, 1u);
    EXPECT_EQ(nodes[1].lodIndexMask, 2u);
    EXPECT_EQ(nodes[0].lodGroupIndex, 1) << "entry 0 of a manager is no group";
    EXPECT_EQ(nodes[2].lodGroupIndex, 2);
    EXPECT_EQ(nodes[0].lodGroupManagerIndex, renderer.GetLODGroupManager()->GetManagerID());
    // Two trees plus the reserved entry 0 make three.
    EXPECT_EQ(renderer.GetLODGroupManager()->GetLODGroupCount(), 3u);
    ASSERT_EQ(renderer.GetLODTreeInstanceData().size(), 2u) << "one wind record per instance";
    EXPECT_EQ(renderer.GetPrototypeInfos()[0].windAssetPointer, &asset);

    WindZone& zone = *static_cast<WindZone*>(AddComponent(m_Objects.NewGameObject("Zone"), "WindZone"));
    zone.SetWindPulseMagnitude(0.0f);
    SpeedTreeWindManager& manager = *SpeedTreeWindManager::GetInstance();
    IndexList visible;
    // The list keeps a pointer to this array and not a copy, so the array must outlive its use in
    // the loop.
    int all[4] = { 0, 1, 2, 3 };
    visible.indices = all;
    visible.size = 4;
    LODTreeInstanceRenderer& near = *static_cast<LODTreeInstanceRenderer*>(nodes[0].renderer);
    // Each round plays one frame: collect the nodes, announce the visible ones, which asks for
    // their wind, and then update the manager. The update comes last because it advances the wind
    // that was asked for.
    for (int frame = 0; frame < 3; ++frame)
    {
        dynamic_array<SceneNode> collected(kMemTempAlloc);
        dynamic_array<AABB> bounds(kMemTempAlloc);
        renderer.CollectTreeRenderers(collected, bounds);
        ASSERT_EQ(collected.size(), 4u);
        dynamic_array<bool> done(kMemTempAlloc);
        // One flag per collected node, all false at first; after the call each visible node must
        // be marked as handled.
        done.resize_initialized(collected.size(), false, false);
        renderer.WillRenderTrees(visible, collected.data(), done);
        for (bool d : done)
            EXPECT_TRUE(d);
        // The manager is shared by all tests in the process, so time is moved on from wherever it
        // stands instead of being set to a fixed value.
        manager.Update(manager.GetCurrentTime() + 0.5f);
    }
    EXPECT_TRUE(near.IsWindActive()) << "the zone blows the asset's wind";
    // While its wind is active a renderer must refuse batching.
    EXPECT_FALSE(near.AllowsBatching());
    const MaterialPropertyBlock* block = near.GetCustomProperties();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(*block->FindFloat(Techne::FastPropertyName("_WindEnabled")), 1.0f);
    EXPECT_EQ(block, &renderer.GetLODTreeInstanceData()[0]->meshWindProperties) << "both levels of a tree share one block";
    // The second level returns the very same pointer, so switching levels does not change the
    // tree's wind.
    EXPECT_EQ(nodes[1].renderer->GetCustomProperties(), block);
    m_Objects.Destroy(&zone.GetGameObject());
}

namespace
{
    // Keeps every batched draw: its vertices and indices.
    class BatchListVBO : public CapturingVBO
    {
    public:
        // Holds copies of the bytes and indices of one draw, so later draws cannot change what was
        // recorded.
        struct Batch
        {
            size_t vertexCount;
            std::vector<uint8_t> vertices;
            std::vector<uint16_t> indices;
        };
        // Lets the base class handle the chunk first and then stores a copy. The vertex count is
        // the number of bytes divided by the current stride.
        void DrawChunk(const ChannelAssigns& channels, VertexDeclaration* declaration) override
        {
            CapturingVBO::DrawChunk(channels, declaration);
            m_Batches.push_back(Batch{ m_Vertices.size() / m_Stride, m_Vertices, m_Indices });
        }
        std::vector<Batch> m_Batches;
    };

    // A recording device that puts its own vertex buffer class in place, so the test can read back
    // each batch drawn through it.
    class BatchListDevice : public GfxDeviceRecording
    {
    public:
        DynamicVBO* CreateDynamicVBO() override
        {
            m_VBO = ORLIM_NEW(BatchListVBO, kMemGfxDevice)();
            return m_VBO;
        }
        // m_VBO stays null until CreateDynamicVBO has run, so the buffer is requested once before
        // the pointer is used.
        BatchListVBO& VBO()
        {
            GetDynamicVBO();
            return *m_VBO;
        }

    private:
        BatchListVBO* m_VBO = nullptr;
    };
}

TEST_F(TreeRendererTest, BillboardBatchesCloseAfterTheRecordThatPassesThirtyTwoThousandIndicesAndDrawEveryTree)
{
    // The capabilities are global. The test runs on default ones and puts the saved ones back at
    // the very end.
    const GraphicsCaps savedCaps = gGraphicsCaps;
    gGraphicsCaps = GraphicsCaps();
    BatchListDevice* device = new BatchListDevice();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    {
        // A billboard of 4 vertices whose one polygon list is 3333 quads: 19,998 indices.
        BillboardAsset& asset = MakeTreeRendererObject<BillboardAsset>(m_Objects);
        asset.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        Billboard& billboard = asset.GetWritableData();
        billboard.width = 2.0f;
        billboard.height = 4.0f;
        billboard.imageTexCoords.push_back(Vector4f(0, 0, 1, 1));
        const Vector2f corners[4] = { Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1) };
        billboard.vertices.assign(corners, corners + 4);
        const uint16_t quad[6] = { 0, 1, 2, 0, 2, 3 };
        // 3333 quads of 6 indices over the same 4 vertices. One record stays below 32,000 indices
        // and a second brings the sum to 39,996, so a batch closes after two trees while its
        // vertex count is still tiny.
        for (int i = 0; i < 3333; ++i)
            billboard.indices.insert(billboard.indices.end(), quad, quad + 6);
        billboard.material = &MakeTreeRendererObject<Orlim::Material>(m_Objects);
        BillboardBatchManager& manager = GetBillboardBatchManager();
        // The manager hands out the shared material and mesh for a registered asset, so this
        // precedes both lookups.
        manager.Register(&asset);
        Orlim::Material* batchMaterial = manager.GetMaterial(&asset);
        Mesh* batchMesh = manager.GetMesh(&asset);
        ASSERT_NE(batchMaterial, nullptr);
        ASSERT_NE(batchMesh, nullptr);
        ASSERT_EQ(batchMesh->GetTotalIndexCount(), 19998u);

        // The records read their trees through a tree renderer of a usable prototype.
        SetPrototypes({ &RendererMeshTreePrefab(m_Objects) });
        // Built while the instance list is still empty; the trees and their billboard renderers
        // are then added by hand below.
        TreeRenderer owner(Trees(), Vector3f(0, 0, 0));
        ASSERT_EQ(owner.GetDatabase(), &Trees());
        const int kTrees = 5;
        for (int i = 0; i < kTrees; ++i)
            Trees().GetInstances().push_back(PlacedTree(0.1f * float(i), 0.5f, 0));
        std::vector<BillboardTreeInstanceRenderer*> renderers;
        std::vector<BatchInstanceData> records(kTrees);
        {
            // The renderers are created while this scope makes the owner's allocator current. They
            // are deleted at the end under a second scope of the same allocator.
            TreeIntermediateRenderer::AllocatorScope scope(owner.GetRendererAllocator());
            for (int i = 0; i < kTrees; ++i)
            {
                BillboardTreeInstanceRenderer* renderer = new BillboardTreeInstanceRenderer(owner, i, -1, asset.GetInstanceID(), false);
                renderer->UpdateMaterialAndMesh(batchMaterial, batchMesh);
                renderers.push_back(renderer);
                // Positions 10, 20 up to 50, all different and none zero, so that a vertex shows
                // by its x alone which record it came from.
                records[i].xform.SetTranslate(Vector3f(10.0f * float(i + 1), 0, 0));
                records[i].renderer = renderer;
                records[i].subsetIndex = 0;
                records[i].xformType = 0;
            }
        }

        // With batching, records 0 and 1 reach 39,996 indices and close the first batch,
        // 2 and 3 the second; the last record is drawn alone. Without, every one alone.
        struct Case { bool batching; std::vector<std::vector<int>> batches; int alone; };
        const Case kCases[] = { { true, { { 0, 1 }, { 2, 3 } }, 1 }, { false, {}, kTrees } };
        ChannelAssigns channels;
        for (const Case& c : kCases)
        {
            // Both the batches and the call log are emptied, so the counts below belong to this
            // case alone.
            BatchListVBO& vbo = device->VBO();
            vbo.m_Batches.clear();
            device->ClearLog();
            const RenderMultipleMeshData list = { records.data(), records.size(), c.batching };
            // One renderer draws the whole list on behalf of all; each record names the renderer
            // it stands for.
            renderers[0]->RenderMultiple(list, channels);

            ASSERT_EQ(vbo.m_Batches.size(), c.batches.size()) << c.batching;
            for (size_t b = 0; b < c.batches.size(); ++b)
            {
                const BatchListVBO::Batch& batch = vbo.m_Batches[b];
                const std::vector<int>& trees = c.batches[b];
                ASSERT_EQ(batch.vertexCount, 4u * trees.size()) << "batch " << b;
                EXPECT_EQ(batch.indices.size(), 19998u * trees.size()) << "batch " << b;
                // An assertion and not an expectation, so that a wrong index stops the test
                // instead of being reported up to 39,996 times.
                for (size_t i = 0; i < batch.indices.size(); ++i)
                    ASSERT_LT(batch.indices[i], batch.vertexCount) << "batch " << b << " index " << i;
                // Each tree's four corners stand at that tree's position.
                for (size_t t = 0; t < trees.size(); ++t)
                    for (size_t corner = 0; corner < 4; ++corner)
                    {
                        // Vertices lie four per tree in the order of the records: corner 2 of the
                        // second tree is vertex 1 × 4 + 2 = 6. The position's x is the first float
                        // of a vertex.
                        const float* vertex = reinterpret_cast<const float*>(batch.vertices.data() + (t * 4 + corner) * kBillboardVertexStride);
                        EXPECT_EQ(vertex[0], 10.0f * float(trees[t] + 1)) << "batch " << b << " tree " << trees[t];
                    }
                // The corners of every quad of a tree are that tree's own.
                for (size_t i = 0; i < batch.indices.size(); ++i)
                    ASSERT_EQ(batch.indices[i] / 4, uint16_t(i / 19998)) << "batch " << b << " index " << i;
            }
            // Trees drawn alone show up as DrawBuffers calls, the batches as chunks of the dynamic
            // buffer. With batching that is the fifth tree, without it all five.
            EXPECT_EQ(int(device->GetCallsStartingWith({ "DrawBuffers" }).size()), c.alone) << c.batching;
        }

        TreeIntermediateRenderer::AllocatorScope scope(owner.GetRendererAllocator());
        for (BillboardTreeInstanceRenderer* renderer : renderers)
            delete renderer;
        // Done while the asset still exists, since m_Objects outlives this block.
        manager.Unregister(&asset);
    }
    // The tree renderer and its records went with the block above. The vertex formats are released
    // while the device is still installed, then both device pointers are cleared, and only after
    // that is the device deleted.
    GetMeshVertexFormatManager().ReleaseAll();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete device;
    gGraphicsCaps = savedCaps;
}
