/*
 * Fills a script's generic list of reflection probe blend values from native code by writing the
 * list's private fields directly. Both entry points start by looking up those fields on the
 * object's class, which doubles as the type check. The store then reuses or replaces the item
 * array, copies the elements in, and last sets the count and version. A caller may run the check
 * alone before it gathers probes, because the store repeats it.
 */
#include "Runtime/Export/ReflectionProbeBlendListBindingHelpers.h"

#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    // A probe blend value in a script list: the probe's wrapper, then its weight.
    struct ScriptingReflectionProbeBlendInfo
    {
        MonoObject* probe;
        float weight;
    };
    // An 8-byte reference, a 4-byte float and 4 bytes of tail padding make 16, so this holds for
    // 64-bit builds.
    static_assert(sizeof(ScriptingReflectionProbeBlendInfo) == 16, "the managed layout is 16 bytes");

    struct BlendListFields
    {
        MonoClassField* items = nullptr;
        MonoClassField* size = nullptr;
        MonoClassField* version = nullptr;
    };

    bool FindBlendListFields(MonoObject* result, BlendListFields& fields)
    {
        if (result == nullptr)
        {
            Scripting::RaiseArgumentException("The result list cannot be null.");
            return false;
        }
        MonoClass* listClass = scripting_object_get_class(result);
        fields.items = Scripting::BackingArrayFieldForListOfT(listClass);
        fields.size = scripting_class_get_field_from_name(listClass, "_size");
        fields.version = scripting_class_get_field_from_name(listClass, "_version");
        if (fields.items == nullptr || fields.size == nullptr || fields.version == nullptr)
        {
            Scripting::RaiseArgumentException("The result must be a list of reflection probe blend values.");
            return false;
        }
        return true;
    }
}

bool IsReflectionProbeBlendList(MonoObject* result)
{
    BlendListFields fields;
    return FindBlendListFields(result, fields);
}

void StoreReflectionProbeBlendList(MonoObject* result, const dynamic_array<ReflectionProbeBlendInfo>& probes)
{
    BlendListFields fields;
    if (!FindBlendListFields(result, fields))
        return;
    MonoClass* blendClass = GetScriptingManager().GetCommonClasses().reflectionProbeBlendInfo;
    const size_t count = probes.size();
    MonoArray* items = nullptr;
    mono_field_get_value(result, fields.items, &items);
    // With 5 probes an array of 4 is replaced by one of 5, while 3 probes reuse it and leave slot
    // 3 alone. A null array is replaced even for no probes.
    if (items == nullptr || size_t(scripting_array_length(items)) < count)
    {
        items = scripting_array_new(blendClass, sizeof(ScriptingReflectionProbeBlendInfo), count);
        mono_field_set_value(result, fields.items, items);
    }
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingReflectionProbeBlendInfo value = {Scripting::ScriptingWrapperFor(reinterpret_cast<Object*>(probes[i].probe)), probes[i].weight};
        // The element holds an object reference, so it is copied through the write barrier: a
        // plain memory copy could hide the reference from the collector.
        mono_gc_wbarrier_value_copy(scripting_array_element_ptr(items, int(i), sizeof(value)), &value, 1, blendClass);
    }
    int size = int(count);
    // Mono takes the address of a value-type field's new value, but the object itself for a
    // reference field such as the item array above.
    mono_field_set_value(result, fields.size, &size);
    int version = 0;
    mono_field_get_value(result, fields.version, &version);
    ++version;
    // A changed version makes an enumerator already running over the list throw instead of reading
    // replaced elements.
    mono_field_set_value(result, fields.version, &version);
}
