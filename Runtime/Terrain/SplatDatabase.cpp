/*
 * Keeps a terrain's layer weights in four-channel alphamaps and bakes its layers into a base map
 * and a smaller specular map. Layer i sits in alphamap i / 4, channel i % 4. RecalculateBasemap
 * drives the bake: it sets up one sampler per layer, collects the weights with GetAlphamaps,
 * blends, rebuilds the mipmaps and uploads. A load may run it early through AwakeFromLoadThreaded,
 * which leaves the textures without an instance ID until AwakeFromLoad uploads them. Edits either
 * rebuild at once or set m_BaseMapDirty for RecalculateBasemapIfDirty.
 */
#include "Runtime/Terrain/SplatDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Terrain/LoadingThreadTextures.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

template<class TransferFunction>
void SplatPrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(normalMap, "normalMap");
    transfer.Transfer(tileSize, "tileSize");
    transfer.Transfer(tileOffset, "tileOffset");
    transfer.Transfer(specularMetallic, "specularMetallic");
    transfer.Transfer(smoothness, "smoothness");
}

// The baked textures and the dirty flag are not stored; they are made again after loading.
template<class TransferFunction>
void SplatDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Splats, "m_Splats");
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_MaterialRequiresMetallic, "m_MaterialRequiresMetallic");
    transfer.Transfer(m_MaterialRequiresSmoothness, "m_MaterialRequiresSmoothness");
    transfer.Align();
    // The editor stores only what the setters allow; anything else would size the derived
    // textures and weight buffers from the file.
    if constexpr (TransferFunction::IsReading())
    {
        m_AlphamapResolution = std::min(std::max(m_AlphamapResolution, int(kMinResolution)), int(kMaxResolution));
        m_BaseMapResolution = std::min(std::max(m_BaseMapResolution, int(kMinResolution)), int(kMaxResolution));
    }
}

ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(SplatPrototype)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(SplatDatabase)

// ---------------------------------------------------------------------------

namespace
{
    // A float that may be anything a file or a script holds, as an int of a sane range.
    int64_t TruncClamped(double value)
    {
        // Only a NaN differs from itself. It must be caught here, since neither min and max nor
        // the cast give it a defined result.
        if (!(value == value))
            return 0;
        // Below the int64 maximum of about 9.2e18, so the cast stays defined even for an infinity.
        const double limit = 4.0e18;
        return int64_t(std::min(std::max(value, -limit), limit));
    }

    // 0..1, a NaN counting as 0: layer values come from files and scripts.
    float ClampUnit(float value)
    {
        // The comparison is false for a NaN, which sends it to 0 together with the negatives.
        return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    }

    uint8_t UnitToByte(float value)
    {
        // Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
        return uint8_t(ClampUnit(value) * 255.0f + 0.5f);
    }

    // Through the thread-safe lookup on the loading thread, else the reference's own way.
    Texture2D* ResolveTexture(const PPtr<Texture2D>& texture, bool threaded)
    {
        // Instance ID 0 is an empty reference, so no lookup is made.
        const int instanceID = texture.GetInstanceID();
        if (instanceID == 0)
            return nullptr;
        return threaded ? LoadingThreadTextures::Resolve(instanceID) : TerrainObjectAs<Texture2D>(PPtrDereference(instanceID));
    }

    int LayersInAlphamap(int layerCount, int alphamap)
    {
        // With 6 layers, alphamap 0 holds 4, alphamap 1 holds 2 and any later one 0.
        return std::max(0, std::min(4, layerCount - 4 * alphamap));
    }

    // Four channels in four 16-bit lanes: one multiply weights them all, and a lane holds
    // the sum of many layers before it is saturated.
    inline uint64_t SpreadLanes(const ColorRGBA32& c)
    {
        // Red takes the lowest 16 bits, then green, blue and alpha; SaturatedLanes reads them back
        // in the same order.
        return uint64_t(c.r) | (uint64_t(c.g) << 16) | (uint64_t(c.b) << 32) | (uint64_t(c.a) << 48);
    }

    inline uint64_t WeightLanes(uint64_t lanes, unsigned weight)
    {
        // The largest product, 255 · 255 = 65025, fits 16 bits, so no lane carries into the next.
        // The mask removes the bits that the shift moves down from the lane above. Full weight
        // turns 255 into 65025 >> 8 = 254.
        return ((lanes * weight) >> 8) & 0x00FF00FF00FF00FFull;
    }

