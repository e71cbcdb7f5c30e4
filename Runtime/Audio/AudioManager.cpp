/*
 * Runs the FMOD system and what hangs on it: the master clock unit, four channel groups, the sound
 * manager, and lists of sources, listeners, mixers and reverb zones. AwakeFromLoad starts the kit
 * and applies the settings; Update then drives the registered objects and the kit once per frame.
 * New settings, or a device that fails to open, lead to a full close, start and reload, followed
 * by a notice to scripts. InitFMOD makes m_SoundManager as its last step, so much of the code
 * takes a non-null m_SoundManager as the sign of a completed start.
 */
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassTable.h"

#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Audio/AudioKitAccess.h"
#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Audio/AudioKitServices.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioEffectInternal.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioScriptBufferManager.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Video/MoviePlayback.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AudioManager, false)

namespace
{

void InvokeScriptConfigurationChanged(AudioManager& manager, bool deviceWasChanged)
{
    // Without the scripting runtime there is nobody to tell.
    if (GetMonoManagerPtr() == nullptr)
        return;
    ScriptingMethodMono method = Scripting::GetMethod("OrlimEngine.dll", "OrlimEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged", true);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.object = Scripting::ScriptingWrapperFor(&manager);
    invocation.Arguments().AddBoolean(deviceWasChanged);
    MonoException* exception = nullptr;
    invocation.Invoke(&exception);
}

AudioManager::ConfigurationChangedHandler s_ConfigurationChangedHandler = &InvokeScriptConfigurationChanged;

// Steps the iterator on before the call, because the function may take its own item out of the
// list and would leave the iterator on an unlinked node. The function must not take out the item
// that follows, which the iterator already points to.
template<class T, class F>
void ForEach(List<T>& list, F function)
{
    for (typename List<T>::iterator it = list.begin(); it != list.end();)
    {
        T& item = *it;
        ++it;
        function(item);
    }
}

// Collects the objects into a vector first, so the callers' loops do not depend on the engine's
// own object table. The pointers are borrowed; nothing here owns the objects.
template<class T>
std::vector<T*> FindAll()
{
    std::vector<Object*> objects;
    Object::FindObjectsOfType(T::GetClassIDStatic(), &objects);
    std::vector<T*> found;
    for (Object* object : objects)
        found.push_back(static_cast<T*>(object));
    return found;
}

std::vector<VezeVezozazuv*> FindScriptComponents()
{
    std::vector<Object*> objects;
    Object::FindObjectsOfType(VezeVezozazuv::GetClassIDStatic(), &objects);
    std::vector<VezeVezozazuv*> components;
    for (Object* object : objects)
        components.push_back(static_cast<VezeVezozazuv*>(object));
    return components;
}
}

// ----------------------------------------------------------------------------
// Settings

AudioManager::AudioManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      m_Volume(1.0f), m_RolloffScale(1.0f), m_DopplerFactor(1.0f), m_DefaultSpeakerMode(FMOD_SPEAKERMODE_STEREO),
      m_SampleRate(0), m_DSPBufferSize(0), m_VirtualVoiceCount(512), m_RealVoiceCount(32), m_DisableAudio(false),
      m_ListenerVolume(1.0f), m_IsListenerPaused(false), m_IsApplicationPaused(false), m_KitProfilerOn(false),
      m_FMODSystem(nullptr), m_ChannelGroup_FMODMaster(nullptr), m_ChannelGroup_FX_IgnoreVolume(nullptr),
      m_ChannelGroup_FX_UseVolume(nullptr), m_ChannelGroup_NoFX_IgnoreVolume(nullptr), m_ChannelGroup_NoFX_UseVolume(nullptr),
      m_MasterDSP(nullptr), m_DriverCaps(0), m_DriverSpeakerMode(FMOD_SPEAKERMODE_STEREO),
      m_Active{FMOD_SPEAKERMODE_STEREO, 0, 0, 512, 32}, m_LastFMODErrorResult(FMOD_OK), m_PausedTicks(0), m_PauseStartTicks(0),
      m_SoundManager(nullptr), m_ConfigurationChangePending(false), m_DeviceWasChanged(false), m_ResetRequested(false),
      m_NotificationDepth(0), m_ScriptBufferManager(nullptr)
{
}

AudioManager::~AudioManager()
{
}

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Volume, "m_Volume", kDontAnimate);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Align();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AudioManager)

void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    auto clampFloat = [](float& v, float lo, float hi) { v = v < lo ? lo : v > hi ? hi : v; };
    auto clampInt = [](int& v, int lo, int hi) { v = v < lo ? lo : v > hi ? hi : v; };
    clampFloat(m_Volume, 0.0f, 1.0f);
    clampFloat(m_RolloffScale, 0.0f, 10.0f);
    clampFloat(m_DopplerFactor, 0.0f, 10.0f);
    clampInt(m_DefaultSpeakerMode, 1, 7);
    // 0 stays valid for the rate and for the buffer size below: InitNormal reads it as keeping the
    // kit's own value. A rate of 192000 comes down to 96000.
    clampInt(m_SampleRate, 0, 96000);
    clampInt(m_DSPBufferSize, 0, 8192);
    clampInt(m_VirtualVoiceCount, 1, 4095);
    clampInt(m_RealVoiceCount, 1, 255);
}

void AudioManager::SetConfigurationChangedHandler(ConfigurationChangedHandler handler)
{
    s_ConfigurationChangedHandler = handler != nullptr ? handler : &InvokeScriptConfigurationChanged;
}

// Notes the settings the kit is being started with. After a completed start the two sets match, so
// AwakeFromLoad does not restart the kit again for the same values.
void AudioManager::CopyConfiguredToActive()
{
    m_Active.speakerMode = m_DefaultSpeakerMode;
    m_Active.sampleRate = m_SampleRate;
    m_Active.dspBufferSize = m_DSPBufferSize;
    m_Active.virtualVoiceCount = m_VirtualVoiceCount;
    m_Active.realVoiceCount = m_RealVoiceCount;
}

// Compares just the settings that need a restart. Volume, rolloff and Doppler are left out because
// AwakeFromLoad applies them to the running kit.
bool AudioManager::ActiveDiffersFromConfigured() const
{
    return m_Active.speakerMode != m_DefaultSpeakerMode || m_Active.sampleRate != m_SampleRate || m_Active.dspBufferSize != m_DSPBufferSize ||
           m_Active.virtualVoiceCount != m_VirtualVoiceCount || m_Active.realVoiceCount != m_RealVoiceCount;
}

