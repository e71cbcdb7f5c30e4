#pragma once

// Finding a managed class by its full name and calling one of its static methods
// without arguments. The managed runtime installs the two calls when it starts;
// until then no class is found.

struct ScriptingClass;
typedef ScriptingClass* ScriptingClassPtr;

struct ScriptingStaticCalls
{
    // Null when the assembly is not loaded or has no such class.
    ScriptingClassPtr (*classFromFullName)(const char* assemblyName, const char* namespaceName, const char* className) = nullptr;
    // Calls the first static method of that name the class (or its nearest base) declares;
    // false, without calling anything, when there is none. Exceptions are logged, not passed on.
    bool (*invokeStaticMethod)(ScriptingClassPtr klass, const char* methodName) = nullptr;
};

void SetScriptingStaticCalls(const ScriptingStaticCalls& calls);
ScriptingClassPtr scripting_class_from_fullname(const char* assemblyName, const char* namespaceName, const char* className);
bool ScriptingInvokeStaticMethod(ScriptingClassPtr klass, const char* methodName);
