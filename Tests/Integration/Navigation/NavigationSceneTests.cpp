// A scene whose navigation settings name a written navigation data asset of two
// rooms joined by a doorway, played by the headless player in-process: crowd agents
// cross from one room to the other through the frame loop's navigation hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "Runtime/AI/Internal/Components/NavMeshObstacle.h"
#include "Runtime/AI/Internal/Crowd/DetourCrowd.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/AI/Internal/NavMeshPath.h"
#include "Runtime/AI/Internal/NavMeshSettings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace fs = std::filesystem;

namespace
{
    // Each frame is simulated as 0.02 seconds, whatever the machine's speed. The runs below add
    // this step to s_Clock before each PlayerLoop call, and NoSleep stands in for the loop's
    // waiting, so 1200 frames play 24 simulated seconds as fast as they can be computed.
    const double kFrameStep = 0.02;
    double s_Clock = 0.0;
    double FixedClock() { return s_Clock; }
    void NoSleep(double) {}
    bool Quiet(LogType, const char*, va_list) { return false; }

    // One radius serves both the written navigation parameters and the crowd agents, so two agents
    // touch when their centres are 0.5 apart. The overlap measured in PlayRooms rests on that sum.
    const float kRadius = 0.25f;
    const int kAgents = 20;

    // Owns one scratch folder for the length of a test. Since the destructor removes it, the
    // folder also goes when a failed ASSERT leaves the test early.
    class ScratchFolder
    {
    public:
        explicit ScratchFolder(const char* name)
        {
            // The process id keeps test processes that run at the same time apart. Whatever an
            // earlier process with the same id left there is cleared first, so a test never reads
            // old data.
            m_Path = fs::temp_directory_path() / (std::string("OrlimNavigation-") + name + "-" + std::to_string(getpid()));
            fs::remove_all(m_Path);
            fs::create_directories(m_Path / "Data");
        }
        ~ScratchFolder() { fs::remove_all(m_Path); }
        const fs::path& Path() const { return m_Path; }

    private:
        fs::path m_Path;
    };

    // The corners run from (x0, z0) along z first and then along x, all at height 0, so each
    // rectangle of the tile has the same winding. Rect(8, 2.5, 10, 5.5) gives (8, 2.5), (8, 5.5),
    // (10, 5.5), (10, 2.5).
    NavTilePolygon Rect(float x0, float z0, float x1, float z1)
    {
        NavTilePolygon p;
        p.corners = { x0, 0, z0, x0, 0, z1, x1, 0, z1, x1, 0, z0 };
        return p;
    }

    // Room A over x 0..8, room B over x 10..18, both z 0..8; a doorway over x 8..10, z 2.5..5.5.
    std::vector<uint8_t> TwoRoomsTile()
    {
        NavTileDescription tile;
        tile.x = 0;
        tile.y = 0;
        // The 20 by 20 extent agrees with the tile size of 20 in the parameters WriteRoomsFolder
        // stores; change the two together.
        const float bmin[3] = { 0, -1, 0 }, bmax[3] = { 20, 1, 20 };
        std::copy(bmin, bmin + 3, tile.bmin);
        std::copy(bmax, bmax + 3, tile.bmax);
        tile.cellSize = 0.1f;
        // Each room is cut into three strips along z so that its middle strip ends in an edge from
        // z 2.5 to 5.5, matching the doorway's edge corner for corner at x 8 and x 10. The outer
        // strips have no neighbour across the gap, which makes the doorway the only way over. That
        // is seven polygons in all.
        for (float x : { 0.0f, 10.0f })
        {
            tile.polygons.push_back(Rect(x, 0, x + 8, 2.5f));
            tile.polygons.push_back(Rect(x, 2.5f, x + 8, 5.5f));
            tile.polygons.push_back(Rect(x, 5.5f, x + 8, 8));
        }
        tile.polygons.push_back(Rect(8, 2.5f, 10, 5.5f));
        return WriteNavMeshTile(tile);
    }

