// Recording: the record drivers (OpenAL capture devices, or the test drivers a test
// registers in their place) and the kit's record thread, which carries what each
// driver captured into the user sound its recording fills.

#include <AL/al.h>
#include <AL/alc.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "PlatformLayer/AudioKit/AudioKitInternal.h"
#include "Runtime/Threads/Thread.h"

using namespace AudioKit;

// The body sits in do/while(0) so that the macro reads as one statement, and its return leaves the
// function that uses it: when EntryFails says so, the entry point ends with the result it wrote,
// before the lock is taken or an argument is looked at.
#define KIT_ENTRY(name) \
    do { FMOD_RESULT entryFailure_; if (EntryFails(name, &entryFailure_)) return entryFailure_; } while (0)

namespace
{
struct TestRecordDriver
{
    std::string name;
    FMOD_CAPS caps;
    int minFrequency;
    int maxFrequency;
    float toneFrequency;
};

// Guards g_TestDrivers apart from the system lock, since the two FMOD_Control functions have no
// system to lock.
std::mutex g_TestDriversMutex;
std::vector<TestRecordDriver> g_TestDrivers;

const int kOpenALMinFrequency = 8000;
const int kOpenALMaxFrequency = 48000;
// How often the record thread carries captured frames over.
const std::chrono::milliseconds kRecordPeriod(5);

std::vector<std::string> OpenALCaptureDeviceNames()
{
    std::vector<std::string> names;
    // Listing probes every card, as opening one does.
    AudioKit::QuietLibraries();
    // With a null device OpenAL answers one block holding the names back to back, each ended by a
    // zero and the list by an empty name. For Mic and Line the loop takes Mic, steps 4 bytes on to
    // Line, then meets the empty name and ends.
    const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    while (list != nullptr && *list != '\0')
    {
        names.emplace_back(list);
        list += std::strlen(list) + 1;
    }
    return names;
}

struct RecordDriverDescription
{
    std::string name;
    FMOD_CAPS caps = 0;
    int minFrequency = 0;
    int maxFrequency = 0;
    bool isTest = false;
    float toneFrequency = 0.0f;
};

// While tests have registered drivers, those are the only ones: what a machine has
// plugged in never shows through.
std::vector<RecordDriverDescription> ListRecordDrivers()
{
    std::vector<RecordDriverDescription> drivers;
    {
        // The scope ends before the devices are listed, so the mutex is not held while OpenAL
        // probes the hardware.
        std::lock_guard<std::mutex> guard(g_TestDriversMutex);
        for (const TestRecordDriver& test : g_TestDrivers)
            drivers.push_back({test.name, test.caps, test.minFrequency, test.maxFrequency, true, test.toneFrequency});
        if (!drivers.empty())
            return drivers;
    }
    for (const std::string& name : OpenALCaptureDeviceNames())
        drivers.push_back({name, FMOD_CAPS_OUTPUT_FORMAT_PCM16, kOpenALMinFrequency, kOpenALMaxFrequency, false, 0.0f});
    return drivers;
}

// An id is just an index into the list as it stands at this call. The list is built anew each
// time, so the same id can name another driver once drivers are added, cleared or plugged in. On
// failure description is left untouched.
bool DescribeRecordDriver(int id, RecordDriverDescription& description)
{
    if (id < 0)
        return false;
    std::vector<RecordDriverDescription> drivers = ListRecordDrivers();
    if (size_t(id) >= drivers.size())
        return false;
    description = drivers[size_t(id)];
    return true;
}
}

