/*
 * Turns a UTF-16 string into quads, per-material index lists and line records by moving a pen over
 * the characters. Setup parses the tags, has the font cache its glyphs and sizes the arrays;
 * ProcessString then walks the slots and closes lines at line breaks, wraps and the end of the
 * text. Quads are written at the pen first and corrected later: closing a line shifts its quads
 * and cursors for ascent and alignment, and a wrap carries the current word down. The insert
 * methods share the pen, the line and word starts and the pending whitespace, so a change in one
 * affects the others. Setup must run first, because ProcessString writes into arrays it sized.
 */
#include "Runtime/TextRendering/NativeTextGenerator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace TextRenderingPrivate
{
namespace
{
// Float to int without undefined behaviour for values no int holds (and NaN, which gives 0).
int TruncateLayoutValue(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    // The cast drops the fraction towards zero: 7.9 gives 7 and -7.9 gives -7.
    return int(v);
}

int ScaledFontSizeOf(int size, float scale)
{
    // Rounds to the nearest whole size, halves upwards: size 15 at scale 0.5 is 7.5 and becomes 8.
    return TruncateLayoutValue(std::floor(double(size) * scale + 0.5));
}

// The two triangles of a quad in one step: the list grows as push_back would.
void AppendTriangles(dynamic_array<uint16_t>& list, const uint16_t (&indices)[6])
{
    const size_t at = list.size();
    list.resize_uninitialized(at + 6, true);
    // data() is read after the resize, which may have moved the storage.
    std::memcpy(list.data() + at, indices, sizeof(indices));
}
}

// A fontSize of 0 takes the font's own size. m_FormatStack is built from m_ScaledFontSize, so that
// member has to stay declared before it. The font and the vertex array are held by reference and
// must outlive the generator.
NativeTextGenerator::NativeTextGenerator(const UTF16String& text, Font& font, ColorRGBA32 color, int fontSize, float tagSizeScale,
                                         const Vector2f& extents, bool richText, int fontStyle, float lineSpacing, int alignment,
                                         int tabSize, bool pixelCorrect, float sizeScale, bool convertColors,
                                         bool allowVerticalOverflow, dynamic_array<UI::UIVertex>& vertices)
    : m_Font(font)
    , m_Color(color)
    , m_FontSize(fontSize)
    , m_TagSizeScale(tagSizeScale)
    , m_Extents(extents)
    , m_RichText(richText)
    , m_FontStyle(fontStyle)
    , m_LineSpacing(lineSpacing)
    , m_Alignment(alignment)
    , m_TabSize(tabSize)
    , m_PixelCorrect(pixelCorrect)
    , m_SizeScale(sizeScale)
    , m_ConvertColors(convertColors)
    , m_AllowVerticalOverflow(allowVerticalOverflow)
    , m_SwizzleColors(convertColors && gGraphicsCaps.needsToSwizzleVertexColors)
    , m_Vertices(vertices)
    // A layout lives for one call: its arrays take the thread's temporary stack, whose pages stay
    // between layouts, where a heap pool emptied after each layout is fresh pages every time.
    , m_FormatChanges(kMemTempAlloc)
    , m_NextFormatChange(0)
    , m_MaterialCount(1)
    , m_ScaledFontSize(ScaledFontSizeOf(fontSize != 0 ? fontSize : font.GetFontSize(), sizeScale))
    , m_FormatStack(fontStyle, color, m_ScaledFontSize)
    , m_MaxCharacters(0)
    , m_CharIndex(0)
    , m_PreviousCharacter(-1)
    , m_WritePosition(0)
    , m_TabDistance(0)
    , m_Pen(0, 0, 0)
    , m_LineStart(0)
    , m_WordStart(0)
    , m_LineWidth(0)
    , m_WordWidth(0)
    , m_PendingWhitespace(0)
    , m_PendingSpaces(0)
    , m_WhitespaceStartX(0)
    , m_WordStartX(0)
    , m_BaseLineHeight(0)
    , m_CurrentLineHeight(0)
    , m_FormatLineHeight(0)
    , m_MaxLineWidth(0)
    , m_PositionLineHeights(kMemTempAlloc)
    , m_CursorPositions(kMemTempAlloc)
    , m_Advances(kMemTempAlloc)
    , m_LineStarts(kMemTempAlloc)
    , m_LineHeights(kMemTempAlloc)
    , m_Fits(true)
{
    // The text is copied, so the caller's string is not read again after construction.
    m_Text.CopyString(text);
    // The lists are default-constructed as array elements, so their label is set here, before
    // anything is appended.
    for (dynamic_array<uint16_t>& list : m_IndexLists)
        list.set_memory_label(kMemTempAlloc);
}

float NativeTextGenerator::Roundf(float v) const
{
    return m_PixelCorrect ? std::floor(v + 0.5f) : v;
}

// Scales the font's line spacing in proportion to the size, then by the line spacing factor. With
// a font of size 16 and spacing 20, size 32 gives 40, and a factor of 1.5 makes it 60. When either
// size is 0 the font's spacing is used unscaled, which avoids the division.
float NativeTextGenerator::LineHeightForSize(int size) const
{
    const int fontSize = m_Font.GetFontSize();
    const float spacing = (size != 0 && fontSize != 0) ? float(size) * m_Font.GetLineSpacing() / float(fontSize) : m_Font.GetLineSpacing();
    return Roundf(spacing * m_LineSpacing);
}

// How far a line's quads move down so that they sit on the baseline of its tallest size. A static
// font uses the height above the base line: 30 against 20 gives 10. A dynamic font turns the
// height back into a font size first: if that gives 32 for a font of size 16 with ascent 12, the
// shift is (32 / 16 - 1) * 12 = 12. The zero checks guard the divisions.
float NativeTextGenerator::AscentShift(float lineHeight) const
{
    if (!m_Font.IsDynamic())
        return lineHeight - m_BaseLineHeight;
    if (m_Font.GetFontSize() == 0 || m_Font.GetLineSpacing() == 0.0f)
        return 0.0f;
    const float sizeFromSpacing = m_Font.GetFontSizeFromSpacing(m_LineSpacing != 0.0f ? lineHeight / m_LineSpacing : 0.0f);
    return Roundf((sizeFromSpacing / float(m_Font.GetFontSize()) - 1.0f) * m_Font.GetAscent());
}

// Swaps red and blue when the constructor found that the device needs it. It is applied as quads
// are written, so m_Color and the format stack keep the unswapped order.
ColorRGBA32 NativeTextGenerator::VertexColor(ColorRGBA32 color) const
{
    return m_SwizzleColors ? ColorRGBA32(color.b, color.g, color.r, color.a) : color;
}

// Prepares everything the walk relies on: tag sizes and materials made final, glyphs cached, line
// heights measured and the per-character arrays sized. A false result still leaves the generator
// ready for ProcessString.
bool NativeTextGenerator::Setup()
{
    if (m_RichText)
        GetFormatString(m_Text, m_FormatChanges);

    m_MaterialCount = 1;
    int smallestSize = INT_MAX;
    for (TextFormatChange& change : m_FormatChanges)
    {
        if (change.flags & kFormatSize)
        {
            // An explicit tag size is multiplied by both scales: 20 with a tag scale of 2 and a
            // size scale of 0.5 stays 20. A size of 0 stands for the text's own size, which
            // already contains m_SizeScale, so only the tag scale is applied.
            const double size = change.format.size != 0 ? double(change.format.size) * m_TagSizeScale * m_SizeScale
                                                        : double(m_ScaledFontSize) * m_TagSizeScale;
            change.format.size = TruncateLayoutValue(size);
            smallestSize = std::min(smallestSize, change.format.size);
        }
        if (change.flags & (kFormatMaterial | kFormatImage))
        {
            // InsertCharacter indexes m_IndexLists with the material unchecked, so an out-of-range
            // number has to become 0 here.
            if (change.format.material < 0 || change.format.material >= kMaxTextMaterials)
            {
                WarningString(Format("Only %d materials are allowed per TextMesh.", int(kMaxTextMaterials)));
                change.format.material = 0;
            }
            // The count is the highest material plus one, not the number of different ones:
            // materials 0 and 3 give 4.
            m_MaterialCount = std::max(m_MaterialCount, change.format.material + 1);
        }
    }

    // Rendering glyphs may grow and rebuild the atlas; nothing it replaces may vanish mid-layout.
    const bool wasDisabled = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    const uint16_t space = ' ';
    const TextFormatChanges noChanges(kMemTempAlloc);
    // The space is cached on its own because the tab distance below is measured from it even when
    // the text contains none.
    m_Font.CacheFontForText(&space, 1, m_ScaledFontSize, unsigned(m_FontStyle), noChanges);
    const TextFormatChanges changesCopy(m_FormatChanges, kMemTempAlloc);
    m_Font.CacheFontForText(m_Text.text, m_Text.length, m_ScaledFontSize, unsigned(m_FontStyle), changesCopy);
    // Puts back the earlier setting instead of plain false, so a caller that had already disabled
    // destruction keeps it disabled.
    SetDisableImmediateDestruction(wasDisabled);

    smallestSize = std::min(smallestSize, m_ScaledFontSize);
    const float spaceWidth = m_Font.GetCharacterWidth(' ', m_ScaledFontSize, unsigned(m_FontStyle));
    // Tab stops lie on whole units: 4 spaces of 3.7 are 14.8 and become 14. A space without width
    // counts as 4 units.
    m_TabDistance = float(TruncateLayoutValue(double(m_TabSize) * (spaceWidth != 0.0f ? spaceWidth : 4.0f)));

    // The smallest size in the text gives the minimum line height, and glyphs of larger sizes
    // raise their own line above it. With sizes 10 and 30, a line holding only size 10 stays low.
    m_BaseLineHeight = LineHeightForSize(smallestSize);
    m_FormatLineHeight = LineHeightForSize(m_FormatStack.Current().size);
    m_CurrentLineHeight = m_BaseLineHeight;
    m_PositionLineHeights.clear();
    m_PositionLineHeights.reserve(size_t(m_Text.length) + 1);
    m_Pen = Vector3f(0, 0, 0);

    // The end of the text always takes a slot of its own.
    if (m_Vertices.size() < 4)
        m_Vertices.resize_uninitialized(4);
    // The vertex array limits the text as well: 24 vertices leave room for (24 - 4) / 4 = 5
    // characters, however long the string is.
    m_MaxCharacters = std::min<int64_t>(m_Text.length, int64_t(m_Vertices.size() - 4) / 4);
    // 16383 characters would need 16383 * 4 + 4 = 65536 vertices, which is already refused; 16382
    // need 65532.
    if (int64_t(m_MaxCharacters) * 4 + 4 >= 65536)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_MaxCharacters = kMaxTextMeshCharacters;
    }

    // One entry more than there are characters, for the end slot. Slots the walk never reaches
    // keep these zeros.
    m_CursorPositions.resize_initialized(size_t(m_MaxCharacters) + 1, Vector2f(0, 0));
    m_Advances.resize_initialized(size_t(m_MaxCharacters) + 1, 0.0f);
    m_WritePosition = 0;
    // From here on m_Fits is only ever lowered, so a first line that is too tall makes
    // ProcessString return false as well.
    m_Fits = m_Extents.y >= m_BaseLineHeight;
    return m_Fits;
}

