// The dynamic font atlas: glyphs rasterised on demand and packed region by region
// into one 8-bit alpha texture, rebuilt with what the current frame still uses when
// it is full.
#include "Runtime/TextRendering/Font.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/TextRendering/TextFormatting.h"
#include "Runtime/Utilities/LogAssert.h"

namespace TextRenderingPrivate
{
namespace
{
// The default index of CharacterInfo, which marks an unused direct slot.
const uint32_t kNoIndex = 0xFFFFFFFF;
const int kMaxDynamicFontTextureSize = 4096;
// Rebuilds in progress across all fonts: only the outermost one tells scripts.
int s_RebuildRecursion = 0;
// Live callback holds, and the fonts (by ID) whose callback waits for them.
int s_RebuiltCallbackHolds = 0;

// Holds instance IDs and not pointers, so a font destroyed while it waits is simply not found
// later.
dynamic_array<int>& FontsAwaitingRebuiltCallback()
{
    static dynamic_array<int> fonts(kMemFont);
    return fonts;
}

// Without a time manager the frame is 0 for stamping and comparing alike, so all entries stamped
// that way count as in use.
int CurrentFrame()
{
    TimeManager* time = static_cast<TimeManager*>(GetManagerPtrFromContext(kTimeManagerSlot));
    return time != nullptr ? time->GetFrameCount() : 0;
}

Texture2D* AtlasTexture(const PPtr<Texture>& reference)
{
    Texture* texture = reference;
    return texture != nullptr && texture->Is<Texture2D>() ? static_cast<Texture2D*>(texture) : nullptr;
}

// The texture's own colour space setting matters only when the player renders in linear space;
// otherwise the bytes are uploaded as linear.
TextureColorSpace UploadColorSpace(const Texture2D& texture)
{
    return GetActiveColorSpace() == kLinearColorSpace ? texture.GetStoredColorSpace() : kTexColorSpaceLinear;
}
}

bool Font::IsUsingImageForTexture() const
{
    return gGraphicsCaps.useImageForFontTexture;
}

void Font::RebuildRectBuckets()
{
    // Buckets of at least 16 pixels, at most 32 to a side.
    int shift = 4;
    // A region of 1024 pixels would need 64 buckets of 16, so the shift becomes 5 and gives 32
    // buckets of 32 pixels.
    while ((m_BlockSize >> shift) > 32)
        ++shift;
    m_BucketShift = shift;
    m_BucketsPerSide = int(std::max(1u, m_BlockSize >> shift));
    // Records the region size this grid was made for; a mismatch tells the other methods that the
    // buckets are stale.
    m_BucketBlockSize = m_BlockSize;
    m_RectBuckets.assign(size_t(m_BucketsPerSide) * m_BucketsPerSide, std::vector<uint32_t>());
    for (uint32_t i = 0; i < m_IntRects.size(); ++i)
        BucketRect(i);
}

// Lists the cell in each bucket it touches: with a shift of 4, a cell at x 10 and 30 wide ends at
// pixel 39 and spans bucket columns 0 to 2. A free test may therefore meet the same cell twice,
// which does not change its answer.
void Font::BucketRect(uint32_t index)
{
    const IntRect& r = m_IntRects[index];
    const int last = m_BucketsPerSide - 1;
    // A cell of no size still blocks the cells around its corner: it goes in that corner's bucket.
    const int x0 = std::min(last, r.x >> m_BucketShift), x1 = std::min(last, std::max(r.x, r.x + r.width - 1) >> m_BucketShift);
    const int y0 = std::min(last, r.y >> m_BucketShift), y1 = std::min(last, std::max(r.y, r.y + r.height - 1) >> m_BucketShift);
    for (int by = y0; by <= y1; ++by)
        for (int bx = x0; bx <= x1; ++bx)
            m_RectBuckets[size_t(by) * m_BucketsPerSide + bx].push_back(index);
}

// The cell is appended before the size check because a rebuild walks the whole list and must find
// the new cell in it.
void Font::AddPlacedRect(const IntRect& r)
{
    m_IntRects.push_back(r);
    if (m_BucketBlockSize != m_BlockSize)
        RebuildRectBuckets();
    else
        BucketRect(uint32_t(m_IntRects.size() - 1));
}

// Takes coordinates within the current region, not the texture. Cells that only share an edge do
// not overlap: one covering x 0 to 9 leaves x 10 free.
bool Font::IsRectFree(const IntRect& r) const
{
    if (r.x < 0 || r.y < 0 || r.x + r.width > int(m_BlockSize) || r.y + r.height > int(m_BlockSize))
        return false;
    if (m_IntRects.empty())
        return true;
    // Brings the buckets up to date if the region size was changed after cells were placed. They
    // are derived from the cell list, so the const method changes nothing a caller can observe.
    if (m_BucketBlockSize != m_BlockSize)
        const_cast<Font*>(this)->RebuildRectBuckets();
    // Any cell overlapping r shares a pixel with it, and so a bucket.
    const int last = m_BucketsPerSide - 1;
    const int x0 = std::min(last, r.x >> m_BucketShift), x1 = std::min(last, std::max(r.x, r.x + r.width - 1) >> m_BucketShift);
    const int y0 = std::min(last, r.y >> m_BucketShift), y1 = std::min(last, std::max(r.y, r.y + r.height - 1) >> m_BucketShift);
    for (int by = y0; by <= y1; ++by)
        for (int bx = x0; bx <= x1; ++bx)
            for (uint32_t index : m_RectBuckets[size_t(by) * m_BucketsPerSide + bx])
            {
                const IntRect& q = m_IntRects[index];
                if (q.x + q.width > r.x && q.y + q.height > r.y && q.x < r.x + r.width && q.y < r.y + r.height)
                    return false;
            }
    return true;
}

// Forgets the placed cells but leaves the pixels and character entries alone, so glyphs in regions
// already filled stay usable when packing moves on.
void Font::ResetPackingData()
{
    m_IntRects.clear();
    // The old buckets hold indices into the list just cleared; zero makes the next placed cell
    // rebuild them.
    m_BucketBlockSize = 0;
    m_TexturePositions.clear();
    m_TexturePositions.insert(TexturePosition{ 0, 0 });
    // Clearing the set invalidated the old iterator.
    m_CurrentPosition = m_TexturePositions.begin();
}

// Doubles the shorter side, or the height when both are equal: 256 by 256 becomes 256 by 512, then
// 512 by 512. Regions become at least four times the largest glyph size, rounded up, so size 50
// asks for 256, but no wider than the texture. Only the numbers change here; ResetCachedTexture
// checks the limit and resizes the texture.
void Font::GrowTexture(int maxSize)
{
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    m_BlockSize = std::min(m_TexWidth, std::max(m_BlockSize, NextPowerOfTwo(unsigned(maxSize) * 4)));
}

// Empties the atlas and its tables and readies the texture at the current dimensions. On failure
// the character table has already been cleared, so nothing is left to look up.
bool Font::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    m_CharacterRects.clear();
    CacheRects();
    // Glyphs that could not be drawn get another try, since the names or faces may have changed.
    m_UnrenderableCharacters.clear();

