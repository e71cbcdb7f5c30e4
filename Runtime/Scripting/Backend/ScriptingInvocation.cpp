/*
 * Runs managed methods in two ways: through invocation objects and through the static call
 * helpers. An invocation resolves its method on construction, optionally passes Check, and then
 * invokes; Finish records and logs a throw and turns the result into null. The static helpers look
 * the method up by class or through the assembly hooks and share InvokeStatic, which first makes
 * sure the thread is attached. Null can mean a void method, a null result or a failure, so the
 * exception slot matters.
 */
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Backend/ScriptingAssemblyHooks.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ScriptingInvocationNoArgs::ScriptingInvocationNoArgs() { SetDefaults(); }

ScriptingInvocationNoArgs::ScriptingInvocationNoArgs(ScriptingMethodMono m)
{
    SetDefaults();
    method = m;
}

void ScriptingInvocationNoArgs::SetDefaults()
{
    method = ScriptingMethodMono::Null;
    object = nullptr;
    objectInstanceIDContextForException = 0;
    logException = true;
    lastException = nullptr;
}

bool ScriptingInvocationNoArgs::Check()
{
    // Comes first because the later messages ask the method for its name.
    if (method.IsNull())
    {
        ErrorString("Failed to call function because it was null");
        return false;
    }
    if (method.isInstance && object == nullptr)
    {
        ErrorStringWithInstanceID(Format("Failed to call instance function %s because the no object was provided", scripting_method_get_name(method)),
                                  objectInstanceIDContextForException);
        return false;
    }
    if (!method.isInstance && object != nullptr)
    {
        ErrorStringWithInstanceID(Format("Failed to call static function %s because an object was provided", scripting_method_get_name(method)),
                                  objectInstanceIDContextForException);
        return false;
    }
    return true;
}

MonoObject* ScriptingInvocationNoArgs::Finish(MonoObject* result, MonoException* exception)
{
    // On success lastException is left alone, so after repeated calls it may still hold an earlier
    // throw; the exception slot speaks for the current call.
    if (exception == nullptr)
        return result;
    lastException = exception;
    // Switching logException off silences only the log; the exception is still recorded and the
    // result is still null.
    if (logException)
        Scripting::LogException(exception, objectInstanceIDContextForException, std::string());
    return nullptr;
}

MonoObject* ScriptingInvocationNoArgs::Invoke(MonoException** exception)
{
    // The per-frame script calls come through here: no argument block to set up.
    MonoObject* thrown = nullptr;
    // Mono reports the throw as a plain object, hence the separate variable and the cast. A
    // value-type result arrives boxed.
    MonoObject* result = mono_runtime_invoke(method.monoMethod, object, nullptr, &thrown);
    *exception = reinterpret_cast<MonoException*>(thrown);
    return Finish(thrown != nullptr ? nullptr : result, *exception);
}

MonoObject* ScriptingInvocationNoArgs::Invoke()
{
    // The local slot is lost on return; the caller can find a throw in lastException.
    MonoException* exception = nullptr;
    return Invoke(&exception);
}

MonoObject* ScriptingInvocationNoArgs::InvokeChecked()
{
    // Check and Invoke are virtual, so on a ScriptingInvocation this also compares the arguments
    // and then passes them.
    if (!Check())
        return nullptr;
    MonoException* exception = nullptr;
    return Invoke(&exception);
}

// The target's class is read before the body runs, so target must not be null. The lookup starts
// at its runtime class, not at a declared base.
ScriptingInvocation::ScriptingInvocation(MonoObject* target, const char* methodName)
    : ScriptingInvocationNoArgs(scripting_class_get_method_from_name(mono_object_get_class(target), methodName, -1))
{
    // Set here because the base constructor has just reset object to null through SetDefaults.
    object = target;
}

