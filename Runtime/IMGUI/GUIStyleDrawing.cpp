/*
 * Draws a GUI style's background, image, text, caret, selection and underline for one rectangle.
 * Both rectangle-based entry paths clamp and round the rectangle, pick a GUIStyleState, then paint
 * the background followed by the content; the text selection path slips its overlays in between.
 * Content drawing measures text and image first, lets CalcContentRects place them, and then
 * submits the quads and the text mesh. The clip rectangle is shared device state: methods that
 * narrow it put the GUI state's visible rectangle back once their drawing is done. Tints come from
 * the GUI state's colours, so callers must set those before drawing.
 */
#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/TextUtil.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

using TextRenderingPrivate::Font;
using TextRenderingPrivate::TextMeshGenerator;

namespace
{
    // Position, colour and first texture coordinate.
    const unsigned kGUITextChannelMask = 13;

    // Halves go up on both sides of zero: 2.5 becomes 3 and -2.5 becomes -2. Rounding in one
    // direction keeps spacing even when coordinates cross zero, which std::round would not do.
    float Round(float v) { return std::floor(v + 0.5f); }

    // Halves alpha alone when the GUI is disabled, so a tint with alpha 0.8 becomes 0.4 and its
    // hue is kept. Takes the colour by value; the GUI state is not modified.
    ColorRGBAf DisabledAlpha(ColorRGBAf color, const GUIState& state)
    {
        if (state.m_OnGUIState.enabled == 0)
            color.a *= 0.5f;
        return color;
    }

    // The glyph texture: the font's own, else its material's.
    Texture* FontTexture(const Font& font)
    {
        if (Texture* texture = font.GetTexture())
            return texture;
        if (Orlim::Material* material = font.GetMaterial())
            return material->GetTexture(Techne::FastPropertyName("_MainTex"));
        return nullptr;
    }

    // Stretches the white texture over the rectangle with no borders, so the tint alone decides
    // the colour. It sets no clip of its own and relies on the one the caller left in place.
    void DrawOverlayRect(const Rectf& rect, const ColorRGBAf& tint)
    {
        DrawGUITexture(rect, builtintex::GetWhiteTexture(), 0, 0, 0, 0, GUIColorToRGBA32(tint), GetGUIBlendMaterial());
    }
}

// Derives the four look flags from the event and control state, then hands over to the flag-based
// overload. Tooltips are registered afterwards and do not depend on whether that overload culled
// the control.
void GUIStyle::Draw(GUIState& state, const Rectf& rect, GUIContent& content, int controlID, bool on) const
{
    const int hot = state.eternal->hotControl;
    const Vector2f mouse(state.currentEvent->mousePosition[0], state.currentEvent->mousePosition[1]);
    const bool inRect = rect.Contains(mouse.x, mouse.y);
    bool hover = false;
    if (inRect && state.clipState.GetEnabled() != 0)
    {
        // Set for any control under the pointer, even when another control is hot and hover
        // therefore stays false.
        state.mouseUsed = 1;
        hover = hot == 0 || hot == controlID;
    }
    const bool enabled = state.m_OnGUIState.enabled != 0;
    // The pressed look needs the pointer inside: dragging off a hot control drops it, and dragging
    // back restores it.
    const bool active = hot == controlID && enabled && inRect;
    const bool focus = state.m_MultiFrameGUIState.keyboardControl == controlID && enabled && state.m_OnGUIState.showKeyboardFocus != 0;
    Draw(state, rect, content, hover, active, on, focus);
    if (content.tooltip.length != 0)
    {
        // The hot test keeps the mouse tooltip alive while the control is being dragged with the
        // pointer outside it, when hover and active are both false.
        if (hover || active || hot == controlID)
            SetMouseTooltip(state, content.tooltip, rect);
        if (focus)
            state.m_OnGUIState.SetKeyTooltip(content.tooltip);
    }
}

