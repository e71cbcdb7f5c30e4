// Mesh colliders and cooking: the memory stream, extraction and welding, the cooked
// hulls and triangle meshes, shared and private scaled meshes, the refusals logged at
// the next fixed step, and meshes that change or go away.
#include <cmath>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/MeshCooking.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/MeshWelding.h"

using namespace physx;
using Orlim::GameObject;

namespace
{
// Both texts are compared as fragments: CountLogged also matches pieces from the middle of a
// message, so the hierarchy path and mesh name that follow in the log do not matter here.
const char* kMessageB = "Non-convex MeshCollider cannot be used as a trigger in Orlim 5.";
const char* kMessageA = "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Orlim 5.";

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Six vertices, two triangles of a unit square in the xz plane: the shared edge's two
// positions appear twice.
const Vector3f kSquare[6] = { Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(1, 0, 0) };
// The indices simply run 0 to 5, so the two triangles share an edge by position only. Welding has
// to map 3 to 0 and 4 to 2 before they share it by index.
const uint16_t kSquareTriangles[6] = { 0, 1, 2, 3, 4, 5 };
}

class MeshColliders : public PhysicsScene
{
protected:
    // Passing null for indices skips SetIndices altogether, which is how the tests get a mesh
    // without triangles. Indices are 16 bits wide, so a test mesh has to stay within 65536
    // vertices.
    Mesh& NewMesh(const Vector3f* positions, size_t count, const uint16_t* indices, size_t indexCount, GfxPrimitiveType topology)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        mesh->Reset();
        mesh->SetName("Ground");
        // The ID is kept rather than the pointer because a test may destroy its mesh itself; the
        // pointer would then dangle in TearDown.
        m_Meshes.push_back(mesh->GetInstanceID());
        mesh->SetVertices(positions, count);
        if (indices != nullptr)
            mesh->SetIndices(indices, indexCount, 0, topology);
        return *mesh;
    }
    // A floor of two triangles, 20 units square, its top at y = 0.
    Mesh& Square(float size = 20)
    {
        // All six positions are kept, duplicates included, so each user of this floor goes through
        // welding too. With size 20 a corner at x = 1 lands at (1 - 0.5) * 20 = 10, which centres
        // the floor on the origin.
        Vector3f positions[6];
        for (int i = 0; i < 6; ++i)
            positions[i] = Vector3f((kSquare[i].x - 0.5f) * size, 0, (kSquare[i].z - 0.5f) * size);
        return NewMesh(positions, 6, kSquareTriangles, 6, kPrimitiveTriangles);
    }
    // The eight corners of a unit cube as twelve triangles.
    Mesh& Cube()
    {
        Vector3f corners[8];
        // Bits 0, 1 and 2 of i choose the sign of x, y and z: i = 5 (binary 101) gives (0.5, -0.5,
        // 0.5). Corner 0 is negative on all axes, and the mirroring tests depend on that when they
        // read vertex 0.
        for (int i = 0; i < 8; ++i)
            corners[i] = Vector3f((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        // Two triangles per side, in the order z low, z high, y low, y high, x low, x high. The
        // winding is consistent: for (0, 2, 1), the cross product of the edges 0-2 and 0-1 points
        // to -z, out of the cube. Keep that when editing, or the cube's faces no longer agree on
        // which side is outside.
        const uint16_t faces[36] = { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 };
        return NewMesh(corners, 8, faces, 36, kPrimitiveTriangles);
    }
    // Convexity is set before the mesh, so the first shape is built as the right kind. The other
    // way round, a convex collider on a dynamic body would first be tried as a concave one, which
    // is refused and reported at the next step.
    MeshCollider& AddMeshCollider(GameObject& gameObject, Mesh& mesh, bool convex = false)
    {
        MeshCollider& collider = *static_cast<MeshCollider*>(AddComponent(gameObject, "MeshCollider"));
        collider.SetConvex(convex);
        collider.SetSharedMesh(PPtr<Mesh>(&mesh));
        return collider;
    }
    // The base teardown runs while the meshes still exist, and they are destroyed only afterwards.
    // An ID whose mesh a test has already destroyed resolves to null and is skipped.
    void TearDown() override
    {
        PhysicsScene::TearDown();
        for (int id : m_Meshes)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
    }
    std::vector<int> m_Meshes;
};

TEST(MemoryStream, GrowsInStepsOfAtLeast4096AndReadsOnlyWhatWasWritten)
{
    struct Case { uint32_t capacity; uint32_t written; uint32_t grownTo; };
    // A write that ends exactly at the capacity already grows the buffer: 10 bytes into 10 give 10
    // + 4096 = 4106. A write larger than the step gets twice its size, 5000 giving 10000, while 3
    // bytes into 16 fit and change nothing.
    const Case kCases[] = { { 10, 10, 4106 }, { 0, 5000, 10000 }, { 0, 1, 4096 }, { 16, 3, 16 } };
    for (const Case& c : kCases)
    {
        // Null data makes the stream provide its own buffer, which is what allows writing; compare
        // the stream over given bytes below.
        MemoryStream stream(nullptr, c.capacity);
        std::vector<uint8_t> bytes(c.written, 7);
        EXPECT_EQ(stream.write(bytes.data(), c.written), c.written);
        EXPECT_EQ(stream.GetCapacity(), c.grownTo) << c.capacity << " + " << c.written;
        // Asking for 100 bytes too many must give a short count, not bytes from the unused
        // capacity. No rewind is needed after the write, because reading has its own position and
        // starts at the first byte.
        std::vector<uint8_t> back(c.written + 100, 0);
        EXPECT_EQ(stream.read(back.data(), c.written + 100), c.written) << "the rest of the buffer was never written";
        EXPECT_EQ(back[c.written - 1], 7);
        EXPECT_EQ(stream.read(back.data(), 1), 0u);
    }
    uint8_t given[4] = { 1, 2, 3, 4 };
    MemoryStream over(given, 4);
    uint8_t out[8] = {};
    EXPECT_EQ(over.write(out, 2), 0u) << "a stream over given data is only read";
    EXPECT_EQ(over.read(out, 8), 4u);
    EXPECT_EQ(out[3], 4);
}

TEST(MeshWelding, EqualPositionsMergeAndTheTrianglesFollow)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.assign(kSquare, kSquare + 6);
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    triangles.assign(kSquareTriangles, kSquareTriangles + 6);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    // The result says whether anything merged. Positions 0, 1 and 2 are kept, 3 equals 0, 4 equals
    // 2, and 5 is new and moves up to slot 3, so the second triangle 3, 4, 5 becomes 0, 2, 3.
    EXPECT_TRUE(WeldVertexArray(positions, triangles, remap));
    EXPECT_EQ(positions.size(), 4u);
    const uint16_t expected[6] = { 0, 1, 2, 0, 2, 3 };
    ASSERT_EQ(triangles.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(triangles[i], expected[i]) << i;
    // The remap is indexed by the old vertex and holds the new one, so data stored per original
    // vertex can still be matched after welding.
    EXPECT_EQ(remap[4], 2);

    // Distinct positions: nothing merges, the triangles stay as they were.
    dynamic_array<Vector3f> distinct(kMemTempAlloc);
    distinct.assign(kSquare, kSquare + 3);
    dynamic_array<uint16_t> same(kMemTempAlloc);
    same.assign(kSquareTriangles, kSquareTriangles + 3);
    // False means that no two positions were equal; it is not a failure, and the arrays remain
    // usable.
    EXPECT_FALSE(WeldVertexArray(distinct, same, remap));
    EXPECT_EQ(same[2], 2);
}

TEST_F(MeshColliders, ExtractionUnrollsStripsAndRefusesWhatIsNoTriangleList)
{
    ExpectLogged provoked1(LogType_Error, "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Lines\". Please use");
    ExpectLogged provoked2(LogType_Error, "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use");
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    // A strip of 5 indices whose first triangle (0, 1, 0) is degenerate: 2 triangles, not 3.
    const Vector3f row[5] = { Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(2, 0, 0) };
    // The windows of the strip are (0, 1, 0), (1, 0, 2) and (0, 2, 3). The first repeats vertex 0
    // and is dropped, which leaves 2 * 3 = 6 indices.
    const uint16_t strip[5] = { 0, 1, 0, 2, 3 };
    Mesh& stripped = NewMesh(row, 5, strip, 5, kPrimitiveTriangleStrip);
    ASSERT_TRUE(ExtractDataFromMesh(stripped, positions, indices, remap));
    EXPECT_EQ(indices.size(), 6u);

    Mesh& square = Square();
    // The output arrays still hold the strip's data here. Exact sizes of 4 and 6 show that
    // extraction replaces their contents instead of appending.
    ASSERT_TRUE(ExtractDataFromMesh(square, positions, indices, remap));
    EXPECT_EQ(positions.size(), 4u) << "welded";
    EXPECT_EQ(indices.size(), 6u);

    const uint16_t quad[4] = { 0, 1, 3, 2 };
    Mesh& quads = NewMesh(row, 4, quad, 4, kPrimitiveQuads);
    EXPECT_FALSE(ExtractDataFromMesh(quads, positions, indices, remap));
    EXPECT_EQ(CountLogged(*m_Log, "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use either \"TriangleStrip\" or \"Triangles\". "
                                  "Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings. Mesh asset path \"\" Mesh name \"Ground\""), 1);

    const uint16_t lines[2] = { 0, 1 };
    Mesh& lined = NewMesh(row, 2, lines, 2, kPrimitiveLines);
    EXPECT_FALSE(ExtractDataFromMesh(lined, positions, indices, remap));
    // The fragment runs from the general advice straight into the mesh description, so it matches
    // only when the "Keep Quads" hint, meant for quads, is left out.
    EXPECT_EQ(CountLogged(*m_Log, "uses unsupported primitive type \"Lines\". Please use either \"TriangleStrip\" or \"Triangles\". Mesh asset"), 1);

    Mesh& empty = NewMesh(row, 0, nullptr, 0, kPrimitiveTriangles);
    // Earlier refusals are already in the log, so silence is measured as an unchanged entry count
    // rather than as an empty log.
    const size_t logged = m_Log->Entries().size();
    EXPECT_FALSE(ExtractDataFromMesh(empty, positions, indices, remap));
    EXPECT_EQ(m_Log->Entries().size(), logged) << "an empty mesh is refused without a message";
}

TEST_F(MeshColliders, ConvexHullsKeepAtMost256CornersAndMirroredTrianglesFlip)
{
    ExpectLogged provoked1(LogType_Error, "PxPhysics::createTriangleMesh: the stream holds no cooked triangle mesh.");
    // 40 x 40 points on a sphere: far more than 256 hull corners.
    std::vector<Vector3f> points;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
        {
            // The half step keeps theta off 0 and pi, where all 40 points of a ring would fall
            // together at a pole. Phi stops one step short of a full turn, so all 1600 points are
            // distinct.
            const float theta = 3.14159265f * (i + 0.5f) / 40, phi = 6.2831853f * j / 40;
            points.push_back(Vector3f(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)));
        }
    std::vector<uint16_t> fan;
    // The hull depends on the points, not on these triangles; the fan only makes a valid triangle
    // list that uses every vertex. i ends at 1598, giving triangle (0, 1598, 1599), far below the
    // 16-bit limit.
    for (uint16_t i = 1; size_t(i) + 1 < points.size(); ++i)
        fan.insert(fan.end(), { 0, i, uint16_t(i + 1) });
    Mesh& ball = NewMesh(points.data(), points.size(), fan.data(), fan.size(), kPrimitiveTriangles);
    // The second argument selects the kind of mesh, and the cast has to agree with it: true yields
    // a PxConvexMesh, false a PxTriangleMesh. The caller owns the result and must release it, as
    // each of these blocks does.
    PxConvexMesh* hull = static_cast<PxConvexMesh*>(CreatePxMeshFromOrlimMesh(ball, true, Identity(), kScaleNone));
    ASSERT_NE(hull, nullptr);
    EXPECT_LE(hull->getNbVertices(), 256u);
    // The lower bound guards against a limit that is met by throwing away most of the ball.
    EXPECT_GT(hull->getNbVertices(), 100u);
    hull->release();

    Mesh& cube = Cube();
    PxConvexMesh* box = static_cast<PxConvexMesh*>(CreatePxMeshFromOrlimMesh(cube, true, Identity(), kScaleNone));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getNbVertices(), 8u);
    box->release();

    Matrix4x4f mirror = Identity();
    // Negating one axis makes the determinant -1, which turns every triangle's winding around. The
    // flags passed with the matrix say so, and the mesh then has to report flipped normals to keep
    // its outside outside.
    mirror.Get(0, 0) = -1;
    PxTriangleMesh* flipped = static_cast<PxTriangleMesh*>(CreatePxMeshFromOrlimMesh(cube, false, mirror, kScaleNonUniform | kScaleOddNegative));
    ASSERT_NE(flipped, nullptr);
    EXPECT_TRUE(flipped->getFlipNormals());
    // Corner 0 has x = -0.5, and -0.5 * -1 = 0.5.
    EXPECT_FLOAT_EQ(flipped->getVertices()[0].x, 0.5f) << "the matrix is baked into the vertices";
    EXPECT_EQ(flipped->getNbTriangles(), 12u);
    flipped->release();

    // The cooked bytes are the kit's: a stream of something else makes no mesh.
    uint8_t junk[64] = { 1, 2, 3 };
    MemoryStream wrong(junk, sizeof(junk));
    EXPECT_EQ(GetDynamicsSDK()->createTriangleMesh(wrong), nullptr);
}

