#pragma once

// Counted handles to the shared records that own the engine's kit sounds. A
// handle counts a reference on the record's shared block; the record holds one
// itself, so a count of one means nobody else wants the sound.

#include <cstdint>
#include "PlatformLayer/AudioKit/AudioKit.h"
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/WeakPtr.h"

class Object;
class SoundChannel;
class SoundChannelInstance;

class SoundHandle
{
public:
    class Instance;
    typedef WeakPtr<Instance>::SharedData SharedData;

    enum LoadState
    {
        kLoadStateNone = 0,
        kLoadStateOpeningContainer = 1,
        kLoadStateOpeningSubSound = 2,
        kLoadStateLoaded = 3,
        kLoadStateFailed = 4,
    };
    enum Flags
    {
        kFlagShared = 1 << 0,
        kFlagOneVoicePerInstance = 1 << 1,
    };

    SoundHandle() : m_Data(nullptr) {}
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    void Release();
    bool IsNull() const { return GetInstance() == nullptr; }
    Instance* GetInstance() const { return m_Data != nullptr ? static_cast<Instance*>(m_Data->GetRawPtr()) : nullptr; }
    Instance* operator->() const { return GetInstance(); }
    SoundChannel CreateChannel(bool paused);

private:
    void Drop();
    SharedData* m_Data;
};

// The record the engine puts on every kit sound and channel it creates: a tag
// telling the type (the CRC-32 of a fixed text per type), then the object.
struct SoundUserDataGeneric
{
    uint32_t m_TypeTag;
    void* m_Data;
    const char* m_TypeString;
};
uint32_t GetSoundChannelInstanceUserDataTag();
uint32_t GetSoundHandleInstanceUserDataTag();
const char* GetSoundChannelInstanceUserDataString();
const char* GetSoundHandleInstanceUserDataString();

class SoundHandle::Instance
{
public:
    Instance();
    ~Instance();

    void Dispose();
    void ReleaseIfNotReferenced();
    void UpdateLoadState();
    SoundChannel CreateChannel(SoundHandle& caller, bool paused);
    unsigned int GetMemoryInfoInternal();

    // Queries through a handle; 0 unless loaded (the load state also when not).
    int GetLoadState() const { return m_LoadState; }
    unsigned int GetLengthPCM();
    float GetLengthMS();
    int GetNumChannels();
    int GetBitsPerSample();
    float GetFrequency();
    int GetMusicChannelCount();
    unsigned int GetMemoryInfo(bool includeRing);

    // Sample frames as floats, interleaved; a range past the end wraps to the start.
    bool GetData(float* destination, int count, int offset);
    bool SetData(const float* source, int count, int offset);

    ListNode<Instance> m_Node;
    SoundUserDataGeneric m_UserData;
    int m_SubSoundIndex;
    List<SoundChannelInstance> m_Channels;
    FMOD::Sound* m_FSB;
    FMOD::Sound* m_Sound;
    int m_LoadState;
    FMOD_MODE m_Mode;
    int m_Clip;
    Object* m_ClipPtr;
    uint32_t m_Flags;
    StreamedResource m_Resource;
    List<SoundChannelInstance> m_PendingChannels;
    Instance* m_RingNext;
    Instance* m_RingPrev;
    int m_UpdateCount;
    bool m_Disposed;
    SharedData* m_SharedData;

    void LinkIntoRing(Instance* other);
    void UnlinkFromRing();
    bool IsLoaded() const { return m_LoadState == kLoadStateLoaded; }

private:
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
};

// The engine's name for the instance as seen through a handle.
typedef SoundHandle::Instance SoundHandleAPI;
