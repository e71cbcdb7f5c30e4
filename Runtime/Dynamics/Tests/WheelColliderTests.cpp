// Wheel colliders: their settings and clamps, the slots of the body's vehicle, the
// wheel geometry and sprung masses, the tire function, and a car that drives and brakes.
#include <cmath>
#include <limits>
#include "PlatformLayer/PhysicsKit/PhysicsVehicleKit.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

using Orlim::GameObject;

class WheelColliders : public PhysicsScene
{
protected:
    // The object is placed before the component is added, so the wheel is created at its final
    // offset and not first at the body's centre.
    WheelCollider& Wheel(Rigidbody& body, const char* name, const Vector3f& localPosition)
    {
        GameObject& gameObject = Make(name, Vector3f::zero, &TransformOf(body.GetGameObject()));
        TransformOf(gameObject).SetLocalPosition(localPosition);
        return *static_cast<WheelCollider*>(AddComponent(gameObject, "WheelCollider"));
    }
    // A 1000 kg box with four wheels of radius 0.4, their hubs 0.3 below the body's centre.
    Rigidbody& Car(WheelCollider* wheels[4], float height = 1)
    {
        GameObject& gameObject = Make("Car", Vector3f(0, height, 0));
        BoxCollider& box = *static_cast<BoxCollider*>(AddComponent(gameObject, "BoxCollider"));
        box.SetSize(Vector3f(2, 0.5f, 4));
        // The body has to exist before the wheels are added, since a wheel without one logs an
        // error and stays out of any vehicle.
        Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(gameObject, "Rigidbody"));
        body.SetMass(1000);
        // Forward is +z: the indices 0 and 1 are the front wheels, 2 and 3 the rear ones. The
        // tests drive the car through 2 and 3.
        const Vector3f places[4] = { Vector3f(-0.9f, -0.3f, 1.5f), Vector3f(0.9f, -0.3f, 1.5f), Vector3f(-0.9f, -0.3f, -1.5f), Vector3f(0.9f, -0.3f, -1.5f) };
        const char* names[4] = { "FrontLeft", "FrontRight", "RearLeft", "RearRight" };
        for (int i = 0; i < 4; ++i)
        {
            wheels[i] = &Wheel(body, names[i], places[i]);
            wheels[i]->SetRadius(0.4f);
        }
        return body;
    }
    // Speed along the world's z axis, which equals the car's forward speed only while it still
    // heads that way.
    static float Speed(const Rigidbody& body) { return body.GetVelocity().z; }
};

TEST_F(WheelColliders, SettingsAreClampedAndDrivingExistsOnlyOnALiveWheel)
{
    ExpectLogged provoked1(LogType_Error, "WheelCollider requires an attached Rigidbody to function.");
    GameObject& loose = Make("Loose", Vector3f::zero);
    WheelCollider& alone = *static_cast<WheelCollider*>(AddComponent(loose, "WheelCollider"));
    // Adding the component may create the collider more than once, so the count is taken as a base
    // and the explicit Create below must add exactly one to it.
    const int logged = CountLogged(*m_Log, "WheelCollider requires an attached Rigidbody to function.");
    EXPECT_GE(logged, 1);
    alone.Create(nullptr);
    EXPECT_EQ(CountLogged(*m_Log, "WheelCollider requires an attached Rigidbody to function."), logged + 1) << "once per creation";
    EXPECT_FALSE(alone.IsLive());
    // Torque and steering belong to the vehicle. Without a vehicle there is nowhere to put them,
    // and the getters answer 0.
    alone.SetMotorTorque(100);
    alone.SetSteerAngle(20);
    EXPECT_EQ(alone.GetMotorTorque(), 0.0f) << "dropped, not kept for later";
    EXPECT_EQ(alone.GetSteerAngle(), 0.0f);
    EXPECT_EQ(alone.GetRpm(), 0.0f);
    // Mass and damping are the collider's own settings, so they are kept without a body, but
    // raised to a small positive minimum where 0 is given.
    alone.SetMass(0);
    alone.SetWheelDampingRate(0);
    EXPECT_EQ(alone.GetMass(), 1e-5f);
    EXPECT_EQ(alone.GetWheelDampingRate(), 0.001f);

    Rigidbody& body = Ball("Body", Vector3f(0, 5, 0));
    WheelCollider& wheel = Wheel(body, "Wheel", Vector3f(0, -0.5f, 0));
    ASSERT_TRUE(wheel.IsLive());
    EXPECT_EQ(wheel.GetRigidbody(), &body);
    wheel.SetMotorTorque(120);
    wheel.SetBrakeTorque(30);
    EXPECT_EQ(wheel.GetMotorTorque(), 120.0f);
    EXPECT_EQ(wheel.GetBrakeTorque(), 30.0f);

    // Angles are held to one full turn either way. Not-a-number becomes 0, so it cannot get into
    // the simulation through the steering.
    const struct { float given, applied; } steering[] = {
        { 400, 360 }, { -500, -360 }, { std::numeric_limits<float>::quiet_NaN(), 0 }, { 1e-6f, 0 }, { 30, 30 },
    };
    for (const auto& row : steering)
    {
        wheel.SetSteerAngle(row.given);
        EXPECT_NEAR(wheel.GetSteerAngle(), row.applied, 1e-3f) << row.given;
    }

    // The kit counts in radians per second: 2 pi of them are one turn per second, or 60 per
    // minute.
    body.GetVehicle()->mWheelsDynData.setWheelRotationSpeed(wheel.GetWheelIndex(), 6.2831854820251465f);
    EXPECT_FLOAT_EQ(wheel.GetRpm(), 60.0f);
}

