// Billboard assets, their batching into shared materials, the camera values the batcher
// hands the shader, and the batched submission that writes every instance's cutout into
// one dynamic batch of the device.

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <atomic>
#include <thread>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Billboard/BillboardAsset.h"
#include "Runtime/Graphics/Billboard/BillboardBatchManager.h"
#include "Runtime/Graphics/Billboard/BillboardRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/OrlimPropertySheet.h"
#include "Runtime/Testing/CapturingDynamicVBO.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Testing/TestGameObjects.h"

namespace
{
    // Starts the object model once before the first test and cleans its classes up after the last.
    // The framework takes ownership of the environment, so nothing here deletes it; keeping the
    // pointer in a global makes the registration run during static initialisation.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { StartObjectModel(); }
        void TearDown() override { Object::CleanupAllClasses(); }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    // Runs the creation steps in the order the object model expects: produce, reset to defaults,
    // then awake as if created from code. The caller owns the result and has to destroy it, which
    // the fixture does for what is in its lists.
    template<class T> T* NewObject()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        object->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return object;
    }

    void ExpectVector(const Vector3f& got, const Vector3f& expected)
    {
        EXPECT_NEAR(got.x, expected.x, 1e-4f);
        EXPECT_NEAR(got.y, expected.y, 1e-4f);
        EXPECT_NEAR(got.z, expected.z, 1e-4f);
    }

    // Counts log entries that contain the text, not occurrences: an entry with the text twice
    // still counts once.
    int CountLogged(const TestLogCapture& log, const std::string& text)
    {
        int count = 0;
        for (const TestLogCapture::Entry& entry : log.Entries())
            count += entry.message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    // Assets, materials and a capturing device, all gone with the test.
    class BillboardTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The caps are global, so they are saved and replaced by defaults here and put back in
            // TearDown; a test can then change them without touching the next one. The device is
            // installed before the material is created.
            m_SavedCaps = gGraphicsCaps;
            gGraphicsCaps = GraphicsCaps();
            m_Device = new CapturingDevice();
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
            m_Material = NewObject<Orlim::Material>();
        }
        void TearDown() override
        {
            // Registrations are released first, so that the count below sees what the manager
            // keeps without users. A test that unregisters an asset itself has to take it out of
            // m_Registered, or it would be unregistered twice.
            for (BillboardAsset* asset : m_Registered)
                GetBillboardBatchManager().Unregister(asset);
            EXPECT_EQ(GetBillboardBatchManager().GetBatchCount(), 0u) << "every batch left with its last asset";
            // The assets go before the material they reference, and the vertex formats are
            // released while the device is still installed. Only then is the device detached and
            // deleted.
            for (BillboardAsset* asset : m_Assets)
                DestroySingleObject(asset);
            DestroySingleObject(m_Material);
            GetMeshVertexFormatManager().ReleaseAll();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            delete m_Device;
            gGraphicsCaps = m_SavedCaps;
        }

        // A quad cutout of 4 vertices and 6 indices with the given images.
        BillboardAsset& NewAsset(int images, const char* name = "Tree")
        {
            BillboardAsset* asset = NewObject<BillboardAsset>();
            asset->SetName(name);
            Billboard& data = asset->GetWritableData();
            data.width = 2.0f;
            data.height = 3.0f;
            data.bottom = -0.5f;
            // Each image gets its own first coordinate, 0.0, 0.1, 0.2 and so on, so that a test
            // can tell which image a value came from. The rotated array stays empty, which reads
            // as no image being rotated.
            for (int i = 0; i < images; ++i)
                data.imageTexCoords.push_back(Vector4f(0.1f * float(i), 0.0f, 0.25f, 0.5f));
            const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
            data.vertices.assign(corners, corners + 4);
            // Two triangles that share the diagonal from corner 0 to corner 2.
            const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
            data.indices.assign(triangles, triangles + 6);
            // All assets of a test share this one material, so the limits on assets and images
            // alone decide how they are batched.
            data.material = m_Material;
            m_Assets.push_back(asset);
            return *asset;
        }

        // Remembers the asset so that TearDown can give the registration back.
        void Register(BillboardAsset& asset)
        {
            GetBillboardBatchManager().Register(&asset);
            m_Registered.push_back(&asset);
        }

        // Null has two meanings here: the manager does not know the asset, or it knows it but
        // found no batch for it.
        BillboardBatchManager::BillboardBatch* BatchOf(BillboardAsset& asset)
        {
            BillboardBatchManager::BillboardAssetData* entry = nullptr;
            return GetBillboardBatchManager().FindData(&asset, entry) ? entry->batch : nullptr;
        }

        GraphicsCaps m_SavedCaps;
        CapturingDevice* m_Device = nullptr;
        Orlim::Material* m_Material = nullptr;
        std::vector<BillboardAsset*> m_Assets;
        std::vector<BillboardAsset*> m_Registered;
    };
}

