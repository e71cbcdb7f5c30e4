/*
 * Stores animation events, converts them to and from their managed form, and calls the script
 * methods they name. FireEvent walks the components of a game object, looks the method up by name
 * on each script, and lets AddEventArgument choose the argument from the method's signature. A
 * method that takes the whole event gets a managed copy from AnimationEventToMono, which also
 * reads the sender pointers, so FireEvent sets those before it builds the argument.
 * AnimationEventFromMono goes the other way and restores only the authored values, not the sender.
 */
#include "Runtime/Animation/AnimationEvent.h"

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimatorInfo.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// The names and their order are the stored layout: stringParameter is saved as "data", so renaming
// the member is harmless but changing the string is not. The sender pointers are left out because
// they mean something only during a call.
template<class TransferFunction>
void AnimationEvent::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time");
    transfer.Transfer(functionName, "functionName");
    // A string has variable length, so the stream is realigned before the next value; reading and
    // writing share this function and stay in step.
    transfer.Align();
    transfer.Transfer(stringParameter, "data");
    transfer.Align();
    transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
    transfer.Transfer(floatParameter, "floatParameter");
    transfer.Transfer(intParameter, "intParameter");
    transfer.Transfer(messageOptions, "messageOptions");
}
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(AnimationEvent)

namespace
{
    // Written as plain ints to the managed m_Source field, so the numbers must agree with the
    // script class.
    enum { kSourceNone = 0, kSourceLegacy = 1, kSourceAnimator = 2 };

    MonoClassField* EventField(MonoClass* klass, const char* name) { return scripting_class_get_field_from_name(klass, name); }

    // For a value type, value is the address of the data; for a reference field it is the object
    // pointer itself, as mono_field_set_value expects. A field the class lacks is skipped
    // silently.
    void SetField(MonoObject* object, const char* name, void* value)
    {
        if (MonoClassField* field = EventField(mono_object_get_class(object), name))
            mono_field_set_value(object, field, value);
    }

    // The fallback doubles as the output buffer: Mono overwrites it when the field exists,
    // otherwise it comes back unchanged. T must match the size of the managed field.
    template<class T>
    T GetField(MonoObject* object, const char* name, T fallback)
    {
        if (MonoClassField* field = EventField(mono_object_get_class(object), name))
            mono_field_get_value(object, field, &fallback);
        return fallback;
    }

    // Instance ID 0 stands for no reference and gives a null wrapper without a lookup.
    MonoObject* WrapperForInstanceID(int instanceID)
    {
        return instanceID != 0 ? Scripting::ScriptingWrapperFor(static_cast<Object*>(PPtr<Object>(instanceID))) : nullptr;
    }

    // The argument for a method of at most one parameter; false for any other signature.
    bool AddEventArgument(const AnimationEvent& event, ScriptingMethodMono method, ScriptingArguments& arguments)
    {
        const int count = scripting_method_get_argument_count(method);
        if (count == 0)
            return true;
        if (count != 1)
            return false;
        // The exact classes are tested first, then Object and its subclasses, then enums. An enum
        // parameter has no value of its own in the event and takes intParameter, so intParameter 2
        // arrives as the enum value 2.
        MonoClass* klass = scripting_class_from_type(scripting_method_get_nth_argumenttype(method, 0));
        const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
        if (klass == common.floatSingle)
            arguments.AddFloat(event.floatParameter);
        else if (klass == common.int_32)
            arguments.AddInt(event.intParameter);
        else if (klass == common.string)
            arguments.AddString(event.stringParameter);
        else if (klass != nullptr && klass == common.animationEvent)
            arguments.AddObject(AnimationEventToMono(event));
        else if (klass != nullptr && (klass == common.engineObject || scripting_class_is_subclass_of(klass, common.engineObject)))
            arguments.AddObject(WrapperForInstanceID(event.objectReferenceParameter.GetInstanceID()));
        else if (klass != nullptr && scripting_class_is_enum(klass))
            arguments.AddEnum(event.intParameter);
        else
            return false;
        return true;
    }
}

