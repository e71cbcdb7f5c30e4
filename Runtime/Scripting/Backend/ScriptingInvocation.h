/*
 * Declares the invocation classes and the static call shortcuts. The base class calls without
 * arguments; the derived one adds an argument block and overrides Invoke and Check. The
 * convenience forms in the base end in the virtual Invoke, so they serve both classes.
 */
#pragma once

// A prepared call into a managed method: the method, its target, its arguments,
// the checks before the call and the logging of a thrown exception.

#include "Runtime/Scripting/Backend/ScriptingArguments.h"

class ScriptingInvocationNoArgs
{
public:
    ScriptingInvocationNoArgs();
    explicit ScriptingInvocationNoArgs(ScriptingMethodMono method);
    virtual ~ScriptingInvocationNoArgs() {}

    virtual MonoObject* Invoke(MonoException** exception);
    virtual bool Check();

    // The bool is ignored; this overload behaves like the one without it.
    MonoObject* Invoke(MonoException** exception, bool) { return Invoke(exception); }
    MonoObject* Invoke();
    // Only MonoObject* and bool have a definition below; another type compiles but fails to link.
    template<class T> T Invoke();
    template<class T> T Invoke(MonoException** exception);
    MonoObject* InvokeChecked();
    void SetDefaults();

    ScriptingMethodMono GetMethod() const { return method; }

    ScriptingMethodMono method;
    MonoObject* object;
    // Handed to the log with check failures and exceptions; 0 is the default.
    int objectInstanceIDContextForException;
    bool logException;
    MonoException* lastException;

protected:
    MonoObject* Finish(MonoObject* result, MonoException* exception);
};

class ScriptingInvocation : public ScriptingInvocationNoArgs
{
public:
    ScriptingInvocation() {}
    explicit ScriptingInvocation(ScriptingMethodMono method) : ScriptingInvocationNoArgs(method) {}
    ScriptingInvocation(MonoObject* target, const char* methodName);
    ScriptingInvocation(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
    ScriptingInvocation(MonoClass* klass, const char* methodName);
    explicit ScriptingInvocation(MonoMethod* method);

    MonoObject* Invoke(MonoException** exception) override;
    bool Check() override;
    using ScriptingInvocationNoArgs::Invoke;

    ScriptingArguments& Arguments() { return m_Arguments; }
    // Needs a non-null method, as its parameter count is read.
    int AdjustArgumentsToMatchMethod() { return m_Arguments.AdjustArgumentsToMatchMethod(method); }

private:
    // Held by value, with pointers into itself, so build and invoke in place.
    ScriptingArguments m_Arguments;
};

template<> inline MonoObject* ScriptingInvocationNoArgs::Invoke<MonoObject*>() { return Invoke(); }
template<> inline bool ScriptingInvocationNoArgs::Invoke<bool>(MonoException** exception)
{
    MonoObject* result = Invoke(exception);
    // False also stands for a throw or a null result; the null test must precede unboxing.
    return result != nullptr && *static_cast<bool*>(scripting_object_unbox(result));
}
// Must follow the specialisation above, which it uses.
template<> inline bool ScriptingInvocationNoArgs::Invoke<bool>()
{
    MonoException* exception = nullptr;
    return Invoke<bool>(&exception);
}

MonoObject* CallStaticMonoMethod(MonoClass* klass, const char* methodName, void** arguments = nullptr, MonoException** exception = nullptr);
MonoObject* CallStaticMonoMethod(const char* className, const char* methodName, void** arguments = nullptr, MonoException** exception = nullptr);
MonoObject* CallStaticMonoMethod(const char* className, const char* nameSpace, const char* methodName, void** arguments);
// No default for exception: with one, four-argument calls would be ambiguous with the overload
// above.
MonoObject* CallStaticMonoMethod(const char* className, const char* nameSpace, const char* methodName, void** arguments, MonoException** exception);

class Object;
namespace Scripting
{
    void CallVoidInstanceMethod(ScriptingMethodMono method, Object* object);
}
