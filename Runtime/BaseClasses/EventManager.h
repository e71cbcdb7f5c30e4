#pragma once

// Owner of every object's event list. Entries are recycled through a free list fed
// by 4096-byte chunks, so adding and removing callbacks never touches the general
// heap once a chunk exists. Main thread only.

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
    int GetChunkCount() const { return m_ChunkCount; }

    static void StaticInitialize(void* userData = nullptr);
    static void StaticDestroy(void* userData = nullptr);

private:
    enum { kChunkSize = 4096 };
    struct Chunk { Chunk* next; };

    void AddChunk();

    EventEntry* m_FreeList;
    Chunk* m_Chunks;
    int m_ChunkCount;
    int m_AllocatedEntries;
};

extern EventManager* s_EventManagerInstance;
inline EventManager& GetEventManager() { return *s_EventManagerInstance; }
