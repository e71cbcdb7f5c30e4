// The particle system renderer and its geometry over a device that keeps every chunk
// of the dynamic vertex buffer it hands out.

#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometry.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestWorld.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/KeepingDynamicVBO.h"

namespace
{
    typedef KeepingDynamicVBO::Chunk Chunk;

    // Position, colour and one texture coordinate, without normals or tangents. The mesh tests
    // depend on this, because the channels a pass reads decide the stride of mesh particle
    // vertices.
    ChannelAssigns ParticleChannels()
    {
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        channels.Bind(kShaderChannelColor, kVertexCompColor);
        channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
        return channels;
    }

    // lifetime is the time left, so the age is startLifetime - lifetime: age 3 gives 10 - 3 = 7.
    // The four colour channels differ, so that an exchange of any two of them shows up.
    ParticleSystemParticle MakeParticle(const Vector3f& position, float age = 1.0f)
    {
        ParticleSystemParticle p = {};
        p.position = position;
        p.axisOfRotation = Vector3f(0, 1, 0);
        p.size = 1.0f;
        p.color = ColorRGBA32(10, 20, 30, 40);
        p.randomSeed = 7;
        p.startLifetime = 10.0f;
        p.lifetime = 10.0f - age;
        return p;
    }

    // Sets up a recording device for each test and owns the meshes made by NewMesh. TearDown
    // destroys those meshes while the device is still installed, and removes the device last.
    class ParticleRendererTest : public ::testing::Test
    {
    protected:
        void SetUp() override { m_Device = KeepingChunksDevice::Install(); }
        void TearDown() override
        {
            for (Object* object : m_Assets)
                DestroySingleObject(object);
            KeepingChunksDevice::Remove(m_Device);
        }

        // The renderer the system brought.
        ParticleSystemRenderer& AddRenderer(ParticleSystem& system)
        {
            ParticleSystemRenderer* renderer = system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
            EXPECT_NE(renderer, nullptr);
            return *renderer;
        }

        // Makes a system with count identical particles at (0, 0, 5); a count of 0 is used where
        // only the renderer matters. The renderer is handed out through the optional pointer.
        ParticleSystem& SystemWith(size_t count, ParticleSystemRenderer** renderer = nullptr)
        {
            ParticleSystem& system = m_World.MakeSystem();
            ParticleSystemRenderer& r = AddRenderer(system);
            if (renderer != nullptr)
                *renderer = &r;
            std::vector<ParticleSystemParticle> particles(count, MakeParticle(Vector3f(0, 0, 5)));
            system.SetParticlesExternal(particles.data(), int(count));
            return system;
        }

        // Builds a mesh with one submesh of the given topology and enters it in m_Assets for
        // TearDown. A test that destroys such a mesh itself has to take it out of the list first.
        // Indices are 16 bits wide, so they reach no vertex past 65535.
        Mesh& NewMesh(size_t vertexCount, const std::vector<uint16_t>& indices, GfxPrimitiveType topology = kPrimitiveTriangles)
        {
            Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            mesh->Reset();
            std::vector<Vector3f> positions(vertexCount);
            // The positions only have to exist: they repeat on a 7 by 5 grid in the z = 0 plane,
            // vertex 8 for example at (1, 3).
            for (size_t i = 0; i < vertexCount; ++i)
                positions[i] = Vector3f(float(i % 7), float(i % 5), 0.0f);
            mesh->SetVertices(positions.data(), positions.size());
            mesh->SetIndices(indices.data(), indices.size(), 0, topology);
            m_Assets.push_back(mesh);
            return *mesh;
        }

        KeepingDynamicVBO& VBO() { return m_Device->VBO(); }

        KeepingChunksDevice* m_Device = nullptr;
        ParticleSystemTestWorld m_World;
        std::vector<Object*> m_Assets;
    };
}

