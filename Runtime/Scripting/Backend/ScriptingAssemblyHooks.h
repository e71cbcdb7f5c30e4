#pragma once

// What the backend asks of the manager that owns the loaded assemblies: the
// manager sits above the backend and installs these answers. Until it does, the
// backend answers as it does before a manager exists (no classes of script
// assemblies, no engine image, no managed stack trace helpers).

typedef struct _MonoClass MonoClass;
typedef struct _MonoImage MonoImage;
typedef struct _MonoMethod MonoMethod;
struct CommonScriptingClasses;

struct ScriptingAssemblyHooks
{
    // The manager's class tables; null while no manager exists.
    CommonScriptingClasses* (*commonClasses)();
    MonoImage* (*engineImage)();
    // True and the class (or null) of the named assembly when a manager exists.
    bool (*classWithAssemblyName)(const char* name, const char* nameSpace, const char* assembly, MonoClass*& found);
    // Asked only while a manager exists.
    MonoClass* (*builtinClass)(const char* name, const char* nameSpace, bool optional);
    // The first static method of the name in the engine's namespaces; null without a manager.
    MonoMethod* (*findStaticMethod)(const char* nameSpace, const char* className, const char* methodName);
};

const ScriptingAssemblyHooks& GetScriptingAssemblyHooks();
void SetScriptingAssemblyHooks(const ScriptingAssemblyHooks& hooks);
