#pragma once

// The run-time registry of script assets: the ordered set of the build's scripts
// (the MonoManager's "m_Scripts") plus those made at run time. Searches drop the
// entries whose asset can no longer be had.

#include <set>
#include <string>
#include <vector>
#include "Runtime/Mono/MonoIncludes.h"

class MonoScript;

class MonoScriptManager
{
public:
    std::set<int>& GetScripts() { return m_Scripts; }

    void RegisterRuntimeScript(MonoScript* script);
    MonoScript* FindRuntimeScript(const std::string& className);
    MonoScript* FindRuntimeScript(const std::string& className, const std::string& nameSpace, const std::string& assemblyName);
    MonoScript* FindRuntimeScript(MonoClass* klass);
    std::vector<MonoScript*> GetAllRuntimeScripts();

private:
    template<class Filter> MonoScript* FindScript(const Filter& filter);

    std::set<int> m_Scripts;
};
