/*
 * Answers the script calls of OrlimEngine.GameObject: script arguments are turned into native
 * objects and values, the engine does the work, and the result is wrapped for the script again.
 * The calls that add components, change activation, send messages or create objects first ask
 * whether they are on the main thread and otherwise do nothing, so that test comes before the one
 * for a null receiver. Calls taking a tag turn its name into a number first, also ahead of the
 * receiver. A failed call leaves an exception or a log entry behind and returns a neutral value
 * such as null, false or 0. The table at the end ties script method names to these functions, and
 * the last line registers it.
 */
#include <vector>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/GameObjectBindingHelpers.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Graphics/CreatePrimitive.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Mono/ScriptingMessages.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using Orlim::GameObject;

namespace
{

    // Shared ending of both paths in Internal_AddComponentWithType. An engine type comes with its
    // class ID and a null klass; a script comes with the common script class ID and its own klass,
    // which tells the scripts apart.
    MonoObject* AddComponentOrLog(GameObject& gameObject, int classID, MonoClass* klass)
    {
        std::string error;
        Orlim::Component* component = AddComponent(gameObject, classID, klass, &error);
        if (component == nullptr)
        {
            // A refusal is the script's business: a plain log entry, not an error. A script
            // that destroyed its own component while it was added leaves no reason.
            if (!error.empty())
                LogString(error);
            return nullptr;
        }
        // The script gets the wrapper of the new component, never the native pointer.
        return Bindings::WrapperFor(component);
    }

    MonoObject* GameObject_CUSTOM_GetComponent(ReadOnlyScriptingObjectOfType<GameObject> self, MonoObject* type)
    {
        ORLIM_SELF_OR_RETURN(gameObject, self, nullptr)
        return Bindings::FindComponentOfType(*gameObject, type);
    }

    // Hands its result back through memory the caller supplies instead of a return value, so the
    // cell has to be written on the failing path too.
    void GameObject_CUSTOM_GetComponentFastPath(ReadOnlyScriptingObjectOfType<GameObject> self, MonoObject* type, void* slot)
    {
        // The caller passes the address one pointer past the cell to fill. With eight-byte
        // pointers, a slot of 0x1008 means the cell at 0x1000.
        MonoObject** cell = static_cast<MonoObject**>(slot) - 1;
        // The receiver is tested by hand here, as the usual macro would return without clearing
        // the cell.
        GameObject* gameObject = self.GetPtr();
        if (gameObject == nullptr)
        {
            *cell = nullptr;
            // Raised after the cell is cleared, so the caller cannot pick up a leftover value as a
            // component.
            Scripting::RaiseNullExceptionObject(self.GetScriptingObject());
            return;
        }
        *cell = Bindings::FindComponentOfType(*gameObject, type);
    }

    // Looks the component up by type name. The converted text is a temporary that lives to the end
    // of the statement, long enough for the search but not for keeping the pointer.
    MonoObject* GameObject_CUSTOM_GetComponentByName(ReadOnlyScriptingObjectOfType<GameObject> self, ICallString type)
    {
        ORLIM_SELF_OR_RETURN(gameObject, self, nullptr)
        return Bindings::FindComponentByName(*gameObject, type.AsUTF8().c_str());
    }

    // One entry for the whole family of multi-component searches: the flags from the script are
    // gathered in a ComponentSearch, and the optional behaviour is decided by the helper that
    // receives it.
    MonoObject* GameObject_CUSTOM_GetComponentsInternal(ReadOnlyScriptingObjectOfType<GameObject> self, MonoObject* type, ScriptingBool typedArray,
                                                        ScriptingBool recursive, ScriptingBool includeInactive, ScriptingBool upward, MonoObject* resultList)
    {
        ORLIM_SELF_OR_RETURN(gameObject, self, nullptr)
        Bindings::ComponentSearch search;
        // Script booleans are compared with zero, so any non-zero value counts as true.
        search.typedResultArray = typedArray != 0;
        search.recursive = recursive != 0;
        search.includeInactive = includeInactive != 0;
        search.upward = upward != 0;
        // The result list of the script is passed through untouched, next to the search options.
        return Bindings::FindComponentsOfType(*gameObject, type, search, resultList);
    }

