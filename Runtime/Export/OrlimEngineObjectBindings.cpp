/*
 * Gives scripts the calls on the engine's base object: cloning, destroying, finding, naming, hide
 * flags, text form and existence checks. Arguments arrive as managed wrappers, are unwrapped to
 * native objects, and results go back as wrappers, strings or arrays. Cloning first makes sure
 * that it runs on the main thread, before it touches the receiver. The functions are local to this
 * unit and reach scripts only through the table at the end, which pairs each managed name with one
 * of them.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Search modes for FindObjects. The numbers are passed on as plain ints, so they have to agree
    // with what Scripting::FindObjectsOfType expects.
    enum { kFindAssets = 0, kFindActiveSceneObjects = 1 };

    // Common path of the three searches, which differ only in mode. A null result is replaced by
    // an empty array, so scripts can loop over it without a null test.
    MonoArray* FindObjects(MonoObject* type, int mode)
    {
        if (MonoArray* found = Scripting::FindObjectsOfType(type, mode))
            return found;
        // The element class of the empty array is the base object class, not the type that was
        // asked for.
        return scripting_array_new(GetScriptingManager().GetCommonClasses().engineObject, sizeof(void*), 0);
    }

    MonoObject* Object_CUSTOM_Internal_CloneSingle(ReadOnlyScriptingObjectOfType<Object> self)
    {
        // Comes before the receiver check, so a call from another thread leaves without unwrapping
        // the object.
        if (!Scripting::IsOnMainThreadFor("Object.Instantiate"))
            return nullptr;
        ORLIM_SELF_OR_RETURN(object, self, nullptr)
        return Scripting::ScriptingWrapperFor(CloneObject(*object));
    }

    // Same as the plain clone, but places the copy. Position and rotation arrive by address and
    // are dereferenced directly, so both must point to real values.
    MonoObject* Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(ReadOnlyScriptingObjectOfType<Object> self, const Vector3f* position, const Quaternionf* rotation)
    {
        if (!Scripting::IsOnMainThreadFor("Object.Instantiate"))
            return nullptr;
        ORLIM_SELF_OR_RETURN(object, self, nullptr)
        return Scripting::ScriptingWrapperFor(InstantiateObject(*object, *position, *rotation));
    }

    void Object_CUSTOM_Destroy(ScriptingObjectOfType<Object> object, float delay)
    {
        // Only the instance ID is handed on, together with the delay; the native pointer is not
        // resolved in this function. DestroyImmediate resolves the pointer straight away instead.
        Scripting::DestroyObjectFromScripting(PPtr<Object>(object.GetInstanceID()), delay);
    }

    void Object_CUSTOM_DestroyImmediate(ReadOnlyScriptingObjectOfType<Object> object, ScriptingBool)
    {
        Scripting::DestroyObjectFromScriptingImmediate(object.GetPtr(), false);
    }

    MonoArray* Object_CUSTOM_FindObjectsOfType(MonoObject* type) { return FindObjects(type, kFindActiveSceneObjects); }
    // Uses the same mode as FindObjectsOfType, so both give the same result for a type.
    MonoArray* Object_CUSTOM_FindSceneObjectsOfType(MonoObject* type) { return FindObjects(type, kFindActiveSceneObjects); }
    MonoArray* Object_CUSTOM_FindObjectsOfTypeIncludingAssets(MonoObject* type) { return FindObjects(type, kFindAssets); }

    MonoString* Object_Get_Custom_PropName(ReadOnlyScriptingObjectOfType<Object> self)
    {
        ORLIM_SELF_OR_RETURN(object, self, nullptr)
        return scripting_string_new(object->GetName());
    }

    void Object_Set_Custom_PropName(ReadOnlyScriptingObjectOfType<Object> self, ICallString name)
    {
        // The UTF-8 text is a temporary, so the pointer from c_str() is good only until the
        // SetName call ends.
        ORLIM_SELF_OR_RETURN(object, self)
        object->SetName(name.AsUTF8().c_str());
    }

    void Object_CUSTOM_DontDestroyOnLoad(ReadOnlyScriptingObjectOfType<Object> target)
    {
        // A null or destroyed target is ignored without an error, unlike the receiver checks
        // around it.
        if (Object* object = target.GetPtr())
            DontDestroyOnLoad(*object);
    }

    int Object_Get_Custom_PropHideFlags(ReadOnlyScriptingObjectOfType<Object> self)
    {
        ORLIM_SELF_OR_RETURN(object, self, 0)
        return object->GetHideFlags();
    }

    void Object_Set_Custom_PropHideFlags(ReadOnlyScriptingObjectOfType<Object> self, int flags)
    {
        ORLIM_SELF_OR_RETURN(object, self)
        object->SetHideFlags(flags);
    }

    MonoString* Object_CUSTOM_ToString(ReadOnlyScriptingObjectOfType<Object> self)
    {
        // Null is a valid case here: the receiver macro is not used, and a null object goes on to
        // OrlimObjectToString at the end.
        Object* object = self.GetPtr();
        // A script component is named by its script's class, with its namespace.
        if (object != nullptr && object->GetClassID() == ClassID(VezeVezozazuv) && self.GetScriptingObject() != nullptr)
        {
            // The class is taken from the managed object, because the native side knows a script
            // only under its common class ID. This is why the managed object was tested for null
            // above.
            MonoClass* klass = mono_object_get_class(self.GetScriptingObject());
            const char* nameSpace = mono_class_get_namespace(klass);
            // Mono gives an empty namespace for a class outside any namespace, and then the dot is
            // left out. An object "Gate" with class Door in namespace Game gives "Gate
            // (Game.Door)", and without the namespace "Gate (Door)".
            const std::string className = nameSpace[0] != '\0' ? Format("%s.%s", nameSpace, mono_class_get_name(klass)) : std::string(mono_class_get_name(klass));
            return scripting_string_new(Format("%s (%s)", object->GetName(), className.c_str()));
        }
        return scripting_string_new(OrlimObjectToString(object));
    }

    bool Object_CUSTOM_DoesObjectWithInstanceIDExist(int instanceID)
    {
        // ID 0 stands for no object, so it is answered without taking the lock.
        if (instanceID == 0)
            return false;
        LockObjectCreation();
        // The pointer is compared with null inside the lock and not kept, so nothing depends on
        // the object staying alive after the unlock.
        const bool loaded = Object::IDToPointer(instanceID) != nullptr;
        UnlockObjectCreation();
        // An object that is not in memory can still count as existing. IsObjectAvailable is asked
        // only in that case, and after the lock has been released.
        return loaded || IsObjectAvailable(instanceID);
    }
}

// One row per managed name; the ICALL parameter lets the user of the table decide what a row
// becomes. Destroy and DestroyObject share one function. Every row but the last needs its trailing
// backslash, and a line comment inside would swallow the rows after it.
#define ORLIM_OBJECT_ICALLS(ICALL)                                                                                     \
    ICALL("OrlimEngine.Object::Internal_CloneSingle", Object_CUSTOM_Internal_CloneSingle)                               \
    ICALL("OrlimEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle", Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle) \
    ICALL("OrlimEngine.Object::Destroy", Object_CUSTOM_Destroy)                                                         \
    ICALL("OrlimEngine.Object::DestroyImmediate", Object_CUSTOM_DestroyImmediate)                                       \
    ICALL("OrlimEngine.Object::FindObjectsOfType", Object_CUSTOM_FindObjectsOfType)                                     \
    ICALL("OrlimEngine.Object::get_name", Object_Get_Custom_PropName)                                                   \
    ICALL("OrlimEngine.Object::set_name", Object_Set_Custom_PropName)                                                   \
    ICALL("OrlimEngine.Object::DontDestroyOnLoad", Object_CUSTOM_DontDestroyOnLoad)                                   \
    ICALL("OrlimEngine.Object::get_hideFlags", Object_Get_Custom_PropHideFlags)                                         \
    ICALL("OrlimEngine.Object::set_hideFlags", Object_Set_Custom_PropHideFlags)                                         \
    ICALL("OrlimEngine.Object::DestroyObject", Object_CUSTOM_Destroy)                                                   \
    ICALL("OrlimEngine.Object::FindSceneObjectsOfType", Object_CUSTOM_FindSceneObjectsOfType)                           \
    ICALL("OrlimEngine.Object::FindObjectsOfTypeIncludingAssets", Object_CUSTOM_FindObjectsOfTypeIncludingAssets)       \
    ICALL("OrlimEngine.Object::ToString", Object_CUSTOM_ToString)                                                       \
    ICALL("OrlimEngine.Object::DoesObjectWithInstanceIDExist", Object_CUSTOM_DoesObjectWithInstanceIDExist)

// The table is passed by name, without arguments, so it is expanded only where the group macro
// applies it.
ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineObject, ORLIM_OBJECT_ICALLS)