// Visits each character and then the end slot, hence the <= in the loop. ProcessFormatForPosition
// can move m_CharIndex past tags, so the index has to be read again after that call.
bool NativeTextGenerator::ProcessString()
{
    for (m_CharIndex = 0; m_CharIndex <= m_MaxCharacters; ++m_CharIndex)
    {
        ProcessFormatForPosition();
        if (m_CharIndex < m_MaxCharacters)
        {
            // The cursor is stored before the character moves the pen, so it marks the character's
            // left edge, before any kerning.
            m_CursorPositions[m_CharIndex] = Vector2f(m_Pen.x, m_Pen.y);
            const unsigned int c = m_Text.text[m_CharIndex];
            if (c == '\t')
            {
                if (!InsertTab())
                    return false;
            }
            else if (c == ' ')
                InsertSpace();
            else if (c == '\n')
            {
                if (!InsertLineBreak())
                {
                    // The next line has no room. With vertical overflow allowed the layout goes on
                    // and only the result records it.
                    m_Fits = false;
                    if (!m_AllowVerticalOverflow)
                        return false;
                }
            }
            else if (!InsertCharacter(c))
                return false;
        }
        else
        {
            m_CursorPositions[m_CharIndex] = Vector2f(m_Pen.x, m_Pen.y);
            // The end of the text closes the last line like a line feed. Its test asks for room
            // for one more line, which no text needs, so a failure here does not touch m_Fits.
            if (!InsertLineBreak() && !m_AllowVerticalOverflow)
                return m_Fits;
        }
    }
    return m_Fits;
}

