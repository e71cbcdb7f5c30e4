#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/GameObjectBindingHelpers.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Mono/ScriptingMessages.h"
#include "Runtime/Scripting/Scripting.h"

using Orlim::Component;

namespace
{
    MonoObject* Component_Get_Custom_PropTransform(ReadOnlyScriptingObjectOfType<Component> self)
    {
        ORLIM_SELF_OR_RETURN(component, self, nullptr)
        Orlim::GameObject* gameObject = component->GetGameObjectPtr();
        if (gameObject == nullptr)
        {
            Scripting::RaiseMonoException("The component is not attached to any game object!");
            return nullptr;
        }
        return Bindings::WrapperFor(gameObject->QueryComponentTransform());
    }

    MonoObject* Component_Get_Custom_PropGameObject(ReadOnlyScriptingObjectOfType<Component> self)
    {
        ORLIM_SELF_OR_RETURN(component, self, nullptr)
        return Scripting::ScriptingWrapperFor(component->GetGameObjectPtr());
    }

    // The result goes into the pointer-sized cell that ends at the given address.
    void Component_CUSTOM_GetComponentFastPath(ReadOnlyScriptingObjectOfType<Component> self, MonoObject* type, void* slot)
    {
        MonoObject** cell = static_cast<MonoObject**>(slot) - 1;
        Component* component = self.GetPtr();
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
        return Bindings::FindComponentByName(component->GetGameObject(), type.AsUTF8().c_str());
    }

    void Component_CUSTOM_GetComponentsForListInternal(ReadOnlyScriptingObjectOfType<Component> self, MonoObject* type, MonoObject* resultList)
    {
        ORLIM_SELF_OR_RETURN(component, self)
        if (component->GetGameObjectPtr() == nullptr)
            return;
        Bindings::ComponentSearch search;
        Bindings::FindComponentsOfType(component->GetGameObject(), type, search, resultList);
    }

    bool Component_CUSTOM_CompareTag(ReadOnlyScriptingObjectOfType<Component> self, MonoString* tagName)
    {
        uint32_t tag = 0;
        if (!Bindings::ExtractTagThrowing(tagName, tag))
            return false;
        ORLIM_SELF_OR_RETURN(component, self, false)
        return component->GetGameObjectPtr() != nullptr && component->GetGameObject().GetTag() == tag;
    }

    void Component_CUSTOM_SendMessageUpwards(ReadOnlyScriptingObjectOfType<Component> self, ICallString methodName, MonoObject* value, int options)
    {
        ORLIM_SELF_OR_RETURN(component, self)
        if (component->GetGameObjectPtr() != nullptr)
            Scripting::SendScriptingMessageUpwards(component->GetGameObject(), methodName.AsUTF8(), value, options);
    }

    void Component_CUSTOM_SendMessage(ReadOnlyScriptingObjectOfType<Component> self, ICallString methodName, MonoObject* value, int options)
    {
        ORLIM_SELF_OR_RETURN(component, self)
        if (component->GetGameObjectPtr() != nullptr)
            Scripting::SendScriptingMessage(component->GetGameObject(), methodName.AsUTF8(), value, options);
    }

    void Component_CUSTOM_BroadcastMessage(ReadOnlyScriptingObjectOfType<Component> self, ICallString methodName, MonoObject* value, int options)
    {
        ORLIM_SELF_OR_RETURN(component, self)
        if (component->GetGameObjectPtr() != nullptr)
            Scripting::BroadcastScriptingMessage(component->GetGameObject(), methodName.AsUTF8(), value, options);
    }
}

#define ORLIM_COMPONENT_ICALLS(ICALL)                                                                   \
    ICALL("OrlimEngine.Component::get_transform", Component_Get_Custom_PropTransform)                    \
    ICALL("OrlimEngine.Component::get_gameObject", Component_Get_Custom_PropGameObject)                  \
    ICALL("OrlimEngine.Component::GetComponentFastPath", Component_CUSTOM_GetComponentFastPath)          \
    ICALL("OrlimEngine.Component::GetComponent", Component_CUSTOM_GetComponent)                          \
    ICALL("OrlimEngine.Component::GetComponentsForListInternal", Component_CUSTOM_GetComponentsForListInternal) \
    ICALL("OrlimEngine.Component::CompareTag", Component_CUSTOM_CompareTag)                              \
    ICALL("OrlimEngine.Component::SendMessageUpwards", Component_CUSTOM_SendMessageUpwards)              \
    ICALL("OrlimEngine.Component::SendMessage", Component_CUSTOM_SendMessage)                            \
    ICALL("OrlimEngine.Component::BroadcastMessage", Component_CUSTOM_BroadcastMessage)

ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineComponent, ORLIM_COMPONENT_ICALLS)
