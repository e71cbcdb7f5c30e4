/*
 * Runs DrawUtil's mesh and procedural draws on the fixture's device and judges them by the calls
 * that device logged. Errors are read from a captured log, and the frame counts from the device's
 * own statistics. The tests share m_Device and the global gGraphicsCaps, so they clear the call
 * log after the setup and just before the draw under test. The expected text of a call is built
 * the way the device writes it, so a change to the log format has to reach the helpers here too.
 */
#include <gtest/gtest.h>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestFixture.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // Three sub-meshes told apart by their index ranges.
    Mesh& ThreeSubMeshes(Mesh& mesh)
    {
        // The sub-meshes have 3, 6 and 3 indices of two bytes, packed one after another, so they
        // start at bytes 0, 6 and 18. No two ranges read the same in the log.
        const Vector3f positions[4] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0) };
        mesh.SetVertices(positions, 4);
        mesh.SetSubMeshCount(3, false);
        const uint16_t first[3] = {0, 1, 2};
        const uint16_t both[6] = {0, 1, 2, 0, 2, 3};
        const uint16_t last[3] = {0, 2, 3};
        mesh.SetIndices(first, 3, 0, kPrimitiveTriangles);
        mesh.SetIndices(both, 6, 1, kPrimitiveTriangles);
        mesh.SetIndices(last, 3, 2, kPrimitiveTriangles);
        return mesh;
    }

    // Writes a range in the form the device log is searched for, so the order of the fields and
    // the commas matter. Seven numbers of up to ten digits, six commas, two braces and the
    // terminator need 79 bytes, which fit in the 96.
    std::string RangeText(const DrawBuffersRange& r)
    {
        char text[96];
        snprintf(text, sizeof(text), "{%u,%u,%u,%u,%u,%u,%u}", r.topology, r.firstIndexByte, r.indexCount, r.baseVertex, r.firstVertex,
                 r.vertexCount, r.reserved);
        return text;
    }

    // Binds the position alone, the one attribute these meshes are given.
    ChannelAssigns PositionChannels()
    {
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        return channels;
    }
}

TEST_F(MeshTest, DrawMeshRawClampsTheSubMeshToTheLastOne)
{
    Mesh& mesh = ThreeSubMeshes(NewMesh());
    const std::string lastRange = RangeText(mesh.GetSubMeshDrawBuffersRange(2, false));
    const ChannelAssigns channels = PositionChannels();
    // Negative numbers land on the last sub-mesh as well, not on the first. Here -1 does not mean
    // all sub-meshes, as it does for DrawMesh below.
    for (int subMesh : {7, -1, -5, 2})
    {
        m_Device->ClearLog();
        DrawUtil::DrawMeshRaw(channels, mesh, subMesh, 0);
        const std::vector<std::string> draws = DeviceCalls({"DrawBuffers("});
        ASSERT_EQ(draws.size(), 1u) << subMesh;
        EXPECT_NE(draws[0].find(lastRange), std::string::npos) << subMesh << ": " << draws[0];
    }
}

TEST_F(MeshTest, DrawMeshOfAllSubMeshesRestoresTheDeviceMatrices)
{
    Mesh& mesh = ThreeSubMeshes(NewMesh());
    // Each matrix moves along a different axis, so a matrix restored into the wrong slot shows in
    // its position.
    Matrix4x4f view, world, object;
    view.SetTranslate(Vector3f(0, 0, -5));
    world.SetTranslate(Vector3f(3, 0, 0));
    object.SetTranslate(Vector3f(0, 9, 0));
    m_Device->SetViewMatrix(view);
    m_Device->SetWorldMatrix(world);
    m_Device->ClearLog();
    DrawUtil::DrawMesh(PositionChannels(), mesh, object, -1);
    EXPECT_EQ(DeviceCalls({"DrawBuffers("}).size(), 3u);
    EXPECT_EQ(m_Device->GetViewMatrix().GetPosition(), view.GetPosition());
    EXPECT_EQ(m_Device->GetWorldMatrix().GetPosition(), world.GetPosition());

    m_Device->ClearLog();
    // The overload with a position and a rotation, given a sub-mesh number, issues one draw
    // instead of three.
    DrawUtil::DrawMesh(PositionChannels(), mesh, Vector3f(1, 2, 3), Quaternionf::identity(), 1);
    EXPECT_EQ(DeviceCalls({"DrawBuffers("}).size(), 1u);
}

TEST_F(MeshTest, InstancedProceduralDrawNeedsInstancing)
{
    ExpectLogged provoked1(LogType_Error, "Can't do instanced Graphics.DrawProcedural");
    struct Case { bool instancing; int instances; size_t draws; int errors; };
    // A single instance draws even without instancing. Two instances without it draw nothing and
    // log one error; with it they take one device call, not two.
    const Case kCases[] = { {false, 1, 1, 0}, {false, 2, 0, 1}, {true, 2, 1, 0} };
    for (const Case& c : kCases)
    {
        gGraphicsCaps.hasInstancing = c.instancing;
        TestLogCapture log;
        m_Device->ClearLog();
        DrawUtil::DrawProcedural(kPrimitiveTriangles, 3, c.instances);
        EXPECT_EQ(DeviceCalls({"DrawNullGeometry"}).size(), c.draws) << c.instances;
        EXPECT_EQ(log.Messages().size(), static_cast<size_t>(c.errors));
        if (c.errors != 0)
        {
            EXPECT_EQ(log.Messages()[0], "Can't do instanced Graphics.DrawProcedural");
        }
    }
}

