// The mesh, mesh filter and combine instance calls as scripts make them.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

namespace
{
std::string MeshCase(const char* name)
{
    MonoObject* result = InvokeScriptCase("MeshBindingCases", name, nullptr, 0);
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}
}

TEST(MeshBindings, ChannelsRoundTripAndAnEmptyArrayRemovesOne)
{
    EXPECT_EQ(MeshCase("Channels"), "3 1 3 1 0.25 0 0 3 Triangles");
}

TEST(MeshBindings, RefusedTrianglesDeleteNoSubMesh)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", 1);
    ExpectLogged provoked2(LogType_Error, "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, Vertex", 1);
    EXPECT_EQ(MeshCase("RefusedTrianglesKeepTheSubMeshes"), "2 2 3 1 2");
    EXPECT_NE(log.Find("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."), nullptr);
    EXPECT_NE(log.Find("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 3"), nullptr);
}

TEST(MeshBindings, TopologyAndArgumentChecksComeBeforeTheReceiver)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Failed getting topology. Submesh index is out of bounds.", 2);
    ExpectLogged provoked2(LogType_Error, "subMeshCount can't be set to negative value", 1);
    EXPECT_EQ(MeshCase("TopologyAndSubMeshCountChecks"), "0 0 quiet ArgumentException NullReferenceException");
    EXPECT_NE(log.Find("Failed getting topology. Submesh index is out of bounds."), nullptr);
    EXPECT_NE(log.Find("subMeshCount can't be set to negative value"), nullptr);
}

TEST(MeshBindings, AnUnreadableMeshGivesEmptyArraysWithTheMessage)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Not allowed to access vertices on mesh 'Locked'", 1);
    ExpectLogged provoked2(LogType_Error, "Not allowed to access colors on mesh 'Locked'", 1);
    EXPECT_EQ(MeshCase("UnreadableMeshesGiveEmptyArrays"), "False 0 0 3");
    EXPECT_NE(log.Find("Not allowed to access vertices on mesh 'Locked'"), nullptr);
    EXPECT_NE(log.Find("Not allowed to access colors on mesh 'Locked'"), nullptr);
}

TEST(MeshBindings, CombiningIntoAnInputChangesNothing)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Cannot combine into a mesh that is also in the CombineInstances input:", 1);
    EXPECT_EQ(MeshCase("CombineRefusesTheTargetAmongItsInputs"), "3 True 6 1");
    EXPECT_NE(log.Find("Cannot combine into a mesh that is also in the CombineInstances input: "), nullptr);
}

TEST(MeshBindings, TheFilterInstantiatesItsMeshOnFirstUse)
{
    EXPECT_EQ(MeshCase("FilterMeshes"), "True True Shared Instance True 3");
}

TEST(MeshBindings, BoneWeightsAndBindPosesAreCopiedAsTheyAre)
{
    EXPECT_EQ(MeshCase("BoneWeightsAndBindPoses"), "3 1 2 0 -1");
}