TEST_F(MeshColliders, BakedStreamsHoldTheCookedBytesAndTheParametersComeBack)
{
    ExpectLogged provoked1(LogType_Error, "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Lines\". Please use");
    Mesh& cube = Cube();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    BakePxMeshStreamFromOrlimMesh(cube, false, true, bytes);
    ASSERT_FALSE(bytes.empty());
    // The cooking object is shared, so a target platform left changed by the bake would carry over
    // into later cooking.
    EXPECT_EQ(GetCooking()->getParams().targetPlatform, PxPlatform::ePC) << "restored";
    // The stream reads the given bytes in place, so the array has to live until the mesh has been
    // created.
    MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    PxTriangleMesh* mesh = GetDynamicsSDK()->createTriangleMesh(stream);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbTriangles(), 12u);
    mesh->release();

    const Vector3f row[2] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0) };
    const uint16_t lines[2] = { 0, 1 };
    // The array still holds the cube's cooked bytes. A refused mesh has to empty it, or the caller
    // would take the old result for the new one.
    BakePxMeshStreamFromOrlimMesh(NewMesh(row, 2, lines, 2, kPrimitiveLines), false, false, bytes);
    EXPECT_TRUE(bytes.empty());
}

TEST_F(MeshColliders, ANonConvexMeshOnADynamicBodyGetsNoShapeAndTheNextStepSaysWhy)
{
    ExpectLogged provoked1(LogType_Error, "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Orlim 5.");
    Mesh& mesh = Square();
    // The body is added before the collider, so the collider already meets a non-kinematic
    // Rigidbody when it first tries to build its shape.
    Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(Make("Body", Vector3f(0, 0, 0)), "Rigidbody"));
    MeshCollider& collider = AddMeshCollider(body.GetGameObject(), mesh);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(CountLogged(*m_Log, kMessageA), 0) << "not logged where it happened";
    Step();
    EXPECT_EQ(CountLogged(*m_Log, kMessageA), 1);
    EXPECT_EQ(CountLogged(*m_Log, "make the Rigidbody kinematic or remove the Rigidbody component. Scene hierarchy path \"Body\", Mesh asset path \"\" Mesh name \"Ground\""), 1)
        << "with the hierarchy path and the mesh";
    // A second step without a new attempt adds nothing: a refusal is reported once and then
    // forgotten, not repeated for as long as the collider lacks a shape.
    Step();
    EXPECT_EQ(CountLogged(*m_Log, kMessageA), 1) << "once";

    // No step lies between the switch and the check, so changing the kinematic state has to
    // rebuild the shapes at once. Switching back drops the shape and counts as a new refusal,
    // which brings the total to 2 after the next step.
    body.SetIsKinematic(true);
    ASSERT_NE(collider.GetShape(), nullptr) << "a kinematic body takes the triangles";
    EXPECT_EQ(collider.GetShape()->getGeometryType(), PxGeometryType::eTRIANGLEMESH);
    body.SetIsKinematic(false);
    EXPECT_EQ(collider.GetShape(), nullptr);
    Step();
    EXPECT_EQ(CountLogged(*m_Log, kMessageA), 2);
}

