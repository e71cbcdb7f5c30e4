#pragma once

// The text rendering module's services to the immediate-mode GUI: the text mesh cache
// and the font's width measurement. Null while the module is absent; the module sets it
// when it initialises and clears it when it cleans up.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

struct UTF16String;
namespace TextRenderingPrivate
{
class Font;
class TextMeshGenerator;
}

namespace TextRendering
{
class ITextRendering
{
public:
    virtual ~ITextRendering() {}
    virtual TextRenderingPrivate::TextMeshGenerator& TMGenGet(const UTF16String& text, TextRenderingPrivate::Font* font, int anchor,
                                                              int alignment, float wrapWidth, float tabSize, float lineSpacing,
                                                              bool richText, bool pixelCorrect, ColorRGBA32 color, int fontSize,
                                                              int fontStyle) const = 0;
    virtual Vector2f TMGenGetCursorPosition(const TextRenderingPrivate::TextMeshGenerator& generator, const Rectf& rect, int index) const = 0;
    virtual int TMGenGetCursorIndexAtPosition(const TextRenderingPrivate::TextMeshGenerator& generator, const Rectf& rect,
                                              const Vector2f& point) const = 0;
    virtual void TMGenFlush() const = 0;
    virtual int FontGetNumCharactersThatFitWithinWidth(TextRenderingPrivate::Font& font, const UTF16String& text, float width, int size,
                                                       unsigned int style) const = 0;
};

ITextRendering* GetITextRendering();
void SetITextRendering(ITextRendering* value);
}
