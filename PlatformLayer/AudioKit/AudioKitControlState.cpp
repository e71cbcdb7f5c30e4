// Result texts, kit memory, and the controls of AudioKitControl.h.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include "PlatformLayer/AudioKit/AudioKitControl.h"
#include "PlatformLayer/AudioKit/AudioKitInternal.h"

namespace
{
// FMOD_ErrorString indexes this table with the result's numeric value, so the order here must
// follow the FMOD_RESULT enumeration. A text inserted or dropped in the middle shifts every later
// one onto the wrong code. The fixed size makes a surplus text a compile error, while a shortfall
// would leave null pointers at the end.
const char* const kErrorStrings[FMOD_ERRORSTRING_COUNT] = {
    "No errors.",
    "Tried to call a function on a data type that does not allow this type of functionality.",
    "Error trying to allocate a channel.",
    "The specified channel has been reused to play another sound.",
    "A command issued was not supported by this object.",
    "Error with the filter chain of a channel group.",
    "The output could not be started in the requested configuration.",
    "The output driver reported an error.",
    "The sound device is in use by another program.",
    "The sound device could not be opened.",
    "No channel could be allocated for the sound.",
    "The channel was stolen by a sound of higher priority.",
    "A unit could not be created from its description.",
    "A unit reported an error while processing.",
    "A unit was given a format it does not support.",
    "Units could not be connected: the connection would make a loop or is not allowed.",
    "A unit was asked for a parameter it does not have.",
    "The unit was not found in the graph.",
    "The unit is already part of a graph.",
    "Error loading file.",
    "Could not seek in the file.",
    "The media was ejected while reading.",
    "End of file reached while reading.",
    "File not found.",
    "The file is not available.",
    "Unsupported file or audio format.",
    "A network connection could not be made.",
    "A network request was refused.",
    "The host could not be resolved.",
    "A network call timed out.",
    "The network server answered with an error.",
    "A network stream could not be opened.",
    "The kit is already initialized.",
    "An error occurred that should not happen: the kit's internal state is inconsistent.",
    "The requested operation is not supported for this output.",
    "Sound data could not be read in time for playback.",
    "An invalid object handle was used.",
    "An invalid parameter was passed to this function.",
    "The position is outside the sound.",
    "The speaker is not available in the current speaker mode.",
    "The sync point does not belong to this sound.",
    "The buffer is too small for the request.",
    "The maximum number of open sounds was reached.",
    "Not enough memory or resources.",
    "A memory call was made that cannot be made at this time.",
    "The selected resampler is not available.",
    "The sound data is locked and cannot be used.",
    "Tried to call a 3D function on a sound created in 2D mode.",
    "Tried to call a function that needs hardware support on a software sound.",
    "The network stream is not available.",
    "The network answered with an unexpected reply.",
    "Error while setting up the profiler's network socket.",
    "The profiler's network socket would block.",
    "The sound was not found in the bank.",
    "The sound is not ready: it is still opening or its stream is still filling.",
    "The output device could not be allocated.",
    "The output driver failed to create its buffer.",
    "The output driver returned an error.",
    "The output driver ran out of voices.",
    "The output driver is not initialized.",
    "The output device does not support this operation.",
    "The output was asked for a sample rate it does not support.",
    "The output could not be set to the requested format or speaker mode.",
    "The output device could not be initialized.",
    "The output driver does not have enough memory.",
    "The output driver rejected the request.",
    "The output driver could not write its data.",
    "The output plug-in could not be loaded.",
    "The output plug-in reported an error.",
    "A plug-in could not be found.",
    "A plug-in has no resource it needs.",
    "The recording device could not be started.",
    "A reverb instance could not be created.",
    "The sound's reverb settings are out of range.",
    "The sound format cannot be read in this mode.",
    "A sub-sound could not be added to the bank.",
    "The sound has sub-sounds: the operation applies to a sub-sound.",
    "The sub-sound cannot be given to a second parent.",
    "The tag was not found.",
    "The sound has too many channels for this operation.",
    "The kit is not initialized.",
    "The requested feature is not supported.",
    "A script callback reported an error.",
    "A version mismatch was found between kit parts.",
    "An event call failed.",
    "An event could not find what it refers to.",
    "An event has too many instances.",
    "An event project file could not be read.",
    "An event parameter was not found.",
    "An event category was not found.",
    "An event type mismatch was found.",
    "A music cue was not found.",
    "A music parameter was not found.",
    "The music object is not initialized.",
    "A music sample was not found.",
    "A music segment was not found.",
};

// One armed failure, stored in s_Failures under the entry's name. A positive count is used up call
// by call; a negative one is never decremented and lasts until FMOD_Control_ClearFailures.
struct Failure
{
    FMOD_RESULT result;
    int times;
};

// Guards the contents and the pointers of s_Failures and s_CallLog. The atomics beside it can be
// read without the lock.
std::mutex s_ControlLock;
// Tells EntryFails that a look into the map may be worthwhile. It stays true after the last
// counted failure is used up, which costs later calls a lock and a lookup but changes no result;
// only FMOD_Control_ClearFailures resets it.
std::atomic<bool> s_AnyFailure{false};
std::atomic<bool> s_Recording{false};
// A flag and not a counter: several signals before the next query are reported as one change.
std::atomic<bool> s_DeviceChanged{false};
std::atomic<int> s_AutodetectOutput{FMOD_OUTPUTTYPE_AUTODETECT};
// Null until the first FMOD_Control_FailCall and again after FMOD_Control_ClearFailures, so it is
// tested under the lock before each use.
std::map<std::string, Failure>* s_Failures = nullptr;
std::vector<std::string>* s_CallLog = nullptr;

// The kit's allocator callbacks and what they hand out.
FMOD_MEMORY_ALLOCCALLBACK s_Alloc = nullptr;
// The three callbacks are either all set or all null, which FMOD_Memory_Initialize enforces. That
// is why the allocation functions may each test only their own pointer.
FMOD_MEMORY_REALLOCCALLBACK s_Realloc = nullptr;
FMOD_MEMORY_FREECALLBACK s_Free = nullptr;
// Counts the bytes callers asked for, without the headers.
std::atomic<int64_t> s_Allocated{0};
std::atomic<int64_t> s_MaxAllocated{0};

// Every block starts with its size, so that the statistics know what is freed.
const size_t kHeader = 16;

// Adds delta to the running total and raises the peak if needed. Allocating 100 and 50 bytes and
// then freeing the 100 leaves a total of 50 and a peak of 150.
void Track(int64_t delta)
{
    // fetch_add returns the value before the addition, so delta is added again to get the total
    // this call produced.
    int64_t now = s_Allocated.fetch_add(delta) + delta;
    int64_t previous = s_MaxAllocated.load();
    // A failed exchange reloads previous with the current peak, so the loop ends as soon as
    // another thread has stored a peak at least as high.
    while (now > previous && !s_MaxAllocated.compare_exchange_weak(previous, now)) {}
}
}

