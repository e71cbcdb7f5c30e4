// The native side of the script's asset bundle, its requests and bundle manifests.
#include "generated/common/modules/AssetBundleBindings.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "generated/common/modules/AssetBundleManifestBindings.h"

#include <vector>
#include "Runtime/Misc/AssetBundleExtraction.h"
#include "Runtime/Misc/AssetBundleLoading.h"
#include "Runtime/Misc/AssetBundleManifest.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Export/ScriptingAsyncOperation.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    // Builds the type filter of the two synchronous loads. An object passes when its script class
    // is the requested class or derives from it; a null type accepts nothing rather than
    // everything.
    AssetTypeMatcher MatcherFor(MonoObject* type)
    {
        // Resolved once and captured by value, so the filter stays usable after this function has
        // returned and does not look the class up again for every candidate.
        MonoClass* klass = type != nullptr ? scripting_class_from_systemtypeinstance(type) : nullptr;
        return [klass](Object& object) {
            MonoObject* wrapper = Scripting::ScriptingWrapperFor(&object);
            // Must precede the class query below, which needs a real object. An object without a
            // script wrapper can never match.
            if (wrapper == nullptr || klass == nullptr)
                return false;
            MonoClass* wrapperClass = mono_object_get_class(wrapper);
            return wrapperClass == klass || scripting_class_is_subclass_of(wrapperClass, klass);
        };
    }

    // A load request keeps the bundle, the name and the type its asset is handed out by.
    MonoObject* LoadRequestFor(MonoObject* bundle, AssetBundle& native, ICallString name, MonoObject* type, bool withSubAssets)
    {
        ScriptingManager& manager = GetScriptingManager();
        // The operation exists before its script object does, which is why the failure branch
        // below has to deal with it.
        LoadAssetBundleOperation* operation = LoadAssetBundleOperation::LoadAssetBundle(native, name.AsUTF8(), withSubAssets);
        MonoObject* request = CreateScriptingAsyncOperation(manager.GetCommonClasses().assetBundleRequest, operation);
        if (request == nullptr)
        {
            // No script object came back to carry the operation, so the reference held here is
            // dropped; the operation itself may be null.
            if (operation != nullptr)
                operation->Release();
            return nullptr;
        }
        // The fields are looked up by name on the request's actual class. A name that is not found
        // is skipped silently and its field keeps its initial value, so these strings must match
        // the managed declaration.
        MonoClass* requestClass = mono_object_get_class(request);
        // Mono takes the object pointer itself as the value of a reference field, not the address
        // of a variable. The stored reference also keeps the bundle's script object reachable
        // while the request lives.
        if (MonoClassField* bundleField = mono_class_get_field_from_name(requestClass, "m_AssetBundle"))
            mono_field_set_value(request, bundleField, bundle);
        if (MonoClassField* pathField = mono_class_get_field_from_name(requestClass, "m_Path"))
            mono_field_set_value(request, pathField, name.GetScriptingString());
        // The type is only recorded here. Unlike the synchronous loads, no filter is built from it
        // and the operation is started without it.
        if (MonoClassField* typeField = mono_class_get_field_from_name(requestClass, "m_Type"))
            mono_field_set_value(request, typeField, type);
        return request;
    }

}

MonoObject* AssetBundleCreateRequest_Get_Custom_PropAssetBundle(ScriptingObjectWithIntPtrField<AssetBundleCreateRequest> self)
{
    AssetBundleCreateRequest* request = self.GetPtr();
    if (request == nullptr)
        return nullptr;
    // The request gives an instance ID rather than a pointer, so the bundle is looked up again on
    // every read of the property.
    return Scripting::ScriptingWrapperFor(PPtrDereference(request->GetAssetBundleInstanceID()));
}

void AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(ScriptingObjectWithIntPtrField<AssetBundleCreateRequest> self)
{
    // Declares request from the script holder and leaves the function when there is none to work
    // on.
    ORLIM_HOLDER_OR_RETURN(request, self)
    request->DisableCompatibilityChecks();
}

