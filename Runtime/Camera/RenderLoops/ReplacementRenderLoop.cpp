/*
 * Draws objects with a chosen shader or depth only, in three stages: gather, sort, draw. The
 * public functions turn culled nodes or loop records into one entry for each material slot that
 * qualifies, with its sub-shader already resolved. The replacement path then draws all passes of
 * the chosen sub-shader, while the depth path draws a shadow caster pass and batches neighbours of
 * equal state. Entries point into the caller's nodes, which must stay in place until the call
 * returns. The view matrix comes from the render manager's current camera, so that has to be set
 * first.
 */
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"

#include <algorithm>
#include <cstring>
#include <string>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"

using Orlim::Material;

namespace
{
    // One material slot of one object, resolved while gathering so that the draw loops need no tag
    // lookup. The pointers are borrowed.
    struct RODataReplacement
    {
        uint32_t sortKey;
        // The full index used for drawing; the sort key holds just its low five bits.
        int subShaderIndex;
        Material* material;
        const VisibleNode* node;
        Shader* shader;
        // The slot in the renderer's material list, turned into a subset index when drawn.
        int materialIndex;
        // Compared by the replacement sort only; the depth sort goes by sortKey alone.
        uint32_t sortingLayerKey;
        uint16_t distanceSortPriority;
    };

    typedef dynamic_array<RODataReplacement> ReplacementEntries;

    // Sub-shader, static batch, coarse depth, then a few bits of the material.
    uint32_t ReplacementSortKey(int subShader, int staticBatchIndex, float depth, const Material* material)
    {
        uint32_t depthBits;
        std::memcpy(&depthBits, &depth, sizeof(depthBits));
        const uint32_t id = material != nullptr ? uint32_t(material->GetInstanceID()) : 0;
        // From the top: 5 bits of sub-shader, 8 of static batch, 10 of depth, 5 of material, and 4
        // left zero. The depth bits are the float's sign, exponent and first fraction bit: 1.0
        // gives 254, 1.5 gives 255 and 2.0 gives 256. Among depths of one sign the smaller
        // magnitude sorts first, and negative ones come after positive ones. Masked values can
        // collide (static batch 256 looks like 0), so a shared key does not prove equal state.
        return (uint32_t(subShader) & 0x1F) << 27 | (uint32_t(staticBatchIndex) & 0xFF) << 19 | (depthBits >> 22) << 9 | ((id >> 1) & 0x1F) << 4;
    }

    float CameraDepthOf(const Matrix4x4f& worldToCamera, const Vector3f& p)
    {
        // Only the matrix's third row is needed for the camera space z. The result is signed and
        // measured along the view axis, not a straight distance.
        return worldToCamera.Get(2, 0) * p.x + worldToCamera.Get(2, 1) * p.y + worldToCamera.Get(2, 2) * p.z + worldToCamera.Get(2, 3);
    }

    Matrix4x4f CurrentCameraMatrix()
    {
        Camera* camera = GetRenderManager().GetCurrentCamera();
        // With no current camera the identity is used, so depth becomes plain world z.
        return camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f::identity;
    }

    // An empty name becomes -1, which CalculateSubShaderIndexToUse reads as no tag: all objects
    // then use sub-shader 0.
    int TagIDOf(const std::string& name) { return name.empty() ? -1 : shadertag::GetShaderTagID(name.c_str()); }

    void AddReplacementObject(ReplacementEntries& entries, Material* material, const ShaderReplaceData& replace, const VisibleNode& node,
                              int materialIndex, int staticBatchIndex, float depth)
    {
        // An empty slot is drawn with the default material. Its override stays -1, so the tag is
        // looked up in the default material's shader.
        int overrideValue = -1;
        if (material != nullptr)
            overrideValue = material->GetOverrideTag(replace.replacementTagID);
        else
            material = Material::GetDefault();
        if (material == nullptr)
            return;
        const int subShader = CalculateSubShaderIndexToUse(material->GetShader(), replace.replacementShader, replace.replacementTagID, overrideValue);
        // The object has no value for the tag, or the replacement has no sub-shader for it, so it
        // is left out of the picture.
        if (subShader < 0)
            return;
        const BaseRenderer& renderer = *node.renderer;
        RODataReplacement& entry = entries.emplace_back();
        entry.sortKey = ReplacementSortKey(subShader, staticBatchIndex, depth, material);
        entry.subShaderIndex = subShader;
        entry.material = material;
        entry.node = &node;
        entry.shader = replace.replacementShader;
        entry.materialIndex = materialIndex;
        entry.sortingLayerKey = renderer.GetSortingKey();
        entry.distanceSortPriority = uint16_t(renderer.GetDistanceSortPriority());
    }

