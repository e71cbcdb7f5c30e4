// A navigation agent of the headless player walks across a hilly terrain: the scene's
// navigation data is one flat tile over the terrain's 20 x 20 units that names the
// terrain data as its heightmap, and the agent's height along the whole path is the
// terrain's under it, as the frame loop's navigation hooks place it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "Runtime/AI/Internal/Components/NavMeshAgent.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/AI/Internal/NavMeshSettings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/TerrainDataWriter.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Runtime/Testing/ExpectedLog.h"

namespace fs = std::filesystem;

namespace
{
    // Simulated seconds added before each player loop; 600 frames of 0.02 make 12 seconds,
    // whatever the real speed of the machine.
    const double kFrameStep = 0.02;
    // Kept at namespace scope because FixedClock is handed over as a plain function pointer, which
    // cannot capture a local.
    double s_Clock = 0.0;
    double FixedClock() { return s_Clock; }
    void NoSleep(double) {}

    const float kSide = 20.0f, kRise = 0.8f;
    // Used for both the ground's transform and the heightmap entry in the navigation data; the two
    // must agree, or the agent would be placed against a shifted terrain.
    const Vector3f kTerrainPosition(0.0f, -0.5f, 0.0f);

    // Hills and hollows between 0.1 and 0.9 of the rise; every point lies below the flat
    // tile plus the agent's climb, where a bake would leave it.
    float NormalisedHeight(float x, float z) { return 0.5f + 0.4f * std::sin(x * 0.45f) * std::cos(z * 0.2f); }

    // Writes the whole data folder in an engine session of its own, closed again before the test
    // starts the player. The result is true only if the components, the data and the built-in
    // resources were all written.
    bool WriteHillsFolder(const fs::path& data)
    {
        InitPathNamePersistentManager();
        InitializeEngineNoGraphics();
        bool written = false;
        {
            // The writer lives in an inner scope, so it is destroyed while the engine and the
            // persistent manager still exist.
            DataFolderWriter writer(data.string());
            writer.AddScene("Assets/Hills.scene");
            TerrainDataDescription hills;
            hills.name = "Hills";
            hills.resolution = 65;
            hills.size = Vector3f(kSide, kRise, kSide);
            for (int y = 0; y < hills.resolution; ++y)
                for (int x = 0; x < hills.resolution; ++x)
                {
                    // 65 samples span 64 intervals, so the step is 20 / 64 = 0.3125 and the last
                    // sample, 64 * 0.3125, falls exactly on the far edge at 20.
                    const float step = kSide / float(hills.resolution - 1);
                    // Rows run along z and x varies fastest, so the loop's y is the world's z
                    // here.
                    hills.heights.push_back(NormalisedHeight(float(x) * step, float(y) * step));
                }
            TerrainData& terrainData = TerrainDataWriter(writer, 0).AddTerrainData(hills);
            Orlim::GameObject& ground = writer.CreateGameObject(0, "Ground");
            ground.QueryComponent<Transform>()->SetPosition(kTerrainPosition);
            Terrain* terrain = static_cast<Terrain*>(writer.AddComponent(0, ground, Terrain::GetClassIDStatic()));
            if (terrain == nullptr)
                return false;
            terrain->SetTerrainData(PPtr<TerrainData>(&terrainData));

            NavMeshData* navigation = static_cast<NavMeshData*>(writer.Create(NavMeshData::GetClassIDStatic()));
            navigation->SetName("Hills");
            navigation->SetNavMeshParams(NavMeshParams{ kSide, 2.0f, 0.3f, 0.4f, 0.1f });
            const std::vector<uint8_t> block = WriteNavMeshTile(MakeQuadGridTile(0, 0, kSide, 4));
            NavMeshTileData tile;
            tile.m_MeshData.assign(block.begin(), block.end());
            navigation->GetNavMeshTiles().push_back(tile);
            HeightmapData heightmap;
            heightmap.position = kTerrainPosition;
            // The same terrain data the Terrain component uses, so navigation and ground share one
            // set of heights.
            heightmap.terrainData = PPtr<Object>(terrainData.GetInstanceID());
            navigation->GetHeightmaps().push_back(heightmap);
            writer.AddSharedAsset(0, *navigation);
            NavMeshSettings* settings = static_cast<NavMeshSettings*>(writer.Create(NavMeshSettings::GetClassIDStatic()));
            settings->SetNavMeshData(navigation);
            writer.AddSceneObject(0, *settings);

            Orlim::GameObject& walker = writer.CreateGameObject(0, "Walker");
            // The terrain here is at about -0.13, not 0, so the agent does not begin at the height
            // it is later checked against.
            walker.QueryComponent<Transform>()->SetPosition(Vector3f(1.0f, 0.0f, 9.0f));
            if (writer.AddComponent(0, walker, NavMeshAgent::GetClassIDStatic()) == nullptr)
                return false;
            written = writer.Write();
        }
        // The built-in resources a built game carries beside its data.
        written = written && WriteBuiltinResources((data.parent_path() / "Contents").string());
        CleanupEngine();
        CleanupPersistentManager();
        return written;
    }

