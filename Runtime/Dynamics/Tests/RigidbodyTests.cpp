// Rigid bodies: mass and its distribution, constraints, the kinematic switch, the
// re-creation of the actor with its state, transform changes and stored forms.
#include <cmath>
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

using namespace physx;
using Orlim::GameObject;

namespace
{
// Writes the stored form of a body with whatever values a test puts in, past the setters that
// would clamp or refuse them. The defaults describe an ordinary body, so a test changes only the
// fields it is about.
struct StoredBody
{
    int version = 2;
    float mass = 1, drag = 0, angularDrag = 0.05f;
    bool freezeRotation = false;
    int constraints = 0;
    static const char* GetTypeString() { return "Rigidbody"; }
    template<class T> void Transfer(T& t)
    {
        // The version goes with the data, because it tells the reader which of the two constraint
        // fields below to expect.
        t.SetVersion(version);
        t.Transfer(mass, "m_Mass");
        t.Transfer(drag, "m_Drag");
        t.Transfer(angularDrag, "m_AngularDrag");
        // Version 1 holds a single flag and later data a mask. Just one of them is written, so the
        // reader cannot fall back on the other.
        if (version == 1)
            t.Transfer(freezeRotation, "m_FreezeRotation");
        else
            t.Transfer(constraints, "m_Constraints");
    }
};

// Follows the order of a load: read the raw values, repair them, then wake the body.
// CheckConsistency has to come before AwakeFromLoad, or a NaN would still be in the fields when
// the body starts to use them.
void ReadStoredBody(StoredBody& stored, Rigidbody& body)
{
    ReadStored(stored, body);
    body.CheckConsistency();
    body.AwakeFromLoad(kDefaultAwakeFromLoad);
}
}

TEST_F(PhysicsScene, MassIsClampedAndANaNMassRefused)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 0, 0));
    struct Case { float mass; float stored; };
    // The range is 1e-7 to 1e9: 0 and -1 are raised to the lower end, 1e12 and infinity lowered to
    // the upper. The NaN is refused and not clamped, so the mass stays at the 1e9 of the row
    // before; that row has to stay right in front of it.
    const Case kCases[] = { {2.5f, 2.5f}, {0.0f, 1e-7f}, {-1.0f, 1e-7f}, {1e12f, 1e9f}, {__builtin_inff(), 1e9f}, {std::nanf(""), 1e9f} };
    for (const Case& c : kCases)
    {
        body.SetMass(c.mass);
        EXPECT_FLOAT_EQ(body.GetMass(), c.stored) << c.mass;
    }
}

TEST_F(PhysicsScene, StoredBadValuesNeverReachTheKit)
{
    Rigidbody& body = Ball("Stored", Vector3f(0, 0, 0));
    StoredBody stored;
    stored.mass = std::nanf("");
    stored.drag = std::nanf("");
    stored.angularDrag = __builtin_inff();
    // Bad stored numbers are replaced by the defaults 1, 0 and 0.05. They are not clamped to the
    // end of a range, as SetMass does with an infinite mass.
    ReadStoredBody(stored, body);
    EXPECT_FLOAT_EQ(body.GetMass(), 1.0f);
    EXPECT_FLOAT_EQ(body.GetDrag(), 0.0f);
    EXPECT_FLOAT_EQ(body.GetAngularDrag(), 0.05f);
}

TEST_F(PhysicsScene, VersionOneFreezeRotationReadsAsConstraints)
{
    Rigidbody& body = Ball("Old", Vector3f(0, 0, 0));
    struct Case { bool freeze; int constraints; };
    // Both rows load into the same body, and the order matters: false comes second and has to
    // clear the mask that true has just set.
    const Case kCases[] = { {true, Rigidbody::kFreezeRotation}, {false, 0} };
    for (const Case& c : kCases)
    {
        StoredBody stored;
        stored.version = 1;
        stored.freezeRotation = c.freeze;
        ReadStoredBody(stored, body);
        EXPECT_EQ(body.GetConstraints(), c.constraints) << c.freeze;
    }
}

