// Scene queries of the physics manager: rays, capsule casts, overlaps and body sweeps
// against small scenes of boxes, spheres and mesh colliders.
#include <cmath>
#include <limits>
#include <vector>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysXRaycast.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"

using Orlim::GameObject;
using physx::PxConvexMesh;
using physx::PxTriangleMesh;

namespace
{
const Vector3f kDown(0, -1, 0);
// Stands for a ray without an end. The queries have to cope with a length that is not finite.
const float kInfinity = std::numeric_limits<float>::infinity();
}

// Builds small scenes whose distances can be worked out by hand. A box has its faces half its size
// from its position, so a unit box at the origin has its top at y = 0.5, and most rays start above
// it and go straight down. Meshes are made here too, and they need a clean-up of their own.
class SceneQueries : public PhysicsScene
{
protected:
    BoxCollider& Box(const char* name, const Vector3f& position, const Vector3f& size = Vector3f(1, 1, 1), int layer = 0)
    {
        GameObject& gameObject = Make(name, position);
        gameObject.SetLayer(layer);
        BoxCollider& box = *static_cast<BoxCollider*>(AddComponent(gameObject, "BoxCollider"));
        box.SetSize(size);
        return box;
    }
    // Makes a mesh with one submesh of triangles. The vertices go in before the indices that refer
    // to them.
    Mesh& NewMesh(const Vector3f* positions, size_t count, const uint16_t* indices, size_t indexCount)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        mesh->Reset();
        // Keeps the id and not the pointer, since the mesh may already be gone when the test ends.
        m_Meshes.push_back(mesh->GetInstanceID());
        mesh->SetVertices(positions, count);
        mesh->SetIndices(indices, indexCount, 0, kPrimitiveTriangles);
        return *mesh;
    }
    // The meshes are not components of a game object, so they are destroyed here one by one, after
    // the base's own teardown. An id that no longer leads to an object is skipped.
    void TearDown() override
    {
        PhysicsScene::TearDown();
        for (int id : m_Meshes)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
    }
    std::vector<int> m_Meshes;
};

