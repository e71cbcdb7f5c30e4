#pragma once

// Joints: components that couple their game object's Rigidbody to a second, optional
// one (or to the world) through one kit joint. The base keeps what every joint kind
// shares (connected body, anchors, axis, break values, collision and preprocessing
// switches), turns anchors and axis into the two joint frames and follows activation;
// the fixed joint glues, the spring joint keeps a distance range with a spring. Main
// thread only.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctionsFwd.h"

namespace physx { struct PxTransform; }

class Rigidbody;
namespace physx { class PxJoint; }

// The script-visible records of joint settings; angles in degrees.
struct JointLimits
{
    float min = 0, max = 0, bounciness = 0, bounceMinVelocity = 0.2f, contactDistance = 0;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min", kDontAnimate);
        transfer.Transfer(max, "max", kDontAnimate);
        if constexpr (TransferFunction::IsSafeBinaryRead())
        {
            // Older files kept a bounce for each end instead: the larger one is used.
            bounciness = __builtin_nanf("");
            transfer.Transfer(bounciness, "bounciness", kDontAnimate);
            if (bounciness != bounciness)
            {
                float minBounce = 0, maxBounce = 0;
                transfer.Transfer(minBounce, "minBounce");
                transfer.Transfer(maxBounce, "maxBounce");
                bounciness = minBounce > maxBounce ? minBounce : maxBounce;
            }
        }
        else
        {
            transfer.Transfer(bounciness, "bounciness", kDontAnimate);
        }
        transfer.Transfer(bounceMinVelocity, "bounceMinVelocity", kDontAnimate);
        transfer.Transfer(contactDistance, "contactDistance", kDontAnimate);
    }
    static const char* GetTypeString() { return "JointLimits"; }
};
struct JointSpring
{
    float spring = 0, damper = 0, targetPosition = 0;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", kDontAnimate);
        transfer.Transfer(damper, "damper", kDontAnimate);
        transfer.Transfer(targetPosition, "targetPosition", kDontAnimate);
    }
    static const char* GetTypeString() { return "JointSpring"; }
};
struct JointMotor
{
    float targetVelocity = 0, force = 0;
    int freeSpin = 0;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetVelocity, "targetVelocity", kDontAnimate);
        transfer.Transfer(force, "force");
        transfer.Transfer(freeSpin, "freeSpin", kEditorDisplaysCheckBoxMask);
    }
    static const char* GetTypeString() { return "JointMotor"; }
};

struct SoftJointLimitSpring
{
    float spring = 0, damper = 0;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", kDontAnimate);
        transfer.Transfer(damper, "damper", kDontAnimate);
    }
    static const char* GetTypeString() { return "SoftJointLimitSpring"; }
};
struct SoftJointLimit
{
    float limit = 0, bounciness = 0, contactDistance = 0;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit", kDontAnimate);
        transfer.Transfer(bounciness, "bounciness", kDontAnimate);
        transfer.Transfer(contactDistance, "contactDistance", kDontAnimate);
    }
    static const char* GetTypeString() { return "SoftJointLimit"; }
};

struct JointDrive
{
    int mode = 0;
    float positionSpring = 0, positionDamper = 0, maximumForce = 3.4028235e38f;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(mode, "mode", kDontAnimate);
        transfer.Transfer(positionSpring, "positionSpring", kDontAnimate);
        transfer.Transfer(positionDamper, "positionDamper", kDontAnimate);
        transfer.Transfer(maximumForce, "maximumForce", kDontAnimate);
        // Version 1 drives of the spring mode had no force limit.
        if (transfer.IsVersionSmallerOrEqual(1) && mode == 1)
            maximumForce = 3.4028235e38f;
    }
    static const char* GetTypeString() { return "JointDrive"; }
};

namespace Orlim
{
class Joint : public Component
{
    ORLIM_DECLARE_OBJECT_CLASS(Joint, Component, 57)
public:
    enum { kChangeOrientations = 1, kChangePositions = 2, kChangeBoth = 3 };