void GUIStyle::Draw(GUIState& state, const Rectf& rect, GUIContent& content, bool isHover, bool isActive, bool on,
                    bool hasKeyboardFocus) const
{
    const Rectf clamped = ClampRect(rect);
    // A rectangle of no finite size has no pixels to round to.
    if (!IsFiniteRect(clamped))
        return;
    // Rounds the edges and takes the size from their difference, so neighbours sharing an edge
    // meet without a gap or overlap. With x 10.4 and width 5.3 the edges become 10 and 16, giving
    // width 6, where rounding the width by itself would give 5.
    const float x = Round(clamped.x), y = Round(clamped.y);
    const Rectf r(x, y, Round(clamped.x + clamped.width) - x, Round(clamped.y + clamped.height) - y);
    // Only vertical culling: horizontally scrolled content may still reach in.
    const Rectf& visible = state.clipState.GetVisibleRect();
    // Edges that merely touch still count as visible. Being negated, the test also returns when a
    // comparison involves NaN.
    if (!(visible.y <= r.y + r.height && r.y <= visible.y + visible.height))
        return;
    const GUIStyleState* look = GetGUIStyleState(state, isHover && state.eternal->allowHover, isActive, on, hasKeyboardFocus);
    DrawBackground(state, r, look);
    DrawContent(state, r, content, look);
}

void GUIStyle::DrawBackground(GUIState& state, const Rectf& rect, const GUIStyleState* look) const
{
    // Set before the early return, so the clip is in place even when the style has no background
    // to draw.
    SetGUIClipRect(state.clipState.GetVisibleRect());
    Object* object = look != nullptr ? PPtrDereference(look->m_Background.GetInstanceID()) : nullptr;
    if (object == nullptr || !object->Is<Texture2D>())
        return;
    const ColorRGBAf tint = DisabledAlpha(state.m_OnGUIState.color * state.m_OnGUIState.backgroundColor, state);
    // Overflow paints outside the layout rectangle without changing it for the content. With x 10,
    // width 100, left overflow 2 and right overflow 3, the background starts at 8 and is 105 wide.
    const Rectf r(rect.x - float(m_Overflow.m_Left), rect.y - float(m_Overflow.m_Top), rect.width + float(m_Overflow.m_Left + m_Overflow.m_Right),
                  rect.height + float(m_Overflow.m_Top + m_Overflow.m_Bottom));
    DrawGUITexture(r, static_cast<Texture2D*>(object), m_Border.m_Left, m_Border.m_Right, m_Border.m_Top, m_Border.m_Bottom,
                   GUIColorToRGBA32(tint), GetGUIBlendMaterial());
}

void GUIStyle::DrawContent(GUIState& state, const Rectf& rect, GUIContent& content, const GUIStyleState* look) const
{
    const ColorRGBAf contentColor = DisabledAlpha(state.m_OnGUIState.color * state.m_OnGUIState.contentColor, state);
    // The look's text colour tints text only; the image uses contentColor, which leaves it out.
    const ColorRGBAf textColor = DisabledAlpha(look->m_TextColor * state.m_OnGUIState.color * state.m_OnGUIState.contentColor, state);
    const Rectf R = GetContentRect(rect);

    // Stays null for image-only styles and empty text. textSize is then zero, which
    // CalcContentRects reads as "no text".
    TextMeshGenerator* generator = nullptr;
    Vector2f textSize(0, 0);
    if (m_ImagePosition != kImageOnly && content.text.length != 0)
    {
        // The colour goes in here because RenderText sets the material colour to white and does
        // not tint the mesh later.
        generator = IMGUI::GetGenerator(R, content, GetCurrentFont(), m_Alignment, m_WordWrap, m_RichText, GUIColorToRGBA32(textColor),
                                        m_FontSize, m_FontStyle, m_ImagePosition);
        if (generator != nullptr)
            textSize = Vector2f(generator->GetBounds().width, generator->GetBounds().height);
    }
    Texture* image = ResolveImage(content);
    Vector2f imageSize(0, 0);
    if (image != nullptr && m_ImagePosition != kTextOnly)
        imageSize = Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()));

    Rectf imageRect, textRect;
    float contentWidth = 0, contentHeight = 0;
    CalcContentRects(R, imageSize, textSize, m_ImagePosition, m_Alignment, m_ContentOffset, imageRect, textRect, contentWidth, contentHeight);

    const Rectf& visible = state.clipState.GetVisibleRect();
    bool narrowed = false;
    // Narrowing happens only when clipping is on and the content really exceeds the content
    // rectangle; content that fits uses the plain visible rectangle.
    if (m_TextClipping != 0 && (R.width < contentWidth || R.height < contentHeight))
    {
        const float X = R.x + m_ContentOffset.x + m_ClipOffset.x;
        const float left = std::max(visible.x, X);
        // Intersects the shifted content rectangle with the visible one. With visible 0 to 100, X
        // 80 and R.width 50, left is 80 and width is min(100, 130) - 80 = 20. An empty overlap
        // returns before the clip is touched, so there is nothing to restore.
        const float width = std::max(0.0f, std::min(visible.x + visible.width, X + R.width) - left);
        if (width == 0)
            return;
        const float Y = R.y + m_ContentOffset.y + m_ClipOffset.y;
        const float top = std::max(visible.y, Y);
        const float height = std::max(0.0f, std::min(visible.y + visible.height, Y + R.height) - top);
        if (height == 0)
            return;
        SetGUIClipRect(Rectf(left, top, width, height));
        narrowed = true;
    }
    else
        SetGUIClipRect(visible);

    // A zero width means CalcContentRects did not place the item.
    if (textRect.width != 0 && generator != nullptr)
        RenderText(textRect, *generator);
    if (imageRect.width != 0)
        DrawGUITexture(imageRect, image, 0, 0, 0, 0, GUIColorToRGBA32(contentColor), GetGUIBlendMaterial());
    if (narrowed)
        SetGUIClipRect(visible);
}

