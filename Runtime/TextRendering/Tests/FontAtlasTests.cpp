/*
 * Exercises how a dynamic font packs glyph bitmaps into its atlas texture and what happens when
 * the room runs out: cells fill one square region after another, a full atlas is rebuilt around
 * the characters still in use and grows if they need it, and text meshes and scripts are then
 * told. Most rebuild tests empty the atlas, add characters one by one until one is refused, and
 * send that one through CacheFontForText, which sets off the rebuild. The refresh callbacks are
 * lambdas without captures, so the counters and fonts they use are static and are set again at the
 * start of a test. Expected texels rest on a first atlas of 256 x 256.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Graphics/Image.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/TextRendering/Tests/FontTestSupport.h"
#include "Runtime/TextRendering/ScriptingTextGenerator.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/UTF16String.h"

using TextRendering::Font;
using namespace FontTesting;

namespace
{
struct Bitmap
{
    // The pitch describes the rasteriser's buffer. The copy in rows has a stride of width.
    unsigned width = 0, height = 0, pitch = 0;
    Rectf vert = Rectf(0, 0, 0, 0);
    float advance = 0;
    std::vector<uint8_t> rows; // tight, top row first
};

// Copies the pixels out, so a later call on the font cannot change them. Size 0 means the font's
// own size. For a blank or missing glyph rows stays empty.
Bitmap Rasterise(Font& font, unsigned c, int size = 0, unsigned style = 0)
{
    Bitmap b;
    const uint8_t* pixels = font.GetCharacterBitmap(b.width, b.height, b.pitch, b.vert, b.advance, c, size, style);
    if (pixels != nullptr)
        for (unsigned y = 0; y < b.height; ++y)
            b.rows.insert(b.rows.end(), pixels + size_t(y) * b.pitch, pixels + size_t(y) * b.pitch + b.width);
    return b;
}

// Reads one byte per texel, with y counting rows from the one where uv y is 0.
uint8_t AtlasTexel(Texture2D& texture, int x, int y)
{
    ImageReference image;
    EXPECT_TRUE(texture.GetWriteImageReference(&image, 0, 0));
    return image.GetRowPtr(y)[x];
}

class FontAtlas : public FontTest
{
protected:
    // Meant to be read straight after an add, while the new entry is still the last one.
    const Font::CharacterInfo& Last(const Font& font) { return font.GetCharacterRects().back(); }

    // Adds characters from start on at a size until one does not fit; returns that one.
    unsigned FillUntilFull(Font& font, int size, unsigned start = 0x21)
    {
        // Starts past the space by default. The character returned is not in the atlas, so
        // requesting it as text forces a rebuild. It is below 0x2000 and fits one UTF-16 unit, and
        // 0 means that nothing was refused.
        for (unsigned c = start; c < 0x2000; ++c)
            if (!font.AddCharacterToTexture(c, size, 0))
                return c;
        return 0;
    }
};
}

TEST_F(FontAtlas, FirstGlyphPlacementPaddingAndCell)
{
    Font& font = DynamicFont();
    font.SetCharacterPadding(2);
    ASSERT_TRUE(font.ResetCachedTexture());
    const Bitmap glyph = Rasterise(font, 'H');
    // A glyph wider than it is high would be stored rotated, and the sums below would not hold.
    ASSERT_GT(glyph.height, glyph.width);
    ASSERT_TRUE(font.AddCharacterToTexture('H', 0, 0));

    const Font::CharacterInfo& info = Last(font);
    const float w = float(glyph.width), h = float(glyph.height);
    // The quad grows by the padding of 2 on each side: x moves left, y moves up, and since the
    // height is negative it becomes 4 more negative.
    EXPECT_EQ(info.vert, Rectf(glyph.vert.x - 2, glyph.vert.y + 2, w + 4, -h - 4));
    // For a glyph of 10 x 12 this is (0, 16/256, 14/256, -16/256): v starts at the glyph's bottom
    // edge and runs back to row 0.
    EXPECT_EQ(info.uv, Rectf(0, (h + 4) / 256, (w + 4) / 256, -(h + 4) / 256));
    EXPECT_EQ(info.width, glyph.advance);
    EXPECT_FALSE(info.flipped);
    ASSERT_EQ(font.GetPlacedRects().size(), 1u);
    const Font::IntRect cell = font.GetPlacedRects()[0];
    EXPECT_EQ(cell.x, 0);
    EXPECT_EQ(cell.y, 0);
    // The cell takes one more texel than the padded glyph, which keeps neighbours apart: a width
    // of 10 gives 10 + 1 + 4 = 15.
    EXPECT_EQ(cell.width, int(glyph.width) + 1 + 4);
    EXPECT_EQ(cell.height, int(glyph.height) + 1 + 4);
    // Placing a cell at the origin leaves two free corners for later glyphs, one beside it and one
    // past its last row.
    std::vector<std::pair<int, int> > positions;
    for (const Font::TexturePosition& p : font.GetTexturePositions())
        positions.push_back({ p.x, p.y });
    // Ordered by x + y: the nearer corner first.
    std::vector<std::pair<int, int> > expected = { { cell.width, 0 }, { 0, cell.height } };
    if (cell.height < cell.width)
        std::swap(expected[0], expected[1]);
    EXPECT_EQ(positions, expected);

    // The coverage sits inside the padding, row for row.
    Texture2D& atlas = AtlasOf(font);
    for (unsigned y = 0; y < glyph.height; ++y)
        for (unsigned x = 0; x < glyph.width; ++x)
            ASSERT_EQ(AtlasTexel(atlas, int(x) + 2, int(y) + 2), glyph.rows[y * glyph.width + x]) << x << "," << y;
    // Row 1 and column 1 are still padding, so they hold no coverage.
    EXPECT_EQ(AtlasTexel(atlas, 1, 1), 0);
}

TEST_F(FontAtlas, WideGlyphsLieRotated)
{
    Font& font = DynamicFont();
    ASSERT_TRUE(font.ResetCachedTexture());
    const unsigned kEmDash = 0x2014;
    const Bitmap glyph = Rasterise(font, kEmDash);
    // Only a glyph that is wider than high is rotated, so the test needs one.
    ASSERT_GT(glyph.width, glyph.height);
    ASSERT_TRUE(font.AddCharacterToTexture(kEmDash, 0, 0));
    const Font::CharacterInfo& info = Last(font);
    EXPECT_TRUE(info.flipped);
    // The quad stays upright; the cell is the rotated bitmap.
    EXPECT_EQ(info.vert, glyph.vert);
    // Width and height change places and each still gets its spare texel: a 20 x 3 glyph takes a
    // cell of 4 x 21.
    EXPECT_EQ(font.GetPlacedRects()[0].width, int(glyph.height) + 1);
    EXPECT_EQ(font.GetPlacedRects()[0].height, int(glyph.width) + 1);
    EXPECT_FLOAT_EQ(info.uv.width, float(glyph.height) / 256);
    Texture2D& atlas = AtlasOf(font);
    // Pixel (x, y) lands at (height - 1 - y, width - 1 - x). In a 20 x 3 glyph the top left pixel
    // goes to texel (2, 19) and the bottom right one to (0, 0).
    for (unsigned y = 0; y < glyph.height; ++y)
        for (unsigned x = 0; x < glyph.width; ++x)
            ASSERT_EQ(AtlasTexel(atlas, int(glyph.height - 1 - y), int(glyph.width - 1 - x)), glyph.rows[y * glyph.width + x]) << x << "," << y;
}

TEST_F(FontAtlas, RegionsFillInRowsUntilTheAtlasIsFull)
{
    Font& font = DynamicFont("DejaVuSans.ttf", 16);
    ASSERT_TRUE(font.ResetCachedTexture());
    // Regions of 128 in an atlas of 256 x 256 make four, in two rows of two.
    ASSERT_EQ(font.GetBlockSize(), 128u);
    // Region k starts at ((k * 128) mod 256, 128 * ((k * 128) div 256)).
    const int kOrigins[4][2] = { { 0, 0 }, { 128, 0 }, { 0, 128 }, { 128, 128 } };
    unsigned region = 0;
    unsigned c = 0x21;
    for (; region < 4; ++c)
    {
        const size_t before = font.GetCharacterRects().size();
        // Leaving by break skips the increment, so c is still the refused character when it is
        // tried again after the loop.
        if (!font.AddCharacterToTexture(c, 48, 0))
            break;
        ASSERT_EQ(font.GetCharacterRects().size(), before + 1);
        const Font::CharacterInfo& info = Last(font);
        // Adding a half before the cast rounds to the nearest texel, so a uv a hair below a whole
        // texel does not drop to the one before.
        const int tx = int(info.uv.x * 256 + 0.5f);
        // uv.y is the bottom edge and the height is negative, so their sum is the top row of the
        // glyph.
        const int ty = int((info.uv.y + info.uv.height) * 256 + 0.5f);
        // The first glyph of each region must sit exactly at its origin. Region 0 is caught by the
        // empty list, since the index does not change there.
        if (font.GetBlockIndex() != region || before == 0)
        {
            region = font.GetBlockIndex();
            EXPECT_EQ(tx, kOrigins[region][0]) << "region " << region;
            EXPECT_EQ(ty, kOrigins[region][1]) << "region " << region;
        }
        EXPECT_GE(tx, kOrigins[region][0]);
        EXPECT_LT(tx, kOrigins[region][0] + 128);
        // The cells of a region never overlap and stay inside it.
        const std::vector<Font::IntRect>& cells = font.GetPlacedRects();
        // Cells are measured from the corner of their own region and the list covers the current
        // region only, hence the limit of 128 whatever the region.
        const Font::IntRect& r = cells.back();
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= 128 && r.y + r.height <= 128);
        // Checking the newest cell against the earlier ones is enough, as those were compared when
        // they were added.
        for (size_t i = 0; i + 1 < cells.size(); ++i)
        {
            const Font::IntRect& q = cells[i];
            // Touching edges do not count as overlap: a cell from 0 to 15 and one that starts at
            // 15 pass.
            ASSERT_FALSE(q.x < r.x + r.width && r.x < q.x + q.width && q.y < r.y + r.height && r.y < q.y + q.height)
                << "cell " << i << " of region " << region;
        }
    }
    EXPECT_EQ(font.GetBlockIndex(), 3u) << "the last region filled before the atlas ran out";
    // Taken before one more refused add, which must leave entries, free corners, cells and region
    // as they were.
    const size_t entries = font.GetCharacterRects().size();
    const size_t positions = font.GetTexturePositions().size();
    const size_t cells = font.GetPlacedRects().size();
    EXPECT_FALSE(font.AddCharacterToTexture(c, 48, 0));
    EXPECT_EQ(font.GetCharacterRects().size(), entries);
    EXPECT_EQ(font.GetTexturePositions().size(), positions);
    EXPECT_EQ(font.GetPlacedRects().size(), cells);
    EXPECT_EQ(font.GetBlockIndex(), 3u);
}

TEST_F(FontAtlas, GrowthRules)
{
    // Zero stays zero and powers of two are kept. Other values go up to the next one.
    struct Case { unsigned v, next; };
    for (const Case& c : { Case{ 0, 0 }, Case{ 1, 1 }, Case{ 3, 4 }, Case{ 64, 64 }, Case{ 65, 128 }, Case{ 4096, 4096 } })
        EXPECT_EQ(TextRenderingPrivate::NextPowerOfTwo(c.v), c.next) << c.v;

    Font& font = Make<Font>();
    font.SetBlockSize(128);
    font.GrowTexture(16);
    // The sides grow in turn: the first call leaves 256 x 512, the second 512 x 512.
    EXPECT_EQ(font.GetTexWidth(), 256u);
    EXPECT_EQ(font.GetTexHeight(), 512u);
    // Four glyphs of 16 need only 64, so the region size of 128 stays.
    EXPECT_EQ(font.GetBlockSize(), 128u);
    font.GrowTexture(100);
    EXPECT_EQ(font.GetTexWidth(), 512u);
    EXPECT_EQ(font.GetTexHeight(), 512u);
    // Four glyphs of 100 need 400, which takes the next power of two, 512, and that is the whole
    // width.
    EXPECT_EQ(font.GetBlockSize(), 512u) << "at least four of the largest glyph, at most the width";
}

TEST_F(FontAtlas, AFullAtlasIsRebuiltWithWhatIsStillUsed)
{
    static int s_Refreshes;
    s_Refreshes = 0;
    TextRenderingPrivate::SetTextMeshRefreshFunction([] { ++s_Refreshes; });
    const TextRenderingPrivate::TextFormatChanges noChanges(kMemTempAlloc);

    // Everything the atlas holds is still in use: it grows, 256 x 256 to 256 x 512.
    Font& font = DynamicFont("DejaVuSans.ttf", 16);
    ASSERT_TRUE(font.ResetCachedTexture());
    // The glyphs were all added just now, so they count as in use and the rebuild may not drop
    // them.
    const unsigned overflow = FillUntilFull(font, 48);
    ASSERT_NE(overflow, 0u);
    const size_t held = font.GetCharacterRects().size();
    const uint16_t text[1] = { uint16_t(overflow) };
    // Cleared after the filling so that only the rebuild below is counted.
    s_Refreshes = 0;
    ASSERT_TRUE(font.CacheFontForText(text, 1, 48, 0, noChanges));
    EXPECT_EQ(font.GetTexWidth(), 256u);
    EXPECT_EQ(font.GetTexHeight(), 512u);
    // The texture itself must have grown too, not just the size the font keeps.
    EXPECT_EQ(AtlasOf(font).GetDataHeight(), 512);
    EXPECT_EQ(font.GetCharacterRects().size(), held + 1) << "the characters in use and the requested one";
    EXPECT_TRUE(font.HasCharacterInTexture(overflow, 48, 0));
    EXPECT_TRUE(font.HasCharacterInTexture(0x21, 48, 0));
    // Meshes are refreshed once for the whole rebuild.
    EXPECT_EQ(s_Refreshes, 1);

    // Nothing in use but the request: the size stays.
    Font& idle = DynamicFont("DejaVuSans.ttf", 16);
    ASSERT_TRUE(idle.ResetCachedTexture());
    const unsigned idleOverflow = FillUntilFull(idle, 48);
    // Gives each entry a frame other than the present one, so the rebuild sees them as stale.
    for (Font::CharacterInfo& info : idle.GetCharacterRects())
        info.lastUsedInFrame = 7;
    idle.CacheRects();
    const uint16_t idleText[2] = { uint16_t(idleOverflow), 'A' };
    ASSERT_TRUE(idle.CacheFontForText(idleText, 2, 48, 0, noChanges));
    EXPECT_EQ(idle.GetTexWidth(), 256u);
    EXPECT_EQ(idle.GetTexHeight(), 256u);
    // Just the two requested characters remain. 'A' was in the old atlas but returns only because
    // the text asks for it.
    EXPECT_EQ(idle.GetCharacterRects().size(), 2u);
}

TEST_F(FontAtlas, AtlasesStopAtTheLargestTexture)
{
    ExpectLogged provoked1(LogType_Error, "Failed to generate dynamic font texture, because all the needed characters do not fit onto a single");
    // The first atlas is already 256 wide and high, so with this limit the rebuild cannot grow,
    // and as each glyph is still in use none can be dropped.
    gGraphicsCaps.maxTextureSize = 256;
    Font& font = DynamicFont("DejaVuSans.ttf", 16);
    ASSERT_TRUE(font.ResetCachedTexture());
    const unsigned overflow = FillUntilFull(font, 48);
    const uint16_t text[1] = { uint16_t(overflow) };
    TestLogCapture log;
    EXPECT_FALSE(font.CacheFontForText(text, 1, 48, 0, TextRenderingPrivate::TextFormatChanges(kMemTempAlloc)));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Failed to generate dynamic font texture, because all the needed characters do not fit onto a single texture. Try using less text or a smaller font size." });
    // A failed rebuild leaves the size as it was.
    EXPECT_EQ(font.GetTexWidth(), 256u);
    EXPECT_EQ(font.GetTexHeight(), 256u);
}

TEST_F(FontAtlas, FormatChangesAndUndrawableGlyphs)
{
    Font& font = DynamicFont("DejaVuSans.ttf", 16);
    ASSERT_TRUE(font.ResetCachedTexture());
    // «<b>a</b>b»: the markup itself is not cached; a is bold, b plain.
    const UTF16String text("<b>a</b>b");
    TextRenderingPrivate::TextFormatChanges changes(kMemTempAlloc);
    TextRenderingPrivate::GetFormatString(text, changes);
    // One change for the opening tag and one for the closing tag.
    ASSERT_EQ(changes.size(), 2u);
    ASSERT_TRUE(font.CacheFontForText(text.text, text.length, 0, 0, changes));
    EXPECT_TRUE(font.HasCharacterInTexture('a', 0, 1));
    // The same letter in another style is a separate entry, so caching the bold one does not bring
    // in the plain one.
    EXPECT_FALSE(font.HasCharacterInTexture('a', 0, 0));
    EXPECT_TRUE(font.HasCharacterInTexture('b', 0, 0));
    EXPECT_FALSE(font.HasCharacterInTexture('<', 0, 0));
    const size_t entries = font.GetCharacterRects().size();
    EXPECT_EQ(entries, 2u);

    // A character no face draws takes one empty cell, once.
    const uint16_t missing[2] = { 0x85, 0x85 };
    const Bitmap none = Rasterise(font, 0x85);
    // Makes sure the character really has no pixels, as the checks below would mean nothing
    // otherwise.
    ASSERT_TRUE(none.rows.empty());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(font.CacheFontForText(missing, 2, 0, 0, TextRenderingPrivate::TextFormatChanges(kMemTempAlloc)));
    // Six requests, two in each of three calls, leave one entry. The empty entry records that the
    // character was tried, so it is found the next time.
    ASSERT_EQ(font.GetCharacterRects().size(), entries + 1);
    EXPECT_EQ(Last(font).width, 0.0f);
    EXPECT_EQ(font.GetCharacterWidth(0x85, 0, 0), 0.0f);
}

TEST_F(FontAtlas, StaticFontsAndFontNames)
{
    ExpectLogged provoked1(LogType_Error, "Font.names can only be set for dynamic fonts.");
    Font& staticFont = Make<Font>();
    const uint16_t text[2] = { 'a', 'b' };
    // A static font has nothing to rasterise, so the call succeeds and adds no entries.
    EXPECT_TRUE(staticFont.CacheFontForText(text, 2, 0, 0, TextRenderingPrivate::TextFormatChanges(kMemTempAlloc)));
    EXPECT_TRUE(staticFont.GetCharacterRects().empty());
    {
        // The block ends this capture before the one at the end of the test begins.
        TestLogCapture log;
        staticFont.SetFontNames({ "X" });
        EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Font.names can only be set for dynamic fonts." });
        EXPECT_TRUE(staticFont.GetFontNames().empty());
    }

    Font& font = DynamicFont();
    ASSERT_TRUE(font.CacheFontForText(text, 2, 0, 0, TextRenderingPrivate::TextFormatChanges(kMemTempAlloc)));
    ASSERT_EQ(font.GetCharacterRects().size(), 2u);
    // Setting names that do not differ must not throw away glyphs that are already cached.
    font.SetFontNames(font.GetFontNames());
    EXPECT_EQ(font.GetCharacterRects().size(), 2u) << "the same names keep the atlas";
    font.SetFontNames({ "DejaVu Sans" });
    // Other names can lead to other faces, so glyphs made from the old ones are dropped.
    EXPECT_TRUE(font.GetCharacterRects().empty());
    // Missing texture: the atlas cannot be made, silently.
    font.SetTexture(PPtr<Texture>());
    TestLogCapture log;
    EXPECT_FALSE(font.CacheFontForText(text, 2, 0, 0, TextRenderingPrivate::TextFormatChanges(kMemTempAlloc)));
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(FontAtlas, ScriptsHearOfTheOutermostRebuildOnly)
{
    MonoClass* listener = TestScriptClass("FontRebuildListener");
    ASSERT_NE(listener, nullptr);
    // Calls a static method without parameters, hence the null object and arguments. A script
    // exception fails the test by name and the result is still returned.
    auto call = [&](const char* method) {
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(mono_class_get_method_from_name(listener, method, 0), nullptr, nullptr, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    };
    call("Listen");

    // The refresh callback cannot capture, so what it uses has to be static.
    static Font* s_Inner;
    static int s_Depth;
    Font& outer = DynamicFont("DejaVuSans.ttf", 16);
    Font& inner = DynamicFont("DejaVuSans.ttf", 16);
    ASSERT_NE(Scripting::ScriptingWrapperFor(&outer), nullptr);
    ASSERT_NE(Scripting::ScriptingWrapperFor(&inner), nullptr);
    s_Inner = &inner;
    s_Depth = 0;
    ASSERT_TRUE(outer.ResetCachedTexture());
    ASSERT_TRUE(inner.ResetCachedTexture());
    const unsigned outerOverflow = FillUntilFull(outer, 48);
    static uint16_t s_InnerText[1];
    s_InnerText[0] = uint16_t(FillUntilFull(inner, 48));

    // The outer rebuild regenerates text meshes, one of which rebuilds the inner atlas.
    TextRenderingPrivate::SetTextMeshRefreshFunction([] {
        // The inner rebuild calls this same function again. At depth 1 it starts the inner
        // rebuild, and at depth 2 it does nothing, which ends the recursion.
        if (++s_Depth == 1)
            s_Inner->CacheFontForText(s_InnerText, 1, 48, 0, TextRenderingPrivate::TextFormatChanges(kMemTempAlloc));
        --s_Depth;
    });
    const uint16_t text[1] = { uint16_t(outerOverflow) };
    ASSERT_TRUE(outer.CacheFontForText(text, 1, 48, 0, TextRenderingPrivate::TextFormatChanges(kMemTempAlloc)));
    EXPECT_TRUE(inner.HasCharacterInTexture(s_InnerText[0], 48, 0)) << "the inner rebuild ran";
    // Two rebuilds ran but scripts heard of one, since the inner one finished while the outer was
    // still under way. The method returns a boxed int, which is unboxed to read it.
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(call("Rebuilt"))), 1);

    // A rebuild on its own tells scripts too.
    TextRenderingPrivate::SetTextMeshRefreshFunction(nullptr);
    // The rebuilt atlas has room again, so it is filled once more, from 0x100 on to use characters
    // it does not hold yet.
    s_InnerText[0] = uint16_t(FillUntilFull(inner, 48, 0x100));
    ASSERT_TRUE(inner.CacheFontForText(s_InnerText, 1, 48, 0, TextRenderingPrivate::TextFormatChanges(kMemTempAlloc)));
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(call("Rebuilt"))), 2);

    // A dynamic font read from a file tells scripts on its awake; one made by code does not.
    outer.AwakeFromLoad(AwakeFromLoadMode(1));
    // The listener's count runs on through the test, so going from 2 to 3 means one more call.
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(call("Rebuilt"))), 3);
    outer.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(call("Rebuilt"))), 3);
}

TEST_F(FontAtlas, ReloadingAllFontsEmptiesEveryDynamicAtlasOnce)
{
    static int s_Refreshes;
    s_Refreshes = 0;
    Font& dynamicFont = DynamicFont();
    const uint16_t text[2] = { 'a', 'b' };
    ASSERT_TRUE(dynamicFont.CacheFontForText(text, 2, 0, 0, TextRenderingPrivate::TextFormatChanges(kMemTempAlloc)));
    Font& staticFont = Make<Font>();
    // Three blank entries are enough to show whether a static font was emptied as well.
    staticFont.GetCharacterRects().resize(3);
    TextRenderingPrivate::SetTextMeshRefreshFunction([] { ++s_Refreshes; });
    Font::LoadAllFonts();
    EXPECT_TRUE(dynamicFont.GetCharacterRects().empty());
    EXPECT_EQ(staticFont.GetCharacterRects().size(), 3u);
    // One refresh follows the pass over the fonts.
    EXPECT_EQ(s_Refreshes, 1);
}

TEST_F(FontAtlas, AScriptThatDestroysTheRebuiltFontDoesSoOnceTheTextUsingItIsDone)
{
    MonoClass* destroyer = TestScriptClass("FontRebuildDestroyer");
    ASSERT_NE(destroyer, nullptr);
    auto call = [&](const char* method) {
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(mono_class_get_method_from_name(destroyer, method, 0), nullptr, nullptr, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    };
    struct Case
    {
        // Names the case in failure messages.
        const char* what;
        // Lays out "A" and a glyph that no longer fits the atlas at size 48; what it measured.
        float (*use)(Font& font, const std::string& text);
    };
    const Case kCases[] = {
        {"a cached text mesh",
         [](Font& font, const std::string& text) {
             // The mesh generator stays in a shared cache after this returns, which is why the
             // test flushes that cache at its end.
             const TextRenderingPrivate::TextMeshGenerator& generator = TextRenderingPrivate::TextMeshGenerator::Get(
                 UTF16String(text.c_str()), &font, 0, 0, 0.0f, 16.0f, 1.0f, false, false, ColorRGBA32(255, 255, 255, 255), 48, 0);
             return generator.GetBounds().width;
         }},
        {"a width measure",
         [](Font& font, const std::string& text) { return float(font.GetNumCharactersThatFitWithinWidth(UTF16String(text.c_str()), 1.0e6f, 48, 0)); }},
        // Best fit in a small box lays the text out at several sizes, the first of them 48.
        {"a best-fit script layout",
         [](Font& font, const std::string& text) {
             TextRenderingPrivate::ScriptingTextGenerator generator;
             // Sizes may run from 10 to 48 but the box is only 20 high, so 48 cannot fit and
             // smaller sizes are tried. The first try already rebuilds the atlas, so the font has
             // to outlive the tries that follow it.
             TextRenderingPrivate::ScriptingTextGenerator::GetStringRenderInfo(generator, text, &font, ColorRGBA32(255, 255, 255, 255), 48, 1.0f,
                                                                               1.0f, 0, false, true, 10, 48, 0, 0, false, 0, Vector2f(40, 20),
                                                                               Vector2f(0, 0), false, false);
             return float(generator.fontSizeUsedForBestFit);
         }},
    };
    for (const Case& c : kCases)
    {
        Font& font = DynamicFont("DejaVuSans.ttf", 16);
        ASSERT_NE(Scripting::ScriptingWrapperFor(&font), nullptr);
        ASSERT_TRUE(font.ResetCachedTexture());
        const unsigned overflow = FillUntilFull(font, 48);
        // The overflow character is appended as a single char to UTF-8 text, so it must be below
        // 0x80. It must also be past 'A', so that 'A' is in the atlas already and only the other
        // glyph forces the rebuild.
        ASSERT_TRUE(overflow > 'A' && overflow < 0x80) << c.what;
        // The ID and address are taken now because the reference to the font is dead once the
        // script has destroyed it.
        const int fontID = font.GetInstanceID();
        Object* made = &font;
        // Listening starts after the filling and stops right after the use, so only a rebuild
        // caused by the text can destroy the font.
        call("Listen");
        const float measured = c.use(font, std::string("A") + char(overflow));
        call("Stop");
        // The callback ran once, after the text was done with the font, and the font went.
        EXPECT_EQ(*static_cast<int*>(mono_object_unbox(call("Destroyed"))), 1) << c.what;
        // Looks the ID up instead of touching the font, which no longer exists.
        EXPECT_EQ(Object::IDToPointer(fontID), nullptr) << c.what;
        // The measured result has to be a real one, although the font went away during the call.
        EXPECT_GT(measured, 1.0f) << c.what;
        // The destroyed font is taken off the fixture's list so that no dead pointer stays in it.
        // The address is only compared here.
        m_Made.erase(std::find(m_Made.begin(), m_Made.end(), made));
    }
    TextRenderingPrivate::TextMeshGenerator::Flush();
}