namespace
{
// Stored data with a combination that the setters refuse: a trigger that is not convex. The type
// string and field names are what tie it to MeshCollider's own data, so they have to match the
// stored names exactly.
struct StoredConcaveTrigger
{
    bool isTrigger = true, enabled = true, convex = false;
    static const char* GetTypeString() { return "MeshCollider"; }
    template<class T> void Transfer(T& t)
    {
        t.Transfer(isTrigger, "m_IsTrigger");
        t.Transfer(enabled, "m_Enabled");
        t.Transfer(convex, "m_Convex");
    }
};
}

TEST_F(MeshColliders, AStoredConcaveTriggerGetsNoShapeAndTheNextStepSaysWhy)
{
    ExpectLogged provoked1(LogType_Error, "Non-convex MeshCollider cannot be used as a trigger in Orlim 5.");
    Mesh& mesh = Square();
    GameObject& gameObject = Make("Zone", Vector3f(0, 0, 0));
    // The object is inactive while the collider is put together, so no shape is attempted until
    // the mesh and the stored flags are both in place. Activate then makes the one attempt that is
    // refused.
    gameObject.Deactivate(Orlim::kNormalDeactivate);
    MeshCollider& collider = *static_cast<MeshCollider*>(AddComponent(gameObject, "MeshCollider"));
    collider.SetSharedMesh(PPtr<Mesh>(&mesh));
    StoredConcaveTrigger stored;
    // Loading writes the flags directly and so gets past the refusal in SetIsTrigger and
    // SetConvex. That is why building the shape needs a check of its own.
    ReadStored(stored, collider);
    gameObject.Activate();
    EXPECT_EQ(collider.GetShape(), nullptr);
    Step();
    EXPECT_EQ(CountLogged(*m_Log, kMessageB), 1);
    EXPECT_EQ(CountLogged(*m_Log, "you have to make the MeshCollider convex. Scene hierarchy path \"Zone\""), 1);
}