TEST_F(WheelColliders, TheWheelSitsOnTheCentreOfMassAtItsRestPositionWithItsScaledRadius)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 5, 0));
    WheelCollider& wheel = Wheel(body, "Wheel", Vector3f(0, -0.5f, 0));
    ASSERT_TRUE(wheel.IsLive());
    const physx::PxVehicleWheelsSimData& sim = body.GetVehicle()->mWheelsSimData;
    // The kit places the wheel at its rest position, measured from the centre of mass. The hub is
    // 0.5 below the body and the rest position another 0.15 down: -0.5 - 0.15 = -0.65.
    EXPECT_NEAR(sim.getWheelCentreOffset(0).y, -0.65f, 1e-5f);
    // Compression and droop are the two parts of the suspension's travel on either side of the
    // rest position: 0.15 + 0.15 = 0.3 in all.
    EXPECT_NEAR(sim.getSuspensionData(0).mMaxCompression, 0.15f, 1e-6f);
    EXPECT_NEAR(sim.getSuspensionData(0).mMaxDroop, 0.15f, 1e-6f);
    EXPECT_NEAR(sim.getSuspensionData(0).mSprungMass, body.GetMass(), 1e-6f) << "one wheel carries the whole body";
    // Tire forces act at the foot of the wheel, one radius of 0.5 below the rest position, lifted
    // by a hair: -0.65 - 0.5 + 0.00001.
    EXPECT_NEAR(sim.getTireForceAppPointOffset(0).y, -0.65f - 0.5f + 1e-5f, 1e-5f);

    // The centre of mass moves the offsets and the scale reaches the radius through the transform.
    body.SetCenterOfMass(Vector3f(0, 0.25f, 0));
    // Raising the centre of mass by 0.25 lowers the wheel by as much relative to it: -0.65 - 0.25
    // = -0.9. The reference sim is still read here, so the change has to reach the existing
    // vehicle.
    EXPECT_NEAR(sim.getWheelCentreOffset(0).y, -0.9f, 1e-5f);
    // A mirrored object must not give a negative radius. Both scales turn the radius 0.5 into 1
    // and the compression 0.15 into 0.3.
    for (float scale : { 2.0f, -2.0f })
    {
        TransformOf(wheel.GetGameObject()).SetLocalScale(Vector3f(1, scale, 1));
        EXPECT_NEAR(wheel.GetGlobalRadius(), 1.0f, 1e-6f) << scale;
        EXPECT_NEAR(sim.getWheelData(0).mRadius, 1.0f, 1e-6f) << scale;
        EXPECT_NEAR(sim.getSuspensionData(0).mMaxCompression, 0.3f, 1e-6f) << scale;
    }
}