    // Adds a component named by a string. Refusal is reported in the log and by a null result, not
    // by an exception.
    MonoObject* GameObject_CUSTOM_AddComponentInternal(ReadOnlyScriptingObjectOfType<GameObject> self, ICallString className)
    {
        // The name in this test is the public method's, the same as in
        // Internal_AddComponentWithType, so a script author sees the call they wrote.
        if (!Scripting::IsOnMainThreadFor("GameObject.AddComponent"))
            return nullptr;
        ORLIM_SELF_OR_RETURN(gameObject, self, nullptr)
        std::string error;
        // The overload taking a name is used here; the one in AddComponentOrLog takes a class ID
        // and a class.
        Orlim::Component* component = AddComponent(*gameObject, className.AsUTF8().c_str(), &error);
        if (component == nullptr)
        {
            LogString(error);
            return nullptr;
        }
        return Bindings::WrapperFor(component);
    }

    MonoObject* GameObject_Get_Custom_PropTransform(ReadOnlyScriptingObjectOfType<GameObject> self)
    {
        ORLIM_SELF_OR_RETURN(gameObject, self, nullptr)
        return Bindings::WrapperFor(gameObject->QueryComponentTransform());
    }

    // A receiver that does not resolve reads as layer 0, which is also a value a live object can
    // return.
    int GameObject_Get_Custom_PropLayer(ReadOnlyScriptingObjectOfType<GameObject> self)
    {
        ORLIM_SELF_OR_RETURN(gameObject, self, 0)
        return static_cast<int>(gameObject->GetLayer());
    }

    void GameObject_Set_Custom_PropLayer(ReadOnlyScriptingObjectOfType<GameObject> self, int layer)
    {
        ORLIM_SELF_OR_RETURN(gameObject, self)
        gameObject->SetLayer(layer);
    }

    // Serves both get_active and get_activeInHierarchy, so the two cannot differ.
    bool GameObject_Get_Custom_PropActive(ReadOnlyScriptingObjectOfType<GameObject> self)
    {
        ORLIM_SELF_OR_RETURN(gameObject, self, false)
        return gameObject->IsActive();
    }

    // Both set_active and SetActive arrive here. It changes the object's own state, the one
    // get_activeSelf asks for, while get_active asks IsActive.
    void GameObject_CUSTOM_SetActive(ReadOnlyScriptingObjectOfType<GameObject> self, ScriptingBool value)
    {
        if (!Scripting::IsOnMainThreadFor("GameObject.SetActive"))
            return;
        ORLIM_SELF_OR_RETURN(gameObject, self)
        gameObject->SetSelfActive(value != 0);
    }

    // Asks for the object's own flag, the counterpart of what SetActive writes.
    bool GameObject_Get_Custom_PropActiveSelf(ReadOnlyScriptingObjectOfType<GameObject> self)
    {
        ORLIM_SELF_OR_RETURN(gameObject, self, false)
        return gameObject->IsSelfActive();
    }

    // Kept apart from SetActive because it goes through the deprecated recursive call of the
    // native object.
    void GameObject_CUSTOM_SetActiveRecursively(ReadOnlyScriptingObjectOfType<GameObject> self, ScriptingBool state)
    {
        if (!Scripting::IsOnMainThreadFor("GameObject.SetActiveRecursively"))
            return;
        ORLIM_SELF_OR_RETURN(gameObject, self)
        gameObject->SetActiveRecursivelyDeprecated(state != 0);
    }

    bool GameObject_Get_Custom_PropIsStatic(ReadOnlyScriptingObjectOfType<GameObject> self)
    {
        ORLIM_SELF_OR_RETURN(gameObject, self, false)
        return gameObject->GetIsStaticDeprecated();
    }

    // Unlike the activation setters, this one makes no main thread test.
    void GameObject_Set_Custom_PropIsStatic(ReadOnlyScriptingObjectOfType<GameObject> self, ScriptingBool value)
    {
        ORLIM_SELF_OR_RETURN(gameObject, self)
        gameObject->SetIsStaticDeprecated(value != 0);
    }

    bool GameObject_Get_Custom_PropIsStaticBatchable(ReadOnlyScriptingObjectOfType<GameObject> self)
    {
        ORLIM_SELF_OR_RETURN(gameObject, self, false)
        return gameObject->IsStaticBatchable();
    }

