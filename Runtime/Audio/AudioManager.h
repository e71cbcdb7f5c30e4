#pragma once

// The project's audio settings and the owner of the audio kit: start-up with its
// fallbacks, the channel-group tree, the master clock unit, the sound manager,
// the per-frame update, the two pause levels and the DSP clock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <map>
#include <string>
#include <vector>
#include "PlatformLayer/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioMasterDSP.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/LinkedList.h"

class SoundManager;
class AudioClip;
class IDownload;
class SoundChannelInstance;
class AudioScriptBufferManager;
namespace Orlim { class GameObject; }

struct AudioConfigurationScripting
{
    int speakerMode;
    int dspBufferSize;
    int sampleRate;
    int numRealVoices;
    int numVirtualVoices;
};

// What the manager drives in the objects registered with it. The components
// carry their own nodes, so registering never allocates.
class AudioSourceRegistration
{
public:
    AudioSourceRegistration() : m_Node(this), m_ScheduleNode(this) {}
    virtual ~AudioSourceRegistration() {}
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    virtual void UpdatePauseState() = 0;
    virtual void Stop(bool stopOneShots) = 0;
    // The voice a scheduled start is set on; null when the source has none.
    virtual SoundChannelInstance* GetMainChannelInstance() = 0;
    virtual void SetHasScheduledStart() = 0;
    virtual void ConfigureFMODGroups() {}
    // The voice is going away.
    virtual void UnbindFromChannelInstance(SoundChannelInstance*) {}
    // The distance attenuation the kit asks for, for the source's voices.
    virtual float CalculateVolumeModifierForDistance(float) { return 1.0f; }

    ListNode<AudioSourceRegistration> m_Node;
    ListNode<AudioSourceRegistration> m_ScheduleNode;
    double m_ScheduledTime = 0.0;
};

class AudioListenerRegistration
{
public:
    AudioListenerRegistration() : m_Node(this) {}
    virtual ~AudioListenerRegistration() {}
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    // Where sources measure their distance to.
    virtual Vector3f GetLastPosition() const { return Vector3f(0.0f, 0.0f, 0.0f); }
    // Reconnects the filters of the game object after the kit restarted.
    virtual void ApplyFilters() {}
    ListNode<AudioListenerRegistration> m_Node;
};

class AudioReverbZoneRegistration
{
public:
    AudioReverbZoneRegistration() : m_Node(this) {}
    virtual ~AudioReverbZoneRegistration() {}
    virtual void Update() = 0;
    ListNode<AudioReverbZoneRegistration> m_Node;
};

class AudioMixerRegistration
{
public:
    AudioMixerRegistration() : m_Node(this) {}
    virtual ~AudioMixerRegistration() {}
    virtual void Update(float deltaTime) = 0;
    virtual void SetupGroups() {}
    virtual void OnEnterPlayModePreStart() {}
    virtual void OnExitPlayMode() {}
    // The runtime only, when the kit closes; the constant stays for the rebuild.
    virtual void CleanupMemory() {}
    // Runtime and constant, when the mixer this one feeds goes away.
    virtual void Cleanup() {}
    // Whether this mixer's output group belongs to the given mixer.
    virtual bool OutputsInto(const AudioMixerRegistration*) const { return false; }
    ListNode<AudioMixerRegistration> m_Node;
};

