/*
 * Holds one set of sound settings and shares it between a main voice and a list of one-shot
 * voices, each reached through a SoundChannel. Game code comes in through the playback calls and
 * property setters; the audio manager and the voices come in through the overridden methods. A
 * property setter whose body is given here only stores its value, while the others are defined out
 * of line, where a change can be passed on to voices already playing. Fields are grouped as
 * playback state, persisted settings and unpersisted settings, so a new field belongs in the group
 * that matches whether it is saved.
 */
#pragma once

// The component that plays audio clips in the scene: one main voice started by
// Play (at once, delayed, or scheduled on the DSP clock) and any number of
// fire-and-forget one-shot voices. It stores the settings every voice gets and
// recomputes their 3D parameters each frame from its transform and the listener.

#include <cstdint>
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/LinkedList.h"

// Declarations are enough here because the header names these types only by pointer, reference or
// PPtr. Code that uses their members needs the full definitions.
class AudioClip;
class AudioMixerGroup;
namespace FMOD { class ChannelGroup; class DSP; }

// The source keeps the mode as a plain int among its persisted settings, so renumbering a value
// would change the meaning of data already saved.
enum RolloffMode
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

// With two bases, a pointer to the AudioSourceRegistration part may hold a different address from
// the AudioSource pointer. Convert between them with a C++ cast that knows both types, never by
// reinterpreting the address.
class AudioSource : public AudioBehaviour, public AudioSourceRegistration
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour, 82)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // One fire-and-forget voice together with its own list link. The node is given the address of
    // the record that contains it, so a record must stay at that address while it is linked.
    struct OneShot
    {
        OneShot() : m_Node(this) {}
        ListNode<OneShot> m_Node;
        SoundChannel m_Channel;
    };

    AudioSource(MemLabelId label, ObjectCreationMode mode);
    ~AudioSource() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void MainThreadCleanup() override;

    // Playback.
    void Play(double time = 0.0);
    // The clip is a reference, so the caller must have checked for null before the call.
    void PlayOneShot(AudioClip& clip, float volumeScale = 1.0f);
    // There is no default for the flag, so each caller has to decide whether the one-shot voices
    // stop along with the main voice.
    void Stop(bool stopOneShots) override;
    void Pause();
    void UnPause();
    bool IsPlaying();
    bool IsPlayingScripting() { return IsPlaying(); }
    bool IsPaused();
    bool AnyChannelPaused();
    void SetScheduledStartTime(double time);
    void SetScheduledEndTime(double time);
    float GetSecPosition();
    void SetSecPosition(float seconds);
    // A whole sample count is exact where float seconds are not: between 512 and 1024 seconds,
    // neighbouring floats are 1/16384 s apart, about 3 samples at 48 kHz.
    unsigned int GetSamplePosition();
    void SetSamplePosition(unsigned int position);
    // The pointer carries no size, so the caller's buffer must have room for count floats.
    void GetOutputData(float* samples, int count, int channelOffset);
    void GetSpectrumData(float* samples, int count, int channelOffset, int window);
    AudioClip* GetAudioClip() const;
    void SetAudioClip(AudioClip* clip);
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool ignore);
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    void SetIgnoreListenerVolume(bool ignore);

    // Registration with the audio manager and the voices.
    void Update() override;
    void FixedUpdate() override;
    void UpdatePauseState() override;
    SoundChannelInstance* GetMainChannelInstance() override;
    // Raises the flag and does nothing else: it sets no start time, and with no argument it cannot
    // be used to cancel a scheduled start.
    void SetHasScheduledStart() override { m_HasScheduledStartDelay = true; }
    void ConfigureFMODGroups() override;
    void UnbindFromChannelInstance(SoundChannelInstance* instance) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void DoUpdate();
    void Cleanup();
    void CreateFMODGroups();
    void ApplyFilters();
    void OnAddComponent();
    static void InitializeClass();

    // Settings pushed to every voice.
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    float GetPan() const { return m_Pan; }
    void SetPan(float pan);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetInsideConeAngle() const { return m_InsideConeAngle; }
    void SetInsideConeAngle(float angle);
    float GetOutsideConeAngle() const { return m_OutsideConeAngle; }
    void SetOutsideConeAngle(float angle);
    float GetOutsideConeVolume() const { return m_OutsideConeVolume; }
    void SetOutsideConeVolume(float volume);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);
    int GetRolloffMode() const { return m_RolloffMode; }
    // Stores the int without checking its range or touching a voice, so pass a RolloffMode value;
    // a playing voice is affected only once later code reads the field.
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    // Changes the stored setting only; the call itself neither starts nor stops the source.
    void SetPlayOnAwake(bool playOnAwake) { m_PlayOnAwake = playOnAwake; }
    bool GetBypassEffects() const { return m_BypassEffects; }
    void SetBypassEffects(bool bypass);
    bool GetBypassListenerEffects() const { return m_BypassListenerEffects; }
    void SetBypassListenerEffects(bool bypass);
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    void SetBypassReverbZones(bool bypass);
    // Typed as a general Object reference, so a caller that needs the mixer group itself must
    // still resolve and cast it.
    const PPtr<Object>& GetOutputAudioMixerGroup() const { return m_OutputAudioMixerGroup; }
    void SetOutputAudioMixerGroup(const PPtr<Object>& group);
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }

    // The class has no float field for pan level, reverb zone mix or spread, only a curve for
    // each. A level and its curve are therefore not two independent settings.
    float GetPanLevel() const;
    void SetPanLevel(float level);
    float GetReverbZoneMix() const;
    void SetReverbZoneMix(float mix);
    float GetSpread() const;
    void SetSpread(float spread);
    // Returns a reference to the member, so a caller that must keep the old curve across a later
    // set has to copy it.
    const AnimationCurve& GetCustomRolloffCurve() const { return m_RolloffCustomCurve; }
    void SetCustomRolloffCurve(const AnimationCurve& curve);
    const AnimationCurve& GetCustomPanLevelCurve() const { return m_PanLevelCustomCurve; }
    void SetCustomPanLevelCurve(const AnimationCurve& curve);
    const AnimationCurve& GetCustomSpreadCurve() const { return m_SpreadCustomCurve; }
    void SetCustomSpreadCurve(const AnimationCurve& curve);
    const AnimationCurve& GetCustomReverbZoneMixCurve() const { return m_ReverbZoneMixCustomCurve; }
    void SetCustomReverbZoneMixCurve(const AnimationCurve& curve);

    void AssignProps();
    // Handles the one channel it is given, so the same code can serve the main voice and a
    // one-shot.
    bool UpdateParameters(SoundChannel channel);
    float CalculateVolumeModifierForDistance(float distance) override;
    // Static because FMOD calls a plain function pointer, which carries no object; the source has
    // to be found from the channel.
    static float rolloffCallback(FMOD_CHANNEL* channel, float distance);

    // Read by tests and the frame update.
    const SoundChannel& GetChannel() const { return m_Channel; }
    // This is the live list and not a copy, so whatever a caller links or unlinks changes the
    // source itself.
    List<OneShot>& GetOneShots() { return m_OneShots; }
    bool HasScheduledStartDelay() const { return m_HasScheduledStartDelay; }
    bool HasScheduledEndDelay() const { return m_HasScheduledEndDelay; }
    bool IsLoadedFromOldVersion() const { return m_LoadedFromOldVersion; }
    FMOD::ChannelGroup* GetDryGroup() const { return m_dryGroup; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }

    void CorrectScheduledTimeAfterUnpause(uint64_t ticks);
    // Works from its arguments alone and reads no source's settings. The result goes into curve,
    // the only argument passed by reference.
    static void CreateOpenALRolloff(AnimationCurve& curve, float rolloffFactor, float minVolume, float maxVolume, float volume, float maxDistance);