// Works in two steps: the first switch fits the image and totals the content size in W and H, the
// second places the parts from the aligned origin. A size of zero marks a missing image or text,
// and its output rectangle stays empty. An unknown imagePosition leaves all outputs zero.
void GUIStyle::CalcContentRects(const Rectf& R, const Vector2f& imageSize, const Vector2f& textSize, int imagePosition, int alignment,
                                const Vector2f& offset, Rectf& imageRect, Rectf& textRect, float& W, float& H)
{
    imageRect = Rectf(0, 0, 0, 0);
    textRect = Rectf(0, 0, 0, 0);
    W = H = 0;
    const float iw = imageSize.x, ih = imageSize.y, tw = textSize.x, th = textSize.y;
    float iw2 = iw, ih2 = ih;
    // One factor for both axes keeps the aspect ratio, apart from rounding to whole pixels. A tiny
    // factor can round the width to 0, which drops the image at placement.
    auto scaleImage = [&](float s) {
        iw2 = Round(iw * s);
        ih2 = Round(ih * s);
    };
    switch (imagePosition)
    {
        case kImageLeft:
            // Text keeps its full width and the image gets what remains. For R 100 by 20, an image
            // of 40 by 40 and text 70 wide, the factor is min(0.5, 0.75) = 0.5, so the image is 20
            // by 20 and W is 90. The clamp stops enlargement, and gives 0 when the text alone is
            // wider than R.
            if (iw > 0)
                scaleImage(std::clamp(std::min(R.height / ih, (R.width - tw) / iw), 0.0f, 1.0f));
            W = iw2 + tw;
            H = std::max(th, ih2);
            break;
        case kImageAbove:
            // Same idea with the axes swapped: the text height is reserved first and the image
            // shares the rest.
            if (iw > 0)
                scaleImage(std::clamp(std::min(R.width / iw, (R.height - th) / ih), 0.0f, 1.0f));
            W = std::max(tw, iw2);
            H = ih2 + th;
            break;
        case kImageOnly:
            if (iw > 0)
                scaleImage(std::min({R.width / iw, R.height / ih, 1.0f}));
            W = iw2;
            H = ih2;
            break;
        case kTextOnly:
            W = tw;
            H = th;
            break;
        default: return;
    }
    // Alignments 0 to 8 form a three by three grid, column from the remainder and row from the
    // quotient. Alignment 5 gives fx 1.0 and fy 0.5: right edge, middle row. Other values fall
    // back to the top left.
    const float fx = alignment >= 0 && alignment <= 8 ? float(alignment % 3) * 0.5f : 0.0f;
    const float fy = alignment >= 0 && alignment <= 8 ? float(alignment / 3) * 0.5f : 0.0f;
    // When content is larger than R the spare space is negative, so centred content overhangs both
    // sides equally and right or bottom alignment overhangs the opposite side.
    const float y0 = Round(offset.y + (R.height - H) * fy + R.y);
    const float x0 = Round((R.width - W) * fx + R.x + offset.x);
    switch (imagePosition)
    {
        case kImageLeft:
            if (iw2 > 0)
                imageRect = Rectf(x0, y0 + (H - ih2) * 0.5f, iw2, ih2);
            // The extra pixel separates text from image and is added only when an image was
            // placed.
            if (tw > 0)
                textRect = Rectf(x0 + (iw2 > 0 ? iw2 + 1 : 0), y0 + (H - th) * 0.5f, tw, th);
            break;
        case kImageAbove:
            if (iw2 > 0)
                imageRect = Rectf(Round(x0 + (W - iw2) * 0.5f), y0, iw2, ih2);
            if (tw > 0)
                textRect = Rectf(Round(x0 + (W - tw) * 0.5f), y0 + ih2, tw, th);
            break;
        case kImageOnly:
            if (iw2 > 0)
                imageRect = Rectf(Round(x0 + (W - iw2) * 0.5f), y0, iw2, ih2);
            break;
        // Only kTextOnly arrives here, since unknown values returned from the first switch.
        default:
            if (tw > 0)
                textRect = Rectf(x0, y0, tw, th);
            break;
    }
}

