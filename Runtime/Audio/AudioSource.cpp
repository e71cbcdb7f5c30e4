/*
 * Plays a game object's audio through FMOD as one main voice plus a list of overlapping one-shots.
 * Starting playback creates a dry group that carries the voices and a wet group that carries the
 * filter units, and hangs them under a mixer group or one of the manager's groups. Setters store a
 * value and push it to the live voices, and AssignProps repeats that for a new voice. The update
 * hooks then refresh position, velocity and the distance curves. Voices can end by themselves and
 * unbind from the source, so loops over them must survive records vanishing.
 */
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/BaseClasses/ClassTable.h"

#include <cmath>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Video/MoviePlayback.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AudioSource, false)

namespace
{
// Transfer tests for versions 1 and 2 by number, so a new layout needs a higher value here while
// those branches keep reading the older data.
const int kTransferVersion = 4;

// NaN fails both comparisons and comes back unchanged, so a caller that must refuse it has to test
// first, as SetPitch does.
float Clamp(float value, float lo, float hi) { return value < lo ? lo : value > hi ? hi : value; }

// A missing manager counts as disabled, so one test covers both cases.
bool AudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->m_DisableAudio;
}

FMOD::System* Kit()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetFMODSystem() : nullptr;
}

FMOD_VECTOR ToFMOD(const Vector3f& v) { return FMOD_VECTOR{v.x, v.y, v.z}; }

// Registered in InitializeClass for components added to the game object, so a filter added while
// the source already has its groups joins the chain at once. The cast relies on that registration
// being for AudioSource receivers.
void DidAddComponentHandler(Object* receiver, int, MessageData&)
{
    static_cast<AudioSource*>(receiver)->ApplyFilters();
}

// Replaces the whole curve with flat keys at times 0, 1, 2 and so on. The keys are cleared
// straight in the container, so the curve's cache has to be invalidated by hand.
void ResetCurve(AnimationCurve& curve, const float* values, int count)
{
    curve.GetContainer().clear();
    for (int i = 0; i < count; ++i)
        curve.AddKey(AnimationCurve::Keyframe(static_cast<float>(i), values[i], 0.0f, 0.0f));
    curve.InvalidateCache();
}

void SetSingleKey(AnimationCurve& curve, float value)
{
    ResetCurve(curve, &value, 1);
}

// Limits constant curves only. A curve with several keys keeps its values even where they lie
// outside lo to hi.
void ClampSingleKey(AnimationCurve& curve, float lo, float hi)
{
    if (curve.GetKeyCount() != 1)
        return;
    curve.GetKey(0).value = Clamp(curve.GetKey(0).value, lo, hi);
    curve.InvalidateCache();
}

float FirstKeyValue(const AnimationCurve& curve)
{
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}

// A curve of one key is a constant; otherwise it is read at the normalised
// distance held inside its own key range.
float EvaluateAtDistance(AnimationCurve& curve, float normalisedDistance)
{
    if (curve.GetKeyCount() == 1)
        return curve.GetKey(0).value;
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    // With keys from 0.2 to 0.8, a distance of 0.9 is read at 0.8, so what the curve does beyond
    // its ends plays no part.
    std::pair<float, float> range = curve.GetRange();
    return curve.Evaluate(Clamp(normalisedDistance, range.first, range.second));
}

// Compares exactly, with no tolerance, so the smallest edit counts as a change. A NaN in a key
// makes a curve differ even from itself, which merely costs the setters another copy.
bool SameCurve(const AnimationCurve& a, const AnimationCurve& b)
{
    if (a.GetKeyCount() != b.GetKeyCount() || a.GetPreInfinityInternal() != b.GetPreInfinityInternal() ||
        a.GetPostInfinityInternal() != b.GetPostInfinityInternal())
        return false;
    for (int i = 0; i < a.GetKeyCount(); ++i)
    {
        const AnimationCurve::Keyframe& x = a.GetKey(i);
        const AnimationCurve::Keyframe& y = b.GetKey(i);
        if (x.time != y.time || x.value != y.value || x.inSlope != y.inSlope || x.outSlope != y.outSlope)
            return false;
    }
    return true;
}
}

// ----------------------------------------------------------------------------
// Construction, persistence

AudioSource::AudioSource(MemLabelId label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_PlayingDSP(nullptr), m_dryGroup(nullptr), m_wetGroup(nullptr), m_PauseStartDSPClock(0), m_SamplePosition(0),
      m_UpdateMode(0), m_Pause(false), m_HasScheduledStartDelay(false), m_HasScheduledEndDelay(false), m_PlayOnAwake(true), m_Volume(1.0f),
      m_Pitch(1.0f), m_Loop(false), m_Mute(false), m_Priority(128), m_DopplerLevel(1.0f), m_MinDistance(1.0f), m_MaxDistance(500.0f), m_Pan(0.0f),
      m_RolloffMode(kRolloffLogarithmic), m_BypassEffects(false), m_BypassListenerEffects(false), m_BypassReverbZones(false),
      m_RolloffCustomCurve(kMemAudio), m_PanLevelCustomCurve(kMemAudio), m_SpreadCustomCurve(kMemAudio), m_ReverbZoneMixCustomCurve(kMemAudio),
      m_InsideConeAngle(360.0f), m_OutsideConeAngle(360.0f), m_OutsideConeVolume(1.0f), m_IgnoreListenerVolume(false), m_IgnoreListenerPause(false),
      m_LoadedFromOldVersion(false), m_VelocityUpdateMode(0), m_LastPosition(0.0f, 0.0f, 0.0f),
      m_LastConeRotation(0.0f, 0.0f, 0.0f, 0.0f), m_LastCone(0.0f, 0.0f, 0.0f)
{
    // One key makes each of these a constant: fully 3D, no spread, full reverb zone mix. The
    // rolloff curve stays empty until CheckConsistency gives it keys.
    SetSingleKey(m_PanLevelCustomCurve, 1.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
    SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
}

AudioSource::~AudioSource()
{
    // Voices outlive their source: they must not call back into it when they end.
    ClearVoiceBackPointers();
}

// Lets go of the voices without stopping them, then frees the one-shot records. It runs from
// MainThreadCleanup and again from the destructor; a second run finds an empty channel and an
// empty list.
void AudioSource::ClearVoiceBackPointers()
{
    // The back pointer is cleared only while it still names this source, so a voice that belongs
    // to another source by now is left alone.
    if (SoundChannelInstance* voice = m_Channel.GetInstance())
        if (voice->m_AudioSource == this)
            voice->m_AudioSource = nullptr;
    m_Channel = SoundChannel();
    while (!m_OneShots.empty())
    {
        OneShot* shot = m_OneShots.front().GetData();
        if (SoundChannelInstance* voice = shot->m_Channel.GetInstance())
            if (voice->m_AudioSource == this)
                voice->m_AudioSource = nullptr;
        // The node leaves the list before its record is deleted. The list would otherwise keep a
        // link into freed memory, and the loop would meet the same front again.
        shot->m_Node.RemoveFromList();
        ORLIM_DELETE(shot, kMemAudio);
    }
}

void AudioSource::MainThreadCleanup()
{
    ClearVoiceBackPointers();
    // The manager's lists belong to the main thread; the destructor may run on the
    // background deletion thread.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioSource(this);
    Super::MainThreadCleanup();
}

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kTransferVersion);
    // A remap pass is concerned with object references alone, so the two PPtr members are enough
    // and the plain values are skipped.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
        transfer.Transfer(m_AudioClip, "m_audioClip");
        return;
    }
    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        // Version 1 had volume limits and a rolloff factor where later versions have a rolloff
        // curve. They are read into locals and turned into a custom curve, and the return skips
        // the newer field list. m_Volume has to be read before the curve is built, because it is
        // one of the inputs.
        if (transfer.IsOldVersion(1))
        {
            float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 0.1f;
            transfer.Transfer(m_AudioClip, "m_audioClip");
            transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
            transfer.Transfer(m_Volume, "m_Volume");
            transfer.Transfer(m_Pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(m_Loop, "Loop");
            CreateOpenALRolloff(m_RolloffCustomCurve, rolloffFactor, minVolume, maxVolume, m_Volume, m_MaxDistance);
            m_RolloffMode = kRolloffCustom;
            m_LoadedFromOldVersion = true;
            return;
        }
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", kDontAnimate);
    // The order of the fields and the Align calls after runs of bools are part of the stored
    // layout. Moving either changes how existing binary data is read.
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        // The scaling has to wait until m_MaxDistance and the curves have been read. With a
        // maximum of 500, a key at distance 250 moves to time 0.5; a maximum of zero is excluded
        // because it would be the divisor.
        if (transfer.IsOldVersion(2) && m_MaxDistance > 0.0f)
        {
            // Those files kept the curves over distance, not over distance / MaxDistance.
            ScaleCurveTime(m_RolloffCustomCurve, 1.0f / m_MaxDistance);
            ScaleCurveTime(m_PanLevelCustomCurve, 1.0f / m_MaxDistance);
            ScaleCurveTime(m_SpreadCustomCurve, 1.0f / m_MaxDistance);
        }
        // CheckConsistency uses this flag to let the clip decide whether an older source is 2D.
        if (!transfer.IsCurrentVersion())
            m_LoadedFromOldVersion = true;
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioSource)

