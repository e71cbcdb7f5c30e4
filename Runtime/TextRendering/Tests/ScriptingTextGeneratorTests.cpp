#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/TextRendering/ScriptingTextGenerator.h"
#include "Runtime/TextRendering/Tests/TextLayoutTestSupport.h"

using TextRendering::Font;
using TextRenderingPrivate::ScriptingTextGenerator;
using namespace FontTesting;
using namespace TextLayoutTesting;

namespace
{
struct Request
{
    std::string text = "ab";
    int fontSize = 10;
    float scale = 1;
    bool richText = true;
    bool bestFit = false;
    int minSize = 10;
    int maxSize = 40;
    int vertical = TextRenderingPrivate::kVerticalOverflow;
    int horizontal = TextRenderingPrivate::kHorizontalOverflow;
    bool fitToText = false;
    int anchor = 0;
    Vector2f size = Vector2f(100, 50);
    Vector2f pivot = Vector2f(0, 1);
};

class ScriptTextGenerator : public FontTest
{
protected:
    Font& MeasuredFont()
    {
        Font& font = Make<Font>();
        FillMeasuredGlyphs(font);
        return font;
    }

    static void Run(ScriptingTextGenerator& g, Font* font, const Request& r)
    {
        ScriptingTextGenerator::GetStringRenderInfo(g, r.text, font, ColorRGBA32(255, 255, 255, 255), r.fontSize, r.scale, 1.0f, 0, r.richText,
                                                    r.bestFit, r.minSize, r.maxSize, r.vertical, r.horizontal, r.fitToText, r.anchor, r.size,
                                                    r.pivot, false, false);
    }

    // The sizes a dynamic font was asked to render one character at, in order.
    static std::vector<int> SizesRendered(const Font& font, unsigned c)
    {
        std::vector<int> sizes;
        for (const Font::CharacterInfo& info : font.GetCharacterRects())
            if (info.index == c)
                sizes.push_back(info.size == 0 ? font.GetFontSize() : info.size);
        return sizes;
    }
};
}

TEST_F(ScriptTextGenerator, BestFitSearchesTheLargestSizeThatFitsAndKeepsTheLastLayout)
{
    Font& font = DynamicFont("DejaVuSans.ttf", 16);
    // Room for one line of size 27 and not of size 28 (pixel-correct line heights).
    auto lineHeight = [&](int s) { return std::floor(float(s) * font.GetLineSpacing() / float(font.GetFontSize()) + 0.5f); };
    ASSERT_LT(lineHeight(27), lineHeight(28));
    Request r;
    r.text = "H";
    r.fontSize = 20;
    r.bestFit = true;
    r.vertical = TextRenderingPrivate::kVerticalTruncate;
    r.size = Vector2f(200, lineHeight(27));
    ScriptingTextGenerator g;
    Run(g, &font, r);
    EXPECT_TRUE(g.valid);
    EXPECT_EQ(g.fontSizeUsedForBestFit, 27);
    EXPECT_EQ(SizesRendered(font, 'H'), (std::vector<int>{20, 30, 25, 27, 28})) << "and 27 again, already in the atlas";
    ASSERT_EQ(g.lines.size(), 1u);
    EXPECT_EQ(g.lines[0].height, int(lineHeight(27)));

    // Not even the smallest size fits: the search ends at the starting size.
    Request none = r;
    none.size = Vector2f(200, 1);
    none.text = "K";
    Run(g, &font, none);
    EXPECT_EQ(g.fontSizeUsedForBestFit, 20);
}

TEST_F(ScriptTextGenerator, TextIsPlacedInItsRectangleByAnchorAndPivotWithYUp)
{
    Font& font = MeasuredFont();
    struct Case { int anchor; Vector2f pivot; Vector2f cursor0; };
    // A 100 x 50 rectangle (and the 0.0001 the generator adds), one line of 20 x 12 ("ab"),
    // centred lines laid out about x 0 and right-aligned ones ending there.
    const Case kCases[] = {
        {0, Vector2f(0, 1), Vector2f(0, 0)},
        {4, Vector2f(0, 1), Vector2f(-10 + 50, -19)},
        {8, Vector2f(0.5f, 0.5f), Vector2f(-20 + 100 - 50.00005f, -(38 - 25.00005f))},
        {2, Vector2f(0, 0), Vector2f(-20 + 100, 50.0001f)},
    };
    for (const Case& c : kCases)
    {
        Request r;
        r.anchor = c.anchor;
        r.pivot = c.pivot;
        r.vertical = TextRenderingPrivate::kVerticalTruncate;
        r.horizontal = TextRenderingPrivate::kHorizontalWrap;
        ScriptingTextGenerator g;
        Run(g, &font, r);
        ASSERT_TRUE(g.valid);
        ASSERT_EQ(g.characters.size(), 3u);
        const Vector2f first = g.characters[0].cursorPosition;
        EXPECT_NEAR(first.x, c.cursor0.x, 1e-3) << "anchor " << c.anchor;
        EXPECT_NEAR(first.y, c.cursor0.y, 1e-3) << "anchor " << c.anchor;
        EXPECT_EQ(g.vertices[4].position.y, first.y) << "the glyph's top is the line's top";
        EXPECT_EQ(g.vertices[4].position.x, g.characters[1].cursorPosition.x + 1);
        EXPECT_EQ(g.characters[1].advance, 10.0f);
        EXPECT_EQ(g.rectExtents, Vector2f(100.0001f, 50.0001f));
    }
}

