// One-frame draw requests: their clamped set-up, their bounds, and what happens when the
// asset they draw or the request itself goes first.
#include <gtest/gtest.h>
#include "Runtime/Camera/AddIntermediateRenderer.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Produces an object with instance ID 0 and resets it before handing it out. The caller owns
    // the result: nothing in the fixture destroys it, so each test that makes an asset ends its
    // life with DestroySingleObject.
    template<class T> T* NewAsset()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        return object;
    }

    // Two sub-meshes over a box from (-1, -2, -3) to (1, 2, 3).
    Mesh* NewTwoPartMesh()
    {
        Mesh* mesh = NewAsset<Mesh>();
        const Vector3f positions[4] = {Vector3f(-1, -2, -3), Vector3f(1, -2, -3), Vector3f(1, 2, 3), Vector3f(-1, 2, 3)};
        mesh->SetVertices(positions, 4);
        // The second SetIndices call below writes to sub-mesh 1, so the mesh is given both
        // sub-meshes before any indices arrive.
        mesh->SetSubMeshCount(2, false);
        const uint16_t first[3] = {0, 1, 2};
        const uint16_t second[3] = {0, 2, 3};
        mesh->SetIndices(first, 3, 0, kPrimitiveTriangles);
        mesh->SetIndices(second, 3, 1, kPrimitiveTriangles);
        return mesh;
    }

    class IntermediateRendererTest : public ::testing::Test
    {
    protected:
        // The requests live in the renderer scene, which outlasts a single test. A failed ASSERT
        // returns before the test's own Clear, and the requests left behind would then shift the
        // counts and indices the next test reads.
        void TearDown() override { Orlim::GetRendererScene().ClearIntermediateRenderers(); }
        // The Add functions take no list argument; their requests turn up in this one, in the
        // order they were added, which is why tests can read boxes and nodes by index.
        IntermediateRenderers& Shared() { return Orlim::GetRendererScene().GetIntermediateRenderers(); }
    };
}

TEST_F(IntermediateRendererTest, SubMeshAndLayerOutsideTheirRangesBecomeZero)
{
    Mesh* mesh = NewTwoPartMesh();
    struct Case { int subMesh; int layer; int expectedSubMesh; int expectedLayer; };
    // The mesh has two sub-meshes, so 1 is the last valid index and 2 the first outside. Layers
    // are bits of a 32-bit mask, so 31 is the last valid one. Out-of-range values fall back to 0
    // rather than to the nearest valid one: 2 does not become 1.
    const Case kCases[] = {{1, 31, 1, 31}, {2, 32, 0, 0}, {-1, -1, 0, 0}, {0, 5, 0, 5}};
    for (const Case& c : kCases)
    {
        IntermediateRenderer* request = AddMeshIntermediateRenderer(Matrix4x4f::identity, mesh, PPtr<Material>(), c.layer, 0, false, c.subMesh, nullptr);
        // The argument 7 has no bearing on the answer, which is the sub-mesh fixed when the
        // request was made.
        EXPECT_EQ(request->GetSubsetIndex(7), c.expectedSubMesh) << c.subMesh;
        EXPECT_EQ(request->GetLayer(), c.expectedLayer) << c.layer;
        EXPECT_EQ(request->GetLayerMask(), 1u << c.expectedLayer) << c.layer;
        EXPECT_TRUE(request->IsVisibleInScene());
        EXPECT_FALSE(request->IsTransformInfoDirty());
    }
    // The loop never clears, so one request per table row is still pending here.
    EXPECT_EQ(Shared().GetRendererCount(), 4u);
    // Clearing first lets the requests leave the mesh's user list while the mesh still exists.
    Shared().Clear(0);
    DestroySingleObject(mesh);
}

