#pragma once

// Owner of every object's event list. Entries come from a pool that grows by
// 4096-byte chunks, so adding and removing callbacks does not touch the general
// heap. Main thread only; the pool makes no thread checks.

#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/BaseClasses/Object.h"

struct EventEntry
{
    void* userData;
    EventEntry* next;
    ObjectEventCallback callback;
};

class EventManager
{
public:
    EventManager();
    ~EventManager();

    EventEntry* AllocateEntry();
    void FreeEntry(EventEntry* entry);
    // Returns every entry of the list that starts at head to the pool.
    void RemoveEvent(EventEntry* head);

    int GetAllocatedEntryCount() const { return m_AllocatedEntries; }
    int GetChunkCount() const { return m_Pool.GetBubbleCount(); }

    static void StaticInitialize(void* userData = nullptr);
    static void StaticDestroy(void* userData = nullptr);

private:
    MemoryPool m_Pool;
    int m_AllocatedEntries;
};

extern EventManager* s_EventManagerInstance;
inline EventManager& GetEventManager() { return *s_EventManagerInstance; }
