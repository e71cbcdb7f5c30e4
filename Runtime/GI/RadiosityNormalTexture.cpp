/*
 * Reads and writes the texture as two int32 sizes followed by the raw uint32 texels, in the
 * machine's own byte order. A read texture and its texels share one allocation, so m_Texels points
 * into the block that DeleteRadiosityNormalTexture frees whole.
 */
#include "Runtime/GI/RadiosityNormalTexture.h"

#include <cstddef>
#include "PlatformLayer/Enlighten/Enlighten.h"

namespace
{
    const size_t kHeaderSize = 16;
}

RadiosityNormalTexture* ReadRadiosityNormalTexture(Geo::IGeoStream& stream)
{
    int32_t width = 0, height = 0;
    if (stream.Read(&width, sizeof(width), 1) != 1 || stream.Read(&height, sizeof(height), 1) != 1)
        return nullptr;
    // Checked before anything is allocated: 4096 x 4096 texels cap the block at 64 MB plus the
    // header. Zero is allowed and gives a texture without texels.
    if (width < 0 || height < 0 || width > RadiosityNormalTexture::kMaxSize || height > RadiosityNormalTexture::kMaxSize)
        return nullptr;
    const size_t count = size_t(width) * size_t(height);
    void* block = Geo::AlignedMalloc(kHeaderSize + count * sizeof(uint32_t), 16);
    if (block == nullptr)
        return nullptr;
    RadiosityNormalTexture* texture = static_cast<RadiosityNormalTexture*>(block);
    texture->m_Width = width;
    texture->m_Height = height;
    texture->m_Texels = reinterpret_cast<uint32_t*>(static_cast<char*>(block) + kHeaderSize);
    if (count > 0 && stream.Read(texture->m_Texels, sizeof(uint32_t), count) != count)
    {
        Geo::AlignedFree(block);
        return nullptr;
    }
    return texture;
}

bool WriteRadiosityNormalTexture(const RadiosityNormalTexture& texture, Geo::IGeoStream& stream)
{
    if (stream.Write(&texture.m_Width, sizeof(int32_t), 1) != 1 || stream.Write(&texture.m_Height, sizeof(int32_t), 1) != 1)
        return false;
    // A negative side counts as zero, so size_t never sees it and only the header is written.
    const size_t count = size_t(texture.m_Width > 0 ? texture.m_Width : 0) * size_t(texture.m_Height > 0 ? texture.m_Height : 0);
    return count == 0 || stream.Write(texture.m_Texels, sizeof(uint32_t), count) == count;
}

void DeleteRadiosityNormalTexture(RadiosityNormalTexture* texture)
{
    Geo::AlignedFree(texture);
}
