/*
 * Checks Rigidbody2D against a live Box2D world: the component holds the settings, and a b2Body
 * exists behind it only while its game object is active. The tests build objects through m_World,
 * change the component, its transform or the hierarchy, and then compare the component's getters
 * with the Box2D body, its joints or the fixtures of its colliders. Where motion matters they step
 * the world and read the result back from the transform. Several tests run a table of cases on one
 * body or in one world, so there the state left by one case is the start of the next.
 */
#include <gtest/gtest.h>
#include <box2d/box2d.h>
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"

namespace
{
    // GoogleTest constructs the fixture anew for each test, so m_World is built before and
    // destroyed after every test body.
    class Rigidbody2DTest : public ::testing::Test
    {
    protected:
        Transform& TransformOf(Orlim::GameObject& gameObject) { return Physics2DTestWorld::TransformOf(gameObject); }
        Physics2DTestWorld m_World;
    };

    TEST_F(Rigidbody2DTest, SettersClampWithoutABody)
    {
        // Deactivating before the component is added is what leaves it without a b2Body. The
        // setters then have only the component's own fields to write: a mass of 0 is raised to
        // 1e-4, a drag of -1 to 0, and a gravity scale of -5e6 is held at -1e6.
        Orlim::GameObject& gameObject = m_World.MakeObject();
        gameObject.Deactivate(Orlim::kNormalDeactivate);
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(gameObject);
        ASSERT_EQ(body.GetBody(), nullptr);
        body.SetMass(0.0f);
        body.SetDrag(-1.0f);
        body.SetGravityScale(-5e6f);
        body.SetInertia(3.0f);
        body.SetCenterOfMass(Vector2f(1.0f, 1.0f));
        EXPECT_FLOAT_EQ(body.GetMass(), 1e-4f);
        EXPECT_FLOAT_EQ(body.GetDrag(), 0.0f);
        EXPECT_FLOAT_EQ(body.GetGravityScale(), -1e6f);
        EXPECT_FLOAT_EQ(body.GetInertia(), 0.0f) << "inertia and centre are not stored without a body";
        // Activation creates the body. The centre (1, 1) set earlier was dropped, so it reads as
        // zero, while an inertia written now does arrive and is limited from 5e6 to 1e6.
        gameObject.Activate();
        ASSERT_NE(body.GetBody(), nullptr);
        EXPECT_EQ(body.GetCenterOfMass(), Vector2f::zero);
        body.SetInertia(5e6f);
        EXPECT_FLOAT_EQ(body.GetInertia(), 1e6f);
    }

    // The component, not the fixtures' density, decides the mass; the centred
    // inertia of the fixtures is scaled by the mass they are given.
    TEST_F(Rigidbody2DTest, MassDataFollowsTheComponent)
    {
        // The inertia column is the expected result, not an input. For the two boxes it is 7/3 *
        // 4/2, about 4.67. Without solid colliders there is nothing to scale, and 1 is expected
        // whatever the mass.
        struct Case { const char* name; int colliders; bool trigger; float mass; float inertia; };
        // Two unit boxes at x = +-1 of density 1: mass 2, inertia about the centre 2 * (1/6 + 1) = 7/3.
        const Case kCases[] = {
            { "two boxes", 2, false, 4.0f, 7.0f / 3.0f * (4.0f / 2.0f) },
            { "triggers only", 2, true, 3.0f, 1.0f },
            { "no collider", 0, false, 5.0f, 1.0f },
        };
        for (const Case& c : kCases)
        {
            Orlim::GameObject& root = m_World.MakeObject(Vector3f(100.0f, 0.0f, 0.0f));
            Rigidbody2D& body = m_World.Add<Rigidbody2D>(root);
            for (int i = 0; i < c.colliders; ++i)
            {
                // The parts take world positions: 99 and 101 lie one unit to either side of the
                // root at 100. The centre of mass is read in the body's own frame, so 0 is
                // expected below and not 100.
                Orlim::GameObject& part = m_World.MakeObject(Vector3f(i == 0 ? 99.0f : 101.0f, 0.0f, 0.0f), &TransformOf(root));
                BoxCollider2D& box = m_World.Add<BoxCollider2D>(part);
                box.SetIsTrigger(c.trigger);
            }
            body.SetMass(c.mass);
            EXPECT_FLOAT_EQ(body.GetBody()->GetMass(), c.mass) << c.name;
            EXPECT_NEAR(body.GetInertia(), c.inertia, 1e-4f) << c.name;
            EXPECT_NEAR(body.GetCenterOfMass().x, 0.0f, 1e-5f) << c.name;
        }
    }