void AudioSource::CreateOpenALRolloff(AnimationCurve& curve, float rolloffFactor, float minVolume, float maxVolume, float volume, float maxDistance)
{
    // Inverse distance gain with a reference distance of 1: a factor of 0.5 at x = 3 gives 1 / (2
    // * 0.5 + 1) = 0.5. Nearer than 1 the gain rises above 1, and where the denominator reaches
    // zero or less it falls back to 1.
    auto gain = [rolloffFactor](float x) {
        const float denominator = (x - 1.0f) * rolloffFactor + 1.0f;
        return denominator > 0.0f ? 1.0f / denominator : 1.0f;
    };
    // The maximum is applied first and the minimum last, so the minimum wins if the two limits
    // cross.
    auto level = [&](float x) {
        float v = volume * gain(x);
        v = v > maxVolume ? maxVolume : v;
        return v < minVolume ? minVolume : v;
    };
    curve.GetContainer().clear();
    curve.AddKey(AnimationCurve::Keyframe(0.0f, level(0.0f), 0.0f, 0.0f));
    // Key distances double from 0.1, which puts them close together near the source where the gain
    // changes fastest. With a maximum of 500 the last key of the loop is near 409.6, and the end
    // key follows at 500.
    for (float x = 0.1f; x < maxDistance; x *= 2.0f)
    {
        // The slopes on the two sides are measured separately over a tenth of x. A key close to
        // where the level meets a volume limit can so keep a kink instead of being smoothed over.
        const float h = x / 10.0f;
        curve.AddKey(AnimationCurve::Keyframe(x, level(x), (level(x) - level(x - h)) / h, (level(x + h) - level(x)) / h));
    }
    curve.AddKey(AnimationCurve::Keyframe(maxDistance, level(maxDistance), 0.0f, 0.0f));
    curve.InvalidateCache();
}

// Brings loaded or reset values into the ranges the rest of the class expects. It also gives empty
// curves their defaults, which Reset depends on.
void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = Clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = m_Priority < 0 ? 0 : m_Priority > 256 ? 256 : m_Priority;
    m_Pitch = Clamp(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = Clamp(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = m_MinDistance < 0.0f ? 0.0f : m_MinDistance;
    // Keeps the maximum above the minimum, since their difference is the divisor of the linear
    // rolloff. At large distances, such as 500, the added 1e-6 is lost in float rounding and the
    // two can be equal; CalculateVolumeModifierForDistance tests for that itself.
    m_MaxDistance = m_MaxDistance < m_MinDistance + 1e-6f ? m_MinDistance + 1e-6f : m_MaxDistance;

    // Curve time is distance over m_MaxDistance, so the default falls from full volume at the
    // source to silence at the maximum distance, levelling out at both ends because the slopes are
    // zero.
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        m_RolloffCustomCurve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
        m_RolloffCustomCurve.AddKey(AnimationCurve::Keyframe(1.0f, 0.0f, 0.0f, 0.0f));
    }
    else
        ClampSingleKey(m_RolloffCustomCurve, 0.0f, 1.0f);
    // An emptied pan level curve becomes 0, which is 2D, although the constructor starts it at 1.
    // A source that has gone through Reset is therefore 2D.
    AnimationCurve* zeroCurves[] = {&m_PanLevelCustomCurve, &m_SpreadCustomCurve};
    for (AnimationCurve* curve : zeroCurves)
    {
        if (curve->GetKeyCount() == 0)
            SetSingleKey(*curve, 0.0f);
        else
            ClampSingleKey(*curve, 0.0f, 1.0f);
    }
    // Mixes from 1 to 1.1 are valid: UpdateParameters turns that stretch into extra reverb level
    // above 0.
    if (m_ReverbZoneMixCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
    else
        ClampSingleKey(m_ReverbZoneMixCustomCurve, 0.0f, 1.1f);

    // For older data the clip decides. If it is not legacy 3D, a constant pan level drops to 0 and
    // so does the first reverb zone mix key. A pan curve of several keys is left as it is, and so
    // is a source without a clip.
    if (m_LoadedFromOldVersion && m_PanLevelCustomCurve.GetKeyCount() == 1)
    {
        AudioClip* clip = m_AudioClip;
        if (clip != nullptr && !clip->IsLegacy3D())
        {
            m_PanLevelCustomCurve.GetKey(0).value = 0.0f;
            m_PanLevelCustomCurve.InvalidateCache();
            if (m_ReverbZoneMixCustomCurve.GetKeyCount() > 0)
            {
                m_ReverbZoneMixCustomCurve.GetKey(0).value = 0.0f;
                m_ReverbZoneMixCustomCurve.InvalidateCache();
            }
        }
    }
}

void AudioSource::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = false;
    m_Mute = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_InsideConeAngle = 360.0f;
    m_OutsideConeAngle = 360.0f;
    m_OutsideConeVolume = 1.0f;
    m_IgnoreListenerPause = false;
    m_PlayOnAwake = true;
    // Emptying the curves is half of the reset; CheckConsistency fills them again with a falling
    // rolloff, pan level 0, spread 0 and reverb zone mix 1.
    m_RolloffCustomCurve.GetContainer().clear();
    m_PanLevelCustomCurve.GetContainer().clear();
    m_SpreadCustomCurve.GetContainer().clear();
    m_ReverbZoneMixCustomCurve.GetContainer().clear();
    CheckConsistency();
}

void AudioSource::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Voices may already be playing when new values are loaded into an active source, so the
    // values are pushed to them here.
    if (GetEnabled() && IsActive())
        AssignProps();
    // Seeds the position that UpdateParameters measures movement from. Left at the origin, a
    // source placed 100 units away would seem to cover that distance in one frame, about 6000
    // units per second at 60 frames, and the Doppler shift would follow.
    if ((mode & (1 | 4 | 8)) != 0)
        if (Transform* transform = QueryComponent<Transform>())
            m_LastPosition = transform->GetPosition();
    Super::AwakeFromLoad(mode);
}

