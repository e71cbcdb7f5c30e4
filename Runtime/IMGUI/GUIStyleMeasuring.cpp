/*
 * Turns a style's padding, font, alignment and image placement into sizes and cursor positions for
 * a piece of GUI content. The sizing methods measure the text through a text mesh generator,
 * combine its bounds with the image's pixel size as the image position asks, then add padding; a
 * fixed dimension takes precedence over the measured one. The cursor methods pass the text system
 * the same content rectangle the generator was built with, so a pixel position and a string index
 * refer to one layout. Results also depend on the current GUI state and font.
 */
#include <algorithm>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/TextUtil.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

using TextRenderingPrivate::Font;
using TextRenderingPrivate::TextMeshGenerator;

namespace
{
    // A null generator measures as zero, so callers can add or compare the result without a check
    // of their own.
    Vector2f BoundsSize(const TextMeshGenerator* generator)
    {
        return generator != nullptr ? Vector2f(generator->GetBounds().width, generator->GetBounds().height) : Vector2f(0, 0);
    }
}

Rectf GUIStyle::GetContentRect(const Rectf& r) const
{
    // With r = (10, 10, 100, 20) and padding left 4, right 6, top 2, bottom 3, the result is (14,
    // 12, 90, 15). Nothing is clamped: padding wider than r gives a negative width.
    const float left = r.x + float(m_Padding.m_Left), top = r.y + float(m_Padding.m_Top);
    return Rectf(left, top, (r.x + r.width - float(m_Padding.m_Right)) - left, (r.y + r.height - float(m_Padding.m_Bottom)) - top);
}

