#pragma once

// Opens every playable kit sound once per resource, shares it through counted
// handles, finishes background loads, starts deferred voices and destroys sounds
// nobody refers to any more. Main thread only.

#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Utilities/LinkedList.h"

class SampleClip;

class SoundManager
{
public:
    struct Statistics
    {
        int loadingProcessed;
        int loadedCount;
        int disposalVisited;
        int disposalPending;
    };

    SoundManager();
    ~SoundManager();

    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t flags, int clip, bool forceNew);
    SoundHandle GetHandleFromFMODSound(FMOD::Sound* sound, uint32_t flags, int clip);
    FMOD_RESULT createSound(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& out, uint32_t flags, int clip);
    bool AwaitLoading(SoundHandle::Instance* instance);
    void UnloadSound(SoundHandle::Instance* instance);
    void UnloadSound(SoundHandle& handle);
    void DisposeSound(SoundHandle::Instance* instance);
    void FlushDisposedSounds();
    void DynamicUnload(SoundHandle::Instance* instance);
    void Update();
    void UpdateChannels();

    static void OnExitPlayModeStatic();
    void OnExitPlayMode();

    // Clips whose audio data scripts loaded or changed.
    void RegisterModifiedClip(SampleClip& clip);
    void UnloadDynamicClip(SampleClip& clip);
    List<SampleClip>& GetModifiedClips() { return m_ModifiedClips; }
    static void SetLoopPointsForClip(const SampleClip& clip, FMOD::Sound* sound);

    const Statistics& GetStatistics() const { return m_Statistics; }
    List<SoundChannelInstance>& GetChannels() { return m_Channels; }
    size_t GetLoadingCount() const { return const_cast<List<SoundHandle::Instance>&>(m_Loading).size(); }
    size_t GetLoadedCount() const { return const_cast<List<SoundHandle::Instance>&>(m_Loaded).size(); }
    size_t GetDisposalCount() const { return const_cast<List<SoundHandle::Instance>&>(m_Disposal).size(); }

    // Used by the voices and instances.
    void RegisterChannel(SoundChannelInstance& channel) { m_Channels.push_back(channel.m_ManagerListNode); }
    void MoveToLoaded(SoundHandle::Instance& instance) { m_Loaded.push_back(instance.m_Node); }
    void DestroyInstance(SoundHandle::Instance* instance);
    // Starts a waiting voice on its loaded sound; false keeps it waiting.
    bool StartPendingChannel(SoundHandle::Instance& instance, SoundChannelInstance& channel);

private:
    SoundHandle::Instance* CreateInstance(int clip);
    void LogPlayFailure(SoundHandle::Instance& instance, FMOD_RESULT result);

    List<SoundChannelInstance> m_Channels;
    List<SoundHandle::Instance> m_Loading;
    List<SoundHandle::Instance> m_Loaded;
    List<SoundHandle::Instance> m_Disposal;
    List<SampleClip> m_ModifiedClips;
    Statistics m_Statistics;
    friend class SoundHandle::Instance;
};

// Ends the process with "Stuck in loop at %s line %d" when a waiting loop runs
// longer than 15 seconds.
class SoundManagerWatchDog
{
public:
    SoundManagerWatchDog(const char* file, int line);
    void Update();

private:
    double m_Start;
    const char* m_File;
    int m_Line;
};
