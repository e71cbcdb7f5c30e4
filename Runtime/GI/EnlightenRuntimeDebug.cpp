// Small engine textures that show one realtime GI system's inputs and outputs, and a
// hash per texture that changes when the texture would.
#include "Runtime/GI/EnlightenRuntimeManager.h"

#include <cmath>
#include <cstring>
#include "Runtime/GI/AlbedoRendering.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/EnlightenRuntimeSettings.h"
#include "Runtime/GI/GIWorkerThreads.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Utilities/Word.h"

using namespace gi;

namespace
{
    // These are the values of the type argument in the texture calls below.
    enum
    {
        kGITextureAlbedo = 1,
        kGITextureEmission = 2,
        kGITextureIrradiance = 3,
        kGITextureDirectionality = 4,
        kGITextureLitPoints = 7,
    };

    uint8_t ChannelByte(float c)
    {
        // Clamped first so that the cast cannot wrap; the added half rounds to nearest, so 0.5
        // becomes 128.
        const float v = c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c;
        return uint8_t(int(v * 255.0f + 0.5f));
    }

    // A nearly square size with room for each point. Ten points give width 3 and height int(10 / 3
    // + 1) = 4, so 12 texels; nine also give 3 x 4, with a spare row.
    void PointsTextureSize(int count, int& width, int& height)
    {
        width = std::max(1, int(std::sqrt(float(count))));
        height = int(float(count) / float(width) + 1.0f);
    }
}

Hash128 EnlightenRuntimeManager::GetSystemHash(const Geo::GeoGuid& guid) const
{
    GuidToHashMap::const_iterator found = m_GuidToHash.find(guid);
    return found != m_GuidToHash.end() ? found->second : Hash128();
}

// Two lookups: the input system hash, read as a GUID, finds the radiosity hash, and that one finds
// the data. Passing a radiosity hash here would search the map with the wrong kind of key.
const SystemCoreData* EnlightenRuntimeManager::SystemDataOfInputHash(const Hash128& systemHash) const
{
    GuidToHashMap::const_iterator found = m_GuidToHash.find(Hash128ToGuid(systemHash));
    return found != m_GuidToHash.end() ? m_RadiosityDataManager.GetSystemData(found->second) : nullptr;
}

bool EnlightenRuntimeManager::GetRuntimeTextureSize(const Hash128& systemHash, int type, int& width, int& height) const
{
    const SystemCoreData* data = SystemDataOfInputHash(systemHash);
    if (data == nullptr || data->systemCore == nullptr)
        return false;
    switch (type)
    {
        // A size is given only when the pixels exist too. Emission has no size of its own and uses
        // the albedo's.
        case kGITextureAlbedo:
            return data->GetAlbedoTextureData() != nullptr && data->GetAlbedoSize(width, height);
        case kGITextureEmission:
            return data->GetEmissiveTextureData() != nullptr && data->GetAlbedoSize(width, height);
        // Type 0 gets a size like the outputs, but GetRuntimeTextureData turns it down, so
        // CreateRuntimeTexture returns null for it.
        case 0:
        case kGITextureIrradiance:
        case kGITextureDirectionality:
            return Enlighten::GetOutputSize(data->systemCore, width, height);
        case kGITextureLitPoints:
        {
            // The count is -1 without a workspace and 0 for an empty one; neither gives a texture.
            const int count = GetNumLitDusterPoints(systemHash);
            if (count <= 0)
                return false;
            PointsTextureSize(count, width, height);
            return true;
        }
        default:
            return false;
    }
}

