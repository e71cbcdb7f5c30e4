/*
 * Keeps the registry of lights and turns a camera's active lights into per-object light lists and
 * shader constants. CullAllPerObjectLights schedules jobs that test visible nodes against the
 * active lights and write one sorted run of light indices per node. The Find functions read such a
 * run and append a compact block to a byte buffer, and the Setup functions load lights from these
 * blocks into the device. The active lights must keep their order and address meanwhile, as the
 * runs hold indices into them and the blocks hold pointers.
 */
#include "Runtime/Camera/LightManager.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/RendererProbeLookups.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    LightManager* s_LightManager = nullptr;

    enum { kVertexLightKeyword = 24, kMaxBlocks = 16, kLightObjectPairsPerJob = 500, kReservedLightsPerNode = 5 };
    enum { kDeferredLightingPathEntry = 3, kDeferredShadingPathEntry = 4 };

    // The list is a ring through the manager's head, so a linked node has both pointers set.
    // Unlink nulls both, which is what lets AddLight and RemoveLight be called twice for the same
    // light.
    bool IsLinked(const LightListNode& node) { return node.prev != nullptr || node.next != nullptr; }

    // The node must be linked, as both neighbours are dereferenced.
    void Unlink(LightListNode& node)
    {
        node.prev->next = node.next;
        node.next->prev = node.prev;
        node.prev = node.next = nullptr;
    }

    // Transparent materials, and shaders without a subshader for the deferred path, fall back to forward.
    bool NeedsForwardLights(const BaseRenderer& renderer, int renderPath)
    {
        // The caller asks only for paths 2 and 3, so anything but 2 means deferred shading here.
        const int entry = renderPath == 2 ? kDeferredLightingPathEntry : kDeferredShadingPathEntry;
        const int count = renderer.GetMaterialCount();
        // One forward material is enough to give the whole renderer a light list; a renderer
        // without materials gets none.
        for (int m = 0; m < count; ++m)
        {
            Material* material = renderer.GetMaterial(m);
            if (material == nullptr)
                material = Material::GetDefault();
            if (material == nullptr)
                return true;
            if (material->GetActualRenderQueue() > 2500)
                return true;
            const Shader* shader = material->GetShader();
            const Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
            if (parsed == nullptr || parsed->m_RenderPathSubShaders[entry] == -1)
                return true;
        }
        return false;
    }

    // A light with shadows counts sixteen times as bright: at equal render mode, one of intensity
    // 0.5 sorts as 8, ahead of an unshadowed one of 2. The mode bias is added afterwards,
    // unscaled.
    float DirectionalSortValue(const ActiveLight& light)
    {
        const float value = light.light->GetShadows() != kShadowNone ? light.sortIntensity * 16.0f : light.sortIntensity;
        return value + GetRenderModeSortBias(light.renderMode);
    }

    // A light at the object's centre sorts with its full intensity, one at half its range away
    // with 1 / 7.25 of it and one at its full range with 1 / 26. The object's size plays no part.
    float LocalSortValue(const ActiveLight& light, const Vector3f& objectCenter)
    {
        // The record's range is the light's: 1 / (1 + 25 d² / r²) without touching the light.
        const float value = light.sortIntensity / (1.0f + Light::CalcQuadFac(light.range) * SqrMagnitude(objectCenter - light.position));
        return value + GetRenderModeSortBias(light.renderMode);
    }

    // The spot's projection times its world-to-light matrix: the same for every object of the pass.
    Matrix4x4f SpotWorldToClip(const ActiveLight& light)
    {
        const float range = light.range;
        Matrix4x4f projection, flip;
        // The near plane scales with the range, 0.0005 for a range of 50, and has a floor of
        // 0.0001 so that a small range does not push it to zero.
        projection.SetPerspectiveCotan(light.light->GetCotanHalfSpotAngle(), std::max(range * 0.00001f, 0.0001f), range);
        // The light shines along its own +z, while the projection looks down -z, so z is mirrored
        // in between.
        flip.SetScale(Vector3f(1, 1, -1));
        return projection * flip * light.light->GetWorldToLocalMatrix();
    }

    bool IsSpotLightCulled(const ActiveLight& light, const Matrix4x4f& spotWorldToClip, uint32_t layerBit, bool treatAsLightmapped,
                           bool legacyDual, const VisibleNode& node)
    {
        // The baked data of such an object already holds this light, and adding it again would
        // light the object twice. With legacy dual lightmaps the light stays in the list.
        if (treatAsLightmapped && light.lightmapKind == 1 && !legacyDual)
            return true;
        if ((light.cullingMask & layerBit) == 0)
            return true;
        // A cheap reject by world boxes, so that the planes are extracted only for pairs that come
        // close.
        if (!IntersectAABBAABB(node.worldAABB, light.bounds))
            return true;
        // The object's own box against the cone, in the object's space.
        Plane planes[6];
        // Multiplying by the node's matrix yields planes in object space, where the local box can
        // be tested as it is. It fits a rotated object more tightly than the world box.
        ExtractProjectionPlanes(spotWorldToClip * node.worldMatrix, planes);
        return !IntersectAABBFrustumFull(node.localAABB, planes);
    }

    bool IsPointLightCulled(const ActiveLight& light, uint32_t layerBit, bool mixedSkip, const VisibleNode& node)
    {
        if (mixedSkip && light.lightmapKind == 1)
            return true;
        if ((light.cullingMask & layerBit) == 0)
            return true;
        const Sphere sphere(light.position, light.range);
        // The world box rejects quickly; the second test then uses the local box under its
        // transform, since the world box of a rotated object reaches beyond the object.
        return !IntersectAABBSphere(node.worldAABB, sphere) ||
               !IntersectTransformedAABBSphere(node.localAABB, node.worldMatrix, TransformType(node.transformType), sphere);
    }

    // Shared by the jobs of one pass and freed by the combine job. The nodes, active lights and
    // outputs are only borrowed and must outlive the fence. Each block job writes just its own
    // list and the offsets and nodes of its own range, so the blocks need no lock.
    struct PerObjectLightCullData
    {
        VisibleNode* nodes;
        size_t nodeCount;
        const ActiveLights* activeLights;
        int renderPath;
        bool legacyDual;
        bool hasTetrahedra;
        bool probesBaked;
        dynamic_array<CulledLight>* outLights;
        dynamic_array<uint32_t>* outOffsets;
        uint8_t* needsLights;
        // Start of each node's run within the list of its block, before the combine job shifts it
        // to the joined list.
        uint32_t* offsets;
        // Per active light; only the spot lights' entries are set.
        Matrix4x4f* spotWorldToClip;
        BlockRange ranges[kMaxBlocks];
        int blockCount;
        dynamic_array<CulledLight> blockLights[kMaxBlocks];
    };

    // Walks the active lights as five consecutive ranges, with i carried from loop to loop, so the
    // counts must match the order of the array. With 2 directional, 3 spot and 1 point light, the
    // spots are indices 2 to 4 and the point light is 5.
    void CullObjectLights(const PerObjectLightCullData& data, VisibleNode& node, dynamic_array<CulledLight>& out)
    {
        const ActiveLights& active = *data.activeLights;
        const BaseRenderer& renderer = *node.renderer;
        const uint32_t layerBit = 1u << renderer.GetLayer();
        const bool lightmapped = renderer.GetLightmapIndex(kStaticLightmap) < 0xFFFE;
        const bool probes = IsUsingLightProbesForRendering(renderer, data.hasTetrahedra, data.probesBaked);
        // Light probes carry baked light too, so a probe-lit object is treated like a lightmapped
        // one. On path 0 or with legacy dual lightmaps only a real lightmap counts.
        const bool treatAsLightmapped = lightmapped || (!data.legacyDual && probes && data.renderPath != 0);
        const bool mixedSkip = treatAsLightmapped && !data.legacyDual;
        const Vector3f center = node.worldAABB.GetCenter();
        // The list is shared by all nodes of the block; this node's run starts here.
        const size_t begin = out.size();
        const ActiveLight* lights = active.lights.data();

        size_t i = 0;
        for (; i < active.numDirLights; ++i)
        {
            const ActiveLight& light = lights[i];
            if ((mixedSkip && light.lightmapKind == 1) || (light.cullingMask & layerBit) == 0)
                continue;
            out.push_back(CulledLight{ uint32_t(i), DirectionalSortValue(light) });
        }
        const size_t spotEnd = i + active.numSpotLights;
        for (; i < spotEnd; ++i)
            if (!IsSpotLightCulled(lights[i], data.spotWorldToClip[i], layerBit, treatAsLightmapped, data.legacyDual, node))
                out.push_back(CulledLight{ uint32_t(i), LocalSortValue(lights[i], center) });
        const size_t pointEnd = i + active.numPointLights;
        for (; i < pointEnd; ++i)
            if (!IsPointLightCulled(lights[i], layerBit, mixedSkip, node))
                out.push_back(CulledLight{ uint32_t(i), LocalSortValue(lights[i], center) });
        // Whatever is appended beyond this size is an offscreen light. The sort below moves
        // entries but keeps the size, so the comparison after it still holds.
        const size_t onscreenSize = out.size();
        const size_t offSpotEnd = i + active.numOffScreenSpotLights;
        for (; i < offSpotEnd; ++i)
            if (!IsSpotLightCulled(lights[i], data.spotWorldToClip[i], layerBit, treatAsLightmapped, data.legacyDual, node))
                out.push_back(CulledLight{ uint32_t(i), LocalSortValue(lights[i], center) });
        const size_t offPointEnd = i + active.numOffScreenPointLights;
        for (; i < offPointEnd; ++i)
            if (!IsPointLightCulled(lights[i], layerBit, mixedSkip, node))
                out.push_back(CulledLight{ uint32_t(i), LocalSortValue(lights[i], center) });

        // Sorts only this node's run, highest value first, which the selection functions rely on
        // when they hand out pixel lights. Lights of equal value may end up in either order.
        std::sort(out.begin() + begin, out.end(), [](const CulledLight& a, const CulledLight& b) { return a.sortValue > b.sortValue; });
        node.hasOffscreenLights = out.size() != onscreenSize;
    }

    void PerObjectLightCullJob(void* userData, unsigned block)
    {
        PerObjectLightCullData& data = *static_cast<PerObjectLightCullData*>(userData);
        const BlockRange& range = data.ranges[block];
        dynamic_array<CulledLight>& out = data.blockLights[block];
        for (size_t n = range.startIndex; n < range.startIndex + range.rangeSize; ++n)
        {
            // Recorded for a node without lights as well, so that its run comes out empty: the
            // next node gets the same offset.
            data.offsets[n] = uint32_t(out.size());
            VisibleNode& node = data.nodes[n];
            if (!data.needsLights[n])
            {
                // CullObjectLights would set this flag but is skipped for the node, so an old
                // value has to be cleared here.
                node.hasOffscreenLights = false;
                continue;
            }
            CullObjectLights(data, node, out);
        }
    }

    // Joins the block lists in block order. The blocks must cover the nodes in ascending order, or
    // a run would not end where the run of the next node begins.
    void PerObjectLightCombineJob(void* userData)
    {
        PerObjectLightCullData* data = static_cast<PerObjectLightCullData*>(userData);
        dynamic_array<CulledLight>& outLights = *data->outLights;
        dynamic_array<uint32_t>& outOffsets = *data->outOffsets;
        size_t total = 0;
        for (int b = 0; b < data->blockCount; ++b)
            total += data->blockLights[b].size();
        outLights.clear();
        outLights.reserve(total);
        for (int b = 0; b < data->blockCount; ++b)
        {
            const BlockRange& range = data->ranges[b];
            // If the first block holds 7 lights, a node at offset 3 of the second block ends up at
            // 10.
            const uint32_t base = uint32_t(outLights.size());
            for (size_t n = range.startIndex; n < range.startIndex + range.rangeSize; ++n)
                outOffsets[n] = data->offsets[n] + base;
            const dynamic_array<CulledLight>& lights = data->blockLights[b];
            for (const CulledLight& light : lights)
                outLights.push_back(light);
        }
        // The entry past the last node closes its run, so the length of run n is entry n + 1 minus
        // entry n without a special case.
        outOffsets[data->nodeCount] = uint32_t(total);
        // The raw arrays go first, because their pointers are lost with data.
        ORLIM_FREE(kMemTempJobAlloc, data->offsets);
        ORLIM_FREE(kMemTempJobAlloc, data->spotWorldToClip);
        ORLIM_FREE(kMemTempJobAlloc, data->needsLights);
        ORLIM_DELETE(data, kMemTempJobAlloc);
    }

    // Adds a light to the block's spherical harmonics as if it were directional, seen from the
    // object's centre. The weight lets a light at the pixel boundary enter with only part of its
    // strength.
    void AddLightToSH(const VisibleNode& node, const Light& light, ForwardLightsBlock& block, float weight)
    {
        Vector3f direction;
        ColorRGBAf color = light.GetFinalColor();
        if (light.GetType() == kLightDirectional)
        {
            const Orlim::GameObject* gameObject = light.GetGameObjectPtr();
            const Transform* transform = gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryComponentTransform()) : nullptr;
            direction = transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, -1)) : Vector3f(0, 0, -1);
        }
        else
        {
            const Vector3f toLight = light.GetWorldPosition() - node.worldAABB.GetCenter();
            const float distance = Magnitude(toLight);
            // A light right at the centre has no direction, and dividing by its distance would
            // blow up.
            direction = distance > 0.00001f ? toLight / distance : Vector3f(0, 0, 0);
            const float s = SqrMagnitude(node.localAABB.GetExtent());
            const float d = SqrMagnitude(toLight);
            // The light is never taken as nearer than the object's own extent: with an extent of
            // (3, 0, 4) s is 25, so a light 2 units away is attenuated as if it were 5 away.
            float a = light.AttenuateApprox(std::max(s, d));
            // For an extent of length 10 and a range of 5 the factor below is 25 / 100, a quarter.
            const float rangeSquared = light.GetRange() * light.GetRange();
            // A light inside a large object lights it as a whole, not at full strength.
            if (s > rangeSquared)
                a *= rangeSquared / s;
            color = ColorRGBAf(color.r * a, color.g * a, color.b * a, color.a * a);
        }
        block.sh.AddDirectionalLight(direction, ColorRGBAf(color.r * weight, color.g * weight, color.b * weight, color.a * weight));
    }

    // Limited by the device, by eight and by the lights at hand. As the lists are sorted, the cut
    // drops the lowest values.
    int MaxVertexLights(unsigned count)
    {
        return std::min(std::min(GetGraphicsCaps().gl.maxLights, 8), int(count));
    }
}

