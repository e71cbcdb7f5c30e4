// Runs of renderers sharing a pass, drawn on a recording device whose dynamic vertex
// buffer keeps what the batch wrote: which runs merge, what the merge writes, and the
// static-batch ranges.

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/GfxDevice/BatchRendering.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestFixture.h"
#include "Runtime/Graphics/Mesh/TransformVertex.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/SpriteVertex.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Testing/CapturingDynamicVBO.h"
#include "Runtime/Testing/GuardedBytes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

namespace
{
    // Bit c of the mask binds shader channel c to the entry at the same position in targets, so
    // the order of that table matters.
    ChannelAssigns ShaderReading(uint32_t mask)
    {
        const VertexComponent targets[kShaderChannelCount] = {kVertexCompVertex, kVertexCompNormal, kVertexCompColor, kVertexCompTexCoord0,
                                                              kVertexCompTexCoord1, kVertexCompTexCoord2, kVertexCompTexCoord3, kVertexCompNone};
        ChannelAssigns channels;
        for (int c = 0; c < kShaderChannelCount; ++c)
            if ((mask & (1u << c)) != 0)
                channels.Bind(ShaderChannel(c), targets[c]);
        return channels;
    }

    // The same bits describe what a mesh holds, in NewMesh, and what a shader reads, in
    // ShaderReading. A test can therefore give the two sides different masks.
    const uint32_t kPosition = 1u << kShaderChannelVertex;
    const uint32_t kNormal = 1u << kShaderChannelNormal;
    const uint32_t kColor = 1u << kShaderChannelColor;
    const uint32_t kUV0 = 1u << kShaderChannelTexCoord0;
    const uint32_t kUV1 = 1u << kShaderChannelTexCoord1;
    const uint32_t kUV2 = 1u << kShaderChannelTexCoord2;

    // Supplies meshes, renderers and a list of instances, and draws that list on a device that
    // records its calls and the vertices and indices written to it.
    class BatchRenderingTest : public MeshSceneTest
    {
    protected:
        void SetUp() override
        {
            MeshSceneTest::SetUp();
            // Both global pointers are cleared before the base fixture's device is deleted, so
            // neither is left pointing at freed memory while the replacement is created.
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            delete m_Device;
            m_Capturing = new CapturingDevice();
            // One object under two pointers: the base fixture works through m_Device, and the
            // tests reach the recorded buffer through m_Capturing.
            m_Device = m_Capturing;
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
        }

        // Each renderer gets a game object of its own, even when several share a mesh.
        MeshRenderer& NewRenderer(Mesh& mesh)
        {
            MeshRenderer& renderer = Add<MeshRenderer>(NewGameObject());
            renderer.SetSharedMesh(&mesh);
            return renderer;
        }

        // vertexCount vertices at (i, 0, 0), the first with normal (0.6, 0.8, 0), colours and
        // texture coordinates holding the vertex number; one triangle (0, 1, last) repeated
        // until indexCount indices, so the sub-mesh spans every vertex.
        Mesh& NewMesh(uint32_t vertexCount, uint32_t channels, uint32_t indexCount = 3, GfxPrimitiveType topology = kPrimitiveTriangles)
        {
            // The qualification is needed because this overload hides the inherited NewMesh.
            Mesh& mesh = MeshTest::NewMesh();
            std::vector<Vector3f> positions, normals;
            std::vector<ColorRGBA32> colors;
            std::vector<Vector2f> uv[3];
            for (uint32_t i = 0; i < vertexCount; ++i)
            {
                positions.push_back(Vector3f(float(i), 0, 0));
                normals.push_back(Vector3f(0.6f, 0.8f, 0));
                colors.push_back(ColorRGBA32(uint8_t(i), 1, 2, 3));
                for (int set = 0; set < 3; ++set)
                    uv[set].push_back(Vector2f(float(i), float(10 * (set + 1))));
            }
            mesh.SetVertices(positions.data(), vertexCount);
            if (channels & kNormal)
                mesh.SetNormals(normals.data(), vertexCount);
            if (channels & kColor)
                mesh.SetColors(colors.data(), vertexCount);
            for (int set = 0; set < 3; ++set)
                if (channels & (kUV0 << set))
                    mesh.SetUv(set, uv[set].data(), vertexCount);
            std::vector<uint16_t> indices;
            const uint16_t pattern[3] = {0, 1, uint16_t(vertexCount - 1)};
            // Topologies other than triangle lists count upwards and stop at the last vertex: five
            // indices over five vertices give 0, 1, 2, 3, 4.
            for (uint32_t i = 0; i < indexCount; ++i)
                indices.push_back(topology == kPrimitiveTriangles ? pattern[i % 3] : uint16_t(std::min(i, vertexCount - 1)));
            mesh.SetIndices(indices.data(), indices.size(), 0, topology);
            return mesh;
        }