// The count is the room in texels. An image larger than that is cut short; a smaller one leaves
// the rest of texels as it was, so callers clear the buffer first.
bool EnlightenRuntimeManager::GetRuntimeTextureData(const Hash128& systemHash, int type, ColorRGBA32* texels, int count) const
{
    const SystemCoreData* data = SystemDataOfInputHash(systemHash);
    if (data == nullptr || texels == nullptr || count < 0)
        return false;
    if (type == kGITextureAlbedo || type == kGITextureEmission)
    {
        const uint8_t* source = type == kGITextureAlbedo ? data->GetAlbedoTextureData() : data->GetEmissiveTextureData();
        int width = 0, height = 0;
        if (data->systemCore == nullptr || source == nullptr || !Enlighten::GetTextureAlbedoSize(data->systemCore, width, height))
            return false;
        memcpy(texels, source, size_t(std::min(width * height, count)) * 4);
        return true;
    }
    // Irradiance and directionality are refused here because CreateRuntimeTexture reads them from
    // the system atlas.
    if (type != kGITextureLitPoints)
        return false;
    dynamic_array<EnlightenDebugPoint> points(kMemTempAlloc);
    if (!GetLitDusterPoints(systemHash, points))
        return false;
    // Texels past the last point stay at alpha 0, while points get 255: ten points in a 3 x 4
    // texture leave two clear texels.
    memset(texels, 0, size_t(count) * sizeof(ColorRGBA32));
    for (size_t i = 0; i < points.size() && i < size_t(count); ++i)
        texels[i] = ColorRGBA32(ChannelByte(points[i].colour.r), ChannelByte(points[i].colour.g), ChannelByte(points[i].colour.b), 255);
    return true;
}

int EnlightenRuntimeManager::GetNumLitDusterPoints(const Hash128& systemHash) const
{
    const SystemCoreData* data = SystemDataOfInputHash(systemHash);
    return data != nullptr && data->inputWorkspace != nullptr ? Enlighten::GetNumberOfPointsInInputWorkspace(data->inputWorkspace) : -1;
}

// Points are appended; the list is not emptied first.
bool EnlightenRuntimeManager::GetLitDusterPoints(const Hash128& systemHash, dynamic_array<EnlightenDebugPoint>& points) const
{
    const SystemCoreData* data = SystemDataOfInputHash(systemHash);
    if (data == nullptr || data->inputWorkspace == nullptr || m_UpdateManager == nullptr)
        return false;
    Enlighten::InputLightingBuffer* copy = nullptr;
    // The command carries the address of the local copy, so it must be flushed before copy is read
    // and before this function returns.
    m_UpdateManager->EnqueueCommand({&Enlighten::MultithreadCpuWorkerCommon::CopyInputLightingBuffer, {Hash128ToGuid(systemHash), &copy}});
    m_UpdateManager->FlushCommands();
    const int count = Enlighten::GetNumberOfPointsInInputWorkspace(data->inputWorkspace);
    for (int i = 0; i < count; ++i)
    {
        Enlighten::InputWorkspaceDebugPoint point;
        // A point that cannot be read is skipped, so the list may be shorter than the count and
        // its indices need not match the workspace's.
        if (!Enlighten::GetInputWorkspaceDebugPoint(data->inputWorkspace, &point, i))
            continue;
        Enlighten::GetInputWorkspaceLitDebugPoint(data->inputWorkspace, &point, i, copy);
        // The low 24 bits of the cluster index are kept and bit 24 is set: cluster 5 becomes
        // 0x1000005.
        points.push_back({(point.m_ClusterIndex & 0xFFFFFFu) | 0x1000000u, ColorRGBAf(point.m_Colour.x, point.m_Colour.y, point.m_Colour.z, 1.0f),
                          V128ToVector3f(point.m_Position), V128ToVector3f(point.m_Normal)});
    }
    Enlighten::FreeInputLightingBuffer(copy);
    return true;
}

// Takes the radiosity hash itself, unlike the calls above, which start from the input system hash.
bool EnlightenRuntimeManager::GetInputWorkspace(const Hash128& radiosityHash, const Enlighten::InputWorkspace** workspace) const
{
    const SystemCoreData* data = m_RadiosityDataManager.GetSystemData(radiosityHash);
    *workspace = data != nullptr ? data->inputWorkspace : nullptr;
    return *workspace != nullptr;
}