// ----------------------------------------------------------------------------
// Voices

template<class F>
void AudioSource::ForEachVoice(F function)
{
    // The iterator moves on before function is called. The call may end the voice, and
    // UnbindFromChannelInstance then deletes the record the iterator would still be standing on.
    // One-shots come first with true as the second argument, the main voice last with false.
    for (List<OneShot>::iterator it = m_OneShots.begin(); it != m_OneShots.end();)
    {
        OneShot& shot = *it;
        ++it;
        if (shot.m_Channel.IsValid())
            function(*shot.m_Channel.GetInstance(), true);
    }
    if (m_Channel.IsValid())
        function(*m_Channel.GetInstance(), false);
}

SoundChannelInstance* AudioSource::GetMainChannelInstance()
{
    return m_Channel.GetInstance();
}

// Forgets a voice that has ended. For the main voice this also drops the scheduled times and the
// manager's schedule entry; for a one-shot it frees the record. An instance held by neither
// changes nothing.
void AudioSource::UnbindFromChannelInstance(SoundChannelInstance* instance)
{
    if (instance == nullptr)
        return;
    if (m_Channel.GetInstance() == instance)
    {
        m_Channel = SoundChannel();
        m_HasScheduledStartDelay = m_HasScheduledEndDelay = false;
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->UnScheduleSource(this);
        return;
    }
    for (OneShot& shot : m_OneShots)
        if (shot.m_Channel.GetInstance() == instance)
        {
            // The loop's iterator stands on the record being deleted, so the function must return
            // right after the delete and not go round again.
            OneShot* record = &shot;
            record->m_Node.RemoveFromList();
            ORLIM_DELETE(record, kMemAudio);
            return;
        }
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip;
}

// Voices of the old clip, one-shots included, are stopped before the reference changes. Setting
// the clip that is already there returns early and does not interrupt playback.
void AudioSource::SetAudioClip(AudioClip* clip)
{
    if (static_cast<AudioClip*>(m_AudioClip) == clip)
        return;
    Stop(true);
    m_AudioClip = clip;
}

// ----------------------------------------------------------------------------
// Groups and filters

void AudioSource::CreateFMODGroups()
{
    FMOD::System* kit = Kit();
    if (kit == nullptr || AudioDisabled())
        return;
    // Each group is created only while its pointer is null, so repeated plays reuse both, and a
    // creation that failed is tried again at the next play.
    if (m_dryGroup == nullptr)
    {
        FMOD_RESULT result = kit->createChannelGroup("ASrcDryGroup", &m_dryGroup);
        if (result != FMOD_OK)
            LogFMODError(result, __FILE__, __LINE__, "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)");
    }
    if (m_wetGroup == nullptr)
    {
        FMOD_RESULT result = kit->createChannelGroup("ASrcWetGroup", &m_wetGroup);
        if (result != FMOD_OK)
            LogFMODError(result, __FILE__, __LINE__, "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)");
    }
    ConfigureFMODGroups();
}

// Normally the voices run from the dry group through the wet group, where the filter units sit, to
// the target. With m_BypassEffects the dry group hangs directly under the target and the sound
// misses the wet group. Current parents are compared first, so calling this again with nothing
// changed moves no group.
void AudioSource::ConfigureFMODGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || m_dryGroup == nullptr || m_wetGroup == nullptr)
        return;
    // A mixer group takes precedence. Without one, the two listener flags choose among four
    // manager groups, so the flags have no influence on routing while a mixer group is set.
    FMOD::ChannelGroup* target = OutputMixerChannelGroup();
    if (target == nullptr)
        target = m_BypassListenerEffects ? (m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume() : manager->GetChannelGroup_NoFX_UseVolume())
                                                         : (m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume() : manager->GetChannelGroup_FX_UseVolume());
    if (target == nullptr)
        return;
    FMOD::ChannelGroup* parent = nullptr;
    FMOD_RESULT result = m_dryGroup->getParentGroup(&parent);
    if (result != FMOD_OK)
        LogFMODError(result, __FILE__, __LINE__, "m_dryGroup->getParentGroup(&parentGroup)");
    if (m_BypassEffects)
    {
        if (parent != target && (result = target->addGroup(m_dryGroup)) != FMOD_OK)
            LogFMODError(result, __FILE__, __LINE__, "newParentGroup->addGroup(m_dryGroup)");
        SetFilterUnitsActive();
        return;
    }
    if (parent != m_wetGroup && (result = m_wetGroup->addGroup(m_dryGroup)) != FMOD_OK)
        LogFMODError(result, __FILE__, __LINE__, "m_wetGroup->addGroup(m_dryGroup)");
    // Cleared so that a failed query reads as having no parent, which leads to the wet group being
    // attached below.
    parent = nullptr;
    if ((result = m_wetGroup->getParentGroup(&parent)) != FMOD_OK)
        LogFMODError(result, __FILE__, __LINE__, "m_wetGroup->getParentGroup(&parentGroup)");
    if (parent != target && (result = target->addGroup(m_wetGroup)) != FMOD_OK)
        LogFMODError(result, __FILE__, __LINE__, "newParentGroup->addGroup(m_wetGroup)");
    SetFilterUnitsActive();
}

// Built-in filter units only: script filters are not touched.
void AudioSource::SetFilterUnitsActive()
{
    Orlim::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Orlim::Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(AudioFilter::GetClassIDStatic()))
            continue;
        if (FMOD::DSP* dsp = static_cast<AudioFilter*>(component)->GetDSP())
            FMOD_ASSERT(dsp->setActive(!m_BypassEffects));
    }
}

// Appends units in component order, which becomes the order ApplyFilters adds them in. With create
// set, a script that has no unit yet is asked to make one; Stop passes false so that stopping
// creates nothing. The result tells whether this call added a unit, whatever dsps held before.
bool AudioSource::GetFilterComponents(dynamic_array<FMOD::DSP*>& dsps, bool create) const
{
    const size_t before = dsps.size();
    Orlim::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Orlim::Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        if (component->IsDerivedFrom(AudioFilter::GetClassIDStatic()))
        {
            if (FMOD::DSP* dsp = static_cast<AudioFilter*>(component)->GetDSP())
                dsps.push_back(dsp);
            continue;
        }
        if (!component->IsDerivedFrom(VezeVezozazuv::GetClassIDStatic()))
            continue;
        VezeVezozazuv* script = static_cast<VezeVezozazuv*>(component);
        if (FMOD::DSP* dsp = create ? script->GetOrCreateDSP() : script->GetDSP())
            dsps.push_back(dsp);
    }
    return dsps.size() > before;
}

// Takes every unit off and adds it again in component order, so it can run repeatedly without
// doubling a unit. Before CreateFMODGroups has made the wet group there is nothing to attach to.
void AudioSource::ApplyFilters()
{
    if (m_wetGroup == nullptr)
        return;
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    GetFilterComponents(dsps, true);
    for (FMOD::DSP* dsp : dsps)
    {
        // This unit is itself the sound, played on its own channel by PlayWithoutClip. Removing it
        // and adding it to the group would take it away from that channel.
        if (dsp == m_PlayingDSP)
            continue;
        FMOD_RESULT result = dsp->remove();
        if (result != FMOD_OK)
            LogFMODError(result, __FILE__, __LINE__, "dsp->remove()");
        if ((result = m_wetGroup->addDSP(dsp, nullptr)) != FMOD_OK)
            LogFMODError(result, __FILE__, __LINE__, "m_wetGroup->addDSP(dsp, 0)");
    }
}