namespace AudioKit
{
// One driver's recording. It outlives its own end: CloseRecording clears active and device but
// leaves the entry listed, so the position can still be asked for until the driver is started
// again, the sound is destroyed or the kit shuts down.
struct Recording
{
    int driver = 0;
    SoundImpl* sound = nullptr;
    bool loop = false;
    bool active = false;
    // Frames written into the sound since the start, and where the next one goes.
    uint64_t written = 0;
    // Below the sound's length while the recording is active; a one-shot recording that filled its
    // sound stays at the length itself.
    uint64_t position = 0;
    int frequency = 0;
    // A test driver: a tone made as time passes.
    bool isTest = false;
    float toneFrequency = 0.0f;
    std::chrono::steady_clock::time_point started;
    // A capture device.
    ALCdevice* device = nullptr;
};

// Shared by the record thread and the entry points under the system lock. scratch and captured are
// kept between passes so that their memory is reused.
struct RecordState
{
    AudioKitArray<Recording*> recordings;
    std::thread thread;
    bool quit = false;
    std::vector<float> scratch;
    std::vector<int16_t> captured;
};

namespace
{
Recording* FindRecording(RecordState* state, int driver)
{
    if (state == nullptr)
        return nullptr;
    for (size_t i = 0; i < state->recordings.size(); ++i)
        if (state->recordings[i]->driver == driver)
            return state->recordings[i];
    return nullptr;
}

// Can be called twice for one recording, as the device pointer is cleared after the first close.
void CloseRecording(Recording& recording)
{
    if (recording.device != nullptr)
    {
        alcCaptureStop(recording.device);
        alcCaptureCloseDevice(recording.device);
        recording.device = nullptr;
    }
    recording.active = false;
}

void RemoveRecordingAt(RecordState& state, size_t index)
{
    Recording* recording = state.recordings[index];
    CloseRecording(*recording);
    state.recordings.erase_at(index);
    AudioKitDelete(recording, FMOD_MEMORY_NORMAL);
}

// Frames the driver has for the recording now, in scratch as floats.
unsigned int TakeCapturedFrames(RecordState& state, Recording& recording)
{
    if (recording.isTest)
    {
        // The tone is owed by the clock, not by the number of passes: at 48000 Hz, 10 ms after the
        // start 480 frames are due, and with 240 already written this pass makes 240. A late pass
        // makes up what it missed, up to 65536 frames, and the rest stays due for the next.
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - recording.started).count();
        const uint64_t due = uint64_t(elapsed * recording.frequency);
        const unsigned int frames = due > recording.written ? unsigned(std::min<uint64_t>(due - recording.written, 1u << 16)) : 0u;
        state.scratch.resize(frames);
        // The phase follows from written, which does not go back to 0 when a looping recording
        // wraps, so the tone runs on smoothly from pass to pass. A 1000 Hz tone at 48000 Hz
        // repeats after 48 frames.
        const double step = 2.0 * M_PI * recording.toneFrequency / recording.frequency;
        for (unsigned int i = 0; i < frames; ++i)
            state.scratch[i] = 0.5f * float(std::sin(step * double(recording.written + i)));
        return frames;
    }
    ALCint available = 0;
    alcGetIntegerv(recording.device, ALC_CAPTURE_SAMPLES, 1, &available);
    if (available <= 0)
        return 0;
    state.captured.resize(size_t(available));
    // OpenAL refuses a read of more samples than it holds, so exactly the count it reported is
    // asked for.
    alcCaptureSamples(recording.device, state.captured.data(), available);
    state.scratch.resize(size_t(available));
    // -32768 becomes -1.0 and 32767 comes out just under 1.0.
    for (ALCint i = 0; i < available; ++i)
        state.scratch[size_t(i)] = float(state.captured[size_t(i)]) / 32768.0f;
    return unsigned(available);
}

// Writes captured mono frames into the sound at the recording's position; a one-shot
// recording ends when the sound is full, a looping one wraps to its start.
void CarryOver(RecordState& state, Recording& recording)
{
    SoundImpl& sound = *recording.sound;
    unsigned int frames = TakeCapturedFrames(state, recording);
    const uint64_t length = sound.frames;
    // In an empty sound the position would step past the length without meeting it, and the first
    // write would land outside the samples.
    if (length == 0)
    {
        CloseRecording(recording);
        return;
    }
    for (unsigned int i = 0; i < frames; ++i)
    {
        // The captured frame goes to each channel, so a stereo sound gets the same value left and
        // right: frame 10 fills samples 20 and 21.
        for (int c = 0; c < sound.channels; ++c)
            sound.samples[recording.position * uint64_t(sound.channels) + uint64_t(c)] = state.scratch[i];
        recording.written++;
        if (++recording.position == length)
        {
            // What is left of this pass is dropped, and position stays at the length, which is
            // what getRecordPosition then reports.
            if (!recording.loop)
            {
                CloseRecording(recording);
                return;
            }
            recording.position = 0;
        }
    }
}

void RecordThread(SystemImpl* system)
{
    EngineThreadScope scope("AudioKitRecord");
    for (;;)
    {
        {
            // Held for the whole pass and let go before the sleep, so entry points get their turn;
            // they can remove recordings between passes but not under the loop.
            std::lock_guard<std::recursive_mutex> guard(system->lock);
            RecordState& state = *system->recording;
            if (state.quit)
                return;
            for (size_t i = 0; i < state.recordings.size(); ++i)
                if (state.recordings[i]->active)
                    CarryOver(state, *state.recordings[i]);
        }
        std::this_thread::sleep_for(kRecordPeriod);
    }
}
}

