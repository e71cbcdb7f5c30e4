/*
 * Builds tiny meshes with known contents, runs them through the combining functions and checks the
 * target's vertices, indices, colours and logged errors. The helpers supply a one-triangle source,
 * wrap a mesh and matrix as an instance, and read indices back as triangles. Ordinary combining is
 * one call, while static batching fills the vertices first and then the indices from the same
 * instance list. Expected indices follow from instance order: the vertices of each usable instance
 * land behind those of the one before.
 */
#include <gtest/gtest.h>
#include "Runtime/Graphics/Mesh/MeshCombiner.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestFixture.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // One triangle in the xy plane facing +z, with uv0 and no colours.
    Mesh& Triangle(Mesh& mesh)
    {
        const Vector3f positions[3] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0) };
        const Vector3f normals[3] = { Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1) };
        const Vector2f uvs[3] = { Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1) };
        const uint16_t indices[3] = { 0, 1, 2 };
        mesh.SetVertices(positions, 3);
        mesh.SetNormals(normals, 3);
        mesh.SetUv(0, uvs, 3);
        mesh.SetIndices(indices, 3, 0, kPrimitiveTriangles);
        return mesh;
    }

    CombineInstance Instance(Mesh* mesh, const Matrix4x4f& transform, int subMesh = 0)
    {
        // Fields not assigned here keep the values CombineInstance starts with; tests that need a
        // lightmap scale-offset or extra streams set them on the returned copy.
        CombineInstance c;
        c.mesh = mesh;
        c.transform = transform;
        c.subMeshIndex = subMesh;
        return c;
    }

    std::vector<uint32_t> Indices(const Mesh& mesh, size_t subMesh)
    {
        // GetTriangles delivers triangles whatever the topology, so a quad or strip sub-mesh comes
        // back with more indices than it was given.
        TriangleList list(kMemTempAlloc);
        mesh.GetTriangles(list, subMesh);
        return std::vector<uint32_t>(list.begin(), list.end());
    }

    Matrix4x4f Translate(const Vector3f& t)
    {
        Matrix4x4f m;
        m.SetTranslate(t);
        return m;
    }
}