        // The transform type is given separately from the matrix and is not derived from it, so a
        // test can mark an instance as mirrored while its matrix stays the identity. The renderer
        // is stored by address and must outlive the draw.
        void AddInstance(BaseRenderer& renderer, const Matrix4x4f& matrix = Matrix4x4f::identity, int type = kScaleNone, int subset = 0)
        {
            BatchInstanceData instance;
            instance.xform = matrix;
            instance.renderer = &renderer;
            instance.subsetIndex = subset;
            instance.xformType = type;
            m_Instances.push_back(instance);
        }

        // Clears the log first, so the counts read afterwards belong to this draw alone. The
        // instance list is kept, which lets a test draw it again with other settings.
        void Render(const ChannelAssigns& channels, bool dynamicBatching = true)
        {
            RenderMultipleMeshData data;
            data.instances = m_Instances.data();
            data.count = m_Instances.size();
            data.enableDynamicBatching = dynamicBatching;
            m_Device->ClearLog();
            RenderMultipleMeshes(data, channels);
        }

        // Counts the logged calls that match the given prefix since the log was last cleared.
        int Count(const char* prefix) const { return int(DeviceCalls({prefix}).size()); }

        CapturingDevice* m_Capturing = nullptr;
        std::vector<BatchInstanceData> m_Instances;
    };
}