    inline ColorRGBA32 SaturatedLanes(uint64_t lanes)
    {
        // Each lane is capped at 255 on its own; a plain cast would wrap a sum of 256 to 0. The
        // top lane needs no mask, as the shift leaves nothing above it.
        return ColorRGBA32(uint8_t(std::min<uint64_t>(lanes & 0xFFFF, 255)), uint8_t(std::min<uint64_t>((lanes >> 16) & 0xFFFF, 255)),
                           uint8_t(std::min<uint64_t>((lanes >> 32) & 0xFFFF, 255)), uint8_t(std::min<uint64_t>(lanes >> 48, 255)));
    }

    // Layers added to one lane set before it is folded back to bytes: 255 weighted
    // channels of at most 254 each fit 16 bits.
    const int kLayersPerFold = 255;

    // Nearest-texel reader of one layer texture, stepping in 16.16 fixed point.
    struct SplatSampler
    {
        dynamic_array<ColorRGBA32> texels{ kMemTempAlloc };
        // All steps and masks start at zero, so a sampler with just one texel returns index 0 for
        // every position. The white and the constant-colour samplers rely on that.
        uint32_t stride = 0;
        uint32_t maskX = 0, maskY = 0, stepX = 0, stepY = 0, startX = 0;
        uint32_t currentX = 0, currentY = 0, rowOffset = 0;

        void BeginRow()
        {
            // Half a step in, so that the middle of a basemap texel is sampled rather than its
            // edge.
            currentX = (stepX / 2 + startX) & maskX;
            rowOffset = (currentY >> 16) * stride;
        }
        uint32_t Texel()
        {
            // The upper 16 bits are the column; the row offset is already multiplied by the
            // stride.
            const uint32_t index = (currentX >> 16) + rowOffset;
            // Moves on after reading, so the blend must draw exactly one texel per layer and
            // basemap texel or the layers drift apart.
            currentX = (currentX + stepX) & maskX;
            return index;
        }
        void EndRow() { currentY = (currentY + stepY) & maskY; }
    };

    void MakeWhiteSampler(SplatSampler& sampler)
    {
        sampler.texels.clear();
        sampler.texels.push_back(ColorRGBA32(255, 255, 255, 255));
    }

    bool WriteImageRows(Texture2D& texture, ImageReference& image)
    {
        // The write goes to data of this texture's own, and reaches the top level only; mipmaps
        // are the caller's concern.
        texture.UnshareTextureData();
        return texture.GetWriteImageReference(&image, 0, 0);
    }

