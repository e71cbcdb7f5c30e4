/*
 * Declares a filter whose setters store the value and call Update at once, so a change reaches an
 * existing unit without waiting for a frame.
 */
#pragma once

// Cuts the sound below its cutoff frequency.

#include "Runtime/Audio/AudioFilter.h"

class AudioHighPassFilter : public AudioFilter
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioHighPassFilter, AudioFilter, 165)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AudioHighPassFilter(MemLabelId label, ObjectCreationMode mode);
    ~AudioHighPassFilter() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void AddToManager() override;

    float GetCutoffFrequency() const { return m_CutoffFrequency; }
    // Update writes both parameters, not just the changed one. The value is stored as given.
    void SetCutoffFrequency(float value) { m_CutoffFrequency = value; Update(); }
    float GetHighpassResonanceQ() const { return m_HighpassResonanceQ; }
    void SetHighpassResonanceQ(float value) { m_HighpassResonanceQ = value; Update(); }

private:
    float m_CutoffFrequency;
    float m_HighpassResonanceQ;
};
