/*
 * Loads kit sounds, shares them between handles, starts voices on them and frees them again. A
 * record's one list node moves from the loading to the loaded list and at the end to the disposal
 * list. GetHandle and createSound file a record by its mode; Update then polls loads, starts
 * voices that waited, promotes loaded records and destroys disposed ones. Dropping the last handle
 * only queues a record, so a caller further up the stack can still use its pointer until Update
 * runs. Loops that wait for the lists to drain call Update and the kit's own update in turn, under
 * a watchdog.
 */
#include "Runtime/Audio/sound/SoundManager.h"

#include <cstdlib>
#include <cstring>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The flat share of a record in memory totals: a sound that isn't loaded reports 192, one for
// which the kit reports 1000 bytes gives 1192.
const unsigned int kInstanceReportedSize = 192;

FMOD::System* GetKit()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetFMODSystem() : nullptr;
}

// May load the clip, but only for an id above zero. Zero stands for no clip, and a negative id
// without a live object gives null.
Object* ResolveClip(int clip)
{
    if (clip == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(clip))
        return object;
    return clip > 0 ? ReadObjectFromPersistentManager(clip) : nullptr;
}

// The clip as context of a message, while it still exists.
int ContextOf(const SoundHandle::Instance& instance)
{
    // Unlike ResolveClip this never loads, so logging a message can't bring a clip back into
    // memory.
    return instance.m_Clip != 0 && Object::IDToPointer(instance.m_Clip) != nullptr ? instance.m_Clip : 0;
}

// Steps on before calling the function, because the function may unlink, move or destroy the item
// it gets. It must not destroy the item after that one, which the iterator already points at.
template<class T, class F>
void ForEachNode(List<T>& list, F function)
{
    for (typename List<T>::iterator it = list.begin(); it != list.end();)
    {
        T& item = *it;
        ++it;
        function(item);
    }
}

const SampleClip* ClipOf(const SoundHandle::Instance& instance)
{
    Object* clip = instance.m_Clip != 0 ? Object::IDToPointer(instance.m_Clip) : nullptr;
    // The id may belong to an object of another class, so the type is checked before the cast.
    // Callers take null as having no clip settings to apply.
    return clip != nullptr && clip->IsDerivedFrom(SampleClip::GetClassIDStatic()) ? static_cast<const SampleClip*>(clip) : nullptr;
}

void DestroyVoice(SoundChannelInstance* voice)
{
    ORLIM_DELETE(voice, kMemAudio);
}
}

// ----------------------------------------------------------------------------
// Handles

