// Joints: the frames from anchors and axis, the connected body's rules, the values
// handed to the kit, fixed and spring joints holding bodies, and breaking.
#include <cmath>
#include <limits>
#include "PlatformLayer/PhysicsKit/PhysicsJointKit.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"

using Orlim::GameObject;
using Orlim::Joint;
using Orlim::FixedJoint;
using Orlim::SpringJoint;

namespace
{
// Hears OnJointBreak and keeps the forces it carried.
class BreakProbe : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(BreakProbe, Orlim::Component, 10)
public:
    BreakProbe(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    static void InitializeClass();
    // One entry for each message, so the size also tells how often the joint broke.
    std::vector<float> forces;
};
ORLIM_IMPLEMENT_OBJECT_CLASS(BreakProbe, false)

void HearBreak(Object* receiver, int, MessageData& data)
{
    // The cast relies on the registration below, which ties this handler to BreakProbe's class ID.
    // GetFloat fits the float parameter declared there.
    static_cast<BreakProbe*>(receiver)->forces.push_back(data.GetFloat());
}

// Registers the handler for the class and not for an instance, so each BreakProbe hears the
// message without further setup.
void BreakProbe::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassID, kJointBreak, &HearBreak, kMessageParameterFloat);
}

// The constructor of the global object below registers the class during static initialization.
// That makes "BreakProbe" known by name before a test adds it.
struct JointProbeRegistration
{
    JointProbeRegistration() { RegisterInitializeClassCallback(BreakProbe::kClassID, &BreakProbe::RegisterClass, &BreakProbe::InitializeClass, nullptr, nullptr); }
} gJointProbeRegistration;

// What the kit receives for an infinite break force, since it takes only finite values.
const float kLargestFloat = std::numeric_limits<float>::max();
}

// Adds short helpers for joints to the physics scene. The tests set values on the component and
// then read the kit's joint, or step the scene and look at where the bodies end up.
class Joints : public PhysicsScene
{
protected:
    // An unchecked cast: name must be the class T or one derived from it. The joint is live on
    // return, so later setters act on an existing kit joint.
    template<class T> T& AddJoint(GameObject& gameObject, const char* name) { return *static_cast<T*>(AddComponent(gameObject, name)); }
    float Y(Rigidbody& body) { return TransformOf(body.GetGameObject()).GetPosition().y; }
    // Spins the body about x and steps until it has had time to meet a 10 degree end:
    // the lowest spin seen (below 0 once it turned back).
    float SlowestTurnAfterSpinning(Rigidbody& body, float speed);
};

// The speed has to be positive, because it divides. The steps cover about 0.2 rad, a little more
// than 10 degrees (0.175 rad), plus five spare ones: a speed of 3 gives 3 + 5 = 8 steps, a speed
// of 0.3 gives 33 + 5 = 38.
float Joints::SlowestTurnAfterSpinning(Rigidbody& body, float speed)
{
    body.SetAngularVelocity(Vector3f(speed, 0, 0));
    float slowest = speed;
    for (int i = 0; i < int(0.2f / speed / 0.02f) + 5; ++i)
    {
        Step();
        // The minimum is kept over the whole run, since a body that bounced may already have met
        // the other end and turned again.
        slowest = std::min(slowest, body.GetAngularVelocity().x);
    }
    return slowest;
}

TEST_F(Joints, FramesComeFromTheAnchorsAndTheAutoConfiguredConnectedAnchorFollows)
{
    ExpectLogged provoked1(LogType_Error, "PxJoint::setLocalPose: pose is not valid.");
    Rigidbody& body = Ball("Body", Vector3f(0, 2, 0));
    FixedJoint& joint = AddJoint<FixedJoint>(body.GetGameObject(), "FixedJoint");
    ASSERT_NE(joint.GetPxJoint(), nullptr);
    // The kit's joint points back to its component, which is how code that holds only the kit's
    // joint finds its owner.
    EXPECT_EQ(joint.GetPxJoint()->userData, &joint);
    joint.SetAnchor(Vector3f(0, 0.5f, 0));
    const physx::PxTransform own = joint.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0);
    EXPECT_NEAR(own.p.y, 0.5f, 1e-6f);
    // Without a connected body the connected anchor is a world position.
    EXPECT_NEAR(joint.GetConnectedAnchor().y, 2.5f, 1e-6f);
    // The world takes the place of the second actor, so this local pose is in world coordinates.
    EXPECT_NEAR(joint.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1).p.y, 2.5f, 1e-6f);

    // The axis turns the frame: its first column is the axis.
    joint.SetAxis(Vector3f(0, 0, 2));
    const physx::PxQuat q = joint.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0).q;
    const physx::PxVec3 x = q.rotate(physx::PxVec3(1, 0, 0));
    EXPECT_NEAR(x.z, 1.0f, 1e-5f);
    // A zero axis counts as x; the stored axis stays.
    joint.SetAxis(Vector3f(0, 0, 0));
    EXPECT_NEAR(joint.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0).q.rotate(physx::PxVec3(1, 0, 0)).x, 1.0f, 1e-5f);
    // Only the frame falls back to x. Storing the replacement would change the value the user set.
    EXPECT_EQ(joint.GetAxis(), Vector3f(0, 0, 0));

    // Not a number never reaches the kit's frames.
    joint.SetAnchor(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    // The kit refuses the NaN pose with the logged error and keeps the last valid one.
    EXPECT_TRUE(joint.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0).isFinite());
}

TEST_F(Joints, AResetJointAnchorsAtTheTopOfItsObjectsBounds)
{
    // A drawn unit cube centred on its origin: the top of its local bounds is at y 0.5.
    Mesh* cube = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    cube->Reset();
    Vector3f corners[8];
    // The three low bits of i pick the sign on x, y and z. For example, i = 5 gives (0.5, -0.5,
    // 0.5), and the eight values give the eight corners.
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    cube->SetVertices(corners, 8);
    GameObject& lamp = Make("Lamp", Vector3f(0, 2, 0));
    static_cast<MeshFilter*>(AddComponent(lamp, "MeshFilter"))->SetSharedMesh(PPtr<Mesh>(cube));
    // Filter, mesh and renderer have to be in place before a joint is added, because the anchor is
    // taken from the bounds when the joint is created.
    AddComponent(lamp, "MeshRenderer");
    AddComponent(lamp, "Rigidbody");
    Orlim::HingeJoint& joint = AddJoint<Orlim::HingeJoint>(lamp, "HingeJoint");
    // The anchor is in the object's own space: 0.5, not the 2.5 at which the top stands in the
    // world.
    EXPECT_EQ(joint.GetAnchor(), Vector3f(0, 0.5f, 0));
    EXPECT_EQ(joint.GetAxis(), Vector3f(1, 0, 0));
    // A spring joint hangs from there too; a fixed joint stays at the pivot.
    SpringJoint& spring = AddJoint<SpringJoint>(lamp, "SpringJoint");
    EXPECT_EQ(spring.GetAnchor(), Vector3f(0, 0.5f, 0));
    FixedJoint& fixed = AddJoint<FixedJoint>(lamp, "FixedJoint");
    EXPECT_EQ(fixed.GetAnchor(), Vector3f(0, 0, 0));

    // Without a renderer there are no bounds: the anchor starts at the pivot.
    Rigidbody& body = Ball("Plain", Vector3f(0, 5, 0));
    // Ball adds no renderer, so the hinge finds no bounds to hang from.
    Orlim::HingeJoint& plain = AddJoint<Orlim::HingeJoint>(body.GetGameObject(), "HingeJoint");
    EXPECT_EQ(plain.GetAnchor(), Vector3f(0, 0, 0));
    // The test made the mesh itself and therefore destroys it itself.
    DestroySingleObject(cube);
}