TEST_F(BillboardTest, ANewAssetIsEmptyAndAStoredOneReadsBackWithItsPaddedLayout)
{
    BillboardAsset* fresh = NewObject<BillboardAsset>();
    m_Assets.push_back(fresh);
    const Billboard& empty = fresh->GetData();
    EXPECT_EQ(empty.width, 0.0f);
    EXPECT_EQ(empty.bottom, 0.0f);
    EXPECT_EQ(empty.height, 0.0f);
    EXPECT_EQ(empty.GetImageCount(), 0);
    EXPECT_TRUE(empty.vertices.empty());
    EXPECT_TRUE(empty.indices.empty());
    EXPECT_EQ(empty.material.GetInstanceID(), 0);

    BillboardAsset& asset = NewAsset(1);
    Billboard& data = asset.GetWritableData();
    // One flag and three indices give arrays of 1 and 6 bytes, neither a multiple of four, so the
    // padding after both shows up in the stored size.
    data.rotated.push_back(1);
    data.vertices.resize_uninitialized(3);
    data.indices.resize_uninitialized(3);
    // The indices are written again because the polygon now has three vertices, and index 3 of the
    // quad would reach past them.
    data.indices[0] = 0, data.indices[1] = 1, data.indices[2] = 2;
    const Bytes stored = WriteObjectStream<false>(asset);
    // Name (4 + 4 bytes), three floats, 4 + 16, 4 + 1 + 3 padding, 4 + 24, 4 + 6 + 2 padding, the 12-byte pointer.
    EXPECT_EQ(stored.size(), 8u + 12u + 20u + 8u + 28u + 12u + 12u);
    // The count sits at byte 40: 8 bytes of name, 12 of floats and 20 for the image array with its
    // one entry. The flag itself follows at byte 44.
    uint32_t rotatedCount;
    std::memcpy(&rotatedCount, stored.data() + 8 + 12 + 20, 4);
    EXPECT_EQ(rotatedCount, 1u);
    EXPECT_EQ(stored[8 + 12 + 20 + 4], 1);

    // Reads into a second, fresh object, so that the values checked below can only come from the
    // stream.
    BillboardAsset* read = NewObject<BillboardAsset>();
    m_Assets.push_back(read);
    ReadObjectStream<false>(*read, stored);
    const Billboard& back = read->GetData();
    EXPECT_EQ(back.width, 2.0f);
    EXPECT_EQ(back.bottom, -0.5f);
    EXPECT_EQ(back.height, 3.0f);
    ASSERT_EQ(back.GetImageCount(), 1);
    EXPECT_EQ(back.imageTexCoords[0].w, 0.5f);
    EXPECT_TRUE(back.IsImageRotated(0));
    EXPECT_EQ(back.vertices.size(), 3u);
    EXPECT_EQ(back.indices.size(), 3u);
    EXPECT_EQ(back.material.GetInstanceID(), m_Material->GetInstanceID());
}

TEST_F(BillboardTest, APolygonWhoseIndicesReachPastItsVerticesIsDroppedOnLoad)
{
    ExpectLogged provoked1(LogType_Error, "Billboard asset 'Oak' has indices past its 4 vertices; its geometry is dropped.");
    TestLogCapture log;
    struct Case { uint16_t lastIndex; bool kept; };
    // With 4 vertices the highest valid index is 3. The table tests that edge, the first value
    // past it and the largest 16-bit value.
    const Case kCases[] = {{3, true}, {4, false}, {65535, false}};
    for (const Case& c : kCases)
    {
        BillboardAsset& asset = NewAsset(1, "Oak");
        asset.GetWritableData().indices[5] = c.lastIndex;
        // The check runs on awake, so the asset is awoken again after its data was spoiled.
        // Vertices and indices are dropped together: 4 and 6 remain, or 0 and 0.
        asset.AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(asset.GetData().indices.size(), c.kept ? 6u : 0u) << c.lastIndex;
        EXPECT_EQ(asset.GetData().vertices.size(), c.kept ? 4u : 0u) << c.lastIndex;
    }
    // Two of the three cases are refused, and each logs once.
    EXPECT_EQ(CountLogged(log, "Billboard asset 'Oak' has indices past its 4 vertices; its geometry is dropped."), 2);
}