TEST_F(WheelColliders, WheelsTakeSlotsInTurnFreedSlotsAreReusedAndTheLastWheelTakesTheVehicle)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 5, 0));
    WheelCollider* wheels[4];
    for (int i = 0; i < 4; ++i)
    {
        // The four places are the corners of a square around the body's centre, (-1, 1), (-1, -1),
        // (1, 1) and (1, -1) in x and z. That symmetry is what makes the equal sprung masses below
        // hold.
        wheels[i] = &Wheel(body, "Wheel", Vector3f(i < 2 ? -1.0f : 1.0f, -0.5f, i % 2 == 0 ? 1.0f : -1.0f));
        ASSERT_NE(body.GetVehicle(), nullptr);
        EXPECT_EQ(body.GetVehicle()->getNbWheels(), static_cast<physx::PxU32>(i + 1));
        // Checked again after every addition: a vehicle that grows by a wheel must leave the
        // earlier wheels in their slots.
        for (int k = 0; k <= i; ++k)
            EXPECT_EQ(wheels[k]->GetWheelIndex(), k);
    }
    EXPECT_EQ(body.GetVehicleNumber(), 0);
    EXPECT_EQ(PhysicsManager::GetVehicleCount(), 1);
    // Symmetric wheels share the body's mass equally.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(wheels[i]->GetSprungMass(), body.GetMass() / 4, 1e-4f);

    physx::PxVehicleNoDrive* vehicle = body.GetVehicle();
    wheels[1]->SetEnabled(false);
    // Disabling one of several wheels keeps the vehicle and its slot, which is marked as disabled,
    // while the collider itself forgets its index.
    EXPECT_TRUE(vehicle->mWheelsSimData.getIsWheelDisabled(1));
    EXPECT_EQ(wheels[1]->GetWheelIndex(), -1);
    wheels[1]->SetEnabled(true);
    EXPECT_EQ(body.GetVehicle(), vehicle) << "the free slot is filled without a rebuild";
    EXPECT_EQ(wheels[1]->GetWheelIndex(), 1);

    // Once no wheel is left in use the body gives up its vehicle, and its number falls back to -1.
    for (WheelCollider* wheel : wheels)
        wheel->SetEnabled(false);
    EXPECT_EQ(body.GetVehicle(), nullptr);
    EXPECT_EQ(body.GetVehicleNumber(), -1);
    EXPECT_EQ(PhysicsManager::GetVehicleCount(), 0);
}

TEST_F(WheelColliders, ABodyTakesTwentyWheelsAndRefusesTheNext)
{
    ExpectLogged provoked1(LogType_Error, "Could not create wheel collider.  Maximum number of wheels per actor is 20.");
    Rigidbody& body = Ball("Body", Vector3f(0, 5, 0));
    // Twenty wheels in a row, 0.1 apart from x = 0 to 1.9, fill every slot a vehicle can have.
    for (int i = 0; i < 20; ++i)
        Wheel(body, "Wheel", Vector3f(static_cast<float>(i) * 0.1f, -0.5f, 0));
    EXPECT_EQ(body.GetVehicle()->getNbWheels(), 20u);
    WheelCollider& extra = Wheel(body, "Extra", Vector3f(0, -0.5f, 1));
    const char* refusal = "Could not create wheel collider.  Maximum number of wheels per actor is 20.";
    const int logged = CountLogged(*m_Log, refusal);
    EXPECT_GE(logged, 1);
    // A second attempt is refused like the first, with one more message, and leaves the full
    // vehicle untouched.
    extra.Create(nullptr);
    EXPECT_EQ(CountLogged(*m_Log, refusal), logged + 1);
    EXPECT_EQ(extra.GetWheelIndex(), -1);
    EXPECT_EQ(body.GetVehicle()->getNbWheels(), 20u);
}

