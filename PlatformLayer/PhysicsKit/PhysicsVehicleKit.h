#pragma once

// The kit's no-drive vehicle: up to twenty wheels hung on one dynamic actor, each a
// suspension ray cast, a spring-damper, a spinning wheel and a tire whose forces come
// from a callback the owner installs (or, without one, from the kit's own tire over the
// tire data's stiffnesses and friction graph). The wheels are driven only by the torques
// and steer angles set on them; the toe adds to the steer, and the camber follows the
// jounce from its value at rest towards those at full compression and full droop. The
// tires grip the ground as it moves under them, and a dynamic body under a wheel takes
// the wheel's forces back. The maximum steer and hand-brake torque bound the inputs of
// driven vehicles: a no-drive vehicle takes its steer and torques as they are set. A step casts every suspension ray first (through the
// scene's queries with the caller's pre-filter), then integrates wheel spin and tire
// forces in sub-steps and hands the summed velocity change to the actor before the
// scene steps. Main thread only, like the actors.

#include "PlatformLayer/PhysicsKit/PhysicsKit.h"

namespace physx
{
typedef float PxF32;

struct PxVehicleSuspensionData
{
    PxReal mSpringStrength = 0, mSpringDamperRate = 0, mMaxCompression = 0.3f, mMaxDroop = 0.1f, mSprungMass = 0;
    PxReal mCamberAtRest = 0, mCamberAtMaxCompression = 0, mCamberAtMaxDroop = 0;
};

struct PxVehicleWheelData
{
    PxReal mRadius = 0, mWidth = 0, mMass = 20, mMOI = 0, mDampingRate = 0.25f;
    PxReal mMaxBrakeTorque = 1500, mMaxHandBrakeTorque = 0, mMaxSteer = 0, mToeAngle = 0;
};

struct PxVehicleTireData
{
    PxReal mLatStiffX = 2, mLatStiffY = 17.95f, mLongitudinalStiffnessPerUnitGravity = 1000, mCamberStiffnessPerUnitGravity = 5.7295775f;
    PxReal mFrictionVsSlipGraph[3][2] = { { 0, 1 }, { 0.1f, 1 }, { 1, 1 } };
    PxU32 mType = 0;
};

// Tire load over rest load is filtered through this ramp before it reaches the tire function.
struct PxVehicleTireLoadFilterData
{
    PxReal mMinNormalisedLoad = 0, mMinFilteredNormalisedLoad = 0.2f, mMaxNormalisedLoad = 3, mMaxFilteredNormalisedLoad = 3;
};

// What the last step found of one wheel.
struct PxWheelQueryResult
{
    PxVec3 suspLineStart, suspLineDir;
    PxReal suspLineLength = 0;
    bool isInAir = true;
    PxRigidActor* tireContactActor = nullptr;
    PxShape* tireContactShape = nullptr;
    PxU32 tireSurfaceType = 0xffffffff;
    PxVec3 tireContactPoint, tireContactNormal;
    PxReal tireFriction = 0, suspJounce = 0, suspSpringForce = 0;
    PxVec3 tireLongitudinalDir, tireLateralDir;
    PxReal longitudinalSlip = 0, lateralSlip = 0, steerAngle = 0;
    PxTransform localPose;
};

// One vehicle's result range.
struct PxVehicleWheelQueryResult
{
    PxWheelQueryResult* wheelQueryResults = nullptr;
    PxU32 nbWheelQueryResults = 0;
};

// The tire function: of the slips, the load and the wheel, the longitudinal and
// lateral force magnitudes, the torque on the wheel and the aligning moment.
typedef void (*PxVehicleComputeTireForce)(const void* shaderData, PxF32 tireFriction, PxF32 longSlip, PxF32 latSlip, PxF32 camber,
                                          PxF32 wheelOmega, PxF32 wheelRadius, PxF32 recipWheelRadius, PxF32 restTireLoad,
                                          PxF32 normalisedTireLoad, PxF32 tireLoad, PxF32 gravity, PxF32 recipGravity,
                                          PxF32& wheelTorque, PxF32& tireLongForceMag, PxF32& tireLatForceMag, PxF32& tireAlignMoment);

class PxVehicleNoDrive;

// The settings of every wheel: geometry relative to the actor's centre of mass, suspension, wheel and tire.
class PxVehicleWheelsSimData
{
public:
    enum { eMAX_NB_WHEELS = 20 };
    static PxVehicleWheelsSimData* allocate(PxU32 nbWheels);
    void free();

