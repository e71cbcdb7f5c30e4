/*
 * Checks mesh welding, triangle ordering for the vertex cache and vertex reordering on small
 * inputs whose exact result can be worked out by hand. The welding tests build raw vertex structs,
 * mesh vertex data or plain arrays, weld them, and compare the kept vertices with the remap, which
 * gives each old vertex its new index. The last test works on a whole mesh, because renumbering
 * vertices has to carry over to the indices of its sub-meshes and to its blend shape deltas.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/Graphics/Mesh/MeshOptimizer.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestFixture.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Misc/MeshWelding.h"

namespace
{
    // Copies into a std::vector, so that an expectation can compare with a brace list and print
    // both sides when it fails.
    template<class T, size_t A>
    std::vector<T> Items(const dynamic_array<T, A>& array)
    {
        return std::vector<T>(array.begin(), array.end());
    }

    template<class T, size_t A>
    void AssignItems(dynamic_array<T, A>& array, const std::vector<T>& items)
    {
        array.assign(items.begin(), items.end());
    }

    // The members lie at bytes 0, 12, 16 and 20 with no padding between them. InputOver writes
    // these offsets as plain numbers, so a change of member order or size has to be made there
    // too.
    struct WeldVertex
    {
        Vector3f position;
        uint8_t color[4];
        uint16_t half[2];
        uint32_t id;
    };

    // The channels point straight into the storage of the vector, so it has to outlive the input
    // and must not grow before the weld. Positions go in first because WeldVertices refuses
    // anything else in that place; the flags choose which other channels take part in the
    // comparison.
    WeldVerticesInput InputOver(const std::vector<WeldVertex>& vertices, bool color, bool half, bool id)
    {
        WeldVerticesInput input;
        input.vertexCount = uint32_t(vertices.size());
        const uint8_t* base = reinterpret_cast<const uint8_t*>(vertices.data());
        input.channels.push_back({kChannelFormatFloat, 3, base, sizeof(WeldVertex), 0.001f});
        if (color)
            input.channels.push_back({kChannelFormatColor, 4, base + 12, sizeof(WeldVertex), 0.001f});
        if (half)
            input.channels.push_back({kChannelFormatHalf, 2, base + 16, sizeof(WeldVertex), 0.001f});
        if (id)
            input.channels.push_back({kChannelFormatUInt32, 1, base + 20, sizeof(WeldVertex), 0.001f});
        return input;
    }

    // Puts a far vertex between the two of interest, so a weld has to find a match that is not its
    // neighbour. Apart from position the three are equal, which lets a test change one value and
    // know that this value alone decides.
    std::vector<WeldVertex> Pair(const Vector3f& a, const Vector3f& b)
    {
        std::vector<WeldVertex> vertices(3);
        for (WeldVertex& v : vertices)
        {
            v.color[0] = v.color[1] = v.color[2] = v.color[3] = 200;
            v.half[0] = v.half[1] = 0x3C00;
            v.id = 7;
        }
        vertices[0].position = a;
        vertices[1].position = Vector3f(5, 5, 5);
        vertices[2].position = b;
        return vertices;
    }
}

TEST(MeshWelding, WeldVerticesMergesWithinTheToleranceWhenEveryChannelAgrees)
{
    struct Case { const char* what; int differ; bool welds; };
    // differ: 0 nothing, 1 colour, 2 half value, 3 32-bit value.
    const Case kCases[] = {{"positions 0.0005 apart", 0, true}, {"different colours", 1, false},
                           {"different half values", 2, false}, {"different 32-bit values", 3, false}};
    for (const Case& c : kCases)
    {
        // The x values differ by 0.0005, half the tolerance of 0.001, so position alone would weld
        // vertices 0 and 2 in each case.
        std::vector<WeldVertex> vertices = Pair(Vector3f(1, 2, 3), Vector3f(1.0005f, 2, 3));
        if (c.differ == 1) vertices[2].color[1] = 10;
        if (c.differ == 2) vertices[2].half[1] = 0x4000;
        if (c.differ == 3) vertices[2].id = 8;
        TestLogCapture log;
        WeldVerticesOutput output;
        WeldVertices(InputOver(vertices, true, true, true), output);
        EXPECT_TRUE(log.Messages().empty()) << c.what;
        ASSERT_EQ(output.remap.size(), 3u) << c.what;
        if (c.welds)
        {
            // Vertex 2 goes into vertex 0, the earlier of the two, and vertex 1 keeps its number
            // because nothing before it was dropped.
            EXPECT_EQ(Items(output.keptVertices), (std::vector<uint32_t>{0, 1})) << c.what;
            EXPECT_EQ(output.remap[2], output.remap[0]) << c.what;
            EXPECT_EQ(output.remap[1], 1u) << c.what;
        }
        else
        {
            EXPECT_EQ(output.keptVertices.size(), 3u) << c.what;
            EXPECT_NE(output.remap[2], output.remap[0]) << c.what;
        }
    }
}

TEST(MeshWelding, WeldVerticesRefusesInputWithoutFloat3PositionsFirst)
{
    ExpectLogged provoked1(LogType_Error, "WeldVertices expects float3 positions as first channel");
    std::vector<WeldVertex> vertices = Pair(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    WeldVerticesInput input = InputOver(vertices, true, false, false);
    // Two components instead of three make the first channel unfit as a position, though its
    // format is still float.
    input.channels[0].length = 2;
    WeldVerticesOutput output;
    // A marker from before the call: a size of 1 afterwards shows the remap was neither cleared
    // nor filled with three entries.
    output.remap.push_back(99);
    TestLogCapture log;
    WeldVertices(input, output);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"WeldVertices expects float3 positions as first channel"}));
    EXPECT_EQ(output.remap.size(), 1u) << "the output is untouched";
    // A default input has no channel at all and is refused as well, which brings the log from one
    // message to two.
    WeldVertices(WeldVerticesInput(), output);
    EXPECT_EQ(log.Messages().size(), 2u);
}

TEST_F(MeshTest, WeldVerticesOverVertexDataKeepsVerticesWithOtherExtraValuesApart)
{
    Mesh& mesh = NewMesh();
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    mesh.SetVertices(positions, 4);
    dynamic_array<uint32_t> extra(kMemTempAlloc);
    WeldVerticesOutput output;
    // With an empty extra array the positions decide alone. The tolerance of 0 still welds exact
    // duplicates, so 2 joins 0 and 3 joins 1.
    WeldVertices(mesh.GetVertexData(), extra, 0.0f, output);
    EXPECT_EQ(Items(output.keptVertices), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(Items(output.remap), (std::vector<uint32_t>{0, 1, 0, 1}));
    // One extra value per vertex. Vertex 2 now has 2 where its twin, vertex 0, has 1, so it stays;
    // vertices 1 and 3 both have 1 and still weld. The output is used again, so the second call
    // has to replace the earlier result, not add to it.
    AssignItems(extra, {1u, 1u, 2u, 1u});
    WeldVertices(mesh.GetVertexData(), extra, 0.0f, output);
    EXPECT_EQ(Items(output.keptVertices), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(Items(output.remap), (std::vector<uint32_t>{0, 1, 2, 1}));
}

TEST(MeshWelding, WeldVertexArrayTurnsTheTwentyFourVertexCubeIntoEight)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    // Six faces of four corners each; every corner appears on three faces.
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
        {
            const uint16_t first = uint16_t(positions.size());
            for (int corner = 0; corner < 4; ++corner)
            {
                float c[3];
                // The face's own axis is fixed by its side, and the two bits of the corner number
                // set the other two axes. For axis 0, side 1, corner 2 this gives (1, -1, 1).
                c[axis] = side ? 1.0f : -1.0f;
                c[(axis + 1) % 3] = (corner & 1) ? 1.0f : -1.0f;
                c[(axis + 2) % 3] = (corner & 2) ? 1.0f : -1.0f;
                positions.push_back(Vector3f(c[0], c[1], c[2]));
            }
            // Two triangles, 0 1 2 and 2 1 3, which share the edge between corners 1 and 2.
            const uint16_t face[6] = {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 2), uint16_t(first + 1), uint16_t(first + 3)};
            triangles.insert(triangles.end(), face, face + 6);
        }
    ASSERT_EQ(positions.size(), 24u);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    EXPECT_TRUE(WeldVertexArray(positions, triangles, remap));
    EXPECT_EQ(positions.size(), 8u);
    // The remap keeps one entry per old vertex, while the positions shrink and the triangles are
    // rewritten in place to the new numbers.
    EXPECT_EQ(remap.size(), 24u);
    for (uint16_t index : triangles)
        EXPECT_LT(index, 8);
}

TEST(MeshWelding, WeldVertexArrayComparesBoneWeightsAndNeverWeldsNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    // The first three are equal in position, so their weights decide. The last two hold a NaN,
    // which is unequal even to itself, so they stay apart although they were built alike.
    AssignItems(positions, {Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(nan, 0, 0), Vector3f(nan, 0, 0)});
    BoneInfluences weights(kMemTempAlloc);
    weights.resize_initialized(5);
    for (BoneInfluence& w : weights)
        w.weight[0] = 1.0f;
    weights[1].weight[0] = 1.0000005f;  // within 0.000001
    weights[2].boneIndex[0] = 3;
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    AssignItems(triangles, {0, 1, 2, 2, 3, 4});
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    EXPECT_TRUE(WeldVertexArray(positions, weights, triangles, remap));
    EXPECT_EQ(positions.size(), 4u);
    EXPECT_EQ(weights.size(), 4u);
    // Vertex 1 joins 0, vertex 2 stays for its other bone and moves up to 1, and the two NaN
    // vertices become 2 and 3.
    EXPECT_EQ(Items(remap), (std::vector<uint16_t>{0, 0, 1, 2, 3}));
    // The weights are packed together with the positions: the influence of old vertex 2 now sits
    // at index 1.
    EXPECT_EQ(weights[1].boneIndex[0], 3);

    dynamic_array<Vector3f> distinct(kMemTempAlloc);
    AssignItems(distinct, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    dynamic_array<uint16_t> same(kMemTempAlloc);
    AssignItems(same, {2, 1, 0});
    // With nothing to merge the result is false and the triangles stay as they are, yet the remap
    // is still filled, here with each vertex's own number in place of the five older entries.
    EXPECT_FALSE(WeldVertexArray(distinct, same, remap));
    EXPECT_EQ(Items(same), (std::vector<uint16_t>{2, 1, 0}));
    EXPECT_EQ(Items(remap), (std::vector<uint16_t>{0, 1, 2}));
}

TEST(MeshOptimizing, CacheOrdersEmitSharedEdgesTogetherOrApart)
{
    // Triangles 0 and 2 share an edge; triangle 1 is far away.
    const unsigned source[9] = {0, 1, 2, 10, 11, 12, 2, 1, 3};
    unsigned out[9];
    VertexCacheOptimizer<unsigned, 16> optimizer;
    // The 13 is the number of vertices, one more than the largest index 12, and the 3 is the
    // number of triangles.
    optimizer.OptimizeTriangles(out, 13, source, 3);
    // Triangle 2 moves ahead because vertices 2 and 1 are still cached. That makes 3 + 1 + 3 = 7
    // misses and 2 hits for the nine indices.
    EXPECT_EQ(std::vector<unsigned>(out, out + 9), (std::vector<unsigned>{0, 1, 2, 2, 1, 3, 10, 11, 12}));
    EXPECT_EQ(optimizer.GetHitCount(), 2u);
    EXPECT_EQ(optimizer.GetMissCount(), 7u);

    VertexCacheDeOptimizer<unsigned, 16> deoptimizer;
    deoptimizer.DeOptimizeTriangles(out, 13, source, 3);
    EXPECT_EQ(std::vector<unsigned>(out, out + 9), (std::vector<unsigned>{0, 1, 2, 10, 11, 12, 2, 1, 3}));
    // Still two hits: only six vertices are loaded before triangle 2 asks for 2 and 1 again, and a
    // cache of 16 holds them all.
    EXPECT_EQ(deoptimizer.GetHitCount(), 2u);
}

TEST_F(MeshTest, ReorderingNumbersVerticesByFirstUseAndDropsUnusedOnesWithTheirDeltas)
{
    Mesh& mesh = NewMesh();
    // Vertex 4 is used only by the second sub-mesh, vertex 5 by nothing.
    const Vector3f positions[6] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(2, 2, 0), Vector3f(9, 9, 9)};
    mesh.SetVertices(positions, 6);
    mesh.SetSubMeshCount(2, false);
    // Read in order, the two index lists first meet the vertices as 3, 1, 0, 2, 4, so these become
    // 0 to 4 and vertex 5 gets no number.
    const uint32_t first[6] = {3, 1, 0, 0, 2, 3};
    const uint32_t second[3] = {4, 3, 1};
    mesh.SetIndices(first, 6, 0, kPrimitiveTriangles);
    mesh.SetIndices(second, 3, 1, kPrimitiveTriangles);
    BlendShapeData shapes;
    BlendShapeVertex moveUnused, moveFirst;
    // The delta of the unused vertex stands first in the run, so dropping it moves the one behind
    // it.
    moveUnused.index = 5;
    moveUnused.vertex = Vector3f(1, 0, 0);
    moveFirst.index = 3;
    shapes.vertices.push_back(moveUnused);
    shapes.vertices.push_back(moveFirst);
    BlendShape shape;
    shape.firstVertex = 0;
    shape.vertexCount = 2;
    shapes.shapes.push_back(shape);
    // An empty shape whose start lies after both deltas; it shows whether starts are corrected
    // when deltas before them go.
    BlendShape later;
    later.firstVertex = 2;
    later.vertexCount = 0;
    shapes.shapes.push_back(later);
    mesh.SwapBlendShapeData(shapes);

    OptimizeReorderVertexBuffer(mesh);
    ASSERT_EQ(mesh.GetVertexCount(), 5u);
    std::vector<Vector3f> reordered(5);
    mesh.ExtractVertexArray(reordered.data());
    const Vector3f expected[5] = {positions[3], positions[1], positions[0], positions[2], positions[4]};
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ(reordered[v], expected[v]) << v;
    TriangleList triangles(kMemTempAlloc);
    mesh.GetTriangles(triangles, 1);
    // The second sub-mesh held 4, 3, 1. Vertex 3 is now 0, while 4 and 1 keep their numbers.
    EXPECT_EQ(Items(triangles), (std::vector<uint32_t>{4, 0, 1}));
    const BlendShapeData& after = mesh.GetBlendShapeData();
    ASSERT_EQ(after.vertices.size(), 1u);
    EXPECT_EQ(after.vertices[0].index, 0u);
    EXPECT_EQ(after.shapes[0].vertexCount, 1u);
    EXPECT_EQ(after.shapes[1].firstVertex, 1u) << "later shapes move down by the cut run";
}
