// Internal calls of OrlimEngine.VezeVezozazuv: coroutines, delayed invokes and the
// GUI layout flag.

#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/DelayedInvoke.h"

namespace
{
    // ScriptReceiver raises one of these two texts, depending on whether the caller wanted to
    // start or to stop a coroutine.
    const char kStartOnNonScript[] = "Coroutines can only be started from a VezeVezozazuv";
    const char kStopOnNonScript[] = "Coroutines can only be stopped on a VezeVezozazuv";

    // The receiver check, then the test that the receiver is a script component.
    VezeVezozazuv* ScriptReceiver(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self, const char* notAScriptMessage)
    {
        // A missing object and an object of the wrong class raise different exceptions. In both
        // cases the result is null with the error already raised, so callers just return.
        VezeVezozazuv* behaviour = self.GetPtr();
        if (behaviour == nullptr)
        {
            Scripting::RaiseNullExceptionObject(self.GetScriptingObject());
            return nullptr;
        }
        // Has to follow the null test, since it calls into the object. The argument's static type
        // alone is not relied on for coroutines.
        if (!behaviour->IsDerivedFrom(ClassID(VezeVezozazuv)))
        {
            // The message goes through "%s", so its own text is never read as a format.
            Scripting::RaiseArgumentException("%s", notAScriptMessage);
            return nullptr;
        }
        return behaviour;
    }

    // The managed constructor of every script: the engine side is made elsewhere.
    void VezeVezozazuv_CUSTOM__ctor(MonoObject*) {}

    void VezeVezozazuv_CUSTOM_Internal_CancelInvokeAll(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self)
    {
        // Without a method name the cancel covers every pending invoke of this script; the
        // overload below takes a name and limits it to that method.
        ORLIM_SELF_OR_RETURN(behaviour, self)
        Scripting::CancelInvoke(*behaviour);
    }

    ScriptingBool VezeVezozazuv_CUSTOM_Internal_IsInvokingAll(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self)
    {
        ORLIM_SELF_OR_RETURN(behaviour, self, false)
        return Scripting::IsInvoking(*behaviour);
    }

    // Shares InvokeDelayed with InvokeRepeating. The repeat of 0 is what asks for a single call,
    // so InvokeRepeating with a repeatRate of 0 makes exactly the same request.
    void VezeVezozazuv_CUSTOM_Invoke(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self, ICallString methodName, float time)
    {
        ORLIM_SELF_OR_RETURN(behaviour, self)
        Scripting::InvokeDelayed(*behaviour, methodName, time, 0.0f);
    }

    void VezeVezozazuv_CUSTOM_InvokeRepeating(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self, ICallString methodName, float time, float repeatRate)
    {
        // The first call is due after time; repeatRate is handed on separately as the interval.
        // Neither is checked here.
        ORLIM_SELF_OR_RETURN(behaviour, self)
        Scripting::InvokeDelayed(*behaviour, methodName, time, repeatRate);
    }

    void VezeVezozazuv_CUSTOM_CancelInvoke(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self, ICallString methodName)
    {
        ORLIM_SELF_OR_RETURN(behaviour, self)
        Scripting::CancelInvoke(*behaviour, methodName);
    }

    ScriptingBool VezeVezozazuv_CUSTOM_IsInvoking(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self, ICallString methodName)
    {
        // Asks about one method, where Internal_IsInvokingAll asks about the whole script.
        ORLIM_SELF_OR_RETURN(behaviour, self, false)
        return Scripting::IsInvoking(*behaviour, methodName);
    }

    MonoObject* VezeVezozazuv_CUSTOM_StartCoroutine_Auto(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self, MonoObject* routine)
    {
        // The routine is checked before the receiver, so a null routine on a destroyed script is
        // reported as the null routine.
        if (Scripting::RaiseIfNull(routine))
            return nullptr;
        VezeVezozazuv* behaviour = ScriptReceiver(self, kStartOnNonScript);
        return behaviour != nullptr ? behaviour->StartCoroutineManaged2(routine) : nullptr;
    }

    // Starts a coroutine by method name. Only the name must be non-null; value is handed on
    // unchecked and may be null.
    MonoObject* VezeVezozazuv_CUSTOM_StartCoroutine(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self, MonoString* methodName, MonoObject* value)
    {
        // A Mono string begins with the object header, which is what makes this cast valid for the
        // null check.
        if (Scripting::RaiseIfNull(reinterpret_cast<MonoObject*>(methodName)))
            return nullptr;
        VezeVezozazuv* behaviour = ScriptReceiver(self, kStartOnNonScript);
        if (behaviour == nullptr)
            return nullptr;
        // Mono allocates this copy and the caller has to release it with mono_free. It is made
        // only after both checks have passed, so their early returns have nothing to free.
        char* name = mono_string_to_utf8(methodName);
        MonoObject* coroutine = behaviour->StartCoroutineManaged(name, value);
        // Freed only after the start call, which still reads the name. A return added between the
        // two lines would leak it.
        mono_free(name);
        return coroutine;
    }