// Applies the tags that start at or before the current position and leaves m_CharIndex on the
// first character after them. On return m_PositionLineHeights has exactly m_CharIndex + 1 entries,
// which the height lookups depend on.
void NativeTextGenerator::ProcessFormatForPosition()
{
    while (m_NextFormatChange < m_FormatChanges.size() && m_CharIndex >= m_FormatChanges[m_NextFormatChange].startPosition)
    {
        const TextFormatChange& change = m_FormatChanges[m_NextFormatChange];
        const int tagStart = m_CharIndex;
        m_CharIndex += std::max(0, change.skipCharacters);
        if (m_CharIndex > m_MaxCharacters)
        {
            // A tag cut off by the length limit: its characters are never laid out.
            m_CharIndex = m_MaxCharacters;
            m_PositionLineHeights.resize_initialized(size_t(m_CharIndex) + 1, m_CurrentLineHeight);
            return;
        }
        // Tag characters get empty quads and the line height in force before the tag. Skipping
        // them without a quad would break the rule that character i owns vertices 4i to 4i + 3.
        for (int i = tagStart; i < m_CharIndex; ++i)
        {
            m_CursorPositions[i] = Vector2f(m_Pen.x, m_Pen.y);
            InsertDegenerateQuad();
            m_PositionLineHeights.push_back(m_CurrentLineHeight);
        }
        m_FormatStack.PushFormat(change);
        m_FormatLineHeight = LineHeightForSize(m_FormatStack.Current().size);
        // An image needs at least one skipped character, since it reuses the last one's slot. It
        // also reads the change through m_NextFormatChange, so the increment must come after it.
        if ((change.flags & kFormatImage) && !(change.flags & kFormatPop) && m_CharIndex > tagStart)
            InsertImage();
        ++m_NextFormatChange;
    }
    // One entry per character position: a change starting behind us may have left gaps.
    if (m_PositionLineHeights.size() < size_t(m_CharIndex))
        m_PositionLineHeights.resize_initialized(size_t(m_CharIndex), m_CurrentLineHeight);
    m_PositionLineHeights.push_back(m_FormatLineHeight);
}

