/*
 * Turns suspension ray hits and the torques and steer angles set on each wheel into velocity
 * changes of a dynamic actor. The ray cast pass must run first: it fills the result array with hit
 * shape, point, normal and distance, and the update pass reads those same entries and adds jounce,
 * slips and wheel pose. Update works on local copies of the actor's velocities: the suspension is
 * applied once for the whole step, then tires and wheel spin in sub-steps, and the sums are
 * written back at the end. Spin, angle and last jounce live in the dynamics data and carry over
 * between steps.
 */
#include "PlatformLayer/PhysicsKit/PhysicsVehicleKit.h"

#include <algorithm>
#include <cmath>
#include "PlatformLayer/PhysicsKit/PhysicsKitBullet.h"

namespace physx
{
namespace
{
// Below this sum of forward and sideways speed the slip angle is taken as zero, because atan2 of
// two tiny speeds swings widely at a standstill.
const PxReal kMinimumSpeedForSlip = 0.1f;

// The file and line reported are those of this helper, so the text passed in has to name the
// refusing call. It returns void, which lets the void setters refuse and leave in one return
// statement.
void RefuseValue(const char* call)
{
    GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, call);
}

PxVec3 Normalized(const PxVec3& v)
{
    // A vector too short to have a direction becomes zero instead of being divided by almost
    // nothing; a tire direction that ends up zero then yields no force.
    const PxReal length = v.magnitude();
    return length > 1e-12f ? v * (1.0f / length) : PxVec3(0, 0, 0);
}

PxQuat RotationAbout(const PxVec3& axis, PxReal angle)
{
    // The axis must already have unit length, or the quaternion is not a rotation. A quarter turn
    // about (0, 1, 0) gives (0, 0.707, 0, 0.707).
    const PxReal s = std::sin(angle * 0.5f);
    return PxQuat(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

// The wheel's camber at a jounce: from rest towards the value at full compression or
// full droop, in proportion.
PxReal CamberAt(const PxVehicleSuspensionData& suspension, PxReal jounce)
{
    // With a rest camber of 0, -0.1 at full compression and a maximum compression of 0.3, a jounce
    // of 0.15 gives -0.05. A travel of zero keeps the rest camber, which avoids the division.
    if (jounce >= 0)
        return suspension.mMaxCompression > 0 ? suspension.mCamberAtRest + (suspension.mCamberAtMaxCompression - suspension.mCamberAtRest) * std::min(1.0f, jounce / suspension.mMaxCompression)
                                               : suspension.mCamberAtRest;
    return suspension.mMaxDroop > 0 ? suspension.mCamberAtRest + (suspension.mCamberAtMaxDroop - suspension.mCamberAtRest) * std::min(1.0f, -jounce / suspension.mMaxDroop)
                                    : suspension.mCamberAtRest;
}

// Friction over the combined slip: linear between the graph's three points, flat past the last.
PxReal FrictionAtSlip(const PxVehicleTireData& tire, PxReal slip)
{
    const PxReal (&graph)[3][2] = tire.mFrictionVsSlipGraph;
    // Slips below the first point take its friction, so the curve is flat on both ends.
    if (slip <= graph[0][0])
        return graph[0][1];
    for (int i = 1; i < 3; ++i)
    {
        if (slip <= graph[i][0])
        {
            // Between the points (0.1, 1) and (1, 0.6), a slip of 0.55 lies halfway, t = 0.45 /
            // 0.9 = 0.5, and the friction is 0.8.
            const PxReal span = graph[i][0] - graph[i - 1][0];
            const PxReal t = span > 0 ? (slip - graph[i - 1][0]) / span : 1;
            return graph[i - 1][1] + (graph[i][1] - graph[i - 1][1]) * t;
        }
    }
    return graph[2][1];
}

// The kit's own tire, for vehicles without a tire function: forces grow with the slips
// by the tire's stiffnesses (the lateral one with the load up to its limit, plus the
// camber thrust) and are bounded together by friction times the load.
void DefaultTireForce(const PxVehicleTireData& tire, PxReal friction, PxReal longSlip, PxReal latSlip, PxReal camber, PxReal radius,
                      PxReal restLoad, PxReal normalisedLoad, PxReal load, PxReal gravity, PxReal& wheelTorque, PxReal& longForce, PxReal& latForce)
{
    // The stiffness rises with the load and stops at mLatStiffX: with the default of 2, a
    // normalised load of 1 gives half of mLatStiffY times the rest load, and 2 or more gives all
    // of it. The small floor keeps a zero mLatStiffX from dividing by zero.
    const PxReal latStiffness = tire.mLatStiffY * restLoad * std::min(normalisedLoad, tire.mLatStiffX) / std::max(1e-5f, tire.mLatStiffX);
    const PxReal longStiffness = tire.mLongitudinalStiffnessPerUnitGravity * gravity;
    const PxReal camberStiffness = tire.mCamberStiffnessPerUnitGravity * gravity;
    longForce = longStiffness * longSlip;
    // Both terms are negative so that the force opposes the sideways slip and the lean.
    latForce = -latStiffness * latSlip - camberStiffness * camber;
    const PxReal limit = friction * FrictionAtSlip(tire, std::sqrt(longSlip * longSlip + latSlip * latSlip)) * load;
    const PxReal total = std::sqrt(longForce * longForce + latForce * latForce);
    // Scaling both parts by one factor keeps the direction of the force. With 3000 along, 4000
    // across and a limit of 2500, the total of 5000 is halved to 1500 and 2000.
    if (total > limit && total > 0)
    {
        longForce *= limit / total;
        latForce *= limit / total;
    }
    wheelTorque = -longForce * radius;
}

// The body frame the wheel offsets are given in: the actor's pose moved to its centre of mass.
PxTransform VehicleFrame(const PxRigidDynamic& actor)
{
    const PxTransform pose = actor.getGlobalPose();
    // Only the position moves to the centre of mass; the rotation stays the actor's own, so wheel
    // offsets do not turn with the principal axes of inertia.
    return PxTransform(pose.transform(actor.getCMassLocalPose().p), pose.q);
}

// World-space inverse inertia applied to v.
PxVec3 ApplyInverseInertia(const PxRigidDynamic& actor, const PxVec3& v)
{
    // The inertia tensor is diagonal only in the mass frame, so the vector is rotated into that
    // frame, divided per axis and rotated back.
    const PxQuat q = actor.getGlobalPose().q * actor.getCMassLocalPose().q;
    const PxVec3 inertia = actor.getMassSpaceInertiaTensor();
    const PxVec3 local = q.rotateInv(v);
    // A zero inertia component means the body does not turn about that axis, so its result is zero
    // rather than infinite.
    const PxVec3 scaled(inertia.x > 0 ? local.x / inertia.x : 0, inertia.y > 0 ? local.y / inertia.y : 0, inertia.z > 0 ? local.z / inertia.z : 0);
    return q.rotate(scaled);
}

PxReal Clamp(PxReal value, PxReal low, PxReal high)
{
    return std::min(high, std::max(low, value));
}

// The mass the body shows to an impulse along the direction at the arm from its centre of mass.
PxReal EffectiveMass(const PxRigidDynamic& actor, PxReal inverseMass, const PxVec3& arm, const PxVec3& direction)
{
    const PxVec3 turn = ApplyInverseInertia(actor, arm.cross(direction));
    // Adds to the inverse mass the speed the point gains along the direction from the turning an
    // impulse causes. With no arm the result is the body's mass; a longer arm across the direction
    // makes it smaller.
    const PxReal inverse = inverseMass + turn.cross(arm).dot(direction);
    return inverse > 0 ? 1.0f / inverse : 0;
}

// Maps load over rest load onto a ramp that is flat outside its two ends. With the default filter
// a load of 1.5 is halfway from 0 to 3 and becomes 0.2 + 0.5 * 2.8 = 1.6.
PxReal FilterLoad(const PxVehicleTireLoadFilterData& filter, PxReal normalised)
{
    if (normalised <= filter.mMinNormalisedLoad)
        return filter.mMinFilteredNormalisedLoad;
    if (normalised >= filter.mMaxNormalisedLoad)
        return filter.mMaxFilteredNormalisedLoad;
    const PxReal range = filter.mMaxNormalisedLoad - filter.mMinNormalisedLoad;
    const PxReal x = range > 0 ? (normalised - filter.mMinNormalisedLoad) / range : 1;
    return filter.mMinFilteredNormalisedLoad + x * (filter.mMaxFilteredNormalisedLoad - filter.mMinFilteredNormalisedLoad);
}
}

// ---------------------------------------------------------------------------
// Sim data

PxVehicleWheelsSimData* PxVehicleWheelsSimData::allocate(PxU32 nbWheels)
{
    // A request above the limit is cut without an error: asking for 24 wheels gives 20. The wheels
    // start out disabled until enableWheel is called on them.
    return KitNew<PxVehicleWheelsSimData>(std::min<PxU32>(nbWheels, eMAX_NB_WHEELS));
}

void PxVehicleWheelsSimData::free()
{
    // Counterpart of allocate; the pointer must not be used after this.
    KitDelete(this);
}

void PxVehicleWheelsSimData::copy(const PxVehicleWheelsSimData& source, PxU32 sourceWheel, PxU32 targetWheel)
{
    if (sourceWheel >= source.m_NbWheels || targetWheel >= m_NbWheels)
        return RefuseValue("PxVehicleWheelsSimData::copy: wheel out of range.");
    // Takes the whole wheel entry, including its disabled flag, query filter data and shape
    // mapping. Settings shared by the wheels, such as sub-steps and the load filter, are not
    // copied.
    m_Wheels[targetWheel] = source.m_Wheels[sourceWheel];
}

void PxVehicleWheelsSimData::setSuspensionData(PxU32 wheel, const PxVehicleSuspensionData& data)
{
    // The finite tests also turn away NaN. Zero travel is accepted, and CamberAt handles it.
    // Refused data leaves the old values in place.
    const bool valid = std::isfinite(data.mSpringStrength) && data.mSpringStrength >= 0 && std::isfinite(data.mSpringDamperRate) && data.mSpringDamperRate >= 0
        && std::isfinite(data.mMaxCompression) && data.mMaxCompression >= 0 && std::isfinite(data.mMaxDroop) && data.mMaxDroop >= 0
        && std::isfinite(data.mSprungMass) && data.mSprungMass >= 0;
    if (!valid)
        return RefuseValue("PxVehicleWheelsSimData::setSuspensionData: data is not valid.");
    m_Wheels[wheel].suspension = data;
}

void PxVehicleWheelsSimData::setWheelData(PxU32 wheel, const PxVehicleWheelData& data)
{
    // Radius and moment of inertia must be above zero because Update divides by both.
    const bool valid = std::isfinite(data.mRadius) && data.mRadius > 0 && std::isfinite(data.mMass) && data.mMass > 0
        && std::isfinite(data.mMOI) && data.mMOI > 0 && std::isfinite(data.mDampingRate) && data.mDampingRate >= 0
        && std::isfinite(data.mMaxBrakeTorque) && data.mMaxBrakeTorque >= 0;
    if (!valid)
        return RefuseValue("PxVehicleWheelsSimData::setWheelData: data is not valid.");
    m_Wheels[wheel].wheel = data;
}

PxU32 PxVehicleWheelsSimData::getNbActiveWheels() const
{
    // Counts enabled wheels among those in use, so freshly allocated data gives 0.
    PxU32 count = 0;
    for (PxU32 i = 0; i < m_NbWheels; ++i)
        count += m_Wheels[i].disabled ? 0 : 1;
    return count;
}

void PxVehicleWheelsSimData::setSubStepCount(PxReal thresholdLongitudinalSpeed, PxU32 stepsBelow, PxU32 stepsAbove)
{
    // Written as a negated comparison so that a NaN threshold is refused too. Step counts of zero
    // are refused because Update divides the time step by them.
    if (!(thresholdLongitudinalSpeed > 0) || stepsBelow == 0 || stepsAbove == 0)
        return RefuseValue("PxVehicleWheelsSimData::setSubStepCount: values are not valid.");
    m_SubStepThreshold = thresholdLongitudinalSpeed;
    m_SubStepsBelow = stepsBelow;
    m_SubStepsAbove = stepsAbove;
}

void PxVehicleWheelsDynData::setToRestState()
{
    // Only the motion is cleared; the owner's data, the tire data and the tire function stay
    // installed. Dropping hadContact matters because the next contact would otherwise compute a
    // damper speed against the cleared jounce.
    for (Wheel& wheel : m_Wheels)
    {
        wheel.rotationSpeed = 0;
        wheel.rotationAngle = 0;
        wheel.jounce = 0;
        wheel.hadContact = false;
    }
}

// ---------------------------------------------------------------------------
// Vehicle

PxVehicleNoDrive* PxVehicleNoDrive::allocate(PxU32 nbWheels)
{
    PxVehicleNoDrive* vehicle = KitNew<PxVehicleNoDrive>();
    // The member starts with zero wheels, so the count is set here; the torque and steer setters
    // check against it and therefore work before setup as well.
    vehicle->mWheelsSimData.m_NbWheels = std::min<PxU32>(nbWheels, PxVehicleWheelsSimData::eMAX_NB_WHEELS);
    return vehicle;
}

void PxVehicleNoDrive::free()
{
    KitDelete(this);
}

void PxVehicleNoDrive::setup(PxPhysics*, PxRigidDynamic* actor, const PxVehicleWheelsSimData& simData)
{
    if (actor == nullptr)
        return RefuseValue("PxVehicleNoDrive::setup: no actor.");
    m_Actor = actor;
    // The allocated count must be read before the assignment below overwrites it. The smaller
    // count wins: a vehicle allocated for 4 wheels and given data for 6 keeps 4.
    const PxU32 count = mWheelsSimData.m_NbWheels;
    mWheelsSimData = simData;
    mWheelsSimData.m_NbWheels = std::min(count, simData.m_NbWheels);
}

void PxVehicleNoDrive::setToRestState()
{
    // Clears wheel motion and the drive, brake and steer inputs. The actor's own velocity is not
    // touched.
    mWheelsDynData.setToRestState();
    for (Controls& controls : m_Controls)
        controls = Controls();
}

void PxVehicleNoDrive::setDriveTorque(PxU32 wheel, PxReal torque)
{
    if (wheel >= getNbWheels() || !std::isfinite(torque))
        return RefuseValue("PxVehicleNoDrive::setDriveTorque: value is not valid.");
    m_Controls[wheel].drive = torque;
}

void PxVehicleNoDrive::setBrakeTorque(PxU32 wheel, PxReal torque)
{
    // A brake torque is a magnitude that acts against either spin direction, so negative values
    // are refused, unlike for drive torque.
    if (wheel >= getNbWheels() || !std::isfinite(torque) || torque < 0)
        return RefuseValue("PxVehicleNoDrive::setBrakeTorque: value is not valid.");
    m_Controls[wheel].brake = torque;
}

void PxVehicleNoDrive::setSteerAngle(PxU32 wheel, PxReal angle)
{
    if (wheel >= getNbWheels() || !std::isfinite(angle))
        return RefuseValue("PxVehicleNoDrive::setSteerAngle: value is not valid.");
    m_Controls[wheel].steer = angle;
}

// One wheel's view of the step: what the ray found and the directions the tire works in.
struct WheelContact
{
    bool touching;
    // These two are set for each wheel, touching or not; the vectors below are filled in only for
    // a wheel with contact.
    PxReal springForce, camber;
    PxVec3 longitudinal, lateral, normal, tirePoint, suspensionPoint, up, contactPoint;
    // A dynamic body the wheel stands on moves the ground under the tire; one that is
    // not kinematic takes the wheel's forces back.
    PxRigidDynamic* ground;
    bool groundTakesForces;
    // Gathers the opposite of the suspension push and of the tire impulses over the sub-steps, to
    // be given to the ground once at the end.
    PxVec3 groundImpulse;
};

// The velocity of the ground under a contact.
PxVec3 GroundVelocity(const WheelContact& contact)
{
    // A kinematic body counts here too: it carries the tire along although it takes no forces
    // back. Without a dynamic body below, the ground is at rest.
    return contact.ground != nullptr ? PxRigidBodyExt::getVelocityAtPos(*contact.ground, contact.contactPoint) : PxVec3(0, 0, 0);
}

void PxVehicleNoDrive::Update(PxReal dt, PxReal gravity, PxWheelQueryResult* results, PxU32 resultCount)
{
    PxRigidDynamic& actor = *m_Actor;
    // The negated comparison also stops a NaN time step, before anything is divided by it.
    if (actor.getScene() == nullptr || (actor.getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0 || !(dt > 0))
        return;
    const PxVehicleWheelsSimData& sim = mWheelsSimData;
    // Wheels without a result entry are not simulated.
    const PxU32 wheelCount = std::min(sim.m_NbWheels, resultCount);
    bool driven = false;
    for (PxU32 i = 0; i < wheelCount; ++i)
        driven = driven || m_Controls[i].drive != 0;
    // A sleeping actor is left as it is unless a wheel has drive torque; a steer angle or brake
    // torque alone does not count.
    if (actor.isSleeping() && !driven)
        return;

    const PxTransform frame = VehicleFrame(actor);
    const PxReal mass = actor.getMass();
    const PxReal inverseMass = mass > 0 ? 1.0f / mass : 0;
    PxVec3 linear = actor.getLinearVelocity(), angular = actor.getAngularVelocity();
    const PxVec3 linearAtStart = linear;

    WheelContact contacts[PxVehicleWheelsSimData::eMAX_NB_WHEELS];
    PxVec3 suspensionImpulse(0, 0, 0), suspensionAngularImpulse(0, 0, 0);
    for (PxU32 i = 0; i < wheelCount; ++i)
    {
        const PxVehicleWheelsSimData::Wheel& wheel = sim.m_Wheels[i];
        PxVehicleWheelsDynData::Wheel& state = mWheelsDynData.m_Wheels[i];
        PxWheelQueryResult& result = results[i];
        WheelContact& contact = contacts[i];
        // The defaults come before the early exits below because the later loops read touching and
        // camber for disabled and airborne wheels as well.
        contact.touching = false;
        contact.springForce = 0;
        contact.camber = CamberAt(wheel.suspension, -wheel.suspension.mMaxDroop);
        contact.ground = nullptr;
        contact.groundTakesForces = false;
        contact.groundImpulse = PxVec3(0, 0, 0);
        result.steerAngle = m_Controls[i].steer;
        if (wheel.disabled)
            continue;
        contact.up = frame.q.rotate(-wheel.travelDirection);
        // The toe turns the wheel as a steer angle of its own would.
        const PxQuat steer = RotationAbout(Normalized(-wheel.travelDirection), m_Controls[i].steer + wheel.wheel.mToeAngle);
        const PxVec3 forward = frame.q.rotate(steer.rotate(PxVec3(0, 0, 1)));
        if (result.tireContactShape == nullptr)
        {
            // The next touch then starts without a damper speed, as the stored jounce is from an
            // earlier contact.
            state.hadContact = false;
            result.isInAir = true;
            // A wheel in the air hangs at full droop, and the pose at the end of the step is built
            // from this value.
            result.suspJounce = -wheel.suspension.mMaxDroop;
            result.suspSpringForce = 0;
            result.tireLongitudinalDir = Normalized(forward);
            result.tireLateralDir = Normalized(contact.up.cross(forward));
            result.longitudinalSlip = result.lateralSlip = 0;
            continue;
        }
        // The ray starts at the top of the travel; the hub sits one radius above the hit.
        const PxReal hubFromTop = result.suspLineLength - wheel.wheel.mRadius;
        // With a maximum compression of 0.3 and a radius of 0.4, a hit at 0.7 puts the hub 0.3
        // below the top, for a jounce of 0. A hit at 0.8 gives -0.1, and hits closer than 0.4 are
        // held at 0.3.
        const PxReal jounce = std::min(wheel.suspension.mMaxCompression, wheel.suspension.mMaxCompression - hubFromTop);
        // On the first step of a contact there is no earlier jounce to compare with, so the damper
        // adds nothing.
        const PxReal jounceSpeed = state.hadContact ? (jounce - state.jounce) / dt : 0;
        state.jounce = jounce;
        state.hadContact = true;
        const PxReal restLoad = wheel.suspension.mSprungMass * gravity;
        // At zero jounce and no movement the spring carries just the sprung weight. With a rest
        // load of 4000, a strength of 35000 and a jounce of 0.05 it gives 5750. The floor at zero
        // keeps it from pulling the body down.
        const PxReal force = std::max(0.0f, restLoad + wheel.suspension.mSpringStrength * jounce + wheel.suspension.mSpringDamperRate * jounceSpeed);
        contact.touching = true;
        contact.springForce = force;
        contact.camber = CamberAt(wheel.suspension, jounce);
        contact.contactPoint = result.tireContactPoint;
        if (result.tireContactActor != nullptr && result.tireContactActor->getType() == PxActorType::eRIGID_DYNAMIC)
        {
            contact.ground = static_cast<PxRigidDynamic*>(result.tireContactActor);
            contact.groundTakesForces = (contact.ground->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0;
        }
        contact.normal = result.tireContactNormal;
        // Both directions lie in the contact plane. On flat ground with normal (0, 1, 0) and
        // forward (0, 0, 1), lateral is (1, 0, 0) and longitudinal comes back as (0, 0, 1).
        contact.lateral = Normalized(contact.normal.cross(forward));
        contact.longitudinal = Normalized(contact.lateral.cross(contact.normal));
        contact.tirePoint = frame.transform(wheel.tireForcePoint);
        contact.suspensionPoint = frame.transform(wheel.suspensionForcePoint);
        // The push acts along the suspension's travel axis, not along the contact normal.
        const PxVec3 push = contact.up * (force * dt);
        suspensionImpulse = suspensionImpulse + push;
        contact.groundImpulse = contact.groundImpulse - push;
        suspensionAngularImpulse = suspensionAngularImpulse + (contact.suspensionPoint - frame.p).cross(push);
        result.isInAir = false;
        result.suspJounce = jounce;
        result.suspSpringForce = force;
        result.tireFriction = 1;
        result.tireSurfaceType = 0;
        result.tireLongitudinalDir = contact.longitudinal;
        result.tireLateralDir = contact.lateral;
    }
    // The whole step's suspension impulse goes in before the tires, so their slips are measured on
    // velocities that already include it.
    linear = linear + suspensionImpulse * inverseMass;
    angular = angular + ApplyInverseInertia(actor, suspensionAngularImpulse);

    PxU32 touching = 0;
    for (PxU32 i = 0; i < wheelCount; ++i)
        touching += contacts[i].touching ? 1 : 0;
    // Uses the speed from before the suspension impulse. With the default settings, 3 m/s forward
    // or backward takes 3 sub-steps and 10 m/s takes 1.
    const PxReal forwardSpeed = linearAtStart.dot(frame.q.rotate(PxVec3(0, 0, 1)));
    const PxU32 steps = std::fabs(forwardSpeed) < sim.m_SubStepThreshold ? sim.m_SubStepsBelow : sim.m_SubStepsAbove;
    const PxReal h = dt / static_cast<PxReal>(steps);
    for (PxU32 step = 0; step < steps; ++step)
    {
        PxVec3 impulse(0, 0, 0), angularImpulse(0, 0, 0);
        for (PxU32 i = 0; i < wheelCount; ++i)
        {
            const PxVehicleWheelsSimData::Wheel& wheel = sim.m_Wheels[i];
            if (wheel.disabled)
                continue;
            PxVehicleWheelsDynData::Wheel& state = mWheelsDynData.m_Wheels[i];
            const WheelContact& contact = contacts[i];
            const PxReal radius = wheel.wheel.mRadius;
            PxReal tireTorque = 0;
            if (contact.touching)
            {
                // Velocity of the tire's force point relative to the ground, taken from the
                // running velocities, so each sub-step sees the effect of the one before.
                const PxVec3 pointVelocity = linear + angular.cross(contact.tirePoint - frame.p) - GroundVelocity(contact);
                const PxReal vLong = pointVelocity.dot(contact.longitudinal);
                const PxReal vLat = pointVelocity.dot(contact.lateral);
                const PxReal rim = state.rotationSpeed * radius;
                // The floor keeps the slip ratio small near standstill. With the default of 4, a
                // rim speed of 1.5 against 0.5 gives 0.25, not 0.67.
                const PxReal denominator = std::max(sim.m_MinLongSlipDenominator, std::max(std::fabs(vLong), std::fabs(rim)));
                const PxReal longSlip = (rim - vLong) / denominator;
                const PxReal latSlip = std::fabs(vLong) + std::fabs(vLat) > kMinimumSpeedForSlip ? std::atan2(vLat, std::fabs(vLong)) : 0;
                // The floor guards the division below when a wheel has no sprung mass.
                const PxReal restLoad = std::max(1e-5f, wheel.suspension.mSprungMass * gravity);
                const PxReal normalised = FilterLoad(sim.m_TireLoadFilter, contact.springForce / restLoad);
                const PxReal load = normalised * restLoad;
                PxF32 longForce = 0, latForce = 0, alignMoment = 0;
                // With a tire function installed, a wheel lacking tire data gets no tire force;
                // the kit's own tire steps in only when there is no function at all.
                if (mWheelsDynData.m_TireFunction != nullptr && state.tireData != nullptr && contact.springForce > 0)
                    mWheelsDynData.m_TireFunction(state.tireData, 1, longSlip, latSlip, contact.camber, state.rotationSpeed, radius, 1.0f / radius, restLoad,
                                                  normalised, load, gravity, gravity > 0 ? 1.0f / gravity : 0, tireTorque, longForce, latForce, alignMoment);
                else if (mWheelsDynData.m_TireFunction == nullptr && contact.springForce > 0)
                    DefaultTireForce(wheel.tire, 1, longSlip, latSlip, contact.camber, radius, restLoad, normalised, load, gravity, tireTorque, longForce, latForce);
                // An explicit tire force may not carry the contact past rest within a sub-step
                // (it would flip from side to side at low speed): each wheel's impulse is held to
                // its share of what stops the slip at that point.
                const PxVec3 arm = contact.tirePoint - frame.p;
                // The count is at least one here, since this wheel is touching.
                const PxReal share = 1.0f / static_cast<PxReal>(touching);
                const PxReal lateralMass = EffectiveMass(actor, inverseMass, arm, contact.lateral) * share;
                // An impulse at the contact changes both the body's speed and the rim's, so their
                // inverses add up. A body share of 200, radius 0.4 and inertia 1.6 give 1 / (0.005
                // + 0.1), about 9.5.
                const PxReal longitudinalMass = 1.0f / (1.0f / std::max(1e-6f, EffectiveMass(actor, inverseMass, arm, contact.longitudinal) * share) + radius * radius / wheel.wheel.mMOI);
                PxReal latImpulse = latForce * h, longImpulse = longForce * h;
                const PxReal latLimit = lateralMass * std::fabs(vLat), longLimit = longitudinalMass * std::fabs(rim - vLong);
                latImpulse = Clamp(latImpulse, -latLimit, latLimit);
                longImpulse = Clamp(longImpulse, -longLimit, longLimit);
                // Replaces the torque from the tire function with the reaction to the held
                // impulse, so the wheel's spin and the body answer to the same force.
                tireTorque = -longImpulse / h * radius;
                const PxVec3 tireImpulse = contact.longitudinal * longImpulse + contact.lateral * latImpulse;
                impulse = impulse + tireImpulse;
                contacts[i].groundImpulse = contacts[i].groundImpulse - tireImpulse;
                angularImpulse = angularImpulse + arm.cross(tireImpulse);
                PxWheelQueryResult& result = results[i];
                // Overwritten in each sub-step, so the slips of the last one remain.
                result.longitudinalSlip = longSlip;
                result.lateralSlip = latSlip;
            }
            // Wheel spin: drive and tire torques, then damping and the brake, which only ever stops the wheel.
            PxReal omega = state.rotationSpeed + h * (m_Controls[i].drive + tireTorque) / wheel.wheel.mMOI;
            // Dividing by a factor of at least one slows the wheel without reversing it, however
            // strong the damping or long the sub-step.
            omega *= 1.0f / (1.0f + h * wheel.wheel.mDampingRate / wheel.wheel.mMOI);
            const PxReal brakeDelta = h * m_Controls[i].brake / wheel.wheel.mMOI;
            // If the brake can change the spin by 3, a spin of 2 becomes 0, 5 becomes 2 and -5
            // becomes -2.
            omega = std::fabs(omega) <= brakeDelta ? 0 : omega - (omega > 0 ? brakeDelta : -brakeDelta);
            state.rotationSpeed = omega;
            // Wrapping keeps the angle within one turn, so it does not lose precision over a long
            // drive; it keeps its sign when rolling backwards.
            state.rotationAngle = std::fmod(state.rotationAngle + omega * h, 6.2831853f);
        }
        // Applied after the wheel loop so that the wheels of a sub-step work from the same
        // velocities and their order gives none an advantage.
        linear = linear + impulse * inverseMass;
        angular = angular + ApplyInverseInertia(actor, angularImpulse);
    }

    for (PxU32 i = 0; i < wheelCount; ++i)
    {
        const PxVehicleWheelsSimData::Wheel& wheel = sim.m_Wheels[i];
        PxWheelQueryResult& result = results[i];
        const PxVec3 axis = Normalized(-wheel.travelDirection);
        // Relative to the centre of mass frame. Travel points down, so a positive jounce lifts the
        // hub: travel (0, -1, 0) and jounce 0.1 raise it by 0.1. The rotations below apply from
        // right to left: spin, then camber, then steer and toe.
        const PxVec3 hub = wheel.centreOffset - wheel.travelDirection * result.suspJounce;
        result.localPose = PxTransform(hub, RotationAbout(axis, result.steerAngle + wheel.wheel.mToeAngle) * RotationAbout(PxVec3(0, 0, 1), contacts[i].camber) *
                                                RotationAbout(PxVec3(1, 0, 0), mWheelsDynData.m_Wheels[i].rotationAngle));
        // What the wheel pushed on a body under it, back on that body.
        if (contacts[i].touching && contacts[i].groundTakesForces && contacts[i].groundImpulse.magnitude() > 0)
            PxRigidBodyExt::addForceAtPos(*contacts[i].ground, contacts[i].groundImpulse, contacts[i].contactPoint, PxForceMode::eIMPULSE, true);
    }
    actor.setLinearVelocity(linear);
    actor.setAngularVelocity(angular);
}

void PxVehicleComputeSprungMasses(PxU32 count, const PxVec3* coordinates, const PxVec3& centre, PxReal totalMass, PxU32 gravityDirection, PxReal* masses)
{
    if (count == 0)
        return;
    if (count == 1)
    {
        masses[0] = totalMass;
        return;
    }
    // The two axes across gravity.
    const PxU32 a = gravityDirection == 0 ? 1 : 0;
    const PxU32 b = gravityDirection == 2 ? 1 : 2;
    // Distance of a wheel from the centre of mass along the given world axis index.
    auto along = [&](PxU32 i, PxU32 axis) { const PxVec3 d = coordinates[i] - centre; return axis == 0 ? d.x : (axis == 1 ? d.y : d.z); };
    // The least-norm masses with the total and both moments about the centre balanced.
    double m[3][3] = {}, rhs[3] = { totalMass, 0, 0 };
    for (PxU32 i = 0; i < count; ++i)
    {
        // Each mass is sought as lambda dotted with this row, which turns the total and the two
        // moments into a 3 by 3 system whatever the number of wheels.
        const double row[3] = { 1, along(i, a), along(i, b) };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] += row[r] * row[c];
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
        + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    double lambda[3] = { 0, 0, 0 };
    // Three wheels or more that are not in line give a solvable system, and Cramer's rule yields
    // each lambda by putting the right side in column k.
    if (count >= 3 && std::fabs(det) > 1e-9)
    {
        for (int k = 0; k < 3; ++k)
        {
            double t[3][3];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    t[r][c] = c == k ? rhs[r] : m[r][c];
            lambda[k] = (t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) - t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0])
                         + t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0])) / det;
        }
    }
    else
    {
        // The wheels lie on a line: balance along its longer axis only.
        const PxU32 axis = m[1][1] >= m[2][2] ? 1 : 2;
        // Two wheels at 1 and -2 along the axis with a total of 300 give d2 = 2 * 5 - 1 = 9,
        // lambdas of 166.7 and 33.3, and masses of 200 and 100, which balance. If even this is
        // degenerate, the total is split evenly.
        const double d2 = m[0][0] * m[axis][axis] - m[0][axis] * m[axis][0];
        if (std::fabs(d2) > 1e-9)
        {
            lambda[0] = totalMass * m[axis][axis] / d2;
            lambda[axis] = -totalMass * m[axis][0] / d2;
        }
        else
            lambda[0] = totalMass / static_cast<double>(count);
    }
    for (PxU32 i = 0; i < count; ++i)
        masses[i] = static_cast<PxReal>(lambda[0] + lambda[1] * along(i, a) + lambda[2] * along(i, b));
}