// Each case draws one run of the same renderer and compares the number of merged batches with the
// number of separate draws. The two need not add up to the instance count, because one batch holds
// several instances.
TEST_F(BatchRenderingTest, EachLimitOfAMergeDecidesBetweenOneBatchAndDrawsOneByOne)
{
    struct Case
    {
        const char* what;
        uint32_t vertices;
        uint32_t indices;
        uint32_t shaderChannels;
        int instances;
        int mirrored;  // instance with transform bit 4, or -1
        GfxPrimitiveType topology;
        bool allowed;
        int batches;
        int singleDraws;
    };
    const uint32_t three = kPosition | kNormal | kUV0;
    const uint32_t four = kPosition | kNormal | kColor | kUV0;
    // The first four cases bracket vertices times channels: 900 merges in both forms, 903 and 1200
    // do not. A mirrored instance in the middle leaves two runs of one, hence three single draws.
    // For indices, 888 x 36 is 31968 and one more mesh would make 32004, above 32000. For
    // vertices, 219 x 300 is 65700, more than 16-bit indices can address, so the last mesh is
    // drawn alone.
    const Case cases[] = {
        {"300 vertices, 3 channels", 300, 3, three, 2, -1, kPrimitiveTriangles, true, 1, 0},
        {"301 vertices", 301, 3, three, 2, -1, kPrimitiveTriangles, true, 0, 2},
        {"300 vertices x 4 channels = 1200", 300, 3, four, 2, -1, kPrimitiveTriangles, true, 0, 2},
        {"225 vertices x 4 channels = 900", 225, 3, four, 2, -1, kPrimitiveTriangles, true, 1, 0},
        {"a run of one", 8, 36, three, 1, -1, kPrimitiveTriangles, true, 0, 1},
        {"dynamic batching not allowed", 8, 36, three, 3, -1, kPrimitiveTriangles, false, 0, 3},
        {"the first mirrored: the other two merge", 8, 36, three, 3, 0, kPrimitiveTriangles, true, 1, 1},
        {"the middle one mirrored: three alone", 8, 36, three, 3, 1, kPrimitiveTriangles, true, 0, 3},
        {"the last mirrored", 8, 36, three, 3, 2, kPrimitiveTriangles, true, 1, 1},
        {"line strips never merge", 8, 8, three, 2, -1, kPrimitiveLineStrip, true, 0, 2},
        {"lines do", 8, 8, three, 2, -1, kPrimitiveLines, true, 1, 0},
        {"32001 indices cannot start a batch", 3, 32001, three, 2, -1, kPrimitiveTriangles, true, 0, 2},
        {"31998 indices start one that nothing joins", 3, 31998, three, 2, -1, kPrimitiveTriangles, true, 0, 2},
        {"888 x 36 = 31968 indices, the 889th starts a second batch", 8, 36, three, 890, -1, kPrimitiveTriangles, true, 2, 0},
        {"218 x 300 = 65400 vertices, the 219th is left alone", 300, 3, three, 219, -1, kPrimitiveTriangles, true, 1, 1},
    };
    for (const Case& c : cases)
    {
        // The mesh holds four channels in every case, so the channel count that decides a merge
        // comes from the shader's mask.
        Mesh& mesh = NewMesh(c.vertices, kPosition | kNormal | kColor | kUV0, c.indices, c.topology);
        MeshRenderer& renderer = NewRenderer(mesh);
        m_Instances.clear();
        // A mirrored value of -1 matches no index, so such a case has no mirrored instance.
        for (int i = 0; i < c.instances; ++i)
            AddInstance(renderer, Matrix4x4f::identity, i == c.mirrored ? kScaleOddNegative : kScaleNone);
        Render(ShaderReading(c.shaderChannels), c.allowed);
        EXPECT_EQ(Count("BeginDynamicBatching"), c.batches) << c.what;
        // Every batch that is opened must also be closed.
        EXPECT_EQ(Count("EndDynamicBatching"), c.batches) << c.what;
        EXPECT_EQ(Count("DrawBuffers"), c.singleDraws) << c.what;
    }
    // The last two runs: what the chunks were sized for.
    const std::vector<std::string> begins = DeviceCalls({"BeginDynamicBatching"});
    // Rendering clears the log, so just the final case's call is left: 218 meshes of 300 vertices
    // and 3 indices make 65400 and 654.
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_NE(begins[0].find(", 65400, 654, 0)"), std::string::npos) << begins[0];
}

// A run that is too long is split, and the space requested for a chunk must match the meshes in
// it, not the whole run.
TEST_F(BatchRenderingTest, TheIndexLimitSplitsRunsAndEachChunkIsAskedForItsOwnTotals)
{
    Mesh& mesh = NewMesh(8, kPosition, 36);
    MeshRenderer& renderer = NewRenderer(mesh);
    for (int i = 0; i < 890; ++i)
        AddInstance(renderer);
    Render(ShaderReading(kPosition));
    // The first chunk takes 888 meshes: 888 x 8 = 7104 vertices and 888 x 36 = 31968 indices. The
    // two left over need 16 and 72. Positions alone take 12 bytes per vertex.
    EXPECT_EQ(DeviceCalls({"BeginDynamicBatching"}),
              (std::vector<std::string>{"BeginDynamicBatching(ch(1,1), 1, 12, ptr, 7104, 31968, 0)",
                                        "BeginDynamicBatching(ch(1,1), 1, 12, ptr, 16, 72, 0)"}));
    // The second chunk: two meshes, the second rebased past the first's eight vertices.
    const CapturingVBO& vbo = m_Capturing->VBO();
    ASSERT_EQ(vbo.m_Indices.size(), 72u);
    // Entry 36 is the first index of the second mesh, 0 + 8. Entry 38 is the third of its pattern,
    // 7 + 8, which is the last vertex of the chunk.
    EXPECT_EQ(vbo.m_Indices[36], 8);
    EXPECT_EQ(vbo.m_Indices[38], 15);
    EXPECT_EQ(vbo.m_Draws, 2);
}

