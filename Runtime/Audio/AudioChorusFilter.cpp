/*
 * Keeps seven chorus settings in step with an FMOD chorus unit. Values arrive from stored data
 * through Transfer, from Reset or from the setters in the header. CheckConsistency brings them
 * into range, and Update hands them to the unit by index. The constructor and Reset must agree on
 * the defaults.
 */
#include "Runtime/Audio/AudioChorusFilter.h"

#include "PlatformLayer/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AudioChorusFilter, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioChorusFilter)

AudioChorusFilter::AudioChorusFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode), m_DryMix(0.5f), m_WetMix1(0.5f), m_WetMix2(0.5f), m_WetMix3(0.5f), m_Delay(40.0f), m_Rate(0.8f), m_Depth(0.03f)
{
    // Selects the FMOD unit whose parameter numbering Update relies on; another type would give
    // the same indices other meanings.
    m_DSPType = FMOD_DSP_TYPE_CHORUS;
}

AudioChorusFilter::~AudioChorusFilter()
{
}

template<class TransferFunction>
void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DryMix, "m_DryMix");
    transfer.Transfer(m_WetMix1, "m_WetMix1");
    transfer.Transfer(m_WetMix2, "m_WetMix2");
    transfer.Transfer(m_WetMix3, "m_WetMix3");
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_Rate, "m_Rate");
    transfer.Transfer(m_Depth, "m_Depth");
}

void AudioChorusFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DryMix = ClampFilterValue(m_DryMix, 0.0f, 1.0f);
    m_WetMix1 = ClampFilterValue(m_WetMix1, 0.0f, 1.0f);
    m_WetMix2 = ClampFilterValue(m_WetMix2, 0.0f, 1.0f);
    m_WetMix3 = ClampFilterValue(m_WetMix3, 0.0f, 1.0f);
    // The lower limit is 0.1 rather than 0, so a stored delay of 0 becomes 0.1 and one of 250
    // becomes 100.
    m_Delay = ClampFilterValue(m_Delay, 0.1f, 100.0f);
    m_Rate = ClampFilterValue(m_Rate, 0.0f, 20.0f);
    m_Depth = ClampFilterValue(m_Depth, 0.0f, 1.0f);
}

void AudioChorusFilter::Reset()
{
    Super::Reset();
    m_DryMix = 0.5f;
    m_WetMix1 = 0.5f;
    m_WetMix2 = 0.5f;
    m_WetMix3 = 0.5f;
    m_Delay = 40.0f;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}

void AudioChorusFilter::Update()
{
    // The indices follow the order of FMOD's chorus parameters, from dry mix at 0 to depth at 6,
    // so these pairs must not be renumbered.
    SetParameter(0, m_DryMix);
    SetParameter(1, m_WetMix1);
    SetParameter(2, m_WetMix2);
    SetParameter(3, m_WetMix3);
    SetParameter(4, m_Delay);
    SetParameter(5, m_Rate);
    SetParameter(6, m_Depth);
}

void AudioChorusFilter::AddToManager()
{
    AudioFilter::AddToManager();
}

void RegisterClass_AudioChorusFilter()
{
    RegisterInitializeClassCallback(AudioChorusFilter::GetClassIDStatic(), &AudioChorusFilter::RegisterClass, nullptr, nullptr, nullptr);
}