    const uint32_t maxSize = uint32_t(std::min(gGraphicsCaps.maxTextureSize, kMaxDynamicFontTextureSize));
    if (m_TexWidth > maxSize || m_TexHeight > maxSize)
    {
        ErrorString("Failed to generate dynamic font texture, because all the needed characters do not fit onto a single texture. Try using less text or a smaller font size.");
        m_TexWidth = maxSize;
        m_TexHeight = maxSize;
        return false;
    }
    Texture2D* texture = AtlasTexture(m_Texture);
    if (texture == nullptr)
        return false;

    // Two routes lead to the texture: a readable image that is edited and then uploaded whole, or
    // direct uploads of single rectangles to the device.
    const bool image = IsUsingImageForTexture();
    if (image)
        texture->SetIsReadable(true);
    else
        texture->SetIsUnreloadable(true);
    if (texture->GetDataWidth() != int(m_TexWidth) || texture->GetDataHeight() != int(m_TexHeight) || !texture->IsTextureUploaded())
    {
        if (!texture->InitTexture(int(m_TexWidth), int(m_TexHeight), kTexFormatAlpha8, 0, 1))
            return false;
        texture->UpdateImageData();
    }

    // Old coverage has to go because a glyph is later written without its padding and spacing,
    // which would otherwise still show earlier pixels.
    if (image)
    {
        ImageReference pixels;
        if (texture->GetWriteImageReference(&pixels, 0, 0))
            pixels.ClearImage(ColorRGBA32(0, 0, 0, 0), ImageReference::CLEAR_COLOR_ALPHA);
        texture->UpdateImageData();
    }
    else if (IsGfxDevice())
    {
        const size_t bytes = size_t(m_TexWidth) * m_TexHeight;
        dynamic_array<uint8_t> zeros(bytes, kMemTempAlloc);
        std::memset(zeros.data(), 0, bytes);
        GetGfxDevice().UploadTextureSubData2D(texture->GetTextureID(), zeros.data(), int(bytes), 0, 0, 0,
            int(m_TexWidth), int(m_TexHeight), kTexFormatAlpha8, UploadColorSpace(*texture));
    }

