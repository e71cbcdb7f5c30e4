/*
 * Converts between script-side objects and the engine's references in both directions. Incoming
 * wrappers are resolved to their native object and then held as PPtr, one at a time or for a whole
 * array. Outgoing references, object pointers and strings become wrappers or new managed arrays,
 * filled element by element in the order of the input.
 */
#include "Runtime/Export/ModuleBindingHelpers.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

PPtr<Object> ScriptingObjectToPPtr(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return PPtr<Object>();
    // Read through the native object: a destroyed object's wrapper has no pointer.
    const Object* object = static_cast<const Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
    // Reached with a null object when the wrapper outlived its engine object; the reference is
    // then empty, as for a null wrapper.
    return PPtr<Object>(object);
}

void ScriptingObjectArrayToPPtrs(MonoArray* array, dynamic_array<PPtr<Object> >& out)
{
    const int count = static_cast<int>(mono_array_length_safe(array));
    // The new elements hold no defined value until the loop below writes each one.
    out.resize_uninitialized(count);
    for (int i = 0; i < count; ++i)
        out[i] = ScriptingObjectToPPtr(Scripting::GetScriptingArrayObjectElementNoRefImpl(array, i));
}

MonoObject* PPtrToScriptingWrapper(PPtr<Object> reference)
{
    return Scripting::ScriptingWrapperFor(reference);
}

MonoArray* CreateScriptingObjectArray(Object* const* objects, int count, MonoClass* elementClass)
{
    // Without an element class no array can be typed, so the caller gets null rather than an empty
    // array.
    if (elementClass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(elementClass, sizeof(MonoObject*), count);
    for (int i = 0; i < count; ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, i, Scripting::ScriptingWrapperFor(objects[i]));
    return array;
}

MonoArray* StringsToScripting(const std::vector<std::string>& texts)
{
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        Scripting::SetScriptingArrayStringElementImpl(array, int(i), scripting_string_new(texts[i].data(), texts[i].size()));
    return array;
}
