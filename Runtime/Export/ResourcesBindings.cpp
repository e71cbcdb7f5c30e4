/*
 * Finds, loads and unloads engine resources for scripts and hands the results back as managed
 * wrappers. Load and LoadAll share one route: the path is lower-cased and matched against the
 * resource manager's container, the matches are copied out as instance IDs, and ResourceAsType
 * loads each one and fits it to the requested type. LoadAsync and UnloadUnusedAssets return a
 * managed handle to a native operation instead. Apart from FindObjectsOfTypeAll, each call first
 * asks IsOnMainThreadFor and ends without a result when that fails. The macro at the end ties the
 * managed method names to these functions.
 */
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/GameObjectBindingHelpers.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingAsyncOperation.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/LoadOperation.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/UnloadUnusedAssetsOperation.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    enum { kFindAnything = 2 };

    // A loaded (or loadable) resource as the requested type: the object itself when
    // its class fits, else the first fitting component of a game object, else null.
    MonoObject* ResourceAsType(int instanceID, MonoObject* type, MonoClass* klass)
    {
        // ID 0 stands for no object. An ID that is not in memory is still accepted when
        // IsObjectAvailable says it can be had, since the dereference below may load it.
        if (instanceID == 0 || (Object::IDToPointer(instanceID) == nullptr && !IsObjectAvailable(instanceID)))
            return nullptr;
        // Dependencies are requested before the object itself is dereferenced; keep this order.
        GetResourceManager().PreloadDependencies(instanceID);
        Object* object = PPtrDereference(instanceID);
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
        if (wrapper == nullptr)
            return nullptr;
        MonoClass* wrapperClass = mono_object_get_class(wrapper);
        // The last argument makes Mono check interfaces too, so a requested interface type matches
        // any wrapper class that implements it.
        if (wrapperClass == klass || mono_class_is_subclass_of(wrapperClass, klass, true))
            return wrapper;
        // A component type asked of a game object gives its component, while a request for the
        // game object's own class has already returned above. object cannot be null here, because
        // it is reached only with a wrapper in hand.
        if (object->Is<Orlim::GameObject>())
            return Bindings::FindComponentOfType(*static_cast<Orlim::GameObject*>(object), type);
        return nullptr;
    }

    MonoArray* Resources_CUSTOM_FindObjectsOfTypeAll(MonoObject* type)
    {
        // A null result is replaced by an empty array, so scripts can loop over the answer without
        // a null check.
        if (MonoArray* found = Scripting::FindObjectsOfType(type, kFindAnything))
            return found;
        return scripting_array_new(GetScriptingManager().GetCommonClasses().engineObject, sizeof(void*), 0);
    }

    MonoObject* Resources_CUSTOM_Load(ICallString path, MonoObject* type)
    {
        if (!Scripting::IsOnMainThreadFor("Resources.Load"))
            return nullptr;
        if (Scripting::RaiseIfNull(type))
            return nullptr;
        MonoClass* klass = scripting_class_from_systemtypeinstance(type);
        // The slot is checked before GetResourceManager is called, so a load without a resource
        // manager ends in null.
        if (klass == nullptr || !IsManagerContextAvailable(kResourceManagerSlot))
            return nullptr;
        // Lower-casing makes the script's spelling irrelevant, provided the container's keys are
        // lower case as well. One path can have several entries, hence a range.
        const ResourceManager::Range range = GetResourceManager().GetPathRange(ToLower(path.AsUTF8()));
        // The IDs are copied out first, so no container iterator is held while ResourceAsType
        // loads objects.
        std::vector<int> instanceIDs;
        for (ResourceManager::Container::const_iterator it = range.first; it != range.second; ++it)
            instanceIDs.push_back(it->second.GetInstanceID());
        // The first entry that fits wins. If a path holds a texture and then a text asset and
        // TextAsset is requested, the texture gives null and the second entry is returned.
        for (int instanceID : instanceIDs)
            if (MonoObject* found = ResourceAsType(instanceID, type, klass))
                return found;
        return nullptr;
    }

    // The path goes to the operation as the script gave it.
    MonoObject* Resources_CUSTOM_LoadAsync(ICallString path, MonoObject* type)
    {
        if (!Scripting::IsOnMainThreadFor("Resources.LoadAsync"))
            return nullptr;
        ScriptingManager& manager = GetScriptingManager();
        // Only the path goes into the native operation; the requested type is merely stored on the
        // handle further down.
        MonoObject* request = CreateScriptingAsyncOperation(manager.GetCommonClasses().resourceRequest, LoadResourceOperation::LoadResource(path.AsUTF8()));
        if (request == nullptr)
            return nullptr;
        MonoClass* requestClass = mono_object_get_class(request);
        // Both fields are found by name, and one that is missing is skipped without an error, so
        // renaming them in the managed class loses the values silently. String and type are
        // references, which Mono takes as the object pointer itself.
        if (MonoClassField* pathField = mono_class_get_field_from_name(requestClass, "m_Path"))
            mono_field_set_value(request, pathField, path.GetScriptingString());
        if (MonoClassField* typeField = mono_class_get_field_from_name(requestClass, "m_Type"))
            mono_field_set_value(request, typeField, type);
        return request;
    }

    MonoArray* Resources_CUSTOM_LoadAll(ICallString path, MonoObject* type)
    {
        if (!Scripting::IsOnMainThreadFor("Resources.LoadAll"))
            return nullptr;
        if (path.IsNull())
        {
            Scripting::RaiseArgumentException("Input path is null.");
            return nullptr;
        }
        if (Scripting::RaiseIfNull(type))
            return nullptr;
        MonoClass* klass = scripting_class_from_systemtypeinstance(type);
        std::vector<MonoObject*> found;
        // An unknown class or a missing resource manager leaves the list empty, so the script gets
        // an array of length 0 and not null.
        if (klass != nullptr && IsManagerContextAvailable(kResourceManagerSlot))
        {
            const std::string folder = ToLower(path.AsUTF8());
            const ResourceManager::Range all = GetResourceManager().GetAll();
            std::vector<int> instanceIDs;
            // Every entry is visited, because the path is a folder prefix here and not a full key
            // as in Load.
            for (ResourceManager::Container::const_iterator it = all.first; it != all.second; ++it)
                if (StartsWithPath(it->first, folder))
                    instanceIDs.push_back(it->second.GetInstanceID());
            for (int instanceID : instanceIDs)
                if (MonoObject* object = ResourceAsType(instanceID, type, klass))
                    found.push_back(object);
        }
        // The array's element class is the engine's base object whatever type was asked for;
        // callers that want a typed array have to convert it.
        return Scripting::CreateScriptingArrayFromScriptingObjects(found.data(), static_cast<int>(found.size()),
                                                                   GetScriptingManager().GetCommonClasses().engineObject);
    }

    MonoObject* Resources_CUSTOM_GetBuiltinResource(MonoObject* type, ICallString path)
    {
        if (!Scripting::IsOnMainThreadFor("Resources.GetBuiltinResource"))
            return nullptr;
        if (path.AsUTF8().empty())
        {
            Scripting::RaiseArgumentException("Invalid path");
            return nullptr;
        }
        if (Scripting::RaiseIfNull(type))
            return nullptr;
        // A script type asks under its nearest engine class; the wrapper then decides.
        MonoClass* klass = scripting_class_from_systemtypeinstance(type);
        const int classID = Scripting::GetClassIDFromScriptingClass(klass);
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(GetBuiltinResourceManager().GetResource(classID, path.AsUTF8()));
        if (wrapper == nullptr || klass == nullptr)
            return nullptr;
        MonoClass* wrapperClass = mono_object_get_class(wrapper);
        // Unlike ResourceAsType, this does not look for components: a wrapper of another class
        // gives null.
        return wrapperClass == klass || mono_class_is_subclass_of(wrapperClass, klass, true) ? wrapper : nullptr;
    }

    void Resources_CUSTOM_UnloadAsset(ReadOnlyScriptingObjectOfType<Object> asset)
    {
        if (!Scripting::IsOnMainThreadFor("Resources.UnloadAsset"))
            return;
        Scripting::UnloadAssetFromScripting(asset.GetPtr());
    }

    MonoObject* Resources_CUSTOM_UnloadUnusedAssets()
    {
        if (!Scripting::IsOnMainThreadFor("Resources.UnloadUnusedAssets"))
            return nullptr;
        return CreateScriptingAsyncOperation(GetScriptingManager().GetCommonClasses().asyncOperation, CreateUnloadUnusedAssetsOperation(true));
    }
}

// A new call needs an entry here as well as its function, and the string must match the managed
// namespace, class and method.
#define ORLIM_RESOURCES_ICALLS(ICALL)                                                                   \
    ICALL("OrlimEngine.Resources::FindObjectsOfTypeAll", Resources_CUSTOM_FindObjectsOfTypeAll)          \
    ICALL("OrlimEngine.Resources::Load", Resources_CUSTOM_Load)                                          \
    ICALL("OrlimEngine.Resources::LoadAsync", Resources_CUSTOM_LoadAsync)                                \
    ICALL("OrlimEngine.Resources::LoadAll", Resources_CUSTOM_LoadAll)                                    \
    ICALL("OrlimEngine.Resources::GetBuiltinResource", Resources_CUSTOM_GetBuiltinResource)              \
    ICALL("OrlimEngine.Resources::UnloadAsset", Resources_CUSTOM_UnloadAsset)                            \
    ICALL("OrlimEngine.Resources::UnloadUnusedAssets", Resources_CUSTOM_UnloadUnusedAssets)

ORLIM_DEFINE_BINDINGS_GROUP(Resources, ORLIM_RESOURCES_ICALLS)
