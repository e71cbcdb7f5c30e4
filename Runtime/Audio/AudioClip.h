#pragma once

// The audio clip asset: the persisted description of one imported sound, where
// its bytes lie in a resource file, how it is loaded (decompressed, compressed
// in memory or streamed; on load or on request) and the shared kit sound it
// plays through. SampleClip owns loading and voices; AudioClip adds the stored
// fields, readiness and sample access.

#include <cstdint>
#include <mutex>
#include <vector>
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Utilities/LinkedList.h"

class SoundChannel;
class IDownload;
class MoviePlayback;

class SampleClip : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(SampleClip, NamedObject, 271)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum LoadType { kDecompressOnLoad = 0, kCompressedInMemory = 1, kStreaming = 2 };

    SampleClip(MemLabelId label, ObjectCreationMode mode);
    ~SampleClip() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void MainThreadCleanup() override;

    bool LoadAudioData();
    bool UnloadAudioData();
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }
    bool GetLoadInBackground() const { return m_LoadInBackground; }
    virtual int GetLoadState() const;
    SoundChannel AllocateChannel(bool paused, uint64_t startTime);
    const StreamedResource& GetResource() const { return m_Resource; }
    int GetCompressionFormat() const { return m_CompressionFormat; }
    void LoadBaseSound();
    void LeaveModifiedClipList() { m_ModifiedClipNode.RemoveFromList(); }

    bool IsDynamicallyLoaded() const { return m_DynamicallyLoaded; }
    bool IsLegacy3D() const { return m_Legacy3D; }
    int GetLoadType() const { return m_LoadType; }
    const SoundHandle& GetSound() const { return m_Sound; }

    // Set by writers and tests before the clip is stored or awoken.
    void SetDescription(int loadType, int channels, int frequency, int bitsPerSample, float length, int compressionFormat);
    void SetResource(const StreamedResource& resource) { m_Resource = resource; }
    void SetLoadFlags(bool preload, bool background) { m_PreloadAudioData = preload; m_LoadInBackground = background; }
    void SetTrackerFormat(bool tracker) { m_IsTrackerFormat = tracker; }
    void SetSubsoundIndex(int index) { m_SubsoundIndex = index; }
    void SetLegacy3D(bool legacy3D) { m_Legacy3D = legacy3D; }

    ListNode<SampleClip> m_ModifiedClipNode;

protected:
    // False, with an error, for stored fields that cannot describe the resource.
    bool ResourceIsPlausible() const;

    int m_Frequency;
    int m_Channels;
    int m_BitsPerSample;
    bool m_IsTrackerFormat;
    float m_Length;
    int m_LoadType;
    SoundHandle m_Sound;
    int m_SubsoundIndex;
    bool m_PreloadAudioData;
    bool m_LoadInBackground;
    bool m_Legacy3D;
    StreamedResource m_Resource;
    int m_CompressionFormat;
    bool m_DynamicallyLoaded;
};

class AudioClip : public SampleClip
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioClip, SampleClip, 83)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // What a clip fed by a download, a movie, script callbacks or an existing kit
    // sound carries besides the asset fields.
    struct LegacyData
    {
        int m_Type = 0;
        int m_Format = 0;
        std::vector<uint8_t, LabelledAllocator<uint8_t, kMemAudioDataId>> m_AudioQueue;
        bool m_UserGenerated = false;
        uint32_t m_UserLengthSamples = 0;
        bool m_UserIsStream = true;
        IDownload* m_WWW = nullptr;
        bool m_ExternalStream = false;
        MoviePlayback* m_MoviePlayback = nullptr;
        int m_OpenState = 3;
        MonoDomain* m_ScriptDomain = nullptr;
        ScriptingMethodMono m_PCMReaderMethod = ScriptingMethodMono::Null;
        ScriptingMethodMono m_PCMSetPositionMethod = ScriptingMethodMono::Null;
        bool m_WWWStream = false;
        bool m_WWWCompressed = false;

        // Guards the audio queue of every clip.
        static std::mutex m_AudioQueueMutex;
    };

    // The container types of downloaded clips.
    enum LegacyType { kTypeIT = 10, kTypeMOD = 12, kTypeMPEG = 13, kTypeOggVorbis = 14, kTypeRaw = 16, kTypeS3M = 17, kTypeWAV = 20, kTypeXM = 21 };
    // The movie audio queue holds at most this many bytes.
    static const size_t kMaxAudioQueueBytes = 0xFFFF;

    AudioClip(MemLabelId label, ObjectCreationMode mode);
    ~AudioClip() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override {}

    SoundHandle CreateSound();
    bool LoadSound();
    bool ReadyToPlay();
    bool SetData(const float* samples, int count, int offset);
    bool GetData(float* destination, int count, int offset) const;
    void Cleanup();
    bool Reload();

    // Clips from downloads, movies and scripts.
    void EnableLegacyMode();
    bool IsLegacyClip() const { return m_LegacyData != nullptr; }
    const LegacyData* GetLegacyData() const { return m_LegacyData; }
    bool InitStream(IDownload* download, MoviePlayback* movie, bool stream, bool compressed, int type);
    static int GetFormatFromExtension(const std::string& extension);
    static bool IsFormatSupportedByPlatform(const std::string& extension);
    bool CreateUserSound(const std::string& name, uint32_t lengthSamples, int16_t channels, uint32_t frequency, bool stream);
    void CreateScriptCallback();
    bool InitWSound(FMOD::Sound* sound);
    // Binds the decoder that feeds the clip; a decoder gives the clip its audio format.
    void SetMoviePlayback(MoviePlayback* movie);
    MoviePlayback* GetMoviePlayback() const;
    MoviePlayback* GetMovie() const;
    void SetAllowedByDownloadPolicy(bool allowed) { m_AllowedByDownloadPolicy = allowed; }
    bool IsAllowedByDownloadPolicy() const { return m_AllowedByDownloadPolicy; }

    // The movie audio queue: the decoder pushes on the main thread, the kit pulls.
    bool QueueAudioData(const void* bytes, unsigned int length);
    bool GetQueuedAudioData(void* destination, unsigned int length);
    void ClearQueue();
    size_t GetQueuedAudioSize() const;

    // The kit's callbacks for downloads, movie audio and script PCM.
    static FMOD_RESULT WWWOpen(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
    static FMOD_RESULT WWWClose(void* handle, void* userdata);
    static FMOD_RESULT WWWRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata);
    static FMOD_RESULT WWWSeek(void* handle, unsigned int pos, void* userdata);
    static FMOD_RESULT pcmread(FMOD_SOUND* sound, void* data, unsigned int datalen);
    static FMOD_RESULT ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, unsigned int datalen);
    static FMOD_RESULT ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int subsound, unsigned int position, FMOD_TIMEUNIT postype);

    int GetFrequency() const;
    int GetChannelCount() const;
    int GetBitsPerSample() const;
    int GetBitRate() const;
    unsigned int GetSampleCount() const;
    unsigned int GetLength() const;
    float GetLengthSec() const;
    unsigned int GetSoundSize() const;
    int GetMusicChannelCount() const;

private:
    LegacyData& EnsureLegacyData();
    // False, with the error naming the operation, for a clip without the record.
    bool RequireLegacy(const char* operation) const;
    SoundHandle CreateLegacySound();
    void ReleaseLegacyData();
    static AudioClip* ClipFromSoundUserData(FMOD_SOUND* sound);
    // The sound that describes a legacy clip; null for an asset clip or without audio.
    SoundHandleAPI* LegacySound() const;

    bool m_AllowedByDownloadPolicy;
    LegacyData* m_LegacyData;
};