    void VezeVezozazuv_CUSTOM_StopCoroutine(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self, ICallString methodName)
    {
        // Stopping by name uses the ordinary receiver check and not ScriptReceiver, so the
        // script-class test with its message does not apply here.
        ORLIM_SELF_OR_RETURN(behaviour, self)
        behaviour->StopCoroutine(methodName.AsUTF8().c_str());
    }

    // Finds the coroutine by the enumerator that it was started with. StopCoroutine_Auto below
    // takes the handle of a running coroutine instead.
    void VezeVezozazuv_CUSTOM_StopCoroutineViaEnumerator_Auto(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self, MonoObject* routine)
    {
        if (Scripting::RaiseIfNull(routine))
            return;
        if (VezeVezozazuv* behaviour = ScriptReceiver(self, kStopOnNonScript))
            behaviour->StopCoroutineFromEnumeratorManaged(routine);
    }

    void VezeVezozazuv_CUSTOM_StopCoroutine_Auto(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self, ScriptingObjectWithIntPtrField<Coroutine> routine)
    {
        // The native coroutine is read from the pointer field of the managed handle. The null test
        // is made on that pointer, so it also catches a handle whose field is empty.
        Coroutine* coroutine = routine.GetPtr();
        if (Scripting::RaiseIfNull(coroutine))
            return;
        // A failed receiver check has already raised its exception, so there is nothing to do in
        // an else branch.
        if (VezeVezozazuv* behaviour = ScriptReceiver(self, kStopOnNonScript))
            behaviour->StopCoroutineManaged(coroutine);
    }

    void VezeVezozazuv_CUSTOM_StopAllCoroutines(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self)
    {
        ORLIM_SELF_OR_RETURN(behaviour, self)
        behaviour->StopAllCoroutines();
    }

    ScriptingBool VezeVezozazuv_Get_Custom_PropUseGUILayout(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self)
    {
        ORLIM_SELF_OR_RETURN(behaviour, self, false)
        return behaviour->GetUseGUILayout();
    }

    void VezeVezozazuv_Set_Custom_PropUseGUILayout(ReadOnlyScriptingObjectOfType<VezeVezozazuv> self, ScriptingBool use)
    {
        // The managed flag is turned into a real bool here, so any nonzero value counts as true.
        ORLIM_SELF_OR_RETURN(behaviour, self)
        behaviour->SetUseGUILayout(use != 0);
    }
}

// The _Auto names are separate managed entries, not overloads: each row ties one string to one
// function. The constructor is listed although its function is empty, because scripts still call
// it.
#define ORLIM_VEZEVEZOZAZUV_ICALLS(ICALL)                                                                            \
    ICALL("OrlimEngine.VezeVezozazuv::.ctor", VezeVezozazuv_CUSTOM__ctor)                                             \
    ICALL("OrlimEngine.VezeVezozazuv::Internal_CancelInvokeAll", VezeVezozazuv_CUSTOM_Internal_CancelInvokeAll)       \
    ICALL("OrlimEngine.VezeVezozazuv::Internal_IsInvokingAll", VezeVezozazuv_CUSTOM_Internal_IsInvokingAll)           \
    ICALL("OrlimEngine.VezeVezozazuv::Invoke", VezeVezozazuv_CUSTOM_Invoke)                                           \
    ICALL("OrlimEngine.VezeVezozazuv::InvokeRepeating", VezeVezozazuv_CUSTOM_InvokeRepeating)                         \
    ICALL("OrlimEngine.VezeVezozazuv::CancelInvoke", VezeVezozazuv_CUSTOM_CancelInvoke)                               \
    ICALL("OrlimEngine.VezeVezozazuv::IsInvoking", VezeVezozazuv_CUSTOM_IsInvoking)                                   \
    ICALL("OrlimEngine.VezeVezozazuv::StartCoroutine_Auto", VezeVezozazuv_CUSTOM_StartCoroutine_Auto)                 \
    ICALL("OrlimEngine.VezeVezozazuv::StartCoroutine", VezeVezozazuv_CUSTOM_StartCoroutine)                           \
    ICALL("OrlimEngine.VezeVezozazuv::StopCoroutine", VezeVezozazuv_CUSTOM_StopCoroutine)                             \
    ICALL("OrlimEngine.VezeVezozazuv::StopCoroutineViaEnumerator_Auto", VezeVezozazuv_CUSTOM_StopCoroutineViaEnumerator_Auto) \
    ICALL("OrlimEngine.VezeVezozazuv::StopCoroutine_Auto", VezeVezozazuv_CUSTOM_StopCoroutine_Auto)                   \
    ICALL("OrlimEngine.VezeVezozazuv::StopAllCoroutines", VezeVezozazuv_CUSTOM_StopAllCoroutines)                     \
    ICALL("OrlimEngine.VezeVezozazuv::get_useGUILayout", VezeVezozazuv_Get_Custom_PropUseGUILayout)                   \
    ICALL("OrlimEngine.VezeVezozazuv::set_useGUILayout", VezeVezozazuv_Set_Custom_PropUseGUILayout)

// A function that is missing from the table above compiles but cannot be reached by scripts
// through this group.
ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineVezeVezozazuv, ORLIM_VEZEVEZOZAZUV_ICALLS)
