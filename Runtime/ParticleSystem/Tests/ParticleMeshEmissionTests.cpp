/*
 * Emits particles from small hand-made meshes and checks where they start, how they move and how
 * they are tinted. The fixture installs a recording graphics device, builds meshes with normals
 * along +z and sets up seeded systems whose shape module emits from the triangles, edges or
 * vertices of a mesh. The shape module keeps caches made from the mesh, so some tests change or
 * delete the mesh afterwards and look at the caches or at new particles. Teardown has a fixed
 * order: systems, then meshes, then the device.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/TriStripper.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestWorld.h"

namespace
{
class ParticleMeshEmissionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = new GfxDeviceRecording();
        // Both device slots point to the same object, which the fixture owns, so TearDown clears
        // the two and deletes once.
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
    }

    void TearDown() override
    {
        // Systems are stopped and emptied while their meshes still exist, and the device is taken
        // out of both slots before it is deleted, so nothing is left pointing to a destroyed
        // object.
        for (ParticleSystem* system : m_Systems)
        {
            system->Stop();
            system->Clear();
        }
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        delete m_Device;
    }

    Mesh& NewMesh(const std::vector<Vector3f>& positions, const std::vector<uint16_t>& indices, GfxPrimitiveType topology = kPrimitiveTriangles)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        mesh->Reset();
        // Recorded so that TearDown destroys it. A test that destroys the mesh itself has to take
        // it off this list.
        m_Meshes.push_back(mesh);
        mesh->SetVertices(positions.data(), positions.size());
        // All normals are +z, so particles leaving along the normal have their whole start speed
        // in z.
        std::vector<Vector3f> normals(positions.size(), Vector3f(0, 0, 1));
        mesh->SetNormals(normals.data(), normals.size());
        mesh->SetIndices(indices.data(), indices.size(), 0, topology);
        return *mesh;
    }

    // A stopped system emitting from the mesh with the placement, seeded.
    ParticleSystem& Emitter(Mesh& mesh, int placement)
    {
        ParticleSystem& system = m_World.MakeSystem();
        // A fixed seed makes the random draws the same on every run, so the statistical checks
        // can't fail by chance now and then.
        system.GetReadOnlyState().randomSeed = 11;
        ShapeModule& shape = system.GetShapeModule();
        shape.SetEnabled(true);
        shape.SetType(kShapeMesh);
        shape.SetPlacementMode(placement);
        shape.SetMesh(PPtr<Mesh>(&mesh));
        system.SetMaxNumParticles(100000);
        system.SetStartSpeed(5.0f);
        // Comes after the shape has been given its type, placement and mesh; tests read the cached
        // area and counts straight after this, before anything is emitted.
        system.AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Systems.push_back(&system);
        return system;
    }

    ParticleSystemTestWorld m_World;
    GfxDeviceRecording* m_Device = nullptr;
    std::vector<Mesh*> m_Meshes;
    std::vector<ParticleSystem*> m_Systems;
};
}

TEST_F(ParticleMeshEmissionTest, TrianglesArePickedByArea)
{
    // Areas 3 and 1, far apart along x.
    Mesh& mesh = NewMesh({Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 2, 0), Vector3f(10, 0, 0), Vector3f(11, 0, 0), Vector3f(10, 2, 0)},
                         {0, 1, 2, 3, 4, 5});
    ParticleSystem& system = Emitter(mesh, kMeshPlacementTriangle);
    EXPECT_FLOAT_EQ(system.GetShapeModule().GetCachedTotalArea(), 4.0f);
    system.Emit(4000);
    const ParticleSystemParticles& ps = system.GetParticles();
    int small = 0;
    // The triangles are told apart by x, since nothing lies between 3 and 10. Inside each, a point
    // has to stay below the slanted side: x / 3 + y / 2 ≤ 1 for the large one, and the same with
    // width 1 from x = 10 for the small one.
    for (size_t i = 0; i < ps.array_size(); ++i)
    {
        const Vector3f& p = ps.position[i];
        ASSERT_EQ(p.z, 0.0f);
        if (p.x >= 5.0f)
        {
            ++small;
            ASSERT_LE(p.x - 10.0f + (p.y / 2.0f), 1.0f + 1e-4f) << "inside the small triangle";
        }
        else
            ASSERT_LE(p.x / 3.0f + p.y / 2.0f, 1.0f + 1e-4f) << "inside the large triangle";
        ASSERT_NEAR(ps.velocity[i].z, 5.0f, 1e-4f) << "along the normal at the start speed";
    }
    // The small triangle holds 1 of the 4 units of area. For 4000 draws the standard deviation is
    // about 0.007, so 0.03 leaves more than four of them.
    EXPECT_NEAR(small / 4000.0, 0.25, 0.03);
}

TEST_F(ParticleMeshEmissionTest, EdgesAndVerticesIncludingUnusedOnes)
{
    // One triangle and a fourth vertex no triangle uses.
    Mesh& mesh = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(5, 5, 5)}, {0, 1, 2});
    ParticleSystem& edges = Emitter(mesh, kMeshPlacementEdge);
    edges.Emit(500);
    const ParticleSystemParticles& e = edges.GetParticles();
    for (size_t i = 0; i < e.array_size(); ++i)
    {
        // The two edges that meet at the third vertex (0, 1): x = 0 or x + y = 1.
        const Vector3f& p = e.position[i];
        // A point on the third edge, such as (0.5, 0), satisfies neither condition and would fail.
        ASSERT_TRUE(std::fabs(p.x) < 1e-5f || std::fabs(p.x + p.y - 1.0f) < 1e-5f) << p.x << " " << p.y;
    }

    ParticleSystem& vertices = Emitter(mesh, kMeshPlacementVertex);
    vertices.Emit(200);
    bool seen[4] = {};
    const ParticleSystemParticles& v = vertices.GetParticles();
    const Vector3f kPlaces[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(5, 5, 5)};
    // The comparison is exact because a vertex placement uses the vertex position as it is, with
    // no interpolation. The unused vertex (5, 5, 5) must turn up as well.
    for (size_t i = 0; i < v.array_size(); ++i)
        for (int k = 0; k < 4; ++k)
            seen[k] = seen[k] || v.position[i] == kPlaces[k];
    for (bool s : seen)
        EXPECT_TRUE(s);
}

TEST_F(ParticleMeshEmissionTest, StripsDropDegenerateTrianglesAndColoursTint)
{
    // Nine indices form seven windows of three. Four of them repeat an index, such as 1 2 2 and 2
    // 2 3, and have no area; 0 1 2, 3 4 5 and 4 5 6 remain.
    const std::vector<uint16_t> strip = {0, 1, 2, 2, 3, 3, 4, 5, 6};
    Mesh& mesh = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(2, 0, 0), Vector3f(2, 1, 0),
                          Vector3f(3, 0, 0)},
                         strip, kPrimitiveTriangleStrip);
    ParticleSystem& system = Emitter(mesh, kMeshPlacementTriangle);
    EXPECT_EQ(system.GetShapeModule().GetCachedTriangleCount(), size_t(CountTrianglesInStrip(strip.data(), int(strip.size()))));
    EXPECT_LT(system.GetShapeModule().GetCachedTriangleCount(), strip.size() - 2);

    const std::vector<ColorRGBA32> black(7, ColorRGBA32(0, 0, 0, 0));
    // The colours are set after the system was made, so the change has to reach it. Multiplying by
    // all zeros gives zero whatever the start colour is, which shows that the tint is applied to
    // alpha too.
    mesh.SetColors(black.data(), black.size());
    system.GetInitialModule().GetColor().maxColor = ColorRGBA32(200, 100, 50, 255);
    system.Emit(20);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(system.GetParticles().color[i], ColorRGBA32(0, 0, 0, 0));
}

TEST_F(ParticleMeshEmissionTest, ChangesRebuildTheCachesAndDeletionStopsEmission)
{
    Mesh& mesh = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2});
    ParticleSystem& system = Emitter(mesh, kMeshPlacementTriangle);
    EXPECT_EQ(system.GetShapeModule().GetCachedVertexCount(), 3u);
    const Vector3f bigger[3] = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 4, 0)};
    mesh.SetVertices(bigger, 3);
    // The sides grow from 1 to 4, so the area goes from 0.5 to 4 · 4 / 2 = 8, with no call on the
    // system in between.
    EXPECT_FLOAT_EQ(system.GetShapeModule().GetCachedTotalArea(), 8.0f) << "the change message rebuilt the caches";

    DestroySingleObject(&mesh);
    // The mesh is already destroyed, so it must leave the list or TearDown would destroy it a
    // second time. The reference is dead from here on.
    m_Meshes.clear();
    system.Emit(5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(system.GetParticles().position[i], Vector3f::zero) << "the particles keep the emitter's origin";
}

TEST_F(ParticleMeshEmissionTest, AMeshChangeWaitsForTheFramesJobsBeforeTheRebuild)
{
    Mesh& mesh = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2});
    ParticleSystem& system = Emitter(mesh, kMeshPlacementTriangle);
    system.Play();
    system.Emit(100);
    // Leaves the update open between its begin and end, which is the moment when jobs may still be
    // reading the shape's caches.
    ParticleSystem::BeginUpdateAll();
    ASSERT_TRUE(gParticleSystemManager->needSync) << "the frame's jobs are in flight";
    const Vector3f moved[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)};
    mesh.SetVertices(moved, 3);
    // Rebuilding the caches under running jobs would pull the data from under them, so the change
    // has to wait for the jobs first.
    EXPECT_FALSE(gParticleSystemManager->needSync) << "the change completed the jobs first";
    EXPECT_FLOAT_EQ(system.GetShapeModule().GetCachedTotalArea(), 2.0f);
    ParticleSystem::EndUpdateAll();
}

TEST_F(ParticleMeshEmissionTest, TheShapesBoxHoldsEveryVertexItEmitsFromOfEverySubMesh)
{
    // A triangle near the origin in the first sub-mesh, one at x = 10 in the second.
    Mesh& mesh = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(10, 0, 0), Vector3f(11, 0, 0), Vector3f(10, 2, -3)},
                         {0, 1, 2});
    // The second sub-mesh has to exist before indices can be assigned to it.
    mesh.SetSubMeshCount(2, false);
    const uint16_t second[3] = {3, 4, 5};
    mesh.SetIndices(second, 3, 1, kPrimitiveTriangles);
    mesh.RecalculateBounds();
    ParticleSystem& vertices = Emitter(mesh, kMeshPlacementVertex);
    vertices.Emit(300);
    // No travel, unit scale: the box is the shape's own.
    MinMaxAABB box;
    // With a speed range of 0 to 0 the box gets no travel added, so it has to hold the start
    // positions by itself, including z = -3 in the second triangle.
    vertices.GetShapeModule().CalculateProceduralBounds(box, Vector3f::one, Vector2f(0.0f, 0.0f));
    const ParticleSystemParticles& ps = vertices.GetParticles();
    ASSERT_GT(ps.array_size(), 0u);
    float farthest = 0.0f;
    for (size_t i = 0; i < ps.array_size(); ++i)
    {
        const Vector3f& p = ps.position[i];
        farthest = std::max(farthest, p.x);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_GE(p[axis], box.m_Min[axis] - 1e-4f) << "particle " << i << " axis " << axis;
            EXPECT_LE(p[axis], box.m_Max[axis] + 1e-4f) << "particle " << i << " axis " << axis;
        }
    }
    // Without this the box checks would also pass if all particles came from the first triangle.
    EXPECT_EQ(farthest, 11.0f) << "the second sub-mesh's vertices are emitted from";
}
