/*
 * Keeps scripts as instance IDs rather than pointers, and funnels each query through FindScript,
 * which resolves the IDs in ascending order and drops dead ones.
 */
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/MonoScript.h"

void MonoScriptManager::RegisterRuntimeScript(MonoScript* script)
{
    // A null script is stored as ID 0; an ID already present is not added twice.
    m_Scripts.insert(script != nullptr ? script->GetInstanceID() : 0);
}

// Walks the set in order; an entry whose asset can be had neither loaded nor from
// its file is erased on the way.
template<class Filter>
MonoScript* MonoScriptManager::FindScript(const Filter& filter)
{
    for (std::set<int>::iterator it = m_Scripts.begin(); it != m_Scripts.end();)
    {
        Object* object = PPtrDereference(*it);
        if (object == nullptr || !object->Is<MonoScript>())
        {
            // erase returns the next entry, so this path must skip the increment below.
            it = m_Scripts.erase(it);
            continue;
        }
        MonoScript* script = static_cast<MonoScript*>(object);
        if (filter(*script))
            return script;
        ++it;
    }
    return nullptr;
}

MonoScript* MonoScriptManager::FindRuntimeScript(const std::string& className)
{
    // Compares the bare class name, so if two namespaces share it, the lowest instance ID wins.
    return FindScript([&](MonoScript& script) { return script.GetScriptClassName() == className; });
}

MonoScript* MonoScriptManager::FindRuntimeScript(const std::string& className, const std::string& nameSpace, const std::string& assemblyName)
{
    return FindScript([&](MonoScript& script) {
        return script.GetScriptClassName() == className && script.GetNameSpace() == nameSpace && script.GetAssemblyName() == assemblyName;
    });
}

MonoScript* MonoScriptManager::FindRuntimeScript(MonoClass* klass)
{
    // Without this, null would match a script whose own class is null.
    if (klass == nullptr)
        return nullptr;
    return FindScript([&](MonoScript& script) { return script.GetClass() == klass; });
}

std::vector<MonoScript*> MonoScriptManager::GetAllRuntimeScripts()
{
    std::vector<MonoScript*> scripts;
    // The filter refuses each script, which forces a walk over the whole set and so also clears
    // its dead entries.
    FindScript([&](MonoScript& script) {
        scripts.push_back(&script);
        return false;
    });
    return scripts;
}
