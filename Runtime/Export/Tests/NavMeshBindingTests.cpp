// The navigation path and static navigation calls as scripts make them.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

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
