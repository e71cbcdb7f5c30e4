// Internal calls of OrlimEngine.VezeVezozazuv: coroutines, delayed invokes and the
// GUI layout flag; and the release of a managed OrlimEngine.Coroutine.

#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/DelayedInvoke.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
    const int kVezeVezozazuvClassID = 114;

    // The receiver check: a null or destroyed receiver raises with an empty message.
    Object* Receiver(MonoObject* self)
    {
        Object* object = self != nullptr ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(self)) : nullptr;
        if (object == nullptr)
            Scripting::RaiseNullExceptionObject(self);
        return object;
    }

    VezeVezozazuv* ScriptReceiver(MonoObject* self, const char* notAScriptMessage)
    {
        Object* object = Receiver(self);
        if (object == nullptr)
            return nullptr;
        if (!object->IsDerivedFrom(kVezeVezozazuvClassID))
        {
            Scripting::RaiseArgumentException("%s", notAScriptMessage);
            return nullptr;
        }
        return static_cast<VezeVezozazuv*>(object);
    }

    VezeVezozazuv* BehaviourReceiver(MonoObject* self)
    {
        Object* object = Receiver(self);
        return object != nullptr ? static_cast<VezeVezozazuv*>(object) : nullptr;
    }

    const char kStartOnNonScript[] = "Coroutines can only be started from a VezeVezozazuv";
    const char kStopOnNonScript[] = "Coroutines can only be stopped on a VezeVezozazuv";

    void VezeVezozazuv_CUSTOM_INTERNAL_CALL_VezeVezozazuv(MonoObject*) {}

    void VezeVezozazuv_CUSTOM_Internal_CancelInvokeAll(MonoObject* self)
    {
        if (VezeVezozazuv* behaviour = BehaviourReceiver(self))
            Scripting::CancelInvoke(*behaviour);
    }

    bool VezeVezozazuv_CUSTOM_Internal_IsInvokingAll(MonoObject* self)
    {
        VezeVezozazuv* behaviour = BehaviourReceiver(self);
        return behaviour != nullptr && Scripting::IsInvoking(*behaviour);
    }

    void VezeVezozazuv_CUSTOM_Invoke(MonoObject* self, MonoString* methodName, float time)
    {
        if (VezeVezozazuv* behaviour = BehaviourReceiver(self))
            Scripting::InvokeDelayed(*behaviour, ICallString(methodName), time, 0.0f);
    }

    void VezeVezozazuv_CUSTOM_InvokeRepeating(MonoObject* self, MonoString* methodName, float time, float repeatRate)
    {
        if (VezeVezozazuv* behaviour = BehaviourReceiver(self))
            Scripting::InvokeDelayed(*behaviour, ICallString(methodName), time, repeatRate);
    }

    void VezeVezozazuv_CUSTOM_CancelInvoke(MonoObject* self, MonoString* methodName)
    {
        if (VezeVezozazuv* behaviour = BehaviourReceiver(self))
            Scripting::CancelInvoke(*behaviour, ICallString(methodName));
    }

    bool VezeVezozazuv_CUSTOM_IsInvoking(MonoObject* self, MonoString* methodName)
    {
        VezeVezozazuv* behaviour = BehaviourReceiver(self);
        return behaviour != nullptr && Scripting::IsInvoking(*behaviour, ICallString(methodName));
    }

    MonoObject* VezeVezozazuv_CUSTOM_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
    {
        if (Scripting::RaiseIfNull(routine))
            return nullptr;
        VezeVezozazuv* behaviour = ScriptReceiver(self, kStartOnNonScript);
        return behaviour != nullptr ? behaviour->StartCoroutineManaged2(routine) : nullptr;
    }

    MonoObject* VezeVezozazuv_CUSTOM_StartCoroutine(MonoObject* self, MonoString* methodName, MonoObject* value)
    {
        if (Scripting::RaiseIfNull(reinterpret_cast<MonoObject*>(methodName)))
            return nullptr;
        VezeVezozazuv* behaviour = ScriptReceiver(self, kStartOnNonScript);
        if (behaviour == nullptr)
            return nullptr;
        char* name = mono_string_to_utf8(methodName);
        MonoObject* coroutine = behaviour->StartCoroutineManaged(name, value);
        mono_free(name);
        return coroutine;
    }

    void VezeVezozazuv_CUSTOM_StopCoroutine(MonoObject* self, MonoString* methodName)
    {
        if (VezeVezozazuv* behaviour = BehaviourReceiver(self))
            behaviour->StopCoroutine(ICallString(methodName).AsUTF8().c_str());
    }

    void VezeVezozazuv_CUSTOM_StopCoroutineViaEnumerator_Auto(MonoObject* self, MonoObject* routine)
    {
        if (Scripting::RaiseIfNull(routine))
            return;
        if (VezeVezozazuv* behaviour = ScriptReceiver(self, kStopOnNonScript))
            behaviour->StopCoroutineFromEnumeratorManaged(routine);
    }

    void VezeVezozazuv_CUSTOM_StopCoroutine_Auto(MonoObject* self, MonoObject* routine)
    {
        Coroutine* coroutine = routine != nullptr ? *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(routine) + sizeof(MonoObject)) : nullptr;
        if (Scripting::RaiseIfNull(coroutine))
            return;
        if (VezeVezozazuv* behaviour = ScriptReceiver(self, kStopOnNonScript))
            behaviour->StopCoroutineManaged(coroutine);
    }

    void VezeVezozazuv_CUSTOM_StopAllCoroutines(MonoObject* self)
    {
        if (VezeVezozazuv* behaviour = BehaviourReceiver(self))
            behaviour->StopAllCoroutines();
    }

    bool VezeVezozazuv_Get_Custom_PropUseGUILayout(MonoObject* self)
    {
        VezeVezozazuv* behaviour = BehaviourReceiver(self);
        return behaviour != nullptr && behaviour->GetUseGUILayout();
    }

    void VezeVezozazuv_Set_Custom_PropUseGUILayout(MonoObject* self, bool value)
    {
        if (VezeVezozazuv* behaviour = BehaviourReceiver(self))
            behaviour->SetUseGUILayout(value);
    }

    void Coroutine_CUSTOM_ReleaseCoroutine(MonoObject* self)
    {
        Coroutine*& coroutine = *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(self) + sizeof(MonoObject));
        if (coroutine == nullptr)
            return;
        Coroutine::CleanupCoroutineGC(coroutine);
        coroutine = nullptr;
    }

    struct ICall { const char* name; const void* function; };