    // Brings up an engine of its own just to write the data and takes it down again, so that the
    // player started afterwards begins from the files alone. Scene 0 holds the navigation settings
    // and scene 1 has none. Returns false if either the data or the built-in resources could not
    // be written.
    bool WriteRoomsFolder(const std::string& dataFolder)
    {
        InitPathNamePersistentManager();
        InitializeEngineNoGraphics();
        bool written = false;
        {
            // The writer has a block to itself so that it is destroyed while the engine still
            // runs, before CleanupEngine below.
            DataFolderWriter writer(dataFolder);
            writer.AddScene("Assets/Rooms.scene");
            writer.AddScene("Assets/Empty.scene");
            NavMeshData* data = static_cast<NavMeshData*>(writer.Create(NavMeshData::GetClassIDStatic()));
            data->SetName("Rooms");
            data->SetNavMeshParams(NavMeshParams{ 20.0f, 2.0f, kRadius, 0.4f, 0.1f });
            NavMeshTileData tile;
            const std::vector<uint8_t> block = TwoRoomsTile();
            tile.m_MeshData.assign(block.begin(), block.end());
            data->GetNavMeshTiles().push_back(tile);
            writer.AddSharedAsset(0, *data);
            NavMeshSettings* settings = static_cast<NavMeshSettings*>(writer.Create(NavMeshSettings::GetClassIDStatic()));
            // The settings object is what ties scene 0 to the shared asset; loading the scene
            // reaches the rooms through it.
            settings->SetNavMeshData(data);
            writer.AddSceneObject(0, *settings);
            // Scene 1 gets one plain object and no navigation settings. PlayRooms loads it last to
            // see the rooms' layer go.
            writer.CreateGameObject(1, "Nothing");
            written = writer.Write();
        }
        // The built-in resources a built game carries beside its data.
        written = written && WriteBuiltinResources((std::filesystem::path(dataFolder).parent_path() / "Contents").string());
        // Taken down in the reverse order of the start above. A failed write is only remembered in
        // the flag, so this clean-up still runs.
        CleanupEngine();
        CleanupPersistentManager();
        return written;
    }

    // An agent of the test: its crowd record moves a transform of its own game object.
    class CrowdWalker : public NavMeshAgentClient
    {
    public:
        // Holds references to the crowd and the transform, so a walker must be deleted before
        // either of them goes.
        CrowdWalker(dtCrowd& crowd, dtCrowdHandle handle, Transform& transform) : m_Crowd(crowd), m_Handle(handle), m_Transform(transform) {}
        // This hook and the next have nothing to do here, because PlayRooms adds the crowd records
        // itself and unregisters the walkers by hand.
        void OnNavMeshAdded() override {}
        void RemoveFromCrowdSystem() override {}
        dtPolyRef GetInternalAnimationPolyRef() const override { return 0; }
        void SetInternalAnimationPolyRef(dtPolyRef) override {}
        // Copies the crowd's current position into the transform without a notification, and
        // reports the change through the returned mask and the transform pointer instead. The time
        // step is not needed, since the crowd has already moved the agent.
        int UpdateTransformGetMessageMask(float, Transform** transform) override
        {
            const dtCrowdAgent* agent = m_Crowd.getAgent(m_Handle);
            m_Transform.SetPositionWithoutNotification(Vector3f(agent->npos));
            *transform = &m_Transform;
            return kChangePosition;
        }
        int GetGameObjectInstanceID() const override { return m_Transform.GetGameObject().GetInstanceID(); }
        // Keeps the handle the manager gives out; PlayRooms needs it to unregister the walker.
        void SetManagerHandle(int handle) override { m_ManagerHandle = handle; }

        dtCrowd& m_Crowd;
        dtCrowdHandle m_Handle;
        Transform& m_Transform;
        int m_ManagerHandle = -1;
    };

    // What one run measured, for the test body to judge. The worst values start at 0 and only
    // grow, transformsFollow starts true and one mismatch clears it for good, and the other flags
    // stay false unless the run gets far enough to set them.
    struct RoomsRun
    {
        bool loaded = false;
        int arrived = 0;
        float worstOverlap = 0.0f;
        float worstDistance = 0.0f;
        float fastest = 0.0f;
        bool transformsFollow = true;
        bool unloadedWithScene = false;
    };

