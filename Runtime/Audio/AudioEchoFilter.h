#pragma once

// Repeats the sound after a delay, each repeat weaker by the decay ratio.

#include "Runtime/Audio/AudioFilter.h"

class AudioEchoFilter : public AudioFilter
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioEchoFilter, AudioFilter, 168)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AudioEchoFilter(MemLabelId label, ObjectCreationMode mode);
    ~AudioEchoFilter() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void AddToManager() override;

    unsigned int GetDelay() const { return m_Delay; }
    // Scripts give whole milliseconds as a float; the fraction is dropped. A negative
    // or NaN delay is none, one beyond the field's range the longest it holds.
    void SetDelay(float delay) { m_Delay = DelayFromScript(delay); Update(); }
    static unsigned int DelayFromScript(float delay)
    {
        if (!(delay >= 1.0f))
            return 0;
        return delay >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<unsigned int>(delay);
    }
    float GetDecayRatio() const { return m_DecayRatio; }
    void SetDecayRatio(float value) { m_DecayRatio = value; Update(); }
    float GetWetMix() const { return m_WetMix; }
    void SetWetMix(float value) { m_WetMix = value; Update(); }
    float GetDryMix() const { return m_DryMix; }
    void SetDryMix(float value) { m_DryMix = value; Update(); }

private:
    unsigned int m_Delay;
    float m_DecayRatio;
    float m_WetMix;
    float m_DryMix;
};