// Voices and filter units let go of the groups before the groups are released. The pointers end up
// null, so the next play creates both groups again.
void AudioSource::Cleanup()
{
    Stop(true);
    if (Orlim::GameObject* gameObject = GetGameObjectPtr())
        ReleaseFilterUnitsOf(*gameObject);
    FMOD::ChannelGroup** groups[] = {&m_dryGroup, &m_wetGroup};
    const char* texts[] = {"m_dryGroup->release()", "m_wetGroup->release()"};
    for (int i = 0; i < 2; ++i)
    {
        if (*groups[i] == nullptr)
            continue;
        FMOD_RESULT result = (*groups[i])->release();
        if (result != FMOD_OK)
            LogFMODError(result, __FILE__, __LINE__, texts[i]);
        *groups[i] = nullptr;
    }
}

// The reference is held as a plain Object, so its class is checked before the cast. An unset
// reference or an object of another class gives null.
AudioMixerGroup* AudioSource::OutputMixerGroup() const
{
    Object* object = m_OutputAudioMixerGroup;
    return object != nullptr && object->IsDerivedFrom(AudioMixerGroup::GetClassIDStatic()) ? static_cast<AudioMixerGroup*>(object) : nullptr;
}

// Null is an ordinary answer here, for no group, no mixer or no channel group, and makes
// ConfigureFMODGroups choose one of the manager's groups.
FMOD::ChannelGroup* AudioSource::OutputMixerChannelGroup() const
{
    AudioMixerGroup* group = OutputMixerGroup();
    AudioMixer* mixer = group != nullptr ? group->GetAudioMixer() : nullptr;
    return mixer != nullptr ? mixer->GetFMODChannelGroup(group->GetGroupID()) : nullptr;
}

void AudioSource::ResumeOutputMixer()
{
    AudioMixerGroup* group = OutputMixerGroup();
    if (AudioMixer* mixer = group != nullptr ? group->GetAudioMixer() : nullptr)
        mixer->ResumeProcessing();
}

// ----------------------------------------------------------------------------
// Playback

bool AudioSource::PrepareToPlay(AudioClip* clip)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->m_DisableAudio || manager->GetSoundManager() == nullptr)
        return false;
    // A disabled or inactive source is reported to the user, whereas missing or disabled audio
    // fails silently above.
    if (!GetEnabled() || !IsActive())
    {
        DebugStringToFile("Can not play a disabled audio source", 0, __FILE__, __LINE__, kLogScriptWarning, GetInstanceID());
        return false;
    }
    CreateFMODGroups();
    ResumeOutputMixer();
    // Starts loading only where none has begun. A null clip is accepted, because Play can go on
    // with a script filter instead.
    if (clip != nullptr && clip->GetLoadState() == SoundHandle::kLoadStateNone)
        clip->LoadAudioData();
    return true;
}

void AudioSource::Play(double time)
{
    AudioClip* clip = m_AudioClip;
    if (!PrepareToPlay(clip))
        return;
    AudioManager* manager = GetAudioManagerPtr();

    // A paused voice is resumed where it stands, with neither a new channel nor a new schedule. A
    // running one is stopped so that playback starts afresh, while the one-shots play on.
    if (m_Channel.IsValid())
    {
        m_Channel->setChannelGroup(m_dryGroup);
        if (m_Channel->m_Paused)
        {
            AssignProps();
            m_Pause = false;
            UpdatePauseState();
            return;
        }
        Stop(false);
    }

    if (!m_Channel.IsValid())
    {
        if (clip != nullptr)
        {
            m_Channel = clip->AllocateChannel(true, 0);
            if (m_Channel.IsValid())
                m_Channel->m_AudioSource = this;
        }
        else
            PlayWithoutClip();
    }

    // A movie's sound is a fresh kit stream of what the decoder queues, and the decoder
    // follows the voice that plays it.
    if (clip != nullptr)
        if (MoviePlayback* movie = clip->GetMovie())
        {
            // The voice just allocated from the clip gives way to one made from the movie's own
            // stream. If no stream can be created, the source is left without a voice and Play
            // ends below.
            if (m_Channel.IsValid())
            {
                m_Channel->Stop();
                m_Channel.Detach();
            }
            SoundHandle sound = clip->CreateSound();
            if (!sound.IsNull())
            {
                m_Channel = sound.CreateChannel(m_Pause);
                if (m_Channel.IsValid())
                    m_Channel->m_AudioSource = this;
                movie->SetAudioChannel(m_Channel);
            }
        }

    if (!m_Channel.IsValid())
        return;
    // The voice is routed, filtered and given its properties and 3D state before it is scheduled
    // and its pause state is applied, so it does not begin with settings left at their defaults.
    m_Channel->setChannelGroup(m_dryGroup);
    ApplyFilters();
    AssignProps();
    UpdateParameters(m_Channel);
    // SetSamplePosition and SetSecPosition store a position even when nothing plays, so a seek
    // made before Play takes effect here.
    m_Channel->SetPositionPCM(m_SamplePosition);
    manager->ScheduleSource(this, time);
    m_Pause = false;
    UpdatePauseState();
}

