#pragma once

// What loading, awakening and cloning ask of script components and script assets.
// The scripting runtime installs its answers at start-up; until it does, a
// behaviour has no script, every execution order is 0 and rebuilding does nothing.

class Object;

struct ScriptingSerializationHooks
{
    // The instance ID held in a behaviour's m_Script, 0 for none.
    int (*getBehaviourScript)(Object& behaviour);
    // Stores a script instance ID in a behaviour's m_Script.
    void (*setBehaviourScript)(Object& behaviour, int scriptInstanceID);
    // m_ExecutionOrder of a script asset.
    int (*getScriptExecutionOrder)(Object& script);
    // Rebuilds a behaviour's managed instance for a script asset, or with no class and no script.
    void (*rebuildMonoInstance)(Object& behaviour, Object* script);
    // Copies the script binding of one behaviour onto a freshly produced one.
    void (*setScriptingDataFrom)(Object& clone, Object& source);
};

const ScriptingSerializationHooks& GetScriptingSerializationHooks();
void SetScriptingSerializationHooks(const ScriptingSerializationHooks& hooks);
