/*
 * Holds a style as copyable data and declares the drawing, measuring and text-field calls that
 * work on it. Textures and the font are kept as PPtr references, so a style does not own them. The
 * looks and the rectangle offsets stand in rows of members that are also reached by index, which
 * ties their declaration order to the index values scripts pass. Transfer carries the persisted
 * members by name and in a fixed order. The default font, the clip rectangle and the materials
 * declared at the end are shared between styles.
 */
#pragma once

// The look of one kind of immediate-mode GUI control: a background and text colour for
// each of eight interaction states, four rectangle offsets, font and text settings and
// content placement. Scripts own styles; the GUI draws and measures content with them.

#include <cstdint>
#include <string>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/TextRendering/Font.h"

class GUIState;
class Object;
class Texture;
class Texture2D;
struct GUIContent;
struct UTF16String;
namespace Orlim
{
class Material;
}
namespace TextRenderingPrivate
{
class TextMeshGenerator;
}

const char* PPtrClassName(const Texture2D*);

// Kept in GUIStyle as a plain int32_t that scripts set without a range check, so code that
// switches on it may meet other values.
enum ImagePosition
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageOnly = 2,
    kTextOnly = 3,
};

// One look. A new one has no background and opaque black text. GetGUIStyleState passes over a look
// whose background does not resolve, so a text colour set without a background takes effect in
// m_Normal alone.
struct GUIStyleState
{
    PPtr<Texture2D> m_Background;
    ColorRGBAf m_TextColor{0, 0, 0, 1};

    static const char* GetTypeString() { return "GUIStyleState"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Background, "m_Background");
        transfer.Transfer(m_TextColor, "m_TextColor");
    }
};

// Signed whole-number distances, one per side, zero at first. The order is left, right, top,
// bottom, in the members and in Transfer alike.
struct RectOffset
{
    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Top = 0;
    int32_t m_Bottom = 0;

    static const char* GetTypeString() { return "RectOffset"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Left, "m_Left");
        transfer.Transfer(m_Right, "m_Right");
        transfer.Transfer(m_Top, "m_Top");
        transfer.Transfer(m_Bottom, "m_Bottom");
    }
};

class GUIStyle
{
public:
    typedef TextRenderingPrivate::Font Font;
    typedef TextRenderingPrivate::TextMeshGenerator TextMeshGenerator;

    GUIStyle();
    // Member-wise copying is enough, because textures and the font are references and no member is
    // a raw owning pointer; GUIStyle_CUSTOM_InitCopy relies on this.
    GUIStyle(const GUIStyle& other) = default;
    GUIStyle& operator=(const GUIStyle& other) = default;

