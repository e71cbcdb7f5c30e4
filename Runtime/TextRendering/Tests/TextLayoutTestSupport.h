#pragma once

// A static font with made-up glyphs whose every measure is known: letters and digits
// advance 10 pixels and draw an 8 x 10 box one pixel in, '.' advances 5, 'W' 30, a space
// 10. Size 10, line spacing 12, ascent 8. Layouts of it can be checked to the pixel.

#include <string>
#include <vector>

#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/NativeTextGenerator.h"
#include "Runtime/TextRendering/Tests/FontTestSupport.h"
#include "Runtime/TextRendering/UTF16String.h"

namespace TextLayoutTesting
{
inline float AdvanceOf(unsigned c)
{
    if (c == '.')
        return 5.0f;
    if (c == 'W')
        return 30.0f;
    return 10.0f;
}

// The texture rectangle of a character: a cell of a 16 x 16 grid.
inline Rectf CellOf(unsigned c)
{
    return Rectf(float(c % 16) / 16.0f, float(c / 16) / 16.0f, 1.0f / 16.0f, 1.0f / 16.0f);
}

inline void FillMeasuredGlyphs(TextRendering::Font& font)
{
    font.SetFontSize(10);
    font.SetLineSpacing(12.0f);
    font.SetAscent(8.0f);
    std::vector<TextRendering::Font::CharacterInfo>& rects = font.GetCharacterRects();
    rects.clear();
    for (unsigned c = 32; c < 127; ++c)
    {
        TextRendering::Font::CharacterInfo info;
        info.index = c;
        info.width = AdvanceOf(c);
        info.vert = c == ' ' ? Rectf(0, 0, 0, 0) : Rectf(1, 0, info.width - 2, -10);
        info.uv = CellOf(c);
        rects.push_back(info);
    }
    font.CacheRects();
}

// One layout with the dynamic array it writes, sized as every caller sizes it.
struct Layout
{
    dynamic_array<UI::UIVertex> vertices;
    TextRenderingPrivate::NativeTextGenerator generator;
    bool result;

    Layout(const std::u16string& text, TextRendering::Font& font, float wrapWidth = 0, int alignment = 0, bool richText = true,
           bool pixelCorrect = false, float height = 1.0e30f, bool allowVerticalOverflow = false, int tabSize = 4)
        : vertices((text.size() + 1) * 4, UI::DefaultUIVertex(), kMemTempAlloc)
        , generator(Units(text), font, ColorRGBA32(255, 255, 255, 255), 0, 1.0f, Vector2f(wrapWidth, height), richText, 0, 1.0f, alignment,
                    tabSize, pixelCorrect, 1.0f, false, allowVerticalOverflow, vertices)
    {
        result = TextRenderingPrivate::InternalStringGenerator(generator, false);
    }

    static UTF16String Units(const std::u16string& text)
    {
        UTF16String units;
        if (!text.empty())
        {
            uint16_t* buffer = AllocateUTF16Memory(int(text.size()) * 2);
            std::memcpy(buffer, text.data(), text.size() * 2);
            units.TakeOverPreAllocatedUTF16Bytes(buffer, int(text.size()));
        }
        return units;
    }

    // The left x of character i's quad and its top y.
    float Left(int i) const { return vertices[size_t(i) * 4].position.x; }
    float Top(int i) const { return vertices[size_t(i) * 4].position.y; }
};
}