// Wraps the bytes in a request and returns its script object. A null array yields null, while an
// empty one still produces a request.
MonoObject* AssetBundle_CUSTOM_CreateFromMemory(MonoArray* binary)
{
    if (binary == nullptr)
        return nullptr;
    const uint32_t length = uint32_t(scripting_array_length(binary));
    // Element 0 exists only in a non-empty array, so an empty one is passed on as a null pointer
    // with length 0. The element size is 1 because the array holds bytes.
    const uint8_t* bytes = length != 0 ? static_cast<const uint8_t*>(scripting_array_element_ptr(binary, 0, 1)) : nullptr;
    AssetBundleCreateRequest* request = ORLIM_NEW(AssetBundleCreateRequest, kMemFile)(bytes, length);
    return CreateScriptingAsyncOperation(GetScriptingManager().GetCommonClasses().assetBundleCreateRequest, request);
}

// Extracts within the call and returns the bundle itself, where the call above returns a request.
MonoObject* AssetBundle_CUSTOM_CreateFromMemoryImmediate(MonoArray* binary)
{
    if (binary == nullptr)
        return nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(scripting_array_element_ptr(binary, 0, 1));
    return Scripting::ScriptingWrapperFor(ExtractAssetBundle(bytes, uint32_t(scripting_array_length(binary)), true));
}

MonoObject* AssetBundle_CUSTOM_CreateFromFile(ICallString path)
{
    return Scripting::ScriptingWrapperFor(ExtractAssetBundle(path.AsUTF8()));
}

MonoObject* AssetBundle_Get_Custom_PropMainAsset(ReadOnlyScriptingObjectOfType<AssetBundle> self)
{
    ORLIM_SELF_OR_RETURN(bundle, self, nullptr)
    return Scripting::ScriptingWrapperFor(LoadMainObjectFromAssetBundle(*bundle));
}

ScriptingBool AssetBundle_CUSTOM_Contains(ReadOnlyScriptingObjectOfType<AssetBundle> self, ICallString name)
{
    std::string path = name.AsUTF8();
    // Only ASCII capitals are folded: 'R' is 82, and 82 - 65 + 97 gives 114, 'r', so
    // "Art/Rock.PNG" is looked up as "art/rock.png". Bytes of multi-byte UTF-8 characters lie
    // outside A to Z and stay as they are.
    for (char& c : path)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    ORLIM_SELF_OR_RETURN(bundle, self, 0)
    const AssetBundle::range found = bundle->GetPathRange(path);
    // Equal ends mean an empty range. Several entries under one path still answer 1, and no asset
    // is loaded to find out.
    return found.first != found.second ? 1 : 0;
}

// The old names answer nothing, whatever they are given.
MonoObject* AssetBundle_CUSTOM_Load(ReadOnlyScriptingObjectOfType<AssetBundle>, ICallString, MonoObject*)
{
    return nullptr;
}

MonoObject* AssetBundle_CUSTOM_LoadAsync(ReadOnlyScriptingObjectOfType<AssetBundle>, ICallString, MonoObject*)
{
    return nullptr;
}

MonoArray* AssetBundle_CUSTOM_LoadAll(ReadOnlyScriptingObjectOfType<AssetBundle>, MonoObject*)
{
    // Null, not an empty array, so a caller must test the result before taking its length.
    return nullptr;
}

MonoObject* AssetBundle_CUSTOM_LoadAssetAsync_Internal(ReadOnlyScriptingObjectOfType<AssetBundle> self, ICallString name, MonoObject* type)
{
    ORLIM_SELF_OR_RETURN(bundle, self, nullptr)
    return LoadRequestFor(self.GetScriptingObject(), *bundle, name, type, false);
}

// Differs from the call above only in the last flag, which asks the operation for the sub-assets
// too.
MonoObject* AssetBundle_CUSTOM_LoadAssetWithSubAssetsAsync_Internal(ReadOnlyScriptingObjectOfType<AssetBundle> self, ICallString name, MonoObject* type)
{
    ORLIM_SELF_OR_RETURN(bundle, self, nullptr)
    return LoadRequestFor(self.GetScriptingObject(), *bundle, name, type, true);
}

MonoObject* AssetBundle_CUSTOM_LoadAsset_Internal(ReadOnlyScriptingObjectOfType<AssetBundle> self, ICallString name, MonoObject* type)
{
    ORLIM_SELF_OR_RETURN(bundle, self, nullptr)
    return Scripting::ScriptingWrapperFor(LoadNamedObjectFromAssetBundle(*bundle, name.AsUTF8(), MatcherFor(type)));
}

