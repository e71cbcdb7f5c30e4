#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/TypeTreeOutline.h"
#include "Runtime/TextRendering/UTF16String.h"
#include "Runtime/TextRendering/Tests/FontTestSupport.h"

using TextRendering::Font;
using namespace FontTesting;

namespace
{
// A font engine object read and written under its own root type.
struct FontRoot
{
    Font& font;
    static const char* GetTypeString() { return "Font"; }
    template<class T> void Transfer(T& t) { font.Transfer(t); }
};

// A character entry as files of a given version store it.
template<int kVersion>
struct StoredCharacterInfo
{
    uint32_t index = 0;
    Rectf uv = Rectf(0, 0, 0, 0);
    Rectf vert = Rectf(0, 0, 0, 0);
    float width = 0;
    bool flipped = false;
    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class T> void Transfer(T& t)
    {
        t.SetVersion(kVersion);
        t.Transfer(index, "index");
        t.Transfer(uv, "uv");
        t.Transfer(vert, "vert");
        t.Transfer(width, "width");
        t.Transfer(flipped, "flipped");
        t.Align();
    }
};

// A font as files of a given version store it; version 3 and older may carry a grid.
template<int kCharacterVersion>
struct StoredFontWith
{
    int version = 4;
    std::string m_Name = "Stored";
    int m_AsciiStartOffset = 0;
    float m_Kerning = 1.0f;
    float m_LineSpacing = 2.0f;
    int m_CharacterSpacing = 1;
    int m_CharacterPadding = 0;
    int m_ConvertCase = 0;
    PPtr<Orlim::Material> m_DefaultMaterial;
    std::vector<StoredCharacterInfo<kCharacterVersion> > m_CharacterRects;
    PPtr<Texture> m_Texture;
    std::map<std::pair<uint16_t, uint16_t>, float> m_KerningValues;
    float m_PixelScale = 0.1f;
    bool grid = false;
    int m_FontCountX = 16, m_FontCountY = 16;
    std::vector<std::pair<int, float> > m_PerCharacterKerning;
    float m_FontSize = 12.9f;

    static const char* GetTypeString() { return "Font"; }
    template<class T> void Transfer(T& t)
    {
        t.SetVersion(version);
        t.Transfer(m_Name, "m_Name");
        t.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
        t.Transfer(m_Kerning, "m_Kerning");
        t.Transfer(m_LineSpacing, "m_LineSpacing");
        t.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
        t.Transfer(m_CharacterPadding, "m_CharacterPadding");
        t.Transfer(m_ConvertCase, "m_ConvertCase");
        t.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        t.Transfer(m_CharacterRects, "m_CharacterRects");
        t.Transfer(m_Texture, "m_Texture");
        t.Transfer(m_KerningValues, "m_KerningValues");
        t.Transfer(m_PixelScale, "m_PixelScale");
        if (grid)
        {
            bool gridFont = true;
            t.Transfer(gridFont, "m_GridFont");
            t.Transfer(m_FontCountX, "m_FontCountX");
            t.Transfer(m_FontCountY, "m_FontCountY");
            t.Transfer(m_PerCharacterKerning, "m_PerCharacterKerning");
        }
        t.Transfer(m_FontSize, "m_FontSize");
    }
};

typedef StoredFontWith<2> StoredFont;

template<class Stored>
void ReadStoredFont(Font& font, Stored& stored)
{
    TypeTree tree;
    GenerateTree(stored, tree);
    const Bytes data = WriteStream<false>(stored);
    FontRoot root{ font };
    ASSERT_TRUE(SafeRead(root, tree, data, kIgnoreGameObjectComponentLinks));
}

Font::CharacterInfo Entry(uint32_t index, float width, int size = 0, unsigned style = 0)
{
    Font::CharacterInfo info;
    info.index = index;
    info.width = width;
    info.vert = Rectf(0, 0, width, -1);
    info.size = size;
    info.style = style;
    return info;
}

class FontAsset : public FontTest
{
};
}

