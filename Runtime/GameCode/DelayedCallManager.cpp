#include "Runtime/GameCode/DelayedCallManager.h"
#include <cfloat>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(DelayedCallManager, false)

DelayedCallManager::DelayedCallManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_Callbacks()
    , m_NextToRun(m_Callbacks.end())
    , m_UpdateStamp(0)
{
}

// The remaining entries go without running anything.
DelayedCallManager::~DelayedCallManager() {}

void DelayedCallManager::MainThreadCleanup()
{
    ClearAll();
    m_SpareNodes.clear();
    Super::MainThreadCleanup();
}

DelayedCallManager& GetDelayedCallManager()
{
    return *static_cast<DelayedCallManager*>(GetManagerFromContext(kDelayedCallManagerSlot));
}

namespace
{
    double GetBaseTime(int mode)
    {
        const TimeManager& time = GetTimeManager();
        const int clockBits = mode & (DelayedCallManager::kDelayedInFixedStep | DelayedCallManager::kDelayedInFrameUpdate);
        if (clockBits == 0)
            return time.GetCurTime();
        double base = DBL_MAX;
        if (mode & DelayedCallManager::kDelayedInFixedStep)
            base = time.GetFixedTime();
        if (mode & DelayedCallManager::kDelayedInFrameUpdate)
            base = std::min(base, time.GetDynamicTime());
        return base;
    }
}

void CallDelayed(DelayedCallManager::DelayedCall callback, PPtr<Object> object, float delay, void* userData, float repeatRate,
                 DelayedCallManager::CleanupUserData cleanup, DelayedCallManager::DelayedCallMode mode)
{
    DelayedCallManager::Callback entry;
    entry.dueTime = static_cast<double>(delay) + GetBaseTime(mode);
    entry.minFrame = (mode & DelayedCallManager::kDelayedWaitOneFrame) ? GetTimeManager().GetFrameCount() + 1 : -1;
    entry.repeatRate = repeatRate;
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
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }

    DelayedCallManager& manager = GetDelayedCallManager();
    entry.stamp = manager.m_UpdateStamp;
    manager.Insert(entry);
}

namespace
{
    const size_t kMaxSpareNodes = 64;
}

void DelayedCallManager::Insert(const Callback& callback)
{
    // Most calls are due no earlier than every queued one: placed at the end without a
    // search, which is also after the equal due times, as a search would place it.
    const bool atEnd = m_Callbacks.empty() || !(callback.dueTime < m_Callbacks.rbegin()->dueTime);
    if (m_SpareNodes.empty())
    {
        if (atEnd)
            m_Callbacks.insert(m_Callbacks.end(), callback);
        else
            m_Callbacks.insert(callback);
        return;
    }
    Container::node_type node = std::move(m_SpareNodes.back());
    m_SpareNodes.pop_back();
    node.value() = callback;
    if (atEnd)
        m_Callbacks.insert(m_Callbacks.end(), std::move(node));
    else
        m_Callbacks.insert(std::move(node));
}

void DelayedCallManager::Remove(Container::iterator it)
{
    if (m_NextToRun == it)
        ++m_NextToRun;
    if (m_SpareNodes.size() < kMaxSpareNodes)
        m_SpareNodes.push_back(m_Callbacks.extract(it));
    else
        m_Callbacks.erase(it);
}

void DelayedCallManager::Update(int mask)
{
    const TimeManager& timeManager = GetTimeManager();
    const double time = timeManager.GetCurTime();
    const int32_t frame = timeManager.GetFrameCount();
    ++m_UpdateStamp;

    m_NextToRun = m_Callbacks.begin();
    while (m_NextToRun != m_Callbacks.end())
    {
        const Container::iterator it = m_NextToRun;
        if (!(it->dueTime <= time))
            break;
        ++m_NextToRun;

        if ((it->mode & mask) == 0 || it->stamp == m_UpdateStamp || it->minFrame > frame)
            continue;

        // The entry may be gone once the call has run, so work from a copy.
        const Callback entry = *it;
        Object* object = Object::IDToPointer(entry.object.GetInstanceID());
        if (object == nullptr)
        {
            Remove(it);
            if (entry.cleanup != nullptr)
                entry.cleanup(entry.userData);
            continue;
        }

        if (!entry.repeat)
        {
            Remove(it);
            entry.callback(object, entry.userData);
            if (entry.cleanup != nullptr)
                entry.cleanup(entry.userData);
            continue;
        }

        Callback next = entry;
        next.dueTime += entry.repeatRate;
        if (entry.mode & kDelayedWaitOneFrame)
            next.minFrame = timeManager.GetFrameCount() + 1;
        Insert(next);
        Remove(it);
        entry.callback(object, entry.userData);
    }
    m_NextToRun = m_Callbacks.end();
}

