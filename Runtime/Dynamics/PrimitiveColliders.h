/*
 * Declares three collider classes built on one pattern. The fields keep unscaled dimensions in the
 * transform's local space, const methods work out the world values from them on demand, and the
 * overridden Collider hooks carry changes into a live shape. A field has to be changed through its
 * setter to reach the shape, and the simple getters return the stored number, not the scaled and
 * clamped one the kit was given.
 */
#pragma once

// The primitive colliders: box, capsule and sphere. Each builds its kit geometry from
// its own dimensions and the transform's lossy world scale, and places its shape at
// its centre (the capsule also turns the kit's X axis onto its direction).

#include "Runtime/Dynamics/Collider.h"

// Has no GetBounds of its own, unlike the other two, and so uses the one in Collider.
class BoxCollider : public Collider
{
    ORLIM_DECLARE_OBJECT_CLASS(BoxCollider, Collider, 65)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    BoxCollider(MemLabelId label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;

    void Create(const Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void GetPositionAndRotation(const Transform& transform, Matrix4x4f& matrix) const override;
    void TransformChanged(int mask) override;
    void FetchPoseFromTransform() override;

    void SetSize(const Vector3f& size);
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // World half sizes; extraScale is multiplied onto the world scale, so the default of one
    // changes nothing.
    Vector3f GetGlobalExtents(const Vector3f& extraScale = Vector3f::one) const;
    Vector3f GetGlobalCenter() const;

private:
    // Full edge lengths before scaling, not half sizes.
    Vector3f m_Size;
    Vector3f m_Center;
};

class CapsuleCollider : public Collider
{
    ORLIM_DECLARE_OBJECT_CLASS(CapsuleCollider, Collider, 136)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    CapsuleCollider(MemLabelId label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;

    void Create(const Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void GetPositionAndRotation(const Transform& transform, Matrix4x4f& matrix) const override;
    void TransformChanged(int mask) override;
    void FetchPoseFromTransform() override;
    // Worked out from the fields and the transform while a shape exists, otherwise left to
    // Collider.
    AABB GetBounds() override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    void SetDirection(int direction);
    int GetDirection() const { return m_Direction; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // (radius, cylinder length between the cap centres).
    void GetGlobalExtents(const Vector3f& extraScale, float& radius, float& length) const;
    Quaternionf GetLocalRotation() const;
    Matrix4x4f CalculateTransform() const;
    Vector3f GetGlobalCenter() const;

private:
    // Reads the world scale, so the collider must be on a game object with a Transform.
    physx::PxCapsuleGeometry MakeGeometry() const;
    // Directions outside 0..2 are kept as stored but measured along X, the axis their
    // (identity) rotation gives the shape.
    int GetSafeDirection() const { return m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 0; }

    float m_Radius;
    // Total height with both caps, before scaling: 2 with a radius of 0.5 leaves 1 between the cap
    // centres.
    float m_Height;
    // 0, 1 or 2 for X, Y or Z. Neither loading nor SetDirection limits the value, so measuring
    // code goes through GetSafeDirection.
    int m_Direction;
    Vector3f m_Center;
};

class SphereCollider : public Collider
{
    ORLIM_DECLARE_OBJECT_CLASS(SphereCollider, Collider, 135)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    SphereCollider(MemLabelId label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;

    void Create(const Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void GetPositionAndRotation(const Transform& transform, Matrix4x4f& matrix) const override;
    void TransformChanged(int mask) override;
    void FetchPoseFromTransform() override;
    AABB GetBounds() override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // The largest axis scale counts, so the result is still one radius under uneven scaling.
    float GetScaledRadius(const Vector3f& extraScale = Vector3f::one) const;
    Vector3f GetGlobalCenter() const;

private:
    // Before scaling; GetScaledRadius gives the radius in the world.
    float m_Radius;
    Vector3f m_Center;
};
