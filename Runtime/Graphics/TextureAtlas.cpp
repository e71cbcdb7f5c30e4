/*
 * Packs rectangles by splitting a binary tree of free areas, and builds atlas textures on top of
 * it. PackAtlases works on bare sizes and opens a further tree when the existing ones have no
 * room. PackTextureAtlas retries with a larger or shrunken layout until each tile has a node, then
 * creates the atlas and fills it, either by copying compressed blocks or by blitting pixels.
 * PackTextureAtlasSimple removes nulls and repeats before calling it, and UploadTextureAtlas
 * finishes the result. Node pointers returned by Insert die when their tree is cleared.
 */
#include "Runtime/Graphics/TextureAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using TexturePacking::Node;

Node::Node()
    : left(nullptr)
    , right(nullptr)
    , rect(0.0f, 0.0f, 0.0f, 0.0f)
    , taken(false)
{
}

// Needed by the vector in PackAtlases, which moves its roots when it grows. The source must give
// up its children, or its destructor would delete the nodes the new owner now points to.
Node::Node(Node&& other) noexcept
    : left(other.left)
    , right(other.right)
    , rect(other.rect)
    , taken(other.taken)
{
    other.left = other.right = nullptr;
}

Node::~Node()
{
    Clear();
}

void Node::Clear()
{
    ORLIM_DELETE(left, kMemTexture);
    ORLIM_DELETE(right, kMemTexture);
    taken = false;
}

// An inner node passes the request to its children, left first. A leaf refuses, takes the
// rectangle whole, or splits so that the left child matches it on one axis and recurses. Placing
// 16x32 without padding in an empty 64x64 leaf first cuts a 16x64 strip, as 48 spare units across
// exceed 32 down, then cuts that to 16x32, which is taken.
Node* Node::Insert(float w, float h, float padding, bool alignTo4)
{
    if (left != nullptr)
    {
        if (Node* placed = left->Insert(w, h, padding, alignTo4))
            return placed;
        return right->Insert(w, h, padding, alignTo4);
    }
    if (taken)
        return nullptr;
    // The negated form also refuses NaN sizes. The tolerance is half a unit: at padding 2 a
    // 64-wide leaf takes a width of 62 but not 63, which is above 62.5.
    if (!(w <= rect.width - padding + 0.5f && h <= rect.height - padding + 0.5f))
        return nullptr;
    int wi = int(w + padding), hi = int(h + padding);
    // Rounding moves the start of the right child to a multiple of 4, so tiles begin on block
    // borders: width 33 with padding 2 gives 35, rounded up to 36.
    if (alignTo4)
    {
        wi = (wi + 3) & ~3;
        hi = (hi + 3) & ~3;
    }
    const float dw = rect.width - w, dh = rect.height - h;
    // Slack this small is not split off but stays with the tile, so rect can be wider than asked:
    // at padding 2, a 60-wide tile takes a 64-wide leaf whole if its height is as close.
    if ((dw <= 2.0f * padding && dh <= 2.0f * padding) || (alignTo4 && dw < 4.0f && dh < 4.0f))
    {
        taken = true;
        return this;
    }
    left = ORLIM_NEW(Node, kMemTexture)();
    right = ORLIM_NEW(Node, kMemTexture)();
    const float x = rect.x, y = rect.y, xMax = rect.x + rect.width, yMax = rect.y + rect.height;
    if (dw > dh)
    {
        left->rect = Rectf(x, y, (x + w + padding) - x, rect.height);
        right->rect = Rectf(x + float(wi), y, xMax - (x + float(wi)), rect.height);
    }
    else
    {
        left->rect = Rectf(x, y, rect.width, (y + h + padding) - y);
        right->rect = Rectf(x, y + float(hi), rect.width, yMax - (y + float(hi)));
    }
    return left->Insert(w, h, padding, alignTo4);
}