// Positions not recorded yet, or out of range, count with the base line height.
float NativeTextGenerator::PositionLineHeight(int index) const
{
    return index >= 0 && size_t(index) < m_PositionLineHeights.size() ? m_PositionLineHeights[index] : m_BaseLineHeight;
}

// The range includes last; when last is not greater than first, only first is looked at.
float NativeTextGenerator::MaxPositionLineHeight(int first, int last) const
{
    float height = PositionLineHeight(first);
    for (int i = first + 1; i <= last; ++i)
        height = std::max(height, PositionLineHeight(i));
    return height;
}

// Four vertices on the pen position and no triangles: nothing is drawn, but the slot stays filled.
// Colours and texture coordinates are left as they were.
void NativeTextGenerator::InsertDegenerateQuad()
{
    UI::UIVertex* quad = m_Vertices.data() + m_WritePosition;
    for (int i = 0; i < 4; ++i)
        quad[i].position = m_Pen;
    m_WritePosition += 4;
}

// Draws the image of the tag just skipped, standing on the ascent line of the font's own size, and
// moves the pen past it.
void NativeTextGenerator::InsertImage()
{
    m_WritePosition -= 4;
    const TextFormatChange& change = m_FormatChanges[m_NextFormatChange];
    // The quad's own parameters over the format in force.
    TextFormat format = m_FormatStack.Current();
    ApplyFormatValues(format, change);
    const Rectf& r = change.format.imageRect;

    const int fontSize = m_Font.GetFontSize();
    const float ascent = m_Font.GetAscent();
    const float h = fontSize == 0 ? ascent : (float(format.size != 0 ? format.size : fontSize) / float(fontSize)) * ascent;
    // The width follows the aspect ratio of the image rectangle: 64 by 32 at a height of 20 gives
    // 40. A rectangle of zero height gives infinity or NaN, which becomes 0 below.
    float w = (r.width / r.height) * h;
    if (!std::isfinite(w))
        w = 0.0f;
    const float bottom = m_Pen.y + ascent;
    const float top = bottom - h;

    UI::UIVertex* quad = m_Vertices.data() + m_WritePosition;
    quad[0].position = Vector3f(m_Pen.x, top, m_Pen.z);
    quad[1].position = Vector3f(m_Pen.x + w, top, m_Pen.z);
    quad[2].position = Vector3f(m_Pen.x + w, bottom, m_Pen.z);
    quad[3].position = Vector3f(m_Pen.x, bottom, m_Pen.z);
    quad[0].uv0 = Vector2f(r.x, r.y + r.height);
    quad[1].uv0 = Vector2f(r.x + r.width, r.y + r.height);
    quad[2].uv0 = Vector2f(r.x + r.width, r.y);
    quad[3].uv0 = Vector2f(r.x, r.y);
    const ColorRGBA32 color = VertexColor(format.color);
    for (int i = 0; i < 4; ++i)
        quad[i].color = color;
    m_WritePosition += 4;

    m_Pen.x += Roundf(w);
    m_LineWidth = m_Pen.x;
    if (w > m_CurrentLineHeight)
        m_CurrentLineHeight = w;

    // The image takes the slot of the tag's last character.
    const int i = m_CharIndex;
    const int material = std::clamp(format.material, 0, int(kMaxTextMaterials) - 1);
    dynamic_array<uint16_t>& list = m_IndexLists[material];
    // m_CharIndex already stands behind the tag, so the slot is i - 1. After a 10-character tag at
    // the start, i is 10 and the triangles are 37, 38, 36 and 38, 39, 36.
    const uint16_t indices[6] = {uint16_t(4 * i - 3), uint16_t(4 * i - 2), uint16_t(4 * i - 4),
                                 uint16_t(4 * i - 2), uint16_t(4 * i - 1), uint16_t(4 * i - 4)};
    AppendTriangles(list, indices);
}

