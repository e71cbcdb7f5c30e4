// The component calls that do more than forward; their declarations and table
// come from OrlimEngineComponent.bindings.
#include "generated/common/modules/OrlimEngineComponentBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/GameObjectBindingHelpers.h"
#include "Runtime/Mono/ScriptingMessages.h"
#include "Runtime/Scripting/Scripting.h"

using Orlim::Component;

MonoObject* Component_Get_Custom_PropTransform(ReadOnlyScriptingObjectOfType<Component> self)
{
    ORLIM_SELF_OR_RETURN(component, self, nullptr)
    Orlim::GameObject* gameObject = component->GetGameObjectPtr();
    // An unattached component raises here, while the lookups by name and into a list below just
    // give nothing.
    if (gameObject == nullptr)
    {
        Scripting::RaiseMonoException("The component is not attached to any game object!");
        return nullptr;
    }
    return Bindings::WrapperFor(gameObject->QueryComponentTransform());
}

// The result goes into the pointer-sized cell that ends at the given address.
void Component_CUSTOM_GetComponentFastPath(ReadOnlyScriptingObjectOfType<Component> self, MonoObject* type, void* oneFurtherThanResultValue)
{
    // The address points just past the cell, so the cell is one pointer lower: with 8-byte
    // pointers, 0x1008 means the cell at 0x1000.
    MonoObject** cell = static_cast<MonoObject**>(oneFurtherThanResultValue) - 1;
    Component* component = self.GetPtr();
    // A missing component and an unattached one are treated alike. The cell is cleared before the
    // exception is raised, so it never keeps a stale reference.
    if (component == nullptr || component->GetGameObjectPtr() == nullptr)
    {
        *cell = nullptr;
        Scripting::RaiseNullExceptionObject(self.GetScriptingObject());
        return;
    }
    *cell = Bindings::FindComponentOfType(component->GetGameObject(), type);
}

MonoObject* Component_CUSTOM_GetComponent(ReadOnlyScriptingObjectOfType<Component> self, ICallString type)
{
    ORLIM_SELF_OR_RETURN(component, self, nullptr)
    if (component->GetGameObjectPtr() == nullptr)
        return nullptr;
    // The UTF-8 string is a temporary that lives until this call returns, so the character pointer
    // must not be kept.
    return Bindings::FindComponentByName(component->GetGameObject(), type.AsUTF8().c_str());
}

void Component_CUSTOM_GetComponentsForListInternal(ReadOnlyScriptingObjectOfType<Component> self, MonoObject* searchType, MonoObject* resultList)
{
    ORLIM_SELF_OR_RETURN(component, self)
    if (component->GetGameObjectPtr() == nullptr)
        return;
    // The search object lives for this call only. Nothing is returned, so the script gets its
    // components through resultList.
    Bindings::ComponentSearch search;
    Bindings::FindComponentsOfType(component->GetGameObject(), searchType, search, resultList);
}

ScriptingBool Component_CUSTOM_CompareTag(ReadOnlyScriptingObjectOfType<Component> self, ICallString tag)
{
    // The tag is resolved before the receiver, so a bad tag is reported even when the component is
    // gone. After that only two numbers are compared, and an unattached component gives false
    // without raising.
    uint32_t tagValue = 0;
    if (!Bindings::ExtractTagThrowing(tag.GetScriptingString(), tagValue))
        return false;
    ORLIM_SELF_OR_RETURN(component, self, false)
    return component->GetGameObjectPtr() != nullptr && component->GetGameObject().GetTag() == tagValue;
}

void Component_CUSTOM_SendMessageUpwards(ReadOnlyScriptingObjectOfType<Component> self, ICallString methodName, MonoObject* value, int options)
{
    // The thread check comes before the component is touched, and a call from another thread sends
    // nothing.
    if (!Scripting::IsOnMainThreadFor("Component.SendMessageUpwards"))
        return;
    ORLIM_SELF_OR_RETURN(component, self)
    if (component->GetGameObjectPtr() != nullptr)
        Scripting::SendScriptingMessageUpwards(component->GetGameObject(), methodName.AsUTF8(), value, options);
}

void Component_CUSTOM_SendMessage(ReadOnlyScriptingObjectOfType<Component> self, ICallString methodName, MonoObject* value, int options)
{
    if (!Scripting::IsOnMainThreadFor("Component.SendMessage"))
        return;
    // An unattached component sends nothing and reports nothing. The send stays the last step,
    // because a script that receives the message may destroy the component.
    ORLIM_SELF_OR_RETURN(component, self)
    if (component->GetGameObjectPtr() != nullptr)
        Scripting::SendScriptingMessage(component->GetGameObject(), methodName.AsUTF8(), value, options);
}

void Component_CUSTOM_BroadcastMessage(ReadOnlyScriptingObjectOfType<Component> self, ICallString methodName, MonoObject* parameter, int options)
{
    if (!Scripting::IsOnMainThreadFor("Component.BroadcastMessage"))
        return;
    // Keeps the same order as the two sends above: thread, receiver, game object, then the
    // message.
    ORLIM_SELF_OR_RETURN(component, self)
    if (component->GetGameObjectPtr() != nullptr)
        Scripting::BroadcastScriptingMessage(component->GetGameObject(), methodName.AsUTF8(), parameter, options);
}