    ResetPackingData();
    m_BlockIndex = 0;
    // A region is at least eight times the font size, rounded up: size 16 gives 128, or four
    // regions in a 256 by 256 texture. A font size of 0 contributes 0 and keeps the present region
    // size.
    m_BlockSize = std::min(m_TexWidth, std::max(m_BlockSize, NextPowerOfTwo(unsigned(m_FontSize) * 8)));
    return true;
}

void Font::AddCharacterInfoEntry(const Rectf& uv, const Rectf& vert, float advance, int c, bool flipped, int size, unsigned int style)
{
    CharacterInfo info;
    // The index is relative to the start offset, and a size equal to the font's own is stored as
    // 0. IsKnownUnrenderable builds its key the same way and would miss entries if the two
    // differed.
    info.index = uint32_t(c - m_AsciiStartOffset);
    info.uv = uv;
    info.vert = vert;
    info.width = advance;
    info.size = size == m_FontSize ? 0 : size;
    info.style = style;
    // Stamping the entry as used now lets it survive a rebuild later in the same frame.
    info.lastUsedInFrame = CurrentFrame();
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    AddRectToCache(info);
}

// Rasterises one glyph, finds it a cell, writes its pixels and records its entry. False means that
// no cell was found; a glyph that cannot be drawn still gets an empty cell and returns true.
bool Font::AddCharacterToTexture(unsigned int c, int size, unsigned int style)
{
    unsigned int width = 0, height = 0, pitch = 0;
    Rectf vert(0, 0, 0, 0);
    float advance = 0.0f;
    const uint8_t* pixels = GetCharacterBitmap(width, height, pitch, vert, advance, c, size, style | m_DefaultStyle);
    // Dimensions without pixels are treated as no glyph at all; the zero advance then marks it as
    // unrenderable further down.
    if (pixels == nullptr && width * height != 0)
    {
        width = 0;
        height = 0;
        advance = 0.0f;
    }

    // Tall cells pack better in rows filled from the top left: wide glyphs lie rotated.
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    bool flipped = false;
    if (width > height)
    {
        if (pixels != nullptr)
        {
            buffer.resize_uninitialized(size_t(width) * height);
            // Mirrors the glyph across a diagonal. In one 3 wide and 2 tall, pixel (0, 0) goes to
            // index 5, the last, and pixel (2, 1) to index 0. The quad in vert keeps its unrotated
            // shape, and the flipped flag records the difference.
            for (unsigned y = 0; y < height; ++y)
                for (unsigned x = 0; x < width; ++x)
                    buffer[size_t(width - 1 - x) * height + (height - 1 - y)] = pixels[size_t(y) * pitch + x];
            pixels = buffer.data();
        }
        std::swap(width, height);
        pitch = width;
        flipped = true;
    }
    else if (pixels != nullptr && pitch > width)
    {
        // Drops the unused bytes at the end of each row, so that height times pitch is exactly the
        // glyph's size when it is uploaded.
        buffer.resize_uninitialized(size_t(width) * height);
        for (unsigned y = 0; y < height; ++y)
            std::memcpy(buffer.data() + size_t(y) * width, pixels + size_t(y) * pitch, width);
        pixels = buffer.data();
        pitch = width;
    }

    // The quad grows by the padding on each side. Its height is negative, so growing means
    // subtracting: with padding 1, y 10 and height -12 become 11 and -14.
    const int p = m_CharacterPadding;
    vert.x -= float(p);
    vert.y += float(p);
    vert.width += float(2 * p);
    vert.height -= float(2 * p);
    // Padding counts on both sides, spacing once: a glyph 10 wide with spacing 1 and padding 1
    // takes 13 pixels.
    const int cellWidth = int(width) + m_CharacterSpacing + 2 * p;
    const int cellHeight = int(height) + m_CharacterSpacing + 2 * p;

    const uint32_t regions = (m_TexWidth / m_BlockSize) * (m_TexHeight / m_BlockSize);
    TexturePositions::iterator found = m_TexturePositions.end();
    // Kept so that a failed search can put the position back. It dangles once ResetPackingData
    // clears the set, which is why changedRegion is tracked.
    const TexturePositions::iterator searchStart = m_CurrentPosition;
    bool changedRegion = false;
    // Tries the free corners from the current one to the end, then once more from the first, and
    // only then moves on to the next region. A cell larger than a region fails in each of them, so
    // the loop still ends.
    for (;;)
    {
        const bool fromFirst = m_CurrentPosition == m_TexturePositions.begin();
        for (TexturePositions::iterator it = m_CurrentPosition; it != m_TexturePositions.end(); ++it)
        {
            if (IsRectFree(IntRect{ it->x, it->y, cellWidth, cellHeight }))
            {
                found = it;
                break;
            }
        }
        if (found != m_TexturePositions.end())
            break;
        if (!fromFirst)
        {
            m_CurrentPosition = m_TexturePositions.begin();
            continue;
        }
        if (m_BlockIndex + 1 >= regions)
        {
            // A full atlas is left as it was; the caller rebuilds it.
            if (!changedRegion)
                m_CurrentPosition = searchStart;
            return false;
        }
        ++m_BlockIndex;
        ResetPackingData();
        changedRegion = true;
    }

    // Slide left, then up, while the cell stays free and off column and row 0. The cell
    // is free where it is, so the nearest edge of a neighbour in its way is where it
    // stops: one pass instead of one overlap test per pixel.
    int x = found->x, y = found->y;
    // Stopping at 1 keeps column 0 clear unless the corner itself lies there. A cell found at x 20
    // whose nearest neighbour in those rows ends at 12 moves to 12.
    if (x > 1 && IsRectFree(IntRect{ x - 1, y, cellWidth, cellHeight }))
    {
        int stop = 1;
        for (const IntRect& q : m_IntRects)
            if (q.y < y + cellHeight && q.y + q.height > y && q.x + q.width <= x)
                stop = std::max(stop, q.x + q.width);
        x = stop;
    }
    // Uses the x already moved, so the neighbours above are those of the new column range.
    if (y > 1 && IsRectFree(IntRect{ x, y - 1, cellWidth, cellHeight }))
    {
        int stop = 1;
        for (const IntRect& q : m_IntRects)
            if (q.x < x + cellWidth && q.x + q.width > x && q.y + q.height <= y)
                stop = std::max(stop, q.y + q.height);
        y = stop;
    }

    AddPlacedRect(IntRect{ x, y, cellWidth, cellHeight });
    // The next search resumes after the corner just used. Inserting into a set leaves iterators
    // valid, and a new corner that sorts before this position is found when the search starts
    // over.
    m_CurrentPosition = m_TexturePositions.erase(found);
    m_TexturePositions.insert(TexturePosition{ x + cellWidth, y });
    m_TexturePositions.insert(TexturePosition{ x, y + cellHeight });

    // Turns the region number into a texture position: with a width of 256 and regions of 128,
    // region 3 has origin 384, which gives x 128 and y 128. This relies on the width being a
    // multiple of the region size.
    const uint32_t origin = m_BlockIndex * m_BlockSize;
    const int tx = x + int(origin % m_TexWidth);
    const int ty = y + int(m_BlockSize * (origin / m_TexWidth));

    Texture2D* texture = AtlasTexture(m_Texture);
    if (pixels != nullptr && texture != nullptr)
    {
        // The image route changes only the pixels in memory; CacheFontForText uploads them once
        // after the last glyph. The device route uploads each glyph right here.
        if (IsUsingImageForTexture())
        {
            ImageReference atlas;
            if (texture->GetWriteImageReference(&atlas, 0, 0))
                atlas.BlitImage(tx + p, ty + p, ImageReference(int(width), int(height), int(pitch), kTexFormatAlpha8, const_cast<uint8_t*>(pixels)));
        }
        else if (IsGfxDevice())
        {
            GetGfxDevice().UploadTextureSubData2D(texture->GetTextureID(), pixels, int(height * pitch), 0, tx + p, ty + p,
                int(width), int(height), kTexFormatAlpha8, UploadColorSpace(*texture));
        }
    }

    // The rectangle starts at the cell's far edge in y and has a negative height. It includes the
    // padding but not the spacing: without padding, a 10 by 14 glyph at (13, 0) in a 256 square
    // texture gets 13/256, 14/256, 10/256 and -14/256.
    const float W = float(m_TexWidth), H = float(m_TexHeight);
    const Rectf uv(float(tx) / W, float(ty + int(height) + 2 * p) / H, float(int(width) + 2 * p) / W, -float(int(height) + 2 * p) / H);
    // Recorded under the style that was asked for, without the default style bits that went into
    // the rasterising, so that a lookup with the same request finds it.
    AddCharacterInfoEntry(uv, vert, advance, int(c), flipped, size, style);
    // A glyph no face can draw keeps its one empty cell instead of asking again each time.
    if (pixels == nullptr && advance == 0.0f)
        m_UnrenderableCharacters.insert(m_CharacterRects.back());
    return true;
}