private:
    // The function is taken by value, so a functor that gathers a result must hold a reference or
    // pointer to it; a total kept inside the functor would stay in the copy.
    template<class F> void ForEachVoice(F function);
    void ResumeOutputMixer();
    AudioMixerGroup* OutputMixerGroup() const;
    FMOD::ChannelGroup* OutputMixerChannelGroup() const;
    // False when nothing may play (audio off, the source disabled, with its warning).
    bool PrepareToPlay(AudioClip* clip);
    // A DSP-clock delay at DSP time t on the main voice; false without one.
    bool SetScheduledDelay(FMOD_DELAYTYPE type, double time);
    void PlayWithoutClip();
    // Being const, it cannot reassign the source's own fields even when create is true; its
    // results go into dsps.
    bool GetFilterComponents(dynamic_array<FMOD::DSP*>& dsps, bool create) const;
    void SetFilterUnitsActive();
    void ClearVoiceBackPointers();
    int ResolveUpdateMode();

    // Playback state.
    SoundChannel m_Channel;
    // The main voice is not a member of this list, so work meant for every voice must cover
    // m_Channel as well.
    List<OneShot> m_OneShots;
    // This and the two groups below are raw FMOD pointers. FMOD objects are freed with release()
    // and not delete, so destroying the fields frees nothing by itself.
    FMOD::DSP* m_PlayingDSP;
    FMOD::ChannelGroup* m_dryGroup;
    FMOD::ChannelGroup* m_wetGroup;
    // Needs 64 bits because a clock counted in samples outgrows 32: at 48 kHz it would wrap after
    // 2^32 / 48000 = 89478 seconds, about 24.9 hours.
    uint64_t m_PauseStartDSPClock;
    unsigned int m_SamplePosition;
    // Separate from m_VelocityUpdateMode, which keeps exactly what its setter was given; this one
    // is playback state and has no accessor.
    int m_UpdateMode;
    bool m_Pause;
    // Start and end have separate flags, so a source can have an end scheduled without a delayed
    // start.
    bool m_HasScheduledStartDelay;
    bool m_HasScheduledEndDelay;

    // Persisted settings.
    PPtr<Object> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake;
    float m_Volume;
    float m_Pitch;
    bool m_Loop;
    bool m_Mute;
    int m_Priority;
    float m_DopplerLevel;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Pan;
    int m_RolloffMode;
    bool m_BypassEffects;
    bool m_BypassListenerEffects;
    bool m_BypassReverbZones;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;

    // Unpersisted settings.
    float m_InsideConeAngle;
    float m_OutsideConeAngle;
    float m_OutsideConeVolume;
    bool m_IgnoreListenerVolume;
    bool m_IgnoreListenerPause;
    bool m_LoadedFromOldVersion;
    int m_VelocityUpdateMode;
    Vector3f m_LastPosition;
    // The world rotation the cone was last worked out for (all zero, no rotation, before the first) and its cone.
    Quaternionf m_LastConeRotation;
    // Valid only for m_LastConeRotation, so the two must be updated together. A unit rotation has
    // squares summing to 1, as in (0, 0, 0, 1), so the initial all-zero value can never match a
    // real one and the first cone is always worked out.
    Vector3f m_LastCone;
};