    // Checks in here are EXPECTs because gtest's ASSERT macros need a function that returns void.
    // Whatever later steps depend on is tested by hand and ends the run early.
    RoomsRun PlayRooms(const fs::path& root)
    {
        RoomsRun run;
        const std::string savedDirectory = File::GetCurrentDirectory();
        s_Clock = 0.0;
        SetIsBatchmode(true);
        EXPECT_TRUE(PlayerInitEngineNoGraphics((root / "Data").string(), (root / "Contents").string()));
        EXPECT_TRUE(PlayerInitEngineGraphics(true));
        SwitchToBatchmode();
        TimeManager& time = GetTimeManager();
        // The clock and the sleep function are replaced before the first scene loads, so the scene
        // never sees real time.
        time.SetTimeSource(&FixedClock);
        time.SetSleepFunction(&NoSleep);
        PlayerLoadFirstScene();
        PlayerInitState();

        NavMeshManager* manager = GetNavMeshManager();
        EXPECT_NE(manager, nullptr);
        // The null test comes first so that a missing manager gives a plain false. One layer is
        // expected, for the one data asset the scene names.
        run.loaded = manager != nullptr && manager->GetInternalNavMesh() != nullptr && manager->GetLayerCount() == 1;
        NavMeshSettings* settings = GetNavMeshSettingsPtr();
        EXPECT_NE(settings, nullptr);
        if (!run.loaded || settings == nullptr)
            return run;
        EXPECT_EQ(settings->GetSurfaceID("Rooms"), 1) << "loaded under the scene's name";

        dtCrowd& crowd = *manager->GetCrowdSystem();
        std::vector<CrowdWalker*> walkers;
        std::vector<Vector3f> targets;
        for (int i = 0; i < kAgents; ++i)
        {
            // Four columns and five rows, 1.5 apart. Agent 0 stands at (1.5, 1.0) and agent 19 at
            // (1.5 + 3 * 1.5, 1.0 + 4 * 1.5) = (6.0, 7.0), so all start inside room A and well
            // clear of each other's 0.5 diameter.
            const float x = 1.5f + float(i % 4) * 1.5f, z = 1.0f + float(i / 4) * 1.5f;
            dtCrowdAgentParams params = {};
            params.radius = kRadius;
            params.height = 2.0f;
            params.maxAcceleration = 8.0f;
            params.maxSpeed = 2.0f;
            params.includeFlags = 0xffffffff;
            params.priority = 50;
            // Braking matters for the result, as an agent counts as arrived only once its speed is
            // exactly 0.
            params.updateFlags = DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_AUTO_BRAKING | DT_CROWD_AUTO_REPATH;
            params.obstacleAvoidanceType = 4;
            const float position[3] = { x, 0, z };
            dtCrowdHandle handle = -1;
            EXPECT_TRUE(crowd.addAgent(handle, position, &params));
            // The same place in room B, 10 further along x, so the targets are as far apart as the
            // starts and all agents can stand still at once. The rows at z 1.0 and 7.0 face a wall
            // and have to bend towards the doorway.
            const float target[3] = { x + 10.0f, 0, z };
            EXPECT_TRUE(crowd.requestMoveTarget(handle, target));
            targets.push_back(Vector3f(target));
            Orlim::GameObject& object = CreateGameObject(("Walker " + std::to_string(i)).c_str(), "Transform", nullptr);
            CrowdWalker* walker = new CrowdWalker(crowd, handle, *object.QueryComponent<Transform>());
            // Registration links the manager to the walker; without it the frame loop would move
            // the crowd record but not the transform.
            manager->RegisterAgent(*walker, walker->m_ManagerHandle);
            walkers.push_back(walker);
        }

        // 24 simulated seconds. Crossing 10 units at the top speed of 2 takes at least 5, which
        // leaves the rest for queueing at the doorway and for braking.
        for (int frame = 0; frame < 1200; ++frame)
        {
            // The clock moves before the frame runs; otherwise the loop would see no time pass.
            s_Clock += kFrameStep;
            PlayerLoop(true);
            // Each of the 190 pairs is measured after every frame, so a brief overlap in the
            // doorway is caught as well as one at the end.
            for (int i = 0; i < kAgents; ++i)
                for (int j = i + 1; j < kAgents; ++j)
                {
                    const float* a = crowd.getAgent(walkers[size_t(i)]->m_Handle)->npos;
                    const float* b = crowd.getAgent(walkers[size_t(j)]->m_Handle)->npos;
                    const float d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[2] - b[2]) * (a[2] - b[2]));
                    // Centres 0.49 apart give 0.5 - 0.49 = 0.01, the most the test accepts. Pairs
                    // further apart than 0.5 give a negative number and leave the maximum alone.
                    run.worstOverlap = std::max(run.worstOverlap, 2.0f * kRadius - d);
                }
        }
        for (int i = 0; i < kAgents; ++i)
        {
            const dtCrowdAgent* agent = crowd.getAgent(walkers[size_t(i)]->m_Handle);
            const float dx = agent->npos[0] - targets[size_t(i)].x, dz = agent->npos[2] - targets[size_t(i)].z;
            const float distance = std::sqrt(dx * dx + dz * dz);
            const float speed = std::sqrt(agent->vel[0] * agent->vel[0] + agent->vel[2] * agent->vel[2]);
            run.worstDistance = std::max(run.worstDistance, distance);
            run.fastest = std::max(run.fastest, speed);
            run.arrived += distance < 0.1f && speed == 0.0f ? 1 : 0;
            const Vector3f moved = walkers[size_t(i)]->m_Transform.GetPosition();
            // Exact comparison is meant: the position is copied, not computed, so any difference
            // shows that the transform missed the crowd's last step.
            run.transformsFollow = run.transformsFollow && moved.x == agent->npos[0] && moved.z == agent->npos[2];
        }
        // The manager must let go of a walker before it is deleted, and all of them go before the
        // next scene loads.
        for (CrowdWalker* walker : walkers)
        {
            manager->UnregisterAgent(walker->m_ManagerHandle);
            delete walker;
        }

        // The next scene has no navigation data: its settings drop every layer.
        LoadSceneOperation* operation = LoadLevelAsync("", 1, false, true);
        // Loading needs frames to move on, so the loop runs up to ten and stops early once the
        // operation is done. A null operation skips it.
        for (int frame = 0; frame < 10 && operation != nullptr && !operation->IsDone(); ++frame)
        {
            s_Clock += kFrameStep;
            PlayerLoop(true);
        }
        if (operation != nullptr)
            operation->Release();
        // Finishes whatever ten frames did not, so the check after it looks at a settled state.
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        run.unloadedWithScene = manager->GetInternalNavMesh() == nullptr && manager->GetLayerCount() == 0;

        EXPECT_TRUE(PlayerCleanup(false));
        File::SetCurrentDirectory(savedDirectory);
        SetIsBatchmode(false);
        return run;
    }
}

