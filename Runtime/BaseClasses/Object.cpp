#include "Runtime/BaseClasses/Object.h"
#include <algorithm>
#include <atomic>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/BaseClasses/ScriptingWrapperHooks.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Runtime IDs are negative and even: the first one handed out is -12.
    const int kFirstLowestInstanceID = -10;
    // After the global managers are loaded, runtime IDs continue below this.
    const int kLowestInstanceIDAfterManagers = -10000;

    int gLowestInstanceID = kFirstLowestInstanceID;
    ObjectDestroyCallbackFunction gDestroyedCallbackFunc = nullptr;
    bool gDisableImmediateDestruction = false;
    PersistentObjectStore* gPersistentObjectStore = nullptr;

    Mutex& CreateObjectMutex()
    {
        // Made on first use, so no other static initialiser can reach it before it
        // exists; destroyed at exit. Takes no heap memory.
        static Mutex gCreateObjectMutex;
        return gCreateObjectMutex;
    }
    // Created during static initialisation, before any thread starts.
    Mutex& gCreateObjectMutexAtStart = CreateObjectMutex();
}

// Class registry containers, defined in ClassRegistry.cpp.
void CreateClassRegistryContainers();
void DestroyClassRegistryContainers();

namespace
{
    uint32_t NoHandle(MonoObject*) { return 0; }
    void NoHandleToFree(uint32_t) {}
    MonoObject* NoTarget(uint32_t) { return nullptr; }
    void NoInstanceIDField(MonoObject*, int) {}
    void NoCachedPtrField(MonoObject*, void*) {}

    ScriptingWrapperHooks gWrapperHooks = { &NoHandle, &NoHandle, &NoHandleToFree, &NoTarget, &NoInstanceIDField, &NoCachedPtrField };
}

const ScriptingWrapperHooks& GetScriptingWrapperHooks() { return gWrapperHooks; }
void SetScriptingWrapperHooks(const ScriptingWrapperHooks& hooks) { gWrapperHooks = hooks; }

InstanceIdToObjectPtrHashMap* Object::ms_IDToPointer = nullptr;
std::atomic<uint64_t> Object::ms_InstanceIDMapRemovals(0);
const uint32_t* Object::ms_IsDerivedFromBitMap = nullptr;

PersistentObjectStore* GetPersistentObjectStore() { return gPersistentObjectStore; }
void SetPersistentObjectStore(PersistentObjectStore* store) { gPersistentObjectStore = store; }

void LockObjectCreation() { CreateObjectMutex().Lock(); }
void UnlockObjectCreation() { CreateObjectMutex().Unlock(); }

Object::Object(MemLabelId label, ObjectCreationMode)
    : m_InstanceID(0)
    , m_Flags(static_cast<uint32_t>(label.label) & kMemLabelMask)
    , m_EventList(nullptr)
    , m_GCHandle(0)
    , m_CachedScriptingObject(nullptr)
{
}

Object::~Object() {}

void Object::CalculateCachedClassID()
{
    const uint32_t classID = static_cast<uint32_t>(GetClassIDVirtualInternal());
    m_Flags = (m_Flags & ~kCachedClassIDMask) | (classID << kCachedClassIDShift);
}

void Object::SetHideFlags(int flags)
{
    m_Flags = (m_Flags & ~kHideFlagsMask) | ((static_cast<uint32_t>(flags) << kHideFlagsShift) & kHideFlagsMask);
}

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= kIsPersistentMask;
    else
        m_Flags &= ~kIsPersistentMask;
}

void Object::SetTemporaryFlags(int flags)
{
    m_Flags = (m_Flags & ~kTemporaryFlagsMask) | ((static_cast<uint32_t>(flags) << kTemporaryFlagsShift) & kTemporaryFlagsMask);
}

// ---------------------------------------------------------------------------
// Registration