    TEST_F(Rigidbody2DTest, CustomCentreAndFreezingRotation)
    {
        Orlim::GameObject& gameObject = m_World.MakeObject();
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(gameObject);
        m_World.Add<CircleCollider2D>(gameObject);
        body.SetCenterOfMass(Vector2f(0.25f, -0.5f));
        EXPECT_FLOAT_EQ(body.GetCenterOfMass().x, 0.25f);
        EXPECT_FLOAT_EQ(body.GetCenterOfMass().y, -0.5f);
        // Box2D recomputes mass data when fixed rotation changes, which by itself would take mass
        // and centre from the circle's fixture. The checks after this line show that the
        // component's values are put back.
        body.SetFreezeRotation(true);
        EXPECT_TRUE(body.GetBody()->IsFixedRotation());
        EXPECT_FLOAT_EQ(body.GetBody()->GetMass(), 1.0f) << "freezing keeps the component's mass";
        // A body with fixed rotation has no inverse inertia in Box2D, so the torque adds no spin
        // and the angle can be compared exactly.
        body.GetBody()->ApplyTorque(50.0f, true);
        m_World.Step();
        EXPECT_EQ(body.GetBody()->GetAngle(), 0.0f);
        EXPECT_FLOAT_EQ(body.GetCenterOfMass().x, 0.25f) << "the custom centre survives the mass reset";
    }

    TEST_F(Rigidbody2DTest, FrozenAxesAreHeldByJointsReanchoredOnTeleport)
    {
        // Gravity pulls along both axes so that an axis left free visibly moves. With a purely
        // vertical pull the cases that expect x to move would fail.
        m_World.Settings().SetGravity(Vector2f(3.0f, -9.81f));
        Orlim::GameObject& gameObject = m_World.MakeObject(Vector3f(1.0f, 2.0f, 0.0f));
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(gameObject);
        struct Case { int constraints; bool xMoves, yMoves; };
        const Case kCases[] = {
            { 0, true, true },
            { Rigidbody2D::kFreezePositionX, false, true },
            { Rigidbody2D::kFreezePositionY, true, false },
            { Rigidbody2D::kFreezePositionX | Rigidbody2D::kFreezePositionY, false, false },
        };
        for (const Case& c : kCases)
        {
            body.SetConstraints(c.constraints);
            EXPECT_EQ(body.GetFreezeXJoint() != nullptr, !c.xMoves) << c.constraints;
            EXPECT_EQ(body.GetFreezeYJoint() != nullptr, !c.yMoves) << c.constraints;
            // The first case moves the body from (1, 2), the later ones from wherever the last
            // case left it. A joint still anchored at the old place would drag the body back, and
            // the check against (4, 5) would fail. Clearing the velocity keeps the fall of one
            // case out of the next.
            TransformOf(gameObject).SetPosition(Vector3f(4.0f, 5.0f, 0.0f));
            body.GetBody()->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
            m_World.Step(10);
            const Vector3f position = TransformOf(gameObject).GetPosition();
            EXPECT_EQ(std::fabs(position.x - 4.0f) > 1e-3f, c.xMoves) << c.constraints << " x " << position.x;
            EXPECT_EQ(std::fabs(position.y - 5.0f) > 1e-3f, c.yMoves) << c.constraints << " y " << position.y;
        }
        // The last case freezes both axes and its two joints are still there. A higher count would
        // mean that changing the constraints left joints of earlier cases behind.
        EXPECT_EQ(m_World.World().GetJointCount(), 2);
        body.SetConstraints(0);
        EXPECT_EQ(m_World.World().GetJointCount(), 0);
    }

    TEST_F(Rigidbody2DTest, CollidersMoveBetweenBodiesAsRigidbodiesComeAndGo)
    {
        Orlim::GameObject& parent = m_World.MakeObject(Vector3f(0.0f, 10.0f, 0.0f));
        Orlim::GameObject& child = m_World.MakeObject(Vector3f(1.0f, 10.0f, 0.0f), &TransformOf(parent));
        BoxCollider2D& box = m_World.Add<BoxCollider2D>(child);
        // With no rigid body on its object or above it, a collider puts its fixture on the shared
        // ground body and reports no rigid body.
        EXPECT_EQ(box.GetBody(), GetPhysicsGroundBody2D());
        EXPECT_EQ(box.GetRigidbody(), nullptr);

        Rigidbody2D& parentBody = m_World.Add<Rigidbody2D>(parent);
        EXPECT_EQ(box.GetRigidbody(), &parentBody) << "a new rigid body takes the colliders below it";
        // The nearest rigid body going up from the collider wins, so the child's own body takes
        // the box from the parent's.
        Rigidbody2D& childBody = m_World.Add<Rigidbody2D>(child);
        EXPECT_EQ(box.GetRigidbody(), &childBody);
        dynamic_array<Collider2D*> attached(kMemTempAlloc);
        EXPECT_EQ(childBody.GetAttachedColliders(attached), 1);

        // childBody must not be used after this call. The fixture count of 1 shows that the box
        // was moved to the parent's body and neither lost its fixture nor gained a second one.
        DestroyObjectHighLevel(&childBody);
        EXPECT_EQ(box.GetRigidbody(), &parentBody) << "removing a body hands its colliders up the hierarchy";
        EXPECT_EQ(box.GetFixtureCount(), 1);
        DestroyObjectHighLevel(&parentBody);
        EXPECT_EQ(box.GetBody(), GetPhysicsGroundBody2D());
        EXPECT_EQ(box.GetFixtureCount(), 1);
    }

