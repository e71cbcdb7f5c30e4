#pragma once

// Records the text module's script calls copy between managed and native memory, laid
// out as their managed structs.

#include <cstdint>
#include "Runtime/Math/Rect.h"
#include "Runtime/TextRendering/ScriptingTextGenerator.h"

// A glyph as scripts see it: the engine's record up to style, then flipped and ascent.
struct ScriptingCharacterInfo
{
    int32_t index;
    Rectf uv;
    Rectf vert;
    float width;
    int32_t size;
    int32_t style;
    uint8_t flipped;
    uint8_t padding[3];
    int32_t ascent;
};
static_assert(sizeof(ScriptingCharacterInfo) == 56, "the managed CharacterInfo is 56 bytes");
