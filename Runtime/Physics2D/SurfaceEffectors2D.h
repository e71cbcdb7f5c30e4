/*
 * Declares two components that shape solid contacts through the callbacks they override from
 * Effector2D. Both report themselves as meant for non-trigger colliders only, and both leave the
 * pre-solve callback empty. The platform effector does its contact work when a contact begins and
 * opts out of contact updates. The surface effector handles the beginning too, but also opts in to
 * an update that receives the elapsed time.
 */
#pragma once

// The effectors of solid surfaces: the platform effector makes one-way platforms
// (bodies arriving from below pass through) and can strip friction and bounce from
// side contacts; the surface effector drives touching bodies along the surface
// towards a speed, like a conveyor.

#include "Runtime/Math/Random.h"
#include "Runtime/Physics2D/Effector2D.h"

class PlatformEffector2D : public Effector2D
{
    ORLIM_DECLARE_OBJECT_CLASS(PlatformEffector2D, Effector2D, 251)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    PlatformEffector2D(MemLabelId label, ObjectCreationMode mode);
    ~PlatformEffector2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;

    // The contact's state is worked out once, as it begins; with the pre-solve and update
    // callbacks empty, no other callback of this class revisits it.
    void BeginContactCallback(EffectorContact& record) override { CalculateContactState(record); }
    void PreSolveContactCallback(EffectorContact&) override {}
    void ContactUpdateCallback(float) override {}
    bool UseContactUpdate() const override { return false; }
    bool DesignedForTrigger() const override { return false; }
    bool DesignedForNonTrigger() const override { return true; }

    bool GetUseOneWay() const { return m_UseOneWay; }
    void SetUseOneWay(bool use);
    bool GetUseSideFriction() const { return m_UseSideFriction; }
    void SetUseSideFriction(bool use);
    bool GetUseSideBounce() const { return m_UseSideBounce; }
    void SetUseSideBounce(bool use);
    float GetSideAngleVariance() const { return m_SideAngleVariance; }
    void SetSideAngleVariance(float degrees);

    static void InitializeClass();

private:
    void CalculateContactState(EffectorContact& record);

    bool m_UseOneWay;
    bool m_UseSideFriction;
    bool m_UseSideBounce;
    float m_SideAngleVariance;
};

class SurfaceEffector2D : public Effector2D
{
    ORLIM_DECLARE_OBJECT_CLASS(SurfaceEffector2D, Effector2D, 252)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    SurfaceEffector2D(MemLabelId label, ObjectCreationMode mode);
    ~SurfaceEffector2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;

    void BeginContactCallback(EffectorContact& record) override;
    void PreSolveContactCallback(EffectorContact&) override {}
    void ContactUpdateCallback(float deltaTime) override;
    // Goes with ContactUpdateCallback, where this effector acts over time; the platform effector
    // returns false and leaves that callback empty.
    bool UseContactUpdate() const override { return true; }
    bool DesignedForTrigger() const override { return false; }
    bool DesignedForNonTrigger() const override { return true; }

    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    float GetSpeedVariation() const { return m_SpeedVariation; }
    void SetSpeedVariation(float variation);
    float GetForceScale() const { return m_ForceScale; }
    void SetForceScale(float scale);
    bool GetUseContactForce() const { return m_UseContactForce; }
    // Complete in the header, unlike the other setters of this class: it stores the flag and does
    // nothing more, so the call itself leaves existing contacts as they are.
    void SetUseContactForce(bool use) { m_UseContactForce = use; }
    bool GetUseFriction() const { return m_UseFriction; }
    void SetUseFriction(bool use);
    bool GetUseBounce() const { return m_UseBounce; }
    void SetUseBounce(bool use);

private:
    void UpdateFrictionBounceContacts();

    // Held by value, so each effector advances its own random sequence.
    Rand m_Random;
    float m_Speed;
    float m_SpeedVariation;
    float m_ForceScale;
    bool m_UseContactForce;
    bool m_UseFriction;
    bool m_UseBounce;
};
