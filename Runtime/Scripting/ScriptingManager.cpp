/*
 * Joins the native engine to the managed runtime through class tables, a registry of script caches
 * and a table of attached threads. RebuildClassIDToScriptingClass fills both directions of the
 * class mapping, and ClassIDForScriptingClass searches the result, so the rebuild has to come
 * first. The caches are keyed by hash behind a recursive lock, while the attached threads have a
 * separate mutex. Two player loop callbacks look the manager up on each call, so they can be
 * installed before it exists.
 */
#include "Runtime/Scripting/ScriptingManager.h"
#include <algorithm>
#include <mutex>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// Borrowed view of m_ClassIDToMonoClass's storage: it owns nothing and holds only until that
// vector is rebuilt or cleared.
MonoClass** gClassIDToClass = nullptr;

namespace
{
    MonoClass* FindEngineClassByName(const char* name)
    {
        // The main namespace wins when both have the name; null means neither has it.
        MonoClass* klass = scripting_class_from_fullname("OrlimEngine.dll", "OrlimEngine", name);
        return klass != nullptr ? klass : scripting_class_from_fullname("OrlimEngine.dll", "OrlimEngine.Audio", name);
    }

    struct AttachedThread
    {
        // 0 marks a free slot, which is also how the static table starts out.
        Thread::ThreadID threadID;
        MonoThread* thread;
        // Depth of nested attaches by the same thread; the runtime is left only when it falls back
        // to 0.
        int count;
    };

    const int kMaxAttachedThreads = 4;
    AttachedThread m_AttachedThreads[kMaxAttachedThreads];
    std::mutex& AttachMutex()
    {
        // Built on first use, so it is ready even for a caller that runs during static
        // initialisation.
        static std::mutex mutex;
        return mutex;
    }
}

namespace
{
    // The frame loop's mouse messages reach the engine assembly's dispatcher.
    void SendMouseEventsToScripts(int mouseUsed, int flags)
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        // The loop may call before the manager exists or before the method was found; both cases
        // drop the event quietly.
        if (manager == nullptr || manager->GetCommonClasses().doSendMouseEvents.IsNull())
            return;
        ScriptingInvocation invocation(manager->GetCommonClasses().doSendMouseEvents);
        invocation.Arguments().AddInt(mouseUsed);
        invocation.Arguments().AddInt(flags);
        invocation.Invoke();
    }

    // The networking assembly's static update, when scripting start-up found it.
    void QNetStaticUpdate()
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        if (manager == nullptr || manager->GetCommonClasses().qNetStaticUpdate.IsNull())
            return;
        ScriptingInvocation(manager->GetCommonClasses().qNetStaticUpdate).Invoke();
    }

    void RegisterSendMouseEvents(void*)
    {
        SetPlayerLoopSendMouseEvents(&SendMouseEventsToScripts);
        SetPlayerLoopNetworkScriptUpdate(&QNetStaticUpdate);
    }
    void UnregisterSendMouseEvents(void*)
    {
        // After cleanup the loop must not hold pointers to functions that call into a runtime that
        // is gone.
        SetPlayerLoopSendMouseEvents(nullptr);
        SetPlayerLoopNetworkScriptUpdate(nullptr);
    }
    RegisterRuntimeInitializeAndCleanup s_RegisterSendMouseEvents(&RegisterSendMouseEvents, &UnregisterSendMouseEvents);
}

ScriptingManager::ScriptingManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    ClearCommonScriptingClasses(m_CommonScriptingClasses);
    SetManagerPtrInContext(kScriptingManagerSlot, this);
}

ScriptingManager::~ScriptingManager()
{
    // Clears the slot only if it still holds this manager. If manager B was constructed while A
    // was alive, destroying A leaves B in place.
    if (GetManagerFromContext(kScriptingManagerSlot) == this)
        SetManagerPtrInContext(kScriptingManagerSlot, nullptr);
}

void ScriptingManager::ClearClassIDTables()
{
    m_ClassIDToMonoClass.clear();
    m_MonoClassToClassID.clear();
    gClassIDToClass = nullptr;
}

