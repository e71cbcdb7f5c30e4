#pragma once

// What a GUI control shows: text, tooltip and the instance ID of an image (0 for none).

#include "Runtime/TextRendering/UTF16String.h"

typedef struct _MonoObject MonoObject;

struct GUIContent
{
    UTF16String text;
    UTF16String tooltip;
    int32_t image = 0;
};

// Fills the content from a script GUI content object; its strings borrow the script's
// characters and stay valid while the script object does.
void MonoGUIContentToNative(MonoObject* content, GUIContent& target);
// The same into the one shared content that every GUI script call converts into; valid
// until the next conversion.
GUIContent& MonoGUIContentToTempNative(MonoObject* content);
