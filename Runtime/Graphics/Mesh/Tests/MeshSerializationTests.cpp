/*
 * Checks that a mesh survives being written and read in native and swapped byte order, as a
 * compressed record, through a type tree and from an older stored layout, and that damaged records
 * are refused without harm. Most tests start from one skinned quad or a plain quad, write it to
 * bytes, read those into a second mesh and compare the two. Some look into the bytes at computed
 * offsets, so they depend on the exact order and size of the stored fields.
 */
#include <atomic>
#include <cmath>
#include <thread>
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestFixture.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/DataFolderWriter/MeshWriter.h"

namespace
{
    // Four vertices with a value for each attribute, chosen so that mistakes show: one normal
    // points down z, one is slanted, and the last colour has four different components. Position
    // ranges are 1 in x and y and 0.25 in z, which sets the error allowed after compression.
    MeshDescription SkinnedQuadDescription()
    {
        MeshDescription d;
        d.name = "Skinned";
        d.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0.25f)};
        d.normals = {Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(0.6f, 0, 0.8f), Vector3f(0, 1, 0)};
        d.tangents = {Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, -1), Vector4f(0, 1, 0, 1), Vector4f(0, 0, 1, 1)};
        d.colors = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 128, 0, 255), ColorRGBA32(0, 0, 255, 0), ColorRGBA32(17, 34, 51, 68)};
        d.uv0 = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        d.uv1 = {Vector2f(0.5f, 0), Vector2f(2, 0), Vector2f(2, 3), Vector2f(0, 3)};
        d.subMeshes = {{0, 1, 2}, {0, 2, 3}};
        return d;
    }

    // Reads the bytes as little-endian 32-bit integers at an offset.
    uint32_t WordAt(const MeshBytes& data, size_t offset)
    {
        // Copied instead of read through a cast pointer, since the offset need not suit a 32-bit
        // value. The caller has to leave four bytes after the offset.
        uint32_t value;
        memcpy(&value, data.data() + offset, 4);
        return value;
    }
}

namespace
{
    // A mesh as files of version 5 and below hold it: one array per vertex attribute.
    struct StoredMeshVersion5
    {
        std::string m_Name = "Old";
        std::vector<Vector3f> m_Vertices = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 2)};
        std::vector<Vector3f> m_Normals = {Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)};
        std::vector<ColorRGBA32> m_Colors = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12), ColorRGBA32(13, 14, 15, 16)};
        // Left empty, so it is stored as an array without items and must not lead to a texture
        // channel after reading.
        std::vector<Vector2f> m_UV;
        static const char* GetTypeString() { return "Mesh"; }
        // The same function serves two passes: one builds the type tree and one writes the bytes.
        // Tree and data therefore agree on the order of fields, which the reader relies on.
        template<class T> void Transfer(T& t)
        {
            t.SetVersion(5);
            t.Transfer(m_Name, "m_Name");
            t.Transfer(m_Vertices, "m_Vertices");
            t.Transfer(m_UV, "m_UV");
            t.Transfer(m_Normals, "m_Normals");
            t.Transfer(m_Colors, "m_Colors");
        }
    };

    // Reads the bytes into the mesh as the type tree describes them.
    void ReadThroughTypeTree(Mesh& mesh, const TypeTree& tree, const dynamic_array<uint8_t>& bytes)
    {
        MemoryCacheReader reader(bytes);
        SafeBinaryRead safe;
        // The order matters: Init ties the reader to the tree and returns its cache, InitRead
        // gives the cache its bytes, and only then can the mesh be transferred. End closes the
        // cache after the last read.
        CachedReader& cache = safe.Init(tree.Root(), 0, int(bytes.size()), kReadWriteFromSerializedFile, kMemTempAlloc);
        cache.InitRead(reader, 0, bytes.size());
        mesh.VirtualRedirectTransfer(safe);
        cache.End();
    }

    // Finds the value at the channel's start plus vertex times stride, so it also works where
    // channels are interleaved. T has to have the size of the stored channel value; nothing is
    // converted.
    template<class T> T ChannelValue(const Mesh& mesh, int channel, uint32_t vertex)
    {
        const VertexData& vd = mesh.GetVertexData();
        T value;
        memcpy(&value, vd.GetChannelDataPtr(channel) + vertex * vd.GetChannelStride(channel), sizeof(T));
        return value;
    }
}