TEST_F(SceneQueries, ARayDownOntoAUnitBoxHitsItsTopAndARayFromInsideMissesIt)
{
    BoxCollider& box = Box("Box", Vector3f(0, 0, 0));
    // The top is 5 - 0.5 = 4.5 below the start. The infinite length and the largest float must
    // give the same hit as 10, so neither may overflow or be refused on the way.
    for (float distance : { 10.0f, kInfinity, std::numeric_limits<float>::max() })
    {
        RaycastHit hit = {};
        ASSERT_TRUE(m_Physics->Raycast(Ray(Vector3f(0, 5, 0), kDown), distance, hit, -1)) << distance;
        EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
        EXPECT_NEAR(hit.point.y, 0.5f, 1e-4f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
        // All bits set means no triangle. Zero could not say that, because it is the number of a
        // mesh's first triangle.
        EXPECT_EQ(hit.faceID, 0xFFFFFFFFu) << "a box has no triangles";
        EXPECT_EQ(hit.collider, &box);
        EXPECT_TRUE(m_Physics->RaycastTest(Ray(Vector3f(0, 5, 0), kDown), distance, -1));
    }
    RaycastHit untouched = {};
    // A value no query returns, so a write on a miss would show.
    untouched.distance = -7;
    // Ends 0.1 before the top, which is 4.5 away.
    EXPECT_FALSE(m_Physics->Raycast(Ray(Vector3f(0, 5, 0), kDown), 4.4f, untouched, -1)) << "too short";
    EXPECT_EQ(untouched.distance, -7) << "a miss leaves the hit alone";
    // A ray that starts within a box does not report that box, neither as the single hit nor in
    // the list of all hits.
    EXPECT_FALSE(m_Physics->Raycast(Ray(Vector3f(0, 0, 0), kDown), 10, untouched, -1)) << "from inside";
    EXPECT_TRUE(m_Physics->RaycastAll(Ray(Vector3f(0, 0, 0), kDown), 10, -1).empty());

    // The capsule cast for all hits keeps what it overlaps at its start.
    const std::vector<RaycastHit>& hits = m_Physics->CapsuleCastAll(Vector3f(0, -0.2f, 0), Vector3f(0, 0.2f, 0), 0.1f, kDown, 10, -1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, &box);
    EXPECT_EQ(hits[0].distance, 0.0f);
}

TEST_F(SceneQueries, TriggersStopRaysOnlyWhenRaycastsHitTriggers)
{
    BoxCollider& solid = Box("Solid", Vector3f(0, 0, 0));
    BoxCollider& trigger = Box("Trigger", Vector3f(0, 2, 0));
    trigger.SetIsTrigger(true);
    struct Case { bool hitTriggers; const Collider* expected; float distance; size_t all; };
    // With triggers left out, the ray passes the upper box and hits the solid one at 5 - 0.5 =
    // 4.5, a single hit. With triggers let in, it stops at the upper top, 5 - 2.5 = 2.5, and the
    // list holds both boxes.
    const Case kCases[] = { { false, &solid, 4.5f, 1 }, { true, &trigger, 2.5f, 2 } };
    for (const Case& c : kCases)
    {
        m_Physics->SetRaycastsHitTriggers(c.hitTriggers);
        RaycastHit hit = {};
        ASSERT_TRUE(m_Physics->Raycast(Ray(Vector3f(0, 5, 0), kDown), kInfinity, hit, -1));
        EXPECT_EQ(hit.collider, c.expected) << c.hitTriggers;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_EQ(m_Physics->RaycastAll(Ray(Vector3f(0, 5, 0), kDown), kInfinity, -1).size(), c.all);
        // The sphere lies wholly within the trigger and far above the solid box, so the setting
        // alone decides between one result and none. Overlaps follow it just as rays do.
        EXPECT_EQ(m_Physics->OverlapSphere(Vector3f(0, 2, 0), 0.2f, -1).size(), c.hitTriggers ? 1u : 0u);
    }
}

TEST_F(SceneQueries, LayerMasksLeaveOutTheirLayers)
{
    BoxCollider& near = Box("Near", Vector3f(0, 2, 0), Vector3f(1, 1, 1), 8);
    BoxCollider& far = Box("Far", Vector3f(0, 0, 0), Vector3f(1, 1, 1), 3);
    struct Case { int mask; const Collider* expected; bool sphere; };
    // Near is on layer 8 and above Far on layer 3. A mask of everything but bit 8 lets the ray
    // through Near to Far, just as bit 3 alone does, and an empty mask finds nothing. The sphere
    // sits inside Near and is found only when bit 8 is set.
    const Case kCases[] = { { ~(1 << 8), &far, false }, { 1 << 3, &far, false }, { 0, nullptr, false }, { 1 << 8, &near, true } };
    for (const Case& c : kCases)
    {
        RaycastHit hit = {};
        const bool found = m_Physics->Raycast(Ray(Vector3f(0, 5, 0), kDown), kInfinity, hit, c.mask);
        EXPECT_EQ(found, c.expected != nullptr) << c.mask;
        // A miss does not fill the hit, so the collider is compared only after a find.
        if (found)
        {
            EXPECT_EQ(hit.collider, c.expected) << c.mask;
        }
        EXPECT_EQ(m_Physics->SphereTest(Vector3f(0, 2, 0), 0.1f, c.mask), c.sphere) << c.mask;
    }
}

TEST_F(SceneQueries, MeshHitsNameTheEnginesTriangleAndWhereOnItTheHitIs)
{
    // Three triangles; the first is degenerate, so the kit keeps two and remaps them.
    const Vector3f positions[7] = { Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(-1, 0, -1), Vector3f(-1, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, -1) };
    // The first three indices name three corners at the same place, a triangle without area. The
    // square's halves are therefore 1 and 2 in the mesh, although they are the first two the kit
    // keeps, and a hit has to give the mesh's numbers.
    const uint16_t indices[9] = { 0, 1, 2, 3, 4, 5, 3, 5, 6 };
    Mesh* mesh = &NewMesh(positions, 7, indices, 9);
    MeshCollider& collider = *static_cast<MeshCollider*>(AddComponent(Make("Ground", Vector3f(0, 1, 0)), "MeshCollider"));
    // The shape is built from the mesh, so it is asserted before the rays are cast.
    collider.SetSharedMesh(PPtr<Mesh>(mesh));
    ASSERT_NE(collider.GetShape(), nullptr);

    struct Case { float x, z; uint32_t face; };
    // The square is split along the line x = z. The first point has z greater than x and lies on
    // triangle 1, the second has x greater than z and lies on triangle 2.
    const Case kCases[] = { { -0.5f, 0.5f, 1 }, { 0.2f, -0.5f, 2 } };
    for (const Case& c : kCases)
    {
        RaycastHit hit = {};
        ASSERT_TRUE(m_Physics->Raycast(Ray(Vector3f(c.x, 3, c.z), kDown), 10, hit, -1)) << c.x;
        EXPECT_EQ(hit.faceID, c.face);
        // The ray starts at 3 and the ground is lifted to y = 1 by its object, which leaves 2.
        EXPECT_NEAR(hit.distance, 2.0f, 1e-4f);
        EXPECT_EQ(hit.collider, &collider);
        // The barycentric coordinate gives the hit point back from the triangle's corners.
        const uint16_t* t = indices + 3 * c.face;
        // The first number weighs the triangle's second corner, the second number its third, and
        // the first corner gets what is left of 1. For the hit at (-0.5, 0.5) that is u = 0.5 and
        // v = 0.25: x is -0.75 + 0.25 and z is -0.25 + 0.75.
        const float u = hit.barycentricCoordinate.x, v = hit.barycentricCoordinate.y;
        // The corners are in the mesh's space, so the object's position is added to get back to
        // the world.
        const Vector3f back = positions[t[0]] * (1 - u - v) + positions[t[1]] * u + positions[t[2]] * v + Vector3f(0, 1, 0);
        EXPECT_NEAR(back.x, c.x, 1e-4f);
        EXPECT_NEAR(back.z, c.z, 1e-4f);
        // Both points lie strictly inside their triangles, so neither weight may be 0. Weights
        // that were never filled in would fail here.
        EXPECT_GT(u, 0.0f);
        EXPECT_GT(v, 0.0f);
    }
    RaycastHit below = {};
    // Comes up from below at the same x and z that were hit from above, so only the side of the
    // triangle differs.
    EXPECT_FALSE(m_Physics->Raycast(Ray(Vector3f(-0.5f, -3, 0.5f), Vector3f(0, 1, 0)), 10, below, -1)) << "meshes are hit from their front only";
}

TEST_F(SceneQueries, ResultsAreNotLimitedByTheBuffers)
{
    // 300 small boxes in a column, each overlapped by the sphere and crossed by the ray.
    for (int i = 0; i < 300; ++i)
        Box("Slab", Vector3f(0, i * 0.01f, 0), Vector3f(0.1f, 0.005f, 0.1f));
    // The centres run from 0 to 2.99, and the sphere reaches from -0.5 to 3.5. A fixed buffer
    // smaller than 300 would cut the list short.
    EXPECT_EQ(m_Physics->OverlapSphere(Vector3f(0, 1.5f, 0), 2.0f, -1).size(), 300u);
    EXPECT_EQ(m_Physics->RaycastAll(Ray(Vector3f(0, 10, 0), kDown), kInfinity, -1).size(), 300u);
    // The boxes are 0.005 thick and 0.01 apart, so they do not touch and each is a hit of its own.
    // The capsule starts above the column and sweeps 20 down, past its lower end.
    EXPECT_EQ(m_Physics->CapsuleCastAll(Vector3f(0, 10, 0), Vector3f(0, 10.5f, 0), 0.01f, kDown, 20, -1).size(), 300u);
}

TEST_F(SceneQueries, AZeroLengthCapsuleCastsAsASphere)
{
    BoxCollider& box = Box("Box", Vector3f(0, 0, 0));
    struct Case { Vector3f p0, p1; float distance; };
    // Each of these capsules has its lowest point at 5 - 0.5 = 4.5, which is 4 above the box: the
    // sphere with both ends in one place, the upright one, the one lying along x, and the upright
    // one with its ends exchanged. The order of the ends must not matter, and a zero length must
    // not leave the capsule without a direction.
    const Case kCases[] = { { Vector3f(0, 5, 0), Vector3f(0, 5, 0), 4.0f }, { Vector3f(0, 5, 0), Vector3f(0, 6, 0), 4.0f }, { Vector3f(-1, 5, 0), Vector3f(1, 5, 0), 4.0f },
                            { Vector3f(0, 6, 0), Vector3f(0, 5, 0), 4.0f } };
    for (const Case& c : kCases)
    {
        RaycastHit hit = {};
        ASSERT_TRUE(m_Physics->CapsuleCast(c.p0, c.p1, 0.5f, kDown, 10, hit, -1));
        // Looser than the tolerance for rays, as a swept shape is not found as exactly.
        EXPECT_NEAR(hit.distance, c.distance, 2e-3f) << c.p0.x << " " << c.p1.y;
        EXPECT_EQ(hit.collider, &box);
        // A box has no triangle to measure on, so the coordinate stays 0.
        EXPECT_EQ(hit.barycentricCoordinate.x, 0.0f);
    }
    // The capsule lies along x, with both ends outside the box and its middle running through it.
    // Raised to 0.7 it reaches down to 0.6 and clears the top at 0.5.
    EXPECT_TRUE(m_Physics->CapsuleTest(Vector3f(-2, 0, 0), Vector3f(2, 0, 0), 0.1f, -1));
    EXPECT_FALSE(m_Physics->CapsuleTest(Vector3f(-2, 0.7f, 0), Vector3f(2, 0.7f, 0), 0.1f, -1));
}

TEST_F(SceneQueries, BodySweepsSkipTheirOwnCollidersAndFollowTheLayerMatrix)
{
    BoxCollider& floor = Floor(0);
    // Puts the floor on a layer of its own, so one pair of the matrix, 0 and 9, can be switched
    // without touching the ball's own layer.
    floor.GetGameObject().SetLayer(9);
    Rigidbody& ball = Ball("Ball", Vector3f(0, 3, 0));
    // A second collider of the ball's own, right below it: never hit.
    SphereCollider& own = *static_cast<SphereCollider*>(AddComponent(Make("Own", Vector3f(0, 2, 0), &TransformOf(ball.GetGameObject())), "SphereCollider"));
    // The small sphere spans 1.8 to 2.2, and the ball above it ends at 2.5. They are apart at the
    // start, so a sweep that did not skip the body's own colliders would report the small sphere
    // first.
    own.SetRadius(0.2f);
    RaycastHit hit = {};
    ASSERT_TRUE(ball.SweepTest(kDown, 10, hit));
    EXPECT_EQ(hit.collider, &floor);
    // The small sphere has 2 - 0.2 = 1.8 to go to the floor, the ball 3 - 0.5 = 2.5. The sweep
    // answers with the shorter way.
    EXPECT_NEAR(hit.distance, 1.8f, 2e-3f) << "the lower, own sphere reaches the floor first";
    // Each swept shape brings its own hit, so a single floor appears twice.
    EXPECT_EQ(ball.SweepTestAll(kDown, 10).size(), 2u) << "both of the ball's spheres hit the floor";

    // The sweep is given no mask. What it can hit follows from the layers that may collide, and
    // this call takes the floor out.
    m_Physics->IgnoreCollision(0, 9, true);
    EXPECT_FALSE(ball.SweepTest(kDown, 10, hit));
    EXPECT_TRUE(ball.SweepTestAll(kDown, 10).empty());
    // Without a body there is nothing to sweep, and the answer is a plain miss.
    EXPECT_FALSE(m_Physics->SweepRigidbodyTest(nullptr, kDown, 10, hit, 0));
}

TEST_F(SceneQueries, BatchedSegmentsReportTheNearerSolidHitOfEachSegment)
{
    IRaycast* raycast = GetRaycastInterface();
    ASSERT_NE(raycast, nullptr);
    BoxCollider& far = Box("Far", Vector3f(0, 0, 0));
    BoxCollider& near = Box("Near", Vector3f(0, 2, 0));
    BoxCollider& trigger = Box("Trigger", Vector3f(0, 4, 0));
    trigger.SetIsTrigger(true);
    Rigidbody& ball = Ball("Ball", Vector3f(5, 0, 0));
    // Kinematic and still a body: the row for static shapes only must leave it out.
    ball.SetIsKinematic(true);
    // Results of a batch carry instance ids and not pointers, so the table does too; 0 stands for
    // no hit.
    const int sphere = ball.GetGameObject().QueryComponent<SphereCollider>()->GetInstanceID();

    struct Case { Vector3f from, to; bool staticOnly; int collider; };
    // Along x = 0 the trigger is on top with Near and Far below it. Downward the first solid box
    // is Near, upward it is Far, so the answer has to go by the distance along the segment and not
    // by the order of creation. The segment without a length starts in the gap between the two
    // boxes and has no direction.
    const Case kCases[] = {
        { Vector3f(0, 10, 0), Vector3f(0, -10, 0), false, near.GetInstanceID() }, // through the trigger, onto the nearer box
        { Vector3f(0, -10, 0), Vector3f(0, 10, 0), false, far.GetInstanceID() },
        { Vector3f(5, 10, 0), Vector3f(5, -10, 0), false, sphere },
        { Vector3f(5, 10, 0), Vector3f(5, -10, 0), true, 0 },                     // dynamic bodies left out
        { Vector3f(0, 1, 0), Vector3f(0, 1, 0), false, 0 },                       // no length
        { Vector3f(20, 10, 0), Vector3f(20, -10, 0), false, 0 },                  // misses everything
    };
    for (const Case& c : kCases)
    {
        dynamic_array<BatchedRaycast> rays(kMemTempAlloc);
        // The case's segment after one that misses everything: the index names the segment.
        rays.push_back(BatchedRaycast { 0, Vector3f(30, 10, 30), Vector3f(30, -10, 30) });
        rays.push_back(BatchedRaycast { 1, c.from, c.to });
        // Sized for one result per segment, which is the most that can come back.
        dynamic_array<BatchedRaycastResult> results(rays.size(), kMemTempAlloc);
        const int count = raycast->BatchIntersect(rays, results, 0xFFFFFFFFu, c.staticOnly);
        // The count is of segments that hit. The first segment misses in every row, so the count
        // is 1 or 0.
        ASSERT_EQ(count, c.collider != 0 ? 1 : 0) << c.from.x << " " << c.staticOnly;
        if (count == 0)
            continue;
        // Results are packed at the front: the hit of segment 1 is in place 0, and the index leads
        // back to the segment.
        EXPECT_EQ(results[0].index, 1);
        EXPECT_EQ(results[0].collider, c.collider);
        // A sphere on a body names the body; a collider without one names itself.
        EXPECT_EQ(results[0].body, c.collider == sphere ? ball.GetInstanceID() : c.collider);
    }
}

TEST_F(SceneQueries, TheRaycasterNamesTheBodysObjectAndAppendsToWhatTheCallerHeld)
{
    IRaycast* raycast = GetRaycastInterface();
    ASSERT_NE(raycast, nullptr);
    Rigidbody& body = Ball("Body", Vector3f(0, 0, 0));
    body.SetIsKinematic(true);
    // The child's box has its top at 3.5, above the ball's 0.5, so the ray from 10 meets the
    // child's collider first.
    GameObject& child = Make("Child", Vector3f(0, 3, 0), &TransformOf(body.GetGameObject()));
    AddComponent(child, "BoxCollider");
    RaycastHit hit = {};
    ASSERT_TRUE(raycast->Raycast(Ray(Vector3f(0, 10, 0), kDown), kInfinity, -1, hit));
    EXPECT_EQ(hit.collider->GetGameObjectPtr(), &child);
    EXPECT_EQ(raycast->GetGameObjectForRaycastHit(hit), &body.GetGameObject()) << "a child collider of a body stands for the body";
    RaycastHit none = {};
    // A hit with no collider has no object to name, and the answer is null.
    EXPECT_EQ(raycast->GetGameObjectForRaycastHit(none), nullptr);

    dynamic_array<RaycastHit, 8> hits(kMemTempAlloc);
    // An empty hit that a real one cannot be mistaken for, since it has no collider. It marks the
    // first place.
    hits.push_back(none);
    raycast->RaycastAll(Ray(Vector3f(0, 10, 0), kDown), kInfinity, -1, hits);
    // The marker, the child's box and the body's sphere: the call adds to the array and does not
    // clear it.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider, nullptr) << "what the array held stays first";
}

TEST_F(SceneQueries, TheModuleCarriesBodyStateAndRefusesDamagedCookedBytes)
{
    // Each kind of mesh has two refusals, one for bytes that are not of its kind and one for bytes
    // of the right kind that are damaged. The damage below provokes both, for both kinds.
    ExpectLogged provoked1(LogType_Error, "PxPhysics::createConvexMesh: the cooked convex mesh is damaged.");
    ExpectLogged provoked2(LogType_Error, "PxPhysics::createConvexMesh: the stream holds no cooked convex mesh.");
    ExpectLogged provoked3(LogType_Error, "PxPhysics::createTriangleMesh: the cooked triangle mesh is damaged.");
    ExpectLogged provoked4(LogType_Error, "PxPhysics::createTriangleMesh: the stream holds no cooked triangle mesh.");
    IPhysics* physics = GetIPhysics();
    ASSERT_NE(physics, nullptr);
    Rigidbody& body = Ball("Body", Vector3f(0, 0, 0));
    IPhysics::RigidBodyState state;
    state.position = Vector3f(1, 2, 3);
    // Unit length, as 0.6 * 0.6 + 0.8 * 0.8 = 1, so it passes the check on rotations and can come
    // back as it went in.
    state.rotation = Quaternionf(0, 0.6f, 0, 0.8f);
    state.velocity = Vector3f(4, 5, 6);
    state.angularVelocity = Vector3f(0, 1, 0);
    physics->SetRigidBodyState(body, state);
    IPhysics::RigidBodyState back;
    physics->GetRigidBodyState(body, back);
    EXPECT_EQ(back.position, state.position);
    // Compared with a tolerance, whereas the position and the velocities must come back exactly.
    EXPECT_NEAR(back.rotation.y, 0.6f, 1e-6f);
    EXPECT_EQ(back.velocity, state.velocity);
    EXPECT_EQ(back.angularVelocity, state.angularVelocity);

    // A cube cooked by the engine's own cooker, then damaged: every answer is a mesh or null.
    Vector3f corners[8];
    // The three low bits of i choose the sides in x, y and z. Corner 5, binary 101, is (0.5, -0.5,
    // 0.5).
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    const uint16_t faces[36] = { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 };
    Mesh* mesh = &NewMesh(corners, 8, faces, 36);
    for (bool convex : { true, false })
    {
        dynamic_array<uint8_t> cooked(kMemTempAlloc);
        // Fills the array with the cooked form of the kind asked for, which
        // CreateNxMeshFromNxStream must then be told again.
        physics->BakeNxMeshStreamFromOrlimMesh(*mesh, convex, false, cooked);
        ASSERT_GT(cooked.size(), 16u);
        void* whole = physics->CreateNxMeshFromNxStream(convex, cooked.data(), cooked.size());
        ASSERT_NE(whole, nullptr) << convex;
        // The mesh comes back as a void pointer, so the flag used to create it must also choose
        // the cast and the release; the caller has to let it go.
        convex ? physics->ReleaseNxConvexMesh(*static_cast<PxConvexMesh*>(whole)) : physics->ReleaseNxTriangleMesh(*static_cast<PxTriangleMesh*>(whole));
        EXPECT_EQ(physics->CreateNxMeshFromNxStream(!convex, cooked.data(), cooked.size()), nullptr) << "the other kind's bytes";
        // A fixed start gives the same damage on each run, so a failing round can be repeated. The
        // arithmetic is unsigned and wraps around without harm.
        uint32_t seed = 12345;
        int refused = 0;
        for (int round = 0; round < 400; ++round)
        {
            // Each round damages a fresh copy, so the damage does not pile up from round to round.
            std::vector<uint8_t> damaged(cooked.begin(), cooked.end());
            seed = seed * 1664525u + 1013904223u;
            // Every fourth round cuts the bytes to a shorter length, possibly none. The others
            // flip 1 + round % 3 bits, one to three: the higher bits of the seed pick the byte,
            // the lowest three the bit. The seed moves on after each flip, so the next one goes
            // elsewhere.
            if (round % 4 == 0)
                damaged.resize(seed % damaged.size());
            else
                for (int flips = 0; flips < 1 + round % 3; ++flips, seed = seed * 1664525u + 1013904223u)
                    damaged[(seed >> 8) % damaged.size()] ^= uint8_t(1u << (seed % 8));
            void* made = physics->CreateNxMeshFromNxStream(convex, damaged.data(), damaged.size());
            // Null is a good answer here. A flipped bit may also leave a mesh that can still be
            // built, for example with a slightly moved corner, and that one has to be released
            // like the whole one.
            if (made == nullptr)
            {
                ++refused;
                continue;
            }
            convex ? physics->ReleaseNxConvexMesh(*static_cast<PxConvexMesh*>(made)) : physics->ReleaseNxTriangleMesh(*static_cast<PxTriangleMesh*>(made));
        }
        // Of the 400 rounds 100 cut the bytes short. More than 100 refusals therefore cannot come
        // from the lengths alone: some of the flipped bits must have been noticed as well.
        EXPECT_GT(refused, 100) << "counts, indices and sizes are checked";
    }
    EXPECT_EQ(physics->CreateNxMeshFromNxStream(true, nullptr, 0), nullptr);
}

TEST_F(SceneQueries, ATexcoordIsBlendedFromTheHitTrianglesCorners)
{
    const Vector3f positions[3] = { Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0) };
    // The second corner has the texcoord (1, 0) and the third (0, 1), so the blended texcoord
    // equals the two weights and can be read straight off the table.
    const Vector2f uvs[3] = { Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1) };
    const uint16_t indices[3] = { 0, 1, 2 };
    Mesh* mesh = &NewMesh(positions, 3, indices, 3);
    mesh->SetUv(0, uvs, 3);
    MeshCollider& collider = *static_cast<MeshCollider*>(AddComponent(Make("Ground", Vector3f(0, 0, 0)), "MeshCollider"));
    collider.SetSharedMesh(PPtr<Mesh>(mesh));
    BoxCollider& box = Box("Box", Vector3f(5, 0, 0));
    struct Case { Collider* collider; Vector2f b; uint32_t face; int set; Vector2f expected; };
    // The first two rows blend; the other three ask for a triangle the mesh lacks, a collider
    // without a mesh, and no collider. Those give (0, 0) and must not read from the mesh's data.
    const Case kCases[] = {
        { &collider, Vector2f(0.25f, 0.25f), 0, 0, Vector2f(0.25f, 0.25f) },
        { &collider, Vector2f(0.5f, 0.0f), 0, 1, Vector2f(0.5f, 0.0f) },  // no second set: the first is used
        { &collider, Vector2f(0.25f, 0.25f), 7, 0, Vector2f(0, 0) },      // no such triangle
        { &box, Vector2f(0.25f, 0.25f), 0, 0, Vector2f(0, 0) },
        { nullptr, Vector2f(0.25f, 0.25f), 0, 0, Vector2f(0, 0) },
    };
    for (const Case& c : kCases)
    {
        // The position is left at zero: the weights and the triangle are enough for the blend.
        const Vector2f uv = CalculateRaycastTexcoord(c.collider, c.b, Vector3f::zero, c.face, c.set);
        EXPECT_NEAR(uv.x, c.expected.x, 1e-6f) << c.face << " " << c.set;
        EXPECT_NEAR(uv.y, c.expected.y, 1e-6f) << c.face << " " << c.set;
    }
    // A real hit's own coordinates lead to the same place.
    RaycastHit hit = {};
    // The second corner lies along z and the third along x, so the hit at x = 0.5, z = 0.25 has
    // the weights 0.25 and 0.5.
    ASSERT_TRUE(m_Physics->Raycast(Ray(Vector3f(0.5f, 1, 0.25f), kDown), 5, hit, -1));
    const Vector2f uv = CalculateRaycastTexcoord(hit.collider, hit.barycentricCoordinate, hit.point, hit.faceID, 0);
    EXPECT_NEAR(uv.x, 0.25f, 1e-4f) << "uv follows z";
    EXPECT_NEAR(uv.y, 0.5f, 1e-4f) << "uv follows x";
}

