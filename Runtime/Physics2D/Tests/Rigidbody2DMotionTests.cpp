// Scripted moves, teleports, velocities, forces and the constant force of 2D bodies.
#include <gtest/gtest.h>
#include <cmath>
#include <box2d/box2d.h>
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"

namespace
{
    // Bodies made here carry a box collider and start without gravity, so the speeds measured come
    // from the calls under test. The wrapper speaks in degrees, while the b2Body behind GetBody()
    // uses radians, and several tests compare the two sides.
    class Rigidbody2DMotionTest : public ::testing::Test
    {
    protected:
        // Runs before each test body. A test that needs gravity sets it again for its own world.
        void SetUp() override { m_World.Settings().SetGravity(Vector2f::zero); }
        Transform& TransformOf(Orlim::GameObject& gameObject) { return Physics2DTestWorld::TransformOf(gameObject); }
        // The body is added before its collider, so the collider finds it on the object. Tests
        // that make several bodies pass positions 5 units apart to keep them from pushing each
        // other.
        Rigidbody2D& MakeBody(const Vector3f& position = Vector3f::zero)
        {
            Orlim::GameObject& gameObject = m_World.MakeObject(position);
            Rigidbody2D& body = m_World.Add<Rigidbody2D>(gameObject);
            m_World.Add<BoxCollider2D>(gameObject);
            return body;
        }

        Physics2DTestWorld m_World;
    };

    TEST_F(Rigidbody2DMotionTest, MoveRotationTakesTheNearestWayRound)
    {
        struct Case { float start, target, after; };
        // The target is taken modulo a full turn and reached by the shorter way, and the result is
        // not wrapped. From 170 to -170 the way is 20 degrees forward, so the body ends at 190. A
        // target of -350 from 0 is a turn of +10.
        const Case kCases[] = { { 0, 370, 10 }, { 0, -350, 10 }, { 0, 90, 90 }, { 170, -170, 190 } };
        float x = 0.0f;
        for (const Case& c : kCases)
        {
            Rigidbody2D& body = MakeBody(Vector3f(x += 5.0f, 0.0f, 0.0f));
            body.SetRotation(c.start);
            body.MoveRotation(c.target);
            m_World.Step();
            EXPECT_NEAR(body.GetRotation(), c.after, 1e-3f) << c.target;
            // The step turned the body by giving it an angular velocity. Were that left in place,
            // the body would go on spinning.
            EXPECT_NEAR(body.GetAngularVelocity(), 0.0f, 1e-3f) << "the rotation's speed ends with it";
        }
    }

    TEST_F(Rigidbody2DMotionTest, AMoveReachesItsTargetAndTheBodyKeepsTheMovesVelocity)
    {
        const float dt = GetTimeManager().GetFixedDeltaTime();
        Rigidbody2D& body = MakeBody();
        body.SetDrag(2.0f);
        body.SetVelocity(Vector2f(1.0f, 0.0f));
        // This target is replaced by the next call before any step runs. The second call must not
        // take the speed of the first move for the body's own velocity.
        body.MovePosition(Vector2f(3.0f, 0.0f));
        body.MovePosition(Vector2f(0.5f, 0.0f));
        EXPECT_EQ(body.GetVelocity(), Vector2f(1.0f, 0.0f)) << "while pending: the velocity from before the first move";
        // Damping is taken off the Box2D body while the move is pending, since a drag of 2 would
        // slow it and leave it short of the target.
        EXPECT_EQ(body.GetBody()->GetLinearDamping(), 0.0f);
        // Set in the middle of the move, so that ending the move must not put an older gravity
        // scale back over it.
        body.SetGravityScale(0.25f);
        m_World.Step();
        EXPECT_NEAR(body.GetPosition().x, 0.5f, 1e-4f) << "towards the last target";
        // Half a unit in one step, which is 25 units per second for a step of 0.02. The earlier
        // velocity of 1 does not come back, unlike an angular velocity after MoveRotation.
        EXPECT_NEAR(body.GetVelocity().x, 0.5f / dt, 1e-2f) << "the body moves as it was moved, so interpolation can carry it";
        // The drag set before the move is back on the body once the step is done.
        EXPECT_EQ(body.GetBody()->GetLinearDamping(), 2.0f);
        EXPECT_EQ(body.GetBody()->GetGravityScale(), 0.25f) << "a gravity scale set during the move reaches the body";
    }

