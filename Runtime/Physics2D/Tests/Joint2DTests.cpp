/*
 * Checks how the 2D joint components create, rebuild and drop their Box2D joints, and how their
 * settings reach the solver. A test puts bodies in a world, adds a joint component to one of them,
 * then reads the component and the Box2D joint behind it side by side. That Box2D joint is
 * replaced or destroyed when bodies, scales or some settings change, so a pointer from GetJoint
 * must be fetched again after such a change. Angles are in degrees on the components and in
 * radians in Box2D.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <box2d/box2d.h>
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/DistanceJoint2D.h"
#include "Runtime/Physics2D/HingeJoint2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"
#include "Runtime/Physics2D/WheelJoint2D.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    const float kDegrees = 0.017453292f;

    class Joint2DTest : public ::testing::Test
    {
    protected:
        Transform& TransformOf(Orlim::GameObject& gameObject) { return Physics2DTestWorld::TransformOf(gameObject); }
        Rigidbody2D& BodyAt(const Vector3f& position)
        {
            // The body gets no collider, so bodies in these tests never collide and a joint is the
            // one thing that can link them. Gravity stays on; tests that need a body to float
            // switch it off themselves.
            Orlim::GameObject& gameObject = m_World.MakeObject(position);
            return m_World.Add<Rigidbody2D>(gameObject);
        }
        template<class J> J& JointOn(Rigidbody2D& body) { return m_World.Add<J>(*body.GetGameObjectPtr()); }
        Physics2DTestWorld m_World;
    };

    TEST_F(Joint2DTest, AJointToItsOwnBodyWarnsAndToNothingJoinsTheGround)
    {
        Rigidbody2D& body = BodyAt(Vector3f(0, 5, 0));
        HingeJoint2D& hinge = JointOn<HingeJoint2D>(body);
        ASSERT_NE(hinge.GetJoint(), nullptr);
        EXPECT_EQ(hinge.GetJoint()->GetBodyA(), body.GetBody());
        EXPECT_EQ(hinge.GetJoint()->GetBodyB(), GetPhysicsGroundBody2D());
        EXPECT_EQ(Joint2D::FromJoint(hinge.GetJoint()), &hinge);
        {
            // The capture covers just this block, so the single entry expected below can come from
            // nothing but the attempt to connect the body to itself.
            TestLogCapture log;
            hinge.SetConnectedBody(&body);
            EXPECT_EQ(hinge.GetJoint(), nullptr);
            ASSERT_EQ(log.Entries().size(), 1u);
            EXPECT_EQ(log.Entries()[0].message, "Cannot create 2D joint on 'Physics2D test object' as it connects to itself.\n");
            EXPECT_EQ(log.Entries()[0].instanceID, hinge.GetInstanceID());
        }
        hinge.SetConnectedBody(PPtr<Rigidbody2D>());
        ASSERT_NE(hinge.GetJoint(), nullptr);
        EXPECT_EQ(hinge.GetJoint()->GetBodyB(), GetPhysicsGroundBody2D());
    }

    TEST_F(Joint2DTest, AnInactiveConnectedBodyMeansNoJointAndNoMessage)
    {
        Rigidbody2D& body = BodyAt(Vector3f(0, 5, 0));
        Rigidbody2D& other = BodyAt(Vector3f(1, 5, 0));
        other.GetGameObjectPtr()->Deactivate(Orlim::kNormalDeactivate);
        DistanceJoint2D& joint = JointOn<DistanceJoint2D>(body);
        TestLogCapture log;
        joint.SetConnectedBody(&other);
        EXPECT_EQ(joint.GetJoint(), nullptr);
        EXPECT_TRUE(log.Entries().empty());
        other.GetGameObjectPtr()->Activate();
        // The joint was refused while the other body was inactive. Switching the component off and
        // on makes it try again, now that the other body exists in the solver.
        joint.SetEnabled(false);
        joint.SetEnabled(true);
        ASSERT_NE(joint.GetJoint(), nullptr);
        EXPECT_EQ(joint.GetJoint()->GetBodyB(), other.GetBody());
    }

    // An anchor is multiplied by the scale of the object it belongs to, sign included. Anchor (1,
    // 1) under scale (2, 3) becomes (2, 3), and connected anchor (2, 2) under scale (-1, 0.5)
    // becomes (-2, 1).
    TEST_F(Joint2DTest, AnchorsAreScaledByTheirOwnObjectsScale)
    {
        Rigidbody2D& body = BodyAt(Vector3f(0, 0, 0));
        TransformOf(*body.GetGameObjectPtr()).SetLocalScale(Vector3f(2, 3, 1));
        Rigidbody2D& other = BodyAt(Vector3f(4, 0, 0));
        TransformOf(*other.GetGameObjectPtr()).SetLocalScale(Vector3f(-1, 0.5f, 1));
        HingeJoint2D& hinge = JointOn<HingeJoint2D>(body);
        hinge.SetAnchor(Vector2f(1, 1));
        hinge.SetConnectedAnchor(Vector2f(2, 2));
        const b2RevoluteJoint* ground = static_cast<const b2RevoluteJoint*>(hinge.GetJoint());
        ASSERT_NE(ground, nullptr);
        EXPECT_FLOAT_EQ(ground->GetLocalAnchorA().x, 2.0f);
        EXPECT_FLOAT_EQ(ground->GetLocalAnchorA().y, 3.0f);
        EXPECT_FLOAT_EQ(ground->GetLocalAnchorB().x, 2.0f) << "the ground's space is unscaled";
        hinge.SetConnectedBody(&other);
        // Connecting another body replaces the Box2D joint, because its bodies are fixed at
        // creation. The pointer held in ground is no longer valid from here on.
        const b2RevoluteJoint* joined = static_cast<const b2RevoluteJoint*>(hinge.GetJoint());
        ASSERT_NE(joined, nullptr);
        EXPECT_FLOAT_EQ(joined->GetLocalAnchorB().x, -2.0f);
        EXPECT_FLOAT_EQ(joined->GetLocalAnchorB().y, 1.0f);
        EXPECT_FALSE(joined->GetCollideConnected());
        hinge.SetEnableCollision(true);
        EXPECT_TRUE(hinge.GetJoint()->GetCollideConnected());
    }

    // The rest angle survives rebuilds from settings and disabling; destruction or a
    // new connected body measures it again.
    TEST_F(Joint2DTest, AHingeKeepsItsReferenceAngleUntilItsBodyChangesOrItIsDestroyed)
    {
        Rigidbody2D& body = BodyAt(Vector3f(0, 0, 0));
        body.SetGravityScale(0.0f);
        Rigidbody2D& other = BodyAt(Vector3f(1, 0, 0));
        other.SetGravityScale(0.0f);
        TransformOf(*other.GetGameObjectPtr()).SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 30.0f * kDegrees));
        HingeJoint2D& hinge = JointOn<HingeJoint2D>(body);
        hinge.SetConnectedBody(&other);
        EXPECT_NEAR(hinge.GetReferenceAngle(), 30.0f, 1e-3f);

        // Turns the Box2D body directly instead of through its Transform, since a Transform change
        // would itself rebuild the joints. The bodies are now 80 degrees apart while the saved
        // reference angle is still 30.
        other.GetBody()->SetTransform(other.GetBody()->GetPosition(), 80.0f * kDegrees);
        hinge.SetEnabled(false);
        EXPECT_EQ(hinge.GetReferenceAngle(), 0.0f) << "no live joint";
        hinge.SetEnabled(true);
        EXPECT_NEAR(hinge.GetReferenceAngle(), 30.0f, 1e-3f);
        hinge.SetEnableCollision(true);
        EXPECT_NEAR(hinge.GetReferenceAngle(), 30.0f, 1e-3f);
        // The joint angle is the present angle less the reference: 80 - 30 = 50.
        EXPECT_NEAR(hinge.GetJointAngle(), 50.0f, 1e-3f);

        // Setting the same body again still counts as a new connection, so the reference is
        // measured afresh and becomes 80.
        hinge.SetConnectedBody(&other);
        EXPECT_NEAR(hinge.GetReferenceAngle(), 80.0f, 1e-3f);

        // The bodies now stand 10 degrees apart, so a reference measured again on activation would
        // read 10. Reading 80 afterwards proves that the saved angle was used.
        other.GetBody()->SetTransform(other.GetBody()->GetPosition(), 10.0f * kDegrees);
        body.GetGameObjectPtr()->Deactivate(Orlim::kNormalDeactivate);
        EXPECT_EQ(hinge.GetJoint(), nullptr);
        body.GetGameObjectPtr()->Activate();
        EXPECT_NEAR(hinge.GetReferenceAngle(), 80.0f, 1e-3f) << "deactivating keeps the saved angle";

        SliderJoint2D& slider = JointOn<SliderJoint2D>(other);
        slider.SetConnectedBody(&body);
        const float sliderAngle = slider.GetReferenceAngle();
        DestroyObjectHighLevel(&slider);
        // A fresh component on the object measures its own angle.
        SliderJoint2D& fresh = JointOn<SliderJoint2D>(other);
        fresh.SetConnectedBody(&body);
        EXPECT_NEAR(fresh.GetReferenceAngle(), sliderAngle, 1e-3f);
    }

    TEST_F(Joint2DTest, DestroyingABodyTakesItsJointsDownAndTheyReturnWithIt)
    {
        Rigidbody2D& body = BodyAt(Vector3f(0, 0, 0));
        Rigidbody2D& other = BodyAt(Vector3f(2, 0, 0));
        SpringJoint2D& spring = JointOn<SpringJoint2D>(body);
        spring.SetConnectedBody(&other);
        ASSERT_NE(spring.GetJoint(), nullptr);
        EXPECT_EQ(m_World.World().GetJointCount(), 1);
        // Box2D destroys the joints attached to a body along with the body, so the component must
        // forget its pointer at that moment or it would be left dangling. The step that follows
        // runs the solver without the joint.
        other.GetGameObjectPtr()->Deactivate(Orlim::kNormalDeactivate);
        EXPECT_EQ(spring.GetJoint(), nullptr);
        EXPECT_EQ(m_World.World().GetJointCount(), 0);
        m_World.Step();
        other.GetGameObjectPtr()->Activate();
        spring.SetEnabled(false);
        spring.SetEnabled(true);
        ASSERT_NE(spring.GetJoint(), nullptr);

        DestroyObjectHighLevel(&other);
        EXPECT_EQ(spring.GetJoint(), nullptr);
        EXPECT_EQ(m_World.World().GetJointCount(), 0);
        m_World.Step();
    }

    TEST_F(Joint2DTest, MovingOrScalingABodyRebuildsItsJoints)
    {
        Rigidbody2D& body = BodyAt(Vector3f(0, 0, 0));
        DistanceJoint2D& joint = JointOn<DistanceJoint2D>(body);
        joint.SetAnchor(Vector2f(1, 0));
        ASSERT_NE(joint.GetJoint(), nullptr);
        // The anchor of 1 must follow the new scale of 4 at once, without a step or a call on the
        // joint.
        TransformOf(*body.GetGameObjectPtr()).SetLocalScale(Vector3f(4, 1, 1));
        ASSERT_NE(joint.GetJoint(), nullptr);
        EXPECT_FLOAT_EQ(static_cast<b2DistanceJoint*>(joint.GetJoint())->GetLocalAnchorA().x, 4.0f);
    }

    // Values from files or scripts are put in range before the solver sees them.
    TEST_F(Joint2DTest, ValuesAreClampedAsStoredAndOrderedForTheSolver)
    {
        Rigidbody2D& body = BodyAt(Vector3f(0, 0, 0));
        HingeJoint2D& hinge = JointOn<HingeJoint2D>(body);
        JointAngleLimits2D angles;
        // The limits are given the wrong way round on purpose. The hinge stores them as they came,
        // so the getters return 30 and -30, but the solver receives -30 as lower and 30 as upper,
        // since Box2D requires lower not to exceed upper.
        angles.m_LowerAngle = 30.0f;
        angles.m_UpperAngle = -30.0f;
        hinge.SetLimits(angles);
        EXPECT_EQ(hinge.GetLimits().m_LowerAngle, 30.0f);
        EXPECT_EQ(hinge.GetLimits().m_UpperAngle, -30.0f);
        const b2RevoluteJoint* revolute = static_cast<const b2RevoluteJoint*>(hinge.GetJoint());
        EXPECT_TRUE(revolute->IsLimitEnabled());
        EXPECT_FLOAT_EQ(revolute->GetLowerLimit(), -30.0f * kDegrees);
        EXPECT_FLOAT_EQ(revolute->GetUpperLimit(), 30.0f * kDegrees);
        JointMotor2D motor;
        // The speed is cut to the bound of 1e6 and the negative force is raised to 0. Setting a
        // motor also switches it on.
        motor.m_MotorSpeed = 2e6f;
        motor.m_MaximumMotorForce = -5.0f;
        hinge.SetMotor(motor);
        EXPECT_EQ(hinge.GetMotor().m_MotorSpeed, 1e6f);
        EXPECT_EQ(hinge.GetMotor().m_MaximumMotorForce, 0.0f);
        EXPECT_TRUE(hinge.GetUseMotor());
        EXPECT_FLOAT_EQ(revolute->GetMotorSpeed(), 1e6f * kDegrees);

        Rigidbody2D& sliderBody = BodyAt(Vector3f(5, 0, 0));
        SliderJoint2D& slider = JointOn<SliderJoint2D>(sliderBody);
        JointTranslationLimits2D translations;
        // Unlike the hinge, the slider corrects what it stores: an upper limit of -5 below a lower
        // one of 5 is raised to 5. The two are then equal, which is reported as state 3.
        translations.m_LowerTranslation = 5.0f;
        translations.m_UpperTranslation = -5.0f;
        slider.SetLimits(translations);
        EXPECT_EQ(slider.GetLimits().m_UpperTranslation, 5.0f);
        EXPECT_EQ(slider.GetLimitState(), 3) << "equal limits";

        Rigidbody2D& distanceBody = BodyAt(Vector3f(10, 0, 0));
        DistanceJoint2D& distance = JointOn<DistanceJoint2D>(distanceBody);
        distance.SetDistance(0.001f);
        EXPECT_EQ(distance.GetDistance(), 0.005f);
        Rigidbody2D& springBody = BodyAt(Vector3f(15, 0, 0));
        SpringJoint2D& spring = JointOn<SpringJoint2D>(springBody);
        spring.SetDampingRatio(2.0f);
        spring.SetFrequency(-1.0f);
        spring.SetDistance(2e6f);
        EXPECT_EQ(spring.GetDampingRatio(), 1.0f);
        EXPECT_EQ(spring.GetFrequency(), 0.0f);
        EXPECT_EQ(spring.GetDistance(), 1e6f);

        Rigidbody2D& wheelBody = BodyAt(Vector3f(20, 0, 0));
        WheelJoint2D& wheel = JointOn<WheelJoint2D>(wheelBody);
        motor.m_MotorSpeed = 3e6f;
        wheel.SetMotor(motor);
        EXPECT_EQ(wheel.GetMotor().m_MotorSpeed, 3e6f) << "the wheel stores its motor unchecked";
        wheel.CheckConsistency();
        EXPECT_EQ(wheel.GetMotor().m_MotorSpeed, 1e6f);

        // One coordinate that is not finite resets the whole vector, so the good 1 and 2 are
        // discarded along with the NaN and the infinity.
        hinge.SetAnchor(Vector2f(NAN, 1.0f));
        hinge.SetConnectedAnchor(Vector2f(2.0f, INFINITY));
        hinge.CheckConsistency();
        EXPECT_EQ(hinge.GetAnchor(), Vector2f::zero);
        EXPECT_EQ(hinge.GetConnectedAnchor(), Vector2f::zero);
    }

    TEST_F(Joint2DTest, TheAutomaticDistanceMeasuresBetweenTheWorldAnchors)
    {
        Rigidbody2D& body = BodyAt(Vector3f(0, 0, 0));
        Rigidbody2D& other = BodyAt(Vector3f(3, 4, 0));
        TransformOf(*other.GetGameObjectPtr()).SetLocalScale(Vector3f(2, 2, 1));
        DistanceJoint2D& joint = JointOn<DistanceJoint2D>(body);
        joint.SetDistance(7.0f);
        // Nothing is connected yet, so the result is the fixed default of 1, whatever the anchors
        // are and despite the 7 set before.
        joint.AutoCalculateDistance();
        EXPECT_EQ(joint.GetDistance(), 1.0f) << "without a connected body";
        joint.SetConnectedBody(&other);
        joint.SetAnchor(Vector2f(0, -1));
        joint.SetConnectedAnchor(Vector2f(0, 0.5f));
        joint.AutoCalculateDistance();
        // From (0, -1) to (3, 4 + 0.5 * 2).
        EXPECT_NEAR(joint.GetDistance(), std::sqrt(9.0f + 36.0f), 1e-4f);
    }

    TEST_F(Joint2DTest, MaxDistanceOnlyTurnsTheRodIntoARope)
    {
        Rigidbody2D& body = BodyAt(Vector3f(0, 0, 0));
        body.SetGravityScale(0.0f);
        DistanceJoint2D& joint = JointOn<DistanceJoint2D>(body);
        joint.SetDistance(2.0f);
        b2DistanceJoint* rod = static_cast<b2DistanceJoint*>(joint.GetJoint());
        ASSERT_NE(rod, nullptr);
        EXPECT_FLOAT_EQ(rod->GetMinLength(), 2.0f);
        EXPECT_FLOAT_EQ(rod->GetMaxLength(), 2.0f);
        joint.SetMaxDistanceOnly(false);
        EXPECT_EQ(joint.GetJoint(), rod) << "an unchanged value rebuilds nothing";
        joint.SetMaxDistanceOnly(true);
        b2DistanceJoint* rope = static_cast<b2DistanceJoint*>(joint.GetJoint());
        ASSERT_NE(rope, nullptr);
        EXPECT_LT(rope->GetMinLength(), 0.01f);
        EXPECT_FLOAT_EQ(rope->GetMaxLength(), 2.0f);
        // A new distance is written into the live joint, so the pointer stays the same and the
        // rope's upper length moves from 2 to 3.
        joint.SetDistance(3.0f);
        EXPECT_EQ(joint.GetJoint(), rope);
        EXPECT_FLOAT_EQ(rope->GetMaxLength(), 3.0f);

        // A rope lets the body come closer but not go further.
        body.SetVelocity(Vector2f(1.0f, 0.0f));
        m_World.Step(10);
        EXPECT_GT(body.GetPosition().x, 0.1f);
        // At 50 units a second for 50 steps of 0.02 seconds a free body would travel 50 units. The
        // rope must stop it at 3, with 0.05 allowed for solver slack.
        body.SetVelocity(Vector2f(0.0f, -50.0f));
        m_World.Step(50);
        const Vector2f position = body.GetPosition();
        EXPECT_LT(std::sqrt(position.x * position.x + position.y * position.y), 3.05f);
    }

    TEST_F(Joint2DTest, ASpringOfFrequencyZeroIsRigidAndOtherwiseSprings)
    {
        Rigidbody2D& body = BodyAt(Vector3f(0, -1, 0));
        SpringJoint2D& spring = JointOn<SpringJoint2D>(body);
        // A frequency of 0 gives no spring, so the minimum and maximum length are both the
        // distance of 1, which is also how far below the ground's anchor the body starts.
        spring.SetFrequency(0.0f);
        const b2DistanceJoint* joint = static_cast<const b2DistanceJoint*>(spring.GetJoint());
        ASSERT_NE(joint, nullptr);
        EXPECT_FLOAT_EQ(joint->GetMinLength(), 1.0f);
        EXPECT_FLOAT_EQ(joint->GetMaxLength(), 1.0f);
        m_World.Step(25);
        EXPECT_NEAR(body.GetPosition().y, -1.0f, 0.02f) << "held at the distance under gravity";
        spring.SetFrequency(1.0f);
        spring.SetDampingRatio(1.0f);
        // The body may have fallen asleep while held still, and then it would not react to the
        // softer spring. At 1 hertz the stretch under gravity is about 9.81 / (2 * pi)^2 = 0.25,
        // so it should settle near -1.25, well below the checked -1.1.
        body.SetSleeping(false);
        EXPECT_GT(joint->GetStiffness(), 0.0f);
        EXPECT_GT(joint->GetDamping(), 0.0f);
        m_World.Step(100);
        EXPECT_LT(body.GetPosition().y, -1.1f) << "the spring stretches under the body's weight";
    }

    TEST_F(Joint2DTest, ReadoutsNeedALiveJointAndAUsableTimeStep)
    {
        Rigidbody2D& body = BodyAt(Vector3f(0, 0, 0));
        Rigidbody2D& wheelBody = BodyAt(Vector3f(0, -1, 0));
        HingeJoint2D& hinge = JointOn<HingeJoint2D>(body);
        JointMotor2D motor;
        motor.m_MotorSpeed = 90.0f;
        motor.m_MaximumMotorForce = 1000.0f;
        hinge.SetMotor(motor);
        m_World.Step(5);
        EXPECT_NEAR(hinge.GetJointSpeed(), 90.0f, 1.0f);
        EXPECT_GT(std::fabs(hinge.GetMotorTorque(0.02f)), 0.0f);
        // The solver keeps an impulse, and the torque is that impulse divided by the time step
        // given. Half the step therefore reads as twice the torque.
        EXPECT_NEAR(hinge.GetMotorTorque(0.02f), 2.0f * hinge.GetMotorTorque(0.04f), 1e-3f) << "inverse step";
        struct Case { float timeStep; };
        // Zero, a negative step and one as small as 5e-5 all give zero readouts, which keeps the
        // division from producing infinite or huge values.
        for (const Case& c : { Case{ 0.0f }, Case{ 5e-5f }, Case{ -1.0f } })
        {
            EXPECT_EQ(hinge.GetReactionForce(c.timeStep), Vector2f::zero) << c.timeStep;
            EXPECT_EQ(hinge.GetReactionTorque(c.timeStep), 0.0f) << c.timeStep;
            EXPECT_EQ(hinge.GetMotorTorque(c.timeStep), 0.0f) << c.timeStep;
        }
        // Box2D reports the force on body B, which is the ground here. It is pulled down by the
        // weight of a body of mass 1, hence the negative sign.
        EXPECT_NEAR(hinge.GetReactionForce(0.02f).y, -9.81f, 0.05f) << "the ground carries the body's weight";

        WheelJoint2D& wheel = JointOn<WheelJoint2D>(wheelBody);
        EXPECT_EQ(wheel.GetJoint(), nullptr) << "a wheel is never joined to the ground";
        EXPECT_EQ(wheel.GetJointSpeed(), 0.0f);
        EXPECT_EQ(wheel.GetMotorTorque(0.02f), 0.0f);
        // With a body to connect to, the solver joint appears. Its axis is vertical in the space
        // of the wheel component's own body, its limits are off, and the default suspension
        // already has some stiffness.
        wheel.SetConnectedBody(&body);
        ASSERT_NE(wheel.GetJoint(), nullptr);
        const b2WheelJoint* solver = static_cast<const b2WheelJoint*>(wheel.GetJoint());
        EXPECT_FALSE(solver->IsLimitEnabled());
        EXPECT_NEAR(solver->GetLocalAxisA().x, 0.0f, 1e-6f);
        EXPECT_NEAR(solver->GetLocalAxisA().y, 1.0f, 1e-6f);
        EXPECT_GT(solver->GetStiffness(), 0.0f);
    }

    // The states seen here are 0 for no limit reached or limits off, 1 for the lower limit and 2
    // for the upper one.
    TEST_F(Joint2DTest, LimitStatesFollowTheAngleAndTranslation)
    {
        Rigidbody2D& body = BodyAt(Vector3f(0, 0, 0));
        body.SetGravityScale(0.0f);
        HingeJoint2D& hinge = JointOn<HingeJoint2D>(body);
        EXPECT_EQ(hinge.GetLimitState(), 0) << "limits off";
        JointAngleLimits2D limits;
        limits.m_LowerAngle = -10.0f;
        limits.m_UpperAngle = 10.0f;
        hinge.SetLimits(limits);
        EXPECT_EQ(hinge.GetLimitState(), 0);
        // The joint angle is the ground's angle less the body's.
        body.SetAngularVelocity(600.0f);
        m_World.Step(5);
        EXPECT_EQ(hinge.GetLimitState(), 1);
        body.SetAngularVelocity(-600.0f);
        m_World.Step(5);
        EXPECT_EQ(hinge.GetLimitState(), 2);

        Rigidbody2D& sliding = BodyAt(Vector3f(5, 0, 0));
        sliding.SetGravityScale(0.0f);
        SliderJoint2D& slider = JointOn<SliderJoint2D>(sliding);
        JointTranslationLimits2D range;
        range.m_LowerTranslation = -1.0f;
        range.m_UpperTranslation = 1.0f;
        slider.SetLimits(range);
        // Puts the ground's anchor where the body starts, so the translation begins at 0. At 20
        // units a second the body would cover 4 units in ten steps, but the translation falls as
        // it moves right, and the lower limit of -1 stops it at x = 6.
        slider.SetConnectedAnchor(Vector2f(5.0f, 0.0f));
        sliding.SetVelocity(Vector2f(20.0f, 0.0f));
        m_World.Step(10);
        EXPECT_EQ(slider.GetLimitState(), 1) << "the body slides the ground's anchor below its own";
        EXPECT_NEAR(sliding.GetPosition().x, 6.0f, 0.05f);
    }
}
