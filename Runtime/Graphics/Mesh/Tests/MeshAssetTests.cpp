/*
 * Checks Mesh through its setters and getters, along with the free functions that work on its
 * data: strip conversion, surface measures and tangent frames. Most tests start from the fixture's
 * empty mesh or its quad of 4 vertices and 6 indices, change it, and read back sub-mesh records,
 * channels or bounds. Vertices are set before indices, because SetIndices refuses an index beyond
 * the vertex count. A refused call is checked twice where it matters: the message it logs, and the
 * mesh data it has to leave as they were.
 */
#include <algorithm>
#include "Runtime/Graphics/Mesh/Tests/MeshTestFixture.h"
#include "Runtime/Geometry/TangentSpaceCalculation.h"
#include "Runtime/Graphics/Mesh/MeshGeometryMeasures.h"
#include "Runtime/Graphics/Mesh/TriStripper.h"
#include "Runtime/Streaming/ApproximateUVDistribution.h"
#include "Runtime/Testing/ExpectedLog.h"

TEST_F(MeshTest, NewMeshHasOneUntypedSubMeshAndDirtyFlags)
{
    Mesh& mesh = NewMesh();
    ASSERT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh.GetSubMesh(0).topology, -1);
    EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 0u);
    EXPECT_EQ(mesh.GetBounds(), AABB::zero);
    EXPECT_TRUE(mesh.GetIsReadable());
    EXPECT_TRUE(mesh.GetVerticesDirty());
    EXPECT_TRUE(mesh.GetIndicesDirty());
    // The sub-mesh without a topology still has a bit in the mask. The low five bits of -1 are 31,
    // so it shows up as bit 31, apart from the real topologies.
    EXPECT_EQ(mesh.GetTopologyMask(), 1u << 31);
}

TEST_F(MeshTest, PrimitiveCountsFollowTheTopology)
{
    struct Case { GfxPrimitiveType topology; int indices; uint32_t primitives; };
    // A line strip of 5 indices has 5 - 1 = 4 lines. Quads count as triangles, two for each four
    // indices, so 8 indices give 4 and not 2.
    const Case kCases[] = {{kPrimitiveLineStrip, 5, 4}, {kPrimitiveQuads, 8, 4}, {kPrimitiveTriangles, 6, 2}, {kPrimitivePoints, 3, 3}};
    for (const Case& c : kCases)
    {
        Mesh& mesh = NewMesh();
        std::vector<Vector3f> positions(8, Vector3f(0, 0, 0));
        mesh.SetVertices(positions.data(), positions.size());
        std::vector<uint16_t> indices(c.indices);
        for (int i = 0; i < c.indices; ++i)
            indices[i] = uint16_t(i % 8);
        ASSERT_TRUE(mesh.SetIndices(indices.data(), indices.size(), 0, c.topology));
        EXPECT_EQ(mesh.GetPrimitiveCount(), c.primitives) << c.topology;
    }
}