    // True when the layer's texture is an sRGB one.
    bool PrepareSampler(const SplatPrototype& splat, int layer, int B, const Vector3f& size, bool threaded, bool requiresSmoothness, int contextID,
                        SplatSampler& sampler)
    {
        Texture2D* texture = ResolveTexture(splat.texture, threaded);
        if (texture == nullptr)
        {
            // A missing layer is logged and blended as plain white, so the rest of the bake can go
            // on.
            ErrorStringWithInstanceID(Format("TerrainData is missing splat texture %d.", layer), contextID);
            MakeWhiteSampler(sampler);
            return false;
        }
        const bool sRGB = texture->GetStoredColorSpace() != kTexColorSpaceLinear;
        const int w = texture->GetDataWidth(), h = texture->GetDataHeight();
        // The number of tile repeats along each side. A zero terrain size or tile size gives 0, an
        // infinity or a NaN here, which the clamped conversions below absorb.
        const double tilesX = double(size.x) / double(splat.tileSize.x);
        const double tilesZ = double(size.z) / double(splat.tileSize.y);
        // A tile far larger than the terrain gives a huge count: bounded, so the product fits.
        const int64_t kMostPerTile = int64_t(1) << 30;
        // Basemap texels covered by one tile, at least 1 so the ratio below never divides by zero.
        // At most 2^30 each, so their product stays within 2^60.
        const int64_t perTileX = std::min(std::max<int64_t>(1, TruncClamped(B / tilesX)), kMostPerTile);
        const int64_t perTileZ = std::min(std::max<int64_t>(1, TruncClamped(B / tilesZ)), kMostPerTile);
        // Picks the level whose texels are about as large as the basemap's. With a 1024 × 1024
        // texture, B = 1024 and 8 tiles, a tile covers 128 texels: 1048576 / 16384 = 64, log2 is
        // 6, and half of that is level 3, which is 128 wide.
        const int64_t ratio = (int64_t(w) * int64_t(h)) / (perTileX * perTileZ);
        int mip = ratio > 0 ? int(std::log2(double(ratio)) * 0.5) : 0;
        // A texture with few levels gives its smallest one instead.
        mip = std::max(0, std::min(mip, texture->CountDataMipmaps() - 1));

        const TextureFormat format = texture->GetSharedTextureData() != nullptr ? texture->GetTextureFormat() : kTexFormatARGB32;
        // The level size is kept from falling below the format's minimum, so the buffer is large
        // enough for what is read.
        const int minimum = GetMinimumTextureMipSizeForFormat(format);
        const int mipW = std::max(w >> mip, minimum), mipH = std::max(h >> mip, minimum);
        sampler.texels.resize_uninitialized(size_t(mipW) * size_t(mipH));
        if (!texture->GetPixels32(mip, sampler.texels.data(), int(sampler.texels.size())))
        {
            ErrorStringWithInstanceID("Failed to get pixels of splat texture", contextID);
            // An unreadable layer counts as transparent black, adding nothing to the colour.
            std::fill(sampler.texels.begin(), sampler.texels.end(), ColorRGBA32(0, 0, 0, 0));
        }
        // Without an alpha channel of its own, the texture gets the layer's smoothness there, so
        // the blend carries it into the base map's alpha.
        if (requiresSmoothness && !HasAlphaTextureFormat(format))
        {
            // Clamped first: a smoothness outside 0..1 would wrap as a byte.
            const uint8_t alpha = uint8_t(ClampUnit(splat.smoothness) * 255.0f);
            for (ColorRGBA32& texel : sampler.texels)
                texel.a = alpha;
        }

        sampler.stride = uint32_t(mipW);
        // The position wraps by a bitwise AND. A level 256 texels wide gives the mask 0xFFFFFF: 8
        // bits of column above 16 bits of fraction, which makes the texture repeat.
        sampler.maskX = uint32_t(mipW) * 65536u - 1u;
        sampler.maskY = uint32_t(mipH) * 65536u - 1u;
        // Source texels per basemap texel in 16.16: 8 tiles · 128 texels / 1024 · 65536 = 65536,
        // exactly one texel.
        sampler.stepX = uint32_t(TruncClamped(tilesX * mipW / B * 65536.0));
        sampler.stepY = uint32_t(TruncClamped(tilesZ * mipH / B * 65536.0));
        // The offset is a fraction of a tile turned into texels. A negative one wraps through the
        // unsigned cast and the mask to the matching place in the tile.
        sampler.startX = uint32_t(TruncClamped(double(splat.tileOffset.x) / splat.tileSize.x * mipW * 65536.0));
        // BeginRow adds the half step for columns each time; for rows it goes in once here, since
        // EndRow carries currentY on.
        sampler.currentY = (uint32_t(TruncClamped(double(splat.tileOffset.y) / splat.tileSize.y * mipH * 65536.0)) + sampler.stepY / 2) & sampler.maskY;
        return sRGB;
    }

    // Walks the basemap row by row with the samplers in step, handing each texel its
    // row, column and the layer weights at its place.
    template<class BlendTexel>
    void ForEachBasemapTexel(ImageReference& image, dynamic_array<SplatSampler>& samplers, const uint8_t* weights, uint32_t res,
                             BlendTexel blend)
    {
        const uint32_t side = uint32_t(image.GetWidth());
        const size_t n = samplers.size();
        // Alphamap texels per basemap texel in 16.16. With res 512 and a side of 1024 it is 32768,
        // so two neighbours share a weight. Rounding down keeps the last position below res,
        // inside the weights. The shift is done in 64 bits so it cannot overflow.
        const uint32_t step = uint32_t((uint64_t(res) << 16) / side);
        uint32_t ay = 0;
        for (uint32_t y = 0; y < uint32_t(image.GetHeight()); ++y, ay += step)
        {
            for (SplatSampler& sampler : samplers)
                sampler.BeginRow();
            // Weights lie as res × res texels with n bytes each, one per layer.
            const uint8_t* weightRow = weights + size_t(ay >> 16) * res * n;
            uint8_t* row = image.GetRowPtr(int(y));
            uint32_t ax = 0;
            for (uint32_t x = 0; x < side; ++x, ax += step)
                blend(row, x, weightRow + size_t(ax >> 16) * n);
            // Rows advance after a whole line has been read, keeping all samplers on the same
            // basemap row.
            for (SplatSampler& sampler : samplers)
                sampler.EndRow();
        }
    }

    // Each channel is the sum over the layers of (texel × weight) >> 8, saturated.
    void BlendBytes(ImageReference& image, dynamic_array<SplatSampler>& samplers, const uint8_t* weights, uint32_t res)
    {
        const size_t n = samplers.size();
        ForEachBasemapTexel(image, samplers, weights, res, [&samplers, n](uint8_t* row, uint32_t x, const uint8_t* w) {
            uint64_t lanes = 0;
            for (size_t i = 0; i < n; ++i)
            {
                SplatSampler& sampler = samplers[i];
                lanes += WeightLanes(SpreadLanes(sampler.texels[sampler.Texel()]), w[i]);
                // Folding restarts the lanes at 255 at most; 255 more layers add up to 64770, and
                // 65025 still fits 16 bits.
                if ((i + 1) % kLayersPerFold == 0)
                    lanes = SpreadLanes(SaturatedLanes(lanes));
            }
            reinterpret_cast<ColorRGBA32*>(row)[x] = SaturatedLanes(lanes);
        });
    }