TEST_F(ParticleRendererTest, DefaultsAndTheStoredFormRoundTripWithItsChecks)
{
    ParticleSystemRenderer* renderer = nullptr;
    SystemWith(0, &renderer);
    EXPECT_EQ(renderer->GetRenderMode(), kSRMBillboard);
    EXPECT_EQ(renderer->GetMaxParticleSize(), 0.5f);
    EXPECT_EQ(renderer->GetLengthScale(), 2.0f);
    EXPECT_EQ(renderer->GetNormalDirection(), 1.0f);
    EXPECT_TRUE(renderer->AllowsBatching());

    renderer->SetRenderMode(kSRMMesh);
    renderer->SetSortMode(kSSMOldestFirst);
    // This limit and the normal direction below are out of range on purpose, while the two scales
    // are valid and must come back unchanged.
    renderer->SetMaxParticleSize(-3.0f);
    renderer->SetNormalDirection(2.0f);
    renderer->SetLengthScale(4.5f);
    renderer->SetVelocityScale(0.25f);
    EXPECT_FALSE(renderer->AllowsBatching()) << "mesh particles are never batched";
    const Bytes data = WriteStream<false>(*renderer, kIgnoreGameObjectComponentLinks);
    ParticleSystem& other = m_World.MakeSystem();
    ParticleSystemRenderer& copy = AddRenderer(other);
    ASSERT_TRUE(ReadStream<false>(copy, data, kIgnoreGameObjectComponentLinks));
    // Reading is followed by the consistency check, and the values are compared after both: -3 has
    // become 0 and 2 has become 1.
    copy.CheckConsistency();
    EXPECT_EQ(copy.GetRenderMode(), kSRMMesh);
    EXPECT_EQ(copy.GetSortMode(), kSSMOldestFirst);
    EXPECT_EQ(copy.GetMaxParticleSize(), 0.0f) << "a negative size limit becomes 0";
    EXPECT_EQ(copy.GetNormalDirection(), 1.0f) << "normal bending is clamped to 1";
    EXPECT_EQ(copy.GetLengthScale(), 4.5f);
    EXPECT_EQ(copy.GetVelocityScale(), 0.25f);
}

TEST_F(ParticleRendererTest, MeshSlotsPackToTheFrontAndADeletedMeshEmptiesItsSlot)
{
    ParticleSystemRenderer* renderer = nullptr;
    ParticleSystem& system = SystemWith(3, &renderer);
    Mesh& a = NewMesh(3, {0, 1, 2});
    Mesh& b = NewMesh(4, {0, 1, 2, 3}, kPrimitiveTriangleStrip);
    renderer->SetMesh(0, &a);
    // Slots 1 and 2 stay empty, yet the cache lists this mesh at index 1, directly after the
    // first. Cached indices are therefore not slot numbers.
    renderer->SetMesh(3, &b);
    EXPECT_EQ(renderer->GetCachedMesh(0), &a);
    EXPECT_EQ(renderer->GetCachedMesh(1), &b);
    EXPECT_EQ(renderer->GetCachedMesh(2), nullptr);
    // A strip of four indices holds 4 - 2 = 2 triangles, which as a list take 6 indices.
    EXPECT_EQ(renderer->GetCachedMeshIndexCount(1), 6) << "the strip's two triangles as a list";
    renderer->SetRenderMode(kSRMMesh);
    renderer->Render(0, ParticleChannels());
    EXPECT_EQ(VBO().draws, 1) << "mesh mode draws the cached meshes";

    // Taken out of the list before it is destroyed, or TearDown would destroy the same mesh a
    // second time.
    m_Assets.erase(std::find(m_Assets.begin(), m_Assets.end(), &a));
    DestroySingleObject(&a);
    // Deleting a mesh clears its cached entry but does not move the others up, so the remaining
    // mesh stays at index 1 behind a gap.
    EXPECT_EQ(renderer->GetCachedMesh(0), nullptr);
    EXPECT_EQ(renderer->GetCachedMesh(1), &b);
    renderer->Render(0, ParticleChannels());
    // The draw count is not reset in this test, so an unchanged 1 means that this call drew
    // nothing.
    EXPECT_EQ(VBO().draws, 1) << "an emptied first slot ends the mesh list until the cache is rebuilt";
    // The rebuild packs the remaining mesh to the front, and the next call draws again, raising
    // the count to 2.
    renderer->UpdateCachedMesh();
    renderer->Render(0, ParticleChannels());
    EXPECT_EQ(VBO().draws, 2);
    EXPECT_EQ(system.GetParticleCount(), 3);
}