TEST_F(Joints, AJointCannotConnectItsOwnBodyAndInfiniteBreakValuesReachTheKitAsTheLargestFloat)
{
    ExpectLogged provoked1(LogType_Error, "It is illegal for a joint to connect a rigid body to itself.");
    Rigidbody& body = Ball("Body", Vector3f(0, 2, 0));
    Rigidbody& other = Ball("Other", Vector3f(2, 2, 0));
    FixedJoint& joint = AddJoint<FixedJoint>(body.GetGameObject(), "FixedJoint");
    joint.SetConnectedBody(PPtr<Rigidbody>(&other));
    joint.SetConnectedBody(PPtr<Rigidbody>(&body));
    EXPECT_EQ(CountLogged(*m_Log, "It is illegal for a joint to connect a rigid body to itself."), 1);
    // The refused call must leave the connection made before it, neither clearing it nor replacing
    // it.
    EXPECT_EQ(joint.GetConnectedBody().GetInstanceID(), other.GetInstanceID());
    physx::PxRigidActor* actors[2];
    joint.GetPxJoint()->getActors(actors[0], actors[1]);
    // The joint's own body is the first actor and the connected one the second. The frames are
    // addressed by the same order.
    EXPECT_EQ(actors[0], body.GetActor());
    EXPECT_EQ(actors[1], other.GetActor());

    float force = 0, torque = 0;
    joint.GetPxJoint()->getBreakForce(force, torque);
    // The component still answers infinity. Only the value given to the kit is turned into a
    // finite one.
    EXPECT_EQ(joint.GetBreakForce(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(force, kLargestFloat);
    EXPECT_EQ(torque, kLargestFloat);
    joint.SetBreakTorque(7);
    joint.GetPxJoint()->getBreakForce(force, torque);
    // The kit takes force and torque in one call, so setting the torque has to send the force
    // again in its finite form.
    EXPECT_EQ(force, kLargestFloat);
    EXPECT_EQ(torque, 7.0f);

    joint.SetEnablePreprocessing(false);
    // Two kit settings move together here: switching preprocessing off also raises the minimum
    // response threshold to 1e-8, and switching it on brings back 0.
    EXPECT_NE(joint.GetPxJoint()->getConstraintFlags() & physx::PxConstraintFlag::eDISABLE_PREPROCESSING, 0);
    EXPECT_EQ(joint.GetPxJoint()->getConstraint()->getMinResponseThreshold(), 1e-8f);
    joint.SetEnablePreprocessing(true);
    EXPECT_EQ(joint.GetPxJoint()->getConstraintFlags() & physx::PxConstraintFlag::eDISABLE_PREPROCESSING, 0);
    EXPECT_EQ(joint.GetPxJoint()->getConstraint()->getMinResponseThreshold(), 0.0f);
}

TEST_F(Joints, AJointWithoutABodyMakesNoSolverJoint)
{
    GameObject& lonely = Make("Lonely", Vector3f(0, 0, 0));
    FixedJoint& joint = AddJoint<FixedJoint>(lonely, "FixedJoint");
    Rigidbody* body = lonely.QueryComponent<Rigidbody>();
    // The object was made bare, so this body can only have come with the joint.
    ASSERT_NE(body, nullptr) << "a joint brings its body";
    // Should the body go anyway, the joint lets go and makes no new one.
    joint.Cleanup();
    DestroyObjectHighLevel(body, true);
    ASSERT_EQ(lonely.QueryComponent<Rigidbody>(), nullptr);
    // Creating without a body must leave the pointer null instead of tying the world to itself.
    joint.Create();
    EXPECT_EQ(joint.GetPxJoint(), nullptr);
}

TEST_F(Joints, AFixedJointHoldsABodyToTheWorldAndAnotherBodyToIt)
{
    // No connected body is set, so this joint holds its body to the world.
    Rigidbody& held = Ball("Held", Vector3f(0, 5, 0));
    AddJoint<FixedJoint>(held.GetGameObject(), "FixedJoint");
    Rigidbody& hanging = Ball("Hanging", Vector3f(2, 5, 0));
    FixedJoint& pair = AddJoint<FixedJoint>(hanging.GetGameObject(), "FixedJoint");
    // Builds a chain: Hanging is held by Held, which is held by the world. Hanging sits 2 units to
    // the side and loads the joint through that lever, hence its wider tolerance.
    pair.SetConnectedBody(PPtr<Rigidbody>(&held));
    Rigidbody& free = Ball("Free", Vector3f(-2, 5, 0));
    // In 50 steps of 0.02 s a free body falls just over 5 units, 9.81 * 0.0004 * (1 + ... + 50),
    // and so only just passes y 0. Fewer steps would not do for the last check.
    Step(50);
    EXPECT_NEAR(Y(held), 5.0f, 0.05f);
    EXPECT_NEAR(Y(hanging), 5.0f, 0.3f) << "held by the held body";
    EXPECT_LT(Y(free), 0.0f) << "a body without a joint falls";

    // Deactivating lets go; reactivating holds again from where the body is.
    held.GetGameObject().SetSelfActive(false);
    // Hanging's own object is still active, so its joint stays although the body it connects to
    // has gone inactive.
    EXPECT_EQ(pair.GetPxJoint() != nullptr, true);
    held.GetGameObject().SetSelfActive(true);
    EXPECT_NE(held.GetGameObject().QueryComponent<FixedJoint>()->GetPxJoint(), nullptr);
}

TEST_F(Joints, AJointPastItsBreakForceSendsOnJointBreakOnceAndIsGoneThatStep)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 5, 0));
    FixedJoint& joint = AddJoint<FixedJoint>(body.GetGameObject(), "FixedJoint");
    BreakProbe& probe = *static_cast<BreakProbe*>(AddComponent(body.GetGameObject(), "BreakProbe"));
    // Above the load of 9.81 that a body of mass 1 puts on the joint, so ten steps must not break
    // it.
    joint.SetBreakForce(20);
    Step(10);
    EXPECT_TRUE(probe.forces.empty()) << "the body's weight, 9.81, holds";
    ASSERT_NE(body.GetGameObject().QueryComponent<FixedJoint>(), nullptr);

    joint.SetBreakForce(5);
    // With the limit at 5 the weight is already too much, and the first step has to break the
    // joint.
    Step();
    ASSERT_EQ(probe.forces.size(), 1u);
    EXPECT_GT(probe.forces[0], 5.0f);
    // The message carries the load that broke the joint, about the body's weight, not the limit of
    // 5.
    EXPECT_NEAR(probe.forces[0], 9.81f, 1.0f);
    // The component itself is destroyed, so the reference joint must not be used from here on.
    EXPECT_EQ(body.GetGameObject().QueryComponent<FixedJoint>(), nullptr) << "destroyed in the step that broke it";
    Step(5);
    EXPECT_EQ(probe.forces.size(), 1u);
    EXPECT_LT(Y(body), 5.0f) << "falls once free";
}

TEST_F(Joints, ASpringJointPullsItsBodyBackToTheMaximumDistance)
{
    ExpectLogged provoked1(LogType_Error, "PxDistanceJoint::setStiffness: the value is not valid.");
    Rigidbody& body = Ball("Body", Vector3f(0, 5, 0));
    SpringJoint& spring = AddJoint<SpringJoint>(body.GetGameObject(), "SpringJoint");
    EXPECT_EQ(spring.GetSpring(), 10.0f);
    EXPECT_EQ(spring.GetDamper(), 0.2f);
    spring.SetSpring(200);
    spring.SetDamper(20);
    spring.SetMaxDistance(1);
    // Taken once and kept through the setters below, which therefore have to change the kit's
    // joint in place and not rebuild it.
    physx::PxDistanceJoint& kit = *static_cast<physx::PxDistanceJoint*>(spring.GetPxJoint());
    EXPECT_NE(kit.getDistanceJointFlags() & physx::PxDistanceJointFlag::eSPRING_ENABLED, 0);
    EXPECT_EQ(kit.getMaxDistance(), 1.0f);
    // Six seconds, time for the damper to take the swing out before the resting height is
    // measured.
    Step(300);
    // Hanging one unit below the anchor plus the stretch that carries its weight.
    EXPECT_NEAR(Y(body), 5.0f - 1.0f - 9.81f / 200.0f, 0.05f);

    // A maximum lowered to the minimum or below turns the pair around.
    spring.SetMinDistance(0.5f);
    EXPECT_EQ(kit.getMinDistance(), 0.5f);
    spring.SetMaxDistance(0.25f);
    // The component's minimum is 0.5 and its maximum 0.25. The kit gets them in ascending order,
    // as its minimum may not exceed its maximum.
    EXPECT_EQ(kit.getMinDistance(), 0.25f);
    EXPECT_EQ(kit.getMaxDistance(), 0.5f);
    // Values that are not numbers stay out of the kit.
    spring.SetSpring(std::numeric_limits<float>::quiet_NaN());
    // The NaN is refused with the logged error, and the 200 set earlier stays in force.
    EXPECT_EQ(kit.getStiffness(), 200.0f);
}

