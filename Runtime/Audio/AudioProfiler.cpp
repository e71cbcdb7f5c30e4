/*
 * Walks the kit's channel group tree from the master group down and writes one flat record for
 * each group it shows and each channel it can read completely. CaptureFrame empties the output,
 * seeds the name buffer, reads the listener position and starts the recursion in
 * CaptureChannelGroup, which records a group, then its channels through CaptureChannel, then its
 * child groups. A parent's record therefore precedes those of its children. Records refer to names
 * by byte offset and to parents by id, so they stay valid while both vectors grow.
 */
#include "Runtime/Audio/AudioProfiler.h"

#include <cmath>
#include <cstring>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"

namespace
{
// The tags fit in the four low bits that Identifier clears, so a group and a channel never get the
// same id. Neither is 0, which leaves 0 free as the parent id of the master group.
const uint32_t kGroupTag = 1;
const uint32_t kChannelTag = 2;
// Stands in both distance fields of a channel without 3D placement, together with a listener
// distance of -1.
const float kNotPositionalLimit = 1000000.0f;

// Bits 4 to 30 of the kit object's address, marked with what it is.
uint32_t Identifier(const void* object, uint32_t tag)
{
    // Address 0x12345678 with the channel tag gives 0x12345670 | 2 = 0x12345672. The top bit is
    // always cleared, so the id also stays positive when read as a signed integer. It is a label
    // for matching parentId with uniqueId and cannot be turned back into a pointer.
    return (uint32_t(reinterpret_cast<uintptr_t>(object)) & 0x7FFFFFF0u) | tag;
}

// Copies the name with its terminator and returns where it starts, so a reader finds a C string at
// that offset. An offset is used because a later insert may move the buffer and would break a
// pointer. The name must not be null.
int32_t AppendName(std::vector<char>& names, const char* name)
{
    const int32_t offset = int32_t(names.size());
    names.insert(names.end(), name, name + std::strlen(name) + 1);
    return offset;
}

// The engine's private groups (sources' dry and wet groups, the four effect routes)
// are not shown: what they hold hangs under the nearest group that is.
bool IsHiddenGroup(const char* name)
{
    // Names must match exactly, including case, so a group called otherwise appears as a record of
    // its own.
    static const char* const kHidden[] = {"ASrcDryGroup", "ASrcWetGroup", "FX_IgnoreVol", "FX_UseVol", "NoFX_IgnoreVol", "NoFX_UseVol"};
    for (const char* hidden : kHidden)
        if (std::strcmp(name, hidden) == 0)
            return true;
    return false;
}

// Compares pointers, not names, so the master is recognised whatever the kit calls it. Without a
// manager no group counts as the master.
bool IsMasterGroup(FMOD::ChannelGroup* group)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->GetChannelGroup_FMODMaster() == group;
}

// A sound opened in place from memory the caller keeps.
const FMOD_MODE kOpenMemoryPoint = 0x10000000;

// Translates kit mode bits into the second flag byte, still unshifted; CaptureChannel moves it up
// by 8. A compressed looping sound gives 0x01 | 0x02 = 0x03 here and 0x0300 in the record.
uint32_t SoundFlags(FMOD_MODE mode)
{
    uint32_t flags = 0;
    if (mode & FMOD_CREATECOMPRESSEDSAMPLE)
        flags |= AudioProfiler::kSoundCompressed;
    if (mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI))
        flags |= AudioProfiler::kSoundLooping;
    if (mode & FMOD_OPENMEMORY)
        flags |= AudioProfiler::kSoundOpenMemory;
    if (mode & kOpenMemoryPoint)
        flags |= AudioProfiler::kSoundOpenMemoryPoint;
    if (mode & FMOD_OPENUSER)
        flags |= AudioProfiler::kSoundOpenUser;
    if (mode & FMOD_NONBLOCKING)
        flags |= AudioProfiler::kSoundNonBlocking;
    return flags;
}

