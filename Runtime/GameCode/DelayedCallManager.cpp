/*
 * Keeps pending calls in a doubly linked queue sorted by due time, with a map from each due time
 * to its last entry so that an insert need not walk the queue. CallDelayed turns a delay into a
 * due time and queues it; Update walks from the front and stops at the first entry not yet due.
 * Callbacks and clean-ups may queue or cancel calls, so entries are copied or detached before such
 * code runs, and m_NextToRun lets Remove move a running pass past an entry that goes away.
 */
#include "Runtime/GameCode/DelayedCallManager.h"
#include <cfloat>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(DelayedCallManager, false)

DelayedCallManager::DelayedCallManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_First(nullptr)
    , m_Last(nullptr)
    , m_SpareEntries(nullptr)
    , m_SpareEntryCount(0)
    , m_NextToRun(nullptr)
    , m_UpdateStamp(0)
{
}

namespace
{
    // Bounds the memory kept after a burst: entries freed beyond this number are deleted.
    const int kMaxSpareEntries = 64;
}

// The remaining entries go without running anything.
DelayedCallManager::~DelayedCallManager()
{
    for (Entry* entry = m_First; entry != nullptr;)
    {
        Entry* next = entry->next;
        ORLIM_DELETE(entry, kMemManager);
        entry = next;
    }
    while (m_SpareEntries != nullptr)
    {
        Entry* next = m_SpareEntries->next;
        ORLIM_DELETE(m_SpareEntries, kMemManager);
        m_SpareEntries = next;
    }
}

// Unlike the destructor, this runs clean-ups and the calls marked kDelayedCallOnClear, so it has
// to come while their objects can still be used.
void DelayedCallManager::MainThreadCleanup()
{
    ClearAll();
    Super::MainThreadCleanup();
}

// The slot is dereferenced untested: the manager must be in the context before any call is queued.
DelayedCallManager& GetDelayedCallManager()
{
    return *static_cast<DelayedCallManager*>(GetManagerFromContext(kDelayedCallManagerSlot));
}

namespace
{
    double NoClockTime() { return 0.0; }
    int32_t NoClockFrame() { return 0; }

    // The defaults keep the pointers callable before a real clock is installed.
    DelayedCallClock gDelayedCallClock = { &NoClockTime, &NoClockTime, &NoClockTime, &NoClockFrame };

    // With both clock bits set, the earlier clock counts: fixed time 1.98 and dynamic time 2.0
    // give 1.98, so a delay of 0.5 is due at 2.48. With neither bit, the current time is used.
    double GetBaseTime(int mode)
    {
        const int clockBits = mode & (DelayedCallManager::kDelayedInFixedStep | DelayedCallManager::kDelayedInFrameUpdate);
        if (clockBits == 0)
            return gDelayedCallClock.currentTime();
        double base = DBL_MAX;
        if (mode & DelayedCallManager::kDelayedInFixedStep)
            base = gDelayedCallClock.fixedTime();
        if (mode & DelayedCallManager::kDelayedInFrameUpdate)
            base = std::min(base, gDelayedCallClock.dynamicTime());
        return base;
    }
}

// All four functions must be set, as they are called without a test. Calls already queued keep the
// due times taken from the former clock.
void SetDelayedCallClock(const DelayedCallClock& clock) { gDelayedCallClock = clock; }

