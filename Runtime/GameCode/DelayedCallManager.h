#pragma once

// Runs a function for an object later: once, or repeatedly at a fixed rate. Calls
// are bound to their object by instance ID, so the call of a destroyed object is
// dropped instead of run. The frame loop runs the passes, each with a mask of the
// mode bits it serves. Main thread only.

#include <cstdint>
#include <set>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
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

    struct Callback
    {
        double dueTime;
        int32_t minFrame;
        float repeatRate;
        bool repeat;
        void* userData;
        DelayedCall callback;
        CleanupUserData cleanup;
        PPtr<Object> object;
        int32_t mode;
        int32_t stamp;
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

    // Ordered by due time only; equal due times keep their queue order, because a
    // multiset inserts after the equal keys.
    struct EarlierDueTime
    {
        bool operator()(const Callback& a, const Callback& b) const { return a.dueTime < b.dueTime; }
    };
    typedef std::multiset<Callback, EarlierDueTime> Container;

    void Insert(const Callback& callback);
    // Keeps the running pass valid when it removes the entry the pass visits next.
    void Remove(Container::iterator it);

    Container m_Callbacks;
    // Nodes of removed entries, reused by the next inserts: a coroutine resumed every
    // frame removes its entry and queues the next one at once.
    std::vector<Container::node_type> m_SpareNodes;
    Container::iterator m_NextToRun;
    int32_t m_UpdateStamp;
};

DelayedCallManager& GetDelayedCallManager();

void CallDelayed(DelayedCallManager::DelayedCall callback, PPtr<Object> object, float delay, void* userData, float repeatRate,
                 DelayedCallManager::CleanupUserData cleanup, DelayedCallManager::DelayedCallMode mode);

// Destroys the object after the delay, in a fixed-step or frame pass.
void DestroyObjectDelayed(Object* object, float delay);