// The vertex range is the lowest index and the span up to the highest, wherever in the
// list they stand: inside the eight-index steps, in the tail, or in both.
TEST_F(MeshTest, ASubMeshsVertexRangeSpansItsLowestToItsHighestIndex)
{
    Mesh& mesh = NewMesh();
    std::vector<Vector3f> positions(65535, Vector3f(0, 0, 0));
    mesh.SetVertices(positions.data(), positions.size());
    struct Case { uint16_t low, high; };
    // 65534 is the highest index that 65535 vertices allow, and 3 with 3 is a range of one vertex.
    // 32767 and 32768 lie on both sides of the signed 16-bit limit, so a signed comparison would
    // swap lowest and highest.
    const Case values[] = { { 0, 65534 }, { 3, 3 }, { 32767, 32768 }, { 100, 40000 } };
    // Counts up to 27 cover lists shorter than one step of eight, exact multiples of eight, and
    // three full steps with a tail of three.
    for (const Case& v : values)
        for (size_t count = 1; count <= 27; ++count)
            for (size_t lowAt = 0; lowAt < count; lowAt += 3)
            {
                // Spreads the highest index over the list independently of the lowest: with count
                // 10 and lowAt 3 it stands at 17 % 10 = 7.
                const size_t highAt = (lowAt * 5 + 2) % count;
                // The filler lies between the two values, so it never widens the range. The sum is
                // taken as int and does not overflow 16 bits.
                std::vector<uint16_t> indices(count, uint16_t((v.low + v.high) / 2));
                indices[lowAt] = v.low;
                indices[highAt] = v.high;
                // When both places coincide, the high value has just overwritten the low one.
                // Putting the low one back leaves a range from low to the filler; a list of one
                // index keeps the high value.
                if (lowAt == highAt)
                    indices[lowAt] = count > 1 ? v.low : v.high;
                // The expected range comes from the finished list rather than from v, because the
                // high value is missing when the two places coincide.
                const uint16_t low = *std::min_element(indices.begin(), indices.end());
                const uint16_t high = *std::max_element(indices.begin(), indices.end());
                ASSERT_TRUE(mesh.SetIndices(indices.data(), indices.size(), 0, kPrimitivePoints));
                EXPECT_EQ(mesh.GetSubMesh(0).firstVertex, low) << count << " " << lowAt;
                EXPECT_EQ(mesh.GetSubMesh(0).vertexCount, uint32_t(high) - low + 1u) << count << " " << lowAt;
            }
}

TEST_F(MeshTest, CopyOnWriteLeavesAnotherHoldersDataIntact)
{
    Mesh& mesh = NewQuad();
    // Takes a second reference to the data, so Clear has to give the mesh a new block instead of
    // emptying this one.
    SharedMeshData* held = mesh.AcquireSharedMeshData();
    mesh.Clear(false);
    EXPECT_EQ(held->m_VertexData.GetVertexCount(), 4u);
    // The size is in bytes: 6 indices of two bytes each.
    EXPECT_EQ(held->m_IndexBuffer.size(), 12u);
    EXPECT_NE(&mesh.GetSharedMeshData(), held);
    EXPECT_EQ(mesh.GetSharedMeshData().GetRefCount(), 1);
    // Gives back the reference taken above. It comes after the checks, since it may be the last
    // one and held must not be read afterwards.
    held->Release();
}

TEST_F(MeshTest, ClearKeepsTheLayoutOnlyWhenAskedAndAlwaysTheBounds)
{
    Mesh& kept = NewQuad();
    const AABB bounds = kept.GetBounds();
    kept.Clear(true);
    // The four channels stay declared although there are no vertices left and the data pointer is
    // null. Code that finds a channel in the mask must still check the vertex count.
    EXPECT_EQ(kept.GetAvailableChannels(), 0x0Fu);
    EXPECT_EQ(kept.GetVertexCount(), 0u);
    EXPECT_EQ(kept.GetVertexData().GetDataPtr(), nullptr);
    EXPECT_EQ(kept.GetBounds(), bounds);
    Mesh& dropped = NewQuad();
    dropped.Clear(false);
    EXPECT_EQ(dropped.GetAvailableChannels(), 0u);
}

TEST_F(MeshTest, BoundsHoldEveryBlendShapeFullyApplied)
{
    Mesh& mesh = NewQuad();
    // The starting bounds are computed in the same way as the later ones, so the difference comes
    // from the blend shape alone.
    mesh.RecalculateBounds();
    const AABB before = mesh.GetBounds();
    BlendShapeData shapes;
    std::vector<Vector3f> deltas(4, Vector3f(0, 0, 0));
    deltas[1] = Vector3f(1, 0, 0);
    BlendShape frame;
    SetBlendShapeVertices(deltas, {}, {}, shapes.vertices, frame);
    shapes.shapes.push_back(frame);
    shapes.fullWeights.push_back(100.0f);
    BlendShapeChannel channel;
    InitializeChannel("Smile", 0, 1, channel);
    shapes.channels.push_back(channel);
    mesh.SwapBlendShapeData(shapes);
    mesh.RecalculateBounds();
    // Vertex 1 moves by 1 along x at full weight. The maximum grows by 1 and the minimum stays, so
    // half the size and the centre both grow by 0.5.
    EXPECT_FLOAT_EQ(mesh.GetBounds().GetExtent().x, before.GetExtent().x + 0.5f);
    EXPECT_FLOAT_EQ(mesh.GetBounds().GetCenter().x, before.GetCenter().x + 0.5f);
}

