#pragma once

// Lays one UTF-16 string out in one font: four vertices per character (tags, spaces and
// line feeds included, so character indices are vertex slots) and four for the end of
// the text, triangles sorted into one index list per rich-text material, and the cursor,
// advance and line records that text fields and scripts read.
//
// Layout space: x to the right from each line's start, y downward from the top of the
// first line. Centred lines are centred on x = 0, right-aligned lines end at x = 0.

#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/TextRendering/TextFormatting.h"
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/TextRendering/UTF16String.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace TextRenderingPrivate
{
class Font;

enum
{
    kMaxTextMaterials = 8,
    // Indices are 16 bits: (16382 + 1) x 4 vertices is the most that fits.
    kMaxTextMeshCharacters = 16382,
};

class NativeTextGenerator
{
public:
    // vertices: sized by the caller to (text length + 1) x 4 before Setup. Only position,
    // colour and the first texture coordinate are written.
    NativeTextGenerator(const UTF16String& text, Font& font, ColorRGBA32 color, int fontSize, float tagSizeScale,
                        const Vector2f& extents, bool richText, int fontStyle, float lineSpacing, int alignment, int tabSize,
                        bool pixelCorrect, float sizeScale, bool convertColors, bool allowVerticalOverflow,
                        dynamic_array<UI::UIVertex>& vertices);

    // Whether the first line fits in the height; once, before ProcessString.
    bool Setup();
    // False when a line did not fit (layout stops there unless vertical overflow is allowed).
    bool ProcessString();
    Rectf GetBounds() const;

    // Results, read after ProcessString.
    dynamic_array<uint16_t>& GetIndexList(int material) { return m_IndexLists[material]; }
    const dynamic_array<uint16_t>& GetIndexList(int material) const { return m_IndexLists[material]; }
    int GetMaterialCount() const { return m_MaterialCount; }
    int GetMaxCharacters() const { return m_MaxCharacters; }
    // Vertices written, four per slot.
    int GetVertexCountWritten() const { return m_WritePosition; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const dynamic_array<float>& GetAdvances() const { return m_Advances; }
    const dynamic_array<int>& GetLineStarts() const { return m_LineStarts; }
    const dynamic_array<float>& GetLineHeights() const { return m_LineHeights; }
    float GetCurrentLineHeight() const { return m_CurrentLineHeight; }
    float GetMaxLineWidth() const { return m_MaxLineWidth; }
    float GetTotalHeight() const { return m_Pen.y; }
    bool Fits() const { return m_Fits; }
    int GetScaledFontSize() const { return m_ScaledFontSize; }
    bool UsesSwizzledColors() const { return m_SwizzleColors; }

    float Roundf(float v) const;

private:
    void ProcessFormatForPosition();
    void InsertDegenerateQuad();
    void InsertImage();
    void InsertSpace();
    bool InsertCharacter(unsigned int c);
    bool InsertTab();
    bool InsertLineBreak();
    void CloseLine();
    void ResetForNextLine();
    bool Wrap();
    void OffsetCharacters(int begin, int end, float dx, float dy);
    void FixLineOffset(int begin, int end, float width);
    void RegisterLine(int start, float height);
    float LineHeightForSize(int size) const;
    float AscentShift(float lineHeight) const;
    float MaxPositionLineHeight(int first, int last) const;
    float PositionLineHeight(int index) const;
    ColorRGBA32 VertexColor(ColorRGBA32 color) const;

    // First, so it goes last: the font's rebuilt callback runs once the layout is over.
    TextureRebuiltCallbackHold m_CallbackHold;
    UTF16String m_Text;
    Font& m_Font;
    ColorRGBA32 m_Color;
    int m_FontSize;
    float m_TagSizeScale;
    Vector2f m_Extents;
    bool m_RichText;
    int m_FontStyle;
    float m_LineSpacing;
    int m_Alignment;
    int m_TabSize;
    bool m_PixelCorrect;
    float m_SizeScale;
    bool m_ConvertColors;
    bool m_AllowVerticalOverflow;
    bool m_SwizzleColors;
    dynamic_array<UI::UIVertex>& m_Vertices;

    TextFormatChanges m_FormatChanges;
    size_t m_NextFormatChange;
    dynamic_array<uint16_t> m_IndexLists[kMaxTextMaterials];
    int m_MaterialCount;
    int m_ScaledFontSize;
    FormatStack m_FormatStack;
    int m_MaxCharacters;
    int m_CharIndex;
    int m_PreviousCharacter;
    int m_WritePosition;
    float m_TabDistance;
    Vector3f m_Pen;
    int m_LineStart;
    int m_WordStart;
    float m_LineWidth;
    float m_WordWidth;
    float m_PendingWhitespace;
    int m_PendingSpaces;
    float m_WhitespaceStartX;
    float m_WordStartX;
    float m_BaseLineHeight;
    float m_CurrentLineHeight;
    // The line height of the format in force, kept as the format stack changes.
    float m_FormatLineHeight;
    float m_MaxLineWidth;
    dynamic_array<float> m_PositionLineHeights;
    dynamic_array<Vector2f> m_CursorPositions;
    dynamic_array<float> m_Advances;
    dynamic_array<int> m_LineStarts;
    dynamic_array<float> m_LineHeights;
    bool m_Fits;
};

// Setup, then ProcessString's result; with stopIfFirstLineDoesNotFit a false Setup ends it.
bool InternalStringGenerator(NativeTextGenerator& generator, bool stopIfFirstLineDoesNotFit);
}