void Object::InsertObjectInMap(Object* object)
{
    // ID 0 is the null reference: an object entered under it would answer every null PPtr.
    AssertMsg(object->m_InstanceID != 0, "An object is registered without an instance ID");
    if (object->m_InstanceID == 0)
        return;
    // insert keeps an existing entry: a second registration of an ID is ignored.
    ms_IDToPointer->insert(InstanceIdToObjectPair(object->m_InstanceID, object));
}

void Object::ReserveInstanceIDMapNoLock(size_t count)
{
    if (count != 0)
        ms_IDToPointer->resize(ms_IDToPointer->size() + count);
}

Object* Object::AllocateAndAssignInstanceIDNoLock(Object* object)
{
    gLowestInstanceID -= 2;
    object->m_InstanceID = gLowestInstanceID;
    object->CalculateCachedClassID();
    InsertObjectInMap(object);
    return object;
}

int AllocateInstanceIDWithoutRegistering()
{
    Mutex::AutoLock lock(CreateObjectMutex());
    gLowestInstanceID -= 2;
    return gLowestInstanceID;
}

Object* Object::AllocateAndAssignInstanceID(Object* object)
{
    Mutex::AutoLock lock(CreateObjectMutex());
    return AllocateAndAssignInstanceIDNoLock(object);
}

void Object::RegisterInstanceID(Object* object)
{
    Mutex::AutoLock lock(CreateObjectMutex());
    RegisterInstanceIDNoLock(object);
}

void Object::RegisterInstanceIDNoLock(Object* object)
{
    object->CalculateCachedClassID();
    InsertObjectInMap(object);
}

void Object::DoneLoadingManagers()
{
    Mutex::AutoLock lock(CreateObjectMutex());
    if (gLowestInstanceID > kLowestInstanceIDAfterManagers)
        gLowestInstanceID = kLowestInstanceIDAfterManagers;
}

void Object::RegisterDestroyedCallback(ObjectDestroyCallbackFunction callback) { gDestroyedCallbackFunc = callback; }

void SetDisableImmediateDestruction(bool disable) { gDisableImmediateDestruction = disable; }
bool GetDisableImmediateDestruction() { return gDisableImmediateDestruction; }

// ---------------------------------------------------------------------------
// Lookup

Object* Object::IDToPointer(int instanceID)
{
    return ms_IDToPointer->Lookup(instanceID);
}

Object* ReadObjectFromPersistentManager(int instanceID)
{
    // Runtime objects are never loaded from a file.
    if (instanceID <= 0 || gPersistentObjectStore == nullptr)
        return nullptr;
    return gPersistentObjectStore->ReadObject(instanceID, kAwakeFromLoadQueueMode);
}

Object* PreallocateObjectFromPersistentManager(int instanceID, bool threaded)
{
    // A null reference names no object on either path: a threaded read meets one in
    // most objects it reads and need not take the loader's locks to learn that.
    if (instanceID == 0)
        return nullptr;
    if (!threaded)
    {
        if (Object* object = Object::IDToPointer(instanceID))
            return object;
        return ReadObjectFromPersistentManager(instanceID);
    }
    return gPersistentObjectStore != nullptr ? gPersistentObjectStore->PreallocateObjectThreaded(instanceID) : nullptr;
}

Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int instanceID, bool threaded)
{
    if (!threaded)
        return PreallocateObjectFromPersistentManager(instanceID, false);
    {
        Mutex::AutoLock lock(CreateObjectMutex());
        if (Object* object = Object::IDToPointer(instanceID))
            return object;
    }
    return gPersistentObjectStore != nullptr ? gPersistentObjectStore->GetPartiallyLoadedObject(instanceID) : nullptr;
}

bool IsObjectAvailable(int instanceID)
{
    if (Object::IDToPointer(instanceID) != nullptr)
        return true;
    return gPersistentObjectStore != nullptr && gPersistentObjectStore->IsObjectAvailable(instanceID);
}

