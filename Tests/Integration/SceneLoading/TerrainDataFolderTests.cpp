// Terrain data written into a data folder by the terrain data writer and read back by
// the player's loader: the stored heights, errors and ranges come back as written.
#include <cmath>
#include <limits>
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Integration/SceneLoading/SceneLoadingFixture.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/TerrainDataWriter.h"

namespace
{
    struct Written
    {
        std::string name;
        int side;
        std::vector<int16_t> heights;
        std::vector<float> errors;
        std::vector<float> ranges;
    };

    // A ramp rising along x from 0 to 1, with one raised sample.
    TerrainDataDescription Ramp(const char* name, int side, int raisedX, int raisedY)
    {
        TerrainDataDescription d;
        d.name = name;
        d.resolution = side;
        d.size = Vector3f(float(side - 1), 1.0f, float(side - 1));
        d.heights.resize(size_t(side) * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                d.heights[size_t(y) * side + x] = float(x) / float(side - 1);
        d.heights[size_t(raisedY) * side + raisedX] = 1.0f;
        return d;
    }

    Written Record(const TerrainData& data)
    {
        const Heightmap& map = data.GetHeightmap();
        return Written{ data.GetName(), map.GetWidth(),
                        std::vector<int16_t>(map.GetRawHeights().begin(), map.GetRawHeights().end()),
                        std::vector<float>(map.GetPrecomputedError().begin(), map.GetPrecomputedError().end()),
                        std::vector<float>(map.GetMinMaxPatchHeights().begin(), map.GetMinMaxPatchHeights().end()) };
    }

    TEST_F(SceneLoadingTest, TerrainDataComesBackFromTheDataFolderAsItWasWritten)
    {
        std::vector<Written> written;
        {
            DataFolderWriter writer(m_Folder);
            writer.AddScene("Assets/Boot.scene");
            writer.CreateGameObject(0, "Boot");
            TerrainDataWriter terrains(writer, 0);
            TerrainDataDescription small = Ramp("SmallRamp", 33, 5, 7);
            // A pending edit: its patches stay marked until a script applies it.
            small.delayedHeights = { 0.5f, 0.5f, 0.5f, 0.5f };
            small.delayedX = 20;
            small.delayedY = 20;
            small.delayedWidth = 2;
            written.push_back(Record(terrains.AddTerrainData(small)));
            written.push_back(Record(terrains.AddTerrainData(Ramp("LargeRamp", 513, 301, 77))));
            ASSERT_TRUE(writer.Write());
        }
        ASSERT_EQ(written[1].side, 513);
        size_t marked = 0;
        for (float e : written[0].errors)
            marked += e == std::numeric_limits<float>::infinity();
        ASSERT_EQ(marked, 2u) << "one patch of level 0 and the root";

        StartPlayer();
        for (const Written& w : written)
        {
            Object* asset = FindAsset(w.name);
            ASSERT_NE(asset, nullptr) << w.name;
            ASSERT_EQ(asset->GetClassID(), TerrainData::GetClassIDStatic());
            const Heightmap& map = static_cast<TerrainData*>(asset)->GetHeightmap();
            ASSERT_EQ(map.GetWidth(), w.side);
            EXPECT_EQ(std::vector<int16_t>(map.GetRawHeights().begin(), map.GetRawHeights().end()), w.heights) << w.name;
            // Compared bit for bit: the marks of the pending edit show nothing was recomputed.
            ASSERT_EQ(map.GetPrecomputedError().size(), w.errors.size());
            EXPECT_EQ(memcmp(map.GetPrecomputedError().data(), w.errors.data(), w.errors.size() * sizeof(float)), 0) << w.name;
            ASSERT_EQ(map.GetMinMaxPatchHeights().size(), w.ranges.size());
            EXPECT_EQ(memcmp(map.GetMinMaxPatchHeights().data(), w.ranges.data(), w.ranges.size() * sizeof(float)), 0) << w.name;

            // Away from the raised sample the ground follows the ramp.
            float worst = 0.0f;
            for (int i = 0; i <= 64; ++i)
                for (float v : { 0.1f, 0.9f })
                {
                    const float u = float(i) / 64.0f;
                    worst = std::max(worst, std::fabs(map.GetInterpolatedHeight(u, v) - u));
                }
            EXPECT_LE(worst, 1.0f / 32766.0f) << w.name;
        }
    }
}
