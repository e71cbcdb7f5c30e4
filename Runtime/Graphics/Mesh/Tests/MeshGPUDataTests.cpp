/*
 * Checks what meshes, vertex formats and dynamic vertex buffers ask of the graphics device, using
 * a recording device whose call log and buffer contents can be read back. Mesh changes stay on the
 * CPU until draw buffers are requested or an upload is called for, and the tests look at both
 * sides of that step. Expected sizes are byte counts that follow from strides and index counts.
 * Device capabilities and the current device are shared global state, so it matters when a test
 * changes them.
 */
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Graphics/Mesh/GenericDynamicVBO.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestFixture.h"

namespace
{
    size_t CountCalls(const std::vector<std::string>& calls, const std::string& prefix)
    {
        // Recorded calls carry their arguments, as in "GetVertexDeclaration(37)", so names are
        // matched by prefix. A longer call name that starts with the same text is counted too.
        return size_t(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; }));
    }
}

TEST_F(MeshTest, ChangesAreUploadedOnceWhenDrawBuffersAreAsked)
{
    Mesh& mesh = NewQuad();
    const Vector3f moved[4] = {};
    mesh.SetVertices(moved, 4);
    EXPECT_TRUE(DeviceCalls({"UpdateVertexBuffer"}).empty());
    MeshBuffers buffers;
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, mesh.GetAvailableChannels()));
    // The second request finds nothing changed. The counts below cover both requests, so a
    // repeated upload would show as 2.
    mesh.GetMeshBuffers(buffers, mesh.GetAvailableChannels());
    const std::vector<std::string> calls = m_Device->GetCalls();
    EXPECT_EQ(CountCalls(calls, "UpdateVertexBuffer"), 1u);
    EXPECT_EQ(CountCalls(calls, "UpdateIndexBuffer"), 1u);
    EXPECT_EQ(CountCalls(calls, "ReleaseSharedMeshData"), 1u);
    EXPECT_EQ(buffers.vertexStreamCount, 1);
    EXPECT_EQ(buffers.vertexStreams[0].stride, 36u);
    EXPECT_EQ(mesh.GetSharedMeshData().GetRefCount(), 1) << "the device's reference was given back";
}

TEST_F(MeshTest, NonReadableMeshDropsItsCpuCopyAfterUpload)
{
    Mesh& mesh = NewQuad();
    mesh.UploadMeshData(true);
    EXPECT_FALSE(mesh.CanAccessFromScript());
    // The vertex count outlives the data it described, so callers must not take a count above zero
    // as proof that the data pointer is usable.
    EXPECT_EQ(mesh.GetVertexCount(), 4u);
    EXPECT_EQ(mesh.GetVertexData().GetDataPtr(), nullptr);
    EXPECT_TRUE(mesh.GetIndexBuffer().empty());
    MeshBuffers buffers;
    EXPECT_TRUE(mesh.GetMeshBuffers(buffers, 1)) << "drawing goes on from the device buffers";
    // Index 9 is one vertex further on: the stride is 36 bytes, or 9 floats.
    const float* uploaded = reinterpret_cast<const float*>(m_Device->GetBufferData(buffers.vertexStreams[0].buffer));
    EXPECT_EQ(uploaded[9], 1.0f) << "second vertex's x";

    Mesh& kept = NewQuad();
    // This has to be set before the upload that drops the copies. It saves the vertices alone; the
    // indices still go.
    kept.SetKeepVertices(true);
    kept.UploadMeshData(true);
    EXPECT_NE(kept.GetVertexData().GetDataPtr(), nullptr);
    EXPECT_TRUE(kept.GetIndexBuffer().empty());
}

TEST_F(MeshTest, QuadSubMeshUploadsItsTriangleFormBehindItsIndices)
{
    Mesh& mesh = NewMesh();
    const Vector3f positions[8] = {};
    mesh.SetVertices(positions, 8);
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    mesh.SetIndices(quads, 8, 0, kPrimitiveQuads);
    mesh.CreateMesh();
    const IndexBuffer* indexBuffer = mesh.GetUploadedData().indexBuffer;
    ASSERT_NE(indexBuffer, nullptr);
    // The 8 quad indices take 16 bytes, so the triangle form starts at byte 16. Two quads make 12
    // more indices, and 20 indices of 2 bytes are 40 bytes.
    EXPECT_EQ(indexBuffer->m_Size, 40u) << "8 + 12 indices";
    EXPECT_EQ(mesh.GetSubMesh(0).triangleFirstByte, 16u);
    EXPECT_EQ(mesh.GetSubMesh(0).triangleIndexCount, 12u);
    const uint16_t* uploaded = reinterpret_cast<const uint16_t*>(m_Device->GetBufferData(indexBuffer));
    // Skips the 8 quad indices and reads the sixth triangle index. The first quad becomes 0, 1, 2,
    // 0, 2, 3, so it is 3.
    EXPECT_EQ(uploaded[8 + 5], 3);
    const DrawBuffersRange range = mesh.GetSubMeshDrawBuffersRange(0, false);
    EXPECT_EQ(range.topology, uint32_t(kPrimitiveTriangles));
    EXPECT_EQ(range.indexCount, 12u);
}

