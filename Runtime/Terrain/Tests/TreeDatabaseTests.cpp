// The tree database: instances kept inside the terrain and on valid prototypes, trees
// added on the heightmap and removed by radius, and runtime prototypes derived from
// prefabs (mesh trees, LOD trees, the reasons a prefab is refused) whose hidden
// material copies are destroyed when they are made again.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Graphics/Billboard/BillboardRenderer.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ExpectedLog.h"

namespace
{
    // Positions are fractions of the terrain, 0 to 1 on each axis. The height of 0.5 is in range,
    // so a tree lies outside only through the x and z given here or a y that the test changes.
    TreeInstance TreeAt(float x, float z, int prototype)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, 0.5f, z);
        tree.widthScale = tree.heightScale = 1;
        tree.index = prototype;
        return tree;
    }

    // Prototypes without a prefab, each said so.
    void SetPrototypeCount(TreeDatabase& trees, int count)
    {
        ExpectLogged noPrefab(LogType_Error, "A tree couldn't be loaded because the prefab is missing.");
        // The prototypes cannot be drawn, but they still count when an index is checked: with a
        // count of 5 the indices 0 to 4 are valid, and 7 and 9 are not.
        trees.SetTreePrototypes(dynamic_array<TreePrototype>(size_t(count), kMemTempAlloc));
    }

    // The tracker passed in owns the object, so references to it hold no longer than that tracker
    // lives.
    template<class T> T& Make(TerrainTestObjects& objects)
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        objects.Keep(object);
        return *object;
    }

    // A persistent prefab with a mesh filter and a renderer of the given material count.
    Orlim::GameObject& MeshTreePrefab(TerrainTestObjects& objects, int materials)
    {
        Orlim::GameObject& prefab = CreateGameObject("Pine", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        objects.Keep(&prefab);
        Mesh& mesh = Make<Mesh>(objects);
        // The bounds run from (-1, 0, -1) to (1, 4, 3), which makes the centre (0, 2, 1) and the
        // half size (1, 2, 2). The sizes expected of the runtime prototype below follow from these
        // corners.
        const Vector3f corners[3] = { Vector3f(-1, 0, -1), Vector3f(1, 4, 1), Vector3f(0, 2, 3) };
        mesh.SetVertices(corners, 3);
        mesh.RecalculateBounds();
        prefab.QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
        MeshRenderer& renderer = *prefab.QueryComponent<MeshRenderer>();
        // A count of 0 is meant to work: the loop adds nothing, and the result is the prefab
        // refused for having no material.
        renderer.SetMaterialCount(materials);
        for (int i = 0; i < materials; ++i)
            renderer.SetMaterial(&Make<Orlim::Material>(objects), i);
        // Being persistent is what makes the prefab count as an asset. A test that needs a scene
        // object clears it again.
        prefab.SetIsPersistent(true);
        return prefab;
    }

    TreePrototype PrototypeOf(Orlim::GameObject* prefab)
    {
        TreePrototype prototype;
        prototype.prefab = prefab;
        prototype.bendFactor = 0.3f;
        return prototype;
    }
}

TEST(TreeDatabase, InstancesOutsideTheTerrainAreClampedAndThoseOfMissingPrototypesRemovedOnce)
{
    ExpectLogged provoked1(LogType_Error, "Tree removed: invalid prototype 7");
    ExpectLogged provoked2(LogType_Error, "Tree removed: invalid prototype 9");
    TerrainTestObjects objects;
    TerrainData& data = objects.NewTerrainData();
    TreeDatabase& trees = data.GetTreeDatabase();
    SetPrototypeCount(trees, 5);
    TreeInstance outside = TreeAt(1.5f, 0.25f, 2);
    outside.position.y = -0.2f;
    // The instances go straight into the list, past the index check in AddTree, so that
    // ValidateTrees has invalid ones to find.
    for (const TreeInstance& tree : { TreeAt(0.1f, 0.1f, 7), outside, TreeAt(0.2f, 0.2f, 7), TreeAt(0.3f, 0.3f, 9), TreeAt(0.4f, 0.4f, 4) })
        trees.GetInstances().push_back(tree);
    // Capturing starts after the prototypes are set, which keeps their missing-prefab errors out
    // of the comparison below.
    TestLogCapture log;
    trees.ValidateTrees();
    // Two trees use prototype 7, but it is reported once. Three of the five instances go, leaving
    // the one clamped from x 1.5 to 1 and y -0.2 to 0, then the one of prototype 4.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{ "Tree removed: invalid prototype 7", "Tree removed: invalid prototype 9" }));
    ASSERT_EQ(trees.GetInstances().size(), 2u);
    EXPECT_EQ(trees.GetInstances()[0].position.x, 1.0f);
    EXPECT_EQ(trees.GetInstances()[0].position.y, 0.0f);
    EXPECT_EQ(trees.GetInstances()[1].index, 4) << "the survivors keep their order";
}

