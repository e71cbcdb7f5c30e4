#include "Runtime/GI/GIDataFiles.h"

#include <cstring>
#include "Runtime/GI/ChartMask.h"
#include "Runtime/GI/GIHashing.h"
#include "Runtime/GI/OrlimGeoStream.h"
#include "Runtime/GI/RadiosityNormalTexture.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

namespace
{
    // Kit readers: which optional blocks each load brings in.
    const uint32_t kInputWorkspaceBlocks = 4;
    // The core's required data (its environment resolution) comes whatever the mask.
    const uint32_t kRadSystemCoreBlocks = 0;
    const uint32_t kAlbedoWorkspaceBlocks = 1;
    const uint32_t kProbeSetCoreBlocks = 0xFFFFFFFFu;
    const uint32_t kCubeMapCoreBlocks = 1;

    std::string MakeAbsolute(const std::string& folder, const std::string& relativePath)
    {
        const std::string full = AppendPathName(folder, relativePath);
        return IsAbsoluteFilePath(folder.c_str()) ? full : PathToAbsolutePath(full.c_str());
    }

    bool OpenForReading(FileAccessor& accessor, const std::string& path)
    {
        return accessor.Open(FileSystemEntry(path.c_str()), kReadPermission, 3);
    }

    Enlighten::PrecomputedVisibilityData* LoadVisibilityData(Geo::IGeoStream& stream)
    {
        int32_t length = 0;
        if (stream.Read(&length, sizeof(length), 1) != 1 || length < 0 || length > kMaxVisibilityDataSize)
            return nullptr;
        void* block = Geo::AlignedMalloc(length > 0 ? size_t(length) : 16, 16);
        if (block == nullptr)
            return nullptr;
        if (length > 0)
            stream.Read(block, 1, size_t(length));
        if (!stream.IsOk())
        {
            Geo::AlignedFree(block);
            return nullptr;
        }
        Enlighten::PrecomputedVisibilityData* data = static_cast<Enlighten::PrecomputedVisibilityData*>(block);
        Enlighten::ConvertEndian(0, data);
        return data;
    }

    ChartMask* LoadChartMask(Geo::IGeoStream& stream)
    {
        ChartMask* mask = ChartMask::Create(0, 0);
        if (mask != nullptr && !mask->Load(stream))
        {
            mask->Release();
            mask = nullptr;
        }
        return mask;
    }
}

std::string GetRelativeHashFilePath(const Hash128& hash, const std::string& extension)
{
    const std::string hex = Hash128ToString(hash);
    return AppendPathNameExtension(AppendPathName(hex.substr(0, 2), hex), extension);
}

std::string GetEnlightenPlatformPostfix(Enlighten::eSolverType solverType)
{
    static const char* const kPostfixes[] = {"ref", "sse", "nil", "ps3", "wiu", "neo"};
    return solverType >= 0 && solverType <= 5 ? kPostfixes[solverType] : "nil";
}

std::string GetCurrentPlatformExtension(int solverType)
{
    return solverType == -1 ? "sse" : GetEnlightenPlatformPostfix(Enlighten::eSolverType(solverType));
}

int GetSolverTypeForBuildTarget(int buildTarget)
{
    switch (buildTarget)
    {
        case 2: case 4: case 5: case 6: case 7: case 14: case 17: case 19: case 21: case 24: case 25: case 27: case 31: case 33:
            return Enlighten::SOLVER_SSE;
        case 10:
            return Enlighten::SOLVER_PS3;
        case 9: case 13: case 30: case 32:
            return Enlighten::SOLVER_NEO;
        default:
            return Enlighten::SOLVER_REFERENCE;
    }
}

Hash128 CreateHashVariant(const std::string& text, const Hash128& hash)
{
    Hash128 result = hash;
    HashChain(result, text.data(), text.size());
    return result;
}

bool MoveFile(const std::string& from, const std::string& to)
{
    FileSystemEntry source(from.c_str());
    FileSystemEntry destination(to.c_str());
    return source.Move(destination);
}

bool OpenFileForReading(FileAccessor& accessor, const std::string& folder, const std::string& relativePath)
{
    if (OpenForReading(accessor, MakeAbsolute(folder, relativePath)))
        return true;
    const std::string bundleRoot = AssetBundle::kAssetBundleRootPath;
    if (folder.compare(0, bundleRoot.size(), bundleRoot) == 0)
    {
        const std::string lightmaps = AppendPathName(DeleteLastPathNameComponent(DeleteLastPathNameComponent(folder)), "Lightmaps");
        if (OpenForReading(accessor, MakeAbsolute(lightmaps, relativePath)))
            return true;
    }
    ErrorString(Format("Failed opening GI file: '%s'.\n", relativePath.c_str()));
    return false;
}

