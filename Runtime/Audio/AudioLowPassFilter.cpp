/*
 * Drives a low-pass kit unit from a cutoff and a resonance, and keeps a level curve over distance
 * beside them. Transfer marks curves from older data and AwakeFromLoad then rescales them, so the
 * two must run in that order. CheckConsistency sees to it that the curve has at least one key.
 */
#include "Runtime/Audio/AudioLowPassFilter.h"

#include "PlatformLayer/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AudioLowPassFilter, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioLowPassFilter)

namespace
{
const int kTransferVersion = 3;
}

AudioLowPassFilter::AudioLowPassFilter(MemLabelId label, ObjectCreationMode mode)
    : AudioFilter(label, mode), m_CutoffFrequency(5000.0f), m_LowpassResonanceQ(1.0f), m_LowpassLevelCustomCurve(kMemAudio), m_NeedToNormalizeCurve(false)
{
    m_DSPType = FMOD_DSP_TYPE_LOWPASS;
}

AudioLowPassFilter::~AudioLowPassFilter()
{
}

template<class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kTransferVersion);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
    // Only this kind of reader is asked for the data's version; other transfers leave the mark as
    // it was.
    if constexpr (TransferFunction::IsSafeBinaryRead())
        if (transfer.IsOldVersion(2) || transfer.IsOldVersion(1))
            m_NeedToNormalizeCurve = true;
}
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(AudioLowPassFilter)

void AudioLowPassFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!m_NeedToNormalizeCurve)
        return;
    AudioSource* source = QueryComponent<AudioSource>();
    // Old key times are world distances, new ones fractions of the maximum distance: with a
    // maximum of 500, a key at 250 moves to 0.5. Without a source the times stay as they are.
    if (source != nullptr && source->GetMaxDistance() > 0.0f)
        ScaleCurveTime(m_LowpassLevelCustomCurve, 1.0f / source->GetMaxDistance());
    // Cleared in either case, so a second awake does not divide the times again.
    m_NeedToNormalizeCurve = false;
}

void AudioLowPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_CutoffFrequency = ClampFilterValue(m_CutoffFrequency, 10.0f, 22000.0f);
    m_LowpassResonanceQ = ClampFilterValue(m_LowpassResonanceQ, 1.0f, 10.0f);
    // One key stands for the cutoff itself; fewer than two keys never drive it.
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
    {
        // The cutoff must be clamped before this, which keeps the level between 0 and 1. The
        // default 5000 gives about 0.773, which CutoffForLevel turns back into about 5008.
        m_LowpassLevelCustomCurve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f - m_CutoffFrequency / 22000.0f, 0.0f, 0.0f));
        m_LowpassLevelCustomCurve.InvalidateCache();
    }
}

void AudioLowPassFilter::Reset()
{
    Super::Reset();
    m_CutoffFrequency = 5000.0f;
    m_LowpassResonanceQ = 1.0f;
    m_NeedToNormalizeCurve = false;
    m_LowpassLevelCustomCurve.GetContainer().clear();
    m_LowpassLevelCustomCurve.InvalidateCache();
    // Puts a key back into the emptied curve. It is derived from the cutoff, so the cutoff has to
    // be reset first.
    CheckConsistency();
}

void AudioLowPassFilter::Update()
{
    SetParameter(0, m_CutoffFrequency);
    SetParameter(1, m_LowpassResonanceQ);
}

void AudioLowPassFilter::AddToManager()
{
    AudioFilter::AddToManager();
}

void AudioLowPassFilter::SetCustomLowpassLevelCurve(const AnimationCurve& curve)
{
    m_LowpassLevelCustomCurve = curve;
    m_LowpassLevelCustomCurve.InvalidateCache();
}

void RegisterClass_AudioLowPassFilter()
{
    RegisterInitializeClassCallback(AudioLowPassFilter::GetClassIDStatic(), &AudioLowPassFilter::RegisterClass, nullptr, nullptr, nullptr);
}
