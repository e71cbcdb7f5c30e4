// Clips whose sound does not come from an asset file: downloads read through the
// kit's file callbacks, movie audio pulled from a queue the decoder fills, samples
// from script callbacks, and kit sounds made elsewhere (the microphone).

#include "Runtime/Audio/AudioClip.h"

#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptBufferManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Interfaces/IDownload.h"
#include "Runtime/Mono/ScriptingMessages.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Video/MoviePlayback.h"

// Static, so one lock guards the queues of all clips: work on one clip's queue waits for work on
// another's. std::mutex is not recursive, so a method holding it must not call another queue
// method.
std::mutex AudioClip::LegacyData::m_AudioQueueMutex;

namespace
{
// A missing manager counts as disabled audio, so callers that get false here know that a manager
// existed at the time of the check.
bool LegacyAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->m_DisableAudio;
}

bool IsTrackerType(int type)
{
    return type == AudioClip::kTypeIT || type == AudioClip::kTypeMOD || type == AudioClip::kTypeS3M || type == AudioClip::kTypeXM;
}

// What the kit's file callbacks keep per open download.
struct DownloadFileHandle
{
    // The record takes no reference of its own. The clip's Retain in InitStream is what keeps the
    // download alive on the clip's behalf.
    IDownload* download;
    // Byte offset of the next read. WWWRead advances it by what it copied, and WWWSeek sets it.
    uint32_t position;
    // Fixed when the file is opened and not updated as more data arrives. WWWSeek uses it as one
    // of its two upper bounds.
    uint32_t estimatedSize;
};

// The size a download will have, from what arrived and how far it got. An
// unknown progress (0, or not a number) counts what arrived as all there is.
uint32_t EstimateDownloadSize(size_t received, float progress)
{
    // Written as a negated comparison because every comparison with NaN is false, so NaN takes
    // this branch together with 0 and negative values.
    if (!(progress > 0.0f))
        return received > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(received);
    // 1000 bytes received at progress 0.25 give 1000 * 4 = 4000. The sum is done in double because
    // a tiny progress can push it far past 32 bits.
    const double estimate = static_cast<double>(received) * (1.0 / static_cast<double>(progress));
    // Clamps before the cast, since converting a double that does not fit into uint32_t is
    // undefined behaviour.
    if (!(estimate < 4294967295.0))
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(estimate);
}

const char kAudioClipAssembly[] = "OrlimEngine.dll";
const char kAudioClipNamespace[] = "OrlimEngine";
const char kAudioClipClass[] = "AudioClip";
}

void AudioClip::EnableLegacyMode()
{
    EnsureLegacyData();
}

// Creates the record on first use and returns the same one afterwards. Having a record is what
// makes a clip legacy: RequireLegacy tests nothing else.
AudioClip::LegacyData& AudioClip::EnsureLegacyData()
{
    if (m_LegacyData == nullptr)
        m_LegacyData = ORLIM_NEW(LegacyData, kMemAudio)();
    return *m_LegacyData;
}

// Logs an error naming the operation when the clip has no legacy record, so callers only need to
// return their own failure value.
bool AudioClip::RequireLegacy(const char* operation) const
{
    if (m_LegacyData != nullptr)
        return true;
    ErrorStringWithInstanceID(Format("Trying to call %s on non-legacy AudioClip!", operation), GetInstanceID());
    return false;
}

// Unhooks the clip from its download and its movie in both directions, so neither keeps a pointer
// to this clip. The record itself is not deleted here.
void AudioClip::ReleaseLegacyData()
{
    if (m_LegacyData == nullptr)
        return;
    if (IDownload* download = m_LegacyData->m_WWW)
    {
        // The back reference is cleared only if it still names this clip, because another clip may
        // have claimed the download since. This must come before Release, which may drop the last
        // reference and end the download's life.
        if (download->GetAudioClipReference() == this)
            download->SetAudioClipReference(nullptr);
        m_LegacyData->m_WWW = nullptr;
        download->Release();
    }
    // The movie is not reference counted here, so there is only the back pointer to clear, under
    // the same ownership test as for the download.
    if (MoviePlayback* movie = m_LegacyData->m_MoviePlayback)
        if (movie->GetMovieAudioClip() == this)
            movie->SetMovieAudioClip(nullptr);
    m_LegacyData->m_MoviePlayback = nullptr;
}