TEST_F(MeshTest, DynamicBatchingLimitIs300ReferencedVertices)
{
    // Index 299 gives a span of 0 to 299, which is 300 vertices, and index 300 gives 301. The mesh
    // has 301 vertices in both cases and the triangle uses three of them, so it is the span from
    // lowest to highest index that is limited.
    for (uint16_t last : {uint16_t(299), uint16_t(300)})
    {
        Mesh& mesh = NewMesh();
        std::vector<Vector3f> positions(301, Vector3f(0, 0, 0));
        mesh.SetVertices(positions.data(), positions.size());
        const uint16_t indices[3] = {0, 1, last};
        mesh.SetIndices(indices, 3, 0, kPrimitiveTriangles);
        EXPECT_EQ(mesh.IsSuitableSizeForDynamicBatching(), last == 299) << last;
    }
}

TEST_F(MeshTest, SetVerticesRefusesTooManyAndTooFewPositions)
{
    ExpectLogged provoked1(LogType_Error, "Mesh.vertices is too large. A mesh may not have more than");
    ExpectLogged provoked2(LogType_Error, "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the");
    TestLogCapture log;
    Mesh& mesh = NewQuad();
    // 65536 is one more than the largest count accepted, as the last call of this test shows. With
    // 65535 vertices the highest index is 65534.
    std::vector<Vector3f> many(65536, Vector3f(0, 0, 0));
    mesh.SetVertices(many.data(), many.size());
    EXPECT_EQ(mesh.GetVertexCount(), 4u);
    // The quad's triangles use index 3, so three positions would leave it without a vertex. The
    // call is refused as a whole and the 4 old vertices stay.
    mesh.SetVertices(many.data(), 3);
    EXPECT_EQ(mesh.GetVertexCount(), 4u);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
        "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.",
        "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array."}));
    mesh.SetVertices(many.data(), 65535);
    EXPECT_EQ(mesh.GetVertexCount(), 65535u);
}

TEST_F(MeshTest, AddedVerticesGetDefaultsFromACountOfZeroToo)
{
    // The quad grows from 4 to 6 vertices, so 4 and 5 have no colour of their own and get opaque
    // white.
    Mesh& grown = NewQuad();
    const Vector3f six[6] = {};
    grown.SetVertices(six, 6);
    std::vector<ColorRGBA32> colors(6);
    grown.ExtractColorArray(colors.data());
    EXPECT_EQ(colors[5].r, 255);
    EXPECT_EQ(colors[5].a, 255);

    // Channels set before any vertex (count 0) are cleared as well, never left undefined.
    Mesh& empty = NewMesh();
    // The channel is declared while there is no vertex to store, so its default values can be
    // written only when SetVertices brings the first ones.
    empty.CreateDefaultFormatChannel(kShaderChannelColor);
    empty.SetVertices(six, 6);
    empty.ExtractColorArray(colors.data());
    EXPECT_EQ(colors[0].g, 255);
}

TEST_F(MeshTest, SameCountMovesVerticesButNotTheBounds)
{
    Mesh& mesh = NewQuad();
    const AABB bounds = mesh.GetBounds();
    const Vector3f moved[4] = {Vector3f(5, 5, 5), Vector3f(6, 5, 5), Vector3f(6, 6, 5), Vector3f(5, 6, 5)};
    // With an unchanged count the bounds go stale on purpose: whoever moves vertices this way has
    // to call RecalculateBounds. A changed count, as with the five below, updates them.
    mesh.SetVertices(moved, 4);
    EXPECT_EQ(mesh.GetBounds(), bounds);
    const Vector3f five[5] = {};
    mesh.SetVertices(five, 5);
    EXPECT_NE(mesh.GetBounds(), bounds);
}