    // sRGB layers in a linear project: weighted in linear space, the sum taken back to gamma.
    void BlendFloats(ImageReference& image, dynamic_array<SplatSampler>& samplers, const uint8_t* weights, uint32_t res)
    {
        const size_t n = samplers.size();
        ForEachBasemapTexel(image, samplers, weights, res, [&samplers, n](uint8_t* row, uint32_t x, const uint8_t* w) {
            float sum[4] = { 0, 0, 0, 0 };
            for (size_t i = 0; i < n; ++i)
            {
                SplatSampler& sampler = samplers[i];
                const ColorRGBA32 c = sampler.texels[sampler.Texel()];
                const uint8_t channels[4] = { c.r, c.g, c.b, c.a };
                const float weight = w[i] / 255.0f;
                for (int k = 0; k < 4; ++k)
                {
                    const float value = channels[k] / 255.0f;
                    // Squaring stands in for the sRGB curve and the root below undoes it. A white
                    // layer at weight 128 over black gives sqrt(128 / 255) · 255, stored as 180,
                    // where the byte blend gives 127.
                    sum[k] += weight * value * value;
                }
            }
            for (int k = 0; k < 4; ++k)
                row[4 * x + k] = uint8_t(std::min(std::sqrt(sum[k]) * 255.0f, 255.0f));
        });
    }
}

int SplatDatabase::ContextID() const
{
    return m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0;
}

// ---------------------------------------------------------------------------
// Lifecycle

void SplatDatabase::AwakeFromLoadThreaded()
{
    // Kept alive for the whole bake, in which textures are looked up through
    // LoadingThreadTextures.
    LoadingThreadTextures reads;
    RecalculateBasemap(true);
}

void SplatDatabase::AwakeFromLoad()
{
    // Missing alphamaps are made first, because a bake below reads their weights.
    CheckConsistency();
    if (DidCreateOnLoadingThread())
        UploadBasemap();
    else
        RecalculateBasemap(false);
}

bool SplatDatabase::DidCreateOnLoadingThread() const
{
    // A base map with instance ID 0 has been baked but not yet uploaded; UploadBasemap gives it
    // its ID.
    return m_BaseMap != nullptr && m_BaseMap->GetInstanceID() == 0;
}

void SplatDatabase::MainThreadCleanup()
{
    // The alphamaps made here at run time go with the terrain data; those read from a
    // file are the file's. Only those in memory are looked at: the clean-up may run under
    // the object lock, which a load through the persistent manager must not be taken inside.
    for (PPtr<Texture2D>& alphamap : m_AlphaTextures)
        if (Texture2D* texture = TerrainObjectAs<Texture2D>(Object::IDToPointer(alphamap.GetInstanceID())))
            if (!texture->IsPersistent())
                DestroySingleObject(texture);
    m_AlphaTextures.clear();
    DestroySingleObject(m_BaseMap);
    // The pointers are cleared so that a later bake makes new textures instead of writing to
    // destroyed ones.
    m_BaseMap = nullptr;
    DestroySingleObject(m_SpecularMetallicMap);
    m_SpecularMetallicMap = nullptr;
}

void SplatDatabase::CheckConsistency()
{
    // Rounded up: 4 layers need one alphamap, 5 need two.
    const int needed = (GetDepth() + 3) / 4;
    // A list shorter than its layers need gets the missing entries made below.
    if (int(m_AlphaTextures.size()) < needed)
        m_AlphaTextures.resize(size_t(needed));
    for (int i = 0; i < needed; ++i)
    {
        // A reference to anything but a texture is as good as none.
        if (ResolveTexture(m_AlphaTextures[i], false) != nullptr)
            continue;
        // Red at full in the first map gives layer 0 all the weight; the others begin with none.
        Texture2D* alphamap = AllocateAlphamap(i == 0 ? ColorRGBAf(1, 0, 0, 0) : ColorRGBAf(0, 0, 0, 0));
        m_AlphaTextures[i] = alphamap;
        m_BaseMapDirty = true;
    }
}

// ---------------------------------------------------------------------------
// Alphamaps