    // The object stores its tag as a number; the name is looked up in the tag manager on each
    // read.
    MonoString* GameObject_Get_Custom_PropTag(ReadOnlyScriptingObjectOfType<GameObject> self)
    {
        ORLIM_SELF_OR_RETURN(gameObject, self, nullptr)
        const std::string name = GetTagManager().TagToString(gameObject->GetTag());
        // An empty name means the manager knows no tag for the number.
        if (name.empty())
        {
            // The return that follows is needed as well: without it the empty name would go on to
            // become a script string.
            Scripting::RaiseMonoException("GameObject has undefined tag!");
            return nullptr;
        }
        return scripting_string_new(name);
    }

    // The name is resolved before the receiver, so with a bad tag and a null object the tag is
    // what the script is told about.
    void GameObject_Set_Custom_PropTag(ReadOnlyScriptingObjectOfType<GameObject> self, MonoString* tagName)
    {
        uint32_t tag = 0;
        // On false the helper has dealt with the error already and tag must not be used.
        if (!Bindings::ExtractTagThrowing(tagName, tag))
            return;
        ORLIM_SELF_OR_RETURN(gameObject, self)
        gameObject->SetTag(tag);
    }

    // Compares tag numbers and not strings, so the name is resolved once and the object's tag is
    // never turned into text. A name that does not resolve ends the call with false.
    bool GameObject_CUSTOM_CompareTag(ReadOnlyScriptingObjectOfType<GameObject> self, MonoString* tagName)
    {
        uint32_t tag = 0;
        if (!Bindings::ExtractTagThrowing(tagName, tag))
            return false;
        ORLIM_SELF_OR_RETURN(gameObject, self, false)
        return gameObject->GetTag() == tag;
    }

    // A static call: there is no receiver, so the tag is the one thing that can be refused.
    MonoObject* GameObject_CUSTOM_FindGameObjectWithTag(MonoString* tagName)
    {
        uint32_t tag = 0;
        if (!Bindings::ExtractTagThrowing(tagName, tag))
            return nullptr;
        return Scripting::ScriptingWrapperFor(FindGameObjectWithTag(tag));
    }

    // Works in two passes, first collecting native objects, then wrapping them, because the script
    // array needs its final length when it is created.
    MonoArray* GameObject_CUSTOM_FindGameObjectsWithTag(MonoString* tagName)
    {
        uint32_t tag = 0;
        if (!Bindings::ExtractTagThrowing(tagName, tag))
            return nullptr;
        std::vector<GameObject*> found;
        FindGameObjectsWithTag(tag, found);
        std::vector<MonoObject*> wrappers;
        // Room for the largest possible result; fewer may be filled in.
        wrappers.reserve(found.size());
        // Objects without a wrapper are left out, so the array holds no null entries: five objects
        // found with one lacking a wrapper give an array of four.
        for (GameObject* gameObject : found)
            if (MonoObject* wrapper = Scripting::ScriptingWrapperFor(gameObject))
                wrappers.push_back(wrapper);
        // The count is that of the wrappers, not of the objects found. With no match it is 0, so
        // the script gets an array to loop over and not the null of a refused tag.
        return Scripting::CreateScriptingArrayFromScriptingObjects(wrappers.data(), static_cast<int>(wrappers.size()),
                                                                   Scripting::ClassIDToScriptingType(GameObject::GetClassIDStatic()));
    }