namespace
{
// Multiply to turn degrees into radians, divide to turn them back. The components work in degrees
// and the kit in radians.
const float kRadians = 3.14159265358979f / 180.0f;
}

TEST_F(Joints, HingeLimitsReachTheKitNegatedCappedAndWithTheirContactDistance)
{
    ExpectLogged provoked1(LogType_Error, "PxRevoluteJoint::setLimit: the limit is not valid.");
    Rigidbody& body = Ball("Door", Vector3f(0, 5, 0));
    Orlim::HingeJoint& hinge = AddJoint<Orlim::HingeJoint>(body.GetGameObject(), "HingeJoint");
    ASSERT_NE(hinge.GetPxJoint(), nullptr);
    EXPECT_EQ(hinge.GetPxJoint()->getConcreteType(), physx::PxJointConcreteType::eREVOLUTE);
    JointLimits limits;
    limits.min = -90;
    limits.max = 45;
    hinge.SetUseLimits(true);
    hinge.SetLimits(limits);
    physx::PxRevoluteJoint& revolute = *static_cast<physx::PxRevoluteJoint*>(hinge.GetPxJoint());
    EXPECT_NE(revolute.getRevoluteJointFlags() & physx::PxRevoluteJointFlag::eLIMIT_ENABLED, 0);
    // The kit's angle runs the other way, so the ends change sign and places: -90 to 45 becomes
    // -45 to 90.
    EXPECT_NEAR(revolute.getLimit().lower, -45 * kRadians, 1e-6f);
    EXPECT_NEAR(revolute.getLimit().upper, 90 * kRadians, 1e-6f);
    EXPECT_NEAR(revolute.getLimit().contactDistance, 0.2f, 1e-6f) << "the 0.1 default raised to 0.2";

    // Bounds are in degrees, the last column in radians. A range of 200 is cut to 177 on both
    // sides, and a bouncing limit gets a contact distance of 1e-5 whatever was asked for. These
    // ranges are symmetric, so the exchange of the ends shows only in the check above.
    const struct { float min, max, bounciness, contact; float lower, upper, distance; } kCases[] = {
        { -200, 200, 0, 0, -177, 177, 0.1f },
        { -10, 10, 0.5f, 5, -10, 10, 1e-5f },
        { -30, 30, 0, 20, -30, 30, 20 * kRadians },
    };
    for (const auto& c : kCases)
    {
        limits.min = c.min;
        limits.max = c.max;
        limits.bounciness = c.bounciness;
        limits.contactDistance = c.contact;
        hinge.SetLimits(limits);
        EXPECT_NEAR(revolute.getLimit().lower, c.lower * kRadians, 1e-5f) << c.min;
        EXPECT_NEAR(revolute.getLimit().upper, c.upper * kRadians, 1e-5f) << c.max;
        // Without bounciness the distance is at least 0.2: the first row's 0.1 is raised, while
        // the third row's 20 degrees, 0.349, stands.
        EXPECT_NEAR(revolute.getLimit().contactDistance, std::max(c.distance, c.bounciness > 0 ? 0.0f : 0.2f), 1e-5f) << c.min;
        EXPECT_EQ(revolute.getLimit().restitution, c.bounciness);
        EXPECT_EQ(hinge.GetLimits().min, c.min) << "the stored values stay";
    }
    // Values that are not numbers stay out of the kit: it keeps the last limit.
    limits.min = std::numeric_limits<float>::quiet_NaN();
    hinge.SetLimits(limits);
    // The kit still holds the limit of the last row, 30 degrees.
    EXPECT_NEAR(revolute.getLimit().upper, 30 * kRadians, 1e-5f);
    EXPECT_TRUE(std::isfinite(revolute.getLimit().lower));
}

TEST_F(Joints, AHingeBecomesAD6ForItsSpringAndKeepsBreakingAfterTheSwap)
{
    Rigidbody& body = Ball("Door", Vector3f(0, 5, 0));
    Orlim::HingeJoint& hinge = AddJoint<Orlim::HingeJoint>(body.GetGameObject(), "HingeJoint");
    // Set while the joint is still a revolute one, so the later check shows that the value
    // survives the change of joint type.
    hinge.SetBreakForce(1000);
    hinge.SetUseMotor(true);
    hinge.SetUseSpring(true);
    // A revolute joint can carry the motor, and the spring needs a D6. With both switched on the
    // joint has to stay as it is.
    EXPECT_EQ(hinge.GetPxJoint()->getConcreteType(), physx::PxJointConcreteType::eREVOLUTE) << "the motor wins";
    JointSpring spring;
    spring.spring = 50;
    spring.damper = 5;
    spring.targetPosition = 30;
    hinge.SetSpring(spring);
    hinge.SetUseMotor(false);
    ASSERT_TRUE(hinge.IsD6());
    // Fetched only after the swap, because the earlier kit joint has been replaced.
    physx::PxD6Joint& d6 = *static_cast<physx::PxD6Joint*>(hinge.GetPxJoint());
    EXPECT_EQ(d6.getDrive(physx::PxD6Drive::eTWIST).stiffness, 50.0f);
    EXPECT_EQ(d6.getDrive(physx::PxD6Drive::eTWIST).damping, 5.0f);
    // A quaternion holds the half angle: a target of 30 degrees about x gives sin(15°) = 0.259.
    EXPECT_NEAR(d6.getDrivePosition().q.x, std::sin(15 * kRadians), 1e-6f);
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eSWING1), physx::PxD6Motion::eLOCKED);
    // The rebuilt joint was finished again: it still names its component and breaks.
    EXPECT_EQ(d6.userData, &hinge);
    float force = 0, torque = 0;
    d6.getBreakForce(force, torque);
    EXPECT_EQ(force, 1000.0f);

    // Spring off keeps the D6 with a zero drive; limits with min = max lock the twist.
    hinge.SetUseSpring(false);
    // No swap back to a revolute joint takes place, so the reference d6 is still valid.
    ASSERT_TRUE(hinge.IsD6());
    EXPECT_EQ(d6.getDrive(physx::PxD6Drive::eTWIST).stiffness, 0.0f);
    JointLimits locked;
    locked.min = locked.max = 10;
    hinge.SetUseLimits(true);
    hinge.SetLimits(locked);
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eTWIST), physx::PxD6Motion::eLOCKED);

    // The spring turns the body to its target, measured against the world.
    hinge.SetUseLimits(false);
    hinge.SetUseSpring(true);
    body.SetUseGravity(false);
    // Four seconds without gravity, so the spring alone decides where the body stops and the
    // damper has time to settle it.
    Step(200);
    EXPECT_NEAR(hinge.GetAngle(), 30.0f, 2.0f);
}