TEST_F(ParticleRendererTest, UnusableMeshIndicesLeaveTheSlotEmpty)
{
    // expected is the number of indices cached as a triangle list, where 0 stands for an unusable
    // mesh.
    struct Case { const char* name; std::vector<uint16_t> indices; GfxPrimitiveType topology; int expected; };
    // Three indices are the least a strip needs for a triangle. The strip 0, 0, 1, 1 gives (0, 0,
    // 1) and (0, 1, 1), both with a repeated corner, so nothing is left of it. The usable triangle
    // comes last and shows that a slot recovers after refused meshes.
    const Case cases[] = {
        {"a strip of two indices", {0, 1}, kPrimitiveTriangleStrip, 0},
        {"a strip with only degenerate triangles", {0, 0, 1, 1}, kPrimitiveTriangleStrip, 0},
        {"a line list", {0, 1, 1, 2}, kPrimitiveLines, 0},
        {"a proper triangle", {0, 1, 2}, kPrimitiveTriangles, 3},
    };
    ParticleSystemRenderer* renderer = nullptr;
    SystemWith(1, &renderer);
    for (const Case& c : cases)
    {
        Mesh& mesh = NewMesh(3, c.indices, c.topology);
        renderer->SetMesh(0, &mesh);
        EXPECT_EQ(renderer->GetCachedMeshIndexCount(0), c.expected) << c.name;
    }
}

TEST_F(ParticleRendererTest, ARunOfRenderersIsBatchedUpTo5333ParticlesAndALargerSystemDrawsAloneInChunks)
{
    // counts holds the particles of each system in the run, and chunkVertices the expected size of
    // each chunk in order, at four vertices a particle.
    struct Case { std::vector<size_t> counts; std::vector<uint32_t> chunkVertices; };
    // Two systems of 2000 fit together, but a third would make 6000, above 5333, so it opens a new
    // chunk: 4000 * 4 = 16000, then 8000. A lone 6000 splits into 5333 and 667. In the last case
    // the large system ends the batch before it, and its remainder of 667 is not joined with the
    // 100 that follow.
    const Case cases[] = {
        {{2000, 2000, 2000}, {16000, 8000}},
        {{6000}, {5333 * 4, 667 * 4}},
        {{100, 6000, 100}, {400, 5333 * 4, 667 * 4, 400}},
    };
    for (const Case& c : cases)
    {
        std::vector<BatchInstanceData> instances;
        for (size_t count : c.counts)
        {
            ParticleSystemRenderer* renderer = nullptr;
            SystemWith(count, &renderer);
            BatchInstanceData instance = {};
            instance.renderer = renderer;
            instances.push_back(instance);
        }
        // The device lives for the whole test, so what the previous case recorded has to go before
        // the run is drawn.
        VBO().chunks.clear();
        VBO().draws = 0;
        // One call on the first renderer draws the whole run, taking the other renderers from the
        // instance array.
        static_cast<ParticleSystemRenderer*>(static_cast<Renderer*>(instances[0].renderer))
            ->RenderMultiple(RenderMultipleMeshData{instances.data(), instances.size(), false}, ParticleChannels());
        std::vector<uint32_t> vertices;
        for (const Chunk& chunk : VBO().chunks)
        {
            vertices.push_back(chunk.vertices);
            EXPECT_EQ(chunk.stride, 52u);
            EXPECT_EQ(chunk.indices, 0u) << "quads come without indices";
            EXPECT_EQ(chunk.type, kPrimitiveQuads);
        }
        EXPECT_EQ(vertices, c.chunkVertices);
        // One draw per chunk, however many systems share it.
        EXPECT_EQ(VBO().draws, int(c.chunkVertices.size()));
    }
}

TEST_F(ParticleRendererTest, TwelveThousandBillboardsGoOutInChunksOf5333And5333And1334)
{
    ParticleSystemRenderer* renderer = nullptr;
    SystemWith(12000, &renderer);
    renderer->Render(0, ParticleChannels());
    // 12000 - 2 * 5333 leaves 1334 for the last chunk.
    ASSERT_EQ(VBO().chunks.size(), 3u);
    EXPECT_EQ(VBO().chunks[0].vertices, 5333u * 4);
    EXPECT_EQ(VBO().chunks[1].vertices, 5333u * 4);
    EXPECT_EQ(VBO().chunks[2].vertices, 1334u * 4);
    EXPECT_EQ(VBO().draws, 3);
}

TEST_F(ParticleRendererTest, ARefusedChunkEndsTheSystemsDrawingThisFrame)
{
    ParticleSystemRenderer* renderer = nullptr;
    SystemWith(12000, &renderer);
    // The device still records a refused request, which is how the test can count the requests.
    // Without the early end, 12000 particles would ask three times.
    VBO().refuse = true;
    renderer->Render(0, ParticleChannels());
    EXPECT_EQ(VBO().chunks.size(), 1u) << "asked once, not again and again";
    EXPECT_EQ(VBO().draws, 0);
}

