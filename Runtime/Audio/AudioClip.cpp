/*
 * Turns a clip's stored description into a shared FMOD sound and answers questions about it. Asset
 * clips go through LoadBaseSound, which picks the FMOD mode, checks the resource range and asks
 * the sound manager for a handle. Clips fed by a download, movie or script carry a legacy record
 * and may open through CreateLegacySound instead. Both paths end in m_Sound, which channels,
 * sample access and most queries use. For clips that are not preloaded, m_DynamicallyLoaded must
 * be set before LoadBaseSound will do anything.
 */
#include "Runtime/Audio/AudioClip.h"

#include <cmath>
#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Audio/AudioKitServices.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Video/MoviePlayback.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(SampleClip, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(AudioClip, false)

namespace
{
// AwakeFromLoad leaves m_Sound untouched when this bit is set in its mode.
const int kSkipAudioAwakeBit = 0x20;
const int kMaxClipChannels = 16;

// A missing manager counts as disabled, so callers need no null check of their own.
bool IsAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->m_DisableAudio;
}

SoundHandleAPI* Loaded(const SoundHandle& sound)
{
    return sound.GetInstance();
}
}

// ----------------------------------------------------------------------------
// SampleClip

SampleClip::SampleClip(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ModifiedClipNode(this), m_Frequency(0), m_Channels(0), m_BitsPerSample(0), m_IsTrackerFormat(false),
      m_Length(0.0f), m_LoadType(kDecompressOnLoad), m_SubsoundIndex(0), m_PreloadAudioData(true), m_LoadInBackground(false), m_Legacy3D(false),
      m_CompressionFormat(0), m_DynamicallyLoaded(false)
{
}

SampleClip::~SampleClip()
{
    // The node sits inside the clip, so it must leave the list before the clip's memory goes.
    m_ModifiedClipNode.RemoveFromList();
}

template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    // Stores none of the clip's own fields; AudioClip::Transfer writes them.
    Super::Transfer(transfer);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(SampleClip)

void SampleClip::MainThreadCleanup()
{
    m_ModifiedClipNode.RemoveFromList();
    Super::MainThreadCleanup();
}

void SampleClip::SetDescription(int loadType, int channels, int frequency, int bitsPerSample, float length, int compressionFormat)
{
    m_LoadType = loadType;
    m_Channels = channels;
    m_Frequency = frequency;
    m_BitsPerSample = bitsPerSample;
    m_Length = length;
    m_CompressionFormat = compressionFormat;
}

bool SampleClip::LoadAudioData()
{
    // With audio disabled the request counts as done, so callers see success although nothing is
    // loaded.
    if (IsAudioDisabled())
        return true;
    // False means there was nothing to start: the clip is preloaded or was already requested.
    if (m_DynamicallyLoaded || m_PreloadAudioData)
        return false;
    // Must come before LoadBaseSound, which returns early for a clip that is neither preloaded nor
    // marked as dynamically loaded.
    m_DynamicallyLoaded = true;
    LoadBaseSound();
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(*this);
    // True says the request was made, not that the sound is ready; GetLoadState tells how far it
    // has come.
    return true;
}

bool SampleClip::UnloadAudioData()
{
    if (IsAudioDisabled())
        return true;
    if (m_PreloadAudioData)
    {
        ErrorStringWithInstanceID("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().", GetInstanceID());
        return false;
    }
    if (!m_DynamicallyLoaded)
        return false;
    // An unfinished load only earns a warning; the unload goes ahead either way.
    if (SoundHandleAPI* sound = m_Sound.GetInstance())
    {
        const int state = sound->GetLoadState();
        if (state != SoundHandle::kLoadStateLoaded && state != SoundHandle::kLoadStateFailed)
            WarningStringWithInstanceID("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be doing too many dynamic load/unload operations which will negatively affect performance.", GetInstanceID());
    }
    // From here LoadBaseSound refuses this clip until LoadAudioData is called again.
    m_DynamicallyLoaded = false;
    if (SoundManager* manager = GetSoundManager())
        manager->UnloadDynamicClip(*this);
    else
        m_ModifiedClipNode.RemoveFromList();
    return true;
}

int SampleClip::GetLoadState() const
{
    if (IsAudioDisabled())
        return 0;
    const SoundHandleAPI* sound = m_Sound.GetInstance();
    return sound != nullptr ? sound->GetLoadState() : 0;
}

SoundChannel SampleClip::AllocateChannel(bool paused, uint64_t startTime)
{
    if (IsAudioDisabled())
        return SoundChannel();
    // Loads on first use. A clip that is not preloaded and was not requested stays without a sound
    // here.
    if (m_Sound.IsNull())
        LoadBaseSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (channel.IsValid() && startTime != 0)
    {
        // FMOD takes the 64-bit DSP clock as two 32-bit halves, high first: 0x100000002 is passed
        // as 1 and 2. A start time of 0 sets no delay, and a failure is logged while the channel
        // is still returned.
        FMOD_RESULT result = channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<unsigned int>(startTime >> 32), static_cast<unsigned int>(startTime));
        if (result != FMOD_OK)
            LogFMODError(result, __FILE__, __LINE__, "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Orlim_HiWord(startTime), Orlim_LoWord(startTime))");
    }
    return channel;
}