TEST_F(IntermediateRendererTest, TheWorldBoxIsTheMeshBoxMovedByTheMatrixAndZeroWithoutAMesh)
{
    Mesh* mesh = NewTwoPartMesh();
    Matrix4x4f matrix;
    // A pure translation moves the centre and leaves the extent alone: the mesh box centre (0, 0,
    // 0) goes to (10, 0, 0), and the half sizes stay (1, 2, 3).
    matrix.SetTranslate(Vector3f(10, 0, 0));
    AddMeshIntermediateRenderer(matrix, mesh, PPtr<Material>(), 0, 0, false, 0, nullptr);
    AddMeshIntermediateRenderer(matrix, nullptr, PPtr<Material>(), 0, 0, false, 0, nullptr);
    // Entry 0 is the request with the mesh and entry 1 the one without, following the order of the
    // two calls above.
    const AABB* boxes = Shared().GetBoundingBoxes();
    EXPECT_EQ(boxes[0].GetCenter(), Vector3f(10, 0, 0));
    EXPECT_EQ(boxes[0].GetExtent(), Vector3f(1, 2, 3));
    EXPECT_EQ(boxes[1].GetCenter(), Vector3f(10, 0, 0)) << "at the matrix origin";
    EXPECT_EQ(boxes[1].GetExtent(), Vector3f(0, 0, 0));
    const SceneNode* nodes = Shared().GetSceneNodes();
    EXPECT_EQ(nodes[1].umbraObjectIndex, -1);
    Shared().Clear(0);
    DestroySingleObject(mesh);
}

TEST_F(IntermediateRendererTest, ADestroyedMeshVoidsItsPendingDrawsWhichTheNextClearFrees)
{
    Mesh* mesh = NewTwoPartMesh();
    MeshIntermediateRenderer* first =
        static_cast<MeshIntermediateRenderer*>(AddMeshIntermediateRenderer(Matrix4x4f::identity, mesh, PPtr<Material>(), 0, 0, false, 0, nullptr));
    // Uses the other sub-mesh and the variant with a sort priority, so that both ways of adding a
    // mesh request are shown to register with the mesh.
    IntermediateRenderer* sorted = AddMeshIntermediateRendererWithDistanceSortOrder(Matrix4x4f::identity, mesh, 7, PPtr<Material>(), 0, 0, false, 1, nullptr);
    EXPECT_EQ(sorted->GetDistanceSortPriority(), 7);
    EXPECT_EQ(mesh->GetIntermediateUsers().GetUserCount(), 2u);
    EXPECT_TRUE(first->AllowsBatching());

    // Unlike the other tests, this one lets the mesh go while its requests are still pending. Each
    // request has to be told, or its mesh pointer would be left dangling.
    mesh->MainThreadCleanup();
    DestroySingleObject(mesh);
    // Both request pointers may still be read here because the shared list keeps the requests
    // until Clear runs.
    EXPECT_EQ(first->GetMesh(), nullptr);
    EXPECT_EQ(sorted->GetMesh(), nullptr);
    EXPECT_FALSE(first->AllowsBatching());
    EXPECT_FALSE(first->IsInAssetUserList());
    ChannelAssigns channels;
    first->Render(0, channels); // draws nothing and touches no freed mesh
    EXPECT_EQ(Shared().GetRendererCount(), 2u) << "the requests stay until the clear";
    // This frees the two requests, so first and sorted must not be used after it.
    Shared().Clear(0);
    EXPECT_EQ(Shared().GetRendererCount(), 0u);
}

TEST_F(IntermediateRendererTest, AClearedRequestLeavesItsMeshsListSoALaterDeletionDoesNotReachIt)
{
    Mesh* mesh = NewTwoPartMesh();
    for (int i = 0; i < 3; ++i)
        AddMeshIntermediateRenderer(Matrix4x4f::identity, mesh, PPtr<Material>(), 0, 0, false, 0, nullptr);
    // Truncating from index 1 frees the last two; the first stays in the list.
    Shared().Clear(1);
    // Three requests registered and two were freed, which leaves one. A freed request that stayed
    // in the list would be written to when the mesh is deleted.
    EXPECT_EQ(mesh->GetIntermediateUsers().GetUserCount(), 1u);
    Shared().Clear(0);
    EXPECT_TRUE(mesh->GetIntermediateUsers().IsEmpty());
    // The user list is empty by now, so the deletion has no request left to notify.
    mesh->MainThreadCleanup();
    DestroySingleObject(mesh);
}