    TEST_F(Rigidbody2DTest, DeactivationDestroysBodyAndFixturesAndActivationBringsThemBack)
    {
        Orlim::GameObject& gameObject = m_World.MakeObject(Vector3f(0.0f, 3.0f, 0.0f));
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(gameObject);
        BoxCollider2D& box = m_World.Add<BoxCollider2D>(gameObject);
        // Counted while the object's body exists, so the check below needs only a difference of
        // one and not the number of other bodies in the world.
        const int bodies = m_World.World().GetBodyCount();
        gameObject.Deactivate(Orlim::kNormalDeactivate);
        EXPECT_EQ(body.GetBody(), nullptr);
        EXPECT_EQ(box.GetFixtureCount(), 0);
        EXPECT_EQ(m_World.World().GetBodyCount(), bodies - 1);
        // The manager must forget the component as well as the body; -1 means it is in no depth
        // bucket.
        EXPECT_EQ(m_World.Manager().FindDepthBucket(&body), -1);
        gameObject.Activate();
        ASSERT_NE(body.GetBody(), nullptr);
        EXPECT_EQ(box.GetRigidbody(), &body);
        EXPECT_FLOAT_EQ(body.GetBody()->GetPosition().y, 3.0f);
    }

    TEST_F(Rigidbody2DTest, InterpolatedWritesDoNotTeleportButRealMovesDo)
    {
        // Without gravity the body rests at x = 0, so each write below differs from the body's
        // position by exactly the x of its case.
        m_World.Settings().SetGravity(Vector2f(0.0f, 0.0f));
        Orlim::GameObject& gameObject = m_World.MakeObject();
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(gameObject);
        body.SetInterpolation(kRigidbodyInterpolationInterpolate);
        m_World.Step(2);
        ASSERT_TRUE(body.GetMovementState().m_InterpolationValid);
        struct Case { float x; bool teleports; };
        // A write of 0.00005 is too small to count as a move: the body stays put and interpolation
        // goes on. A write of 0.5 places the body there and drops the interpolation state. The
        // small write comes first because it needs that state still valid.
        const Case kCases[] = { { 0.00005f, false }, { 0.5f, true } };
        for (const Case& c : kCases)
        {
            m_World.Step();
            TransformOf(gameObject).SetPosition(Vector3f(c.x, 0.0f, 0.0f));
            EXPECT_EQ(body.GetBody()->GetPosition().x == c.x, c.teleports) << c.x;
            EXPECT_EQ(body.GetMovementState().m_InterpolationValid, !c.teleports) << c.x;
        }
    }

    TEST_F(Rigidbody2DTest, AKinematicBodyStopsAndABodyOutOfTheWorldIsBroughtBack)
    {
        Orlim::GameObject& gameObject = m_World.MakeObject();
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(gameObject);
        body.GetBody()->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
        // Turning kinematic clears the velocity of 3 set above. Box2D gives a kinematic body no
        // mass, so the switch back to dynamic has to restore the component's mass of 1.
        body.SetIsKinematic(true);
        EXPECT_EQ(body.GetBody()->GetType(), b2_kinematicBody);
        EXPECT_EQ(body.GetVelocity(), Vector2f::zero);
        body.SetIsKinematic(false);
        EXPECT_FLOAT_EQ(body.GetBody()->GetMass(), 1.0f);

        // One step at infinite speed cannot end at a finite position. No step ran before, so the
        // last good position is the origin, and the body must be back there with its velocity
        // cleared.
        body.GetBody()->SetLinearVelocity(b2Vec2(__builtin_inff(), 0.0f));
        m_World.Step();
        EXPECT_EQ(TransformOf(gameObject).GetPosition(), Vector3f::zero) << "no transform receives a position that is not finite";
        EXPECT_EQ(body.GetVelocity(), Vector2f::zero);
    }
}