void CallDelayed(DelayedCallManager::DelayedCall callback, PPtr<Object> object, float delay, void* userData, float repeatRate,
                 DelayedCallManager::CleanupUserData cleanup, DelayedCallManager::DelayedCallMode mode)
{
    DelayedCallManager::Callback entry;
    entry.dueTime = static_cast<double>(delay) + GetBaseTime(mode);
    // A call queued in frame 10 with kDelayedWaitOneFrame gets 11 and is passed over for the rest
    // of frame 10. The -1 never holds a call back, as frame counts start at 0.
    entry.minFrame = (mode & DelayedCallManager::kDelayedWaitOneFrame) ? gDelayedCallClock.frameCount() + 1 : -1;
    entry.repeatRate = repeatRate;
    // A rate of zero means a single run.
    entry.repeat = repeatRate != 0.0f;
    entry.userData = userData;
    entry.callback = callback;
    entry.cleanup = cleanup;
    entry.object = object;
    entry.mode = mode;

    // A due time that is not a number cannot be ordered: it would stop every pass
    // at itself. A NaN repeat rate would give one at the first run.
    if (std::isnan(entry.dueTime) || std::isnan(repeatRate))
    {
        ErrorString("CallDelayed: the delay and the repeat rate must be numbers; the call is dropped.");
        // The manager takes charge of the user data even for a dropped call, so the caller must
        // not release it again.
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }

    DelayedCallManager& manager = GetDelayedCallManager();
    // Marks the call with the latest pass. Queued from a callback during pass 7, it carries 7 and
    // is passed over even with no delay; pass 8 may run it.
    entry.stamp = manager.m_UpdateStamp;
    manager.Insert(entry);
}

// The links of the returned entry are stale or unset until Link fills them in.
DelayedCallManager::Entry* DelayedCallManager::NewEntry(const Callback& callback)
{
    Entry* entry = m_SpareEntries;
    if (entry != nullptr)
    {
        m_SpareEntries = entry->next;
        --m_SpareEntryCount;
    }
    else
        entry = ORLIM_NEW(Entry, kMemManager);
    entry->call = callback;
    return entry;
}

// The entry must be out of the queue already: its next link is reused to chain the spare entries.
void DelayedCallManager::FreeEntry(Entry* entry)
{
    if (m_SpareEntryCount >= kMaxSpareEntries)
    {
        ORLIM_DELETE(entry, kMemManager);
        return;
    }
    entry->next = m_SpareEntries;
    m_SpareEntries = entry;
    ++m_SpareEntryCount;
}

// A null after means the front of the queue. Only the links change here; the caller keeps
// m_LastOfDueTime in step.
void DelayedCallManager::Link(Entry* entry, Entry* after)
{
    entry->previous = after;
    entry->next = after != nullptr ? after->next : m_First;
    if (entry->next != nullptr)
        entry->next->previous = entry;
    else
        m_Last = entry;
    if (after != nullptr)
        after->next = entry;
    else
        m_First = entry;
}

namespace
{
    // Treats two not-a-number values as equal, as the map's ordering does, so the queue and its
    // keys agree on what one due time is.
    bool SameDueTime(double a, double b) { return a == b || (a != a && b != b); }
}

// Keeps equal due times in queue order. With entries due at 1, 2, 2 and 5, a new 2 goes behind the
// second 2 and becomes that key's last entry; a 3 goes to the same place but gets a key of its
// own; a 0.5 goes to the front.
void DelayedCallManager::Insert(const Callback& callback)
{
    Entry* entry = NewEntry(callback);
    const double dueTime = callback.dueTime;
    const EarlierDueTime earlier;
    // Most calls are due no earlier than every queued one: they go at the end, which
    // is also after the equal due times.
    if (m_Last == nullptr || !earlier(dueTime, m_Last->call.dueTime))
    {
        const bool sameAsLast = m_Last != nullptr && SameDueTime(dueTime, m_Last->call.dueTime);
        Link(entry, m_Last);
        // The map's last key is the due time of m_Last, so no search is needed.
        if (sameAsLast)
            m_LastOfDueTime.rbegin()->second = entry;
        else
            m_LastOfDueTime.emplace_hint(m_LastOfDueTime.end(), dueTime, entry);
        return;
    }
    LastOfDueTime::iterator later = m_LastOfDueTime.upper_bound(dueTime);
    if (later == m_LastOfDueTime.begin())
    {
        Link(entry, nullptr);
        m_LastOfDueTime.emplace_hint(later, dueTime, entry);
        return;
    }
    LastOfDueTime::iterator notLater = std::prev(later);
    Link(entry, notLater->second);
    if (SameDueTime(notLater->first, dueTime))
        notLater->second = entry;
    else
        m_LastOfDueTime.emplace_hint(later, dueTime, entry);
}