Texture2D* SplatDatabase::AllocateAlphamap(const ColorRGBAf& fill)
{
    Texture2D* texture = ORLIM_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kObjectCreateRegisterLocked);
    Object::AllocateAndAssignInstanceID(texture);
    texture->Reset();
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    texture->SetHideFlags(kTerrainRuntimeHideFlags);
    // On failure the half-made texture is destroyed and the callers store an empty reference,
    // which the readers log and treat as zero weights.
    if (!texture->ResizeWithFormat(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetWrapMode(kTexWrapClamp);
    ClearAlphaMap(*texture, fill);
    char name[32];
    snprintf(name, sizeof(name), "SplatAlpha %u", unsigned(m_AlphaTextures.size()));
    texture->SetName(name);
    return texture;
}

void SplatDatabase::ClearAlphaMap(Texture2D& texture, const ColorRGBAf& color)
{
    bool written = false;
    {
        // A loading thread may be reading this alphamap through a copy. A failure is
        // logged after the lock: the log runs the scripts' handler.
        Mutex::AutoLock lock(Texture2D::GetPixelWriteMutex());
        ImageReference image;
        written = WriteImageRows(texture, image);
        // The texture's byte order: alpha, red, green, blue.
        const uint8_t texel[4] = { UnitToByte(color.a), UnitToByte(color.r), UnitToByte(color.g), UnitToByte(color.b) };
        // The check on the flag keeps the loop off an image that could not be obtained.
        for (int y = 0; written && y < image.GetHeight(); ++y)
        {
            uint8_t* row = image.GetRowPtr(y);
            for (int x = 0; x < image.GetWidth(); ++x)
                std::memcpy(row + 4 * x, texel, 4);
        }
    }
    if (!written)
    {
        ErrorString("Unable to retrieve image reference");
        return;
    }
    // Runs after the lock is released, once the new pixels are complete.
    texture.UpdateImageData();
}

void SplatDatabase::SetSplatPrototypes(const dynamic_array<SplatPrototype>& splats)
{
    const size_t needed = (splats.size() + 3) / 4;
    // Ends even when an allocation fails, because an entry is added either way.
    while (m_AlphaTextures.size() < needed)
    {
        Texture2D* alphamap = AllocateAlphamap(m_AlphaTextures.empty() ? ColorRGBAf(1, 0, 0, 0) : ColorRGBAf(0, 0, 0, 0));
        m_AlphaTextures.push_back(PPtr<Texture2D>(alphamap));
    }
    // Surplus maps are destroyed before the list shrinks, while their references can still be
    // found.
    for (size_t i = needed; i < m_AlphaTextures.size(); ++i)
        DestroySingleObject(GetAlphaTexture(int(i)));
    m_AlphaTextures.resize(needed);
    m_Splats.assign(splats.begin(), splats.end());
    // Rebuilt at once, as a new layer list changes both the samplers and the number of weights per
    // texel.
    RecalculateBasemap(false);
}

void SplatDatabase::SetAlphamapResolution(int resolution)
{
    m_AlphamapResolution = std::min(std::max(resolution, int(kMinResolution)), int(kMaxResolution));
    // Resized maps start over: layer 0 covers the terrain.
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        Texture2D* alphamap = GetAlphaTexture(int(i));
        if (alphamap == nullptr)
            continue;
        alphamap->ResizeWithFormat(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true);
        // Resizing does not carry the painted weights over, so the maps are filled as for a new
        // terrain.
        ClearAlphaMap(*alphamap, i == 0 ? ColorRGBAf(1, 0, 0, 0) : ColorRGBAf(0, 0, 0, 0));
    }
    RecalculateBasemap(false);
}

void SplatDatabase::SetBaseMapResolution(int resolution)
{
    m_BaseMapResolution = std::min(std::max(resolution, int(kMinResolution)), int(kMaxResolution));
    RecalculateBasemap(false);
}

Texture2D* SplatDatabase::GetAlphaTexture(int index) const
{
    // An index out of range gives null, the same answer as an empty reference.
    if (index < 0 || index >= int(m_AlphaTextures.size()))
        return nullptr;
    return ResolveTexture(m_AlphaTextures[index], false);
}

