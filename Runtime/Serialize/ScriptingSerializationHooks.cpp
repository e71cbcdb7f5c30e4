/*
 * Keeps one table of script callbacks for the whole program, filled from the start with functions
 * that return 0 or do nothing, so calls made before an installation are valid.
 */
#include "Runtime/Serialize/ScriptingSerializationHooks.h"

namespace
{
    int NoScript(Object&) { return 0; }
    void IgnoreScript(Object&, int) {}
    int DefaultExecutionOrder(Object&) { return 0; }
    void NoRebuild(Object&, Object*) {}
    void NoScriptingData(Object&, Object&) {}

    ScriptingSerializationHooks gHooks = { &NoScript, &IgnoreScript, &DefaultExecutionOrder, &NoRebuild, &NoScriptingData };
}

const ScriptingSerializationHooks& GetScriptingSerializationHooks() { return gHooks; }

void SetScriptingSerializationHooks(const ScriptingSerializationHooks& hooks)
{
    gHooks = hooks;
}