TEST_F(Joints, AMotorTurnsTheHingeAtItsTargetVelocityAndTheReadoutsFollow)
{
    Rigidbody& body = Ball("Wheel", Vector3f(0, 5, 0));
    body.SetUseGravity(false);
    Orlim::HingeJoint& hinge = AddJoint<Orlim::HingeJoint>(body.GetGameObject(), "HingeJoint");
    EXPECT_EQ(hinge.GetAngle(), 0.0f);
    JointMotor motor;
    motor.targetVelocity = 90;
    motor.force = 100;
    hinge.SetUseMotor(true);
    hinge.SetMotor(motor);
    physx::PxRevoluteJoint& revolute = *static_cast<physx::PxRevoluteJoint*>(hinge.GetPxJoint());
    // The motor's velocity is in degrees a second, so 90 reaches the kit as 1.571 rad/s.
    EXPECT_NEAR(revolute.getDriveVelocity(), 90 * kRadians, 1e-6f);
    EXPECT_NE(revolute.getRevoluteJointFlags() & physx::PxRevoluteJointFlag::eDRIVE_ENABLED, 0);
    Step(50);
    // Read back in degrees a second, the same unit as the motor's target.
    EXPECT_NEAR(hinge.GetVelocity(), 90.0f, 3.0f);
    // Turned about x only: a pure hinge.
    const Vector3f w = body.GetAngularVelocity();
    EXPECT_NEAR(w.y, 0.0f, 1e-3f);
    EXPECT_NEAR(w.z, 0.0f, 1e-3f);

}

TEST_F(Joints, TheLimitsBoundTheAngleAMotorTurnsTheHingeTo)
{
    Rigidbody& body = Ball("Wheel", Vector3f(0, 5, 0));
    body.SetUseGravity(false);
    Orlim::HingeJoint& hinge = AddJoint<Orlim::HingeJoint>(body.GetGameObject(), "HingeJoint");
    JointLimits limits;
    limits.min = -10;
    limits.max = 45;
    hinge.SetUseLimits(true);
    hinge.SetLimits(limits);
    JointMotor motor;
    motor.targetVelocity = 90;
    motor.force = 100;
    hinge.SetUseMotor(true);
    hinge.SetMotor(motor);
    // Two seconds at 90 degrees a second would turn the wheel by 180 degrees. Only the limit can
    // stop it at 45.
    Step(100);
    EXPECT_NEAR(hinge.GetAngle(), 45.0f, 3.0f);
    motor.targetVelocity = -90;
    hinge.SetMotor(motor);
    // The way back is 55 degrees, well within two seconds, so the wheel ends at the lower limit.
    Step(100);
    EXPECT_NEAR(hinge.GetAngle(), -10.0f, 3.0f);
}

TEST_F(Joints, TheHingeAngleIsMeasuredAgainstTheConnectedBodysTurn)
{
    Rigidbody& body = Ball("Door", Vector3f(0, 5, 0));
    Orlim::HingeJoint& hinge = AddJoint<Orlim::HingeJoint>(body.GetGameObject(), "HingeJoint");
    // A turn of 30 degrees about x, written with the half angle of 15. No step runs, so the angle
    // is read from the pose alone and the solver has no chance to move the body.
    body.SetRotation(Quaternionf(std::sin(15 * kRadians), 0, 0, std::cos(15 * kRadians)));
    // The hinge's angle runs against the body's own turn about the axis, so +30 reads as -30.
    EXPECT_NEAR(hinge.GetAngle(), -30.0f, 1e-3f);
    hinge.SetAxis(Vector3f(0, 0, 0));
    EXPECT_EQ(hinge.GetVelocity(), 0.0f) << "a zero axis";
}

namespace
{
// A character joint's stored layout of version 1: a spring on every limit.
struct StoredOldLimit
{
    // The order matters: the stored joint below fills these members by position.
    float limit, bounciness, spring, damper;
    static const char* GetTypeString() { return "SoftJointLimit"; }
    template<class T> void Transfer(T& t)
    {
        t.Transfer(limit, "limit");
        t.Transfer(bounciness, "bounciness");
        t.Transfer(spring, "spring");
        t.Transfer(damper, "damper");
    }
};
struct StoredCharacterJointVersion1
{
    // In each pair the larger spring and the larger damper sit on different limits. The twist pair
    // has 5 and 1 against 7 and 0.5, so taking the whole spring of one limit would give a wrong
    // damper or a wrong spring.
    StoredOldLimit low { -30, 0.1f, 5, 1 }, high { 60, 0.2f, 7, 0.5f }, swing1 { 20, 0, 2, 3 }, swing2 { 25, 0, 4, 1 };
    static const char* GetTypeString() { return "CharacterJoint"; }
    template<class T> void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(low, "m_LowTwistLimit");
        t.Transfer(high, "m_HighTwistLimit");
        t.Transfer(swing1, "m_Swing1Limit");
        t.Transfer(swing2, "m_Swing2Limit");
    }
};
}

TEST_F(Joints, CharacterJointLimitsAreClampedOrderedAndReachTheD6)
{
    Rigidbody& body = Ball("Arm", Vector3f(0, 5, 0));
    Orlim::CharacterJoint& joint = AddJoint<Orlim::CharacterJoint>(body.GetGameObject(), "CharacterJoint");
    // The values of a fresh joint, which the steps below build on: the twist starts as -20 to 70.
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -20.0f);
    EXPECT_EQ(joint.GetHighTwistLimit().limit, 70.0f);
    EXPECT_EQ(joint.GetSwing1Limit().limit, 40.0f);
    EXPECT_EQ(joint.GetProjectionAngle(), 180.0f);
    ASSERT_NE(joint.GetPxJoint(), nullptr);
    physx::PxD6Joint& d6 = *static_cast<physx::PxD6Joint*>(joint.GetPxJoint());
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eX), physx::PxD6Motion::eLOCKED);
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eSWING2), physx::PxD6Motion::eLIMITED);

    // A range above the joint's earlier upper end arrives whole, not locked at its low end.
    joint.SetLowTwistLimit(SoftJointLimit { 70, 0, 0 });
    // The line above has put the low end at 70, level with the high one, which locks the twist.
    // Raising the high end has to open the range again.
    joint.SetHighTwistLimit(SoftJointLimit { 100, 0, 0 });
    EXPECT_NEAR(d6.getTwistLimit().lower, 70 * kRadians, 1e-5f);
    EXPECT_NEAR(d6.getTwistLimit().upper, 100 * kRadians, 1e-5f);
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eTWIST), physx::PxD6Motion::eLIMITED);
    // A low end above the high one is exchanged; ends beyond 180 are clamped.
    joint.SetLowTwistLimit(SoftJointLimit { 200, 0, 0 });
    // The low end of 200 is above the high end of 100, so the two change places, and the 200, now
    // the high end, is cut to 180.
    EXPECT_EQ(joint.GetLowTwistLimit().limit, 100.0f);
    EXPECT_EQ(joint.GetHighTwistLimit().limit, 180.0f);
    // The kit gets less than the component stores: 180 stays readable, while the D6 is given 177.
    EXPECT_NEAR(d6.getTwistLimit().upper, 177 * kRadians, 1e-5f);

    joint.SetSwing1Limit(SoftJointLimit { 1, 0.5f, 0 });
    EXPECT_NEAR(d6.getSwingLimit().yAngle, 3 * kRadians, 1e-6f) << "swings of at least 3 degrees";
    EXPECT_EQ(d6.getSwingLimit().contactDistance, 0.00001f) << "a bouncing limit";
    // Zero is not raised to 3 degrees as 1 was. It locks the axis instead.
    joint.SetSwing2Limit(SoftJointLimit { 0, 0, 0 });
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eSWING2), physx::PxD6Motion::eLOCKED);

    joint.SetProjectionAngle(270);
    EXPECT_EQ(joint.GetProjectionAngle(), 180.0f);
    joint.SetTwistLimitSpring(SoftJointLimitSpring { -5, 2 });
    // A negative spring is raised to 0, and the damper of 2 still reaches the kit.
    EXPECT_EQ(joint.GetTwistLimitSpring().spring, 0.0f);
    EXPECT_EQ(d6.getTwistLimit().damping, 2.0f);
}

