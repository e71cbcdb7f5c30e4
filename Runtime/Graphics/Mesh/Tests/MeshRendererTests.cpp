/*
 * Checks how a mesh reaches its renderer, directly or through a mesh filter on the same game
 * object, and what the renderer then reports and draws. Each test builds a mesh of evenly spaced
 * triangles, so that the expected bounds follow from the sub-mesh numbers. Drawing is checked
 * through the calls the test device has recorded, which is why its log is cleared just before a
 * render.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestFixture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

using Orlim::GameObject;

namespace
{
    class MeshRendererTest : public MeshSceneTest
    {
    protected:
        // Sub-mesh i is a triangle inside the unit box centred at (4 i, 0, 0).
        Mesh& SpreadSubMeshes(int count)
        {
            Mesh& mesh = NewMesh();
            std::vector<Vector3f> positions;
            for (int i = 0; i < count; ++i)
            {
                // The first two corners are opposite corners of the box, so each sub-mesh fills
                // its box exactly. Three sub-meshes have centres at x = 0, 4 and 8 and together
                // reach from -1 to 9.
                positions.push_back(Vector3f(4.0f * i - 1, -1, -1));
                positions.push_back(Vector3f(4.0f * i + 1, 1, 1));
                positions.push_back(Vector3f(4.0f * i - 1, 1, -1));
            }
            mesh.SetVertices(positions.data(), positions.size());
            mesh.SetSubMeshCount(count, false);
            for (int i = 0; i < count; ++i)
            {
                const uint16_t indices[3] = { uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2) };
                mesh.SetIndices(indices, 3, i, kPrimitiveTriangles);
            }
            // The tests compare the renderer's bounds, so the mesh's own bounds have to match the
            // new vertices before it is handed out.
            mesh.RecalculateBounds();
            return mesh;
        }
    };

    // Compares within 0.00001 an axis and prints the number of the axis that differs.
    void ExpectBox(const AABB& box, const Vector3f& center, const Vector3f& extent)
    {
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(box.GetCenter()[k], center[k], 1e-5f) << k;
            EXPECT_NEAR(box.GetExtent()[k], extent[k], 1e-5f) << k;
        }
    }
}

TEST_F(MeshRendererTest, TheFilterHandsItsMeshToARendererAddedLater)
{
    Mesh& mesh = SpreadSubMeshes(1);
    GameObject& gameObject = NewGameObject();
    MeshFilter& filter = Add<MeshFilter>(gameObject);
    filter.SetSharedMesh(&mesh);
    // The filter already has its mesh when the renderer arrives, and nothing here gives the
    // renderer a mesh: it has to come from the filter.
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
    EXPECT_EQ(renderer.GetCachedMesh(), &mesh);
    EXPECT_EQ(renderer.GetRendererType(), kRendererMesh);
    ExpectBox(renderer.GetWorldAABB(), Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_EQ(renderer.GetMeshIDSmall(), mesh.GetMeshIDSmall());
    EXPECT_EQ(renderer.GetStaticBatchIndex(), 0) << "not statically batched";

    // The mesh tells the renderer of its changes directly.
    const Vector3f moved[3] = { Vector3f(9, 0, 0), Vector3f(11, 2, 2), Vector3f(9, 2, 0) };
    // The new corners span 9 to 11 in x and 0 to 2 in y and z, hence the centre (10, 1, 1). The
    // renderer itself is not called between the change and the check.
    mesh.SetVertices(moved, 3);
    mesh.RecalculateBounds();
    ExpectBox(renderer.GetWorldAABB(), Vector3f(10, 1, 1), Vector3f(1, 1, 1));
}

TEST_F(MeshRendererTest, ANewMeshDropsTheStaticBatchMappingAndTheSameMeshKeepsIt)
{
    Mesh& first = SpreadSubMeshes(3);
    Mesh& second = SpreadSubMeshes(3);
    MeshRenderer& renderer = Add<MeshRenderer>(NewGameObject());
    renderer.SetSharedMesh(&first);
    renderer.SetMaterialCount(2);
    // Material 0 draws sub-mesh 2 and material 1 draws sub-mesh 0. Their boxes reach from -1 to 9
    // in x, which gives centre 4 and extent 5.
    renderer.SetSubsetIndex(0, 2);
    renderer.SetSubsetIndex(1, 0);
    ExpectBox(renderer.GetWorldAABB(), Vector3f(4, 0, 0), Vector3f(5, 1, 1));
    // With subset indices set, the batch index is the instance ID of the mesh; without them it is
    // 0.
    EXPECT_EQ(renderer.GetStaticBatchIndex(), first.GetInstanceID());

    renderer.SetSharedMesh(&first);
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<uint32_t>{2, 0}));
    // The second mesh has the same layout as the first, but the mapping belongs to one mesh and
    // goes with it.
    renderer.SetSharedMesh(&second);
    EXPECT_TRUE(renderer.GetSubsetIndices().empty());
    EXPECT_EQ(renderer.GetStaticBatchIndex(), 0);
}

TEST_F(MeshRendererTest, WithoutAMeshNothingIsDrawnAndBoundsAreZero)
{
    MeshRenderer& renderer = Add<MeshRenderer>(NewGameObject());
    ExpectBox(renderer.GetWorldAABB(), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    EXPECT_EQ(renderer.GetMeshIDSmall(), 0u);
    EXPECT_EQ(renderer.GetStaticBatchIndex(), 0);
    // Clears what the set-up recorded, so that a draw call in the log can only come from this
    // render.
    m_Device->ClearLog();
    renderer.Render(0, ChannelAssigns());
    EXPECT_TRUE(DeviceCalls({"DrawBuffers"}).empty());
}

TEST_F(MeshRendererTest, RenderAppliesThePropertyBlockAndDrawsTheSubMesh)
{
    Mesh& mesh = SpreadSubMeshes(2);
    MeshRenderer& renderer = Add<MeshRenderer>(NewGameObject());
    renderer.SetSharedMesh(&mesh);
    MaterialPropertyBlock block;
    block.AddPropertyFloat(Techne::FastPropertyName("_Wind"), 2.0f);
    renderer.SetPropertyBlock(block);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    m_Device->ClearLog();
    renderer.Render(1, channels);
    EXPECT_EQ(DeviceCalls({"SetMaterialProperties"}).size(), 1u);
    EXPECT_EQ(DeviceCalls({"DrawBuffers("}).size(), 1u);
    // A property block does not stop batching; the explicit switch does.
    EXPECT_TRUE(renderer.AllowsBatching());
    renderer.SetBatchingDisabled(true);
    EXPECT_FALSE(renderer.AllowsBatching());
}

TEST_F(MeshRendererTest, ADestroyedMeshLeavesTheRendererDrawingNothing)
{
    Mesh& mesh = SpreadSubMeshes(1);
    MeshRenderer& renderer = Add<MeshRenderer>(NewGameObject());
    renderer.SetSharedMesh(&mesh);
    ASSERT_EQ(renderer.GetCachedMesh(), &mesh);
    // Taken out of the fixture's list before it is destroyed, or the list would keep a pointer to
    // a mesh that is gone.
    m_Meshes.erase(std::find(m_Meshes.begin(), m_Meshes.end(), &mesh));
    DestroySingleObject(&mesh);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
}

TEST_F(MeshRendererTest, TheInstantiatedMeshIsMadeOnceAndHandedOver)
{
    Mesh& mesh = SpreadSubMeshes(1);
    GameObject& gameObject = NewGameObject();
    MeshFilter& filter = Add<MeshFilter>(gameObject);
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
    filter.SetSharedMesh(&mesh);
    // As the player asks for it: while the world plays.
    SetIsWorldPlaying(true);
    Mesh* instance = filter.GetInstantiatedMesh();
    // Switched back before the assertion, because a failed ASSERT leaves the test at once and the
    // world would go on playing for the tests after it.
    SetIsWorldPlaying(false);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, &mesh);
    EXPECT_EQ(renderer.GetCachedMesh(), instance);
    // A second request gives the same instance, even though the world no longer plays.
    EXPECT_EQ(filter.GetInstantiatedMesh(), instance);
    // The filter made this mesh, so the test adds it to the fixture's list itself.
    m_Meshes.push_back(instance);

    renderer.SetAdditionalVertexStreams(&mesh);
    EXPECT_EQ(renderer.GetAdditionalVertexStreams(), &mesh);
}