TEST_F(MeshTest, IndirectProceduralDrawNeedsInstancingComputeAndABuffer)
{
    ExpectLogged provoked1(LogType_Error, "Can't do indirect Graphics.DrawProcedural");
    ExpectLogged provoked2(LogType_Error, "Graphics.DrawProcedural with invalid buffer");
    struct Case { bool instancing; bool compute; int64_t buffer; const char* error; };
    // The first row meets every condition and each later row takes one away. Missing instancing
    // and missing compute give the same message, while a buffer ID of 0 has its own.
    const Case kCases[] = {
        {true, true, 7, nullptr},
        {true, false, 7, "Can't do indirect Graphics.DrawProcedural"},
        {false, true, 7, "Can't do indirect Graphics.DrawProcedural"},
        {true, true, 0, "Graphics.DrawProcedural with invalid buffer"},
    };
    for (const Case& c : kCases)
    {
        gGraphicsCaps.hasInstancing = c.instancing;
        gGraphicsCaps.hasComputeShaders = c.compute;
        TestLogCapture log;
        m_Device->ClearLog();
        DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, ComputeBufferID(c.buffer), 16);
        EXPECT_EQ(DeviceCalls({"DrawNullGeometryIndirect"}).size(), c.error == nullptr ? 1u : 0u) << c.buffer;
        EXPECT_EQ(log.Messages(), c.error == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    }
}

TEST_F(MeshTest, ProceduralDrawsCountInTheFrameStatisticsOnlyWhileGathering)
{
    gGraphicsCaps.hasInstancing = true;
    gGraphicsCaps.hasComputeShaders = true;
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    // Gathering has to be off and the counters at zero first, or the check for 0 calls would see
    // earlier draws.
    stats.EndRenderFrameStats();
    stats.ResetFrame();
    DrawUtil::DrawProcedural(kPrimitiveTriangles, 3, 4);
    EXPECT_EQ(stats.GetDrawStats().calls, 0);

    stats.BeginFrameStats();
    DrawUtil::DrawProcedural(kPrimitiveTriangles, 3, 4);
    DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, ComputeBufferID(7), 0);
    const GfxDeviceStats::DrawStats& draw = stats.GetDrawStats();
    EXPECT_EQ(draw.calls, 2);
    EXPECT_EQ(draw.batches, 2);
    // 13 is 3 vertices times 4 instances, plus 1. The indirect draw takes its counts from a
    // buffer, so its real size is not among its arguments.
    EXPECT_EQ(draw.tris, 13);
    EXPECT_EQ(draw.trisSent, 13);
    EXPECT_EQ(draw.verts, 13);
    stats.EndRenderFrameStats();
    stats.ResetFrame();
}

TEST_F(MeshTest, DrawMeshDrawsInTheViewOfTheCameraBeingRendered)
{
    ASSERT_NE(GetRenderManagerPtr(), nullptr);
    Mesh& mesh = ThreeSubMeshes(NewMesh());
    Camera* camera = static_cast<Camera*>(Object::Produce(Camera::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ASSERT_NE(camera, nullptr);
    Matrix4x4f cameraView, view;
    cameraView.SetTranslate(Vector3f(0, -7, 0));
    view.SetTranslate(Vector3f(0, 0, -5));
    // The camera's view and the device's view differ, so the log tells which of them was set.
    camera->SetWorldToCameraMatrix(cameraView);
    GetRenderManager().SetCurrentCamera(camera);
    m_Device->SetViewMatrix(view);
    m_Device->ClearLog();
    DrawUtil::DrawMesh(PositionChannels(), mesh, Matrix4x4f::identity, 0);
    const std::vector<std::string> calls = DeviceCalls({"SetViewMatrix"});
    // The manager lets go of the camera before it is destroyed, so it is not left pointing at a
    // dead object.
    GetRenderManager().SetCurrentCamera(nullptr);
    DestroySingleObject(camera);

    // The camera's view while drawing, the device's own afterwards.
    m_Device->ClearLog();
    // Making the two expected calls by hand lets the device write the expected text itself.
    // Comparing the whole lists also catches an extra or a missing SetViewMatrix call.
    m_Device->SetViewMatrix(cameraView);
    m_Device->SetViewMatrix(view);
    EXPECT_EQ(calls, DeviceCalls({"SetViewMatrix"}));
    EXPECT_EQ(m_Device->GetViewMatrix().GetPosition(), view.GetPosition());
}