TEST_F(MeshTest, CombiningTransformsVerticesAndOffsetsIndices)
{
    Mesh& a = Triangle(NewMesh());
    Mesh& b = Triangle(NewMesh());
    Mesh& target = NewMesh();
    Matrix4x4f scaled;
    scaled.SetScale(Vector3f(2, 1, 1));
    // Vertices 0 to 2 come from a, 3 to 5 from b. Vertex 1 is (1, 0, 0) moved by 5 to x = 6;
    // vertex 4 is the same corner of b stretched to x = 2.
    CombineMeshes({ Instance(&a, Translate(Vector3f(5, 0, 0))), Instance(&b, scaled) }, target, false, true);

    ASSERT_EQ(target.GetVertexCount(), 6u);
    std::vector<Vector3f> positions(6);
    target.ExtractVertexArray(positions.data());
    EXPECT_EQ(positions[1], Vector3f(6, 0, 0));
    EXPECT_EQ(positions[4], Vector3f(2, 0, 0));
    std::vector<Vector3f> normals(6);
    target.ExtractNormalArray(normals.data());
    EXPECT_EQ(normals[4], Vector3f(0, 0, 1)) << "non-uniform scale: inverse transpose, normalised";
    EXPECT_TRUE(target.HasChannel(kShaderChannelColor) == false);
    ASSERT_EQ(target.GetSubMeshCount(), 2u);
    EXPECT_EQ(Indices(target, 0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(Indices(target, 1), (std::vector<uint32_t>{3, 4, 5}));

    // Filling the same target again also checks that the two earlier sub-meshes are replaced, not
    // added to. Merged, b's indices still move up by 3.
    CombineMeshes({ Instance(&a, Translate(Vector3f(5, 0, 0))), Instance(&b, scaled) }, target, true, true);
    ASSERT_EQ(target.GetSubMeshCount(), 1u);
    EXPECT_EQ(Indices(target, 0), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(MeshTest, AMirroringTransformKeepsTheWinding)
{
    Mesh& a = Triangle(NewMesh());
    Mesh& target = NewMesh();
    Matrix4x4f mirror;
    // Negating x turns the counter-clockwise triangle clockwise, so it would face -z. Reversing
    // the indices makes up for that: 2, 1, 0 visits (0, 1), (-1, 0), (0, 0), counter-clockwise
    // again.
    mirror.SetScale(Vector3f(-1, 1, 1));
    CombineMeshes({ Instance(&a, mirror) }, target, true, true);
    EXPECT_EQ(Indices(target, 0), (std::vector<uint32_t>{2, 1, 0}));
}

TEST_F(MeshTest, CombiningSkipsUnusableInstancesWithTheirMessages)
{
    ExpectLogged provoked1(LogType_Error, "Cannot combine into a mesh that is also in the CombineInstances input: target");
    Mesh& a = Triangle(NewMesh());
    a.SetName("a");
    Mesh& locked = Triangle(NewMesh());
    locked.SetName("locked");
    locked.SetIsReadable(false);
    Mesh& target = NewMesh();
    target.SetName("target");
    {
        TestLogCapture log;
        // The first three instances each fail for a different reason. They are reported in list
        // order and passed over without ending the combine, which leaves the 3 vertices of the
        // fourth.
        CombineMeshes({ Instance(nullptr, Matrix4x4f::identity), Instance(&a, Matrix4x4f::identity, 3), Instance(&locked, Matrix4x4f::identity),
                        Instance(&a, Matrix4x4f::identity) },
                      target, true, false);
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{ "Combine mesh instance 0 is null.", "Submesh index 3 is invalid for mesh a.",
                                                             "Cannot combine mesh that does not allow access: locked" }));
        EXPECT_EQ(target.GetVertexCount(), 3u);
    }
    {
        TestLogCapture log;
        // Here the whole call is refused, although a alone could be combined. The 3 vertices
        // counted afterwards are those left by the block above, so the order of the blocks
        // matters.
        CombineMeshes({ Instance(&a, Matrix4x4f::identity), Instance(&target, Matrix4x4f::identity) }, target, true, false);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Cannot combine into a mesh that is also in the CombineInstances input: target" });
        EXPECT_EQ(target.GetVertexCount(), 3u) << "the target is left as it was";
    }
}

TEST_F(MeshTest, StaticBatchingBakesTheLightmapScaleOffsetIntoTheSecondSet)
{
    Mesh& a = Triangle(NewMesh());
    Mesh& target = NewMesh();
    CombineInstance c = Instance(&a, Matrix4x4f::identity);
    // x and y scale, z and w offset. The source has no second set, so uv0 is transformed: (1, 0)
    // becomes (1 * 0.5 + 0.5, 0 * 0.25 + 0.75) = (1.0, 0.75).
    c.lightmapScaleOffset = Vector4f(0.5f, 0.25f, 0.5f, 0.75f);
    CombineMeshVerticesForStaticBatching({ c }, "batch", target, false);
    ASSERT_TRUE(target.HasChannel(kShaderChannelTexCoord1));
    EXPECT_FALSE(target.HasChannel(kShaderChannelTexCoord2)) << "the realtime scale-offset is the identity";
    float uv1[6];
    target.ExtractUvArray(1, uv1, 2);
    EXPECT_EQ(std::vector<float>(uv1, uv1 + 6), (std::vector<float>{ 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 1.0f }));
    EXPECT_STREQ(target.GetName(), "batch");
}

TEST_F(MeshTest, CombinedColoursAreStoredTheWayTheDeviceReadsThem)
{
    struct Case { bool swizzle; ColorRGBA32 stored; };
    // Swizzling swaps red and blue and leaves green and alpha alone. The four components all
    // differ, so a wrong order shows.
    const Case kCases[] = { { false, ColorRGBA32(10, 20, 30, 40) }, { true, ColorRGBA32(30, 20, 10, 40) } };
    for (const Case& c : kCases)
    {
        // The setting is global and is changed before this pass creates its meshes, so sources and
        // target are built under the same colour order.
        gGraphicsCaps.needsToSwizzleVertexColors = c.swizzle;
        Mesh& colored = Triangle(NewMesh());
        const ColorRGBA32 colors[3] = { ColorRGBA32(10, 20, 30, 40), ColorRGBA32(10, 20, 30, 40), ColorRGBA32(10, 20, 30, 40) };
        colored.SetColors(colors, 3);
        // One coloured instance is enough to give the target a colour channel; vertices 3 to 5
        // come from this mesh and need a filler.
        Mesh& plain = Triangle(NewMesh());
        Mesh& target = NewMesh();
        CombineMeshes({ Instance(&colored, Matrix4x4f::identity), Instance(&plain, Matrix4x4f::identity) }, target, true, true);
        EXPECT_EQ(target.GetVertexColorsSwizzled(), c.swizzle);
        // The raw pointer shows the bytes as they lie in memory, without the conversion
        // ExtractColorArray applies below.
        const uint8_t* first = target.GetVertexData().GetChannelDataPtr(kShaderChannelColor);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(first, first + 4), (std::vector<uint8_t>{ c.stored.r, c.stored.g, c.stored.b, c.stored.a })) << c.swizzle;
        // Read back through the mesh, the colours are what went in; the plain instance is white.
        std::vector<ColorRGBA32> read(6);
        target.ExtractColorArray(read.data());
        EXPECT_EQ(read[0], colors[0]);
        EXPECT_EQ(read[5], ColorRGBA32(255, 255, 255, 255));
    }
}

TEST_F(MeshTest, StaticBatchingIndexesOnlyTheInstancesWhoseVerticesItCombined)
{
    // The middle instance's extra streams do not match its mesh: it adds no vertices, so it adds no indices.
    Mesh& a = Triangle(NewMesh());
    Mesh& b = Triangle(NewMesh());
    Mesh& c = Triangle(NewMesh());
    Mesh& streams = NewMesh();
    const Vector3f two[2] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0) };
    streams.SetVertices(two, 2);
    CombineInstance unusable = Instance(&b, Matrix4x4f::identity);
    unusable.additionalVertexStreams = &streams;
    const CombineInstances instances = { Instance(&a, Matrix4x4f::identity), unusable, Instance(&c, Matrix4x4f::identity) };
    for (bool merge : { true, false })
    {
        Mesh& target = NewMesh();
        // Both calls must leave out the same instances. If the index pass counted b's 3 vertices,
        // c's indices would start at 6, past the end of the 6 combined vertices.
        CombineMeshVerticesForStaticBatching(instances, "batch", target, true);
        CombineMeshIndicesForStaticBatching(instances, target, merge, false);
        ASSERT_EQ(target.GetVertexCount(), 6u);
        if (merge)
            EXPECT_EQ(Indices(target, 0), (std::vector<uint32_t>{ 0, 1, 2, 3, 4, 5 }));
        else
        {
            EXPECT_EQ(Indices(target, 0), (std::vector<uint32_t>{ 0, 1, 2 }));
            // Unmerged, the skipped instance keeps its place as an empty sub-mesh, so sub-mesh and
            // instance numbers still match.
            EXPECT_TRUE(Indices(target, 1).empty());
            EXPECT_EQ(Indices(target, 2), (std::vector<uint32_t>{ 3, 4, 5 }));
        }
    }
}