TEST_F(ScriptTextGenerator, ALineTallerThanItsRectangleIsPlacedFromTheTopRow)
{
    Font& font = MeasuredFont();
    Request r;
    r.anchor = 4;
    r.size = Vector2f(100, 5);
    r.vertical = TextRenderingPrivate::kVerticalTruncate;
    ScriptingTextGenerator middle;
    Run(middle, &font, r);
    r.anchor = 1;
    ScriptingTextGenerator top;
    Run(top, &font, r);
    ASSERT_TRUE(middle.valid);
    EXPECT_EQ(middle.characters[0].cursorPosition, top.characters[0].cursorPosition);
    EXPECT_EQ(middle.characters[0].cursorPosition.y, 0.0f) << "the top of the line at the rectangle's top";
}

TEST_F(ScriptTextGenerator, FittingTheRectangleToOverflowingTextTakesTheWidestLine)
{
    Font& font = MeasuredFont();
    Request r;
    r.text = "abc\na.";
    r.anchor = 1;
    r.fitToText = true;
    r.horizontal = TextRenderingPrivate::kHorizontalOverflow;
    r.vertical = TextRenderingPrivate::kVerticalOverflow;
    ScriptingTextGenerator g;
    Run(g, &font, r);
    EXPECT_EQ(g.rectExtents, Vector2f(30, 24));
    ASSERT_EQ(g.lines.size(), 2u);
    EXPECT_EQ(g.lines[1].startCharacter, 4);
    EXPECT_EQ(g.lines[1].height, 12);
}

TEST_F(ScriptTextGenerator, VerticesAreSizedByBytesAndCutToThoseWrittenWhileNoFontLeavesEverything)
{
    Font& font = MeasuredFont();
    Request r;
    r.text = "\xC3\xA9\xC3\xA9\xC3\xA9"; // three characters in six bytes
    ScriptingTextGenerator g;
    g.InitVerts(0);
    g.vertices[0].position = Vector3f(7, 7, 7);
    Run(g, &font, r);
    ASSERT_TRUE(g.valid);
    EXPECT_GE(g.vertices.capacity(), 28u);
    EXPECT_EQ(g.vertexCount, 16);
    EXPECT_EQ(g.vertices.size(), 16u);
    EXPECT_EQ(g.characters.size(), 4u);
    // Vertices the call added carry the script defaults; the layout wrote only its own fields.
    EXPECT_EQ(g.vertices[4].normal, Vector3f(0, 0, -1));
    EXPECT_EQ(g.vertices[4].tangent, Vector4f(1, 0, 0, -1));

    ScriptingTextGenerator untouched;
    untouched.InitVerts(1);
    Run(untouched, nullptr, r);
    EXPECT_FALSE(untouched.valid);
    EXPECT_EQ(untouched.vertices.size(), 8u);
    EXPECT_TRUE(untouched.characters.empty());
}

TEST_F(ScriptTextGenerator, ScriptTextWithZerosAndBrokenSequencesIsLaidOutWhole)
{
    ExpectLogged provoked1(LogType_Error, "Font size and style overrides are only supported for dynamic fonts.");
    ExpectLogged provoked2(LogType_Error, "String too long for TextMeshGenerator. Cutting off characters.");
    Font& font = MeasuredFont();
    TestLogCapture log;
    const std::string texts[] = {std::string("a\0b\0c", 5), "\xFF\xFE", "\xED\xA0\x80", std::string(20000, 'x'), "\xF0\x9F\x98"};
    for (const std::string& text : texts)
    {
        Request r;
        r.text = text;
        r.bestFit = true;
        ScriptingTextGenerator g;
        Run(g, &font, r);
        EXPECT_TRUE(g.valid) << text.size();
        EXPECT_LE(g.vertexCount, int(text.size() + 1) * 4);
        EXPECT_EQ(g.vertices.size(), size_t(g.vertexCount));
    }
    Request zeros;
    zeros.text = std::string("a\0b\0c", 5);
    ScriptingTextGenerator g;
    Run(g, &font, zeros);
    EXPECT_EQ(g.characters.size(), 6u) << "the zeros are characters, not the end";
}
