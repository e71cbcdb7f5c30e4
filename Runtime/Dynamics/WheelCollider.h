#pragma once

// One wheel of a vehicle. The collider has no shape of its own: it is a slot of the
// kit vehicle that belongs to the Rigidbody it hangs on (the body's own or the
// nearest one up the hierarchy), simulated by a suspension ray and our own tire
// function over the two friction curves. Every setting is written into the live
// vehicle at once; torques and steering exist only on a live wheel. Main thread only.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joint.h"

namespace physx
{
class PxVehicleNoDrive;
struct PxWheelQueryResult;
}

struct WheelFrictionCurve
{
    enum Kind { kForward = 0, kSideways = 1 };
    float extremumSlip = 0, extremumValue = 0, asymptoteSlip = 0, asymptoteValue = 0, stiffness = 0;
    void SetToDefault(int kind);
    bool operator==(const WheelFrictionCurve& o) const
    {
        return extremumSlip == o.extremumSlip && extremumValue == o.extremumValue && asymptoteSlip == o.asymptoteSlip && asymptoteValue == o.asymptoteValue
            && stiffness == o.stiffness;
    }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(extremumSlip, "m_ExtremumSlip", kDontAnimate);
        transfer.Transfer(extremumValue, "m_ExtremumValue", kDontAnimate);
        transfer.Transfer(asymptoteSlip, "m_AsymptoteSlip", kDontAnimate);
        transfer.Transfer(asymptoteValue, "m_AsymptoteValue", kDontAnimate);
        transfer.Transfer(stiffness, "m_Stiffness", kDontAnimate);
    }
    static const char* GetTypeString() { return "WheelFrictionCurve"; }
};

struct WheelHit
{
    Vector3f point = Vector3f::zero, normal = Vector3f::zero, forwardDir = Vector3f::zero, sidewaysDir = Vector3f::zero;
    float force = 0, forwardSlip = 0, sidewaysSlip = 0;
    Collider* collider = nullptr;
};

class WheelCollider : public Collider
{
    ORLIM_DECLARE_OBJECT_CLASS(WheelCollider, Collider, 146)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum { kMaxWheels = 20 };
    WheelCollider(MemLabelId label, ObjectCreationMode mode);
    ~WheelCollider() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void Deactivate(Orlim::DeactivateOperation operation) override;
    static void InitializeClass();

    bool SupportsMaterial() const override { return false; }
    bool SupportsTrigger() const override { return false; }
    Rigidbody* GetRigidbody() const override { return m_Rigidbody; }
    void Create(const Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override {}
    void Cleanup() override;
    void CreatePhysXObjIfNeeded() override;
    void TransformChanged(int mask) override;
    void SetupWheelLayer();

    // Settings.
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionSpring(const JointSpring& spring);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionDistance(float distance);
    float GetForceAppPointDistance() const { return m_ForceAppPointDistance; }
    void SetForceAppPointDistance(float distance);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetWheelDampingRate() const { return m_WheelDampingRate; }
    void SetWheelDampingRate(float rate);
    const WheelFrictionCurve& GetForwardFriction() const { return m_ForwardFriction; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_SidewaysFriction; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);

    // Driving and read-outs; all 0 or nothing on a wheel that is not live.
    float GetMotorTorque() const;
    void SetMotorTorque(float torque);
    float GetBrakeTorque() const;
    void SetBrakeTorque(float torque);
    float GetSteerAngle() const;
    void SetSteerAngle(float degrees);
    bool IsGrounded() const;
    float GetSprungMass() const;
    float GetRpm() const;
    bool GetGroundHit(WheelHit& hit) const;
    void GetWorldPose(Vector3f& position, Quaternionf& rotation) const;
    void GetLocalPose(Vector3f& position, Quaternionf& rotation) const;
    void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold);

    float GetGlobalRadius() const;
    float GetGlobalSuspensionDistance() const;
    float GetGlobalForceAppPointDistance() const;
    int GetWheelIndex() const { return m_WheelIndex; }
    bool IsLive() const;

    // The vehicle assembly.
    void AddWheelToRecreatedVehicle(Rigidbody& body);
    void AddWheelToExistingVehicle(Rigidbody& body, physx::PxVehicleNoDrive& vehicle, int slot);
    void UpdateVehicleSpringCMOffsetsAndMasses(Rigidbody& body, physx::PxVehicleNoDrive& vehicle, float mass);
    void ComputeWheelCentreOfMassOffset(const Rigidbody& body, const Vector3f& travelDirection, float targetPosition, float suspensionDistance,
                                        float forcePointDistance, float radius, Vector3f& centreOffset, Vector3f& forcePointOffset) const;
    // The tire function installed on every vehicle; its data is a wheel's two friction curves.
    static void VehicleComputeTireForce(const void* shaderData, float tireFriction, float longSlip, float latSlip, float camber, float wheelOmega,
                                        float wheelRadius, float recipWheelRadius, float restTireLoad, float normalisedTireLoad, float tireLoad,
                                        float gravity, float recipGravity, float& wheelTorque, float& tireLongForceMag, float& tireLatForceMag,
                                        float& tireAlignMoment);
    static float EvaluateFrictionCurve(const WheelFrictionCurve& curve, float slip);

private:
    Rigidbody* FindWheelRigidbody(const Rigidbody* ignoreRigidbody) const;
    void FinalizeWheelCreate(const Rigidbody* ignoreRigidbody);
    physx::PxVehicleNoDrive* LiveVehicle() const;
    const physx::PxWheelQueryResult* QueryResult() const;
    void WakeBody() const;
    // Centre offset and force points of this wheel written into its slot.
    void WriteWheelGeometry(physx::PxVehicleNoDrive& vehicle) const;
    void WriteForcePoints(physx::PxVehicleNoDrive& vehicle) const;
    void WriteTravelLimits(physx::PxVehicleNoDrive& vehicle) const;
    void WriteWheelRadiusAndMass(physx::PxVehicleNoDrive& vehicle) const;

    Vector3f m_Center;
    float m_Radius;
    JointSpring m_SuspensionSpring;
    float m_SuspensionDistance;
    float m_ForceAppPointDistance;
    float m_Mass;
    float m_WheelDampingRate;
    // Kept next to each other: the tire function gets the address of the pair.
    WheelFrictionCurve m_ForwardFriction;
    WheelFrictionCurve m_SidewaysFriction;
    Rigidbody* m_Rigidbody;
    int m_WheelIndex;
};
