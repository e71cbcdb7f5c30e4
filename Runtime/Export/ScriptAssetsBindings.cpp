/*
 * Gives scripts the content of a text asset as a string or as a byte array, both made from the
 * same native string. A missing asset raises NullReferenceException and returns null.
 */
#include <cstring>
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/TextAsset.h"

namespace
{
    // The text ends at the first zero byte; bytes that are not UTF-8 give "".
    MonoString* TextAsset_Get_Custom_PropText(ReadOnlyScriptingObjectOfType<TextAsset> self)
    {
        ORLIM_SELF_OR_RETURN(asset, self, nullptr)
        return scripting_string_new(asset->GetScript().c_str());
    }

    // The length comes from size(), so zero bytes are kept: content of a, zero, b gives three
    // bytes here but only "a" as text.
    MonoArray* TextAsset_Get_Custom_PropBytes(ReadOnlyScriptingObjectOfType<TextAsset> self)
    {
        ORLIM_SELF_OR_RETURN(asset, self, nullptr)
        const std::string& bytes = asset->GetScript();
        MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().byte, 1, bytes.size());
        // Element 0 does not exist in an empty array, so nothing is copied then.
        if (!bytes.empty())
            memcpy(scripting_array_element_ptr(array, 0, 1), bytes.data(), bytes.size());
        return array;
    }
}

#define ORLIM_SCRIPTASSETS_ICALLS(ICALL)                                          \
    ICALL("OrlimEngine.TextAsset::get_text", TextAsset_Get_Custom_PropText)        \
    ICALL("OrlimEngine.TextAsset::get_bytes", TextAsset_Get_Custom_PropBytes)

ORLIM_DEFINE_BINDINGS_GROUP(ScriptAssets, ORLIM_SCRIPTASSETS_ICALLS)