bool PackAtlases(dynamic_array<Vector2f>& sizes, int atlasWidth, int atlasHeight, float padding, dynamic_array<Vector2f>& outPositions,
                 dynamic_array<int>& outAtlasIndices, int& outAtlasCount, const bool* cancel)
{
    outAtlasCount = 0;
    if (padding < 0.0f || atlasWidth < 0 || atlasHeight < 0)
        return false;
    if (sizes.empty())
        return true;
    outPositions.resize_uninitialized(sizes.size());
    outAtlasIndices.resize_uninitialized(sizes.size());
    std::vector<Node, LabelledAllocator<Node, kMemDynamicArrayId> > atlases;
    const float width = float(atlasWidth), height = float(atlasHeight);
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        Node* placed = nullptr;
        size_t atlas = 0;
        while (placed == nullptr)
        {
            if (cancel != nullptr && *cancel)
                return false;
            for (atlas = 0; atlas < atlases.size() && placed == nullptr; ++atlas)
                placed = atlases[atlas].Insert(sizes[i].x, sizes[i].y, padding, false);
            if (placed != nullptr)
            {
                // The loop has stepped past the atlas that took the size before its condition saw
                // placed, so one is taken back: a hit in atlas 0 leaves the index at 1.
                --atlas;
                break;
            }
            atlases.emplace_back();
            atlas = atlases.size() - 1;
            atlases[atlas].rect = Rectf(0.0f, 0.0f, width, height);
            placed = atlases[atlas].Insert(sizes[i].x, sizes[i].y, padding, false);
            if (placed != nullptr)
                break;
            Vector2f& size = sizes[i];
            // Compares aspect ratios by cross multiplication, then fits the tighter side. For a
            // 256x128 atlas, a size of 512x128 gives 65536 against 32768, so the height becomes
            // 128 * (256 / 512) = 64 and the width 256.
            if (height * size.x > width * size.y)
            {
                size.y = size.y * (width / size.x);
                size.x = width;
            }
            else
            {
                size.x = size.x * (height / size.y);
                size.y = height;
            }
            // Padding is dropped, because the scaled size spans the atlas on one side and no
            // border could fit.
            placed = atlases[atlas].Insert(size.x, size.y, 0.0f, false);
        }
        outPositions[i] = Vector2f(placed->rect.x, placed->rect.y);
        outAtlasIndices[i] = int(atlas);
    }
    outAtlasCount = int(atlases.size());
    return true;
}

namespace
{
    template<class T> using TempVector = std::vector<T, LabelledAllocator<T, kMemTempAllocId> >;

    bool IsCompressedFormat(TextureFormat format)
    {
        return (format >= 10 && format <= 12) || (format >= 28 && format <= 36) || (format >= 41 && format <= 59);
    }

    int NextPowerOfTwoNotBelow(int v)
    {
        // Starting from v - 1 keeps exact powers: 64 becomes 63 and returns 64, while 100 becomes
        // 99, fills to 127 and returns 128. Zero wraps round and returns 0.
        uint32_t x = uint32_t(v) - 1;
        x |= x >> 1;
        x |= x >> 2;
        x |= x >> 4;
        x |= x >> 8;
        x |= x >> 16;
        return int(x + 1);
    }

    TextureFormat FormatOf(const Texture2D& texture)
    {
        return texture.GetSharedTextureData() != nullptr ? texture.GetTextureFormat() : TextureFormat(kTexFormatARGB32);
    }

    void CopyBlocks(Texture2D& atlas, TextureFormat atlasFormat, Texture2D& texture, const Node& node)
    {
        const SharedTextureData* sourceData = texture.GetSharedTextureData();
        const uint8_t* source = sourceData != nullptr ? texture.GetWritableImageData(0) : nullptr;
        if (source == nullptr)
        {
            ErrorString(Format("Could not read texture data for texture '%s'. Make sure that Read/Write access is enabled in the texture importer advanced settings\n",
                               texture.GetName()).c_str());
            return;
        }
        const TextureFormat format = texture.GetTextureFormat();
        const int blockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
        const int levels = std::min(texture.CountDataMipmaps(), atlas.CountDataMipmaps());
        int x = int(node.rect.x), y = int(node.rect.y), nw = int(node.rect.width), nh = int(node.rect.height);
        int sw = texture.GetDataWidth(), sh = texture.GetDataHeight();
        int aw = atlas.GetDataWidth(), ah = atlas.GetDataHeight();
        uint8_t* atlasLevel = atlas.GetWritableImageData(0);
        for (int level = 0; level < levels; ++level)
        {
            // Counts whole blocks: x 64, y 32 in a DXT1 level 256 wide is block 8 * 64 + 16 = 528,
            // byte 4224. Positions off the 4-texel grid would be rounded down, which is why Insert
            // can align them.
            uint8_t* dest = atlasLevel + size_t((y / 4) * (aw / 4) + x / 4) * blockBytes;
            if (format == atlasFormat)
                BlitCopyCompressedImage(format, source, sw, sh, dest, aw, ah, false);
            else if (format == kTexFormatDXT1 && atlasFormat == kTexFormatDXT5)
                BlitCopyCompressedDXT1ToDXT5(source, sw, sh, dest, aw, ah);
            // Smaller levels stop lining up with the blocks.
            if ((x / 2) % 4 != 0 || (y / 2) % 4 != 0 || nw < 8 || nh < 8)
                break;
            // Reached only when the halved position is still on the grid. A tile at x 16 has
            // levels at 16, 8 and 4, and stops there because 2 is not a multiple of 4.
            source += CalculateImageSize(sw, sh, format);
            atlasLevel += CalculateImageSize(aw, ah, atlasFormat);
            x /= 2;
            y /= 2;
            nw /= 2;
            nh /= 2;
            sw = std::max(sw / 2, 4);
            sh = std::max(sh / 2, 4);
            aw = std::max(aw / 2, 4);
            ah = std::max(ah / 2, 4);
        }
    }

