// Where the kit's results go: the realtime lightmap atlases whose CPU copies the kit
// writes (on the main thread, inside its Update) and the main thread uploads, the table
// of atlas textures for rendering, the probe coefficients and the cube-map records.
#include "Runtime/GI/EnlightenRuntimeManager.h"

#include <algorithm>
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/GI/AlbedoRendering.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/EnlightenRuntimeSettings.h"
#include "Runtime/GI/RadiosityNormalTexture.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"

using namespace gi;

namespace
{
    // The atlases, the pitch given to the kit and the normal blit all share this format. The code
    // below also multiplies by 4 bytes a texel, in the blit's source pitch and in the horizontal
    // atlas offset, so a format of another texel size would need those changed with it.
    const int kAtlasFormat = 4;

    // Gives the rendering table a valid texture for a slot that has none, so callers can pass the
    // result of a lookup without testing it.
    TextureID TextureIDOrBlack(const Texture2D* texture)
    {
        return texture != nullptr ? texture->GetTextureID() : builtintex::GetBlackTextureID();
    }

    // Copies one system's normals into its rectangle of the atlas, in the CPU image only. The
    // caller has to set the dirty flag for the copy to be uploaded.
    void BlitNormals(Texture2D& texture, const RadiosityNormalTexture& normals, int x, int y)
    {
        ImageReference target;
        if (!texture.GetWriteImageReference(&target, 0, 0))
            return;
        // The normal texture may be larger than the system's place in the atlas: clip it.
        const int width = std::min<int>(normals.m_Width, target.GetWidth() - x), height = std::min<int>(normals.m_Height, target.GetHeight() - y);
        if (width < 1 || height < 1)
            return;
        // The pitch stays that of the full normal texture even when the width was clipped. With
        // normals 32 texels wide placed at x 240 of a 256 atlas, 16 texels are copied from each
        // row, but rows still start 128 bytes apart.
        const ImageReference source(width, height, normals.m_Width * 4, TextureFormat(kAtlasFormat), normals.m_Texels);
        target.BlitImage(x, y, source);
    }
}