// The record of one kit channel; false when the channel is not to be recorded.
bool CaptureChannel(FMOD::Channel* channel, AudioProfiler::CaptureChannelGroupContext& context, uint32_t parentId, AudioProfilerInfo& info)
{
    // Fields that no later step fills, such as playCount or the instance ids of unidentified
    // objects, must read 0. On a false return the record may be half filled, and the caller drops
    // it.
    std::memset(&info, 0, sizeof(info));
    FMOD_MODE mode = 0;
    if (channel->getMode(&mode) != FMOD_OK)
        return false;

    float panLevel = 0.0f;
    // A 3D channel whose pan level is 0 is heard as plain 2D, so it is recorded as not positional,
    // as is one whose pan level cannot be read.
    const bool positional = (mode & FMOD_3D) && channel->get3DPanLevel(&panLevel) == FMOD_OK && panLevel > 0.0f;
    if (positional)
    {
        FMOD_VECTOR position;
        if (channel->get3DAttributes(&position, nullptr) != FMOD_OK || channel->get3DMinMaxDistance(&info.minDist, &info.maxDist) != FMOD_OK)
            return false;
        const FMOD_VECTOR& listener = context.listenerPosition;
        const float dx = position.x - listener.x, dy = position.y - listener.y, dz = position.z - listener.z;
        // Straight-line distance: an offset of (3, 4, 0) from the listener gives 5.
        info.distanceToListener = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    else
    {
        info.distanceToListener = -1.0f;
        info.minDist = kNotPositionalLimit;
        info.maxDist = kNotPositionalLimit;
    }

    bool playing = false, paused = false, isVirtual = false, muted = false;
    // The kit reports an error for a channel handle that is no longer valid, so one failed query
    // drops the channel instead of recording a mixture of real and zero values.
    if (channel->getVolume(&info.volume) != FMOD_OK || channel->getAudibility(&info.audibility) != FMOD_OK || channel->isPlaying(&playing) != FMOD_OK ||
        channel->getPaused(&paused) != FMOD_OK || channel->isVirtual(&isVirtual) != FMOD_OK || channel->getMute(&muted) != FMOD_OK)
        return false;
    uint32_t channelFlags = 0;
    if (positional)
        channelFlags |= AudioProfiler::kChannelPositional;
    if (paused)
        channelFlags |= AudioProfiler::kChannelPaused;
    if (muted)
        channelFlags |= AudioProfiler::kChannelMuted;
    if (isVirtual)
        channelFlags |= AudioProfiler::kChannelVirtual;
    if (mode & FMOD_CREATESTREAM)
        channelFlags |= AudioProfiler::kChannelStream;

    void* userData = nullptr;
    // A channel without user data is left out. One whose data carries another tag is still
    // recorded, but without an owner or the one-shot flag.
    if (channel->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return false;
    const SoundUserDataGeneric& channelData = *static_cast<const SoundUserDataGeneric*>(userData);
    AudioSource* owner = nullptr;
    // The pointer arrives as void*, so the tag has to be checked before the cast: it alone tells
    // what m_Data points to.
    if (channelData.m_TypeTag == GetSoundChannelInstanceUserDataTag() && channelData.m_Data != nullptr)
    {
        const SoundChannelInstance& voice = *static_cast<const SoundChannelInstance*>(channelData.m_Data);
        owner = dynamic_cast<AudioSource*>(voice.m_AudioSource);
        if (voice.m_IsOneShot)
            channelFlags |= AudioProfiler::kChannelOneShot;
    }
    // Set before any lookup, so a channel without a known clip or game object shows "UNKNOWN"
    // instead of the empty string at offset 0.
    info.assetNameOffset = AudioProfiler::kUnknownNameOffset;
    info.objectNameOffset = AudioProfiler::kUnknownNameOffset;

    unsigned int positionMs = 0;
    FMOD::Sound* sound = nullptr;
    if (channel->getPosition(&positionMs, FMOD_TIMEUNIT_MS) != FMOD_OK || channel->getFrequency(&info.frequency) != FMOD_OK ||
        channel->getCurrentSound(&sound) != FMOD_OK)
        return false;
    info.time = float(positionMs) * 0.001f;

    // A channel with no current sound is kept, with duration 0 and an unknown asset. A sound that
    // is present but lacks the expected user data drops the whole channel.
    if (sound != nullptr)
    {
        void* soundUserData = nullptr;
        if (sound->getUserData(&soundUserData) != FMOD_OK || soundUserData == nullptr)
            return false;
        const SoundUserDataGeneric& soundData = *static_cast<const SoundUserDataGeneric*>(soundUserData);
        if (soundData.m_TypeTag != GetSoundHandleInstanceUserDataTag() || soundData.m_Data == nullptr)
            return false;
        unsigned int lengthMs = 0;
        if (sound->getLength(&lengthMs, FMOD_TIMEUNIT_MS) != FMOD_OK)
            return false;
        info.duration = float(lengthMs) * 0.001f;
        // From here on nothing can reject the channel, which is why names are appended only now: a
        // dropped channel leaves no stray text in the buffer. If no AudioClip is found, the asset
        // id stays 0.
        const SoundHandle::Instance& instance = *static_cast<const SoundHandle::Instance*>(soundData.m_Data);
        // The clip carries no profiler value of its own: its word reads 0.
        if (AudioClip* clip = dynamic_cast<AudioClip*>(static_cast<Object*>(PPtr<Object>(instance.m_Clip))))
        {
            info.assetInstanceId = clip->GetInstanceID();
            info.assetNameOffset = AppendName(context.names, clip->GetName());
        }
    }
    if (owner != nullptr)
        if (Orlim::GameObject* gameObject = owner->GetGameObjectPtr())
        {
            info.objectInstanceId = gameObject->GetInstanceID();
            info.objectNameOffset = AppendName(context.names, gameObject->GetName());
        }

    info.parentId = parentId;
    info.uniqueId = Identifier(channel, kChannelTag);
    // Channel state fills the low byte and sound mode the next one. A positional, paused channel
    // playing a looping sound gives 0x01 | 0x04 | (0x02 << 8) = 0x0205.
    info.flags = channelFlags | (SoundFlags(mode) << 8);
    return true;
}
}

void AudioProfiler::CaptureFrame(std::vector<AudioProfilerInfo>& infos, std::vector<char>& names)
{
    // Swapping with an empty temporary gives up the old storage too, where clear would keep the
    // capacity.
    std::vector<AudioProfilerInfo>().swap(infos);
    std::vector<char>().swap(names);
    // These two appends must come first. The single zero makes offset 0 an empty string and puts
    // "UNKNOWN" at offset 1, the value of kUnknownNameOffset.
    names.push_back('\0');
    AppendName(names, "UNKNOWN");

    AudioManager* manager = GetAudioManagerPtr();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system != nullptr)
    {
        CaptureChannelGroupContext context = {infos, names, {0.0f, 0.0f, 0.0f}};
        FMOD_VECTOR forward, up;
        FMOD::ChannelGroup* master = nullptr;
        // Without the listener position no distance could be computed, so a failure here leaves
        // the frame without records. The name buffer still holds its two seed entries.
        if (system->get3DListenerAttributes(0, &context.listenerPosition, nullptr, &forward, &up) == FMOD_OK &&
            system->getMasterChannelGroup(&master) == FMOD_OK && master != nullptr)
            CaptureChannelGroup(master, context, 0);
    }
    // Pads the buffer to whole 32-bit words. The seed entries alone take 1 + 8 = 9 bytes and grow
    // to 12.
    while (names.size() % 4 != 0)
        names.push_back('\0');
}

