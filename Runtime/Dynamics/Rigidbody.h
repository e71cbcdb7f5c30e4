#pragma once

// The component that makes a game object a simulated body. It owns one dynamic kit
// actor from its first awakening on; the colliders below it without a nearer body
// hang their shapes on it. Re-creating the actor (in or out of the scene) carries
// mass frame, inertia, velocities and solver settings over. Main thread only.

#include <cstdint>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/LinkedList.h"

struct InterpolationInfo;
struct RootMotionData;
struct RaycastHit;
namespace physx { class PxVehicleNoDrive; struct PxWheelQueryResult; }

class Rigidbody : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(Rigidbody, Orlim::Component, 54)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum Constraints
    {
        kFreezePositionX = 2, kFreezePositionY = 4, kFreezePositionZ = 8,
        kFreezeRotationX = 16, kFreezeRotationY = 32, kFreezeRotationZ = 64,
        kFreezePosition = 14, kFreezeRotation = 112, kFreezeAll = 126,
    };
    enum CollisionDetectionMode { kDiscrete = 0, kContinuous = 1, kContinuousDynamic = 2 };
    // The script's force modes; any other value counts as a force.
    enum ForceMode { kForceModeForce = 0, kForceModeImpulse = 1, kForceModeVelocityChange = 2, kForceModeAcceleration = 5 };
    enum { kKinematicTargetFlag = 1 };

    Rigidbody(MemLabelId label, ObjectCreationMode mode);
    ~Rigidbody() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SupportedMessagesDidChange(int supported) override;
    void Deactivate(Orlim::DeactivateOperation operation) override;

    static void InitializeClass();

    void Create(bool inScene);
    void CleanupInternal(bool recreateColliders);
    void UpdateMassDistribution();
    void ApplyConstraints();
    void TransformChanged(int mask);
    void FetchPoseFromTransform();
    void UpdateSortedBody();
    void UpdateInterpolationNode();

    float GetMass() const;
    void SetMass(float mass);
    float GetDrag() const;
    void SetDrag(float drag);
    float GetAngularDrag() const;
    void SetAngularDrag(float drag);
    bool GetUseGravity() const;
    void SetUseGravity(bool useGravity);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) == kFreezeRotation; }
    void SetFreezeRotation(bool freeze);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& center);
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensor(const Vector3f& tensor);
    Vector3f GetWorldCenterOfMass() const;
    int GetSolverIterationCount() const;
    void SetSolverIterationCount(int count);
    float GetSleepThreshold() const;
    void SetSleepThreshold(float threshold);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float value);
    float GetMaxDepenetrationVelocity() const;
    void SetMaxDepenetrationVelocity(float value);
    void SetDensity(float density);
    float GetSleepVelocity() const { return 0; }
    float GetSleepAngularVelocity() const { return 0; }
    void SetSleepVelocity(float) {}
    void SetSleepAngularVelocity(float) {}
    bool GetUseConeFriction() const { return false; }
    void SetUseConeFriction(bool) {}

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    Vector3f GetRelativePointVelocity(const Vector3f& offset) const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    // Both from one read of the actor's pose.
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    // Teleports: the interpolation starts over from the new pose.
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    // Moves: a kinematic body is swept there by the next step.
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    void Move(const Vector3f& position, const Quaternionf& rotation);
    void UpdateKinematicTarget(const physx::PxTransform& target);
    void UpdateKinematicTarget(const physx::PxQuat& rotation);
    void UpdateKinematicTarget(const physx::PxVec3& position);

    void AddForce(const Vector3f& force, int mode);
    void AddRelativeForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& worldPoint, int mode);
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode);
    void ClosestPointOnBounds(const Vector3f& position, Vector3f& outClosest, float& outSqrDistance) const;
    void ApplyRootMotionBuiltin(RootMotionData& data);

    bool IsSleeping() const;
    void WakeUp();
    void Sleep();
    // Scene sweeps of the body's shapes come with the scene queries; until then nothing is hit.
    bool SweepTest(const Vector3f& direction, float distance, RaycastHit& hit);
    const std::vector<RaycastHit>& SweepTestAll(const Vector3f& direction, float distance);

    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int interpolation);
    bool GetImplicitMassDistribution() const { return m_ImplicitMassDistribution; }
    uint32_t GetKinematicTargetFlags() const { return m_KinematicTargetFlags; }
    void ClearKinematicTargetFlag() { m_KinematicTargetFlags &= ~kKinematicTargetFlag; }
    bool IsInScene() const { return m_InScene; }
    physx::PxRigidDynamic* GetActor() const { return m_Actor; }
    InterpolationInfo* GetInterpolationInfo() const { return m_InterpolationInfo; }
    ListNode<Rigidbody>& GetSortedBodyNode() { return m_SortedBodyNode; }

    // The vehicle of the wheel colliders on this body, its wheel results and its number at the manager.
    physx::PxVehicleNoDrive* GetVehicle() const { return m_Vehicle; }
    void SetVehicle(physx::PxVehicleNoDrive* vehicle) { m_Vehicle = vehicle; }
    physx::PxWheelQueryResult* GetWheelQueryResults() const { return m_WheelQueryResults; }
    void SetWheelQueryResults(physx::PxWheelQueryResult* results) { m_WheelQueryResults = results; }
    int GetVehicleNumber() const { return m_VehicleNumber; }
    void SetVehicleNumber(int number) { m_VehicleNumber = number; }
    // Sprung masses and wheel offsets again after a change of mass or mass frame.
    void UpdateVehicleMasses();

private:
    // Wakes the actor when it is in a scene and the body is not kinematic.
    void WakeIfAllowed();
    // The mass clamped to what the kit accepts; a NaN mass is refused for the last good one.
    float ClampedMass() const;
    void ApplyGravitySetting();
    // Kinematic switch, mass, drag, gravity and detection pushed to the actor.
    void ReapplySettings();
    void BroadcastForceRecreateCollider();
    // The pose or the pending kinematic target, whichever the next step starts from.
    physx::PxTransform TargetOrPose() const;
    bool AcceptsRotation(const Quaternionf& rotation) const;
    void Reposition(const physx::PxVec3* position, const physx::PxQuat* rotation, bool teleport);
    bool IsKinematicActor() const;
    Vector3f WorldCenterOfMassOfActor() const;

    ListNode<Rigidbody> m_SortedBodyNode;
    physx::PxRigidDynamic* m_Actor;
    physx::PxVehicleNoDrive* m_Vehicle;
    physx::PxWheelQueryResult* m_WheelQueryResults;
    int32_t m_VehicleNumber;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_InScene;
    bool m_ImplicitMassDistribution;
    bool m_UseGravity;
    bool m_IsKinematic;
    int32_t m_Constraints;
    int32_t m_CollisionDetection;
    int32_t m_AppliedCollisionDetection;
    bool m_DetectCollisions;
    bool m_AppliedDetectCollisions;
    uint8_t m_Interpolate;
    uint32_t m_KinematicTargetFlags;
    InterpolationInfo* m_InterpolationInfo;
};
