// The native side of the script's asset bundle.
#include "generated/common/modules/AssetBundleBindings.h"

#include <vector>
#include "Runtime/Misc/AssetBundleExtraction.h"
#include "Runtime/Misc/AssetBundleLoading.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    AssetTypeMatcher MatcherFor(MonoObject* type)
    {
        MonoClass* klass = type != nullptr ? scripting_class_from_systemtypeinstance(type) : nullptr;
        return [klass](Object& object) {
            MonoObject* wrapper = Scripting::ScriptingWrapperFor(&object);
            if (wrapper == nullptr || klass == nullptr)
                return false;
            MonoClass* wrapperClass = mono_object_get_class(wrapper);
            return wrapperClass == klass || scripting_class_is_subclass_of(wrapperClass, klass);
        };
    }

    MonoArray* StringsToScripting(const std::vector<std::string>& texts)
    {
        MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            Scripting::SetScriptingArrayStringElementImpl(array, int(i), scripting_string_new(texts[i].data(), texts[i].size()));
        return array;
    }
}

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
    for (char& c : path)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    ORLIM_SELF_OR_RETURN(bundle, self, 0)
    const AssetBundle::range found = bundle->GetPathRange(path);
    return found.first != found.second ? 1 : 0;
}

// The old name answers nothing, whatever it is given.
MonoObject* AssetBundle_CUSTOM_Load(ReadOnlyScriptingObjectOfType<AssetBundle>, ICallString, MonoObject*)
{
    return nullptr;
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
    LoadAssetWithSubAssetFromAssetBundle(*bundle, name.AsUTF8(), MatcherFor(type), found);
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().engineObject, sizeof(void*), found.size());
    for (size_t i = 0; i < found.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), Scripting::ScriptingWrapperFor(found[i]));
    return array;
}

void AssetBundle_CUSTOM_Unload(ReadOnlyScriptingObjectOfType<AssetBundle> self, ScriptingBool unloadAllLoadedObjects)
{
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