TEST_F(IntermediateRendererTest, ABoundsChangeKeepsTheSpriteAndADeletedSpriteVoidsItsDraw)
{
    Sprite* sprite = NewAsset<Sprite>();
    // Layer 40 lies beyond 31 and is expected to come back as 0, as for mesh requests. The blue
    // byte 51 becomes 51 / 255 = 0.2 as a float.
    IntermediateRenderer* request =
        AddSpriteIntermediateRenderer(Matrix4x4f::identity, sprite, PPtr<Material>(), 40, ColorRGBA32(255, 0, 51, 255), nullptr);
    SpriteIntermediateRenderer* drawn = static_cast<SpriteIntermediateRenderer*>(request);
    EXPECT_EQ(drawn->GetSprite(), sprite);
    EXPECT_FLOAT_EQ(drawn->GetColor().b, 0.2f);
    EXPECT_EQ(request->GetLayer(), 0);
    EXPECT_EQ(request->GetShadowCastingMode(), 0);
    EXPECT_NE(request->GetCustomProperties(), nullptr) << "the sprite's texture block";
    EXPECT_EQ(sprite->GetIntermediateUsers().GetUserCount(), 1u);
    // Sends the notice by hand through the sprite's list, the same route a deletion takes.
    // Treating each notice as a deletion would drop a sprite that is still alive.
    sprite->GetIntermediateUsers().Notify(kImNotifyBoundsChanged);
    EXPECT_EQ(drawn->GetSprite(), sprite) << "a bounds change keeps the sprite";
    // The cast makes a notice value other than the bounds change, to show that unrecognised
    // notices leave the request as it was.
    sprite->GetIntermediateUsers().Notify(IntermediateNotify(5));
    EXPECT_EQ(drawn->GetSprite(), sprite) << "other notices do nothing";
    sprite->MainThreadCleanup();
    DestroySingleObject(sprite);
    EXPECT_EQ(drawn->GetSprite(), nullptr);
    ChannelAssigns channels;
    // Rendering after the sprite is gone must cope with the null sprite, since the request itself
    // stays pending until the Clear below.
    request->Render(0, channels);
    Shared().Clear(0);
}

TEST_F(IntermediateRendererTest, ARequestTakesACopyOfItsPropertyBlock)
{
    MaterialPropertyBlock block(kMemRenderer);
    block.ReplacePropertyFloat(Techne::FastPropertyName("_Fade"), 0.25f);
    // The mesh may be null because only the property block matters here. It also means there is no
    // asset to destroy at the end.
    IntermediateRenderer* request = AddMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, PPtr<Material>(), 0, 0, false, 0, nullptr);
    EXPECT_EQ(request->GetCustomProperties(), nullptr);
    request->SetPropertyBlock(block);
    // Emptying the source after handing it over separates a copy from a reference: if the request
    // merely pointed at the block, the lookup of _Fade below would find nothing.
    block.Clear();
    ASSERT_NE(request->GetCustomProperties(), nullptr);
    const float* fade = request->GetCustomProperties()->FindFloat(Techne::FastPropertyName("_Fade"));
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(*fade, 0.25f);
    EXPECT_NE(request->GetCustomProperties()->GetHash(), MaterialPropertyBlock::s_ZeroHash);
    Shared().Clear(0);
}

TEST_F(IntermediateRendererTest, ALightmapIndexBeyondTheIndicesIsStoredAsNoneWithAnError)
{
    // Announces the provoked error by the start of its text. The full message is compared inside
    // the loop.
    ExpectLogged provoked1(LogType_Error, "Lightmap index must be less than");
    Mesh* mesh = NewTwoPartMesh();
    IntermediateRenderer* request = AddMeshIntermediateRenderer(Matrix4x4f::identity, mesh, PPtr<Material>(), 0, 0, false, 0, nullptr);
    struct Case { int index; int stored; bool logs; };
    // -1 is the regular value for no lightmap and logs nothing, while -2 is out of range and does
    // log. The large rows show that the check must come before any narrowing: cut to sixteen bits,
    // 65536 would turn into the valid index 0 and 70000 into 4464.
    const Case kCases[] = {{-1, -1, false}, {0, 0, false}, {65534, 65534, false}, {65536, -1, true}, {70000, -1, true}, {-2, -1, true}};
    for (const Case& c : kCases)
    {
        // Puts a known valid index in place first, so that a stored -1 must come from the call
        // under test and not from the previous row. It runs before the capture starts, so nothing
        // it logs could be counted.
        request->SetLightmapIndexIntNoDirty(7, kStaticLightmap);
        // A fresh capture for each row keeps the expected entry count at zero or one.
        TestLogCapture log;
        request->SetLightmapIndexIntNoDirty(c.index, kStaticLightmap);
        EXPECT_EQ(request->GetLightmapIndexInt(kStaticLightmap), c.stored) << c.index;
        ASSERT_EQ(log.Entries().size(), c.logs ? 1u : 0u) << c.index;
        if (c.logs)
        {
            EXPECT_EQ(log.Entries()[0].message, "Lightmap index must be less than 65535") << c.index;
            EXPECT_NE(log.Entries()[0].mode & 1, 0) << "an error";
        }
    }
    Shared().Clear(0);
    DestroySingleObject(mesh);
}
