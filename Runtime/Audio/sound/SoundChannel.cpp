/*
 * Wraps an FMOD channel in a voice object that can be configured before the channel exists. While
 * none is attached, setters store values in a ParameterBuffer and mark them dirty; SetFMODChannel
 * then ties the two together and replays them. The voice is deleted by the kit's end callback, not
 * by its holders: SoundChannel handles share a counted record that is told when the voice dies.
 * Apart from the handles' plain reference counting, the work is meant for the audio main thread,
 * which most methods check on entry.
 */
#include "Runtime/Audio/sound/SoundChannel.h"

#include <cstring>
#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Utilities/HashFunctions.h"

namespace
{
// These texts are hashed into the type tags, so editing one changes its tag.
const char kChannelUserDataString[] = "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
const char kHandleUserDataString[] = "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";

uint32_t Crc(const char* text)
{
    return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text)));
}

float clamp(float value, float lo, float hi) { return value < lo ? lo : value > hi ? hi : value; }
}

// Computed on the first call and kept. The constructor writes the tag into the user data and the
// end callback compares it before casting.
uint32_t GetSoundChannelInstanceUserDataTag()
{
    static const uint32_t tag = Crc(kChannelUserDataString);
    return tag;
}

uint32_t GetSoundHandleInstanceUserDataTag()
{
    static const uint32_t tag = Crc(kHandleUserDataString);
    return tag;
}

const char* GetSoundChannelInstanceUserDataString() { return kChannelUserDataString; }
const char* GetSoundHandleInstanceUserDataString() { return kHandleUserDataString; }

// ----------------------------------------------------------------------------

ParameterBuffer::ParameterBuffer()
{
    // Clears every dirty mark and value in one go. This works as long as the struct holds plain
    // data; a virtual method or a member with its own constructor would be overwritten.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// Sends each marked value once and clears its mark, so a second call with nothing new returns at
// the first test. The channel must not be null. Failures are reported through FMOD_ASSERT and the
// mark is cleared all the same.
void ParameterBuffer::Apply(FMOD::Channel* channel)
{
    if (!anyDirty)
        return;
    anyDirty = false;
    if (IsDirty(kMute)) { FMOD_ASSERT(channel->setMute(mute)); Clear(kMute); }
    if (IsDirty(kCallback)) { FMOD_ASSERT(channel->setCallback(callback)); Clear(kCallback); }
    // The loop mode may be refused by sounds that cannot loop; that is not an error.
    if (IsDirty(kLoop)) { channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF); Clear(kLoop); }
    // SetPosition leaves at most one of the two position marks set, so the order of these two
    // lines does not matter.
    if (IsDirty(kPositionPCM)) { FMOD_ASSERT(channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)); Clear(kPositionPCM); }
    if (IsDirty(kPositionMS)) { FMOD_ASSERT(channel->setPosition(position_ms, FMOD_TIMEUNIT_MS)); Clear(kPositionMS); }
    if (IsDirty(kGroup)) { FMOD_ASSERT(channel->setChannelGroup(group)); Clear(kGroup); }
    if (IsDirty(kPriority)) { FMOD_ASSERT(channel->setPriority(priority)); Clear(kPriority); }
    if (IsDirty(kReverb)) { FMOD_ASSERT(channel->setReverbProperties(&reverbproperties)); Clear(kReverb); }
    // DSP clock delays are 64-bit times split into high and low words; the delay type is the index
    // into both arrays.
    if (IsDirty(kDelayStart))
    {
        FMOD_ASSERT(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], delaylo[FMOD_DELAYTYPE_DSPCLOCK_START]));
        Clear(kDelayStart);
    }
    if (IsDirty(kDelayEnd))
    {
        FMOD_ASSERT(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], delaylo[FMOD_DELAYTYPE_DSPCLOCK_END]));
        Clear(kDelayEnd);
    }
    if (IsDirty(kDelayPause))
    {
        FMOD_ASSERT(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE]));
        Clear(kDelayPause);
    }
    if (IsDirty(kPan)) { FMOD_ASSERT(channel->setPan(pan)); Clear(kPan); }
    // Position and velocity travel together; a lone velocity waits for a position.
    if (IsDirty(kPosition)) { FMOD_ASSERT(channel->set3DAttributes(&pos, &vel)); Clear(kPosition); Clear(kVelocity); }
    if (IsDirty(kOrientation)) { FMOD_ASSERT(channel->set3DConeOrientation(&orientation)); Clear(kOrientation); }
    if (IsDirty(kCone)) { FMOD_ASSERT(channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)); Clear(kCone); }
    if (IsDirty(kDoppler)) { FMOD_ASSERT(channel->set3DDopplerLevel(dopplerlevel)); Clear(kDoppler); }
    if (IsDirty(kMinMaxDistance)) { FMOD_ASSERT(channel->set3DMinMaxDistance(minDist, maxDist)); Clear(kMinMaxDistance); }
    if (IsDirty(kPanLevel)) { FMOD_ASSERT(channel->set3DPanLevel(panlevel)); Clear(kPanLevel); }
    if (IsDirty(kSpread)) { FMOD_ASSERT(channel->set3DSpread(spread)); Clear(kSpread); }
}