TEST_F(MeshColliders, ConcaveTriggersAreRefused)
{
    ExpectLogged provoked1(LogType_Error, "Triggers on concave MeshColliders are not supported");
    Mesh& mesh = Square();
    GameObject& gameObject = Make("Zone", Vector3f(0, 0, 0));
    MeshCollider& collider = AddMeshCollider(gameObject, mesh, true);
    collider.SetIsTrigger(true);
    EXPECT_TRUE(collider.GetIsTrigger()) << "a convex one may be a trigger";
    // The refusal works from both sides: a trigger cannot stop being convex, and a concave
    // collider cannot become a trigger. The old value stays, and the message comes at once,
    // without waiting for a step as it does for stored data.
    collider.SetConvex(false);
    EXPECT_TRUE(collider.GetConvex());
    EXPECT_EQ(CountLogged(*m_Log, "Triggers on concave MeshColliders are not supported"), 1);

    MeshCollider& concave = AddMeshCollider(Make("Concave", Vector3f(0, 0, 0)), mesh);
    concave.SetIsTrigger(true);
    EXPECT_FALSE(concave.GetIsTrigger());
    EXPECT_EQ(CountLogged(*m_Log, "Triggers on concave MeshColliders are not supported"), 2);
}

TEST_F(MeshColliders, AxisScalesShareTheMeshAndSkewedOrMirroredOnesBakeTheirOwn)
{
    Mesh& mesh = Cube();
    struct Case { const char* what; Vector3f scale; Quaternionf childRotation; bool shared; Vector3f meshScale; };
    // A shape can apply only a positive scale along the mesh's own axes; everything else has to be
    // baked into vertices, leaving a shape scale of 1. In the last case the child's turn has
    // cosine 1 - 2 * 0.125 = 0.75 and sine about 0.66. After stretching y by 3, its x and y axes
    // have the dot product 0.75 * 0.66 * (9 - 1), about 4 instead of 0, so they are skewed.
    const Case kCases[] = {
        { "no scale", Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1), true, Vector3f(1, 1, 1) },
        { "axis scale", Vector3f(2, 3, 4), Quaternionf(0, 0, 0, 1), true, Vector3f(2, 3, 4) },
        { "mirrored", Vector3f(-1, 1, 1), Quaternionf(0, 0, 0, 1), false, Vector3f(1, 1, 1) },
        { "rotated under a stretched parent", Vector3f(1, 3, 1), Quaternionf(0, 0, std::sqrt(0.125f), std::sqrt(0.875f)), false, Vector3f(1, 1, 1) },
    };
    // Kept across the cases to show that a later collider reuses the mesh cooked for an earlier
    // one, even after the earlier object is gone.
    PxTriangleMesh* sharedMesh = nullptr;
    for (const Case& c : kCases)
    {
        // The scale sits on the parent and the rotation on the child, because skew arises only
        // when a rotated object inherits an uneven scale.
        GameObject& parent = Make("Parent", Vector3f(0, 0, 0));
        TransformOf(parent).SetLocalScale(c.scale);
        GameObject& child = Make("Child", Vector3f(0, 0, 0), &TransformOf(parent));
        TransformOf(child).SetLocalRotation(c.childRotation);
        MeshCollider& collider = AddMeshCollider(child, mesh);
        ASSERT_NE(collider.GetShape(), nullptr) << c.what;
        PxTriangleMeshGeometry geometry;
        ASSERT_TRUE(collider.GetShape()->getTriangleMeshGeometry(geometry)) << c.what;
        EXPECT_EQ(collider.UsesSharedMesh(), c.shared) << c.what;
        EXPECT_EQ(geometry.triangleMesh == mesh.GetSharedPxMesh(), c.shared) << c.what;
        EXPECT_NEAR(geometry.scale.scale.x, c.meshScale.x, 1e-5f) << c.what;
        EXPECT_NEAR(geometry.scale.scale.y, c.meshScale.y, 1e-5f) << c.what;
        EXPECT_NEAR(geometry.scale.scale.z, c.meshScale.z, 1e-5f) << c.what;
        if (c.shared)
        {
            if (sharedMesh == nullptr)
                sharedMesh = geometry.triangleMesh;
            EXPECT_EQ(geometry.triangleMesh, sharedMesh) << "one cooked mesh for all that share: " << c.what;
        }
        DestroyObjectHighLevel(&parent, true);
    }
}