namespace
{
    // Removes every matching entry first and runs the clean-ups afterwards, so a
    // clean-up that cancels or queues calls cannot break the walk.
    template<class Container, class Match, class RemoveFunction>
    void RemoveMatchingAndCleanUp(Container& callbacks, Match match, RemoveFunction remove)
    {
        std::vector<DelayedCallManager::Callback> removed;
        for (typename Container::iterator it = callbacks.begin(); it != callbacks.end();)
        {
            const typename Container::iterator current = it++;
            if (!match(*current))
                continue;
            removed.push_back(*current);
            remove(current);
        }
        for (const DelayedCallManager::Callback& entry : removed)
        {
            if (entry.cleanup != nullptr)
                entry.cleanup(entry.userData);
        }
    }
}

void DelayedCallManager::CancelCallDelayed(PPtr<Object> object, DelayedCall callback, ShouldCancelCall match, void* cancelParameter)
{
    RemoveMatchingAndCleanUp(m_Callbacks, [&](const Callback& entry) {
        return entry.object == object && entry.callback == callback && (match == nullptr || match(entry.userData, cancelParameter));
    }, [this](Container::iterator it) { Remove(it); });
}

void DelayedCallManager::CancelCallDelayed2(PPtr<Object> object, DelayedCall callback, DelayedCall otherCallback)
{
    RemoveMatchingAndCleanUp(m_Callbacks, [&](const Callback& entry) {
        return entry.object == object && (entry.callback == callback || entry.callback == otherCallback);
    }, [this](Container::iterator it) { Remove(it); });
}

void DelayedCallManager::CancelAllCallDelayed(PPtr<Object> object)
{
    RemoveMatchingAndCleanUp(m_Callbacks, [&](const Callback& entry) { return entry.object == object; },
                             [this](Container::iterator it) { Remove(it); });
}

bool DelayedCallManager::HasDelayedCall(PPtr<Object> object, DelayedCall callback, ShouldCancelCall match, void* cancelParameter) const
{
    for (const Callback& entry : m_Callbacks)
    {
        if (entry.object == object && entry.callback == callback && (match == nullptr || match(entry.userData, cancelParameter)))
            return true;
    }
    return false;
}

void DelayedCallManager::ClearAll()
{
    // Taken out first: the calls run here may queue or cancel calls themselves.
    Container entries;
    entries.swap(m_Callbacks);
    m_NextToRun = m_Callbacks.end();
    for (const Callback& entry : entries)
    {
        if (entry.mode & kDelayedCallOnClear)
        {
            if (Object* object = Object::IDToPointer(entry.object.GetInstanceID()))
                entry.callback(object, entry.userData);
        }
        if (entry.cleanup != nullptr)
            entry.cleanup(entry.userData);
    }
}

namespace
{
    void DelayedDestroyCallback(Object* object, void*)
    {
        DestroyObjectHighLevel(object, false);
    }
}

void DestroyObjectDelayed(Object* object, float delay)
{
    const int mode = DelayedCallManager::kDelayedInFixedStep | DelayedCallManager::kDelayedInFrameUpdate | DelayedCallManager::kDelayedCallOnClear;
    CallDelayed(&DelayedDestroyCallback, PPtr<Object>(object), delay, nullptr, 0.0f, nullptr, static_cast<DelayedCallManager::DelayedCallMode>(mode));
}

void RegisterClass_DelayedCallManager()
{
    RegisterInitializeClassCallback(DelayedCallManager::GetClassIDStatic(), &DelayedCallManager::RegisterClass, nullptr, nullptr, nullptr);
}