// Adds a fully skinned quad to the mesh fixture. Meshes created outside the fixture's own helpers
// go through Adopt, which enters them in the same list as the others.
class MeshSerializationTest : public MeshTest
{
protected:
    Mesh& Adopt(Mesh* mesh)
    {
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    Mesh& SkinnedQuad(int compression)
    {
        MeshDescription d = SkinnedQuadDescription();
        d.compression = compression;
        Mesh& mesh = Adopt(CreateMeshFromDescription(d));
        BoneInfluence weights[4];
        // One vertex for each kind of skinning: two equal weights, four equal weights, a single
        // bone, and no weight at all. The last has a bone index but zero weights, which the
        // compression test uses.
        const float kWeights[4][4] = {{0.5f, 0.5f, 0, 0}, {0.25f, 0.25f, 0.25f, 0.25f}, {1, 0, 0, 0}, {0, 0, 0, 0}};
        const int kBones[4][4] = {{3, 7, 0, 0}, {1, 2, 3, 4}, {2, 0, 0, 0}, {5, 0, 0, 0}};
        for (int v = 0; v < 4; ++v)
            for (int k = 0; k < 4; ++k)
            {
                weights[v].weight[k] = kWeights[v][k];
                weights[v].boneIndex[k] = kBones[v][k];
            }
        // Eight poses, because the highest bone index used above is 7.
        Matrix4x4f poses[8];
        for (Matrix4x4f& pose : poses)
            pose.SetTranslate(Vector3f(1, 2, 3));
        mesh.SetBindposes(poses, 8);
        mesh.SetBoneWeights(weights, 4);
        dynamic_array<uint32_t> hashes;
        hashes.push_back(0xABCDEF01u);
        mesh.SetBoneNameHashes(hashes);
        mesh.SetRootBoneNameHash(77);
        mesh.SetMeshUsageFlags(6);
        return mesh;
    }
};

TEST_F(MeshSerializationTest, UncompressedMeshRoundTripsByteForByte)
{
    Mesh& source = SkinnedQuad(0);
    const MeshBytes first = Write(source);
    Mesh& copy = NewMesh();
    Read(copy, first);
    // Writing the copy again compares every stored field at once, including those the checks below
    // do not name. The named checks then show which part went wrong.
    const MeshBytes second = Write(copy);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(memcmp(first.data(), second.data(), first.size()), 0);
    EXPECT_EQ(copy.GetSubMeshCount(), 2u);
    EXPECT_EQ(copy.GetBoneWeights().size(), 4u);
    EXPECT_EQ(copy.GetBindposes().size(), 8u);
    EXPECT_EQ(copy.GetRootBoneNameHash(), 77u);
    EXPECT_EQ(copy.GetMeshUsageFlags(), 6u);
    EXPECT_EQ(copy.GetBounds(), source.GetBounds());
    EXPECT_EQ(memcmp(copy.GetVertexData().GetDataPtr(), source.GetVertexData().GetDataPtr(), source.GetVertexData().GetDataSize()), 0);
}

// A stream in the other byte order holds every value in that order, the 16-bit indices
// and the float vertex values too, and the byte-swapping reader restores the mesh exactly.
TEST_F(MeshSerializationTest, ForeignByteOrderHoldsIndicesAndVerticesInThatOrderAndReadsBackExactly)
{
    Mesh& source = SkinnedQuad(0);
    const MeshBytes native = Write(source);
    const MeshBytes foreign = WriteObjectStream<true>(source);
    ASSERT_EQ(native.size(), foreign.size());

    // The index buffer: its count (12 bytes), then 0 1 2 0 2 3 as 16-bit values.
    const uint8_t kNativeIndices[] = {12, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 3, 0};
    const uint8_t kForeignIndices[] = {0, 0, 0, 12, 0, 0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 3};
    size_t at = 0;
    // Steps by four because the buffer starts on a four-byte boundary. The offset found here is
    // used for the other stream too, which works because swapping changes no sizes.
    while (at + sizeof(kNativeIndices) <= native.size() && memcmp(native.data() + at, kNativeIndices, sizeof(kNativeIndices)) != 0)
        at += 4;
    // The loop also ends when nothing matches; then the offset leaves no room for the pattern and
    // this stops the test before the comparison below.
    ASSERT_LE(at + sizeof(kNativeIndices), native.size()) << "the native stream holds the index buffer";
    EXPECT_EQ(memcmp(foreign.data() + at, kForeignIndices, sizeof(kForeignIndices)), 0);

    Mesh& copy = NewMesh();
    ReadObjectStream<true>(copy, foreign);
    ASSERT_EQ(copy.GetIndexBuffer().size(), source.GetIndexBuffer().size());
    EXPECT_EQ(memcmp(copy.GetIndexBuffer().data(), source.GetIndexBuffer().data(), source.GetIndexBuffer().size()), 0);
    ASSERT_EQ(copy.GetVertexData().GetDataSize(), source.GetVertexData().GetDataSize());
    EXPECT_EQ(memcmp(copy.GetVertexData().GetDataPtr(), source.GetVertexData().GetDataPtr(), source.GetVertexData().GetDataSize()), 0);
    EXPECT_EQ(copy.GetSubMeshCount(), 2u);
    // The bone weights are not compared one by one here; the native rewrite that follows covers
    // their values.
    EXPECT_EQ(copy.GetBoneWeights().size(), 4u);
    // Written again in the machine's order, it is the native stream byte for byte.
    const MeshBytes again = Write(copy);
    ASSERT_EQ(again.size(), native.size());
    EXPECT_EQ(memcmp(again.data(), native.data(), native.size()), 0);
}

// Writing in the other byte order reads the mesh and changes nothing of it: an upload or a
// skin job reading its vertices and indices meanwhile on another thread sees them as they
// were, and afterwards the mesh holds the same block with the same bytes.
TEST_F(MeshSerializationTest, WritingInTheOtherByteOrderLeavesTheMeshAsItIsForAReaderMeanwhile)
{
    Mesh& mesh = SkinnedQuad(0);
    // Kept as an address, to show later that writing did not replace the block by another one.
    const SharedMeshData* block = &mesh.GetSharedMeshData();
    // Private copies taken before the thread starts. Both the thread and the final checks compare
    // with these, not with a second look at the mesh.
    const std::vector<uint8_t> vertices(mesh.GetVertexData().GetDataPtr(), mesh.GetVertexData().GetDataPtr() + mesh.GetVertexData().GetDataSize());
    const std::vector<uint8_t> indices(mesh.GetIndexBuffer().begin(), mesh.GetIndexBuffer().end());
    std::atomic<bool> writing{true};
    std::atomic<int> reads{0}, changed{0};
    std::thread reader([&] {
        while (writing.load())
        {
            // Goes through the block and not through the mesh, so the thread sees the very memory
            // that a swap in place would alter for a moment.
            const VertexData& vd = block->m_VertexData;
            if (memcmp(vd.GetDataPtr(), vertices.data(), vertices.size()) != 0 ||
                memcmp(block->m_IndexBuffer.data(), indices.data(), indices.size()) != 0)
                changed.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    MeshBytes first(kMemTempAlloc);
    // Goes on until there were at least 2000 writes and at least 100 reads. A thread that starts
    // late therefore still gets to compare while writes are running.
    for (int i = 0; i < 2000 || reads.load() < 100; ++i)
    {
        MeshBytes foreign = WriteObjectStream<true>(mesh);
        if (i == 0)
            first = foreign;
        else
            ASSERT_TRUE(foreign.size() == first.size() && memcmp(foreign.data(), first.data(), first.size()) == 0) << "write " << i;
    }
    // Cleared before the join, since the thread leaves its loop only when it sees this flag go
    // false.
    writing = false;
    reader.join();
    EXPECT_EQ(changed.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(&mesh.GetSharedMeshData(), block);
    EXPECT_EQ(memcmp(mesh.GetVertexData().GetDataPtr(), vertices.data(), vertices.size()), 0);
    EXPECT_EQ(memcmp(mesh.GetIndexBuffer().data(), indices.data(), indices.size()), 0);
    // What was written reads back as the mesh.
    Mesh& copy = NewMesh();
    ReadObjectStream<true>(copy, first);
    ASSERT_EQ(copy.GetVertexData().GetDataSize(), vertices.size());
    EXPECT_EQ(memcmp(copy.GetVertexData().GetDataPtr(), vertices.data(), vertices.size()), 0);
    EXPECT_EQ(memcmp(copy.GetIndexBuffer().data(), indices.data(), indices.size()), 0);
}

// A mesh whose vertices went to the device alone: the other byte order writes what the
// native one does, no vertex bytes, the same each time.
TEST_F(MeshSerializationTest, ANonReadableMeshWrittenInTheOtherByteOrderWritesWhatTheNativeOrderWrites)
{
    Mesh& mesh = NewQuad();
    mesh.UploadMeshData(true);
    // A null pointer here means the vertex bytes are gone from main memory, so neither byte order
    // has any to write or to swap.
    ASSERT_EQ(mesh.GetVertexData().GetDataPtr(), nullptr);
    const MeshBytes native = WriteObjectStream<false>(mesh);
    const MeshBytes foreign = WriteObjectStream<true>(mesh);
    EXPECT_EQ(foreign.size(), native.size());
    // A second swapped write must equal the first, which shows that the first left no trace in the
    // mesh.
    const MeshBytes again = WriteObjectStream<true>(mesh);
    EXPECT_TRUE(again.size() == foreign.size() && memcmp(again.data(), foreign.data(), foreign.size()) == 0);
}

TEST_F(MeshSerializationTest, CompressedMeshStoresOnlyTheCompressedRecordAndDecodesWithinAHalfStep)
{
    Mesh& source = SkinnedQuad(2);
    const MeshBytes data = Write(source);
    Mesh& copy = NewMesh();
    Read(copy, data);
    EXPECT_EQ(copy.GetMeshCompression(), 2);
    EXPECT_EQ(copy.GetAvailableChannels(), source.GetAvailableChannels());
    EXPECT_EQ(copy.GetIndexBuffer().size(), source.GetIndexBuffer().size());
    // Only vertex values lose precision; the indices come back exactly.
    EXPECT_EQ(memcmp(copy.GetIndexBuffer().data(), source.GetIndexBuffer().data(), source.GetIndexBuffer().size()), 0);

    Vector3f a[4], b[4];
    source.ExtractVertexArray(a);
    copy.ExtractVertexArray(b);
    // Sixteen bits give 65535 steps over a range of at most 1, and rounding to the nearest is off
    // by half a step at most, about 0.0000076. The factor 1.0001 leaves room for float rounding.
    const float halfStep = 1.0f / float((1 << 16) - 1) / 2.0f * 1.0001f;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(b[i][k], a[i][k], halfStep) << i;

    // Bone weights through their 31 levels.
    const BoneInfluences& skin = copy.GetBoneWeights();
    ASSERT_EQ(skin.size(), 4u);
    // The weights of a vertex share 31 levels. 0.5 * 31 = 15.5 is cut to 15, and the second weight
    // gets the remaining 16. With four weights of 0.25, 7.75 is cut to 7 three times and the
    // fourth gets 31 - 21 = 10.
    EXPECT_FLOAT_EQ(skin[0].weight[0], 15.0f / 31.0f);
    EXPECT_FLOAT_EQ(skin[0].weight[1], 16.0f / 31.0f);
    EXPECT_EQ(skin[0].boneIndex[1], 7);
    EXPECT_FLOAT_EQ(skin[1].weight[3], 10.0f / 31.0f);
    EXPECT_EQ(skin[1].boneIndex[3], 4);
    EXPECT_EQ(skin[2].weight[0], 1.0f);
    // Without any weight the vertex comes back bound fully to its first bone, which is 5.
    EXPECT_EQ(skin[3].weight[0], 1.0f) << "zero weights become one level of 31";
    EXPECT_EQ(skin[3].boneIndex[0], 5);

    Vector3f normals[4];
    copy.ExtractNormalArray(normals);
    EXPECT_LT(normals[1].z, 0.0f) << "the sign keeps z negative";
    EXPECT_NEAR(normals[2].x, 0.6f, 0.01f);
}

TEST_F(MeshSerializationTest, CompressedRecordLeavesTheUncompressedFieldsEmpty)
{
    Mesh& source = SkinnedQuad(3);
    const MeshBytes compressed = Write(source);
    // Only the setting changes, so both streams come from the same mesh data and differ just by
    // the way they are stored.
    source.SetMeshCompression(0);
    const MeshBytes plain = Write(source);
    EXPECT_LT(compressed.size(), plain.size());
    // After the name (4 + 7 + pad), the sub-meshes, blend shapes, bind poses, hashes, root hash,
    // the four bytes and the index buffer's count come at the same place in both.
    const size_t indexCountOffset = 12 + 4 + 2 * 44 + 16 + 4 + 8 * 64 + 4 + 4 + 4 + 4;
    // In the compressed stream the plain index buffer is empty, as the indices sit in the
    // compressed record. The plain stream has 12 bytes there, 6 indices of 2.
    EXPECT_EQ(WordAt(compressed, indexCountOffset), 0u);
    EXPECT_EQ(WordAt(plain, indexCountOffset), 12u);
}

TEST_F(MeshSerializationTest, InMemoryCopyKeepsTheExactUncompressedData)
{
    Mesh& source = SkinnedQuad(3);
    Mesh& copy = NewMesh();
    // Copying between meshes in memory must not go through the lossy record, although the mesh
    // asks for the strongest setting used here. The setting itself is copied along.
    CopySerialized(source, copy);
    EXPECT_EQ(copy.GetMeshCompression(), 3);
    ASSERT_EQ(copy.GetVertexData().GetDataSize(), source.GetVertexData().GetDataSize());
    EXPECT_EQ(memcmp(copy.GetVertexData().GetDataPtr(), source.GetVertexData().GetDataPtr(), source.GetVertexData().GetDataSize()), 0);
}

TEST_F(MeshSerializationTest, TypeTreeDoesNotDependOnCompression)
{
    Mesh& mesh = SkinnedQuad(0);
    TypeTree plain(kMemTypeTree);
    GenerateTypeTree(mesh, plain, kReadWriteFromSerializedFile);
    // The setting changes which fields are filled, not which fields exist. One tree therefore
    // describes meshes stored either way.
    mesh.SetMeshCompression(3);
    TypeTree compressed(kMemTypeTree);
    GenerateTypeTree(mesh, compressed, kReadWriteFromSerializedFile);
    dynamic_array<uint8_t> a(kMemTempAlloc), b(kMemTempAlloc);
    // Both trees are turned into bytes, so that a single comparison covers names, types and
    // nesting.
    WriteTypeTree(plain, a, false);
    WriteTypeTree(compressed, b, false);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(memcmp(a.data(), b.data(), a.size()), 0);
    EXPECT_EQ(plain.Root().Children().Name(), std::string("m_Name"));
}

TEST_F(MeshSerializationTest, TypeTreeReaderReadsWhatTheWriterWrote)
{
    Mesh& source = SkinnedQuad(0);
    Mesh& copy = NewMesh();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(source, tree, kReadWriteFromSerializedFile);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(source, &bytes, kReadWriteFromSerializedFile);
    // The source's tree drives the reading, in contrast to the direct reads in the tests above.
    ReadThroughTypeTree(copy, tree, bytes);
    EXPECT_EQ(copy.GetVertexCount(), 4u);
    EXPECT_EQ(copy.GetAvailableChannels(), source.GetAvailableChannels());
    EXPECT_EQ(copy.GetSubMesh(1).indexCount, 3u);
}

TEST_F(MeshSerializationTest, AVersionFiveMeshReadsItsAttributeArraysIntoChannels)
{
    StoredMeshVersion5 stored;
    TypeTree tree(kMemTypeTree);
    {
        // Builds the tree by running the stored struct's own Transfer between Begin and End, which
        // open and close the root node. The tree is then what a reader gets as the description of
        // the version 5 layout.
        ProxyTransfer proxy(tree, kReadWriteFromSerializedFile, &stored, int(sizeof(stored)));
        proxy.BeginTransfer("Base", StoredMeshVersion5::GetTypeString(), &stored, 0);
        stored.Transfer(proxy);
        proxy.EndTransfer();
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(bytes);
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(kReadWriteFromSerializedFile, BuildTargetSelection::NoTarget());
        cache.InitWrite(sink);
        stored.Transfer(writer);
        // Completes the cached writing; the bytes are used only after this.
        cache.CompleteWriting();
    }
    // Into a fresh mesh, and into one whose channels differ: the stored arrays decide.
    Mesh* targets[] = { &NewMesh(), &SkinnedQuad(0) };
    for (Mesh* target : targets)
    {
        Mesh& mesh = *target;
        ReadThroughTypeTree(mesh, tree, bytes);
        ASSERT_EQ(mesh.GetVertexCount(), 4u);
        // Three channels: positions, normals and colours. The skinned quad also had tangents and
        // two texture sets before, so these have to disappear, not keep their old values.
        EXPECT_EQ(mesh.GetAvailableChannels(), 0x07u);
        for (uint32_t v = 0; v < 4; ++v)
        {
            EXPECT_EQ(ChannelValue<Vector3f>(mesh, kShaderChannelVertex, v), stored.m_Vertices[v]) << v;
            EXPECT_EQ(ChannelValue<Vector3f>(mesh, kShaderChannelNormal, v), stored.m_Normals[v]) << v;
            // Colours are compared as one 32-bit word, which checks all four components and their
            // order.
            EXPECT_EQ(ChannelValue<uint32_t>(mesh, kShaderChannelColor, v), stored.m_Colors[v].GetWord()) << v;
        }
    }
}

TEST_F(MeshSerializationTest, SwizzledColorsAreWrittenInStoredOrderAndKeptInDeviceOrder)
{
    // Set before the mesh is built, because its colours are brought into device order as it is
    // filled.
    gGraphicsCaps.needsToSwizzleVertexColors = true;
    Mesh& mesh = SkinnedQuad(0);
    ASSERT_TRUE(mesh.GetVertexColorsSwizzled());
    const uint8_t before = mesh.GetVertexData().GetChannelDataPtr(kShaderChannelColor)[0];
    const MeshBytes data = Write(mesh);
    // Writing must leave both the flag and the bytes in device order, or the mesh would show wrong
    // colours afterwards.
    EXPECT_TRUE(mesh.GetVertexColorsSwizzled());
    EXPECT_EQ(mesh.GetVertexData().GetChannelDataPtr(kShaderChannelColor)[0], before);
    // Turned off before the copy is made, so its colours are held as stored and a wrong order in
    // the file is not hidden by a second swap.
    gGraphicsCaps.needsToSwizzleVertexColors = false;
    Mesh& copy = NewMesh();
    Read(copy, data);
    ColorRGBA32 colors[4];
    copy.ExtractColorArray(colors);
    EXPECT_EQ(colors[0].r, 255) << "the file holds r, g, b, a";
    // Vertex 3 has the components 17, 34, 51 and 68, all different, so a blue value swapped with
    // any other would show.
    EXPECT_EQ(colors[3].b, 51);
}

TEST_F(MeshSerializationTest, HostileRecordsAreRefusedWithAnError)
{
    ExpectLogged provoked1(LogType_Error, "Corrupt vertex data: the channels do not fit the stored bytes");
    ExpectLogged provoked2(LogType_Error, "Failed getting triangles. Submesh topology is lines or points.");
    ExpectLogged provoked3(LogType_Error, "The mesh 'Quad' is corrupt: its indices, ranges or blend shapes do not fit its vertices. It was");
    // Damage to the mesh before it is written, or to its bytes afterwards.
    struct Case { const char* what; void (*before)(Mesh& mesh); void (*after)(MeshBytes& bytes); };
    const Case kCases[] = {
        {"an index past the vertices", [](Mesh& mesh) { mesh.GetIndexBufferWritable()[0] = 200; }, nullptr},
        {"a sub-mesh past the indices", nullptr, [](MeshBytes& bytes) { const uint32_t count = 1000; memcpy(bytes.data() + 16, &count, 4); }},
        {"a blend shape delta past the vertices", [](Mesh& mesh) {
             BlendShapeData shapes;
             BlendShapeVertex delta;
             delta.index = 99;
             shapes.vertices.push_back(delta);
             BlendShape frame;
             frame.vertexCount = 1;
             shapes.shapes.push_back(frame);
             mesh.SwapBlendShapeData(shapes);
         }, nullptr},
        // The quad's vertex count follows its name (8), one sub-mesh (48), four empty
        // blend shape arrays (16), bind poses, hashes, root hash, four bytes (16),
        // 6 indices (16), bone weights (4) and the channel mask (4).
        {"a vertex count the bytes do not hold", nullptr, [](MeshBytes& bytes) {
             // Makes sure the offset still meets the vertex count of 4 before it is overwritten.
             // If the layout changes, this fails instead of some other field being damaged.
             ASSERT_EQ(WordAt(bytes, 112), 4u);
             const uint32_t count = 4000;
             memcpy(bytes.data() + 112, &count, 4);
         }},
    };
    for (const Case& c : kCases)
    {
        Mesh& mesh = NewQuad();
        if (c.before != nullptr)
            c.before(mesh);
        MeshBytes bytes = Write(mesh);
        if (c.after != nullptr)
            c.after(bytes);
        // Starts after the mesh was written, so the messages it holds come from the reading.
        TestLogCapture log;
        Mesh& copy = NewMesh();
        Read(copy, bytes);
        EXPECT_FALSE(log.Messages().empty()) << c.what;
        // A refused mesh ends up without indices, whichever part was damaged.
        EXPECT_EQ(copy.GetTotalIndexCount(), 0u) << c.what;
        EXPECT_TRUE(copy.GetSubMeshCount() <= 1) << c.what;
        // The damaged copy must be safe to use.
        TriangleList triangles;
        copy.GetTriangles(triangles);
        copy.RecalculateBounds();
    }
}

TEST_F(MeshSerializationTest, MutatedRecordsNeverReadOutOfBounds)
{
    ExpectLogged provoked1(LogType_Error, "Bone influences index is not within the number of bones.");
    ExpectLogged provoked2(LogType_Error, "Corrupt compressed mesh");
    ExpectLogged provoked3(LogType_Error, "Corrupt vertex data: the channels do not fit the stored bytes");
    ExpectLogged provoked4(LogType_Error, "Failed getting triangles. Submesh topology is lines or points.");
    ExpectLogged provoked5(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!");
    ExpectLogged provoked6(LogType_Error, "The mesh '' is corrupt: its indices, ranges or blend shapes do not fit its vertices. It was emptied.");
    ExpectLogged provoked7(LogType_Error, "The mesh 'S' is corrupt: its indices, ranges or blend shapes do not fit its vertices. It was");
    ExpectLogged provoked8(LogType_Error, "The mesh 'Skinned' is corrupt: its indices, ranges or blend shapes do not fit its vertices. It was");
    ExpectLogged provoked9(LogType_Error, "Unknown shader channel count");
    // Every byte position of a compressed and a plain record, each damaged in three
    // ways; the sanitizer build turns any stray access into a failure.
    for (int compression : {0, 2})
    {
        Mesh& source = SkinnedQuad(compression);
        const MeshBytes valid = Write(source);
        // A fixed start makes the sequence the same on each run, so a failure can be repeated. The
        // multiplication wraps around, which is well defined for unsigned values.
        uint32_t seed = 12345;
        for (size_t position = 0; position < valid.size(); ++position)
            for (uint8_t value : {uint8_t(0xFF), uint8_t(0x7F), uint8_t(0)})
            {
                MeshBytes damaged = valid;
                seed = seed * 1664525u + 1013904223u;
                // One bit of the sequence flips the lowest bit, so the byte becomes FF or FE, 7F
                // or 7E, 0 or 1. It may equal the old byte, and many changes leave a valid mesh,
                // so the test does not expect an error each time.
                damaged[position] = uint8_t(value ^ (seed >> 24 & 1));
                TestLogCapture log;
                Mesh& copy = NewMesh();
                Read(copy, damaged);
                // Reading alone is not enough: a bad index or range that got through would first
                // be used by the calls that follow.
                TriangleList triangles;
                copy.GetTriangles(triangles);
                copy.RecalculateBounds();
                copy.GetCachedBonesBounds();
                MeshBuffers buffers;
                copy.GetMeshBuffers(buffers, 0xFF);
                // Destroyed in each round, as there are three copies for every byte of the record.
                // The copy was the last one added to the list, so removing the last entry drops
                // its pointer.
                DestroySingleObject(&copy);
                m_Meshes.pop_back();
            }
    }
}

TEST_F(MeshTest, InconsistentCompressedCountsAreReportedAndLeaveTheMesh)
{
    ExpectLogged provoked1(LogType_Error, "Corrupt compressed mesh");
    // The fields count packed items, not vertices: 12 position items are 4 vertices. A case names
    // the counts it needs and the rest stay 0.
    struct Case { const char* what; int vertices, normals, normalSigns, colors, uvs = 0, weights = 0, bones = 0, triangles = 0; };
    // Zero-bit items cost no stored bytes: counts past a mesh's vertex limit, or past what
    // the writer stores per vertex, would make the reader work for nothing stored.
    const Case kCases[] = {{"10 position items", 10, 0, 0, 0}, {"normals", 12, 6, 4, 0}, {"signs", 12, 8, 3, 0}, {"colors", 12, 0, 0, 15},
                           {"65536 vertices", 3 * 65536, 0, 0, 0}, {"17 texture items a vertex", 12, 0, 0, 0, 4 * 17},
                           {"4 weight levels a vertex", 12, 0, 0, 0, 0, 4 * 3 + 1}, {"5 bone indices a vertex", 12, 0, 0, 0, 0, 0, 4 * 4 + 1},
                           {"weights without vertices", 0, 0, 0, 0, 0, 1 << 20, 1 << 20},
                           {"zero-bit indices past a triangle a possible vertex", 12, 0, 0, 0, 0, 0, 0, 3 * 65535 + 1}};
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        CompressedMesh record;
        // Build the record through its own transfer: counts only, zero bits.
        MeshBytes bytes(kMemTempAlloc);
        // A packed float array without data: the item count followed by four zero words, 20 bytes
        // in all. The integer form below has the count and two zero words, 12 bytes.
        auto floats = [&](int items) { uint32_t w[5] = {uint32_t(items), 0, 0, 0, 0}; bytes.insert(bytes.end(), (uint8_t*)w, (uint8_t*)w + 20); };
        auto ints = [&](int items) { uint32_t w[3] = {uint32_t(items), 0, 0}; bytes.insert(bytes.end(), (uint8_t*)w, (uint8_t*)w + 12); };
        // The stream holds no field names, so the arrays have to come in exactly the order in
        // which the record reads them. The texture info word comes last.
        floats(c.vertices); floats(c.uvs); floats(c.normals); floats(0); ints(c.weights); ints(c.normalSigns); ints(0); floats(c.colors); ints(c.bones); ints(c.triangles);
        const uint32_t uvInfo = 0;
        bytes.insert(bytes.end(), (const uint8_t*)&uvInfo, (const uint8_t*)&uvInfo + 4);
        ReadStoredRecord(record, bytes);
        EXPECT_FALSE(record.Validate()) << c.what;
        Mesh& mesh = NewQuad();
        // Goes ahead although validation failed, to show that decompressing refuses the record by
        // itself and leaves the quad with its 4 vertices and 6 indices.
        record.Decompress(mesh);
        EXPECT_EQ(mesh.GetVertexCount(), 4u) << c.what;
        EXPECT_EQ(mesh.GetTotalIndexCount(), 6u) << c.what;
        EXPECT_EQ(log.Messages().back(), "Corrupt compressed mesh") << c.what;
    }
}

// A higher level stores fewer bits: positions take 20 at level 1 and 10 at level 3. A level above
// the last row uses that row instead of reading past the table.
TEST(CompressedMesh, QualityRowsAndUVInfo)
{
    EXPECT_EQ(CompressedMesh::GetQuality(1).positionBits, 20);
    EXPECT_EQ(CompressedMesh::GetQuality(3).colorBits, 4);
    EXPECT_EQ(CompressedMesh::GetQuality(9).positionBits, 10) << "levels past 3 compress as 3";
}