TEST_F(BillboardTest, AssetsOfOneMaterialShareBatchesOfFourAndOfThirtyTwoImages)
{
    ExpectLogged provoked1(LogType_Error, "Tree 'Crowded' have too many billboard images (max 32).");
    struct Case { std::vector<int> images; size_t batches; };
    // Five assets of one image need 4 + 1. Two of 20 images would make 40 and must be split, while
    // 16 + 16 fills a batch to exactly 32 and a single asset may use all 32.
    const Case kCases[] = {{{1, 1, 1, 1, 1}, 2}, {{20, 20}, 2}, {{16, 16}, 1}, {{32}, 1}};
    for (const Case& c : kCases)
    {
        for (int images : c.images)
            Register(NewAsset(images));
        EXPECT_EQ(GetBillboardBatchManager().GetBatchCount(), c.batches) << c.images.size() << " assets of " << c.images[0];
        // Each case has to start without batches, or the next count would include the old ones.
        // Clearing the list afterwards keeps TearDown from unregistering the same assets again.
        for (BillboardAsset* asset : m_Registered)
            GetBillboardBatchManager().Unregister(asset);
        m_Registered.clear();
    }
    TestLogCapture log;
    // One image over the limit, so not even an empty batch can take it. The asset is still
    // registered and is released in TearDown like the others.
    BillboardAsset& crowded = NewAsset(33, "Crowded");
    Register(crowded);
    EXPECT_EQ(CountLogged(log, "Tree 'Crowded' have too many billboard images (max 32)."), 1);
    EXPECT_EQ(BatchOf(crowded), nullptr);
    EXPECT_EQ(GetBillboardBatchManager().GetMaterial(&crowded), nullptr) << "its users draw nothing";
}

TEST_F(BillboardTest, AFreedSlotIsTakenByTheNextAssetAndItsMeshCarriesTheSlot)
{
    BillboardAsset& a = NewAsset(1);
    BillboardAsset& b = NewAsset(1);
    BillboardAsset& c = NewAsset(1);
    Register(a);
    Register(b);
    Register(c);
    // Leaves a hole at slot 1 between the other two assets, which the next asset has to fill.
    GetBillboardBatchManager().Unregister(&b);
    m_Registered.erase(m_Registered.begin() + 1);
    BillboardAsset& d = NewAsset(1);
    Register(d);
    ASSERT_EQ(BatchOf(d), BatchOf(a));
    // Looking for the null entry finds a free slot if there is one. The result -1 shows that the
    // hole was filled.
    EXPECT_EQ(BatchOf(d)->SlotOf(nullptr), -1);
    Mesh* mesh = GetBillboardBatchManager().GetMesh(&d);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    ColorRGBA32 colors[4];
    mesh->ExtractColorArray(colors);
    // The mesh carries its slot in the alpha of the vertex colour, so a mesh built for another
    // slot would show here.
    EXPECT_EQ(int(colors[0].a), 1) << "slot 1";
    EXPECT_EQ(mesh->GetTotalIndexCount(), 6u);
}

TEST_F(BillboardTest, TheBatchMaterialDescribesEverySlotAndAShortRotatedArrayReadsAsNotRotated)
{
    BillboardAsset& first = NewAsset(2);
    first.GetWritableData().rotated.push_back(1);  // the second image has no flag
    BillboardAsset& second = NewAsset(1);
    Register(first);
    Register(second);
    // The images are numbered across the batch in slot order: the first asset takes 0 and 1, the
    // second starts at 2.
    Orlim::Material* material = GetBillboardBatchManager().GetMaterial(&first);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material, GetBillboardBatchManager().GetMaterial(&second));
    EXPECT_STREQ(material->GetName(), "BillboardBatchManager Material");
    const OrlimPropertySheet::ColorMap& colors = material->GetSavedProperties().m_Colors;
    const ColorRGBAf image0 = colors.at(Techne::FastPropertyName("_ImageTexCoords0"));
    const ColorRGBAf image1 = colors.at(Techne::FastPropertyName("_ImageTexCoords1"));
    const ColorRGBAf image2 = colors.at(Techne::FastPropertyName("_ImageTexCoords2"));
    // The sign carries the rotated flag: the stored 0.25 and 0.5 come out as -0.25 and -0.5, so no
    // extra property is needed.
    EXPECT_EQ(image0.b, -0.25f) << "rotated: third and fourth negated";
    EXPECT_EQ(image0.a, -0.5f);
    // The flag array has one entry for two images. The missing entry has to read as not rotated
    // instead of being read past its end.
    EXPECT_EQ(image1.b, 0.25f) << "no flag: not rotated";
    EXPECT_EQ(image2.r, 0.0f) << "the second asset's first image";
    const ColorRGBAf info1 = colors.at(Techne::FastPropertyName("_TreeInfo1"));
    EXPECT_EQ(info1.r, 1.0f);
    EXPECT_EQ(info1.b, 2.0f) << "its first image follows the two of slot 0";
    const ColorRGBAf size0 = colors.at(Techne::FastPropertyName("_TreeSize0"));
    // The size holds width, height and bottom in that order, as NewAsset set them.
    EXPECT_EQ(size0.r, 2.0f);
    EXPECT_EQ(size0.g, 3.0f);
    EXPECT_EQ(size0.b, -0.5f);
}