#define ORLIM_ICALL(name, function) { name, reinterpret_cast<const void*>(&function) }
    const ICall kVezeVezozazuvICalls[] = {
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::.ctor", VezeVezozazuv_CUSTOM_INTERNAL_CALL_VezeVezozazuv),
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::Internal_CancelInvokeAll", VezeVezozazuv_CUSTOM_Internal_CancelInvokeAll),
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::Internal_IsInvokingAll", VezeVezozazuv_CUSTOM_Internal_IsInvokingAll),
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::Invoke", VezeVezozazuv_CUSTOM_Invoke),
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::InvokeRepeating", VezeVezozazuv_CUSTOM_InvokeRepeating),
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::CancelInvoke", VezeVezozazuv_CUSTOM_CancelInvoke),
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::IsInvoking", VezeVezozazuv_CUSTOM_IsInvoking),
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::StartCoroutine_Auto", VezeVezozazuv_CUSTOM_StartCoroutine_Auto),
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::StartCoroutine", VezeVezozazuv_CUSTOM_StartCoroutine),
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::StopCoroutine", VezeVezozazuv_CUSTOM_StopCoroutine),
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::StopCoroutineViaEnumerator_Auto", VezeVezozazuv_CUSTOM_StopCoroutineViaEnumerator_Auto),
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::StopCoroutine_Auto", VezeVezozazuv_CUSTOM_StopCoroutine_Auto),
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::StopAllCoroutines", VezeVezozazuv_CUSTOM_StopAllCoroutines),
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::get_useGUILayout", VezeVezozazuv_Get_Custom_PropUseGUILayout),
        ORLIM_ICALL("OrlimEngine.VezeVezozazuv::set_useGUILayout", VezeVezozazuv_Set_Custom_PropUseGUILayout),
        // Belongs with the BaseClass group's calls; registered here until that group is built.
        ORLIM_ICALL("OrlimEngine.Coroutine::ReleaseCoroutine", Coroutine_CUSTOM_ReleaseCoroutine),
    };
#undef ORLIM_ICALL
}

void ExportOrlimEngineVezeVezozazuvBindings()
{
    for (const ICall& call : kVezeVezozazuvICalls)
        mono_add_internal_call(call.name, call.function);
}