// Covers the two routines that place a mesh's indices behind those already written, first
// TransformIndices with rebasing, then AppendMeshIndices without it.
TEST_F(BatchRenderingTest, IndicesAreRebasedAndStripsJoinedByDegenerateTriangles)
{
    struct Case
    {
        std::vector<uint16_t> source;
        size_t firstVertex;
        size_t base;
        bool strip;
        std::vector<uint16_t> written;  // after the 9 already in the destination
    };
    // In the second case the indices start at 2 and the base is 5, so each grows by 3. The strip
    // is joined by repeating the 9 already present and its own first index, 5. Strips of odd
    // length repeat their last index, which keeps the total even and with it the winding of the
    // next strip. Lists are rebased and nothing else.
    const Case cases[] = {
        {{0, 1, 2, 3, 4}, 0, 0, true, {0, 1, 2, 3, 4, 4}},
        {{2, 3, 4, 5}, 2, 5, true, {9, 5, 5, 6, 7, 8}},
        {{2, 3, 4}, 2, 5, true, {9, 5, 5, 6, 7, 7}},
        {{7, 8, 9}, 7, 0, false, {0, 1, 2}},
        {{10, 11, 12}, 10, 3, false, {3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        // Entry 0 stands for the last index of the preceding mesh, which joining a strip reads
        // from just before the output position.
        uint16_t destination[16] = {9};
        const size_t written = TransformIndices(destination + 1, c.source.data(), 0, c.source.size(), c.firstVertex, c.base, c.strip);
        EXPECT_EQ(std::vector<uint16_t>(destination + 1, destination + 1 + written), c.written) << c.source.size() << " from " << c.base;
    }

    uint16_t appended[16] = {};
    size_t count = 0;
    const uint16_t first[3] = {1, 2, 3};
    const uint16_t second[2] = {4, 5};
    AppendMeshIndices(appended, count, first, 3, true);
    AppendMeshIndices(appended, count, second, 2, true);
    AppendMeshIndices(appended, count, first, 3, false);
    // Three joining indices, 3, 3 and 4, put the second strip's first index at position 6. An even
    // position preserves its winding. The last call is not a strip, so its indices follow without
    // a join.
    EXPECT_EQ(std::vector<uint16_t>(appended, appended + count), (std::vector<uint16_t>{1, 2, 3, 3, 3, 4, 4, 5, 1, 2, 3}));
}

// Rebasing works eight indices at a time, then four, then one: every count around those
// steps, with the 16-bit wrap, reads and writes only its indices (both buffers end at an
// inaccessible page).
TEST_F(BatchRenderingTest, EveryIndexCountIsRebasedInSixteenBitsAndNothingIsWrittenPastIt)
{
    struct Offsets
    {
        size_t firstVertex;
        size_t base;
    };
    // These cover no shift, a small shift up, and two that wrap. From 65530 to base 3 the 16-bit
    // delta is 9, so the source index 65537, stored as 1, becomes 10, which is 3 + 7.
    const Offsets kOffsets[] = {{0, 0}, {2, 7}, {65530, 3}, {4, 65533}};
    for (const Offsets& o : kOffsets)
        for (bool strip : {false, true})
            for (size_t count = 0; count <= 19; ++count)
            {
                GuardedBytes sourceBytes(count * 2);
                ASSERT_NE(sourceBytes.data(), nullptr);
                std::vector<uint16_t> source(count);
                // Gives the offsets 0, 7, 3, 10, 6, 2 and so on, neither sorted nor consecutive,
                // so an index written to the wrong place shows up.
                for (size_t i = 0; i < count; ++i)
                    source[i] = uint16_t(o.firstVertex + (i * 7) % 11);
                // Skips the copy for a count of zero, when the vector's pointer may be null.
                if (count != 0)
                    std::memcpy(sourceBytes.data(), source.data(), count * 2);
                const uint16_t delta = uint16_t(o.base - o.firstVertex);
                std::vector<uint16_t> expected;
                // The join needs a strip already in the batch, so a base of zero adds none. An
                // empty strip adds nothing at all, whatever the base.
                if (count != 0 && strip && o.base != 0)
                {
                    expected.push_back(77);
                    expected.push_back(uint16_t(source[0] + delta));
                }
                for (uint16_t index : source)
                    expected.push_back(uint16_t(index + delta));
                // Testing count is enough: the join adds two indices and so does not change
                // whether the total is odd.
                if (count != 0 && strip && (count & 1) != 0)
                    expected.push_back(expected.back());

                // One index before: the last one already in the batch.
                GuardedBytes destination((1 + expected.size()) * 2);
                ASSERT_NE(destination.data(), nullptr);
                const uint16_t previous = 77;
                std::memcpy(destination.data(), &previous, 2);
                // The output starts behind the preceding index, leaving 77 readable one position
                // before it.
                uint16_t* out = reinterpret_cast<uint16_t*>(destination.data()) + 1;
                const size_t written = TransformIndices(out, sourceBytes.data(), 0, count, o.firstVertex, o.base, strip);
                ASSERT_EQ(written, expected.size()) << count << " indices, strip " << strip << ", base " << o.base;
                std::vector<uint16_t> result(written);
                // The output is copied into a vector so that a failure prints both sequences.
                if (written != 0)
                    std::memcpy(result.data(), out, written * 2);
                EXPECT_EQ(result, expected) << count << " indices, strip " << strip << ", base " << o.base;
            }
}

// Strips stay a strip with joining indices, while quads are rewritten as triangles. Both need a
// final index count that differs from the sum of the source counts.
TEST_F(BatchRenderingTest, TwoStripsMergeIntoOneStripAndQuadsBecomeTriangles)
{
    Mesh& strip = NewMesh(5, kPosition, 5, kPrimitiveTriangleStrip);
    MeshRenderer& stripRenderer = NewRenderer(strip);
    AddInstance(stripRenderer);
    AddInstance(stripRenderer);
    Render(ShaderReading(kPosition));
    // One index for the first strip, three for the second: the chunk holds exactly that.
    EXPECT_EQ(DeviceCalls({"BeginDynamicBatching"}), (std::vector<std::string>{"BeginDynamicBatching(ch(1,1), 1, 12, ptr, 10, 14, 1)"}));
    CapturingVBO& vbo = m_Capturing->VBO();
    EXPECT_EQ(vbo.m_Type, kPrimitiveTriangleStrip);
    // The first strip ends with a repeated 4 because its length is odd. The pair 4, 5 then joins
    // the second, whose indices 5 to 9 also end in a repeat: 6 + 2 + 6 = 14.
    EXPECT_EQ(vbo.m_Indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 7, 8, 9, 9}));

    Mesh& quad = NewMesh(4, kPosition, 4, kPrimitiveQuads);
    MeshRenderer& quadRenderer = NewRenderer(quad);
    m_Instances.clear();
    AddInstance(quadRenderer);
    AddInstance(quadRenderer);
    Render(ShaderReading(kPosition));
    // The request counts the quads' own eight indices, although twelve are written once each quad
    // has become two triangles.
    EXPECT_EQ(DeviceCalls({"BeginDynamicBatching"}), (std::vector<std::string>{"BeginDynamicBatching(ch(1,1), 1, 12, ptr, 8, 8, 2)"}));
    EXPECT_EQ(vbo.m_Type, kPrimitiveTriangles) << "the chunk is a triangle list";
    // A quad 0, 1, 2, 3 becomes 0, 1, 2 and 0, 2, 3; the second quad is the same pattern moved up
    // by four vertices.
    EXPECT_EQ(vbo.m_Indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // Draws add up over the whole test, one for the strips and one for the quads, whereas the
    // index list holds just the latest batch.
    EXPECT_EQ(vbo.m_Draws, 2);
}

// Checks two cases where the vertices written hold more than was asked for: texture coordinates
// the shader skips, and colours the mesh lacks.
TEST_F(BatchRenderingTest, TheShadersTextureCoordinatesAreWidenedToOneBlockAndMissingColourIsSupplied)
{
    Mesh& mesh = NewMesh(3, kPosition | kUV0 | kUV1 | kUV2);
    MeshRenderer& renderer = NewRenderer(mesh);
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(100, 0, 0));
    AddInstance(renderer);
    AddInstance(renderer, moved, kScaleNone);
    Render(ShaderReading(kPosition | kUV0 | kUV2));
    // Coordinates 0 and 2 pull in 1: position and three pairs, 36 bytes.
    EXPECT_EQ(DeviceCalls({"BeginDynamicBatching"}), (std::vector<std::string>{"BeginDynamicBatching(ch(29,51), 57, 36, ptr, 6, 6, 0)"}));
    const CapturingVBO& vbo = m_Capturing->VBO();
    ASSERT_EQ(vbo.m_Vertices.size(), 6u * 36);
    const float* v = vbo.Vertex(4);  // the second instance's vertex 1
    // The translation moves x from 1 to 101 and leaves the coordinates alone. The pairs (1, 10),
    // (1, 20) and (1, 30) show that the unrequested middle set carries the mesh's real data.
    EXPECT_EQ(std::vector<float>(v, v + 9), (std::vector<float>{101, 0, 0, 1, 10, 1, 20, 1, 30}));

    Mesh& bare = NewMesh(3, kPosition);
    MeshRenderer& bareRenderer = NewRenderer(bare);
    m_Instances.clear();
    AddInstance(bareRenderer);
    AddInstance(bareRenderer);
    Render(ShaderReading(kPosition | kColor));
    ASSERT_EQ(vbo.m_Stride, 16u) << "the device needs colours, so white ones are written";
    uint32_t color = 0;
    // Reads the last of the six vertices, where the colour follows 12 bytes of position. White has
    // all bits set, so the check does not depend on byte order.
    std::memcpy(&color, vbo.m_Vertices.data() + 16 * 5 + 12, 4);
    EXPECT_EQ(color, 0xFFFFFFFFu);
}