// The text comes first and in order, because format changes refer to positions in it. Its size of
// -1 means that the format at that position decides, while the entries added from the tables bring
// their own size and style.
void Font::CollectAllUsedCharacters(const uint16_t* text, int length, std::vector<uint16_t>& chars,
    std::vector<int>& sizes, std::vector<unsigned int>& styles) const
{
    const int frame = CurrentFrame();
    chars.assign(text, text + length);
    sizes.assign(size_t(length), -1);
    styles.assign(size_t(length), unsigned(-1));
    for (const CharacterInfo& info : m_DirectCharacters)
    {
        if (info.index == kNoIndex || info.lastUsedInFrame != frame)
            continue;
        chars.push_back(uint16_t(info.index));
        sizes.push_back(info.size);
        styles.push_back(info.style);
    }
    for (const SortedCharacters::value_type& entry : m_SortedCharacters)
    {
        const CharacterInfo& info = entry.second;
        if (info.lastUsedInFrame != frame)
            continue;
        chars.push_back(uint16_t(info.index));
        sizes.push_back(info.size);
        styles.push_back(info.style);
    }
}

bool Font::IsKnownUnrenderable(unsigned int c, int size, unsigned int style) const
{
    if (m_UnrenderableCharacters.empty())
        return false;
    CharacterInfo key;
    key.index = c - unsigned(m_AsciiStartOffset);
    key.size = size == m_FontSize ? 0 : size;
    key.style = style;
    return m_UnrenderableCharacters.count(key) != 0;
}