// Expects the extension without its dot and ignores case, so "OGG" gives kTypeOggVorbis. An
// unknown or empty extension gives 0, which InitStream treats as undetermined.
int AudioClip::GetFormatFromExtension(const std::string& extension)
{
    const std::string lower = ToLower(extension);
    if (lower == "ogg") return kTypeOggVorbis;
    if (lower == "mp2" || lower == "mp3") return kTypeMPEG;
    if (lower == "wav") return kTypeWAV;
    if (lower == "it") return kTypeIT;
    if (lower == "xm") return kTypeXM;
    if (lower == "s3m") return kTypeS3M;
    if (lower == "mod") return kTypeMOD;
    return 0;
}

// MPEG is recognised by GetFormatFromExtension yet reported as unsupported, which matches
// InitStream refusing kTypeMPEG.
bool AudioClip::IsFormatSupportedByPlatform(const std::string& extension)
{
    const int type = GetFormatFromExtension(extension);
    return type != 0 && type != kTypeMPEG;
}

// Ties the clip to a download, a movie or both. Returns false only when a download's type is
// unknown or refused. By then m_Type has already been overwritten, but the download has been
// neither stored nor retained, and the movie pointer is unchanged.
bool AudioClip::InitStream(IDownload* download, MoviePlayback* movie, bool stream, bool compressed, int type)
{
    LegacyData& legacy = EnsureLegacyData();
    if (download != nullptr)
    {
        const std::string url = download->GetUrl();
        const std::string extension = ToLower(GetPathNameExtension(url));
        // A type given by the caller wins, and the URL is consulted only for 0. With type 0, a URL
        // ending in ".wav" gives kTypeWAV, while one without a known extension ends in the error
        // below.
        if (type == 0)
            type = GetFormatFromExtension(extension);
        legacy.m_Type = type;
        if (type == 0)
        {
            ErrorStringWithInstanceID(Format("Unable to determine the audio type from the URL (%s) . Please specify the type.", url.c_str()), GetInstanceID());
            return false;
        }
        if (stream && IsTrackerType(type))
        {
            ErrorStringWithInstanceID("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.", GetInstanceID());
            return false;
        }
        if (type == kTypeMPEG)
        {
            ErrorStringWithInstanceID(Format("Streaming of '%s' on this platform is not supported", extension.c_str()), GetInstanceID());
            return false;
        }
        legacy.m_WWW = download;
        download->SetAudioClipReference(this);
        // This reference belongs to the clip. It is given back by ReleaseLegacyData, or by
        // SetMoviePlayback when a movie takes the download's place.
        download->Retain();
        legacy.m_ExternalStream = true;
        legacy.m_WWWStream = stream;
        legacy.m_WWWCompressed = compressed;
        {
            // The scope ends before CreateSound below, so the lock is not held while the kit
            // works; its pcmread callback takes the same lock through GetQueuedAudioData.
            std::lock_guard<std::mutex> lock(LegacyData::m_AudioQueueMutex);
            // Room for a full queue is reserved up front. QueueAudioData never lets the queue
            // exceed kMaxAudioQueueBytes, so its inserts do not have to reallocate.
            if (legacy.m_AudioQueue.capacity() < kMaxAudioQueueBytes + 1)
                legacy.m_AudioQueue.reserve(kMaxAudioQueueBytes + 1);
        }
        if (!LegacyAudioDisabled())
        {
            m_Sound.Release();
            m_Sound = CreateSound();
            if (!m_Sound.IsNull())
                legacy.m_OpenState = 0;
        }
    }
    // Assigned even when null, so a call with only a download also forgets an earlier movie.
    legacy.m_MoviePlayback = movie;
    if (movie != nullptr)
    {
        legacy.m_ExternalStream = true;
        if (!LegacyAudioDisabled())
        {
            m_Sound.Release();
            m_Sound = CreateSound();
            if (!m_Sound.IsNull())
                legacy.m_OpenState = 0;
        }
    }
    return true;
}

