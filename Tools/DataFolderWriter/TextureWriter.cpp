/*
 * Builds a texture object from plain pixel bytes and settings, and can hand it to a data folder
 * writer as a shared asset of one scene. Storage is set up first, then the pixels are copied image
 * by image, then any missing mip levels are built, and last come the sampling and usage settings.
 * A null result means that no texture was made and nothing was added.
 */
#include "Tools/DataFolderWriter/TextureWriter.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

Texture2D* CreateTextureFromDescription(const TextureDescription& description)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    if (!texture->InitTexture(description.width, description.height, description.format, description.mipMap ? kTextureInitMipMap : 0,
                              description.imageCount))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName(description.name.c_str());
    const SharedTextureData* storage = texture->GetSharedTextureData();
    const size_t imageSize = size_t(storage->GetImageSize());
    const size_t levelSize = size_t(CalculateImageSize(description.width, description.height, description.format));
    // The length of the pixel list alone decides how it is read. Two 4x4 RGBA32 images with mips
    // take 84 bytes each (64 + 16 + 4): 168 bytes are read as whole chains, while 128 bytes are
    // read as two level 0 blocks, 64 bytes apart.
    const bool wholeChains = description.pixels.size() >= imageSize * size_t(description.imageCount);
    const size_t given = wholeChains ? imageSize : levelSize;
    for (int image = 0; image < description.imageCount; ++image)
    {
        const size_t start = size_t(image) * given;
        if (start >= description.pixels.size())
            break;
        // A short list ends inside an image: only the bytes that exist are copied, and the rest of
        // the storage keeps its preset content.
        const size_t count = std::min(given, description.pixels.size() - start);
        memcpy(texture->GetWritableImageData(image), description.pixels.data() + start, count);
    }
    // The engine builds no compressed levels: a compressed chain keeps the preset bytes below level 0.
    if (description.mipMap && !wholeChains && !description.pixels.empty() && !IsBlockTextureFormat(description.format))
        texture->RebuildMipMap();
    TextureSettings& settings = texture->GetSettings();
    settings.m_FilterMode = description.filterMode;
    settings.m_WrapMode = description.wrapMode;
    settings.m_Aniso = description.aniso;
    settings.m_MipBias = description.mipBias;
    texture->SetUsageModeNoDirtyNoApply(TextureUsageMode(description.usageMode));
    texture->SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(description.colorSpace));
    texture->SetIsReadable(description.readable);
    return texture;
}

Texture2D* TextureWriter::AddTexture(const TextureDescription& description)
{
    Texture2D* texture = CreateTextureFromDescription(description);
    if (texture != nullptr)
        m_Writer.AddSharedAsset(m_SceneIndex, *texture);
    return texture;
}