TEST_F(ParticleRendererTest, ABillboardOfSizeOneIsAQuadAroundItsViewSpaceCentreWithItsColour)
{
    for (bool swizzle : {false, true})
    {
        // With swizzling on, red and blue change places, so (10, 20, 30, 40) is written as (30,
        // 20, 10, 40); green and alpha stay.
        gGraphicsCaps.needsToSwizzleVertexColors = swizzle;
        ParticleSystemRenderer* renderer = nullptr;
        SystemWith(1, &renderer);
        // At 0 the normals are not bent towards the viewer: they lie in the view's xy plane,
        // pointing from the centre to the corners, so x and y alone already have length 1.
        renderer->SetNormalDirection(0.0f);
        Matrix4x4f view;
        view.SetTranslate(Vector3f(1, 2, -10));
        m_Device->SetViewMatrix(view);
        // The second pass uses the same device, and index 0 below must mean the quad of this pass.
        VBO().released.clear();
        renderer->Render(0, ParticleChannels());
        ASSERT_EQ(VBO().released.size(), 1u);
        // The particle at world (0, 0, 5) is at view (1, 2, -5).
        const Vector3f expected[4] = {Vector3f(0.5f, 2.5f, -5), Vector3f(1.5f, 2.5f, -5), Vector3f(1.5f, 1.5f, -5), Vector3f(0.5f, 1.5f, -5)};
        // The corners run top left, top right, bottom right, bottom left, with v = 1 along the top
        // edge. Size 1 puts each of them 0.5 from the centre on both axes.
        const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int k = 0; k < 4; ++k)
        {
            const ParticleSystemVertex& v = VBO().Get<ParticleSystemVertex>(0, size_t(k));
            EXPECT_NEAR(v.position.x, expected[k].x, 1e-5f) << k;
            EXPECT_NEAR(v.position.y, expected[k].y, 1e-5f) << k;
            EXPECT_NEAR(v.position.z, expected[k].z, 1e-5f) << k;
            EXPECT_EQ(v.uv[0], uv[k][0]);
            EXPECT_EQ(v.uv[1], uv[k][1]);
            EXPECT_NEAR(v.normal.x * v.normal.x + v.normal.y * v.normal.y, 1.0f, 1e-5f) << "flat-off normals are the unit corners";
            EXPECT_EQ(v.color, swizzle ? ColorRGBA32(30, 20, 10, 40) : ColorRGBA32(10, 20, 30, 40));
        }
    }
}

