// Moving bodies: force modes, zero and kinematic refusals, frozen axes, the unit check
// of rotations, teleports against moves, explosions, root motion and constant forces.
#include <cmath>
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"

using namespace physx;

namespace
{
// Compares each component on its own, so a failure shows which axis is off; the tolerance is
// absolute, and what labels the row of a table. The EXPECT checks do not end the test, so a loop
// goes on to its clean-up and its next row.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Reads what has been added since the last step. A step uses the accumulated force up, so the
// tests that look at it do not call Step() first.
Vector3f Force(const Rigidbody& body) { return FromPx(body.GetActor()->getAccumulatedForce()); }
Vector3f Torque(const Rigidbody& body) { return FromPx(body.GetActor()->getAccumulatedTorque()); }
}

// The interpolation test and the kinematic move test step the scene; the others call a method and
// read the accumulators, velocities or pose straight after it. That keeps gravity, damping and the
// solver out of the expected numbers, which can then be worked out by hand from the mass and the
// ball's radius of 0.5.
class BodyMotion : public PhysicsScene
{
protected:
    // A weightless-floating ball of the given mass at the origin.
    Rigidbody& Floating(float mass)
    {
        // The ball stands at the origin each time, so a test that asks for one per row destroys it
        // before the next row; otherwise two balls would overlap there.
        Rigidbody& body = Ball("Ball", Vector3f(0, 0, 0));
        body.SetUseGravity(false);
        body.SetMass(mass);
        return body;
    }
};

TEST_F(BodyMotion, ForceModesBecomeForcesImpulsesOrVelocityChanges)
{
    // A push ends up in one of two places: in the accumulator, or in the velocity at once. A row
    // gives both, so that a mode which lands in the wrong place, or in both, fails.
    struct Case { int mode; Vector3f force; Vector3f velocity; };
    // The push is 1 along x on a mass of 2. As a force it is accumulated unchanged; as an impulse
    // it gives 1 / 2 = 0.5 of velocity; as a velocity change it gives 1 whatever the mass; as an
    // acceleration it is accumulated as 1 * 2 = 2. Mode 7 is none of the named ones and acts as a
    // plain force.
    const Case kCases[] = {
        { Rigidbody::kForceModeForce, Vector3f(1, 0, 0), Vector3f(0, 0, 0) },
        { Rigidbody::kForceModeImpulse, Vector3f(0, 0, 0), Vector3f(0.5f, 0, 0) },
        { Rigidbody::kForceModeVelocityChange, Vector3f(0, 0, 0), Vector3f(1, 0, 0) },
        { Rigidbody::kForceModeAcceleration, Vector3f(2, 0, 0), Vector3f(0, 0, 0) },
        { 7, Vector3f(1, 0, 0), Vector3f(0, 0, 0) },
    };
    for (const Case& c : kCases)
    {
        Rigidbody& body = Floating(2);
        body.AddForce(Vector3f(1, 0, 0), c.mode);
        ExpectNear(Force(body), c.force, 1e-5f, "accumulated force");
        ExpectNear(body.GetVelocity(), c.velocity, 1e-5f, "velocity");
        // The whole object goes, so the next row starts with an empty accumulator and no velocity
        // left from this one.
        DestroyObjectHighLevel(&body.GetGameObject(), true);
    }
}

TEST_F(BodyMotion, TorqueModesMapOntoTheKitsModes)
{
    Rigidbody& body = Floating(2);
    // A velocity change must not be divided by the inertia. For this ball that is 0.4 * 2 * 0.25 =
    // 0.2, so the same 3 taken as an impulse would spin it at 15.
    body.AddTorque(Vector3f(0, 3, 0), Rigidbody::kForceModeVelocityChange);
    ExpectNear(body.GetAngularVelocity(), Vector3f(0, 3, 0), 1e-4f, "a velocity change is the angular velocity itself");
    body.AddTorque(Vector3f(0, 0, 2), Rigidbody::kForceModeForce);
    ExpectNear(Torque(body), Vector3f(0, 0, 2), 1e-5f, "a torque");
    // Adds to the torque already there: (0, 0, 2) and (1, 0, 0) make (1, 0, 2). The body spins by
    // now, but no step has turned it, so local and world axes still agree.
    body.AddRelativeTorque(Vector3f(1, 0, 0), Rigidbody::kForceModeForce);
    ExpectNear(Torque(body), Vector3f(1, 0, 2), 1e-4f, "turned by the body's rotation (none yet)");
}