    void BlitImages(Texture2D& atlas, Texture2D& texture, const Node& node, int w, int h, int padding, Image& scratch)
    {
        const int levels = std::min(texture.GetSharedTextureData() != nullptr ? texture.CountDataMipmaps() : 0, atlas.CountDataMipmaps());
        // The node includes padding, and possibly slack, so the drawn area is the smaller of the
        // tile and the node without its border.
        int clipW = std::min(w, std::max(int(node.rect.width) - padding, 1));
        int clipH = std::min(h, std::max(int(node.rect.height) - padding, 1));
        int x = int(node.rect.x), y = int(node.rect.y);
        int levelW = w, levelH = h;
        for (int level = 0; level < levels; ++level)
        {
            ImageReference whole;
            if (!atlas.GetWriteImageReference(&whole, 0, level))
                break;
            ImageReference dest = whole.ClipImage(x, y, clipW, clipH);
            ImageReference source;
            if (!texture.GetWriteImageReference(&source, 0, level))
            {
                scratch.SetImage(levelW, levelH, kTexFormatRGBA32, false);
                texture.ExtractImage(&scratch, 0);
                source = scratch;
            }
            const bool sameSize = clipW == source.GetWidth() && clipH == source.GetHeight();
            dest.BlitImage(source, sameSize ? ImageReference::BLIT_COPY : ImageReference::BLIT_BILINEAR_SCALE);
            levelW = std::max(levelW / 2, 1);
            levelH = std::max(levelH / 2, 1);
            x /= 2;
            y /= 2;
            clipW /= 2;
            clipH /= 2;
        }
    }
}

bool PackTextureAtlas(Texture2D* atlas, int maxSize, int count, Texture2D** textures, Rectf* outRects, int padding, int extraTextureFlags)
{
    if (maxSize < 8)
        maxSize = 8;
    TempVector<std::pair<int, int> > sizes(static_cast<size_t>(count));
    // Mode 1 stands for DXT1 throughout, 2 for DXT textures with at least one DXT5, and 0 for
    // blitting pixels. No path leads back from 0.
    int compressedMode = 1;
    bool all16Bit = true;
    int withMips = 0;
    for (int i = 0; i < count; ++i)
    {
        Texture2D& texture = *textures[i];
        int w = texture.GetDataWidth(), h = texture.GetDataHeight();
        bool halved = false;
        // Each side is halved on its own: with a limit of 256, 300x100 becomes 150x100. A resized
        // tile needs filtering, which rules out copying blocks.
        while (w > maxSize) { w /= 2; halved = true; }
        while (h > maxSize) { h /= 2; halved = true; }
        sizes[size_t(i)] = std::make_pair(w, h);
        if (halved)
            compressedMode = 0;
        const TextureFormat format = FormatOf(texture);
        if (format != kTexFormatDXT1 && format != kTexFormatDXT5)
            compressedMode = 0;
        if (compressedMode == 1 && format == kTexFormatDXT5)
            compressedMode = 2;
        if (texture.GetSharedTextureData() == nullptr || (format != kTexFormatARGB4444 && format != kTexFormatRGBA4444))
            all16Bit = false;
        withMips += texture.HasMipMap() ? 1 : 0;
    }
    const bool mipmaps = withMips > 0;
    if (mipmaps && withMips != count)
        compressedMode = 0;

    TempVector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    // Largest areas go first, so small tiles can fill the gaps later. Sorting indices rather than
    // the sizes keeps placed and outRects in the caller's order.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return sizes[size_t(a)].first * sizes[size_t(a)].second > sizes[size_t(b)].first * sizes[size_t(b)].second;
    });

    int area = 0;
    for (const std::pair<int, int>& size : sizes)
        area += size.first * size.second;
    // Nothing to place: no atlas size to start from.
    if (area <= 0)
        return false;
    // Starts from a power of two near the square root of the total area: 5000 has a root of 70,
    // giving a width of 128, and 5000 / 128 = 39 gives a height of 64.
    int width = std::min(NextPowerOfTwoNotBelow(int(std::sqrt(double(area)))), maxSize);
    int height = std::min(NextPowerOfTwoNotBelow(area / width), maxSize);

    TempVector<Node*> placed(size_t(count), nullptr);
    Node root;
    int shrinks = 0;
    for (;;)
    {
        root.Clear();
        root.rect = Rectf(0.0f, 0.0f, float(width), float(height));
        bool fits = true;
        for (int index : order)
        {
            placed[size_t(index)] = root.Insert(float(sizes[size_t(index)].first), float(sizes[size_t(index)].second), float(padding), compressedMode != 0);
            if (placed[size_t(index)] == nullptr)
            {
                fits = false;
                break;
            }
        }
        if (fits)
            break;
        // With no room to grow, tiles shrink to three quarters, so 100x40 becomes 75x30; a tile
        // with a side under 5 keeps its size. Resized tiles can no longer be copied as blocks.
        if (width == maxSize && height == maxSize)
        {
            for (std::pair<int, int>& size : sizes)
                if (size.first >= 5 && size.second >= 5)
                    size = std::make_pair(size.first * 3 / 4, size.second * 3 / 4);
            compressedMode = 0;
            ++shrinks;
        }
        else if (width == maxSize)
            height *= 2;
        else if (height == maxSize)
            width *= 2;
        else if (width < height)
            width *= 2;
        else
            height *= 2;
        if (shrinks >= 100)
            return false;
    }

    const float atlasW = float(width), atlasH = float(height);
    for (int i = 0; i < count; ++i)
    {
        const Node& node = *placed[size_t(i)];
        const float x = node.rect.x, y = node.rect.y;
        const float w = float(sizes[size_t(i)].first), h = float(sizes[size_t(i)].second);
        // Rectangles are fractions of the atlas and leave padding out. A 64x32 tile at (32, 0) in
        // a 128x64 atlas gives x 0.25, y 0, width 0.5 and height 0.5.
        outRects[i] = Rectf(x / atlasW, y / atlasH, (x + w) / atlasW - x / atlasW, (y + h) / atlasH - y / atlasH);
    }

    TextureFormat format = kTexFormatARGB32;
    if (compressedMode == 1)
        format = kTexFormatDXT1;
    else if (compressedMode == 2)
        format = kTexFormatDXT5;
    else if (all16Bit && gGraphicsCaps.supportsTextureFormat[kTexFormatARGB4444])
        format = kTexFormatARGB4444;
    else if (all16Bit && gGraphicsCaps.supportsTextureFormat[kTexFormatRGBA4444])
        format = kTexFormatRGBA4444;
    if (!atlas->InitTexture(width, height, format, (mipmaps ? kTextureInitMipMap : 0) | extraTextureFlags, 1))
    {
        ErrorString("Unable to init atlas texture");
        return false;
    }
    atlas->UnshareTextureData();
    if (uint8_t* data = atlas->GetWritableImageData(0))
        std::memset(data, 0, size_t(atlas->GetSharedTextureData()->GetImageSize()));

    if (compressedMode != 0)
    {
        for (int i = 0; i < count; ++i)
            CopyBlocks(*atlas, format, *textures[i], *placed[size_t(i)]);
    }
    else
    {
        Image scratch;
        for (int i = 0; i < count; ++i)
            BlitImages(*atlas, *textures[i], *placed[size_t(i)], sizes[size_t(i)].first, sizes[size_t(i)].second, padding, scratch);
    }
    return true;
}

