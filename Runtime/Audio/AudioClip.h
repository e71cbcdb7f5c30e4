#pragma once

// The audio clip asset: the persisted description of one imported sound, where
// its bytes lie in a resource file, how it is loaded (decompressed, compressed
// in memory or streamed; on load or on request) and the shared kit sound it
// plays through. SampleClip owns loading and voices; AudioClip adds the stored
// fields, readiness and sample access.

#include <cstdint>
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Utilities/LinkedList.h"

class SoundChannel;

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
    struct LegacyData;

    AudioClip(MemLabelId label, ObjectCreationMode mode);
    ~AudioClip() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() {}

    SoundHandle CreateSound();
    bool LoadSound();
    bool ReadyToPlay();
    bool SetData(const float* samples, int count, int offset);
    bool GetData(float* destination, int count, int offset) const;
    void Cleanup();
    bool Reload();

    // Clips fed by downloads and movies are not part of this player yet; every
    // clip is an asset clip and has no movie.
    bool IsLegacyClip() const { return m_LegacyData != nullptr; }
    void* GetMovie() const { return nullptr; }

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
    bool m_AllowedByDownloadPolicy;
    LegacyData* m_LegacyData;
};