TEST_F(BodyMotion, ZeroVectorsAndKinematicBodiesAreSkipped)
{
    Rigidbody& body = Floating(1);
    body.AddForce(Vector3f(0, 0, 0), Rigidbody::kForceModeImpulse);
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 0, 0));
    // The square of 1e-30 is too small for a float and becomes 0, so a zero check by squared
    // length would drop this force. The exact comparison below holds the check to the components
    // themselves.
    body.AddForce(Vector3f(0, 0, 1e-30f), Rigidbody::kForceModeForce);
    EXPECT_EQ(Force(body).z, 1e-30f) << "a tiny force is still a force";

    Rigidbody& kinematic = Ball("Kinematic", Vector3f(5, 0, 0));
    kinematic.SetIsKinematic(true);
    // Counted after the set-up, so that only messages from the three refused calls can change it.
    const size_t logged = m_Log->Entries().size();
    kinematic.AddForce(Vector3f(1, 0, 0), Rigidbody::kForceModeImpulse);
    kinematic.AddTorque(Vector3f(1, 0, 0), Rigidbody::kForceModeImpulse);
    // The centre lies one unit above the ball and well within the radius of 5, so a dynamic body
    // would be pushed. It is the kinematic flag that stops it here, not the falloff.
    kinematic.AddExplosionForce(10, Vector3f(5, 1, 0), 5, 0, Rigidbody::kForceModeImpulse);
    EXPECT_EQ(kinematic.GetVelocity(), Vector3f(0, 0, 0));
    EXPECT_EQ(m_Log->Entries().size(), logged) << "no message, not even the kit's";
}

TEST_F(BodyMotion, FrozenAxesAreZeroedInSetVelocities)
{
    Rigidbody& body = Floating(1);
    // A position constraint works on the linear velocity: the 2 along y is dropped, while x and z
    // pass unchanged.
    body.SetConstraints(Rigidbody::kFreezePositionY);
    body.SetVelocity(Vector3f(1, 2, 3));
    EXPECT_EQ(body.GetVelocity(), Vector3f(1, 0, 3));
    // The new mask replaces the old one, it is not added to it. The rotation bits work on the
    // angular velocity, and y, left out of the mask, keeps its 2.
    body.SetConstraints(Rigidbody::kFreezeRotationX | Rigidbody::kFreezeRotationZ);
    body.SetAngularVelocity(Vector3f(1, 2, 3));
    EXPECT_EQ(body.GetAngularVelocity(), Vector3f(0, 2, 0));
}

TEST_F(BodyMotion, RotationsMustBeUnitLength)
{
    ExpectLogged provoked1(LogType_Error, "Rotation quaternions must be unit length.");
    struct Case { Quaternionf q; bool accepted; };
    // The limit lies between a length of 1.005, accepted, and 1.02, refused; too short is refused
    // like too long. A NaN compares false with everything, so the check has to ask whether the
    // length is in range: asking whether it is out of range would let the NaN through.
    const Case kCases[] = {
        { Quaternionf(0, 0, 0, 1.005f), true }, { Quaternionf(0, 0, 0, 1.02f), false },
        { Quaternionf(0, 0, 0, 0.5f), false }, { Quaternionf(std::nanf(""), 0, 0, 1), false },
    };
    Rigidbody& body = Floating(1);
    for (const Case& c : kCases)
    {
        // Starts each row from the identity, which is what a refused rotation must leave in place.
        body.SetRotation(Quaternionf(0, 0, 0, 1));
        // The log grows over the rows, so the difference is checked. A refused row adds two
        // messages, one from SetRotation and one from MoveRotation.
        const size_t before = CountLogged(*m_Log, "Rotation quaternions must be unit length.");
        body.SetRotation(c.q);
        body.MoveRotation(c.q);
        EXPECT_EQ(CountLogged(*m_Log, "Rotation quaternions must be unit length.") - before, c.accepted ? 0u : 2u) << c.q.w;
        if (!c.accepted)
        {
            EXPECT_EQ(body.GetRotation(), Quaternionf(0, 0, 0, 1)) << "kept: " << c.q.w;
        }
    }
}