bool PackTextureAtlasSimple(Texture2D* atlas, int maxSize, int count, Texture2D** textures, Rectf* outRects, int padding, bool upload,
                            bool makeNoLongerReadable)
{
    maxSize = std::min(maxSize, gGraphicsCaps.maxTextureSize);
    TempVector<Texture2D*> distinct;
    TempVector<int> entry(size_t(count), -1);
    for (int i = 0; i < count; ++i)
    {
        if (textures[i] == nullptr)
        {
            outRects[i] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        const auto found = std::find(distinct.begin(), distinct.end(), textures[i]);
        // Computed before push_back, which can invalidate the iterator. For a new texture it
        // equals the old count, the slot about to be filled: A, B, A, null gives 0, 1, 0, -1.
        entry[size_t(i)] = int(found - distinct.begin());
        if (found == distinct.end())
            distinct.push_back(textures[i]);
    }
    if (!distinct.empty())
    {
        TempVector<Rectf> rects(distinct.size());
        if (!PackTextureAtlas(atlas, maxSize, int(distinct.size()), distinct.data(), rects.data(), padding, 0))
            return false;
        for (int i = 0; i < count; ++i)
            if (entry[size_t(i)] >= 0)
                outRects[i] = rects[size_t(entry[size_t(i)])];
    }
    if (upload)
        UploadTextureAtlas(atlas, makeNoLongerReadable);
    return true;
}

void UploadTextureAtlas(Texture2D* atlas, bool makeNoLongerReadable)
{
    // Uncompressed levels are rebuilt from level 0; compressed ones stay as CopyBlocks left them.
    if (!IsCompressedFormat(FormatOf(*atlas)))
        atlas->RebuildMipMap();
    if (makeNoLongerReadable)
    {
        atlas->SetIsReadable(false);
        atlas->SetIsUnreloadable(false);
    }
    atlas->AwakeFromLoad(AwakeFromLoadMode(0));
}