TEST_F(FontAsset, StoredLayout)
{
    Font& font = Make<Font>();
    FontRoot root{ font };
    TypeTree tree;
    GenerateTree(root, tree);
    const std::string outline = TypeTreeOutline(tree);
    // The fields of the font, each line "name type flags", with the entry's own layout.
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; (end = outline.find('\n', start)) != std::string::npos; start = end + 1)
    {
        const std::string line = outline.substr(start, end - start);
        if (line.rfind("  ", 0) == 0 && line[2] != ' ')
            fields.push_back(line.substr(2));
    }
    const std::vector<std::string> kExpected = {
        "m_Name string 0x8001", "m_AsciiStartOffset int 0x0", "m_Kerning float 0x0", "m_LineSpacing float 0x0",
        "m_CharacterSpacing int 0x0", "m_CharacterPadding int 0x0", "m_ConvertCase int 0x0",
        "m_DefaultMaterial PPtr<Material> 0x0", "m_CharacterRects vector 0x8000", "m_Texture PPtr<Texture> 0x1",
        "m_KerningValues map 0x1", "m_PixelScale float 0x4001", "m_FontData vector 0x4001", "m_FontSize float 0x1",
        "m_Ascent float 0x1", "m_DefaultStyle unsigned int 0x1", "m_FontNames vector 0x8001",
        "m_FallbackFonts vector 0x4001", "m_FontRenderingMode int 0x0",
    };
    EXPECT_EQ(fields, kExpected) << outline;
    const char* const kEntry =
        "      data CharacterInfo 0x8000 v2\n"
        "        index unsigned int 0x0\n"
        "        uv Rectf 0x0 v2\n";
    EXPECT_NE(outline.find(kEntry), std::string::npos) << outline;
    EXPECT_NE(outline.find("        width float 0x0\n        flipped bool 0x4000\n"), std::string::npos) << outline;
    EXPECT_NE(outline.find("        first pair 0x1\n          first UInt16 0x1\n          second UInt16 0x1\n        second float 0x1\n"),
        std::string::npos) << outline;
    EXPECT_EQ(tree.GetNode(0).m_Version, 4);
}

TEST_F(FontAsset, StaticTablesRoundTripAndDynamicTablesAreNeverStored)
{
    Font& font = Make<Font>();
    font.GetCharacterRects() = { Entry(65, 7), Entry(66, 8) };
    font.GetKerningValues()[{ 0x141, 'V' }] = -1.5f;
    font.GetKerningValues()[{ 0x41, 'V' }] = -0.5f;
    font.SetFontSize(12);
    const Bytes staticBytes = WriteStream<false>(font);

    Font& copy = Make<Font>();
    ASSERT_TRUE(ReadStream<false>(copy, staticBytes));
    ASSERT_EQ(copy.GetCharacterRects().size(), 2u);
    EXPECT_EQ(copy.GetCharacterRects()[1].width, 8.0f);
    EXPECT_EQ(copy.GetFontSize(), 12);
    // Keys compare by their low bytes: U+0141 and 'A' before 'V' are one pair.
    ASSERT_EQ(font.GetKerningValues().size(), 1u);
    ASSERT_EQ(copy.GetKerningValues().size(), 1u);
    EXPECT_EQ((copy.GetKerningValues()[{ 0x41, 'V' }]), -0.5f);

    // A dynamic font writes an empty table: two 44-byte entries fewer.
    font.SetConvertCase(TextRenderingPrivate::kDynamicFont);
    const Bytes dynamicBytes = WriteStream<false>(font);
    EXPECT_EQ(staticBytes.size() - dynamicBytes.size(), 2u * 44u);

    // Reading a dynamic font skips a stored table.
    Font& dynamicCopy = Make<Font>();
    dynamicCopy.SetConvertCase(TextRenderingPrivate::kDynamicFont);
    Bytes tampered = staticBytes;
    int32_t dynamicCase = TextRenderingPrivate::kDynamicFont;
    // The case sits after the name (length, 0 bytes) and five 4-byte fields.
    std::memcpy(tampered.data() + 4 + 5 * 4, &dynamicCase, 4);
    ASSERT_TRUE(ReadStream<false>(dynamicCopy, tampered));
    EXPECT_TRUE(dynamicCopy.IsDynamic());
    EXPECT_TRUE(dynamicCopy.GetCharacterRects().empty());
    EXPECT_EQ(dynamicCopy.GetFontSize(), 12) << "the fields after the table are read in step";
}