// Merges a stretched instance with a translated one, so each must be transformed by its own
// matrix.
TEST_F(BatchRenderingTest, ANonUniformlyScaledInstanceJoinsAndItsNormalsUseTheInverseTranspose)
{
    Mesh& mesh = NewMesh(3, kPosition | kNormal);
    MeshRenderer& renderer = NewRenderer(mesh);
    Matrix4x4f stretched;
    stretched.SetScale(Vector3f(2, 1, 1));
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(5, 0, 0));
    AddInstance(renderer, stretched, kScaleNonUniform);
    AddInstance(renderer, moved, kScaleNone);
    // The statistics checked at the end are gathered between this call and EndFrameStats, so the
    // draw has to happen in between.
    m_Device->BeginFrameStats();
    Render(ShaderReading(kPosition | kNormal));
    m_Device->EndFrameStats();
    ASSERT_EQ(Count("BeginDynamicBatching"), 1);
    const CapturingVBO& vbo = m_Capturing->VBO();
    ASSERT_EQ(vbo.m_Stride, 24u);
    struct Expected { size_t vertex; float values[6]; };
    // Vertex 1 belongs to the first instance and vertex 4 is vertex 1 of the second. The stretched
    // normal is expected as (0.3, 0.8, 0), whose length is about 0.85, so the batch writes it
    // without normalising it.
    const Expected expected[] = {
        {1, {2, 0, 0, 0.3f, 0.8f, 0}},  // (0.6, 0.8, 0) through diag(1/2, 1, 1), not diag(2, 1, 1)
        {4, {6, 0, 0, 0.6f, 0.8f, 0}},
    };
    for (const Expected& e : expected)
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(vbo.Vertex(e.vertex)[k], e.values[k], 1e-6f) << e.vertex << " " << k;

    const GfxDeviceStats::DrawStats& stats = m_Device->GetFrameStats().GetDrawStats();
    // One batch of two meshes, each with one triangle over three vertices. The time varies from
    // run to run, so it is merely required to be positive.
    EXPECT_EQ(stats.batches, 1);
    EXPECT_EQ(stats.batchedCalls, 2);
    EXPECT_EQ(stats.batchedTris, 2);
    EXPECT_EQ(stats.batchedVerts, 6);
    EXPECT_GT(stats.dynamicBatchingTime, 0);
}