TEST_F(MeshColliders, EmptyOrDeletedMeshesLeaveNoShape)
{
    // C++ has no arrays of length zero, so one unused element supplies a valid pointer for a count
    // of 0.
    const Vector3f none[1] = { Vector3f(0, 0, 0) };
    Mesh& empty = NewMesh(none, 0, nullptr, 0, kPrimitiveTriangles);
    const size_t logged = m_Log->Entries().size();
    MeshCollider& collider = AddMeshCollider(Make("Empty", Vector3f(0, 0, 0)), empty);
    Step();
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(m_Log->Entries().size(), logged);

    Mesh& mesh = Square();
    MeshCollider& floor = AddMeshCollider(Make("Floor", Vector3f(0, 0, 0)), mesh);
    ASSERT_NE(floor.GetShape(), nullptr);
    // The collider still refers to the mesh at this point. Its shape has to go during the
    // destruction itself, as no step follows before the check.
    DestroySingleObject(&mesh);
    EXPECT_EQ(floor.GetShape(), nullptr) << "the mesh told its collider it went";
}

TEST_F(MeshColliders, OnAnInactiveObjectTheLastMeshSetIsBuilt)
{
    Mesh& first = Square();
    Mesh& second = Cube();
    GameObject& gameObject = Make("Ground", Vector3f(0, 0, 0));
    MeshCollider& collider = AddMeshCollider(gameObject, first);
    ASSERT_NE(collider.GetShape(), nullptr);
    gameObject.Deactivate(Orlim::kNormalDeactivate);
    // The mesh is changed away and back while inactive, so the final value equals the one the old
    // shape was built from. A pending second mesh or a comparison with a stale value would show up
    // as the wrong geometry after activation.
    collider.SetSharedMesh(PPtr<Mesh>(&second));
    collider.SetSharedMesh(PPtr<Mesh>(&first));
    gameObject.Activate();
    ASSERT_NE(collider.GetShape(), nullptr);
    PxTriangleMeshGeometry geometry;
    ASSERT_TRUE(collider.GetShape()->getTriangleMeshGeometry(geometry));
    EXPECT_EQ(geometry.triangleMesh, first.GetSharedPxMesh());
    EXPECT_EQ(collider.GetSharedMesh(), PPtr<Mesh>(&first));
}