TEST_F(ParticleRendererTest, SortModesDrawByDepthOrAge)
{
    struct Case { int mode; std::vector<float> expectedAges; };
    const Case cases[] = {
        {kSSMYoungestFirst, {1, 2, 3}},
        {kSSMOldestFirst, {3, 2, 1}},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = m_World.MakeSystem();
        // The ages 3, 1, 2 fit neither expected order, so a sort that does nothing fails in both
        // modes. The depths rise in yet another order and would show up if they were used as the
        // key.
        const ParticleSystemParticle particles[3] = {MakeParticle(Vector3f(0, 0, 1), 3), MakeParticle(Vector3f(0, 0, 2), 1), MakeParticle(Vector3f(0, 0, 3), 2)};
        system.SetParticlesExternal(particles, 3);
        SortParticles(Matrix4x4f::identity, system.GetParticles(), c.mode, nullptr, false);
        const ParticleSystemParticles& ps = system.GetParticles();
        for (size_t i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(ps.startLifetime[i] - ps.lifetime[i], c.expectedAges[i]) << "mode " << c.mode << " place " << i;
    }
    // By view depth: in front of the camera depth is negative, so the farthest comes first.
    ParticleSystem& system = m_World.MakeSystem();
    // With an identity view matrix z is the view depth itself. The smallest value goes first,
    // which draws from back to front, as blended particles need.
    const ParticleSystemParticle particles[3] = {MakeParticle(Vector3f(0, 0, -2)), MakeParticle(Vector3f(0, 0, -9)), MakeParticle(Vector3f(0, 0, -5))};
    system.SetParticlesExternal(particles, 3);
    SortParticles(Matrix4x4f::identity, system.GetParticles(), kSSMByDistance, nullptr, false);
    EXPECT_EQ(system.GetParticles().position[0].z, -9.0f);
    EXPECT_EQ(system.GetParticles().position[1].z, -5.0f);
    EXPECT_EQ(system.GetParticles().position[2].z, -2.0f);
}

TEST_F(ParticleRendererTest, SortKeysOutsideTheIntRangeAreTheSmallestInt)
{
    // The key is the depth times 40000 as an int, so depths less than 1/40000 apart can share a
    // key.
    struct Case { float depth; int32_t key; };
    // 53687 * 40000 is 2147480000, but floats of that size are 128 apart, so the product is
    // rounded to 2147480064 and still fits. 53688 gives 2147520000, above the largest int of
    // 2147483647. Converting such a float, a NaN or an infinity with a plain cast is undefined in
    // C++, so the expected result is fixed here.
    const Case cases[] = {
        {1.0f, 40000}, {-2.5f, -100000}, {53687.0f, 2147480064}, {53688.0f, INT_MIN}, {-53688.0f, INT_MIN}, {NAN, INT_MIN}, {INFINITY, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParticleSortKey(c.depth * 40000.0f), c.key) << c.depth;
}

TEST_F(ParticleRendererTest, SheetFramesAndTheFrameAfterTheLastWrapsToTheFirst)
{
    struct Case { float index; int frame, next; float blend, uMin, vMin, nextUMin, nextVMin; };
    // On a 2 by 2 sheet the index is multiplied by 4 tiles: 0.5 gives frame 2 exactly, and 0.99
    // gives 3.96, which is frame 3 blended by 0.96 with frame 0. Frames run left to right from the
    // top row, and v grows upwards, so frame 0 starts at v = 0.5 and frame 3 at u = 0.5, v = 0.
    const Case cases[] = {
        {0.0f, 0, 1, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f},
        {0.5f, 2, 3, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f},
        {0.99f, 3, 0, 0.96f, 0.5f, 0.0f, 0.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        // Starting from -1, which is no valid result, an output that was not written would be
        // noticed.
        long long frame = -1, next = -1;
        float blend = -1.0f;
        GetParticleSheetFrames(c.index, 2, 2, frame, next, blend);
        EXPECT_EQ(frame, c.frame) << c.index;
        EXPECT_EQ(next, c.next) << c.index;
        EXPECT_NEAR(blend, c.blend, 1e-5f) << c.index;
        const ParticleSheetFrame current = GetParticleSheetFrame(frame, 2, 2), following = GetParticleSheetFrame(next, 2, 2);
        EXPECT_EQ(current.uMin, c.uMin) << c.index;
        EXPECT_EQ(current.vMin, c.vMin) << c.index;
        EXPECT_EQ(current.uMax, c.uMin + 0.5f);
        EXPECT_EQ(following.uMin, c.nextUMin) << c.index;
        EXPECT_EQ(following.vMin, c.nextVMin) << c.index;
    }
    // Stored tile counts whose product passes the int range still give a frame inside the sheet.
    long long frame = -1, next = -1;
    float blend = -1.0f;
    // 100000 * 100000 is 10^10 tiles, and half of that is 5 * 10^9, more than twice the largest
    // int. The frame numbers therefore have to be long long all the way through.
    GetParticleSheetFrames(0.5f, 100000, 100000, frame, next, blend);
    EXPECT_EQ(frame, 5000000000LL);
    EXPECT_EQ(next, 5000000001LL);
    EXPECT_GE(GetParticleSheetFrame(frame, 100000, 100000).uMin, 0.0f);
}

TEST_F(ParticleRendererTest, MeshParticleBatchesStayWithin65535VerticesAnd31999Indices)
{
    struct Case { const char* name; size_t vertices; size_t indices; size_t particles; std::vector<uint32_t> chunkIndices; };
    // Ten meshes make 30000 indices and an eleventh would pass 31999, so 25 particles go out as
    // 10, 10 and 5. Two meshes of 30000 vertices fit under 65535 and a third does not, which gives
    // 2, 2 and 1. A mesh with 33000 indices is over the index limit by itself and still goes out
    // whole, one to a chunk.
    const Case cases[] = {
        {"ten 3000-index meshes per batch", 3, 3000, 25, {30000, 30000, 15000}},
        {"two 30000-vertex meshes per batch", 30000, 3, 5, {6, 6, 3}},
        {"a mesh above both limits alone", 3, 33000, 2, {33000, 33000}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint16_t> indices(c.indices);
        // The indices stay below the vertex count. In the second case just three of the 30000
        // vertices are referenced, yet the whole vertex array counts towards the limit.
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint16_t(i % c.vertices);
        Mesh& mesh = NewMesh(c.vertices, indices);
        ParticleSystemRenderer* renderer = nullptr;
        SystemWith(c.particles, &renderer);
        renderer->SetRenderMode(kSRMMesh);
        renderer->SetMesh(0, &mesh);
        VBO().chunks.clear();
        VBO().releasedIndices.clear();
        renderer->Render(0, ParticleChannels());
        std::vector<uint32_t> chunkIndices;
        for (const Chunk& chunk : VBO().chunks)
        {
            chunkIndices.push_back(chunk.indices);
            EXPECT_LE(chunk.vertices, 65535u) << c.name;
            EXPECT_EQ(chunk.type, kPrimitiveTriangles);
            EXPECT_EQ(chunk.stride, 12u + 4u) << "positions and colours only when the pass reads no normals or tangents";
        }
        EXPECT_EQ(chunkIndices, c.chunkIndices) << c.name;
        // The second particle's indices of a batch start after the first one's vertices.
        if (c.particles > 1 && c.chunkIndices[0] > c.indices)
        {
            // Entry c.indices is the first index of the second particle. Its mesh index 0 is moved
            // up by the vertices before it, to 3 in the first case and 30000 in the second. The
            // third case is skipped, as its chunks hold one particle.
            EXPECT_EQ(VBO().releasedIndices[0][c.indices], uint16_t(c.vertices)) << c.name;
        }
    }
}

TEST_F(ParticleRendererTest, AParticleKeepsItsMeshAndTheMeshesAreChosenEvenly)
{
    int used[2] = {0, 0};
    for (uint32_t seed = 0; seed < 2000; ++seed)
    {
        // The choice depends on nothing but the seed and the mesh count, so a particle that keeps
        // its seed keeps its mesh from frame to frame.
        const int mesh = ChooseParticleMesh(seed, 2);
        ASSERT_TRUE(mesh == 0 || mesh == 1);
        EXPECT_EQ(ChooseParticleMesh(seed, 2), mesh);
        ++used[mesh];
    }
    // Out of 2000 consecutive seeds each mesh must get more than 900, so a split may be at most
    // 1099 to 901.
    EXPECT_GT(used[0], 900);
    EXPECT_GT(used[1], 900);
    EXPECT_EQ(ChooseParticleMesh(12345, 1), 0);
}

namespace
{
    // Where a stored field of the renderer sits: the first byte that changes when it does.
    typedef void (*RendererFieldSetter)(ParticleSystemRenderer&, int, Mesh*);
    // Writes the renderer with the field at 0 and at 1 and returns the first byte that differs. On
    // a little-endian target 1 is stored as 01 00 00 00, so that byte is the start of the field.
    // The last call to the setter leaves the field at 0 again.
    size_t RendererFieldOffset(ParticleSystemRenderer& renderer, RendererFieldSetter set, Mesh* mesh)
    {
        set(renderer, 0, mesh);
        const Bytes before = WriteStream<false>(renderer, kIgnoreGameObjectComponentLinks);
        set(renderer, 1, mesh);
        const Bytes after = WriteStream<false>(renderer, kIgnoreGameObjectComponentLinks);
        set(renderer, 0, mesh);
        // When nothing differs the result is the length of the data, and the caller's check for
        // four more bytes then fails.
        size_t offset = 0;
        while (offset < before.size() && offset < after.size() && before[offset] == after[offset])
            ++offset;
        return offset;
    }
}

// Stored render and sort modes past their ranges, and mesh slots naming an object of
// another class, read, checked and awoken as the loader does: one particle still goes
// out as the billboard quad of the default mode, and no slot holds the other object.
TEST_F(ParticleRendererTest, StoredModesPastTheirRangesDrawBillboardsAndMeshSlotsOfAnotherClassStayEmpty)
{
    typedef RendererFieldSetter Set;
    enum Field { kRenderMode, kSortMode, kMeshSlot };
    // For the two modes value is the raw number to store; for kMeshSlot it is the slot to patch.
    struct Case { Field field; int32_t value; };
    const Case kCases[] = {
        {kRenderMode, -1}, {kRenderMode, 5}, {kRenderMode, INT_MAX}, {kRenderMode, INT_MIN},
        {kSortMode, -1},   {kSortMode, 4},   {kSortMode, INT_MAX},   {kMeshSlot, 0}, {kMeshSlot, 2},
    };
    Mesh& mesh = NewMesh(3, {0, 1, 2});
    const Set setRenderMode = [](ParticleSystemRenderer& r, int v, Mesh*) { r.SetRenderMode(v); };
    const Set setSortMode = [](ParticleSystemRenderer& r, int v, Mesh*) { r.SetSortMode(v); };
    // Switches the slot between no mesh and a real one, so that the stored reference changes for
    // the offset search.
    const Set setMesh0 = [](ParticleSystemRenderer& r, int v, Mesh* m) { r.SetMesh(0, v != 0 ? m : nullptr); };
    const Set setMesh2 = [](ParticleSystemRenderer& r, int v, Mesh* m) { r.SetMesh(2, v != 0 ? m : nullptr); };

    ParticleSystemRenderer* reference = nullptr;
    SystemWith(1, &reference);
    VBO().released.clear();
    reference->Render(0, ParticleChannels());
    ASSERT_EQ(VBO().released.size(), 1u);
    // Copied, because the device's record is cleared for every case below while this reference
    // quad is needed to the end.
    const std::vector<uint8_t> billboard = VBO().released[0];

    for (const Case& c : kCases)
    {
        const std::string what = std::string(c.field == kRenderMode ? "render mode " : c.field == kSortMode ? "sort mode " : "mesh slot ") +
                                 std::to_string(c.value);
        ParticleSystemRenderer* source = nullptr;
        SystemWith(0, &source);
        // The setters capture nothing, so they convert to plain function pointers and can be
        // picked by case.
        const Set set = c.field == kRenderMode ? setRenderMode : c.field == kSortMode ? setSortMode : c.value == 0 ? setMesh0 : setMesh2;
        const size_t offset = RendererFieldOffset(*source, set, &mesh);
        // Written after the offset search has put the field back to 0, so the four patched bytes
        // are the one thing wrong with this data.
        Bytes damaged = WriteStream<false>(*source, kIgnoreGameObjectComponentLinks);
        ASSERT_LE(offset + 4, damaged.size()) << what;
        // A mesh slot is patched to name the game object of the source.
        const int32_t value = c.field == kMeshSlot ? source->GetGameObject().GetInstanceID() : c.value;
        // memcpy, because the offset in the byte stream need not be aligned for an int.
        memcpy(damaged.data() + offset, &value, 4);

        ParticleSystemRenderer* renderer = nullptr;
        SystemWith(1, &renderer);
        ASSERT_TRUE(ReadStream<false>(*renderer, damaged, kIgnoreGameObjectComponentLinks)) << what;
        // The order follows loading: read the raw values, check them, then awake. The cached
        // meshes are looked at only after all three.
        renderer->CheckConsistency();
        renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
        // All four slots are checked in the mode cases too; no mesh was stored there, so a bad
        // mode must not make one appear.
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(renderer->GetCachedMesh(slot), nullptr) << what;
        VBO().released.clear();
        renderer->Render(0, ParticleChannels());
        ASSERT_EQ(VBO().released.size(), 1u) << what;
        // Equal sizes are required before the corners are read, which keeps the reads below inside
        // both buffers.
        ASSERT_EQ(VBO().released[0].size(), billboard.size()) << what;
        for (size_t k = 0; k < 4; ++k)
        {
            const ParticleSystemVertex& v = VBO().Get<ParticleSystemVertex>(0, k);
            // The reference is kept as raw bytes, so corner k starts at k times the vertex size.
            // Position, texture coordinates and colour are compared exactly, since both quads come
            // from the same particle and the same view.
            const ParticleSystemVertex& expected = *reinterpret_cast<const ParticleSystemVertex*>(billboard.data() + k * sizeof(ParticleSystemVertex));
            EXPECT_EQ(v.position.x, expected.position.x) << what << " corner " << k;
            EXPECT_EQ(v.position.y, expected.position.y) << what << " corner " << k;
            EXPECT_EQ(v.position.z, expected.position.z) << what << " corner " << k;
            EXPECT_EQ(v.uv[0], expected.uv[0]) << what << " corner " << k;
            EXPECT_EQ(v.uv[1], expected.uv[1]) << what << " corner " << k;
            EXPECT_EQ(v.color, expected.color) << what << " corner " << k;
        }
    }
}