TEST_F(WheelColliders, TheTireCurveAndTheFrictionEllipse)
{
    WheelFrictionCurve curves[2];
    curves[0].SetToDefault(WheelFrictionCurve::kForward);
    curves[1].SetToDefault(WheelFrictionCurve::kSideways);
    const WheelFrictionCurve& f = curves[0];
    // The curve passes through its two defining points and starts at zero. Beyond the asymptote's
    // slip, as with 5, it stays flat.
    EXPECT_FLOAT_EQ(WheelCollider::EvaluateFrictionCurve(f, f.extremumSlip), f.extremumValue);
    EXPECT_FLOAT_EQ(WheelCollider::EvaluateFrictionCurve(f, f.asymptoteSlip), f.asymptoteValue);
    EXPECT_FLOAT_EQ(WheelCollider::EvaluateFrictionCurve(f, 5), f.asymptoteValue);
    EXPECT_FLOAT_EQ(WheelCollider::EvaluateFrictionCurve(f, 0), 0.0f);

    float torque, longForce, latForce, moment;
    // Both slips are at their own extremum, where either curve alone would claim the full grip of
    // friction 1 times load 100. Combined they must stay within 100, so each gets 100 / sqrt(2) =
    // 70.7.
    WheelCollider::VehicleComputeTireForce(curves, 1, f.extremumSlip, curves[1].extremumSlip, 0, 0, 0.5f, 2, 0, 1, 100, 9.81f, 0.1f, torque, longForce, latForce, moment);
    EXPECT_NEAR(longForce, 100 / std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(latForce, -100 / std::sqrt(2.0f), 1e-3f) << "the lateral force opposes the slip";
    // The ground's push on the tire turns the wheel back, so the torque has the opposite sign:
    // -70.7 * 0.5 = -35.4.
    EXPECT_NEAR(torque, -longForce * 0.5f, 1e-4f);
    EXPECT_EQ(moment, 0.0f);

    // A curve without an extremum gives no force, not NaN.
    curves[0] = WheelFrictionCurve();
    WheelCollider::VehicleComputeTireForce(curves, 1, 0.3f, 0.1f, 0, 0, 0.5f, 2, 0, 1, 100, 9.81f, 0.1f, torque, longForce, latForce, moment);
    EXPECT_EQ(longForce, 0.0f);
    EXPECT_TRUE(std::isfinite(latForce));
}

TEST_F(WheelColliders, ACarDrivesForwardUnderRearMotorTorqueAndStopsUnderItsBrakes)
{
    BoxCollider& floor = Floor(0, Vector3f(40, 1, 400));
    WheelCollider* wheels[4];
    // The car starts above its resting height, and the steps that follow let it drop and the
    // springs settle before anything is measured.
    Rigidbody& car = Car(wheels);
    Step(60);
    for (WheelCollider* wheel : wheels)
    {
        EXPECT_TRUE(wheel->IsGrounded()) << wheel->GetGameObject().GetName();
        WheelHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_EQ(hit.collider, &floor);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
        // For 1000 kg a quarter of the weight is 2452.5 N. The tolerance is 5 percent of the whole
        // weight, 490.5 N, because the springs need not share it exactly.
        EXPECT_NEAR(hit.force, car.GetMass() * 9.81f / 4, car.GetMass() * 9.81f * 0.05f) << "at rest each wheel carries its share";
    }
    EXPECT_NEAR(Speed(car), 0.0f, 0.05f) << "settled without creeping";

    // At a radius of 0.4, a torque of 400 pushes with 1000 N per rear wheel, so 2000 N on 1000 kg,
    // or about 2 m/s² before losses.
    wheels[2]->SetMotorTorque(400);
    wheels[3]->SetMotorTorque(400);
    Step(100);
    const float z = TransformOf(car.GetGameObject()).GetPosition().z;
    EXPECT_GT(Speed(car), 2.0f);
    EXPECT_GT(z, 1.0f);
    EXPECT_NEAR(TransformOf(car.GetGameObject()).GetPosition().x, 0.0f, 0.1f) << "straight ahead";
    // The front wheels have no torque of their own; they turn because the ground rolls them, so a
    // positive rpm there shows that their tires grip.
    for (WheelCollider* wheel : wheels)
    {
        EXPECT_TRUE(wheel->IsGrounded());
        EXPECT_GT(wheel->GetRpm(), 0.0f) << wheel->GetGameObject().GetName();
    }

    for (WheelCollider* wheel : wheels)
    {
        // A torque stays set from step to step, so the motor has to be cleared or the rear wheels
        // would work against their brakes.
        wheel->SetMotorTorque(0);
        wheel->SetBrakeTorque(1500);
    }
    Step(250);
    EXPECT_NEAR(Speed(car), 0.0f, 0.05f);
    for (WheelCollider* wheel : wheels)
        EXPECT_NEAR(wheel->GetRpm(), 0.0f, 0.5f);
}

TEST_F(WheelColliders, AWheelInTheAirHasNoGroundHitAndALiftedCarFalls)
{
    WheelCollider* wheels[4];
    Rigidbody& car = Car(wheels, 10);
    Step(5);
    WheelHit hit;
    // A marker: when there is no contact, GetGroundHit returns false and must not write to its
    // argument.
    hit.force = 123;
    EXPECT_FALSE(wheels[0]->GetGroundHit(hit));
    EXPECT_EQ(hit.force, 123.0f) << "left as it was";
    EXPECT_FALSE(wheels[0]->IsGrounded());
    // Wheels in the air must not hold the body up through their springs.
    EXPECT_LT(car.GetVelocity().y, -0.5f);
}

TEST_F(WheelColliders, AWheelMovedUnderAnotherBodyJoinsThatBodysVehicle)
{
    Rigidbody& first = Ball("First", Vector3f(0, 5, 0));
    Rigidbody& second = Ball("Second", Vector3f(5, 5, 0));
    WheelCollider& wheel = Wheel(first, "Wheel", Vector3f(0, -0.5f, 0));
    physx::PxVehicleNoDrive* vehicle = first.GetVehicle();
    ASSERT_NE(vehicle, nullptr);
    // Setting the parent it already has still counts as a change of hierarchy, yet the wheel must
    // recognise its body and keep the vehicle.
    TransformOf(wheel.GetGameObject()).SetParent(&TransformOf(first.GetGameObject()));
    EXPECT_EQ(first.GetVehicle(), vehicle) << "the same body changes nothing";
    TransformOf(wheel.GetGameObject()).SetParent(&TransformOf(second.GetGameObject()));
    EXPECT_EQ(wheel.GetRigidbody(), &second);
    // The wheel was the first body's only one, so its move takes that vehicle away.
    EXPECT_EQ(first.GetVehicle(), nullptr);
    ASSERT_NE(second.GetVehicle(), nullptr);
    // One vehicle is left, and numbers start at 0, so the second body must not go on with a 1.
    EXPECT_EQ(second.GetVehicleNumber(), 0) << "renumbered when the first vehicle went";
}

TEST_F(WheelColliders, TheStoredLayoutEndsWithTheEnabledFlagAndLoadingWritesTheLiveVehicle)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 5, 0));
    WheelCollider& wheel = Wheel(body, "Wheel", Vector3f(0, -0.5f, 0));
    TypeTree tree;
    GenerateTypeTree(wheel, tree, 0);
    std::vector<std::string> names;
    std::vector<uint32_t> flags;
    // Walks the direct children of the root, which come in the order in which the fields are
    // transferred.
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
    {
        names.push_back(it.Name());
        flags.push_back(it.GetNode()->m_MetaFlag);
    }
    // Names and order are the stored form of the component. Changing either changes what is
    // written and what existing data is matched against.
    const std::vector<std::string> expected = { "m_GameObject", "m_Center", "m_Radius", "m_SuspensionSpring", "m_SuspensionDistance",
                                                "m_ForceAppPointDistance", "m_Mass", "m_WheelDampingRate", "m_ForwardFriction",
                                                "m_SidewaysFriction", "m_Enabled" };
    EXPECT_EQ(names, expected) << "no material and no trigger for a wheel";
    ASSERT_EQ(flags.size(), expected.size());
    EXPECT_EQ(flags[2] & 0x800, 0x800u);
    // Index 10 is m_Enabled, the last of the eleven names.
    EXPECT_EQ(flags[10] & 0x4000, 0x4000u) << "aligned after the flag";

    // Another wheel's values read into a live wheel reach its vehicle on the awake step.
    Rigidbody& other = Ball("Other", Vector3f(5, 5, 0));
    WheelCollider& source = Wheel(other, "Source", Vector3f(0, -0.5f, 0));
    source.SetRadius(0.7f);
    source.SetMass(40);
    // Leaving out the links to the game object means that wheel takes over the settings but
    // remains on its own object and body.
    const Bytes data = WriteStream<false>(source, kIgnoreGameObjectComponentLinks);
    ASSERT_TRUE(ReadStream<false>(wheel, data, kIgnoreGameObjectComponentLinks));
    // Reading fills in the collider's fields; this call is what carries them into the vehicle that
    // already exists.
    wheel.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(wheel.GetRadius(), 0.7f);
    EXPECT_NEAR(body.GetVehicle()->mWheelsSimData.getWheelData(wheel.GetWheelIndex()).mRadius, 0.7f, 1e-6f);
    // The moment of inertia of a solid disc, half the mass times the radius squared: 0.5 * 40 *
    // 0.7 * 0.7 = 9.8.
    EXPECT_NEAR(body.GetVehicle()->mWheelsSimData.getWheelData(wheel.GetWheelIndex()).mMOI, 0.5f * 40 * 0.49f, 1e-4f);
}

