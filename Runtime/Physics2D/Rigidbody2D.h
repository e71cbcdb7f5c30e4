#pragma once

// Puts a game object under 2D physics: owns one solver body while its game object is
// active, applies the stored body settings to it, decides the body's mass data and
// keeps body and transform in step both ways (the manager writes simulated poses
// back; this component teleports the body when anything else moves the transform).

#include <cstdint>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/LinkedList.h"

class b2Body;
class b2Joint;
class Collider2D;
struct RootMotionData;
class Rigidbody2D;

enum RigidbodyInterpolation2D : uint8_t
{
    kRigidbodyInterpolationNone = 0,
    kRigidbodyInterpolationInterpolate = 1,
    kRigidbodyInterpolationExtrapolate = 2,
};

enum RigidbodySleepMode2D : uint8_t
{
    kRigidbodySleepNeverSleep = 0,
    kRigidbodySleepStartAwake = 1,
    kRigidbodySleepStartAsleep = 2,
};

enum CollisionDetectionMode2D : uint8_t
{
    kCollisionDetectionDiscrete = 0,
    kCollisionDetectionContinuous = 1,
};

// The poses the manager blends between, and the state of scripted moves.
struct RigidbodyMovementState2D
{
    explicit RigidbodyMovementState2D(Rigidbody2D* rigidbody);

    // A scripted move or rotation ends after the step it was issued for.
    void SetLinearMoveState(const Vector2f& target);
    void SetAngularMoveState(float radians);
    void ResetLinearMoveState();
    void ResetAngularMoveState();

    void SetInterpolationState()
    {
        m_PreviousPosition = m_CurrentPosition;
        m_PreviousRotation = m_CurrentRotation;
        m_InterpolationValid = true;
    }

    ListNode<RigidbodyMovementState2D> m_InterpolationNode;
    Rigidbody2D* m_Rigidbody;
    Vector3f m_PreviousPosition;
    Quaternionf m_PreviousRotation;
    Vector3f m_WrittenPosition;
    Quaternionf m_WrittenRotation;
    Vector3f m_CurrentPosition;
    Quaternionf m_CurrentRotation;
    Vector2f m_SavedVelocity;
    float m_SavedAngularVelocity;
    bool m_IsWritingTransform;
    bool m_InterpolationValid;
    bool m_LinearMovePending;
    bool m_AngularMovePending;
    // A script set the velocity while a position move was pending: it replaces the move's
    // velocity when the move ends, instead of being lost.
    bool m_VelocitySetDuringMove;
};

class Rigidbody2D : public Orlim::Component
{
    friend struct RigidbodyMovementState2D;
    ORLIM_DECLARE_OBJECT_CLASS(Rigidbody2D, Orlim::Component, 50)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum RigidbodyConstraints
    {
        kFreezePositionX = 1,
        kFreezePositionY = 2,
        kFreezeRotation = 4,
    };

    Rigidbody2D(MemLabelId label, ObjectCreationMode mode);
    ~Rigidbody2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(Orlim::DeactivateOperation operation) override;

    // Stored settings
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetDrag() const { return m_LinearDrag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    RigidbodyInterpolation2D GetInterpolation() const { return static_cast<RigidbodyInterpolation2D>(m_Interpolate); }
    void SetInterpolation(RigidbodyInterpolation2D mode);
    CollisionDetectionMode2D GetCollisionDetectionMode() const { return static_cast<CollisionDetectionMode2D>(m_CollisionDetection); }
    void SetCollisionDetectionMode(CollisionDetectionMode2D mode);
    RigidbodySleepMode2D GetSleepMode() const { return static_cast<RigidbodySleepMode2D>(m_SleepingMode); }
    void SetSleepMode(RigidbodySleepMode2D mode);
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) != 0; }
    void SetFreezeRotation(bool freeze);

    // Live body
    void SetCenterOfMass(const Vector2f& center);
    Vector2f GetCenterOfMass() const;
    Vector2f GetWorldCenterOfMass() const;
    void SetInertia(float inertia);
    float GetInertia() const;
    void SetSimulated(bool simulated);
    bool GetSimulated() const;
    void SetSleeping(bool sleeping);
    bool IsSleeping() const;

    // Motion: angles in degrees, angular velocities in degrees per second.
    void MovePosition(const Vector2f& target);
    void MoveRotation(float degrees);
    void SetPosition(const Vector2f& position);
    void SetRotation(float degrees);
    Vector2f GetPosition() const;
    float GetRotation() const;
    Vector2f GetVelocity() const;
    void SetVelocity(const Vector2f& velocity);
    float GetAngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    // Mode 0 is a force, any other value an impulse; only dynamic bodies feel them.
    void AddForce(const Vector2f& force, int mode);
    void AddRelativeForce(const Vector2f& force, int mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, int mode);
    void AddTorque(float torque, int mode);
    Vector2f GetPoint(const Vector2f& world) const;
    Vector2f GetRelativePoint(const Vector2f& local) const;
    Vector2f GetVector(const Vector2f& world) const;
    Vector2f GetRelativeVector(const Vector2f& local) const;
    Vector2f GetPointVelocity(const Vector2f& world) const;
    Vector2f GetRelativePointVelocity(const Vector2f& local) const;
    // The animator's root motion of this frame, unless another receiver applied it.
    void ApplyRootMotionBuiltin(RootMotionData& data);

    b2Body* GetBody() const { return m_Body; }
    void Create();
    void Cleanup(Orlim::DeactivateOperation operation);
    // The solver's mass data from this component's rule; run after every fixture or type change.
    void ResetMassData();
    void UpdateConstraints(bool onlyDestroy);
    void TransformChanged(int mask);
    // Moves a body whose pose stopped being finite back to the origin, at rest.
    void CorrectBodyState();
    // Rebuilds every joint attached to the body, forgetting saved state outside play.
    void RecreateJoints();
    // Appends the distinct colliders owning the body's fixtures; returns their count.
    int GetAttachedColliders(dynamic_array<Collider2D*>& colliders) const;
    bool IsTouching(Collider2D* collider) const;
    bool IsTouchingLayers(int layerMask) const;
    void InformCollidersOfNewBody();
    // The body that a collider on the game object attaches to.
    static Rigidbody2D* FindRigidbody(const Orlim::GameObject* gameObject, const Rigidbody2D* ignore);

    // Whether the manager steps and writes this body: it exists and is active.
    bool IsSimulated() const;
    void ResetLinearMoveState() { m_MovementState.ResetLinearMoveState(); }
    void ResetAngularMoveState() { m_MovementState.ResetAngularMoveState(); }

    RigidbodyMovementState2D& GetMovementState() { return m_MovementState; }
    ListNode<Rigidbody2D>& GetDepthNode() { return m_DepthNode; }
    b2Joint* GetFreezeXJoint() const { return m_FreezeXJoint; }
    b2Joint* GetFreezeYJoint() const { return m_FreezeYJoint; }

    static void InitializeClass();

private:
    void ApplyBodySettingsAfterLoad();
    void SetBodyKinematic(bool kinematic);

    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    bool m_IsKinematic;
    int32_t m_Constraints;
    uint8_t m_Interpolate;
    uint8_t m_SleepingMode;
    uint8_t m_CollisionDetection;
    bool m_HasCustomCenterOfMass;
    bool m_HasCustomInertia;
    Vector2f m_CustomCenterOfMass;
    float m_CustomInertia;
    b2Body* m_Body;
    b2Joint* m_FreezeXJoint;
    b2Joint* m_FreezeYJoint;
    ListNode<Rigidbody2D> m_DepthNode;
    RigidbodyMovementState2D m_MovementState;
};
