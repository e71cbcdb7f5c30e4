#pragma once

// Ages, colours, pushes and grows the legacy particles of the emitter beside it once a
// frame, and destroys the game object when its particles are gone if asked to.

#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticlesLegacy/LegacyParticle.h"
#include "Runtime/Serialize/SerializeUtility.h"

class ParticleAnimator : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(ParticleAnimator, Orlim::Component, 12)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum { kColorKeys = 5 };
    enum AutoDestructState { kAutoDestructOff = 0, kAutoDestructOn = 1, kAutoDestructArmed = 2 };

    ParticleAnimator(MemLabelId label, ObjectCreationMode mode);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();
    static void CleanupClass();
    void Reset() override;

    void UpdateAnimator(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime);
    bool WillAutoDestructIfNoParticles(const PrivateParticleInfo& info) const;
    void GetColorAnimation(ColorRGBAf* out) const;
    void SetColorAnimation(const ColorRGBAf* in);

    bool GetDoesAnimateColor() const { return m_DoesAnimateColor; }
    void SetDoesAnimateColor(bool value) { m_DoesAnimateColor = value; }
    const Vector3f& GetWorldRotationAxis() const { return m_WorldRotationAxis; }
    void SetWorldRotationAxis(const Vector3f& value) { m_WorldRotationAxis = value; }
    const Vector3f& GetLocalRotationAxis() const { return m_LocalRotationAxis; }
    void SetLocalRotationAxis(const Vector3f& value) { m_LocalRotationAxis = value; }
    float GetSizeGrow() const { return m_SizeGrow; }
    void SetSizeGrow(float value) { m_SizeGrow = value; }
    const Vector3f& GetRndForce() const { return m_RndForce; }
    void SetRndForce(const Vector3f& value) { m_RndForce = value; }
    const Vector3f& GetForce() const { return m_Force; }
    void SetForce(const Vector3f& value) { m_Force = value; }
    float GetDamping() const { return m_Damping; }
    void SetDamping(float value) { m_Damping = value; }
    bool GetStopSimulation() const { return m_StopSimulation; }
    void SetStopSimulation(bool value) { m_StopSimulation = value; }
    bool GetAutodestruct() const { return m_Autodestruct != kAutoDestructOff; }
    void SetAutodestruct(bool value) { m_Autodestruct = value ? (m_Autodestruct != kAutoDestructOff ? m_Autodestruct : kAutoDestructOn) : kAutoDestructOff; }
    int GetAutodestructState() const { return m_Autodestruct; }

    static void ResetRandSeed();

private:
    void UpdateParticles(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime) const;

    ColorRGBA32 m_ColorAnimation[kColorKeys];
    Vector3f m_WorldRotationAxis;
    Vector3f m_LocalRotationAxis;
    Vector3f m_RndForce;
    Vector3f m_Force;
    float m_SizeGrow;
    float m_Damping;
    int m_Autodestruct;
    bool m_DoesAnimateColor;
    bool m_StopSimulation;
};

template<class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Align();
    static const char* const kKeyNames[kColorKeys] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]", "colorAnimation[3]",
                                                      "colorAnimation[4]"};
    for (int i = 0; i < kColorKeys; ++i)
        transfer.Transfer(m_ColorAnimation[i], kKeyNames[i], kDontAnimate);
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis");
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis");
    transfer.Transfer(m_SizeGrow, "sizeGrow", kDontAnimate);
    transfer.Transfer(m_RndForce, "rndForce", kDontAnimate);
    transfer.Transfer(m_Force, "force", kDontAnimate);
    transfer.Transfer(m_Damping, "damping", kDontAnimate);
    // Written so that a stored NaN is a legal value too.
    m_Damping = m_Damping >= 0.0f ? std::min(m_Damping, 1.0f) : 0.0f;
    transfer.Transfer(m_StopSimulation, "stopSimulation", kHideInEditorMask);
    bool autodestruct = m_Autodestruct != kAutoDestructOff;
    transfer.Transfer(autodestruct, "autodestruct");
    if constexpr (TransferFunction::IsReading())
        SetAutodestruct(autodestruct);
}