    PxU32 getNbWheels() const { return m_NbWheels; }
    void copy(const PxVehicleWheelsSimData& source, PxU32 sourceWheel, PxU32 targetWheel);
    void setSuspensionData(PxU32 wheel, const PxVehicleSuspensionData& data);
    const PxVehicleSuspensionData& getSuspensionData(PxU32 wheel) const { return m_Wheels[wheel].suspension; }
    void setWheelData(PxU32 wheel, const PxVehicleWheelData& data);
    const PxVehicleWheelData& getWheelData(PxU32 wheel) const { return m_Wheels[wheel].wheel; }
    void setTireData(PxU32 wheel, const PxVehicleTireData& data) { m_Wheels[wheel].tire = data; }
    const PxVehicleTireData& getTireData(PxU32 wheel) const { return m_Wheels[wheel].tire; }
    void setSuspTravelDirection(PxU32 wheel, const PxVec3& direction) { m_Wheels[wheel].travelDirection = direction; }
    const PxVec3& getSuspTravelDirection(PxU32 wheel) const { return m_Wheels[wheel].travelDirection; }
    void setWheelCentreOffset(PxU32 wheel, const PxVec3& offset) { m_Wheels[wheel].centreOffset = offset; }
    const PxVec3& getWheelCentreOffset(PxU32 wheel) const { return m_Wheels[wheel].centreOffset; }
    void setSuspForceAppPointOffset(PxU32 wheel, const PxVec3& offset) { m_Wheels[wheel].suspensionForcePoint = offset; }
    const PxVec3& getSuspForceAppPointOffset(PxU32 wheel) const { return m_Wheels[wheel].suspensionForcePoint; }
    void setTireForceAppPointOffset(PxU32 wheel, const PxVec3& offset) { m_Wheels[wheel].tireForcePoint = offset; }
    const PxVec3& getTireForceAppPointOffset(PxU32 wheel) const { return m_Wheels[wheel].tireForcePoint; }
    void setSceneQueryFilterData(PxU32 wheel, const PxFilterData& data) { m_Wheels[wheel].queryFilterData = data; }
    const PxFilterData& getSceneQueryFilterData(PxU32 wheel) const { return m_Wheels[wheel].queryFilterData; }
    void setWheelShapeMapping(PxU32 wheel, PxI32 shape) { m_Wheels[wheel].shapeMapping = shape; }
    PxI32 getWheelShapeMapping(PxU32 wheel) const { return m_Wheels[wheel].shapeMapping; }
    void enableWheel(PxU32 wheel) { m_Wheels[wheel].disabled = false; }
    void disableWheel(PxU32 wheel) { m_Wheels[wheel].disabled = true; }
    bool getIsWheelDisabled(PxU32 wheel) const { return m_Wheels[wheel].disabled; }
    PxU32 getNbActiveWheels() const;
    // Below the forward speed threshold the step is cut into stepsBelow sub-steps, above it into stepsAbove.
    void setSubStepCount(PxReal thresholdLongitudinalSpeed, PxU32 stepsBelow, PxU32 stepsAbove);
    PxReal getSubStepThreshold() const { return m_SubStepThreshold; }
    PxU32 getSubStepsBelow() const { return m_SubStepsBelow; }
    PxU32 getSubStepsAbove() const { return m_SubStepsAbove; }
    void setMinLongSlipDenominator(PxReal value) { if (value > 0) m_MinLongSlipDenominator = value; }
    PxReal getMinLongSlipDenominator() const { return m_MinLongSlipDenominator; }
    void setTireLoadFilterData(const PxVehicleTireLoadFilterData& data) { m_TireLoadFilter = data; }
    const PxVehicleTireLoadFilterData& getTireLoadFilterData() const { return m_TireLoadFilter; }

private:
    PX_KIT_INTERNALS
    struct Wheel
    {
        PxVehicleSuspensionData suspension;
        PxVehicleWheelData wheel;
        PxVehicleTireData tire;
        PxVec3 travelDirection = PxVec3(0, -1, 0);
        PxVec3 centreOffset, suspensionForcePoint, tireForcePoint;
        PxFilterData queryFilterData;
        PxI32 shapeMapping = -1;
        bool disabled = true;
    };
    friend class PxVehicleNoDrive;
    explicit PxVehicleWheelsSimData(PxU32 nbWheels) : m_NbWheels(nbWheels) {}
    PxU32 m_NbWheels;
    Wheel m_Wheels[eMAX_NB_WHEELS];
    PxReal m_SubStepThreshold = 5, m_MinLongSlipDenominator = 4;
    PxU32 m_SubStepsBelow = 3, m_SubStepsAbove = 1;
    PxVehicleTireLoadFilterData m_TireLoadFilter;
};

// The state of every wheel: spin, angle, the owner's data and the tire function's data.
class PxVehicleWheelsDynData
{
public:
    void setToRestState();
    void setWheelRotationSpeed(PxU32 wheel, PxReal speed) { m_Wheels[wheel].rotationSpeed = speed; }
    PxReal getWheelRotationSpeed(PxU32 wheel) const { return m_Wheels[wheel].rotationSpeed; }
    void setWheelRotationAngle(PxU32 wheel, PxReal angle) { m_Wheels[wheel].rotationAngle = angle; }
    PxReal getWheelRotationAngle(PxU32 wheel) const { return m_Wheels[wheel].rotationAngle; }
    void setUserData(PxU32 wheel, void* data) { m_Wheels[wheel].userData = data; }
    void* getUserData(PxU32 wheel) const { return m_Wheels[wheel].userData; }
    void setTireForceShaderFunction(PxVehicleComputeTireForce function) { m_TireFunction = function; }
    PxVehicleComputeTireForce getTireForceShaderFunction() const { return m_TireFunction; }
    void setTireForceShaderData(PxU32 wheel, const void* data) { m_Wheels[wheel].tireData = data; }
    const void* getTireForceShaderData(PxU32 wheel) const { return m_Wheels[wheel].tireData; }

private:
    PX_KIT_INTERNALS
    friend class PxVehicleNoDrive;
    struct Wheel
    {
        PxReal rotationSpeed = 0, rotationAngle = 0, jounce = 0;
        bool hadContact = false;
        void* userData = nullptr;
        const void* tireData = nullptr;
    };
    PxVehicleComputeTireForce m_TireFunction = nullptr;
    Wheel m_Wheels[PxVehicleWheelsSimData::eMAX_NB_WHEELS];
};

class PxVehicleNoDrive
{
public:
    static PxVehicleNoDrive* allocate(PxU32 nbWheels);
    void free();
    // Takes a copy of the sim data; the actor must be dynamic.
    void setup(PxPhysics* physics, PxRigidDynamic* actor, const PxVehicleWheelsSimData& simData);
    void setToRestState();