TEST_F(BodyMotion, TeleportsRestartTheBlendAndMovesDoNot)
{
    Rigidbody& body = Floating(1);
    body.SetInterpolation(kInterpolate);
    ASSERT_NE(body.GetInterpolationInfo(), nullptr);
    // Gives the flag a known starting value of 0, against which the move and the teleport are
    // compared.
    Step();
    EXPECT_EQ(body.GetInterpolationInfo()->disableInterpolation, 0);
    // On a dynamic body both calls change the position at once, so reading the position cannot
    // tell them apart; the flag can.
    body.MovePosition(Vector3f(1, 0, 0));
    EXPECT_EQ(body.GetPosition(), Vector3f(1, 0, 0));
    EXPECT_EQ(body.GetInterpolationInfo()->disableInterpolation, 0) << "a move is blended";
    body.SetPosition(Vector3f(2, 0, 0));
    EXPECT_EQ(body.GetPosition(), Vector3f(2, 0, 0));
    EXPECT_EQ(body.GetInterpolationInfo()->disableInterpolation, 1) << "a teleport is not";
}

TEST_F(BodyMotion, AKinematicMoveIsSweptByTheNextStepAndWrittenBack)
{
    Rigidbody& body = Ball("Kinematic", Vector3f(0, 0, 0));
    body.SetIsKinematic(true);
    // Writing the transform of a kinematic body sets the target flag. The MovePosition below
    // clears it again, so the script's target takes over from the transform's.
    TransformOf(body.GetGameObject()).SetPosition(Vector3f(0, 1, 0));
    EXPECT_NE(body.GetKinematicTargetFlags() & Rigidbody::kKinematicTargetFlag, 0u) << "the transform drives it";
    body.MovePosition(Vector3f(3, 1, 0));
    EXPECT_EQ(body.GetKinematicTargetFlags() & Rigidbody::kKinematicTargetFlag, 0u);
    // For a kinematic body MovePosition only names a target, so x is still short of 3 until the
    // step carries the body there.
    EXPECT_NE(body.GetPosition().x, 3.0f) << "not placed before the step";
    Step();
    EXPECT_FLOAT_EQ(body.GetPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(TransformOf(body.GetGameObject()).GetPosition().x, 3.0f) << "the step writes the pose back";
}

TEST_F(BodyMotion, ExplosionsPushAwayFromTheirCentreWithFalloff)
{
    struct Case { const char* what; Vector3f at; float radius; float upwards; Vector3f force; };
    // The force is 10 and the ball's box reaches 0.5 from the origin. Inside the box the direction
    // is not normalized, so 0.1 away gives 10 * 0.1 = 1 and 0.02 away gives 0.2; with no direction
    // at all, up is taken. Outside, the falloff counts from the box: 5.5 - 0.5 = 5 is half of the
    // radius 10 and leaves 5, while 20 - 0.5 = 19.5 is beyond it. Radius 0 turns the falloff off.
    const Case kCases[] = {
        { "inside the bounds: along the way to the centre of mass, as long as it is", Vector3f(0.1f, 0, 0), 0, 0, Vector3f(-1, 0, 0) },
        { "deeper inside: weaker still", Vector3f(0, 0.02f, 0), 0, 0, Vector3f(0, -0.2f, 0) },
        { "at the centre of mass: straight up", Vector3f(0, 0, 0), 0, 0, Vector3f(0, 10, 0) },
        { "radius 0: the whole force at any distance", Vector3f(5, 0, 0), 0, 0, Vector3f(-10, 0, 0) },
        { "half way out of the radius: half the force", Vector3f(5.5f, 0, 0), 10, 0, Vector3f(-5, 0, 0) },
        { "beyond the radius: nothing", Vector3f(20, 0, 0), 10, 0, Vector3f(0, 0, 0) },
    };
    for (const Case& c : kCases)
    {
        Rigidbody& body = Floating(1);
        body.AddExplosionForce(10, c.at, c.radius, c.upwards, Rigidbody::kForceModeForce);
        ExpectNear(Force(body), c.force, 1e-3f, c.what);
        DestroyObjectHighLevel(&body.GetGameObject(), true);
    }
}

TEST_F(BodyMotion, ClosestPointOnBoundsTakesTheNearestShapeBox)
{
    Rigidbody& body = Floating(1);
    Vector3f point;
    float sqrDistance;
    // Each coordinate is clamped to the box: 3 becomes 0.5, and 0.25 is in range and stays. The
    // squared distance is 2.5 * 2.5 = 6.25. The nearest point of the sphere itself would have a y
    // of about 0.04, so the test tells box and sphere apart.
    body.ClosestPointOnBounds(Vector3f(3, 0.25f, 0), point, sqrDistance);
    ExpectNear(point, Vector3f(0.5f, 0.25f, 0), 1e-5f, "on the sphere's box");
    EXPECT_NEAR(sqrDistance, 6.25f, 1e-4f);
}

TEST_F(BodyMotion, RootMotionWithFullGravityWeightKeepsTheFallAndAddsNoForce)
{
    // Taken from Ball and not from Floating, because gravity has to stay on for the gravity weight
    // to matter.
    Rigidbody& body = Ball("Ball", Vector3f(0, 0, 0));
    body.SetVelocity(Vector3f(0, -3, 0));
    // No movement, no turn, a gravity weight of 1 and not yet applied. With the full weight the
    // fall of -3 stays, although the animation itself does not move down.
    RootMotionData data { Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 1.0f, false };
    body.ApplyRootMotionBuiltin(data);
    EXPECT_TRUE(data.didApply);
    EXPECT_NEAR(body.GetVelocity().y, -3.0f, 1e-5f);
    EXPECT_EQ(Force(body), Vector3f(0, 0, 0));
    data.didApply = true;
    body.SetVelocity(Vector3f(0, -1, 0));
    body.ApplyRootMotionBuiltin(data);
    EXPECT_NEAR(body.GetVelocity().y, -1.0f, 1e-5f) << "applied once only";
}

TEST_F(BodyMotion, AConstantForcePushesItsOwnBodyInTheBodysFrame)
{
    Rigidbody& body = Floating(1);
    // Turned +90 degrees about x: the body's local z points along world -y.
    TransformOf(body.GetGameObject()).SetRotation(Quaternionf(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)));
    ConstantForce& force = *static_cast<ConstantForce*>(AddComponent(body.GetGameObject(), "ConstantForce"));
    force.m_RelativeForce = Vector3f(0, 0, 10);
    // Called by hand in place of a step, so the force is still in the accumulator when it is read.
    force.FixedUpdate();
    ExpectNear(Force(body), Vector3f(0, -10, 0), 1e-4f, "pushed along world -y");
    ExpectNear(Torque(body), Vector3f(0, 0, 0), 1e-4f, "through the centre of mass");
    force.m_Torque = Vector3f(0, 1, 0);
    // The same component now pushes a second time, so the force has doubled; only the torque is
    // compared. It is taken in world axes: turned with the body, (0, 1, 0) would come out as (0,
    // 0, 1).
    force.FixedUpdate();
    ExpectNear(Torque(body), Vector3f(0, 1, 0), 1e-4f, "a world torque");
}