TEST_F(Joints, ACharacterJointHasNoDriveWhateverItIsGiven)
{
    Rigidbody& body = Ball("Arm", Vector3f(0, 5, 0));
    Orlim::CharacterJoint& joint = AddJoint<Orlim::CharacterJoint>(body.GetGameObject(), "CharacterJoint");
    ASSERT_NE(joint.GetPxJoint(), nullptr);
    physx::PxD6Joint& d6 = *static_cast<physx::PxD6Joint*>(joint.GetPxJoint());
    JointDrive drive;
    // Spring, damper and force are not zero, so a drive that slipped through would show in the
    // kit.
    drive.mode = 3;
    drive.positionSpring = 50;
    drive.positionDamper = 5;
    drive.maximumForce = 10;
    joint.SetRotationDrive(drive);
    joint.SetTargetRotation(Quaternionf(0, 0.70710677f, 0, 0.70710677f));
    joint.SetTargetAngularVelocity(Vector3f(1, 2, 3));
    // Called directly as well, since it is a second way by which a target could reach the D6.
    joint.UpdateTargetRotation();
    const JointDrive none = joint.GetRotationDrive();
    EXPECT_EQ(none.mode, 0);
    EXPECT_EQ(none.positionSpring, 0.0f);
    EXPECT_EQ(none.positionDamper, 0.0f);
    EXPECT_EQ(none.maximumForce, 3.4028235e38f);
    // The three rotational drives of the D6 are checked, as it would be enough for one of them to
    // be written.
    for (physx::PxD6Drive::Enum axis : {physx::PxD6Drive::eSWING, physx::PxD6Drive::eTWIST, physx::PxD6Drive::eSLERP})
    {
        EXPECT_EQ(d6.getDrive(axis).stiffness, 0.0f) << axis;
        EXPECT_EQ(d6.getDrive(axis).damping, 0.0f) << axis;
    }
    const physx::PxTransform target = d6.getDrivePosition();
    // A w of 1 is the identity rotation. The quarter turn about y set above would give 0.707.
    EXPECT_EQ(target.q.w, 1.0f) << "no drive target";
}

TEST_F(Joints, AnOldCharacterJointKeepsTheLargerSpringOfEachPair)
{
    Rigidbody& body = Ball("Arm", Vector3f(0, 5, 0));
    Orlim::CharacterJoint& joint = AddJoint<Orlim::CharacterJoint>(body.GetGameObject(), "CharacterJoint");
    StoredCharacterJointVersion1 stored;
    ReadStored(stored, joint);
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -30.0f);
    EXPECT_EQ(joint.GetHighTwistLimit().bounciness, 0.2f);
    // The twist spring takes 7 from the high limit and the damper 1 from the low one: the maximum
    // is chosen for each value separately.
    EXPECT_EQ(joint.GetTwistLimitSpring().spring, 7.0f);
    EXPECT_EQ(joint.GetTwistLimitSpring().damper, 1.0f);
    EXPECT_EQ(joint.GetSwingLimitSpring().spring, 4.0f);
    // Here the damper of 3 comes from swing 1 and the spring of 4 from swing 2.
    EXPECT_EQ(joint.GetSwingLimitSpring().damper, 3.0f);
    EXPECT_EQ(joint.GetSwing2Limit().limit, 25.0f);
}

TEST_F(Joints, ACharacterJointHoldsItsSwingWithinTheLimit)
{
    Rigidbody& body = Ball("Arm", Vector3f(0, 5, 0));
    Orlim::CharacterJoint& joint = AddJoint<Orlim::CharacterJoint>(body.GetGameObject(), "CharacterJoint");
    // Hung from a point one unit above its centre, pushed sideways.
    joint.SetAnchor(Vector3f(0, 1, 0));
    joint.SetSwing1Limit(SoftJointLimit { 30, 0, 0 });
    joint.SetSwing2Limit(SoftJointLimit { 30, 0, 0 });
    // Fast enough to matter: 6² / (2 * 9.81) is a rise of 1.83 units, while 30 degrees on an arm
    // of 1 needs only 0.13. Without the limit the body would swing far past it.
    body.SetVelocity(Vector3f(6, 0, 0));
    float widest = 0;
    for (int i = 0; i < 60; ++i)
    {
        Step();
        const Vector3f p = TransformOf(body.GetGameObject()).GetPosition();
        // The fixed point of the joint: the start height of 5 plus the anchor's 1.
        const Vector3f hang = p - Vector3f(0, 6, 0);
        // The angle between the arm and straight down. The widest one over the run counts, since
        // the body swings back afterwards. Rounding can push the quotient just past 1, where acos
        // gives NaN, so it is clamped.
        widest = std::max(widest, std::acos(std::clamp(-hang.y / Magnitude(hang), -1.0f, 1.0f)) / kRadians);
    }
    // Shows that the body moved at all. A joint that was simply rigid would pass the upper check
    // too.
    EXPECT_GT(widest, 20.0f) << "it swung";
    EXPECT_LT(widest, 36.0f) << "within the 30 degree limit";
}

namespace
{
// The old layout of a drive, in mode 1 with a force limit of 10. The reader is expected to lift
// that limit to the largest float.
struct StoredOldDrive
{
    int mode = 1;
    float positionSpring = 10, positionDamper = 1, maximumForce = 10;
    static const char* GetTypeString() { return "JointDrive"; }
    template<class T> void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(mode, "mode");
        t.Transfer(positionSpring, "positionSpring");
        t.Transfer(positionDamper, "positionDamper");
        t.Transfer(maximumForce, "maximumForce");
    }
};
// Carries the twist ends in the wrong order, 30 before -10. Reading does not pass through the
// setters, so this reaches the code that writes them to the kit.
struct StoredTwist
{
    SoftJointLimit low { 30, 0, 0 }, high { -10, 0, 0 };
    static const char* GetTypeString() { return "ConfigurableJoint"; }
    template<class T> void Transfer(T& t)
    {
        t.SetVersion(2);
        t.Transfer(low, "m_LowAngularXLimit");
        t.Transfer(high, "m_HighAngularXLimit");
    }
};
// Version 1 of the joint, with the spring still inside the linear limit and the drive in its old
// layout.
struct StoredConfigurableJointVersion1
{
    StoredOldLimit linear { 2, 0.3f, 6, 2 };
    StoredOldDrive drive;
    static const char* GetTypeString() { return "ConfigurableJoint"; }
    template<class T> void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(linear, "m_LinearLimit");
        t.Transfer(drive, "m_XDrive");
    }
};
}