// Plays a script filter's unit as the sound itself. Only the first unit on the game object is
// considered, so a built-in filter placed ahead of the script leads to the warning. On failure
// m_Channel stays invalid and Play returns.
void AudioSource::PlayWithoutClip()
{
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    if (!GetFilterComponents(dsps, true))
        return;
    AudioCustomFilter* filter = CustomFilterOf(dsps[0]);
    if (filter == nullptr)
    {
        std::string message = Format("Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (%s).", GetGameObject().GetName());
        DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kLogScriptWarning, 0);
        return;
    }
    // A filter that already works for a listener cannot also be the sound of a source, so it is
    // refused before anything is changed.
    if (filter->m_Listener != nullptr)
    {
        DebugStringToFile(kFilterOnBothMessage, 0, __FILE__, __LINE__, kLogScriptWarning, GetInstanceID());
        return;
    }
    // The filter and the source now point at each other: Stop reaches the filter through
    // m_PlayingDSP and clears both marks.
    filter->m_PlayingSource = this;
    m_PlayingDSP = dsps[0];
    FMOD_ASSERT(m_PlayingDSP->remove());
    FMOD::System* kit = Kit();
    FMOD::Channel* fmodChannel = nullptr;
    // The third argument starts the channel paused, which leaves time to set mode, frequency and
    // group; the UpdatePauseState call at the end of Play lets it run.
    FMOD_RESULT result = kit->playDSP(FMOD_CHANNEL_FREE, m_PlayingDSP, true, &fmodChannel);
    if (result == FMOD_ERR_CHANNEL_ALLOC)
    {
        DebugStringToFile("Ran out of virtual channels. Sound will not be played.", 0, __FILE__, __LINE__, kLogScriptWarning, GetInstanceID());
        return;
    }
    if (result != FMOD_OK)
    {
        std::string message = Format("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result));
        DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kLogError, GetInstanceID());
        return;
    }
    if ((result = fmodChannel->setMode(FMOD_LOOP_NORMAL | FMOD_2D | FMOD_SOFTWARE)) != FMOD_OK)
        LogFMODError(result, __FILE__, __LINE__, "fmodChannel->setMode (mode)");
    // The unit produces samples at the mixer's own rate, so the channel is set to that rate. At
    // any other frequency the output would be resampled and change pitch.
    int samplerate = 0;
    if ((result = kit->getSoftwareFormat(&samplerate, nullptr, nullptr, nullptr, nullptr, nullptr)) != FMOD_OK)
        LogFMODError(result, __FILE__, __LINE__, "GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL)");
    if ((result = fmodChannel->setFrequency(static_cast<float>(samplerate))) != FMOD_OK)
        LogFMODError(result, __FILE__, __LINE__, "fmodChannel->setFrequency(samplerate)");
    // The empty sound handle marks a voice without a sound, and UpdateParameters relies on it to
    // leave out 3D placement.
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    m_Channel->SetFMODChannel(fmodChannel);
    m_Channel->m_AudioSource = this;
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    if (!PrepareToPlay(&clip))
        return;
    AudioManager* manager = GetAudioManagerPtr();

    // Each one-shot gets its own record, so several can overlap one another and the main voice.
    // UnbindFromChannelInstance frees the record when the voice ends.
    OneShot* shot = ORLIM_NEW(OneShot, kMemAudio)();
    shot->m_Channel = clip.AllocateChannel(true, 0);
    if (!shot->m_Channel.IsValid())
    {
        ORLIM_DELETE(shot, kMemAudio);
        return;
    }
    SoundChannelInstance& voice = *shot->m_Channel.GetInstance();
    // The flag and the scale are set ahead of UpdateVolume so that they are already in place when
    // the volume is worked out.
    voice.m_IsOneShot = true;
    voice.m_OneShotVolumeScale = volumeScale;
    voice.UpdateVolume();
    voice.SetLoop(false);
    voice.m_AudioSource = this;

    ApplyFilters();
    if (m_dryGroup != nullptr)
        voice.setChannelGroup(m_dryGroup);
    Transform* transform = QueryComponent<Transform>();
    FMOD_VECTOR position = ToFMOD(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f));
    // Play follows with UpdateParameters, but a one-shot waits for the next DoUpdate, so it is
    // given its position here. It would otherwise start from wherever the channel happened to be.
    voice.set3DAttributes(&position, nullptr);

    // Listing the record has to come before AssignProps, whose setters find voices by walking this
    // list.
    m_OneShots.push_back(shot->m_Node);
    AssignProps();
    manager->AddAudioSource(this);
    // m_Pause is shared by all voices of the source, so starting a one-shot also resumes a main
    // voice that Pause had halted.
    m_Pause = false;
    UpdatePauseState();
}

// Ends the main voice, the one-shots if asked, and a script filter played as a sound. The shared
// filter units and the manager's entry go only once no one-shot is left.
void AudioSource::Stop(bool stopOneShots)
{
    m_HasScheduledStartDelay = m_HasScheduledEndDelay = false;
    if (m_Channel.IsValid())
        m_Channel->Stop();
    // Stopping may have ended the voice, which then unbound itself. One still
    // waiting for its sound ends later, and must not find its way back here.
    if (m_Channel.IsValid())
    {
        m_Channel->m_AudioSource = nullptr;
        m_Channel.Detach();
    }

    if (stopOneShots)
    {
        // Stopping a voice can make it unbind and delete its record, which would break a walk over
        // m_OneShots. The voices are therefore gathered first, each once, and stopped afterwards.
        dynamic_array<SoundChannelInstance*> stopList(kMemTempAlloc);
        for (OneShot& shot : m_OneShots)
            if (SoundChannelInstance* voice = shot.m_Channel.GetInstance())
            {
                bool listed = false;
                for (SoundChannelInstance* other : stopList)
                    listed = listed || other == voice;
                if (!listed)
                    stopList.push_back(voice);
            }
        for (SoundChannelInstance* voice : stopList)
            voice->Stop();
    }

    // The filter behind the unit is found through the unit's user data. Clearing its
    // m_PlayingSource ends its tie to this source, and a null m_PlayingDSP lets ApplyFilters treat
    // the unit as an ordinary filter again.
    if (m_PlayingDSP != nullptr)
    {
        FMOD_RESULT result = m_PlayingDSP->remove();
        if (result != FMOD_OK)
            LogFMODError(result, __FILE__, __LINE__, "m_PlayingDSP->remove()");
        void* filter = nullptr;
        if ((result = m_PlayingDSP->getUserData(&filter)) != FMOD_OK)
            LogFMODError(result, __FILE__, __LINE__, "m_PlayingDSP->getUserData((void**)&filter)");
        if (filter != nullptr)
            static_cast<AudioCustomFilter*>(filter)->m_PlayingSource = nullptr;
        m_PlayingDSP = nullptr;
    }

    // Remaining one-shots still sound through the wet group and still need updates, so the units
    // and the manager's entry stay for them. Once the list is empty the units come off, and
    // ApplyFilters puts them back at the next play.
    if (m_OneShots.empty())
    {
        dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
        GetFilterComponents(dsps, false);
        for (FMOD::DSP* dsp : dsps)
        {
            FMOD_RESULT result = dsp->remove();
            if (result != FMOD_OK)
                LogFMODError(result, __FILE__, __LINE__, "dsp->remove()");
        }
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveAudioSource(this);
    }
}

// Sets the source's own flag only. UpdatePauseState joins it with the listener's pause, so UnPause
// does not make a source heard while the listener pause still holds it.
void AudioSource::Pause()
{
    m_Pause = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_Pause = false;
    UpdatePauseState();
}

void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    const bool paused = manager->ShouldSourcePause(m_IgnoreListenerPause);
    // A clock of 0 means that no listener pause is being timed. A pause seen first at tick 48000
    // and lifted at 96000 moves the scheduled times on by 48000, so a sound due one second after
    // the pause began is still one second away. The source's own m_Pause is not timed here.
    if (paused && m_PauseStartDSPClock == 0)
        m_PauseStartDSPClock = manager->GetRealDSPTime();
    else if (!paused && m_PauseStartDSPClock != 0)
    {
        if (m_HasScheduledStartDelay || m_HasScheduledEndDelay)
            CorrectScheduledTimeAfterUnpause(manager->GetRealDSPTime() - m_PauseStartDSPClock);
        m_PauseStartDSPClock = 0;
    }
    // Either pause is enough to silence the voices, and both must be lifted before they run.
    const bool voicePaused = paused || m_Pause;
    ForEachVoice([voicePaused](SoundChannelInstance& voice, bool) {
        voice.m_Paused = voicePaused;
        voice.UpdatePauseState();
    });
}

void AudioSource::CorrectScheduledTimeAfterUnpause(uint64_t ticks)
{
    if (!m_Channel.IsValid())
        return;
    const FMOD_DELAYTYPE types[] = {FMOD_DELAYTYPE_DSPCLOCK_START, FMOD_DELAYTYPE_DSPCLOCK_END};
    const bool shifted[] = {m_HasScheduledStartDelay, m_HasScheduledEndDelay};
    for (int i = 0; i < 2; ++i)
    {
        if (!shifted[i])
            continue;
        // FMOD hands the 64-bit clock over in two 32-bit halves, so they are joined before adding
        // to let the carry through: a low half of 4294967000 plus 1000 ticks becomes 704 with the
        // high half one greater.
        unsigned int hi = 0, lo = 0;
        m_Channel->getDelay(types[i], &hi, &lo);
        const uint64_t moved = ((static_cast<uint64_t>(hi) << 32) | lo) + ticks;
        m_Channel->setDelay(types[i], static_cast<unsigned int>(moved >> 32), static_cast<unsigned int>(moved));
    }
}