template<> Enlighten::InputWorkspace* LoadStream<Enlighten::InputWorkspace>(Geo::IGeoStream& stream) { return Enlighten::ReadInputWorkspace(stream, kInputWorkspaceBlocks); }
template<> Enlighten::PrecomputedVisibilityData* LoadStream<Enlighten::PrecomputedVisibilityData>(Geo::IGeoStream& stream) { return LoadVisibilityData(stream); }
template<> Enlighten::RadSystemCore* LoadStream<Enlighten::RadSystemCore>(Geo::IGeoStream& stream) { return Enlighten::ReadRadSystemCore(stream, kRadSystemCoreBlocks); }
template<> Enlighten::TextureAlbedoWorkspaceMaterialData* LoadStream<Enlighten::TextureAlbedoWorkspaceMaterialData>(Geo::IGeoStream& stream)
{
    return Enlighten::ReadTextureAlbedoWorkspaceMaterialData(stream, kAlbedoWorkspaceBlocks);
}
template<> RadiosityNormalTexture* LoadStream<RadiosityNormalTexture>(Geo::IGeoStream& stream) { return ReadRadiosityNormalTexture(stream); }
template<> ChartMask* LoadStream<ChartMask>(Geo::IGeoStream& stream) { return LoadChartMask(stream); }
template<> Enlighten::RadProbeSetCore* LoadStream<Enlighten::RadProbeSetCore>(Geo::IGeoStream& stream) { return Enlighten::ReadRadProbeSetCore(stream, kProbeSetCoreBlocks); }
template<> Enlighten::RadCubeMapCore* LoadStream<Enlighten::RadCubeMapCore>(Geo::IGeoStream& stream) { return Enlighten::ReadRadCubeMapCore(stream, kCubeMapCoreBlocks); }

template<> void ReleaseGIData<Enlighten::InputWorkspace>(Enlighten::InputWorkspace* data) { Enlighten::DeleteInputWorkspace(data); }
template<> void ReleaseGIData<Enlighten::PrecomputedVisibilityData>(Enlighten::PrecomputedVisibilityData* data) { Geo::AlignedFree(data); }
template<> void ReleaseGIData<Enlighten::RadSystemCore>(Enlighten::RadSystemCore* data) { Enlighten::DeleteRadSystemCore(data); }
template<> void ReleaseGIData<Enlighten::TextureAlbedoWorkspaceMaterialData>(Enlighten::TextureAlbedoWorkspaceMaterialData* data) { Enlighten::DeleteTextureAlbedoWorkspaceMaterialData(data); }
template<> void ReleaseGIData<RadiosityNormalTexture>(RadiosityNormalTexture* data) { DeleteRadiosityNormalTexture(data); }
template<> void ReleaseGIData<ChartMask>(ChartMask* data)
{
    if (data != nullptr)
        data->Release();
}
template<> void ReleaseGIData<Enlighten::RadProbeSetCore>(Enlighten::RadProbeSetCore* data) { Enlighten::DeleteRadProbeSetCore(data); }
template<> void ReleaseGIData<Enlighten::RadCubeMapCore>(Enlighten::RadCubeMapCore* data) { Enlighten::DeleteRadCubeMapCore(data); }

template<class T>
bool ReadHashedData(T** out, const std::string& folder, const Hash128& hash, int solverType)
{
    const std::string relative = GetRelativeHashFilePath(hash, GetHashedDataExtension<T>(solverType));
    FileAccessor accessor;
    if (!OpenFileForReading(accessor, folder, relative))
        return false;
    OrlimGeoStream stream(accessor);
    *out = LoadStream<T>(stream);
    if (*out == nullptr)
    {
        ErrorString(Format("Failed reading from: '%s'.\n", relative.c_str()));
        return false;
    }
    return true;
}

template bool ReadHashedData(Enlighten::InputWorkspace**, const std::string&, const Hash128&, int);
template bool ReadHashedData(Enlighten::PrecomputedVisibilityData**, const std::string&, const Hash128&, int);
template bool ReadHashedData(Enlighten::RadSystemCore**, const std::string&, const Hash128&, int);
template bool ReadHashedData(Enlighten::TextureAlbedoWorkspaceMaterialData**, const std::string&, const Hash128&, int);
template bool ReadHashedData(RadiosityNormalTexture**, const std::string&, const Hash128&, int);
template bool ReadHashedData(ChartMask**, const std::string&, const Hash128&, int);
template bool ReadHashedData(Enlighten::RadProbeSetCore**, const std::string&, const Hash128&, int);
template bool ReadHashedData(Enlighten::RadCubeMapCore**, const std::string&, const Hash128&, int);