    Joint(MemLabelId label, ObjectCreationMode mode);
    ~Joint() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    void MainThreadCleanup() override;

    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool value);
    virtual void SetEnableCollision(bool value);
    virtual void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    virtual void Create() = 0;
    // Applies a frame change to a live joint.
    virtual void ApplySetupAxesToDesc(int flags);

    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetConnectedBody(const PPtr<Rigidbody>& body);
    const PPtr<Rigidbody>& GetConnectedBody() const { return m_ConnectedBody; }
    void SetBreakForce(float force);
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakTorque(float torque);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetEnablePreprocessing(bool value);
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    void GetCurrentForces(Vector3f& force, Vector3f& torque) const;
    physx::PxJoint* GetPxJoint() const { return m_Joint; }

    void SetupAxes(int flags);
    Vector3f CalculateGlobalConnectedAnchor(bool autoConfigure);
    void FinalizeCreate(bool swapBodies);
    void Cleanup();

    // The largest finite float for infinity: the kit takes no infinite break values.
    static float ToNovodexInfinity(float value);

protected:
    template<class TransferFunction> void TransferFirstGroup(TransferFunction& transfer, bool withAxis);
    template<class TransferFunction> void TransferSecondGroup(TransferFunction& transfer);
    Rigidbody* GetOwnBody() const;
    Rigidbody* GetConnectedRigidbody() const;
    // Makes the solver joint with the factory between the own and the connected body,
    // when there is none yet; false when there is still none.
    template<class Factory> bool MakeSolverJointIfNeeded(Factory factory);

    bool m_AutoConfigureConnectedAnchor;
    physx::PxJoint* m_Joint;
    Vector3f m_Anchor;
    Vector3f m_ConnectedAnchor;
    Vector3f m_Axis;
    bool m_DidSetupAxes;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision;
    bool m_EnablePreprocessing;
    PPtr<Rigidbody> m_ConnectedBody;
};