// ----------------------------------------------------------------------------

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_SourceVolume(1.0f), m_OneShotVolumeScale(1.0f), m_Pitch(1.0f), m_BaseFrequency(1.0f), m_Paused(paused), m_AudioSource(nullptr),
      m_IsOneShot(false), m_InstanceListNode(this), m_PendingListNode(this), m_ManagerListNode(this), m_FMODChannel(nullptr), m_Sound(sound),
      m_StopRequested(false), m_SharedData(nullptr)
{
    // The callback gets back an untyped pointer. The tag lets it tell this voice's data from
    // another kind before it casts m_Data.
    m_UserData.m_TypeTag = GetSoundChannelInstanceUserDataTag();
    m_UserData.m_Data = this;
    m_UserData.m_TypeString = GetSoundChannelInstanceUserDataString();
    // This is the record that SoundChannel handles share. It has to exist before anyone can ask
    // for it through GetSharedData.
    m_SharedData = WeakPtr<SoundChannelInstance>::SharedData::Create(this, kMemAudio);
    // Without a manager the voice is still valid, just unregistered.
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterChannel(*this);
}

SoundChannelInstance::~SoundChannelInstance()
{
    // The source is told first, while the voice is still whole, so it doesn't keep a pointer to a
    // deleted object.
    if (m_AudioSource != nullptr)
        m_AudioSource->UnbindFromChannelInstance(this);
    m_InstanceListNode.RemoveFromList();
    m_PendingListNode.RemoveFromList();
    m_ManagerListNode.RemoveFromList();
    // Tells the surviving handles that their target is gone. The record itself can outlive the
    // voice for as long as handles hold references.
    if (m_SharedData != nullptr)
        m_SharedData->TargetDied();
    m_SharedData = nullptr;
    m_Sound.Release();
}

// Body shared by the simple setters. The value is stored first in either case. Without a channel
// the field is marked for Apply and FMOD_OK returned; with one, any old mark is dropped and the
// call goes straight to the kit. So setPan(0.5f) on a voice still waiting is sent when
// SetFMODChannel runs. It declares a local and returns, so it must be the last thing in a
// function.
#define SET_PARAMETER(field, assign, call)                 \
    CHECK_AUDIO_MAIN_THREAD();                             \
    assign;                                                \
    if (m_FMODChannel == nullptr)                          \
    {                                                      \
        m_ParameterBuffer.Mark(ParameterBuffer::field);    \
        return FMOD_OK;                                    \
    }                                                      \
    m_ParameterBuffer.Clear(ParameterBuffer::field);       \
    FMOD_RESULT result = call;                             \
    if (result != FMOD_OK)                                 \
        LogFMODError(result, __FILE__, __LINE__, #call);   \
    return result;

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    SET_PARAMETER(kMute, m_ParameterBuffer.mute = mute, m_FMODChannel->setMute(mute))
}