const char* FMOD_ErrorString(FMOD_RESULT result)
{
    // The cast turns a negative value into a very large one, so a single comparison rejects both
    // ends of the range.
    if (static_cast<unsigned>(result) >= FMOD_ERRORSTRING_COUNT)
        return "Unknown error.";
    return kErrorStrings[result];
}

// Returns the address just behind the header, so such a pointer may only be released or resized
// through AudioKitFree and AudioKitRealloc. A request for 100 bytes takes 116 from the allocator
// and adds 100 to the statistics.
void* AudioKitAlloc(size_t size, FMOD_MEMORY_TYPE type)
{
    // The limit is reduced instead of the size being increased, so a huge size cannot wrap around.
    // The total then fits the unsigned int the callbacks take.
    if (size > 0x7FFFFFFF - kHeader)
        return nullptr;
    unsigned int total = static_cast<unsigned int>(size + kHeader);
    uint8_t* block = static_cast<uint8_t*>(s_Alloc != nullptr ? s_Alloc(total, type, "AudioKit") : std::malloc(total));
    if (block == nullptr)
        return nullptr;
    // Only sizeof(size_t) bytes of the header are used. The rest is padding, so the caller's
    // pointer keeps the block's alignment up to 16 bytes.
    std::memcpy(block, &size, sizeof(size));
    Track(static_cast<int64_t>(size));
    return block + kHeader;
}