TEST(TreeDatabase, AddedTreesStandOnTheHeightmapAndTreesAreRemovedWithinARadius)
{
    ExpectLogged provoked1(LogType_Error, "Cannot add tree instance: invalid prototype index 2");
    TerrainTestObjects objects;
    TerrainData& data = objects.NewTerrainData();
    data.GetHeightmap().SetSize(Vector3f(32, 10, 32));
    // One value for each sample of the default resolution of 33. The height expected of the added
    // tree is the fraction 0.5, not 5 units of the 10.
    std::vector<float> half(33 * 33, 0.5f);
    data.GetHeightmap().SetHeights(0, 0, 33, 33, half.data(), false);
    TreeDatabase& trees = data.GetTreeDatabase();
    SetPrototypeCount(trees, 2);

    TestLogCapture log;
    // With two prototypes, 2 is the first index out of range. The tree is refused and the list
    // stays empty.
    EXPECT_FALSE(trees.AddTree(TreeAt(0.5f, 0.5f, 2)));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Cannot add tree instance: invalid prototype index 2" });
    EXPECT_TRUE(trees.GetInstances().empty());
    ASSERT_TRUE(trees.AddTree(TreeAt(0.5f, 0.5f, 1)));
    EXPECT_NEAR(trees.GetInstances()[0].position.y, 0.5f, 1e-4f);

    trees.AddTree(TreeAt(0.5f, 0.6f, 0));
    trees.AddTree(TreeAt(0.9f, 0.9f, 0));
    // A prototype of -1 matches any tree. The three trees stand at (0.5, 0.5), (0.5, 0.6) and
    // (0.9, 0.9), so a radius of 0 takes the first alone.
    EXPECT_EQ(trees.RemoveTrees(Vector2f(0.5f, 0.5f), 0.0f, -1), 1) << "radius 0: only the tree exactly there";
    // The tree at (0.5, 0.6) is within reach but belongs to prototype 0, so the filter spares it.
    EXPECT_EQ(trees.RemoveTrees(Vector2f(0.5f, 0.5f), 0.5f, 1), 0) << "no tree of prototype 1 left";
    // The nearer tree is 0.1 away and goes; the other is about 0.57 away and stays.
    EXPECT_EQ(trees.RemoveTrees(Vector2f(0.5f, 0.5f), 0.2f, -1), 1);
    ASSERT_EQ(trees.GetInstances().size(), 1u);
    EXPECT_EQ(trees.GetInstances()[0].position.x, 0.9f);
}