TEST_F(WheelColliders, ACarDeactivatedAndActivatedAgainHasItsWheelsBack)
{
    Floor(0, Vector3f(40, 1, 400));
    WheelCollider* wheels[4];
    Rigidbody& car = Car(wheels);
    Step(10);
    car.GetGameObject().Deactivate(Orlim::kNormalDeactivate);
    EXPECT_EQ(car.GetVehicle(), nullptr);
    EXPECT_EQ(PhysicsManager::GetVehicleCount(), 0);
    // The body and its four wheels come back in one call. Each wheel has to find the body ready,
    // whichever object is activated first, or it would log the message counted below.
    car.GetGameObject().Activate();
    ASSERT_NE(car.GetVehicle(), nullptr);
    for (WheelCollider* wheel : wheels)
        EXPECT_TRUE(wheel->IsLive());
    EXPECT_EQ(CountLogged(*m_Log, "WheelCollider requires an attached Rigidbody to function."), 0);
    Step(40);
    for (WheelCollider* wheel : wheels)
        EXPECT_TRUE(wheel->IsGrounded());
}

TEST_F(WheelColliders, SubStepsLayerAndPoseOfALiveWheel)
{
    ExpectLogged provoked1(LogType_Error, "Invalid configuration of vehicle substeps.");
    Rigidbody& body = Ball("Body", Vector3f(0, 5, 0));
    WheelCollider& wheel = Wheel(body, "Wheel", Vector3f(1, -0.5f, 0));
    const physx::PxVehicleWheelsSimData& sim = body.GetVehicle()->mWheelsSimData;
    // The arguments are a speed threshold, then the number of sub-steps below it and above it.
    wheel.ConfigureVehicleSubsteps(10, 8, 2);
    EXPECT_EQ(sim.getSubStepThreshold(), 10.0f);
    EXPECT_EQ(sim.getSubStepsBelow(), 8u);
    // A threshold of 0 and a count of 0 are each refused as a whole, with one message apiece, so
    // none of the three values is taken over.
    wheel.ConfigureVehicleSubsteps(0, 8, 2);
    wheel.ConfigureVehicleSubsteps(10, 0, 2);
    EXPECT_EQ(CountLogged(*m_Log, "Invalid configuration of vehicle substeps."), 2);
    EXPECT_EQ(sim.getSubStepsAbove(), 2u) << "the previous setting stays";

    // Copied by value, because the vehicle's own data changes with the layer set next.
    const physx::PxFilterData before = sim.getSceneQueryFilterData(0);
    wheel.GetGameObject().SetLayer(9);
    const physx::PxFilterData after = sim.getSceneQueryFilterData(0);
    EXPECT_EQ(after.word0, 9u);
    // The layer has word0 to itself here; the wheel's other filter words must survive the change.
    EXPECT_EQ(after.word1, before.word1);
    EXPECT_EQ(after.word2, before.word2);

    // In the air the wheel hangs at full droop below its rest place, unturned.
    Step(1);
    // Filled with values that cannot be the answer, so a call that wrote nothing would fail the
    // checks.
    Vector3f position(7, 7, 7);
    Quaternionf rotation;
    wheel.GetWorldPose(position, rotation);
    // Read after the step, since the body has fallen a little in the meantime and the wheel is
    // measured against where it is now.
    const Vector3f bodyPosition = TransformOf(body.GetGameObject()).GetPosition();
    EXPECT_NEAR(position.x, bodyPosition.x + 1, 1e-4f);
    // The rest place is 0.15 below the hub and full droop another 0.15 below that: -0.5 - 0.15 -
    // 0.15 = -0.8 from the body.
    EXPECT_NEAR(position.y, bodyPosition.y - 0.5f - 0.15f - 0.15f, 1e-4f);
    EXPECT_NEAR(rotation.w, 1.0f, 1e-5f);
}