// Sets up a clip whose samples come from script. All fields that describe the sound are filled in
// before CreateSound, because the description handed to the kit is built from them. With audio
// disabled it returns false and changes nothing.
bool AudioClip::CreateUserSound(const std::string& name, uint32_t lengthSamples, int16_t channels, uint32_t frequency, bool stream)
{
    if (LegacyAudioDisabled())
        return false;
    LegacyData& legacy = EnsureLegacyData();
    m_Sound.Release();
    m_Channels = channels;
    m_Frequency = static_cast<int>(frequency);
    // 32 bits goes with FMOD_SOUND_FORMAT_PCMFLOAT below and with the 4 bytes per sample used for
    // the length in CreateLegacySound.
    m_BitsPerSample = 32;
    legacy.m_UserGenerated = true;
    legacy.m_UserLengthSamples = lengthSamples;
    legacy.m_UserIsStream = stream;
    legacy.m_Format = FMOD_SOUND_FORMAT_PCMFLOAT;
    SetName(name.c_str());
    // Must precede CreateSound: the kit can ask for samples while it is still creating the sound,
    // and ScriptPCMReadCallback delivers nothing until the reader method has been looked up.
    CreateScriptCallback();
    m_Sound = CreateSound();
    return true;
}

// Records the scripting domain and looks up the two managed methods that the kit callbacks invoke.
// The domain is needed to attach the kit's threads to the scripting runtime.
void AudioClip::CreateScriptCallback()
{
    if (LegacyAudioDisabled())
        return;
    LegacyData& legacy = EnsureLegacyData();
    legacy.m_ScriptDomain = scripting_domain_get();
    // Without a managed object there is nothing to invoke on, so the methods are not looked up.
    // The callbacks accept null methods and return FMOD_OK without running script.
    if (GetCachedScriptingObject() == nullptr)
        return;
    legacy.m_PCMReaderMethod = Scripting::GetMethodWithSearchOptions(kAudioClipAssembly, kAudioClipNamespace, kAudioClipClass, "InvokePCMReaderCallback_Internal", 0);
    legacy.m_PCMSetPositionMethod = Scripting::GetMethodWithSearchOptions(kAudioClipAssembly, kAudioClipNamespace, kAudioClipClass, "InvokePCMSetPositionCallback_Internal", 0);
}

// Wraps a kit sound that already exists in a handle tied to this clip's instance ID, instead of
// creating one. The previous sound is released first.
bool AudioClip::InitWSound(FMOD::Sound* sound)
{
    if (LegacyAudioDisabled())
        return false;
    LegacyData& legacy = EnsureLegacyData();
    m_Sound.Release();
    CreateScriptCallback();
    if (SoundManager* manager = GetSoundManager())
        m_Sound = manager->GetHandleFromFMODSound(sound, 0, GetInstanceID());
    legacy.m_OpenState = 0;
    return true;
}