TEST_F(BodyMotion, AConstantForceWithoutItsOwnBodyComplainsEveryStepAndAKinematicOneIsQuiet)
{
    ExpectLogged provoked1(LogType_Error, "ConstantForce requires a Rigidbody component, but non is present.");
    Rigidbody& parent = Floating(1);
    // Hung under an object that has a body, so a search up the hierarchy would find one. The
    // component must look on its own object alone.
    Orlim::GameObject& child = Make("Child", Vector3f(0, 0, 0), &TransformOf(parent.GetGameObject()));
    // As a scene file may have it: added without the body it asks for.
    ConstantForce& orphan = *static_cast<ConstantForce*>(Object::Produce(ConstantForce::kClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Built by hand, the component needs its defaults before it is attached; the force is set
    // after that, since Reset would be free to overwrite it.
    orphan.Reset();
    Orlim::GameObject::AddComponentInternal(child, orphan);
    orphan.m_Force = Vector3f(1, 0, 0);
    orphan.FixedUpdate();
    orphan.FixedUpdate();
    // One message for each FixedUpdate: the complaint is not held back after the first.
    EXPECT_EQ(CountLogged(*m_Log, "ConstantForce requires a Rigidbody component, but non is present."), 2);
    EXPECT_EQ(Force(parent), Vector3f(0, 0, 0)) << "the parent's body is not pushed";

    Rigidbody& kinematic = Ball("Kinematic", Vector3f(4, 0, 0));
    kinematic.SetIsKinematic(true);
    ConstantForce& still = *static_cast<ConstantForce*>(AddComponent(kinematic.GetGameObject(), "ConstantForce"));
    still.m_Force = Vector3f(1, 0, 0);
    // Taken after the component is added, so the comparison covers the FixedUpdate alone.
    const size_t logged = m_Log->Entries().size();
    still.FixedUpdate();
    EXPECT_EQ(m_Log->Entries().size(), logged);
}