// On success the buffer is a copy that passes to the caller, who has to free it as
// GetLitDusterPoints does. On failure it is null. The workspace pointer is left unwritten when no
// loaded record has the hash.
bool EnlightenRuntimeManager::GetInputLightingData(const Hash128& radiosityHash, const Enlighten::InputWorkspace** workspace,
                                                   Enlighten::InputLightingBuffer** buffer) const
{
    *buffer = nullptr;
    m_LoadedSystems.sort();
    for (const LoadedSystemData& record : m_LoadedSystems)
        if (record.hash == radiosityHash && GetInputWorkspace(radiosityHash, workspace) && m_UpdateManager != nullptr)
        {
            // The record is found by radiosity hash, but the worker's command is keyed by the
            // record's GUID.
            m_UpdateManager->EnqueueCommand({&Enlighten::MultithreadCpuWorkerCommon::CopyInputLightingBuffer, {Hash128ToGuid(record.guid), buffer}});
            m_UpdateManager->FlushCommands();
            return *buffer != nullptr;
        }
    return false;
}

bool EnlightenRuntimeManager::GetTerrainChunkTexels(const EnlightenSceneMapping& mapping, const Hash128& systemHash, int type, int width, int height,
                                                     int chunksX, int chunksY, ColorRGBA32* texels) const
{
    // The chunk systems follow the terrain's first one; each lands where its chunk lies.
    const int first = mapping.GetSystemIdFromInputSystemHash(systemHash);
    if (first < 0 || size_t(first) >= mapping.GetSystems().size() || mapping.GetSystems()[size_t(first)].rendererIndex >= mapping.GetRenderers().size())
        return false;
    // The first system's renderer gives the terrain ID with which the UV transform of each chunk
    // is looked up.
    const int terrainID = mapping.GetRenderers()[mapping.GetSystems()[size_t(first)].rendererIndex].renderer.GetInstanceID();
    const int total = width * chunksX;
    dynamic_array<ColorRGBA32> chunk(kMemTempAlloc);
    // One buffer serves each chunk in turn, so width and height are those of a single chunk.
    chunk.resize_initialized(size_t(width) * size_t(height), ColorRGBA32(0, 0, 0, 0));
    for (int k = 0; k < chunksX * chunksY; ++k)
    {
        const size_t index = size_t(first) + size_t(k);
        if (index >= mapping.GetSystems().size())
            return false;
        const Hash128& chunkHash = mapping.GetSystems()[index].inputSystemHash;
        Vector4f st;
        if (!GetRuntimeTextureData(chunkHash, type, chunk.data(), width * height) || !mapping.GetTerrainChunkUVST(st, terrainID, chunkHash))
            return false;
        // Offset over scale gives the chunk's place in the grid: scale 0.25 and offset 0.5 give
        // column 2. Adding a half before the floor rounds to nearest, so a quotient of 1.9999
        // still counts as 2.
        const int column = int(std::floor(st.z / st.x + 0.5f)), row = int(std::floor(st.w / st.y + 0.5f));
        // This check keeps the row copies below inside texels.
        if (column < 0 || column >= chunksX || row < 0 || row >= chunksY)
            return false;
        // Rows are copied singly because the target is wider than a chunk. With 64 x 64 chunks,
        // two across, row 2 of the chunk in column 1, row 0 starts at 2 * 128 + 64 = 320.
        for (int y = 0; y < height; ++y)
            memcpy(texels + size_t(row * height + y) * size_t(total) + size_t(column * width), chunk.data() + size_t(y) * size_t(width),
                   size_t(width) * sizeof(ColorRGBA32));
    }
    return true;
}