TEST(NavigationScene, CrowdAgentsCrossTheDoorwayArriveAndStopWithoutOverlapping)
{
    ScratchFolder folder("Rooms");
    ASSERT_TRUE(WriteRoomsFolder((folder.Path() / "Data").string()));
    SetLogEntryHandler(&Quiet);
    const RoomsRun run = PlayRooms(folder.Path());
    // Taken out before the first ASSERT on the run, which would leave the test at once and keep
    // the handler installed for later ones.
    SetLogEntryHandler(nullptr);
    ASSERT_TRUE(run.loaded) << "the scene's settings loaded its data";
    EXPECT_EQ(run.arrived, kAgents) << "worst distance " << run.worstDistance << ", fastest " << run.fastest;
    EXPECT_LE(run.worstOverlap, 0.01f);
    EXPECT_TRUE(run.transformsFollow) << "the write-back jobs moved every walker's transform";
    EXPECT_TRUE(run.unloadedWithScene);
}

namespace
{
    // The 4.0 is the edge of the quad tile the test writes, and the 0.5 in third place is the
    // agent radius by which a carved box grows.
    const NavMeshParams kQuadParams{ 4.0f, 2.0f, 0.5f, 0.5f, 0.25f };

    // One written tile of 2 × 2 quads over x and z 0..4, and a carving box standing in its middle.
    bool WriteCarvedFolder(const std::string& dataFolder, const std::vector<uint8_t>& block)
    {
        // The same start, write and shut-down order as WriteRoomsFolder, with one scene.
        InitPathNamePersistentManager();
        InitializeEngineNoGraphics();
        bool written = false;
        {
            DataFolderWriter writer(dataFolder);
            writer.AddScene("Assets/Carved.scene");
            NavMeshData* data = static_cast<NavMeshData*>(writer.Create(NavMeshData::GetClassIDStatic()));
            data->SetName("Quads");
            data->SetNavMeshParams(kQuadParams);
            NavMeshTileData tile;
            tile.m_MeshData.assign(block.begin(), block.end());
            data->GetNavMeshTiles().push_back(tile);
            writer.AddSharedAsset(0, *data);
            NavMeshSettings* settings = static_cast<NavMeshSettings*>(writer.Create(NavMeshSettings::GetClassIDStatic()));
            settings->SetNavMeshData(data);
            writer.AddSceneObject(0, *settings);
            Orlim::GameObject& box = writer.CreateGameObject(0, "Crate");
            // With its size of 1 the box covers 1.5 to 2.5 in x and z and 0 to 1 in height. Its
            // centre (2, 2) is the corner all four quads share, so the cut touches each of them.
            box.QueryComponent<Transform>()->SetPosition(Vector3f(2, 0.5f, 2));
            NavMeshObstacle& obstacle = *static_cast<NavMeshObstacle*>(writer.AddComponent(0, box, NavMeshObstacle::GetClassIDStatic()));
            obstacle.SetShape(NavMeshObstacle::kObstacleShapeBox);
            obstacle.SetSize(Vector3f(1, 1, 1));
            obstacle.SetCarving(true);
            // Carving must not wait for the box to count as standing still, as the run expects the
            // cut by the second frame.
            obstacle.SetCarveOnlyStationary(false);
            written = writer.Write();
        }
        // The built-in resources a built game carries beside its data.
        written = written && WriteBuiltinResources((std::filesystem::path(dataFolder).parent_path() / "Contents").string());
        CleanupEngine();
        CleanupPersistentManager();
        return written;
    }