TEST_F(MeshTest, AttributeSettersNameTheArrayTheyRefuse)
{
    ExpectLogged provoked1(LogType_Error, "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices");
    ExpectLogged provoked2(LogType_Error, "Mesh.uv is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
    ExpectLogged provoked3(LogType_Error, "Mesh.uv2 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
    TestLogCapture log;
    Mesh& mesh = NewQuad();
    const Vector3f three[3] = {};
    mesh.SetNormals(three, 3);
    const Vector2f uv[3] = {};
    // Set 1 is reported as uv2, while set 2 gets the plain name uv. The expected messages follow
    // the order of the calls, so uv2 comes before uv.
    mesh.SetUv(1, uv, 3);
    mesh.SetUv(2, uv, 3);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
        "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
        "Mesh.uv2 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
        "Mesh.uv is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."}));
    EXPECT_TRUE(mesh.HasChannel(kShaderChannelNormal));
    // No array and a count of 0 remove the channel; this is not the size mismatch refused above,
    // which left the old normals in place.
    mesh.SetNormals(nullptr, 0);
    EXPECT_FALSE(mesh.HasChannel(kShaderChannelNormal));
    const float wide[20] = {};
    // Both calls give the right number of vertices, 4. What is wrong is the 5 components in the
    // first and the set number 4 in the second, and neither is logged.
    mesh.SetUv(0, wide, 5, 4);
    mesh.SetUv(4, wide, 2, 4);
    EXPECT_EQ(log.Messages().size(), 3u) << "invalid sets and component counts do nothing";
}

TEST_F(MeshTest, SwizzledColorsAreStoredBgraAndReadBackRgba)
{
    // Has to be set before the quad is made, since the colours are reordered when they are stored.
    gGraphicsCaps.needsToSwizzleVertexColors = true;
    Mesh& mesh = NewQuad();
    // Steps over three strides to the colour of the fourth vertex. Blue, 30, is in the first byte
    // and red, 10, in the third; ExtractColorArray swaps them back.
    const uint8_t* stored = mesh.GetVertexData().GetChannelDataPtr(kShaderChannelColor) + mesh.GetVertexData().GetChannelStride(kShaderChannelColor) * 3;
    EXPECT_EQ(stored[0], 30);
    EXPECT_EQ(stored[2], 10);
    ColorRGBA32 colors[4];
    mesh.ExtractColorArray(colors);
    EXPECT_EQ(colors[3].r, 10);
    EXPECT_EQ(colors[3].b, 30);
}

TEST_F(MeshTest, TrianglesOfEveryTopology)
{
    ExpectLogged provoked1(LogType_Error, "Failed getting triangles. Submesh topology is lines or points.");
    TestLogCapture log;
    TriangleList triangles;
    Mesh& fresh = NewMesh();
    // The untyped sub-mesh of a new mesh is refused with the same message as lines and points, and
    // the list stays empty.
    EXPECT_FALSE(fresh.GetTriangles(triangles));
    EXPECT_TRUE(triangles.empty());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed getting triangles. Submesh topology is lines or points."});

    Mesh& mesh = NewMesh();
    const Vector3f positions[8] = {};
    mesh.SetVertices(positions, 8);
    mesh.SetSubMeshCount(2, false);
    const uint16_t list[6] = {0, 1, 2, 3, 4, 5};
    const uint16_t quad[4] = {4, 5, 6, 7};
    mesh.SetIndices(list, 6, 0, kPrimitiveTriangles);
    mesh.SetIndices(quad, 4, 1, kPrimitiveQuads);
    ASSERT_TRUE(mesh.GetTriangles(triangles));
    // The sub-meshes follow each other in one list. The quad 4, 5, 6, 7 is split along the
    // diagonal from its first corner into 4, 5, 6 and 4, 6, 7.
    EXPECT_EQ(std::vector<uint32_t>(triangles.begin(), triangles.end()), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 4, 5, 6, 4, 6, 7}));
    uint32_t t[3];
    // Triangles are numbered across the sub-meshes: 0 and 1 come from the list, 2 and 3 from the
    // quad. Number 4 is past the end and gives false without a message being needed.
    EXPECT_TRUE(mesh.ExtractTriangle(3, t));
    EXPECT_FALSE(mesh.ExtractTriangle(4, t));
}