bool IsObjectAvailableThreadSafe(int instanceID)
{
    {
        // Let go before the persistent manager is asked: the loading thread takes the
        // manager's mutex before this lock, never after it.
        Mutex::AutoLock lock(CreateObjectMutex());
        if (Object::IDToPointer(instanceID) != nullptr)
            return true;
    }
    return gPersistentObjectStore != nullptr && gPersistentObjectStore->IsObjectAvailable(instanceID);
}

void Object::CheckInstanceIDsLoaded(int* instanceIDs, int count)
{
    for (int i = 0; i < count; ++i)
        if (ms_IDToPointer->find(instanceIDs[i]) != ms_IDToPointer->end())
            instanceIDs[i] = 0;
}

namespace
{
    bool ValidClassID(int classID) { return classID >= 0 && classID < Object::ms_MaxClassID && Object::ms_IsDerivedFromBitMap != nullptr; }
    int InstanceIDOf(int instanceID) { return instanceID; }
    int InstanceIDOf(const Object* object) { return object->GetInstanceID(); }
}

namespace
{
    // Walks the occupied buckets in bucket order; the output has that order unless sorted.
    template<class Output, class Append>
    int FindDerivedObjects(int classID, Output* output, bool sorted, Append append)
    {
        if (!ValidClassID(classID))
            return 0;
        int count = 0;
        for (InstanceIdToObjectPtrHashMap::const_iterator it = Object::ms_IDToPointer->begin(); it != Object::ms_IDToPointer->end(); ++it)
        {
            if (it->second == nullptr || !it->second->IsDerivedFrom(classID))
                continue;
            ++count;
            if (output != nullptr)
                append(*output, it->second);
        }
        if (sorted && output != nullptr && count != 0)
            std::sort(output->begin(), output->end(), [](const auto& a, const auto& b) { return InstanceIDOf(a) < InstanceIDOf(b); });
        return count;
    }
}

int Object::FindAllDerivedObjects(int classID, std::vector<int>* instanceIDs, bool sorted)
{
    return FindDerivedObjects(classID, instanceIDs, sorted, [](std::vector<int>& out, Object* object) { out.push_back(object->GetInstanceID()); });
}

int Object::FindObjectsOfType(int classID, std::vector<Object*>* objects, bool sorted)
{
    return FindDerivedObjects(classID, objects, sorted, [](std::vector<Object*>& out, Object* object) { out.push_back(object); });
}

int Object::FindObjectsOfType(int classID, dynamic_array<Object*, alignof(Object*)>* objects, bool sorted)
{
    return FindDerivedObjects(classID, objects, sorted, [](dynamic_array<Object*, alignof(Object*)>& out, Object* object) { out.push_back(object); });
}

// ---------------------------------------------------------------------------
// Events

void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    EventEntry* entry = GetEventManager().AllocateEntry();
    entry->callback = callback;
    entry->userData = userData;
    entry->next = m_EventList;
    m_EventList = entry;
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    for (EventEntry** link = &m_EventList; *link != nullptr; link = &(*link)->next)
    {
        EventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            GetEventManager().FreeEntry(entry);
            return;
        }
    }
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    for (const EventEntry* entry = m_EventList; entry != nullptr; entry = entry->next)
        if (entry->callback == callback && entry->userData == userData)
            return true;
    return false;
}

void Object::InvokeEvent(int eventCode)
{
    // The successor is read first: a callback may remove its own entry.
    EventEntry* entry = m_EventList;
    while (entry != nullptr)
    {
        EventEntry* next = entry->next;
        entry->callback(entry->userData, this, eventCode);
        entry = next;
    }
}

// ---------------------------------------------------------------------------
// Managed wrapper

void Object::SetCachedScriptingObject(MonoObject* object)
{
    if (object != nullptr)
    {
        m_GCHandle = gWrapperHooks.newStrongHandle(object);
        m_CachedScriptingObject = object;
        return;
    }
    if (m_CachedScriptingObject == nullptr)
        return;
    gWrapperHooks.setCachedPtrOnWrapper(m_CachedScriptingObject, nullptr);
    gWrapperHooks.freeHandle(m_GCHandle);
    m_GCHandle = 0;
    m_CachedScriptingObject = nullptr;
}