class AudioManager : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager, 11)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AudioManager(MemLabelId label, ObjectCreationMode mode);
    ~AudioManager() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void MainThreadCleanup() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    // Start-up and shut-down.
    bool InitFMOD();
    bool InitNormal();
    void CloseFMOD();
    void ShutdownReinitializeAndReload();
    bool ValidateFMODResult(FMOD_RESULT result, const char* message);
    AudioConfigurationScripting GetConfiguration() const;
    bool SetConfiguration(const AudioConfigurationScripting& configuration);
    static FMOD_RESULT systemCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1, void* data2);
    void HandlePendingAudioConfigurationCallback();

    // Microphones: devices by name, recordings into clips.
    std::vector<std::string> GetRecordDevices();
    int GetMicrophoneDeviceIDFromName(const std::string& name);
    void GetDeviceCaps(int deviceID, int* minFrequency, int* maxFrequency);
    int StartRecord(int deviceID, bool loop, int lengthSeconds, int frequency);
    bool EndRecord(int deviceID);
    bool IsRecording(int deviceID);
    unsigned int GetRecordPosition(int deviceID);
    int GetMicAudioClip(int deviceID);
    // Logs "%s. result=%d (%s)" with the text, the kit's result and its text.
    void ReportError(const char* text, FMOD_RESULT result);
    // The kit sound format a driver's capability bits record in, first match of the
    // preferred order; 16-bit when the driver names none.
    static FMOD_SOUND_FORMAT CapsToSoundFormat(FMOD_CAPS caps, int* bytesPerSample);

    // Per frame and per fixed step.
    void Update() override;
    void FixedUpdate();
    void ProcessScheduledSources();

    // Registries.
    void AddAudioSource(AudioSourceRegistration* source);
    void RemoveAudioSource(AudioSourceRegistration* source);
    void ScheduleSource(AudioSourceRegistration* source, double time);
    void UnScheduleSource(AudioSourceRegistration* source);
    void AddAudioListener(AudioListenerRegistration* listener);
    void RemoveAudioListener(AudioListenerRegistration* listener);
    AudioListenerRegistration* GetAudioListener() const;
    void AddAudioReverbZone(AudioReverbZoneRegistration* zone);
    void RemoveAudioReverbZone(AudioReverbZoneRegistration* zone);
    void AddAudioMixer(AudioMixerRegistration* mixer);
    void RemoveAudioMixer(AudioMixerRegistration* mixer);
    void CleanupDependentMixers(const AudioMixerRegistration* mixer);
    void StopSources();
    void OnMixerChanged();
    void OnEnterPlayModePreStart();
    void OnExitPlayMode();

    // Pause and clock.
    void SetListenerPause(bool pause);
    void SetApplicationPause(bool pause);
    bool GetListenerPause() const { return m_IsListenerPaused; }
    void UpdatePauseState();
    bool ShouldSourcePause(bool ignoreListenerPause) const;
    double GetDSPTime() const;
    uint64_t GetRealDSPTime() const;
    // The ticks spent paused: DSP time t lies at kit clock t × rate + this offset.
    uint64_t GetDSPClockOffset() const { return m_PausedTicks; }

    void UpdateListener(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up, const FMOD_VECTOR& forward);
    static int GetAutomaticUpdateMode(Orlim::GameObject* gameObject);
    void FixMasterGroupRouting();
    float GetVolume() const { return m_ListenerVolume; }
    void SetVolume(float volume);
    int GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }
    int GetSpeakerMode() const { return m_Active.speakerMode; }

    // Kit services and statistics.
    // Kit sounds of clips fed by a download (read through the clip's file
    // callbacks) or by a movie (pulled from the clip's queue); null on failure.
    FMOD::Sound* CreateFMODSoundFromWWW(IDownload* download, int type, int format, int frequency, int channels, bool stream, bool compressed, AudioClip* clip);
    FMOD::Sound* CreateFMODSoundFromMovie(AudioClip* clip);
    // The created sound loops no more; a failure becomes the last error.
    FMOD::Sound* FinishCreatedSound(FMOD_RESULT result, FMOD::Sound* sound);
    FMOD_RESULT CreateAllocationBoundSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, FMOD::Sound** sound, void* userPointer);
    static int GetMemoryAllocated();
    float GetCPUUsage() const;
    int GetSpeakerCount() const;
    static bool OrlimAudioSupportsPositiveGains() { return true; }

    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    FMOD::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    // Made on first request, from whichever thread asks first.
    AudioScriptBufferManager* GetScriptBufferManager();
    AudioScriptBufferManager* GetScriptBufferManagerPtr() { return GetScriptBufferManager(); }
    void InitScriptBufferManager() { GetScriptBufferManager(); }
    const std::string& GetLastErrorString() const { return m_LastErrorString; }
    FMOD_RESULT GetLastFMODErrorResult() const { return m_LastFMODErrorResult; }
    bool IsKitProfilerOn() const { return m_KitProfilerOn; }

    // The script notification after a restart or a device change; a handler of
    // our own replaces the script call (null restores it).
    typedef void (*ConfigurationChangedHandler)(AudioManager& manager, bool deviceWasChanged);
    static void SetConfigurationChangedHandler(ConfigurationChangedHandler handler);

    // Persisted settings.
    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int m_DefaultSpeakerMode;
    int m_SampleRate;
    int m_DSPBufferSize;
    int m_VirtualVoiceCount;
    int m_RealVoiceCount;
    bool m_DisableAudio;

private:
    struct ActiveConfiguration
    {
        int speakerMode;
        int sampleRate;
        int dspBufferSize;
        int virtualVoiceCount;
        int realVoiceCount;
    };
    void CopyConfiguredToActive();
    bool ActiveDiffersFromConfigured() const;
    void ReadOutputRate(uint32_t* rate) const;

    float m_ListenerVolume;
    bool m_IsListenerPaused;
    bool m_IsApplicationPaused;
    bool m_KitProfilerOn;
    List<AudioSourceRegistration> m_Sources;
    List<AudioListenerRegistration> m_Listeners;
    List<AudioSourceRegistration> m_ScheduledSources;
    List<AudioMixerRegistration> m_Mixers;
    std::map<std::string, int> m_RecordDevices;
    std::map<int, int> m_MicrophoneClips;
    List<AudioReverbZoneRegistration> m_ReverbZones;
    FMOD::System* m_FMODSystem;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVolume;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVolume;
    FMOD::DSP* m_MasterDSP;
    FMOD_CAPS m_DriverCaps;
    FMOD_SPEAKERMODE m_DriverSpeakerMode;
    ActiveConfiguration m_Active;
    std::string m_LastErrorString;
    FMOD_RESULT m_LastFMODErrorResult;
    uint64_t m_PausedTicks;
    uint64_t m_PauseStartTicks;
    SoundManager* m_SoundManager;
    bool m_ConfigurationChangePending;
    bool m_DeviceWasChanged;
    bool m_ResetRequested;
    int m_NotificationDepth;
    std::atomic<AudioScriptBufferManager*> m_ScriptBufferManager;
};

// The manager of manager-context slot 3; null before it exists.
AudioManager& GetAudioManager();
AudioManager* GetAudioManagerPtr();
SoundManager* GetSoundManager();