// Finds the size, gathers the texels on the CPU, then builds the texture around them. Null when a
// step fails; otherwise the caller owns the result.
Texture2D* EnlightenRuntimeManager::CreateRuntimeTexture(const Hash128& systemHash, int type) const
{
    int width = 0, height = 0;
    const EnlightenSceneMapping* mapping = SceneMapping();
    const EnlightenSystemInformation* system = mapping != nullptr ? mapping->GetEnlightenSystemForInputSystemHash(systemHash) : nullptr;
    if (!GetRuntimeTextureSize(systemHash, type, width, height) || system == nullptr)
        return nullptr;
    int chunksX = 1, chunksY = 1;
    const bool terrain = mapping->GetTerrainNumChunks(chunksX, chunksY, systemHash) && chunksX > 0 && chunksY > 0;
    // The failed query may have changed the counts. With 1 x 1 both size formulas below reduce to
    // the single image.
    if (!terrain)
        chunksX = chunksY = 1;
    // For two chunks of width 33, outputs take (33 - 1) * 2 + 1 = 65 texels and inputs 66.
    const bool output = type == kGITextureIrradiance || type == kGITextureDirectionality;
    // A terrain's chunks share their border texels in the atlas; their input images do not.
    const int W = output ? (width - 1) * chunksX + 1 : width * chunksX, H = output ? (height - 1) * chunksY + 1 : height * chunksY;
    dynamic_array<ColorRGBA32> texels(kMemTempAlloc);
    texels.resize_initialized(size_t(W) * size_t(H), ColorRGBA32(0, 0, 0, 0));
    if (output)
    {
        // The atlas belongs to the radiosity system, so it is looked up by that hash, and the
        // system's offset picks out its rectangle.
        const Texture2D* atlas = GetSystemTexture(system->radiositySystemHash, type == kGITextureIrradiance ? 0 : 1);
        if (atlas == nullptr || !atlas->GetPixels(system->atlasOffsetX, system->atlasOffsetY, W, H, 0, texels.data()))
            return nullptr;
    }
    else if (terrain)
    {
        if (!GetTerrainChunkTexels(*mapping, systemHash, type, width, height, chunksX, chunksY, texels.data()))
            return nullptr;
    }
    else if (!GetRuntimeTextureData(systemHash, type, texels.data(), W * H))
        return nullptr;
    const bool rgbm = type == kGITextureEmission || type == kGITextureIrradiance;
    Texture2D* texture = BuildSystemTexture(W, H, 4, rgbm ? 2 : 0, Format("Orlim GI textype:%d (%dx%d)", type, W, H).c_str());
    if (texture == nullptr)
        return nullptr;
    // Albedo, directionality and lit points are marked sRGB; emission and irradiance keep the
    // colour space they were built with.
    if (!rgbm)
        texture->SetStoredColorSpace(kTexColorSpaceSRGB);
    // The texture was built with zero pixels already uploaded, so the new ones need the update
    // call after they are set.
    texture->SetPixels32(0, texels.data(), W * H);
    texture->UpdateImageDataDontTouchMipmap();
    // Shows single texels unblended. Lit points lie in list order, so neighbouring texels need not
    // be neighbours in the scene.
    if (type == kGITextureAlbedo || type == kGITextureEmission || type == kGITextureLitPoints)
        texture->SetFilterMode(kTexFilterNearest);
    return texture;
}

// Made from the system hash, the type and a version counter, without reading pixels. It therefore
// changes whenever the counter does, for each system alike. Lit points follow the output version,
// and a type not listed here has a hash that no counter changes.
Hash128 EnlightenRuntimeManager::GetRuntimeTextureHash(const Hash128& systemHash, int type) const
{
    Hash128 hash = systemHash;
    HashChainValue(hash, int32_t(type));
    if (type == kGITextureAlbedo || type == kGITextureEmission)
        HashChainValue(hash, m_InputTextureVersion);
    else if (type == kGITextureIrradiance || type == kGITextureDirectionality || type == kGITextureLitPoints)
        HashChainValue(hash, m_OutputTextureVersion);
    return hash;
}