    void PerformRenderingReplacement(const Matrix4x4f& cameraMatrix, ReplacementEntries& entries, Techne::ShaderPassContext& passContext)
    {
        // Sorting layer decides first, then the packed key, then the higher priority: of 5 and 2,
        // the 5 draws first. Complete ties keep the order they were gathered in, which keeps
        // frames consistent.
        std::stable_sort(entries.begin(), entries.end(), [](const RODataReplacement& a, const RODataReplacement& b) {
            if (a.sortingLayerKey != b.sortingLayerKey)
                return a.sortingLayerKey < b.sortingLayerKey;
            if (a.sortKey != b.sortKey)
                return a.sortKey < b.sortKey;
            return a.distanceSortPriority > b.distanceSortPriority;
        });
        GfxDevice& device = GetGfxDevice();
        device.SetViewMatrix(cameraMatrix);
        for (const RODataReplacement& entry : entries)
        {
            const VisibleNode& node = *entry.node;
            // Goes before SetPassWithShader, which works from the same pass context.
            SetupLODFade(device, passContext, node.lodFade);
            const Techne::IntShader* parsed = entry.shader->GetParsedShader();
            // Guards the indexing below; the entry was made without checking its index against the
            // parsed shader.
            if (parsed == nullptr || size_t(entry.subShaderIndex) >= parsed->m_SubShaders.size())
                continue;
            const int passCount = int(parsed->m_SubShaders[entry.subShaderIndex]->m_Passes.size());
            for (int pass = 0; pass < passCount; ++pass)
            {
                // The pass comes from the replacement shader, while the property values come from
                // the object's own material. A null result skips this pass and leaves the
                // following ones to draw.
                const ChannelAssigns* channels = entry.material->SetPassWithShader(pass, entry.shader, passContext, entry.subShaderIndex);
                if (channels == nullptr)
                    continue;
                SetupObjectMatrix(device, node.worldMatrix, node.transformType);
                node.renderer->Render(node.renderer->GetSubsetIndex(entry.materialIndex), *channels);
            }
        }
    }

    void AddDepthPassObject(ReplacementEntries& entries, Material* material, const ShaderReplaceData& replace, const VisibleNode& node,
                            int materialIndex, int staticBatchIndex, float depth)
    {
        // Unlike the replacement path, an empty slot is dropped here and gets no default material.
        // The queue limit keeps transparent objects from writing depth.
        if (material == nullptr || material->GetActualRenderQueue() > kQueueIndexOpaqueSplit)
            return;
        Shader* materialShader = material->GetShader();
        const int subShader = CalculateSubShaderIndexToUse(materialShader, replace.replacementShader, replace.replacementTagID,
                                                           material->GetOverrideTag(replace.replacementTagID));
        if (subShader < 0)
            return;
        // Must follow the same choice as the index above: with no replacement, the index belongs
        // to the material's own shader.
        Shader* shader = replace.replacementShader != nullptr ? replace.replacementShader : materialShader;
        const Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        if (parsed == nullptr || size_t(subShader) >= parsed->m_SubShaders.size())
            return;
        int passIndex;
        // Asked only whether a caster pass exists. SetShadowCasterPassWithShader is given the same
        // shader and sub-shader when drawing, so passIndex is not kept.
        if (shader->GetShadowCasterPassToUse(subShader, passIndex) == nullptr)
            return;
        RODataReplacement& entry = entries.emplace_back();
        entry.sortKey = ReplacementSortKey(subShader, staticBatchIndex, depth, material);
        entry.subShaderIndex = subShader;
        entry.material = material;
        entry.node = &node;
        entry.shader = shader;
        entry.materialIndex = materialIndex;
        entry.sortingLayerKey = node.renderer->GetSortingKey();
        entry.distanceSortPriority = 0;
    }

