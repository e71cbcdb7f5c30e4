// Cost of caching 10^4 glyphs (3 sizes, 2 styles) of an installed family into a dynamic
// font's atlas (face search, rasterising, rotation, packing, the CPU image), against
// the anchor of FreeType alone loading and rendering the same glyphs from the same face
// files, the floor of any atlas of them. The anchor opens the files the operating-system
// font table chose for the family's plain and italic styles, and the characters are ones
// both of those faces have, so neither side falls back to another face or synthesises a
// style. The checked figure starts from an atlas already large enough; the figure from an
// empty atlas, with its rebuilds while it grows, is printed beside it.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/DynamicFontData.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
    const char* const kFamily = "DejaVu Sans";
    const int kSizes[3] = {12, 16, 24};
    const unsigned kStyles[2] = {0, 2};
    const int kGlyphsPerRequest = 10000 / 6;
    const int kChunk = 64;
    const int kRuns = 7;

    struct Request
    {
        int size;
        unsigned style;
        std::vector<uint16_t> chars;
    };

    // The file and face the operating-system font table holds for the family in a style,
    // the one the font's face search opens for it.
    bool ResolvedFace(unsigned style, TextRenderingPrivate::OSFont* out)
    {
        const TextRenderingPrivate::OSFontMap& table = TextRenderingPrivate::GetOSFontMap();
        TextRenderingPrivate::OSFontMap::const_iterator it = table.find(TextRenderingPrivate::FontRef(kFamily, style));
        if (it == table.end() || it->second.path.empty())
            return false;
        *out = it->second;
        return true;
    }

    // The first characters every face maps, from U+0021 on.
    std::vector<uint16_t> CharactersOfFaces(const FT_Face* faces, int faceCount, int count)
    {
        std::vector<uint16_t> chars;
        for (unsigned c = 0x21; c < 0xFFFF && int(chars.size()) < count; ++c)
        {
            bool everywhere = true;
            for (int i = 0; i < faceCount && everywhere; ++i)
                everywhere = FT_Get_Char_Index(faces[i], c) != 0;
            if (everywhere)
                chars.push_back(uint16_t(c));
        }
        return chars;
    }

    struct Rendered
    {
        int loaded = 0;    // glyphs loaded and rendered
        int drawn = 0;     // of them, those with any coverage
        long pixels = 0;
    };

    // faces[i] draws the requests of style kStyles[i], with the font's own rules for
    // the transform: a face without the italic flag is slanted, one with it is not.
    double TimeFreeType(const FT_Face* faces, const std::vector<Request>& requests, Rendered* out)
    {
        Rendered done;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (const Request& r : requests)
        {
            FT_Face face = faces[r.style == kStyles[0] ? 0 : 1];
            FT_Matrix matrix = {0x10000, (r.style & 2) && !(face->style_flags & FT_STYLE_FLAG_ITALIC) ? 0x4000 : 0, 0, 0x10000};
            FT_Set_Transform(face, &matrix, nullptr);
            FT_Set_Char_Size(face, 0, r.size * 64, 72, 72);
            for (uint16_t c : r.chars)
            {
                // A character the face lacks is not drawn, as in the font's own path.
                const FT_UInt index = FT_Get_Char_Index(face, c);
                if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) != 0)
                    continue;
                if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
                    continue;
                const long area = long(face->glyph->bitmap.rows) * face->glyph->bitmap.width;
                done.pixels += area;
                done.drawn += area != 0 ? 1 : 0;
                ++done.loaded;
            }
        }
        const double rate = double(done.loaded) / (NanosecondsPer(start, BenchmarkClock::now(), 1.0) / 1e9);
        *out = done;
        return rate;
    }

    // The font's own glyph path alone (face search and rasterising, no atlas): what the
    // atlas adds on top of it is its packing and bookkeeping.
    // The font goes with the texture and material its atlas made.
    void DestroyFontWithItsAtlas(TextRendering::Font* font)
    {
        Object* texture = static_cast<Texture*>(font->GetTexture());
        Object* material = static_cast<Orlim::Material*>(font->GetMaterial());
        DestroySingleObject(font);
        DestroySingleObject(texture);
        DestroySingleObject(material);
    }

    // Glyphs a second over every glyph asked for, as the other sides count; outDrawn is
    // the number that came back with coverage.
    double TimeGlyphPath(const std::vector<Request>& requests, int* outDrawn)
    {
        using TextRendering::Font;
        Font* font = Font::CreateDynamicFont({kFamily}, 16);
        // The anchor loads unhinted: so must the font, at every size asked for.
        for (const Request& r : requests)
            RequireWork(TextRenderingPrivate::GetLoadTarget(r.size, font->GetFontRenderingMode()) == FT_LOAD_NO_HINTING,
                        "the font loads size %d with other flags than the anchor", r.size);
        int glyphs = 0, drawn = 0;
        unsigned width = 0, height = 0, pitch = 0;
        Rectf vert;
        float advance = 0.0f;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (const Request& r : requests)
            for (uint16_t c : r.chars)
            {
                drawn += font->GetCharacterBitmap(width, height, pitch, vert, advance, c, r.size, r.style) != nullptr ? 1 : 0;
                ++glyphs;
            }
        const double rate = double(glyphs) / (NanosecondsPer(start, BenchmarkClock::now(), 1.0) / 1e9);
        *outDrawn = drawn;
        DestroyFontWithItsAtlas(font);
        return rate;
    }

    double TimeAtlas(const std::vector<Request>& requests, bool presized, int* outEntries, unsigned* outSide, int* outDrawn = nullptr)
    {
        using TextRendering::Font;
        Font* font = Font::CreateDynamicFont({kFamily}, 16);
        if (presized)
        {
            font->SetTexSize(2048, 2048);
            font->ResetCachedTexture();
        }

        const TextRenderingPrivate::TextFormatChanges none(kMemTempAlloc);
        int glyphs = 0;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (const Request& r : requests)
            for (size_t i = 0; i < r.chars.size(); i += kChunk)
            {
                const int count = int(std::min(r.chars.size() - i, size_t(kChunk)));
                font->CacheFontForText(r.chars.data() + i, count, r.size, r.style, none);
                glyphs += count;
            }
        const double rate = double(glyphs) / (NanosecondsPer(start, BenchmarkClock::now(), 1.0) / 1e9);
        *outEntries = int(font->GetCharacterRects().size());
        if (outDrawn != nullptr)
            *outDrawn = int(std::count_if(font->GetCharacterRects().begin(), font->GetCharacterRects().end(),
                                          [](const Font::CharacterInfo& info) { return info.vert.width != 0.0f && info.vert.height != 0.0f; }));
        *outSide = font->GetTexWidth();
        DestroyFontWithItsAtlas(font);
        return rate;
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    FileSystem::Start();
    static GfxDeviceNull* s_Device = new GfxDeviceNull();
    SetGfxDevice(s_Device);
    gGraphicsCaps.maxTextureSize = 4096;
    gGraphicsCaps.useImageForFontTexture = true;

    // The anchor opens what the font's face search opens: the table's file for each style.
    TextRenderingPrivate::OSFont resolved[2];
    if (!ResolvedFace(kStyles[0], &resolved[0]) || !ResolvedFace(kStyles[1], &resolved[1]))
    {
        RequireWork(false, "the operating-system font table has no %s plain and italic: run scripts/install-deps", kFamily);
        return BenchmarkExitStatus();
    }
    FT_Library library;
    FT_Face faces[2] = {nullptr, nullptr};
    if (FT_Init_FreeType(&library) != 0)
    {
        RequireWork(false, "FreeType does not start");
        return BenchmarkExitStatus();
    }
    for (int i = 0; i < 2; ++i)
        if (FT_New_Face(library, resolved[i].path.c_str(), resolved[i].index, &faces[i]) != 0)
        {
            RequireWork(false, "%s (face %d) does not open", resolved[i].path.c_str(), int(resolved[i].index));
            return BenchmarkExitStatus();
        }
    const std::vector<uint16_t> chars = CharactersOfFaces(faces, 2, kGlyphsPerRequest);
    RequireWork(int(chars.size()) == kGlyphsPerRequest, "the two faces share %zu characters, not %d", chars.size(), kGlyphsPerRequest);
    std::vector<Request> requests;
    for (int size : kSizes)
        for (unsigned style : kStyles)
            requests.push_back({size, style, chars});
    const int total = int(chars.size()) * 6;

    Rendered anchorWork;
    int entries = 0;
    unsigned side = 0;
    // Interleaved, medians: the machine is shared, and both sides see the same load.
    std::vector<double> anchors, atlases, glyphPaths;
    PrintLoad("before");
    for (int run = 0; run < kRuns; ++run)
    {
        int drawn = 0, bitmaps = 0;
        anchors.push_back(TimeFreeType(faces, requests, &anchorWork));
        atlases.push_back(TimeAtlas(requests, true, &entries, &side, &drawn));
        glyphPaths.push_back(TimeGlyphPath(requests, &bitmaps));
        // Every side took every glyph the requests ask for, and all three drew the same
        // ones: a glyph with coverage on one side and none on another is different work.
        RequireWork(anchorWork.loaded == total && entries == total && drawn == anchorWork.drawn && bitmaps == anchorWork.drawn,
                    "of %d glyphs FreeType rendered %d (%d drawn), the atlas holds %d (%d drawn), the glyph path drew %d",
                    total, anchorWork.loaded, anchorWork.drawn, entries, drawn, bitmaps);
    }
    PrintLoad("after");
    const double anchor = MedianOf(anchors), atlas = MedianOf(atlases), glyphPath = MedianOf(glyphPaths);
    int grownEntries = 0;
    unsigned grownSide = 0;
    const double fromEmpty = TimeAtlas(requests, false, &grownEntries, &grownSide);
    RequireWork(grownEntries == total && grownSide > 256, "the growing atlas holds %d of %d glyphs, %u wide", grownEntries, total, grownSide);

    printf("faces: plain %s (face %d), italic %s (face %d)\n", resolved[0].path.c_str(), int(resolved[0].index),
           resolved[1].path.c_str(), int(resolved[1].index));
    printf("glyphs: %d (%zu characters of %s at sizes 12, 16, 24, plain and italic), %d with coverage on every side, %ld coverage pixels\n",
           total, chars.size(), kFamily, anchorWork.drawn, anchorWork.pixels);
    printf("medians of %d alternating runs each\n", kRuns);
    printf("atlas, %u x %u from the start (CacheFontForText, %d per call): %.0f glyphs/s, %d entries\n", side, side, kChunk, atlas, entries);
    printf("atlas from 256 x 256, growing to %u wide with its rebuilds: %.0f glyphs/s, %d entries\n", grownSide, fromEmpty, grownEntries);
    printf("the font's glyph path alone (face search, rasterising), no atlas: %.0f glyphs/s\n", glyphPath);
    printf("anchor, FreeType alone loading and rendering the same glyphs of the same files: %.0f glyphs/s\n", anchor);
    printf("ratio atlas / anchor: %.2f (target at least 0.9)\n", atlas / anchor);
    FT_Done_Face(faces[0]);
    FT_Done_Face(faces[1]);
    FT_Done_FreeType(library);
    return BenchmarkExitStatus();
}