TEST_F(WheelColliders, ACarOnAMovingPlatformRidesWithItAndPressesOnIt)
{
    // With its centre at -0.5 and a thickness of 1, the deck has its upper face at y = 0.
    GameObject& deck = Make("Platform", Vector3f(0, -0.5f, 0));
    static_cast<BoxCollider*>(AddComponent(deck, "BoxCollider"))->SetSize(Vector3f(40, 1, 400));
    Rigidbody& platform = *static_cast<Rigidbody*>(AddComponent(deck, "Rigidbody"));
    // A thousand times the car's mass, without gravity or drag: the platform keeps its speed
    // almost unchanged. Bringing the car up to 2 m/s costs it about 0.002 m/s, well within the
    // tolerance.
    platform.SetMass(1e6f);
    platform.SetUseGravity(false);
    platform.SetDrag(0);
    platform.SetAngularDrag(0);
    platform.SetVelocity(Vector3f(0, 0, 2));
    WheelCollider* wheels[4];
    Rigidbody& car = Car(wheels);
    for (WheelCollider* wheel : wheels)
        wheel->SetBrakeTorque(1500);
    Step(150);
    // Braked wheels hold the car to the ground under them: it moves as the platform does.
    EXPECT_NEAR(Speed(car), Speed(platform), 0.05f);
    EXPECT_NEAR(Speed(platform), 2.0f, 0.05f);
    for (WheelCollider* wheel : wheels)
    {
        WheelHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_EQ(hit.collider, deck.QueryComponent<BoxCollider>());
        // The wheels stand still while the car moves, so its speed comes from the tires' hold on
        // the deck and not from rolling.
        EXPECT_NEAR(wheel->GetRpm(), 0.0f, 0.5f);
    }
    // The platform carries the car's weight: pressed down by a thousandth of it per second.
    EXPECT_LT(platform.GetVelocity().y, -0.01f);
    EXPECT_GT(platform.GetVelocity().y, -0.05f);
}

