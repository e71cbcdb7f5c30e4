/*
 * Builds, loads and stores the font asset, and picks the face that draws a glyph. Transfer reads
 * the fields and converts older layouts; AwakeFromLoad then brings the character table to its
 * final units, fills the lookup tables and, for a dynamic font, opens faces, measures them and
 * empties the atlas. Glyph requests search this font's faces and its fallbacks' face caches, which
 * are borrowed for one call at a time, before turning to the built-in font. Text meshes are
 * reached through an installed function pointer.
 */
#include "Runtime/TextRendering/Font.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

namespace TextRenderingPrivate
{
ORLIM_IMPLEMENT_OBJECT_CLASS(Font, false)

namespace
{
TextMeshRefreshFunction gTextMeshRefresh = nullptr;

// Tested as a bit of the awake mode. With it set, a dynamic font invokes the rebuilt callback and
// the meshes are left alone; without it, the meshes are refreshed instead.
const int kAwakeLoadedFromDisk = 1;
}

void SetTextMeshRefreshFunction(TextMeshRefreshFunction refresh)
{
    gTextMeshRefresh = refresh;
}

void ApplyToMeshes()
{
    if (gTextMeshRefresh != nullptr)
        gTextMeshRefresh();
}

// Gives the smallest power of two not below v by copying the top bit of v - 1 into all lower bits:
// 100 becomes 99, then 127, then 128, while 64 stays 64. Zero wraps around and gives 0, as does a
// value above 2^31.
unsigned int NextPowerOfTwo(unsigned int v)
{
    v -= 1;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1;
}

// A new font is static, with 256 direct slots that are empty because their index is the default
// 0xFFFFFFFF. Block size 1 is only a start: ResetCachedTexture raises it to suit the font size.
Font::Font(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_LineSpacing(0.1f)
    , m_FontSize(0)
    , m_Kerning(1.0f)
    , m_CharacterSpacing(1)
    , m_CharacterPadding(0)
    , m_AsciiStartOffset(0)
    , m_ConvertCase(0)
    , m_PixelScale(0.1f)
    , m_DirectCharacters(256)
    , m_TexWidth(256)
    , m_TexHeight(256)
    , m_BlockSize(1)
    , m_BlockIndex(0)
    , m_DefaultStyle(0)
    , m_Ascent(0.0f)
    , m_FontRenderingMode(0)
    , m_DynamicData(ORLIM_NEW(DynamicFontData, kMemFont)())
{
    // The corner must be in the set before the iterator is taken, since every atlas search begins
    // at m_CurrentPosition.
    m_TexturePositions.insert(TexturePosition{ 0, 0 });
    m_CurrentPosition = m_TexturePositions.begin();
}

Font::~Font()
{
    ThreadedCleanup();
}

void Font::ThreadedCleanup()
{
    // The destructor calls this too, so the pointer is cleared to keep a second call from reaching
    // the freed cache.
    ORLIM_DELETE(m_DynamicData, kMemFont);
    m_DynamicData = nullptr;
}

void Font::Reset()
{
    Super::Reset();
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

// Size, style and last-used frame are not stored, so a freshly loaded entry has size 0 and style
// 0.
template<class TransferFunction>
void Font::CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(index, "index");
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(width, "width");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    if (transfer.IsOldVersion(1))
        width = vert.width;
}

namespace
{
// What files of version 3 and older add to a grid font: a cx by cy grid over the
// whole texture, one cell per character, with per-character advances.
template<class TransferFunction>
void ReadGridFont(TransferFunction& transfer, int asciiStartOffset, float& pixelScale, std::vector<Font::CharacterInfo>& rects)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int countX = 0, countY = 0;
    std::vector<std::pair<int, float> > perCharacterKerning;
    transfer.Transfer(countX, "m_FontCountX");
    transfer.Transfer(countY, "m_FontCountY");
    transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
    // A grid without cells, or one too large for any texture, describes nothing.
    if (countX <= 0 || countY <= 0 || int64_t(countX) * countY > 65536)
        return;
    // The negative sign marks a column count that AwakeFromLoad still has to divide by the
    // texture's width. Until then the quads and advances below are in cells, not pixels.
    pixelScale = -float(countX);
    const float cx = float(countX), cy = float(countY);
    for (int i = 0; i < countX * countY; ++i)
    {
        const int16_t column = int16_t(i % countX);
        const int16_t row = int16_t(i / countX);
        Font::CharacterInfo info;
        info.index = uint32_t(i);
        info.uv.x = float(column) / cx;
        // Row 0 is the top of the texture while v grows upwards: with 16 rows it starts at 0.9375
        // and is 0.0625 high.
        info.uv.y = (1.0f - float(row) / cy) - 1.0f / cy;
        info.uv.width = (info.uv.x + 1.0f / cx) - info.uv.x;
        info.uv.height = (1.0f - float(row) / cy) - info.uv.y;
        info.vert = Rectf(0, 0, 1, -1);
        info.width = 1.0f;
        // The pairs are keyed by character code, the cells by position: with a start offset of 32,
        // code 65 sets cell 33. The last matching pair wins.
        for (const std::pair<int, float>& kerning : perCharacterKerning)
            if (kerning.first - asciiStartOffset == i)
                info.width = kerning.second;
        rects.push_back(info);
    }
}
}

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // This pass is given the object references alone, so the plain values are skipped.
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        transfer.Transfer(m_Texture, "m_Texture", kHideInEditorMask);
        transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kHideInEditorMask);
        return;
    }
    else
    {
        transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(m_Kerning, "m_Kerning");
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
        transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
        // Has to come before the character table, because IsDynamic reads it to decide what
        // happens to that table.
        transfer.Transfer(m_ConvertCase, "m_ConvertCase");
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");

        // A dynamic font's table describes its atlas of the moment: it is never stored.
        if constexpr (TransferFunction::IsWriting())
        {
            if (IsDynamic())
            {
                std::vector<CharacterInfo> none;
                transfer.Transfer(none, "m_CharacterRects");
            }
            else
                transfer.Transfer(m_CharacterRects, "m_CharacterRects");
        }
        else if constexpr (TransferFunction::IsReading())
        {
            if (IsDynamic())
            {
                // The stored table is still read, into a throwaway, so that the fields after it
                // are found at their right place in the stream.
                std::vector<CharacterInfo> discarded;
                transfer.Transfer(discarded, "m_CharacterRects");
            }
            else
                transfer.Transfer(m_CharacterRects, "m_CharacterRects");
        }
        else
            transfer.Transfer(m_CharacterRects, "m_CharacterRects");

        transfer.Transfer(m_Texture, "m_Texture", kHideInEditorMask);
        transfer.Transfer(m_KerningValues, "m_KerningValues", kHideInEditorMask);
        if (transfer.IsOldVersion(1))
            m_LineSpacing += 1.0f;
        transfer.Transfer(m_PixelScale, "m_PixelScale", kHideInEditorMask);
        transfer.Align();
        // Runs after the pixel scale and the character table have been read, as it overwrites the
        // one and appends to the other.
        if (transfer.IsVersionSmallerOrEqual(3))
            ReadGridFont(transfer, m_AsciiStartOffset, m_PixelScale, m_CharacterRects);
        transfer.Transfer(m_FontData, "m_FontData", kHideInEditorMask);
        transfer.Align();
        // The size travels as a float, so a stored 12.7 loads as 12. The upper bound is exclusive
        // because 2^31 does not fit an int, while -2^31 does.
        float fontSize = float(m_FontSize);
        transfer.Transfer(fontSize, "m_FontSize", kHideInEditorMask);
        // A damaged file's size that no int holds (or not a number) keeps the size there was.
        if constexpr (TransferFunction::IsReading())
            if (fontSize >= -2147483648.0f && fontSize < 2147483648.0f)
                m_FontSize = int32_t(fontSize);
        transfer.Transfer(m_Ascent, "m_Ascent", kHideInEditorMask);
        transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", kHideInEditorMask);
        transfer.Transfer(m_FontNames, "m_FontNames", kHideInEditorMask);
        transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Font)

