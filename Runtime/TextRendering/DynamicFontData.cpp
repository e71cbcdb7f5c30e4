/*
 * Opens font faces through FreeType and turns single characters into 8-bit grey bitmaps with their
 * placement and advance. InitializeDynamicFonts has to run first: without a library no face opens
 * and no font folder is listed. A request goes from GetCharacterBitmap to GetFaceForCharacter,
 * which tries the wanted names and then the built-in fallbacks, and on to RenderGlyph with the
 * face found. Installed fonts come from a table that GetOSFontMap fills by scanning the font
 * folders on its first call. The library, that table, the conversion bitmap and the last size set
 * are shared by the whole process, and nothing here locks them.
 */
#include "Runtime/TextRendering/DynamicFontData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_BITMAP_H

#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace TextRenderingPrivate
{
namespace
{
FT_Library g_ftLib = nullptr;
// Set once a start was tried, even when it failed, so a failed start is not repeated until
// CleanupDynamicFonts has run. Whether it worked shows in g_ftLib.
bool g_ftLibInit = false;
OSFontMap* gOSFontMap = nullptr;
std::vector<std::string>* gFontDirs = nullptr;
std::vector<std::string>* gFontFallbacks = nullptr;
// Holds the converted copy of glyphs that FreeType did not deliver as 8-bit grey. RenderGlyph
// hands out its buffer, so the next conversion overwrites it.
FT_Bitmap g_bitmap8bpp;
bool g_bitmap8bppInit = false;
// -1 means not read yet; GetLoadTarget reads it when first needed and CleanupDynamicFonts forgets
// it again.
int antiAliasingTreshold = -1;
// The library record is opaque, so the memory record it was started with is kept here.
FT_Memory gFTMemoryRecord = nullptr;
// Faces belong to the library that opened them; ending it closed them all.
int gLibraryGeneration = 0;
// The face last given a character size, and that size: consecutive glyphs of one size
// need no new size, which costs a fair part of rasterising a small glyph.
FT_Face gSizedFace = nullptr;
int gSizedFaceSize = -1;

void SetCharacterSize(FT_Face face, int size)
{
    if (face == gSizedFace && size == gSizedFaceSize)
        return;
    // The size is in 1/64 points, and at 72 dpi a point is a pixel: 12 becomes 768, which is 12
    // pixels per em. The width of 0 means the same as the height.
    FT_Set_Char_Size(face, 0, FT_F26Dot6(float(size) * 64.0f), 72, 72);
    gSizedFace = face;
    gSizedFaceSize = size;
}

void* FTAlloc(FT_Memory, long size)
{
    return ORLIM_MALLOC_ALIGNED(kMemFont, size_t(size), 16);
}

void FTFree(FT_Memory, void* block)
{
    ORLIM_FREE(kMemFont, block);
}

void* FTRealloc(FT_Memory, long, long newSize, void* block)
{
    return ORLIM_REALLOC_ALIGNED(kMemFont, block, size_t(newSize), 16);
}

// Bit 0 of a style is bold and bit 1 italic, so 3 gives "Bold Italic". Higher bits are ignored.
const char* CanonicalStyleName(uint32_t style)
{
    static const char* const kNames[4] = { "Regular", "Bold", "Italic", "Bold Italic" };
    return kNames[style & 3];
}

// The system-wide threshold in pixels above which fonts are anti-aliased; the system's
// own default when it is not set.
int ReadAntiAliasingThreshold()
{
    PreferenceValue value;
    if (AppPreferences::CopyAppValue("Apple Global Domain", "AppleAntiAliasingThreshold", value) && value.IsInteger())
        return int(value.integer);
    return 4;
}

// Looks for the dot after the last slash, so a dot in a folder name does not count. Case is
// ignored for ASCII letters: "A.TTF" passes.
bool HasFontExtension(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return false;
    std::string ext(dot + 1);
    for (char& ch : ext)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    return ext == "ttf" || ext == "ttc" || ext == "otf" || ext == "dfont";
}

void ReadOSFontFiles()
{
    std::vector<std::string> paths;
    GetFontPaths(paths);
    for (const std::string& path : paths)
        ReadFontFileAndAddToCache(path);
}

bool RemoveFirst(std::string& name, const char* part)
{
    size_t at = name.find(part);
    if (at == std::string::npos)
        return false;
    name.erase(at, std::strlen(part));
    return true;
}
}

// FreeType numbers the two flags the other way round (italic is its lowest bit), so they are
// translated one by one and cannot be copied over.
uint32_t StyleFromFaceFlags(long styleFlags)
{
    uint32_t style = 0;
    if (styleFlags & FT_STYLE_FLAG_BOLD)
        style |= 1;
    if (styleFlags & FT_STYLE_FLAG_ITALIC)
        style |= 2;
    return style;
}

// The library keeps the pointer to its memory record for its whole life, while the caller's record
// may be a local one. It therefore gets a copy of its own, freed here on failure and in
// Orlim_FT_Done_FreeType otherwise.
int Orlim_FT_Init_FreeType(FT_Library* library, FT_Memory memory)
{
    FT_Memory record = static_cast<FT_Memory>(ORLIM_MALLOC_ALIGNED(kMemFont, sizeof(FT_MemoryRec_), 16));
    if (record == nullptr)
    {
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Out_Of_Memory;
    }
    *record = *memory;
    FT_Error error = FT_New_Library(record, library);
    if (error != 0)
    {
        ORLIM_FREE(kMemFont, record);
        return error;
    }
    gFTMemoryRecord = record;
    // A library made with FT_New_Library has no font drivers or renderers; without this step no
    // font file could be opened.
    FT_Add_Default_Modules(*library);
    return 0;
}

int Orlim_FT_Done_FreeType(FT_Library library)
{
    // Ending the library still frees blocks through the memory record, so the record goes after
    // it.
    FT_Done_Library(library);
    ORLIM_FREE(kMemFont, gFTMemoryRecord);
    gFTMemoryRecord = nullptr;
    return 0;
}

bool InitializeDynamicFonts()
{
    if (g_ftLibInit)
        return g_ftLib != nullptr;
    // Marks faces of an earlier library as gone, so that ~DynamicFontData does not close them a
    // second time.
    ++gLibraryGeneration;
    gFontDirs = ORLIM_NEW(std::vector<std::string>, kMemFont)();
    gFontFallbacks = ORLIM_NEW(std::vector<std::string>, kMemFont)();
    FT_MemoryRec_ memory;
    memory.user = nullptr;
    memory.alloc = FTAlloc;
    memory.free = FTFree;
    memory.realloc = FTRealloc;
    bool started = Orlim_FT_Init_FreeType(&g_ftLib, &memory) == 0;
    if (!started)
    {
        g_ftLib = nullptr;
        ErrorString("Could not initialize FreeType");
    }
    g_ftLibInit = true;
    return started;
}

void CleanupDynamicFonts()
{
    // The bitmap's buffer was allocated through the library and must be released while the library
    // still exists.
    if (g_bitmap8bppInit && g_ftLib != nullptr)
        FT_Bitmap_Done(g_ftLib, &g_bitmap8bpp);
    g_bitmap8bppInit = false;
    if (g_ftLibInit)
    {
        if (g_ftLib != nullptr)
            Orlim_FT_Done_FreeType(g_ftLib);
        g_ftLib = nullptr;
        g_ftLibInit = false;
    }
    gSizedFace = nullptr;
    antiAliasingTreshold = -1;
    ORLIM_DELETE(gOSFontMap, kMemFont);
    gOSFontMap = nullptr;
    ORLIM_DELETE(gFontDirs, kMemFont);
    gFontDirs = nullptr;
    ORLIM_DELETE(gFontFallbacks, kMemFont);
    gFontFallbacks = nullptr;
}

FT_Library GetFreeTypeLibrary()
{
    return g_ftLib;
}

namespace
{
void AppendFontFiles(const std::string& dir, bool recursive, std::vector<std::string>& paths)
{
    FileEntryInfoList entries;
    if (!GetFileSystem().Enumerate(dir.c_str(), entries, recursive, 0))
        return;
    std::vector<std::string> found;
    for (const FileEntryInfo& entry : entries)
        if (!entry.m_IsDirectory && HasFontExtension(entry.m_Path))
            found.push_back(entry.m_Path);
    // The order matters to ReadFontFileAndAddToCache, where the place in the list can decide which
    // file gets an entry; sorting makes it independent of the order the file system lists files
    // in.
    std::sort(found.begin(), found.end());
    paths.insert(paths.end(), found.begin(), found.end());
}
}

// The result is empty before InitializeDynamicFonts and without a file system. The first folders
// are searched flat, the ones below with their subfolders.
void GetFontPaths(std::vector<std::string>& paths)
{
    paths.clear();
    if (gFontDirs == nullptr)
        return;
    const char* home = std::getenv("HOME");
    gFontDirs->clear();
    gFontDirs->push_back("/System/Library/Fonts");
    gFontDirs->push_back("/Library/Fonts");
    // Without a home folder there is no user font folder to scan.
    if (home != nullptr)
        gFontDirs->push_back(std::string(home) + "/Library/Fonts");
    if (gFileSystem == nullptr)
        return;
    for (const std::string& dir : *gFontDirs)
        AppendFontFiles(dir, false, paths);

    // This system installs its fonts in nested folders of its own.
    std::vector<std::string> systemDirs = { "/usr/share/fonts", "/usr/local/share/fonts" };
    if (home != nullptr)
    {
        systemDirs.push_back(std::string(home) + "/.fonts");
        systemDirs.push_back(std::string(home) + "/.local/share/fonts");
    }
    for (const std::string& dir : systemDirs)
        AppendFontFiles(dir, true, paths);
}

const std::vector<std::string>& GetFallbacks()
{
    static const std::vector<std::string> kNone;
    if (gFontFallbacks == nullptr)
        return kNone;
    // The list is filled on first use and kept until CleanupDynamicFonts; GetFaceForCharacter
    // tries it in this order.
    if (gFontFallbacks->empty())
        *gFontFallbacks = { "Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim", "MS Gothic", "LastResort" };
    return *gFontFallbacks;
}

// False when the face cannot be opened or has no family name. In the second case faceCount is set
// all the same, so the caller can go on to the file's other faces.
bool GetFontMetadata(const std::string& path, int index, std::string& family, std::string& styleName,
    long& styleFlags, long& faceFlags, int& faceCount)
{
    FT_Face face = nullptr;
    if (g_ftLib == nullptr || FT_New_Face(g_ftLib, path.c_str(), index, &face) != 0)
        return false;
    faceCount = int(face->num_faces);
    bool named = face->family_name != nullptr;
    if (named)
    {
        family = face->family_name;
        styleName = face->style_name ? face->style_name : "";
        styleFlags = face->style_flags;
        faceFlags = face->face_flags;
    }
    FT_Done_Face(face);
    return named;
}

void ReadFontFileAndAddToCache(const std::string& path)
{
    OSFontMap& table = GetOSFontMap();
    int faceCount = 1;
    // The first call replaces the count of 1 with the real one: a collection of three faces is
    // then read at indices 0, 1 and 2. A file that does not open leaves it at 1 and the loop ends.
    for (int i = 0; i < faceCount; ++i)
    {
        std::string family, styleName;
        long styleFlags = 0, faceFlags = 0;
        if (!GetFontMetadata(path, i, family, styleName, styleFlags, faceFlags, faceCount) || !(faceFlags & FT_FACE_FLAG_SCALABLE))
            continue;
        // Several faces can share a family and style bits, as "Light" and "Regular" both do with
        // style 0. The first one read takes the entry, and a later one replaces it only if its
        // style name is the canonical one: "Regular" displaces "Light", but not the reverse.
        FontRef key(family, StyleFromFaceFlags(styleFlags));
        OSFontMap::iterator found = table.find(key);
        if (found == table.end())
            table[key] = OSFont(path, i);
        else if (found->second.index == i && found->second.path == path)
            continue;
        else if (styleName == CanonicalStyleName(key.style))
            found->second = OSFont(path, i);
    }
}

OSFontMap& GetOSFontMap()
{
    if (gOSFontMap == nullptr)
    {
        // The pointer must be set before the scan, because ReadFontFileAndAddToCache calls this
        // function again and would otherwise start another scan without end.
        gOSFontMap = ORLIM_NEW(OSFontMap, kMemFont)();
        ReadOSFontFiles();
    }
    return *gOSFontMap;
}

// Appends to the list without clearing it. The suffixes are the ones GetFaceForCharacter takes off
// again, so a name from here can be used as a font name there.
void GetOSFontNames(std::vector<std::string>& names)
{
    static const char* const kSuffixes[4] = { "", " Bold", " Italic", " Bold Italic" };
    for (const OSFontMap::value_type& entry : GetOSFontMap())
        names.push_back(entry.first.family + kSuffixes[entry.first.style & 3]);
}

DynamicFontData::DynamicFontData() : m_LibraryGeneration(gLibraryGeneration)
{
}

DynamicFontData::~DynamicFontData()
{
    // A closed face's address may come back for another face.
    gSizedFace = nullptr;
    // Faces of a library that has ended were closed with it; closing them here would touch freed
    // memory.
    if (g_ftLib == nullptr || m_LibraryGeneration != gLibraryGeneration)
        return;
    for (auto& entry : m_Faces)
        if (entry.second != nullptr)
            FT_Done_Face(entry.second);
}

// A fallback only lends faces it has already opened. A face opened from the system's fonts is
// stored in this object, which then closes it.
FT_Face DynamicFontData::GetFaceForFontRef(const FontRef& ref, const FallbackFontList& fallbacks)
{
    auto own = m_Faces.find(ref);
    // The entry may be null, left by an earlier failed open. It is returned as it is, without
    // asking the fallbacks or trying the file again.
    if (own != m_Faces.end())
        return own->second;
    for (const DynamicFontData* fallback : fallbacks)
    {
        if (fallback == nullptr)
            continue;
        auto found = fallback->m_Faces.find(ref);
        if (found != fallback->m_Faces.end())
            return found->second;
    }
    return GetFaceForFontRefFromOSFonts(ref);
}

FT_Face DynamicFontData::GetFaceForFontRefFromOSFonts(const FontRef& ref)
{
    OSFontMap& table = GetOSFontMap();
    OSFontMap::const_iterator found = table.find(ref);
    if (found == table.end() || found->second.path.empty())
        return nullptr;
    FT_Face face = nullptr;
    if (g_ftLib == nullptr || FT_New_Face(g_ftLib, found->second.path.c_str(), found->second.index, &face) != 0)
        face = nullptr;
    m_LibraryGeneration = gLibraryGeneration;
    m_Faces[ref] = face;
    return face;
}

FT_Face DynamicFontData::GetFaceForCharacterIfAvailableInFont(const FontRef& ref, const FallbackFontList& fallbacks, unsigned int c)
{
    FT_Face face = GetFaceForFontRef(ref, fallbacks);
    if (face != nullptr && FT_Get_Char_Index(face, c) != 0)
        return face;
    // Glyph index 0 means the face lacks the character. The plain face is the second choice, and
    // RenderGlyph then widens or slants it to imitate the missing style.
    if (ref.style != 0)
    {
        face = GetFaceForFontRef(FontRef(ref.family, 0), fallbacks);
        if (face != nullptr && FT_Get_Char_Index(face, c) != 0)
            return face;
    }
    return nullptr;
}

FT_Face DynamicFontData::GetFaceForCharacter(const FontNames& names, const FallbackFontList& fallbacks, unsigned int style, unsigned int c)
{
    for (const std::string& name : names)
    {
        if (FT_Face face = GetFaceForCharacterIfAvailableInFont(FontRef(name, style), fallbacks, c))
            return face;
        if (name.find(" Bold") == std::string::npos && name.find(" Italic") == std::string::npos)
            continue;
        // Splits a full name into family and style bits: "Arial Bold Italic" with style 0 becomes
        // "Arial" with style 3. The name as given was tried first, since a family may really
        // contain such a word.
        std::string stripped = name;
        unsigned int strippedStyle = style;
        if (RemoveFirst(stripped, " Bold"))
            strippedStyle |= 1;
        if (RemoveFirst(stripped, " Italic"))
            strippedStyle |= 2;
        if (FT_Face face = GetFaceForCharacterIfAvailableInFont(FontRef(stripped, strippedStyle), fallbacks, c))
            return face;
    }
    for (const std::string& name : GetFallbacks())
        if (FT_Face face = GetFaceForCharacterIfAvailableInFont(FontRef(name, style), fallbacks, c))
            return face;
    return nullptr;
}

// Uses the first name whose plain face opens; the outputs stay untouched when there is none.
bool DynamicFontData::GetFontMetricsForFace(const FontNames& names, int size, const FallbackFontList& fallbacks, float& ascent, float& lineSpacing)
{
    for (const std::string& name : names)
    {
        FT_Face face = GetFaceForFontRef(FontRef(name, 0), fallbacks);
        if (face == nullptr)
            continue;
        FT_Set_Pixel_Sizes(face, FT_UInt(size), 0);
        // The size was changed without SetCharacterSize. If the old record stayed, the next glyph
        // of the remembered size would skip setting it and be drawn at this one.
        gSizedFace = nullptr;
        float pixelsPerEM = float(face->size->metrics.y_ppem);
        // Scales from font units to pixels: an ascender of 1536 in a 2048-unit em at 16 pixels
        // gives 12. The result is not rounded.
        ascent = float(face->ascender) * pixelsPerEM / float(face->units_per_EM);
        lineSpacing = float(face->height) * pixelsPerEM / float(face->units_per_EM);
        return true;
    }
    return false;
}

// FreeType reads from the data without copying it, so the caller must keep it alive as long as the
// faces. The font's family goes to the front of names, which makes lookups try it first.
bool DynamicFontData::OpenEmbeddedFont(const uint8_t* data, size_t size, FontNames& names)
{
    FT_Face face = nullptr;
    if (g_ftLib == nullptr || FT_New_Memory_Face(g_ftLib, data, FT_Long(size), 0, &face) != 0)
    {
        ErrorString("Failed to load font from memory");
        return false;
    }
    std::string family = face->family_name ? face->family_name : "Unreadeable font name.";
    if (names.empty() || names.front() != family)
        names.insert(names.begin(), family);
    uint32_t style = StyleFromFaceFlags(face->style_flags);
    m_LibraryGeneration = gLibraryGeneration;
    m_Faces[FontRef(family, style)] = face;
    // A styled embedded face also answers plain requests; other styles are synthesised.
    FT_Face plain = nullptr;
    // The plain entry gets a face of its own because the destructor closes each entry; one face
    // under two keys would be closed twice.
    if (style != 0 && FT_New_Memory_Face(g_ftLib, data, FT_Long(size), 0, &plain) == 0)
        m_Faces[FontRef(family, 0)] = plain;
    return true;
}

int GetLoadTarget(int size, int renderingMode)
{
    switch (renderingMode)
    {
        case 0: return FT_LOAD_NO_HINTING;
        case 1: return FT_LOAD_DEFAULT;
        case 2: return FT_LOAD_TARGET_MONO;
        case 3:
            if (antiAliasingTreshold == -1)
                antiAliasingTreshold = ReadAntiAliasingThreshold();
            // With a threshold of 4, size 5 is drawn smooth and unhinted, while size 4 is drawn in
            // black and white.
            return antiAliasingTreshold < size ? FT_LOAD_NO_HINTING : FT_LOAD_TARGET_MONO;
        default:
            ErrorString("Unknown font rendering mode.");
            return FT_LOAD_NO_HINTING;
    }
}

// A size of 0 stands for the font size in the settings. Missing name or fallback lists count as
// empty, and the built-in fallbacks are still tried.
const uint8_t* GetCharacterBitmap(DynamicFontData& data, const GlyphRasterSettings& settings,
    unsigned int& width, unsigned int& height, unsigned int& pitch, Rectf& vert, float& advance,
    unsigned int c, int size, unsigned int style)
{
    static const FontNames kNoNames;
    static const FallbackFontList kNoFallbacks;
    if (size == 0)
        size = settings.fontSize;
    FT_Face face = data.GetFaceForCharacter(settings.names ? *settings.names : kNoNames,
        settings.fallbacks ? *settings.fallbacks : kNoFallbacks, style, c);
    if (face == nullptr)
        return nullptr;
    return RenderGlyph(face, settings, width, height, pitch, vert, advance, c, size, style);
}

// The returned pixels belong to the face's glyph slot or to the shared conversion bitmap, so they
// must be used before the next glyph is rendered. Null with the outputs untouched means failure; a
// blank glyph such as a space also returns null, but with its advance set.
const uint8_t* RenderGlyph(FT_Face face, const GlyphRasterSettings& settings,
    unsigned int& width, unsigned int& height, unsigned int& pitch, Rectf& vert, float& advance,
    unsigned int c, int size, unsigned int style)
{
    if (size == 0)
        size = settings.fontSize;
    FT_Matrix matrix;
    // The matrix is 16.16 fixed point. 0x14000 is 1.25, a quarter wider for bold, and 0x4000 is
    // 0.25, which moves a point 8 pixels above the baseline 2 to the right for italic. A face that
    // has the style itself is left alone.
    matrix.xx = (style & 1) && !(face->style_flags & FT_STYLE_FLAG_BOLD) ? 0x14000 : 0x10000;
    matrix.xy = (style & 2) && !(face->style_flags & FT_STYLE_FLAG_ITALIC) ? 0x4000 : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    // The face keeps its transform between calls, so it is set even when it changes nothing;
    // otherwise a plain glyph could inherit the slant of the one before.
    FT_Set_Transform(face, &matrix, nullptr);
    SetCharacterSize(face, size);

    FT_UInt glyph = FT_Get_Char_Index(face, c);
    if (glyph == 0)
        return nullptr;
    int loadFlags = GetLoadTarget(size, settings.renderingMode);
    if (FT_Load_Glyph(face, glyph, loadFlags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // The render mode sits in bits 16 to 19 of the load flags: FT_LOAD_TARGET_MONO gives 2, the
    // mono mode, and the unhinted flags give 0, normal smoothing. Glyphs loaded as embedded
    // bitmaps need no rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode((loadFlags >> 16) & 15)) != 0)
        return nullptr;

    FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!g_bitmap8bppInit)
        {
            FT_Bitmap_Init(&g_bitmap8bpp);
            g_bitmap8bppInit = true;
        }
        // Gives one byte per pixel with rows padded to multiples of 4, so a 5-pixel row takes 8
        // bytes. Callers must step by pitch, not by width.
        if (FT_Bitmap_Convert(g_ftLib, bitmap, &g_bitmap8bpp, 4) != 0)
            return nullptr;
        bitmap = &g_bitmap8bpp;
        if (bitmap->num_grays != 256 && bitmap->rows * bitmap->width != 0)
        {
            // Converted pixels run from 0 to num_grays - 1. A mono glyph has 2 levels, so its 1
            // becomes 255, full coverage.
            float scale = 1.0f / float(bitmap->num_grays - 1);
            size_t bytes = size_t(bitmap->rows) * size_t(std::abs(bitmap->pitch));
            for (size_t i = 0; i < bytes; ++i)
                bitmap->buffer[i] = uint8_t(int(float(bitmap->buffer[i]) * scale * 255.0f));
        }
    }

    width = bitmap->width;
    height = bitmap->rows;
    pitch = unsigned(bitmap->pitch);
    // The vertical position counts from the ascent line, with up as positive, and the height is
    // negative. With an ascent of 12, a glyph 9 rows high whose top is 9 above the baseline starts
    // at -3 and ends at -12, on the baseline.
    vert = Rectf(float(slot->bitmap_left), float(slot->bitmap_top) - settings.ascent, float(width), -float(height));
    // The advance is in 1/64 pixels and is rounded to whole ones, halves upwards: 480 is 7.5 and
    // gives 8.
    advance = float(std::floor(double(slot->advance.x) / 64.0 + 0.5));
    return bitmap->rows * bitmap->width != 0 ? bitmap->buffer : nullptr;
}
}