TEST(TreeDatabase, PrefabsBecomeMeshTreesOrAreRefusedWithTheirReason)
{
    ExpectLogged provoked1(LogType_Error, "A tree couldn't be loaded because the prefab is missing.");
    ExpectLogged provoked2(LogType_Error, "Tree 'Pine' couldn't be selected because it is not an asset.");
    TerrainTestObjects objects;
    TerrainData& data = objects.NewTerrainData();
    TreeDatabase& trees = data.GetTreeDatabase();
    Orlim::GameObject& pine = MeshTreePrefab(objects, 2);
    Orlim::GameObject& bare = MeshTreePrefab(objects, 0);
    Orlim::GameObject& scene = MeshTreePrefab(objects, 1);
    scene.SetIsPersistent(false);

    dynamic_array<TreePrototype> prototypes(kMemTempAlloc);
    // The order is fixed by the checks below: a usable prefab first, then one case for each reason
    // to refuse.
    for (Orlim::GameObject* prefab : { &pine, static_cast<Orlim::GameObject*>(nullptr), &bare, &scene })
        prototypes.push_back(PrototypeOf(prefab));
    TestLogCapture log;
    trees.SetTreePrototypes(prototypes);
    // The shader warning comes once for each of the first prefab's two materials and does not stop
    // it from being accepted. The scene object has a material too but draws no such warning: it is
    // refused before its materials are looked at.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "The tree Pine must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work correctly.",
                                  "The tree Pine must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work correctly.",
                                  "A tree couldn't be loaded because the prefab is missing.",
                                  "The tree Pine couldn't be instanced because it has no material.",
                                  "Tree 'Pine' couldn't be selected because it is not an asset." }));
    const dynamic_array<TreeDatabase::Prototype>& runtime = trees.GetPrototypes();
    // Refused prefabs keep their place, so an index means the same in the list given and in the
    // runtime list.
    ASSERT_EQ(runtime.size(), 4u);
    EXPECT_EQ(runtime[0].type, TreeDatabase::kTreeTypeLegacy);
    ASSERT_EQ(runtime[0].materials.size(), 2u);
    EXPECT_EQ(runtime[0].materials[0]->GetHideFlags(), 61);
    // Bounds (0, 2, 1) ± (1, 2, 2): 1.9 × the furthest reach 3.
    EXPECT_FLOAT_EQ(runtime[0].treeHeight, 4.0f);
    EXPECT_FLOAT_EQ(runtime[0].treeVisibleHeight, 4.0f);
    // The reach of 3 comes from z, the centre 1 plus the half size 2; x reaches just 1. The width
    // is therefore 1.9 × 3 = 5.7.
    EXPECT_FLOAT_EQ(runtime[0].treeWidth, 1.9f * 3.0f);
    EXPECT_FLOAT_EQ(runtime[0].bendFactor, 0.3f);
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_EQ(runtime[i].type, TreeDatabase::kTreeTypeInvalid) << i;
        EXPECT_TRUE(runtime[i].materials.empty()) << i;
    }
}

TEST(TreeDatabase, ABillboardBeforeTheLastLevelRefusesAnLODTree)
{
    TerrainTestObjects objects;
    TerrainData& data = objects.NewTerrainData();
    Orlim::GameObject& prefab = CreateGameObject("Oak", "Transform", "LODGroup", "BillboardRenderer", nullptr);
    objects.Keep(&prefab);
    prefab.SetIsPersistent(true);
    LODGroup::LODArray lods(2);
    LODGroup::LODRenderer billboard;
    billboard.renderer = prefab.QueryComponent<BillboardRenderer>();
    // The billboard is in level 0 of 2. Level 1 has no renderers but still counts as a later
    // level, which is enough for the refusal.
    lods[0].renderers.push_back(billboard);
    prefab.QueryComponent<LODGroup>()->SetLODArray(lods);
    dynamic_array<TreePrototype> prototypes(kMemTempAlloc);
    prototypes.push_back(PrototypeOf(&prefab));
    TestLogCapture log;
    data.GetTreeDatabase().SetTreePrototypes(prototypes);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{ "The tree Oak couldn't be instanced because billboard can only appear as the last LOD." });
    EXPECT_EQ(data.GetTreeDatabase().GetPrototypes()[0].type, TreeDatabase::kTreeTypeInvalid);

    // As the last level it is accepted and remembered.
    std::swap(lods[0], lods[1]);
    // The local array was swapped, so it must be handed to the group again. The database then has
    // to be refreshed, since its runtime prototypes were derived from the earlier levels.
    prefab.QueryComponent<LODGroup>()->SetLODArray(lods);
    data.GetTreeDatabase().RefreshPrototypes();
    EXPECT_EQ(data.GetTreeDatabase().GetPrototypes()[0].type, TreeDatabase::kTreeTypeLOD);
    EXPECT_EQ(data.GetTreeDatabase().GetPrototypes()[0].billboardRenderer.GetInstanceID(), billboard.renderer.GetInstanceID());
}