void Font::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Finishes what ReadGridFont began. With 16 columns on a 256 pixel texture the scale is
    // 0.0625, so quads become 16 by -16, an advance of 1 becomes 16 and a spacing of 1.1 becomes
    // 17.6. The scale is positive afterwards, so another awake does not apply it twice.
    if (m_PixelScale < 0.0f)
    {
        float scale = 1.0f;
        Texture* texture = m_Texture;
        if (texture != nullptr && texture->GetDataWidth() > 0)
            scale = -m_PixelScale / float(texture->GetDataWidth());
        m_PixelScale = scale;
        for (CharacterInfo& info : m_CharacterRects)
        {
            info.vert = Rectf(0, 0, 1.0f / scale, -1.0f / scale);
            info.width /= scale;
        }
        m_LineSpacing /= scale;
    }
    // Follows the scaling because the lookup containers hold entries by value and need them in
    // final units.
    CacheRects();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorString("Font does not contain font names!");
            m_FontNames.push_back("Arial");
        }
        // Opening the embedded file may change the family names, and measuring it sets ascent and
        // line spacing, so this precedes any glyph request.
        SetupDynamicFont();
        ResetCachedTexture();
        if (mode & kAwakeLoadedFromDisk)
            InvokeFontTextureRebuiltCallback();
    }
    if (!(mode & kAwakeLoadedFromDisk))
        ApplyToMeshes();
}

