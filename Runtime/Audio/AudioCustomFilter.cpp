/*
 * Runs a script's audio filter inside the kit's mixing graph. Init creates a DSP unit whose user
 * data points back to the filter, and the kit then calls readCallback for each block, which passes
 * the samples through a managed array shared by all script filters. An atomic flag marks the time
 * spent in the callback, so another thread can wait for it to end. Cleanup stops the playing
 * source before it releases the unit, and the destructor runs it too.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include <chrono>
#include <cstring>
#include <thread>
#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptBufferManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Threads/Thread.h"

AudioCustomFilter::AudioCustomFilter(VezeVezozazuv* behaviour)
    : m_Domain(nullptr), m_DSP(nullptr), m_Behaviour(behaviour), m_InScriptCallback(false), m_SavedBypassState(false), m_PlayingSource(nullptr),
      m_Listener(nullptr)
{
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
}

// Does nothing while audio is disabled or the kit's system is missing, so it can be called again
// later. A unit that already exists is kept, and only the domain is refreshed.
void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->m_DisableAudio || manager->GetFMODSystem() == nullptr)
        return;
    if (m_DSP == nullptr)
    {
        FMOD_DSP_DESCRIPTION description = {};
        description.read = &AudioCustomFilter::readCallback;
        // readCallback and CustomFilterOf both find their way back to the filter through this
        // pointer.
        description.userdata = this;
        FMOD_RESULT result = manager->GetFMODSystem()->createDSP(&description, &m_DSP);
        if (result != FMOD_OK)
        {
            LogFMODError(result, __FILE__, __LINE__, "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)");
            // Null after a failure makes the next GetOrCreateDSP try again and keeps Cleanup from
            // releasing a unit that was never made.
            m_DSP = nullptr;
        }
        else
            // The sound passes unchanged until the component un-bypasses its filter.
            FMOD_ASSERT(m_DSP->setBypass(true));
    }
    m_Domain = scripting_domain_get();
    // Made here, on the main thread, before the mixer thread can ask for it.
    manager->GetScriptBufferManager();
}

// Can still return null when Init could not make the unit, so callers have to check.
FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

void AudioCustomFilter::Cleanup()
{
    if (m_DSP == nullptr)
        return;
    // The source is stopped while the unit still exists, because its playing channel may have the
    // unit connected.
    if (m_PlayingSource != nullptr)
        m_PlayingSource->Stop(true);
    FMOD_RESULT result = m_DSP->release();
    if (result != FMOD_OK)
        LogFMODError(result, __FILE__, __LINE__, "m_DSP->release()");
    m_DSP = nullptr;
}

// Polls every 10 ms until no callback is running. Calling it from within the filter's own script
// would never return, since the flag clears only after that script has ended.
void AudioCustomFilter::WaitForScriptCallback()
{
    while (m_InScriptCallback.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

FMOD_RESULT AudioCustomFilter::readCallback(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels, int)
{
    FMOD::DSP* dsp = FMOD_DSPFromHandle(state->instance);
    void* userData = nullptr;
    dsp->getUserData(&userData);
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    // Leaves before the flag is set, so a disabled component costs no attach, lock or script call.
    if (filter == nullptr || filter->m_Behaviour == nullptr || !filter->m_Behaviour->GetEnabled())
        return FMOD_OK;
    filter->m_InScriptCallback.store(true, std::memory_order_release);

    void* attached = nullptr;
    if (!Thread::CurrentThreadIsMainThread())
        attached = AttachScriptingThread(filter->m_Domain);

    AudioScriptBufferManager* buffers = GetAudioManager().GetScriptBufferManager();
    if (buffers != nullptr)
    {
        // One filter array for every script filter: their scripts never run at once.
        std::lock_guard<std::mutex> lock(buffers->GetFilterMutex());
        // length counts samples per channel: 1024 with 2 channels gives 2048 interleaved floats,
        // or 8192 bytes to copy each way.
        const unsigned int n = length * static_cast<unsigned int>(inchannels);
        MonoArray* array = nullptr;
        buffers->GetDSPFilterArray(n, array);
        MonoObject* instance = Scripting::ScriptingWrapperFor(filter->m_Behaviour);
        ScriptingMethodMono method = filter->m_Behaviour->GetMethod(kAudioFilterRead);
        if (array != nullptr && instance != nullptr && !method.IsNull())
        {
            float* elements = static_cast<float*>(scripting_array_element_ptr(array, 0, sizeof(float)));
            std::memcpy(elements, inbuffer, n * sizeof(float));
            ScriptingInvocation invocation(method);
            invocation.object = instance;
            invocation.objectInstanceIDContextForException = filter->m_Behaviour->GetInstanceID();
            invocation.Arguments().AddArray(array);
            invocation.Arguments().AddInt(inchannels);
            MonoException* exception = nullptr;
            invocation.Invoke(&exception);
            // The output is written only after the script returns normally. After an exception,
            // the half-processed array is dropped.
            if (exception == nullptr)
                std::memcpy(outbuffer, elements, n * sizeof(float));
        }
    }

    if (attached != nullptr)
        DetachScriptingThread(attached);
    // Cleared last, after the detach, because a thread in WaitForScriptCallback may go on as soon
    // as it sees false. The release store pairs with its acquire load.
    filter->m_InScriptCallback.store(false, std::memory_order_release);
    return FMOD_OK;
}

// Any user data that is not null is taken to be a filter, with no tag to check, so other units in
// the chains must not carry user data of their own.
AudioCustomFilter* CustomFilterOf(FMOD::DSP* dsp)
{
    void* filter = nullptr;
    if (dsp == nullptr || dsp->getUserData(&filter) != FMOD_OK)
        return nullptr;
    return static_cast<AudioCustomFilter*>(filter);
}

const char kFilterOnBothMessage[] =
    "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are instantiated separately, the custom "
    "script DSP filter components may only be used by either the AudioSource or AudioListener at a time. In this case it was attached to the "
    "AudioListener first, so it remains connected to this.";