// ---- registry ----

LightManager::LightManager()
{
    // An empty ring points at itself, so inserting and unlinking need no null or end checks.
    m_Head.prev = m_Head.next = &m_Head;
}

LightManager::~LightManager()
{
    // The lights are not owned, only unlinked. One that outlives the manager is left with null
    // pointers, so removing it later does nothing.
    while (m_Head.next != &m_Head)
        Unlink(*m_Head.next);
}

void LightManager::InitializeClass()
{
    // GetLightManager may have created the manager already; a repeated call keeps it and its
    // lights.
    if (s_LightManager == nullptr)
        s_LightManager = ORLIM_NEW(LightManager, kMemRenderer)();
    InstallLightCullingHooks(true);
}

void LightManager::CleanupClass()
{
    InstallLightCullingHooks(false);
    if (s_LightManager != nullptr)
        ORLIM_DELETE(s_LightManager, kMemRenderer);
}

LightManager& GetLightManager()
{
    if (s_LightManager == nullptr)
        LightManager::InitializeClass();
    return *s_LightManager;
}

void LightManager::AddLight(Light* light)
{
    LightListNode& node = light->GetListNode();
    // Adding a linked light again moves it to the end; linking it twice would break the ring.
    if (IsLinked(node))
        Unlink(node);
    // Inserting before the head appends at the end. The head's prev is replaced last, since the
    // steps before it still need the old tail.
    node.prev = m_Head.prev;
    node.next = &m_Head;
    m_Head.prev->next = &node;
    m_Head.prev = &node;
}