// Null only drops the decoder pointer and leaves m_ExternalStream set, so CreateLegacySound, with
// no download either, hands back the current m_Sound. A movie replaces any download as the source,
// and the clip takes over its channel count and rate.
void AudioClip::SetMoviePlayback(MoviePlayback* movie)
{
    // A decoder going away is forgotten with audio disabled too: the record outlives it.
    if (movie == nullptr)
    {
        if (m_LegacyData != nullptr)
            m_LegacyData->m_MoviePlayback = nullptr;
        return;
    }
    if (LegacyAudioDisabled())
        return;
    LegacyData& legacy = EnsureLegacyData();
    legacy.m_MoviePlayback = movie;
    legacy.m_ExternalStream = true;
    // The download has to go, because CreateLegacySound checks m_WWW before the movie and would
    // otherwise keep building the download's sound.
    if (IDownload* download = legacy.m_WWW)
    {
        if (download->GetAudioClipReference() == this)
            download->SetAudioClipReference(nullptr);
        legacy.m_WWW = nullptr;
        download->Release();
    }
    m_Channels = movie->GetMovieAudioChannelCount();
    m_Frequency = movie->GetMovieAudioRate();
    // 16 bits goes with the PCM16 format set below for the movie's raw samples.
    m_BitsPerSample = 16;
    legacy.m_Type = kTypeRaw;
    legacy.m_Format = FMOD_SOUND_FORMAT_PCM16;
    // The next ReadyToPlay builds a sound for the movie's data as it is now.
    legacy.m_OpenState = 3;
}

// Logs an error on a non-legacy clip, whereas GetMovie returns null quietly, both then and when
// audio is disabled.
MoviePlayback* AudioClip::GetMoviePlayback() const
{
    if (!RequireLegacy("MoviePlayback *AudioClip::GetMoviePlayback() const"))
        return nullptr;
    return m_LegacyData->m_MoviePlayback;
}

MoviePlayback* AudioClip::GetMovie() const
{
    if (LegacyAudioDisabled() || m_LegacyData == nullptr)
        return nullptr;
    return m_LegacyData->m_MoviePlayback;
}

// Appends a block whole or not at all. False means that audio is disabled, the clip is not legacy
// or the block does not fit, and in each case the queue is unchanged.
bool AudioClip::QueueAudioData(const void* bytes, unsigned int length)
{
    if (LegacyAudioDisabled() || !RequireLegacy("bool AudioClip::QueueAudioData(void *, unsigned int)"))
        return false;
    std::lock_guard<std::mutex> lock(LegacyData::m_AudioQueueMutex);
    auto& queue = m_LegacyData->m_AudioQueue;
    // Testing length alone first keeps the addition from wrapping round where size_t is 32 bits.
    // With 10 bytes of room left, a block of 10 is accepted and one of 11 refused.
    if (length > kMaxAudioQueueBytes || queue.size() + length > kMaxAudioQueueBytes)
        return false;
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    queue.insert(queue.end(), begin, begin + length);
    return true;
}

// Takes exactly length bytes from the front or none. With 300 bytes queued, a request for 400
// returns false and leaves all 300 in place for a later call.
bool AudioClip::GetQueuedAudioData(void* destination, unsigned int length)
{
    if (LegacyAudioDisabled() || !RequireLegacy("bool AudioClip::GetQueuedAudioData(void *, unsigned int)"))
        return false;
    std::lock_guard<std::mutex> lock(LegacyData::m_AudioQueueMutex);
    auto& queue = m_LegacyData->m_AudioQueue;
    if (queue.size() < length)
        return false;
    std::memcpy(destination, queue.data(), length);
    // Removing from the front keeps the bytes in order: 1000 queued and 400 taken leaves the last
    // 600, now starting at index 0.
    queue.erase(queue.begin(), queue.begin() + length);
    return true;
}

void AudioClip::ClearQueue()
{
    if (LegacyAudioDisabled() || !RequireLegacy("void AudioClip::ClearQueue()"))
        return;
    std::lock_guard<std::mutex> lock(LegacyData::m_AudioQueueMutex);
    m_LegacyData->m_AudioQueue.clear();
}