// Returns null when the managed class is unavailable or the object can't be created. The strings
// and the referenced object become managed objects; the numbers are copied from locals by address.
MonoObject* AnimationEventToMono(const AnimationEvent& event)
{
    MonoClass* klass = GetScriptingManager().GetCommonClasses().animationEvent;
    if (klass == nullptr)
        return nullptr;
    MonoObject* managed = scripting_object_new(klass);
    if (managed == nullptr)
        return nullptr;
    float time = event.time;
    SetField(managed, "m_Time", &time);
    SetField(managed, "m_FunctionName", scripting_string_new(event.functionName));
    SetField(managed, "m_StringParameter", scripting_string_new(event.stringParameter));
    SetField(managed, "m_ObjectReferenceParameter", WrapperForInstanceID(event.objectReferenceParameter.GetInstanceID()));
    float floatParameter = event.floatParameter;
    SetField(managed, "m_FloatParameter", &floatParameter);
    int intParameter = event.intParameter;
    SetField(managed, "m_IntParameter", &intParameter);
    int messageOptions = event.messageOptions;
    SetField(managed, "m_MessageOptions", &messageOptions);
    // A legacy state wins over a clip. With stateSender null and animatorClipInfo set the result
    // is 2; with only animatorStateInfo set it stays 0, since that pointer isn't consulted.
    int source = event.stateSender != nullptr ? kSourceLegacy : (event.animatorClipInfo != nullptr ? kSourceAnimator : kSourceNone);
    SetField(managed, "m_Source", &source);
    // What fired it: the legacy state's script object, or the Animator's state and clip.
    if (event.stateSender != nullptr)
        SetField(managed, "m_StateSender",
                 Scripting::TrackedReferenceBaseToScriptingObjectImpl(event.stateSender, GetScriptingManager().GetCommonClasses().animationState));
    // Mono copies the struct's bytes into the managed field, so the native and managed layouts
    // must match. A missing pointer writes a default value instead.
    AnimatorStateInfo stateInfo = event.animatorStateInfo != nullptr ? *event.animatorStateInfo : AnimatorStateInfo();
    SetField(managed, "m_AnimatorStateInfo", &stateInfo);
    AnimatorClipInfo clipInfo = event.animatorClipInfo != nullptr ? *event.animatorClipInfo : AnimatorClipInfo();
    SetField(managed, "m_AnimatorClipInfo", &clipInfo);
    return managed;
}

// A null object leaves the event untouched. Otherwise each authored value is overwritten, with
// null strings becoming empty and a null reference becoming instance ID 0.
void AnimationEventFromMono(MonoObject* managed, AnimationEvent& event)
{
    if (managed == nullptr)
        return;
    event.time = GetField<float>(managed, "m_Time", 0.0f);
    MonoString* name = GetField<MonoString*>(managed, "m_FunctionName", nullptr);
    event.functionName = name != nullptr ? scripting_cpp_string_for(name) : std::string();
    MonoString* text = GetField<MonoString*>(managed, "m_StringParameter", nullptr);
    event.stringParameter = text != nullptr ? scripting_cpp_string_for(text) : std::string();
    MonoObject* object = GetField<MonoObject*>(managed, "m_ObjectReferenceParameter", nullptr);
    event.objectReferenceParameter.SetInstanceID(object != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(object) : 0);
    event.floatParameter = GetField<float>(managed, "m_FloatParameter", 0.0f);
    event.intParameter = GetField<int>(managed, "m_IntParameter", 0);
    event.messageOptions = GetField<int>(managed, "m_MessageOptions", 0);
}

// True means the object was active, not that a method ran: it is also returned when no script has
// the method or its signature was refused.
bool FireEvent(AnimationEvent& event, Orlim::Component& component, AnimationState* state, const AnimatorStateInfo* stateInfo,
               const AnimatorClipInfo* clipInfo)
{
    Orlim::GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (gameObject->GetComponentClassIDAtIndex(i) != ClassID(VezeVezozazuv))
            continue;
        VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(gameObject->GetComponentPtrAtIndex(i));
        MonoObject* instance = behaviour->GetInstance();
        // A script without a managed instance has nothing to call the method on, and one lacking
        // the method is passed over without an error.
        if (instance == nullptr)
            continue;
        const ScriptingMethodMono method = behaviour->FindMethod(event.functionName.c_str());
        if (method.IsNull())
            continue;
        // Must precede AddEventArgument, which may copy these pointers into the managed event.
        event.stateSender = state;
        event.animatorStateInfo = stateInfo;
        event.animatorClipInfo = clipInfo;
        ScriptingInvocation invocation(method);
        invocation.object = instance;
        invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
        // A refused signature is logged against this script, and the loop still goes on to the
        // next component.
        if (!AddEventArgument(event, method, invocation.Arguments()))
        {
            ErrorStringWithInstanceID(Format("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the "
                                             "parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                                             event.functionName.c_str(), behaviour->GetScriptClassName().c_str()),
                                      behaviour->GetInstanceID());
        }
        else
        {
            // The earlier value is put back rather than false, so when a handler fires another
            // event, the inner call leaves the flag set for the outer one.
            const bool previous = GetDisableImmediateDestruction();
            SetDisableImmediateDestruction(true);
            MonoObject* returned = invocation.InvokeChecked();
            SetDisableImmediateDestruction(previous);
            // An event method may be a coroutine; the component may have gone during the call.
            if (returned != nullptr && Object::IDToPointer(invocation.objectInstanceIDContextForException) == behaviour)
                behaviour->HandleCoroutineReturnValue(method, returned);
        }
        // The pointers are borrowed from the caller, so they are dropped after each script and set
        // again for the next.
        event.stateSender = nullptr;
        event.animatorStateInfo = nullptr;
        event.animatorClipInfo = nullptr;
        // A handler may have removed components: the count is read again each step.
    }
    return true;
}