TEST_F(MeshTest, CombiningQuadsAndStripsNeverDrawnIndexesEveryTriangle)
{
    // Sub-meshes set by script and never uploaded: their triangles outnumber their own indices.
    struct Case { const char* name; GfxPrimitiveType topology; int primitives; size_t triangleIndices; };
    // 2000 quads have 8000 indices but need 12000 as triangles; a strip of 4000 indices forms 3998
    // triangles, or 11994 indices. Space sized from the source's own index count would be too
    // small for either.
    const Case kCases[] = { { "quads", kPrimitiveQuads, 2000, 2000 * 6 }, { "strip", kPrimitiveTriangleStrip, 4000, 3998 * 3 } };
    for (const Case& c : kCases)
    {
        const size_t indexCount = c.topology == kPrimitiveQuads ? size_t(c.primitives) * 4 : size_t(c.primitives);
        // A row of vertices paired up and down, each indexed once, in order.
        const size_t vertexCount = indexCount;
        std::vector<Vector3f> positions(vertexCount);
        for (size_t v = 0; v < vertexCount; ++v)
            positions[v] = Vector3f(float(v / 2), float(v % 2), 0);
        std::vector<uint16_t> indices(indexCount);
        for (size_t i = 0; i < indexCount; ++i)
            indices[i] = uint16_t(i);
        for (bool merge : { true, false })
        {
            Mesh& source = NewMesh();
            source.SetVertices(positions.data(), positions.size());
            source.SetIndices(indices.data(), indices.size(), 0, c.topology);
            // The source's own triangle listing is the reference. Its size is checked first, so an
            // empty list cannot make the comparison pass.
            const std::vector<uint32_t> expected = Indices(source, 0);
            ASSERT_EQ(expected.size(), c.triangleIndices) << c.name;
            Mesh& target = NewMesh();
            // Two instances: the second's triangles follow the first's in the merged buffer.
            CombineMeshes({ Instance(&source, Matrix4x4f::identity), Instance(&source, Translate(Vector3f(0, 0, 1))) }, target, merge, true);
            // Merging changes how indices are divided among sub-meshes, not their values, so
            // joining the unmerged lists lets one comparison serve both passes.
            std::vector<uint32_t> all = Indices(target, 0);
            if (!merge)
            {
                ASSERT_EQ(target.GetSubMeshCount(), 2u) << c.name;
                const std::vector<uint32_t> second = Indices(target, 1);
                all.insert(all.end(), second.begin(), second.end());
            }
            ASSERT_EQ(all.size(), 2 * expected.size()) << c.name << " merge " << merge;
            for (size_t i = 0; i < expected.size(); ++i)
            {
                ASSERT_EQ(all[i], expected[i]) << c.name << " merge " << merge << " index " << i;
                // The second copy's vertices follow the first's: for quads, its index 0 becomes
                // 8000.
                ASSERT_EQ(all[expected.size() + i], expected[i] + vertexCount) << c.name << " merge " << merge << " index " << i;
            }
        }
    }
}