    // Sorts the requested type into three cases, in this order: an engine type, a script derived
    // from the common script base, and anything else, which is refused with a warning.
    MonoObject* GameObject_CUSTOM_Internal_AddComponentWithType(ReadOnlyScriptingObjectOfType<GameObject> self, MonoObject* type)
    {
        if (!Scripting::IsOnMainThreadFor("GameObject.AddComponent"))
            return nullptr;
        ORLIM_SELF_OR_RETURN(gameObject, self, nullptr)
        MonoClass* klass = scripting_class_from_systemtypeinstance(type);
        // Tested before the class is used, since the base check and the warning further down both
        // need a real class.
        if (klass == nullptr)
        {
            WarningString("AddComponent asking for invalid type");
            return nullptr;
        }
        int classID = -1;
        bool isSealed = false;
        // Success means an engine type, and classID has been filled in. That ID is enough to
        // create the component, hence the null class.
        if (scripting_get_orlimclassinformation_from_systemtypeinstance(type, classID, isSealed))
            return AddComponentOrLog(*gameObject, classID, nullptr);
        MonoClass* scriptBase = GetScriptingManager().GetCommonClasses().vezeVezozazuv;
        // The base class may not be there, in which case no type can pass as a script and the call
        // falls through to the warning. The final false leaves interfaces out of the comparison.
        if (scriptBase != nullptr && mono_class_is_subclass_of(klass, scriptBase, false))
            return AddComponentOrLog(*gameObject, ClassID(VezeVezozazuv), klass);
        // Reached, for example, by a plain class that is neither an engine component nor a script;
        // the warning names it and the script gets null.
        WarningString(Format("AddComponent asking for \"%s\" which is not a Orlim engine type.", mono_class_get_name(klass)));
        return nullptr;
    }

    // Refused, the script's new object stays unbound: it compares equal to null.
    void GameObject_CUSTOM_Internal_CreateGameObject(ScriptingObjectOfType<GameObject> self, ICallString name)
    {
        if (!Scripting::IsOnMainThreadFor("GameObject.Internal_CreateGameObject"))
            return;
        // Only a null name gets the default; an empty one is kept as given. The local string also
        // keeps the characters alive for the c_str call below.
        const std::string text = name.IsNull() ? std::string("New Game Object") : name.AsUTF8();
        GameObject& gameObject = CreateGameObject(text.c_str(), "Transform", nullptr);
        // The script object exists already when this runs, so nothing is wrapped or returned: the
        // native object is created first and then tied to it.
        Scripting::ConnectScriptingWrapperToObject(self.GetScriptingObject(), &gameObject);
    }

    // This and the two message calls below differ only in which objects they reach. The value and
    // the options go on as the script gave them; the method name is converted to UTF-8.
    void GameObject_CUSTOM_SendMessageUpwards(ReadOnlyScriptingObjectOfType<GameObject> self, ICallString methodName, MonoObject* value, int options)
    {
        if (!Scripting::IsOnMainThreadFor("GameObject.SendMessageUpwards"))
            return;
        ORLIM_SELF_OR_RETURN(gameObject, self)
        Scripting::SendScriptingMessageUpwards(*gameObject, methodName.AsUTF8(), value, options);
    }

    void GameObject_CUSTOM_SendMessage(ReadOnlyScriptingObjectOfType<GameObject> self, ICallString methodName, MonoObject* value, int options)
    {
        if (!Scripting::IsOnMainThreadFor("GameObject.SendMessage"))
            return;
        ORLIM_SELF_OR_RETURN(gameObject, self)
        Scripting::SendScriptingMessage(*gameObject, methodName.AsUTF8(), value, options);
    }

    void GameObject_CUSTOM_BroadcastMessage(ReadOnlyScriptingObjectOfType<GameObject> self, ICallString methodName, MonoObject* value, int options)
    {
        if (!Scripting::IsOnMainThreadFor("GameObject.BroadcastMessage"))
            return;
        ORLIM_SELF_OR_RETURN(gameObject, self)
        Scripting::BroadcastScriptingMessage(*gameObject, methodName.AsUTF8(), value, options);
    }

    // Static, so there is only the thread to check. The type number is left for CreatePrimitive to
    // judge, and a null from it becomes a null for the script.
    MonoObject* GameObject_CUSTOM_CreatePrimitive(int type)
    {
        if (!Scripting::IsOnMainThreadFor("GameObject.CreatePrimitive"))
            return nullptr;
        Orlim::GameObject* gameObject = CreatePrimitive(type);
        return gameObject != nullptr ? Scripting::ScriptingWrapperFor(gameObject) : nullptr;
    }

    // Searches by path for an active transform and returns the game object that owns it.
    MonoObject* GameObject_CUSTOM_Find(ICallString name)
    {
        Transform* transform = FindActiveTransformWithPath(name.AsUTF8().c_str());
        // The test is needed because the transform is used to reach its game object; without a
        // match the script gets null.
        return transform != nullptr ? Scripting::ScriptingWrapperFor(transform->GetGameObjectPtr()) : nullptr;
    }
}