SoundHandle::SoundHandle(Instance* instance) : m_Data(instance != nullptr ? instance->m_SharedData : nullptr)
{
    // After Dispose an instance has no shared block, so a handle made from it is empty.
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Data(other.m_Data)
{
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    // Handles on the same block need no change, which also covers self-assignment. Otherwise the
    // new block is counted before the old one is dropped, so nothing the drop sets off can take
    // the new block away.
    if (m_Data != other.m_Data)
    {
        if (other.m_Data != nullptr)
            other.m_Data->AddRef();
        Drop();
        m_Data = other.m_Data;
    }
    return *this;
}

SoundHandle::~SoundHandle()
{
    Drop();
}

void SoundHandle::Release()
{
    Drop();
}

void SoundHandle::Drop()
{
    if (m_Data == nullptr)
        return;
    // The instance is read first, as the block may be gone after the release. Clearing m_Data
    // before it means that a repeated Drop, such as Release followed by the destructor, counts
    // down once.
    SharedData* data = m_Data;
    Instance* instance = static_cast<Instance*>(data->GetRawPtr());
    m_Data = nullptr;
    // A live instance holds its own reference, so the block outlives this release.
    data->Release();
    if (instance != nullptr)
        instance->ReleaseIfNotReferenced();
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    CHECK_AUDIO_MAIN_THREAD();
    Instance* instance = GetInstance();
    // A sound that is still loading passes this test; its voice is created now and waits.
    if (instance == nullptr || instance->m_LoadState == kLoadStateFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

// ----------------------------------------------------------------------------
// Instances

SoundHandle::Instance::Instance()
    : m_Node(this), m_SubSoundIndex(-1), m_FSB(nullptr), m_Sound(nullptr), m_LoadState(kLoadStateOpeningContainer), m_Mode(0), m_Clip(0),
      m_ClipPtr(nullptr), m_Flags(0), m_RingNext(this), m_RingPrev(this), m_UpdateCount(0), m_Disposed(false), m_SharedData(nullptr)
{
    m_UserData.m_TypeTag = GetSoundHandleInstanceUserDataTag();
    m_UserData.m_Data = this;
    m_UserData.m_TypeString = GetSoundHandleInstanceUserDataString();
    m_SharedData = SharedData::Create(this, kMemAudio);
}

SoundHandle::Instance::~Instance()
{
    // Voices that end below drop their handles; this instance must not queue itself again.
    m_Disposed = true;
    // Takes the front voice each round instead of iterating, since Stop can lead the kit to
    // destroy the voice during the call.
    while (!m_Channels.empty())
    {
        SoundChannelInstance* voice = m_Channels.front().GetData();
        if (voice->GetFMODChannel() != nullptr && !voice->IsStopRequested())
            voice->Stop();
        // Only the address is compared, because the voice may be freed by now and must not be read
        // until it is known to be in the list.
        if (m_Channels.empty() || m_Channels.front().GetData() != voice)
            continue;
        // Still here: it has no kit channel (or the kit did not end it) and can never play.
        voice->m_InstanceListNode.RemoveFromList();
        voice->m_PendingListNode.RemoveFromList();
        // A voice that still has a kit channel is just unlinked: its end callback destroys it, and
        // deleting it here would leave the channel pointing at freed memory.
        if (voice->GetFMODChannel() == nullptr)
            DestroyVoice(voice);
    }
    if (m_SharedData != nullptr)
    {
        // Handles still out there keep the block but read empty from here on.
        m_SharedData->TargetDied();
        m_SharedData = nullptr;
    }
    UnlinkFromRing();
    // A sub sound belongs to its container and goes with it, so releasing both would free it
    // twice. A sound without a container is released itself.
    if (m_FSB != nullptr)
        FMOD_ASSERT(m_FSB->release());
    else if (m_Sound != nullptr)
        FMOD_ASSERT(m_Sound->release());
    m_FSB = m_Sound = nullptr;
    m_Node.RemoveFromList();
    m_Channels.clear();
    m_PendingChannels.clear();
}

void SoundHandle::Instance::LinkIntoRing(Instance* other)
{
    // The other instance first leaves its old ring, or its former neighbours would still point at
    // it. Linking C into A's ring of A and B gives A, C, B.
    other->UnlinkFromRing();
    other->m_RingNext = m_RingNext;
    other->m_RingPrev = this;
    m_RingNext->m_RingPrev = other;
    m_RingNext = other;
}

void SoundHandle::Instance::UnlinkFromRing()
{
    m_RingPrev->m_RingNext = m_RingNext;
    m_RingNext->m_RingPrev = m_RingPrev;
    // Pointing at itself is the state of a lone instance, so ring walks meet no null and a second
    // unlink does nothing.
    m_RingNext = m_RingPrev = this;
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // A count of one is the instance's own reference. With two handles left the count is 3 and
    // nothing happens; when both are gone it is 1 and the record may be queued.
    if (m_Disposed || m_SharedData == nullptr || m_SharedData->GetRefCount() != 1)
        return;
    // A load in progress is left to run, whatever the count.
    if (m_LoadState != kLoadStateLoaded && m_LoadState != kLoadStateFailed)
        return;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

void SoundHandle::Instance::Dispose()
{
    // Stopping voices destroys them and drops their handles. This extra reference keeps the count
    // above one, so none of those drops queues the record halfway through.
    SoundHandle hold(this);
    ForEachNode(m_Channels, [](SoundChannelInstance& voice) { voice.Stop(); });
    if (m_SharedData != nullptr)
    {
        // Handles read empty at once, though the record lives on until Update destroys it. The
        // null block also keeps hold's own release at the end from reaching the instance.
        m_SharedData->TargetDied();
        m_SharedData = nullptr;
    }
    UnlinkFromRing();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// Moves the load forward by at most one state per call and never waits. A container with sub
// sounds thus needs two successful calls, one without them a single call. If the kit can't be
// asked, the state stays and the next call tries again.
void SoundHandle::Instance::UpdateLoadState()
{
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    if (m_LoadState == kLoadStateOpeningContainer)
    {
        if (m_FSB == nullptr || m_FSB->getOpenState(&state, nullptr, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_READY)
        {
            FMOD_ASSERT(m_FSB->setUserData(&m_UserData));
            int subSounds = 0;
            FMOD_ASSERT(m_FSB->getNumSubSounds(&subSounds));
            if (subSounds == 0)
            {
                // Without sub sounds the container is the sound. The pointer moves instead of
                // being copied, so the destructor releases it once, through m_Sound.
                m_Sound = m_FSB;
                m_FSB = nullptr;
                // When the sub sound can't be fetched, the state stays at opening the container
                // and the next call asks again.
                m_LoadState = kLoadStateLoaded;
            }
            else if (m_FSB->getSubSound(m_SubSoundIndex, &m_Sound) == FMOD_OK)
                m_LoadState = kLoadStateOpeningSubSound;
        }
        else if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = kLoadStateFailed;
    }
    else if (m_LoadState == kLoadStateOpeningSubSound)
    {
        if (m_Sound == nullptr || m_Sound->getOpenState(&state, nullptr, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_READY)
        {
            // Container and sub sound are separate kit objects, so each is given the record's user
            // data.
            FMOD_ASSERT(m_Sound->setUserData(&m_UserData));
            m_LoadState = kLoadStateLoaded;
        }
        else if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = kLoadStateFailed;
    }
}

// Gives a voice that plays now, one that waits for the load, or an empty handle on failure. The
// caller's handle is passed by reference because it may be pointed at another instance.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& caller, bool paused)
{
    SoundManager* manager = GetSoundManager();
    if (m_LoadState == kLoadStateFailed || manager == nullptr)
        return SoundChannel();
    if (m_Disposed)
    {
        ErrorStringWithInstanceID("Error: Trying to play disposed sound!\n", ContextOf(*this));
        return SoundChannel();
    }
    // Such an instance carries one voice at a time. A second play while the first voice exists
    // gets a new instance of the same resource, made with forceNew, since the lookup could return
    // this one again.
    if ((m_Flags & kFlagOneVoicePerInstance) && !m_Channels.empty())
    {
        SoundHandle fresh = manager->GetHandle(m_Resource, m_SubSoundIndex, m_Mode, m_Flags, m_Clip, true);
        Instance* instance = fresh.GetInstance();
        if (instance == nullptr)
            return SoundChannel();
        // The ring keeps the copies of one sound together, so that DynamicUnload and GetMemoryInfo
        // can reach them from any member.
        LinkIntoRing(instance);
        if (instance->m_LoadState == kLoadStateFailed)
        {
            manager->DisposeSound(instance);
            return SoundChannel();
        }
        // The caller now refers to the copy its voice plays on. Dropping this instance may queue
        // it for disposal but doesn't free it, so the call can go on.
        caller = fresh;
        // The copy has no voices yet, so this call goes past the branch above and doesn't nest
        // further.
        if (instance->m_LoadState == kLoadStateLoaded)
            return instance->CreateChannel(caller, paused);
        SoundChannel voice = SoundChannel::Create(caller, paused);
        instance->m_PendingChannels.push_back(voice.GetInstance()->m_PendingListNode);
        instance->m_Channels.push_back(voice.GetInstance()->m_InstanceListNode);
        return voice;
    }

    SoundChannel voice = SoundChannel::Create(caller, paused);
    SoundChannelInstance* instance = voice.GetInstance();
    // The voice enters both lists: the pending list gets it started after the load, and the
    // channel list lets the instance stop or reclaim it.
    if (m_LoadState != kLoadStateLoaded)
    {
        m_PendingChannels.push_back(instance->m_PendingListNode);
        m_Channels.push_back(instance->m_InstanceListNode);
        return voice;
    }
    FMOD::Channel* channel = nullptr;
    // Started paused, so nothing is heard before the voice is set up. The index -1 lets the kit
    // choose a free channel.
    FMOD_RESULT result = GetKit()->playSound(-1, m_Sound, true, &channel);
    if (result == FMOD_OK)
    {
        instance->SetFMODChannel(channel);
        m_Channels.push_back(instance->m_InstanceListNode);
        return voice;
    }
    manager->LogPlayFailure(*this, result);
    if (result == FMOD_ERR_NOTREADY)
    {
        m_PendingChannels.push_back(instance->m_PendingListNode);
        m_Channels.push_back(instance->m_InstanceListNode);
        // Deferred voices are retried by the update, which only visits the loading list.
        manager->m_Loading.push_back(m_Node);
        return voice;
    }
    // A voice that never got a kit channel is nobody's: reclaim it at once.
    voice = SoundChannel();
    DestroyVoice(instance);
    return SoundChannel();
}

unsigned int SoundHandle::Instance::GetMemoryInfoInternal()
{
    unsigned int total = kInstanceReportedSize;
    // Asks the container if there is one, so that its memory is counted along with the sub
    // sound's.
    FMOD::Sound* sound = m_FSB != nullptr ? m_FSB : m_Sound;
    if (m_LoadState == kLoadStateLoaded && sound != nullptr)
    {
        unsigned int used = 0;
        FMOD_ASSERT(sound->getMemoryInfo(0xFFFFFFFFu, 0, &used, nullptr));
        total += used;
    }
    return total;
}

unsigned int SoundHandle::Instance::GetMemoryInfo(bool includeRing)
{
    CHECK_AUDIO_MAIN_THREAD();
    if (!includeRing)
        return GetMemoryInfoInternal();
    unsigned int total = 0;
    Instance* instance = this;
    // The test comes last so that a lone instance, whose next is itself, is counted once. Two
    // unloaded members give 384.
    do
    {
        total += instance->GetMemoryInfoInternal();
        instance = instance->m_RingNext;
    } while (instance != this);
    return total;
}

unsigned int SoundHandle::Instance::GetLengthPCM()
{
    CHECK_AUDIO_MAIN_THREAD();
    unsigned int length = 0;
    if (IsLoaded())
        FMOD_ASSERT(m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM));
    return length;
}

float SoundHandle::Instance::GetLengthMS()
{
    CHECK_AUDIO_MAIN_THREAD();
    unsigned int length = 0;
    if (IsLoaded())
        FMOD_ASSERT(m_Sound->getLength(&length, FMOD_TIMEUNIT_MS));
    // Milliseconds, not seconds: a sound of a second and a half gives 1500.
    return static_cast<float>(length);
}

int SoundHandle::Instance::GetNumChannels()
{
    CHECK_AUDIO_MAIN_THREAD();
    int channels = 0;
    if (IsLoaded())
        FMOD_ASSERT(m_Sound->getFormat(nullptr, nullptr, &channels, nullptr));
    return channels;
}

int SoundHandle::Instance::GetBitsPerSample()
{
    CHECK_AUDIO_MAIN_THREAD();
    int bits = 0;
    if (IsLoaded())
        FMOD_ASSERT(m_Sound->getFormat(nullptr, nullptr, nullptr, &bits));
    return bits;
}

float SoundHandle::Instance::GetFrequency()
{
    CHECK_AUDIO_MAIN_THREAD();
    float frequency = 0.0f;
    // The sound's default rate; a pitch set on one of its voices doesn't show here.
    if (IsLoaded())
        FMOD_ASSERT(m_Sound->getDefaults(&frequency, nullptr, nullptr, nullptr));
    return frequency;
}

int SoundHandle::Instance::GetMusicChannelCount()
{
    CHECK_AUDIO_MAIN_THREAD();
    int channels = 0;
    // Only tracker modules have music channels; other sounds answer with an error.
    if (m_Sound != nullptr && m_Sound->getMusicNumChannels(&channels) != FMOD_OK)
        channels = 0;
    return channels;
}

// ----------------------------------------------------------------------------
// Manager

SoundManager::SoundManager() : m_Statistics{0, 0, 0, 0}
{
    GlobalCallbacks::Get().exitPlayMode.Register(&SoundManager::OnExitPlayModeStatic);
}

SoundManager::~SoundManager()
{
    GlobalCallbacks::Get().exitPlayMode.Unregister(&SoundManager::OnExitPlayModeStatic);
    FMOD::System* kit = GetKit();
    SoundManagerWatchDog watchDog(__FILE__, __LINE__);
    // Loads can't be abandoned halfway, so they are finished first. Update takes records out of
    // the loading list, and the kit's update between rounds lets the loads move on.
    while (!m_Loading.empty())
    {
        watchDog.Update();
        Update();
        if (kit != nullptr)
            kit->update();
    }
    // Disposes loaded records even if handles still refer to them; those handles read empty after
    // the flush below.
    ForEachNode(m_Loaded, [this](SoundHandle::Instance& instance) { DisposeSound(&instance); });
    FlushDisposedSounds();
    while (!m_ModifiedClips.empty())
        m_ModifiedClips.front().RemoveFromList();
    // Voices left have no sound of ours (or never got a channel): stop and reclaim them.
    while (!m_Channels.empty())
    {
        SoundChannelInstance* voice = m_Channels.front().GetData();
        if (voice->GetFMODChannel() != nullptr)
            voice->Stop();
        // Stop may already have destroyed the voice through the kit's callback, so it is deleted
        // only if it still heads the list.
        if (!m_Channels.empty() && m_Channels.front().GetData() == voice)
            DestroyVoice(voice);
    }
    m_Loading.clear();
    m_Loaded.clear();
    m_Disposal.clear();
}

SoundHandle::Instance* SoundManager::CreateInstance(int clip)
{
    SoundHandle::Instance* instance = ORLIM_NEW(SoundHandle::Instance, kMemAudio)();
    instance->m_Clip = clip;
    instance->m_ClipPtr = ResolveClip(clip);
    return instance;
}

void SoundManager::DestroyInstance(SoundHandle::Instance* instance)
{
    ORLIM_DELETE(instance, kMemAudio);
}

// Returns a shared loaded record that matches, or opens a new one. With a nonblocking mode the
// handle comes back while the sound is still loading; otherwise the load is brought to its end
// here, and a failure gives an empty handle.
SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t flags, int clip, bool forceNew)
{
    CHECK_AUDIO_MAIN_THREAD();
    FMOD::System* kit = GetKit();
    if (kit == nullptr)
        return SoundHandle();
    // Resource, sub sound index and mode must all agree, and the record must carry the shared
    // flag. Only loaded records are searched, so two nonblocking requests in a row for one
    // resource open it twice.
    if (!forceNew)
        for (SoundHandle::Instance& instance : m_Loaded)
            if (instance.m_Resource == resource && instance.m_SubSoundIndex == subSoundIndex && instance.m_Mode == mode && (instance.m_Flags & SoundHandle::kFlagShared))
                return SoundHandle(&instance);

    SoundHandle::Instance* instance = CreateInstance(clip);
    instance->m_SubSoundIndex = subSoundIndex;
    instance->m_LoadState = SoundHandle::kLoadStateOpeningContainer;
    instance->m_Mode = mode;
    instance->m_Flags = flags;
    instance->m_Resource = resource;
    const bool nonBlocking = (mode & FMOD_NONBLOCKING) != 0;
    // Update polls the loading list only, so a nonblocking record filed elsewhere would never be
    // seen to finish.
    if (nonBlocking)
        m_Loading.push_back(instance->m_Node);
    else
        m_Loaded.push_back(instance->m_Node);

    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    // The kit uses this size to tell which layout of the structure it was given.
    exinfo.cbsize = sizeof(exinfo);
    exinfo.userdata = &instance->m_UserData;
    exinfo.fileoffset = static_cast<unsigned int>(resource.m_Offset);
    exinfo.length = static_cast<unsigned int>(resource.m_Size);
    exinfo.suggestedsoundtype = nonBlocking ? FMOD_SOUND_TYPE_UNKNOWN : FMOD_SOUND_TYPE_FSB;
    FMOD_RESULT result = kit->createSound(resource.m_Source.c_str(), mode, &exinfo, &instance->m_FSB);
    // A blocking open first names the bank format; when the kit refuses it, the second try lets
    // the kit detect the type itself.
    if (result == FMOD_ERR_FORMAT)
    {
        exinfo.suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = kit->createSound(resource.m_Source.c_str(), mode, &exinfo, &instance->m_FSB);
    }
    if (result != FMOD_OK)
    {
        std::string message = Format("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", resource.m_Source.c_str(), FMOD_ErrorString(result));
        ErrorString(message.c_str());
        // No kit sound exists, so the pointer is cleared to keep the destructor from releasing
        // one. The destructor also takes the node out of its list.
        instance->m_FSB = nullptr;
        DestroyInstance(instance);
        return SoundHandle();
    }
    if (!nonBlocking && !AwaitLoading(instance))
    {
        DestroyInstance(instance);
        return SoundHandle();
    }
    if (const SampleClip* sampleClip = ClipOf(*instance))
        SetLoopPointsForClip(*sampleClip, instance->m_FSB);
    return SoundHandle(instance);
}

// Wraps a sound made elsewhere and takes it over: destroying the record releases it. The new
// record counts as loaded at once and takes its mode from the kit.
SoundHandle SoundManager::GetHandleFromFMODSound(FMOD::Sound* sound, uint32_t flags, int clip)
{
    CHECK_AUDIO_MAIN_THREAD();
    if (sound == nullptr)
        return SoundHandle();
    // Asking again for a sound in the loaded list gives the same record; two records would each
    // release it.
    for (SoundHandle::Instance& instance : m_Loaded)
        if (instance.m_Sound == sound)
            return SoundHandle(&instance);
    SoundHandle::Instance* instance = CreateInstance(clip);
    instance->m_Sound = sound;
    instance->m_LoadState = SoundHandle::kLoadStateLoaded;
    instance->m_Flags = flags;
    FMOD_ASSERT(sound->getMode(&instance->m_Mode));
    m_Loaded.push_back(instance->m_Node);
    return SoundHandle(instance);
}

// Opens a sound without a container and puts the kit's answer in the result and the handle in out.
// On failure out is emptied, so a handle it held before is dropped.
FMOD_RESULT SoundManager::createSound(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& out, uint32_t flags, int clip)
{
    CHECK_AUDIO_MAIN_THREAD();
    FMOD::System* kit = GetKit();
    if (kit == nullptr)
        return FMOD_ERR_UNINITIALIZED;
    SoundHandle::Instance* instance = CreateInstance(clip);
    // There is no container step to poll, so the record starts as loaded. With a nonblocking mode
    // it passes through the loading list and the next Update promotes it.
    instance->m_LoadState = SoundHandle::kLoadStateLoaded;
    instance->m_Flags = flags;
    instance->m_Mode = mode;
    if (mode & FMOD_NONBLOCKING)
        m_Loading.push_back(instance->m_Node);
    else
        m_Loaded.push_back(instance->m_Node);
    // Overwrites the user data in the caller's own structure with a pointer into this record, so
    // that field is no use to the caller afterwards.
    if (exinfo != nullptr)
        exinfo->userdata = &instance->m_UserData;
    FMOD_RESULT result = kit->createSound(nameOrData, mode, exinfo, &instance->m_Sound);
    if (result != FMOD_OK)
    {
        instance->m_Sound = nullptr;
        DestroyInstance(instance);
        out = SoundHandle();
        return result;
    }
    if (!(mode & FMOD_NONBLOCKING) && !AwaitLoading(instance))
    {
        DestroyInstance(instance);
        out = SoundHandle();
        return FMOD_ERR_FILE_NOTFOUND;
    }
    if (const SampleClip* sampleClip = ClipOf(*instance))
        SetLoopPointsForClip(*sampleClip, instance->m_Sound);
    out = SoundHandle(instance);
    return FMOD_OK;
}

// Two polls are enough for a blocking open: the first takes the container to its sub sound, the
// second takes the sub sound to loaded. Only a failed state returns false.
bool SoundManager::AwaitLoading(SoundHandle::Instance* instance)
{
    CHECK_AUDIO_MAIN_THREAD();
    for (int step = 0; step < 2; ++step)
    {
        if (instance->m_LoadState == SoundHandle::kLoadStateLoaded || instance->m_LoadState == SoundHandle::kLoadStateFailed)
            return instance->m_LoadState != SoundHandle::kLoadStateFailed;
        instance->UpdateLoadState();
    }
    return instance->m_LoadState != SoundHandle::kLoadStateFailed;
}

void SoundManager::UnloadSound(SoundHandle::Instance* instance)
{
    CHECK_AUDIO_MAIN_THREAD();
    if (instance == nullptr)
        return;
    FMOD::System* kit = GetKit();
    SoundManagerWatchDog watchDog(__FILE__, __LINE__);
    bool first = true;
    // Waits for the load to end before the record is destroyed. The first round runs without a
    // pause, so a load that is already done isn't held up.
    while (instance->m_LoadState != SoundHandle::kLoadStateLoaded && instance->m_LoadState != SoundHandle::kLoadStateFailed)
    {
        watchDog.Update();
        if (!first)
            Thread::Sleep(0.01);
        first = false;
        instance->UpdateLoadState();
        if (kit != nullptr)
            kit->update();
    }
    // Destroys the record at once, whoever still holds a handle; those handles then read empty.
    DestroyInstance(instance);
    FlushDisposedSounds();
}

void SoundManager::UnloadSound(SoundHandle& handle)
{
    // The pointer is taken before the release, which empties the handle. If that was the last one,
    // the record is merely queued, so the pointer stays good for the call below, and destroying it
    // takes it out of the queue.
    SoundHandle::Instance* instance = handle.GetInstance();
    handle.Release();
    UnloadSound(instance);
}

void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    // A second request does nothing, so a record is queued once. The flag also makes CreateChannel
    // refuse new voices and later handle drops leave the record alone.
    if (instance->m_Disposed)
        return;
    m_Disposal.push_back(instance->m_Node);
    instance->m_Disposed = true;
}

void SoundManager::DynamicUnload(SoundHandle::Instance* instance)
{
    CHECK_AUDIO_MAIN_THREAD();
    // Dispose the ring's others first: disposing unlinks each from it.
    while (instance->m_RingNext != instance)
        instance->m_RingNext->Dispose();
    instance->Dispose();
}

// Blocks until the disposal list is empty. One round is enough for records whose loads have ended;
// one disposed while loading keeps the loop going until its load ends.
void SoundManager::FlushDisposedSounds()
{
    CHECK_AUDIO_MAIN_THREAD();
    FMOD::System* kit = GetKit();
    SoundManagerWatchDog watchDog(__FILE__, __LINE__);
    bool first = true;
    while (!m_Disposal.empty())
    {
        watchDog.Update();
        if (!first)
            Thread::Sleep(0.01);
        first = false;
        Update();
        if (kit != nullptr)
            kit->update();
    }
}

void SoundManager::UpdateChannels()
{
    ForEachNode(m_Channels, [](SoundChannelInstance& voice) { voice.Update(); });
}

void SoundManager::LogPlayFailure(SoundHandle::Instance& instance, FMOD_RESULT result)
{
    if (result == FMOD_ERR_CHANNEL_ALLOC)
        WarningStringWithInstanceID("Ran out of virtual channels. Sound will not be played.", ContextOf(instance));
    else if (result == FMOD_ERR_NOTREADY)
        WarningStringWithInstanceID(Format("Streaming system overload -- deferring playback. FMOD Error: %s", FMOD_ErrorString(result)).c_str(), ContextOf(instance));
    else
        ErrorStringWithInstanceID(Format("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)).c_str(), ContextOf(instance));
}

// Gives a waiting voice its kit channel. If the kit refuses, the failure is logged and the voice
// stays in the pending list for a later update.
bool SoundManager::StartPendingChannel(SoundHandle::Instance& instance, SoundChannelInstance& voice)
{
    FMOD::Channel* channel = nullptr;
    FMOD_RESULT result = GetKit()->playSound(-1, instance.m_Sound, true, &channel);
    if (result != FMOD_OK)
    {
        LogPlayFailure(instance, result);
        return false;
    }
    // The channel was started paused and the pause state comes last, so the buffered settings and
    // the volume are in place before the voice can be heard.
    voice.m_PendingListNode.RemoveFromList();
    voice.SetFMODChannel(channel);
    voice.ApplyBufferedParameters();
    voice.UpdateVolume();
    voice.UpdatePauseState();
    return true;
}

// Runs in a fixed order: voices, then loads, then disposals. A record that fails to load is queued
// in the second step and destroyed in the third of the same call.
void SoundManager::Update()
{
    CHECK_AUDIO_MAIN_THREAD();
    UpdateChannels();

    int processed = 0;
    ForEachNode(m_Loading, [this, &processed](SoundHandle::Instance& instance) {
        ++processed;
        ++instance.m_UpdateCount;
        instance.UpdateLoadState();
        if (instance.m_LoadState == SoundHandle::kLoadStateFailed)
        {
            DisposeSound(&instance);
            return;
        }
        if (instance.m_LoadState != SoundHandle::kLoadStateLoaded)
            return;
        const bool hadPending = !instance.m_PendingChannels.empty();
        // Stays true only if there were waiting voices and each had been stopped. With two waiting
        // and one stopped, the other sets it to false.
        bool allStopped = hadPending;
        bool anyWaiting = false;
        ForEachNode(instance.m_PendingChannels, [this, &instance, &allStopped, &anyWaiting](SoundChannelInstance& voice) {
            if (voice.IsStopRequested())
            {
                // Stopped before it ever played: it never starts, and nobody else reclaims it.
                voice.m_PendingListNode.RemoveFromList();
                DestroyVoice(&voice);
                return;
            }
            allStopped = false;
            if (!StartPendingChannel(instance, voice))
                anyWaiting = true;
        });
        // Voices reclaimed above may have let go of the last handle.
        if (instance.m_Disposed)
            return;
        // Each voice the load was waiting for has been stopped, so the record goes to disposal
        // instead of the loaded list.
        if (hadPending && allStopped)
            DisposeSound(&instance);
        else if (!anyWaiting)
            m_Loaded.push_back(instance.m_Node);
        // Voices deferred by the kit keep the instance here, to be tried again next update.
    });

    int visited = 0, pending = 0;
    ForEachNode(m_Disposal, [this, &visited, &pending](SoundHandle::Instance& instance) {
        ++visited;
        if (instance.m_LoadState == SoundHandle::kLoadStateLoaded || instance.m_LoadState == SoundHandle::kLoadStateFailed)
            DestroyInstance(&instance);
        else
        {
            // Disposed while loading: freed once its load has ended.
            ++pending;
            // Records in this list are no longer polled by the loading step, so their load has to
            // be moved on here or it would never be seen to end.
            instance.UpdateLoadState();
        }
    });

    // Figures for this one call. A record that failed to load counts as processed and, in the same
    // call, as visited by the disposal step.
    m_Statistics.loadingProcessed = processed;
    m_Statistics.loadedCount = static_cast<int>(m_Loaded.size());
    m_Statistics.disposalVisited = visited;
    m_Statistics.disposalPending = pending;
}

void SoundManager::OnExitPlayModeStatic()
{
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}

void SoundManager::OnExitPlayMode()
{
    // The walk allows for clips that leave the list while being handled. Clips that preload or
    // aren't loaded on demand are reloaded if they are audio clips and otherwise just leave the
    // list; the rest are unloaded.
    ForEachNode(m_ModifiedClips, [](SampleClip& clip) {
        if (clip.GetPreloadAudioData() || !clip.IsDynamicallyLoaded())
        {
            if (clip.IsDerivedFrom(AudioClip::GetClassIDStatic()))
                static_cast<AudioClip&>(clip).Reload();
            else
                clip.LeaveModifiedClipList();
        }
        else
            clip.UnloadAudioData();
    });
}

void SoundManager::RegisterModifiedClip(SampleClip& clip)
{
    m_ModifiedClips.push_back(clip.m_ModifiedClipNode);
}

// Unloads the whole ring of the clip's sound. The clip leaves the modified list even when it has
// no sound, so leaving play mode won't visit it again.
void SoundManager::UnloadDynamicClip(SampleClip& clip)
{
    if (SoundHandleAPI* instance = clip.GetSound().GetInstance())
        DynamicUnload(instance);
    clip.m_ModifiedClipNode.RemoveFromList();
}

void SoundManager::SetLoopPointsForClip(const SampleClip& clip, FMOD::Sound* sound)
{
    if (sound == nullptr || clip.GetCompressionFormat() != 7)
        return;
    const AudioClip* audioClip = clip.IsDerivedFrom(AudioClip::GetClassIDStatic()) ? static_cast<const AudioClip*>(&clip) : nullptr;
    if (audioClip == nullptr)
        return;
    // Encoded data of this format starts with a priming span the decoder drops.
    const unsigned int kPriming = 2112;
    // The end moves by the same span as the start: at 44100 Hz, two seconds are 88200 frames, so
    // the loop runs from 2112 to 90312.
    const unsigned int end = static_cast<unsigned int>(static_cast<float>(audioClip->GetFrequency()) * audioClip->GetLengthSec() + kPriming);
    FMOD_ASSERT(sound->setLoopPoints(kPriming, FMOD_TIMEUNIT_PCM, end, FMOD_TIMEUNIT_PCM));
}

// ----------------------------------------------------------------------------

SoundManagerWatchDog::SoundManagerWatchDog(const char* file, int line) : m_Start(GetTimeSinceStartup()), m_File(file), m_Line(line)
{
}

// Call once per round of a waiting loop. Time counts from construction and isn't reset by
// progress, so the loop as a whole has 15 seconds; past that the process logs the place and exits
// with code 1.
void SoundManagerWatchDog::Update()
{
    if (GetTimeSinceStartup() - m_Start <= 15.0)
        return;
    std::string message = Format("Stuck in loop at %s line %d", m_File, m_Line);
    printf_console("%s\n", message.c_str());
    ErrorString(message.c_str());
    std::exit(1);
}