bool AudioSource::IsPlaying()
{
    if (!m_Channel.IsValid())
        return false;
    bool playing = false;
    if (m_Channel->isPlaying(&playing) != FMOD_OK)
        return false;
    // While the source is not paused, a valid voice counts as playing whatever the kit wrote into
    // playing. Once m_Pause is set, the kit's answer and the voice's own pause state decide.
    if (!m_Pause)
        return true;
    return playing && !m_Channel->m_Paused;
}

bool AudioSource::IsPaused()
{
    return m_Channel.IsValid() && m_Channel->m_Paused;
}

// Looks at one-shots as well as the main voice, unlike IsPaused.
bool AudioSource::AnyChannelPaused()
{
    bool any = false;
    ForEachVoice([&any](SoundChannelInstance& voice, bool) { any = any || voice.m_Paused; });
    return any;
}

bool AudioSource::SetScheduledDelay(FMOD_DELAYTYPE type, double time)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!m_Channel.IsValid() || manager == nullptr)
        return false;
    // Seconds become ticks of the DSP clock: at 48000 Hz, 2.5 seconds are 120000 ticks, added to
    // the manager's clock offset. The sum is then split into the two halves that setDelay takes.
    const uint64_t target = manager->GetDSPClockOffset() + static_cast<uint64_t>(time * g_AudioMasterDSPInternal.sampleRate.load(std::memory_order_relaxed));
    m_Channel->setDelay(type, static_cast<unsigned int>(target >> 32), static_cast<unsigned int>(target));
    return true;
}

// The flag is set only if a voice took the delay. UpdatePauseState needs it to know which times to
// move after a listener pause.
void AudioSource::SetScheduledStartTime(double time)
{
    if (SetScheduledDelay(FMOD_DELAYTYPE_DSPCLOCK_START, time))
        m_HasScheduledStartDelay = true;
}

void AudioSource::SetScheduledEndTime(double time)
{
    if (SetScheduledDelay(FMOD_DELAYTYPE_DSPCLOCK_END, time))
        m_HasScheduledEndDelay = true;
}

// A live voice is asked for its position in milliseconds. Without one, the stored sample position
// is converted by the clip's rate, so 22050 samples at 44100 Hz give 0.5; a missing clip or a zero
// rate gives 0.
float AudioSource::GetSecPosition()
{
    if (m_Channel.IsValid())
    {
        unsigned int ms = 0;
        m_Channel->GetPositionMS(&ms);
        return static_cast<float>(ms) / 1000.0f;
    }
    AudioClip* clip = m_AudioClip;
    if (clip != nullptr && clip->GetFrequency() > 0)
        return static_cast<float>(m_SamplePosition) / static_cast<float>(clip->GetFrequency());
    return 0.0f;
}

void AudioSource::SetSecPosition(float seconds)
{
    if (m_Channel.IsValid())
        m_Channel->SetPositionMS(static_cast<unsigned int>(seconds * 1000.0f));
    AudioClip* clip = m_AudioClip;
    // Stored besides moving the live voice, so the next Play starts from the same place. Seconds
    // cannot be turned into samples without a clip, and the position is then 0.
    m_SamplePosition = clip != nullptr ? static_cast<unsigned int>(static_cast<float>(clip->GetFrequency()) * seconds) : 0;
}

unsigned int AudioSource::GetSamplePosition()
{
    if (m_Channel.IsValid())
    {
        unsigned int position = 0;
        m_Channel->GetPositionPCM(&position);
        return position;
    }
    return m_SamplePosition;
}

// Moves the live voice and also stores the position, since Play starts each new main voice from
// m_SamplePosition.
void AudioSource::SetSamplePosition(unsigned int position)
{
    if (m_Channel.IsValid())
        m_Channel->SetPositionPCM(position);
    m_SamplePosition = position;
}

// Without a live channel the call writes nothing, and samples keeps what the caller put there.
void AudioSource::GetOutputData(float* samples, int count, int channelOffset)
{
    if (m_Channel.IsValid() && m_Channel->GetFMODChannel() != nullptr)
        m_Channel->GetFMODChannel()->getWaveData(samples, count, channelOffset);
}

// The number in window is cast without a range check, so it has to be a value of
// FMOD_DSP_FFT_WINDOW.
void AudioSource::GetSpectrumData(float* samples, int count, int channelOffset, int window)
{
    if (m_Channel.IsValid() && m_Channel->GetFMODChannel() != nullptr)
        m_Channel->GetFMODChannel()->getSpectrum(samples, count, channelOffset, static_cast<FMOD_DSP_FFT_WINDOW>(window));
}

// The pause state is worked out again at once, so a change made during a listener pause is heard
// without waiting for another pause or resume.
void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    if (m_IgnoreListenerPause == ignore)
        return;
    m_IgnoreListenerPause = ignore;
    UpdatePauseState();
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    if (m_IgnoreListenerVolume == ignore)
        return;
    m_IgnoreListenerVolume = ignore;
    ConfigureFMODGroups();
}

// ----------------------------------------------------------------------------
// Manager hooks and the frame update

void AudioSource::AddToManager()
{
    // Play on awake applies only in a playing world, so adding a source elsewhere makes no sound.
    if (m_PlayOnAwake && IsWorldPlaying())
        Play(0.0);
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
    Cleanup();
}

// Mode 0 means not decided yet. The manager picks a mode from the game object and the answer is
// kept: 2 runs DoUpdate from Update and 1 from FixedUpdate, so a source is refreshed by one of the
// two hooks and not by both.
int AudioSource::ResolveUpdateMode()
{
    if (m_UpdateMode == 0)
        m_UpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr());
    return m_UpdateMode;
}

void AudioSource::Update()
{
    if (ResolveUpdateMode() == 2)
        DoUpdate();
}

void AudioSource::FixedUpdate()
{
    if (ResolveUpdateMode() == 1)
        DoUpdate();
}

void AudioSource::DoUpdate()
{
    if (!GetEnabled() || !IsActive())
        return;
    for (List<OneShot>::iterator it = m_OneShots.begin(); it != m_OneShots.end();)
    {
        OneShot& shot = *it;
        // Advanced before the record is used, as in ForEachVoice, because the record may not
        // outlive the call.
        ++it;
        if (shot.m_Channel.IsValid())
            UpdateParameters(shot.m_Channel);
    }
    if (m_Channel.IsValid())
        UpdateParameters(m_Channel);
}

// ----------------------------------------------------------------------------
// Settings

void AudioSource::SetVolume(float volume)
{
    // Like the other setters, this stores the limited value first and then pushes it to the
    // voices. With no voice alive the stored value waits until AssignProps sends it at the next
    // play.
    m_Volume = Clamp(volume, 0.0f, 1.0f);
    ForEachVoice([this](SoundChannelInstance& voice, bool) {
        voice.m_SourceVolume = m_Volume;
        voice.UpdateVolume();
    });
}

