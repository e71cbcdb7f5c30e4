/*
 * Declares a filter component whose single setting, the distortion level, is stored in the
 * component and copied to the kit unit by Update.
 */
#pragma once

// Clips the sound softly, harder with a higher level.

#include "Runtime/Audio/AudioFilter.h"

class AudioDistortionFilter : public AudioFilter
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioDistortionFilter, AudioFilter, 170)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AudioDistortionFilter(MemLabelId label, ObjectCreationMode mode);
    ~AudioDistortionFilter() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void AddToManager() override;

    float GetDistortionLevel() const { return m_DistortionLevel; }
    // The field keeps the level when no unit exists yet, so a unit made later starts from it.
    void SetDistortionLevel(float value) { m_DistortionLevel = value; Update(); }

private:
    float m_DistortionLevel;
};
