/*
 * Keeps one current font and one draw-text material as instance IDs, and turns measuring requests
 * into text generators obtained from the text rendering module. The size, height and cursor
 * functions share one helper that uses the current font, while styles pass their own font and
 * options through GetGenerator. Without the module, measurements come out as zero and generators
 * as null.
 */
#include "Runtime/IMGUI/TextUtil.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/Utilities/LogAssert.h"

using TextRenderingPrivate::Font;
using TextRenderingPrivate::TextMeshGenerator;

namespace
{
    // IDs rather than pointers: an object destroyed in the meantime then resolves to null instead
    // of leaving a dangling pointer. 0 means none set.
    int s_CurrentFont = 0;
    int s_CurrentMaterial = 0;

    namespace TextUtil_Static
    {
        // By instance ID: the font goes with the built-in resources at engine clean-up and
        // is looked up again by the next engine.
        int s_DefaultFont = 0;
    }

    const ColorRGBA32 kOpaqueWhite(255, 255, 255, 255);
    const float kTabSize = 16.0f;

    // Lays out with rich text off, so markup is measured as ordinary characters. A wrap width of 0
    // means no wrapping. The generator belongs to the rendering module, and callers must not free
    // it.
    TextMeshGenerator* Measure(const UTF16String& text, int anchor, float wrapWidth)
    {
        TextRendering::ITextRendering* rendering = TextRendering::GetITextRendering();
        if (rendering == nullptr)
            return nullptr;
        return &rendering->TMGenGet(text, GetTextFont(), anchor, TextRenderingPrivate::kAlignmentFromAnchor, wrapWidth, kTabSize, 1.0f,
                                    false, true, kOpaqueWhite, 0, 0);
    }
}

void SetTextFont(Font* font)
{
    s_CurrentFont = font != nullptr ? font->GetInstanceID() : 0;
}

Font* GetTextFont()
{
    // A font that was set but no longer resolves falls through to the default, so callers needn't
    // reset it.
    if (s_CurrentFont != 0)
        if (Font* font = PPtr<Font>(s_CurrentFont))
            return font;
    if (TextUtil_Static::s_DefaultFont != 0)
        if (Font* font = PPtr<Font>(TextUtil_Static::s_DefaultFont))
            return font;
    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    Font* font = resources != nullptr ? resources->GetResource<Font>("Arial.ttf") : nullptr;
    // A failed load stores 0, so the next call tries again, and logs again, instead of remembering
    // the failure.
    TextUtil_Static::s_DefaultFont = font != nullptr ? font->GetInstanceID() : 0;
    if (font == nullptr)
        DebugStringToFile("Couldn't load default font!", 0, LogSourceFile(__FILE__), __LINE__, kLogMessage, 0);
    return font;
}

void SetDrawTextMaterial(Orlim::Material* material)
{
    s_CurrentMaterial = material != nullptr ? material->GetInstanceID() : 0;
}

Orlim::Material* GetDrawTextMaterial()
{
    return s_CurrentMaterial != 0 ? static_cast<Orlim::Material*>(PPtr<Orlim::Material>(s_CurrentMaterial)) : nullptr;
}

Vector2f CalcTextSize(const UTF16String& text)
{
    const TextMeshGenerator* generator = Measure(text, TextRenderingPrivate::kAnyTextAnchor, 0);
    return generator != nullptr ? Vector2f(generator->GetBounds().width, generator->GetBounds().height) : Vector2f(0, 0);
}

float CalcTextHeight(const UTF16String& text, float width)
{
    const TextMeshGenerator* generator = Measure(text, TextRenderingPrivate::kAnyTextAnchor, width);
    return generator != nullptr ? generator->GetBounds().height : 0.0f;
}

Vector2f GetCursorPosition(const Rectf& rect, const UTF16String& text, int anchor, bool wordWrap, int index)
{
    const TextMeshGenerator* generator = Measure(text, anchor, wordWrap ? rect.width : 0.0f);
    if (generator == nullptr)
        return Vector2f(0, 0);
    // The interface needs no null check here, because Measure would have answered null without it.
    return TextRendering::GetITextRendering()->TMGenGetCursorPosition(*generator, rect, index);
}

namespace IMGUI
{
TextMeshGenerator* GetGenerator(const Rectf& rect, const GUIContent& content, Font* font, int anchor, bool wordWrap, bool richText,
                                ColorRGBA32 color, int fontSize, int fontStyle, int imagePosition)
{
    TextRendering::ITextRendering* rendering = TextRendering::GetITextRendering();
    if (rendering == nullptr)
        return nullptr;
    float wrapWidth = 0;
    if (wordWrap)
    {
        // An image alone has no text to wrap. Without word wrap this case isn't checked, and a
        // generator is still returned.
        if (imagePosition == kImageOnly)
            return nullptr;
        wrapWidth = rect.width;
        Texture* image = PPtr<Texture>(content.image);
        // Both sizes must be above zero, since they are divisors just below.
        if (imagePosition == kImageLeft && image != nullptr && image->GetDataWidth() > 0 && image->GetDataHeight() > 0)
        {
            const float iw = float(image->GetDataWidth()), ih = float(image->GetDataHeight());
            // The image shrinks to fit the rectangle but never grows, and its rounded width is
            // taken from the text. A 64 by 32 image in a 200 by 20 rectangle scales by min(20 /
            // 32, 200 / 64) = 0.625, so it takes 40 and leaves 160 for the text.
            const float scale = std::clamp(std::min(rect.height / ih, rect.width / iw), 0.0f, 1.0f);
            wrapWidth -= std::floor(iw * scale + 0.5f);
        }
    }
    return &rendering->TMGenGet(content.text, font, anchor, TextRenderingPrivate::kAlignmentFromAnchor, wrapWidth, kTabSize, 1.0f, richText,
                                true, color, fontSize, fontStyle);
}
}