// More shapes in the batch's box than the broad phase holds: it gives the first 256 with their
// boxes and writes nothing past them, and the batch still finds the stack's top.
TEST_F(SceneQueries, TheBroadPhaseOfABatchTakesAtMostItsBufferOfShapes)
{
    // The broad phase and its limit are reached through the concrete class, hence the cast from
    // the interface.
    PhysXRaycast* raycast = static_cast<PhysXRaycast*>(GetRaycastInterface());
    ASSERT_NE(raycast, nullptr);
    // Goes 44 past the limit, so a loop that did not stop there would have more to write.
    const int kShapes = PhysXRaycast::kMaxBatchShapes + 44;
    for (int i = 0; i < kShapes; ++i)
        Box("Stacked", Vector3f(0, 0.001f * float(i), 0));
    // One place more than the limit in both arrays. The last one must not be written, and a write
    // by one too many lands in memory the test owns.
    std::vector<physx::PxOverlapHit> hits(PhysXRaycast::kMaxBatchShapes + 1);
    // A box far from the scene with odd sizes, so that a written entry cannot look like this one.
    const AABB untouched(Vector3f(123, 456, 789), Vector3f(1, 2, 3));
    std::vector<AABB> boxes(PhysXRaycast::kMaxBatchShapes + 1, untouched);
    // Takes in the whole stack: the centres rise by 0.001 each, so all the boxes overlap it.
    MinMaxAABB box(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    // The boxes are without a body, so leaving out dynamic bodies must not change the count.
    for (const bool staticOnly : {false, true})
    {
        const int count = raycast->BroadPhaseCulling(hits.data(), boxes.data(), box, 0xFFFFFFFFu, staticOnly);
        EXPECT_EQ(count, int(PhysXRaycast::kMaxBatchShapes));
        EXPECT_EQ(boxes.back().GetCenter(), untouched.GetCenter()) << "nothing past the buffer";
        EXPECT_EQ(boxes.back().GetExtent(), untouched.GetExtent());
        for (int i = 0; i < count; ++i)
            EXPECT_NE(hits[i].shape, nullptr) << i;
    }
    dynamic_array<BatchedRaycast> rays(kMemTempAlloc);
    rays.push_back(BatchedRaycast { 0, Vector3f(0, 10, 0), Vector3f(0, -10, 0) });
    dynamic_array<BatchedRaycastResult> results(rays.size(), kMemTempAlloc);
    // One segment gives one result, however many shapes lie along it or were left out by the full
    // buffer.
    EXPECT_EQ(raycast->BatchIntersect(rays, results, 0xFFFFFFFFu, false), 1);
}