TEST_F(PhysicsScene, MassDistributionComesFromSolidColliders)
{
    GameObject& object = Make("Triggers", Vector3f(0, 0, 0));
    // The body is there before its collider, so adding and moving the collider must each bring the
    // distribution up to date.
    Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(object, "Rigidbody"));
    body.SetMass(3);
    SphereCollider& sphere = *static_cast<SphereCollider*>(AddComponent(object, "SphereCollider"));
    sphere.SetCenter(Vector3f(0, 2, 0));
    EXPECT_NEAR(body.GetCenterOfMass().y, 2.0f, 1e-5f);
    // A solid sphere has 2/5 of mass times radius squared: 0.4 * 3 * 0.25 = 0.3. It is taken about
    // the centre of mass, so the offset of 2 adds nothing.
    EXPECT_NEAR(body.GetInertiaTensor().x, 0.4f * 3 * 0.25f, 1e-5f);

    // Leaves the body with no solid shape. The mass stays as set, while the centre of mass goes
    // back to the origin and the inertia to 1 on each axis.
    sphere.SetIsTrigger(true);
    EXPECT_FLOAT_EQ(body.GetMass(), 3.0f);
    EXPECT_EQ(body.GetCenterOfMass(), Vector3f(0, 0, 0));
    EXPECT_EQ(body.GetInertiaTensor(), Vector3f(1, 1, 1));
}

TEST_F(PhysicsScene, AScriptSetInertiaEndsTheAutomaticDistribution)
{
    ExpectLogged provoked1(LogType_Error, "Inertia tensor must be larger then zero in all coordinates.");
    Rigidbody& body = Ball("Body", Vector3f(0, 0, 0));
    // The zero in x is refused with an error, and yet the call turns the automatic distribution
    // off.
    body.SetInertiaTensor(Vector3f(0, 1, 1));
    EXPECT_EQ(CountLogged(*m_Log, "Inertia tensor must be larger then zero in all coordinates."), 1);
    EXPECT_FALSE(body.GetImplicitMassDistribution());
    // A recomputation for radius 2 would give 0.4 * 1 * 4 = 1.6. The old 0.4 * 1 * 0.25 = 0.1
    // shows that none took place.
    body.GetGameObject().QueryComponent<SphereCollider>()->SetRadius(2);
    EXPECT_NEAR(body.GetInertiaTensor().x, 0.1f, 1e-6f) << "kept: no automatic recomputation";
}

TEST_F(PhysicsScene, ConstraintChangesWakeOnlyOnRelease)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 0, 0));
    struct Case { int constraints; bool sleepFirst; bool awake; };
    // The rows build on one another: each starts from the mask the one before left. In the last, X
    // is released while the rotation about Y stays frozen, so it is the removed bit that wakes the
    // body.
    const Case kCases[] = {
        { Rigidbody::kFreezePositionX, true, false },                               // adding does not wake
        { Rigidbody::kFreezePositionX, true, false },                               // the same again: nothing
        { Rigidbody::kFreezePositionX | Rigidbody::kFreezeRotationY, true, false },
        { Rigidbody::kFreezeRotationY, true, true },                                // releasing X wakes
    };
    for (const Case& c : kCases)
    {
        // Puts the body to sleep right before the change, so if it is awake afterwards
        // SetConstraints has woken it.
        if (c.sleepFirst)
            body.GetActor()->putToSleep();
        body.SetConstraints(c.constraints);
        EXPECT_EQ(!body.IsSleeping(), c.awake) << c.constraints;
    }
}

TEST_F(PhysicsScene, FrozenAxesHoldAfterEveryStep)
{
    // Gravity is left on, so without the frozen y the ball would have dropped from 3 within these
    // steps.
    Rigidbody& body = Ball("Frozen", Vector3f(0, 3, 0));
    body.SetConstraints(Rigidbody::kFreezePositionY | Rigidbody::kFreezeRotation);
    body.SetVelocity(Vector3f(1, 0, 0));
    // Ten steps at a speed of 1 cover 0.2, which is 0.02 a step.
    Step(10);
    EXPECT_NEAR(TransformOf(body.GetGameObject()).GetPosition().y, 3.0f, 1e-5f);
    EXPECT_NEAR(TransformOf(body.GetGameObject()).GetPosition().x, 0.2f, 1e-4f) << "the free axis moves";
    EXPECT_EQ(body.GetVelocity().y, 0.0f);
    EXPECT_EQ(body.GetInertiaTensor(), Vector3f(0, 0, 0)) << "frozen rotation: infinite inertia";
}