TEST(BillboardCameraProperties, TheTangentIsTheCamerasSideInTheGroundPlane)
{
    struct Case { Vector3f axisZ; Vector3f axisX; Vector3f tangent; Vector3f normal; float angle; };
    const float pi = 3.14159265f;
    // For a level view the tangent is (-z, 0, x) of the camera's z axis; the z axis (1, 0, 0)
    // gives (0, 0, 1). The angle is that of the normal in the ground plane, wrapped to a full
    // circle: a normal of (0, 0, -1) gives -pi/2 and so 3 pi/2. Looking straight up or down leaves
    // no direction in the plane, so the x axis is used, unscaled, as the length 0.5 shows.
    const Case kCases[] = {
        {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1), pi / 2},
        {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 0, 1), Vector3f(1, 0, 0), 0.0f},
        {Vector3f(0, 0, -1), Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1), 3 * pi / 2},
        {Vector3f(0, 1, 0), Vector3f(0.5f, 0, 0), Vector3f(0.5f, 0, 0), Vector3f(0, 0, -1), 3 * pi / 2},  // straight up: x axis as it is
        {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1), 3 * pi / 2},
    };
    for (const Case& c : kCases)
    {
        Matrix4x4f cameraToWorld = Matrix4x4f::identity;
        // The matrix is stored by columns: elements 0 to 2 are the camera's x axis and 8 to 10 its
        // z axis.
        cameraToWorld.m_Data[0] = c.axisX.x, cameraToWorld.m_Data[1] = c.axisX.y, cameraToWorld.m_Data[2] = c.axisX.z;
        cameraToWorld.m_Data[8] = c.axisZ.x, cameraToWorld.m_Data[9] = c.axisZ.y, cameraToWorld.m_Data[10] = c.axisZ.z;
        MaterialPropertyBlock block;
        BillboardBatchManager::FillCameraProperties(block, cameraToWorld);
        const Vector4f* tangent = block.FindVector(Techne::FastPropertyName("_BillboardTangent"));
        const Vector4f* normal = block.FindVector(Techne::FastPropertyName("_BillboardNormal"));
        const float* angle = block.FindFloat(Techne::FastPropertyName("_CameraXZAngle"));
        // Stops the test if a property was not written, since the lines below dereference all
        // three.
        ASSERT_TRUE(tangent != nullptr && normal != nullptr && angle != nullptr);
        EXPECT_NEAR(tangent->x, c.tangent.x, 1e-6f) << c.axisZ.x << c.axisZ.y << c.axisZ.z;
        EXPECT_NEAR(tangent->z, c.tangent.z, 1e-6f);
        EXPECT_NEAR(normal->x, c.normal.x, 1e-6f);
        EXPECT_NEAR(normal->z, c.normal.z, 1e-6f);
        EXPECT_NEAR(*angle, c.angle, 1e-5f);
    }
}