// ----------------------------------------------------------------------------
// Start-up and shut-down

bool AudioManager::ValidateFMODResult(FMOD_RESULT result, const char* message)
{
    // For failures that end an operation: the text and the code are kept in the manager as the
    // last error, and the caller gets false to return on. FMOD_ASSERT serves the calls whose
    // failure is logged and passed over.
    if (result == FMOD_OK)
        return true;
    m_LastErrorString = FMOD_ErrorString(result);
    m_LastFMODErrorResult = result;
    std::string text = std::string(message) + m_LastErrorString;
    ErrorString(text.c_str());
    return false;
}

bool AudioManager::InitFMOD()
{
    if (m_DisableAudio)
        return false;
    std::string debugLevel = GetFirstValueForARGV("fmoddebuglevel");
    FMOD_Debug_SetLevel(debugLevel.empty() ? 0 : static_cast<unsigned int>(std::atoi(debugLevel.c_str())));

    // A restart finds the system object still here, because CloseFMOD closes it without releasing
    // it. The memory and file callbacks are therefore installed once per system object, not once
    // per start.
    if (m_FMODSystem == nullptr)
    {
        // Has to come before the system is created: the kit accepts memory callbacks only while it
        // has no system object.
        FMOD_Memory_Initialize(nullptr, 0, &FMODMemoryAlloc, &FMODMemoryRealloc, &FMODMemoryFree, FMOD_MEMORY_ALL);
        if (!ValidateFMODResult(FMOD_System_Create(&m_FMODSystem), "FMOD failed to initialize ... "))
        {
            m_FMODSystem = nullptr;
            return false;
        }
        FMOD_ASSERT(m_FMODSystem->setFileSystem(&FMOD_FILE_Open, &FMOD_FILE_Close, &FMOD_FILE_Read, &FMOD_FILE_Seek, nullptr, nullptr, -1));
    }

    if (!InitNormal())
        return false;
    if (!ValidateFMODResult(m_FMODSystem->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES), "FMOD failed to initialize ... "))
        return false;
    if (!ValidateFMODResult(m_FMODSystem->setCallback(&AudioManager::systemCallback), "FMOD failed to setup system callbacks ... "))
        return false;
    if (!ValidateFMODResult(m_FMODSystem->set3DRolloffCallback(&AudioSource::rolloffCallback), "FMOD failed to setup channel callbacks ... "))
        return false;
    if (!ValidateFMODResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), "FMOD failed to setup channel groups ... "))
        return false;

    // The output rate and the clock go into the shared state before the master unit joins the
    // graph, since the mixer may call the unit's process callback as soon as it is connected.
    int rate = 0;
    FMOD_ASSERT(m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    g_AudioMasterDSPInternal.sampleRate.store(static_cast<uint32_t>(rate), std::memory_order_relaxed);
    unsigned int hi = 0, lo = 0;
    FMOD_ASSERT(m_FMODSystem->getDSPClock(&hi, &lo));
    g_AudioMasterDSPInternal.dspTick.store((static_cast<uint64_t>(hi) << 32) | lo, std::memory_order_relaxed);

    // The master clock is an effect of the engine's own; its unit keeps the description alive.
    OrlimAudioEffectDefinition masterDefinition = {};
    masterDefinition.structsize = kOrlimAudioEffectDefinitionSize;
    masterDefinition.paramstructsize = kOrlimAudioParameterDefinitionSize;
    std::strncpy(masterDefinition.name, "MasterDSP", sizeof(masterDefinition.name) - 1);
    masterDefinition.process = &AudioMasterDSPProcessCallback;
    m_MasterDSP = nullptr;
    {
        AudioEffectInternalDefinition definition(&masterDefinition, false);
        m_MasterDSP = definition.CreateDSP(m_FMODSystem, &g_AudioMasterDSPInternal, nullptr);
    }
    // A missing master unit is logged and the start goes on without it.
    if (m_MasterDSP == nullptr)
        LogFMODError(FMOD_ERR_MEMORY, __FILE__, __LINE__, "m_MasterDSP = masterDefinition.CreateDSP(m_FMODSystem, &g_AudioMasterDSPInternal, NULL)");
    else
        FMOD_ASSERT(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, nullptr));

    struct GroupToCreate { const char* name; FMOD::ChannelGroup** group; };
    const GroupToCreate groups[] = {
        {"FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume},
        {"FX_UseVol", &m_ChannelGroup_FX_UseVolume},
        {"NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume},
        {"NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume},
    };
    for (const GroupToCreate& g : groups)
        if (!ValidateFMODResult(m_FMODSystem->createChannelGroup(g.name, g.group), "FMOD failed to setup channel groups ... "))
            return false;
    // Each UseVolume group sits inside its IgnoreVolume group, and those two sit under the master.
    // SetVolume touches only the inner pair, so sounds in the outer groups keep their level, while
    // a filter on FX_IgnoreVolume also covers what plays in FX_UseVolume.
    if (!ValidateFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume), "FMOD failed to setup channel groups ... ") ||
        !ValidateFMODResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume), "FMOD failed to setup channel groups ... ") ||
        !ValidateFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume), "FMOD failed to setup channel groups ... ") ||
        !ValidateFMODResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume), "FMOD failed to setup channel groups ... "))
        return false;

    // Needs the finished group tree, because it reads the unit graph around the master group.
    FixMasterGroupRouting();
    CopyConfiguredToActive();
    m_SoundManager = ORLIM_NEW(SoundManager, kMemAudio)();
    return true;
}

