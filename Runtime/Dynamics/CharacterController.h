#pragma once

// An upright capsule moved by scripts (or by root motion) through the kit's character
// controllers: it slides along walls, climbs steps up to its step offset, refuses
// slopes beyond its limit and tells its game object of every collider a move touched
// ("OnControllerColliderHit"). It never hangs on a Rigidbody: its shape belongs to the
// kit controller's kinematic actor. All controllers share one kit controller manager.
// Main thread only.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Math/Vector2.h"

namespace physx
{
class PxController;
class PxControllerManager;
}
struct RootMotionData;

// The scene-query filter of one controller's moves.
class ControllerContactFilter : public physx::PxQueryFilterCallback
{
public:
    explicit ControllerContactFilter(physx::PxShape* shape = nullptr) : m_Shape(shape) {}
    void setCharacterControllerShape(physx::PxShape* shape) { m_Shape = shape; }
    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape, const physx::PxRigidActor* actor,
                                          physx::PxHitFlags& queryFlags) override;
    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData& filterData, const physx::PxQueryHit& hit) override;
private:
    physx::PxShape* m_Shape;
};

class CharacterController : public Collider
{
    ORLIM_DECLARE_OBJECT_CLASS(CharacterController, Collider, 143)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum { kCollidedSides = 1, kCollidedAbove = 2, kCollidedBelow = 4 };

    CharacterController(MemLabelId label, ObjectCreationMode mode);
    ~CharacterController() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void SetIsTrigger(bool trigger) override;
    AABB GetBounds() override;
    void Create(const Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(int mask) override;

    int Move(const Vector3f& displacement);
    bool SimpleMove(const Vector3f& speed);
    bool IsGrounded() const { return (m_LastCollisionFlags & kCollidedBelow) != 0; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    int GetCollisionFlags() const { return m_LastCollisionFlags; }
    void ApplyRootMotionBuiltin(RootMotionData& motion);

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    void SetSlopeLimit(float limit);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetStepOffset(float offset);
    float GetStepOffset() const { return m_StepOffset; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    float GetSkinWidth() const { return m_SkinWidth; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }

    // (radius, distance between the cap centres) of the capsule under the world scale.
    Vector2f GetGlobalExtents() const;
    Vector3f GetWorldCenterPosition() const;
    // True when every setting can make a controller; logs each one that cannot.
    bool ArePropertiesValidExplainErrors();
    physx::PxController* GetController() const { return m_Controller; }

    static void CreateControllerManager();
    static void UpdateControllerManager();
    static void CleanupControllerManager();
    static physx::PxControllerManager* GetControllerManager();

private:
    physx::PxController* m_Controller;
    ControllerContactFilter m_ContactFilter;
    float m_MinMoveDistance;
    float m_SkinWidth;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_Height;
    float m_Radius;
    Vector3f m_Center;
    bool m_DetectCollisions;
    float m_VerticalSpeed;
    Vector3f m_Velocity;
    Vector3f m_LastSimpleVelocity;
    int m_LastCollisionFlags;
    double m_LastSimulationTime;
};