// Draws the generated mesh with the GUI text material. Material properties are written before the
// SetPass calls that use them.
void GUIStyle::RenderText(const Rectf& rect, TextMeshGenerator& generator) const
{
    Orlim::Material* material = GetGUITextMaterial();
    Mesh* mesh = generator.GetMesh();
    if (material == nullptr || mesh == nullptr)
        return;
    Techne::PropertySheet& properties = material->GetWritableProperties();
    // The text colour travels in the generator's vertex colours.
    properties.SetVector(Techne::FastPropertyName("_Color"), Vector4f(1, 1, 1, 1));
    if (const Font* font = GetCurrentFont())
        properties.SetTexture(Techne::FastPropertyName("_MainTex"), FontTexture(*font));

    GfxDevice& device = GetGfxDevice();
    // Must be constructed before SetViewMatrix replaces the view, so that it captures the matrices
    // in force on entry.
    DeviceMVPMatricesState saved(device);
    // Position is applied through the view matrix, so the mesh vertices need no rewriting for a
    // different rectangle.
    const Vector2f offset = generator.GetTextOffset(rect);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(offset.x, offset.y, 0));
    device.SetViewMatrix(view);
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
        if (const ChannelAssigns* channels = material->SetPass(pass, *Techne::g_SharedPassContext, 0, true))
            DrawUtil::DrawTextMeshRaw(*channels, *mesh, kGUITextChannelMask);
}

// ---- text fields

Vector2f GUIStyle::GetOverlayPosition(const Rectf& rect, GUIContent& content, int index) const
{
    // Caret, selection and underline all take their positions from here, which keeps them aligned
    // with each other.
    return GetCursorPixelPosition(rect, content, index) - m_ClipOffset;
}

// Sets the overlay clip and returns the area that multi-line overlays span. Without text clipping
// this is the full content rectangle under the visible clip. Otherwise it is the narrowed clip,
// and the caller must restore the visible rectangle when clipped comes back true.
Rectf GUIStyle::NarrowOverlayClip(const GUIState& state, const Rectf& rect, bool& clipped) const
{
    const Rectf& visible = state.clipState.GetVisibleRect();
    SetGUIClipRect(visible);
    const Rectf R = GetContentRect(rect);
    clipped = m_TextClipping != 0;
    if (!clipped)
        return R;
    const float left = std::max(R.x, visible.x), right = std::min(R.x + R.width, visible.x + visible.width);
    const float top = std::max(R.y, visible.y), bottom = std::min(R.y + R.height, visible.y + visible.height);
    // The offsets move the intersection without resizing it. Clamping at 0 turns a rectangle lying
    // wholly outside the visible area into an empty clip instead of a negative size.
    const Rectf clip(left + m_ContentOffset.x + m_ClipOffset.x, top + m_ContentOffset.y + m_ClipOffset.y, std::max(0.0f, right - left),
                     std::max(0.0f, bottom - top));
    SetGUIClipRect(clip);
    return clip;
}