    // Values that are not finite are refused with an error and change nothing.
    void setDriveTorque(PxU32 wheel, PxReal torque);
    PxReal getDriveTorque(PxU32 wheel) const { return m_Controls[wheel].drive; }
    void setBrakeTorque(PxU32 wheel, PxReal torque);
    PxReal getBrakeTorque(PxU32 wheel) const { return m_Controls[wheel].brake; }
    void setSteerAngle(PxU32 wheel, PxReal angle);
    PxReal getSteerAngle(PxU32 wheel) const { return m_Controls[wheel].steer; }

    PxRigidDynamic* getRigidDynamicActor() const { return m_Actor; }
    PxU32 getNbWheels() const { return mWheelsSimData.getNbWheels(); }

    PxVehicleWheelsSimData mWheelsSimData { 0 };
    PxVehicleWheelsDynData mWheelsDynData;

private:
    PX_KIT_INTERNALS
    friend void PxVehicleSuspensionRaycasts(PxScene&, PxQueryFilterCallback*, PxU32, PxVehicleNoDrive**, PxVehicleWheelQueryResult*);
    friend void PxVehicleUpdates(PxReal, const PxVec3&, PxU32, PxVehicleNoDrive**, PxVehicleWheelQueryResult*);
    PxVehicleNoDrive() {}
    void Update(PxReal dt, PxReal gravity, PxWheelQueryResult* results, PxU32 resultCount);
    struct Controls { PxReal drive = 0, brake = 0, steer = 0; };
    PxRigidDynamic* m_Actor = nullptr;
    Controls m_Controls[PxVehicleWheelsSimData::eMAX_NB_WHEELS];
};

// The masses each wheel carries so that they sum to the total and balance about the
// centre of mass, in the plane across the gravity axis (0 = x, 1 = y, 2 = z).
void PxVehicleComputeSprungMasses(PxU32 nbSprungMasses, const PxVec3* sprungMassCoordinates, const PxVec3& centreOfMass,
                                  PxReal totalMass, PxU32 gravityDirection, PxReal* sprungMasses);
// The suspension rays of every enabled wheel, blocked by the first shape the pre-filter lets through.
void PxVehicleSuspensionRaycasts(PxScene& scene, PxQueryFilterCallback* preFilter, PxU32 nbVehicles, PxVehicleNoDrive** vehicles,
                                 PxVehicleWheelQueryResult* results);
// Suspension, wheels and tires of every vehicle over dt, from the last ray casts.
void PxVehicleUpdates(PxReal dt, const PxVec3& gravity, PxU32 nbVehicles, PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* results);
}