void SplatDatabase::GetAlphamaps(int x, int y, int width, int height, float* output) const
{
    const int n = GetDepth();
    if (width <= 0 || height <= 0 || n == 0)
        return;
    // The output must hold width · height · layer count floats.
    const size_t texels = size_t(width) * size_t(height);
    dynamic_array<ColorRGBAf> colors(texels, kMemTempAlloc);
    for (int j = 0; j < int(m_AlphaTextures.size()); ++j)
    {
        // Alphamaps beyond the last layer give 0 here and write nothing, so the output is not
        // overrun.
        const int layers = LayersInAlphamap(n, j);
        Texture2D* alphamap = GetAlphaTexture(j);
        bool read = false;
        if (alphamap == nullptr)
            ErrorStringWithInstanceID(Format("splatdatabase alphamap %d is null", j), ContextID());
        else
            read = alphamap->GetPixels(x, y, width, height, 0, colors.data());
        // Layers whose map is missing or unreadable come out as 0 rather than as the previous
        // map's colours left in the buffer.
        if (!read)
            std::fill(colors.begin(), colors.end(), ColorRGBAf(0, 0, 0, 0));
        // Layers run fastest: with 5 layers, layer 4 of texel 2 is channel 0 of alphamap 1 and
        // goes to 2 · 5 + 4 = 14.
        for (size_t t = 0; t < texels; ++t)
            for (int k = 0; k < layers; ++k)
                output[t * n + 4 * j + k] = colors[t].GetPtr()[k];
    }
}

void SplatDatabase::SetAlphamaps(int x, int y, int width, int height, const float* values)
{
    const int n = GetDepth();
    if (width > 0 && height > 0)
    {
        const size_t texels = size_t(width) * size_t(height);
        dynamic_array<ColorRGBAf> colors(texels, kMemTempAlloc);
        for (int j = 0; j < int(m_AlphaTextures.size()); ++j)
        {
            Texture2D* alphamap = GetAlphaTexture(j);
            if (alphamap == nullptr)
            {
                ErrorStringWithInstanceID(Format("splatdatabase alphamap %d is null", j), ContextID());
                continue;
            }
            const int layers = LayersInAlphamap(n, j);
            for (size_t t = 0; t < texels; ++t)
            {
                float* channels = colors[t].GetPtr();
                // Channels past the last layer are written as 0, so no stray weight shows up when
                // a layer is added later. The values are stored as given, without being made to
                // sum to 1.
                for (int k = 0; k < 4; ++k)
                    channels[k] = k < layers ? values[t * n + 4 * j + k] : 0.0f;
            }
            alphamap->SetPixels(x, y, width, height, int(texels), colors.data(), 0);
            alphamap->UpdateImageData();
        }
    }
    // The base map follows at the next RecalculateBasemapIfDirty.
    m_BaseMapDirty = true;
}

void SplatDatabase::GetAlphamaps(dynamic_array<uint8_t>& weights, bool mainThread)
{
    // A first pass settles the resolution, since the size of the weight buffer depends on it; the
    // second reads the pixels.
    const int count = int(m_AlphaTextures.size());
    for (int j = 0; j < count; ++j)
    {
        Texture2D* alphamap = ResolveTexture(m_AlphaTextures[j], !mainThread);
        if (alphamap == nullptr)
        {
            ErrorStringWithInstanceID(Format("splatdatabase alphamap %d is null", j), ContextID());
            continue;
        }
        if (alphamap->GetDataWidth() == m_AlphamapResolution)
            continue;
        // The first alphamap decides: its width replaces the setting. Later maps are compared with
        // that width, and one that differs is read as zeros below.
        if (j == 0)
        {
            WarningStringWithInstanceID(Format("splatdatabase alphamap %d texture size doesn't match alphamap resolution setting: please resave the terrain asset.", j), ContextID());
            m_AlphamapResolution = alphamap->GetDataWidth();
        }
        else
            ErrorStringWithInstanceID(Format("splatdatabase alphamap %d texture size doesn't match to other alphamap textures.", j), ContextID());
    }

    const int res = std::max(m_AlphamapResolution, 0);
    const int n = GetDepth();
    const size_t texels = size_t(res) * size_t(res);
    weights.clear();
    // Starts from zero, so a layer without an alphamap has no weight.
    weights.resize(texels * size_t(n), uint8_t(0));
    dynamic_array<ColorRGBA32> colors(texels, kMemTempAlloc);
    for (int j = 0; j < count; ++j)
    {
        Texture2D* alphamap = ResolveTexture(m_AlphaTextures[j], !mainThread);
        // The size is checked before the read because the colour buffer holds exactly res · res
        // texels.
        const bool valid = alphamap != nullptr && alphamap->GetDataWidth() == res && alphamap->GetDataHeight() == res &&
                           alphamap->GetPixels32(0, colors.data(), int(texels));
        if (!valid)
        {
            ErrorStringWithInstanceID(Format("splatdatabase alphamap %d is invalid", j), ContextID());
            // The buffer is shared by all maps; without this a bad map would repeat the weights of
            // the one before.
            std::fill(colors.begin(), colors.end(), ColorRGBA32(0, 0, 0, 0));
        }
        const int layers = LayersInAlphamap(n, j);
        for (size_t t = 0; t < texels; ++t)
        {
            const uint8_t channels[4] = { colors[t].r, colors[t].g, colors[t].b, colors[t].a };
            for (int k = 0; k < layers; ++k)
                weights[t * n + 4 * j + k] = channels[k];
        }
    }
}

