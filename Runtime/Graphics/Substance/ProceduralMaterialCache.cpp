// Generated outputs of materials with loading behaviour 4 or 5 in the bundle disk cache:
// one folder per material, named from its hash, one "%u.cache" file per output.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include "PlatformLayer/Substance/SubstanceKit.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/CachingManager.h"

namespace
{
    const size_t kCacheHeaderSize = 20;

    bool UsesDiskCache(int behavior)
    {
        return behavior == kProceduralLoadingCache || behavior == kProceduralLoadingDoNothingAndCache;
    }

    void DeletePath(const std::string& path)
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }

    void RemoveName(std::vector<std::string>& names, const std::string& path)
    {
        names.erase(std::remove(names.begin(), names.end(), path), names.end());
    }

    long FileLength(FILE* file)
    {
        if (fseek(file, 0, SEEK_END) != 0)
            return -1;
        const long length = ftell(file);
        return fseek(file, 0, SEEK_SET) == 0 ? length : -1;
    }

    // The size a record's pixels must have for its size, mip chain and the upload format.
    int64_t ExpectedDataSize(const SubstanceTexture_& record, TextureFormat format)
    {
        if (record.level0Width == 0 || record.level0Height == 0)
            return -1;
        const int mipmaps = record.mipmapCount != 0 ? record.mipmapCount : CalculateMipMapCount3D(record.level0Width, record.level0Height, 1);
        if (mipmaps > CalculateMipMapCount3D(record.level0Width, record.level0Height, 1))
            return -1;
        return CalculateMipMapOffset(record.level0Width, record.level0Height, format, mipmaps);
    }
}

std::string ProceduralMaterial::GetCacheFolder() const
{
    std::string name;
    char number[8];
    for (int i = 0; i < 16; ++i)
    {
        snprintf(number, sizeof(number), "%d", int(m_Hash.hashData.bytes[i]));
        name += number;
    }
    return GetCachingManager().GetCurrentCache().GetFolder(name, false);
}

std::string ProceduralMaterial::GetCacheFilename(const ProceduralTexture& texture)
{
    char name[32];
    snprintf(name, sizeof(name), "%u.cache", texture.GetSubstanceBaseTextureUID());
    return name;
}

bool ProceduralMaterial::ReadCachedTexture(std::string& path, SubstanceResults& results, const std::string& folder,
                                           ProceduralTexture& texture, bool checkOnly)
{
    path = folder + "/" + GetCacheFilename(texture);
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    const long length = FileLength(file);
    uint32_t size = 0;
    SubstanceTexture_ header = {};
    // Outside bytes: the stored size must be what the stored width, height and mip chain
    // take in the upload format, and the file must hold exactly that much.
    bool read = length >= long(kCacheHeaderSize) && fread(&header, 16, 1, file) == 1 && fread(&size, 4, 1, file) == 1 &&
                uint64_t(length) == uint64_t(size) + kCacheHeaderSize && ExpectedDataSize(header, texture.GetUploadFormat()) == int64_t(size);
    if (checkOnly)
    {
        fclose(file);
        return read;
    }
    SubstanceTexture_& entry = results[&texture];
    if (entry.buffer != nullptr)
        ORLIM_FREE(kMemSubstance, entry.buffer);
    memset(&entry, 0, sizeof(entry));
    if (read)
    {
        header.buffer = SubstanceSystem::OnMalloc(size, 16);
        read = header.buffer != nullptr && fread(header.buffer, 1, size, file) == size;
        if (!read && header.buffer != nullptr)
        {
            ORLIM_FREE(kMemSubstance, header.buffer);
            header.buffer = nullptr;
        }
    }
    if (read)
        entry = header;
    else
        results.erase(&texture);
    fclose(file);
    return read;
}