TEST_F(MeshTest, SetIndicesChecksCountsAndRangesAndPacksSubMeshes)
{
    ExpectLogged provoked1(LogType_Error, "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3,");
    ExpectLogged provoked2(LogType_Error, "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
    TestLogCapture log;
    Mesh& mesh = NewMesh();
    const Vector3f positions[8] = {};
    mesh.SetVertices(positions, 8);
    mesh.SetSubMeshCount(2, false);
    const uint32_t seven[7] = {0, 1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(mesh.SetIndices(seven, 7, 0, kPrimitiveTriangles));
    // The multiple-of-three rule holds for triangles; the same seven indices pass as lines.
    EXPECT_TRUE(mesh.SetIndices(seven, 7, 0, kPrimitiveLines));
    EXPECT_TRUE(mesh.SetIndices(seven, 3, 1, kPrimitiveTriangles));
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 14u);
    // Replacing 7 indices with 6 moves the data of the next sub-mesh from byte 14 to byte 12, with
    // no gap left between them. A firstByte read earlier is out of date after any such call.
    EXPECT_TRUE(mesh.SetIndices(seven, 6, 0, kPrimitiveTriangles));
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 12u);
    // 65536 would be index 0 once cut to 16 bits: it is refused instead.
    const uint32_t wide[3] = {0, 1, 65536};
    EXPECT_FALSE(mesh.SetIndices(wide, 3, 1, kPrimitiveTriangles));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
        "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
        "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 8"}));
}

TEST_F(MeshTest, GrowingTheSubMeshCountAppendsEmptyTriangleLists)
{
    Mesh& mesh = NewQuad();
    mesh.SetSubMeshCount(3, false);
    ASSERT_EQ(mesh.GetSubMeshCount(), 3u);
    // An added sub-mesh is typed as triangles from the start, unlike the first one of a new mesh,
    // whose topology is -1. Being empty, it begins at the end of the quad's indices, byte 12.
    EXPECT_EQ(mesh.GetSubMesh(2).topology, kPrimitiveTriangles);
    EXPECT_EQ(mesh.GetSubMesh(2).firstByte, 12u);
    EXPECT_EQ(mesh.GetSubMesh(2).indexCount, 0u);
}

TEST_F(MeshTest, StripsConvertWithAlternatingWinding)
{
    const uint16_t strip[6] = {0, 1, 2, 2, 3, 4};
    dynamic_array<uint32_t> triangles;
    // The 9 is there to show that this overload appends to the array instead of replacing what it
    // holds.
    triangles.push_back(9);
    Destripify(strip, 6, triangles);
    // Of the four windows of three, 1, 2, 2 and 2, 2, 3 repeat an index and are dropped. The last
    // one, 2, 3, 4, stands at the odd position 3, so its first two indices are swapped to 3, 2, 4.
    // The skipped windows still count for the winding.
    EXPECT_EQ(std::vector<uint32_t>(triangles.begin(), triangles.end()), (std::vector<uint32_t>{9, 0, 1, 2, 3, 2, 4}));
    const uint16_t degenerate[4] = {0, 1, 1, 2};
    // Both windows, 0, 1, 1 and 1, 1, 2, repeat an index. Two indices, as in the next check, do
    // not make a window at all.
    EXPECT_EQ(CountTrianglesInStrip(degenerate, 4), 0);
    EXPECT_EQ(CountTrianglesInStrip(degenerate, 2), 0);
    const uint16_t four[4] = {0, 1, 2, 3};
    // Four strip indices give at most two triangles, so the caller provides room for six; this
    // overload writes into plain memory.
    uint16_t out[6];
    Destripify(four, 4, out);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 6), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));

    SubMeshContainer subMeshes(1);
    subMeshes[0].topology = kPrimitiveTriangleStrip;
    subMeshes[0].indexCount = 6;
    dynamic_array<uint16_t> indices;
    indices.assign(strip, strip + 6);
    Mesh::ConvertSubMeshesToTriangles(subMeshes, indices);
    // The triangles go behind the strip, which stays in the buffer: 6 strip indices of two bytes
    // end at byte 12. Element 9 is then the first index of the second triangle, 3.
    EXPECT_EQ(subMeshes[0].triangleFirstByte, 12u);
    EXPECT_EQ(subMeshes[0].triangleIndexCount, 6u);
    EXPECT_EQ(indices[9], 3);
}