bool SampleClip::ResourceIsPlausible() const
{
    // The kit counts offsets and lengths in 32 bits, and reads whatever a stored
    // range names: both are checked against the file before it opens it.
    // A file that does not open is the sound manager's to report.
    unsigned int fileSize = 0;
    void* handle = nullptr;
    bool inside = true;
    if (FMOD_FILE_Open(m_Resource.m_Source.c_str(), 0, &fileSize, &handle, nullptr) == FMOD_OK)
    {
        FMOD_FILE_Close(handle, nullptr);
        // The order matters: the offset test keeps the subtraction from wrapping, and comparing
        // the size with the remainder avoids an overflowing sum. In a file of 1000 bytes, offset
        // 900 with size 200 fails because only 100 bytes remain.
        inside = m_Resource.m_Offset <= fileSize && m_Resource.m_Size <= fileSize - m_Resource.m_Offset && fileSize < 0xFFFFFFFFu;
    }
    // Tracker files skip the format checks. For the rest, isfinite rejects a NaN or infinite
    // length.
    const bool sane = m_IsTrackerFormat ||
                      (m_Channels >= 1 && m_Channels <= kMaxClipChannels && m_Frequency > 0 && std::isfinite(m_Length) && m_Length >= 0.0f);
    if (inside && sane)
        return true;
    // When both checks fail, only the format is reported.
    std::string message = !sane ? Format("The AudioClip '%s' has an impossible format (%d channels, %d Hz, %g s) and is not loaded.", GetName(), m_Channels, m_Frequency, m_Length)
                                : Format("The AudioClip '%s' refers to data outside its resource file %s (offset %llu, size %llu) and is not loaded.", GetName(),
                                         m_Resource.m_Source.c_str(), static_cast<unsigned long long>(m_Resource.m_Offset), static_cast<unsigned long long>(m_Resource.m_Size));
    ErrorStringWithInstanceID(message, GetInstanceID());
    return false;
}

void SampleClip::LoadBaseSound()
{
    // Each of these cases leaves m_Sound as it was, so callers must test the handle rather than
    // expect a result.
    if (IsAudioDisabled() || (!m_PreloadAudioData && !m_DynamicallyLoaded) || m_Resource.m_Source.empty())
        return;

    FMOD_MODE mode = (m_CompressionFormat == 4 || m_CompressionFormat == 5) ? (FMOD_HARDWARE | FMOD_3D | FMOD_LOOP_NORMAL) : (FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL);
    uint32_t flags = 0;
    if (m_IsTrackerFormat)
    {
        // FMOD_ACCURATETIME makes FMOD work out an exact length when it opens the file. This
        // branch does not add FMOD_NONBLOCKING, hence the error when background loading was asked
        // for.
        mode |= FMOD_ACCURATETIME;
        flags = m_LoadType == kCompressedInMemory ? SoundHandle::kFlagOneVoicePerInstance : 0;
        if (m_LoadInBackground)
            ErrorStringWithInstanceID("At present background loading of tracked music files is not supported and will therefore block the system. Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.", GetInstanceID());
    }
    else if (m_LoadInBackground)
    {
        mode |= FMOD_NONBLOCKING;
    }

    // A local copy, so the stored load type survives the override. A compressed clip with 6
    // channels set to stay in memory is streamed instead, while a stereo one is not.
    int loadType = m_LoadType;
    if (m_Channels >= 3 && m_CompressionFormat != 0 && loadType == kCompressedInMemory)
        loadType = kStreaming;
    switch (loadType)
    {
        // An FMOD stream has a single decoder and file position, so it can play only one voice at
        // a time. The assignment replaces any flag set for a tracker file.
        case kStreaming: mode |= FMOD_CREATESTREAM; flags = SoundHandle::kFlagOneVoicePerInstance; break;
        case kCompressedInMemory: mode |= FMOD_CREATECOMPRESSEDSAMPLE; break;
        case kDecompressOnLoad: mode |= FMOD_CREATESAMPLE; break;
        // An unknown stored load type loads nothing.
        default: return;
    }

    SoundManager* manager = GetSoundManager();
    // The resource check comes last because it opens the file.
    if (manager == nullptr || !ResourceIsPlausible())
        return;
    m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, mode, flags, GetInstanceID(), false);
}

