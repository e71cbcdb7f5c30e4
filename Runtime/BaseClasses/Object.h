#pragma once

// The root of every engine object: its instance ID, a packed flag word (memory
// label, hide flags, persistent bit, cached class ID), an optional event list and
// an optional managed wrapper. Also the class registry's lookups, since every
// class test goes through the object's cached class ID.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Serialize/TransferFunctionsFwd.h"

typedef struct _MonoObject MonoObject; // the managed runtime's object handle
struct EventEntry;
struct ClassRegistrationContext;
class InstanceIdToObjectPtrHashMap;
template<typename T, size_t align> class dynamic_array;

enum ObjectEventCode
{
    kRendererBecameVisibleEvent = 0,
    kRendererBecameInvisibleEvent = 1,
    kWillDestroyEvent = 2,
    kAnimatorClearedEvent = 3,
};

typedef void (*ObjectEventCallback)(void* userData, Object* sender, int eventCode);
typedef void (*ObjectDestroyCallbackFunction)(int instanceID);

class Object
{
public:
    // One record per registered class; the registry owns them.
    struct RTTI
    {
        RTTI* base;
        ObjectFactoryFunction factory;
        int classID;
        const char* className;
        int size;
        bool isAbstract;
        bool isSealed;
        bool isDeprecated;
    };

    enum
    {
        kClassID = 0,
        kMemLabelBits = 12,
        kTemporaryFlagsBits = 2,
        kHideFlagsBits = 6,
        kClassIDBits = 11,
        kTemporaryFlagsShift = 12,
        kHideFlagsShift = 14,
        kIsPersistentShift = 20,
        kCachedClassIDShift = 21,
    };
    static constexpr uint32_t kMemLabelMask = (1u << kMemLabelBits) - 1;
    static constexpr uint32_t kTemporaryFlagsMask = ((1u << kTemporaryFlagsBits) - 1) << kTemporaryFlagsShift;
    static constexpr uint32_t kHideFlagsMask = ((1u << kHideFlagsBits) - 1) << kHideFlagsShift;
    static constexpr uint32_t kIsPersistentMask = 1u << kIsPersistentShift;
    static constexpr uint32_t kCachedClassIDMask = ~0u << kCachedClassIDShift;

    // One above the highest class ID; every class ID must be below it.
    static constexpr int ms_MaxClassID = 303;

    Object(MemLabelId label, ObjectCreationMode mode);