    TEST_F(Rigidbody2DMotionTest, AKinematicMoverReportsTheVelocityItMovesAt)
    {
        const float dt = GetTimeManager().GetFixedDeltaTime();
        Rigidbody2D& body = MakeBody();
        body.SetIsKinematic(true);
        // Each target lies 0.1 beyond the last, so the speed is the same in all three steps. It
        // neither adds up nor falls back to zero between moves, and the move has to be requested
        // anew for each step.
        for (int step = 1; step <= 3; ++step)
        {
            body.MovePosition(Vector2f(0.1f * step, 0.0f));
            m_World.Step();
            EXPECT_NEAR(body.GetPosition().x, 0.1f * step, 1e-4f) << step;
            EXPECT_NEAR(body.GetVelocity().x, 0.1f / dt, 1e-2f) << step;
        }
    }

    TEST_F(Rigidbody2DMotionTest, VelocitiesSetDuringAMoveTakeEffectWhenItEnds)
    {
        Rigidbody2D& body = MakeBody();
        body.MoveRotation(45.0f);
        // While the rotation is pending the new value is kept aside: the getter reports it, but
        // the body gets it when the move ends.
        body.SetAngularVelocity(90.0f);
        EXPECT_FLOAT_EQ(body.GetAngularVelocity(), 90.0f);
        body.MovePosition(Vector2f(0.0f, 0.0f));
        // The target is where the body already is, so the move needs no speed at all. This reads
        // the Box2D body directly, because the getter would report the velocity kept aside.
        EXPECT_EQ(body.GetBody()->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
        body.SetVelocity(Vector2f(0.0f, 2.0f));
        m_World.Step();
        // 90 degrees per second is pi / 2 radians per second. The speed that turned the body by 45
        // degrees has been replaced by the one set during the move.
        EXPECT_NEAR(body.GetBody()->GetAngularVelocity(), 1.5707963f, 1e-5f);
        EXPECT_EQ(body.GetVelocity(), Vector2f(0.0f, 2.0f));
    }

    TEST_F(Rigidbody2DMotionTest, FrozenRotationKeepsItsSpeedButLosesDampingForTheStep)
    {
        Rigidbody2D& body = MakeBody();
        body.SetFreezeRotation(true);
        body.MoveRotation(30.0f);
        // A frozen body gets no turning speed from the move, but the move still counts as pending
        // and takes the damping off until the step ends.
        EXPECT_EQ(body.GetBody()->GetAngularVelocity(), 0.0f);
        EXPECT_EQ(body.GetBody()->GetAngularDamping(), 0.0f);
        m_World.Step();
        // The test sets no angular drag, so this is the value the body had before the move.
        EXPECT_FLOAT_EQ(body.GetBody()->GetAngularDamping(), 0.05f);
        EXPECT_NEAR(body.GetRotation(), 0.0f, 1e-5f);
    }

    TEST_F(Rigidbody2DMotionTest, TeleportsAreClampedAndEndPendingMoves)
    {
        struct Case { Vector2f position; Vector2f expected; float degrees, expectedDegrees; };
        // Each axis is limited to plus or minus 1e6 on its own, so a y of -3 passes unchanged
        // beside a clamped x. Degrees have the same limit: 3e6 becomes 1e6.
        const Case kCases[] = {
            { Vector2f(2e6f, -3.0f), Vector2f(1e6f, -3.0f), 45.0f, 45.0f },
            { Vector2f(-5e7f, 2e6f), Vector2f(-1e6f, 1e6f), 3e6f, 1e6f },
        };
        float y = 0.0f;
        for (const Case& c : kCases)
        {
            Rigidbody2D& body = MakeBody(Vector3f(0.0f, y += 5.0f, 0.0f));
            // Leaves a move pending that SetPosition has to cancel. Otherwise the next step would
            // pull the body away from where it was put.
            body.MovePosition(Vector2f(4.0f, 4.0f));
            body.SetPosition(c.position);
            body.SetRotation(c.degrees);
            EXPECT_EQ(body.GetPosition(), c.expected);
            // The tolerance grows with the angle, because the body stores radians as floats. 1e6
            // degrees are about 17453 radians, where neighbouring floats are already some 0.1
            // degrees apart.
            EXPECT_NEAR(body.GetRotation(), c.expectedDegrees, std::fabs(c.expectedDegrees) * 1e-6f);
            EXPECT_FALSE(body.GetMovementState().m_LinearMovePending);
        }
    }

    TEST_F(Rigidbody2DMotionTest, ForcesActOnlyOnDynamicBodies)
    {
        Rigidbody2D& body = MakeBody();
        body.SetMass(2.0f);
        body.SetSleeping(true);
        // Mode 0 acts over the coming step: 10 / 2 * 0.02 = 0.1. Mode 1, used below, is an impulse
        // and needs no step: 4 / 2 = 2 at once.
        body.AddForce(Vector2f(10.0f, 0.0f), 0);
        EXPECT_FALSE(body.IsSleeping()) << "a force wakes the body";
        m_World.Step();
        EXPECT_NEAR(body.GetVelocity().x, 10.0f / 2.0f * 0.02f, 1e-5f);
        body.AddForce(Vector2f(0.0f, 4.0f), 1);
        EXPECT_NEAR(body.GetVelocity().y, 2.0f, 1e-5f) << "an impulse changes the velocity at once";

        Rigidbody2D& kinematic = MakeBody(Vector3f(5.0f, 0.0f, 0.0f));
        kinematic.SetIsKinematic(true);
        // Put to sleep first, so that the check below shows that forces on a kinematic body are
        // dropped before they can wake it.
        kinematic.SetSleeping(true);
        kinematic.AddForce(Vector2f(10.0f, 0.0f), 1);
        kinematic.AddTorque(10.0f, 1);
        EXPECT_TRUE(kinematic.IsSleeping());
        EXPECT_EQ(kinematic.GetVelocity(), Vector2f::zero);
    }

    TEST_F(Rigidbody2DMotionTest, PointsAndVectorsConvertBetweenWorldAndBody)
    {
        Rigidbody2D& body = MakeBody(Vector3f(2.0f, 1.0f, 0.0f));
        body.SetRotation(90.0f);
        // The point is (0, 2) from the body, and turning that back by 90 degrees gives (2, 0). No
        // step runs in this test, so SetRotation has to show in the conversions at once.
        const Vector2f local = body.GetPoint(Vector2f(2.0f, 3.0f));
        EXPECT_NEAR(local.x, 2.0f, 1e-5f);
        EXPECT_NEAR(local.y, 0.0f, 1e-5f);
        // The opposite way: (1, 0) turns into (0, 1), and adding the body's position gives (2, 2).
        const Vector2f world = body.GetRelativePoint(Vector2f(1.0f, 0.0f));
        EXPECT_NEAR(world.x, 2.0f, 1e-5f);
        EXPECT_NEAR(world.y, 2.0f, 1e-5f);
        // Vectors are turned but not moved, so the body's position plays no part and GetVector
        // undoes the turn exactly.
        const Vector2f turned = body.GetRelativeVector(Vector2f(1.0f, 0.0f));
        EXPECT_NEAR(turned.y, 1.0f, 1e-5f);
        const Vector2f back = body.GetVector(turned);
        EXPECT_NEAR(back.x, 1.0f, 1e-5f);
        body.SetAngularVelocity(57.29578f);
        // The lever arm is measured from the centre of mass, so the probe point is built from
        // there and not from the body's position.
        const Vector2f velocity = body.GetPointVelocity(body.GetWorldCenterOfMass() + Vector2f(1.0f, 0.0f));
        EXPECT_NEAR(velocity.y, 1.0f, 1e-4f) << "one radian per second at one unit";
    }

    TEST_F(Rigidbody2DMotionTest, ABodyWhosePoseStoppedBeingANumberReturnsToTheOrigin)
    {
        Rigidbody2D& body = MakeBody(Vector3f(3.0f, 3.0f, 0.0f));
        body.SetAngularVelocity(90.0f);
        // Written straight to the Box2D body, past the setters. Only x is not a number; y and the
        // angle are finite, yet the whole pose and both velocities are expected to be zeroed.
        body.GetBody()->SetTransform(b2Vec2(std::nanf(""), 1.0f), 0.5f);
        m_World.Step();
        EXPECT_EQ(TransformOf(body.GetGameObject()).GetPosition(), Vector3f::zero);
        EXPECT_EQ(body.GetVelocity(), Vector2f::zero);
        EXPECT_EQ(body.GetAngularVelocity(), 0.0f);
        EXPECT_EQ(body.GetRotation(), 0.0f);
    }

    TEST_F(Rigidbody2DMotionTest, AConstantForcePushesEveryStepWhileEnabled)
    {
        Orlim::GameObject& gameObject = m_World.MakeObject();
        ConstantForce2D& force = m_World.Add<ConstantForce2D>(gameObject);
        Rigidbody2D* required = gameObject.QueryComponent<Rigidbody2D>();
        ASSERT_NE(required, nullptr) << "the force brings its body";
        Rigidbody2D& body = *required;
        m_World.Add<BoxCollider2D>(gameObject);
        force.SetForce(Vector2f(10.0f, 0.0f));
        force.SetTorque(180.0f);
        // With an inertia of 1 the torque equals the angular acceleration, and without angular
        // drag the speed after one step is simply torque times 0.02.
        body.SetInertia(1.0f);
        body.SetAngularDrag(0.0f);
        m_World.Step();
        // The expected 0.2 is 10 * 0.02, so it relies on the body having a mass of 1.
        EXPECT_NEAR(body.GetVelocity().x, 10.0f * 0.02f, 1e-5f);
        EXPECT_NEAR(body.GetBody()->GetAngularVelocity(), 3.1415927f * 0.02f, 1e-5f) << "180 is a torque of pi";

        force.SetEnabled(false);
        m_World.Step();
        // A disabled force adds nothing, and the speed gained before stays as it was.
        EXPECT_NEAR(body.GetVelocity().x, 0.2f, 1e-5f);
        force.SetEnabled(true);
        force.SetTorque(0.0f);
        force.SetForce(Vector2f::zero);
        force.SetRelativeForce(Vector2f(0.0f, 10.0f));
        // At 90 degrees the relative force (0, 10) points along (-10, 0) in the world. One step of
        // it takes away exactly the 0.2 gained earlier, which gives the 0 below.
        body.SetRotation(90.0f);
        m_World.Step();
        EXPECT_NEAR(body.GetVelocity().x, 0.0f, 1e-5f) << "the relative force turns with the body";
    }

    TEST_F(Rigidbody2DMotionTest, AConstantForceThatIsNotANumberIsReset)
    {
        struct Case { Vector2f force, relative; float torque; Vector2f expectedForce, expectedRelative; float expectedTorque; };
        const float nan = std::nanf("");
        const float inf = __builtin_inff();
        // The three values are judged separately, but a vector is reset as a whole: a bad x also
        // clears a good y. Infinity is treated like a value that is not a number.
        const Case kCases[] = {
            { Vector2f(nan, 1.0f), Vector2f(2.0f, 3.0f), 4.0f, Vector2f::zero, Vector2f(2.0f, 3.0f), 4.0f },
            { Vector2f(1.0f, 1.0f), Vector2f(2.0f, -inf), inf, Vector2f(1.0f, 1.0f), Vector2f::zero, 0.0f },
        };
        Orlim::GameObject& gameObject = m_World.MakeObject();
        ConstantForce2D& force = m_World.Add<ConstantForce2D>(gameObject);
        for (const Case& c : kCases)
        {
            force.SetForce(c.force);
            force.SetRelativeForce(c.relative);
            force.SetTorque(c.torque);
            // The setters are followed by an explicit check, and the same component is reused, so
            // all three values are set again for each case.
            force.CheckConsistency();
            EXPECT_EQ(force.GetForce(), c.expectedForce);
            EXPECT_EQ(force.GetRelativeForce(), c.expectedRelative);
            EXPECT_EQ(force.GetTorque(), c.expectedTorque);
        }
    }

    // The animator's root motion reaches the body as its "OnAnimatorMoveBuiltin" message.
    void SendRootMotion(Rigidbody2D& body, RootMotionData& data)
    {
        // The message carries a pointer to the caller's data, so didApply, set by the receiver,
        // can be read after the call. The data must outlive the send.
        MessageData message;
        message.SetData(&data, kMessageParameterRootMotion);
        body.GetGameObject().SendMessageAny(kAnimatorMoveBuiltin, message);
    }

    // A quaternion holds the sine and cosine of half the angle; 0.7071 is both for 45 degrees, so
    // this is 90 degrees about z.
    const Quaternionf kQuarterTurn(0.0f, 0.0f, 0.70710677f, 0.70710677f);

    TEST_F(Rigidbody2DMotionTest, RootMotionMovesAKinematicBodyOnceAFrame)
    {
        Rigidbody2D& body = MakeBody(Vector3f(1.0f, 2.0f, 0.0f));
        body.SetIsKinematic(true);
        // In order: the frame's movement, the rotation to reach, the gravity weight and the
        // didApply flag, which has to start as false for the motion to be taken.
        RootMotionData data { Vector3f(0.5f, 0.25f, 3.0f), kQuarterTurn, 1.0f, false };
        SendRootMotion(body, data);
        EXPECT_TRUE(data.didApply);
        // A kinematic body is moved within the message itself, with no step: 1 + 0.5 and 2 + 0.25.
        EXPECT_NEAR(body.GetPosition().x, 1.5f, 1e-5f);
        EXPECT_NEAR(body.GetPosition().y, 2.25f, 1e-5f);
        EXPECT_NEAR(body.GetRotation(), 90.0f, 1e-3f);
        // The flag is still true from the first send. Without the test for it the body would go on
        // to x = 2.
        SendRootMotion(body, data);
        EXPECT_NEAR(body.GetPosition().x, 1.5f, 1e-5f) << "motion that another receiver applied is not applied again";
    }

    TEST_F(Rigidbody2DMotionTest, RootMotionDrivesADynamicBodyAndGravityKeepsItsWeightedShare)
    {
        m_World.Settings().SetGravity(Vector2f(0.0f, -10.0f));
        // The frame time and its inverse are separate fields and have to agree. Root velocity is
        // measured over this 0.05, not over the fixed step of 0.02.
        m_World.Time().m_ActiveTime.m_DeltaTime = 0.05f;
        m_World.Time().m_ActiveTime.m_InvDeltaTime = 20.0f;
        // Falling at 4 while this frame's animation moves by (0.1, 0.05): a root velocity of (2, 1).
        struct Case { float gravityWeight; float velocityY; };
        // The vertical speed blends the falling and the root velocity: weight * -4 + (1 - weight)
        // * 1. A weight of 0.5 gives -2 + 0.5 = -1.5.
        const Case kCases[] = { { 1.0f, -4.0f }, { 0.0f, 1.0f }, { 0.5f, -1.5f } };
        float x = 0.0f;
        for (const Case& c : kCases)
        {
            Rigidbody2D& body = MakeBody(Vector3f(x += 5.0f, 0.0f, 0.0f));
            body.SetVelocity(Vector2f(0.0f, -4.0f));
            RootMotionData data { Vector3f(0.1f, 0.05f, 0.0f), kQuarterTurn, c.gravityWeight, false };
            SendRootMotion(body, data);
            EXPECT_TRUE(data.didApply);
            // The sideways speed comes wholly from the root motion, 0.1 / 0.05, whatever the
            // weight.
            EXPECT_NEAR(body.GetVelocity().x, 2.0f, 1e-4f) << c.gravityWeight;
            EXPECT_NEAR(body.GetVelocity().y, c.velocityY, 1e-4f) << c.gravityWeight;
            // Over the fixed step only the weighted share of gravity acts; the rotation reaches its target.
            m_World.Step();
            // A full step of gravity adds -0.2. At a weight of 0.5 it is -0.1, from -1.5 to -1.6,
            // and at 0 the speed stays 1.
            EXPECT_NEAR(body.GetVelocity().y, c.velocityY - 10.0f * 0.02f * c.gravityWeight, 1e-3f) << c.gravityWeight;
            EXPECT_NEAR(body.GetRotation(), 90.0f, 0.01f) << c.gravityWeight;
        }
    }
}