void DelayedCallManager::Remove(Entry* entry)
{
    // Without this, a callback that cancels the entry due to be visited next would leave the pass
    // on a freed entry.
    if (m_NextToRun == entry)
        m_NextToRun = entry->next;
    const double dueTime = entry->call.dueTime;
    // An entry followed by one of the same due time is not in the map. With A and B both due at 2,
    // removing A leaves the map alone, while removing B makes A the last. The neighbours are read
    // here, so this comes before the unlinking.
    if (entry->next == nullptr || !SameDueTime(entry->next->call.dueTime, dueTime))
    {
        // The last entry of its due time: the one before takes its place, or the due
        // time leaves the queue.
        LastOfDueTime::iterator key = entry->next == nullptr ? std::prev(m_LastOfDueTime.end()) : m_LastOfDueTime.find(dueTime);
        if (entry->previous != nullptr && SameDueTime(entry->previous->call.dueTime, dueTime))
            key->second = entry->previous;
        else
            m_LastOfDueTime.erase(key);
    }
    if (entry->previous != nullptr)
        entry->previous->next = entry->next;
    else
        m_First = entry->next;
    if (entry->next != nullptr)
        entry->next->previous = entry->previous;
    else
        m_Last = entry->previous;
    FreeEntry(entry);
}

// Time and frame are read once, so the whole pass judges entries by the same values. An entry runs
// only if it shares a mode bit with the mask.
void DelayedCallManager::Update(int mask)
{
    const double time = gDelayedCallClock.currentTime();
    const int32_t frame = gDelayedCallClock.frameCount();
    ++m_UpdateStamp;

    m_NextToRun = m_First;
    while (m_NextToRun != nullptr)
    {
        Entry* const it = m_NextToRun;
        // Written as a negation so that a due time that is not a number also ends the pass. The
        // queue is sorted, so nothing behind this entry is due either.
        if (!(it->call.dueTime <= time))
            break;
        // Advanced before anything runs, so Remove can correct it if the following entry is
        // cancelled.
        m_NextToRun = it->next;

        // Entries passed over stay queued for a later pass.
        if ((it->call.mode & mask) == 0 || it->call.stamp == m_UpdateStamp || it->call.minFrame > frame)
            continue;

        // The entry may be gone once the call has run, so work from a copy.
        const Callback entry = it->call;
        Object* object = Object::IDToPointer(entry.object.GetInstanceID());
        if (object == nullptr)
        {
            // The call is dropped, but its clean-up still runs so that the user data is released.
            Remove(it);
            if (entry.cleanup != nullptr)
                entry.cleanup(entry.userData);
            continue;
        }

        if (!entry.repeat)
        {
            // Taken out before the callback, so a cancel made inside it cannot find this entry and
            // run the clean-up a second time.
            Remove(it);
            entry.callback(object, entry.userData);
            if (entry.cleanup != nullptr)
                entry.cleanup(entry.userData);
            continue;
        }

        Callback next = entry;
        // Counts from the old due time, not from now, so late passes add no drift: due at 1.0 with
        // rate 0.5 and run at 1.1, it is next due at 1.5.
        next.dueTime += entry.repeatRate;
        if (entry.mode & kDelayedWaitOneFrame)
            next.minFrame = gDelayedCallClock.frameCount() + 1;
        // Queued before the callback, so that a cancel made inside it finds the next run and ends
        // the repetition. The clean-up waits until then, as the user data is still needed.
        Insert(next);
        Remove(it);
        entry.callback(object, entry.userData);
    }
    m_NextToRun = nullptr;
}

