/*
 * Hands out event list entries from one pool and counts those in use. StaticInitialize and
 * StaticDestroy are registered as start-up and clean-up callbacks, and GetEventManager
 * dereferences the single instance unchecked, so entries can be taken only between the two.
 */
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

EventManager* s_EventManagerInstance = nullptr;
static RegisterRuntimeInitializeAndCleanup s_EventManagerCallbacks(&EventManager::StaticInitialize, &EventManager::StaticDestroy, 0);

EventManager::EventManager()
    : m_Pool(false, "EventManager", sizeof(EventEntry), 4096, kMemPoolAlloc)
    , m_AllocatedEntries(0)
{
}

EventManager::~EventManager() {}

EventEntry* EventManager::AllocateEntry()
{
    EventEntry* entry = static_cast<EventEntry*>(m_Pool.Allocate());
    // No constructor runs on pool memory, so each field is set here; a stale next would lead
    // RemoveEvent into foreign entries.
    entry->userData = nullptr;
    entry->next = nullptr;
    entry->callback = nullptr;
    ++m_AllocatedEntries;
    return entry;
}

void EventManager::FreeEntry(EventEntry* entry)
{
    m_Pool.Deallocate(entry);
    --m_AllocatedEntries;
}

void EventManager::RemoveEvent(EventEntry* head)
{
    while (head != nullptr)
    {
        // Read before FreeEntry gives the entry's memory back to the pool.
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
