/*
 * Feeds two stored values, a cutoff frequency and a resonance, to a high-pass kit unit as its
 * parameters 0 and 1. The constructor and Reset give the same defaults, CheckConsistency bounds
 * the values, and Update pushes them to the unit through the base class.
 */
#include "Runtime/Audio/AudioHighPassFilter.h"

#include "PlatformLayer/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AudioHighPassFilter, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioHighPassFilter)

AudioHighPassFilter::AudioHighPassFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode), m_CutoffFrequency(5000.0f), m_HighpassResonanceQ(1.0f)
{
    m_DSPType = FMOD_DSP_TYPE_HIGHPASS;
}

AudioHighPassFilter::~AudioHighPassFilter()
{
}

template<class TransferFunction>
void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}

void AudioHighPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The bounds are applied here and not in the setters: a stored cutoff of 5 becomes 10, and one
    // of 30000 becomes 22000.
    m_CutoffFrequency = ClampFilterValue(m_CutoffFrequency, 10.0f, 22000.0f);
    m_HighpassResonanceQ = ClampFilterValue(m_HighpassResonanceQ, 1.0f, 10.0f);
}

void AudioHighPassFilter::Reset()
{
    Super::Reset();
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}

void AudioHighPassFilter::Update()
{
    SetParameter(0, m_CutoffFrequency);
    SetParameter(1, m_HighpassResonanceQ);
}

void AudioHighPassFilter::AddToManager()
{
    AudioFilter::AddToManager();
}

void RegisterClass_AudioHighPassFilter()
{
    RegisterInitializeClassCallback(AudioHighPassFilter::GetClassIDStatic(), &AudioHighPassFilter::RegisterClass, nullptr, nullptr, nullptr);
}