TEST_F(BillboardTest, ThreeInstancesMakeOneDrawWithRebasedIndicesAndTheirOwnValues)
{
    BillboardAsset& asset = NewAsset(1);
    Register(asset);
    Orlim::Material* material = GetBillboardBatchManager().GetMaterial(&asset);
    ChannelAssigns channels;
    BillboardBatchManager& manager = GetBillboardBatchManager();
    // The calls have to come in this order: begin with the material of a batch, add instances,
    // then submit once.
    ASSERT_TRUE(manager.BeginBatch(material, channels));
    manager.AddBatchInstance(asset.GetInstanceID(), Vector3f(1, 0, 0), 1.0f, 1.0f, 0.0f, 0.0f);
    manager.AddBatchInstance(asset.GetInstanceID(), Vector3f(2, 0, 0), 2.0f, 3.0f, 0.5f, 0.0f);
    manager.AddBatchInstance(asset.GetInstanceID(), Vector3f(3, 0, 0), 0.0f, 1.0f, 0.0f, 0.0f);  // no width: ignored
    manager.AddBatchInstance(asset.GetInstanceID(), Vector3f(4, 0, 0), 1.0f, 1.0f, 0.0f, 0.0f);
    manager.EndBatchAndSubmit();
    CapturingVBO& vbo = m_Device->VBO();
    EXPECT_EQ(vbo.m_Draws, 1);
    EXPECT_EQ(vbo.m_Stride, uint32_t(kBillboardVertexStride));
    // Four instances were added but one has no width, so 3 x 4 vertices are written.
    ASSERT_EQ(vbo.m_Vertices.size(), 12u * kBillboardVertexStride);
    // Each instance repeats the quad's indices raised by 4 times its place among the instances
    // kept. The ignored one leaves no gap, so the last block starts at 8, not 12.
    const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    EXPECT_EQ(vbo.m_Indices, expected);
    // Vertex 5 is corner 1 of the second instance, since the first used vertices 0 to 3. A vertex
    // is ten floats, of which 0 to 2 are the position and 4 the first cutout coordinate.
    const float* second = vbo.Vertex(5);
    EXPECT_EQ(second[0], 2.0f) << "the second instance's position";
    EXPECT_EQ(second[4], 1.0f) << "cutout u of corner 1";
    EXPECT_EQ(second[6], 2.0f) << "width scale";
    EXPECT_EQ(second[7], 3.0f) << "height scale";
    EXPECT_EQ(second[8], 0.5f) << "rotation";
    // Vertex 8 opens the third instance written, which is the one at x = 4 because the instance at
    // x = 3 was ignored.
    EXPECT_EQ(vbo.Vertex(8)[0], 4.0f);

    // A submission without instances touches nothing.
    const int draws = vbo.m_Draws;
    ASSERT_TRUE(manager.BeginBatch(material, channels));
    manager.EndBatchAndSubmit();
    EXPECT_EQ(vbo.m_Draws, draws);
}

TEST_F(BillboardTest, InstancesAfterARefusedBeginAreSkipped)
{
    BillboardAsset& asset = NewAsset(1);
    Register(asset);
    ChannelAssigns channels;
    BillboardBatchManager& manager = GetBillboardBatchManager();
    // The manager draws with a material of its own per batch, so the material the asset refers to
    // does not lead to a batch.
    EXPECT_FALSE(manager.BeginBatch(m_Material, channels)) << "the asset's own material belongs to no batch";
    // Adding and submitting must still be harmless here, because the renderer submits even when
    // the begin was refused.
    manager.AddBatchInstance(asset.GetInstanceID(), Vector3f(1, 0, 0), 1.0f, 1.0f, 0.0f, 0.0f);
    manager.EndBatchAndSubmit();
    EXPECT_EQ(m_Device->VBO().m_Draws, 0);
}

TEST(TransformBillboards, InstancesOfAnEmptySlotAreSkippedAndIndicesStayWithinSixteenBits)
{
    Billboard quad(kMemTempAlloc);
    const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    quad.vertices.assign(corners, corners + 4);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    quad.indices.assign(triangles, triangles + 6);
    // Four slots, of which only slot 1 holds a billboard.
    const Billboard* billboards[4] = {nullptr, &quad, nullptr, nullptr};
    // Eight floats per instance, so 24 for three instances.
    float instances[24] = {};
    // The slot travels in the top byte of the colour bits. The three instances name a filled slot,
    // an empty one and one far past the four slots given.
    const uint32_t slots[3] = {1u << 24, 2u << 24, 255u << 24};
    for (int i = 0; i < 3; ++i)
    {
        instances[i * 8] = float(i);
        // Copied as bytes, because the float only carries the colour's bits; a conversion to float
        // would change them.
        std::memcpy(&instances[i * 8 + 3], &slots[i], 4);
    }
    std::vector<uint8_t> vertices(12 * kBillboardVertexStride);
    // Filled with a marker so that a write past the six expected indices is noticed.
    std::vector<uint16_t> indices(18, 0xCDCD);
    size_t vertexCount = 0, indexCount = 0;
    // Returns 3, the 24 floats divided by 8 per instance, though two instances wrote nothing. The
    // output counts tell what was really written.
    EXPECT_EQ(TransformBillboards(vertices.data(), indices.data(), 100, billboards, 4, instances, 24, vertexCount, indexCount), 3u);
    EXPECT_EQ(vertexCount, 4u) << "only the instance of slot 1 has a billboard";
    EXPECT_EQ(indexCount, 6u);
    // The quad's indices 0 to 3 become 100 to 103, because the geometry is told to start at vertex
    // 100.
    EXPECT_EQ(indices[0], 100);
    EXPECT_EQ(indices[5], 103);
    EXPECT_EQ(indices[6], 0xCDCD);
    // The colour follows the 12 bytes of position, so its fourth byte is byte 15 of the vertex.
    EXPECT_EQ(vertices[12 + 3], 1) << "the slot in the colour's fourth byte";
}

