// The terrain module's manager as the core reaches it: set while the module runs,
// heights of terrain data at a terrain's position, and nothing for other objects.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Testing/ExpectedLog.h"

// Takes the terrain module from initialization to cleanup and queries it through ITerrainManager
// in between. Initialization makes the interface pointer available, and it is the same object as
// the concrete manager. Heights, sizes and trees are then read from one terrain data, and a plain
// game object passed instead must give false or a zero size. The test objects live in an inner
// scope that ends before the module is cleaned up, after which the interface pointer is null
// again.
TEST(TerrainManager, TheModuleSetsTheInterfaceAndItAnswersFromTheTerrainData)
{
    AllowLogged noTerrainShaders(LogType_Error, "Unable to find shaders used for the terrain engine.");
    InitializeModule_Terrain();
    ITerrainManager* manager = GetITerrainManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager, GetTerrainManager());
    {
        TerrainTestObjects objects;
        TerrainData& data = objects.NewTerrainData();
        data.GetHeightmap().SetSize(Vector3f(32, 8, 32));
        // A ramp along x: sample (x, y) at x / 32.
        std::vector<float> ramp(33 * 33);
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 33; ++x)
                ramp[size_t(y) * 33 + x] = float(x) / 32.0f;
        data.GetHeightmap().SetHeights(0, 0, 33, 33, ramp.data(), false);
        const Vector3f position(100, 5, -50);
        float height = 0;
        // x 116 is 16 units into a terrain 32 wide, so the ramp gives 0.5 * 8 = 4, plus the
        // terrain's y of 5. The query's own y of 99 plays no part.
        ASSERT_TRUE(manager->GetInterpolatedHeight(&data, position, Vector3f(116, 99, -40), height));
        EXPECT_NEAR(height, 5.0f + 4.0f, 1e-3f) << "half way up the ramp, over the terrain's y";
        EXPECT_FALSE(manager->GetInterpolatedHeight(&data, position, Vector3f(99, 0, -40), height)) << "outside the rectangle";
        Orlim::GameObject& other = objects.NewGameObject("Other");
        EXPECT_FALSE(manager->GetInterpolatedHeight(&other, position, Vector3f(116, 0, -40), height));
        EXPECT_EQ(manager->Heightmap_GetSize(&data), Vector3f(32, 8, 32));
        EXPECT_EQ(manager->Heightmap_GetSize(&other), Vector3f(0, 0, 0));

        ExpectLogged noPrefab(LogType_Error, "A tree couldn't be loaded because the prefab is missing.");
        // Two default prototypes have no prefab, which is why the error is announced first.
        data.GetTreeDatabase().SetTreePrototypes(dynamic_array<TreePrototype>(2, kMemTempAlloc));
        TreeInstance tree;
        tree.position = Vector3f(0.25f, 0, 0.75f);
        tree.widthScale = 2;
        tree.heightScale = 3;
        // The last valid index for two prototypes.
        tree.index = 1;
        data.GetTreeDatabase().GetInstances().push_back(tree);
        EXPECT_EQ(manager->GetTreePrototypeCount(&data), 2);
        EXPECT_EQ(manager->GetTreeInstanceCount(&data), 1);
        TerrainTreeInstance seen;
        ASSERT_TRUE(manager->GetTreeInstance(&data, 0, seen));
        EXPECT_EQ(seen.prototypeIndex, 1);
        EXPECT_EQ(seen.heightScale, 3);
        // One instance exists, so index 1 is just past the end.
        EXPECT_FALSE(manager->GetTreeInstance(&data, 1, seen));
    }
    CleanupModule_Terrain();
    EXPECT_EQ(GetITerrainManager(), nullptr);
}