    bool SameLODFade(float a, float b)
    {
        // Fades of different sign never match. Others fall into sixteenths: 0.50 and 0.55 both
        // give step 8 and can share a batch, 0.57 gives 9 and cannot. Negative fades must be
        // nearly equal.
        if ((a < 0.0f) != (b < 0.0f))
            return false;
        return a >= 0.0f ? std::floor(a * 16.0f) == std::floor(b * 16.0f) : std::fabs(a - b) <= 1e-6f;
    }

    void PerformRenderingDepthPass(const Matrix4x4f& cameraMatrix, ReplacementEntries& entries, bool noBatching,
                                   Techne::ShaderPassContext& passContext)
    {
        // Entries with equal state tend to end up side by side, which the batching below depends
        // on, since it compares only neighbours.
        std::stable_sort(entries.begin(), entries.end(), [](const RODataReplacement& a, const RODataReplacement& b) { return a.sortKey < b.sortKey; });
        GfxDevice& device = GetGfxDevice();
        RenderLoopStats stats;
        BatchRenderer batch(stats);
        device.SetViewMatrix(cameraMatrix);
        // Caster passes read the bias meant for shadow maps. Zero keeps a value left by an earlier
        // light from shifting the camera's depth.
        device.GetBuiltinParamValues().SetVectorParam(kShaderVecLightShadowBias, Vector4f(0, 0, 0, 0));
        // Caster passes then pick their depth-map variant, not the cube one of point lights.
        SetShadowsKeywords(passContext, kLightDirectional, kShadowHard, false, true);
        const RODataReplacement* previous = nullptr;
        // Kept across iterations: a run of equal entries reuses the result of its first one. If
        // that was null, the whole run is skipped.
        const ChannelAssigns* channels = nullptr;
        for (const RODataReplacement& entry : entries)
        {
            const VisibleNode& node = *entry.node;
            BaseRenderer& renderer = *node.renderer;
            const MaterialPropertyBlock* custom = renderer.GetCustomProperties();
            // Property blocks are compared by hash, and an object without one counts as 0.
            const uint32_t hash = custom != nullptr ? custom->GetHash() : 0;
            bool same = false;
            if (previous != nullptr)
            {
                const MaterialPropertyBlock* previousCustom = previous->node->renderer->GetCustomProperties();
                same = previous->material == entry.material && previous->shader == entry.shader && previous->subShaderIndex == entry.subShaderIndex &&
                       (previousCustom != nullptr ? previousCustom->GetHash() : 0) == hash && SameLODFade(previous->node->lodFade, node.lodFade);
            }
            if (same)
            {
                // With batching off, objects outside a static batch are drawn one at a time; those
                // with a nonzero static batch index may still be joined.
                if (noBatching && renderer.GetStaticBatchIndex() == 0)
                    batch.Flush();
            }
            else
            {
                // Pending objects must be drawn before the state changes, or they would be drawn
                // with the next entry's fade and pass.
                batch.Flush();
                SetupLODFade(device, passContext, node.lodFade);
                channels = entry.material->SetShadowCasterPassWithShader(entry.shader, passContext, entry.subShaderIndex);
            }
            previous = &entry;
            if (channels != nullptr)
                batch.Add(renderer, node, renderer.GetSubsetIndex(entry.materialIndex), channels);
        }
        // The last run has no following entry to flush it.
        batch.Flush();
    }

    Material* ResolvedMaterial(const BaseRenderer& renderer, int index)
    {
        return renderer.GetMaterial(index);
    }
}

