#pragma once

// The font asset. A static font carries a pre-rendered atlas and its character table;
// a dynamic font (m_ConvertCase -2) rasterises glyphs on demand from its embedded font
// file or from installed faces and packs them into an 8-bit alpha atlas of its own.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/TextRendering/DynamicFontData.h"
#include "Runtime/TextRendering/TextFormatting.h"
#include "Runtime/Utilities/dynamic_array.h"

struct UTF16String;
class Texture;
namespace Orlim { class Material; }

namespace TextRenderingPrivate
{
enum { kDynamicFont = -2 };

class Font : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(Font, NamedObject, 128)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    struct CharacterInfo
    {
        uint32_t index = 0xFFFFFFFF;
        Rectf uv = Rectf(0, 0, 0, 0);
        Rectf vert = Rectf(0, 0, 0, 0);
        float width = 0.0f;
        int32_t size = 0;
        uint32_t style = 0;
        int32_t lastUsedInFrame = 0;
        bool flipped = false;

        static const char* GetTypeString() { return "CharacterInfo"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
        bool operator<(const CharacterInfo& other) const
        {
            if (index != other.index)
                return index < other.index;
            if (size != other.size)
                return size < other.size;
            return style < other.style;
        }
    };

    // The key entries are found by: index (unsigned), then size (signed), then style.
    struct CharacterKey
    {
        uint32_t index;
        int32_t size;
        uint32_t style;
        bool operator<(const CharacterKey& other) const
        {
            if (index != other.index)
                return index < other.index;
            if (size != other.size)
                return size < other.size;
            return style < other.style;
        }
    };
    // Ordered, so that inserts stay cheap as the atlas fills and entries keep key order.
    typedef std::map<CharacterKey, CharacterInfo> SortedCharacters;

    typedef std::pair<uint16_t, uint16_t> KerningKey;
    // The stored tables were sorted by the low byte of each character read as signed: pairs
    // that share their low bytes are one pair.
    struct KerningCompare
    {
        bool operator()(const KerningKey& a, const KerningKey& b) const
        {
            const int8_t aFirst = int8_t(a.first & 0xFF), bFirst = int8_t(b.first & 0xFF);
            if (aFirst != bFirst)
                return aFirst < bFirst;
            return int8_t(a.second & 0xFF) < int8_t(b.second & 0xFF);
        }
    };
    typedef std::map<KerningKey, float, KerningCompare> KerningValues;

    struct IntRect
    {
        int x, y, width, height;
    };
    struct TexturePosition
    {
        int x, y;
        bool operator<(const TexturePosition& other) const
        {
            if (x + y != other.x + other.y)
                return x + y < other.x + other.y;
            return x < other.x;
        }
    };
    typedef std::set<TexturePosition> TexturePositions;

    Font(MemLabelId label, ObjectCreationMode mode);
    ~Font() override;
    void ThreadedCleanup();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();
    static void LoadAllFonts();
    static void GetOSFontNames(std::vector<std::string>& names);

    // Lookup and metrics.
    void CacheRects();
    void AddRectToCache(const CharacterInfo& info);
    unsigned int GetGlyphNo(unsigned int c) const;
    void GetCharacterRenderInfo(unsigned int c, int size, unsigned int style, Rectf& vert, Rectf& uv, bool& flipped) const;
    void GetCharacterRenderInfo(unsigned int c, Rectf& vert, Rectf& uv, bool& flipped) const;
    bool HasCharacterInTexture(unsigned int c, int size, unsigned int style);
    bool HasCharacter(unsigned int c, int size, unsigned int style);
    static bool HasCharacterDynamic(unsigned int c) { return c > 31; }
    float GetCharacterWidth(unsigned int c, int size, unsigned int style) const;
    // Both of the above from one lookup, for the layout's inner loop.
    void GetCharacterRenderInfoAndWidth(unsigned int c, int size, unsigned int style, Rectf& vert, Rectf& uv, bool& flipped, float& width) const;
    float GetTabWidth() const { return GetCharacterWidth(32, 0, 0); }
    float GetFontSizeFromSpacing(float lineSpacing) const { return float(m_FontSize) * lineSpacing / m_LineSpacing; }
    int GetNumCharactersThatFitWithinWidth(const UTF16String& text, float maxWidth, int size, unsigned int style);

    // The dynamic atlas.
    bool CacheFontForText(const uint16_t* text, int length, int size, unsigned int style, const dynamic_array<TextFormatChange>& changes);
    bool AddCharacterToTexture(unsigned int c, int size, unsigned int style);
    void AddCharacterInfoEntry(const Rectf& uv, const Rectf& vert, float advance, int c, bool flipped, int size, unsigned int style);
    bool ResetCachedTexture();
    void ResetPackingData();
    bool IsRectFree(const IntRect& r) const;
    void GrowTexture(int maxSize);
    void CollectAllUsedCharacters(const uint16_t* text, int length, std::vector<uint16_t>& chars,
        std::vector<int>& sizes, std::vector<unsigned int>& styles) const;
    void InvokeFontTextureRebuiltCallback();
    static Font* CreateDynamicFont(const std::vector<std::string>& names, int size);
    void SetFontNames(const std::vector<std::string>& names);