// Makes sure the glyphs of a text are in the atlas, restarting from the first character after each
// rebuild. False means there is no atlas texture or the glyphs do not fit at the largest size;
// characters no face can draw do not cause a failure.
bool Font::CacheFontForText(const uint16_t* text, int length, int size, unsigned int style, const dynamic_array<TextFormatChange>& changes)
{
    if (!IsDynamic())
        return true;
    Texture2D* texture = AtlasTexture(m_Texture);
    if (texture == nullptr)
    {
        ResetCachedTexture();
        return false;
    }

    int maxSize = 0;
    bool collected = false;
    bool added = false;
    int rebuilds = 0;
    std::vector<uint16_t> usedChars;
    std::vector<int> usedSizes;
    std::vector<unsigned int> usedStyles;
    const uint16_t* chars = text;
    int count = length;
    for (;;)
    {
        // Each pass needs a fresh format stack, since it walks the text from position 0 again.
        FormatStack formats(int(style), ColorRGBA32(255, 255, 255, 255), size);
        size_t nextChange = 0;
        bool full = false;
        int p = 0;
        while (p < count)
        {
            // Skipped characters are not cached. Moving p can reach another change at once, hence
            // the loop, and can also run past the end, hence the check after it.
            while (nextChange < changes.size() && changes[nextChange].startPosition <= p)
            {
                formats.PushFormat(changes[nextChange]);
                p += changes[nextChange].skipCharacters;
                ++nextChange;
            }
            if (p >= count)
                break;
            int charSize = formats.Current().size;
            unsigned int charStyle = unsigned(formats.Current().style);
            if (collected && usedSizes[size_t(p)] != -1)
            {
                charSize = usedSizes[size_t(p)];
                charStyle = usedStyles[size_t(p)];
            }
            // Size 0 means the font's own size, both in a format and in entries collected from the
            // tables.
            if (charSize == 0)
                charSize = m_FontSize;
            const unsigned int c = chars[p];
            maxSize = std::max(maxSize, charSize);
            if (c > 31 && !HasCharacterInTexture(c, charSize, charStyle) && !IsKnownUnrenderable(c, charSize, charStyle))
            {
                if (!AddCharacterToTexture(c, charSize, charStyle))
                {
                    full = true;
                    break;
                }
                added = true;
            }
            ++p;
        }
        if (!full)
            break;

        // Must happen before the reset below, which empties the tables that this reads. One
        // collection is enough, as later passes need the same glyphs.
        if (!collected)
        {
            CollectAllUsedCharacters(text, length, usedChars, usedSizes, usedStyles);
            chars = usedChars.data();
            count = int(usedChars.size());
            collected = true;
        }
        // The first rebuild keeps the size if enough entries look stale: with 200 in the table,
        // 150 needed characters only repack, while 170 also grow the texture. Any further rebuild
        // grows, so the loop ends in a fit or at the size limit.
        if (rebuilds > 0 || double(count) > 0.8 * double(m_CharacterRects.size()))
            GrowTexture(maxSize);
        ++rebuilds;
        if (!ResetCachedTexture())
            return false;
    }

    if (added && IsUsingImageForTexture())
        texture->UpdateImageData();
    // Glyphs have moved, so meshes hold outdated coordinates. Refreshing them can cache text again
    // and come back here, which the counter detects.
    if (rebuilds > 0)
    {
        ++s_RebuildRecursion;
        ApplyToMeshes();
        --s_RebuildRecursion;
        if (s_RebuildRecursion == 0)
            InvokeFontTextureRebuiltCallback();
    }
    return true;
}

