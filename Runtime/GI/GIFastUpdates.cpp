/*
 * Refreshes the albedo and emission images of a realtime GI system in the system's own memory. The
 * full path turns the system's renderer records into a list of objects, renders them through two
 * replaceable function pointers into a temporary image, and copies the results over. The fast path
 * renders nothing and has the kit change one instance's colour inside the existing emission image.
 * Both paths size their work by GetAlbedoSize, so albedo and emission share one width and height.
 */
#include "Runtime/GI/GIFastUpdates.h"

#include <cstring>
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenRuntimeSettings.h"
#include "Runtime/GI/GIMaterials.h"
#include "Runtime/GI/LightConversion.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Interfaces/ITerrainManager.h"

namespace
{
    // Neither pointer is ever null: SetGIImageRenderFunctions puts the default back when it is
    // given null.
    GIImageRenderFunction s_RenderAlbedo = &RenderAlbedo;
    GIImageRenderFunction s_RenderEmissive = &RenderEmissive;

    // A missing mapping or a null record range leaves objects empty, and UpdateAlbedo then still
    // renders the empty list.
    void BuildRenderObjects(const Geo::GeoGuid& systemGuid, dynamic_array<AlbedoRendererObject>& objects)
    {
        const EnlightenSceneMapping* mapping = gi::SceneMapping();
        if (mapping == nullptr)
            return;
        const int systemIndex = mapping->GetSystemIdFromInputSystemHash(GuidToHash128(systemGuid));
        const EnlightenRendererInformation* records = mapping->GetRenderersBegin(systemIndex);
        const int count = mapping->GetRenderersSize(systemIndex);
        for (int i = 0; records != nullptr && i < count; ++i)
        {
            const EnlightenRendererInformation& record = records[i];
            // Texture scale 1 and offset 0 stay in force for everything but terrain chunks.
            AlbedoRendererObject object = {record.renderer.GetInstanceID(), {1, 1, 0, 0}, {1, 1}, {0, 0}};
            const Renderer* renderer = GetRendererFromInstanceId(object.instanceID);
            Vector4f st = EnlightenSceneMapping::GetDynamicLightmapSTInSystem(renderer, record);
            Vector4f chunk, part;
            ITerrainManager* terrains = GetITerrainManager();
            Object* terrain = GetTerrainFromInstanceId(object.instanceID);
            if (terrain != nullptr && mapping->GetTerrainChunkUVST(chunk, object.instanceID, GuidToHash128(systemGuid)))
            {
                // The chunk's part of the splat base map, drawn over the chunk's place in the system.
                object.textureScale[0] = chunk.x;
                object.textureScale[1] = chunk.y;
                object.textureOffset[0] = chunk.z;
                object.textureOffset[1] = chunk.w;
                // Applies part first and st second. With st (0.5, 0.5, 0.25, 0) and part (0.5,
                // 0.5, 0.5, 0) the offset is 0.25 + 0.5 * 0.5, so the result is (0.25, 0.25, 0.5,
                // 0).
                if (terrains != nullptr && terrains->GetTerrainChunkDynamicUVST(terrain, part))
                    st = Vector4f(st.x * part.x, st.y * part.y, st.z + part.z * st.x, st.w + part.w * st.y);
            }
            for (int k = 0; k < 4; ++k)
                object.uvScaleOffset[k] = st[k];
            objects.push_back(object);
        }
    }
}

void SetGIImageRenderFunctions(GIImageRenderFunction albedo, GIImageRenderFunction emissive)
{
    s_RenderAlbedo = albedo != nullptr ? albedo : &RenderAlbedo;
    s_RenderEmissive = emissive != nullptr ? emissive : &RenderEmissive;
}

bool UpdateAlbedo(const Geo::GeoGuid& systemGuid, bool withEmission, bool withBakedEmission)
{
    EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get();
    if (manager == nullptr)
        return false;
    SystemCoreData* data = manager->GetRadiosityDataManager().GetSystemData(manager->GetSystemHash(systemGuid));
    // Both images must exist even when withEmission is false, because that case clears the
    // emission image.
    if (data == nullptr || data->GetAlbedoTextureData() == nullptr || data->GetEmissiveTextureData() == nullptr)
        return false;
    int width = 0, height = 0;
    if (!data->GetAlbedoSize(width, height))
        return false;
    const size_t texels = size_t(width) * size_t(height);
    // Holds uninitialised memory until a render fills it, so it is copied out only after a render
    // returned true.
    dynamic_array<ColorRGBA32> image(kMemTempAlloc);
    image.resize_uninitialized(texels);
    dynamic_array<AlbedoRendererObject> objects(kMemTempAlloc);
    BuildRenderObjects(systemGuid, objects);

    // Renders at twice the final size per side with one downsample step: a 64 x 32 system renders
    // at 128 x 64 and ends as 2048 texels.
    if (!s_RenderAlbedo(2 * width, 2 * height, objects, image.data(), 1, 1, kGIRenderAlbedo, true, data->chartMask))
        return false;
    memcpy(data->GetAlbedoTextureData(), image.data(), texels * sizeof(ColorRGBA32));
    if (!withEmission)
    {
        memset(data->GetEmissiveTextureData(), 0, texels * sizeof(ColorRGBA32));
        return true;
    }
    // A failed emission render leaves the albedo just written and the emission as it was.
    const int emissionType = kGIRenderRealtimeEmission + (withBakedEmission ? kGIRenderBakedEmission : 0);
    // Can reuse image because the albedo has already been copied out of it.
    if (!s_RenderEmissive(2 * width, 2 * height, objects, image.data(), 1, 1, emissionType, true, data->chartMask))
        return false;
    memcpy(data->GetEmissiveTextureData(), image.data(), texels * sizeof(ColorRGBA32));
    return true;
}

bool FastUpdateEmissive(const Geo::GeoGuid& instanceGuid, SystemCoreData* data, const ColorRGBAf& colour)
{
    int width = 0, height = 0;
    if (data == nullptr || !data->GetAlbedoSize(width, height) || data->GetEmissiveTextureData() == nullptr ||
        data->albedoWorkspaceMaterialData == nullptr)
        return false;
    // The three colour channels go from gamma to linear, while alpha is passed on as it is.
    const Geo::v128 linear = {GammaToLinearGI(colour.r), GammaToLinearGI(colour.g), GammaToLinearGI(colour.b), colour.a};
    const int workspaceSize = Enlighten::CalcMaterialGuidsLookupWorkspaceSize(data->albedoWorkspaceMaterialData);
    // Scratch memory for this one call, sized by the kit from the system's material data.
    void* workspace = Geo::AlignedMalloc(size_t(workspaceSize), 16);
    const Geo::v128 k97 = {97, 97, 97, 97}, zero = {0, 0, 0, 0};
    const bool result = Enlighten::UpdateMaterialInAlbedoTextures(data->albedoWorkspaceMaterialData, nullptr, data->GetEmissiveTextureData(), k97,
                                                                  width, height, instanceGuid, Geo::kInvalidGuid, Geo::kInvalidGuid, zero,
                                                                  linear, zero, k97, workspace);
    Geo::AlignedFree(workspace);
    return result;
}