namespace
{
// Takes the place of the tire function to note the camber it is given. The list is static because
// the kit calls a plain function pointer that carries no object along.
struct TireProbe
{
    static void Record(const void*, physx::PxF32, physx::PxF32, physx::PxF32, physx::PxF32 camber, physx::PxF32, physx::PxF32, physx::PxF32, physx::PxF32,
                       physx::PxF32, physx::PxF32, physx::PxF32, physx::PxF32, physx::PxF32& torque, physx::PxF32& longForce, physx::PxF32& latForce, physx::PxF32& align)
    {
        cambers.push_back(camber);
        // The outputs are references the kit goes on to use, so they must be written. Zeros mean
        // the tires push on nothing while the probe is in.
        torque = longForce = latForce = align = 0;
    }
    static std::vector<float> cambers;
};
// Outlives a single test, which is why it is cleared before the step to be recorded.
std::vector<float> TireProbe::cambers;
}

TEST_F(WheelColliders, ToeTurnsTheWheelAndCamberFollowsTheJounceIntoTheTireAndThePose)
{
    Floor(0, Vector3f(40, 1, 400));
    WheelCollider* wheels[4];
    Rigidbody& car = Car(wheels);
    Step(60);
    physx::PxVehicleNoDrive& vehicle = *car.GetVehicle();
    const int slot = wheels[0]->GetWheelIndex();
    // The kit hands out its data to be read, so a change is made on a copy and written back with
    // the setter. The suspension below is handled the same way.
    physx::PxVehicleWheelData wheelData = vehicle.mWheelsSimData.getWheelData(slot);
    wheelData.mToeAngle = 0.1f;
    vehicle.mWheelsSimData.setWheelData(slot, wheelData);
    physx::PxVehicleSuspensionData suspension = vehicle.mWheelsSimData.getSuspensionData(slot);
    // Three different values for rest, full compression and full droop, so the camber seen tells
    // how far the wheel has travelled.
    suspension.mCamberAtRest = 0.05f;
    suspension.mCamberAtMaxCompression = 0.15f;
    suspension.mCamberAtMaxDroop = -0.05f;
    vehicle.mWheelsSimData.setSuspensionData(slot, suspension);
    // Kept so that the real tire can be put back for the last part of the test, where the car has
    // to drive.
    const physx::PxVehicleComputeTireForce engineTire = vehicle.mWheelsDynData.getTireForceShaderFunction();
    vehicle.mWheelsDynData.setTireForceShaderFunction(&TireProbe::Record);
    TireProbe::cambers.clear();
    Step();
    ASSERT_EQ(TireProbe::cambers.size(), 4u * 5u) << "four wheels, five sub-steps at rest";
    // At rest the jounce is near 0: the camber near its rest value, the others at 0.
    EXPECT_NEAR(TireProbe::cambers[slot], 0.05f, 0.01f);
    EXPECT_EQ(TireProbe::cambers[(slot + 1) % 4], 0.0f);
    // The kit's pose of the wheel (the collider's own pose shows the steer alone).
    const physx::PxQuat local = car.GetWheelQueryResults()[slot].localPose.q;
    // Toe turns the wheel about the vertical axis: its forward direction gains sin(0.1), about
    // 0.1, along x. Camber tilts it about the forward axis, which lifts its side direction by the
    // sine of the camber.
    EXPECT_NEAR(local.rotate(physx::PxVec3(0, 0, 1)).x, std::sin(0.1f), 0.01f) << "toed by 0.1";
    EXPECT_NEAR(local.rotate(physx::PxVec3(1, 0, 0)).y, std::sin(TireProbe::cambers[slot]), 0.01f) << "cambered";

    // Hanging in the air, the wheel droops fully: its camber is the one at full droop.
    car.SetPosition(Vector3f(0, 20, 0));
    Step();
    EXPECT_NEAR(car.GetWheelQueryResults()[slot].localPose.q.rotate(physx::PxVec3(1, 0, 0)).y, std::sin(-0.05f), 0.01f);

    // Both front wheels toed the same way turn a car rolling forward.
    vehicle.mWheelsDynData.setTireForceShaderFunction(engineTire);
    // Back just above the floor and at rest, since the fall has given it a speed that would upset
    // the run.
    car.SetPosition(Vector3f(0, 1, 0));
    car.SetVelocity(Vector3f(0, 0, 0));
    // The first front wheel still has the toe set earlier; this one gets the same, so that the two
    // steer together and do not pull against each other.
    const int other = wheels[1]->GetWheelIndex();
    physx::PxVehicleWheelData otherData = vehicle.mWheelsSimData.getWheelData(other);
    otherData.mToeAngle = 0.1f;
    vehicle.mWheelsSimData.setWheelData(other, otherData);
    Step(50);
    wheels[2]->SetMotorTorque(400);
    wheels[3]->SetMotorTorque(400);
    Step(100);
    // A positive toe swings the wheel's forward direction towards +x, as measured on its pose
    // above, and the car has to follow.
    EXPECT_GT(TransformOf(car.GetGameObject()).GetPosition().x, 0.3f) << "it steered towards +x";
}