void RenderSceneShaderReplacement(const dynamic_array<VisibleNode>& nodes, Shader* shader, const std::string& tagName,
                                  Techne::ShaderPassContext& passContext)
{
    // A null shader is passed on as it is; the overload called here returns early for it.
    ShaderReplaceData replace;
    replace.replacementShader = shader;
    replace.replacementTagID = TagIDOf(tagName);
    RenderSceneShaderReplacement(nodes, replace, passContext);
}

void RenderSceneShaderReplacement(const dynamic_array<VisibleNode>& nodes, const ShaderReplaceData& replace, Techne::ShaderPassContext& passContext)
{
    // The draw loop dereferences the entry's shader, so nothing may be gathered without one.
    if (replace.replacementShader == nullptr)
        return;
    const Matrix4x4f cameraMatrix = CurrentCameraMatrix();
    ReplacementEntries entries(kMemTempAlloc);
    entries.reserve(nodes.size() / 4);
    for (const VisibleNode& node : nodes)
    {
        const BaseRenderer& renderer = *node.renderer;
        // One depth, taken at the centre of the bounds, serves all materials of the node.
        const float depth = CameraDepthOf(cameraMatrix, node.worldAABB.GetCenter());
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
            AddReplacementObject(entries, ResolvedMaterial(renderer, i), replace, node, i, renderer.GetStaticBatchIndex(), depth);
    }
    PerformRenderingReplacement(cameraMatrix, entries, passContext);
}

void RenderSceneShaderReplacement(const RenderObjectDataContainer& records, Shader* shader, const std::string& tagName,
                                  Techne::ShaderPassContext& passContext)
{
    if (shader == nullptr)
        return;
    ShaderReplaceData replace;
    replace.replacementShader = shader;
    replace.replacementTagID = TagIDOf(tagName);
    const Matrix4x4f cameraMatrix = CurrentCameraMatrix();
    ReplacementEntries entries(kMemTempAlloc);
    entries.reserve(records.size() / 4);
    // A record already stands for one material slot and brings its own static batch and sort
    // distance, so neither an inner loop nor a depth calculation is needed.
    for (const RenderObjectData& record : records)
        AddReplacementObject(entries, ResolvedMaterial(*record.visibleNode->renderer, record.sourceMaterialIndex), replace, *record.visibleNode,
                             record.sourceMaterialIndex, record.staticBatchIndex, record.sortDistance);
    PerformRenderingReplacement(cameraMatrix, entries, passContext);
}

void RenderSceneDepthPass(const dynamic_array<VisibleNode>& nodes, const ShaderReplaceData& replace, bool noBatching,
                          Techne::ShaderPassContext& passContext)
{
    // No test for a replacement shader here: with none, each object draws its depth through its
    // own shader.
    const Matrix4x4f cameraMatrix = CurrentCameraMatrix();
    ReplacementEntries entries(kMemTempAlloc);
    entries.reserve(nodes.size() / 2);
    for (const VisibleNode& node : nodes)
    {
        const BaseRenderer& renderer = *node.renderer;
        // Mode 3 leaves out the whole object, whatever its materials. The overload for records
        // makes no such test.
        if (renderer.GetShadowCastingMode() == 3)
            continue;
        const float depth = CameraDepthOf(cameraMatrix, node.worldAABB.GetCenter());
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
            AddDepthPassObject(entries, ResolvedMaterial(renderer, i), replace, node, i, renderer.GetStaticBatchIndex(), depth);
    }
    PerformRenderingDepthPass(cameraMatrix, entries, noBatching, passContext);
}

void RenderSceneDepthPass(const RenderObjectDataContainer& records, const ShaderReplaceData& replace, bool noBatching,
                          Techne::ShaderPassContext& passContext)
{
    const Matrix4x4f cameraMatrix = CurrentCameraMatrix();
    ReplacementEntries entries(kMemTempAlloc);
    entries.reserve(records.size() / 2);
    for (const RenderObjectData& record : records)
        AddDepthPassObject(entries, ResolvedMaterial(*record.visibleNode->renderer, record.sourceMaterialIndex), replace, *record.visibleNode,
                           record.sourceMaterialIndex, record.staticBatchIndex, record.sortDistance);
    PerformRenderingDepthPass(cameraMatrix, entries, noBatching, passContext);
}