TextureRebuiltCallbackHold::TextureRebuiltCallbackHold()
{
    ++s_RebuiltCallbackHolds;
}

TextureRebuiltCallbackHold::~TextureRebuiltCallbackHold()
{
    if (--s_RebuiltCallbackHolds > 0)
        return;
    // Taken out first: a callback may lay out text, which holds and releases again.
    dynamic_array<int> fonts(kMemTempAlloc);
    fonts.swap(FontsAwaitingRebuiltCallback());
    for (int instanceID : fonts)
        if (Font* font = dynamic_cast<Font*>(Object::IDToPointer(instanceID)))
            font->InvokeFontTextureRebuiltCallback();
}

// While a hold is alive the font is queued, once however often it is rebuilt. Otherwise the
// callback runs at once, unless there is no scripting object or manager to receive it.
void Font::InvokeFontTextureRebuiltCallback()
{
    if (s_RebuiltCallbackHolds > 0)
    {
        dynamic_array<int>& waiting = FontsAwaitingRebuiltCallback();
        if (std::find(waiting.begin(), waiting.end(), GetInstanceID()) == waiting.end())
            waiting.push_back(GetInstanceID());
        return;
    }
    MonoObject* object = GetCachedScriptingObject();
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (object == nullptr || manager == nullptr)
        return;
    ScriptingInvocation invocation(manager->GetCommonClasses().font_InvokeTextureRebuilt_Internal);
    invocation.Arguments().AddObject(object);
    invocation.Invoke();
}

Font* Font::CreateDynamicFont(const std::vector<std::string>& names, int size)
{
    Font* font = static_cast<Font*>(Object::Produce(Font::GetClassIDStatic(), 0, kMemFont, kObjectCreateRegisterLocked));
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    Orlim::Material* material = static_cast<Orlim::Material*>(Object::Produce(Orlim::Material::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SmartResetObject(*font);
    SmartResetObject(*texture);
    SmartResetObject(*material);
    if (!names.empty())
    {
        font->SetName(names[0].c_str());
        texture->SetName(names[0].c_str());
        material->SetName(names[0].c_str());
    }
    // Must be set before SetFontNames, which refuses fonts that are not dynamic.
    font->m_ConvertCase = kDynamicFont;
    font->SetFontNames(names);
    font->m_Texture = texture;
    font->m_DefaultMaterial = material;
    // The size has to be known before the setup, which measures ascent and line spacing at it, and
    // before the reset, which derives the region size from it.
    font->m_FontSize = size;
    font->SetupDynamicFont();
    // The reset inside SetFontNames ran before the font had a texture, so this is the one that
    // creates the atlas.
    font->ResetCachedTexture();
    if (AreResourcesInitialized())
        material->SetShader(GetBuiltinResourceManager().GetResource<Shader>("Font.shader"));
    material->SetTexture(Techne::FastPropertyName("_MainTex"), texture);
    return font;
}

// Unchanged names cost nothing. New ones empty the atlas, so that glyphs drawn from the former
// faces are not reused; the meshes are not refreshed here.
void Font::SetFontNames(const std::vector<std::string>& names)
{
    if (!IsDynamic())
    {
        ErrorString("Font.names can only be set for dynamic fonts.");
        return;
    }
    if (names == m_FontNames)
        return;
    m_FontNames = names;
    ResetCachedTexture();
}
}