void AudioSource::SetPitch(float pitch)
{
    // Infinity and NaN are refused before anything is stored, so the previous pitch stays in force
    // for the source and its voices.
    if (std::isinf(pitch))
    {
        DebugStringToFile("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", 0, __FILE__, __LINE__, kLogScriptWarning, GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        DebugStringToFile("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", 0, __FILE__, __LINE__, kLogScriptWarning, GetInstanceID());
        return;
    }
    AudioClip* clip = m_AudioClip;
    // Playing backwards needs decoded samples at hand. A clip that is compressed and not
    // decompressed on load cannot offer them, so a negative pitch is refused and the old value
    // kept.
    if (clip != nullptr && pitch < 0.0f && clip->GetCompressionFormat() != 0 && clip->GetLoadType() != SampleClip::kDecompressOnLoad)
    {
        DebugStringToFile("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for AudioClips which are stored in an uncompressed format or will be decompressed at load time.", 0, __FILE__, __LINE__, kLogScriptWarning, GetInstanceID());
        return;
    }
    // A movie's sound arrives as a stream and cannot run backwards, so a pitch of -1 becomes 0
    // here. Other clips are not limited at this point; CheckConsistency holds stored values to -3
    // to 3.
    if (clip != nullptr && clip->GetMovie() != nullptr)
        pitch = Clamp(pitch, 0.0f, 3.0f);
    m_Pitch = pitch;
    ForEachVoice([this](SoundChannelInstance& voice, bool) {
        voice.m_Pitch = m_Pitch;
        voice.UpdatePitch();
    });
}

void AudioSource::SetPriority(int priority)
{
    // FMOD treats 0 as the most important and 256 as the least, so higher numbers lose their real
    // voice sooner.
    m_Priority = priority < 0 ? 0 : priority > 256 ? 256 : priority;
    ForEachVoice([this](SoundChannelInstance& voice, bool) { voice.setPriority(m_Priority); });
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = distance < 0.0f ? 0.0f : distance;
    ForEachVoice([this](SoundChannelInstance& voice, bool) { voice.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetMaxDistance(float distance)
{
    // The maximum cannot fall below the minimum: with a minimum of 10, a request for 5 gives 10.
    // Raising the minimum later does not pull the maximum along.
    m_MaxDistance = distance < m_MinDistance ? m_MinDistance : distance;
    ForEachVoice([this](SoundChannelInstance& voice, bool) { voice.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetPan(float pan)
{
    m_Pan = Clamp(pan, -1.0f, 1.0f);
    ForEachVoice([this](SoundChannelInstance& voice, bool) { voice.setPan(m_Pan); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = Clamp(level, 0.0f, 5.0f);
    ForEachVoice([this](SoundChannelInstance& voice, bool) { voice.set3DDopplerLevel(m_DopplerLevel); });
}

// The kit takes the three cone values in one call, so each cone setter sends the other two along
// as they stand.
void AudioSource::SetInsideConeAngle(float angle)
{
    m_InsideConeAngle = angle;
    ForEachVoice([this](SoundChannelInstance& voice, bool) { voice.set3DConeSettings(m_InsideConeAngle, m_OutsideConeAngle, m_OutsideConeVolume); });
}

void AudioSource::SetOutsideConeAngle(float angle)
{
    m_OutsideConeAngle = angle;
    ForEachVoice([this](SoundChannelInstance& voice, bool) { voice.set3DConeSettings(m_InsideConeAngle, m_OutsideConeAngle, m_OutsideConeVolume); });
}

void AudioSource::SetOutsideConeVolume(float volume)
{
    m_OutsideConeVolume = Clamp(volume, 0.0f, 1.0f);
    ForEachVoice([this](SoundChannelInstance& voice, bool) { voice.set3DConeSettings(m_InsideConeAngle, m_OutsideConeAngle, m_OutsideConeVolume); });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    // One-shots never loop.
    ForEachVoice([this](SoundChannelInstance& voice, bool oneShot) { voice.SetLoop(oneShot ? false : m_Loop); });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachVoice([this](SoundChannelInstance& voice, bool) { voice.setMute(m_Mute); });
}

void AudioSource::SetBypassEffects(bool bypass)
{
    // The flag works through the routing: the dry group moves past or back into the wet group, and
    // the built-in filter units are switched to match.
    m_BypassEffects = bypass;
    ConfigureFMODGroups();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    ConfigureFMODGroups();
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    // UpdateParameters reads this flag and takes the reverb zone mix as 0 while it is set, so a
    // change is heard from the next update.
    m_BypassReverbZones = bypass;
    ConfigureFMODGroups();
}

void AudioSource::SetOutputAudioMixerGroup(const PPtr<Object>& group)
{
    if (m_OutputAudioMixerGroup == group)
        return;
    m_OutputAudioMixerGroup = group;
    // Only the source's groups are moved, so voices already playing follow to the new output
    // without a restart.
    ConfigureFMODGroups();
}

// The simple properties share storage with the distance curves. A getter returns the value of the
// first key, even of a longer curve, or 0 if there is none, and the setter replaces the entire
// curve with one constant key.
float AudioSource::GetPanLevel() const { return FirstKeyValue(m_PanLevelCustomCurve); }
void AudioSource::SetPanLevel(float level) { SetSingleKey(m_PanLevelCustomCurve, Clamp(level, 0.0f, 1.0f)); }
float AudioSource::GetReverbZoneMix() const { return FirstKeyValue(m_ReverbZoneMixCustomCurve); }
void AudioSource::SetReverbZoneMix(float mix) { SetSingleKey(m_ReverbZoneMixCustomCurve, Clamp(mix, 0.0f, 1.1f)); }
// Spread is kept as a fraction of a full turn, so 90 degrees is stored as 0.25.
float AudioSource::GetSpread() const { return FirstKeyValue(m_SpreadCustomCurve) * 360.0f; }
void AudioSource::SetSpread(float spread) { SetSingleKey(m_SpreadCustomCurve, Clamp(spread, 0.0f, 360.0f) / 360.0f); }

// No voice has to be told about a new curve: the rolloff callback evaluates this one when the kit
// asks for a gain, and UpdateParameters reads the other three at its next run.
void AudioSource::SetCustomRolloffCurve(const AnimationCurve& curve)
{
    if (!SameCurve(curve, m_RolloffCustomCurve))
        m_RolloffCustomCurve = curve;
}

void AudioSource::SetCustomPanLevelCurve(const AnimationCurve& curve)
{
    if (!SameCurve(curve, m_PanLevelCustomCurve))
        m_PanLevelCustomCurve = curve;
}

void AudioSource::SetCustomSpreadCurve(const AnimationCurve& curve)
{
    if (!SameCurve(curve, m_SpreadCustomCurve))
        m_SpreadCustomCurve = curve;
}

void AudioSource::SetCustomReverbZoneMixCurve(const AnimationCurve& curve)
{
    if (!SameCurve(curve, m_ReverbZoneMixCustomCurve))
        m_ReverbZoneMixCustomCurve = curve;
}

// Sends the stored settings through their own setters, so a new voice or freshly loaded values go
// through the same limits as a script's call. It needs the voice to be in m_Channel or m_OneShots
// already.
void AudioSource::AssignProps()
{
    ConfigureFMODGroups();
    SetOutsideConeAngle(m_OutsideConeAngle);
    SetInsideConeAngle(m_InsideConeAngle);
    SetOutsideConeVolume(m_OutsideConeVolume);
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    // The minimum goes first because SetMaxDistance limits its value against it.
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    SetPan(m_Pan);
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
}

// ----------------------------------------------------------------------------
// 3D

float AudioSource::CalculateVolumeModifierForDistance(float distance)
{
    float result = 1.0f;
    switch (m_RolloffMode)
    {
        case kRolloffLogarithmic:
        {
            // The gain is the minimum distance over the distance: 1 over 4 gives 0.25. The
            // manager's scale stretches only the part beyond the minimum, so a scale of 2 turns
            // that 4 into 1 + 2 * 3 = 7 and the gain into about 0.14.
            AudioManager* manager = GetAudioManagerPtr();
            const float scale = manager != nullptr ? manager->m_RolloffScale : 1.0f;
            if (distance > m_MinDistance && scale != 1.0f)
                distance = m_MinDistance + scale * (distance - m_MinDistance);
            // The floor keeps the division defined at distance 0. Closer than the minimum distance
            // the quotient exceeds 1, and the final clamp brings it back to full volume.
            result = m_MinDistance / (distance > 1e-6f ? distance : 1e-6f);
            break;
        }
        case kRolloffLinear:
        {
            const float range = m_MaxDistance - m_MinDistance;
            // With a minimum of 10 and a maximum of 110, a distance of 60 gives 0.5. A range of
            // zero leaves nothing to divide by and counts as full volume.
            result = range <= 0.0f ? 1.0f : (m_MaxDistance - distance) / range;
            break;
        }
        case kRolloffCustom:
            result = m_MaxDistance <= 0.0f ? 1.0f : m_RolloffCustomCurve.Evaluate(distance / m_MaxDistance);
            break;
        default:
            break;
    }
    return Clamp(result, 0.0f, 1.0f);
}

// FMOD knows only the channel, so the source is found through the channel's user data, the voice
// and its back pointer. A break anywhere in that chain gives 1, no attenuation, which is also what
// a voice gets after its source has let go of it.
float AudioSource::rolloffCallback(FMOD_CHANNEL* channel, float distance)
{
    SoundUserDataGeneric* userData = nullptr;
    if (channel == nullptr || FMOD_ChannelFromHandle(channel)->getUserData(reinterpret_cast<void**>(&userData)) != FMOD_OK || userData == nullptr)
        return 1.0f;
    // User data is an untyped pointer, so the tag has to match before it is cast to a voice.
    if (userData->m_TypeTag != GetSoundChannelInstanceUserDataTag() || userData->m_Data == nullptr)
        return 1.0f;
    SoundChannelInstance* voice = static_cast<SoundChannelInstance*>(userData->m_Data);
    return voice->m_AudioSource != nullptr ? voice->m_AudioSource->CalculateVolumeModifierForDistance(distance) : 1.0f;
}

bool AudioSource::UpdateParameters(SoundChannel channel)
{
    if (!channel.IsValid())
        return false;
    SoundChannelInstance& voice = *channel.GetInstance();
    bool playing = false;
    // Only an invalid handle ends the update. The value of playing is not used, so a voice that is
    // not sounding at the moment is still kept up to date.
    if (voice.isPlaying(&playing) == FMOD_ERR_INVALID_HANDLE)
        return false;

    Transform* transform = QueryComponent<Transform>();
    Vector3f position(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::identity();
    if (transform != nullptr)
        transform->GetPositionAndRotation(position, rotation);

    // The velocity drives the Doppler effect. A rigid body supplies its own; otherwise it comes
    // from the movement since the last update, so 0.5 units at 60 frames per second give 30 units
    // per second. Without a time manager it is zero.
    Vector3f velocity;
    Orlim::GameObject* gameObject = GetGameObjectPtr();
    Orlim::Component* component = gameObject != nullptr ? gameObject->QueryComponentImplementation(ClassID(Rigidbody)) : nullptr;
    Rigidbody* body = component != nullptr ? ComponentAsRigidbody(*component) : nullptr;
    IPhysics* physics = GetIPhysics();
    if (body != nullptr && physics != nullptr)
        velocity = physics->GetRigidBodyVelocity(*body);
    else
    {
        const float inverseDelta = GetManagerPtrFromContext(kTimeManagerSlot) != nullptr ? GetTimeManager().GetInvDeltaTime() : 0.0f;
        velocity = (position - m_LastPosition) * inverseDelta;
    }

    // Most sources keep their rotation from frame to frame: the Euler conversion's
    // trigonometry runs only when it changed.
    if (!(rotation == m_LastConeRotation))
    {
        // m_LastConeRotation starts as four zeros, which no unit quaternion equals, so the first
        // update converts even an unrotated source.
        const Vector3f euler = QuaternionToEuler(rotation);
        const float length = Magnitude(euler);
        // An unrotated source has Euler angles of zero length, which cannot be normalised, so the
        // zero vector is kept.
        m_LastCone = length > Vector3f::epsilon ? euler / length : Vector3f(0.0f, 0.0f, 0.0f);
        m_LastConeRotation = rotation;
    }
    FMOD_VECTOR orientation = ToFMOD(m_LastCone);
    voice.set3DConeOrientation(&orientation);
    // A voice that plays the source's script filter has no sound and is made 2D: the kit
    // refuses it a place, and asking every frame would log that refusal every frame.
    if (!voice.GetSoundHandle().IsNull())
    {
        FMOD_VECTOR pos = ToFMOD(position), vel = ToFMOD(velocity);
        voice.set3DAttributes(&pos, &vel);
    }

    AudioManager* manager = GetAudioManagerPtr();
    AudioListenerRegistration* listener = manager != nullptr ? manager->GetAudioListener() : nullptr;
    if (listener != nullptr)
    {
        const float distance = Magnitude(position - listener->GetLastPosition());
        // The distance curves run over this fraction of the maximum distance: 125 units of 500 are
        // read at 0.25.
        const float normalised = m_MaxDistance > 0.0f ? distance / m_MaxDistance : 0.0f;
        voice.set3DPanLevel(EvaluateAtDistance(m_PanLevelCustomCurve, normalised));

        const float mix = m_BypassReverbZones ? 0.0f : EvaluateAtDistance(m_ReverbZoneMixCustomCurve, normalised);
        // The channel's properties are read first and only Room is changed, so the other reverb
        // settings are written back as they were.
        FMOD_REVERB_CHANNELPROPERTIES reverb = {};
        voice.getReverbProperties(&reverb);
        // Room counts in hundredths of a decibel. A mix of 0.5 gives log10(0.5) * 2000, about
        // -602; a mix of 1 gives 0 and 1.1 gives 1000. Zero has no finite logarithm, so it is set
        // directly to -10000, which is silence.
        reverb.Room = mix > 1.0f ? static_cast<int>((mix - 1.0f) * 10000.0f) : mix > 0.0f ? static_cast<int>(std::log10(mix) * 2000.0f) : -10000;
        voice.setReverbProperties(&reverb);

        // The curve holds a fraction of a full turn, so 0.25 becomes 90 degrees. A source without
        // a clip gets no spread.
        if (static_cast<AudioClip*>(m_AudioClip) != nullptr)
            voice.set3DSpread(EvaluateAtDistance(m_SpreadCustomCurve, normalised) * 360.0f);
        // A level curve of two or more keys takes the cutoff over, whatever a script set.
        if (AudioLowPassFilter* lowPass = QueryComponent<AudioLowPassFilter>())
        {
            AnimationCurve& curve = lowPass->GetCustomLowpassLevelCurve();
            if (curve.GetKeyCount() >= 2)
            {
                lowPass->SetCutoffFrequency(AudioLowPassFilter::CutoffForLevel(EvaluateAtDistance(curve, normalised)));
            }
        }
    }
    m_LastPosition = position;
    return true;
}

void AudioSource::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(AudioSource::GetClassIDStatic(), kDidAddComponent, &DidAddComponentHandler, Orlim::Component::GetClassIDStatic());
}

// Does nothing until a play has created the wet group, and that play applies the filters itself.
void AudioSource::OnAddComponent()
{
    ApplyFilters();
}

void RegisterClass_AudioSource()
{
    RegisterInitializeClassCallback(AudioSource::GetClassIDStatic(), &AudioSource::RegisterClass, &AudioSource::InitializeClass, nullptr, nullptr);
}