bool AudioManager::InitNormal()
{
    int drivers = 0;
    if (!ValidateFMODResult(m_FMODSystem->getNumDrivers(&drivers), "FMOD failed to get number of drivers ... "))
        return false;
    // Without a driver the kit goes on the silent output, so the system still starts and the rest
    // of the engine can use it as usual.
    if (drivers == 0 && !ValidateFMODResult(m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND), "FMOD failed to initialize nosound device ... "))
        return false;
    // A device that was looked for and would not open is said once, with the sound
    // libraries' own reason; a restart finds the same machine.
    static bool s_ToldSoundIsOff = false;
    char cause[320];
    if (drivers == 0 && !s_ToldSoundIsOff && FMOD_Output_GetOpenFailure(cause, sizeof(cause)))
    {
        s_ToldSoundIsOff = true;
        WarningString(std::string("Sound is off: no audio output device could be opened (") + cause + ").");
    }

    int driver = 0;
    FMOD_ASSERT(m_FMODSystem->getDriver(&driver));
    if (!ValidateFMODResult(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, nullptr, &m_DriverSpeakerMode), "FMOD failed to get driver capabilities ... "))
        return false;

    CopyConfiguredToActive();
    FMOD_SPEAKERMODE requested = static_cast<FMOD_SPEAKERMODE>(m_Active.speakerMode);
    // Asks for no more than the device offers: with 5 requested and a driver mode of 2, 2 is used.
    // The matrix mode is let through because it carries its surround sound in two channels.
    // m_Active keeps the configured mode, so the lowering does not look like a changed setting
    // later.
    if (m_DriverSpeakerMode < requested && requested != FMOD_SPEAKERMODE_SRS5_1_MATRIX)
        requested = m_DriverSpeakerMode;
    bool wantProfiler = HasARGV("fmodprofiler");

    // The speaker mode, buffer size, software format and voice count must be set before init; the
    // kit refuses them on a running system.
    if (m_FMODSystem->setSpeakerMode(requested) != FMOD_OK)
    {
        WarningString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.");
        if (!ValidateFMODResult(m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO), "FMOD failed to set speaker mode ... "))
            return false;
    }

    if (m_DSPBufferSize != 0)
    {
        int buffers = 0;
        // The kit takes the buffer length and the buffer count in one call, so the present count
        // is read first and handed back unchanged.
        if (!ValidateFMODResult(m_FMODSystem->getDSPBufferSize(nullptr, &buffers), "FMOD failed to get DSP Buffer size ... "))
            return false;
        if (!ValidateFMODResult(m_FMODSystem->setDSPBufferSize(static_cast<unsigned int>(m_DSPBufferSize), buffers), "FMOD failed to set DSP Buffer size ... "))
            return false;
    }

    int rate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    if (!ValidateFMODResult(m_FMODSystem->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr), "FMOD failed to get driver capabilities ... "))
        return false;
    // A configured rate of 0 takes the rate just read from the kit, and a rate the kit calls
    // invalid falls back to that same one. The format and resampler go back as they were read.
    FMOD_RESULT result = m_FMODSystem->setSoftwareFormat(m_Active.sampleRate != 0 ? m_Active.sampleRate : rate, format, 0, 8, resampler);
    if (result == FMOD_ERR_INVALID_PARAM)
        result = m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler);
    if (!ValidateFMODResult(result, "FMOD failed to get driver capabilities ... "))
        return false;
    // This is the number of voices mixed at the same time. The virtual count given to init is the
    // number of channels that can exist, of which the ones beyond the real voices are tracked but
    // not heard.
    FMOD_ASSERT(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount));

    uint32_t flags = wantProfiler ? FMOD_INIT_ENABLE_PROFILE : FMOD_INIT_NORMAL;
    result = m_FMODSystem->init(m_VirtualVoiceCount, flags, nullptr);
    // The profiler needs a network socket. When the kit cannot get one, it is started again
    // without the profiler instead of leaving the game without sound.
    if (result == FMOD_ERR_NET_SOCKET_ERROR)
    {
        flags = FMOD_INIT_NORMAL;
        result = m_FMODSystem->init(m_VirtualVoiceCount, flags, nullptr);
    }
    // A device that will not open is swapped for the silent output and init is tried once more.
    // Only a failure of that attempt ends the start.
    if (result != FMOD_OK)
    {
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        FMOD_ASSERT(m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND));
        if (!ValidateFMODResult(m_FMODSystem->init(m_VirtualVoiceCount, flags, nullptr), "FMOD failed to initialize ... "))
            return false;
    }
    // The socket fallback has reset the flags by now, so this records what the kit runs with and
    // not what the command line asked for.
    m_KitProfilerOn = (flags & FMOD_INIT_ENABLE_PROFILE) != 0;
    return true;
}

void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    // Goes from the users of the kit down to the kit itself: mixers, sources, listeners, zones and
    // filters, then the groups, the clips, the sound manager and the effect descriptions. Closing
    // earlier would leave these objects holding handles to a kit that has gone. The system object
    // survives for the next InitFMOD.
    ForEach(m_Mixers, [](AudioMixerRegistration& mixer) { mixer.CleanupMemory(); });
    // This first pass only saves each script filter's bypass state. It must run before the source
    // and listener clean-up, which releases the units the state is read from;
    // ShutdownReinitializeAndReload sets it on the new units.
    for (VezeVezozazuv* component : FindScriptComponents())
        if (FMOD::DSP* dsp = component->GetDSP())
        {
            void* filter = nullptr;
            FMOD_RESULT result = dsp->getUserData(&filter);
            if (result != FMOD_OK)
                LogFMODError(result, __FILE__, __LINE__, "dsp->getUserData(&filter)");
            if (filter != nullptr && (result = dsp->getBypass(&static_cast<AudioCustomFilter*>(filter)->m_SavedBypassState)) != FMOD_OK)
                LogFMODError(result, __FILE__, __LINE__, "dsp->getBypass(&filter->m_SavedBypassState)");
        }

    // Every object holding kit objects lets go of them before the kit closes.
    for (AudioSource* source : FindAll<AudioSource>())
        source->Cleanup();
    for (AudioListener* listener : FindAll<AudioListener>())
        listener->Cleanup();
    for (AudioReverbZone* zone : FindAll<AudioReverbZone>())
        zone->Cleanup();
    // Filters on objects with neither a source nor a listener hold units too.
    for (AudioFilter* filter : FindAll<AudioFilter>())
        filter->Cleanup();
    // Reaches the script filters that still hold a unit, such as those on objects with neither a
    // source nor a listener.
    for (VezeVezozazuv* component : FindScriptComponents())
        if (FMOD::DSP* dsp = component->GetDSP())
        {
            void* filter = nullptr;
            if (dsp->getUserData(&filter) == FMOD_OK && filter != nullptr)
                static_cast<AudioCustomFilter*>(filter)->Cleanup();
        }

    FMOD::ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume, &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_UseVolume};
    // The pointers are nulled even when a release fails, because SetVolume and the listener's
    // ApplyFilters take a null group as the sign that there is no kit to work on.
    for (FMOD::ChannelGroup** group : groups)
    {
        if (*group != nullptr)
            FMOD_ASSERT((*group)->release());
        *group = nullptr;
    }
    // The master group belongs to the kit, so it is forgotten here and not released.
    m_ChannelGroup_FMODMaster = nullptr;
    for (AudioClip* clip : FindAll<AudioClip>())
        clip->Cleanup();
    if (m_SoundManager != nullptr)
        ORLIM_DELETE(m_SoundManager, kMemAudio);
    m_MasterDSP = nullptr;
    ReleaseAudioEffectDefinitions();
    FMOD_ASSERT(m_FMODSystem->close());
}

