#pragma once

// The scripting half of the global manager in slot 5: the tables between engine
// class IDs and managed classes, the common classes, and the registries of script
// assets and script caches. Also the attach table of foreign threads.

#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"

class MonoScriptCache;

extern MonoClass** gClassIDToClass;

class ScriptingManager : public GlobalGameManager
{
public:
    ScriptingManager(MemLabelId label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    virtual void RebuildClassIDToScriptingClass();
    virtual bool IsTrustedToken(const std::string&) { return false; }

    MonoClass* ClassIDToScriptingClass(int classID) const { return m_ClassIDToMonoClass[classID]; }
    int ClassIDForScriptingClass(MonoClass* klass) const;
    MonoObject* CreateInstance(MonoClass* klass) { return klass != nullptr ? scripting_object_new(klass) : nullptr; }

    MonoScriptCache* GetMonoScriptCache(const std::string& scriptClassID) const;
    MonoScriptCache* GetMonoScriptCache(uint32_t hash) const;
    void RegisterScriptCache(MonoScriptCache* cache);
    void NotifyScriptCacheRelease(uint32_t hash);
    void GetAllMonoScriptCaches(std::vector<MonoScriptCache*>& caches) const;
    std::recursive_mutex& GetScriptCachesMutex() const { return m_ScriptCachesMutex; }

    CommonScriptingClasses& GetCommonClasses() { return m_CommonScriptingClasses; }
    MonoScriptManager& GetMonoScriptManager() { return m_MonoScriptManager; }

protected:
    void ClearClassIDTables();
    size_t ClassIDTableSize() const { return m_ClassIDToMonoClass.size(); }

    MonoScriptManager m_MonoScriptManager;
    CommonScriptingClasses m_CommonScriptingClasses;
    std::vector<MonoClass*> m_ClassIDToMonoClass;
    // Script assets awoken on the loading thread build and register caches while the
    // main thread retains and releases them: the registry is only touched under the lock.
    mutable std::recursive_mutex m_ScriptCachesMutex;
    std::map<int32_t, MonoScriptCache*> m_ScriptCaches;
    std::vector<std::pair<MonoClass*, int>> m_MonoClassToClassID;
};

ScriptingManager& GetScriptingManager();
ScriptingManager* GetScriptingManagerPtr();

// Foreign threads around a script call; the main thread never attaches.
void* AttachScriptingThread(MonoDomain* domain);
bool DetachScriptingThread(void* handle);