void Object::SetupWeakHandle()
{
    if (m_GCHandle == 0)
        return;
    const uint32_t weak = gWrapperHooks.newWeakHandle(gWrapperHooks.getHandleTarget(m_GCHandle));
    SetCachedScriptingObject(nullptr);
    m_GCHandle = weak;
}

bool Object::RevertWeakHandle()
{
    if (m_GCHandle == 0)
        return false;
    MonoObject* target = gWrapperHooks.getHandleTarget(m_GCHandle);
    gWrapperHooks.freeHandle(m_GCHandle);
    m_GCHandle = 0;
    if (target == nullptr)
        return false;
    SetCachedScriptingObject(target);
    return true;
}

// ---------------------------------------------------------------------------
// Destruction

void delete_object_internal_step1(Object* object)
{
    if (object->m_EventList != nullptr)
    {
        object->InvokeEvent(kWillDestroyEvent);
        GetEventManager().RemoveEvent(object->m_EventList);
        object->m_EventList = nullptr;
    }

    Object::ms_IDToPointer->erase(object->m_InstanceID);
    Object::ms_InstanceIDMapRemovals.fetch_add(1, std::memory_order_relaxed);

    if (gDestroyedCallbackFunc != nullptr)
        gDestroyedCallbackFunc(object->m_InstanceID);

    object->MainThreadCleanup();
    object->m_InstanceID = 0;

    if (object->m_CachedScriptingObject != nullptr)
    {
        // A script still holding the wrapper now sees a destroyed object.
        gWrapperHooks.setInstanceIDOnWrapper(object->m_CachedScriptingObject, 0);
        object->SetCachedScriptingObject(nullptr);
    }
}

void delete_object_internal_step2(Object* object)
{
    // The label must be read before the destructor runs.
    const MemLabelId label = object->GetMemoryLabel();
    object->~Object();
    ORLIM_FREE(label, object);
}

void delete_object_internal(Object* object)
{
    if (object == nullptr)
        return;
    delete_object_internal_step1(object);
    delete_object_internal_step2(object);
}

void DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent() && gPersistentObjectStore != nullptr)
        gPersistentObjectStore->MakeObjectUnpersistent(object->GetInstanceID(), kDestroyFromFile);
    Mutex::AutoLock lock(CreateObjectMutex());
    delete_object_internal(object);
}

void UnloadObject(Object* object)
{
    if (object == nullptr)
        return;
    Mutex::AutoLock lock(CreateObjectMutex());
    delete_object_internal(object);
}

void DestroyWithoutLoadingButDontDestroyFromFile(int instanceID)
{
    if (gPersistentObjectStore != nullptr)
        gPersistentObjectStore->MakeObjectUnpersistent(instanceID, kDontDestroyFromFile);
    // Never load an object just to destroy it.
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        return;
    Mutex::AutoLock lock(CreateObjectMutex());
    delete_object_internal(object);
}

// ---------------------------------------------------------------------------
// Static set-up

void Object::StaticInitialize()
{
    if (ms_IDToPointer == nullptr)
        ms_IDToPointer = ORLIM_NEW(InstanceIdToObjectPtrHashMap, kMemBaseObject)();
}

void Object::StaticDestroy()
{
    Object::ms_InstanceIDMapRemovals.fetch_add(1, std::memory_order_relaxed);
    ORLIM_DELETE(ms_IDToPointer, kMemBaseObject);
}

namespace BaseObjectManager
{
    static RegisterRuntimeInitializeAndCleanup s_BaseObjectManagerCallbacks(&StaticInitialize, &StaticDestroy, 0);

    void StaticInitialize(void*)
    {
        CreateClassRegistryContainers();
        Object::StaticInitialize();
    }

    void StaticDestroy(void*)
    {
        Object::StaticDestroy();
        DestroyClassRegistryContainers();
    }
}
