#pragma once

// What a GUI control shows: text, tooltip and the instance ID of an image (0 for none).

#include "Runtime/TextRendering/UTF16String.h"

struct GUIContent
{
    UTF16String text;
    UTF16String tooltip;
    int32_t image = 0;
};