Texture* GUIStyle::ResolveImage(const GUIContent& content)
{
    // The type check must come before the cast, since the reference may lead to an object that is
    // not a texture; that case counts as no image.
    Object* object = PPtrDereference(content.image);
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

ColorRGBA32 GUIStyle::GetGeneratorColor() const
{
    const GUIState& state = GetGUIState();
    // The three colours multiply per channel, and a disabled GUI then halves alpha: 0.8 becomes
    // 0.4.
    ColorRGBAf color = m_Normal.m_TextColor * state.m_OnGUIState.color * state.m_OnGUIState.contentColor;
    if (state.m_OnGUIState.enabled == 0)
        color.a *= 0.5f;
    return GUIColorToRGBA32(color);
}

TextMeshGenerator* GUIStyle::GetGenerator(const Rectf& rect, GUIContent& content) const
{
    return GetGenerator(rect, content, GetGeneratorColor());
}

TextMeshGenerator* GUIStyle::GetGenerator(const Rectf& rect, GUIContent& content, ColorRGBA32 color) const
{
    return IMGUI::GetGenerator(GetContentRect(rect), content, GetCurrentFont(), m_Alignment, m_WordWrap, m_RichText, color, m_FontSize,
                               m_FontStyle, m_ImagePosition);
}

float GUIStyle::GetLineHeight() const
{
    const Font* font = GetCurrentFont();
    if (font == nullptr)
        return 0;
    const float spacing = font->GetLineSpacing();
    const int size = font->GetFontSize();
    // Scales the font's spacing to the style's size: spacing 20 at font size 16 becomes 30 for a
    // style size of 24. A zero style size keeps the font's own spacing, and a zero font size must
    // not reach the division.
    return m_FontSize != 0 && size != 0 ? float(m_FontSize) * spacing / float(size) : spacing;
}

Vector2f GUIStyle::CalcSize(GUIContent& content) const
{
    // With both dimensions fixed the content cannot change the answer, so no text is generated.
    if (m_FixedWidth != 0 && m_FixedHeight != 0)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    Vector2f text(0, 0), image(0, 0);
    if (content.text.length != 0 && m_ImagePosition != kImageOnly)
        text = BoundsSize(GetGenerator(Rectf(0, 0, 0, 0), content));
    Texture* texture = ResolveImage(content);
    if (texture != nullptr && m_ImagePosition != kTextOnly)
        image = Vector2f(float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    Vector2f size(0, 0);
    // For text of 60 x 16 and an image of 32 x 32, image left gives 92 x 32 and image above gives
    // 60 x 48, before padding.
    switch (m_ImagePosition)
    {
        case kImageLeft: size = Vector2f(text.x + image.x, std::max(image.y, text.y)); break;
        case kImageAbove: size = Vector2f(std::max(image.x, text.x), text.y + image.y); break;
        case kImageOnly: size = image; break;
        case kTextOnly: size = text; break;
        default: break;
    }
    // An empty label still takes a line.
    if (m_ImagePosition != kImageOnly && texture == nullptr && content.text.length == 0)
        size.y = GetLineHeight();
    // A fixed dimension is the outer size, so padding is not added to it.
    size.x = m_FixedWidth != 0 ? m_FixedWidth : size.x + float(m_Padding.m_Left + m_Padding.m_Right);
    size.y = m_FixedHeight != 0 ? m_FixedHeight : size.y + float(m_Padding.m_Top + m_Padding.m_Bottom);
    return size;
}

float GUIStyle::CalcHeight(GUIContent& content, float width) const
{
    if (m_FixedHeight != 0)
        return m_FixedHeight;
    Texture* texture = ResolveImage(content);
    const float ih = texture != nullptr ? float(texture->GetDataHeight()) : 0.0f;
    // GetGenerator takes the padding off this width, so the text is laid out in the space it
    // really has.
    const float th = BoundsSize(GetGenerator(Rectf(0, 0, width, 1000), content)).y;
    float height = 0;
    switch (m_ImagePosition)
    {
        case kImageLeft: height = std::max(ih, th); break;
        case kImageAbove: height = th + ih; break;
        case kImageOnly: height = ih; break;
        case kTextOnly: height = th; break;
        default: break;
    }
    return height + float(m_Padding.m_Top + m_Padding.m_Bottom);
}

void GUIStyle::CalcMinMaxWidth(GUIContent& content, float* outMinWidth, float* outMaxWidth) const
{
    if (m_FixedWidth != 0)
    {
        *outMinWidth = *outMaxWidth = m_FixedWidth;
        return;
    }
    TextRendering::ITextRendering* rendering = TextRendering::GetITextRendering();
    if (rendering == nullptr)
        return;
    // The style's size and style apply only to its own font.
    const bool ownFont = PPtrDereference(m_Font.GetInstanceID()) != nullptr;
    const TextMeshGenerator& generator =
        rendering->TMGenGet(content.text, GetCurrentFont(), m_Alignment, TextRenderingPrivate::kAlignmentFromAnchor, 0, 16, 1, m_RichText,
                            true, ColorRGBA32(255, 255, 255, 255), ownFont ? m_FontSize : 0, ownFont ? m_FontStyle : 0);
    float maxWidth = generator.GetBounds().width;
    // Wrapped text may shrink to 32, but no further than its full width: 200 gives 32 to 200,
    // while 20 gives 20 to 20. Without wrapping both ends are equal.
    float minWidth = m_WordWrap ? std::min(maxWidth, 32.0f) : maxWidth;
    if (Texture* texture = ResolveImage(content))
    {
        const float iw = float(texture->GetDataWidth());
        // With text of 32 to 200 and an image 48 wide, image above gives 48 to 200, image left 80
        // to 248 and image only 48 to 48. Text only leaves the range alone.
        switch (m_ImagePosition)
        {
            case kImageOnly: minWidth = maxWidth = iw; break;
            case kImageAbove:
                minWidth = std::max(minWidth, iw);
                maxWidth = std::max(maxWidth, iw);
                break;
            case kImageLeft:
                minWidth += iw;
                maxWidth += iw;
                break;
            default: break;
        }
    }
    const float padding = float(m_Padding.m_Left + m_Padding.m_Right);
    *outMinWidth = minWidth + padding;
    *outMaxWidth = maxWidth + padding;
}

int GUIStyle::GetNumCharactersThatFitWithinWidth(const UTF16String& text, float width) const
{
    TextRendering::ITextRendering* rendering = TextRendering::GetITextRendering();
    Font* font = GetCurrentFont();
    if (rendering == nullptr || font == nullptr)
        return 0;
    // The width passed in is the outer one, so horizontal padding comes off before characters are
    // counted.
    return rendering->FontGetNumCharactersThatFitWithinWidth(*font, text, width - float(m_Padding.m_Left + m_Padding.m_Right), m_FontSize,
                                                             unsigned(m_FontStyle));
}

Vector2f GUIStyle::GetCursorPixelPosition(const Rectf& rect, GUIContent& content, int index) const
{
    const TextMeshGenerator* generator = GetGenerator(rect, content);
    if (generator == nullptr)
        return Vector2f(0, 0);
    // GetCursorStringIndex subtracts the same two offsets, so both methods must change together.
    // With offsets of 2 and -30 in x, a cursor laid out at 100 is reported at 72, and a point at
    // 72 is looked up at 100.
    return TextRendering::GetITextRendering()->TMGenGetCursorPosition(*generator, GetContentRect(rect), index) + m_ContentOffset +
           m_ClipOffset;
}

int GUIStyle::GetCursorStringIndex(const Rectf& rect, GUIContent& content, const Vector2f& point) const
{
    const TextMeshGenerator* generator = GetGenerator(rect, content);
    if (generator == nullptr)
        return 0;
    return TextRendering::GetITextRendering()->TMGenGetCursorIndexAtPosition(*generator, GetContentRect(rect),
                                                                             point - (m_ContentOffset + m_ClipOffset));
}