namespace
{
    // Billboard renderers on game objects of their own, entered into the renderer scene.
    class BillboardRendererTest : public BillboardTest
    {
    protected:
        void SetUp() override
        {
            BillboardTest::SetUp();
            // The tag manager is put into the manager context before a test creates its first game
            // object.
            m_Tags = static_cast<TagManager*>(Object::Produce(TagManager::kClassID, 0, kMemManager, kObjectCreateRegisterLocked));
            m_Tags->RegisterDefaultTagsAndLayerMasks();
            SetManagerPtrInContext(kTagManagerSlot, m_Tags);
        }
        void TearDown() override
        {
            // The game objects go first, so that their renderers leave the scene and unregister
            // their assets. The base TearDown must come last, since it expects that no batch is
            // left.
            for (Orlim::GameObject* gameObject : m_GameObjects)
                DestroyGameObjectAndComponents(*gameObject);
            Renderer::UpdateAllRenderersInternal();
            SetManagerPtrInContext(kTagManagerSlot, nullptr);
            DestroySingleObject(m_Tags);
            BillboardTest::TearDown();
        }

        BillboardRenderer& NewRenderer(BillboardAsset* asset)
        {
            Orlim::GameObject& gameObject = NewGameObjectWithTransform();
            m_GameObjects.push_back(&gameObject);
            BillboardRenderer* renderer =
                static_cast<BillboardRenderer*>(Object::Produce(BillboardRenderer::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            renderer->Reset();
            gameObject.AddComponentInternal(renderer);
            // Set while the renderer is still outside the scene, so this only stores the
            // reference; the registration follows when the renderer enters the scene.
            renderer->SetBillboard(asset);
            gameObject.Activate();
            renderer->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            // Runs the pending renderer updates at once, so that the renderer comes back
            // registered and with its batch pointers.
            Renderer::UpdateAllRenderersInternal();
            return *renderer;
        }

        // Returns 0 both for an unknown asset and for an entry without users.
        int UsersOf(BillboardAsset& asset)
        {
            BillboardBatchManager::BillboardAssetData* entry = nullptr;
            return GetBillboardBatchManager().FindData(&asset, entry) ? entry->userCount : 0;
        }

        TagManager* m_Tags = nullptr;
        std::vector<Orlim::GameObject*> m_GameObjects;
    };
}

TEST_F(BillboardRendererTest, OnlyTheTurnAboutTheVerticalAxisAndTheSideAndUpScalesCount)
{
    struct Case { Vector3f euler; Vector3f scale; float rotation; };
    const float pi = 3.14159265f;
    // -90 degrees has to wrap up to 1.5 pi and 450 degrees down to 0.5 pi, while a tilt about x
    // gives no rotation at all. The three scales differ, so a z scale of 5 used by mistake would
    // show.
    const Case kCases[] = {
        {Vector3f(0, -90, 0), Vector3f(1, 1, 1), 1.5f * pi},
        {Vector3f(0, 450, 0), Vector3f(1, 1, 1), 0.5f * pi},
        {Vector3f(30, 0, 0), Vector3f(2, 3, 5), 0.0f},
    };
    BillboardAsset& asset = NewAsset(1);
    asset.GetWritableData().width = 4.0f;
    asset.GetWritableData().height = 10.0f;
    asset.GetWritableData().bottom = -1.0f;
    for (const Case& c : kCases)
    {
        BillboardRenderer& renderer = NewRenderer(&asset);
        Transform& transform = *renderer.QueryComponent<Transform>();
        transform.SetLocalPosition(Vector3f(5, 6, 7));
        transform.SetLocalEulerAngles(c.euler);
        transform.SetLocalScale(c.scale);
        // Fetched before the getters below, because they return what the last transform update
        // stored and do not update anything themselves.
        const Matrix4x4f& matrix = renderer.GetWorldMatrix();
        EXPECT_NEAR(renderer.GetRotation(), c.rotation, 1e-4f) << c.euler.x << " " << c.euler.y;
        EXPECT_FLOAT_EQ(renderer.GetWidthScale(), c.scale.x);
        EXPECT_FLOAT_EQ(renderer.GetHeightScale(), c.scale.y);
        EXPECT_FLOAT_EQ(matrix.Get(0, 0), c.scale.x) << "no rotation in the matrix";
        EXPECT_FLOAT_EQ(matrix.Get(1, 1), c.scale.y);
        EXPECT_FLOAT_EQ(matrix.Get(2, 2), c.scale.x) << "depth scales with the width";
        EXPECT_NEAR(matrix.Get(1, 2), 0.0f, 1e-6f) << "a tilt changes nothing";
        EXPECT_FLOAT_EQ(matrix.Get(0, 3), 5.0f);
        const AABB& local = renderer.GetLocalAABB();
        // With a bottom of -1 and a height of 10 the centre is at -1 + 5 = 4. The extents are half
        // of the width 4, then half the height for both y and z, and the local box ignores the
        // scales.
        ExpectVector(local.GetCenter(), Vector3f(0, 4, 0));
        ExpectVector(local.GetExtent(), Vector3f(2, 5, 5));
    }
}

TEST_F(BillboardRendererTest, RenderersInTheSceneAreUsersOfTheirAssetAndGetItsBatchMaterial)
{
    BillboardAsset& asset = NewAsset(1);
    BillboardRenderer& first = NewRenderer(&asset);
    BillboardRenderer& second = NewRenderer(&asset);
    EXPECT_TRUE(first.IsRegistered());
    EXPECT_EQ(UsersOf(asset), 2);
    EXPECT_EQ(first.GetMaterialCount(), 1);
    ASSERT_NE(first.GetMaterial(0).GetInstanceID(), 0);
    EXPECT_EQ(first.GetMaterial(7), first.GetMaterial(0)) << "any index";
    EXPECT_TRUE(first.AllowsBatching());
    EXPECT_EQ(second.GetBatchMesh(), GetBillboardBatchManager().GetMesh(&asset));

    // Disabling takes the renderer out of the scene, which drops its share in the asset and its
    // cached material at once.
    first.SetEnabled(false);
    EXPECT_EQ(UsersOf(asset), 1);
    EXPECT_FALSE(first.AllowsBatching());
    second.SetEnabled(false);
    EXPECT_EQ(UsersOf(asset), 0) << "the entry goes with its last user";

    BillboardAsset& other = NewAsset(1);
    // The renderer is disabled at this point, so the new asset gains no user until it is enabled
    // again.
    second.SetBillboard(&other);
    EXPECT_EQ(UsersOf(other), 0) << "outside the scene only the asset changes";
    second.SetEnabled(true);
    Renderer::UpdateAllRenderersInternal();
    EXPECT_EQ(UsersOf(other), 1);

    // A renderer without an asset still reports one material, which is null, and bounds without
    // size.
    BillboardRenderer& lone = NewRenderer(nullptr);
    EXPECT_EQ(lone.GetMaterialCount(), 1);
    EXPECT_EQ(lone.GetMaterial(0).GetInstanceID(), 0);
    ExpectVector(lone.GetLocalAABB().GetExtent(), Vector3f(0, 0, 0));
}

TEST_F(BillboardRendererTest, RunsCloseBeforeSixteenBitIndicesWouldWrapAndAfterThirtyTwoThousandIndices)
{
    struct Case { int vertices; bool batching; size_t run; };
    const Case kCases[] = {
        {24, true, 2730},  // 2731 would make 65544 vertices
        {4, true, 5334},   // the index limit: 32004 indices close after this one
        {4, false, 1},
    };
    for (const Case& c : kCases)
    {
        BillboardAsset& asset = NewAsset(1);
        Billboard& data = asset.GetWritableData();
        // Only the vertex count changes; the index count stays 6. With 24 vertices the vertex
        // limit is therefore met first: 2730 instances make 65520 vertices but just 16380 indices.
        data.vertices.resize_initialized(size_t(c.vertices));
        BillboardRenderer& renderer = NewRenderer(&asset);
        ASSERT_NE(renderer.GetBatchMesh(), nullptr);
        // Longer than the longest run expected, so that a limit ends the run and not the end of
        // the list. All instances can share one renderer, because only its mesh counts matter
        // here.
        std::vector<BatchInstanceData> instances(6000);
        for (BatchInstanceData& instance : instances)
            instance.renderer = &renderer;
        const RenderMultipleMeshData list = {instances.data(), instances.size(), c.batching};
        EXPECT_EQ(BillboardRenderer::FindRunEnd(list, 0), c.run) << c.vertices;
        // Starting at the last instance leaves a run of one, whichever limit applies.
        EXPECT_EQ(BillboardRenderer::FindRunEnd(list, 5999), 6000u) << "the last run ends with the list";
        renderer.SetEnabled(false);
    }
}

namespace
{
    // A threaded device's worker that has been handed the batch but not yet run: it looks at the
    // billboards only when let go, and the go-ahead carries no ordering (a queued command is not a
    // lock), so only the fence may order the owner's writes before its reads.
    class HeldBackWorkerDevice : public CapturingDevice
    {
    public:
        // A thread that is still joinable when destroyed ends the program, so the worker is let go
        // and joined first.
        ~HeldBackWorkerDevice() override { Finish(); }
        void DynamicBatchBillboards(const Billboard* const* billboards, int count, float*, int) override
        {
            // Assigning to a thread that is still joinable would also end the program, so an
            // earlier batch is finished before the next starts.
            Finish();
            // Copies the list of pointers but not the billboards behind them. The worker thus
            // reads the owner's data late, which is what the test needs.
            std::vector<const Billboard*> handed(billboards, billboards + count);
            m_Worker = std::thread([this, handed] {
                // A relaxed load makes nothing written before the store visible by itself, so the
                // flag can't stand in for the fence.
                while (!m_Go.load(std::memory_order_relaxed))
                    std::this_thread::yield();
                for (const Billboard* billboard : handed)
                    if (billboard != nullptr)
                        for (const Vector4f& coords : billboard->imageTexCoords)
                            m_SeenU.push_back(coords.x);
            });
        }
        // Returns the number that the next inserted fence will get, without using it up;
        // InsertCPUFence returns the same number and moves on.
        unsigned GetNextCPUFence() override { return m_NextFence; }
        unsigned InsertCPUFence() override { return m_NextFence++; }
        // Whatever fence is named, waiting runs the one pending worker to its end. The join orders
        // the worker's reads before anything the caller writes afterwards.
        void WaitOnCPUFence(unsigned) override { Finish(); }
        // Lets the worker run and waits for it.
        void Finish()
        {
            // Makes repeated calls harmless: without a running worker there is nothing to let go
            // or to join.
            if (!m_Worker.joinable())
                return;
            m_Go.store(true, std::memory_order_relaxed);
            m_Worker.join();
            // Reset after the join, so that the next worker is held back again.
            m_Go.store(false, std::memory_order_relaxed);
        }
        // Filled by the worker, so the test may read or clear it only after Finish.
        std::vector<float> m_SeenU;

