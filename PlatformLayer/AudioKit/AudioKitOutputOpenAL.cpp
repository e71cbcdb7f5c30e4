// The outputs and the mixer thread that feeds them.

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <alsa/error.h>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "PlatformLayer/AudioKit/AudioKitInternal.h"
#include "PlatformLayer/AudioKit/AudioKitOutput.h"
#include "Runtime/Threads/Thread.h"

namespace AudioKit
{
// The device's queue: the kit's own buffers and as many again, as a device's hardware
// buffer adds to the kit's; a mixer thread the machine keeps waiting (a busy machine,
// a process with many threads) then finds the queue still playing when it mixes again.
const int kMaxQueuedBlocks = 16;
// Twice the kit's count, capped by the fixed arrays below: 4 kit buffers give 8 in the queue, 8 or
// more give 16.
int QueuedBlocks(int kitBuffers) { return kitBuffers * 2 < kMaxQueuedBlocks ? kitBuffers * 2 : kMaxQueuedBlocks; }

// What one open OpenAL output owns. Everything starts as null or zero, and CloseOutputState relies
// on that to tell how far a failed opening got.
struct OutputState
{
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint source = 0;
    ALuint buffers[kMaxQueuedBlocks] = {};
    int bufferCount = 0;
    // A stack of the buffers not queued on the source. Which one is taken does not matter, since
    // playing order is the order of queueing.
    ALuint freeBuffers[kMaxQueuedBlocks] = {};
    int freeCount = 0;
    ALenum format = 0;
    float* block = nullptr;
    // Counted in frames, so block holds blockCapacity times the output channels in floats.
    unsigned int blockCapacity = 0;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    // True when OpenAL can bind a context to one thread; otherwise the context is current for the
    // whole process.
    bool threadContext = false;
};

namespace
{
// Why the last look for a device found none, in the libraries' own words: the first
// error ALSA reported during the attempt is its cause, what follows is ALSA unwinding.
std::mutex s_FailureLock;
// Empty until the first error of an attempt is stored; CollectAlsaError drops later ones because
// of it.
char s_LibraryError[256];
bool s_CollectingLibraryError = false;
char s_OpenFailure[320];
bool s_OpenFailed = false;

// Called by ALSA from inside alcOpenDevice. It takes s_FailureLock itself, so nobody may hold that
// lock while opening a device.
void CollectAlsaError(const char*, int, const char*, int, const char* format, ...)
{
    std::lock_guard<std::mutex> guard(s_FailureLock);
    if (!s_CollectingLibraryError || s_LibraryError[0] != '\0')
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(s_LibraryError, sizeof(s_LibraryError), format, arguments);
    va_end(arguments);
}
}

// The libraries print their errors on the standard error stream, ALSA several lines
// for one missing card; the kit gathers them into its failure reason instead. Whoever
// asks OpenAL Soft for its log (ALSOFT_LOGLEVEL) keeps both libraries' own output.
void QuietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (std::getenv("ALSOFT_LOGLEVEL") != nullptr)
            return;
        // The final 0 keeps a value that is already set. This has to run before OpenAL Soft reads
        // its environment, so the entry points here call QuietLibraries ahead of their OpenAL
        // calls.
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        snd_lib_error_set_handler(&CollectAlsaError);
    });
}

