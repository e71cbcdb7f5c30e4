/*
 * Keeps an echo's delay, decay ratio and two mix levels in the component and copies them to a kit
 * echo unit. The fields are the lasting record: Update may run with no unit, and GetDSP in the
 * base class runs it again after creating one.
 */
#include "Runtime/Audio/AudioEchoFilter.h"

#include "PlatformLayer/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AudioEchoFilter, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioEchoFilter)

AudioEchoFilter::AudioEchoFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode), m_Delay(500), m_DecayRatio(0.5f), m_WetMix(1.0f), m_DryMix(1.0f)
{
    m_DSPType = FMOD_DSP_TYPE_ECHO;
}

AudioEchoFilter::~AudioEchoFilter()
{
}

template<class TransferFunction>
void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}

void AudioEchoFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // Compared as signed: a stored value past 2^31 reads as negative and becomes the minimum.
    const int delay = static_cast<int>(m_Delay);
    // Limits the delay to 10 to 5000: a stored 3 becomes 10, 7000 becomes 5000 and 500 stays.
    m_Delay = static_cast<unsigned int>(delay < 10 ? 10 : delay > 5000 ? 5000 : delay);
    m_DecayRatio = ClampFilterValue(m_DecayRatio, 0.0f, 1.0f);
    m_WetMix = ClampFilterValue(m_WetMix, 0.0f, 1.0f);
    m_DryMix = ClampFilterValue(m_DryMix, 0.0f, 1.0f);
}

void AudioEchoFilter::Reset()
{
    Super::Reset();
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_WetMix = 1.0f;
    m_DryMix = 1.0f;
}

void AudioEchoFilter::Update()
{
    SetParameter(0, static_cast<float>(m_Delay));
    SetParameter(1, m_DecayRatio);
    // The kit's echo numbers dry before wet, unlike the fields here, and its parameter 2, the
    // maximum channel count, is left at the unit's own value. Swapping 3 and 4 would exchange the
    // two mixes.
    SetParameter(3, m_DryMix);
    SetParameter(4, m_WetMix);
}

void AudioEchoFilter::AddToManager()
{
    AudioFilter::AddToManager();
}

void RegisterClass_AudioEchoFilter()
{
    RegisterInitializeClassCallback(AudioEchoFilter::GetClassIDStatic(), &AudioEchoFilter::RegisterClass, nullptr, nullptr, nullptr);
}