// A null sound stands for every recording. The record thread walks this list under the system
// lock, so the caller has to hold that lock here. The walk goes from the end because removing an
// entry disturbs the indexes after it.
void StopRecordingsInto(SystemImpl& system, SoundImpl* sound)
{
    RecordState* state = system.recording;
    if (state == nullptr)
        return;
    for (size_t i = state->recordings.size(); i-- > 0;)
        if (sound == nullptr || state->recordings[i]->sound == sound)
            RemoveRecordingAt(*state, i);
}

void ShutdownRecording(SystemImpl& system)
{
    std::thread thread;
    {
        std::lock_guard<std::recursive_mutex> guard(system.lock);
        if (system.recording == nullptr)
            return;
        StopRecordingsInto(system, nullptr);
        system.recording->quit = true;
        // Moved out so that the thread can be joined after the lock is released and before the
        // state it reads is deleted.
        thread = std::move(system.recording->thread);
    }
    // The thread takes the system lock: it is joined without holding it.
    if (thread.joinable())
        thread.join();
    std::lock_guard<std::recursive_mutex> guard(system.lock);
    AudioKitDelete(system.recording, FMOD_MEMORY_NORMAL);
    system.recording = nullptr;
}
}

void FMOD_Control_AddRecordDriver(const char* name, FMOD_CAPS caps, int minFrequency, int maxFrequency, float toneFrequency)
{
    std::lock_guard<std::mutex> guard(g_TestDriversMutex);
    g_TestDrivers.push_back({name != nullptr ? name : "", caps, minFrequency, maxFrequency, toneFrequency});
}

void FMOD_Control_ClearRecordDrivers()
{
    std::lock_guard<std::mutex> guard(g_TestDriversMutex);
    g_TestDrivers.clear();
}

namespace FMOD
{
// Puts self and guard_ into the calling function's own scope, so the lock lasts until that
// function returns. The mutex is recursive, so code called from there may lock it again.
#define RECORD_SYSTEM_LOCK SystemImpl& self = *static_cast<SystemImpl*>(this); std::lock_guard<std::recursive_mutex> guard_(self.lock)

FMOD_RESULT System::getRecordNumDrivers(int* numdrivers)
{
    KIT_ENTRY("System::getRecordNumDrivers");
    RECORD_SYSTEM_LOCK;
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numdrivers = int(ListRecordDrivers().size());
    return FMOD_OK;
}

FMOD_RESULT System::getRecordDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    KIT_ENTRY("System::getRecordDriverInfo");
    RECORD_SYSTEM_LOCK;
    RecordDriverDescription driver;
    if (!DescribeRecordDriver(id, driver))
        return FMOD_ERR_INVALID_PARAM;
    if (name != nullptr && namelen > 0)
    {
        // strncpy does not end a name that fills the buffer, so the last byte is set by hand: with
        // a namelen of 4, Line comes out as Lin.
        std::strncpy(name, driver.name.c_str(), size_t(namelen) - 1);
        name[namelen - 1] = '\0';
    }
    if (guid != nullptr)
        std::memset(guid, 0, sizeof(*guid));
    return FMOD_OK;
}

FMOD_RESULT System::getRecordDriverCaps(int id, FMOD_CAPS* caps, int* minfrequency, int* maxfrequency)
{
    KIT_ENTRY("System::getRecordDriverCaps");
    RECORD_SYSTEM_LOCK;
    RecordDriverDescription driver;
    if (!DescribeRecordDriver(id, driver))
        return FMOD_ERR_INVALID_PARAM;
    if (caps != nullptr)
        *caps = driver.caps;
    if (minfrequency != nullptr)
        *minfrequency = driver.minFrequency;
    if (maxfrequency != nullptr)
        *maxfrequency = driver.maxFrequency;
    return FMOD_OK;
}

