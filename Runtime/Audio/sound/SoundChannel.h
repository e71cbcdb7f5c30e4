/*
 * Keeps what one playing sound needs on the engine's side, and hands it out through handles that
 * notice its death. The manager starts a waiting voice in a set order: the kit channel is given
 * with SetFMODChannel, then ApplyBufferedParameters runs, then the volume and pause updates. Until
 * that moment the voice's getters and setters have only the parameter buffer to work with. A voice
 * can be destroyed from inside a kit call, so code outside should hold a SoundChannel rather than
 * a bare instance pointer.
 */
#pragma once

// A voice: the engine's side of one kit channel. Settings made before the kit
// hands out the channel wait in the parameter buffer and are replayed, in a
// fixed order and once each, when it arrives. The kit ends channels on its own;
// its end callback destroys the instance, and every handle then reads empty.

#include <cstdint>
#include "PlatformLayer/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/WeakPtr.h"

class AudioSourceRegistration;
class SoundChannelInstance;

struct ParameterBuffer
{
    // Each value is a bit position in the 32 bit dirty word, so kFieldCount, now 21, can't go
    // above 32. kPositionPCM and kPositionMS are places in the sound, while kPosition is the place
    // in 3D space.
    enum Field
    {
        kMute, kCallback, kLoop, kPositionPCM, kPositionMS, kGroup, kPriority, kReverb,
        kDelayStart, kDelayEnd, kDelayPause, kDelayEndMS, kPan, kPosition, kVelocity, kOrientation,
        kCone, kDoppler, kMinMaxDistance, kPanLevel, kSpread, kFieldCount
    };

    ParameterBuffer();
    // Marking kPan, which is 12, sets bit 0x1000; marking it twice changes nothing more.
    void Mark(Field field) { dirty |= 1u << field; anyDirty = true; }
    // Leaves anyDirty as it is, so that flag tells that something was marked once, not that a bit
    // is still set.
    void Clear(Field field) { dirty &= ~(1u << field); }
    bool IsDirty(Field field) const { return (dirty & (1u << field)) != 0; }
    void Apply(FMOD::Channel* channel);

    bool mute;
    FMOD_CHANNEL_CALLBACK callback;
    bool loop;
    unsigned int position_pcm;
    unsigned int position_ms;
    FMOD::ChannelGroup* group;
    int priority;
    FMOD_REVERB_CHANNELPROPERTIES reverbproperties;
    // One slot per FMOD_DELAYTYPE. The high and low words form one value, so they must be written
    // and read as a pair.
    unsigned int delayhi[FMOD_DELAYTYPE_MAX];
    unsigned int delaylo[FMOD_DELAYTYPE_MAX];
    float pan;
    FMOD_VECTOR pos;
    FMOD_VECTOR vel;
    FMOD_VECTOR orientation;
    float insideconeangle;
    float outsideconeangle;
    float outsidevolume;
    float dopplerlevel;
    float minDist;
    float maxDist;
    float panlevel;
    float spread;

    uint32_t dirty;
    bool anyDirty;
};

class SoundChannelInstance
{
public:
    SoundChannelInstance(const SoundHandle& sound, bool paused);
    ~SoundChannelInstance();

    // Kit-mirroring setters: buffered without a kit channel, sent at once with one.
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT SetLoop(bool loop);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE type, unsigned int hi, unsigned int lo);
    FMOD_RESULT set3DAttributes(FMOD_VECTOR* position, FMOD_VECTOR* velocity);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT set3DMinMaxDistance(float minDist, float maxDist);
    FMOD_RESULT set3DPanLevel(float panlevel);
    FMOD_RESULT set3DSpread(float spread);
    FMOD_RESULT SetPositionPCM(unsigned int position);
    FMOD_RESULT SetPositionMS(unsigned int position);

    FMOD_RESULT getDelay(FMOD_DELAYTYPE type, unsigned int* hi, unsigned int* lo);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT GetPositionPCM(unsigned int* position);
    FMOD_RESULT GetPositionMS(unsigned int* position);
    FMOD_RESULT isPlaying(bool* playing);
    FMOD_RESULT getCurrentSound(FMOD::Sound** sound);

    void SetFMODChannel(FMOD::Channel* channel);
    void ApplyBufferedParameters();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void Update();
    void Stop();

    // Static because the kit takes a plain function pointer; the voice has to be found from the
    // channel it passes in.
    static FMOD_RESULT FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1, void* data2);

    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    const ParameterBuffer& GetParameterBuffer() const { return m_ParameterBuffer; }
    const SoundHandle& GetSoundHandle() const { return m_Sound; }
    bool IsStopRequested() const { return m_StopRequested; }
    // The one-shot scale counts only for one-shots: with a source volume of 0.5 and a scale of 0.5
    // a one-shot gives 0.25, another voice 0.5.
    float GetMixVolume() const { return m_IsOneShot ? m_SourceVolume * m_OneShotVolumeScale : m_SourceVolume; }
    WeakPtr<SoundChannelInstance>::SharedData* GetSharedData() const { return m_SharedData; }

    // Set by the owners, who then call the matching Update.
    float m_SourceVolume;
    float m_OneShotVolumeScale;
    float m_Pitch;
    float m_BaseFrequency;
    bool m_Paused;
    AudioSourceRegistration* m_AudioSource;
    bool m_IsOneShot;

    // Separate nodes let a voice be in several lists at once: one waiting for its sound to load is
    // in that sound's m_Channels and m_PendingChannels together.
    ListNode<SoundChannelInstance> m_InstanceListNode;
    ListNode<SoundChannelInstance> m_PendingListNode;
    ListNode<SoundChannelInstance> m_ManagerListNode;

private:
    // Lists and the shared block refer to a voice by its address, so a copy would be unknown to
    // them.
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;
    FMOD_RESULT SetPosition(ParameterBuffer::Field field, unsigned int position, FMOD_TIMEUNIT unit);

    ParameterBuffer m_ParameterBuffer;
    SoundUserDataGeneric m_UserData;
    FMOD::Channel* m_FMODChannel;
    // A counted handle: while the voice lives, its sound can't drop to the count at which it is
    // disposed as unreferenced.
    SoundHandle m_Sound;
    // Read by the manager's update, which reclaims a waiting voice with this set instead of
    // starting it.
    bool m_StopRequested;
    WeakPtr<SoundChannelInstance>::SharedData* m_SharedData;
};

// A weak handle to a voice; reads empty once the voice is gone.
class SoundChannel
{
public:
    SoundChannel() : m_Data(nullptr) {}
    explicit SoundChannel(WeakPtr<SoundChannelInstance>::SharedData* data);
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    static SoundChannel Create(const SoundHandle& sound, bool paused);

    // Both tests are needed, as the shared block can outlive the voice and then holds a null
    // pointer.
    bool IsValid() const { return m_Data != nullptr && m_Data->GetRawPtr() != nullptr; }
    bool IsNull() const { return !IsValid(); }
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* GetInstance() const { return m_Data != nullptr ? static_cast<SoundChannelInstance*>(m_Data->GetRawPtr()) : nullptr; }
    // After stopping: every handle sharing this voice reads empty.
    void Detach();

private:
    WeakPtr<SoundChannelInstance>::SharedData* m_Data;
};