// The match runs during the walk and must not queue or cancel calls itself.
template<class Match>
void DelayedCallManager::RemoveMatchingAndCleanUp(Match match)
{
    // Removes every matching entry first and runs the clean-ups afterwards, so a
    // clean-up that cancels or queues calls cannot break the walk.
    std::vector<Callback> removed;
    for (Entry* entry = m_First; entry != nullptr;)
    {
        Entry* const current = entry;
        entry = entry->next;
        if (!match(current->call))
            continue;
        // Copied because Remove gives the entry back for reuse.
        removed.push_back(current->call);
        Remove(current);
    }
    for (const Callback& callback : removed)
    {
        if (callback.cleanup != nullptr)
            callback.cleanup(callback.userData);
    }
}

void DelayedCallManager::CancelCallDelayed(PPtr<Object> object, DelayedCall callback, ShouldCancelCall match, void* cancelParameter)
{
    RemoveMatchingAndCleanUp([&](const Callback& entry) {
        return entry.object == object && entry.callback == callback && (match == nullptr || match(entry.userData, cancelParameter));
    });
}

void DelayedCallManager::CancelCallDelayed2(PPtr<Object> object, DelayedCall callback, DelayedCall otherCallback)
{
    RemoveMatchingAndCleanUp([&](const Callback& entry) {
        return entry.object == object && (entry.callback == callback || entry.callback == otherCallback);
    });
}

void DelayedCallManager::CancelAllCallDelayed(PPtr<Object> object)
{
    RemoveMatchingAndCleanUp([&](const Callback& entry) { return entry.object == object; });
}

// Uses the same test as CancelCallDelayed, where a null match accepts any user data. From inside
// its own callback a single call is no longer found, while a repeating one is, through its next
// run.
bool DelayedCallManager::HasDelayedCall(PPtr<Object> object, DelayedCall callback, ShouldCancelCall match, void* cancelParameter) const
{
    for (const Entry* entry = m_First; entry != nullptr; entry = entry->next)
    {
        const Callback& call = entry->call;
        if (call.object == object && call.callback == callback && (match == nullptr || match(call.userData, cancelParameter)))
            return true;
    }
    return false;
}

void DelayedCallManager::ClearAll()
{
    // Taken out first: the calls run here may queue or cancel calls themselves.
    Entry* entry = m_First;
    // From here the old entries are reachable only through the local pointer. Setting m_NextToRun
    // to null also ends a pass that is running, if a callback clears the queue.
    m_First = nullptr;
    m_Last = nullptr;
    m_LastOfDueTime.clear();
    m_NextToRun = nullptr;
    while (entry != nullptr)
    {
        const Callback& call = entry->call;
        if (call.mode & kDelayedCallOnClear)
        {
            if (Object* object = Object::IDToPointer(call.object.GetInstanceID()))
                call.callback(object, call.userData);
        }
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
        // Read before FreeEntry, which overwrites the link.
        Entry* next = entry->next;
        FreeEntry(entry);
        entry = next;
    }
}

namespace
{
    void DelayedDestroyCallback(Object* object, void*)
    {
        DestroyObjectHighLevel(object, false);
    }
}

// Either the fixed-step or the frame pass may run it, timed from the earlier of their clocks.
// Because of kDelayedCallOnClear, clearing the queue destroys the object at once instead of
// forgetting it.
void DestroyObjectDelayed(Object* object, float delay)
{
    const int mode = DelayedCallManager::kDelayedInFixedStep | DelayedCallManager::kDelayedInFrameUpdate | DelayedCallManager::kDelayedCallOnClear;
    CallDelayed(&DelayedDestroyCallback, PPtr<Object>(object), delay, nullptr, 0.0f, nullptr, static_cast<DelayedCallManager::DelayedCallMode>(mode));
}

void RegisterClass_DelayedCallManager()
{
    RegisterInitializeClassCallback(DelayedCallManager::GetClassIDStatic(), &DelayedCallManager::RegisterClass, nullptr, nullptr, nullptr);
}