// Moves the pen but leaves m_LineWidth alone: the width waits in m_PendingWhitespace until a glyph
// follows, so trailing spaces do not count. Glyphs of 10 and 8 around a space of 4 give 22;
// without the second glyph the line stays 10 wide. Spaces never cause a wrap.
void NativeTextGenerator::InsertSpace()
{
    InsertDegenerateQuad();
    const TextFormat& format = m_FormatStack.Current();
    const float w = m_Font.GetCharacterWidth(' ', format.size, unsigned(format.style));
    m_Advances[m_CharIndex] = w;
    // Only the first space of a run sets this, so it marks where the visible part of the line
    // ended.
    if (m_PendingWhitespace == 0.0f)
        m_WhitespaceStartX = m_Pen.x;
    m_PendingWhitespace += w;
    m_PendingSpaces += 1;
    m_WordStart = m_CharIndex + 1;
    m_WordWidth = 0;
    m_Pen.x += w;
    m_WordStartX = m_Pen.x;
}

// Writes the glyph's quad and triangles at the pen before testing the width. Wrap can then move
// the quad down with its word, or take it out again when the text is cut. False ends the layout.
bool NativeTextGenerator::InsertCharacter(unsigned int c)
{
    const TextFormat& format = m_FormatStack.Current();
    Rectf vr, tr;
    bool flipped = false;
    float width = 0.0f;
    m_Font.GetCharacterRenderInfoAndWidth(c, format.size, unsigned(format.style), vr, tr, flipped, width);
    const float advance = Roundf(width);
    m_Advances[m_CharIndex] = advance;
    if (m_PixelCorrect)
        vr = Rectf(std::floor(vr.x + 0.5f), std::floor(vr.y + 0.5f), std::floor(vr.width + 0.5f), std::floor(vr.height + 0.5f));

    // Spaces, tabs and line breaks keep the previous character, so a pair applies across them.
    const Font::KerningValues& kerning = m_Font.GetKerningValues();
    if (!kerning.empty() && m_PreviousCharacter != -1)
    {
        Font::KerningValues::const_iterator pair = kerning.find(Font::KerningKey(uint16_t(m_PreviousCharacter), uint16_t(c)));
        if (pair != kerning.end())
        {
            float k = pair->second;
            // Kerning values are in units of the font's own size, so they are scaled: 2 at size 16
            // becomes 4 at size 32.
            if (m_ScaledFontSize != 0 && m_Font.GetFontSize() != 0)
                k = Roundf(k * float(m_ScaledFontSize) / float(m_Font.GetFontSize()));
            // The pen, the line and the word all take the kerning, or the word's width would no
            // longer match its quads after a wrap.
            m_Pen.x += k;
            m_LineWidth += k;
            m_WordWidth += k;
        }
    }

    UI::UIVertex* quad = m_Vertices.data() + m_WritePosition;
    const float left = m_Pen.x + vr.x, right = m_Pen.x + vr.x + vr.width;
    const float top = m_Pen.y - vr.y, bottom = m_Pen.y - (vr.y + vr.height);
    quad[0].position = Vector3f(left, top, m_Pen.z);
    quad[1].position = Vector3f(right, top, m_Pen.z);
    quad[2].position = Vector3f(right, bottom, m_Pen.z);
    quad[3].position = Vector3f(left, bottom, m_Pen.z);
    const Vector2f corner0(tr.x, tr.y + tr.height), corner2(tr.x + tr.width, tr.y);
    // A flipped glyph has its texture corners 0 and 2 exchanged, which turns it along the diagonal
    // of the quad.
    quad[0].uv0 = flipped ? corner2 : corner0;
    quad[1].uv0 = Vector2f(tr.x + tr.width, tr.y + tr.height);
    quad[2].uv0 = flipped ? corner0 : corner2;
    quad[3].uv0 = Vector2f(tr.x, tr.y);
    const ColorRGBA32 color = VertexColor(format.color);
    for (int i = 0; i < 4; ++i)
        quad[i].color = color;
    m_WritePosition += 4;

    const int i = m_CharIndex;
    dynamic_array<uint16_t>& list = m_IndexLists[format.material];
    const uint16_t indices[6] = {uint16_t(4 * i + 1), uint16_t(4 * i + 2), uint16_t(4 * i),
                                 uint16_t(4 * i + 2), uint16_t(4 * i + 3), uint16_t(4 * i)};
    AppendTriangles(list, indices);

    m_CurrentLineHeight = std::max(m_CurrentLineHeight, PositionLineHeight(m_CharIndex));
    // A width of 0 or less switches wrapping off. The glyph's advance is tested, not its quad, so
    // ink may reach past the limit.
    if (m_Extents.x > 0.0f && m_Pen.x + advance > m_Extents.x)
    {
        if (!Wrap())
            return false;
    }
    m_WordWidth += advance;
    m_Pen.x += advance;
    m_LineWidth = advance + m_PendingWhitespace + m_LineWidth;
    m_PendingWhitespace = 0;
    m_PendingSpaces = 0;
    m_PreviousCharacter = int(c);
    return true;
}

