#pragma once

// Cuts the sound above its cutoff frequency. Its level curve, over the distance
// to the listener divided by the source's maximum distance, lets the source
// lower the cutoff with distance.

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Math/AnimationCurve.h"

class AudioLowPassFilter : public AudioFilter
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioLowPassFilter, AudioFilter, 169)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AudioLowPassFilter(MemLabelId label, ObjectCreationMode mode);
    ~AudioLowPassFilter() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void AddToManager() override;

    float GetCutoffFrequency() const { return m_CutoffFrequency; }
    void SetCutoffFrequency(float value) { m_CutoffFrequency = value; Update(); }
    float GetLowpassResonanceQ() const { return m_LowpassResonanceQ; }
    void SetLowpassResonanceQ(float value) { m_LowpassResonanceQ = value; Update(); }
    AnimationCurve& GetCustomLowpassLevelCurve() { return m_LowpassLevelCustomCurve; }
    void SetCustomLowpassLevelCurve(const AnimationCurve& curve);
    bool IsCurveInWorldUnits() const { return m_NeedToNormalizeCurve; }

    // The cutoff a curve value v in [0, 1] stands for.
    static float CutoffForLevel(float level) { return 22000.0f - 21990.0f * level; }

private:
    float m_CutoffFrequency;
    float m_LowpassResonanceQ;
    AnimationCurve m_LowpassLevelCustomCurve;
    // Data of version 2 and older kept the curve over world distance.
    bool m_NeedToNormalizeCurve;
};