TEST_F(MeshTest, BoneWeightsReduceAndBoundBones)
{
    ExpectLogged provoked1(LogType_Error, "Bone influences index is not within the number of bones.");
    ExpectLogged provoked2(LogType_Error, "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the");
    TestLogCapture log;
    Mesh& mesh = NewMesh();
    const Vector3f positions[2] = {Vector3f(1, 0, 0), Vector3f(0, 0, 0)};
    mesh.SetVertices(positions, 2);
    Matrix4x4f poses[3];
    for (Matrix4x4f& pose : poses)
        pose.SetIdentity();
    // Bone 0 has a pose of its own, which moves a vertex up by 2. Vertex 0 at (1, 0, 0) therefore
    // appears at (1, 2, 0) in the bounds of that bone.
    poses[0].SetTranslate(Vector3f(0, 2, 0));
    mesh.SetBindposes(poses, 3);
    BoneInfluence weights[2];
    weights[0].weight[0] = 0.5f; weights[0].weight[1] = 0.3f; weights[0].weight[2] = 0.2f;
    weights[0].boneIndex[0] = 0; weights[0].boneIndex[1] = 1; weights[0].boneIndex[2] = 2;
    weights[1].weight[0] = 1.0f; weights[1].boneIndex[0] = 1;
    // One weight entry for two vertices is refused; the array must have one for each vertex.
    EXPECT_FALSE(mesh.SetBoneWeights(weights, 1));
    ASSERT_TRUE(mesh.SetBoneWeights(weights, 2));
    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(mesh.GetSkinInfluence(2));
    // Cutting down to two influences drops the 0.2 and scales the rest to a sum of 1: 0.5 / 0.8 =
    // 0.625 and 0.3 / 0.8 = 0.375.
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.625f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.375f);
    EXPECT_EQ(mesh.GetSkinInfluence(3), nullptr);
    // The highest bone index in use is 2, so three bones are enough and two are not.
    EXPECT_TRUE(mesh.VerifyBoneIndices(3));
    EXPECT_FALSE(mesh.VerifyBoneIndices(2));

    const dynamic_array<MinMaxAABB>& bones = mesh.GetCachedBonesBounds();
    ASSERT_EQ(bones.size(), 3u);
    // Vertex 0 is the one vertex with weight on bone 0, so the box is a single point.
    EXPECT_EQ(bones[0].m_Min, Vector3f(1, 2, 0));
    EXPECT_EQ(bones[0].m_Max, Vector3f(1, 2, 0));
    weights[0].weight[0] = 0.0f;
    // Three bind poses allow the indices 0 to 2. One index of 3 makes the whole result empty, not
    // just the box of that bone, so callers must check the size before indexing.
    weights[0].boneIndex[2] = 3;
    mesh.SetBoneWeights(weights, 2);
    EXPECT_TRUE(mesh.GetCachedBonesBounds().empty());
    EXPECT_EQ(log.Messages().back(), "Bone influences index is not within the number of bones.");
    EXPECT_TRUE(mesh.GetVertexData().GetStream(1).channelMask == 0) << "no second stream without channels for it";
}

TEST_F(MeshTest, CopyTransformedScalesPositionsAndKeepsUnitNormals)
{
    Mesh& source = NewQuad();
    Mesh& copy = NewMesh();
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 2));
    copy.CopyTransformed(source, scale);
    Vector3f positions[4], normals[4];
    copy.ExtractVertexArray(positions);
    copy.ExtractNormalArray(normals);
    EXPECT_EQ(positions[2], Vector3f(2, 2, 0));
    // Under a scale of 2 a normal would come out with length 2 if it were not normalized again.
    EXPECT_FLOAT_EQ(Magnitude(normals[0]), 1.0f);
    // The bounds are taken over from the source and do not follow the scale, though the positions
    // do. The caller has to recalculate them if they matter.
    EXPECT_EQ(copy.GetBounds(), source.GetBounds());
    EXPECT_EQ(copy.GetTotalIndexCount(), 6u);
}

