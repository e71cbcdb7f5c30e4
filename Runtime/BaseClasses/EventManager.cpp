#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

EventManager* s_EventManagerInstance = nullptr;
static RegisterRuntimeInitializeAndCleanup s_EventManagerCallbacks(&EventManager::StaticInitialize, &EventManager::StaticDestroy, 0);

EventManager::EventManager() : m_FreeList(nullptr), m_Chunks(nullptr), m_ChunkCount(0), m_AllocatedEntries(0) {}

EventManager::~EventManager()
{
    while (m_Chunks != nullptr)
    {
        Chunk* next = m_Chunks->next;
        ORLIM_FREE(kMemPoolAlloc, m_Chunks);
        m_Chunks = next;
    }
}

void EventManager::AddChunk()
{
    Chunk* chunk = static_cast<Chunk*>(ORLIM_MALLOC(kMemPoolAlloc, kChunkSize));
    chunk->next = m_Chunks;
    m_Chunks = chunk;
    ++m_ChunkCount;

    // The chunk header takes the first entry-sized slot so entries stay aligned.
    const size_t entryCount = kChunkSize / sizeof(EventEntry);
    EventEntry* entries = reinterpret_cast<EventEntry*>(chunk);
    for (size_t i = entryCount - 1; i >= 1; --i)
    {
        entries[i].next = m_FreeList;
        m_FreeList = &entries[i];
    }
}

EventEntry* EventManager::AllocateEntry()
{
    if (m_FreeList == nullptr)
        AddChunk();
    EventEntry* entry = m_FreeList;
    m_FreeList = entry->next;
    entry->userData = nullptr;
    entry->next = nullptr;
    entry->callback = nullptr;
    ++m_AllocatedEntries;
    return entry;
}

void EventManager::FreeEntry(EventEntry* entry)
{
    entry->next = m_FreeList;
    entry->callback = nullptr;
    m_FreeList = entry;
    --m_AllocatedEntries;
}

void EventManager::RemoveEvent(EventEntry* head)
{
    while (head != nullptr)
    {
        EventEntry* next = head->next;
        FreeEntry(head);
        head = next;
    }
}

void EventManager::StaticInitialize(void*)
{
    if (s_EventManagerInstance == nullptr)
        s_EventManagerInstance = ORLIM_NEW(EventManager, kMemManager)();
}

void EventManager::StaticDestroy(void*)
{
    ORLIM_DELETE(s_EventManagerInstance, kMemManager);
}