TEST_F(Joints, ConfigurableJointMotionsLimitsAndDrivesReachTheD6)
{
    Rigidbody& body = Ball("Part", Vector3f(0, 5, 0));
    Orlim::ConfigurableJoint& joint = AddJoint<Orlim::ConfigurableJoint>(body.GetGameObject(), "ConfigurableJoint");
    ASSERT_NE(joint.GetPxJoint(), nullptr);
    physx::PxD6Joint& d6 = *static_cast<physx::PxD6Joint*>(joint.GetPxJoint());
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eY), physx::PxD6Motion::eFREE) << "every motion free after a reset";

    // A linear limit of 0 locks the limited axes and leaves the free ones free.
    joint.SetMotion(0, Orlim::ConfigurableJoint::kLimited);
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eX), physx::PxD6Motion::eLOCKED);
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eY), physx::PxD6Motion::eFREE);
    joint.SetLinearLimit(SoftJointLimit { -2, 0, 0 });
    // A negative limit is raised to 0 and never stored.
    EXPECT_EQ(joint.GetLinearLimit().limit, 0.0f);

    // A stored low twist above the high one is exchanged when written.
    joint.SetMotion(3, Orlim::ConfigurableJoint::kLimited);
    StoredTwist twist;
    ReadStored(twist, joint);
    // Reading alone does not touch the kit's joint. This call writes the values and puts the two
    // ends in order on the way.
    joint.SetupD6();
    // The exchange also changes the stored values, so component and kit agree.
    EXPECT_EQ(joint.GetLowAngularXLimit().limit, -10.0f);
    EXPECT_NEAR(d6.getTwistLimit().lower, -10 * kRadians, 1e-5f);
    EXPECT_NEAR(d6.getTwistLimit().upper, 30 * kRadians, 1e-5f);
    // Angular Y of 0 while limited: a 3 degree cone and swing 1 locked.
    joint.SetMotion(4, Orlim::ConfigurableJoint::kLimited);
    EXPECT_NEAR(d6.getSwingLimit().yAngle, 3 * kRadians, 1e-6f);
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eSWING1), physx::PxD6Motion::eLOCKED);

    // Drive mode 2 is the damper alone.
    joint.SetDrive(0, JointDrive { 2, 50, 5, 100 });
    // The members of JointDrive are mode, spring, damper and maximum force. The spring of 50 is
    // left out by the mode, and the damper of 5 stays.
    EXPECT_EQ(d6.getDrive(physx::PxD6Drive::eX).stiffness, 0.0f);
    EXPECT_EQ(d6.getDrive(physx::PxD6Drive::eX).damping, 5.0f);
    // The slerp mode writes only the slerp drive; the twist drive keeps what it had.
    joint.SetDrive(3, JointDrive { 3, 7, 1, 100 });
    // Index 5 is the slerp drive and index 3 the twist drive. Rotation mode 1, set next, makes the
    // slerp drive the active one.
    joint.SetDrive(5, JointDrive { 1, 9, 0, 100 });
    joint.SetRotationDriveMode(1);
    EXPECT_EQ(d6.getDrive(physx::PxD6Drive::eSLERP).stiffness, 9.0f);
    joint.SetDrive(3, JointDrive { 3, 8, 1, 100 });
    // The 8 given in slerp mode is not written, so the kit still has the 7 from before.
    EXPECT_EQ(d6.getDrive(physx::PxD6Drive::eTWIST).stiffness, 7.0f);
    joint.SetProjectionMode(2);
    EXPECT_EQ(d6.getConstraintFlags() & physx::PxConstraintFlag::ePROJECTION, 0);

    // Targets are written alone, keeping the other half of the drive target.
    joint.SetTargetVelocity(Vector3f(1, 2, 3));
    joint.SetTargetAngularVelocity(Vector3f(4, 5, 6));
    joint.SetTargetVelocity(Vector3f(7, 8, 9));
    physx::PxVec3 linear, angular;
    d6.getDriveVelocity(linear, angular);
    // The kit takes both velocities in one call. The second linear target must arrive without
    // wiping the angular one set in between.
    EXPECT_EQ(linear.x, 7.0f);
    EXPECT_EQ(angular.z, 6.0f);
}

TEST_F(Joints, SwappedBodiesExchangeTheFramesOncePerJoint)
{
    Rigidbody& body = Ball("Part", Vector3f(0, 5, 0));
    Rigidbody& other = Ball("Base", Vector3f(3, 5, 0));
    Orlim::ConfigurableJoint& joint = AddJoint<Orlim::ConfigurableJoint>(body.GetGameObject(), "ConfigurableJoint");
    joint.SetConnectedBody(PPtr<Rigidbody>(&other));
    joint.SetAnchor(Vector3f(0.5f, 0, 0));
    // Set after the body and the anchor, so it has to exchange actors and frames that are already
    // in place.
    joint.SetSwapBodies(true);
    physx::PxRigidActor* actors[2];
    joint.GetPxJoint()->getActors(actors[0], actors[1]);
    // The kit's order is now reversed: the second actor is the joint's own body, and frame eACTOR1
    // belongs to it.
    EXPECT_EQ(actors[1], body.GetActor()) << "the own body second";
    const physx::PxTransform ownFrame = joint.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1);
    EXPECT_NEAR(ownFrame.p.x, 0.5f, 1e-5f) << "each frame stays with its body";
    // Running creation again does not exchange them back.
    joint.SetConfiguredInWorldSpace(false);
    // A second exchange would put the frames back while the actors stay swapped, and each body
    // would be held at the other's anchor.
    EXPECT_NEAR(joint.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1).p.x, 0.5f, 1e-5f);
    // The anchor is at x 0.5 in the world and the base stands at x 3, so seen from the base it is
    // 0.5 - 3 = -2.5.
    EXPECT_NEAR(joint.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0).p.x, -2.5f, 1e-5f);

    // Rebuilding or keeping the configuration space leaves the swapped frames as they are;
    // keeping it still writes a changed drive.
    joint.ApplyRebuildConfigurationSpace();
    EXPECT_NEAR(joint.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1).p.x, 0.5f, 1e-5f);
    physx::PxD6Joint* d6 = static_cast<physx::PxD6Joint*>(joint.GetPxJoint());
    joint.SetMotion(0, 2);
    joint.ApplyKeepConfigurationSpace();
    // Keeping the configuration space holds on to the frames only. The changed motion must still
    // arrive in the D6.
    EXPECT_EQ(d6->getMotion(physx::PxD6Axis::eX), physx::PxD6Motion::eFREE);
    EXPECT_NEAR(joint.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0).p.x, -2.5f, 1e-5f);
}

TEST_F(Joints, AnOldConfigurableJointMovesItsLimitSpringAndLiftsTheSpringDrivesLimit)
{
    Rigidbody& body = Ball("Part", Vector3f(0, 5, 0));
    Orlim::ConfigurableJoint& joint = AddJoint<Orlim::ConfigurableJoint>(body.GetGameObject(), "ConfigurableJoint");
    StoredConfigurableJointVersion1 stored;
    ReadStored(stored, joint);
    EXPECT_EQ(joint.GetLinearLimit().limit, 2.0f);
    EXPECT_EQ(joint.GetLinearLimit().contactDistance, 0.0f);
    // The stored 10 is replaced by the largest float, while the spring of 10 next to it stays.
    EXPECT_EQ(joint.GetDrive(0).maximumForce, 3.4028235e38f);
    EXPECT_EQ(joint.GetDrive(0).positionSpring, 10.0f);
}

namespace
{
// The old limits with one bounce for each end. The two differ, so the test can see which one is
// kept.
struct StoredOldJointLimits
{
    float min = -30, max = 60, minBounce = 0.25f, maxBounce = 0.5f;
    static const char* GetTypeString() { return "JointLimits"; }
    template<class T> void Transfer(T& t)
    {
        t.Transfer(min, "min");
        t.Transfer(max, "max");
        t.Transfer(minBounce, "minBounce");
        t.Transfer(maxBounce, "maxBounce");
    }
};
// Writes the limits through the present JointLimits, in contrast to StoredHinge, whose limits have
// the old layout under the same field name.
struct StoredNewHinge
{
    JointLimits limits;
    static const char* GetTypeString() { return "HingeJoint"; }
    template<class T> void Transfer(T& t) { t.Transfer(limits, "m_Limits"); }
};
struct StoredHinge
{
    StoredOldJointLimits limits;
    static const char* GetTypeString() { return "HingeJoint"; }
    template<class T> void Transfer(T& t) { t.Transfer(limits, "m_Limits"); }
};
}

TEST_F(Joints, OldHingeLimitsTakeTheLargerOfTheirTwoBounces)
{
    Rigidbody& body = Ball("Door", Vector3f(0, 5, 0));
    Orlim::HingeJoint& hinge = AddJoint<Orlim::HingeJoint>(body.GetGameObject(), "HingeJoint");
    StoredHinge stored;
    ReadStored(stored, hinge);
    EXPECT_EQ(hinge.GetLimits().min, -30.0f);
    // The larger of 0.25 and 0.5.
    EXPECT_EQ(hinge.GetLimits().bounciness, 0.5f);
    // A file of today keeps its one bounce.
    JointLimits limits;
    // A third value, so the 0.75 read below cannot be left over from the old data or from this
    // setter.
    limits.bounciness = 0.3f;
    hinge.SetLimits(limits);
    StoredNewHinge current;
    current.limits.bounciness = 0.75f;
    ReadStored(current, hinge);
    EXPECT_EQ(hinge.GetLimits().bounciness, 0.75f);
}

