/*
 * Feeds one stored level to a kit distortion unit. Loading, Reset and the header's setter change
 * the field; Update sends it to the unit, which the base class creates from m_DSPType and owns.
 */
#include "Runtime/Audio/AudioDistortionFilter.h"

#include "PlatformLayer/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AudioDistortionFilter, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioDistortionFilter)

AudioDistortionFilter::AudioDistortionFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode), m_DistortionLevel(0.5f)
{
    // GetDSP in the base class makes no unit while the type is still kNoDSPType, so the
    // constructor has to set it.
    m_DSPType = FMOD_DSP_TYPE_DISTORTION;
}

AudioDistortionFilter::~AudioDistortionFilter()
{
}

template<class TransferFunction>
void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}

void AudioDistortionFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DistortionLevel = ClampFilterValue(m_DistortionLevel, 0.0f, 1.0f);
}

void AudioDistortionFilter::Reset()
{
    Super::Reset();
    m_DistortionLevel = 0.5f;
}

void AudioDistortionFilter::Update()
{
    // Without a unit this does nothing; GetDSP calls Update again once it has made one.
    SetParameter(0, m_DistortionLevel);
}

void AudioDistortionFilter::AddToManager()
{
    AudioFilter::AddToManager();
}

void RegisterClass_AudioDistortionFilter()
{
    RegisterInitializeClassCallback(AudioDistortionFilter::GetClassIDStatic(), &AudioDistortionFilter::RegisterClass, nullptr, nullptr, nullptr);
}