// A group whose own state cannot be read contributes nothing, and its channels and child groups
// are skipped with it.
int AudioProfiler::CaptureChannelGroup(FMOD::ChannelGroup* group, CaptureChannelGroupContext& context, uint32_t parentId)
{
    char name[64];
    float volume = 0.0f, pitch = 0.0f;
    bool muted = false, paused = false;
    if (group->getName(name, sizeof(name)) != FMOD_OK || group->getVolume(&volume) != FMOD_OK || group->getPitch(&pitch) != FMOD_OK ||
        group->getMute(&muted) != FMOD_OK || group->getPaused(&paused) != FMOD_OK)
        return 0;
    name[sizeof(name) - 1] = '\0';

    // A hidden group keeps the caller's parent id, so its channels and child groups attach to the
    // nearest recorded ancestor.
    uint32_t parent = parentId;
    if (!IsHiddenGroup(name))
    {
        AudioProfilerInfo info;
        std::memset(&info, 0, sizeof(info));
        info.objectNameOffset = AppendName(context.names, IsMasterGroup(group) ? "Audio Listener" : name);
        info.parentId = parentId;
        info.uniqueId = Identifier(group, kGroupTag);
        // Mute and pause use the same bits as in a channel's record; 0x40, which no channel flag
        // uses, tells the two kinds apart. A muted group reads 0x48.
        info.flags = uint32_t(kGroupFlag) | (muted ? uint32_t(kGroupMuted) : 0u) | (paused ? uint32_t(kGroupPaused) : 0u);
        info.volume = volume;
        // For a group, the frequency field carries its pitch, whereas for a channel it holds the
        // playback frequency.
        info.frequency = pitch;
        context.infos.push_back(info);
        parent = info.uniqueId;
    }

    int channelCount = 0;
    if (group->getNumChannels(&channelCount) != FMOD_OK)
        return 0;
    int added = 0;
    for (int i = 0; i < channelCount; ++i)
    {
        FMOD::Channel* channel = nullptr;
        AudioProfilerInfo info;
        // An unreadable channel is passed over and the loop goes on, so the result can be lower
        // than channelCount.
        if (group->getChannel(i, &channel) != FMOD_OK || channel == nullptr || !CaptureChannel(channel, context, parent, info))
            continue;
        context.infos.push_back(info);
        ++added;
    }

    int groupCount = 0;
    if (group->getNumGroups(&groupCount) == FMOD_OK)
        for (int i = 0; i < groupCount; ++i)
        {
            FMOD::ChannelGroup* child = nullptr;
            // The sum covers channels only; group records are never counted in it.
            if (group->getGroup(i, &child) == FMOD_OK && child != nullptr)
                added += CaptureChannelGroup(child, context, parent);
        }
    return added;
}