// Sub-meshes of one combined mesh are drawn as ranges of its existing buffers, so no vertices are
// rewritten, but the limit on indices still splits the run.
TEST_F(BatchRenderingTest, AStaticBatchRunStopsWhereItWouldPass32000Indices)
{
    // Three sub-meshes of 12000 indices over their own three vertices.
    Mesh& combined = MeshTest::NewMesh();
    // The positions can all be zero because the test looks at ranges and counts, not at vertices.
    std::vector<Vector3f> positions(9, Vector3f(0, 0, 0));
    combined.SetVertices(positions.data(), positions.size());
    combined.SetSubMeshCount(3, false);
    for (int k = 0; k < 3; ++k)
    {
        std::vector<uint16_t> indices;
        // Sub-mesh k uses vertices 3k to 3k + 2, which gives each range a first vertex and a count
        // that can be told apart in the log.
        for (int i = 0; i < 12000; ++i)
            indices.push_back(uint16_t(3 * k + i % 3));
        combined.SetIndices(indices.data(), indices.size(), k, kPrimitiveTriangles);
    }
    for (int k = 0; k < 3; ++k)
    {
        MeshRenderer& renderer = NewRenderer(combined);
        renderer.SetMaterialCount(1);
        renderer.SetSubsetIndex(0, k);
        // Makes sure the renderers really belong to the same static batch; without that the draws
        // below would not test the static path.
        ASSERT_EQ(renderer.GetStaticBatchIndex(), combined.GetInstanceID());
        AddInstance(renderer, Matrix4x4f::identity, kScaleNone, k);
    }
    Render(ShaderReading(kPosition));
    // Dynamic batching is allowed for this draw, yet the static path must be taken.
    EXPECT_EQ(Count("BeginDynamicBatching"), 0);
    const std::vector<std::string> draws = DeviceCalls({"DrawBuffers"});
    ASSERT_EQ(draws.size(), 2u);
    // Two sub-meshes make 24000 indices and the third would make 36000, so it gets a draw of its
    // own. Offsets are in bytes: 12000 indices of two bytes put the second range at 24000 and the
    // third at 48000.
    EXPECT_NE(draws[0].find("[{0,0,12000,0,0,3,0},{0,24000,12000,0,3,3,0}]"), std::string::npos) << draws[0];
    EXPECT_NE(draws[1].find("[{0,48000,12000,0,6,3,0}]"), std::string::npos) << draws[1];
    EXPECT_EQ(DeviceCalls({"AddStaticBatchStats"}),
              (std::vector<std::string>{"AddStaticBatchStats(8000, 6, 2)", "AddStaticBatchStats(4000, 3, 1)"}));
}