TEST_F(WheelColliders, WithoutATireFunctionTheKitsTireSlipsLessTheStifferItIs)
{
    // Soft enough that the kit's bound on a sub-step's impulse (what stops the slip) stays out of play.
    struct Case { float stiffness; float slip; } cases[] = { { 100, 0 }, { 400, 0 } };
    // Each round builds its own floor and car. The loop variable is a reference, so the slip
    // written into it remains for the comparison after the loop.
    for (Case& c : cases)
    {
        GameObject& ground = Floor(0, Vector3f(40, 1, 400)).GetGameObject();
        WheelCollider* wheels[4];
        Rigidbody& car = Car(wheels);
        Step(60);
        physx::PxVehicleNoDrive& vehicle = *car.GetVehicle();
        // With no function set, the kit falls back to its own tire model, which takes its
        // stiffness from the tire data and not from the friction curves.
        vehicle.mWheelsDynData.setTireForceShaderFunction(nullptr);
        for (WheelCollider* wheel : wheels)
        {
            physx::PxVehicleTireData tire = vehicle.mWheelsSimData.getTireData(wheel->GetWheelIndex());
            tire.mLongitudinalStiffnessPerUnitGravity = c.stiffness;
            vehicle.mWheelsSimData.setTireData(wheel->GetWheelIndex(), tire);
        }
        // A torque of 200 at a radius of 0.4 is a pull of 500 N per rear wheel, the same in both
        // rounds, so stiffness is all that differs.
        wheels[2]->SetMotorTorque(200);
        wheels[3]->SetMotorTorque(200);
        Step(50);
        WheelHit hit;
        ASSERT_TRUE(wheels[2]->GetGroundHit(hit));
        c.slip = hit.forwardSlip;
        EXPECT_GT(Speed(car), 0.5f) << "the kit's tire drives the car";
        // The car and the floor both go before the next round, or the new ones would be made on
        // top of them. The wheels are children of the car's object and go with it.
        DestroyObjectHighLevel(&car.GetGameObject());
        DestroyObjectHighLevel(&ground);
    }
    // The slip is a divisor below, so it has to be shown positive first.
    ASSERT_GT(cases[1].slip, 0.0f);
    // The same pull (torque over radius) at four times the stiffness: a quarter of the slip.
    EXPECT_NEAR(cases[0].slip / cases[1].slip, 4.0f, 0.8f);
}
