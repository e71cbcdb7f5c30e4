/*
 * Declares two components that differ in how they find a force but share one scheme: serialized
 * settings, float setters that clamp, and a ContactUpdateCallback that reads the contact records
 * kept by Effector2D. CheckConsistency applies the same float limits to loaded data. The begin and
 * pre-solve hooks stay empty, since all the work is done in the per-step update.
 */
#pragma once

// The force effectors: the area effector pushes every body touching its colliders in
// one direction, the point effector along the line from a source point; both damp
// the motion of what they touch and act once per fixed step.

#include "Runtime/Math/Random.h"
#include "Runtime/Physics2D/Effector2D.h"

// Picks the point a force starts from or acts on. The numbers are stored in serialized data, so
// existing ones must keep their meaning, and CheckConsistency relies on the last being the
// highest.
enum EffectorSelection2D : uint8_t
{
    kEffectorSelectionRigidbody = 0,
    kEffectorSelectionCollider = 1,
};

// Falloff with the scaled distance d, held at 1 or more: the magnitude is used as it is, divided
// by d, or divided by d * d.
enum EffectorForceMode2D : uint8_t
{
    kEffectorForceConstant = 0,
    kEffectorForceInverseLinear = 1,
    kEffectorForceInverseSquared = 2,
};

class AreaEffector2D : public Effector2D
{
    ORLIM_DECLARE_OBJECT_CLASS(AreaEffector2D, Effector2D, 249)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AreaEffector2D(MemLabelId label, ObjectCreationMode mode);
    ~AreaEffector2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;

    void BeginContactCallback(EffectorContact&) override {}
    void PreSolveContactCallback(EffectorContact&) override {}
    void ContactUpdateCallback(float deltaTime) override;
    // Makes the base keep a record for each current contact, which ContactUpdateCallback needs.
    bool UseContactUpdate() const override { return true; }
    bool DesignedForTrigger() const override { return true; }
    bool DesignedForNonTrigger() const override { return false; }

    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    void SetUseGlobalAngle(bool use) { m_UseGlobalAngle = use; }
    float GetForceAngle() const { return m_ForceAngle; }
    void SetForceAngle(float degrees);
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    int GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(int target) { m_ForceTarget = static_cast<uint8_t>(target); }

    static void InitializeClass();

private:
    // Starts from seed 0 and is neither serialized nor touched by Reset.
    Rand m_Random;
    // Degrees from the world's x axis, or from the transform's own when m_UseGlobalAngle is off.
    float m_ForceAngle;
    float m_ForceMagnitude;
    // Multiplied by a random draw and added to the magnitude on each update; may be negative.
    float m_ForceVariation;
    float m_Drag;
    float m_AngularDrag;
    uint8_t m_ForceTarget;
    bool m_UseGlobalAngle;
};

class PointEffector2D : public Effector2D
{
    ORLIM_DECLARE_OBJECT_CLASS(PointEffector2D, Effector2D, 250)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    PointEffector2D(MemLabelId label, ObjectCreationMode mode);
    ~PointEffector2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;

    void BeginContactCallback(EffectorContact&) override {}
    void PreSolveContactCallback(EffectorContact&) override {}
    void ContactUpdateCallback(float deltaTime) override;
    bool UseContactUpdate() const override { return true; }
    bool DesignedForTrigger() const override { return true; }
    bool DesignedForNonTrigger() const override { return false; }

    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    float GetDistanceScale() const { return m_DistanceScale; }
    void SetDistanceScale(float scale);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    int GetForceSource() const { return m_ForceSource; }
    void SetForceSource(int source) { m_ForceSource = static_cast<uint8_t>(source); }
    int GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(int target) { m_ForceTarget = static_cast<uint8_t>(target); }
    int GetForceMode() const { return m_ForceMode; }
    void SetForceMode(int mode) { m_ForceMode = static_cast<uint8_t>(mode); }

private:
    Rand m_Random;
    // Negative pulls towards the source, positive pushes away.
    float m_ForceMagnitude;
    float m_ForceVariation;
    // Multiplies the distance before the falloff; has no effect in the constant mode.
    float m_DistanceScale;
    float m_Drag;
    float m_AngularDrag;
    // With the rigidbody choice the source is the body's origin, or the collider's transform for a
    // static body, whereas the target is the centre of mass.
    uint8_t m_ForceSource;
    uint8_t m_ForceTarget;
    uint8_t m_ForceMode;
};