// Closes the line before the current word and moves that word, including the glyph just written,
// to the next line. It runs before InsertCharacter adds the advance, so the pen is still at the
// glyph's start. False means there was no room and the glyph was removed.
bool NativeTextGenerator::Wrap()
{
    if (m_WordStart == m_LineStart)
    {
        // One word fills the line: it breaks before the current character.
        m_WhitespaceStartX = m_WordStartX = m_Pen.x;
        // With a width of 25 and glyphs of 10, the third glyph starts at 20 and ends at 30. It
        // becomes a word of its own, the line closes at 20 and the glyph moves to x = 0.
        m_WordStart = m_CharIndex;
        m_WordWidth = 0;
    }
    // Only positions before the word count for the closing line; a tall word moving down must not
    // make it taller.
    float closingHeight = MaxPositionLineHeight(m_LineStart, std::max(m_LineStart, m_WordStart - 1));
    m_CurrentLineHeight = std::max(m_BaseLineHeight, MaxPositionLineHeight(m_WordStart, m_CharIndex));

    bool truncate = false;
    // Both lines have to fit: at y = 0, a closing line of 20 and a next line of 20 need 40, so a
    // height of 30 fails.
    if (m_Pen.y + closingHeight + m_CurrentLineHeight > m_Extents.y)
    {
        m_Fits = false;
        if (!m_AllowVerticalOverflow)
        {
            truncate = true;
            // When the text is cut, the word's earlier characters stay on this line, so their
            // heights count after all.
            if (m_WordStart <= m_CharIndex - 1)
                closingHeight = std::max(closingHeight, MaxPositionLineHeight(m_WordStart, m_CharIndex - 1));
        }
    }
    const float shift = AscentShift(closingHeight);
    if (shift != 0.0f)
        OffsetCharacters(m_LineStart, truncate ? m_CharIndex : m_WordStart, 0.0f, shift);
    RegisterLine(m_LineStart, closingHeight);

    if (truncate)
    {
        // The character that did not fit is taken back out.
        m_WritePosition -= 4;
        dynamic_array<uint16_t>& list = m_IndexLists[m_FormatStack.Current().material];
        // The refused glyph was the last thing appended to this material's list, so dropping six
        // indices removes exactly its triangles.
        list.resize_uninitialized(list.size() >= 6 ? list.size() - 6 : 0);
        // Aligns by the width without the spaces in front of the refused glyph, and leaves those
        // spaces where they are.
        FixLineOffset(m_LineStart, m_CharIndex - m_PendingSpaces, m_Pen.x - m_PendingWhitespace);
        m_MaxLineWidth = std::max(m_MaxLineWidth, m_Pen.x);
        m_Pen.y += closingHeight;
        return false;
    }

    // The line is aligned by where its trailing whitespace began. The word is left out, as it is
    // aligned when its own line closes.
    FixLineOffset(m_LineStart, m_WordStart, m_WhitespaceStartX);
    m_MaxLineWidth = std::max(m_MaxLineWidth, m_WordStartX);
    m_Pen.y += closingHeight;
    // Moves the word to x = 0 and one line down; the + 1 takes in the current glyph. A word
    // starting at 60 with the pen at 80 leaves the pen at 20.
    OffsetCharacters(m_WordStart, m_CharIndex + 1, -m_WordStartX, closingHeight);
    m_Pen.x -= m_WordStartX;
    m_LineWidth = m_WordWidth;
    // With the line start equal to the word start, another overflow of the same word breaks it at
    // a character.
    m_LineStart = m_WordStart;
    m_WordStartX = 0;
    return true;
}

