/*
 * Lays out short texts with a static font of known measures and checks the generator's vertices,
 * index lists, line starts, line heights and bounds. Each UTF-16 unit owns a slot of four
 * vertices, with one more slot for the end, so character i starts at vertex 4 x i even if it draws
 * nothing; the index lists, one for each material, name the quads that are drawn. Here y grows
 * downwards from the top of the first line, and a glyph's left edge lies one pixel right of the
 * pen.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/TextRendering/Tests/TextLayoutTestSupport.h"

using TextRendering::Font;
using namespace FontTesting;
using namespace TextLayoutTesting;

namespace
{
class TextLayout : public FontTest
{
protected:
    // Makes a new font at each call, so a kerning pair set in one test doesn't reach another.
    Font& MeasuredFont()
    {
        Font& font = Make<Font>();
        FillMeasuredGlyphs(font);
        return font;
    }

    static uint32_t Word(ColorRGBA32 c) { return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a; }
};
}

// The opening tag fills slots 0 to 10, "a" is slot 11, the closing tag fills 12 to 19 and "b" is
// slot 20. With the end slot that is 22 x 4 = 88 vertices, of which 44 to 47 belong to "a" and 80
// to 83 to "b".
TEST_F(TextLayout, RichTextKeepsATagsCharactersAsSlotsAndColoursOnlyTheGlyphsInside)
{
    Font& font = MeasuredFont();
    const std::u16string text = u"<color=red>a</color>b";
    Layout layout(text, font);
    EXPECT_TRUE(layout.result);
    ASSERT_EQ(text.size(), 21u);
    // Every character owns a slot, the end of the text one more.
    EXPECT_EQ(layout.generator.GetVertexCountWritten(), 88);
    for (int v = 44; v < 48; ++v)
        EXPECT_EQ(Word(layout.vertices[v].color), 0xff0000ffu) << v;
    for (int v = 80; v < 84; ++v)
        EXPECT_EQ(Word(layout.vertices[v].color), 0xffffffffu) << v;
    // The a at the origin, the b right after it: the tags take no room.
    EXPECT_EQ(layout.Left(11), 1.0f);
    EXPECT_EQ(layout.Left(20), 11.0f);

    const dynamic_array<uint16_t>& indices = layout.generator.GetIndexList(0);
    // Two glyphs of two triangles give 12 indices; the tag slots have vertices but no indices, so
    // they are not drawn.
    ASSERT_EQ(indices.size(), 12u);
    const int slots[2] = {11, 20};
    for (int k = 0; k < 2; ++k)
    {
        const int i = slots[k];
        // The corners run clockwise from the upper left, 0 to 3, and the triangles are 1, 2, 0 and
        // 2, 3, 0. For slot 11 that is 45, 46, 44 and 46, 47, 44.
        const uint16_t expected[6] = {uint16_t(4 * i + 1), uint16_t(4 * i + 2), uint16_t(4 * i), uint16_t(4 * i + 2), uint16_t(4 * i + 3),
                                      uint16_t(4 * i)};
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(indices[size_t(k) * 6 + j], expected[j]) << "slot " << i << " index " << j;
    }
    EXPECT_EQ(layout.generator.GetMaterialCount(), 1);
}

TEST_F(TextLayout, AGlyphQuadSpansItsRectangleWithTheAtlasCellOnItsCorners)
{
    Font& font = MeasuredFont();
    Layout layout(u"ab", font);
    const UI::UIVertex* b = &layout.vertices[4];
    // The pen is at 10 after "a", so the 8 pixel wide box of "b" spans x 11 to 19.
    EXPECT_EQ(b[0].position, Vector3f(11, 0, 0));
    EXPECT_EQ(b[1].position, Vector3f(19, 0, 0));
    EXPECT_EQ(b[2].position, Vector3f(19, 10, 0));
    EXPECT_EQ(b[3].position, Vector3f(11, 10, 0));
    const Rectf cell = CellOf('b');
    // The upper corners take the larger v of the cell and the lower ones the smaller, since v runs
    // against the layout's y.
    EXPECT_EQ(b[0].uv0, Vector2f(cell.x, cell.y + cell.height));
    EXPECT_EQ(b[1].uv0, Vector2f(cell.x + cell.width, cell.y + cell.height));
    EXPECT_EQ(b[2].uv0, Vector2f(cell.x + cell.width, cell.y));
    EXPECT_EQ(b[3].uv0, Vector2f(cell.x, cell.y));
    // Fields the layout does not own keep what the caller put there.
    EXPECT_EQ(b[0].normal, Vector3f(0, 0, -1));
    EXPECT_EQ(b[0].tangent, Vector4f(1, 0, 0, -1));
}

TEST_F(TextLayout, EmptyTextIsOneLineOfTheBaseHeightWithOnlyTheEndSlot)
{
    Font& font = MeasuredFont();
    Layout layout(u"", font);
    EXPECT_TRUE(layout.result);
    EXPECT_EQ(layout.generator.GetVertexCountWritten(), 4);
    ASSERT_EQ(layout.generator.GetLineStarts().size(), 1u);
    EXPECT_EQ(layout.generator.GetLineHeights()[0], 12.0f);
    EXPECT_EQ(layout.generator.GetBounds(), Rectf(0, 0, 0, 12));
}

// A stop is 4 x 10 = 40 pixels. A pen already on a stop, as after eight dots of 5, must move on to
// the next one instead of staying.
TEST_F(TextLayout, TabsStopAtMultiplesOfTabSizeSpaces)
{
    Font& font = MeasuredFont();
    struct Case { const char16_t* text; int tabbed; float stop; };
    // A space is 10 wide and a '.' 5: pen 5 goes to 40, pen 40 to 80.
    const Case kCases[] = {
        {u".\tx", 2, 40.0f},
        {u"........\tx", 9, 80.0f},
        {u"\tx", 1, 40.0f},
    };
    for (const Case& c : kCases)
    {
        Layout layout(c.text, font);
        EXPECT_EQ(layout.generator.GetCursorPositions()[c.tabbed].x, c.stop) << "tab at " << c.tabbed;
        EXPECT_EQ(layout.Left(c.tabbed), c.stop + 1.0f);
    }
}

// In a width of 25 "a" ends at 10 and the space at 20, but "b" would end at 30. The line start is
// 2, the index of the "b", as the space doesn't push it in from the left edge.
TEST_F(TextLayout, WrappingMovesTheWordThatDoesNotFitToTheNextLineWithThePendingSpace)
{
    Font& font = MeasuredFont();
    // a and the space fit in 25, the b does not.
    Layout left(u"a b", font, 25.0f);
    ASSERT_EQ(left.generator.GetLineStarts().size(), 2u);
    EXPECT_EQ(left.generator.GetLineStarts()[1], 2);
    EXPECT_EQ(left.Left(2), 1.0f) << "the b starts line 2 at x 0";
    EXPECT_EQ(left.Top(2), 12.0f);
    // Right-aligned, line 2 is as wide as the space carried over and the b.
    Layout right(u"a b", font, 25.0f, 2);
    EXPECT_EQ(right.Left(2), -20.0f + 1.0f);
    EXPECT_EQ(right.Left(0), -10.0f + 1.0f) << "line 1 ends with its a";

    // A first glyph wider than the width: an empty first line, then the glyph alone.
    Layout wide(u"W", font, 20.0f);
    ASSERT_EQ(wide.generator.GetLineStarts().size(), 2u);
    EXPECT_EQ(wide.generator.GetLineStarts()[0], 0);
    EXPECT_EQ(wide.generator.GetLineStarts()[1], 0);
    EXPECT_EQ(wide.Left(0), 1.0f);
    EXPECT_EQ(wide.Top(0), 12.0f);
}

// Alignment 0 leaves a line at x 0, 1 centres it on x 0 and 2 ends it there. "ab." is 25 wide, so
// centring asks for -12.5: with pixel correction the glyphs start at -12 while the bounds start at
// -13, and without it both keep -12.5.
TEST_F(TextLayout, AlignmentShiftsEachLineAndPixelCorrectCentringRoundsHalfUp)
{
    Font& font = MeasuredFont();
    struct Case { const char16_t* text; int alignment; bool pixelCorrect; float firstLeft; Rectf bounds; };
    const Case kCases[] = {
        {u"abc", 0, false, 1.0f, Rectf(0, 0, 30, 12)},
        {u"abc", 1, true, -15.0f + 1.0f, Rectf(-15, 0, 30, 12)},
        {u"ab.", 1, true, -12.0f + 1.0f, Rectf(-13, 0, 25, 12)},
        {u"ab.", 1, false, -12.5f + 1.0f, Rectf(-12.5f, 0, 25, 12)},
        {u"abc", 2, false, -30.0f + 1.0f, Rectf(-30, 0, 30, 12)},
    };
    for (const Case& c : kCases)
    {
        Layout layout(c.text, font, 0, c.alignment, true, c.pixelCorrect);
        EXPECT_EQ(layout.Left(0), c.firstLeft) << c.alignment << " " << c.pixelCorrect;
        EXPECT_EQ(layout.generator.GetBounds(), c.bounds) << c.alignment << " " << c.pixelCorrect;
    }
}

// Character 3 is the first letter of the second line. The four letters of that line make the width
// 40, and three lines of 12 make the height 36.
TEST_F(TextLayout, AnUnresolvedAlignmentReportsItsWidestLine)
{
    Font& font = MeasuredFont();
    // Measuring asks with "the anchor's alignment" and no anchor: the lines stay unshifted
    // and the width is still the widest line's.
    Layout layout(u"ab\nabcd\na", font, 0, 3);
    EXPECT_EQ(layout.Left(3), 1.0f);
    EXPECT_EQ(layout.generator.GetBounds(), Rectf(0, 0, 40, 36));
}

TEST_F(TextLayout, TextTallerThanItsRoomStopsAtTheFirstLineThatDoesNotFitUnlessOverflowIsAllowed)
{
    Font& font = MeasuredFont();
    // Room for two lines of 12.
    Layout stopped(u"a\nb\nc", font, 0, 0, true, false, 30.0f, false);
    EXPECT_FALSE(stopped.result);
    EXPECT_EQ(stopped.generator.GetLineStarts().size(), 2u);
    Layout overflowing(u"a\nb\nc", font, 0, 0, true, false, 30.0f, true);
    EXPECT_FALSE(overflowing.result);
    EXPECT_EQ(overflowing.generator.GetLineStarts().size(), 3u);
    EXPECT_EQ(overflowing.Top(4), 24.0f);

    // Wrapping into a line that has no room truncates there and takes the glyph back out.
    Layout wrapped(u"ab cd", font, 25.0f, 0, true, false, 20.0f, false);
    EXPECT_FALSE(wrapped.result);
    EXPECT_EQ(wrapped.generator.GetIndexList(0).size(), 6u * 2) << "a and b only";
}

// Material 9 is out of range, so its glyph falls back to list 0, while material 2 keeps its own
// list. The count of 3 is the highest index used plus one.
TEST_F(TextLayout, AMaterialPastTheEighthWarnsOnceAndItsGlyphsGoToTheFirstSubMesh)
{
    Font& font = MeasuredFont();
    TestLogCapture log;
    Layout layout(u"<material=9>a</material><material=2>b</material>", font);
    int warnings = 0;
    // Counts by exact text, so any other message would not disturb the result.
    for (const std::string& message : log.Messages())
        warnings += message == "Only 8 materials are allowed per TextMesh.";
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(layout.generator.GetMaterialCount(), 3);
    EXPECT_EQ(layout.generator.GetIndexList(0).size(), 6u);
    // "a" follows the 12 characters of its tag, and the third index of a quad names its first
    // vertex.
    EXPECT_EQ(layout.generator.GetIndexList(0)[2], 4 * 12);
    EXPECT_EQ(layout.generator.GetIndexList(2).size(), 6u);
}

// The cut leaves 16382 characters. With the end slot that makes 16383 x 4 = 65532 vertices, so the
// highest possible index is 65531 and fits in 16 bits.
TEST_F(TextLayout, ATextPastSixteenThousandCharactersIsCutAndNoIndexLeavesSixteenBits)
{
    ExpectLogged provoked1(LogType_Error, "String too long for TextMeshGenerator. Cutting off characters.");
    Font& font = MeasuredFont();
    TestLogCapture log;
    std::u16string text(20000, u'a');
    for (size_t i = 0; i < text.size(); i += 7)
        text[i] = u'\n';
    Layout layout(text, font);
    EXPECT_EQ(layout.generator.GetMaxCharacters(), 16382);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"String too long for TextMeshGenerator. Cutting off characters."});
    EXPECT_EQ(layout.generator.GetVertexCountWritten(), (16382 + 1) * 4);
    uint16_t highest = 0;
    for (uint16_t index : layout.generator.GetIndexList(0))
        highest = std::max(highest, index);
    EXPECT_LT(highest, (16382 + 1) * 4);
    // One cursor position for each kept character and one for the end.
    EXPECT_EQ(layout.generator.GetCursorPositions().size(), 16383u);
}

// Checks structure, not looks: whatever the units are, the slot count must match the text length
// and no index may point past the last slot.
TEST_F(TextLayout, AnyUnitsLayOutSlotBySlotZerosAndLoneSurrogatesIncluded)
{
    // The case with the size tag makes the static font log this error, so it is announced before
    // the first layout.
    ExpectLogged provoked1(LogType_Error, "Font size and style overrides are only supported for dynamic fonts.");
    Font& font = MeasuredFont();
    // The first case gives its length because a plain literal would end at the zero. The surrogate
    // and the "a" are separate literals because "a" is a hex digit and would otherwise become part
    // of the escape.
    const std::u16string cases[] = {
        std::u16string(u"a\0b", 3), u"\xD800" u"a", u"a\xDC00", u"\xDBFF\xDBFF", u"<color=#ff0000", u"<size=99999999999>x</size>",
        u"<quad width=0 height=0>", u"<quad x=1e38 width=1e38 height=1e-38>",
    };
    for (const std::u16string& text : cases)
    {
        TestLogCapture log;
        Layout layout(text, font);
        EXPECT_EQ(layout.generator.GetVertexCountWritten(), int(text.size() + 1) * 4);
        for (int m = 0; m < layout.generator.GetMaterialCount(); ++m)
            for (uint16_t index : layout.generator.GetIndexList(m))
                EXPECT_LT(index, (text.size() + 1) * 4);
    }
}

// The pair A, V pulls the V back by 3: its pen goes from 10 to 7 and its left edge to 8. With a
// space between them the pair still counts, giving 20 - 3 + 1 = 18, while "AW" has no entry and
// stays at 11.
TEST_F(TextLayout, AKerningPairMovesTheSecondGlyphAlsoAcrossASpace)
{
    Font& font = MeasuredFont();
    font.GetKerningValues()[Font::KerningKey('A', 'V')] = -3.0f;
    Layout pair(u"AV", font);
    EXPECT_EQ(pair.Left(1), 10.0f - 3.0f + 1.0f);
    Layout spaced(u"A V", font);
    EXPECT_EQ(spaced.Left(2), 20.0f - 3.0f + 1.0f);
    Layout other(u"AW", font);
    EXPECT_EQ(other.Left(1), 11.0f);
}

// Line height scales with the size asked for: 12 at the font's size 10, so 24 at size 20 and 6 at
// size 5. The tallest size on a line sets its height, which is why the line with "a" and a small
// "b" stays at 12.
TEST_F(TextLayout, ALargerSizeTagRaisesItsLineAndTheBaseHeightFollowsTheSmallestSize)
{
    ExpectLogged provoked1(LogType_Error, "Font size and style overrides are only supported for dynamic fonts.");
    Font& font = MeasuredFont();
    // A static font draws every size with its own glyphs (and says so), but the line
    // heights are those of the sizes asked for.
    TestLogCapture log;
    Layout big(u"a<size=20>b</size>\nc", font);
    ASSERT_EQ(big.generator.GetLineHeights().size(), 2u);
    EXPECT_EQ(big.generator.GetLineHeights()[0], 24.0f);
    EXPECT_EQ(big.generator.GetLineHeights()[1], 12.0f);
    // The closing line of an empty last line has the base height: that of size 5.
    Layout small(u"a<size=5>b</size>\n", font);
    ASSERT_EQ(small.generator.GetLineHeights().size(), 2u);
    EXPECT_EQ(small.generator.GetLineHeights()[0], 12.0f);
    EXPECT_EQ(small.generator.GetLineHeights()[1], 6.0f);
}
