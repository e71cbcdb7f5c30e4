/*
 * Checks how 2D colliders turn their settings into solver fixtures, and how those fixtures then
 * behave in a stepped world. Each test builds game objects in the fixture's own test world,
 * changes a property through the component, and reads the result back from the Box2D shape or from
 * the body's motion. Shape tests look at vertices, radii and fixture counts straight after a
 * setter, without a step, because rebuilding happens inside the call. Motion tests set gravity or
 * velocity first and then step. Materials made by a test are collected and destroyed when it ends.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <box2d/box2d.h>
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"
#include "Runtime/Testing/FixedBoundsRenderer.h"

namespace
{
    class Collider2DTest : public ::testing::Test
    {
    protected:
        Transform& TransformOf(Orlim::GameObject& gameObject) { return Physics2DTestWorld::TransformOf(gameObject); }

        // The polygon's vertices in body space, from the lowest-left one counter-clockwise.
        static std::vector<b2Vec2> BoxVertices(const BoxCollider2D& box)
        {
            // The cast holds only for a box that has a fixture: a disabled or too small box has
            // none, so callers need a built one.
            const b2PolygonShape& shape = *static_cast<const b2PolygonShape*>(box.GetFixture(0)->GetShape());
            return std::vector<b2Vec2>(shape.m_vertices, shape.m_vertices + shape.m_count);
        }
        static b2Vec2 Extent(const std::vector<b2Vec2>& vertices)
        {
            // The bounds start inside out, so the first vertex replaces both corners. An empty
            // list would leave them that way and return a negative extent.
            b2Vec2 low(1e9f, 1e9f), high(-1e9f, -1e9f);
            for (const b2Vec2& v : vertices)
            {
                low = b2Min(low, v);
                high = b2Max(high, v);
            }
            return high - low;
        }
        PhysicsMaterial2D& MakeMaterial(float friction, float bounciness)
        {
            // The material is reset before its values are set, so a reset cannot overwrite them.
            // The pointer goes into m_Materials, which is what TearDown uses to destroy it.
            PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(Object::Produce(PhysicsMaterial2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            material->Reset();
            material->SetFriction(friction);
            material->SetBounciness(bounciness);
            m_Materials.push_back(material);
            return *material;
        }
        void TearDown() override
        {
            // The default material is cleared first, so the settings no longer refer to a material
            // when the loop destroys it. This runs before the world member is destructed, so the
            // settings can still be reached.
            m_World.Settings().SetDefaultMaterial(PPtr<PhysicsMaterial2D>());
            for (PhysicsMaterial2D* material : m_Materials)
                DestroySingleObject(material);
        }

        Physics2DTestWorld m_World;
        std::vector<PhysicsMaterial2D*> m_Materials;
    };

    TEST_F(Collider2DTest, BoxesTooSmallForTheSolverGetNoFixture)
    {
        // One thin side is enough to refuse a box: 0.04 x 3 and 3 x 0.049 both fail, while 0.06 x
        // 0.06 is built. The smallest accepted side therefore lies between 0.049 and 0.06.
        struct Case { Vector2f size; bool built; };
        const Case kCases[] = {
            { Vector2f(1.0f, 1.0f), true },
            { Vector2f(0.0f, 0.0f), false },
            { Vector2f(0.04f, 3.0f), false },
            { Vector2f(3.0f, 0.049f), false },
            { Vector2f(0.06f, 0.06f), true },
        };
        BoxCollider2D& box = m_World.Add<BoxCollider2D>(m_World.MakeObject());
        for (const Case& c : kCases)
        {
            // A good size comes first so that every case starts with one fixture. A refused size
            // must then remove that fixture, not merely fail to add one, and the creation error
            // must return to 0 after an earlier refusal.
            box.SetSize(Vector2f(7.0f, 7.0f));
            box.SetSize(c.size);
            EXPECT_EQ(box.GetFixtureCount(), c.built ? 1 : 0) << c.size.x << " x " << c.size.y;
            EXPECT_EQ(box.GetCreationError(), c.built ? 0 : 1) << c.size.x << " x " << c.size.y;
        }
        // The stored size has a much lower limit than the built one: zero is raised to 0.0001 and
        // kept, although no fixture can be made from it.
        box.SetSize(Vector2f(0.0f, 0.0f));
        EXPECT_EQ(box.GetSize(), Vector2f(1e-4f, 1e-4f));
        // One bad component refuses the whole size. The valid y of 1 is not taken over either, so
        // both sides stay at 0.0001.
        box.SetSize(Vector2f(__builtin_nanf(""), 1.0f));
        EXPECT_EQ(box.GetSize(), Vector2f(1e-4f, 1e-4f)) << "a size that is not a number is refused";
    }

    TEST_F(Collider2DTest, ScaleReachesTheShapes)
    {
        Orlim::GameObject& gameObject = m_World.MakeObject(Vector3f(2.0f, 1.0f, 0.0f));
        // Different factors on x and y show which one each shape uses. The box takes one per axis:
        // 1.5 x 2 = 3 wide and 0.5 x 3 = 1.5 high. The circle cannot stretch, so its radius takes
        // the larger factor, 0.25 x 3 = 0.75, while its offset (1, 1) scales per axis to (2, 3).
        TransformOf(gameObject).SetLocalScale(Vector3f(2.0f, 3.0f, 1.0f));
        m_World.Add<Rigidbody2D>(gameObject);
        BoxCollider2D& box = m_World.Add<BoxCollider2D>(gameObject);
        box.SetSize(Vector2f(1.5f, 0.5f));
        CircleCollider2D& circle = m_World.Add<CircleCollider2D>(gameObject);
        circle.SetRadius(0.25f);
        circle.SetOffset(Vector2f(1.0f, 1.0f));
        const b2Vec2 extent = Extent(BoxVertices(box));
        EXPECT_NEAR(extent.x, 3.0f, 1e-5f);
        EXPECT_NEAR(extent.y, 1.5f, 1e-5f);
        const b2CircleShape& shape = *static_cast<const b2CircleShape*>(circle.GetFixture(0)->GetShape());
        EXPECT_FLOAT_EQ(shape.m_radius, 0.75f);
        EXPECT_NEAR(shape.m_p.x, 2.0f, 1e-5f);
        EXPECT_NEAR(shape.m_p.y, 3.0f, 1e-5f);

        // Scaling the body's transform again rebuilds with doubled shapes.
        TransformOf(gameObject).SetLocalScale(Vector3f(4.0f, 6.0f, 1.0f));
        // The fixtures are fetched afresh, since a rebuild replaces them and an earlier shape
        // reference must not be used again. The width is now 1.5 x 4 = 6, and the radius 0.25 x 6
        // = 1.5.
        EXPECT_NEAR(Extent(BoxVertices(box)).x, 6.0f, 1e-5f);
        EXPECT_FLOAT_EQ(static_cast<const b2CircleShape*>(circle.GetFixture(0)->GetShape())->m_radius, 1.5f);
    }

    TEST_F(Collider2DTest, TheMatrixHoldsTheLocalPoseUnderARotatedBody)
    {
        Orlim::GameObject& root = m_World.MakeObject(Vector3f(3.0f, 4.0f, 0.0f));
        // A quarter turn makes body space and world space easy to tell apart: the child's (2, 0)
        // points along world y, so it lies at (3, 4 + 2) = (3, 6).
        TransformOf(root).SetRotation(AxisAngleToQuaternion(Vector3f::zAxis, 1.5707964f));
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(root);
        Orlim::GameObject& child = m_World.MakeObject(Vector3f::zero, &TransformOf(root));
        TransformOf(child).SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
        BoxCollider2D& box = m_World.Add<BoxCollider2D>(child);
        ASSERT_EQ(box.GetRigidbody(), &body);
        // Column 3 holds the translation. It must be the child's offset without the body's own
        // pose, because the solver applies the body's position and angle itself; including them
        // here would apply them twice.
        EXPECT_NEAR(box.GetColliderMatrix().Get(0, 3), 2.0f, 1e-5f) << "the child's offset in body space";
        EXPECT_NEAR(box.GetColliderMatrix().Get(1, 3), 0.0f, 1e-5f);
        EXPECT_NEAR(body.GetBody()->GetAngle(), 1.5707964f, 1e-5f);
        const b2Vec2 world = body.GetBody()->GetWorldPoint(b2Vec2(2.0f, 0.0f));
        EXPECT_NEAR(world.x, 3.0f, 1e-5f);
        EXPECT_NEAR(world.y, 6.0f, 1e-5f);

        // Turning the body about Z leaves the fixtures alone; a tilt flattens them.
        b2Fixture* fixture = box.GetFixture(0);
        // The same fixture pointer afterwards is the sign that nothing was rebuilt: a turn about Z
        // is carried by the body's angle and leaves the child's pose in body space unchanged.
        TransformOf(root).SetRotation(AxisAngleToQuaternion(Vector3f::zAxis, 0.3f));
        EXPECT_EQ(box.GetFixture(0), fixture);
        // A tilt of 60 degrees about x cannot be expressed by a 2D body, so it goes into the
        // shape: the height of 1 becomes 1 x cos 60° = 0.5.
        TransformOf(child).SetLocalRotation(AxisAngleToQuaternion(Vector3f::xAxis, 1.0471976f));
        EXPECT_NEAR(Extent(BoxVertices(box)).y, 0.5f, 1e-4f);
    }

    TEST_F(Collider2DTest, SurfaceValuesComeFromTheMaterialThenTheDefaultThenTheBuiltInValues)
    {
        // The two materials differ in both values, and from the built-in 0.4 and 0, so each
        // reading below shows which source was used.
        PhysicsMaterial2D& own = MakeMaterial(0.9f, 0.3f);
        PhysicsMaterial2D& fallback = MakeMaterial(0.1f, 0.7f);
        BoxCollider2D& box = m_World.Add<BoxCollider2D>(m_World.MakeObject());
        EXPECT_FLOAT_EQ(box.GetFixture(0)->GetFriction(), 0.4f);
        EXPECT_FLOAT_EQ(box.GetFixture(0)->GetRestitution(), 0.0f);
        EXPECT_FLOAT_EQ(box.GetFixture(0)->GetDensity(), 1.0f);

        // Neither the new default nor the new material reaches the existing fixture, which still
        // reads 0.4 after both calls.
        m_World.Settings().SetDefaultMaterial(&fallback);
        box.SetMaterial(&own);
        EXPECT_FLOAT_EQ(box.GetFixture(0)->GetFriction(), 0.4f) << "a new material waits for the next rebuild";
        // Switching the trigger flag serves here as the way to force a rebuild. The new fixture
        // then reads the collider's own material, which wins over the default one.
        box.SetIsTrigger(true);
        EXPECT_FLOAT_EQ(box.GetFixture(0)->GetFriction(), 0.9f);
        EXPECT_FLOAT_EQ(box.GetFixture(0)->GetRestitution(), 0.3f);
        EXPECT_TRUE(box.GetFixture(0)->IsSensor());
        // Clearing the material does not rebuild either; the switch back from trigger does, and
        // with no material of its own the box now takes the default's 0.1 and 0.7.
        box.SetMaterial(PPtr<PhysicsMaterial2D>());
        box.SetIsTrigger(false);
        EXPECT_FLOAT_EQ(box.GetFixture(0)->GetFriction(), 0.1f);
        EXPECT_FLOAT_EQ(box.GetFixture(0)->GetRestitution(), 0.7f);
    }

    TEST_F(Collider2DTest, MaterialValuesAreClamped)
    {
        PhysicsMaterial2D& material = MakeMaterial(0.4f, 0.0f);
        struct Case { float value; float stored; };
        // Both values share the range 0 to 100000. The case that is not a number follows a stored
        // 0.5 and must give 0, so such a value is replaced, whereas the box size above keeps its
        // old value.
        const Case kCases[] = { { -1.0f, 0.0f }, { 2e5f, 1e5f }, { 0.5f, 0.5f }, { __builtin_nanf(""), 0.0f } };
        for (const Case& c : kCases)
        {
            material.SetFriction(c.value);
            material.SetBounciness(c.value);
            EXPECT_FLOAT_EQ(material.GetFriction(), c.stored) << c.value;
            EXPECT_FLOAT_EQ(material.GetBounciness(), c.stored) << c.value;
        }
    }

    TEST_F(Collider2DTest, CircleRadiusIsClampedAndOnlyStoredWithoutFixtures)
    {
        Orlim::GameObject& gameObject = m_World.MakeObject();
        CircleCollider2D& circle = m_World.Add<CircleCollider2D>(gameObject);
        // Unlike a box that is too small, a circle of the smallest radius still gets its fixture,
        // at 0.0001.
        circle.SetRadius(0.0f);
        EXPECT_FLOAT_EQ(circle.GetRadius(), 1e-4f);
        EXPECT_FLOAT_EQ(circle.GetFixture(0)->GetShape()->m_radius, 1e-4f);
        circle.SetEnabled(false);
        EXPECT_EQ(circle.GetFixtureCount(), 0);
        // While the collider is disabled the setter must not bring a fixture back. The radius is
        // only stored, and enabling builds the fixture from it.
        circle.SetRadius(2.0f);
        EXPECT_EQ(circle.GetFixtureCount(), 0);
        circle.SetEnabled(true);
        EXPECT_FLOAT_EQ(circle.GetFixture(0)->GetShape()->m_radius, 2.0f);
    }

    TEST_F(Collider2DTest, EdgesAreTwoSidedSegmentsAndDegenerateLinesGetNone)
    {
        EdgeCollider2D& edge = m_World.Add<EdgeCollider2D>(m_World.MakeObject());
        ASSERT_EQ(edge.GetFixtureCount(), 1);
        EXPECT_EQ(edge.GetFixture(0)->GetShape()->GetType(), b2Shape::e_edge);
        // A one-sided edge would let bodies through from one side, so the flag must stay off.
        EXPECT_FALSE(static_cast<const b2EdgeShape*>(edge.GetFixture(0)->GetShape())->m_oneSided);

        struct Case { std::vector<Vector2f> points; int fixtures; };
        // Four separate points give three segments. In the second line the first two points are
        // 0.001 apart and count as one, which leaves a single segment. In the third all points lie
        // within about 0.007 of each other, so nothing is left to build.
        const Case kCases[] = {
            { { Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(2, 1) }, 3 },
            { { Vector2f(0, 0), Vector2f(0.001f, 0.0f), Vector2f(1, 0) }, 1 },
            { { Vector2f(0, 0), Vector2f(0.005f, 0.0f), Vector2f(0.0f, 0.005f) }, 0 },
        };
        for (const Case& c : kCases)
        {
            ASSERT_TRUE(edge.SetPoints(c.points.data(), static_cast<int>(c.points.size())));
            EXPECT_EQ(edge.GetFixtureCount(), c.fixtures) << c.points.size();
            EXPECT_EQ(edge.GetCreationError(), c.fixtures == 0 ? 1 : 0);
        }
        const Vector2f one(4.0f, 4.0f);
        // A line needs at least two points. The three points that remain are those of the last
        // case, which are stored even though they gave no fixture.
        EXPECT_FALSE(edge.SetPoints(&one, 1));
        EXPECT_EQ(edge.GetPoints().size(), 3u) << "a refused line keeps the old one";
    }

    // The edges of one line have no ghost vertices (the solver's chains are one-sided), so a
    // body sliding along a straight line of many edges must not catch on their joins.
    TEST_F(Collider2DTest, ABodySlidingAlongAStraightLineOfEdgesNeverCatchesOnTheirJoins)
    {
        std::vector<Vector2f> points;
        // The points run from -10 to 10, which makes 21 points and 20 segments of length 1 with a
        // join at each whole number between.
        for (int i = -10; i <= 10; ++i)
            points.push_back(Vector2f(float(i), 0.0f));
        EdgeCollider2D& line = m_World.Add<EdgeCollider2D>(m_World.MakeObject());
        ASSERT_TRUE(line.SetPoints(points.data(), int(points.size())));
        ASSERT_EQ(line.GetFixtureCount(), 20);
        m_World.Settings().SetGravity(Vector2f(0.0f, -9.81f));

        // The default box is 1 unit high, so at y = 0.5 its lower side starts right on the line.
        Orlim::GameObject& box = m_World.MakeObject(Vector3f(-9.0f, 0.5f, 0.0f));
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(box);
        m_World.Add<BoxCollider2D>(box);
        // Without this, friction at the lower side could tip the box, and a corner digging in
        // would look like a catch on a join.
        body.SetFreezeRotation(true);
        // A few steps let the box settle into contact before it is pushed, so the first speed loss
        // measured is not mixed with a landing.
        m_World.Step(5);
        body.SetVelocity(Vector2f(6.0f, 0.0f));
        float previous = body.GetVelocity().x;
        const float start = body.GetPosition().x;
        // The loop ends before x = 8.5, where the leading side of the box would be at 9, still
        // short of the line's end at 10. The step limit ends it when friction has stopped the box
        // earlier.
        for (int step = 0; step < 120 && body.GetPosition().x < 8.5f; ++step)
        {
            m_World.Step();
            const Vector2f velocity = body.GetVelocity();
            // Friction alone takes about 0.08 a step off the speed; a join would take most of it.
            EXPECT_LT(previous - velocity.x, 0.25f) << "at x = " << body.GetPosition().x;
            // A join can also turn forward speed into a hop, which the check on x alone might not
            // show.
            EXPECT_LT(velocity.y, 0.25f) << "thrown up at x = " << body.GetPosition().x;
            previous = velocity.x;
        }
        // Friction 0.4 under gravity 9.81 stops it after 6² / (2 × 0.4 × 9.81) = 4.6 units,
        // across four joins.
        EXPECT_GT(body.GetPosition().x - start, 4.2f) << "it slid as far as friction lets it";
    }

    // A body falls onto an edge from below as well as from above.
    TEST_F(Collider2DTest, AnEdgeStopsBodiesFromBothSides)
    {
        // The edge keeps its default points, a level segment from (-0.5, 0) to (0.5, 0).
        m_World.Add<EdgeCollider2D>(m_World.MakeObject());
        // With direction -1 gravity pulls down and the ball starts at y = 1; with 1 it pulls up
        // and the ball starts at y = -1. Each time the ball moves towards the edge and must rest
        // one radius, 0.5, from it on its starting side.
        for (float direction : { -1.0f, 1.0f })
        {
            m_World.Settings().SetGravity(Vector2f(0.0f, 9.81f * direction));
            Orlim::GameObject& ball = m_World.MakeObject(Vector3f(0.0f, -direction * 1.0f, 0.0f));
            m_World.Add<Rigidbody2D>(ball);
            m_World.Add<CircleCollider2D>(ball);
            m_World.Step(60);
            EXPECT_NEAR(TransformOf(ball).GetPosition().y, -direction * 0.5f, 0.05f) << direction;
            // Takes the first ball out of the world, so it plays no part in the second round.
            ball.Deactivate(Orlim::kNormalDeactivate);
        }
    }

    TEST_F(Collider2DTest, DisablingRemovesThePairsAndIsTouchingSelfIsFalse)
    {
        BoxCollider2D& floor = m_World.Add<BoxCollider2D>(m_World.MakeObject());
        // The floor's top is at 0.5 and the box's lower side at 0.7, so the pair does not touch at
        // first and has to come about by falling.
        Orlim::GameObject& falling = m_World.MakeObject(Vector3f(0.0f, 1.2f, 0.0f));
        m_World.Add<Rigidbody2D>(falling);
        BoxCollider2D& box = m_World.Add<BoxCollider2D>(falling);
        m_World.Step(30);
        EXPECT_TRUE(box.IsTouching(&floor));
        EXPECT_TRUE(floor.IsTouching(&box));
        // Both objects are left on their initial layer, 0, so only bit 0 finds the floor; nothing
        // is on layer 3.
        EXPECT_TRUE(box.IsTouchingLayers(1 << 0));
        EXPECT_FALSE(box.IsTouchingLayers(1 << 3));
        EXPECT_FALSE(box.IsTouching(&box));
        EXPECT_FALSE(box.IsTouching(nullptr));
        // At rest the box is centred near (0, 1), so this point is inside it and the one at y = 3
        // is well above.
        EXPECT_TRUE(box.OverlapPoint(Vector2f(0.0f, 1.0f)));
        EXPECT_FALSE(box.OverlapPoint(Vector2f(0.0f, 3.0f)));
        const AABB bounds = box.GetBounds();
        EXPECT_NEAR(bounds.m_Extent.x, 0.5f, 1e-3f);
        // A 2D collider has no depth, so this extent is exactly zero and can be compared without a
        // tolerance.
        EXPECT_EQ(bounds.m_Extent.z, 0.0f);
        // The pair must vanish during this call: both sides are asked again with no step between.
        box.SetEnabled(false);
        EXPECT_FALSE(box.IsTouching(&floor));
        EXPECT_FALSE(floor.IsTouching(&box));
    }

    TEST_F(Collider2DTest, LayersThatDoNotCollidePassThrough)
    {
        Orlim::GameObject& ground = m_World.MakeObject();
        ground.SetLayer(4);
        m_World.Add<BoxCollider2D>(ground);
        Orlim::GameObject& falling = m_World.MakeObject(Vector3f(0.0f, 1.2f, 0.0f));
        falling.SetLayer(9);
        m_World.Add<Rigidbody2D>(falling);
        m_World.Add<BoxCollider2D>(falling);
        // The pair is ignored after both colliders exist but before the first step. The ground's
        // lower side is at -0.5, so a box centre below -1 can only be reached by passing through.
        m_World.Settings().IgnoreLayerCollision(4, 9, true);
        m_World.Step(40);
        EXPECT_LT(TransformOf(falling).GetPosition().y, -1.0f);
        // Undoes the change, so the test leaves no ignored pair in the settings.
        m_World.Settings().IgnoreLayerCollision(4, 9, false);
    }

    // A new collider fits the renderer's box in its object's own space (the scale of 2 must
    // not reach it); without a renderer it keeps its defaults. A box with no width along x
    // leaves the edge its default segment, and one flat in x and y gives the pentagon radius 1.
    TEST_F(Collider2DTest, NewCollidersFitTheRenderersBox)
    {
        // One renderer box and what each kind of collider must make of it. An AABB is given as
        // centre and half extents, so sizes are twice its second vector.
        struct Case
        {
            const char* name;
            bool withRenderer;
            AABB box;
            Vector2f size, offset;
            float radius;
            Vector2f edgeStart, edgeEnd, pentagonTop;
        };
        // In the first case the half width 1.5 gives a size of 3, a radius of 1.5 as the larger
        // half extent, an edge from 0.5 - 1.5 = -1 to 0.5 + 1.5 = 2, and a pentagon top at -1 +
        // 1.5 = 0.5. In "upright" the radius comes from the height, so the top is at 3 + 0.5 =
        // 3.5. In "flat" the circle shrinks to 0.0001 while the pentagon uses 1, so its top is at
        // 3 + 1 = 4.
        const Case kCases[] = {
            { "fitted", true, AABB(Vector3f(0.5f, -1, 3), Vector3f(1.5f, 0.25f, 2)),
              Vector2f(3, 0.5f), Vector2f(0.5f, -1), 1.5f, Vector2f(-1, -1), Vector2f(2, -1), Vector2f(0.5f, 0.5f) },
            { "bare", false, AABB(),
              Vector2f(1, 1), Vector2f(0, 0), 0.5f, Vector2f(-0.5f, 0), Vector2f(0.5f, 0), Vector2f(0, 1) },
            { "upright", true, AABB(Vector3f(2, 3, 0), Vector3f(0, 0.5f, 1)),
              Vector2f(0.0001f, 1), Vector2f(2, 3), 0.5f, Vector2f(-0.5f, 0), Vector2f(0.5f, 0), Vector2f(2, 3.5f) },
            { "flat", true, AABB(Vector3f(2, 3, 0), Vector3f(0, 0, 1)),
              Vector2f(0.0001f, 0.0001f), Vector2f(2, 3), 0.0001f, Vector2f(-0.5f, 0), Vector2f(0.5f, 0), Vector2f(2, 4) },
        };
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(c.name);
            Orlim::GameObject& gameObject = m_World.MakeObject(Vector3f(10, 0, 0));
            TransformOf(gameObject).SetLocalScale(Vector3f(2, 2, 2));
            // The renderer must be there before the colliders, since they take their fit when they
            // are added.
            if (c.withRenderer)
                FixedBoundsRenderer::AddTo(gameObject, c.box);

            const BoxCollider2D& box = m_World.Add<BoxCollider2D>(gameObject);
            EXPECT_NEAR(box.GetSize().x, c.size.x, 1e-6f);
            EXPECT_NEAR(box.GetSize().y, c.size.y, 1e-6f);
            EXPECT_EQ(box.GetOffset(), c.offset);
            const CircleCollider2D& circle = m_World.Add<CircleCollider2D>(gameObject);
            EXPECT_NEAR(circle.GetRadius(), c.radius, 1e-6f);
            EXPECT_EQ(circle.GetOffset(), c.offset);
            const EdgeCollider2D& edge = m_World.Add<EdgeCollider2D>(gameObject);
            // The count is asserted before indexing, so a wrong line ends the test instead of
            // reading past its points.
            ASSERT_EQ(edge.GetPoints().size(), 2u);
            EXPECT_EQ(edge.GetPoints()[0], c.edgeStart);
            EXPECT_EQ(edge.GetPoints()[1], c.edgeEnd);
            const PolygonCollider2D& polygon = m_World.Add<PolygonCollider2D>(gameObject);
            ASSERT_EQ(polygon.GetPoly().GetPathCount(), 1);
            ASSERT_EQ(polygon.GetPoly().GetPath(0).size(), 5u);
            // The first vertex of the path is the pentagon's top, straight above the centre by its
            // radius.
            EXPECT_NEAR(polygon.GetPoly().GetPath(0)[0].x, c.pentagonTop.x, 1e-6f);
            EXPECT_NEAR(polygon.GetPoly().GetPath(0)[0].y, c.pentagonTop.y, 1e-6f);
        }
    }
}
