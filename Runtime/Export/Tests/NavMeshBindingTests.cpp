// The navigation path and static navigation calls as scripts make them.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

namespace
{
std::string Case(const char* name)
{
    MonoObject* result = InvokeScriptCase("NavMeshBindingCases", name, nullptr, 0);
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}
}

TEST(NavMeshPathBindings, ANewPathIsInvalidAndHasNoCorners)
{
    // Status 2, no corners through either call, and clearing keeps it so.
    EXPECT_EQ(Case("NewPath"), "2 0 0");
    EXPECT_EQ(Case("ClearedPath"), "2 0");
}

TEST(NavMeshPathBindings, CornersIntoNoArrayRaise)
{
    EXPECT_EQ(Case("NonAllocIntoNothing").rfind("NullReferenceException", 0), 0u);
}

class NavMeshStaticBindings : public ::testing::Test
{
protected:
    void SetUp() override { InitializeNavMeshManager(); }
    void TearDown() override { CleanupNavMeshManager(); }
};

TEST_F(NavMeshStaticBindings, CrowdSettingsNeverGoBelowZero)
{
    EXPECT_EQ(Case("Iterations"), "0 0 100");
    EXPECT_EQ(Case("PredictionTimes"), "0 0 2.5");
}

TEST_F(NavMeshStaticBindings, QueriesWithoutALoadedMeshFindNothing)
{
    EXPECT_EQ(Case("QueriesWithoutAMesh"), "False True False False");
    EXPECT_EQ(Case("PathIntoNothing").rfind("NullReferenceException", 0), 0u);
}

TEST_F(NavMeshStaticBindings, ObstaclesTakeSizesAsTwiceTheirExtents)
{
    EXPECT_EQ(Case("ObstacleShape"), "4 2 6 2 2 Box True 0.25");
    EXPECT_EQ(Case("DestroyedObstacle").rfind("NullReferenceException", 0), 0u);
}

TEST_F(NavMeshStaticBindings, LinksKeepTheirEndsAndAreaAndRefuseWhenGone)
{
    EXPECT_EQ(Case("LinkEnds"), "True True True 3 3 True NullReferenceException:");
}

TEST_F(NavMeshStaticBindings, AgentSettingsAndCallsThatNeedTheCrowd)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh.", 1);
    ExpectLogged provoked2(LogType_Error, "\"GetRemainingDistance\" can only be called on an active agent that has been placed on a NavMesh.", 1);
    ExpectLogged provoked3(LogType_Error, "\"GetAreaCost\" can only be called on an active agent that has been placed on a NavMesh.", 1);
    // Mask through both names; position off leaves rotation; clamps; no crowd: false and 0.
    EXPECT_EQ(Case("AgentSettingsOffTheMesh"), "5 False False True 0 99 GoodQualityObstacleAvoidance False Infinity 0");
    for (const char* call : { "SetDestination", "GetRemainingDistance", "GetAreaCost" })
        EXPECT_NE(log.Find(std::string("\"") + call + "\" can only be called on an active agent that has been placed on a NavMesh."), nullptr) << call;
    EXPECT_EQ(log.Find("Area index out of bounds"), nullptr) << "the crowd check comes first";
}

TEST_F(NavMeshStaticBindings, AgentPathArgumentsAreCheckedBeforeTheReceiver)
{
    // A null receiver never gets as far as the engine; a destroyed one does, and its
    // missing path is what it hears of first.
    EXPECT_EQ(Case("AgentPathArgumentsComeFirst"),
              "NullReferenceException NullReferenceException | NullReferenceException:(null) | NullReferenceException:(null) | "
              "NullReferenceException: | NullReferenceException:GetRef | NullReferenceException:GetRef");
}

TEST_F(NavMeshStaticBindings, LinkDataFindsItsLinkComponentOnly)
{
    // No ID, the link, a transform, an ID nothing has.
    EXPECT_EQ(Case("LinkDataFindsOnlyLinks"), "True True True True");
}

// A playing world with one 4 × 4 tile of 2 × 2 quads loaded.
class NavMeshAgentBindings : public NavMeshStaticBindings
{
protected:
    void SetUp() override
    {
        NavMeshStaticBindings::SetUp();
        m_WasPlaying = IsWorldPlaying();
        SetIsWorldPlaying(true);
        m_Data = static_cast<NavMeshData*>(Object::Produce(NavMeshData::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Data->SetNavMeshParams(NavMeshParams{ 4.0f, 2.0f, 0.5f, 0.5f, 0.25f });
        const std::vector<uint8_t> block = WriteNavMeshTile(MakeQuadGridTile(0, 0, 4.0f, 2));
        NavMeshTileData tile;
        tile.m_MeshData.assign(block.begin(), block.end());
        m_Data->GetNavMeshTiles().push_back(tile);
        ASSERT_GT(GetNavMeshManager()->LoadData(*m_Data), 0);
    }
    void TearDown() override
    {
        GetNavMeshManager()->PurgeData(*m_Data);
        DestroySingleObject(m_Data);
        SetIsWorldPlaying(m_WasPlaying);
        NavMeshStaticBindings::TearDown();
    }

    NavMeshData* m_Data = nullptr;
    bool m_WasPlaying = false;
};

TEST_F(NavMeshAgentBindings, AgentsOnTheMeshCalculateSetAndCopyPaths)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Area index out of bounds", 1);
    // Placed; a complete path of corners; set and copied back; a NaN target finds nothing;
    // costs through both names and index 32 refused; no links; the nearest edge 1 away.
    EXPECT_EQ(Case("AgentOnTheMesh"), "True True PathComplete 2 True True 2 False 2.5 2.5 0 False False False True True 1 False");
    EXPECT_NE(log.Find("Area index out of bounds"), nullptr);
}