void ScriptingManager::RebuildClassIDToScriptingClass()
{
    std::vector<int> classIDs;
    Object::FindAllDerivedClasses(0, classIDs, false);
    int highest = 0;
    for (int id : classIDs)
        highest = std::max(highest, id);
    // Sized by the highest ID, not by the count, because the ID is the index: IDs 0, 1 and 49 need
    // 50 entries, and the gaps stay null.
    m_ClassIDToMonoClass.assign(highest + 1, nullptr);
    // Taken again after each assign, which may have moved the storage.
    gClassIDToClass = m_ClassIDToMonoClass.data();
    m_MonoClassToClassID.clear();

    MonoClass* engineObject = scripting_class_from_fullname("OrlimEngine.dll", "OrlimEngine", "Object");
    // Without the managed base class the forward table keeps its size but holds only nulls, and
    // reverse lookups give -1.
    if (engineObject == nullptr)
        return;
    auto derivesFromEngineObject = [engineObject](MonoClass* klass) {
        return scripting_class_derives_from(klass, engineObject);
    };

    for (int classID : classIDs)
    {
        // Engine classes without a managed class of their own take their nearest ancestor's.
        for (int c = classID;; c = Object::GetSuperClassID(c))
        {
            MonoClass* klass = FindEngineClassByName(Object::ClassIDToString(c));
            if (derivesFromEngineObject(klass))
            {
                m_ClassIDToMonoClass[classID] = klass;
                // Only a class found under its own name enters the reverse table. A class borrowed
                // from an ancestor must keep mapping back to the ancestor's ID.
                if (c == classID)
                {
                    m_MonoClassToClassID.push_back({klass, classID});
                    scripting_class_set_orlimclassinformation(klass, classID, Object::IsClassIDSealed(classID));
                }
                break;
            }
            // The root has no ancestor left to borrow from, so the entry stays null.
            if (c <= 0)
                break;
        }
    }
    // Ordered by address for the binary search in ClassIDForScriptingClass. Should two IDs share a
    // managed class, the stable sort keeps them in the order found and unique keeps the first: {K,
    // 5}, {K, 9} becomes {K, 5}.
    std::stable_sort(m_MonoClassToClassID.begin(), m_MonoClassToClassID.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_MonoClassToClassID.erase(std::unique(m_MonoClassToClassID.begin(), m_MonoClassToClassID.end(),
                                           [](const auto& a, const auto& b) { return a.first == b.first; }),
                               m_MonoClassToClassID.end());
}

int ScriptingManager::ClassIDForScriptingClass(MonoClass* klass) const
{
    auto it = std::lower_bound(m_MonoClassToClassID.begin(), m_MonoClassToClassID.end(), klass,
                               [](const auto& entry, MonoClass* k) { return entry.first < k; });
    // lower_bound gives the first entry not below klass, so equality must still be tested. Base
    // classes are not tried: a script class deriving from an engine class gives -1.
    return it != m_MonoClassToClassID.end() && it->first == klass ? it->second : -1;
}

MonoScriptCache* ScriptingManager::GetMonoScriptCache(const std::string& scriptClassID) const
{
    return GetMonoScriptCache(GenerateMonoScriptCacheHash(scriptClassID));
}

MonoScriptCache* ScriptingManager::GetMonoScriptCache(uint32_t hash) const
{
    // The lock covers the search only, and no reference is added for the caller. As the mutex is
    // recursive, a caller can hold GetScriptCachesMutex() across the lookup and its own retain.
    std::lock_guard<std::recursive_mutex> lock(m_ScriptCachesMutex);
    auto it = m_ScriptCaches.find(static_cast<int32_t>(hash));
    return it != m_ScriptCaches.end() ? it->second : nullptr;
}

void ScriptingManager::RegisterScriptCache(MonoScriptCache* cache)
{
    std::lock_guard<std::recursive_mutex> lock(m_ScriptCachesMutex);
    MonoScriptCache*& entry = m_ScriptCaches[static_cast<int32_t>(cache->GetHash())];
    // The first cache registered under a hash stays; a later one with the same hash is not stored.
    if (entry == nullptr)
        entry = cache;
}

void ScriptingManager::NotifyScriptCacheRelease(uint32_t hash)
{
    MonoScriptCache* cache = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ScriptCachesMutex);
        auto it = m_ScriptCaches.find(static_cast<int32_t>(hash));
        // Two or more references mean the cache is still in use elsewhere, so it stays registered.
        if (it == m_ScriptCaches.end() || it->second == nullptr || it->second->RefCount() >= 2)
            return;
        cache = it->second;
        // Erased before the release, so no lookup can find a cache that is being destroyed.
        m_ScriptCaches.erase(it);
    }
    // Outside the lock: the release destroys the cache.
    cache->Release();
}

void ScriptingManager::GetAllMonoScriptCaches(std::vector<MonoScriptCache*>& caches) const
{
    std::lock_guard<std::recursive_mutex> lock(m_ScriptCachesMutex);
    // Appends to what the caller's vector already holds, without adding references.
    caches.reserve(caches.size() + m_ScriptCaches.size());
    for (const auto& entry : m_ScriptCaches)
        caches.push_back(entry.second);
}

ScriptingManager* GetScriptingManagerPtr() { return static_cast<ScriptingManager*>(GetManagerFromContext(kScriptingManagerSlot)); }
// Needs a manager in the slot; code that may run earlier or later uses the pointer form and tests
// it.
ScriptingManager& GetScriptingManager() { return *GetScriptingManagerPtr(); }

void* AttachScriptingThread(MonoDomain* domain)
{
    const Thread::ThreadID self = Thread::GetCurrentThreadID();
    std::lock_guard<std::mutex> lock(AttachMutex());
    AttachedThread* free = nullptr;
    // The whole table is searched before a free slot is used, since this thread's own slot may lie
    // behind one: with slot 0 free and this thread in slot 1, stopping early would attach it
    // twice.
    for (AttachedThread& slot : m_AttachedThreads)
    {
        if (slot.threadID == self)
        {
            ++slot.count;
            return reinterpret_cast<void*>(self);
        }
        if (slot.threadID == 0 && free == nullptr)
            free = &slot;
    }
    // Four other threads hold the slots: nothing is attached, and null tells the caller so.
    if (free == nullptr)
        return nullptr;
    free->threadID = self;
    free->thread = scripting_thread_attach(domain);
    free->count = 1;
    return reinterpret_cast<void*>(self);
}

bool DetachScriptingThread(void*)
{
    // The handle is ignored and the slot is found by the calling thread, so a detach must run on
    // the thread that attached.
    const Thread::ThreadID self = Thread::GetCurrentThreadID();
    std::lock_guard<std::mutex> lock(AttachMutex());
    for (AttachedThread& slot : m_AttachedThreads)
    {
        if (slot.threadID != self)
            continue;
        // Attach, attach, detach, detach takes the count through 1, 2, 1, 0, and only the last
        // step leaves the runtime.
        if (--slot.count == 0)
        {
            scripting_thread_detach(slot.thread);
            slot = AttachedThread();
        }
        return true;
    }
    return false;
}