    // Slot order matters to nobody outside this program, but keeping it fixed keeps
    // the subclasses' overrides in step with the base.
    virtual ~Object();
    virtual void MainThreadCleanup() {}
    virtual void AwakeFromLoad(AwakeFromLoadMode) {}
    virtual void AwakeFromLoadThreaded() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void SmartReset() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char*) {}
    virtual bool ShouldIgnoreInGarbageDependencyTracking() { return false; }
    virtual void SetHideFlags(int flags);
    virtual int GetRuntimeMemorySize() const { return 0; }
    virtual int GetClassIDVirtualInternal() const { return 0; }
    virtual void SetCachedScriptingObject(MonoObject* object);
    virtual bool GetNeedsPerObjectTypeTree() const { return false; }
    virtual void VirtualRedirectTransfer(StreamedBinaryWrite<false>&) {}
    virtual void VirtualRedirectTransfer(StreamedBinaryRead<false>&) {}
    virtual void VirtualRedirectTransfer(RemapPPtrTransfer&) {}
    virtual void VirtualRedirectTransfer(ProxyTransfer&) {}
    virtual void VirtualRedirectTransfer(StreamedBinaryRead<true>&) {}
    virtual void VirtualRedirectTransfer(SafeBinaryRead&) {}
    virtual void VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}

    // Object has no persisted data of its own.
    template<class TransferFunction> void Transfer(TransferFunction&) {}

    static int GetClassIDStatic() { return 0; }
    static const char* GetClassStringStatic() { return "Object"; }
    static Object* PRODUCE(MemLabelId, ObjectCreationMode) { return nullptr; }

    // Identity and flags
    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    int GetClassID() const { return static_cast<int>(m_Flags >> kCachedClassIDShift); }
    void CalculateCachedClassID();
    MemLabelId GetMemoryLabel() const { return MemLabelId(static_cast<MemLabelIdentifier>(m_Flags & kMemLabelMask)); }
    int GetHideFlags() const { return static_cast<int>((m_Flags & kHideFlagsMask) >> kHideFlagsShift); }
    bool IsPersistent() const { return (m_Flags & kIsPersistentMask) != 0; }
    void SetIsPersistent(bool persistent);
    int GetTemporaryFlags() const { return static_cast<int>((m_Flags & kTemporaryFlagsMask) >> kTemporaryFlagsShift); }
    void SetTemporaryFlags(int flags);
    const char* GetClassName() const { return ClassIDToString(GetClassID()); }

    bool IsDerivedFrom(int classID) const { return ClassDerivesFrom(GetClassID(), classID); }
    template<class T> bool Is() const { return IsDerivedFrom(T::GetClassIDStatic()); }

    // One multiply, one load and one bit test: bit (derived * ms_MaxClassID + base).
    static bool ClassDerivesFrom(int derivedClassID, int baseClassID)
    {
        const uint32_t bit = static_cast<uint32_t>(derivedClassID * ms_MaxClassID + baseClassID);
        return (ms_IsDerivedFromBitMap[bit >> 5] >> (bit & 31)) & 1u;
    }
    static const uint32_t* ms_IsDerivedFromBitMap;
    static InstanceIdToObjectPtrHashMap* ms_IDToPointer;
    // Read without the creation lock by batches that awake what they loaded.
    static std::atomic<uint64_t> ms_InstanceIDMapRemovals;

    // Instance IDs and the ID map
    static Object* AllocateAndAssignInstanceID(Object* object);
    static Object* AllocateAndAssignInstanceIDNoLock(Object* object);
    static void RegisterInstanceID(Object* object);
    static void RegisterInstanceIDNoLock(Object* object);
    static void InsertObjectInMap(Object* object);
    // Room for count more IDs in the map at once (caller holds the creation lock): a
    // batch of registrations grows the table once instead of doubling by steps.
    static void ReserveInstanceIDMapNoLock(size_t count);
    // The live object of an ID, or null; no lock, no loading.
    static Object* IDToPointer(int instanceID);
    // Counts the IDs ever taken out of the map. Registration never replaces an entry, so
    // while this stays the same, an ID found in the map still maps to the same object.
    // Inline: the hierarchy walks read it around every receiver they call.
    static uint64_t GetInstanceIDMapRemovals() { return ms_InstanceIDMapRemovals.load(std::memory_order_relaxed); }
    // After a call that may have destroyed the object: whether it is still there. Reads only
    // the ID map, never the object, which the batch-delete worker may have freed; the lookup
    // waits for a removal from the map (removals is the count the caller last saw).
    static bool IsStillThere(const Object* object, int instanceID, uint64_t& removals)
    {
        const uint64_t now = GetInstanceIDMapRemovals();
        if (now == removals || instanceID == 0)
            return true;
        removals = now;
        return IDToPointer(instanceID) == object;
    }
    static void CheckInstanceIDsLoaded(int* instanceIDs, int count);
    static int FindAllDerivedObjects(int classID, std::vector<int>* instanceIDs, bool sorted = false);
    static int FindObjectsOfType(int classID, std::vector<Object*>* objects, bool sorted = false);
    static int FindObjectsOfType(int classID, dynamic_array<Object*, alignof(Object*)>* objects, bool sorted = false);
    static void DoneLoadingManagers();
    static void RegisterDestroyedCallback(ObjectDestroyCallbackFunction callback);
    static void StaticInitialize();
    static void StaticDestroy();

    // Events (main thread)
    void AddEvent(ObjectEventCallback callback, void* userData);
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    void InvokeEvent(int eventCode);

    // Managed wrapper
    MonoObject* GetCachedScriptingObject() const { return m_CachedScriptingObject; }
    uint32_t GetGCHandle() const { return m_GCHandle; }
    void SetupWeakHandle();
    bool RevertWeakHandle();

    // Class registry (ClassRegistry.cpp)
    static void RegisterClass();
    static void RegisterClass(int classID, int baseClassID, const char* name, int size, ObjectFactoryFunction factory, bool isAbstract, bool isSealed);
    static void InitializeAllClasses();
    static void CallInitializeClass();
    static void CallPostInitializeClass();
    static void CleanupAllClasses();
    static void MarkDeprecated(int classID);
    static RTTI* ClassIDToRTTI(int classID);
    static const char* ClassIDToString(int classID);
    static int StringToClassID(const char* name);
    static int StringToClassID(const std::string& name) { return StringToClassID(name.c_str()); }
    static int StringToClassIDCaseInsensitive(const char* name);
    static int GetSuperClassID(int classID);
    static bool IsClassIDSealed(int classID);
    static bool IsClassIDDeprecated(int classID);
    static void FindAllDerivedClasses(int classID, std::vector<int>& classIDs, bool onlyNonAbstract);
    static Object* Produce(int classID, int instanceID, MemLabelId label, ObjectCreationMode mode);

protected:
    friend void delete_object_internal_step1(Object* object);
    friend void delete_object_internal_step2(Object* object);

private:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    int m_InstanceID;
    uint32_t m_Flags;
    EventEntry* m_EventList;
    uint32_t m_GCHandle;
    MonoObject* m_CachedScriptingObject;
};

// The object's instance ID; 0 for no object.
inline int InstanceIDOrZero(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// The object-creation lock: guards the ID map and the runtime ID counter.
void LockObjectCreation();
void UnlockObjectCreation();

// Lookups that may reach the persistent manager.
Object* ReadObjectFromPersistentManager(int instanceID);
Object* PreallocateObjectFromPersistentManager(int instanceID, bool threaded);
Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int instanceID, bool threaded);
bool IsObjectAvailable(int instanceID);
// The same for a thread that reads while the main thread may enter objects into the map.
bool IsObjectAvailableThreadSafe(int instanceID);

// The low-level destroy path every higher-level destroy ends in.
void delete_object_internal_step1(Object* object);
void delete_object_internal_step2(Object* object);
void delete_object_internal(Object* object);
void DestroySingleObject(Object* object);
void UnloadObject(Object* object);
void DestroyWithoutLoadingButDontDestroyFromFile(int instanceID);

void SetDisableImmediateDestruction(bool disable);
bool GetDisableImmediateDestruction();

// Process-wide set-up of the ID map and the class registry's containers.
namespace BaseObjectManager
{
    void StaticInitialize(void* userData = nullptr);
    void StaticDestroy(void* userData = nullptr);
}