// Calls the device directly instead of drawing instances, since sprites enter a batch through
// DynamicBatchSprite.
TEST_F(BatchRenderingTest, SpritesAreWrittenWithTheirColourAndTheSuppliedNormalAndTangent)
{
    const SpriteVertex sprite[3] = {{Vector3f(0, 0, 0), Vector2f(0, 0)}, {Vector3f(1, 0, 0), Vector2f(1, 0)}, {Vector3f(0, 1, 0), Vector2f(0, 1)}};
    const uint16_t indices[3] = {0, 1, 2};
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(0, 0, 3));
    // The mask asks for a normal and a tangent that neither the sprite's vertices hold nor the
    // shader reads, so the device has to fill them in. The stride is 12 + 12 + 4 + 8 + 16 = 52
    // bytes.
    const uint32_t mask = kPosition | kNormal | kColor | kUV0 | (1u << kShaderChannelTangent);
    const ChannelAssigns channels = ShaderReading(kPosition | kColor | kUV0);
    m_Device->BeginFrameStats();
    // Room for both sprites is requested up front: six vertices and six indices.
    m_Device->BeginDynamicBatching(channels, mask, 52, nullptr, 6, 6, kPrimitiveTriangles);
    m_Device->DynamicBatchSprite(&moved, sprite, 3, indices, 3, ColorRGBA32(10, 20, 30, 40));
    m_Device->DynamicBatchSprite(nullptr, sprite, 3, indices, 3, ColorRGBA32(10, 20, 30, 40));
    m_Device->EndDynamicBatching(kScaleNone);
    m_Device->EndFrameStats();
    const CapturingVBO& vbo = m_Capturing->VBO();
    // The sprites share one source index list, so 3, 4, 5 shows that the second was rebased past
    // the first.
    EXPECT_EQ(vbo.m_Indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(vbo.m_Vertices.size(), 6u * 52);
    const float* v = vbo.Vertex(1);
    // Vertex 1 moved to z = 3 by the matrix, followed by the supplied normal, which faces along
    // negative z.
    EXPECT_EQ(std::vector<float>(v, v + 6), (std::vector<float>{1, 0, 3, 0, 0, -1}));
    const uint8_t* color = vbo.m_Vertices.data() + 52 + 24;
    EXPECT_EQ(std::vector<uint8_t>(color, color + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
    // The colour fills float 6, so the texture coordinate (1, 0) starts at 7 and the tangent (1,
    // 0, 0, -1) at 9.
    EXPECT_EQ(std::vector<float>(v + 7, v + 13), (std::vector<float>{1, 0, 1, 0, 0, -1}));
    // Vertex 5 is vertex 2 of the second sprite, the one added with a null matrix.
    EXPECT_EQ(vbo.Vertex(5)[1], 1.0f) << "no matrix: as they are";
    EXPECT_EQ(m_Device->GetFrameStats().GetDrawStats().batchedCalls, 2);
}

// Only the first renderer is given a property block, and the same two instances are drawn once
// merged and once separately.
TEST_F(BatchRenderingTest, TheFirstRenderersPropertiesGoBeforeTheBatchAndBeforeEachDrawOneByOne)
{
    Mesh& mesh = NewMesh(8, kPosition, 36);
    MeshRenderer& first = NewRenderer(mesh);
    MeshRenderer& second = NewRenderer(mesh);
    MaterialPropertyBlock block;
    block.AddPropertyFloat(Techne::FastPropertyName("_Wind"), 2.0f);
    first.SetPropertyBlock(block);
    AddInstance(first);
    AddInstance(second);
    Render(ShaderReading(kPosition), true);
    EXPECT_EQ(Count("SetMaterialProperties"), 1);
    EXPECT_EQ(Count("BeginDynamicBatching"), 1);
    Render(ShaderReading(kPosition), false);
    // The log was cleared by the second draw, so the three calls are all its own: one at the start
    // and one for each of the two draws.
    EXPECT_EQ(Count("SetMaterialProperties"), 3) << "once first, then before each draw";
    EXPECT_EQ(Count("DrawBuffers"), 2);
}