// The size may be out of date once the lock is released, so QueueAudioData and GetQueuedAudioData
// repeat their own check under the lock.
size_t AudioClip::GetQueuedAudioSize() const
{
    if (m_LegacyData == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(LegacyData::m_AudioQueueMutex);
    return m_LegacyData->m_AudioQueue.size();
}

// Builds the sound from the first source that applies: download, movie, then user samples. The
// legacy record must exist, since it is dereferenced unchecked. An empty handle means that a
// manager is missing or a non-streamed download is unfinished.
SoundHandle AudioClip::CreateLegacySound()
{
    LegacyData& legacy = *m_LegacyData;
    SoundManager* manager = GetSoundManager();
    AudioManager* audio = GetAudioManagerPtr();
    if (manager == nullptr || audio == nullptr)
        return SoundHandle();
    if (legacy.m_ExternalStream && legacy.m_WWW != nullptr)
    {
        // A download that is not streamed is played only once it has finished.
        if (!legacy.m_WWWStream && legacy.m_WWW->GetProgress() != 1.0f)
            return SoundHandle();
        FMOD::Sound* sound = audio->CreateFMODSoundFromWWW(legacy.m_WWW, legacy.m_Type, legacy.m_Format, m_Frequency, m_Channels, legacy.m_WWWStream, legacy.m_WWWCompressed, this);
        return manager->GetHandleFromFMODSound(sound, 0, GetInstanceID());
    }
    if (legacy.m_ExternalStream)
    {
        // An external clip with neither download nor movie keeps the sound it has, such as after
        // SetMoviePlayback(nullptr).
        if (legacy.m_MoviePlayback == nullptr)
            return m_Sound;
        return manager->GetHandleFromFMODSound(audio->CreateFMODSoundFromMovie(this), 0, GetInstanceID());
    }
    // A user clip.
    FMOD_CREATESOUNDEXINFO exinfo;
    // Fields not set below must be zero, which the kit reads as not specified. cbsize tells it
    // which layout of the structure it was given.
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.suggestedsoundtype = static_cast<FMOD_SOUND_TYPE>(legacy.m_Type);
    exinfo.format = static_cast<FMOD_SOUND_FORMAT>(legacy.m_Format);
    exinfo.defaultfrequency = m_Frequency;
    exinfo.numchannels = m_Channels;
    // The kit wants bytes, not samples: 2 channels of 44100 samples at 4 bytes per float make
    // 352800.
    exinfo.length = static_cast<unsigned int>(m_Channels) * legacy.m_UserLengthSamples * 4u;
    exinfo.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
    exinfo.pcmsetposcallback = &AudioClip::ScriptPCMSetPositionCallback;
    // The modes differ only in stream against sample. A stream calls the reader while it plays,
    // whereas a sample is filled through the reader for its whole length during creation.
    const FMOD_MODE mode = legacy.m_UserIsStream ? (FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL)
                                                 : (FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL);
    const FMOD_RESULT result = manager->createSound(GetName(), mode, &exinfo, m_Sound, 0, GetInstanceID());
    if (result != FMOD_OK)
        ErrorString(Format("%s(%d) : Error executing %s (%s)", __FILE__, __LINE__, "GetSoundManager()->createSound(GetName(), mode, &exinfo, m_Sound, 0, this)",
                           FMOD_ErrorString(result)));
    return m_Sound;
}

// ----------------------------------------------------------------------------
// The kit's callbacks

FMOD_RESULT AudioClip::WWWOpen(const char* name, int, unsigned int* filesize, void** handle, void** userdata)
{
    // The name is not a path: it carries the IDownload pointer itself, so the kit must be given
    // the pointer unaltered as the file name.
    if (name == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    IDownload* download = reinterpret_cast<IDownload*>(const_cast<char*>(name));
    download->LockPartialData();
    const size_t received = download->GetPartialSize();
    // With nothing received there is no size to estimate, so the open fails as not ready and no
    // record is made. The lock is given back on this path too.
    if (received == 0)
    {
        download->UnlockPartialData();
        return FMOD_ERR_NOTREADY;
    }
    const uint32_t size = EstimateDownloadSize(received, download->GetProgress());
    if (filesize != nullptr)
        *filesize = size;
    // The record goes out as the userdata, and the handle is the download. The other callbacks
    // test the handle only for null and work from the record.
    DownloadFileHandle* record = ORLIM_NEW(DownloadFileHandle, kMemAudio)();
    record->download = download;
    record->position = 0;
    record->estimatedSize = size;
    if (handle != nullptr)
        *handle = download;
    if (userdata != nullptr)
        *userdata = record;
    download->UnlockPartialData();
    return FMOD_OK;
}

FMOD_RESULT AudioClip::WWWClose(void* handle, void* userdata)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DownloadFileHandle* record = static_cast<DownloadFileHandle*>(userdata);
    // Frees only what WWWOpen allocated. The download is left alone because opening took no
    // reference to it.
    ORLIM_DELETE(record, kMemAudio);
    return FMOD_OK;
}

FMOD_RESULT AudioClip::WWWRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata)
{
    DownloadFileHandle* record = static_cast<DownloadFileHandle*>(userdata);
    if (handle == nullptr || record == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    IDownload* download = record->download;
    // Size, pointer and copy all stay under one lock, so the data cannot change between measuring
    // and copying for a writer that takes the same lock.
    download->LockPartialData();
    const size_t received = download->GetPartialSize();
    if (record->position > received)
    {
        download->UnlockPartialData();
        return FMOD_ERR_NOTREADY;
    }
    const size_t available = received - record->position;
    // With 1000 bytes received and the position at 900, a read of 256 copies 100, moves the
    // position to 1000 and returns FMOD_ERR_FILE_EOF. bytesread tells the kit how much of the
    // buffer is valid.
    const unsigned int count = available < sizebytes ? static_cast<unsigned int>(available) : sizebytes;
    if (count > 0)
        std::memcpy(buffer, download->GetPartialData() + record->position, count);
    if (bytesread != nullptr)
        *bytesread = count;
    record->position += count;
    download->UnlockPartialData();
    return count < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioClip::WWWSeek(void* handle, unsigned int pos, void* userdata)
{
    DownloadFileHandle* record = static_cast<DownloadFileHandle*>(userdata);
    if (handle == nullptr || record == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    IDownload* download = record->download;
    download->LockPartialData();
    // A position must lie within what has arrived and within the size reported at open. With 1000
    // received and 4000 estimated, seeking to 1000 works and 1001 fails, leaving the old position.
    const bool outside = pos > download->GetPartialSize() || pos > record->estimatedSize;
    if (!outside)
        record->position = pos;
    download->UnlockPartialData();
    return outside ? FMOD_ERR_FILE_COULDNOTSEEK : FMOD_OK;
}

FMOD_RESULT AudioClip::pcmread(FMOD_SOUND* sound, void* data, unsigned int datalen)
{
    void* userData = nullptr;
    FMOD_SoundFromHandle(sound)->getUserData(&userData);
    AudioClip* clip = static_cast<AudioClip*>(userData);
    if (clip == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    // A queue holding less than datalen gives FMOD_ERR_NOTREADY and copies nothing, so the bytes
    // stay queued until a whole block is there.
    return clip->GetQueuedAudioData(data, datalen) ? FMOD_OK : FMOD_ERR_NOTREADY;
}

// Walks from the kit sound to its user data record, the handle instance and then the clip. Each
// check guards the cast after it, and any failure gives null, which the callbacks turn into an
// error code.
AudioClip* AudioClip::ClipFromSoundUserData(FMOD_SOUND* sound)
{
    void* userData = nullptr;
    if (sound == nullptr || FMOD_SoundFromHandle(sound)->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return nullptr;
    const SoundUserDataGeneric* record = static_cast<const SoundUserDataGeneric*>(userData);
    // The tag shows that m_Data really is a SoundHandle::Instance. Without this test, user data of
    // another kind would be misread by the cast below.
    if (record->m_TypeTag != GetSoundHandleInstanceUserDataTag() || record->m_Data == nullptr)
        return nullptr;
    Object* clip = static_cast<SoundHandle::Instance*>(record->m_Data)->m_ClipPtr;
    if (clip == nullptr || !clip->IsDerivedFrom(AudioClip::GetClassIDStatic()))
        return nullptr;
    return static_cast<AudioClip*>(clip);
}

// Runs the script reader on a shared managed array and copies the result into the kit's buffer. If
// there is no array, no managed object or the script throws, the buffer is left untouched and the
// result is still FMOD_OK.
FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, unsigned int datalen)
{
    AudioClip* clip = ClipFromSoundUserData(sound);
    if (clip == nullptr || clip->m_LegacyData == nullptr)
        return FMOD_ERR_FILE_EOF;
    // Without a script reader behind the clip there is nothing to run.
    if (clip->m_LegacyData->m_PCMReaderMethod.IsNull() || clip->m_LegacyData->m_ScriptDomain == nullptr)
        return FMOD_OK;
    void* attached = nullptr;
    // The kit may call from a thread of its own, which must be attached to the scripting runtime
    // before it touches managed objects. A non-null value also records that this call has to
    // detach again.
    if (!Thread::CurrentThreadIsMainThread())
        attached = AttachScriptingThread(clip->m_LegacyData->m_ScriptDomain);
    AudioManager* audio = GetAudioManagerPtr();
    AudioScriptBufferManager* buffers = audio != nullptr ? audio->GetScriptBufferManager() : nullptr;
    if (buffers != nullptr)
    {
        // The array belongs to the buffer manager, so the lock is held from fetching it until its
        // contents are copied out. Otherwise another clip's reader could overwrite the samples in
        // between.
        std::lock_guard<std::mutex> lock(buffers->GetPCMMutex());
        MonoArray* array = nullptr;
        buffers->GetPCMReadArray(datalen / 4, array);
        MonoObject* instance = clip->GetCachedScriptingObject();
        const ScriptingMethodMono method = clip->m_LegacyData->m_PCMReaderMethod;
        if (array != nullptr && instance != nullptr && !method.IsNull())
        {
            ScriptingInvocation invocation(method);
            invocation.object = instance;
            invocation.objectInstanceIDContextForException = clip->GetInstanceID();
            invocation.Arguments().AddArray(array);
            MonoException* exception = nullptr;
            invocation.Invoke(&exception);
            // datalen is in bytes and the array holds floats: 4096 bytes are 1024 elements.
            // Dividing and multiplying by 4 drops a partial float, so the copy never reads past
            // the elements asked for.
            if (exception == nullptr)
                std::memcpy(data, scripting_array_element_ptr(array, 0, sizeof(float)), (datalen / 4) * 4);
        }
    }
    if (attached != nullptr)
        DetachScriptingThread(attached);
    return FMOD_OK;
}

// Tells the script where playback has moved to. It follows the read callback's steps but uses no
// shared array, so it takes no lock. An exception in the script does not change the result.
FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int, unsigned int position, FMOD_TIMEUNIT)
{
    AudioClip* clip = ClipFromSoundUserData(sound);
    if (clip == nullptr || clip->m_LegacyData == nullptr)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    if (clip->m_LegacyData->m_PCMSetPositionMethod.IsNull() || clip->m_LegacyData->m_ScriptDomain == nullptr)
        return FMOD_OK;
    void* attached = nullptr;
    if (!Thread::CurrentThreadIsMainThread())
        attached = AttachScriptingThread(clip->m_LegacyData->m_ScriptDomain);
    MonoObject* instance = clip->GetCachedScriptingObject();
    const ScriptingMethodMono method = clip->m_LegacyData->m_PCMSetPositionMethod;
    if (instance != nullptr && !method.IsNull())
    {
        ScriptingInvocation invocation(method);
        invocation.object = instance;
        invocation.objectInstanceIDContextForException = clip->GetInstanceID();
        invocation.Arguments().AddInt(static_cast<int>(position));
        MonoException* exception = nullptr;
        invocation.Invoke(&exception);
    }
    if (attached != nullptr)
        DetachScriptingThread(attached);
    return FMOD_OK;
}