void AudioManager::MainThreadCleanup()
{
    // Emptying the lists first does not hide the objects from CloseFMOD, which looks up sources,
    // listeners and zones by type and not through these lists.
    m_Sources.clear();
    m_Listeners.clear();
    m_ScheduledSources.clear();
    // Mixer graphs live in the kit, which closes below without the list.
    ForEach(m_Mixers, [](AudioMixerRegistration& mixer) { mixer.CleanupMemory(); });
    m_Mixers.clear();
    m_ReverbZones.clear();
    if (m_FMODSystem != nullptr)
    {
        CloseFMOD();
        // A restart keeps the system object, but the end of the manager releases it too. This has
        // to follow CloseFMOD, which still calls into it.
        FMOD_ASSERT(m_FMODSystem->release());
        m_FMODSystem = nullptr;
    }
    if (AudioScriptBufferManager* buffers = m_ScriptBufferManager.exchange(nullptr))
        ORLIM_DELETE(buffers, kMemAudio);
    Super::MainThreadCleanup();
}

AudioScriptBufferManager* AudioManager::GetScriptBufferManager()
{
    if (AudioScriptBufferManager* buffers = m_ScriptBufferManager.load(std::memory_order_acquire))
        return buffers;
    // Made under no lock of ours: making it asks the audio system for its block size under
    // the system's lock, which the mixer thread holds when its script reader asks here.
    AudioScriptBufferManager* made = ORLIM_NEW(AudioScriptBufferManager, kMemAudio)();
    AudioScriptBufferManager* first = nullptr;
    // Two threads may each have made a manager. The exchange lets one of them install its own; the
    // other finds the winner in first, deletes what it made and returns the winner. The release
    // order here pairs with the acquire load above, so a thread that sees the pointer also sees
    // the finished object.
    if (m_ScriptBufferManager.compare_exchange_strong(first, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    ORLIM_DELETE(made, kMemAudio);
    return first;
}

void AudioManager::ShutdownReinitializeAndReload()
{
    // Without a system object there is nothing to restart, and a first start is left to
    // AwakeFromLoad.
    if (m_FMODSystem == nullptr)
        return;
    CloseFMOD();
    InitFMOD();
    // Clips made at run time are on no disk: they reopen their sound instead.
    for (AudioClip* clip : FindAll<AudioClip>())
        if (!clip->IsPersistent() || !clip->Reload())
            clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Sources wake after the clips, so that they find the clips' sounds already open in the new
    // kit.
    for (AudioSource* source : FindAll<AudioSource>())
        source->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The effect group is a new one after the start, so the listeners have to add their filter
    // units to it again.
    ForEach(m_Listeners, [](AudioListenerRegistration& listener) { listener.ApplyFilters(); });
    for (VezeVezozazuv* component : FindScriptComponents())
    {
        FMOD::DSP* dsp = component->GetOrCreateDSP();
        if (dsp == nullptr)
            continue;
        void* filter = nullptr;
        FMOD_RESULT result = dsp->getUserData(&filter);
        if (result != FMOD_OK)
            LogFMODError(result, __FILE__, __LINE__, "dsp->getUserData(&filter)");
        // The unit is new and knows nothing of its earlier state. The one saved in CloseFMOD is
        // put back; a unit whose filter cannot be read is bypassed exactly when its component is
        // disabled.
        if (result == FMOD_OK && filter != nullptr)
            FMOD_ASSERT(dsp->setBypass(static_cast<AudioCustomFilter*>(filter)->m_SavedBypassState));
        else
            FMOD_ASSERT(dsp->setBypass(!component->GetEnabled()));
    }
    ForEach(m_ReverbZones, [](AudioReverbZoneRegistration& zone) { static_cast<AudioReverbZone&>(zone).Init(); });
    // A restart reports itself at once, as a change that did not come from a device. A handler
    // that calls SetConfiguration in answer gets back to this point, and the depth count in the
    // callback below ends such a chain.
    m_ConfigurationChangePending = true;
    m_DeviceWasChanged = false;
    HandlePendingAudioConfigurationCallback();
}

void AudioManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_DisableAudio)
        return;
    // The second test covers a start that made the system object but failed at a later step: the
    // next load tries again.
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr)
    {
        InitFMOD();
        m_IsListenerPaused = false;
        // Still null means that the start failed. The groups used further down may not exist then,
        // so the settings are not applied.
        if (m_SoundManager == nullptr)
            return;
    }
    // After a fresh start the two sets are equal, so this restarts only when a load brought
    // settings other than the running ones.
    if (ActiveDiffersFromConfigured())
    {
        ShutdownReinitializeAndReload();
        if (m_SoundManager == nullptr)
            return;
    }
    // The stored volume replaces whatever SetVolume had set since; SetVolume changes
    // m_ListenerVolume and leaves m_Volume alone.
    m_ListenerVolume = m_Volume;
    FMOD_ASSERT(m_ChannelGroup_FX_UseVolume->setVolume(m_ListenerVolume));
    FMOD_ASSERT(m_ChannelGroup_NoFX_UseVolume->setVolume(m_ListenerVolume));
    // The middle argument is the distance factor: at 1 the kit takes one engine unit for one metre
    // when it works out the Doppler shift.
    FMOD_ASSERT(m_FMODSystem->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale));
}

void AudioManager::SetVolume(float volume)
{
    // The value is kept even while there are no groups to set it on, which is why each group is
    // tested for null below.
    m_ListenerVolume = volume;
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        FMOD_ASSERT(m_ChannelGroup_FX_UseVolume->setVolume(m_ListenerVolume));
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        FMOD_ASSERT(m_ChannelGroup_NoFX_UseVolume->setVolume(m_ListenerVolume));
}