namespace
{
// A configurable joint holding the body to the world at its centre, every motion locked.
Orlim::ConfigurableJoint& LockedJoint(Orlim::GameObject& gameObject)
{
    Orlim::ConfigurableJoint& joint = *static_cast<Orlim::ConfigurableJoint*>(AddComponent(gameObject, "ConfigurableJoint"));
    // Three linear axes, then three angular ones. The callers afterwards free or limit just the
    // axes they examine, so nothing else can move the body.
    for (int axis = 0; axis < 6; ++axis)
        joint.SetMotion(axis, Orlim::ConfigurableJoint::kLocked);
    return joint;
}

// q and -q are the same rotation, so the sign of w is dropped and the result lies between 0 and
// 180 degrees. The clamp keeps a w slightly above 1 from turning acos into NaN.
float TurnAngle(const Quaternionf& q)
{
    return 2.0f * std::acos(std::clamp(std::fabs(q.w), 0.0f, 1.0f)) / kRadians;
}
}

TEST_F(Joints, ASoftLinearLimitLetsTheBodySettleWhereItsSpringCarriesTheWeight)
{
    struct Case { float mass; float spring; float expectedDrop; } cases[] = {
        { 1, 0, 0.1f },                      // a hard limit stops it at 0.1
        { 1, 100, 0.1f + 9.81f / 100 },      // the spring carries the weight beyond the limit
        { 1, 400, 0.1f + 9.81f / 400 },
        { 0.2f, 20, 0.1f + 0.2f * 9.81f / 20 },  // light bodies too
        { 5, 500, 0.1f + 5 * 9.81f / 500 },
    };
    // At rest the spring balances the weight: the stretch beyond the limit is mass * 9.81 /
    // spring. For a mass of 0.2 and a spring of 20 that is 0.098, a drop of 0.198 in all.
    for (const Case& c : cases)
    {
        Rigidbody& body = Ball("Weight", Vector3f(0, 5, 0));
        body.SetMass(c.mass);
        Orlim::ConfigurableJoint& joint = LockedJoint(body.GetGameObject());
        joint.SetMotion(1, Orlim::ConfigurableJoint::kLimited);
        // The damper 2 * sqrt(spring * mass) is critical damping, 20 for a spring of 100 and a
        // mass of 1. The body settles without swinging, so it can be measured after 200 steps.
        // With a spring of 0 the limit is hard and needs no damper.
        joint.SetLinearLimitSpring(SoftJointLimitSpring { c.spring, c.spring > 0 ? 2 * std::sqrt(c.spring * c.mass) : 0 });
        joint.SetLinearLimit(SoftJointLimit { 0.1f, 0, 0 });
        Step(200);
        EXPECT_NEAR(5 - Y(body), c.expectedDrop, 0.006f) << "mass " << c.mass << ", spring " << c.spring;
        EXPECT_NEAR(body.GetVelocity().y, 0, 0.01f) << "at rest";
        // The next ball starts at the same place and would collide with this one.
        DestroyObjectHighLevel(&body.GetGameObject());
    }
}

TEST_F(Joints, ASoftTwistLimitLetsAHangingBodyTurnPastItsEndUntilTheSpringHoldsIt)
{
    // Pinned 1 along z from its centre, the ball swings down about x onto the 10 degree end.
    struct Case { float spring; float expectedAngle; } cases[] = { { 0, 10 }, { 100, 15.4f } };
    for (const Case& c : cases)
    {
        Rigidbody& body = Ball("Arm", Vector3f(0, 5, 0));
        Orlim::ConfigurableJoint& joint = LockedJoint(body.GetGameObject());
        // The weight now acts on an arm of 1 and turns the body about x, the one axis that is not
        // locked.
        joint.SetAnchor(Vector3f(0, 0, 1));
        joint.SetMotion(3, Orlim::ConfigurableJoint::kLimited);
        joint.SetAngularXLimitSpring(SoftJointLimitSpring { c.spring, c.spring > 0 ? 5.0f : 0 });
        // Both ends are set, so the result does not depend on which way the arm swings.
        joint.SetLowAngularXLimit(SoftJointLimit { -10, 0, 0 });
        joint.SetHighAngularXLimit(SoftJointLimit { 10, 0, 0 });
        Step(250);
        const Quaternionf turn = body.GetRotation();
        // At rest the weight's torque, 9.81 * cos(angle), equals the spring times the angle beyond
        // 10 degrees in radians. At 15.4 degrees that is 9.46 against 100 * 0.094, about 9.4. Only
        // the x part of the turn is measured, without its sign.
        EXPECT_NEAR(std::fabs(2 * std::atan2(turn.x, turn.w)) / kRadians, c.expectedAngle, 0.5f) << "spring " << c.spring;
        EXPECT_NEAR(Magnitude(body.GetAngularVelocity()), 0, 0.01f) << "at rest";
        DestroyObjectHighLevel(&body.GetGameObject());
    }
}

TEST_F(Joints, ALimitBouncesOnlyWhenMetFasterThanItsThreshold)
{
    // The twist range ±10 degrees with full bounciness; the threshold is 0.5 rad/s.
    struct Case { float speed; bool bounces; } cases[] = { { 0.3f, false }, { 3, true } };
    for (const Case& c : cases)
    {
        Rigidbody& body = Ball("Wheel", Vector3f(0, 5, 0));
        body.SetUseGravity(false);
        // Drag would slow the body on its way and blur both the speed of impact and the speed
        // after it.
        body.SetAngularDrag(0);
        Orlim::ConfigurableJoint& joint = LockedJoint(body.GetGameObject());
        joint.SetMotion(3, Orlim::ConfigurableJoint::kLimited);
        joint.SetLowAngularXLimit(SoftJointLimit { -10, 1, 0 });
        joint.SetHighAngularXLimit(SoftJointLimit { 10, 1, 0 });
        // Returns the lowest spin seen: close to -speed after a full bounce, about 0 if the limit
        // only stopped the body.
        const float slowest = SlowestTurnAfterSpinning(body, c.speed);
        if (c.bounces)
            EXPECT_LT(slowest, -0.8f * c.speed) << "turned back";
        else
        {
            EXPECT_GT(slowest, -0.01f) << "never turned back";
            // Also rules out a body that never reached the limit and was still turning.
            EXPECT_NEAR(body.GetAngularVelocity().x, 0, 0.01f) << "stopped at the limit";
            EXPECT_NEAR(2 * std::atan2(body.GetRotation().x, body.GetRotation().w) / kRadians, 10, 0.5f);
        }
        DestroyObjectHighLevel(&body.GetGameObject());
    }
}

TEST_F(Joints, AHingeLimitBouncesAboveItsMinimumVelocity)
{
    // One case with everything needed for a bounce, one below the minimum velocity of 1 and one
    // without bounciness.
    struct Case { float bounciness; float speed; bool bounces; } cases[] = { { 1, 3, true }, { 1, 0.5f, false }, { 0, 3, false } };
    for (const Case& c : cases)
    {
        Rigidbody& body = Ball("Door", Vector3f(0, 5, 0));
        body.SetUseGravity(false);
        body.SetAngularDrag(0);
        Orlim::HingeJoint& hinge = AddJoint<Orlim::HingeJoint>(body.GetGameObject(), "HingeJoint");
        JointLimits limits;
        limits.min = -10;
        limits.max = 10;
        limits.bounciness = c.bounciness;
        limits.bounceMinVelocity = 1;
        // The limits are off until this is set. Without it the body would spin on, and both cases
        // that expect no bounce would pass.
        hinge.SetUseLimits(true);
        hinge.SetLimits(limits);
        const float slowest = SlowestTurnAfterSpinning(body, c.speed);
        if (c.bounces)
            EXPECT_LT(slowest, -0.8f * c.speed) << "turned back";
        else
            EXPECT_GT(slowest, -0.01f) << "stopped at the limit: bounciness " << c.bounciness << ", speed " << c.speed;
        DestroyObjectHighLevel(&body.GetGameObject());
    }
}