TEST_F(FontAsset, OlderFilesAreConverted)
{
    Texture2D& texture = Make<Texture2D>();
    ASSERT_TRUE(texture.InitTexture(256, 4, kTexFormatAlpha8, 0));

    struct Case
    {
        const char* what;
        int version;
        bool grid;
        bool hasTexture;
        float lineSpacing, pixelScale, cellSize, advanceOfA;
    };
    const Case kCases[] = {
        { "grid of version 3", 3, true, true, 2.0f * 16, 1.0f / 16, 16, 0.5f * 16 },
        { "version 1 gains a line first", 1, true, true, 3.0f * 16, 1.0f / 16, 16, 0.5f * 16 },
        { "grid without its texture", 3, true, false, 2.0f, 1.0f, 1, 0.5f },
        { "version 3 without a grid", 3, false, true, 2.0f, 0.1f, 0, 0 },
        { "version 4 ignores grid fields", 4, true, true, 2.0f, 0.1f, 0, 0 },
    };
    for (const Case& c : kCases)
    {
        Font& font = Make<Font>();
        StoredFont stored;
        stored.version = c.version;
        stored.grid = c.grid;
        stored.m_AsciiStartOffset = 32;
        stored.m_PerCharacterKerning = { { 'A', 0.75f }, { 'A', 0.5f } };
        if (c.hasTexture)
            stored.m_Texture = &texture;
        ReadStoredFont(font, stored);
        font.AwakeFromLoad(AwakeFromLoadMode(1));

        EXPECT_EQ(font.GetFontSize(), 12) << c.what;
        EXPECT_FLOAT_EQ(font.GetLineSpacing(), c.lineSpacing) << c.what;
        EXPECT_FLOAT_EQ(font.GetPixelScale(), c.pixelScale) << c.what;
        if (c.cellSize == 0)
        {
            EXPECT_TRUE(font.GetCharacterRects().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(font.GetCharacterRects().size(), 256u) << c.what;
        const Font::CharacterInfo& e17 = font.GetCharacterRects()[17];
        EXPECT_EQ(e17.vert, Rectf(0, 0, c.cellSize, -c.cellSize)) << c.what;
        EXPECT_FLOAT_EQ(e17.uv.x, 1.0f / 16) << c.what;
        EXPECT_FLOAT_EQ(e17.uv.y, 1.0f - 1.0f / 16 - 1.0f / 16) << c.what;
        EXPECT_FLOAT_EQ(e17.uv.width, 1.0f / 16) << c.what;
        EXPECT_FLOAT_EQ(e17.width, c.cellSize) << c.what;
        // The last kerning pair of a character wins; the offset maps 'A' to entry 33.
        EXPECT_FLOAT_EQ(font.GetCharacterRects()['A' - 32].width, c.advanceOfA) << c.what;
    }
}

TEST_F(FontAsset, VersionOneEntriesTakeTheirAdvanceFromTheQuad)
{
    StoredFontWith<1> old;
    StoredCharacterInfo<1> entry;
    entry.vert = Rectf(0, 0, 7, -9);
    entry.width = 3;
    old.m_CharacterRects = { entry, entry };
    old.m_CharacterRects[1].vert.width = 2;
    Font& font = Make<Font>();
    ReadStoredFont(font, old);
    ASSERT_EQ(font.GetCharacterRects().size(), 2u);
    EXPECT_EQ(font.GetCharacterRects()[0].width, 7.0f);
    EXPECT_EQ(font.GetCharacterRects()[1].width, 2.0f);

    StoredFont current;
    StoredCharacterInfo<2> kept;
    kept.vert = Rectf(0, 0, 7, -9);
    kept.width = 3;
    current.m_CharacterRects = { kept };
    Font& currentFont = Make<Font>();
    ReadStoredFont(currentFont, current);
    ASSERT_EQ(currentFont.GetCharacterRects().size(), 1u);
    EXPECT_EQ(currentFont.GetCharacterRects()[0].width, 3.0f);
}

TEST_F(FontAsset, AwakeOfDynamicFonts)
{
    ExpectLogged provoked1(LogType_Error, "Failed to load font from memory");
    ExpectLogged provoked2(LogType_Error, "Font does not contain font names!");
    static int s_Refreshes;
    s_Refreshes = 0;
    TextRenderingPrivate::SetTextMeshRefreshFunction([] { ++s_Refreshes; });

    // No names: the error, and "Arial" stands in.
    Font& unnamed = Make<Font>();
    unnamed.SetConvertCase(TextRenderingPrivate::kDynamicFont);
    {
        TestLogCapture log;
        unnamed.AwakeFromLoad(AwakeFromLoadMode(1));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Font does not contain font names!" });
    }
    EXPECT_EQ(unnamed.GetFontNames(), std::vector<std::string>{ "Arial" });
    EXPECT_EQ(s_Refreshes, 0) << "a font read from a file refreshes no text mesh";

    // Embedded data: its family goes first and its metrics fill the empty ones.
    Font& embedded = DynamicFont("DejaVuSans.ttf", 20);
    EXPECT_EQ(embedded.GetFontNames(), (std::vector<std::string>{ "DejaVu Sans", "Embedded" }));
    EXPECT_GT(embedded.GetAscent(), 15.0f);
    EXPECT_GT(embedded.GetLineSpacing(), embedded.GetAscent());
    EXPECT_EQ(s_Refreshes, 1) << "a font made by code refreshes every text mesh";

    // A stored ascent is kept.
    Font& kept = Make<Font>();
    kept.SetConvertCase(TextRenderingPrivate::kDynamicFont);
    kept.GetFontData() = InstalledFontBytes("DejaVuSans.ttf");
    kept.SetFontNames({ "Kept" });
    kept.SetAscent(3.0f);
    kept.SetLineSpacing(4.0f);
    kept.SetFontSize(20);
    kept.AwakeFromLoad(AwakeFromLoadMode(1));
    EXPECT_EQ(kept.GetAscent(), 3.0f);
    EXPECT_EQ(kept.GetLineSpacing(), 4.0f);

    // Garbage data: the error, and the font goes on with its names.
    Font& garbage = Make<Font>();
    garbage.SetConvertCase(TextRenderingPrivate::kDynamicFont);
    garbage.GetFontData().assign(100, char(0x5a));
    garbage.SetFontNames({ "DejaVu Sans" });
    {
        TestLogCapture log;
        garbage.AwakeFromLoad(AwakeFromLoadMode(1));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Failed to load font from memory" });
    }
    EXPECT_EQ(garbage.GetFontNames(), std::vector<std::string>{ "DejaVu Sans" });
}

namespace
{
class FontLookup : public FontTest
{
protected:
    Font& StaticFont(std::vector<Font::CharacterInfo> entries, int convertCase = 0, int offset = 0)
    {
        Font& font = Make<Font>();
        font.SetConvertCase(convertCase);
        font.SetAsciiStartOffset(offset);
        font.GetCharacterRects() = entries;
        font.CacheRects();
        return font;
    }
};
}

TEST_F(FontLookup, CaseFoldingAndOffsets)
{
    struct Case { int convertCase, offset; unsigned c, index; };
    const Case kCases[] = {
        { 1, 0, 'a', 'A' }, { 1, 32, 'a', 'A' - 32 }, { 2, 0, 'A', 'a' }, { 1, 0, 'A', 'A' }, { 0, 0, 'a', 'a' },
        // Folding reads the low byte and keeps it, signed: U+0161 ends in 'a' and gives 'A',
        // U+00E9 gives -23, U+0141 keeps its 'A' and loses its high byte.
        { 1, 0, 0x161, 'A' }, { 1, 0, 0xE9, unsigned(-23) }, { 2, 0, 0xC9, unsigned(-55) }, { 1, 10, 0xE9, unsigned(-23 - 10) },
        { 2, 0, 0x141, 'a' }, { 1, 0, 0x141, 'A' }, { 2, 0, 0x17A, 'z' },
        // Without folding every code is its own.
        { 0, 0, 0x161, 0x161 }, { 0, 0, 0xE9, 0xE9 },
    };
    for (const Case& c : kCases)
    {
        Font& font = StaticFont({}, c.convertCase, c.offset);
        EXPECT_EQ(font.GetGlyphNo(c.c), c.index) << c.convertCase << " " << c.c;
    }

    // A stored folding font's table holds the signed index -23 for U+00E9: in the sorted table.
    Font& upper = StaticFont({ Entry('A', 6), Entry(unsigned(-23), 9), Entry(0x161, 11) }, 1);
    EXPECT_EQ(upper.GetCharacterWidth('a', 0, 0), 6.0f);
    EXPECT_EQ(upper.GetCharacterWidth(0xE9, 0, 0), 9.0f);
    EXPECT_EQ(upper.GetCharacterWidth(0x161, 0, 0), 6.0f) << "U+0161 shows the glyph of 'A'";
}

TEST_F(FontLookup, KerningKeysCompareTheirLowBytesAsSignedBytes)
{
    Font& font = StaticFont({});
    Font::KerningValues& kerning = font.GetKerningValues();
    kerning[{ 'A', 'V' }] = -1.0f;
    kerning[{ 0xE9, 'V' }] = -2.0f;
    kerning[{ 'A', 0xE9 }] = -3.0f;
    kerning.insert({ { 0x141, 'V' }, -4.0f });
    ASSERT_EQ(kerning.size(), 3u) << "U+0141 before 'V' is the pair 'A' 'V' already there";
    // -23 sorts before 65, in either place of the key.
    std::vector<Font::KerningKey> order;
    for (const auto& pair : kerning)
        order.push_back(pair.first);
    const std::vector<Font::KerningKey> expected = { { 0xE9, 'V' }, { 'A', 0xE9 }, { 'A', 'V' } };
    EXPECT_EQ(order, expected);
    struct Case { uint16_t first, second; float value; };
    const Case kCases[] = { { 'A', 'V', -1.0f }, { 0x141, 0x156, -1.0f }, { 0x1E9, 'V', -2.0f }, { 'A', 0x3E9, -3.0f } };
    for (const Case& c : kCases)
    {
        const Font::KerningValues::const_iterator found = kerning.find({ c.first, c.second });
        ASSERT_NE(found, kerning.end()) << c.first << " " << c.second;
        EXPECT_EQ(found->second, c.value) << c.first << " " << c.second;
    }
    EXPECT_EQ(kerning.find({ 'A', 'W' }), kerning.end());
}

TEST_F(FontLookup, TablesAndQueries)
{
    Font& font = StaticFont({ Entry(300, 1), Entry(300, 2), Entry('x', 3), Entry('x', 4), Entry('z', 0), Entry(0xFFFFFFFF, 5) });
    font.SetKerning(2.0f);
    // Duplicate keys: the first wins above 255, the last below.
    EXPECT_EQ(font.GetCharacterWidth(300, 0, 0), 2.0f);
    EXPECT_EQ(font.GetCharacterWidth('x', 0, 0), 8.0f);
    // An unset index becomes the entry's position.
    EXPECT_EQ(font.GetCharacterWidth(5, 0, 0), 10.0f);
    EXPECT_EQ(font.GetCharacterRects()[5].index, 5u);
    // A zero-width glyph is not in the texture; an absent character has nothing.
    EXPECT_FALSE(font.HasCharacterInTexture('z', 0, 0));
    EXPECT_TRUE(font.HasCharacter('x', 0, 0));
    EXPECT_FALSE(font.HasCharacter('q', 0, 0));
    EXPECT_EQ(font.GetTabWidth(), 0.0f);
    Rectf vert(1, 1, 1, 1), uv(1, 1, 1, 1);
    bool flipped = true;
    font.GetCharacterRenderInfo(301, vert, uv, flipped);
    EXPECT_EQ(vert, Rectf(0, 0, 0, 0));
    EXPECT_EQ(uv, Rectf(0, 0, 0, 0));
    EXPECT_FALSE(flipped);
    font.GetCharacterRenderInfo('x', vert, uv, flipped);
    EXPECT_EQ(vert, Rectf(0, 0, 4, -1));

    font.SetFontSize(10);
    font.SetLineSpacing(12.0f);
    EXPECT_FLOAT_EQ(font.GetFontSizeFromSpacing(24.0f), 20.0f);
}

TEST_F(FontLookup, OverridesOnStaticAndDynamicFonts)
{
    ExpectLogged provoked1(LogType_Error, "Font size and style overrides are only supported for dynamic fonts.");
    Font& font = StaticFont({ Entry('a', 5) });
    font.SetFontSize(16);
    {
        TestLogCapture log;
        EXPECT_EQ(font.GetCharacterWidth('a', 0, 1), 5.0f);
        EXPECT_TRUE(font.HasCharacterInTexture('a', 20, 0));
        EXPECT_EQ(log.Messages(), (std::vector<std::string>(2, "Font size and style overrides are only supported for dynamic fonts.")));
    }
    {
        TestLogCapture log;
        EXPECT_EQ(font.GetCharacterWidth('a', 16, 0), 5.0f) << "the font's own size is no override";
        EXPECT_TRUE(log.Messages().empty());
    }

    Font& dynamicFont = StaticFont({ Entry('a', 5), Entry('a', 6, 20), Entry('a', 7, 0, 1) }, TextRenderingPrivate::kDynamicFont);
    dynamicFont.SetFontSize(16);
    EXPECT_EQ(dynamicFont.GetCharacterWidth('a', 16, 0), 5.0f);
    EXPECT_EQ(dynamicFont.GetCharacterWidth('a', 20, 0), 6.0f);
    EXPECT_EQ(dynamicFont.GetCharacterWidth('a', 0, 1), 7.0f);
    EXPECT_EQ(dynamicFont.GetCharacterWidth('a', 24, 0), 0.0f);
    EXPECT_TRUE(dynamicFont.HasCharacter(' ', 99, 3));
    EXPECT_FALSE(dynamicFont.HasCharacter(31, 0, 0));
}

TEST_F(FontLookup, CharactersThatFitWithinAWidth)
{
    Font& font = StaticFont({ Entry('a', 5), Entry('b', 5), Entry('c', 5) });
    struct Case { const char* text; float limit; int fit; };
    const Case kCases[] = { { "abc", 10, 2 }, { "abc", 15, 3 }, { "abc", 4, 0 }, { "abd", 100, -1 }, { "", 1, 0 } };
    for (const Case& c : kCases)
        EXPECT_EQ(font.GetNumCharactersThatFitWithinWidth(UTF16String(c.text), c.limit, 0, 0), c.fit) << c.text << " " << c.limit;
}

TEST_F(FontAsset, FallbackFontsLendTheFacesTheyOpened)
{
    Font& lender = DynamicFont("DejaVuSansMono.ttf");
    Font& borrower = Make<Font>();
    borrower.SetConvertCase(TextRenderingPrivate::kDynamicFont);
    borrower.SetFontSize(16);
    borrower.SetFontNames({ "DejaVu Sans Mono" });
    borrower.GetFallbackFonts().push_back(&lender);
    borrower.AwakeFromLoad(AwakeFromLoadMode(1));
    EXPECT_GT(borrower.GetAscent(), 10.0f) << "metrics from the lent face";

    unsigned width = 0, height = 0, pitch = 0;
    Rectf vert;
    float advance = 0;
    EXPECT_NE(borrower.GetCharacterBitmap(width, height, pitch, vert, advance, 'm', 0, 0), nullptr);
    EXPECT_FALSE(borrower.GetDynamicFontData().HasFaces()) << "nothing opened from the installed files";
}