AudioConfigurationScripting AudioManager::GetConfiguration() const
{
    AudioConfigurationScripting configuration = {0, 0, 0, 0, 0};
    // A configuration of zeros tells the caller that no kit is running.
    if (m_SoundManager == nullptr)
        return configuration;
    configuration.speakerMode = m_Active.speakerMode;
    // Buffer length and rate are asked from the kit, because the configured values may be 0 for
    // its own choice or may have been refused. The mode and the voice counts come from the active
    // settings.
    unsigned int bufferLength = 0;
    FMOD_RESULT result = m_FMODSystem->getDSPBufferSize(&bufferLength, nullptr);
    if (result == FMOD_OK)
        configuration.dspBufferSize = static_cast<int>(bufferLength);
    else
        LogFMODError(result, __FILE__, __LINE__, "m_FMODSystem->getDSPBufferSize(&bufferLength, nullptr)");
    FMOD_ASSERT(m_FMODSystem->getSoftwareFormat(&configuration.sampleRate, nullptr, nullptr, nullptr, nullptr, nullptr));
    configuration.numRealVoices = m_Active.realVoiceCount;
    configuration.numVirtualVoices = m_Active.virtualVoiceCount;
    return configuration;
}

bool AudioManager::SetConfiguration(const AudioConfigurationScripting& configuration)
{
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr)
        return false;
    m_SampleRate = configuration.sampleRate;
    m_DSPBufferSize = configuration.dspBufferSize;
    m_DefaultSpeakerMode = configuration.speakerMode;
    m_VirtualVoiceCount = configuration.numVirtualVoices;
    m_RealVoiceCount = configuration.numRealVoices;
    // Bounds the request before the restart uses it: a request for 0 real voices starts the kit
    // with 1, and one for 300 with 255.
    CheckConsistency();
    ShutdownReinitializeAndReload();
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr)
        return false;
    // Shows whether the restart brought up a working system: one that was never initialised says
    // so here. Other errors from the update still count as success.
    return m_FMODSystem->update() != FMOD_ERR_UNINITIALIZED;
}

FMOD_RESULT AudioManager::systemCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void*, void*)
{
    // The kit calls this from inside its own work, where it cannot be closed. The function
    // therefore only picks the new driver and sets flags; the manager's Update acts on them once
    // the kit's update has returned.
    if (type != FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
        return FMOD_OK;
    FMOD::System* kit = reinterpret_cast<FMOD::System*>(system);
    int drivers = 0;
    FMOD_RESULT result = kit->getNumDrivers(&drivers);
    if (result != FMOD_OK)
        return result;
    if (drivers == 0)
        return FMOD_OK;
    // Driver 0 is the system's default device, so the sound follows when the user switches to
    // another output.
    result = kit->setDriver(0);
    AudioManager* manager = GetAudioManagerPtr();
    if (manager != nullptr)
    {
        manager->m_ConfigurationChangePending = true;
        manager->m_DeviceWasChanged = true;
    }
    if (result != FMOD_OK)
    {
        std::string message = Format("Default audio device was changed, but the audio system failed to initialize it (%s). Attempting to reset sound system.", FMOD_ErrorString(result));
        WarningString(message.c_str());
        // Asks for a full restart as well, because the kit could not move to the new device by
        // itself.
        if (manager != nullptr)
            manager->m_ResetRequested = true;
    }
    return result;
}

void AudioManager::HandlePendingAudioConfigurationCallback()
{
    if (!m_ConfigurationChangePending)
        return;
    // The flags are cleared before the handler runs, so a change that comes up during the call
    // counts as a new one and is not wiped afterwards.
    m_ConfigurationChangePending = false;
    bool deviceWasChanged = m_DeviceWasChanged;
    m_DeviceWasChanged = false;
    ++m_NotificationDepth;
    // The depth counts handlers inside handlers. One that always calls SetConfiguration runs at
    // depths 1 and 2; at depth 3 the error is logged instead, no further restart follows, and the
    // calls unwind.
    if (m_NotificationDepth < 3)
        s_ConfigurationChangedHandler(*this, deviceWasChanged);
    else
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device changes.");
    --m_NotificationDepth;
}

// ----------------------------------------------------------------------------
// Frame update, registries

void AudioManager::Update()
{
    if (m_SoundManager == nullptr)
        return;
    float deltaTime = GetManagerPtrFromContext(kTimeManagerSlot) != nullptr ? GetTimeManager().GetDeltaTime() : 0.0f;
    // Listeners are updated before sources, because sources measure their distance to the position
    // the listener keeps. The kit's own update comes after them all, so it works with this frame's
    // positions.
    ForEach(m_Mixers, [deltaTime](AudioMixerRegistration& mixer) { mixer.Update(deltaTime); });
    // Runs before the sources are updated, so a source scheduled since the last frame is already
    // in m_Sources for this one.
    ProcessScheduledSources();
    ForEach(m_Listeners, [](AudioListenerRegistration& listener) { listener.Update(); });
    ForEach(m_Sources, [](AudioSourceRegistration& source) { source.Update(); });
    ForEach(m_ReverbZones, [](AudioReverbZoneRegistration& zone) { zone.Update(); });

    uint32_t rate = g_AudioMasterDSPInternal.sampleRate.load(std::memory_order_relaxed);
    ReadOutputRate(&rate);
    g_AudioMasterDSPInternal.sampleRate.store(rate, std::memory_order_relaxed);
    // The two low bits are rewritten each frame and the others are kept. The low bits read 1 while
    // the player runs and 3 while it is in another state.
    uint32_t flags = (g_AudioMasterDSPInternal.flags.load(std::memory_order_relaxed) & ~3u) | 1u;
    if (GetPlayerPause() != kPlayerRunning)
        flags |= 2u;
    g_AudioMasterDSPInternal.flags.store(flags, std::memory_order_relaxed);

    FMOD_ASSERT(m_FMODSystem->update());
    // The restart asked for by systemCallback happens here, after the kit's update has returned,
    // because it closes the kit.
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        ShutdownReinitializeAndReload();
    }
    // After a restart nothing is pending any more and this returns at once. It serves the device
    // change that the kit managed by itself.
    HandlePendingAudioConfigurationCallback();
}

void AudioManager::FixedUpdate()
{
    if (m_SoundManager == nullptr)
        return;
    ForEach(m_Listeners, [](AudioListenerRegistration& listener) { listener.FixedUpdate(); });
    ForEach(m_Sources, [](AudioSourceRegistration& source) { source.FixedUpdate(); });
}