// Turning kinematic, the colliders are rebuilt after the flag is set; turning back,
// before it is cleared.
TEST_F(PhysicsScene, KinematicSwitchRebuildsCollidersInTheRightOrder)
{
    Rigidbody& body = Ball("Switch", Vector3f(0, 0, 0));
    // The probe notes the kinematic flag at each rebuild: entry 0 belongs to the switch on, entry
    // 1 to the switch back. The size is asserted first because both entries are then read.
    RecreateProbe& probe = *static_cast<RecreateProbe*>(AddComponent(body.GetGameObject(), "RecreateProbe"));
    body.SetIsKinematic(true);
    body.SetIsKinematic(false);
    ASSERT_EQ(probe.kinematicAtRecreate.size(), 2u);
    EXPECT_TRUE(probe.kinematicAtRecreate[0]);
    EXPECT_TRUE(probe.kinematicAtRecreate[1]);
    EXPECT_FALSE(body.IsSleeping()) << "back to dynamic, awake";
    body.SetIsKinematic(false);
    EXPECT_EQ(probe.kinematicAtRecreate.size(), 2u) << "no change, no rebuild";
}

TEST_F(PhysicsScene, ReactivationKeepsVelocitiesAndAScriptSetCentreOfMass)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 5, 0));
    body.SetUseGravity(false);
    // Set before the velocity, so the 3 along z is already dropped by SetVelocity and the body
    // goes through the deactivation with (1, 2, 0).
    body.SetConstraints(Rigidbody::kFreezePositionZ);
    body.SetCenterOfMass(Vector3f(0, 0.25f, 0));
    body.SetVelocity(Vector3f(1, 2, 3));
    GameObject& object = body.GetGameObject();
    // Takes the body out of the scene but leaves it an actor, so its state can still be reached
    // while the object is inactive.
    object.Deactivate(Orlim::kNormalDeactivate);
    EXPECT_FALSE(body.IsInScene());
    ASSERT_NE(body.GetActor(), nullptr);
    object.Activate();
    EXPECT_TRUE(body.IsInScene());
    EXPECT_EQ(body.GetVelocity(), Vector3f(1, 2, 0));
    // Worked out from the sphere, the centre would be back at 0. The 0.25 shows that the value set
    // by script was carried over.
    EXPECT_NEAR(body.GetCenterOfMass().y, 0.25f, 1e-6f);
    SphereCollider& sphere = *object.QueryComponent<SphereCollider>();
    EXPECT_EQ(sphere.GetRigidbody(), &body) << "the colliders come back to the body";
}

TEST_F(PhysicsScene, AnAwakeBodyIgnoresTransformWritesDuringTheWriteBack)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 5, 0));
    // Puts the manager in the state it has while it writes poses back. An awake body then keeps
    // its own 5 and ignores the 20, whereas the sleeping one below takes the 30.
    m_Physics->SetTransformMessageEnabled(false);
    TransformOf(body.GetGameObject()).SetPosition(Vector3f(0, 20, 0));
    EXPECT_NEAR(body.GetPosition().y, 5.0f, 1e-5f);
    body.GetActor()->putToSleep();
    TransformOf(body.GetGameObject()).SetPosition(Vector3f(0, 30, 0));
    EXPECT_NEAR(body.GetPosition().y, 30.0f, 1e-5f) << "a sleeping body follows";
    // The switch belongs to the manager and not to this body, so it has to be turned on again by
    // hand.
    m_Physics->SetTransformMessageEnabled(true);
}

TEST_F(PhysicsScene, DestroyingTheBodyMovesItsCollidersToStaticActors)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 5, 0));
    SphereCollider& sphere = *body.GetGameObject().QueryComponent<SphereCollider>();
    // Destroys the component and leaves its object, so the sphere lives on and needs a new actor.
    // Its shape must be there and hang on a static one.
    DestroyObjectHighLevel(&body, true);
    ASSERT_NE(sphere.GetShape(), nullptr);
    EXPECT_EQ(sphere.GetShape()->getActor()->getType(), PxActorType::eRIGID_STATIC);
}

TEST_F(PhysicsScene, SleepSpeedsAreAlwaysZero)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 0, 0));
    // The setters take a value and drop it: 5 goes in and 0 comes out. The last two checks cover
    // the defaults of a body that has not been changed.
    body.SetSleepVelocity(5);
    body.SetSleepAngularVelocity(5);
    EXPECT_EQ(body.GetSleepVelocity(), 0.0f);
    EXPECT_EQ(body.GetSleepAngularVelocity(), 0.0f);
    EXPECT_EQ(body.GetSolverIterationCount(), 6);
    EXPECT_FLOAT_EQ(body.GetSleepThreshold(), 0.005f);
}
