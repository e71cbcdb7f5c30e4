// Cost of caching 10^4 glyphs (3 sizes, 2 styles) of an installed face into a dynamic
// font's atlas (face search, rasterising, rotation, packing, the CPU image), against
// the anchor of FreeType alone loading and rendering the same glyphs, the floor of any
// atlas of them. The checked figure starts from an atlas already large enough; the
// figure from an empty atlas, with its rebuilds while it grows, is printed beside it.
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
#include "Runtime/TextRendering/Font.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
    const char* const kFaceFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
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

    // The first characters the face maps, from U+0021 on.
    std::vector<uint16_t> CharactersOfFace(FT_Face face, int count)
    {
        std::vector<uint16_t> chars;
        for (unsigned c = 0x21; c < 0xFFFF && int(chars.size()) < count; ++c)
            if (FT_Get_Char_Index(face, c) != 0)
                chars.push_back(uint16_t(c));
        return chars;
    }

    double TimeFreeType(FT_Face face, const std::vector<Request>& requests, long* outPixels, int* outGlyphs)
    {
        long pixels = 0;
        int glyphs = 0;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (const Request& r : requests)
        {
            FT_Matrix matrix = {0x10000, (r.style & 2) ? 0x4000 : 0, 0, 0x10000};
            FT_Set_Transform(face, &matrix, nullptr);
            FT_Set_Char_Size(face, 0, r.size * 64, 72, 72);
            for (uint16_t c : r.chars)
            {
                if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING) != 0)
                    continue;
                if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
                    continue;
                pixels += long(face->glyph->bitmap.rows) * face->glyph->bitmap.width;
                ++glyphs;
            }
        }
        const double rate = double(glyphs) / (NanosecondsPer(start, BenchmarkClock::now(), 1.0) / 1e9);
        *outPixels = pixels;
        *outGlyphs = glyphs;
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

    double TimeGlyphPath(const std::vector<Request>& requests, int* outGlyphs)
    {
        using TextRendering::Font;
        Font* font = Font::CreateDynamicFont({"DejaVu Sans"}, 16);
        int glyphs = 0;
        unsigned width = 0, height = 0, pitch = 0;
        Rectf vert;
        float advance = 0.0f;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (const Request& r : requests)
            for (uint16_t c : r.chars)
                glyphs += font->GetCharacterBitmap(width, height, pitch, vert, advance, c, r.size, r.style) != nullptr ? 1 : 0;
        const double rate = double(glyphs) / (NanosecondsPer(start, BenchmarkClock::now(), 1.0) / 1e9);
        *outGlyphs = glyphs;
        DestroyFontWithItsAtlas(font);
        return rate;
    }

    double TimeAtlas(const std::vector<Request>& requests, bool presized, int* outEntries, unsigned* outSide, int* outDrawn = nullptr)
    {
        using TextRendering::Font;
        Font* font = Font::CreateDynamicFont({"DejaVu Sans"}, 16);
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

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFaceFile, 0, &face) != 0)
    {
        RequireWork(false, "%s is missing: run scripts/install-deps", kFaceFile);
        return BenchmarkExitStatus();
    }
    const std::vector<uint16_t> chars = CharactersOfFace(face, kGlyphsPerRequest);
    std::vector<Request> requests;
    for (int size : kSizes)
        for (unsigned style : kStyles)
            requests.push_back({size, style, chars});
    const int total = int(chars.size()) * 6;

    long pixels = 0;
    int entries = 0;
    unsigned side = 0;
    // Interleaved, medians: the machine is shared, and both sides see the same load.
    std::vector<double> anchors, atlases, glyphPaths;
    PrintLoad("before");
    for (int run = 0; run < kRuns; ++run)
    {
        int rendered = 0, drawn = 0, bitmaps = 0;
        anchors.push_back(TimeFreeType(face, requests, &pixels, &rendered));
        atlases.push_back(TimeAtlas(requests, true, &entries, &side, &drawn));
        glyphPaths.push_back(TimeGlyphPath(requests, &bitmaps));
        // Every side took every glyph the requests ask for; the engine's two sides drew the
        // same ones (those its faces for the family have, with any coverage).
        RequireWork(rendered == total && entries == total && bitmaps > 0 && drawn == bitmaps,
                    "of %d glyphs FreeType rendered %d, the atlas holds %d (%d drawn), the glyph path made %d", total, rendered, entries, drawn, bitmaps);
    }
    PrintLoad("after");
    const double anchor = MedianOf(anchors), atlas = MedianOf(atlases), glyphPath = MedianOf(glyphPaths);
    int grownEntries = 0;
    unsigned grownSide = 0;
    const double fromEmpty = TimeAtlas(requests, false, &grownEntries, &grownSide);
    RequireWork(grownEntries == total && grownSide > 256, "the growing atlas holds %d of %d glyphs, %u wide", grownEntries, total, grownSide);

    printf("glyphs: %d (%zu characters of DejaVu Sans at sizes 12, 16, 24, plain and italic), %ld coverage pixels\n",
           total, chars.size(), pixels);
    printf("medians of %d alternating runs each\n", kRuns);
    printf("atlas, %u x %u from the start (CacheFontForText, %d per call): %.0f glyphs/s, %d entries\n", side, side, kChunk, atlas, entries);
    printf("atlas from 256 x 256, growing to %u wide with its rebuilds: %.0f glyphs/s, %d entries\n", grownSide, fromEmpty, grownEntries);
    printf("the font's glyph path alone (face search, rasterising), no atlas: %.0f glyphs/s\n", glyphPath);
    printf("anchor, FreeType alone loading and rendering the same glyphs: %.0f glyphs/s\n", anchor);
    printf("ratio atlas / anchor: %.2f (target at least 0.9)\n", atlas / anchor);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return BenchmarkExitStatus();
}