FMOD_RESULT System::recordStart(int id, Sound* sound, bool loop)
{
    KIT_ENTRY("System::recordStart");
    RECORD_SYSTEM_LOCK;
    if (!self.initialized)
        return FMOD_ERR_UNINITIALIZED;
    SoundImpl* target = static_cast<SoundImpl*>(sound);
    RecordDriverDescription driver;
    if (target == nullptr || !DescribeRecordDriver(id, driver))
        return FMOD_ERR_INVALID_PARAM;
    // Only a user sound held in memory can be filled.
    if (target->isStream || target->samples == nullptr || target->type != FMOD_SOUND_TYPE_USER)
        return FMOD_ERR_FORMAT;

    if (self.recording == nullptr)
    {
        self.recording = AudioKitNew<RecordState>(FMOD_MEMORY_NORMAL);
        if (self.recording == nullptr)
            return FMOD_ERR_MEMORY;
    }
    RecordState& state = *self.recording;
    // The old recording goes first, which closes its device before the same one is opened again
    // below. If that open then fails, the earlier recording is gone as well.
    for (size_t i = state.recordings.size(); i-- > 0;)
        if (state.recordings[i]->driver == id)
            RemoveRecordingAt(state, i);

    Recording* recording = AudioKitNew<Recording>(FMOD_MEMORY_NORMAL);
    if (recording == nullptr)
        return FMOD_ERR_MEMORY;
    recording->driver = id;
    recording->sound = target;
    recording->loop = loop;
    // At least 1, because the tone's step divides by it.
    recording->frequency = std::max(1, int(target->defaultFrequency));
    recording->isTest = driver.isTest;
    recording->toneFrequency = driver.toneFrequency;
    recording->started = std::chrono::steady_clock::now();
    if (!driver.isTest)
    {
        // Half a second of capture buffer: the record thread empties it every few milliseconds.
        recording->device = alcCaptureOpenDevice(driver.name.c_str(), ALCuint(recording->frequency), AL_FORMAT_MONO16, recording->frequency / 2);
        if (recording->device == nullptr)
        {
            AudioKitDelete(recording, FMOD_MEMORY_NORMAL);
            return FMOD_ERR_OUTPUT_INIT;
        }
        alcCaptureStart(recording->device);
    }
    recording->active = true;
    if (!state.recordings.push_back(recording))
    {
        CloseRecording(*recording);
        AudioKitDelete(recording, FMOD_MEMORY_NORMAL);
        return FMOD_ERR_MEMORY;
    }
    // One thread serves the recordings and is made with the first. It has to wait for the system
    // lock, so its first pass comes after this call returns.
    if (!state.thread.joinable())
        state.thread = std::thread(RecordThread, &self);
    return FMOD_OK;
}

// Ends the capture but keeps the entry, so the position reached can still be read. Stopping a
// driver that records nothing is not an error.
FMOD_RESULT System::recordStop(int id)
{
    KIT_ENTRY("System::recordStop");
    RECORD_SYSTEM_LOCK;
    if (Recording* recording = FindRecording(self.recording, id))
        CloseRecording(*recording);
    return FMOD_OK;
}

// Also answers after the end: a one-shot recording that filled a 48000-frame sound reads 48000, a
// stopped one the frame it had reached, and a driver without a recording 0.
FMOD_RESULT System::getRecordPosition(int id, unsigned int* position)
{
    KIT_ENTRY("System::getRecordPosition");
    RECORD_SYSTEM_LOCK;
    if (position == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    Recording* recording = FindRecording(self.recording, id);
    *position = recording != nullptr ? unsigned(recording->position) : 0u;
    return FMOD_OK;
}

FMOD_RESULT System::isRecording(int id, bool* recording)
{
    KIT_ENTRY("System::isRecording");
    RECORD_SYSTEM_LOCK;
    if (recording == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    Recording* found = FindRecording(self.recording, id);
    *recording = found != nullptr && found->active;
    return FMOD_OK;
}
}

#undef RECORD_SYSTEM_LOCK
#undef KIT_ENTRY
