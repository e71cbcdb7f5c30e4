#pragma once

// The native side of a script's text generator: lays a UTF-8 string out with the settings
// of a UI text element (best fit, wrap and overflow, anchor, pivot), places it in its
// rectangle with y up, and keeps vertices, character and line records for scripts.

#include <cstdint>
#include <string>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace TextRenderingPrivate
{
class Font;

struct UICharInfo
{
    Vector2f cursorPosition;
    float advance;
};
static_assert(sizeof(UICharInfo) == 12, "shared with scripts");

struct UILineInfo
{
    int32_t startCharacter;
    int32_t height;
};
static_assert(sizeof(UILineInfo) == 8, "shared with scripts");

enum HorizontalWrapMode { kHorizontalWrap = 0, kHorizontalOverflow = 1 };
enum VerticalWrapMode { kVerticalTruncate = 0, kVerticalOverflow = 1 };

class ScriptingTextGenerator
{
public:
    ScriptingTextGenerator();

    static void GetStringRenderInfo(ScriptingTextGenerator& generator, const std::string& text, Font* font, ColorRGBA32 color,
                                    int fontSize, float scaleFactor, float lineSpacing, int fontStyle, bool richText, bool bestFit,
                                    int minSize, int maxSize, int verticalMode, int horizontalMode, bool fitRectToText, int anchor,
                                    const Vector2f& rectSize, const Vector2f& pivot, bool convertColors, bool allowVerticalOverflow);
    // The offset that places laid-out text in a rectangle, with f the vertical room left.
    static Vector2f GetTextOffset(const Vector2f& rectSize, float verticalRoom, int anchor, const Vector2f& pivot, bool pixelCorrect);

    void InitVerts(int count);
    void InitCharAndLineInfo(int lineCount, int characterCount);

    dynamic_array<UI::UIVertex> vertices;
    dynamic_array<UICharInfo> characters;
    dynamic_array<UILineInfo> lines;
    bool valid;
    Vector2f rectExtents;
    int vertexCount;
    int fontSizeUsedForBestFit;
};
}