void AudioManager::ReadOutputRate(uint32_t* rate) const
{
    int value = 0;
    FMOD_ASSERT(m_FMODSystem->getSoftwareFormat(&value, nullptr, nullptr, nullptr, nullptr, nullptr));
    *rate = static_cast<uint32_t>(value);
}

void AudioManager::ProcessScheduledSources()
{
    if (m_SoundManager == nullptr)
        return;
    unsigned int hi = 0, lo = 0;
    FMOD_ASSERT(m_FMODSystem->getDSPClock(&hi, &lo));
    const uint64_t now = (static_cast<uint64_t>(hi) << 32) | lo;
    ForEach(m_ScheduledSources, [this, now](AudioSourceRegistration& source) {
        // The sign of the time picks the case: 0 sets no delay, a positive time is a point on the
        // clock GetDSPTime shows, a negative one a delay from now. At 48000 Hz with 96000 paused
        // ticks, 2.0 gives 96000 + 96000 = 192000, and -0.5 gives 24000 ticks after now.
        const double t = source.m_ScheduledTime;
        if (t != 0.0)
        {
            uint32_t rate = 0;
            ReadOutputRate(&rate);
            uint64_t target = t > 0.0 ? m_PausedTicks + static_cast<uint64_t>(t * rate) : now + static_cast<uint64_t>(-t * rate);
            // The kit takes the 64-bit clock value in two halves, the high one first.
            if (SoundChannelInstance* voice = source.GetMainChannelInstance())
                voice->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<unsigned int>(target >> 32), static_cast<unsigned int>(target));
            source.SetHasScheduledStart();
        }
        m_Sources.push_back(source.m_Node);
        // The pause state is settled after the delay is set. In the other order a voice let go
        // here could begin before its start time.
        source.UpdatePauseState();
    });
    m_ScheduledSources.clear();
}

void AudioManager::AddAudioSource(AudioSourceRegistration* source) { m_Sources.push_back(source->m_Node); }

void AudioManager::RemoveAudioSource(AudioSourceRegistration* source)
{
    // A source hangs in the playing and the scheduled list through two separate nodes, so both
    // must be unlinked or a list would keep a pointer to a source that has gone.
    source->m_Node.RemoveFromList();
    source->m_ScheduleNode.RemoveFromList();
}

void AudioManager::ScheduleSource(AudioSourceRegistration* source, double time)
{
    // Unlinking first lets a waiting source be scheduled again: the new time replaces the old one
    // and the source moves to the end of the list.
    source->m_ScheduleNode.RemoveFromList();
    source->m_ScheduledTime = time;
    m_ScheduledSources.push_back(source->m_ScheduleNode);
}

void AudioManager::UnScheduleSource(AudioSourceRegistration* source) { source->m_ScheduleNode.RemoveFromList(); }
void AudioManager::AddAudioListener(AudioListenerRegistration* listener) { m_Listeners.push_back(listener->m_Node); }
void AudioManager::RemoveAudioListener(AudioListenerRegistration* listener) { listener->m_Node.RemoveFromList(); }

AudioListenerRegistration* AudioManager::GetAudioListener() const
{
    List<AudioListenerRegistration>& listeners = const_cast<List<AudioListenerRegistration>&>(m_Listeners);
    if (listeners.empty())
        return nullptr;
    // The listener added last is the current one. When it is removed, the one added before it
    // takes over without further work. The cast above only serves the walk, which changes nothing.
    AudioListenerRegistration* last = nullptr;
    for (AudioListenerRegistration& listener : listeners)
        last = &listener;
    return last;
}

void AudioManager::AddAudioReverbZone(AudioReverbZoneRegistration* zone) { m_ReverbZones.push_back(zone->m_Node); }
void AudioManager::RemoveAudioReverbZone(AudioReverbZoneRegistration* zone) { zone->m_Node.RemoveFromList(); }
void AudioManager::AddAudioMixer(AudioMixerRegistration* mixer) { m_Mixers.push_back(mixer->m_Node); }
void AudioManager::RemoveAudioMixer(AudioMixerRegistration* mixer) { mixer->m_Node.RemoveFromList(); }

void AudioManager::CleanupDependentMixers(const AudioMixerRegistration* mixer)
{
    ForEach(m_Mixers, [mixer](AudioMixerRegistration& other) {
        // The given mixer is passed over, so this can be called while it is being cleaned up
        // itself.
        if (&other != mixer && other.OutputsInto(mixer))
            other.Cleanup();
    });
}

void AudioManager::StopSources()
{
    // A source may leave the list while it stops, because ForEach has already moved on from it.
    ForEach(m_Sources, [](AudioSourceRegistration& source) { source.Stop(true); });
}

void AudioManager::OnMixerChanged()
{
    ForEach(m_Sources, [](AudioSourceRegistration& source) { source.ConfigureFMODGroups(); });
    ForEach(m_Mixers, [](AudioMixerRegistration& mixer) { mixer.SetupGroups(); });
}

void AudioManager::OnEnterPlayModePreStart()
{
    ForEach(m_Mixers, [](AudioMixerRegistration& mixer) { mixer.OnEnterPlayModePreStart(); });
}

void AudioManager::OnExitPlayMode()
{
    ForEach(m_Mixers, [](AudioMixerRegistration& mixer) { mixer.OnExitPlayMode(); });
}

// ----------------------------------------------------------------------------
// Pause and clock

void AudioManager::SetListenerPause(bool pause)
{
    if (m_IsListenerPaused == pause)
        return;
    m_IsListenerPaused = pause;
    UpdatePauseState();
}

void AudioManager::SetApplicationPause(bool pause)
{
    if (m_IsApplicationPaused == pause)
        return;
    m_IsApplicationPaused = pause;
    UpdatePauseState();
}

void AudioManager::UpdatePauseState()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t clock = GetRealDSPTime();
    // Both causes of a pause share one interval. It starts with the first cause and ends only when
    // neither holds; a second cause in between does not move the start, because 0 is what marks
    // that no pause is running.
    if (m_IsListenerPaused || m_IsApplicationPaused)
    {
        if (m_PauseStartTicks == 0)
            m_PauseStartTicks = clock;
    }
    else if (m_PauseStartTicks != 0)
    {
        // A pause from tick 48000 to tick 144000 adds 96000 ticks, which GetDSPTime then leaves
        // out of the time it reports.
        m_PausedTicks += clock - m_PauseStartTicks;
        m_PauseStartTicks = 0;
    }
    // Runs on each change, even when the clock part did nothing, because a source that ignores the
    // listener's pause still has to follow the application's.
    ForEach(m_Sources, [](AudioSourceRegistration& source) { source.UpdatePauseState(); });
}

