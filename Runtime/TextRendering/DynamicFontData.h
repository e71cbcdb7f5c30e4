#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Math/Rect.h"

// FreeType's own handle types, declared the way its headers do, so users of the
// face cache need not include FreeType.
typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_MemoryRec_* FT_Memory;

namespace TextRenderingPrivate
{
// Family name and style bits (1 bold, 2 italic).
struct FontRef
{
    std::string family;
    uint32_t style = 0;

    FontRef() {}
    FontRef(const std::string& name, uint32_t s) : family(name), style(s) {}
    bool operator<(const FontRef& other) const
    {
        int c = family.compare(other.family);
        return c != 0 ? c < 0 : style < other.style;
    }
    bool operator==(const FontRef& other) const { return family == other.family && style == other.style; }
};

struct OSFont
{
    std::string path;
    int32_t index = 0;

    OSFont() {}
    OSFont(const std::string& p, int32_t i) : path(p), index(i) {}
};

typedef std::map<FontRef, OSFont> OSFontMap;

class DynamicFontData;
// A font's fallback fonts, as the face caches of those that exist or could be loaded.
typedef std::vector<const DynamicFontData*> FallbackFontList;
typedef std::vector<std::string> FontNames;

// One font's opened faces. An entry without a face remembers that opening failed.
class DynamicFontData
{
public:
    DynamicFontData();
    ~DynamicFontData();
    DynamicFontData(const DynamicFontData&) = delete;
    DynamicFontData& operator=(const DynamicFontData&) = delete;

    FT_Face GetFaceForFontRef(const FontRef& ref, const FallbackFontList& fallbacks);
    FT_Face GetFaceForFontRefFromOSFonts(const FontRef& ref);
    FT_Face GetFaceForCharacterIfAvailableInFont(const FontRef& ref, const FallbackFontList& fallbacks, unsigned int c);
    FT_Face GetFaceForCharacter(const FontNames& names, const FallbackFontList& fallbacks, unsigned int style, unsigned int c);
    bool GetFontMetricsForFace(const FontNames& names, int size, const FallbackFontList& fallbacks, float& ascent, float& lineSpacing);

    // Opens face 0 of an embedded font file (kept alive by the caller) into the cache
    // and puts its family first in names. False when FreeType cannot read the data.
    bool OpenEmbeddedFont(const uint8_t* data, size_t size, FontNames& names);

    bool HasFaces() const { return !m_Faces.empty(); }
    const std::map<FontRef, FT_Face>& Faces() const { return m_Faces; }

private:
    std::map<FontRef, FT_Face> m_Faces;
    int m_LibraryGeneration;
};

// A font's values that rasterisation reads.
struct GlyphRasterSettings
{
    const FontNames* names = nullptr;
    const FallbackFontList* fallbacks = nullptr;
    int fontSize = 0;
    float ascent = 0.0f;
    int renderingMode = 0;
};

// Coverage rows of c (one byte per pixel), or null; the rows stay valid until the
// next rasterisation. Outputs are set whenever a glyph was loaded, empty or not.
const uint8_t* GetCharacterBitmap(DynamicFontData& data, const GlyphRasterSettings& settings,
    unsigned int& width, unsigned int& height, unsigned int& pitch, Rectf& vert, float& advance,
    unsigned int c, int size, unsigned int style);

// The same from a face already chosen.
const uint8_t* RenderGlyph(FT_Face face, const GlyphRasterSettings& settings,
    unsigned int& width, unsigned int& height, unsigned int& pitch, Rectf& vert, float& advance,
    unsigned int c, int size, unsigned int style);

int GetLoadTarget(int size, int renderingMode);
uint32_t StyleFromFaceFlags(long styleFlags);

bool InitializeDynamicFonts();
void CleanupDynamicFonts();
FT_Library GetFreeTypeLibrary();

int Orlim_FT_Init_FreeType(FT_Library* library, FT_Memory memory);
int Orlim_FT_Done_FreeType(FT_Library library);

void GetFontPaths(std::vector<std::string>& paths);
const std::vector<std::string>& GetFallbacks();
bool GetFontMetadata(const std::string& path, int index, std::string& family, std::string& styleName,
    long& styleFlags, long& faceFlags, int& faceCount);
void ReadFontFileAndAddToCache(const std::string& path);
// Makes the operating-system font table on first use and returns it.
OSFontMap& GetOSFontMap();
void GetOSFontNames(std::vector<std::string>& names);
}
