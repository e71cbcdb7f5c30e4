/*
 * Checks the dynamic font layer against FreeType itself and against the DejaVu files installed on
 * the machine: which file and face a family name and style lead to, which load flags a rendering
 * mode gives, and whether bitmaps, quads and metrics agree with a direct FreeType render. The
 * fixture starts the font system and empties the global font table before each test, and a test
 * then reads in just the files it needs, so lookups depend on those files and their order.
 * Initialising fills the table from the installed folders, so a test that restarts the system must
 * clear it again before it relies on its own entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/TextRendering/DynamicFontData.h"

using namespace TextRenderingPrivate;

namespace
{
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// A missing file fails the test without stopping it, because the fatal ASSERT macros only work in
// functions that return void. The path comes back either way.
std::string FontFile(const char* name)
{
    std::string path = kDejaVu + name;
    EXPECT_TRUE(std::ifstream(path).good()) << path << " is missing: run scripts/install-deps";
    return path;
}

class DynamicFonts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test runs without
        // FreeType.
        ASSERT_TRUE(InitializeDynamicFonts());
        // Each test enters the installed files it names into a table of its own.
        GetOSFontMap().clear();
    }
    // FreeType runs again afterwards, as the font class started it.
    void TearDown() override
    {
        CleanupDynamicFonts();
        InitializeDynamicFonts();
    }

    // Rasterisation from the regular DejaVu Sans file alone.
    GlyphRasterSettings SansOnly(int fontSize)
    {
        Read({ "DejaVuSans.ttf" });
        GlyphRasterSettings settings;
        // The settings keep a pointer to the names, so these live in the fixture and outlast the
        // struct that is returned.
        settings.names = &m_SansNames;
        settings.fontSize = fontSize;
        return settings;
    }

    FontNames m_SansNames = { "DejaVu Sans" };

    // The order of the files matters: when two of them claim the same family and style, the table
    // may keep the first.
    void Read(std::initializer_list<const char*> files)
    {
        for (const char* file : files)
            ReadFontFileAndAddToCache(FontFile(file));
    }
};

// FreeType's own rendering of c from face 0 of a file, as the reference for the engine's.
struct Reference
{
    // One byte per pixel with no row padding, whatever pixel mode FreeType used.
    std::vector<uint8_t> pixels;
    unsigned width = 0, rows = 0;
    // Pixels from the pen origin to the bitmap's left and top edges, with y up.
    int left = 0, top = 0;
    // In FreeType's 26.6 fixed point, 64 units to a pixel.
    long advance = 0;
    long styleFlags = 0;
};

// Opens a library and face of its own on each call, so no size or transform set on the engine's
// faces can leak into the reference.
Reference RenderWithFreeType(const std::string& path, unsigned c, int size, const FT_Matrix& matrix, int loadFlags)
{
    Reference out;
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    EXPECT_EQ(FT_New_Face(lib, path.c_str(), 0, &face), 0);
    // FT_Set_Transform takes a pointer to a non-const matrix, hence the copy.
    FT_Matrix m = matrix;
    FT_Set_Transform(face, &m, nullptr);
    // The size is in 1/64 points, and at 72 dpi a point is a pixel: 16 becomes 1024 units, or 16
    // pixels. A width of 0 means the same as the height.
    FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    EXPECT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, c), loadFlags), 0);
    // The FT_LOAD_TARGET flags carry the render mode in bits 16 to 19, so one value drives both
    // hinting and rendering, and a mono target also renders mono.
    FT_Render_Glyph(face->glyph, FT_Render_Mode((loadFlags >> 16) & 15));
    const FT_Bitmap& b = face->glyph->bitmap;
    out.width = b.width;
    out.rows = b.rows;
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    out.advance = face->glyph->advance.x;
    out.styleFlags = face->style_flags;
    for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < b.width; ++x)
        {
            const uint8_t* row = b.buffer + y * b.pitch;
            // Mono rows pack eight pixels a byte with the leftmost in the top bit: x = 10 reads
            // byte 1 shifted right by 5. Set bits become 255 to compare with grey coverage.
            out.pixels.push_back(b.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255 : row[x]);
        }
    // The glyph's bitmap belongs to the face, so everything needed has been copied out before
    // this.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return out;
}

// Drops the padding at the end of each row: with width 5 and pitch 8 it keeps bytes 0 to 4, then 8
// to 12.
std::vector<uint8_t> Rows(const uint8_t* pixels, unsigned width, unsigned height, unsigned pitch)
{
    std::vector<uint8_t> out;
    for (unsigned y = 0; y < height; ++y)
        out.insert(out.end(), pixels + y * pitch, pixels + y * pitch + width);
    return out;
}

// Entries are 16.16 fixed point in the order xx, xy, yx, yy: 0x10000 is 1, 0x4000 is 0.25 and
// 0x14000 is 1.25.
const FT_Matrix kIdentity = { 0x10000, 0, 0, 0x10000 };
}

TEST_F(DynamicFonts, OSFontTablePrefersCanonicalStyleNames)
{
    // (DejaVu Serif, bold): "Bold" wins over "Condensed Bold" in either order.
    Read({ "DejaVuSerifCondensed-Bold.ttf", "DejaVuSerif-Bold.ttf" });
    // Both files give the family as DejaVu Serif, so they compete for one key. If neither was
    // read, operator[] adds an empty entry and the path comparison fails.
    EXPECT_EQ(GetOSFontMap()[FontRef("DejaVu Serif", 1)].path, kDejaVu + "DejaVuSerif-Bold.ttf");
    CleanupDynamicFonts();
    ASSERT_TRUE(InitializeDynamicFonts());
    GetOSFontMap().clear();
    Read({ "DejaVuSerif-Bold.ttf", "DejaVuSerifCondensed-Bold.ttf" });
    EXPECT_EQ(GetOSFontMap()[FontRef("DejaVu Serif", 1)].path, kDejaVu + "DejaVuSerif-Bold.ttf");
    // Neither "Condensed" nor "Book" is canonical: the first read stays.
    Read({ "DejaVuSerifCondensed.ttf", "DejaVuSerif.ttf" });
    EXPECT_EQ(GetOSFontMap()[FontRef("DejaVu Serif", 0)].path, kDejaVu + "DejaVuSerifCondensed.ttf");
    EXPECT_EQ(GetOSFontMap()[FontRef("DejaVu Serif", 0)].index, 0);
}

TEST_F(DynamicFonts, OSFontNamesListFamiliesWithTheirStyles)
{
    // The read order is mixed on purpose, as the expected list is sorted by family and then by
    // style number: plain 0, bold 1, italic 2, both 3. An oblique face is listed as italic.
    Read({ "DejaVuSerif-BoldItalic.ttf", "DejaVuSerif.ttf", "DejaVuSansMono-Oblique.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-Bold.ttf" });
    // The entry already there shows that names are appended and the list is not cleared.
    std::vector<std::string> names = { "kept" };
    GetOSFontNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{ "kept", "DejaVu Sans Mono Italic", "DejaVu Serif", "DejaVu Serif Bold",
                         "DejaVu Serif Italic", "DejaVu Serif Bold Italic" }));
}

TEST_F(DynamicFonts, FaceSearchOrder)
{
    Read({ "DejaVuSerif.ttf", "DejaVuSerif-BoldItalic.ttf", "DejaVuSans.ttf" });
    DynamicFontData data;
    FallbackFontList none;

    // A style spelled in the name finds the styled face at style 0.
    FT_Face face = data.GetFaceForCharacter({ "DejaVu Serif Bold Italic" }, none, 0, 'A');
    ASSERT_NE(face, nullptr);
    // Bold is 1 and italic 2, so a bold italic face gives 3.
    EXPECT_EQ(StyleFromFaceFlags(face->style_flags), 3u);
    // A style without its own face falls back to the plain face of the family.
    face = data.GetFaceForCharacter({ "Missing", "DejaVu Sans" }, none, 1, 'A');
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    // Passing over a family that is not in the table leaves no entry behind.
    EXPECT_EQ(data.Faces().count(FontRef("Missing", 1)), 0u);
    // A character that no family holds.
    EXPECT_EQ(data.GetFaceForCharacter({ "DejaVu Serif" }, none, 0, 0x10FFFD), nullptr);
}

TEST_F(DynamicFonts, FailedOpensAreRememberedAndUnknownFamiliesAreNot)
{
    // This family is in the table but its file cannot be opened, while "Unknown" below has no
    // table entry at all. Both give null, but only the first is recorded among the faces.
    GetOSFontMap()[FontRef("Broken", 0)] = OSFont("/nonexistent/broken.ttf", 0);
    DynamicFontData data;
    EXPECT_EQ(data.GetFaceForFontRef(FontRef("Broken", 0), {}), nullptr);
    EXPECT_EQ(data.GetFaceForFontRef(FontRef("Unknown", 0), {}), nullptr);
    ASSERT_EQ(data.Faces().size(), 1u);
    EXPECT_EQ(data.Faces().begin()->first, FontRef("Broken", 0));
}

TEST_F(DynamicFonts, FallbackFontsLendOnlyFacesTheyOpened)
{
    Read({ "DejaVuSans.ttf" });
    // Declared before the borrowing object, so it is destroyed after it and the lent face stays
    // valid throughout.
    DynamicFontData fallback;
    FT_Face lent = fallback.GetFaceForFontRef(FontRef("DejaVu Sans", 0), {});
    ASSERT_NE(lent, nullptr);
    DynamicFontData data;
    // The table could supply this family too, yet the face already open in the fallback is taken
    // and no second one is opened.
    EXPECT_EQ(data.GetFaceForCharacter({ "DejaVu Sans" }, { &fallback }, 0, 'x'), lent);
    EXPECT_FALSE(data.HasFaces());
}

TEST_F(DynamicFonts, LoadTargets)
{
    ExpectLogged provoked1(LogType_Error, "Unknown font rendering mode.");
    // Mode 3 depends on the size: up to and including the threshold, 4 by default, it is mono, and
    // above that it is smooth without hinting.
    struct Case { int size, mode, flags; } cases[] = {
        { 12, 0, FT_LOAD_NO_HINTING }, { 12, 1, FT_LOAD_DEFAULT }, { 12, 2, FT_LOAD_TARGET_MONO },
        { 4, 3, FT_LOAD_TARGET_MONO }, { 5, 3, FT_LOAD_NO_HINTING },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLoadTarget(c.size, c.mode), c.flags) << c.size << " " << c.mode;
    // Capturing starts after the valid modes, so the one message belongs to the unknown mode,
    // which falls back to the flags of mode 0.
    TestLogCapture log;
    EXPECT_EQ(GetLoadTarget(12, 7), FT_LOAD_NO_HINTING);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Unknown font rendering mode." });
}

TEST_F(DynamicFonts, TheAntiAliasingThresholdComesFromTheSystemPreference)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char folder[] = "/tmp/orlim-font-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const char* savedHome = std::getenv("HOME");
    // Copied because setenv may invalidate the string getenv returned. Afterwards the pointer only
    // tells whether HOME was set.
    const std::string home = savedHome ? savedHome : "";
    setenv("HOME", folder, 1);
    // Values cached from the real home folder would otherwise hide the one written below.
    AppPreferences::DiscardCachedValues();
    PreferenceValue threshold;
    threshold.integer = 10;
    AppPreferences::SetAppValue("Apple Global Domain", "AppleAntiAliasingThreshold", threshold);
    // Read once per run of the font class.
    CleanupDynamicFonts();
    ASSERT_TRUE(InitializeDynamicFonts());
    // The threshold itself still counts as small: 10 is mono and 11 is smooth.
    EXPECT_EQ(GetLoadTarget(10, 3), FT_LOAD_TARGET_MONO);
    EXPECT_EQ(GetLoadTarget(11, 3), FT_LOAD_NO_HINTING);

    if (savedHome)
        setenv("HOME", home.c_str(), 1);
    else
        unsetenv("HOME");
    // Without this the cached threshold of 10 would outlive the temporary folder.
    AppPreferences::DiscardCachedValues();
    std::filesystem::remove_all(folder);
    CleanupDynamicFonts();
    ASSERT_TRUE(InitializeDynamicFonts());
    EXPECT_EQ(GetLoadTarget(5, 3), FT_LOAD_NO_HINTING) << "the default again";
}

TEST_F(DynamicFonts, GlyphsMatchFreeTypeWithSynthesisedStyles)
{
    Read({ "DejaVuSans.ttf", "DejaVuSans-Bold.ttf" });
    DynamicFontData data;
    FontNames names = { "DejaVu Sans" };
    FallbackFontList none;
    GlyphRasterSettings settings;
    settings.names = &names;
    settings.fallbacks = &none;
    settings.fontSize = 16;
    // Glyph quads are placed relative to the ascent, so a glyph whose top is 12 pixels above the
    // baseline gets a y of 0.
    settings.ascent = 12.0f;

    // Style 2 has no italic file to find, so the plain face is sheared by a quarter: a point 8
    // pixels up moves 2 to the right. Style 1 finds the real bold face and needs no matrix.
    struct Case { const char* file; unsigned style; int mode; FT_Matrix matrix; } cases[] = {
        { "DejaVuSans.ttf", 0, 0, kIdentity },
        { "DejaVuSans.ttf", 2, 0, { 0x10000, 0x4000, 0, 0x10000 } },
        { "DejaVuSans-Bold.ttf", 1, 1, kIdentity },
        // No bold italic face: the plain one, widened and sheared.
        { "DejaVuSans.ttf", 3, 0, { 0x14000, 0x4000, 0, 0x10000 } },
        { "DejaVuSans.ttf", 0, 2, kIdentity },
    };
    for (const Case& c : cases)
    {
        settings.renderingMode = c.mode;
        unsigned width = 0, height = 0, pitch = 0;
        Rectf vert;
        float advance = 0;
        // Size 0 stands for the size in the settings, which is why the reference is rendered at
        // 16.
        const uint8_t* pixels = GetCharacterBitmap(data, settings, width, height, pitch, vert, advance, 'g', 0, c.style);
        ASSERT_NE(pixels, nullptr) << c.file << " " << c.style;
        Reference ref = RenderWithFreeType(FontFile(c.file), 'g', 16, c.matrix, GetLoadTarget(16, c.mode));
        EXPECT_EQ(width, ref.width);
        EXPECT_EQ(height, ref.rows);
        EXPECT_EQ(Rows(pixels, width, height, pitch), ref.pixels) << c.file << " " << c.style << " " << c.mode;
        EXPECT_EQ(vert.x, float(ref.left));
        EXPECT_EQ(vert.y, float(ref.top) - 12.0f);
        // The height is negative because the quad starts at the top edge and runs down.
        EXPECT_EQ(vert.height, -float(ref.rows));
        // Advances are rounded to the nearest whole pixel, halves upwards: 672 units are 10.5
        // pixels and give 11.
        EXPECT_EQ(advance, float(std::floor(ref.advance / 64.0 + 0.5)));
    }
}

TEST_F(DynamicFonts, SyntheticBoldWidensARegularFace)
{
    GlyphRasterSettings settings = SansOnly(16);
    DynamicFontData data;
    unsigned width = 0, height = 0, pitch = 0;
    Rectf vert;
    float plain = 0, bold = 0;
    ASSERT_NE(GetCharacterBitmap(data, settings, width, height, pitch, vert, plain, 'M', 40, 0), nullptr);
    // The second call overwrites width, so the plain one is kept here.
    unsigned plainWidth = width;
    ASSERT_NE(GetCharacterBitmap(data, settings, width, height, pitch, vert, bold, 'M', 40, 1), nullptr);
    // Only the plain face was read, so bold comes from stretching it by 1.25. Rounding to whole
    // pixels makes an exact match impossible.
    EXPECT_NEAR(float(width), plainWidth * 1.25f, 2.0f);
    EXPECT_NEAR(bold, plain * 1.25f, 1.0f);
}

TEST_F(DynamicFonts, EmptyAndMissingGlyphs)
{
    GlyphRasterSettings settings = SansOnly(20);
    DynamicFontData data;
    // Values no glyph here would give, so an output that was not written can be told apart.
    unsigned width = 99, height = 99, pitch = 99;
    Rectf vert(1, 2, 3, 4);
    float advance = -1;
    // A space has no pixels but an advance.
    EXPECT_EQ(GetCharacterBitmap(data, settings, width, height, pitch, vert, advance, ' ', 0, 0), nullptr);
    EXPECT_EQ(width * height, 0u);
    EXPECT_GT(advance, 0.0f);
    // A character no face holds leaves the outputs alone.
    advance = -1;
    // Null alone does not tell a blank glyph from a missing one. Only the blank one sets the
    // advance.
    EXPECT_EQ(GetCharacterBitmap(data, settings, width, height, pitch, vert, advance, 0x10FFFD, 0, 0), nullptr);
    EXPECT_EQ(advance, -1.0f);
}

TEST_F(DynamicFonts, EmbeddedFontAndMetrics)
{
    ExpectLogged provoked1(LogType_Error, "Failed to load font from memory");
    std::ifstream file(FontFile("DejaVuSans-Bold.ttf"), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    DynamicFontData data;
    FontNames names = { "Arial" };
    ASSERT_TRUE(data.OpenEmbeddedFont(bytes.data(), bytes.size(), names));
    // The font's own family goes in front of the names the caller had, so lookups try the embedded
    // face first.
    EXPECT_EQ(names, (FontNames{ "DejaVu Sans", "Arial" }));
    // The bold face serves plain and bold requests, unchanged.
    FT_Face plain = data.GetFaceForCharacter(names, {}, 0, 'a');
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(StyleFromFaceFlags(plain->style_flags), 1u);
    EXPECT_NE(data.GetFaceForCharacter(names, {}, 1, 'a'), nullptr);

    float ascent = 0, lineSpacing = 0;
    ASSERT_TRUE(data.GetFontMetricsForFace(names, 32, {}, ascent, lineSpacing));
    // Font units are scaled by size over units per em: with 2048 units to the em, an ascender of
    // 1024 at size 32 gives 16 pixels.
    EXPECT_FLOAT_EQ(ascent, float(plain->ascender) * 32.0f / float(plain->units_per_EM));
    EXPECT_FLOAT_EQ(lineSpacing, float(plain->height) * 32.0f / float(plain->units_per_EM));
    // A failed lookup must leave what the caller passed in.
    float keptAscent = 7, keptSpacing = 8;
    EXPECT_FALSE(data.GetFontMetricsForFace({ "Nothing" }, 32, {}, keptAscent, keptSpacing));
    EXPECT_EQ(keptAscent, 7.0f);

    TestLogCapture log;
    std::vector<uint8_t> junk(64, 0x5a);
    DynamicFontData broken;
    EXPECT_FALSE(broken.OpenEmbeddedFont(junk.data(), junk.size(), names));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Failed to load font from memory" });
}

TEST_F(DynamicFonts, InstalledFontFoldersAreWalkedWithTheirSubFolders)
{
    std::vector<std::string> paths;
    GetFontPaths(paths);
    EXPECT_NE(std::find(paths.begin(), paths.end(), kDejaVu + "DejaVuSans.ttf"), paths.end());
    for (const std::string& path : paths)
    {
        // A path without a dot makes rfind return npos, and adding 1 wraps to 0. The whole path is
        // then compared and fails below.
        const std::string ext = path.substr(path.rfind('.') + 1);
        EXPECT_TRUE(ext == "ttf" || ext == "ttc" || ext == "otf" || ext == "dfont" || ext == "TTF" || ext == "OTF") << path;
    }
    // The table made from them knows the installed families.
    CleanupDynamicFonts();
    // The table is not cleared this time, as its contents after a plain start are what is tested.
    ASSERT_TRUE(InitializeDynamicFonts());
    const OSFontMap& table = GetOSFontMap();
    ASSERT_EQ(table.count(FontRef("DejaVu Sans", 0)), 1u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(table.at(FontRef("DejaVu Sans", 0)).path.rfind("/usr/share/fonts/", 0), 0u);

    // Without a home folder only the system's folders are walked.
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    unsetenv("HOME");
    std::vector<std::string> withoutHome;
    GetFontPaths(withoutHome);
    if (savedHome)
        setenv("HOME", home.c_str(), 1);
    for (const std::string& path : withoutHome)
        EXPECT_TRUE(path.rfind("/usr/", 0) == 0 || path.rfind("/System/", 0) == 0 || path.rfind("/Library/", 0) == 0) << path;
    // An empty list would pass the loop above without checking anything.
    EXPECT_FALSE(withoutHome.empty());
}