bool AudioManager::ShouldSourcePause(bool ignoreListenerPause) const
{
    // An application pause stops a source whatever its setting; a listener pause spares the
    // sources that ignore it.
    return m_IsApplicationPaused || (m_IsListenerPaused && !ignoreListenerPause);
}

double AudioManager::GetDSPTime() const
{
    if (m_FMODSystem == nullptr)
        return 0.0;
    int rate = 0;
    FMOD_ASSERT(m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    // A rate the kit could not tell would otherwise be divided by below.
    if (rate <= 0)
        return 0.0;
    // During a pause the time stands still at its start. At 48000 Hz, a pause begun at tick 240000
    // after 96000 paused ticks shows (240000 - 96000) / 48000 = 3 seconds, and the time goes on
    // from 3 when the pause ends.
    if (m_IsListenerPaused || m_IsApplicationPaused)
        return static_cast<double>(m_PauseStartTicks - m_PausedTicks) / rate;
    return static_cast<double>(GetRealDSPTime() - m_PausedTicks) / rate;
}

uint64_t AudioManager::GetRealDSPTime() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int hi = 0, lo = 0;
    FMOD_ASSERT(m_FMODSystem->getDSPClock(&hi, &lo));
    // Joins the halves of the kit's clock: a high half of 1 and a low half of 5 make 4294967301.
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

// ----------------------------------------------------------------------------
// Listener, routing, services

void AudioManager::UpdateListener(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up, const FMOD_VECTOR& forward)
{
    if (m_FMODSystem == nullptr)
        return;
    // The kit takes forward before up, the reverse of this method's own parameter order.
    FMOD_ASSERT(m_FMODSystem->set3DListenerAttributes(0, &position, &velocity, &forward, &up));
}

int AudioManager::GetAutomaticUpdateMode(Orlim::GameObject* gameObject)
{
    if (gameObject == nullptr)
        return 2;
    // A Rigidbody on the object or on one of its parents gives 1, the fixed step; otherwise the
    // answer is 2, the frame. A body moves in fixed steps, so a velocity measured per frame would
    // jump between zero and too much.
    for (Transform* t = static_cast<Transform*>(gameObject->QueryComponentTransform()); t != nullptr; t = t->GetParent())
        if (t->GetGameObject().QueryComponentImplementation(ClassID(Rigidbody)) != nullptr)
            return 1;
    // Without a transform there are no parents to walk, so the object is asked directly.
    if (gameObject->QueryComponentTransform() == nullptr && gameObject->QueryComponentImplementation(ClassID(Rigidbody)) != nullptr)
        return 1;
    return 2;
}

void AudioManager::FixMasterGroupRouting()
{
    if (m_FMODSystem == nullptr || m_ChannelGroup_FMODMaster == nullptr)
        return;
    // Lets the group links made just before take effect, so that the graph read below is the
    // finished one.
    FMOD_ASSERT(m_FMODSystem->update());
    FMOD::DSP* head = nullptr;
    FMOD::DSP* parent = nullptr;
    FMOD::DSP* below = nullptr;
    FMOD::DSP* target = nullptr;
    FMOD_ASSERT(m_ChannelGroup_FMODMaster->getDSPHead(&head));
    if (head == nullptr)
        return;
    // Three units are needed: the one the master head feeds, the one below the head, and the one
    // below that, which becomes the reverb's new target. If one is absent, the graph stays as it
    // is.
    FMOD_ASSERT(head->getOutput(0, &parent, nullptr));
    if (parent == nullptr)
        return;
    FMOD_ASSERT(head->getInput(0, &below, nullptr));
    if (below == nullptr)
        return;
    FMOD_ASSERT(below->getInput(0, &target, nullptr));
    if (target == nullptr)
        return;
    int inputs = 0;
    FMOD_ASSERT(parent->getNumInputs(&inputs));
    for (int i = 0; i < inputs; ++i)
    {
        FMOD::DSP* unit = nullptr;
        FMOD_ASSERT(parent->getInput(i, &unit, nullptr));
        if (unit == nullptr)
            continue;
        char name[32] = {};
        FMOD_ASSERT(unit->getInfo(name, nullptr, nullptr, nullptr, nullptr));
        if (std::strcmp(name, "SFX Reverb") != 0)
            continue;
        // Cuts only the reverb's outputs and keeps what feeds it, then connects it below the
        // master head. Its sound then passes through the master group like the rest, instead of
        // joining after it.
        FMOD_ASSERT(unit->disconnectAll(false, true));
        FMOD_ASSERT(target->addInput(unit, nullptr));
    }
}

namespace
{
// The kit names container types its own way.
FMOD_SOUND_TYPE KitSoundType(int legacyType)
{
    // A type without a case becomes unknown, which leaves it to the kit to find the format from
    // the data.
    switch (legacyType)
    {
        case AudioClip::kTypeIT: return FMOD_SOUND_TYPE_IT;
        case AudioClip::kTypeMOD: return FMOD_SOUND_TYPE_MOD;
        case AudioClip::kTypeMPEG: return FMOD_SOUND_TYPE_MPEG;
        case AudioClip::kTypeOggVorbis: return FMOD_SOUND_TYPE_OGGVORBIS;
        case AudioClip::kTypeRaw: return FMOD_SOUND_TYPE_RAW;
        case AudioClip::kTypeS3M: return FMOD_SOUND_TYPE_S3M;
        case AudioClip::kTypeWAV: return FMOD_SOUND_TYPE_WAV;
        case AudioClip::kTypeXM: return FMOD_SOUND_TYPE_XM;
        default: return FMOD_SOUND_TYPE_UNKNOWN;
    }
}

// The largest length a kit stream can state: a movie's audio has no known end.
const unsigned int kEndlessStreamBytes = 0xFFFFFFF0u;
}

FMOD::Sound* AudioManager::CreateFMODSoundFromWWW(IDownload* download, int type, int format, int frequency, int channels, bool stream, bool compressed, AudioClip*)
{
    if (m_FMODSystem == nullptr || download == nullptr)
        return nullptr;
    FMOD_CREATESOUNDEXINFO exinfo;
    // Zeroed fields tell the kit to use its defaults, and cbsize tells it which layout of the
    // struct it was given.
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.suggestedsoundtype = KitSoundType(type);
    exinfo.format = static_cast<FMOD_SOUND_FORMAT>(format);
    exinfo.defaultfrequency = frequency;
    exinfo.numchannels = channels;
    // With these four the kit reads from the download through the clip class, and the file
    // callbacks and their path test do not come into play.
    exinfo.useropen = &AudioClip::WWWOpen;
    exinfo.userclose = &AudioClip::WWWClose;
    exinfo.userread = &AudioClip::WWWRead;
    exinfo.userseek = &AudioClip::WWWSeek;
    exinfo.decodebuffersize = 16384;
    exinfo.userdata = download;
    // An MPEG download is searched for its frames instead of having its tags skipped.
    FMOD_MODE mode = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL;
    mode |= exinfo.suggestedsoundtype == FMOD_SOUND_TYPE_MPEG ? FMOD_MPEGSEARCH : FMOD_IGNORETAGS;
    // Streaming wins over the compressed setting, which matters only for a sound that is loaded
    // whole.
    mode |= stream ? FMOD_CREATESTREAM : (compressed ? FMOD_CREATECOMPRESSEDSAMPLE : FMOD_CREATESAMPLE);
    // Raw data has no header, so the kit has to go by the format, frequency and channel count
    // filled in above.
    if (exinfo.suggestedsoundtype == FMOD_SOUND_TYPE_RAW)
        mode |= FMOD_OPENRAW;
    FMOD::Sound* sound = nullptr;
    // The download itself is the name the open callback receives.
    const FMOD_RESULT result = m_FMODSystem->createSound(reinterpret_cast<const char*>(download), mode, &exinfo, &sound);
    return FinishCreatedSound(result, sound);
}

FMOD::Sound* AudioManager::FinishCreatedSound(FMOD_RESULT result, FMOD::Sound* sound)
{
    if (result != FMOD_OK)
    {
        // The error is kept but not logged here; the caller learns of it through the null sound.
        m_LastErrorString = FMOD_ErrorString(result);
        m_LastFMODErrorResult = result;
        return nullptr;
    }
    // Both makers create their sound with FMOD_LOOP_NORMAL. Looping is switched off here, so a new
    // sound plays once until something sets its mode again.
    sound->setMode(FMOD_LOOP_OFF);
    return sound;
}

FMOD::Sound* AudioManager::CreateFMODSoundFromMovie(AudioClip* clip)
{
    if (m_FMODSystem == nullptr || clip == nullptr)
        return nullptr;
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    // The movie states its audio format; the clip learns it only once bound to a loaded movie.
    MoviePlayback* movie = clip->GetMovie();
    exinfo.defaultfrequency = movie != nullptr ? movie->GetMovieAudioRate() : clip->GetFrequency();
    exinfo.numchannels = movie != nullptr ? movie->GetMovieAudioChannelCount() : clip->GetChannelCount();
    exinfo.length = kEndlessStreamBytes;
    exinfo.decodebuffersize = 4096;
    exinfo.pcmreadcallback = &AudioClip::pcmread;
    exinfo.userdata = clip;
    FMOD::Sound* sound = nullptr;
    // FMOD_OPENUSER makes the kit take rate, channels and format from exinfo and the samples from
    // pcmread, which is why the sound is created without a name.
    const FMOD_MODE mode = FMOD_IGNORETAGS | FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL;
    const FMOD_RESULT result = m_FMODSystem->createSound(nullptr, mode, &exinfo, &sound);
    return FinishCreatedSound(result, sound);
}

FMOD_RESULT AudioManager::CreateAllocationBoundSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, FMOD::Sound** sound, void*)
{
    if (m_FMODSystem == nullptr)
        return FMOD_ERR_UNINITIALIZED;
    return m_FMODSystem->createSound(name, mode, exinfo, sound);
}

