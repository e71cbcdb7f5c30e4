// The GI scene manager's per-frame diff as its clients see it, over the lights of a test
// scene: only what changed is handed on, and only to clients that asked for it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GI/GISceneManager.h"
#include "Runtime/GI/LightConversion.h"
#include "Runtime/Testing/LightTestScene.h"

namespace
{
    class RecordingClient : public GISceneManagerClient
    {
    public:
        RecordingClient(int order, int flags, bool active = true) : m_Order(order), m_Flags(flags), m_Active(active) {}
        int GetClientProcessingOrder() const override { return m_Order; }
        int GetCallbackFlags() override { return m_Flags; }
        bool IsDone() const override { return true; }
        void ClearIsDone() override {}
        bool GetActive() const override { return m_Active; }
        int GetLightsTypeFilter() const override
        {
            ++m_FilterRequests;
            return 7;
        }
        void SceneLoadedRuntime(const std::string& path) override { m_Events.push_back("loaded " + path); }
        void PreUpdate() override { m_Events.push_back("pre"); }
        void PostUpdate() override { m_Events.push_back("post"); }
        void UpdateLights(JobArray<LightData, LightData>& jobs, int count) override
        {
            m_Events.push_back("lights +" + std::to_string(jobs.addJobs.size()) + " -" + std::to_string(jobs.removeJobs.size()) + " of " +
                               std::to_string(count));
            GISceneManagerClient::UpdateLights(jobs, count);
        }
        void UpdateEnvironmentLighting(const Hash128& hash) override
        {
            m_Events.push_back("environment");
            GISceneManagerClient::UpdateEnvironmentLighting(hash);
        }
        Hash128 ComputeHashForEnvironmentLighting() const override { return m_Environment; }

        int m_Order, m_Flags;
        bool m_Active;
        mutable int m_FilterRequests = 0;
        Hash128 m_Environment;
        std::vector<std::string> m_Events;
    };

    const int kAll = GISceneManagerClient::kPreUpdate | GISceneManagerClient::kUpdateLights | GISceneManagerClient::kUpdateEnvironment |
                     GISceneManagerClient::kPostUpdate;
    typedef std::vector<std::string> Events;
}

TEST(GISceneManager, AClientSeesANewLightOnceAndThenNothing)
{
    GISceneManager manager;
    RecordingClient client(0, kAll);
    manager.AttachRuntime(&client);
    LightTestScene scene;
    scene.AddLight(kLightPoint, Vector3f(0, 0, 0));
    client.m_Environment.hashData.u64[0] = 5;

    manager.Update();
    EXPECT_EQ(client.m_Events, (Events{"pre", "lights +1 -0 of 1", "environment", "post"}));
    client.m_Events.clear();
    manager.Update();
    EXPECT_EQ(client.m_Events, (Events{"pre", "post"}));

    // A changed light is one removal and one addition.
    client.m_Events.clear();
    scene.Clear();
    Light& moved = scene.AddLight(kLightPoint, Vector3f(0, 3, 0));
    (void)moved;
    manager.Update();
    EXPECT_EQ(client.m_Events, (Events{"pre", "lights +1 -1 of 1", "post"}));
    manager.DetachRuntime(&client);
}

TEST(GISceneManager, IdenticalLightsCountOnce)
{
    GISceneManager manager;
    RecordingClient client(0, GISceneManagerClient::kUpdateLights);
    manager.AttachRuntime(&client);
    LightTestScene scene;
    scene.AddLight(kLightPoint, Vector3f(1, 0, 0));
    scene.AddLight(kLightPoint, Vector3f(1, 0, 0));
    manager.Update();
    EXPECT_EQ(client.m_Events, (Events{"lights +1 -0 of 1"}));
    EXPECT_EQ(client.GetLights().size(), 1u);
    manager.DetachRuntime(&client);
}

TEST(GISceneManager, InactiveClientsHearSceneLoadsButNoFrames)
{
    GISceneManager manager;
    RecordingClient active(2, kAll), inactive(1, kAll, false), deaf(3, GISceneManagerClient::kPreUpdate);
    manager.AttachRuntime(&active);
    manager.AttachRuntime(&deaf);
    manager.AttachRuntime(&inactive);
    ASSERT_EQ(manager.GetClients()[0], &inactive);
    ASSERT_EQ(manager.GetClients()[2], &deaf);
    manager.SceneLoadedRuntime("mainData");
    manager.Update();
    EXPECT_EQ(inactive.m_Events, (Events{"loaded mainData"}));
    EXPECT_EQ(deaf.m_Events, (Events{"loaded mainData", "pre"}));
    EXPECT_EQ(deaf.m_FilterRequests, 0) << "a client without the light bit is never asked for a filter";
    EXPECT_EQ(active.m_Events.front(), "loaded mainData");
    EXPECT_TRUE(manager.IsDone());

    manager.Clear();
    EXPECT_EQ(active.GetLights().size(), 0u);
    EXPECT_EQ(active.GetEnvironmentHash(), Hash128());
}

TEST(GISceneManager, DetachingRemovesOnlyTheFirstEntry)
{
    GISceneManager manager;
    RecordingClient client(0, 0), other(0, 0);
    manager.AttachRuntime(&client);
    manager.AttachRuntime(&client);
    manager.DetachRuntime(&client);
    ASSERT_EQ(manager.GetClients().size(), 1u);
    manager.DetachRuntime(&other);
    EXPECT_EQ(manager.GetClients().size(), 1u);
    manager.DetachRuntime(&client);
    EXPECT_TRUE(manager.GetClients().empty());
    // With nobody attached, a frame and a scene load do nothing at all.
    manager.Update();
    manager.SceneLoadedRuntime("level0");
}

TEST(GISceneManager, TheModuleHooksTheFrameAndTheSceneLoader)
{
    ASSERT_EQ(gGISceneManager, nullptr);
    GISceneManager::InitializeClass();
    ASSERT_TRUE(GISceneManager::IsAvailable());
    EXPECT_EQ(GetIGISceneManager(), GISceneManager::Get());
    ASSERT_NE(gPlayerLoopCallbacks.GISceneManagerUpdate, nullptr);
    RecordingClient client(0, GISceneManagerClient::kPreUpdate);
    GISceneManager::Get()->AttachRuntime(&client);
    gPlayerLoopCallbacks.GISceneManagerUpdate();
    GetIGISceneManager()->SceneLoadedRuntime("level3");
    EXPECT_EQ(client.m_Events, (Events{"pre", "loaded level3"}));
    GISceneManager::CleanupClass();
    EXPECT_EQ(GetIGISceneManager(), nullptr);
    gPlayerLoopCallbacks.GISceneManagerUpdate();
    gPlayerLoopCallbacks.GISceneManagerUpdate = nullptr;
}

TEST(GISceneManager, ASceneKeepsItsDataInTheGIFolderBesideIt)
{
    struct Case { const char* scene; const char* folder; };
    const Case kCases[] = {{"a/b/Forest.ext", "a/b/GI/Forest"}, {"/data/Levels/level0", "/data/Levels/GI/level0"},
                           {"archive:/X/Scenes/Level.scene", "archive:/X/Scenes/GI/Level"}};
    for (const Case& c : kCases)
        EXPECT_EQ(GetSceneGIDataFolder(c.scene), c.folder) << c.scene;
}
