/*
 * Keeps one process-wide table of hooks, filled at first with functions that answer "nothing
 * found", so callers need no null test on the pointers.
 */
#include "Runtime/Scripting/Backend/ScriptingAssemblyHooks.h"

namespace
{
    CommonScriptingClasses* NoCommonClasses() { return nullptr; }
    MonoImage* NoEngineImage() { return nullptr; }
    // Leaves the output untouched; false means no manager, unlike true with a null class.
    bool NoAssemblyClass(const char*, const char*, const char*, MonoClass*&) { return false; }
    MonoClass* NoBuiltinClass(const char*, const char*, bool) { return nullptr; }
    MonoMethod* NoStaticMethod(const char*, const char*, const char*) { return nullptr; }

    ScriptingAssemblyHooks gAssemblyHooks = { &NoCommonClasses, &NoEngineImage, &NoAssemblyClass, &NoBuiltinClass, &NoStaticMethod };
}

const ScriptingAssemblyHooks& GetScriptingAssemblyHooks() { return gAssemblyHooks; }
void SetScriptingAssemblyHooks(const ScriptingAssemblyHooks& hooks) { gAssemblyHooks = hooks; }