int AudioManager::GetMemoryAllocated()
{
    int current = 0;
    // The last argument lets the kit finish pending work before it counts, so the figure is exact
    // but the call may wait.
    FMOD_Memory_GetStats(&current, nullptr, true);
    return current;
}

float AudioManager::GetCPUUsage() const
{
    if (m_FMODSystem == nullptr)
        return 0.0f;
    float total = 0.0f;
    FMOD_ASSERT(m_FMODSystem->getCPUUsage(nullptr, nullptr, nullptr, nullptr, &total));
    return total;
}

int AudioManager::GetSpeakerCount() const
{
    if (m_FMODSystem == nullptr)
        return 2;
    // Goes by the active mode, not by settings that wait for a restart. Mode 7 passes
    // CheckConsistency but has no case here, so it counts as 2 speakers.
    switch (m_Active.speakerMode)
    {
        case 1: return 1;
        case 2: return 2;
        case 3: return 4;
        case 4: return 5;
        case 5: return 6;
        case 6: return 8;
        default: return 2;
    }
}

AudioManager& GetAudioManager()
{
    // There is no null test on this path, so it may only be used where the manager is known to
    // exist; elsewhere GetAudioManagerPtr is the one to call.
    return *static_cast<AudioManager*>(GetManagerFromContext(kAudioManagerSlot));
}

AudioManager* GetAudioManagerPtr()
{
    return static_cast<AudioManager*>(GetManagerPtrFromContext(kAudioManagerSlot));
}

SoundManager* GetSoundManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSoundManager() : nullptr;
}

namespace
{
AudioKitState ReadAudioManagerKitState()
{
    // Asks for the manager afresh on each call, so callers notice when it comes or goes. Its
    // absence reads the same as disabled audio.
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return AudioKitState{nullptr, true};
    return AudioKitState{manager->GetFMODSystem(), manager->m_DisableAudio};
}

// Installed before main: effect units and script buffers may ask as soon as the manager exists.
const struct InstallAudioManagerKitStateQuery
{
    InstallAudioManagerKitStateQuery() { SetAudioKitStateQuery(&ReadAudioManagerKitState); }
} s_InstallAudioManagerKitStateQuery;
}

void RegisterClass_AudioManager()
{
    RegisterInitializeClassCallback(AudioManager::GetClassIDStatic(), &AudioManager::RegisterClass, &AudioManager::InitializeClass, nullptr,
                                    &AudioManager::CleanupClass);
}