namespace
{
// Opens a playback device, the default one when name is null, and records why if it fails. The
// caller closes the result. A success clears the failure of an earlier attempt.
ALCdevice* OpenDevice(const ALCchar* name)
{
    QuietLibraries();
    {
        std::lock_guard<std::mutex> guard(s_FailureLock);
        s_LibraryError[0] = '\0';
        s_CollectingLibraryError = true;
    }
    // Runs without s_FailureLock: the mutex is not recursive, and an ALSA error reported on this
    // thread would otherwise deadlock in CollectAlsaError.
    ALCdevice* device = alcOpenDevice(name);
    std::lock_guard<std::mutex> guard(s_FailureLock);
    s_CollectingLibraryError = false;
    s_OpenFailed = device == nullptr;
    if (s_OpenFailed)
    {
        if (s_LibraryError[0] != '\0')
            std::snprintf(s_OpenFailure, sizeof(s_OpenFailure), "ALSA: %s", s_LibraryError);
        else
            std::snprintf(s_OpenFailure, sizeof(s_OpenFailure), "OpenAL found no device to open");
    }
    return device;
}

// A look at another output than a device leaves no device failure behind.
void ForgetOpenFailure()
{
    std::lock_guard<std::mutex> guard(s_FailureLock);
    s_OpenFailed = false;
}

// OpenAL returns names one after another, each ended by a zero, with one more zero after the last:
// "A\0B\0\0" counts 2. A null or empty list counts 0.
int CountDeviceNames(const ALCchar* list)
{
    int count = 0;
    while (list != nullptr && *list != '\0')
    {
        ++count;
        list += std::strlen(list) + 1;
    }
    return count;
}

// The pointer leads into OpenAL's own list and is not to be freed. An index outside the list gives
// null, which OpenDevice takes as the default device.
const ALCchar* DeviceNameAt(int index)
{
    const ALCchar* list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    for (int i = 0; list != nullptr && *list != '\0'; ++i)
    {
        if (i == index)
            return list;
        list += std::strlen(list) + 1;
    }
    return nullptr;
}

bool HasLoopback() { return alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") == ALC_TRUE; }

// Binds the context to the calling thread, which each thread making AL calls needs for itself.
// Without the extension there is nothing to do, as OpenOutputState has made the context current
// for the process.
void MakeThreadContext(OutputState& out)
{
    if (out.threadContext)
    {
        typedef ALCboolean (ALC_APIENTRY * SetThreadContext)(ALCcontext*);
        SetThreadContext set = reinterpret_cast<SetThreadContext>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
        if (set != nullptr)
            set(out.context);
    }
}

void ClearThreadContext(OutputState& out)
{
    if (out.threadContext)
    {
        typedef ALCboolean (ALC_APIENTRY * SetThreadContext)(ALCcontext*);
        SetThreadContext set = reinterpret_cast<SetThreadContext>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
        if (set != nullptr)
            set(nullptr);
    }
}

// Mixes frames, in blocks the units can take, into out.
void MixFrames(SystemImpl& system, float* out, unsigned int frames)
{
    unsigned int done = 0;
    while (done < frames)
    {
        // The last block may be shorter: 2500 frames with a bufferLength of 1024 are mixed as
        // 1024, 1024 and 452.
        unsigned int n = frames - done < system.bufferLength ? frames - done : system.bufferLength;
        system.MixBlock(out + static_cast<size_t>(done) * system.outputChannels, n);
        done += n;
    }
}

// Sends what is in out.block to the source. alBufferData copies the samples, so the block can be
// mixed into again at once. The size is in bytes: 1024 stereo frames make 8192.
void QueueBlock(SystemImpl& system, OutputState& out, ALuint buffer, unsigned int frames)
{
    alBufferData(buffer, out.format, out.block, static_cast<ALsizei>(frames * system.outputChannels * sizeof(float)), system.sampleRate);
    alSourceQueueBuffers(out.source, 1, &buffer);
    ALint state = 0;
    alGetSourcei(out.source, AL_SOURCE_STATE, &state);
    // A source that has never played, or that ran out of queued blocks and stopped, does not start
    // by itself when a buffer is added.
    if (state != AL_PLAYING)
        alSourcePlay(out.source);
}

// Only buffers the source has finished with can be unqueued. If the query fails, processed stays 0
// and nothing is taken.
void ReclaimBuffers(OutputState& out)
{
    ALint processed = 0;
    alGetSourcei(out.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && out.freeCount < kMaxQueuedBlocks)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(out.source, 1, &buffer);
        out.freeBuffers[out.freeCount++] = buffer;
    }
}

// Refills every free buffer, then sleeps. system.lock is held while mixing and given up only in
// the wait, which is where other threads get to change the system.
void RunDevice(SystemImpl& system)
{
    OutputState& out = *system.outputState;
    MakeThreadContext(out);
    // 1024 frames at 48000 Hz last 21333 microseconds, so the loop looks for finished buffers
    // about every 10.7 ms, twice per block.
    const auto blockTime = std::chrono::microseconds(static_cast<int64_t>(1e6 * system.bufferLength / system.sampleRate));
    std::unique_lock<std::recursive_mutex> guard(system.lock);
    while (!system.quit.load())
    {
        ReclaimBuffers(out);
        while (out.freeCount > 0 && !system.quit.load())
        {
            MixFrames(system, out.block, system.bufferLength);
            QueueBlock(system, out, out.freeBuffers[--out.freeCount], system.bufferLength);
        }
        system.wake.wait_for(guard, blockTime / 2);
    }
    ClearThreadContext(out);
}

// Keeps the mixer running in real time with no device: each block goes to system.mixBuffer and is
// sent nowhere from here.
void RunNoSound(SystemImpl& system)
{
    const auto blockTime = std::chrono::nanoseconds(static_cast<int64_t>(1e9 * system.bufferLength / system.sampleRate));
    auto next = std::chrono::steady_clock::now() + blockTime;
    std::unique_lock<std::recursive_mutex> guard(system.lock);
    while (!system.quit.load())
    {
        system.wake.wait_until(guard, next);
        if (system.quit.load())
            break;
        auto now = std::chrono::steady_clock::now();
        // The wait can end early, by a notification meant for something else or for no reason;
        // mixing then would run ahead of the clock.
        if (now < next)
            continue;
        system.MixBlock(system.mixBuffer, system.bufferLength);
        // Counted from the previous deadline and not from now, so that a slightly late wake-up
        // does not add up to drift.
        next += blockTime;
        // A stalled process does not catch up in a burst.
        if (now - next > blockTime * 4)
            next = now + blockTime;
    }
}

// The mixer's half of a handshake with RenderLoopback: it waits for loopbackRequest, mixes and
// queues that many frames, then sets loopbackDone.
void RunLoopback(SystemImpl& system)
{
    OutputState& out = *system.outputState;
    MakeThreadContext(out);
    std::unique_lock<std::recursive_mutex> guard(system.lock);
    while (!system.quit.load())
    {
        system.wake.wait(guard, [&] { return system.quit.load() || system.loopbackRequest != 0; });
        if (system.quit.load())
            break;
        unsigned int frames = system.loopbackRequest;
        // Cleared before the work, so that the next wait does not take the same request again.
        system.loopbackRequest = 0;
        ReclaimBuffers(out);
        ALuint buffer = 0;
        // Loopback starts with no buffers and makes one when none is free, up to kMaxQueuedBlocks.
        // Each is also noted in out.buffers, from which CloseOutputState deletes them.
        if (out.freeCount > 0)
            buffer = out.freeBuffers[--out.freeCount];
        else if (out.bufferCount < kMaxQueuedBlocks)
        {
            alGenBuffers(1, &buffer);
            out.buffers[out.bufferCount++] = buffer;
        }
        if (buffer != 0 && frames <= out.blockCapacity)
        {
            MixFrames(system, out.block, frames);
            QueueBlock(system, out, buffer, frames);
        }
        // Set even when nothing could be queued, as RenderLoopback waits for it without a time
        // limit.
        system.loopbackDone = true;
        system.wake.notify_all();
    }
    ClearThreadContext(out);
}

void MixerThread(SystemImpl* system)
{
    // Named, so that a crash report or a debugger tells the mixer from the engine's threads.
    EngineThreadScope scope("AudioKitMixer");
    switch (system->activeOutput)
    {
        case FMOD_OUTPUTTYPE_OPENAL: RunDevice(*system); break;
        case FMOD_OUTPUTTYPE_LOOPBACK: RunLoopback(*system); break;
        default: RunNoSound(*system); break;
    }
}

// Takes null and half-opened states. The mixer thread must have ended first. The order matters:
// source before its buffers, context before device, because OpenAL refuses to delete a buffer in
// use or close a device that still has a context.
void CloseOutputState(OutputState* out)
{
    if (out == nullptr)
        return;
    if (out->context != nullptr)
    {
        ALCcontext* previous = alcGetCurrentContext();
        alcMakeContextCurrent(out->context);
        if (out->source != 0)
        {
            alSourceStop(out->source);
            // Detaches the whole queue, which OpenAL allows only on a stopped source.
            alSourcei(out->source, AL_BUFFER, 0);
            alDeleteSources(1, &out->source);
        }
        if (out->bufferCount > 0)
            alDeleteBuffers(out->bufferCount, out->buffers);
        // Gives the caller back the context it had, unless that is the one about to be destroyed.
        alcMakeContextCurrent(previous == out->context ? nullptr : previous);
        alcDestroyContext(out->context);
    }
    if (out->device != nullptr)
        alcCloseDevice(out->device);
    AudioKitFree(out->block, FMOD_MEMORY_DSP_BUFFER);
    AudioKitDelete(out, FMOD_MEMORY_NORMAL);
}

// Fills out for activeOutput. On failure it returns at once and leaves what it has opened to the
// caller, which passes it to CloseOutputState.
FMOD_RESULT OpenOutputState(SystemImpl& system, OutputState& out)
{
    const bool loopback = system.activeOutput == FMOD_OUTPUTTYPE_LOOPBACK;
    const bool stereo = system.outputChannels == 2;
    if (loopback)
    {
        if (!HasLoopback())
            return FMOD_ERR_OUTPUT_INIT;
        typedef ALCdevice* (ALC_APIENTRY * OpenLoopback)(const ALCchar*);
        OpenLoopback open = reinterpret_cast<OpenLoopback>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        out.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        out.device = open != nullptr ? open(nullptr) : nullptr;
        if (out.device == nullptr || out.render == nullptr)
            return FMOD_ERR_OUTPUT_INIT;
        // Float, no limiter, no head-related filtering: what is mixed is what is read back.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, stereo ? ALC_STEREO_SOFT : ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY, system.sampleRate, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
        out.context = alcCreateContext(out.device, attributes);
        // Four seconds is the most a single loopback request can carry: 192000 frames at 48000 Hz.
        out.blockCapacity = static_cast<unsigned int>(system.sampleRate) * 4;
    }
    else
    {
        const ALCchar* name = DeviceNameAt(system.driver);
        out.device = OpenDevice(name);
        if (out.device == nullptr)
            return FMOD_ERR_OUTPUT_INIT;
        const ALCint attributes[] = {ALC_FREQUENCY, system.sampleRate, 0};
        out.context = alcCreateContext(out.device, attributes);
        out.blockCapacity = system.bufferLength;
    }
    if (out.context == nullptr)
        return FMOD_ERR_OUTPUT_INIT;
    // Decides how the mixer thread reaches the context, so it has to be known before the first
    // MakeThreadContext.
    out.threadContext = alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context") == ALC_TRUE;
    if (!out.threadContext)
        alcMakeContextCurrent(out.context);
    MakeThreadContext(out);
    out.format = stereo ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32;
    alGenSources(1, &out.source);
    // Relative to the listener, without rolloff and with its channels sent straight to the
    // outputs, the source plays the mix with no panning or distance attenuation.
    alSourcei(out.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcei(out.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alSourcef(out.source, AL_ROLLOFF_FACTOR, 0.0f);
    if (!loopback)
    {
        out.bufferCount = QueuedBlocks(system.numBuffers);
        alGenBuffers(out.bufferCount, out.buffers);
        for (int i = 0; i < out.bufferCount; ++i)
            out.freeBuffers[out.freeCount++] = out.buffers[i];
    }
    // OpenAL keeps the first error until it is asked, so one check covers all the calls above. It
    // must come before the context is taken off this thread.
    bool failed = alGetError() != AL_NO_ERROR;
    ClearThreadContext(out);
    if (failed)
        return FMOD_ERR_OUTPUT_INIT;
    // Allocated last, and freed by CloseOutputState under the same memory type.
    out.block = static_cast<float*>(AudioKitAlloc(static_cast<size_t>(out.blockCapacity) * system.outputChannels * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
    return out.block != nullptr ? FMOD_OK : FMOD_ERR_MEMORY;
}
}

FMOD_OUTPUTTYPE ResolveOutput(FMOD_OUTPUTTYPE requested)
{
    if (requested != FMOD_OUTPUTTYPE_AUTODETECT)
        return requested;
    FMOD_OUTPUTTYPE chosen = AutodetectOutput();
    return chosen != FMOD_OUTPUTTYPE_AUTODETECT ? chosen : FMOD_OUTPUTTYPE_OPENAL;
}

// For a device output this opens and closes the default device, so it costs more than reading a
// list and also updates the failure that FMOD_Output_GetOpenFailure reports.
int CountOutputDrivers(FMOD_OUTPUTTYPE output)
{
    QuietLibraries();
    switch (output)
    {
        case FMOD_OUTPUTTYPE_OPENAL:
        {
            // A listed device that will not open (no sound server, no card) is no device.
            ALCdevice* device = OpenDevice(nullptr);
            if (device == nullptr)
                return 0;
            alcCloseDevice(device);
            return CountDeviceNames(alcGetString(nullptr, ALC_DEVICE_SPECIFIER));
        }
        case FMOD_OUTPUTTYPE_LOOPBACK: ForgetOpenFailure(); return HasLoopback() ? 1 : 0;
        default: ForgetOpenFailure(); return 0;
    }
}

// Cuts the name to fit and always ends it with a zero: a length of 5 turns "Loopback" into "Loop".
// Bad arguments leave name untouched.
bool GetOutputDriverName(FMOD_OUTPUTTYPE output, int id, char* name, int length)
{
    if (name == nullptr || length <= 0 || id < 0 || id >= CountOutputDrivers(output))
        return false;
    const char* text = output == FMOD_OUTPUTTYPE_LOOPBACK ? "Loopback" : DeviceNameAt(id);
    std::strncpy(name, text != nullptr ? text : "", static_cast<size_t>(length) - 1);
    name[length - 1] = '\0';
    return true;
}

// Opens the output on the calling thread, then starts the mixer thread.
// FMOD_OUTPUTTYPE_NOSOUND_NRT gets no thread.
FMOD_RESULT SystemImpl::StartOutput()
{
    QuietLibraries();
    activeOutput = ResolveOutput(output);
    if (activeOutput == FMOD_OUTPUTTYPE_OPENAL || activeOutput == FMOD_OUTPUTTYPE_LOOPBACK)
    {
        outputState = AudioKitNew<OutputState>(FMOD_MEMORY_NORMAL);
        if (outputState == nullptr)
            return FMOD_ERR_MEMORY;
        FMOD_RESULT result = OpenOutputState(*this, *outputState);
        if (result != FMOD_OK)
        {
            CloseOutputState(outputState);
            outputState = nullptr;
            return result;
        }
    }
    if (activeOutput == FMOD_OUTPUTTYPE_NOSOUND_NRT)
        return FMOD_OK;
    // StopOutput leaves quit set, and a mixer thread started again would end at once without this.
    quit.store(false);
    mixer = std::thread(&MixerThread, this);
    return FMOD_OK;
}

// The caller must not hold the lock: the mixer thread needs it to come out of its wait, and join
// would never return.
void SystemImpl::StopOutput()
{
    if (mixer.joinable())
    {
        {
            // Setting quit under the lock keeps the notification from falling between the mixer's
            // check of quit and its wait, where it would be lost.
            std::lock_guard<std::recursive_mutex> guard(lock);
            quit.store(true);
            wake.notify_all();
        }
        mixer.join();
    }
    // Only after the join, since the mixer thread uses this state until it ends. Null is fine for
    // outputs that have none.
    CloseOutputState(outputState);
    outputState = nullptr;
}

// Fills out with interleaved floats, frames times outputChannels of them, and blocks until done.
// False means that no loopback output is running.
bool SystemImpl::RenderLoopback(float* out, unsigned int frames)
{
    std::unique_lock<std::recursive_mutex> guard(lock);
    if (!initialized || activeOutput != FMOD_OUTPUTTYPE_LOOPBACK || outputState == nullptr || !mixer.joinable())
        return false;
    unsigned int done = 0;
    while (done < frames)
    {
        // Longer requests are split to fit the mixer's block: at 48000 Hz, 500000 frames go as
        // 192000, 192000 and 116000.
        unsigned int n = frames - done < outputState->blockCapacity ? frames - done : outputState->blockCapacity;
        // Reset before the request is made, or the wait below would pass on the previous answer.
        loopbackDone = false;
        loopbackRequest = n;
        wake.notify_all();
        // Waiting releases the lock, which lets the mixer thread take the request; the block is
        // queued by the time this returns, and render then pulls it through the device.
        wake.wait(guard, [&] { return loopbackDone; });
        outputState->render(outputState->device, out + static_cast<size_t>(done) * outputChannels, static_cast<ALCsizei>(n));
        done += n;
    }
    return true;
}
}

// Returns whether the last look for a device failed. A null text only asks; on false, text is left
// as it was.
bool FMOD_Output_GetOpenFailure(char* text, int length)
{
    std::lock_guard<std::mutex> guard(AudioKit::s_FailureLock);
    if (!AudioKit::s_OpenFailed)
        return false;
    if (text != nullptr && length > 0)
        std::snprintf(text, static_cast<size_t>(length), "%s", AudioKit::s_OpenFailure);
    return true;
}

bool FMOD_Control_RenderLoopback(FMOD::System* system, float* out, unsigned int frames)
{
    if (system == nullptr || out == nullptr)
        return false;
    return static_cast<AudioKit::SystemImpl*>(system)->RenderLoopback(out, frames);
}
