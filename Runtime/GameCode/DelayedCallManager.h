#pragma once

// Runs a function for an object later: once, or repeatedly at a fixed rate. Calls
// are bound to their object by instance ID, so the call of a destroyed object is
// dropped instead of run. The frame loop runs the passes, each with a mask of the
// mode bits it serves. Main thread only.

#include <cstdint>
#include <map>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"

class DelayedCallManager : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager, 98)
public:
    typedef void (*DelayedCall)(Object* object, void* userData);
    typedef void (*CleanupUserData)(void* userData);
    typedef bool (*ShouldCancelCall)(void* userData, void* cancelParameter);

    enum DelayedCallMode
    {
        kDelayedInFixedStep = 1,
        kDelayedInFrameUpdate = 2,
        kDelayedAtFrameStart = 4,
        kDelayedWaitOneFrame = 8,
        kDelayedAfterLoad = 16,
        kDelayedAtEndOfFrame = 32,
        kDelayedCallOnClear = 64,
    };

    // What a pass tests of every entry it visits comes first, so that, with the
    // queue link before it, a skipped entry costs one cache line.
    struct Callback
    {
        double dueTime;
        int32_t minFrame;
        int32_t mode;
        int32_t stamp;
        float repeatRate;
        bool repeat;
        PPtr<Object> object;
        void* userData;
        DelayedCall callback;
        CleanupUserData cleanup;
    };

    DelayedCallManager(MemLabelId label, ObjectCreationMode mode);
    ~DelayedCallManager() override;
    void MainThreadCleanup() override;

    using GameManager::Update;
    virtual void Update(int mask);

    void CancelCallDelayed(PPtr<Object> object, DelayedCall callback, ShouldCancelCall match, void* cancelParameter);
    void CancelCallDelayed2(PPtr<Object> object, DelayedCall callback, DelayedCall otherCallback);
    void CancelAllCallDelayed(PPtr<Object> object);
    bool HasDelayedCall(PPtr<Object> object, DelayedCall callback, ShouldCancelCall match, void* cancelParameter) const;
    void ClearAll();

private:
    friend void CallDelayed(DelayedCall, PPtr<Object>, float, void*, float, CleanupUserData, DelayedCallMode);

    // One pending call: a link of the queue, which runs in due-time order and, for
    // equal due times, in queue order.
    struct Entry
    {
        Entry* next;
        Callback call;
        Entry* previous;
    };
    // Not-a-number due times sort after every other: a pass stops there.
    struct EarlierDueTime
    {
        bool operator()(double a, double b) const { return a < b || (b != b && a == a); }
    };
    // For each due time in the queue, its last entry: a new call goes right after the
    // last entry due no later than itself. Most calls share the due times of a frame,
    // so this holds few keys however many calls are queued.
    typedef std::map<double, Entry*, EarlierDueTime, LabelledAllocator<std::pair<const double, Entry*>, kMemManagerId> > LastOfDueTime;

    void Insert(const Callback& callback);
    // Keeps the running pass valid when it removes the entry the pass visits next.
    void Remove(Entry* entry);
    void Link(Entry* entry, Entry* after);
    Entry* NewEntry(const Callback& callback);
    void FreeEntry(Entry* entry);
    template<class Match> void RemoveMatchingAndCleanUp(Match match);

    Entry* m_First;
    Entry* m_Last;
    LastOfDueTime m_LastOfDueTime;
    // Entries of removed calls, reused by the next inserts: a coroutine resumed every
    // frame removes its entry and queues the next one at once, into the same memory.
    Entry* m_SpareEntries;
    int m_SpareEntryCount;
    Entry* m_NextToRun;
    int32_t m_UpdateStamp;
};

DelayedCallManager& GetDelayedCallManager();

void CallDelayed(DelayedCallManager::DelayedCall callback, PPtr<Object> object, float delay, void* userData, float repeatRate,
                 DelayedCallManager::CleanupUserData cleanup, DelayedCallManager::DelayedCallMode mode);

// Destroys the object after the delay, in a fixed-step or frame pass.
void DestroyObjectDelayed(Object* object, float delay);

// The clock the calls are timed by: the time manager installs it. Unset, every time
// and the frame count read 0.
struct DelayedCallClock
{
    double (*currentTime)();
    double (*fixedTime)();
    double (*dynamicTime)();
    int32_t (*frameCount)();
};
void SetDelayedCallClock(const DelayedCallClock& clock);