MonoArray* AssetBundle_CUSTOM_LoadAssetWithSubAssets_Internal(ReadOnlyScriptingObjectOfType<AssetBundle> self, ICallString name, MonoObject* type)
{
    ORLIM_SELF_OR_RETURN(bundle, self, nullptr)
    std::vector<Object*> found;
    // Appends the objects that pass the type filter; found owns only the pointers, not the
    // objects.
    LoadAssetWithSubAssetFromAssetBundle(*bundle, name.AsUTF8(), MatcherFor(type), found);
    // The elements are typed as the engine's base object whatever type was requested, so narrowing
    // is left to the caller. When nothing matches, the array has length 0 instead of being null.
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().engineObject, sizeof(void*), found.size());
    for (size_t i = 0; i < found.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), Scripting::ScriptingWrapperFor(found[i]));
    return array;
}

void AssetBundle_CUSTOM_Unload(ReadOnlyScriptingObjectOfType<AssetBundle> self, ScriptingBool unloadAllLoadedObjects)
{
    // Any nonzero flag counts as true. The bundle pointer must not be used after the unload call.
    ORLIM_SELF_OR_RETURN(bundle, self)
    UnloadAssetBundle(bundle, unloadAllLoadedObjects != 0);
}

MonoArray* AssetBundle_CUSTOM_GetAllAssetNames(ReadOnlyScriptingObjectOfType<AssetBundle> self)
{
    ORLIM_SELF_OR_RETURN(bundle, self, nullptr)
    std::vector<std::string> names;
    GetAllAssetNamesFromAssetBundle(*bundle, names);
    return StringsToScripting(names);
}

MonoArray* AssetBundle_CUSTOM_GetAllScenePaths(ReadOnlyScriptingObjectOfType<AssetBundle> self)
{
    ORLIM_SELF_OR_RETURN(bundle, self, nullptr)
    std::vector<std::string> paths;
    GetAllScenePathsFromAssetBundle(*bundle, paths);
    return StringsToScripting(paths);
}

MonoArray* AssetBundleManifest_CUSTOM_GetAllAssetBundles(ReadOnlyScriptingObjectOfType<AssetBundleManifest> self)
{
    ORLIM_SELF_OR_RETURN(manifest, self, nullptr)
    std::vector<std::string> names;
    manifest->GetAllAssetBundles(names);
    return StringsToScripting(names);
}

MonoArray* AssetBundleManifest_CUSTOM_GetAllAssetBundlesWithVariant(ReadOnlyScriptingObjectOfType<AssetBundleManifest> self)
{
    ORLIM_SELF_OR_RETURN(manifest, self, nullptr)
    std::vector<std::string> names;
    manifest->GetAllAssetBundlesWithVariant(names);
    return StringsToScripting(names);
}

// The hash is returned by value, so a default-constructed one stands in where the other manifest
// calls answer null.
Hash128 AssetBundleManifest_CUSTOM_GetAssetBundleHash(ReadOnlyScriptingObjectOfType<AssetBundleManifest> self, ICallString assetBundleName)
{
    ORLIM_SELF_OR_RETURN(manifest, self, Hash128())
    return manifest->GetAssetBundleHash(assetBundleName.AsUTF8());
}

MonoArray* AssetBundleManifest_CUSTOM_GetDirectDependencies(ReadOnlyScriptingObjectOfType<AssetBundleManifest> self, ICallString assetBundleName)
{
    ORLIM_SELF_OR_RETURN(manifest, self, nullptr)
    std::vector<std::string> names;
    manifest->CollectDirectDependencies(assetBundleName.AsUTF8(), names);
    return StringsToScripting(names);
}

MonoArray* AssetBundleManifest_CUSTOM_GetAllDependencies(ReadOnlyScriptingObjectOfType<AssetBundleManifest> self, ICallString assetBundleName)
{
    ORLIM_SELF_OR_RETURN(manifest, self, nullptr)
    std::vector<std::string> names;
    manifest->CollectAllDependencies(assetBundleName.AsUTF8(), names);
    return StringsToScripting(names);
}