TEST_F(Joints, ADriveReachesItsTargetVelocityNoFasterThanItsForceAllows)
{
    Rigidbody& body = Ball("Sled", Vector3f(0, 5, 0));
    body.SetUseGravity(false);
    body.SetDrag(0);
    Orlim::ConfigurableJoint& joint = LockedJoint(body.GetGameObject());
    joint.SetMotion(0, Orlim::ConfigurableJoint::kFree);
    // A damper drive of at most 5 N on a 1 kg body, aiming at 2 m/s of the world past
    // the body (the body moves the other way).
    joint.SetDrive(0, JointDrive { 2, 0, 1000, 5 });
    // The body moves against the sign of the target, so +2 has to end in a velocity of -2.
    joint.SetTargetVelocity(Vector3f(2, 0, 0));
    Step(10);
    // The force limit sets the pace: 5 N on 1 kg for ten steps of 0.02 s gives 1 m/s. The damper
    // of 1000 alone would reach the target far sooner.
    EXPECT_NEAR(body.GetVelocity().x, -1.0f, 0.05f) << "5 m/s² for 0.2 s";
    Step(40);
    EXPECT_NEAR(body.GetVelocity().x, -2.0f, 0.02f) << "at the target and no faster";

    // A position drive brings the body to its target and holds it there.
    joint.SetDrive(0, JointDrive { 3, 200, 30, 1e30f });
    // The damper of the new drive works towards the target velocity. Left at 2, it would pull with
    // 30 * 2 against the spring of 200 and shift the resting place by 0.3.
    joint.SetTargetVelocity(Vector3f(0, 0, 0));
    joint.SetTargetPosition(Vector3f(1, 0, 0));
    // Used only in the message of a failure.
    const float start = TransformOf(body.GetGameObject()).GetPosition().x;
    Step(150);
    // The world's anchor stands 1 along x from the body's: the body ends 1 short of it.
    EXPECT_NEAR(TransformOf(body.GetGameObject()).GetPosition().x, -1.0f, 0.02f) << "from " << start;
    EXPECT_NEAR(body.GetVelocity().x, 0, 0.02f);
}

TEST_F(Joints, TheSlerpDriveTurnsAlongTheWholeRotationAndTheTwistDriveOnlyAboutX)
{
    const Vector3f axis = Normalize(Vector3f(1, 1, 0));
    const Quaternionf target = AxisAngleToQuaternion(axis, 60 * kRadians);
    // The rotation mode has to fit the drive: mode 1 uses the slerp drive at index 5, mode 0 the
    // twist drive at index 3.
    struct Case { int mode; int driveIndex; bool reachesWholeTurn; } cases[] = { { 1, 5, true }, { 0, 3, false } };
    for (const Case& c : cases)
    {
        Rigidbody& body = Ball("Head", Vector3f(0, 5, 0));
        body.SetUseGravity(false);
        Orlim::ConfigurableJoint& joint = LockedJoint(body.GetGameObject());
        // The loop's axis hides the vector of the same name, but only inside this loop. The cross
        // product below uses the vector again.
        for (int axis = 3; axis < 6; ++axis)
            joint.SetMotion(axis, Orlim::ConfigurableJoint::kFree);
        joint.SetRotationDriveMode(c.mode);
        joint.SetDrive(c.driveIndex, JointDrive { 3, 20, 4, 1e30f });
        joint.SetTargetRotation(target);
        float widestOffAxis = 0;
        for (int i = 0; i < 150; ++i)
        {
            Step();
            const Vector3f w = body.GetAngularVelocity();
            // The length of the cross product over the length of w is the sine of the angle
            // between the spin and the wanted axis. Near standstill the direction of w is mostly
            // noise, so slow steps are left out.
            if (c.reachesWholeTurn && Magnitude(w) > 0.05f)
                widestOffAxis = std::max(widestOffAxis, Magnitude(Cross(w, axis)) / Magnitude(w));
        }
        const Quaternionf turn = body.GetRotation();
        if (c.reachesWholeTurn)
        {
            // The body takes the inverse of the target (the world's frame turns by it).
            EXPECT_NEAR(TurnAngle(turn * target), 0, 1.0f);
            EXPECT_LT(widestOffAxis, 0.05f) << "turned about the one axis all the way";
        }
        else
        {
            // Only the turn about x is driven: 60° about (1,1,0)/√2 has x part 2·atan(sin30°/√2 / cos30°).
            const float twist = 2 * std::atan2(turn.x, turn.w) / kRadians;
            // In numbers: 0.354 / 0.866 gives 22.2 degrees, doubled 44.4. That is less than the 60
            // of the whole turn, and it is negative because the body turns against the target.
            EXPECT_NEAR(twist, -2 * std::atan2(0.5f / std::sqrt(2.0f), std::cos(30 * kRadians)) / kRadians, 1.5f);
            EXPECT_NEAR(turn.y, 0, 0.01f);
            EXPECT_NEAR(turn.z, 0, 0.01f);
        }
        DestroyObjectHighLevel(&body.GetGameObject());
    }
}

TEST_F(Joints, ProjectionPutsAStrayBodyBackWithinItsTolerances)
{
    // The large numbers in the second row are never compared with anything. Without projection
    // only the lower bounds apply.
    struct Case { bool projection; float maxOffset; float maxTurn; } cases[] = { { true, 0.1f, 5 }, { false, 1e9f, 1e9f } };
    for (const Case& c : cases)
    {
        Rigidbody& body = Ball("Limb", Vector3f(0, 5, 0));
        body.SetUseGravity(false);
        Orlim::ConfigurableJoint& joint = LockedJoint(body.GetGameObject());
        joint.SetProjectionMode(c.projection ? 1 : 0);
        joint.SetProjectionDistance(0.1f);
        joint.SetProjectionAngle(5);
        // One step at rest first, so the joint is already at work when the body is displaced.
        Step();
        // Thrown 1 m off its anchor and turned 90°.
        body.SetPosition(Vector3f(1, 5, 0));
        body.SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 90 * kRadians));
        // Only a single step, since that is where the two cases differ: projection corrects at
        // once, while the solver needs longer.
        Step();
        const float offset = Magnitude(TransformOf(body.GetGameObject()).GetPosition() - Vector3f(0, 5, 0));
        const float turn = TurnAngle(body.GetRotation());
        if (c.projection)
        {
            // The tolerances are the 0.1 and 5 degrees set above, with a little room for rounding.
            EXPECT_LE(offset, c.maxOffset + 1e-3f);
            EXPECT_LE(turn, c.maxTurn + 0.1f);
            EXPECT_GT(offset, 0.05f) << "to the tolerance, not further";
        }
        else
        {
            // Also shows that the displacement was large enough to need projecting in the first
            // place.
            EXPECT_GT(offset, 0.3f) << "the solver alone pulls back over several steps";
            EXPECT_GT(turn, 20.0f);
        }
        DestroyObjectHighLevel(&body.GetGameObject());
    }
}

TEST_F(Joints, NonFiniteDriveVelocitiesAndProjectionTolerancesNeverReachTheSolver)
{
    ExpectLogged provoked1(LogType_Error, "PxD6Joint::setDriveVelocity: the velocity is not valid.");
    ExpectLogged provoked2(LogType_Error, "PxD6Joint::setProjectionLinearTolerance: the value is not valid.");
    Rigidbody& body = Ball("Part", Vector3f(0, 5, 0));
    Orlim::ConfigurableJoint& joint = LockedJoint(body.GetGameObject());
    physx::PxD6Joint& d6 = *static_cast<physx::PxD6Joint*>(joint.GetPxJoint());
    joint.SetTargetVelocity(Vector3f(1, 2, 3));
    // Only x is NaN, but the velocity is refused as a whole, so the 1 from the call before
    // remains.
    joint.SetTargetVelocity(Vector3f(std::nanf(""), 0, 0));
    joint.SetProjectionDistance(-std::numeric_limits<float>::infinity());
    physx::PxVec3 linear, angular;
    d6.getDriveVelocity(linear, angular);
    EXPECT_EQ(linear.x, 1.0f);
    // The tolerance that stays is a usable one. Negative infinity would fail this comparison.
    EXPECT_GE(d6.getProjectionLinearTolerance(), 0.0f);
    // One message for the velocity and one for the tolerance at the least, so neither value is
    // dropped in silence.
    EXPECT_GE(m_Log->Messages().size(), 2u) << "each refusal is reported";
}