// Resizes a block from AudioKitAlloc, and a null pointer makes it a plain allocation. When the
// allocator returns null, neither the header nor the statistics have been touched, and the caller
// still owns the old block.
void* AudioKitRealloc(void* memory, size_t size, FMOD_MEMORY_TYPE type)
{
    if (memory == nullptr)
        return AudioKitAlloc(size, type);
    if (size > 0x7FFFFFFF - kHeader)
        return nullptr;
    uint8_t* block = static_cast<uint8_t*>(memory) - kHeader;
    // The old size has to be read before the resize, because the block may move and its former
    // address is then no longer valid.
    size_t old;
    std::memcpy(&old, block, sizeof(old));
    unsigned int total = static_cast<unsigned int>(size + kHeader);
    uint8_t* grown = static_cast<uint8_t*>(s_Realloc != nullptr ? s_Realloc(block, total, type, "AudioKit") : std::realloc(block, total));
    if (grown == nullptr)
        return nullptr;
    // The resize carried the old size along in the header, so it is replaced before anyone reads
    // it again.
    std::memcpy(grown, &size, sizeof(size));
    // Only the difference is counted: going from 100 to 40 bytes changes the total by -60.
    Track(static_cast<int64_t>(size) - static_cast<int64_t>(old));
    return grown + kHeader;
}

void AudioKitFree(void* memory, FMOD_MEMORY_TYPE type)
{
    if (memory == nullptr)
        return;
    // Steps back to the address the allocator returned, since that is the one it must be given.
    // The size is read before the block is released.
    uint8_t* block = static_cast<uint8_t*>(memory) - kHeader;
    size_t size;
    std::memcpy(&size, block, sizeof(size));
    Track(-static_cast<int64_t>(size));
    if (s_Free != nullptr)
        s_Free(block, type, "AudioKit");
    else
        std::free(block);
}