// ----------------------------------------------------------------------------
// AudioClip

AudioClip::AudioClip(MemLabelId label, ObjectCreationMode mode) : SampleClip(label, mode), m_AllowedByDownloadPolicy(true), m_LegacyData(nullptr)
{
}

AudioClip::~AudioClip()
{
    // The record's contents are released while the record still exists, and only then is it
    // deleted.
    ReleaseLegacyData();
    ORLIM_DELETE(m_LegacyData, kMemAudio);
    m_Sound.Release();
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    // Calls NamedObject directly, passing over SampleClip::Transfer, which adds no fields. The
    // fields below hold no object references, so a remapping pass can stop after the base.
    NamedObject::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    // Pads after the single-byte flag so the next integer starts on a boundary. The order of
    // fields and Align calls is the stored layout, so changing it breaks data already written.
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioClip)

void AudioClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kSkipAudioAwakeBit) != 0 || IsAudioDisabled())
        return;
    m_Sound.Release();
    // The old handle is dropped first, so a failed load leaves the clip with no sound rather than
    // an outdated one.
    m_Sound = CreateSound();
    if (m_LegacyData != nullptr && !m_Sound.IsNull())
        m_LegacyData->m_OpenState = 0;
}

void AudioClip::MainThreadCleanup()
{
    // The sound goes before the legacy data that may be feeding it.
    m_Sound.Release();
    ReleaseLegacyData();
    Super::MainThreadCleanup();
}

// Only external streams and script-made clips take the legacy path; other clips with a legacy
// record still load from their resource. LoadBaseSound assigns m_Sound itself, so the return value
// is a copy of that handle.
SoundHandle AudioClip::CreateSound()
{
    if (IsAudioDisabled())
        return SoundHandle();
    if (m_LegacyData != nullptr && (m_LegacyData->m_ExternalStream || m_LegacyData->m_UserGenerated))
        return CreateLegacySound();
    LoadBaseSound();
    return m_Sound;
}

bool AudioClip::LoadSound()
{
    if (IsAudioDisabled())
        return false;
    m_Sound.Release();
    m_Sound = CreateSound();
    if (m_LegacyData != nullptr && !m_Sound.IsNull())
        m_LegacyData->m_OpenState = 0;
    return !m_Sound.IsNull();
}

bool AudioClip::ReadyToPlay()
{
    if (IsAudioDisabled())
        return false;
    if (LegacyData* legacy = m_LegacyData)
    {
        // An open state of 0 means the sound is open and 3 that it still has to be opened. Without
        // a download or movie there is no source to wait for, so the clip counts as ready.
        if ((legacy->m_WWW == nullptr && legacy->m_MoviePlayback == nullptr) || legacy->m_UserGenerated || legacy->m_OpenState == 0)
            return true;
        m_Sound.Release();
        m_Sound = CreateSound();
        // A failed attempt goes back to 3, so the next call tries again.
        legacy->m_OpenState = m_Sound.IsNull() ? 3 : 0;
        return legacy->m_OpenState == 0;
    }
    const SoundHandleAPI* sound = m_Sound.GetInstance();
    // A clip loading in the background reports false until its load completes.
    return sound != nullptr && sound->GetLoadState() == SoundHandle::kLoadStateLoaded;
}

bool AudioClip::SetData(const float* samples, int count, int offset)
{
    if (IsAudioDisabled())
        return false;
    SoundHandleAPI* sound = m_Sound.GetInstance();
    if (sound == nullptr || !sound->SetData(samples, count, offset))
        return false;
    // The samples now differ from the stored ones, so the clip joins the modified list; Reload
    // takes it off again.
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(*this);
    return true;
}

bool AudioClip::GetData(float* destination, int count, int offset) const
{
    // A download the security policy does not grant gives scripts no samples.
    if (IsAudioDisabled() || !m_AllowedByDownloadPolicy)
        return false;
    SoundHandleAPI* sound = m_Sound.GetInstance();
    return sound != nullptr && sound->GetData(destination, count, offset);
}