    static const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // State selection and data.
    const GUIStyleState* GetGUIStyleState(const GUIState& state, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;
    void SetStyleState(int index, const ColorRGBAf& textColor, Texture2D* background);
    // Steps from m_Normal through the looks in declaration order: 0 is m_Normal, 3 m_Focused, 4
    // m_OnNormal, 7 m_OnFocused. The index must be 0 to 7; SetStyleState tests it before calling.
    GUIStyleState& GetState(int index) { return (&m_Normal)[index]; }
    const GUIStyleState& GetState(int index) const { return (&m_Normal)[index]; }
    Rectf ClampRect(const Rectf& rect) const;
    Font* GetCurrentFont() const;

    static void SetDefaultFont(Font* font);
    static Font* GetDefaultFont();
    static Font* GetBuiltinFont();
    static Texture* GetClipTexture();
    static void SetGUIClipRect(const Rectf& rect);
    static const Rectf& GetGUIClipRect();

    // Drawing.
    void Draw(GUIState& state, const Rectf& rect, GUIContent& content, int controlID, bool on) const;
    void Draw(GUIState& state, const Rectf& rect, GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;
    void DrawBackground(GUIState& state, const Rectf& rect, const GUIStyleState* look) const;
    void DrawContent(GUIState& state, const Rectf& rect, GUIContent& content, const GUIStyleState* look) const;
    static void CalcContentRects(const Rectf& contentRect, const Vector2f& imageSize, const Vector2f& textSize, int imagePosition,
                                 int alignment, const Vector2f& contentOffset, Rectf& outImageRect, Rectf& outTextRect,
                                 float& outWidth, float& outHeight);
    void RenderText(const Rectf& rect, TextMeshGenerator& generator) const;
    static void SetMouseTooltip(GUIState& state, const UTF16String& tooltip, const Rectf& rect);

    // Measuring.
    TextMeshGenerator* GetGenerator(const Rectf& rect, GUIContent& content) const;
    TextMeshGenerator* GetGenerator(const Rectf& rect, GUIContent& content, ColorRGBA32 color) const;
    Vector2f CalcSize(GUIContent& content) const;
    float CalcHeight(GUIContent& content, float width) const;
    void CalcMinMaxWidth(GUIContent& content, float* outMinWidth, float* outMaxWidth) const;
    float GetLineHeight() const;
    int GetNumCharactersThatFitWithinWidth(const UTF16String& text, float width) const;
    Vector2f GetCursorPixelPosition(const Rectf& rect, GUIContent& content, int index) const;
    int GetCursorStringIndex(const Rectf& rect, GUIContent& content, const Vector2f& point) const;

    // Text fields.
    void DrawWithTextSelection(GUIState& state, const Rectf& rect, GUIContent& content, bool isHover, bool isActive, bool on,
                               bool hasKeyboardFocus, bool drawSelectionAsComposition, int first, int last, const ColorRGBAf& cursorColor,
                               const ColorRGBAf& selectionColor) const;
    void DrawTextSelection(GUIState& state, const Rectf& rect, GUIContent& content, int first, int last, const ColorRGBAf& cursorColor,
                           const ColorRGBAf& selectionColor) const;
    void DrawTextUnderline(GUIState& state, const Rectf& rect, GUIContent& content, int first, int last, const GUIStyleState* look) const;
    void DrawCursor(GUIState& state, const Rectf& rect, GUIContent& content, int index, const ColorRGBAf& cursorColor) const;

    std::string m_Name;
    // These eight must stay together and in this order, with no other member between: GetState and
    // the names in Transfer count on it. Each On look sits four places after its plain one.
    GUIStyleState m_Normal;
    GUIStyleState m_Hover;
    GUIStyleState m_Active;
    GUIStyleState m_Focused;
    GUIStyleState m_OnNormal;
    GUIStyleState m_OnHover;
    GUIStyleState m_OnActive;
    GUIStyleState m_OnFocused;
    // The four offsets are reached by index from the script calls, 0 for m_Border to 3 for
    // m_Overflow, so their order is fixed too.
    RectOffset m_Border;
    // Read only by the scripts' layout.
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    // When this does not resolve, GetCurrentFont goes on to the default font and then to the
    // built-in one.
    PPtr<Font> m_Font;
    int32_t m_Alignment;
    bool m_WordWrap;
    bool m_RichText;
    int32_t m_TextClipping;
    int32_t m_ImagePosition;
    Vector2f m_ContentOffset;
    // Not persisted: scripts scroll text fields with it.
    Vector2f m_ClipOffset;
    // 0 = not fixed: ClampRect then keeps the rectangle's own size on that axis.
    float m_FixedWidth;
    float m_FixedHeight;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    bool m_StretchWidth;
    bool m_StretchHeight;

private:
    // The control rectangle less the padding.
    Rectf GetContentRect(const Rectf& rect) const;
    static Texture* ResolveImage(const GUIContent& content);
    // The normal text colour times the GUI colours, half alpha while the GUI is disabled.
    ColorRGBA32 GetGeneratorColor() const;

    // The text position of a cursor index as text fields place overlays: measured minus
    // the clip offset.
    Vector2f GetOverlayPosition(const Rectf& rect, GUIContent& content, int index) const;
    Rectf NarrowOverlayClip(const GUIState& state, const Rectf& rect, bool& clipped) const;
};

// The order of the calls is part of the format wherever data is read back by position, so moving a
// line or slipping one in between changes how stored styles are read.
template<class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    // Indexed like GetState, so entry i must name look i: entry 5 is m_OnHover in both.
    static const char* const kStateNames[8] = {"m_Normal", "m_Hover", "m_Active", "m_Focused",
                                               "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    for (int i = 0; i < 8; ++i)
        transfer.Transfer(GetState(i), kStateNames[i]);
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_Margin, "m_Margin");
    transfer.Transfer(m_Padding, "m_Padding");
    transfer.Transfer(m_Overflow, "m_Overflow");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_WordWrap, "m_WordWrap");
    transfer.Transfer(m_RichText, "m_RichText");
    // Two bools came just before; aligning puts the next 32-bit value back on its boundary.
    // Reading and writing share this line, so both pad at the same place.
    transfer.Align();
    transfer.Transfer(m_TextClipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(m_ContentOffset, "m_ContentOffset");
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(m_StretchHeight, "m_StretchHeight");
    // Pads after the two stretch flags, for whatever follows the style in the stream.
    transfer.Align();
}

// Entries 0 to 2 of the built-in skins; the player fills only entry 0.
Object* GetBuiltinSkin(int index);
// The index is ignored: the result is that of GetBuiltinSkin(0).
Object* GetDefaultSkin(int index);
void InitializeGUIClipTexture();
Orlim::Material* GetGUIBlitMaterial();
Orlim::Material* GetGUIBlendMaterial();
// The GUI text material, made on first use.
Orlim::Material* GetGUITextMaterial();
// Drops the shared GUI resources, for an engine that starts anew in the same process.
void CleanupGUIStyleResources();

// Clamps to [0, 1], scales to 255 and rounds: how GUI colours reach vertex colours and tints.
ColorRGBA32 GUIColorToRGBA32(const ColorRGBAf& color);