// Turns its body about one axis: a kit revolute joint, or a D6 joint while the spring
// is used without the motor (only the D6 has a position drive about its twist).
class HingeJoint : public Joint
{
    ORLIM_DECLARE_OBJECT_CLASS(HingeJoint, Joint, 59)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    HingeJoint(MemLabelId label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Create() override;

    void SetMotor(const JointMotor& motor);
    const JointMotor& GetMotor() const { return m_Motor; }
    void SetLimits(const JointLimits& limits);
    const JointLimits& GetLimits() const { return m_Limits; }
    void SetSpring(const JointSpring& spring);
    const JointSpring& GetSpring() const { return m_Spring; }
    void SetUseMotor(bool use);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseLimits(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseSpring(bool use);
    bool GetUseSpring() const { return m_UseSpring; }
    bool IsD6() const;
    // Degrees per second and degrees; 0 without a solver joint.
    float GetVelocity() const;
    float GetAngle() const;

private:
    bool BuildUseSpringInternal() const { return !m_UseMotor && m_UseSpring; }
    void ReleaseAndCreateJoint();
    void WriteStateOnNewJoint(const physx::PxTransform& frame0, const physx::PxTransform& frame1);
    void WriteLimitSwitch();
    void WriteJointLimits();
    void WriteJointSpring();
    void WriteMotor();
    void Swap();
    void WakeupActors();

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    bool m_UseLimits;
    bool m_UseMotor;
    bool m_UseSpring;
    bool m_UseSpringInternal;
};

// The ragdoll joint: a kit D6 joint with locked linear motion, a twist range about the
// axis and a swing range about the swing axis and its perpendicular.
class CharacterJoint : public Joint
{
    ORLIM_DECLARE_OBJECT_CLASS(CharacterJoint, Joint, 144)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    CharacterJoint(MemLabelId label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;
    void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;

    virtual void SetSwingAxis(const Vector3f& axis);
    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    void SetLowTwistLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    void SetHighTwistLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    void SetSwing1Limit(const SoftJointLimit& limit);
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    void SetSwing2Limit(const SoftJointLimit& limit);
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    void SetEnableProjection(bool enable);
    bool GetEnableProjection() const { return m_EnableProjection; }
    void SetProjectionDistance(float distance);
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    void SetProjectionAngle(float angle);
    float GetProjectionAngle() const { return m_ProjectionAngle; }

    // No drive: a target or a drive given to the joint is dropped, and it reports none.
    Quaternionf GetTargetRotation() const { return Quaternionf(0, 0, 0, 1); }
    void SetTargetRotation(const Quaternionf&) {}
    Vector3f GetTargetAngularVelocity() const { return Vector3f(0, 0, 0); }
    void SetTargetAngularVelocity(const Vector3f&) {}
    JointDrive GetRotationDrive() const { return JointDrive(); }
    void SetRotationDrive(const JointDrive&) {}
    void UpdateTargetRotation() {}

private:
    void OrderTwistLimits();
    void WriteTwist(const SoftJointLimit& value);
    void WriteSwing(const SoftJointLimit& value, bool first);
    void WriteTwistSpring();
    void WriteSwingSpring();

    Vector3f m_SwingAxis;
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    bool m_EnableProjection;
    float m_ProjectionDistance;
    float m_ProjectionAngle;
};

// The general joint: a kit D6 joint whose six motions are each locked, limited or
// free, with limits, their springs, drives towards a target pose, projection, axes in
// world space and the two bodies' roles exchanged on request.
class ConfigurableJoint : public Joint
{
    ORLIM_DECLARE_OBJECT_CLASS(ConfigurableJoint, Joint, 153)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum { kLocked = 0, kLimited = 1, kFree = 2 };

    ConfigurableJoint(MemLabelId label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass() {}
    static void CleanupClass() {}
    void CheckConsistency() override;
    void Reset() override;
    void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;

    // Motions: 0 x, 1 y, 2 z, 3 angular x, 4 angular y, 5 angular z.
    void SetMotion(int axis, int motion);
    int GetMotion(int axis) const { return m_Motions[axis]; }
    void SetLinearLimit(const SoftJointLimit& limit) { m_LinearLimit = limit; SetupD6(); }
    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    void SetLowAngularXLimit(const SoftJointLimit& limit) { m_LowAngularXLimit = limit; SetupD6(); }
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    void SetHighAngularXLimit(const SoftJointLimit& limit) { m_HighAngularXLimit = limit; SetupD6(); }
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    void SetAngularYLimit(const SoftJointLimit& limit) { m_AngularYLimit = limit; SetupD6(); }
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    void SetAngularZLimit(const SoftJointLimit& limit) { m_AngularZLimit = limit; SetupD6(); }
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    void SetLinearLimitSpring(const SoftJointLimitSpring& spring) { m_LinearLimitSpring = spring; SetupD6(); }
    void SetAngularXLimitSpring(const SoftJointLimitSpring& spring) { m_AngularXLimitSpring = spring; SetupD6(); }
    void SetAngularYZLimitSpring(const SoftJointLimitSpring& spring) { m_AngularYZLimitSpring = spring; SetupD6(); }
    // Drives: 0 x, 1 y, 2 z, 3 angular x, 4 angular yz, 5 slerp.
    void SetDrive(int index, const JointDrive& drive);
    const JointDrive& GetDrive(int index) const;
    void SetRotationDriveMode(int mode) { m_RotationDriveMode = mode; SetupD6(); }
    void SetProjectionMode(int mode) { m_ProjectionMode = mode; SetupD6(); }
    void SetProjectionDistance(float distance) { m_ProjectionDistance = distance; SetupD6(); }
    void SetProjectionAngle(float angle) { m_ProjectionAngle = angle; SetupD6(); }
    void SetTargetPosition(const Vector3f& position);
    void SetTargetRotation(const Quaternionf& rotation);
    void SetTargetVelocity(const Vector3f& velocity);
    void SetTargetAngularVelocity(const Vector3f& velocity);
    // The stored settings as scripts read them back, and each axis's motion and each
    // drive under its own name.
    const SoftJointLimitSpring& GetLinearLimitSpring() const { return m_LinearLimitSpring; }
    const SoftJointLimitSpring& GetAngularXLimitSpring() const { return m_AngularXLimitSpring; }
    const SoftJointLimitSpring& GetAngularYZLimitSpring() const { return m_AngularYZLimitSpring; }
    int GetRotationDriveMode() const { return m_RotationDriveMode; }
    int GetProjectionMode() const { return m_ProjectionMode; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
#define ORLIM_CONFIGURABLE_JOINT_AXIS(Name, index)                                  \
    int Get##Name##Motion() const { return m_Motions[index]; }                      \
    void Set##Name##Motion(int motion) { SetMotion(index, motion); }
    ORLIM_CONFIGURABLE_JOINT_AXIS(X, 0)
    ORLIM_CONFIGURABLE_JOINT_AXIS(Y, 1)
    ORLIM_CONFIGURABLE_JOINT_AXIS(Z, 2)
    ORLIM_CONFIGURABLE_JOINT_AXIS(AngularX, 3)
    ORLIM_CONFIGURABLE_JOINT_AXIS(AngularY, 4)
    ORLIM_CONFIGURABLE_JOINT_AXIS(AngularZ, 5)
#undef ORLIM_CONFIGURABLE_JOINT_AXIS
#define ORLIM_CONFIGURABLE_JOINT_DRIVE(Name, index)                                 \
    const JointDrive& Get##Name##Drive() const { return GetDrive(index); }          \
    void Set##Name##Drive(const JointDrive& drive) { SetDrive(index, drive); }
    ORLIM_CONFIGURABLE_JOINT_DRIVE(X, 0)
    ORLIM_CONFIGURABLE_JOINT_DRIVE(Y, 1)
    ORLIM_CONFIGURABLE_JOINT_DRIVE(Z, 2)
    ORLIM_CONFIGURABLE_JOINT_DRIVE(AngularX, 3)
    ORLIM_CONFIGURABLE_JOINT_DRIVE(AngularYZ, 4)
    ORLIM_CONFIGURABLE_JOINT_DRIVE(Slerp, 5)
#undef ORLIM_CONFIGURABLE_JOINT_DRIVE
    virtual void SetSecondaryAxis(const Vector3f& axis);
    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }
    void SetConfiguredInWorldSpace(bool value) { m_ConfiguredInWorldSpace = value; Create(); }
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    void SetSwapBodies(bool value) { m_SwapBodies = value; Create(); }
    bool GetSwapBodies() const { return m_SwapBodies; }
    void SetupD6();
    // A change that moves the joint's frames makes the joint again; one that keeps them
    // only writes the drives, limits and motions.
    void ApplyRebuildConfigurationSpace() { Create(); }
    void ApplyKeepConfigurationSpace() { SetupD6(); }

private:
    void ClampLimits();
    // The base's attachment, then the exchange of the two frames when the bodies swap.
    void FinalizeCreateD6();

    int m_Motions[6];
    SoftJointLimitSpring m_LinearLimitSpring;
    SoftJointLimit m_LinearLimit;
    SoftJointLimitSpring m_AngularXLimitSpring;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimitSpring m_AngularYZLimitSpring;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    JointDrive m_XDrive, m_YDrive, m_ZDrive, m_AngularXDrive, m_AngularYZDrive, m_SlerpDrive;
    int m_ProjectionMode;
    float m_ProjectionDistance;
    float m_ProjectionAngle;
    int m_RotationDriveMode;
    bool m_ConfiguredInWorldSpace;
    bool m_SwapBodies;
    // The frames are exchanged once per solver joint, not at every re-run of Create.
    bool m_PosesSwapped;
    Vector3f m_TargetPosition;
    Quaternionf m_TargetRotation;
    Vector3f m_TargetVelocity;
    Vector3f m_TargetAngularVelocity;
    Vector3f m_SecondaryAxis;
};

class FixedJoint : public Joint
{
    ORLIM_DECLARE_OBJECT_CLASS(FixedJoint, Joint, 138)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    FixedJoint(MemLabelId label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void Create() override;
};

class SpringJoint : public Joint
{
    ORLIM_DECLARE_OBJECT_CLASS(SpringJoint, Joint, 145)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    SpringJoint(MemLabelId label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void Create() override;

    void SetSpring(float spring);
    float GetSpring() const { return m_Spring; }
    void SetDamper(float damper);
    float GetDamper() const { return m_Damper; }
    void SetMinDistance(float distance);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMaxDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }

private:
    void WriteDistancePair();
    float m_MinDistance;
    float m_MaxDistance;
    float m_Spring;
    float m_Damper;
};
}