// On an attached channel a refused loop mode is logged and returned, whereas Apply lets it pass
// silently.
FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    SET_PARAMETER(kLoop, m_ParameterBuffer.loop = loop, m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF))
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    SET_PARAMETER(kPan, m_ParameterBuffer.pan = pan, m_FMODChannel->setPan(pan))
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    SET_PARAMETER(kPriority, m_ParameterBuffer.priority = priority, m_FMODChannel->setPriority(priority))
}

// A channel holds one callback, so on an attached voice this takes the place of the one
// SetFMODChannel installed, the one that deletes the voice at the end.
FMOD_RESULT SoundChannelInstance::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    SET_PARAMETER(kCallback, m_ParameterBuffer.callback = callback, m_FMODChannel->setCallback(callback))
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    SET_PARAMETER(kGroup, m_ParameterBuffer.group = group, m_FMODChannel->setChannelGroup(group))
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties)
{
    // A null pointer leaves the stored copy as it was, while an attached channel is passed the
    // pointer as given.
    SET_PARAMETER(kReverb, if (properties != nullptr) m_ParameterBuffer.reverbproperties = *properties, m_FMODChannel->setReverbProperties(properties))
}

FMOD_RESULT SoundChannelInstance::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    SET_PARAMETER(kOrientation, if (orientation != nullptr) m_ParameterBuffer.orientation = *orientation, m_FMODChannel->set3DConeOrientation(orientation))
}

FMOD_RESULT SoundChannelInstance::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    // The parentheses make the three assignments one macro argument; the comma operator runs them
    // in order.
    SET_PARAMETER(kCone,
                  (m_ParameterBuffer.insideconeangle = insideconeangle, m_ParameterBuffer.outsideconeangle = outsideconeangle, m_ParameterBuffer.outsidevolume = outsidevolume),
                  m_FMODChannel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume))
}

FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float level)
{
    SET_PARAMETER(kDoppler, m_ParameterBuffer.dopplerlevel = level, m_FMODChannel->set3DDopplerLevel(level))
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDist, float maxDist)
{
    SET_PARAMETER(kMinMaxDistance, (m_ParameterBuffer.minDist = minDist, m_ParameterBuffer.maxDist = maxDist), m_FMODChannel->set3DMinMaxDistance(minDist, maxDist))
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float panlevel)
{
    // Stored as given; only the kit sees it clamped.
    SET_PARAMETER(kPanLevel, m_ParameterBuffer.panlevel = panlevel, m_FMODChannel->set3DPanLevel(clamp(panlevel, 0.0f, 1.0f)))
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float spread)
{
    SET_PARAMETER(kSpread, m_ParameterBuffer.spread = spread, m_FMODChannel->set3DSpread(spread))
}

FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE type, unsigned int hi, unsigned int lo)
{
    CHECK_AUDIO_MAIN_THREAD();
    // Checked before the type is used as an index into the delay arrays and the field table.
    if (type < FMOD_DELAYTYPE_END_MS || type >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    m_ParameterBuffer.delayhi[type] = hi;
    m_ParameterBuffer.delaylo[type] = lo;
    // Indexed by the delay type, so its order must follow the FMOD enumeration: end in
    // milliseconds, then DSP clock start, end and pause.
    const ParameterBuffer::Field fields[FMOD_DELAYTYPE_MAX] = {ParameterBuffer::kDelayEndMS, ParameterBuffer::kDelayStart, ParameterBuffer::kDelayEnd, ParameterBuffer::kDelayPause};
    if (m_FMODChannel == nullptr)
    {
        m_ParameterBuffer.Mark(fields[type]);
        return FMOD_OK;
    }
    // The new value is about to be sent, so an older mark must not cause it to be sent again.
    m_ParameterBuffer.Clear(fields[type]);
    FMOD_RESULT result = m_FMODChannel->setDelay(type, hi, lo);
    if (result != FMOD_OK)
        LogFMODError(result, __FILE__, __LINE__, "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)");
    return result;
}

FMOD_RESULT SoundChannelInstance::set3DAttributes(FMOD_VECTOR* position, FMOD_VECTOR* velocity)
{
    CHECK_AUDIO_MAIN_THREAD();
    if (position != nullptr)
        m_ParameterBuffer.pos = *position;
    if (velocity != nullptr)
        m_ParameterBuffer.vel = *velocity;
    // Position and velocity are marked separately, because a caller may pass just one of them.
    // With a channel, both marks are dropped and the caller's own pointers are passed on, null
    // included.
    if (m_FMODChannel == nullptr)
    {
        if (position != nullptr)
            m_ParameterBuffer.Mark(ParameterBuffer::kPosition);
        if (velocity != nullptr)
            m_ParameterBuffer.Mark(ParameterBuffer::kVelocity);
        return FMOD_OK;
    }
    m_ParameterBuffer.Clear(ParameterBuffer::kPosition);
    m_ParameterBuffer.Clear(ParameterBuffer::kVelocity);
    FMOD_RESULT result = m_FMODChannel->set3DAttributes(position, velocity);
    if (result != FMOD_OK)
        LogFMODError(result, __FILE__, __LINE__, "m_FMODChannel->set3DAttributes(pos, vel)");
    return result;
}

// Shared by both units. The public callers do the thread check.
FMOD_RESULT SoundChannelInstance::SetPosition(ParameterBuffer::Field field, unsigned int position, FMOD_TIMEUNIT unit)
{
    if (field == ParameterBuffer::kPositionPCM)
        m_ParameterBuffer.position_pcm = position;
    else
        m_ParameterBuffer.position_ms = position;
    // The latest seek wins in either unit: SetPositionPCM(44100) followed by SetPositionMS(500)
    // leaves just the 500 ms pending.
    m_ParameterBuffer.Clear(ParameterBuffer::kPositionPCM);
    m_ParameterBuffer.Clear(ParameterBuffer::kPositionMS);
    if (m_FMODChannel == nullptr)
    {
        m_ParameterBuffer.Mark(field);
        return FMOD_OK;
    }
    FMOD_RESULT result = m_FMODChannel->setPosition(position, unit);
    // A stream still filling takes the position at a later update.
    if (result == FMOD_ERR_NOTREADY)
        m_ParameterBuffer.Mark(field);
    else if (result != FMOD_OK)
        LogFMODError(result, __FILE__, __LINE__, "result");
    // Failures were logged or set aside for a retry above, so callers get FMOD_OK in every case.
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int position)
{
    CHECK_AUDIO_MAIN_THREAD();
    return SetPosition(ParameterBuffer::kPositionPCM, position, FMOD_TIMEUNIT_PCM);
}

FMOD_RESULT SoundChannelInstance::SetPositionMS(unsigned int position)
{
    CHECK_AUDIO_MAIN_THREAD();
    return SetPosition(ParameterBuffer::kPositionMS, position, FMOD_TIMEUNIT_MS);
}

// Answers from the stored values even when a channel is attached. Either output pointer may be
// null.
FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE type, unsigned int* hi, unsigned int* lo)
{
    CHECK_AUDIO_MAIN_THREAD();
    if (type < FMOD_DELAYTYPE_END_MS || type >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    if (hi) *hi = m_ParameterBuffer.delayhi[type];
    if (lo) *lo = m_ParameterBuffer.delaylo[type];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties)
{
    CHECK_AUDIO_MAIN_THREAD();
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *properties = m_ParameterBuffer.reverbproperties;
    // The stored copy is the final answer while no channel is attached. Otherwise the channel is
    // asked, and its result code is what the caller gets.
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return m_FMODChannel->getReverbProperties(properties);
}

FMOD_RESULT SoundChannelInstance::GetPositionPCM(unsigned int* position)
{
    CHECK_AUDIO_MAIN_THREAD();
    // An attached channel reports its real position. Before that, the stored PCM position is
    // returned, 0 if none was set; it is kept apart from the millisecond one and not converted.
    if (m_FMODChannel != nullptr)
        return m_FMODChannel->getPosition(position, FMOD_TIMEUNIT_PCM);
    *position = m_ParameterBuffer.position_pcm;
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::GetPositionMS(unsigned int* position)
{
    CHECK_AUDIO_MAIN_THREAD();
    if (m_FMODChannel != nullptr)
        return m_FMODChannel->getPosition(position, FMOD_TIMEUNIT_MS);
    *position = m_ParameterBuffer.position_ms;
    return FMOD_OK;
}

// A voice still waiting for its channel reports false with FMOD_OK, so false does not by itself
// mean that the sound has ended.
FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    CHECK_AUDIO_MAIN_THREAD();
    if (m_FMODChannel != nullptr)
        return m_FMODChannel->isPlaying(playing);
    *playing = false;
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getCurrentSound(FMOD::Sound** sound)
{
    CHECK_AUDIO_MAIN_THREAD();
    // Until a channel is attached there is nothing to ask, and unlike the position getters this
    // one returns an error and leaves the output alone.
    if (m_FMODChannel == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    return m_FMODChannel->getCurrentSound(sound);
}

void SoundChannelInstance::SetFMODChannel(FMOD::Channel* channel)
{
    CHECK_AUDIO_MAIN_THREAD();
    // Null detaches the voice; later setters then go back to buffering.
    m_FMODChannel = channel;
    if (channel == nullptr)
        return;
    // User data goes in before the callback, which looks up the voice through it.
    FMOD_ASSERT(m_FMODChannel->setUserData(&m_UserData));
    FMOD_ASSERT(m_FMODChannel->setCallback(&SoundChannelInstance::FMODChannelCallback));
    // The base frequency has to be read before the buffered parameters are applied, because
    // UpdatePitch multiplies by it and would otherwise use the initial 1.0.
    FMOD_ASSERT(m_FMODChannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    CHECK_AUDIO_MAIN_THREAD();
    if (m_FMODChannel == nullptr)
        return;
    // The pause state comes last, so a voice that isn't paused starts with its position, group,
    // volume and pitch already in place.
    m_ParameterBuffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

void SoundChannelInstance::UpdateVolume()
{
    CHECK_AUDIO_MAIN_THREAD();
    // Nothing is marked dirty when no channel exists: ApplyBufferedParameters calls this again on
    // attachment. Pitch and pause work the same way.
    if (m_FMODChannel != nullptr)
        FMOD_ASSERT(m_FMODChannel->setVolume(GetMixVolume()));
}

void SoundChannelInstance::UpdatePitch()
{
    CHECK_AUDIO_MAIN_THREAD();
    // Pitch is a factor on the sound's own rate: 1.5 on a 44100 Hz sound sets 66150 Hz.
    if (m_FMODChannel != nullptr)
        FMOD_ASSERT(m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState()
{
    CHECK_AUDIO_MAIN_THREAD();
    if (m_FMODChannel != nullptr)
        FMOD_ASSERT(m_FMODChannel->setPaused(m_Paused));
}

void SoundChannelInstance::Update()
{
    CHECK_AUDIO_MAIN_THREAD();
    if (m_FMODChannel == nullptr)
        return;
    // Retries a seek that SetPosition had to put off. Any result other than FMOD_OK keeps the
    // mark, so the next Update tries again without logging.
    if (m_ParameterBuffer.IsDirty(ParameterBuffer::kPositionPCM) && m_FMODChannel->setPosition(m_ParameterBuffer.position_pcm, FMOD_TIMEUNIT_PCM) == FMOD_OK)
        m_ParameterBuffer.Clear(ParameterBuffer::kPositionPCM);
    if (m_ParameterBuffer.IsDirty(ParameterBuffer::kPositionMS) && m_FMODChannel->setPosition(m_ParameterBuffer.position_ms, FMOD_TIMEUNIT_MS) == FMOD_OK)
        m_ParameterBuffer.Clear(ParameterBuffer::kPositionMS);
}

void SoundChannelInstance::Stop()
{
    CHECK_AUDIO_MAIN_THREAD();
    // A voice in the pending list may have no channel to stop yet, so the request is remembered as
    // a flag.
    if (m_PendingListNode.IsInList())
        m_StopRequested = true;
    // The kit may report the end, and so destroy this voice, inside the call.
    if (m_FMODChannel != nullptr)
        FMOD_ASSERT(m_FMODChannel->stop());
}

FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL* handle, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    CHECK_AUDIO_MAIN_THREAD();
    FMOD::Channel* fmodchannel = FMOD_ChannelFromHandle(handle);
    SoundUserDataGeneric* userData = nullptr;
    FMOD_ASSERT(fmodchannel->getUserData ((void**)&userData));
    // A channel without user data, or with data of another kind, is left alone. The tag is read
    // through SoundUserDataGeneric, so any user data on these channels has to begin with that
    // layout.
    if (userData == nullptr || userData->m_TypeTag != GetSoundChannelInstanceUserDataTag())
        return FMOD_OK;
    // Other callback types arrive here too; just the end of play destroys the voice.
    if (userData->m_Data == nullptr || type != FMOD_CHANNEL_CALLBACKTYPE_END)
        return FMOD_OK;
    // The user data record is a member of the voice, so the channel must let go of it before the
    // delete below frees it.
    FMOD_ASSERT(fmodchannel->setUserData(NULL));
    SoundChannelInstance* instance = static_cast<SoundChannelInstance*>(userData->m_Data);
    // The destructor takes the voice out of its lists and notifies the handles. Neither instance
    // nor userData may be used after this.
    ORLIM_DELETE(instance, kMemAudio);
    return FMOD_OK;
}

// ----------------------------------------------------------------------------

SoundChannel::SoundChannel(WeakPtr<SoundChannelInstance>::SharedData* data) : m_Data(data)
{
    // A handle counts references on the shared record, not on the voice, so copying or dropping
    // handles neither prolongs nor stops playback.
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundChannel::SoundChannel(const SoundChannel& other) : m_Data(other.m_Data)
{
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    // Equal records need no work, which also covers self-assignment.
    if (m_Data != other.m_Data)
    {
        // The old record is released last, once this handle already points to the new one and
        // holds its reference.
        WeakPtr<SoundChannelInstance>::SharedData* previous = m_Data;
        m_Data = other.m_Data;
        if (m_Data != nullptr)
            m_Data->AddRef();
        if (previous != nullptr)
            previous->Release();
    }
    return *this;
}

SoundChannel::~SoundChannel()
{
    if (m_Data != nullptr)
        m_Data->Release();
}

// The new voice is not owned by the returned handle. It lives until something deletes it, normally
// the end callback, even if every handle has gone.
SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    SoundChannelInstance* instance = ORLIM_NEW(SoundChannelInstance, kMemAudio)(sound, paused);
    return SoundChannel(instance->GetSharedData());
}

// Every call made through a handle passes this thread check. The result of GetInstance is handed
// on untested, so a caller has to know that the voice still exists.
SoundChannelInstance* SoundChannel::operator->() const
{
    __audio_mainthread_check_internal("SoundChannelInstance *SoundChannel::operator->() const");
    return GetInstance();
}

void SoundChannel::Detach()
{
    if (m_Data == nullptr)
        return;
    // Clears the target for every sharer and drops this handle's reference.
    m_Data->TargetDied();
    // No Release here, since the reference is already dropped. With the pointer null, the
    // destructor and a second Detach do nothing.
    m_Data = nullptr;
}