// Moves the pen to the next tab stop, or ends the line when that stop lies beyond the wrap width.
bool NativeTextGenerator::InsertTab()
{
    if (m_PendingWhitespace == 0.0f)
        m_WhitespaceStartX = m_Pen.x;
    m_PendingWhitespace = 0;
    m_PendingSpaces = 0;

    float stop = 0.0f;
    if (m_TabDistance != 0.0f)
    {
        const double distance = m_TabDistance;
        // The stop is strictly to the right of the pen: with a distance of 16, x = 20 goes to 32
        // and x = 32 goes to 48.
        stop = float(distance * (std::floor(double(m_Pen.x) / distance) + 1.0));
    }
    if (m_Extents.x > 0.0f && stop > m_Extents.x)
    {
        // A stop beyond the wrap width ends the line.
        InsertDegenerateQuad();
        m_Advances[m_CharIndex] = 0;
        CloseLine();
        if (m_Pen.y + PositionLineHeight(m_CharIndex) > m_Extents.y)
        {
            m_Fits = false;
            if (!m_AllowVerticalOverflow)
                return false;
        }
        ResetForNextLine();
        return true;
    }
    m_Pen.x = stop;
    m_LineWidth = stop;
    InsertDegenerateQuad();
    m_WordStart = m_CharIndex + 1;
    m_WordWidth = 0;
    m_WordStartX = m_Pen.x;
    return true;
}