    // Rasterisation.
    const uint8_t* GetCharacterBitmap(unsigned int& width, unsigned int& height, unsigned int& pitch, Rectf& vert,
        float& advance, unsigned int c, int size, unsigned int style);
    void SetupDynamicFont();

    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }
    int GetConvertCase() const { return m_ConvertCase; }
    void SetConvertCase(int convertCase) { m_ConvertCase = convertCase; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size) { m_FontSize = size; }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    float GetAscent() const { return m_Ascent; }
    void SetAscent(float ascent) { m_Ascent = ascent; }
    float GetKerning() const { return m_Kerning; }
    void SetKerning(float kerning) { m_Kerning = kerning; }
    float GetPixelScale() const { return m_PixelScale; }
    int GetAsciiStartOffset() const { return m_AsciiStartOffset; }
    void SetAsciiStartOffset(int offset) { m_AsciiStartOffset = offset; }
    int GetCharacterSpacing() const { return m_CharacterSpacing; }
    void SetCharacterSpacing(int spacing) { m_CharacterSpacing = spacing; }
    int GetCharacterPadding() const { return m_CharacterPadding; }
    void SetCharacterPadding(int padding) { m_CharacterPadding = padding; }
    unsigned int GetDefaultStyle() const { return m_DefaultStyle; }
    void SetDefaultStyle(unsigned int style) { m_DefaultStyle = style; }
    int GetFontRenderingMode() const { return m_FontRenderingMode; }
    void SetFontRenderingMode(int mode) { m_FontRenderingMode = mode; }

    PPtr<Texture> GetTexture() const { return m_Texture; }
    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
    PPtr<Orlim::Material> GetMaterial() const { return m_DefaultMaterial; }
    void SetMaterial(PPtr<Orlim::Material> material) { m_DefaultMaterial = material; }

    std::vector<CharacterInfo>& GetCharacterRects() { return m_CharacterRects; }
    const std::vector<CharacterInfo>& GetCharacterRects() const { return m_CharacterRects; }
    KerningValues& GetKerningValues() { return m_KerningValues; }
    const std::vector<std::string>& GetFontNames() const { return m_FontNames; }
    std::vector<char>& GetFontData() { return m_FontData; }
    std::vector<PPtr<Font> >& GetFallbackFonts() { return m_FallbackFonts; }
    DynamicFontData& GetDynamicFontData() { return *m_DynamicData; }

    unsigned int GetTexWidth() const { return m_TexWidth; }
    unsigned int GetTexHeight() const { return m_TexHeight; }
    void SetTexSize(unsigned int width, unsigned int height) { m_TexWidth = width; m_TexHeight = height; }
    unsigned int GetBlockSize() const { return m_BlockSize; }
    void SetBlockSize(unsigned int blockSize) { m_BlockSize = blockSize; }
    unsigned int GetBlockIndex() const { return m_BlockIndex; }
    const TexturePositions& GetTexturePositions() const { return m_TexturePositions; }
    const std::vector<IntRect>& GetPlacedRects() const { return m_IntRects; }

private:
    const CharacterInfo* FindCharacter(unsigned int c, int size, unsigned int style, bool reportOverrides) const;
    bool MakeKey(unsigned int c, int& size, unsigned int& style, unsigned int& index) const;
    FallbackFontList ResolveFallbacks() const;
    GlyphRasterSettings RasterSettings(const FallbackFontList& fallbacks) const;
    bool IsUsingImageForTexture() const;
    bool IsKnownUnrenderable(unsigned int c, int size, unsigned int style) const;
    void AddPlacedRect(const IntRect& r);
    void BucketRect(uint32_t index);
    void RebuildRectBuckets();

    float m_LineSpacing;
    int32_t m_FontSize;
    PPtr<Orlim::Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    KerningValues m_KerningValues;
    float m_Kerning;
    int32_t m_CharacterSpacing;
    int32_t m_CharacterPadding;
    int32_t m_AsciiStartOffset;
    int32_t m_ConvertCase;
    float m_PixelScale;
    std::vector<CharacterInfo> m_CharacterRects;
    SortedCharacters m_SortedCharacters;
    std::vector<CharacterInfo> m_DirectCharacters;
    std::vector<char> m_FontData;
    std::vector<std::string> m_FontNames;
    std::vector<PPtr<Font> > m_FallbackFonts;
    // Keys of glyphs no face could draw since the last reset.
    std::set<CharacterInfo> m_UnrenderableCharacters;
    std::vector<IntRect> m_IntRects;
    // The placed cells by the square buckets of the region they touch, so that a free
    // test looks only at the cells near it.
    std::vector<std::vector<uint32_t> > m_RectBuckets;
    uint32_t m_BucketBlockSize = 0;
    int m_BucketShift = 0;
    int m_BucketsPerSide = 0;
    TexturePositions m_TexturePositions;
    TexturePositions::iterator m_CurrentPosition;
    uint32_t m_TexWidth;
    uint32_t m_TexHeight;
    uint32_t m_BlockSize;
    uint32_t m_BlockIndex;
    uint32_t m_DefaultStyle;
    float m_Ascent;
    int32_t m_FontRenderingMode;
    DynamicFontData* m_DynamicData;
};

// While one is alive the fonts' texture-rebuilt script callbacks wait, and run when the
// last goes: text layouts hold the font, its texture and its material, which a callback may
// destroy. Main thread only, as text layout is.
class TextureRebuiltCallbackHold
{
public:
    TextureRebuiltCallbackHold();
    ~TextureRebuiltCallbackHold();
    TextureRebuiltCallbackHold(const TextureRebuiltCallbackHold&) = delete;
    TextureRebuiltCallbackHold& operator=(const TextureRebuiltCallbackHold&) = delete;
};

// Regenerates every text mesh after the glyphs they use moved.
void ApplyToMeshes();
// The text mesh code installs the refresh of its generators and meshes here.
typedef void (*TextMeshRefreshFunction)();
void SetTextMeshRefreshFunction(TextMeshRefreshFunction refresh);

unsigned int NextPowerOfTwo(unsigned int v);
}

namespace TextRendering
{
using TextRenderingPrivate::Font;
}