TEST(TreeDatabase, RefreshingDestroysTheMaterialCopiesOfTheLastRefreshOnce)
{
    TerrainTestObjects objects;
    TerrainData& data = objects.NewTerrainData();
    TreeDatabase& trees = data.GetTreeDatabase();
    dynamic_array<TreePrototype> prototypes(kMemTempAlloc);
    prototypes.push_back(PrototypeOf(&MeshTreePrefab(objects, 1)));
    TestLogCapture log;
    trees.SetTreePrototypes(prototypes);
    // IDs are collected instead of pointers, because the refreshes destroy these materials and an
    // ID can still be looked up afterwards.
    std::vector<int> earlier;
    for (Orlim::Material* material : trees.GetPrototypes()[0].materials)
        earlier.push_back(material->GetInstanceID());
    for (Orlim::Material* material : trees.GetPrototypes()[0].imposterMaterials)
        earlier.push_back(material->GetInstanceID());
    // The prefab has one material, which gives one copy in materials and one in imposterMaterials.
    ASSERT_EQ(earlier.size(), 2u);
    // The second refresh has to destroy the copies made by the first and leave alone those already
    // gone.
    trees.RefreshPrototypes();
    trees.RefreshPrototypes();
    for (int id : earlier)
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << "the first copies are gone";
    // Read before the terrain data is destroyed, because the database and its prototypes go with
    // it and the reference to them must not be used after that. The tracker's own entry for the
    // data then finds nothing at the end.
    const int current = trees.GetPrototypes()[0].materials[0]->GetInstanceID();
    objects.Destroy(&data);
    EXPECT_EQ(Object::IDToPointer(current), nullptr) << "and the last go with the terrain data";
}

TEST(TreeDatabase, MeshTreesAreNeverTurnedAndRepresentThemselvesByTheirMesh)
{
    TerrainTestObjects objects;
    TerrainData& data = objects.NewTerrainData();
    TreeDatabase& trees = data.GetTreeDatabase();
    dynamic_array<TreePrototype> prototypes(kMemTempAlloc);
    Orlim::GameObject& pine = MeshTreePrefab(objects, 1);
    prototypes.push_back(PrototypeOf(&pine));
    TestLogCapture log;
    trees.SetTreePrototypes(prototypes);
    const TreeDatabase::Prototype& prototype = trees.GetPrototypes()[0];
    TreeInstance tree = TreeAt(0.5f, 0.5f, 0);
    // The turn is not zero on purpose: if it were applied about y, it would carry part of the
    // corner's x offset into z and both checks would fail.
    tree.rotation = 1.0f;
    tree.widthScale = 2;
    tree.heightScale = 3;
    Matrix4x4f matrix;
    prototype.GetTreeInstanceMatrix(matrix, Vector3f(10, 1, 5), tree);
    // Scaling takes (1, 1, 0) to (2, 3, 0), x by the width and y by the height, and adding the
    // position (10, 1, 5) gives (12, 4, 5). The position is the one passed in, not the fraction
    // stored in the tree.
    const Vector3f corner = matrix.MultiplyPoint3(Vector3f(1, 1, 0));
    EXPECT_NEAR(corner.x, 12.0f, 1e-5f) << "no turn for a mesh tree";
    EXPECT_NEAR(corner.y, 4.0f, 1e-5f);
    EXPECT_NEAR(corner.z, 5.0f, 1e-5f);
    dynamic_array<std::pair<Mesh*, Matrix4x4f> > meshes(kMemTempAlloc);
    prototype.GetRepresentation(meshes);
    ASSERT_EQ(meshes.size(), 1u);
    // The pointers are compared, so the representation must hold the prefab's shared mesh itself
    // and not a copy of it.
    EXPECT_EQ(meshes[0].first, static_cast<Mesh*>(pine.QueryComponent<MeshFilter>()->GetSharedMesh()));
}