bool ProceduralMaterial::WriteCachedTexture(std::string& path, const std::string& folder, ProceduralTexture& texture,
                                            const SubstanceTexture_& record)
{
    path = folder + "/" + GetCacheFilename(texture);
    std::error_code error;
    if (std::filesystem::exists(path, error) &&
        (texture.GetUploadState() == kProceduralUploadBaked || texture.GetUploadState() == kProceduralUploadGenerated))
        return true;
    // Written with the levels the pixels hold, which is what the reader accepts.
    SubstanceTexture_ stored = record;
    stored.mipmapCount = uint8_t(RecordMipmapCount(record));
    const uint32_t size = uint32_t(CalculateMipMapOffset(record.level0Width, record.level0Height, texture.GetUploadFormat(), stored.mipmapCount));
    if (!GetCachingManager().GetCurrentCache().FreeSpace(int64_t(size) + int64_t(kCacheHeaderSize)))
        return false;
    std::filesystem::create_directories(folder, error);
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(&stored, 16, 1, file) == 1 && fwrite(&size, 4, 1, file) == 1 &&
                         (size == 0 || fwrite(record.buffer, 1, size, file) == size);
    return fclose(file) == 0 && written;
}

bool ProceduralMaterial::PreProcess(SubstanceUIDSet& cached)
{
    if (!UsesDiskCache(m_LoadingBehavior) || IsFlagSet(kProceduralFlagInputsChangedSinceLoad))
        return false;
    const std::string folder = GetCacheFolder();
    std::vector<std::string> names;
    time_t stamp = 0;
    CachingManager::ReadInfoFile(folder, &stamp, &names);
    if (names.empty())
        return false;
    bool all = true;
    SubstanceResults read;
    for (ProceduralTexture* texture : m_PingedTextures)
    {
        if (texture == nullptr)
            continue;
        std::string path;
        if (ReadCachedTexture(path, read, folder, *texture, false))
            cached.insert(texture->GetSubstanceBaseTextureUID());
        else
        {
            // A file that does not read is dropped; its output is generated instead.
            DeletePath(path);
            RemoveName(names, path);
            all = false;
        }
    }
    GetSubstanceSystem().ForceSubstanceResults(read);
    if (names.empty())
    {
        DeletePath(folder);
        return false;
    }
    const time_t now = time_t(time(nullptr));
    CachingManager::WriteInfoFile(folder, names, now);
    GetCachingManager().GetCurrentCache().UpdateTimestamp(folder, now);
    return all;
}

void ProceduralMaterial::PostProcess(const SubstanceResults& results, const SubstanceUIDSet& cached)
{
    if (!UsesDiskCache(m_LoadingBehavior) || IsFlagSet(kProceduralFlagCacheWritten) || IsFlagSet(kProceduralFlagInputsChangedSinceLoad))
        return;
    const std::string folder = GetCacheFolder();
    std::vector<std::string> names;
    time_t stamp = 0;
    CachingManager::ReadInfoFile(folder, &stamp, &names);
    for (const SubstanceResults::value_type& result : results)
    {
        ProceduralTexture* texture = result.first;
        if (texture == nullptr || cached.count(texture->GetSubstanceBaseTextureUID()) != 0 || result.second.buffer == nullptr)
            continue;
        std::string path;
        if (WriteCachedTexture(path, folder, *texture, result.second))
        {
            if (std::find(names.begin(), names.end(), path) == names.end())
                names.push_back(path);
        }
        else
        {
            DeletePath(path);
            RemoveName(names, path);
        }
    }
    if (names.empty())
    {
        DeletePath(folder);
        return;
    }
    CachingManager::WriteInfoFile(folder, names);
    EnableFlag(kProceduralFlagCacheWritten);
}

bool ProceduralMaterial::IsCachedDataAvailable()
{
    const std::string folder = GetCacheFolder();
    std::vector<std::string> names;
    time_t stamp = 0;
    CachingManager::ReadInfoFile(folder, &stamp, &names);
    if (names.empty())
        return false;
    SubstanceResults unused;
    for (ProceduralTexture* texture : m_PingedTextures)
    {
        std::string path;
        if (texture != nullptr && !ReadCachedTexture(path, unused, folder, *texture, true))
            return false;
    }
    return true;
}