void LightManager::RemoveLight(Light* light)
{
    LightListNode& node = light->GetListNode();
    if (IsLinked(node))
        Unlink(node);
}

std::vector<Light*> LightManager::GetLights(LightType type, int layer) const
{
    // The layer wraps at 32, which keeps the shift defined: layer 33 tests bit 1.
    const uint32_t bit = 1u << (layer & 31);
    std::vector<Light*> result;
    for (Light* light : *this)
        if (light->GetType() == type && (light->GetCullingMask() & bit) != 0)
            result.push_back(light);
    return result;
}

size_t LightManager::GetLightCount() const
{
    size_t count = 0;
    // No count is stored, so each call walks the whole ring.
    for (const LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
        ++count;
    return count;
}

// ---- per-object light culling ----

void CullAllPerObjectLights(JobFence& fence, int renderPath, dynamic_array<VisibleNode>& visibleNodes,
                            const ActiveLights& activeLights, dynamic_array<CulledLight>& culledLights,
                            dynamic_array<uint32_t>& lightOffsets)
{
    const size_t nodeCount = visibleNodes.size();
    const size_t lightCount = activeLights.lights.size();
    // No job is scheduled, and the fence and both outputs stay as they were, so a reader cannot
    // count on lightOffsets having an entry per node.
    if (nodeCount == 0 || lightCount == 0)
        return;

    // The combine job grows the outputs on a worker: only job memory may move between threads.
    if (culledLights.capacity() == 0)
        culledLights.set_memory_label(kMemTempJobAlloc);
    // Sized here so that the combine job only has to fill it in; the extra entry holds the total.
    lightOffsets.resize_uninitialized(nodeCount + 1);

    PerObjectLightCullData* data = ORLIM_NEW(PerObjectLightCullData, kMemTempJobAlloc)();
    data->nodes = visibleNodes.data();
    data->nodeCount = nodeCount;
    data->activeLights = &activeLights;
    data->renderPath = renderPath;
    const LightmapSettings* lightmapSettings = GetLightmapSettingsPtr();
    data->legacyDual = lightmapSettings != nullptr && lightmapSettings->GetLightmapsModeLegacy() == 1;
    data->hasTetrahedra = lightmapSettings != nullptr && lightmapSettings->HasLightProbeTetrahedra();
    data->probesBaked = lightmapSettings != nullptr && lightmapSettings->AreLightProbesBaked();
    data->outLights = &culledLights;
    data->outOffsets = &lightOffsets;

    // Rounds up to whole jobs: 20 lights against 300 nodes make 6000 pairs, thus 12 jobs and
    // blocks of 25 nodes. With many lights and few nodes the division gives 0, which the lower
    // bound of 1 catches.
    const size_t jobs = (lightCount * nodeCount + kLightObjectPairsPerJob - 1) / kLightObjectPairsPerJob;
    const int blockSize = std::max(1, int(nodeCount / std::max<size_t>(jobs, 1)));
    data->blockCount = ConfigureBlockRangesWithMinIndicesPerJob(data->ranges, int(nodeCount), blockSize);
    data->offsets = static_cast<uint32_t*>(ORLIM_MALLOC(kMemTempJobAlloc, sizeof(uint32_t) * nodeCount));
    data->needsLights = static_cast<uint8_t*>(ORLIM_MALLOC(kMemTempJobAlloc, nodeCount));
    data->spotWorldToClip = static_cast<Matrix4x4f*>(ORLIM_MALLOC(kMemTempJobAlloc, sizeof(Matrix4x4f) * lightCount));
    // The jobs read this array only within the two spot ranges, so the entries of other lights can
    // stay unwritten.
    for (size_t i = 0; i < lightCount; ++i)
        if (activeLights.lights[i].type == kLightSpot)
            data->spotWorldToClip[i] = SpotWorldToClip(activeLights.lights[i]);
    for (int b = 0; b < data->blockCount; ++b)
    {
        data->blockLights[b].set_memory_label(kMemTempJobAlloc);
        // Only a starting size: a block of 25 nodes takes 125 lights before its list has to grow.
        data->blockLights[b].reserve(data->ranges[b].rangeSize * kReservedLightsPerNode);
    }

    const bool deferred = renderPath == 2 || renderPath == 3;
    // Decided before the jobs start, so the workers read one byte per node instead of walking
    // materials and shaders. Outside the deferred paths each node gets a list.
    for (size_t n = 0; n < nodeCount; ++n)
        data->needsLights[n] = !deferred || NeedsForwardLights(*visibleNodes[n].renderer, renderPath) ? 1 : 0;

    // From here on data belongs to the jobs and must not be touched, as the combine job may
    // already have deleted it.
    ScheduleJobForEachInternal(fence, &PerObjectLightCullJob, data, unsigned(data->blockCount), &PerObjectLightCombineJob);
}

bool IsObjectWithinShadowRange(const ShadowCullData& data, const AABB& bounds)
{
    // The address of the sixth plane with a mask of 1 tests that plane alone.
    if (!data.useSphereCulling)
        return IntersectAABBPlaneBounds(bounds, &data.shadowCullPlanes[5], 1);
    // A centre inside the sphere settles it early; a large object with its centre outside may
    // still reach in, which the box test finds.
    if (SqrMagnitude(bounds.GetCenter() - data.shadowCullCenter) < data.shadowCullSquareRadius)
        return true;
    return IntersectAABBSphere(bounds, Sphere(data.shadowCullCenter, data.shadowCullRadius));
}

// ---- selection ----

void LightManager::FindVertexLightsForObject(dynamic_array<uint8_t>& dest, const CulledLight* lights, unsigned count,
                                             const ActiveLights& activeLights, const VisibleNode&)
{
    const int c = MaxVertexLights(count);
    const size_t offset = dest.size();
    // The entry is a 32-bit count followed directly by that many pointers. Four bytes in, the
    // pointers may be unaligned, so they are written with memcpy and have to be read in the same
    // way.
    dest.resize_uninitialized(offset + sizeof(uint32_t) + sizeof(const ActiveLight*) * size_t(c), true);
    const uint32_t stored = uint32_t(c);
    memcpy(dest.data() + offset, &stored, sizeof(stored));
    for (int i = 0; i < c; ++i)
    {
        const ActiveLight* light = &activeLights.lights[lights[i].lightIndex];
        memcpy(dest.data() + offset + sizeof(uint32_t) + sizeof(light) * size_t(i), &light, sizeof(light));
    }
}

void LightManager::FindForwardLightsForObject(dynamic_array<uint8_t>& dest, const CulledLight* lights, unsigned count,
                                              const ActiveLights& activeLights, const VisibleNode& node,
                                              const FindForwardLightsParams& params)
{
    // Deals out the sorted lights: one main directional light, then pixel lights up to the limit,
    // then up to four vertex lights, and the rest into spherical harmonics. Each group takes from
    // what the earlier ones left, so the list must arrive sorted by falling value.
    const BaseRenderer& renderer = *node.renderer;
    const uint32_t layerBit = 1u << renderer.GetLayer();
    const LightmapSettings* lightmapSettings = GetLightmapSettingsPtr();
    const bool probes = lightmapSettings != nullptr &&
                        IsUsingLightProbesForRendering(renderer, lightmapSettings->HasLightProbeTetrahedra(), lightmapSettings->AreLightProbesBaked());
    const bool probeMixed = probes && (params.flags & FindForwardLightsParams::kLegacyDualLightmaps) == 0;
    const ActiveLight* records = activeLights.lights.data();

    // Offscreen lights only feed vertex-lit objects; the others drop them.
    dynamic_array<CulledLight> onscreen(kMemTempAlloc);
    if ((params.flags & FindForwardLightsParams::kVertexLightsOnly) == 0 && node.hasOffscreenLights)
    {
        for (unsigned i = 0; i < count; ++i)
            if (!records[lights[i].lightIndex].offscreen)
                onscreen.push_back(lights[i]);
        // From here on lights points into onscreen, which is why that array is declared outside
        // this block.
        lights = onscreen.data();
        count = unsigned(onscreen.size());
    }

    // Room for every light behind the block; the block shrinks to what it holds at the end.
    const size_t offset = dest.size();
    // The one extra slot is for the light at the pixel boundary, which can be listed both as a
    // pixel and as a vertex light.
    dest.resize_uninitialized(offset + sizeof(ForwardLightsBlock) + sizeof(const ActiveLight*) * (size_t(count) + 1), true);
    // block and additional point into dest, so dest must not grow while they are in use.
    ForwardLightsBlock& block = *reinterpret_cast<ForwardLightsBlock*>(dest.data() + offset);
    const ActiveLight** additional = const_cast<const ActiveLight**>(block.GetLights());
    block.mainLight = nullptr;
    block.addLightCount = 0;
    block.vertexLightCount = 0;
    block.lastAddLightBlend = 1.0f;
    block.lastVertexLightBlend = 1.0f;

    if ((params.flags & FindForwardLightsParams::kVertexLightsOnly) != 0)
    {
        // Vertex-lit objects get no main light and no ambient term here, just the first lights of
        // the list, offscreen ones included.
        block.sh.SetZero();
        const int h = MaxVertexLights(count);
        block.vertexLightCount = h;
        for (int i = 0; i < h; ++i)
            additional[i] = &records[lights[i].lightIndex];
        dest.resize_uninitialized(offset + sizeof(ForwardLightsBlock) + sizeof(const ActiveLight*) * size_t(h));
        return;
    }

    const ActiveLight* mainLight = nullptr;
    if (activeLights.hasMainLight)
    {
        // This record comes straight from the active lights and not from the object's culled list,
        // so the layer and mixed-light tests have to be made again.
        const ActiveLight& first = records[0];
        if ((first.cullingMask & layerBit) != 0 && !first.hasCookie && !(probeMixed && first.lightmapKind == 1))
            mainLight = &first;
    }
    // An object with probes starts at zero because its probe is added further down; starting from
    // the ambient term would count ambient light twice.
    if (probes)
        block.sh.SetZero();
    else
        block.sh = params.ambientSH;

    // Four vertex lights are kept at most; the fifth slot gives room to shift them when the
    // boundary light is put in front.
    const ActiveLight* vertex[5];
    int addCount = 0, vertexCount = 0, lastPixel = -1;
    const bool lightmappedObject = (params.flags & FindForwardLightsParams::kLightmapped) != 0;
    const bool noAdditional = (params.flags & FindForwardLightsParams::kNoAdditionalPixelLights) != 0;
    for (unsigned i = 0; i < count; ++i)
    {
        const ActiveLight& a = records[lights[i].lightIndex];
        const int mode = a.renderMode;
        const bool realtimeOnLightmapped = lightmappedObject && a.lightmapKind == 0;
        if (lights[i].lightIndex == 0 && mainLight != nullptr && !realtimeOnLightmapped)
            continue;
        // Reached without a main light from record 0: the first directional light in the list that
        // has no cookie and is not marked unimportant can take its place.
        if (mainLight == nullptr && a.type == kLightDirectional && mode != kLightRenderModeNotImportant && !a.hasCookie &&
            !realtimeOnLightmapped)
        {
            mainLight = &a;
            continue;
        }
        // Important lights ignore the limit. With a limit of 2 and three important lights all
        // three become pixel lights, and an auto light after them gets no slot.
        const bool pixelCandidate = mode == kLightRenderModeImportant || (mode == kLightRenderModeAuto && addCount < params.maxPixelLights);
        // With additional pixel lights switched off, a candidate falls through and can still count
        // as a vertex light or enter the harmonics.
        if (pixelCandidate && !noAdditional)
        {
            additional[addCount++] = &a;
            // There is a boundary to blend only when an auto light fills the last slot. If an
            // important light fills it, lastPixel stays -1.
            if (addCount == params.maxPixelLights && mode != kLightRenderModeImportant)
                lastPixel = int(i);
            continue;
        }
        // What is left over is dropped for a lightmapped object, which gets neither vertex lights
        // nor extra harmonics.
        if (lightmappedObject)
            continue;
        // The vertex slots pass a position to the shader, which a directional light cannot use, so
        // it goes into the harmonics, as do local lights once four slots are taken.
        if (a.type == kLightDirectional || vertexCount > 3)
            AddLightToSH(node, *a.light, block, 1.0f);
        else
            vertex[vertexCount++] = &a;
    }

    // Used below as the list position of the last vertex light: 2 pixel and 4 vertex lights give
    // 5.
    int o = addCount + vertexCount - 1;
    // Both neighbours in the list are read, so a boundary at the first or last light gets no
    // blend.
    if (lastPixel > 0 && lastPixel < int(count) - 1)
    {
        const float gap = lights[lastPixel - 1].sortValue - lights[lastPixel + 1].sortValue;
        if (gap < GetRenderModeSortBias(kLightRenderModeImportant))
        {
            // With values 3.0, 2.2 and 2.0 around the boundary the gap is 1.0 and the blend about
            // 0.2. The closer the next light comes, the nearer this falls to 0, so two lights can
            // trade places without a visible jump. The 0.001 prevents a division by zero for equal
            // values.
            const float blend = std::clamp((lights[lastPixel].sortValue - lights[lastPixel + 1].sortValue) / (gap + 0.001f), 0.0f, 1.0f);
            block.lastAddLightBlend = blend;
            if (!lightmappedObject)
            {
                // The light at the boundary also enters the non-pixel side with the rest of its weight.
                const ActiveLight& boundary = records[lights[lastPixel].lightIndex];
                if (boundary.type == kLightDirectional)
                    AddLightToSH(node, *boundary.light, block, 1.0f - blend);
                else
                {
                    const int oldVertexCount = vertexCount;
                    for (int v = vertexCount; v > 0; --v)
                        vertex[v] = vertex[v - 1];
                    // It has to be slot 0, because SetupForwardBaseLights applies the remaining
                    // weight to that slot.
                    vertex[0] = additional[addCount - 1];
                    ++vertexCount;
                    if (vertexCount == 5)
                    {
                        // The last vertex light falls off the end, and o steps back to the one
                        // before it: with 2 pixel and 4 vertex lights it goes from 5 to 4.
                        vertexCount = 4;
                        o = addCount + oldVertexCount - 2;
                    }
                }
            }
        }
    }

    // The same blend at the far end of the vertex lights. When no light follows, nothing can take
    // over and the weight stays 1.
    if (vertexCount > 0 && o > 0 && o < int(count) - 1)
    {
        const float gap = lights[o - 1].sortValue - lights[o + 1].sortValue;
        if (gap < GetRenderModeSortBias(kLightRenderModeImportant))
            block.lastVertexLightBlend = std::clamp((lights[o].sortValue - lights[o + 1].sortValue) / (gap + 0.001f), 0.0f, 1.0f);
    }

    if (probes)
    {
        SphericalHarmonicsL2 probe;
        // If the lookup fails, the harmonics keep only the lights added above.
        if (GetLightProbeCoefficients(*node.renderer, node.worldAABB, probe))
            block.sh.AddWeighted(probe, 1.0f);
    }

    block.mainLight = mainLight;
    block.addLightCount = addCount;
    block.vertexLightCount = vertexCount;
    // The vertex lights could not be written earlier, as their place directly behind the pixel
    // lights depends on the final addCount.
    std::copy(vertex, vertex + vertexCount, additional + addCount);
    dest.resize_uninitialized(offset + sizeof(ForwardLightsBlock) + sizeof(const ActiveLight*) * size_t(addCount + vertexCount));
}

// ---- shader constants ----

void LightManager::SetupVertexLights(int count, const ActiveLight* const* lights)
{
    GfxDevice& device = GetGfxDevice();
    const int n = std::min(count, GetGraphicsCaps().gl.maxLights);
    for (int i = 0; i < n; ++i)
        const_cast<Light*>(lights[i]->light)->SetupVertexLight(i, lights[i]->fade);
    // Slots beyond n may still be set from an object with more lights.
    device.DisableLights(n);
}

void LightManager::SetupForwardBaseLights(const ForwardLightsBlock& block)
{
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    const ActiveLight* const* vertexLights = block.GetLights() + block.addLightCount;
    // Each vector holds one coordinate of all four lights. Unused slots keep a black colour and so
    // add nothing.
    Vector4f posX(0, 0, 0, 0), posY(0, 0, 0, 0), posZ(0, 0, 0, 0), atten(1, 1, 1, 1);
    Vector4f colors[4] = { Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0) };
    for (int j = 0; j < block.vertexLightCount && j < 4; ++j)
    {
        // A spot or point light split at the pixel boundary sits in slot 0 and gets what the pixel
        // side leaves: a blend of 0.2 there gives 0.8 here. If slot 0 is also the last one, this
        // rule wins over the vertex blend.
        float fade = 1.0f;
        if (j == 0 && block.lastAddLightBlend != 1.0f)
            fade = 1.0f - block.lastAddLightBlend;
        else if (j == block.vertexLightCount - 1)
            fade = block.lastVertexLightBlend;
        const Light& light = *vertexLights[j]->light;
        const Vector3f& p = light.GetWorldPosition();
        posX[j] = p.x;
        posY[j] = p.y;
        posZ[j] = p.z;
        atten[j] = Light::CalcQuadFac(light.GetRange());
        const ColorRGBAf& c = light.GetFinalColor();
        colors[j] = Vector4f(c.r * fade, c.g * fade, c.b * fade, c.a * fade);
    }
    ShaderKeywordSet& keywords = Techne::g_SharedPassContext->keywords;
    // Without vertex lights the vectors keep their old values and just the keyword goes off, so a
    // shader may read them only under that keyword.
    if (block.vertexLightCount > 0)
    {
        params.SetVectorParam(kShaderVec4LightPosX0, posX);
        params.SetVectorParam(kShaderVec4LightPosY0, posY);
        params.SetVectorParam(kShaderVec4LightPosZ0, posZ);
        params.SetVectorParam(kShaderVec4LightAtten0, atten);
        for (int j = 0; j < 4; ++j)
            params.SetVectorParam(kShaderVecLightColor0 + j, colors[j]);
        keywords.Enable(kVertexLightKeyword);
    }
    else
        keywords.Disable(kVertexLightKeyword);

    if (block.mainLight == nullptr)
    {
        // A black colour is enough to switch the main light off; the direction and matrix set
        // before remain.
        params.SetVectorParam(kShaderVecForwardLightColor, Vector4f(0, 0, 0, 0));
        return;
    }
    const Light& main = *block.mainLight->light;
    const Orlim::GameObject* gameObject = main.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryComponentTransform()) : nullptr;
    const Vector3f toLight = transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, -1)) : Vector3f(0, 0, -1);
    // A w of 0 marks a direction, where SetupForwardAddLight writes 1 for a position, so one
    // shader constant serves both kinds.
    params.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(toLight.x, toLight.y, toLight.z, 0.0f));
    main.GetMatrix(&main.GetWorldToLocalMatrix(), &params.GetWritableMatrixParam(kShaderMatLightMatrix));
    main.SetLightKeyword();
    // The main light is never split between the pixel and vertex side, so it goes in at full
    // strength.
    main.SetPropsToTechne(1.0f);
}

// Writes the same position, matrix and keyword state as the main light, so whatever uses one
// light's values has to be drawn before the next call replaces them.
void LightManager::SetupForwardAddLight(Light* light, float fade)
{
    BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    if (light->GetType() == kLightDirectional)
    {
        const Orlim::GameObject* gameObject = light->GetGameObjectPtr();
        const Transform* transform = gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryComponentTransform()) : nullptr;
        const Vector3f toLight = transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, -1)) : Vector3f(0, 0, -1);
        params.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(toLight.x, toLight.y, toLight.z, 0.0f));
    }
    else
    {
        const Vector3f& p = light->GetWorldPosition();
        params.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(p.x, p.y, p.z, 1.0f));
    }
    light->GetMatrix(&light->GetWorldToLocalMatrix(), &params.GetWritableMatrixParam(kShaderMatLightMatrix));
    light->SetLightKeyword();
    light->SetPropsToTechne(fade);
}
