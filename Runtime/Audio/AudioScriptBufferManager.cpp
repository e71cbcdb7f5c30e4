/*
 * Holds two managed float arrays through GC handles and lends them to audio callbacks at whatever
 * length the current block needs. Init sizes them from the kit's settings once both the kit and
 * the scripting manager exist. The getters go through Show, which rewrites the array's length in
 * place and replaces the array when a request exceeds the allocation. A domain reload releases
 * both arrays and builds them again.
 */
#include "Runtime/Audio/AudioScriptBufferManager.h"

#include "PlatformLayer/MonoExtensions/MonoExtensions.h"
#include "Runtime/Audio/AudioKitAccess.h"
#include "Runtime/Audio/AudioKitResult.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"

AudioScriptBufferManager::AudioScriptBufferManager()
{
    Init();
}

AudioScriptBufferManager::~AudioScriptBufferManager()
{
}

void AudioScriptBufferManager::Create(PinnedArray& pinned, uintptr_t length)
{
    MonoClass* single = GetScriptingManager().GetCommonClasses().floatSingle;
    pinned.array = scripting_array_new(single, sizeof(float), length);
    pinned.handle = pinned.array != nullptr ? scripting_gchandle_new(reinterpret_cast<MonoObject*>(pinned.array)) : 0;
    pinned.allocated = pinned.visible = pinned.array != nullptr ? length : 0;
}

void AudioScriptBufferManager::Release(PinnedArray& pinned)
{
    if (pinned.array == nullptr)
        return;
    // The full length is restored before the handle goes, so the array is let go at the size it
    // was created with.
    mono_orlim_array_set_length(pinned.array, pinned.allocated);
    scripting_gchandle_free(pinned.handle);
    pinned = PinnedArray();
}

void AudioScriptBufferManager::Init()
{
    if (!IsAudioKitRunning() || GetScriptingManagerPtr() == nullptr)
        return;
    // The kit is asked before our mutexes are taken: its mixer thread holds the kit's lock
    // when a script reader or filter takes them.
    FMOD::System* kit = GetAudioKitSystem();
    unsigned int bufferLength = 0;
    int numBuffers = 0, outputChannels = 0, inputChannels = 0;
    FMOD_ASSERT(kit->getDSPBufferSize(&bufferLength, &numBuffers));
    FMOD_ASSERT(kit->getSoftwareFormat(nullptr, nullptr, &outputChannels, &inputChannels, nullptr, nullptr));
    std::lock_guard<std::mutex> filterLock(m_FilterMutex);
    std::lock_guard<std::mutex> pcmLock(m_PCMMutex);
    const int channels = outputChannels > inputChannels ? outputChannels : inputChannels;
    Create(m_PCMArray, kPCMReadArrayLength);
    // One block holds bufferLength samples per channel: 1024 samples with 2 outputs and 1 input
    // give 2048 floats.
    Create(m_FilterArray, static_cast<uintptr_t>(bufferLength) * static_cast<uintptr_t>(channels > 0 ? channels : 1));
}

void AudioScriptBufferManager::Cleanup()
{
    if (!IsAudioKitRunning())
        return;
    Release(m_PCMArray);
    Release(m_FilterArray);
}

void AudioScriptBufferManager::DidReloadDomain()
{
    Cleanup();
    Init();
}

MonoArray* AudioScriptBufferManager::Show(PinnedArray& pinned, uintptr_t count)
{
    // Compared with allocated, not visible: after a short block the array can still widen again
    // without a new allocation.
    if (count > pinned.allocated)
    {
        // Never show more than was allocated: a bigger block gets a bigger array.
        Release(pinned);
        Create(pinned, count);
    }
    // visible changes only when the length call succeeds, and repeated blocks of one size skip
    // that call.
    if (pinned.array != nullptr && pinned.visible != count && mono_orlim_array_set_length(pinned.array, count))
        pinned.visible = count;
    return pinned.array;
}

void AudioScriptBufferManager::GetDSPFilterArray(unsigned int count, MonoArray*& array)
{
    array = Show(m_FilterArray, count);
}

void AudioScriptBufferManager::GetPCMReadArray(unsigned int count, MonoArray*& array)
{
    array = Show(m_PCMArray, count);
}