TEST_F(MeshColliders, AChangedMeshIsCookedAgainOnTheNextRequest)
{
    Mesh& mesh = Square();
    MeshCollider& floor = AddMeshCollider(Make("Floor", Vector3f(0, 0, 0)), mesh);
    PxTriangleMesh* before = mesh.GetSharedPxMesh();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(mesh.GetSharedPxMesh(), before) << "cooked once";
    Vector3f raised[6];
    for (int i = 0; i < 6; ++i)
        raised[i] = Vector3f((kSquare[i].x - 0.5f) * 20, 1, (kSquare[i].z - 0.5f) * 20);
    // New vertices only mark the cooked data as dirty. The cooking waits for the next
    // GetSharedPxMesh, which also clears the mark, so several edits in a row cost one cooking.
    mesh.SetVertices(raised, 6);
    EXPECT_TRUE(mesh.GetCollisionMeshData().IsDirty());
    PxTriangleMesh* after = mesh.GetSharedPxMesh();
    ASSERT_NE(after, nullptr);
    EXPECT_FLOAT_EQ(after->getVertices()[0].y, 1.0f) << "the new vertices";
    EXPECT_FALSE(mesh.GetCollisionMeshData().IsDirty());
    ASSERT_NE(floor.GetShape(), nullptr) << "the old shape keeps its own reference";
}

