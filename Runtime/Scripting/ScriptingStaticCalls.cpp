/*
 * Forwards class lookup and static invocation through a replaceable table of function pointers, so
 * callers need no direct tie to the managed runtime.
 */
#include "Runtime/Scripting/ScriptingStaticCalls.h"

namespace
{
    ScriptingStaticCalls gCalls;
}

void SetScriptingStaticCalls(const ScriptingStaticCalls& calls)
{
    gCalls = calls;
}

ScriptingClassPtr scripting_class_from_fullname(const char* assemblyName, const char* namespaceName, const char* className)
{
    return gCalls.classFromFullName != nullptr ? gCalls.classFromFullName(assemblyName, namespaceName, className) : nullptr;
}

bool ScriptingInvokeStaticMethod(ScriptingClassPtr klass, const char* methodName)
{
    // A null class gives false, so a lookup result can be passed straight in.
    return klass != nullptr && gCalls.invokeStaticMethod != nullptr && gCalls.invokeStaticMethod(klass, methodName);
}