bool SplatDatabase::CheckAlphamaps(bool mainThread) const
{
    for (const PPtr<Texture2D>& alphamap : m_AlphaTextures)
        if (ResolveTexture(alphamap, !mainThread) == nullptr)
            return false;
    return true;
}

bool SplatDatabase::CheckResourcesAvailable() const
{
    // One texture not to be had on the loading thread is enough to skip the early bake, which then
    // runs on the main thread in AwakeFromLoad.
    for (const SplatPrototype& splat : m_Splats)
        if (ResolveTexture(splat.texture, true) == nullptr)
            return false;
    return CheckAlphamaps(false);
}

// ---------------------------------------------------------------------------
// Base map

void SplatDatabase::SetMaterialRequiresMetallic(bool value)
{
    // Only a real change marks the maps; setting the same value again costs no rebuild.
    if (m_MaterialRequiresMetallic != value)
        m_BaseMapDirty = true;
    m_MaterialRequiresMetallic = value;
}

void SplatDatabase::SetMaterialRequiresSmoothness(bool value)
{
    if (m_MaterialRequiresSmoothness != value)
        m_BaseMapDirty = true;
    m_MaterialRequiresSmoothness = value;
}

void SplatDatabase::RecalculateBasemapIfDirty()
{
    if (m_BaseMapDirty)
        RecalculateBasemap(false);
}

bool SplatDatabase::PrepareDerivedTexture(Texture2D*& texture, int side)
{
    // Also rejects the zero side of a specular map when a quarter of the base map rounds down to
    // nothing.
    if (side <= 0 || side > kMaxResolution)
        return false;
    if (texture != nullptr)
    {
        // A texture that already fits is reused, which saves an allocation when just the weights
        // have changed.
        if (texture->GetDataWidth() == side && texture->GetDataHeight() == side && texture->GetSharedTextureData() != nullptr &&
            texture->GetTextureFormat() == kTexFormatRGBA32 && texture->HasMipMap())
            return true;
        // Resizing in place keeps the object, so pointers handed out by GetBasemap still refer to
        // it.
        return texture->ResizeWithFormat(side, side, kTexFormatRGBA32, true);
    }
    // Entered in the ID map only when uploaded, on the main thread.
    texture = ORLIM_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kObjectCreateDeferRegistration);
    texture->Reset();
    return texture->InitTexture(side, side, kTexFormatRGBA32, kTextureInitMipMap, 1);
}