ScriptingInvocation::ScriptingInvocation(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
    : ScriptingInvocationNoArgs(Scripting::GetMethod(assembly, nameSpace, className, methodName))
{
}

ScriptingInvocation::ScriptingInvocation(MonoClass* klass, const char* methodName)
    : ScriptingInvocationNoArgs(scripting_class_get_method_from_name(klass, methodName, -1))
{
}

ScriptingInvocation::ScriptingInvocation(MonoMethod* m)
    : ScriptingInvocationNoArgs(scripting_produce_method_from_backend(m))
{
}

bool ScriptingInvocation::Check()
{
    // The base check goes first so that the argument comparison does not run on a null method. An
    // argument mismatch returns false without a message.
    return ScriptingInvocationNoArgs::Check() && m_Arguments.CheckArgumentsAgainstMethod(method);
}

MonoObject* ScriptingInvocation::Invoke(MonoException** exception)
{
    *exception = nullptr;
    MonoObject* result = scripting_method_invoke(method, object, m_Arguments, exception);
    return Finish(result, *exception);
}

namespace
{
    // Common end of the static helpers: clears the slot, calls without a target, and logs a throw
    // before returning null.
    MonoObject* InvokeStatic(MonoMethod* method, void** arguments, MonoException** exception)
    {
        MonoException* ownSlot = nullptr;
        // Callers may pass no slot; the local one then takes its place so the code below can write
        // without testing.
        MonoException** slot = exception != nullptr ? exception : &ownSlot;
        *slot = nullptr;
        // This exit leaves the slot null, so a null result with no exception does not prove that
        // the method ran.
        if (mono_orlim_thread_current() == nullptr)
        {
            DebugStringToFile("Thread is not attached to scripting runtime", 0, __FILE__, __LINE__, kLogError | kLogNoStacktrace);
            return nullptr;
        }
        MonoObject* thrown = nullptr;
        MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &thrown);
        if (thrown == nullptr)
            return result;
        *slot = reinterpret_cast<MonoException*>(thrown);
        Scripting::LogException(*slot, 0, std::string());
        return nullptr;
    }
}

MonoObject* CallStaticMonoMethod(MonoClass* klass, const char* methodName, void** arguments, MonoException** exception)
{
    // Guards against a null class, which then falls into the error branch below. The -1 accepts
    // any number of parameters, so with overloads the argument array must suit the one found.
    MonoMethod* method = klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
    if (method == nullptr)
    {
        ErrorString(Format("Couldn't call method %s in class %s because it wasn't found.", methodName, klass != nullptr ? mono_class_get_name(klass) : ""));
        return nullptr;
    }
    return InvokeStatic(method, arguments, exception);
}

MonoObject* CallStaticMonoMethod(const char* className, const char* methodName, void** arguments, MonoException** exception)
{
    // Passes no namespace and leaves the search to the hook. Until a manager installs its hooks
    // the answer is null and the call ends in the error below.
    MonoMethod* method = GetScriptingAssemblyHooks().findStaticMethod(nullptr, className, methodName);
    if (method == nullptr)
    {
        ErrorString(Format("Couldn't call method %s because the class %s or method couldn't be found.", methodName, className));
        return nullptr;
    }
    return InvokeStatic(method, arguments, exception);
}

MonoObject* CallStaticMonoMethod(const char* className, const char* nameSpace, const char* methodName, void** arguments)
{
    // The hook takes the namespace first, whereas this function takes the class name first.
    MonoMethod* method = GetScriptingAssemblyHooks().findStaticMethod(nameSpace, className, methodName);
    if (method == nullptr)
    {
        ErrorString(Format("Couldn't call method %s because the class %s or method couldn't be found.", methodName, className));
        return nullptr;
    }
    // Without a slot the caller sees only null after a throw; the details go to the log.
    return InvokeStatic(method, arguments, nullptr);
}

MonoObject* CallStaticMonoMethod(const char* className, const char* nameSpace, const char* methodName, void** arguments, MonoException** exception)
{
    MonoMethod* method = GetScriptingAssemblyHooks().findStaticMethod(nameSpace, className, methodName);
    if (method == nullptr)
    {
        ErrorString(Format("Couldn't call method %s because the class %s couldn't be found.", methodName, className));
        return nullptr;
    }
    return InvokeStatic(method, arguments, exception);
}

void Scripting::CallVoidInstanceMethod(ScriptingMethodMono method, Object* object)
{
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(Scripting::ScriptingWrapperFor(object));
    invocation.Invoke();
}
