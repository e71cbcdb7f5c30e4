/*
 * Declares the chorus filter as a set of plain float settings over the common audio filter.
 * Getters read the members directly, while a setter stores its value and calls Update, so the
 * change goes out at once.
 */
#pragma once

// Mixes in three modulated, delayed copies of the sound.

#include "Runtime/Audio/AudioFilter.h"

class AudioChorusFilter : public AudioFilter
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioChorusFilter, AudioFilter, 166)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AudioChorusFilter(MemLabelId label, ObjectCreationMode mode);
    ~AudioChorusFilter() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void AddToManager() override;

    float GetDryMix() const { return m_DryMix; }
    // Like the other setters, this stores the value as given and resends all seven parameters; the
    // limits are applied in CheckConsistency.
    void SetDryMix(float value) { m_DryMix = value; Update(); }
    float GetWetMix1() const { return m_WetMix1; }
    void SetWetMix1(float value) { m_WetMix1 = value; Update(); }
    float GetWetMix2() const { return m_WetMix2; }
    void SetWetMix2(float value) { m_WetMix2 = value; Update(); }
    float GetWetMix3() const { return m_WetMix3; }
    void SetWetMix3(float value) { m_WetMix3 = value; Update(); }
    float GetDelay() const { return m_Delay; }
    void SetDelay(float value) { m_Delay = value; Update(); }
    float GetRate() const { return m_Rate; }
    void SetRate(float value) { m_Rate = value; Update(); }
    float GetDepth() const { return m_Depth; }
    void SetDepth(float value) { m_Depth = value; Update(); }

private:
    float m_DryMix;
    float m_WetMix1;
    float m_WetMix2;
    float m_WetMix3;
    // In milliseconds, as FMOD's chorus expects; m_Rate is in Hz.
    float m_Delay;
    float m_Rate;
    float m_Depth;
};