void SplatDatabase::RecalculateBasemap(bool threaded)
{
    // Leaving before any texture exists keeps m_BaseMap null, and that is how AwakeFromLoad knows
    // it must bake itself.
    if (threaded && !CheckResourcesAvailable())
        return;
    const int B = m_BaseMapResolution;
    // The specular map holds one colour per layer, so a quarter of the side will do, and no more
    // than the alphamaps have: 1024 gives 256.
    if (!PrepareDerivedTexture(m_BaseMap, B) || !PrepareDerivedTexture(m_SpecularMetallicMap, std::min(B / 4, m_AlphamapResolution)))
    {
        ErrorStringWithInstanceID("Unable to create base map", ContextID());
        return;
    }
    const Vector3f size = m_TerrainData != nullptr ? m_TerrainData->GetHeightmap().GetSize() : Vector3f(0, 0, 0);
    const int n = GetDepth();
    dynamic_array<SplatSampler> samplers(size_t(n), kMemTempAlloc);
    bool anySRGB = false;
    // The operator does not short-circuit, so each sampler is prepared even after the first sRGB
    // layer.
    for (int i = 0; i < n; ++i)
        anySRGB |= PrepareSampler(m_Splats[i], i, B, size, threaded, m_MaterialRequiresSmoothness, ContextID(), samplers[i]);

    m_BaseMap->SetStoredColorSpaceNoDirtyNoApply(anySRGB ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
    // Squared blending is needed only if the project works in linear space and a layer is stored
    // as sRGB; otherwise the faster byte lanes serve.
    const bool floatBlend = anySRGB && GetActiveColorSpace() == kLinearColorSpace;

    dynamic_array<uint8_t> weights(kMemTempAlloc);
    GetAlphamaps(weights, !threaded);
    // Read after GetAlphamaps, which may have changed the resolution to the first alphamap's
    // width.
    const int res = m_AlphamapResolution;
    if (res <= 0 || weights.size() < size_t(res) * size_t(res) * size_t(n))
    {
        ErrorStringWithInstanceID("Unable to create base map", ContextID());
        return;
    }

    ImageReference image;
    if (!WriteImageRows(*m_BaseMap, image))
    {
        ErrorStringWithInstanceID("Unable to create base map", ContextID());
        return;
    }
    if (n == 0)
    {
        // A terrain without layers gets an opaque white base map.
        for (int y = 0; y < image.GetHeight(); ++y)
            std::memset(image.GetRowPtr(y), 255, size_t(image.GetWidth()) * 4);
    }
    else if (floatBlend)
        BlendFloats(image, samplers, weights.data(), uint32_t(res));
    else
        BlendBytes(image, samplers, weights.data(), uint32_t(res));

    if (!BlendSpecularMetallicMap(weights))
    {
        ErrorStringWithInstanceID("Unable to create base map", ContextID());
        return;
    }

    // The blends write the top level only, so the smaller levels are derived once both maps are
    // finished.
    m_BaseMap->RebuildMipMap();
    m_SpecularMetallicMap->RebuildMipMap();
    // On the loading thread the upload is left to AwakeFromLoad.
    if (!threaded)
        UploadBasemap();
    // Recorded only after a full bake. The early returns above leave the flag and the colour space
    // alone, so a failed bake is tried again.
    m_ColorSpace = GetActiveColorSpace();
    m_BaseMapDirty = false;
}


// One constant colour per layer, blended by the alphamap weights like the base map.
bool SplatDatabase::BlendSpecularMetallicMap(const dynamic_array<uint8_t>& weights)
{
    ImageReference image;
    if (!WriteImageRows(*m_SpecularMetallicMap, image))
        return false;
    const int n = GetDepth();
    if (n == 0)
    {
        // Without layers the map is all zero, alpha included.
        for (int y = 0; y < image.GetHeight(); ++y)
            std::memset(image.GetRowPtr(y), 0, size_t(image.GetWidth()) * 4);
        return true;
    }
    // Each sampler holds a single texel and zero steps, so the byte blend reads the same colour at
    // every place.
    dynamic_array<SplatSampler> constants(size_t(n), kMemTempAlloc);
    for (int i = 0; i < n; ++i)
    {
        const Vector4f& value = m_Splats[i].specularMetallic;
        const uint8_t metallic = UnitToByte(value.w);
        // Metallic comes from w and is spread over all three channels; otherwise xyz is used as
        // the specular colour. Alpha is full in both cases.
        constants[i].texels.push_back(m_MaterialRequiresMetallic ? ColorRGBA32(metallic, metallic, metallic, 255)
                                                                : ColorRGBA32(UnitToByte(value.x), UnitToByte(value.y), UnitToByte(value.z), 255));
    }
    BlendBytes(image, constants, weights.data(), uint32_t(m_AlphamapResolution));
    return true;
}

void SplatDatabase::UploadBasemap()
{
    if (m_BaseMap == nullptr)
        return;
    // The first upload only: both textures get their ID, flags and wrap mode together. From then
    // on DidCreateOnLoadingThread is false for this base map.
    if (m_BaseMap->GetInstanceID() == 0)
    {
        for (Texture2D* texture : { m_BaseMap, m_SpecularMetallicMap })
        {
            if (texture == nullptr)
                continue;
            Object::AllocateAndAssignInstanceID(texture);
            texture->SetHideFlags(kTerrainRuntimeHideFlags);
            texture->SetWrapMode(kTexWrapClamp);
        }
    }
    // Runs on every upload, as the pixels have changed even if the ID has not.
    m_BaseMap->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (m_SpecularMetallicMap != nullptr)
        m_SpecularMetallicMap->AwakeFromLoad(kDefaultAwakeFromLoad);
}

Texture2D* SplatDatabase::GetBasemap()
{
    // The blend depends on the project's colour space, so a switch makes the stored result stale
    // and it is baked again here.
    if (m_ColorSpace != GetActiveColorSpace())
        RecalculateBasemap(false);
    // A base map still waiting for its upload is reported as null.
    return m_BaseMap != nullptr && m_BaseMap->GetInstanceID() != 0 ? m_BaseMap : nullptr;
}

Texture2D* SplatDatabase::GetSpecularMetallicMap() const
{
    // Does not check the colour space; the map follows the bakes that GetBasemap and the setters
    // start.
    return m_SpecularMetallicMap != nullptr && m_SpecularMetallicMap->GetInstanceID() != 0 ? m_SpecularMetallicMap : nullptr;
}