TEST_F(MeshColliders, BodiesRestOnTrianglesAndConvexHullsFall)
{
    Mesh& ground = Square();
    AddMeshCollider(Make("Ground", Vector3f(0, 0, 0)), ground);
    Rigidbody& ball = Ball("Ball", Vector3f(0, 2, 0));
    Mesh& cube = Cube();
    // The box falls 3 units beside the ball, so the two never touch, and both stay well within the
    // floor's 10 units to each side.
    Rigidbody& box = *static_cast<Rigidbody*>(AddComponent(Make("Box", Vector3f(3, 2, 0)), "Rigidbody"));
    MeshCollider& hull = AddMeshCollider(box.GetGameObject(), cube, true);
    ASSERT_NE(hull.GetShape(), nullptr);
    EXPECT_EQ(hull.GetShape()->getGeometryType(), PxGeometryType::eCONVEXMESH);
    EXPECT_NEAR(box.GetMass(), 1.0f, 1e-5f);
    // A solid box has the moment m * (h * h + d * d) / 12 about an axis, here 1 * (1 + 1) / 12 =
    // 1/6. Mass and inertia thus come from the hull's real volume.
    EXPECT_NEAR(box.GetInertiaTensor().x, 1.0f / 6.0f, 1e-3f) << "a unit cube of mass 1";
    Step(100);
    EXPECT_NEAR(ball.GetPosition().y, 0.5f, 0.03f);
    EXPECT_NEAR(box.GetPosition().y, 0.5f, 0.03f);
}

