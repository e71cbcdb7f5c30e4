#pragma once

// The base of every 3D collider: owns at most one kit shape, hung on the nearest
// active body up the hierarchy or on a static actor of its own, and keeps its
// material, trigger state, filter words and contact offset in step with the
// component. Subclasses give the geometry and the pose. Main thread only; the
// filter shader reads the ignore list while the scene steps.

#include <cstdint>
#include <vector>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Ray;
class Rigidbody;
class Transform;
struct RaycastHit;
class PhysicMaterial;

class Collider : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(Collider, Orlim::Component, 56)
public:
    // Transform-change bit colliders pass themselves when their own centre, size or direction changed.
    enum { kForceUpdateMask = 0x80000000, kParentChangedMask = 0x20, kScaleChangedMask = 0x8 };
    // Report requests of word0, pair flags shifted left by 8.
    enum { kReportStayRequest = 0x21C00, kReportEnterExitRequest = 0x21400 };

    Collider(MemLabelId label, ObjectCreationMode mode);
    ~Collider() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SupportedMessagesDidChange(int supported) override;
    void Deactivate(Orlim::DeactivateOperation operation) override;

    static void InitializeClass();

    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    virtual Rigidbody* GetRigidbody() const;
    virtual AABB GetBounds();
    virtual void Create(const Rigidbody* ignoreRigidbody) = 0;
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    virtual void ReCreate();
    virtual void CreatePhysXObjIfNeeded();
    virtual void GetPositionAndRotation(const Transform& transform, Matrix4x4f& matrix) const;
    virtual void TransformChanged(int mask);
    virtual void FetchPoseFromTransform();

    Rigidbody* FindNewAttachedRigidbody(const Rigidbody* ignoreRigidbody) const;
    void FinalizeCreate(const physx::PxGeometry& geometry, const Rigidbody* ignoreRigidbody);
    // The shape on a static actor of the collider's own, placed and in the scene; false when none could be made.
    bool CreateOnOwnStaticActor(const physx::PxGeometry& geometry);
    void CreateShapeInternal(const physx::PxGeometry& geometry, physx::PxRigidActor& actor, int collisionDetectionMode, bool disableCollision);
    void RecreateCollider(const Rigidbody* ignoreRigidbody);
    void CreateWithoutIgnoreAttach();

    void SetMaterial(const PPtr<PhysicMaterial>& material);
    const PPtr<PhysicMaterial>& GetMaterial() const { return m_Material; }
    physx::PxMaterial* GetPxMaterial() const;
    void SetContactOffset(float offset);
    float GetContactOffset() const { return m_ContactOffset; }
    void SetDisableCollision(bool disable);
    void SetupLayer();

    void IgnoreCollision(Collider& other, bool ignore);
    bool ShouldIgnoreCollision(const Collider& other) const;
    void RigidbodyMassDistributionChanged();
    bool HasActorRigidbody() const;
    bool GetRelativePositionAndRotation(const Transform& bodyTransform, Matrix4x4f& matrix) const;
    void GetPositionAndRotationUtility(const Transform& transform, const Vector3f& center, Matrix4x4f& matrix) const;
    void FetchPoseFromTransformUtility(const Vector3f& center);
    void ClosestPointOnBounds(const Vector3f& position, Vector3f& outPoint, float& outSqrDistance);
    // The ray against this collider's shape alone, the direction taken as given; false
    // without a shape or a hit within the distance.
    bool Raycast(const Ray& ray, float distance, RaycastHit& hit) const;

    physx::PxShape* GetShape() const { return m_Shape; }
    bool IsActiveAndEnabled() const { return IsActive() && m_Enabled; }

    static Collider* WordsToPointer(uint32_t low, uint32_t high);
    void SelfPointerToWords(uint32_t& low, uint32_t& high) const;

protected:
    PPtr<PhysicMaterial> m_Material;
    physx::PxShape* m_Shape;
    bool m_IsTrigger;
    bool m_Enabled;
    std::vector<Collider*> m_IgnoredColliders;
    float m_ContactOffset;
};

// Sets the shape's local pose and wakes a dynamic, non-kinematic actor in a scene.
void SetShapeLocalPoseAndWakeUpActor(physx::PxShape& shape, physx::PxRigidActor& actor, const Matrix4x4f& matrix);
// The shape flags for the trigger state: trigger, or simulation except for meshes and
// height fields on a dynamic actor that is not kinematic.
physx::PxShapeFlags ApplyTriggerRule(physx::PxShapeFlags flags, bool trigger, physx::PxGeometryType::Enum geometry, const physx::PxRigidActor& actor);
physx::PxTransform ToPxTransform(const Vector3f& position, const Quaternionf& rotation);
physx::PxVec3 ToPx(const Vector3f& v);
Vector3f FromPx(const physx::PxVec3& v);
Quaternionf FromPx(const physx::PxQuat& q);