void PxVehicleSuspensionRaycasts(PxScene& scene, PxQueryFilterCallback* preFilter, PxU32 nbVehicles, PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* results)
{
    for (PxU32 v = 0; v < nbVehicles; ++v)
    {
        PxVehicleNoDrive* vehicle = vehicles[v];
        // The result entries of a skipped vehicle are left as they were.
        if (vehicle == nullptr || vehicle->m_Actor == nullptr || vehicle->m_Actor->getScene() != &scene)
            continue;
        const PxTransform frame = VehicleFrame(*vehicle->m_Actor);
        const PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
        const PxU32 wheelCount = std::min(sim.getNbWheels(), results[v].nbWheelQueryResults);
        for (PxU32 i = 0; i < wheelCount; ++i)
        {
            PxWheelQueryResult& result = results[v].wheelQueryResults[i];
            // Cleared before the cast because Update takes a null shape to mean the wheel is in
            // the air; an old hit would otherwise hold the wheel up.
            result.tireContactShape = nullptr;
            result.tireContactActor = nullptr;
            if (sim.getIsWheelDisabled(i))
                continue;
            const PxVehicleSuspensionData& suspension = sim.getSuspensionData(i);
            const PxVec3& travel = sim.getSuspTravelDirection(i);
            // The hub's position at full compression.
            const PxVec3 top = frame.transform(sim.getWheelCentreOffset(i) - travel * suspension.mMaxCompression);
            const PxVec3 direction = Normalized(frame.q.rotate(travel));
            // Reaches the bottom of the wheel at full droop: 0.3 + 0.1 + 0.4 = 0.8 for a radius of
            // 0.4 and the default travel.
            const PxReal length = suspension.mMaxCompression + suspension.mMaxDroop + sim.getWheelData(i).mRadius;
            result.suspLineStart = top;
            result.suspLineDir = direction;
            result.suspLineLength = length;
            PxRaycastBuffer hit;
            // The pre-filter flag is set only when there is a callback to run.
            const PxQueryFilterData filter(sim.getSceneQueryFilterData(i), PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | (preFilter != nullptr ? PxQueryFlag::ePREFILTER : 0));
            if (!scene.raycast(top, direction, length, hit, PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, filter, preFilter) || !hit.hasBlock)
                continue;
            result.tireContactShape = hit.block.shape;
            result.tireContactActor = hit.block.actor;
            result.tireContactPoint = hit.block.position;
            result.tireContactNormal = hit.block.normal;
            // Replaces the full ray length with the hit distance, from which Update derives the
            // jounce.
            result.suspLineLength = hit.block.distance;
        }
    }
}

void PxVehicleUpdates(PxReal dt, const PxVec3& gravity, PxU32 nbVehicles, PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* results)
{
    // Only the strength of gravity is used for loads; the direction of the suspension push comes
    // from each wheel's travel direction.
    const PxReal g = gravity.magnitude();
    for (PxU32 v = 0; v < nbVehicles; ++v)
    {
        if (vehicles[v] != nullptr && vehicles[v]->m_Actor != nullptr)
            vehicles[v]->Update(dt, g, results[v].wheelQueryResults, results[v].nbWheelQueryResults);
    }
}
}
