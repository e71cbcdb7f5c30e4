/*
 * Converts script GUI content objects into native GUIContent by reading their fields directly from
 * managed memory, either into a caller's target or into one shared instance.
 */
#include "Runtime/IMGUI/GUIContent.h"

#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // The script content's fields, in the order the engine assembly declares them.
    struct MonoGUIContentLayout
    {
        MonoString* text;
        MonoObject* image;
        MonoString* tooltip;
    };

    GUIContent s_TempGUIContent;

    const MonoGUIContentLayout& Fields(MonoObject* content)
    {
        // The fields are taken to start right after the object header, so the layout struct must
        // match the managed class in order and size.
        return *reinterpret_cast<const MonoGUIContentLayout*>(reinterpret_cast<const char*>(content) + sizeof(MonoObject));
    }

    void Clear(UTF16String& text)
    {
        // Borrowing nothing leaves an empty string, whether it owned a buffer or not.
        text.BorrowString(nullptr);
    }
}

void MonoGUIContentToNative(MonoObject* content, GUIContent& target)
{
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        // Every member is reset, since a reused target would otherwise keep the previous
        // conversion's values.
        Clear(target.text);
        Clear(target.tooltip);
        target.image = 0;
        return;
    }
    const MonoGUIContentLayout& fields = Fields(content);
    target.text.BorrowString(fields.text);
    target.tooltip.BorrowString(fields.tooltip);
    target.image = 0;
    // A wrapper can exist without a native object behind it; that counts as no image and leaves 0.
    if (fields.image != nullptr && Scripting::GetCachedPtrFromScriptingWrapper(fields.image) != nullptr)
        target.image = Scripting::GetInstanceIDFromScriptingWrapper(fields.image);
}

GUIContent& MonoGUIContentToTempNative(MonoObject* content)
{
    MonoGUIContentToNative(content, s_TempGUIContent);
    return s_TempGUIContent;
}