TEST_F(MeshTest, RecalculatedNormalsOfATriangle)
{
    Mesh& mesh = NewMesh();
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(5, 5, 5)};
    mesh.SetVertices(positions, 4);
    const uint16_t triangle[3] = {0, 1, 2};
    mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles);
    mesh.RecalculateNormals();
    Vector3f normals[4];
    mesh.ExtractNormalArray(normals);
    EXPECT_EQ(normals[1], Vector3f(0, 0, 1));
    // No triangle uses vertex 3, so it has nothing to sum up; its normal is a plain zero vector
    // and not the result of a division by zero.
    EXPECT_EQ(normals[3], Vector3f(0, 0, 0));
}

TEST_F(MeshTest, InstantiatedMeshIsMadeOncePerOwner)
{
    Mesh& mesh = NewQuad();
    Mesh& owner = NewMesh();
    owner.SetName("Owner");
    // The instance is requested while the world is playing, and the flag is set back at the end
    // because it is global.
    SetIsWorldPlaying(true);
    Mesh* copy = GetInstantiatedMesh(&mesh, &owner);
    // The copy is made outside the fixture's own helpers, so it is added to the fixture's list of
    // meshes by hand.
    m_Meshes.push_back(copy);
    EXPECT_NE(copy, &mesh);
    EXPECT_STREQ(copy->GetName(), "Quad Instance");
    // Asking again with the copy and the same owner returns that copy, so repeated calls do not
    // pile up instances.
    EXPECT_EQ(GetInstantiatedMesh(copy, &owner), copy);
    EXPECT_EQ(copy->GetVertexCount(), 4u);
    SetIsWorldPlaying(false);
}