// Aligns, shifts and records the line up to and including the current slot, then moves the pen
// down. It leaves m_CurrentLineHeight as it was, so ResetForNextLine has to come after it.
void NativeTextGenerator::CloseLine()
{
    FixLineOffset(m_LineStart, m_CharIndex + 1, m_LineWidth);
    const float shift = AscentShift(m_CurrentLineHeight);
    if (shift != 0.0f)
        OffsetCharacters(m_LineStart, m_CharIndex + 1, 0.0f, shift);
    RegisterLine(m_LineStart, m_CurrentLineHeight);
    m_MaxLineWidth = std::max(m_MaxLineWidth, m_LineWidth);
    m_Pen.y += m_CurrentLineHeight;
}

// m_WordWidth and m_WordStartX may keep old values here: a space, a tab or the one-word case in
// Wrap sets them before they are read.
void NativeTextGenerator::ResetForNextLine()
{
    m_CurrentLineHeight = m_BaseLineHeight;
    m_Pen.x = 0;
    m_LineWidth = 0;
    m_PendingWhitespace = 0;
    m_PendingSpaces = 0;
    m_LineStart = m_WordStart = m_CharIndex + 1;
}

// Serves line feeds and the end of the text. It returns false when the next line has no room, and
// then resets the line state only if vertical overflow is allowed.
bool NativeTextGenerator::InsertLineBreak()
{
    InsertDegenerateQuad();
    m_Advances[m_CharIndex] = 0;
    CloseLine();
    bool result = true;
    if (m_Pen.y + PositionLineHeight(m_CharIndex) > m_Extents.y)
    {
        result = false;
        if (!m_AllowVerticalOverflow)
            return false;
    }
    ResetForNextLine();
    return result;
}

// Moves quads and cursors together, so the caret stays with its glyph. The range excludes end and
// is clamped to the slots up to the end of the text.
void NativeTextGenerator::OffsetCharacters(int begin, int end, float dx, float dy)
{
    end = std::min(end, m_MaxCharacters + 1);
    for (int i = std::max(begin, 0); i < end; ++i)
    {
        UI::UIVertex* quad = m_Vertices.data() + size_t(i) * 4;
        for (int v = 0; v < 4; ++v)
        {
            quad[v].position.x += dx;
            quad[v].position.y += dy;
        }
        m_CursorPositions[i].x += dx;
        m_CursorPositions[i].y += dy;
    }
}

// Lines are laid out from x = 0 and moved once their width is known: a width of 100 moves by -50
// when centred and by -100 when right-aligned.
void NativeTextGenerator::FixLineOffset(int begin, int end, float width)
{
    if (m_Alignment == 1)
        OffsetCharacters(begin, end, Roundf(-0.5f * width), 0.0f);
    else if (m_Alignment == 2)
        OffsetCharacters(begin, end, -width, 0.0f);
}

void NativeTextGenerator::RegisterLine(int start, float height)
{
    m_LineStarts.push_back(start);
    m_LineHeights.push_back(height);
}

// The height is the pen's y, the sum of the closed lines. The x origin follows the alignment,
// matching the shifts of FixLineOffset.
Rectf NativeTextGenerator::GetBounds() const
{
    const float w = Roundf(m_MaxLineWidth);
    switch (m_Alignment)
    {
        case 1: return Rectf(-(m_PixelCorrect ? std::floor(0.5f * m_MaxLineWidth + 0.5f) : 0.5f * m_MaxLineWidth), 0, w, m_Pen.y);
        case 2: return Rectf(-w, 0, std::fabs(w), m_Pen.y);
        // Lines without an alignment start at x = 0; the widest line is still the width,
        // so measuring does not depend on which generator was made first.
        default: return Rectf(0, 0, w, m_Pen.y);
    }
}

bool InternalStringGenerator(NativeTextGenerator& generator, bool stopIfFirstLineDoesNotFit)
{
    const bool firstLineFits = generator.Setup();
    // Without the early stop the text is laid out even when its first line is too tall, so the
    // results can still be read.
    if (stopIfFirstLineDoesNotFit && !firstLineFits)
        return false;
    return generator.ProcessString();
}
}