// Installs the callbacks behind AudioKitAlloc, AudioKitRealloc and AudioKitFree; three null
// pointers select malloc, realloc and free. Every refusal returns before the first assignment, so
// the previous set stays in force.
FMOD_RESULT FMOD_Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc,
                                   FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE)
{
    FMOD_RESULT failure;
    if (AudioKit::EntryFails("FMOD_Memory_Initialize", &failure))
        return failure;
    // Pools are not offered; the callbacks must come as a set.
    if (poolmem != nullptr || poollen != 0)
        return FMOD_ERR_UNSUPPORTED;
    // Each comparison asks whether one pointer is null and the other is not. An allocation and a
    // free callback without a reallocation callback pass the first test and fail the second.
    if ((useralloc == nullptr) != (userfree == nullptr) || (useralloc == nullptr) != (userrealloc == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    // Blocks already handed out must go back to whoever gave them.
    if (s_Allocated.load() != 0 && (useralloc != s_Alloc || userfree != s_Free))
        return FMOD_ERR_INITIALIZED;
    s_Alloc = useralloc;
    s_Realloc = userrealloc;
    s_Free = userfree;
    return FMOD_OK;
}

// Either pointer may be null when that figure is not wanted.
FMOD_RESULT FMOD_Memory_GetStats(int* currentalloced, int* maxalloced, bool)
{
    if (currentalloced != nullptr)
        *currentalloced = static_cast<int>(s_Allocated.load());
    if (maxalloced != nullptr)
        *maxalloced = static_cast<int>(s_MaxAllocated.load());
    return FMOD_OK;
}

FMOD_RESULT FMOD_Debug_SetLevel(unsigned int)
{
    // The kit keeps no debug log of its own: every failure is a result code.
    return FMOD_OK;
}

namespace AudioKit
{
// Logs the call and decides whether it is to fail. An entry asks this before doing any work and
// returns the result at once on true, as FMOD_Memory_Initialize does. The result is written only
// when true is returned.
bool EntryFails(const char* call, FMOD_RESULT* result)
{
    // The usual case takes no lock. Relaxed loads are enough because the map and the log are read
    // under the mutex afterwards.
    if (!s_AnyFailure.load(std::memory_order_relaxed) && !s_Recording.load(std::memory_order_relaxed))
        return false;
    std::lock_guard<std::mutex> guard(s_ControlLock);
    // Recording is tested again because it may have been switched off while this thread waited for
    // the lock. Logging comes before the failure lookup, so calls made to fail appear in the log
    // too.
    if (s_Recording.load() && s_CallLog != nullptr)
        s_CallLog->push_back(call);
    if (s_Failures == nullptr)
        return false;
    auto it = s_Failures->find(call);
    if (it == s_Failures->end())
        return false;
    *result = it->second.result;
    // With times at 2, the first call lowers it to 1 and the second to 0, which removes the entry;
    // both calls fail. The result is copied out beforehand because erasing invalidates the
    // iterator.
    if (it->second.times > 0 && --it->second.times == 0)
        s_Failures->erase(it);
    return true;
}

// Reads and clears the flag in one atomic step, so a signal is handed out once and one that
// arrives meanwhile is kept for the next query.
void SignalledDeviceChange(bool* signalled)
{
    *signalled = s_DeviceChanged.exchange(false);
}

// May return FMOD_OUTPUTTYPE_AUTODETECT itself, so the caller still has to make the choice in that
// case.
FMOD_OUTPUTTYPE AutodetectOutput()
{
    return static_cast<FMOD_OUTPUTTYPE>(s_AutodetectOutput.load());
}
}

void FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE output)
{
    s_AutodetectOutput.store(output);
}

void FMOD_Control_SignalDeviceListChanged()
{
    s_DeviceChanged.store(true);
}

// A second call for the same name replaces the result and the count; the counts are not added up.
void FMOD_Control_FailCall(const char* call, FMOD_RESULT result, int times)
{
    std::lock_guard<std::mutex> guard(s_ControlLock);
    if (s_Failures == nullptr)
        s_Failures = new std::map<std::string, Failure>();
    (*s_Failures)[call] = Failure{result, times};
    s_AnyFailure.store(true);
}

void FMOD_Control_ClearFailures()
{
    std::lock_guard<std::mutex> guard(s_ControlLock);
    delete s_Failures;
    s_Failures = nullptr;
    s_AnyFailure.store(false);
}

// Switching recording off keeps the log for FMOD_Control_TakeCallLog, and switching it on again
// appends to whatever has not been taken.
void FMOD_Control_RecordCalls(bool record)
{
    std::lock_guard<std::mutex> guard(s_ControlLock);
    if (record && s_CallLog == nullptr)
        s_CallLog = new std::vector<std::string>();
    s_Recording.store(record);
}

// Swapping hands over the entries and leaves an empty log in place, so recording continues without
// a gap.
std::vector<std::string> FMOD_Control_TakeCallLog()
{
    std::lock_guard<std::mutex> guard(s_ControlLock);
    std::vector<std::string> log;
    if (s_CallLog != nullptr)
        log.swap(*s_CallLog);
    return log;
}

// The four output pointers must be valid, as each is written unconditionally. The system's lock is
// held across the copies, so code that takes the same lock cannot change the listener between
// them.
bool FMOD_Control_GetListener(FMOD::System* system, FMOD_VECTOR* position, FMOD_VECTOR* velocity, FMOD_VECTOR* forward, FMOD_VECTOR* up)
{
    if (system == nullptr)
        return false;
    AudioKit::SystemImpl& self = *static_cast<AudioKit::SystemImpl*>(system);
    std::lock_guard<std::recursive_mutex> guard(self.lock);
    *position = self.listenerPos;
    *velocity = self.listenerVel;
    *forward = self.listenerForward;
    *up = self.listenerUp;
    return true;
}
