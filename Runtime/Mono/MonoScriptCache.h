#pragma once

// The shared method table of one script class: 28 fixed engine method slots, then
// one slot per registered engine message. Built once per class per domain.

#include <atomic>
#include <string>
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;

enum MonoScriptType
{
    kScriptTypeVezeVezozazuvDerived = 0,
    kScriptTypeScriptableObjectDerived = 1,
    kScriptTypeEditorScriptableObjectDerived = 2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeClassNotDerivedFromVezeVezozazuv = -2,
    kScriptTypeClassDoesNotExist = -3,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsInterface = -5,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeScriptMissing = -7,
};

enum ScriptMethodIndex
{
    kUpdate = 0, kLateUpdate, kFixedUpdate, kAwake, kStart, kMain, kRenderObject, kOnEnable,
    kOnDisable, kOnDisableInternal, kCoroutineStart, kCoroutineMain, kRenderImageFilter,
    kDrawGizmos, kGuiFunction, kValidateProperties, kSerializeNetView, kNetworkInstantiate, kOnDestroy,
    kAudioFilterRead, kOnDidApplyAnimationProperties, kOnStateEnter, kOnStateExit, kOnStateUpdate,
    kOnStateMove, kOnStateIK, kOnStateMachineEnter, kOnStateMachineExit,
    kMethodCount
};

extern const char* const kMethodNames[kMethodCount];

class MonoScriptCache
{
public:
    MonoScriptCache();

    void Retain();
    void Release();
    int RefCount() const { return m_RefCount.load(); }

    MonoClass* GetClass() const { return m_Class; }
    int GetScriptType() const { return m_ScriptType; }
    uint32_t GetHash() const { return m_Hash; }
    const dynamic_array<ScriptingMethodMono, alignof(ScriptingMethodMono)>& GetMethods() const { return m_Methods; }
    // A message registered after the cache was built (a module that starts late) has no slot:
    // the script has no method for it.
    ScriptingMethodMono GetMethod(int index) const
    {
        return index >= 0 && index < static_cast<int>(m_Methods.size()) ? m_Methods[index] : ScriptingMethodMono::Null;
    }
    // Direct entries of the per-frame slots (Update, LateUpdate, FixedUpdate); null
    // for any other slot and for methods that need the reflective invoke.
    void* GetFrameThunk(int index) const { return index >= 0 && index < kFrameThunkCount ? m_FrameThunks[index] : nullptr; }
    bool IsStateMachineBehaviour() const { return m_IsStateMachineBehaviour; }
    bool IsSharedBetweenAnimators() const { return m_IsSharedBetweenAnimators; }
    void* GetCachedSerializationData() const { return m_CachedSerializationData.load(std::memory_order_acquire); }
    void SetCachedSerializationData(void* data) { m_CachedSerializationData.store(data, std::memory_order_release); }
    // Publishes data once, from null; false when another thread published first.
    bool PublishCachedSerializationData(void* data)
    {
        void* expected = nullptr;
        return m_CachedSerializationData.compare_exchange_strong(expected, data, std::memory_order_seq_cst);
    }

private:
    friend MonoScriptCache* FindOrCreateMonoScriptCache(MonoClass* klass, Object* object);
    friend void delete_internal<MonoScriptCache>(MonoScriptCache*, MemLabelId);
    ~MonoScriptCache();

    std::atomic<int32_t> m_RefCount;
    MonoClass* m_Class;
    dynamic_array<ScriptingMethodMono, alignof(ScriptingMethodMono)> m_Methods;
    static const int kFrameThunkCount = kFixedUpdate + 1;
    void* m_FrameThunks[kFrameThunkCount];
    int m_ScriptType;
    uint32_t m_Hash;
    bool m_IsStateMachineBehaviour;
    bool m_IsSharedBetweenAnimators;
    std::atomic<void*> m_CachedSerializationData;
};

MonoScriptCache* FindOrCreateMonoScriptCache(MonoClass* klass, Object* object);
// Finds or creates the cache and retains it in one step under the registry's lock, so
// that a release on another thread cannot destroy it between the two.
MonoScriptCache* AcquireMonoScriptCache(MonoClass* klass, Object* object);
uint32_t GenerateMonoScriptCacheHash(const std::string& scriptClassID);
inline bool IsValidScriptType(int type) { return static_cast<unsigned>(type) < 3; }
std::string FormatScriptTypeError(int type, const std::string& className);
bool CheckMethodParameters(ScriptingMethodMono method, MonoClass* klass, MonoClass** expected, int count, Object* object, int managerInstanceID);

typedef void (*RegisterMonoRPCCallback)(const char* name);
void RegisterMonoRPC(RegisterMonoRPCCallback callback);

// Frees the script field serializer's data kept on a cache; set by the serializer.
typedef void (*DeleteCachedSerializationDataFunction)(void* data);
void SetDeleteCachedSerializationData(DeleteCachedSerializationDataFunction function);