// Paints the background, then the overlays, then the content, so glyphs stay readable on top of
// the highlight. There is no vertical culling here.
void GUIStyle::DrawWithTextSelection(GUIState& state, const Rectf& rect, GUIContent& content, bool isHover, bool isActive, bool on,
                                     bool hasKeyboardFocus, bool drawSelectionAsComposition, int first, int last,
                                     const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    const Rectf clamped = ClampRect(rect);
    if (!IsFiniteRect(clamped))
        return;
    // Each value rounds by itself here, unlike a plain draw.
    const Rectf r(Round(clamped.x), Round(clamped.y), Round(clamped.width), Round(clamped.height));
    const GUIStyleState* look = GetGUIStyleState(state, isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(state, r, look);
    if (hasKeyboardFocus)
    {
        if (drawSelectionAsComposition)
        {
            DrawTextUnderline(state, r, content, first, last, look);
            // Collapsing the range makes DrawTextSelection draw a caret at the end of the
            // composition instead of a highlight over it.
            first = last;
        }
        DrawTextSelection(state, r, content, first, last, cursorColor, selectionColor);
    }
    DrawContent(state, r, content, look);
}

void GUIStyle::DrawCursor(GUIState& state, const Rectf& rect, GUIContent& content, int index, const ColorRGBAf& cursorColor) const
{
    if (state.m_OnGUIState.enabled == 0)
        return;
    const Vector2f p = GetOverlayPosition(rect, content, index);
    DrawOverlayRect(Rectf(p.x, p.y, 1, GetLineHeight()), cursorColor * state.m_OnGUIState.color);
}

void GUIStyle::DrawTextSelection(GUIState& state, const Rectf& rect, GUIContent& content, int first, int last, const ColorRGBAf& cursorColor,
                                 const ColorRGBAf& selectionColor) const
{
    if (state.m_OnGUIState.enabled == 0)
        return;
    bool clipped = false;
    const Rectf E = NarrowOverlayClip(state, rect, clipped);
    const float lineHeight = GetLineHeight();
    if (first == last)
    {
        Vector2f p = GetOverlayPosition(rect, content, first);
        // A caret after the last character stays inside the control.
        if (first == content.text.length && p.x >= rect.x + rect.width)
            p.x -= 1;
        DrawOverlayRect(Rectf(p.x, p.y, 1, lineHeight), cursorColor * state.m_OnGUIState.color);
    }
    else
    {
        // Ordering the indices lets a selection made backwards, with last before first, draw the
        // same as a forward one.
        const Vector2f p = GetOverlayPosition(rect, content, std::min(first, last));
        const Vector2f q = GetOverlayPosition(rect, content, std::max(first, last));
        const ColorRGBAf tint = selectionColor * state.m_OnGUIState.color;
        // A selection across lines takes up to three rectangles: the first line to the right edge,
        // a full-width block, and the last line up to q. With line height 15, p.y 10 and q.y 40,
        // they cover 10 to 25, 25 to 40 and 40 to 55. For adjacent lines the block's height is 0.
        if (p.y != q.y)
        {
            DrawOverlayRect(Rectf(p.x, p.y, E.x + E.width - p.x, lineHeight), tint);
            DrawOverlayRect(Rectf(E.x, p.y + lineHeight, E.width, q.y - p.y - lineHeight), tint);
            // Skipped when the selection ends at the left edge, where the extra pixel would
            // otherwise leave a sliver on a line with nothing selected.
            if (q.x != E.x)
                DrawOverlayRect(Rectf(E.x, q.y, q.x - E.x + 1, lineHeight), tint);
        }
        else
            DrawOverlayRect(Rectf(p.x, p.y, q.x - p.x + 1, lineHeight), tint);
    }
    if (clipped)
        SetGUIClipRect(state.clipState.GetVisibleRect());
}

void GUIStyle::DrawTextUnderline(GUIState& state, const Rectf& rect, GUIContent& content, int first, int last, const GUIStyleState* look) const
{
    if (state.m_OnGUIState.enabled == 0)
        return;
    bool clipped = false;
    const Rectf E = NarrowOverlayClip(state, rect, clipped);
    const ColorRGBAf tint = look->m_TextColor * state.m_OnGUIState.color * state.m_OnGUIState.contentColor;
    const Vector2f p = GetOverlayPosition(rect, content, std::min(first, last));
    const Vector2f q = GetOverlayPosition(rect, content, std::max(first, last));
    const float lineHeight = GetLineHeight();
    // At least one pixel thick, with the bottom at 95% of the line height. A height of 20 gives
    // thickness 1 and offset 18; a height of 50 gives 1.5 and 46.
    const float thickness = 0.03f * lineHeight > 1 ? 0.03f * lineHeight : 1.0f;
    const float offset = 0.95f * lineHeight - thickness;
    float x = p.x, y = p.y;
    // Bounded by the line count: a line height of 0 would never advance.
    const float step = std::ceil(lineHeight);
    // Draws every line before the last one. The 0.01 tolerance keeps float error in q.y from
    // adding a line. With p.y 10, q.y 42 and step 16, bars are drawn for 10 and 26, and the call
    // after the loop handles 42.
    while (y < q.y - 0.01f && step > 0)
    {
        DrawOverlayRect(Rectf(x, y + offset, E.x + E.width - x + 1, thickness), tint);
        y += step;
        // Lines after the first start at the left edge of the area instead of at the range's
        // start.
        x = E.x;
    }
    DrawOverlayRect(Rectf(x, y + offset, q.x - x + 1, thickness), tint);
    if (clipped)
        SetGUIClipRect(state.clipState.GetVisibleRect());
}