TEST_F(MeshTest, GeometryMeasures)
{
    dynamic_array<uint32_t> square({0u, 1u, 2u, 0u, 2u, 3u});
    dynamic_array<Vector3f> positions({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)});
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 2));
    // The square has area 1, and doubling both of its sides makes it 4.
    EXPECT_FLOAT_EQ(CalculateSurfaceArea(scale, square, positions), 4.0f);

    // A quad of area 4 over the unit UV square covers 4 units of surface per UV unit.
    Mesh& mesh = NewMesh();
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 2, 0)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    mesh.SetVertices(corners, 4);
    mesh.SetUv(0, uvs, 4);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    EXPECT_FLOAT_EQ(ApproximateUVDistribution(mesh, 0), 4.0f);
    {
        // A new mesh's one sub-mesh has no topology yet: no triangles, and said so.
        ExpectLogged noTopology(LogType_Error, "Failed getting triangles. Submesh topology is lines or points.");
        // Without triangles there is no ratio to form, and the function falls back to 1.
        EXPECT_EQ(ApproximateUVDistribution(NewMesh(), 0), 1.0f) << "no triangles";
    }
    EXPECT_FLOAT_EQ(GetDefaultMetric(scale), 64.0f);

    // Collinear texture coordinates: the bitangent of a zero vector and tangent = bitangent x normal.
    const Vector3f p[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    // The texture coordinates lie on one line. The edges (1, 1) and (2, 2) have the determinant 1
    // * 2 - 2 * 1 = 0, so no tangent directions can be solved from them.
    const Vector2f flat[3] = {Vector2f(0, 0), Vector2f(1, 1), Vector2f(2, 2)};
    const Vector3f n[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const int one[3] = {0, 1, 2};
    Matrix3x3f frames[3];
    CreateTangentSpaceTangents(p, flat, n, frames, 3, one, 1);
    // Column 1 is the bitangent and column 0 the tangent. The y axis crossed with the normal along
    // z gives the x axis, so the frame is still orthogonal.
    EXPECT_EQ(frames[0].GetColumn(1), Vector3f(0, 1, 0));
    EXPECT_EQ(frames[0].GetColumn(0), Vector3f(1, 0, 0));
}

TEST_F(MeshTest, SubMeshIndexCountsForWritingLayOutTheSubMeshesAsSettingThemOneByOne)
{
    ExpectLogged provoked1(LogType_Error, "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
    // Fresh meshes and meshes that had sub-meshes and indices before; counts of zero among
    // others, one sub-mesh, none, and counts that triangles refuse.
    struct Case { std::vector<uint32_t> counts; GfxPrimitiveType topology; };
    // 98298 is a multiple of 3 too large for 16 bits, and puts the second sub-mesh at byte 196596.
    // In 6, 5, 6 the refused count stands in the middle, so both ways must agree on what follows
    // it. The 5 and 4 are refused for triangles but not for lines.
    const Case kCases[] = {
        { {}, kPrimitiveTriangles },
        { { 0 }, kPrimitiveTriangles },
        { { 6 }, kPrimitiveTriangles },
        { { 0, 6, 0, 12 }, kPrimitiveTriangles },
        { { 98298, 6 }, kPrimitiveTriangles },
        { { 6, 5, 6 }, kPrimitiveTriangles },
        { { 5, 4 }, kPrimitiveLines },
    };
    // Each case builds two equal meshes. Path 0 sets the sub-meshes one by one and is the
    // reference; path 1 makes the single call under test.
    for (bool used : { false, true })
        for (const Case& c : kCases)
        {
            std::vector<std::string> messages[2];
            Mesh* meshes[2];
            for (int path = 0; path < 2; ++path)
            {
                TestLogCapture log;
                Mesh& mesh = used ? NewQuad() : NewMesh();
                std::vector<Vector3f> positions(40, Vector3f(1, 2, 3));
                mesh.SetVertices(positions.data(), positions.size());
                // Comes after SetVertices, which updates the bounds when the vertex count changes
                // and would overwrite these.
                mesh.SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
                if (used)
                {
                    mesh.SetSubMeshCount(3, false);
                    // The old indices sit in the third sub-mesh, with an empty one before it, so
                    // leftovers of the old layout would show.
                    const uint16_t indices[6] = { 0, 1, 2, 2, 3, 0 };
                    mesh.SetIndices(indices, 6, 2, kPrimitiveTriangles);
                }
                // Uploaded: the dirty flags are clear.
                mesh.CreateMesh();
                if (path == 0)
                {
                    // Going through a count of 0 drops the old sub-meshes, so none of their ranges
                    // carry over into the new layout.
                    mesh.SetSubMeshCount(0, false);
                    mesh.SetSubMeshCount(c.counts.size(), false);
                    // There is no source array, so the calls reserve space without copying. With
                    // no indices to scan, the vertex range cannot be derived from them and is the
                    // whole mesh.
                    for (size_t s = 0; s < c.counts.size(); ++s)
                        mesh.SetIndicesComplex(nullptr, c.counts[s], s, c.topology, kSetIndicesNoCopy | kSetIndicesWholeVertexRange);
                }
                else
                    mesh.SetSubMeshIndexCountsForWriting(c.counts.data(), c.counts.size(), c.topology);
                meshes[path] = &mesh;
                messages[path] = log.Messages();
            }
            const std::string what = std::to_string(c.counts.size()) + " counts, used " + std::to_string(used);
            EXPECT_EQ(messages[0], messages[1]) << what;
            ASSERT_EQ(meshes[0]->GetSubMeshCount(), meshes[1]->GetSubMeshCount()) << what;
            // Sizes are compared and not contents, since neither path writes any indices.
            EXPECT_EQ(meshes[0]->GetIndexBuffer().size(), meshes[1]->GetIndexBuffer().size()) << what;
            EXPECT_EQ(meshes[0]->GetIndicesDirty(), meshes[1]->GetIndicesDirty()) << what;
            // Compares whole records byte by byte, so a field added to SubMesh is covered too, and
            // so are any padding bytes.
            for (size_t s = 0; s < meshes[0]->GetSubMeshCount(); ++s)
                EXPECT_EQ(0, std::memcmp(&meshes[0]->GetSubMesh(s), &meshes[1]->GetSubMesh(s), sizeof(SubMesh))) << what << ", sub-mesh " << s;
        }
}