void Font::InitializeClass()
{
    InitializeDynamicFonts();
}

void Font::CleanupClass()
{
    CleanupDynamicFonts();
}

// Static fonts pass through unchanged, as ResetCachedTexture returns at once for them. The meshes
// are refreshed once, after the last font, and not per font.
void Font::LoadAllFonts()
{
    std::vector<int> fonts;
    Object::FindAllDerivedObjects(Font::GetClassIDStatic(), &fonts);
    for (int instanceID : fonts)
        if (Font* font = static_cast<Font*>(Object::IDToPointer(instanceID)))
            font->ResetCachedTexture();
    ApplyToMeshes();
}

void Font::GetOSFontNames(std::vector<std::string>& names)
{
    TextRenderingPrivate::GetOSFontNames(names);
}

// The pointers are borrowed from fonts that can go away, so the list is made anew for each use and
// not kept. References that resolve to nothing are skipped, and a fallback's own fallbacks are not
// followed.
FallbackFontList Font::ResolveFallbacks() const
{
    FallbackFontList fallbacks;
    for (const PPtr<Font>& fallback : m_FallbackFonts)
        if (Font* font = fallback)
            fallbacks.push_back(font->m_DynamicData);
    return fallbacks;
}

// Keeps the addresses of the names and of the caller's list, so both must outlive the returned
// settings.
GlyphRasterSettings Font::RasterSettings(const FallbackFontList& fallbacks) const
{
    GlyphRasterSettings settings;
    settings.names = &m_FontNames;
    settings.fallbacks = &fallbacks;
    settings.fontSize = m_FontSize;
    settings.ascent = m_Ascent;
    settings.renderingMode = m_FontRenderingMode;
    return settings;
}

// Size 0 stands for the font's own size. When no face is found the outputs are left untouched, so
// callers must set them beforehand.
const uint8_t* Font::GetCharacterBitmap(unsigned int& width, unsigned int& height, unsigned int& pitch, Rectf& vert,
    float& advance, unsigned int c, int size, unsigned int style)
{
    if (size == 0)
        size = m_FontSize;
    const FallbackFontList fallbacks = ResolveFallbacks();
    FT_Face face = m_DynamicData->GetFaceForCharacter(m_FontNames, fallbacks, style, c);
    // Last resort: the built-in font's own faces, rendered with this font's ascent and mode.
    if (face == nullptr && AreResourcesInitialized())
    {
        Font* builtin = GetBuiltinResourceManager().GetResource<Font>("Arial.ttf");
        if (builtin != nullptr && builtin != this)
            face = builtin->m_DynamicData->GetFaceForCharacter(builtin->m_FontNames, builtin->ResolveFallbacks(), style, c);
    }
    if (face == nullptr)
        return nullptr;
    return RenderGlyph(face, RasterSettings(fallbacks), width, height, pitch, vert, advance, c, size, style);
}

void Font::SetupDynamicFont()
{
    // Faces already open are kept, so a second awake does not open the embedded file again. This
    // comes before measuring because it can put the file's family first in the names.
    if (!m_FontData.empty() && !m_DynamicData->HasFaces())
        m_DynamicData->OpenEmbeddedFont(reinterpret_cast<const uint8_t*>(m_FontData.data()), m_FontData.size(), m_FontNames);
    // An ascent of zero means not measured yet; a stored one is kept together with its line
    // spacing. If the font's own names yield no metrics, the general fallback families are tried.
    if (m_Ascent == 0.0f)
    {
        const FallbackFontList fallbacks = ResolveFallbacks();
        if (!m_DynamicData->GetFontMetricsForFace(m_FontNames, m_FontSize, fallbacks, m_Ascent, m_LineSpacing))
            m_DynamicData->GetFontMetricsForFace(GetFallbacks(), m_FontSize, fallbacks, m_Ascent, m_LineSpacing);
    }
}
}

void RegisterClass_Font()
{
    using TextRenderingPrivate::Font;
    RegisterInitializeClassCallback(Font::GetClassIDStatic(), &Font::RegisterClass, &Font::InitializeClass, nullptr, &Font::CleanupClass);
}