    private:
        std::thread m_Worker;
        std::atomic<bool> m_Go{false};
        unsigned m_NextFence = 1;
    };
}

TEST_F(BillboardTest, AWorkerNotYetRunReadsTheImagesItWasHandedWhenOnlyTheAssetsImagesChange)
{
    HeldBackWorkerDevice device;
    // Replaces the fixture's device for this test. The local device ends with the test body, so
    // the fixture's one is put back before that.
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    BillboardAsset& asset = NewAsset(2);
    Register(asset);
    BillboardBatchManager& manager = GetBillboardBatchManager();
    ChannelAssigns channels;
    ASSERT_TRUE(manager.BeginBatch(manager.GetMaterial(&asset), channels));
    manager.AddBatchInstance(asset.GetInstanceID(), Vector3f(1, 0, 0), 1.0f, 1.0f, 0.0f, 0.0f);
    manager.EndBatchAndSubmit();

    // Same images count, same polygon: only the cutouts move.
    asset.GetWritableData().imageTexCoords[0].x = 0.75f;
    // The images move from 0.0 and 0.1 to 0.75 and 0.5 while the worker is still held back and has
    // read nothing.
    asset.GetWritableData().imageTexCoords[1].x = 0.5f;
    // Has to wait on the fence of the pending draw before it overwrites the manager's copy. If it
    // wrote first, the worker would read 0.75 and 0.5.
    manager.RearrangeBatchesIfAssetChanged();
    // Does nothing if the wait above has already run the worker; otherwise it runs here, so the
    // values are complete in both cases.
    device.Finish();
    const std::vector<float> handed = {0.0f, 0.1f};
    EXPECT_EQ(device.m_SeenU, handed) << "the worker reads the images of the frame it was handed";

    // The next submission carries the new images.
    device.m_SeenU.clear();
    // The material is fetched again after the change instead of reusing the earlier pointer.
    ASSERT_TRUE(manager.BeginBatch(manager.GetMaterial(&asset), channels));
    manager.AddBatchInstance(asset.GetInstanceID(), Vector3f(1, 0, 0), 1.0f, 1.0f, 0.0f, 0.0f);
    manager.EndBatchAndSubmit();
    device.Finish();
    const std::vector<float> changed = {0.75f, 0.5f};
    EXPECT_EQ(device.m_SeenU, changed);

    // Must happen before the local device is destroyed, because TearDown still works with the
    // installed device.
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
}