// Finds the system's atlas through the scene mapping, creates the atlas entry and its texture on
// first use, and returns the address of the system's first texel inside the shared image. A
// non-null result holds one use of the atlas, which keeps SweepAtlases from deleting it.
uint8_t* EnlightenRuntimeManager::GetSystemTexturePointer(const Geo::GeoGuid& guid, DynamicOutputTextures*& atlas, Enlighten::OutputTextureType type, int, int)
{
    // Cleared first, so that the early returns below hand back no atlas along with the null
    // pointer.
    atlas = nullptr;
    const EnlightenSceneMapping* mapping = SceneMapping();
    const EnlightenSystemInformation* system = mapping != nullptr ? mapping->GetEnlightenSystemForInputSystemHash(GuidToHash128(guid)) : nullptr;
    const EnlightenSystemAtlasInformation* record = mapping != nullptr ? mapping->GetSystemAtlas(system) : nullptr;
    if (record == nullptr || record->atlasSize < 1)
        return nullptr;
    const int size = record->atlasSize;
    // The offsets come from the scene: a system that would reach past its atlas gets none.
    int width = 0, height = 0;
    const SystemCoreData* data = m_RadiosityDataManager.GetSystemData(system->radiositySystemHash);
    if (data != nullptr && Enlighten::GetOutputSize(data->systemCore, width, height) &&
        (system->atlasOffsetX < 0 || system->atlasOffsetY < 0 || system->atlasOffsetX + width > size || system->atlasOffsetY + height > size))
        return nullptr;

    // Systems with the same atlas hash share one entry; the reference lets the new atlas be stored
    // straight into the map.
    DynamicOutputTextures*& entry = m_Atlases[record->atlasHash];
    // Only an entry that already existed is counted up here. The failure path below takes one use
    // off in either case, so a new entry has to start out with this caller's use already counted.
    if (entry == nullptr)
        entry = ORLIM_NEW(DynamicOutputTextures, kMemGI)();
    else
        entry->m_UseCount.fetch_add(1, std::memory_order_acq_rel);
    DynamicOutputTextures& textures = *entry;

    const int index = GetDynamicTextureType(type);
    // The entry keeps instance IDs, not pointers, so a texture that no longer resolves is built
    // again here.
    Texture2D* texture = ResolveGITexture(textures.m_TextureIDs[index]);
    if (texture == nullptr)
    {
        texture = BuildSystemTexture(size, size, kAtlasFormat, 2, "Orlim GI SystemTex RGBM");
        textures.m_TextureIDs[index] = texture != nullptr ? texture->GetInstanceID() : 0;
        // Marked dirty so that the new texture is uploaded even if nothing has been written to it
        // yet.
        textures.m_Dirty[index] = true;
    }
    // The directional output brings a second texture, in slot 2, filled from the normals loaded
    // with the system and not through the pointer returned here. It is blitted on each request,
    // because systems sharing the atlas each own a different rectangle.
    if (type == Enlighten::ENLIGHTEN_OUTPUT_DIRECTIONAL)
    {
        Texture2D* directionality = ResolveGITexture(textures.m_TextureIDs[2]);
        if (directionality == nullptr)
        {
            directionality = BuildSystemTexture(size, size, kAtlasFormat, 0, "Orlim GI SystemTex Directionality");
            textures.m_TextureIDs[2] = directionality != nullptr ? directionality->GetInstanceID() : 0;
        }
        if (directionality != nullptr && data != nullptr && data->normalTexture != nullptr && data->normalTexture->m_Texels != nullptr)
        {
            BlitNormals(*directionality, *data->normalTexture, system->atlasOffsetX, system->atlasOffsetY);
            textures.m_Dirty[2] = true;
        }
    }
    atlas = entry;
    uint8_t* pixels = texture != nullptr ? texture->GetWritableImageData(0) : nullptr;
    if (pixels == nullptr)
    {
        // The system holds no pointer to give the use back for.
        entry->m_UseCount.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    const int pitch = GetRowBytesFromWidthAndFormat(size, TextureFormat(kAtlasFormat));
    // Whole rows down, then texels across. With a pitch of 2048 bytes and an offset of (16, 8),
    // the system starts at 8 * 2048 + 16 * 4 = 16448 bytes.
    return pixels + size_t(pitch) * size_t(system->atlasOffsetY) + size_t(system->atlasOffsetX) * 4;
}

// The distance between rows is that of the whole atlas, not of the system's rectangle, and must be
// computed from the same size and format as in GetSystemTexturePointer, or the kit's rows would
// land in the wrong place. Returns 0 for a system without an atlas.
int EnlightenRuntimeManager::GetSystemTexturePitch(const Geo::GeoGuid& guid, Enlighten::OutputTextureType) const
{
    const EnlightenSceneMapping* mapping = SceneMapping();
    const EnlightenSystemAtlasInformation* record = mapping != nullptr ? mapping->GetSystemAtlasForInputSystemHash(GuidToHash128(guid)) : nullptr;
    return record != nullptr && record->atlasSize > 0 ? GetRowBytesFromWidthAndFormat(record->atlasSize, TextureFormat(kAtlasFormat)) : 0;
}

// Goes from the radiosity hash to the loaded record, from its GUID to the live system, and from
// there to the atlas. A miss at any step gives null.
Texture2D* EnlightenRuntimeManager::GetSystemTexture(const Hash128& radiosityHash, int index) const
{
    if (index < 0 || index >= DynamicOutputTextures::kTextureCount)
        return nullptr;
    // The binary search needs the list in hash order, so it is sorted before the lookup.
    m_LoadedSystems.sort();
    const LoadedSystemData* found = std::lower_bound(m_LoadedSystems.begin(), m_LoadedSystems.end(), radiosityHash,
                                                     [](const LoadedSystemData& r, const Hash128& h) { return SortByHash(r.hash, h); });
    if (found == m_LoadedSystems.end() || found->hash != radiosityHash)
        return nullptr;
    SystemMap::const_iterator system = m_Systems.find(Hash128ToGuid(found->guid));
    if (system == m_Systems.end())
        return nullptr;
    // The cast is unchecked: it relies on m_Systems holding nothing but AtlasedSystem objects.
    const DynamicOutputTextures* atlas = static_cast<const AtlasedSystem*>(system->second)->GetAtlas();
    return atlas != nullptr ? ResolveGITexture(atlas->m_TextureIDs[index]) : nullptr;
}

// Builds the table with one entry per atlas, in the order of the scene mapping, and replaces the
// textures in the settings with it.
void EnlightenRuntimeManager::PatchLightmapsOnLightmapSettings()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    dynamic_array<RealtimeLightmapIDData> table(kMemTempAlloc);
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases())
    {
        // The atlas's first system stands for the whole atlas, since all systems in it share its
        // textures.
        Hash128 hash;
        if (atlas.firstSystemId >= 0 && size_t(atlas.firstSystemId) < mapping.GetSystems().size())
            hash = mapping.GetSystems()[size_t(atlas.firstSystemId)].radiositySystemHash;
        // An atlas with nothing loaded still gets an entry, made of black textures. Skipping it
        // would shift the index of every atlas after it.
        table.push_back({TextureIDOrBlack(GetSystemTexture(hash, 0)), TextureIDOrBlack(GetSystemTexture(hash, 1)),
                         TextureIDOrBlack(GetSystemTexture(hash, 2))});
    }
    settings->SetDynamicGILightmapTextures(table.data(), int(table.size()));
}