TEST_F(MeshTest, SkinnedMeshUploadsTwoStreams)
{
    Mesh& mesh = NewQuad();
    const Vector4f tangents[4] = {};
    mesh.SetTangents(tangents, 4);
    for (int set = 1; set < 4; ++set)
    {
        const Vector2f uv[4] = {};
        mesh.SetUv(set, uv, 4);
    }
    BoneInfluence weights[4];
    mesh.SetBoneWeights(weights, 4);
    MeshBuffers buffers;
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, 0xFF));
    ASSERT_EQ(buffers.vertexStreamCount, 2);
    // Tangents add 16 bytes and three uv sets 24 to the quad's 36. The resulting 76 bytes are
    // split 40 and 36 between the streams.
    EXPECT_EQ(buffers.vertexStreams[0].stride, 40u);
    EXPECT_EQ(buffers.vertexStreams[1].stride, 36u);
    EXPECT_EQ(mesh.QueryGpuSkinSourceBuffer(3), nullptr);
    VertexBuffer* skin = mesh.QueryGpuSkinSourceBuffer(2);
    ASSERT_NE(skin, nullptr);
    // 16 bytes for each of the 4 vertices.
    EXPECT_EQ(skin->m_Size, 64u);
}

TEST_F(MeshTest, HalfChannelsBecomeFloatsOnADeviceWithoutHalves)
{
    Mesh& mesh = NewQuad();
    mesh.CreateCustomFormatChannel(kShaderChannelTexCoord1, kChannelFormatHalf, 2);
    mesh.UploadMeshData(false);
    // The format is read from the mesh's own vertex data, so the upload converts that data too,
    // not just what the device receives.
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelTexCoord1).format, kChannelFormatFloat);
    // Must be set before the second mesh is uploaded, since the choice between half and float
    // shows up at that point.
    gGraphicsCaps.has16BitFloatVertex = true;
    Mesh& other = NewQuad();
    other.CreateCustomFormatChannel(kShaderChannelTexCoord1, kChannelFormatHalf, 2);
    other.UploadMeshData(false);
    EXPECT_EQ(other.GetVertexData().GetChannel(kShaderChannelTexCoord1).format, kChannelFormatHalf);
}

TEST_F(MeshTest, MissingTexCoordsRepeatTheLowerSetAndColorsComeFromTheDefaultStream)
{
    VertexChannelsInfo channels;
    channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 12, kChannelFormatFloat, 2};
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(channels);
    EXPECT_EQ(GetMeshVertexFormatManager().GetMeshVertexFormat(channels), format);
    // Set 2 and colour are both missing from the layout: the first can fall back on set 0, the
    // second on a default stream. A missing tangent has neither and drops out of the declaration.
    const uint32_t wanted = (1u << kShaderChannelTexCoord2) | (1u << kShaderChannelColor) | 1u;
    VertexDeclaration* declaration = format->GetVertexDeclaration(wanted, nullptr);
    EXPECT_EQ(format->GetVertexDeclaration(wanted, nullptr), declaration);
    EXPECT_EQ(format->GetVertexDeclaration(wanted | (1u << kShaderChannelTangent), nullptr), declaration)
        << "a channel neither present nor defaultable is simply absent";
    // Three lookups lead to one device call, so the later two were answered from the format's
    // cache. 37 is 1 + 4 + 32, one bit for each channel supplied.
    EXPECT_EQ(DeviceCalls({"GetVertexDeclaration"}), std::vector<std::string>{"GetVertexDeclaration(37)"})
        << "vertex, colour and texture set 2 (read from set 0)";

    MeshBuffers buffers;
    // Stands in for a mesh that has filled one stream; the default stream is appended behind it as
    // stream 1.
    buffers.vertexStreamCount = 1;
    AddDefaultStreamsToMeshBuffers(buffers, 4, wanted, format->GetAvailableChannels());
    ASSERT_EQ(buffers.vertexStreamCount, 2);
    EXPECT_EQ(buffers.vertexStreams[1].stride, 8u);
    const uint32_t* white = reinterpret_cast<const uint32_t*>(m_Device->GetBufferData(buffers.vertexStreams[1].buffer));
    EXPECT_EQ(white[1], 0xFFFFFFFFu);

    VertexChannelsInfo empty;
    // A layout without channels still reports one stream, not zero.
    EXPECT_EQ(MeshVertexFormat(1, empty, false).GetUsedStreamCount(), 1);
}

TEST_F(MeshTest, DynamicVertexBufferGrowsByItsModeRule)
{
    struct Case { int mode; uint32_t first, second, expectedFirst, expectedSecond; };
    // Sizes are in bytes. Mode 0 rounds 100 up to 128, keeps that buffer for 128 and goes to 256
    // for 200. Mode 1 follows each request exactly, even down from 400 to 100.
    const Case kCases[] = {{0, 100, 128, 128, 128}, {0, 100, 200, 128, 256}, {1, 400, 100, 400, 100}, {4, 64, 64, 64, 64}};
    for (const Case& c : kCases)
    {
        GenericDynamicVBO vbo(*m_Device, c.mode, 0, 0);
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(vbo.GetChunk(4, c.first / 4, 0, kPrimitiveTriangles, &vertices, &indices));
        vbo.ReleaseChunk(c.first / 4, 0);
        EXPECT_EQ(vbo.GetVertexBuffer()->m_Size, c.expectedFirst) << c.mode;
        ASSERT_TRUE(vbo.GetChunk(4, c.second / 4, 0, kPrimitiveTriangles, &vertices, &indices));
        vbo.ReleaseChunk(c.second / 4, 0);
        EXPECT_EQ(vbo.GetVertexBuffer()->m_Size, c.expectedSecond) << c.mode;
    }
}