    // Gives null for no match and also for several, so a non-null result proves that the loaded
    // scene holds exactly one T.
    template<class T>
    T* FindOne()
    {
        std::vector<Object*> found;
        Object::FindObjectsOfType(T::GetClassIDStatic(), &found);
        return found.size() == 1 ? static_cast<T*>(found[0]) : nullptr;
    }
}

TEST(TerrainNavigationScene, AnAgentCrossingTheTerrainKeepsToItsHeightAllAlongThePath)
{
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("OrlimTerrainNavigation-" + std::to_string(getpid()));
    // The built-in resources hold no terrain shaders: the terrain says so when it makes its materials.
    AllowLogged noTerrainShaders(LogType_Error, "Unable to find shaders used for the terrain engine.");
    fs::remove_all(root);
    fs::create_directories(root / "Data");
    ASSERT_TRUE(WriteHillsFolder(root / "Data"));

    const std::string savedDirectory = File::GetCurrentDirectory();
    s_Clock = 0.0;
    SetIsBatchmode(true);
    ASSERT_TRUE(PlayerInitEngineNoGraphics((root / "Data").string(), (root / "Contents").string()));
    ASSERT_TRUE(PlayerInitEngineGraphics(true));
    SwitchToBatchmode();
    // Both hooks are set before the scene loads, so every frame of the walk reads the simulated
    // clock and none waits in real time.
    GetTimeManager().SetTimeSource(&FixedClock);
    GetTimeManager().SetSleepFunction(&NoSleep);
    PlayerLoadFirstScene();
    PlayerInitState();

    NavMeshAgent* agent = FindOne<NavMeshAgent>();
    TerrainData* terrainData = FindOne<TerrainData>();
    ASSERT_NE(agent, nullptr);
    ASSERT_NE(terrainData, nullptr);
    const Heightmap& heightmap = terrainData->GetHeightmap();
    // Turns a world position into 0..1 across the terrain, for example x = 5 into 0.25, then adds
    // the terrain's own y. It reads the loaded heightmap rather than NormalisedHeight, so
    // interpolation between samples does not count as an error.
    const auto terrainHeightAt = [&](const Vector3f& p) {
        return kTerrainPosition.y + heightmap.GetInterpolatedHeight((p.x - kTerrainPosition.x) / kSide, (p.z - kTerrainPosition.z) / kSide);
    };
    Transform& transform = *agent->GetGameObject().QueryComponent<Transform>();
    agent->SetSpeed(3.5f);
    ASSERT_TRUE(agent->SetDestination(Vector3f(19.0f, 0.0f, 11.0f)));

    // The extremes start beyond any real height, so the first sample replaces both.
    float lowest = 1e9f, highest = -1e9f, worst = 0.0f, worstTransform = 0.0f;
    int samples = 0;
    Vector3f at = agent->GetPosition();
    for (int frame = 0; frame < 600; ++frame)
    {
        // The clock moves first, so that the loop sees a step of 0.02 seconds.
        s_Clock += kFrameStep;
        PlayerLoop(true);
        at = agent->GetPosition();
        // The ends of the path are left out, including the frames spent standing at x = 19. The
        // position is read before this, so the arrival checks still get the last one.
        if (at.x < 1.5f || at.x > 18.5f)
            continue;
        const float ground = terrainHeightAt(at);
        worst = std::max(worst, std::fabs(at.y - ground));
        // The transform stands above the agent's position by the base offset, so that is added to
        // the ground height.
        worstTransform = std::max(worstTransform, std::fabs(transform.GetPosition().y - (ground + agent->GetBaseOffset())));
        lowest = std::min(lowest, at.y);
        highest = std::max(highest, at.y);
        ++samples;
    }
    EXPECT_NEAR(at.x, 19.0f, 0.1f) << "across the terrain";
    EXPECT_NEAR(at.z, 11.0f, 0.1f);
    // Without samples the two worst errors would stay 0 and pass. At 3.5 units a second the 17
    // measured units take roughly 240 frames, well above this bound.
    EXPECT_GT(samples, 50);
    EXPECT_LT(worst, 0.02f) << "the agent stands on the terrain under it";
    EXPECT_LT(worstTransform, 0.02f) << "and so does its transform";
    // On the straight path the terrain peaks near x = 10.5 at about 0.04 and dips near x = 17.5 to
    // about -0.28, while an agent held to the flat tile would show no difference.
    EXPECT_GT(highest - lowest, 0.25f) << "over the hills and hollows of its path (about 0.3 apart), not the flat tile";

    EXPECT_TRUE(PlayerCleanup(false));
    File::SetCurrentDirectory(savedDirectory);
    SetIsBatchmode(false);
    fs::remove_all(root);
}