// Counts the marks afresh from the current mapping. An atlas that the mapping no longer names
// stays at 0, and SweepAtlases deletes it once its use count is 0 too.
void EnlightenRuntimeManager::MarkAtlasesForRendering()
{
    for (AtlasMap::value_type& entry : m_Atlases)
        entry.second->m_RenderMarks.store(0, std::memory_order_release);
    const EnlightenSceneMapping* mapping = SceneMapping();
    if (mapping == nullptr)
        return;
    for (const EnlightenSystemAtlasInformation& atlas : mapping->GetSystemAtlases())
    {
        AtlasMap::iterator found = m_Atlases.find(atlas.atlasHash);
        if (found != m_Atlases.end())
            found->second->m_RenderMarks.fetch_add(1, std::memory_order_acq_rel);
    }
}

void EnlightenRuntimeManager::ReallocatePendingCoefficients(int count)
{
    // Resizing can move the array, so the probe sets are detached from the kit before it changes.
    if (m_UpdateManager != nullptr)
        DetachAllProbeSetsFromUpdateManager();
    SphericalHarmonicsL1 zero;
    zero.SetZero();
    m_ProbeCoefficients.resize_initialized(size_t(count > 0 ? count : 0), zero);
    // The resize gives the initial value only to added elements; this also clears the coefficients
    // that were kept.
    for (SphericalHarmonicsL1& sh : m_ProbeCoefficients)
        sh = zero;
}

// Passes the address of the manager's own array, which ReallocatePendingCoefficients resizes in
// place.
void EnlightenRuntimeManager::SetRenderingLightProbesCoefficients(LightProbes* lightProbes)
{
    if (lightProbes != nullptr)
        lightProbes->SetRealtimeCoefficients(&m_ProbeCoefficients);
}

// Looks up in two steps, from ID to hash and from hash to record, so several IDs can lead to one
// record. The result points into the map and should not be held across changes to it.
const CubeMapRuntimeData* EnlightenRuntimeManager::GetCubemap(int cubeMapId) const
{
    GIMap<int32_t, Hash128, Int32Less>::const_iterator id = m_CubeMapIdToHash.find(cubeMapId);
    if (id == m_CubeMapIdToHash.end())
        return nullptr;
    GIMap<Hash128, CubeMapRuntimeData, Hash128Less>::const_iterator found = m_CubeMapRuntimeData.find(id->second);
    return found != m_CubeMapRuntimeData.end() ? &found->second : nullptr;
}

// Replaces whatever the list held with copies of the records, in the map's hash order and not by
// cube map ID.
void EnlightenRuntimeManager::GetCubemaps(dynamic_array<CubeMapRuntimeData>& out) const
{
    out.clear();
    out.reserve(m_CubeMapRuntimeData.size());
    for (const GIMap<Hash128, CubeMapRuntimeData, Hash128Less>::value_type& entry : m_CubeMapRuntimeData)
        out.push_back(entry.second);
}