// A list macro: whoever expands it supplies ICALL, which is then applied to each pair of script
// name and function. The text must match the script method exactly, and a new binding needs its
// line here to be reachable. One function may stand behind two names, as with get_active and
// get_activeInHierarchy.
#define ORLIM_GAMEOBJECT_ICALLS(ICALL)                                                                         \
    ICALL("OrlimEngine.GameObject::CreatePrimitive", GameObject_CUSTOM_CreatePrimitive)                         \
    ICALL("OrlimEngine.GameObject::GetComponent", GameObject_CUSTOM_GetComponent)                               \
    ICALL("OrlimEngine.GameObject::GetComponentFastPath", GameObject_CUSTOM_GetComponentFastPath)               \
    ICALL("OrlimEngine.GameObject::GetComponentByName", GameObject_CUSTOM_GetComponentByName)                   \
    ICALL("OrlimEngine.GameObject::GetComponentsInternal", GameObject_CUSTOM_GetComponentsInternal)             \
    ICALL("OrlimEngine.GameObject::AddComponentInternal", GameObject_CUSTOM_AddComponentInternal)               \
    ICALL("OrlimEngine.GameObject::get_transform", GameObject_Get_Custom_PropTransform)                         \
    ICALL("OrlimEngine.GameObject::get_layer", GameObject_Get_Custom_PropLayer)                                 \
    ICALL("OrlimEngine.GameObject::set_layer", GameObject_Set_Custom_PropLayer)                                 \
    ICALL("OrlimEngine.GameObject::get_active", GameObject_Get_Custom_PropActive)                               \
    ICALL("OrlimEngine.GameObject::set_active", GameObject_CUSTOM_SetActive)                                    \
    ICALL("OrlimEngine.GameObject::SetActive", GameObject_CUSTOM_SetActive)                                     \
    ICALL("OrlimEngine.GameObject::get_activeSelf", GameObject_Get_Custom_PropActiveSelf)                       \
    ICALL("OrlimEngine.GameObject::get_activeInHierarchy", GameObject_Get_Custom_PropActive)                    \
    ICALL("OrlimEngine.GameObject::SetActiveRecursively", GameObject_CUSTOM_SetActiveRecursively)               \
    ICALL("OrlimEngine.GameObject::get_isStatic", GameObject_Get_Custom_PropIsStatic)                           \
    ICALL("OrlimEngine.GameObject::set_isStatic", GameObject_Set_Custom_PropIsStatic)                           \
    ICALL("OrlimEngine.GameObject::get_isStaticBatchable", GameObject_Get_Custom_PropIsStaticBatchable)         \
    ICALL("OrlimEngine.GameObject::get_tag", GameObject_Get_Custom_PropTag)                                     \
    ICALL("OrlimEngine.GameObject::set_tag", GameObject_Set_Custom_PropTag)                                     \
    ICALL("OrlimEngine.GameObject::CompareTag", GameObject_CUSTOM_CompareTag)                                   \
    ICALL("OrlimEngine.GameObject::FindGameObjectWithTag", GameObject_CUSTOM_FindGameObjectWithTag)             \
    ICALL("OrlimEngine.GameObject::FindGameObjectsWithTag", GameObject_CUSTOM_FindGameObjectsWithTag)           \
    ICALL("OrlimEngine.GameObject::SendMessageUpwards", GameObject_CUSTOM_SendMessageUpwards)                   \
    ICALL("OrlimEngine.GameObject::SendMessage", GameObject_CUSTOM_SendMessage)                                 \
    ICALL("OrlimEngine.GameObject::BroadcastMessage", GameObject_CUSTOM_BroadcastMessage)                       \
    ICALL("OrlimEngine.GameObject::Internal_AddComponentWithType", GameObject_CUSTOM_Internal_AddComponentWithType) \
    ICALL("OrlimEngine.GameObject::Internal_CreateGameObject", GameObject_CUSTOM_Internal_CreateGameObject)     \
    ICALL("OrlimEngine.GameObject::Find", GameObject_CUSTOM_Find)

// Has to follow the functions, because the table refers to them by name and they are local to this
// source.
ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineGameObject, ORLIM_GAMEOBJECT_ICALLS)