void AudioClip::Cleanup()
{
    // The kit closes; a download or movie clip keeps its source and opens again when asked.
    m_Sound.Release();
    // Without a download or movie the state stays as it is, since there is no source to open
    // again.
    if (m_LegacyData != nullptr && (m_LegacyData->m_WWW != nullptr || m_LegacyData->m_MoviePlayback != nullptr))
        m_LegacyData->m_OpenState = 3;
}

bool AudioClip::Reload()
{
    m_ModifiedClipNode.RemoveFromList();
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->ReloadFromDisk(*this);
}

// A clip fed by a download, a script or the recorder describes itself by its sound.
int AudioClip::GetFrequency() const
{
    SoundHandleAPI* sound = LegacySound();
    return sound != nullptr ? static_cast<int>(sound->GetFrequency()) : m_Frequency;
}

int AudioClip::GetChannelCount() const
{
    SoundHandleAPI* sound = LegacySound();
    return sound != nullptr ? sound->GetNumChannels() : m_Channels;
}

int AudioClip::GetBitsPerSample() const
{
    SoundHandleAPI* sound = LegacySound();
    return sound != nullptr ? sound->GetBitsPerSample() : m_BitsPerSample;
}

int AudioClip::GetBitRate() const
{
    SoundHandleAPI* sound = LegacySound();
    if (sound == nullptr)
        return m_BitsPerSample * m_Frequency;
    return static_cast<int>(static_cast<float>(sound->GetNumChannels()) * static_cast<float>(sound->GetBitsPerSample()) * sound->GetFrequency());
}

// A movie's clip plays an endless stream: its length is the movie's.
unsigned int AudioClip::GetSampleCount() const
{
    if (const MoviePlayback* movie = GetMovie())
    {
        const float duration = movie->GetMovieDuration();
        // Also keeps a negative float from being converted to unsigned, which is undefined in C++.
        if (duration < 0.0f)
            return 0;
        // Counts the samples of all channels: 2 seconds at 48000 Hz in stereo give 192000.
        return static_cast<unsigned int>(duration * static_cast<float>(GetFrequency()) * static_cast<float>(GetChannelCount()));
    }
    SoundHandleAPI* sound = LegacySound();
    return sound != nullptr ? sound->GetLengthPCM() : static_cast<unsigned int>(static_cast<float>(m_Frequency) * m_Length);
}

unsigned int AudioClip::GetLength() const
{
    // In milliseconds, so a movie of 2.5 seconds gives 2500; a negative duration gives 0.
    if (const MoviePlayback* movie = GetMovie())
        return movie->GetMovieDuration() < 0.0f ? 0 : static_cast<unsigned int>(movie->GetMovieDuration() * 1000.0f);
    SoundHandleAPI* sound = LegacySound();
    return sound != nullptr ? static_cast<unsigned int>(sound->GetLengthMS()) : static_cast<unsigned int>(m_Length * 1000.0f);
}

float AudioClip::GetLengthSec() const
{
    // A negative movie duration is passed on unchanged here, while GetLength and GetSampleCount
    // turn it into 0.
    if (const MoviePlayback* movie = GetMovie())
        return movie->GetMovieDuration();
    SoundHandleAPI* sound = LegacySound();
    return sound != nullptr ? sound->GetLengthMS() * 0.001f : m_Length;
}

SoundHandleAPI* AudioClip::LegacySound() const
{
    // Null sends the getters above to the stored fields, so an asset clip describes itself without
    // its sound being loaded.
    if (m_LegacyData == nullptr || IsAudioDisabled())
        return nullptr;
    return m_Sound.GetInstance();
}

unsigned int AudioClip::GetSoundSize() const
{
    SoundHandleAPI* sound = Loaded(m_Sound);
    // Reports 0 both when audio is disabled and when no sound is loaded, so 0 does not tell the
    // two apart.
    return IsAudioDisabled() || sound == nullptr ? 0 : sound->GetMemoryInfo(false);
}

int AudioClip::GetMusicChannelCount() const
{
    SoundHandleAPI* sound = Loaded(m_Sound);
    return IsAudioDisabled() || sound == nullptr ? 0 : sound->GetMusicChannelCount();
}

void RegisterClass_SampleClip()
{
    RegisterInitializeClassCallback(SampleClip::GetClassIDStatic(), &SampleClip::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterClass_AudioClip()
{
    RegisterInitializeClassCallback(AudioClip::GetClassIDStatic(), &AudioClip::RegisterClass, nullptr, nullptr, nullptr);
}