TEST_F(MeshColliders, UsageFlagsCookOnTheLoadingThreadBeforeFirstUse)
{
    struct Case { uint32_t flags; bool triangles; bool convex; };
    // Flag 2 asks for the convex mesh and flag 4 for the triangles; 6 is both together, and 0
    // leaves cooking to the first use.
    const Case kCases[] = { { 0, false, false }, { 2, false, true }, { 4, true, false }, { 6, true, true } };
    for (const Case& c : kCases)
    {
        // Each case needs a fresh mesh, since anything cooked for one case would make the next
        // look cooked as well.
        Mesh& mesh = Cube();
        mesh.SetMeshUsageFlags(c.flags);
        mesh.AwakeFromLoadThreaded();
        EXPECT_EQ(mesh.GetCollisionMeshData().HasCookedMeshes(), c.triangles || c.convex) << c.flags;
        if (c.triangles)
        {
            PxTriangleMesh* cooked = mesh.GetSharedPxMesh();
            EXPECT_EQ(mesh.GetSharedPxMesh(), cooked) << "the one cooked at load";
        }
    }
}

TEST_F(MeshColliders, AScaleChangeSwapsBetweenTheSharedAndABakedMeshInPlace)
{
    Mesh& mesh = Cube();
    GameObject& gameObject = Make("Crate", Vector3f(0, 0, 0));
    MeshCollider& collider = AddMeshCollider(gameObject, mesh);
    PxShape* shape = collider.GetShape();
    ASSERT_NE(shape, nullptr);
    struct Case { Vector3f scale; bool shared; float firstX; };
    // The cases alternate between baked and shared, so each step is a real swap. Vertex 0 starts
    // at x = -0.5: mirroring x bakes it to 0.5, while mirroring y leaves x alone. The scale of 2
    // also reads -0.5, because the shared vertices stay unscaled and the geometry carries the
    // scale.
    const Case kCases[] = { { Vector3f(-1, 1, 1), false, 0.5f }, { Vector3f(2, 2, 2), true, -0.5f }, { Vector3f(1, -3, 1), false, -0.5f }, { Vector3f(1, 1, 1), true, -0.5f } };
    for (const Case& c : kCases)
    {
        TransformOf(gameObject).SetLocalScale(c.scale);
        ASSERT_EQ(collider.GetShape(), shape) << "the same shape, its geometry replaced";
        PxTriangleMeshGeometry geometry;
        ASSERT_TRUE(shape->getTriangleMeshGeometry(geometry));
        EXPECT_EQ(collider.UsesSharedMesh(), c.shared) << c.scale.x << "," << c.scale.y;
        EXPECT_EQ(geometry.triangleMesh == mesh.GetSharedPxMesh(), c.shared);
        EXPECT_FLOAT_EQ(geometry.triangleMesh->getVertices()[0].x, c.firstX) << "baked vertices carry the mirror";
    }
}