    // What the carving run saw, step by step. polygonsInside stays at -1 when no tile was there to
    // count, so a run that never got that far cannot pass for the expected 0.
    struct CarvedRun
    {
        bool loaded = false;
        bool waitedAFrame = false;
        bool carved = false;
        bool owned = false;
        int polygonsInside = -1;
        bool flagsFromAreas = true;
        bool pathGoesRound = false;
        bool restored = false;
    };

    CarvedRun PlayCarved(const fs::path& root, const std::vector<uint8_t>& written)
    {
        CarvedRun run;
        const std::string savedDirectory = File::GetCurrentDirectory();
        s_Clock = 0.0;
        SetIsBatchmode(true);
        EXPECT_TRUE(PlayerInitEngineNoGraphics((root / "Data").string(), (root / "Contents").string()));
        EXPECT_TRUE(PlayerInitEngineGraphics(true));
        SwitchToBatchmode();
        TimeManager& time = GetTimeManager();
        time.SetTimeSource(&FixedClock);
        time.SetSleepFunction(&NoSleep);
        PlayerLoadFirstScene();
        PlayerInitState();
        NavMeshManager* manager = GetNavMeshManager();
        run.loaded = manager != nullptr && manager->GetInternalNavMesh() != nullptr && manager->GetObstacleCount() == 1;
        if (run.loaded)
        {
            dtNavMesh& mesh = *manager->GetInternalNavMesh();
            // The address of the manager's own copy of the tile. Comparing the mesh's data pointer
            // with it tells whether the mesh is using the written tile or a carved one, so it is
            // taken before the first frame.
            const unsigned char* source = manager->GetSourceTileDataAt(1, 0, 0)->data();
            // The frame's post-script hook starts the batch; the next frame's update applies it.
            s_Clock += kFrameStep;
            PlayerLoop(true);
            run.waitedAFrame = mesh.getTileAt(1, 0, 0)->data == source;
            s_Clock += kFrameStep;
            PlayerLoop(true);
            const dtMeshTile* tile = mesh.getTileAt(1, 0, 0);
            // A carved tile is a new block, and it comes without a bounding-volume tree, unlike a
            // check on the pointer alone this also shows the tile was rebuilt.
            run.carved = tile != nullptr && tile->data != source && tile->header->bvNodeCount == 0;
            // This Detour flag makes the mesh free the block when the tile goes. The carved block
            // needs it, since nobody else holds it; the source block stays with the manager.
            run.owned = tile != nullptr && (tile->flags & DT_TILE_FREE_DATA) != 0;
            if (tile != nullptr)
            {
                run.polygonsInside = 0;
                // The box 1.5 .. 2.5 grown by the agent radius 0.5.
                for (int p = 0; p < tile->header->polyCount; ++p)
                {
                    // The centre is the mean of the polygon's corners. Vertices are stored as
                    // three floats each, so corner v has its x at v * 3 and its z at v * 3 + 2.
                    const dtPoly& poly = tile->polys[p];
                    float cx = 0.0f, cz = 0.0f;
                    for (int k = 0; k < poly.vertCount; ++k)
                    {
                        cx += tile->verts[poly.verts[k] * 3] / poly.vertCount;
                        cz += tile->verts[poly.verts[k] * 3 + 2] / poly.vertCount;
                    }
                    // The grown box runs from 1.5 - 0.5 = 1 to 2.5 + 0.5 = 3. The comparison is
                    // strict, so a centre exactly on 1 or 3 counts as outside.
                    run.polygonsInside += cx > 1.0f && cx < 3.0f && cz > 1.0f && cz < 3.0f ? 1 : 0;
                    // Each polygon is to carry the single bit of its area: area 0 gives flags 1,
                    // area 3 gives 8.
                    run.flagsFromAreas = run.flagsFromAreas && poly.flags == (1u << poly.area);
                }
                NavMeshPath path;
                dtQueryFilter filter;
                Vector3f corners[16];
                // Both ends lie on z 2, so the straight way leads through the box. A detour has to
                // turn at the hole's edge, z 1 or z 3, which is 1.0 off the line; 0.99 leaves room
                // for rounding. Without a path the flag stays false.
                if (manager->CalculatePolygonPath(path, Vector3f(0.5f, 0, 2), Vector3f(3.5f, 0, 2), filter) > 0)
                {
                    const int count = manager->CalculatePathCorners(corners, 16, path);
                    for (int i = 0; i < count; ++i)
                        run.pathGoesRound = run.pathGoesRound || std::fabs(corners[i].z - 2.0f) >= 0.99f;
                }
            }
            std::vector<Object*> obstacles;
            // The obstacle came from the scene file, so it is looked up by type. Its whole game
            // object is destroyed, which is how it leaves the scene.
            Object::FindObjectsOfType(NavMeshObstacle::GetClassIDStatic(), &obstacles);
            if (obstacles.size() == 1)
                DestroyObjectHighLevel(&static_cast<NavMeshObstacle*>(obstacles[0])->GetGameObject(), false);
            // Two frames again, as for the cut: one starts the batch and the next applies it.
            for (int frame = 0; frame < 2; ++frame)
            {
                s_Clock += kFrameStep;
                PlayerLoop(true);
            }
            const dtMeshTile* back = mesh.getTileAt(1, 0, 0);
            // The mesh must be back on the manager's block itself, not on an equal copy. Comparing
            // the sizes first keeps memcmp within the tile, and the bytes show that carving never
            // changed the source.
            run.restored = back != nullptr && back->data == source && back->dataSize == int(written.size()) &&
                           std::memcmp(back->data, written.data(), written.size()) == 0;
        }
        EXPECT_TRUE(PlayerCleanup(false));
        File::SetCurrentDirectory(savedDirectory);
        SetIsBatchmode(false);
        return run;
    }
}

TEST(NavigationScene, ACarvingBoxCutsItsTileAFrameLaterAndLeavingRestoresItByteForByte)
{
    ScratchFolder folder("Carved");
    // One block serves as the data written to the folder and as the reference the restored tile is
    // compared with.
    const std::vector<uint8_t> block = WriteNavMeshTile(MakeQuadGridTile(0, 0, 4.0f, 2));
    ASSERT_TRUE(WriteCarvedFolder((folder.Path() / "Data").string(), block));
    SetLogEntryHandler(&Quiet);
    const CarvedRun run = PlayCarved(folder.Path(), block);
    SetLogEntryHandler(nullptr);
    ASSERT_TRUE(run.loaded) << "the scene's data and its obstacle";
    EXPECT_TRUE(run.waitedAFrame);
    EXPECT_TRUE(run.carved);
    EXPECT_TRUE(run.owned) << "the mesh owns the carved block";
    EXPECT_EQ(run.polygonsInside, 0);
    EXPECT_TRUE(run.flagsFromAreas);
    EXPECT_TRUE(run.pathGoesRound);
    EXPECT_TRUE(run.restored);
}