TEST_F(MeshTest, DynamicVertexBufferTurnsQuadsIntoTrianglesWithoutNativeQuads)
{
    GenericDynamicVBO vbo(*m_Device, 1, 0, 0);
    void* vertices = nullptr;
    void* indices = nullptr;
    EXPECT_FALSE(vbo.GetChunk(12, 0, 0, kPrimitiveQuads, &vertices, &indices));
    // 32 vertices are 8 quads, so 48 indices of 2 bytes, 96 bytes in all. The caller asks for no
    // indices; the buffer supplies them itself, adding 4 for each further quad.
    ASSERT_TRUE(vbo.GetChunk(12, 32, 0, kPrimitiveQuads, &vertices, &indices));
    vbo.ReleaseChunk(32, 0);
    const uint16_t* triangles = reinterpret_cast<const uint16_t*>(m_Device->GetBufferData(vbo.GetIndexBuffer()));
    ASSERT_NE(triangles, nullptr);
    EXPECT_EQ(vbo.GetIndexBuffer()->m_Size, 96u) << "48 indices";
    EXPECT_EQ(std::vector<uint16_t>(triangles, triangles + 12), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // Clearing the log first makes the count cover this draw alone.
    m_Device->ClearLog();
    ChannelAssigns channels;
    vbo.DrawChunk(channels, nullptr);
    EXPECT_EQ(DeviceCalls({"DrawBuffers"}).size(), 1u);

    ASSERT_TRUE(vbo.GetChunk(12, 4, 0, kPrimitiveTriangles, &vertices, &indices));
    // The released count decides what is drawn, not the 4 vertices requested.
    vbo.ReleaseChunk(0, 0);
    m_Device->ClearLog();
    vbo.DrawChunk(channels, nullptr);
    EXPECT_TRUE(DeviceCalls({"DrawBuffers"}).empty()) << "nothing released, nothing drawn";
}

TEST_F(MeshTest, AppendModeRestartsAChunkThatWouldReachTheEnd)
{
    GenericDynamicVBO vbo(*m_Device, GenericDynamicVBO::kAppendBufferMode, 64, 0);
    void* vertices = nullptr;
    void* indices = nullptr;
    ASSERT_TRUE(vbo.GetChunk(16, 2, 0, kPrimitiveTriangles, &vertices, &indices));
    vbo.ReleaseChunk(2, 0);
    // The first chunk fills bytes 0 to 31. A second behind it would end exactly at 64, which
    // already counts as too far, so it starts again at 0.
    ASSERT_TRUE(vbo.GetChunk(16, 2, 0, kPrimitiveTriangles, &vertices, &indices));
    vbo.ReleaseChunk(2, 0);
    EXPECT_EQ(vbo.GetChunkVertexOffset(), 0u) << "32 + 32 reaches the end of 64 bytes";
}

// A device deleted without the engine's device clean-up (as a device lost with its context
// goes) takes its declarations with it: the next device, even one at the same address,
// makes its own instead of being handed the freed ones.
TEST_F(MeshTest, AVertexFormatMakesItsDeclarationsAgainForTheNextDevice)
{
    VertexChannelsInfo channels;
    channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    channels.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(channels);
    const uint32_t wanted = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
    // Puts a declaration into the format's cache on the first device, so there is one that can go
    // stale.
    ASSERT_NE(format->GetVertexDeclaration(wanted, nullptr), nullptr);
    // The second round checks that declarations made by a replacement device are dropped in their
    // turn.
    for (int device = 0; device < 2; ++device)
    {
        const uint32_t before = m_Device->GetCreationSerial();
        // Both global pointers are cleared before the delete, so neither refers to a destroyed
        // device.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        delete m_Device;
        m_Device = new GfxDeviceRecording();
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        // The new device may get the old one's address, so a pointer comparison cannot tell them
        // apart; the serial must differ.
        EXPECT_NE(m_Device->GetCreationSerial(), before) << "device " << device;
        m_Device->ClearLog();
        VertexDeclaration* declaration = format->GetVertexDeclaration(wanted, nullptr);
        EXPECT_EQ(DeviceCalls({"GetVertexDeclaration"}).size(), 1u) << "device " << device << ": made by the new device";
        EXPECT_EQ(format->GetVertexDeclaration(wanted, nullptr), declaration) << "and kept for it";
        // Still one call after the second lookup, so that lookup did not reach the device.
        EXPECT_EQ(DeviceCalls({"GetVertexDeclaration"}).size(), 1u);
    }
}
