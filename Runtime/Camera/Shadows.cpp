/*
 * Renders one light's shadow map and publishes the cascade values receivers need to sample it.
 * RenderShadowMaps is the entry: it rejects unusable input, lets SetupCascades fill the split
 * fields of ShadowCameraData, takes a pooled texture, waits for caster culling and then takes a
 * spot, point or directional path. These paths differ in their matrices, bias and targets, but
 * they all draw through RenderCasters, which picks casters by a bit in visibleCascades.
 * SetCascadedShadowShaderParams comes afterwards, because it reads the matrices and the split
 * distances and spheres that the first call left behind.
 */
#include "Runtime/Camera/Shadows.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/Camera/ShadowedLight.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/BoundingUtils.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffer/RenderEventsContext.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/GraphicsHelper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/dynamic_array.h"

using Orlim::Material;

namespace
{
    enum { kLightEventBeforeShadowMap = 0, kLightEventAfterShadowMap = 1 };
    // Compared with the layout's format to decide whether the map may be filtered bilinearly.
    enum { kShadowRTFormatNative = 3 };
    enum { kShadowMapKeywordSingleCascade = 12 };
    const int kShadowMapDepthBits16 = 1;

    // One renderer to draw. Its parts are the half-open range partsBegin to partsEnd in the shared
    // part array, and the range is never empty because CollectShadowCasters drops a renderer that
    // yields no part.
    struct ShadowCasterData
    {
        BaseRenderer* renderer;
        TransformInfo transform;
        int partsBegin;
        int partsEnd;
        // Bit i set means the caster is drawn by RenderCasters(i). Spot lights keep the initial
        // value 1, point lights rewrite bit 0 for each face, and directional lights store the
        // result of cascade culling.
        uint32_t visibleCascades;
        float lodFade;
    };

    // One material slot that has a shadow caster pass. Slots without one are skipped, so a part's
    // position in the array says nothing about its slot number.
    struct ShadowCasterPartData
    {
        int subsetIndex;
        int subShaderIndex;
        // The camera's replacement shader when there is one, otherwise the material's own.
        Shader* shader;
        Material* material;
    };

    // A small record to sort in place of the casters themselves. It refers to them by index, so
    // neither array may be reordered while a sorted list is in use.
    struct CompactCasterSortData
    {
        uint64_t key;
        int casterIndex;
        int partIndex;
    };

    // What PrepareCascade works out for one cascade. The values are usable only when enabled is
    // true, which is set as its very last step.
    struct ShadowCascadeSetup
    {
        bool enabled = false;
        Matrix4x4f lightMatrix;
        Matrix4x4f view;
        Matrix4x4f projection;
        Matrix4x4f textureMatrix;
        Vector3f sphereCentre = Vector3f(0, 0, 0);
        // Only the stable fit sets a sphere; with the close fit the radius keeps this huge
        // negative value.
        float sphereRadius = -1e9f;
        float texelX = 0;
        float texelY = 0;
        // Distances from the camera, used to cull casters per cascade. The orthoNear and orthoFar
        // pair below is measured from the light instead.
        float nearDistance = 0;
        float farDistance = 0;
        float orthoNear = 0;
        float orthoFar = 0;
    };

    typedef dynamic_array<ShadowCasterData> ShadowCasters;
    typedef dynamic_array<ShadowCasterPartData> ShadowCasterParts;

    // Falls back to default settings when there is no settings manager or it holds no levels, so
    // callers need no null check. The defaults are static, which keeps the returned reference
    // valid.
    const QualitySettings::QualitySetting& ShadowQuality()
    {
        static const QualitySettings::QualitySetting kDefaults;
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetQualitySettingsCount() > 0 ? quality->GetCurrent() : kDefaults;
    }

    // A general 4x4 inverse, because it is used on a perspective projection as well as on light
    // transforms.
    Matrix4x4f InvertedShadowMatrix(const Matrix4x4f& m)
    {
        Matrix4x4f out;
        InvertMatrix4x4_Full(m.GetPtr(), out.GetPtr());
        return out;
    }

    // Clip [-1, 1] to texture [0, 1] on every axis.
    Matrix4x4f ScaleBiasHalf()
    {
        Matrix4x4f m;
        m.SetIdentity();
        for (int i = 0; i < 3; ++i)
        {
            // Column 3 is the offset, so each axis becomes 0.5 * v + 0.5: -1 gives 0, 0 gives 0.5
            // and 1 gives 1.
            m.Get(i, i) = 0.5f;
            m.Get(i, 3) = 0.5f;
        }
        return m;
    }

    // The test is negated so that a NaN bound counts as empty too. A box whose minimum equals its
    // maximum is a point and does not count as empty.
    bool IsEmpty(const MinMaxAABB& bounds)
    {
        return !(bounds.m_Min.x <= bounds.m_Max.x && bounds.m_Min.y <= bounds.m_Max.y && bounds.m_Min.z <= bounds.m_Max.z);
    }

    void Encapsulate(MinMaxAABB& bounds, const AABB& box)
    {
        const Vector3f lo = box.GetMin(), hi = box.GetMax();
        bounds.m_Min = Vector3f(std::min(bounds.m_Min.x, lo.x), std::min(bounds.m_Min.y, lo.y), std::min(bounds.m_Min.z, lo.z));
        bounds.m_Max = Vector3f(std::max(bounds.m_Max.x, hi.x), std::max(bounds.m_Max.y, hi.y), std::max(bounds.m_Max.z, hi.z));
    }

    // True when even the corner nearest to each of the six planes is on its positive side;
    // touching a plane still counts as inside.
    bool WhollyInside(const AABB& box, const Plane* planes)
    {
        for (int i = 0; i < 6; ++i)
        {
            const Plane& p = planes[i];
            const Vector3f& e = box.GetExtent();
            // The half extents projected on the plane normal. For extents (1, 2, 3) and normal (0,
            // 1, 0) this is 2, so the centre must be at least 2 in front of the plane.
            const float reach = std::fabs(p.normal.x) * e.x + std::fabs(p.normal.y) * e.y + std::fabs(p.normal.z) * e.z;
            if (p.GetDistanceToPoint(box.GetCenter()) - reach < 0.0f)
                return false;
        }
        return true;
    }

    // Every caster kept by culling that has a shadow caster pass, with its parts; the
    // bounds of those lying wholly in the view grow inViewBounds.
    void CollectShadowCasters(const ShadowCameraData& cameraData, const ActiveLight& light, ShadowCasters& casters, ShadowCasterParts& parts,
                              MinMaxAABB& inViewBounds, bool& anyInView)
    {
        ShadowedLight& shadowed = *light.shadowedLight;
        // The index lists are filled by culling jobs, so nothing may read them before this
        // returns.
        CompleteFenceInternal(shadowed.cullFence);
        const SceneCullingParameters& scene = *cameraData.sceneCullParameters;
        // Listeners run once the lists are complete and before the loops below read them.
        GlobalCallbacks::Get().afterShadowCullingOutputReady.Invoke(shadowed.casters, scene.renderers);
        const bool directional = light.type == kLightDirectional;
        Shader* replacement = cameraData.replacementShader;
        const int tag = cameraData.replacementTagID;
        for (int k = 0; k < kRendererListCount; ++k)
        {
            const RendererCullData& list = scene.renderers[k];
            const IndexList& kept = shadowed.casters[k];
            for (int n = 0; n < kept.size; ++n)
            {
                const int index = kept.indices[n];
                const SceneNode& node = list.nodes[index];
                BaseRenderer* renderer = node.renderer;
                if (renderer == nullptr)
                    continue;
                // Only directional lights fit their depth range to the casters in view. For other
                // lights anyInView stays false.
                const bool inView = directional && WhollyInside(list.bounds[index], cameraData.cameraCullPlanes);
                // Remembered so that a renderer whose slots all get skipped can be recognised
                // below by the part count not having moved.
                const int first = int(parts.size());
                for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
                {
                    Material* material = renderer->GetMaterial(slot);
                    if (material == nullptr)
                        continue;
                    Shader* shader = material->GetShader();
                    const int subShader = CalculateSubShaderIndexToUse(shader, replacement, tag, material->GetOverrideTag(tag));
                    Shader* drawing = replacement != nullptr ? replacement : shader;
                    // Only whether a pass exists matters here; the index written to this variable
                    // is not kept.
                    int pass;
                    if (subShader < 0 || drawing == nullptr || drawing->GetParsedShader() == nullptr ||
                        drawing->GetShadowCasterPassToUse(subShader, pass) == nullptr)
                        continue;
                    ShadowCasterPartData& part = parts.emplace_back();
                    part.subsetIndex = renderer->GetSubsetIndex(slot);
                    part.subShaderIndex = subShader;
                    part.shader = drawing;
                    part.material = material;
                }
                if (int(parts.size()) == first)
                    continue;
                ShadowCasterData& caster = casters.emplace_back();
                caster.renderer = renderer;
                renderer->GetTransformInfo(caster.transform);
                caster.partsBegin = first;
                caster.partsEnd = int(parts.size());
                // Bit 0 is what RenderSpotShadowMap draws with unchanged; the other two paths
                // overwrite the mask before drawing.
                caster.visibleCascades = 1;
                caster.lodFade = CalculateLODFade(node, scene);
                // Applied only after the slot loop, so a renderer that draws nothing into the map
                // cannot stretch the bounds and waste depth precision.
                if (inView)
                {
                    Encapsulate(inViewBounds, caster.transform.worldAABB);
                    anyInView = true;
                }
            }
        }
    }

    // Orders draws so that state changes are few. From the top bit down: two-sided in bit 63,
    // material hash in 32 to 62, mesh in 16 to 31, depth in 0 to 13. Depth therefore only decides
    // between casters equal in everything else, nearest first as seen by the camera, not by the
    // light.
    uint64_t CasterSortKey(const ShadowCasterData& caster, const ShadowCasterPartData& part, const Matrix4x4f& worldToClip)
    {
        const Vector3f c = caster.transform.worldAABB.GetCenter();
        const Vector4f clip = worldToClip.MultiplyPoint4(c);
        float depth = clip.w != 0.0f ? clip.z / clip.w : 0.0f;
        // Written negated so that NaN becomes 0 as well; converting a NaN or a negative float to
        // an unsigned integer is undefined.
        if (!(depth > 0.0f))
            depth = 0.0f;
        // Fourteen bits of depth: 0.5 gives 8191, and anything beyond 1 is held at 16383 so it
        // cannot spill into the mesh bits.
        const uint64_t depthBits = depth > 1.0f ? 16383u : uint64_t(depth * 16383.0f);
        const uint64_t mesh = caster.renderer->GetMeshIDSmall() & 0xFFFFu;
        const uint64_t hash = part.material->GetShadowCasterHash() & 0x7FFFFFFFu;
        const uint64_t twoSided = caster.renderer->GetShadowCastingMode() == 2 ? 1u : 0u;
        return depthBits | mesh << 16 | hash << 32 | twoSided << 63;
    }

    // Tells whether two casters can share one fade setting. Two negative values must agree to
    // within 1e-6; otherwise both must fall in the same sixteenth. 0.50 and 0.55 both give 8 and
    // match, while 0.57 gives 9 and does not. A negative value never matches a non-negative one,
    // since its floor is at most -1.
    bool SameCasterLODFade(float a, float b)
    {
        if (a < 0.0f && b < 0.0f)
            return std::fabs(a - b) <= 1e-6f;
        return std::floor(a * 16.0f) == std::floor(b * 16.0f);
    }

    bool IsParticleLikeRenderer(const BaseRenderer& renderer)
    {
        const RendererType type = renderer.GetRendererType();
        return type == kRendererLegacyParticle || type == kRendererTrail || type == kRendererLine || type == kRendererParticleSystem;
    }

    // Renderers without a property block give 0 and so match one another when RenderCasters looks
    // for a run to join.
    uint32_t PropertyHashOf(const BaseRenderer& renderer)
    {
        const MaterialPropertyBlock* custom = renderer.GetCustomProperties();
        return custom != nullptr ? custom->GetHash() : 0;
    }

    // Draws the casters whose bit cascadeIndex is set into the current target. The caller must
    // already have set the target, projection, view and light bias vector. Parts are sorted by
    // key, and neighbours that need the same state are queued in one batch. View, world, depth
    // bias and forced culling are reset at the end.
    void RenderCasters(int cascadeIndex, const ShadowCasters& casters, const ShadowCasterParts& parts, const ShadowCameraData& cameraData,
                       Techne::ShaderPassContext& passContext)
    {
        GfxDevice& device = GetGfxDevice();
        const Matrix4x4f savedView = device.GetViewMatrix();
        const Matrix4x4f savedWorld = device.GetWorldMatrix();
        const uint32_t bit = 1u << cascadeIndex;
        dynamic_array<CompactCasterSortData> sorted(kMemTempAlloc);
        for (size_t c = 0; c < casters.size(); ++c)
        {
            if ((casters[c].visibleCascades & bit) == 0)
                continue;
            for (int p = casters[c].partsBegin; p < casters[c].partsEnd; ++p)
                sorted.push_back({CasterSortKey(casters[c], parts[p], cameraData.worldToClip), int(c), p});
        }
        // Compares keys only and is not stable, so casters with equal keys may come out in any
        // order.
        std::sort(sorted.begin(), sorted.end(), [](const CompactCasterSortData& a, const CompactCasterSortData& b) { return a.key < b.key; });
        GfxDeviceStats& frameStats = device.GetFrameStats();
        // Counts parts rather than renderers: a renderer with two caster materials adds 2, and
        // adds them again for every cascade or cube face it is drawn in.
        if (frameStats.IsGatheringStats())
            frameStats.GetClientStats().shadowCasters += int32_t(sorted.size());

        device.SetGlobalDepthBias(1.0f, 1.0f);
        SetupLODFade(device, passContext, 0.0f);
        RenderLoopStats stats;
        BatchRenderer batch(stats);
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        // Tracks the mode last sent to the device, to skip repeated calls. It starts at the same
        // value this method leaves behind when it ends.
        CullMode forcedCull = kCullUnknown;
        const CompactCasterSortData* previous = nullptr;
        // Kept across iterations: entries that join a run reuse the channels its first entry
        // obtained, and if those were null the whole run is skipped.
        const ChannelAssigns* channels = nullptr;
        for (const CompactCasterSortData& entry : sorted)
        {
            const ShadowCasterData& caster = casters[entry.casterIndex];
            const ShadowCasterPartData& part = parts[entry.partIndex];
            BaseRenderer& renderer = *caster.renderer;
            // The upper 32 bits hold the material hash and the two-sided flag, so a run may mix
            // meshes and depths but not materials with different hashes. Property hash, fade,
            // subshader and shader are compared separately because the key does not contain them.
            const bool joins = previous != nullptr && (entry.key >> 32) == (previous->key >> 32) &&
                               PropertyHashOf(renderer) == PropertyHashOf(*casters[previous->casterIndex].renderer) &&
                               SameCasterLODFade(caster.lodFade, casters[previous->casterIndex].lodFade) &&
                               part.subShaderIndex == parts[previous->partIndex].subShaderIndex && part.shader == parts[previous->partIndex].shader;
            if (joins)
            {
                // The pass already set still applies, but the shader needs its casters drawn one
                // by one, so what is queued goes out before this one is added.
                if (ShaderDisablesBatching(part.shader, caster.lodFade))
                    batch.Flush();
            }
            else
            {
                // Must come before any state change below, or queued casters would be drawn with
                // the state of the next run.
                batch.Flush();
                SetupLODFade(device, passContext, caster.lodFade);
                const CullMode wanted = renderer.GetShadowCastingMode() == 2 ? kCullOff : kCullUnknown;
                if (wanted != forcedCull)
                {
                    device.SetForceCullMode(wanted);
                    forcedCull = wanted;
                }
                // Saved because the pass is set with a changed copy for some renderers; the value
                // is put back right after, so the next run starts from the light's own bias.
                const Vector4f bias = builtins.GetVectorParam(kShaderVecLightShadowBias);
                // Particles and lines have no meaningful normals to push along.
                if (IsParticleLikeRenderer(renderer))
                    builtins.SetVectorParam(kShaderVecLightShadowBias, Vector4f(bias.x, bias.y, 0.0f, bias.w));
                channels = part.material->SetShadowCasterPassWithShader(part.shader, passContext, part.subShaderIndex);
                builtins.SetVectorParam(kShaderVecLightShadowBias, bias);
            }
            // Updated even when nothing was added, so that later entries of a skipped run still
            // join it instead of setting the pass again.
            previous = &entry;
            if (channels != nullptr)
                batch.Add(renderer, caster.transform, part.subsetIndex, channels);
        }
        // The last run is still queued here and has to go out before the view, bias and cull mode
        // are reset.
        batch.Flush();
        device.SetViewMatrix(savedView);
        device.SetWorldMatrix(savedWorld);
        device.SetGlobalDepthBias(0.0f, 0.0f);
        device.SetForceCullMode(kCullUnknown);
    }

    // Depth starts at 1, the far end, and colour at white, so texels that no caster covers hold
    // the farthest value.
    void ClearShadowTarget(Techne::ShaderPassContext& passContext)
    {
        GraphicsHelper::Clear(7, ColorRGBAf(1, 1, 1, 1), 1.0f, 0, passContext);
    }

    // Built on the first call and reused, so the name is looked up once and not during program
    // start-up.
    const Techne::FastPropertyName& ShadowProjectionParamsName()
    {
        static const Techne::FastPropertyName s_Name("_ShadowProjectionParams");
        return s_Name;
    }

    // Fills the whole map from the light's position with one perspective view and writes only
    // outMatrices[0]. The other three were zeroed by RenderShadowMaps, since a spot light has a
    // cascade count of 1.
    void RenderSpotShadowMap(const ActiveLight& light, const ShadowCasters& casters, const ShadowCasterParts& parts, const ShadowCameraData& cameraData,
                             Techne::ShaderPassContext& passContext, Matrix4x4f* outMatrices)
    {
        GfxDevice& device = GetGfxDevice();
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        const Light& source = *light.light;
        // A w of 1 marks a position; the directional path passes a direction with w of 0.
        builtins.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(light.position.x, light.position.y, light.position.z, 1.0f));
        Matrix4x4f flipZ;
        // The light shines along its local +z while the view looks down -z, so z is mirrored after
        // moving into light space. The light matrix is taken without scale, so a scaled object
        // does not distort the map.
        flipZ.SetScale(Vector3f(1, 1, -1));
        const Matrix4x4f view = flipZ * InvertedShadowMatrix(source.GetLocalToWorldMatrixNoScale());
        const float range = source.GetRange();
        // The near plane scales with the range: a range of 10 gives 0.4, and casters closer than
        // that to the light are clipped.
        const float nearPlane = range * 0.04f;
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(source.GetCotanHalfSpotAngle(), nearPlane, range);
        // OpenGL clip depth runs from -1 to 1, twice the length of a 0 to 1 range, so the bias is
        // doubled to cover the same share of it.
        const float bias = source.GetShadowSettings().m_Bias * (device.UsesOpenGLTextureCoords() ? 2.0f : 1.0f);
        builtins.SetVectorParam(kShaderVecLightShadowBias, Vector4f(bias, 0, 0, 0));
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        // It is given only the device to work from, so it comes after the projection and view have
        // been set.
        SetClippingPlaneShaderProps(device);
        // Applied right to left: world to view, view to clip, clip to the 0 to 1 range used for
        // sampling.
        outMatrices[0] = ScaleBiasHalf() * projection * view;
        passContext.properties.SetVector(ShadowProjectionParamsName(), Vector4f(0, nearPlane, range, 0));
        RenderCasters(0, casters, parts, cameraData, passContext);
    }

    // Rows of each face's view rotation; the third row is the opposite of the face direction.
    const float kCubemapOrthoBases[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    };

    // Draws the casters six times, once per cube face. No shadow matrix is produced: receivers get
    // the light's position and inverse range instead. The views only translate and never use the
    // light's rotation, so the faces stay aligned with the world axes.
    void RenderPointShadowMap(const ActiveLight& light, RenderTexture& map, ShadowCasters& casters, const ShadowCasterParts& parts,
                              const ShadowCameraData& cameraData, Techne::ShaderPassContext& passContext)
    {
        GfxDevice& device = GetGfxDevice();
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        const float range = light.light->GetRange();
        const Vector3f& p = light.position;
        // Storing the inverse lets distances be scaled by a multiplication; a range of 10 gives
        // 0.1, and a zero range gives 0 rather than a division by zero.
        builtins.SetVectorParam(kShaderVecLightPositionRange, Vector4f(p.x, p.y, p.z, range != 0.0f ? 1.0f / range : 0.0f));
        builtins.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(p.x, p.y, p.z, 1.0f));
        Matrix4x4f translation;
        translation.SetTranslate(-p);
        // One percent of the range but never more than 0.01: a range of 0.5 gives 0.005, while any
        // range of 1 or more gives 0.01.
        const float nearPlane = std::min(range * 0.01f, 0.01f);
        Matrix4x4f projection;
        // Ninety degrees with a square aspect makes the six faces meet edge to edge. The far plane
        // is 1 % past the range, so casters right at the range are not cut off.
        projection.SetPerspective(90.0f, 1.0f, nearPlane, range * 1.01f);
        for (int face = 0; face < 6; ++face)
        {
            Matrix4x4f basis;
            basis.SetIdentity();
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    basis.Get(row, column) = kCubemapOrthoBases[face][row][column];
            const Matrix4x4f view = basis * translation;
            // Each face is a target of its own, which is why clearing happens here and
            // RenderShadowMaps skips it for point lights.
            RenderTexture::SetActive(&map, 0, face);
            ClearShadowTarget(passContext);
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
            SetClippingPlaneShaderProps(device);
            passContext.properties.SetVector(ShadowProjectionParamsName(), Vector4f(0, nearPlane, range * 1.01f, 0));
            Plane planes[6];
            ExtractProjectionPlanes(projection * view, planes);
            // The mask is rewritten for every face, so bit 0 means visible in this face. A caster
            // that straddles an edge is drawn into each face it touches.
            for (ShadowCasterData& caster : casters)
                caster.visibleCascades = IntersectAABBPlaneBounds(caster.transform.worldAABB, planes, 4) ? 1u : 0u;
            RenderCasters(0, casters, parts, cameraData, passContext);
        }
    }

    // The slice of the camera frustum between two view distances, in world space.
    void FrustumSlice(const ShadowCameraData& cameraData, float nearDistance, float farDistance, Vector3f* outCorners)
    {
        // The first four points are the near corners and the last four the matching far corners,
        // so point i + 4 minus point i runs along one edge of the frustum.
        Vector3f frustum[8];
        GetFrustumPoints(cameraData.clipToWorld, frustum);
        const float span = cameraData.projectionFar - cameraData.projectionNear;
        // View distance grows evenly along each edge, so a distance becomes a plain fraction. With
        // near 1 and far 101, a slice from 26 to 51 gives 0.25 and 0.5. A frustum of zero depth
        // gives 0 and 1, the whole edge.
        const float a = span != 0.0f ? (nearDistance - cameraData.projectionNear) / span : 0.0f;
        const float b = span != 0.0f ? (farDistance - cameraData.projectionNear) / span : 1.0f;
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f ray = frustum[i + 4] - frustum[i];
            outCorners[i] = frustum[i] + ray * a;
            outCorners[i + 4] = frustum[i] + ray * b;
        }
    }

    // Finds the light's view and projection for one cascade. The stable fit encloses the frustum
    // slice in a sphere, whose size does not depend on where the camera looks; the close fit
    // encloses the part of the slice that holds receivers. Both take depth from the casters and
    // receivers, then snap to whole texels. Any early return leaves the cascade disabled.
    void PrepareCascade(int index, const ShadowCameraData& cameraData, const Matrix4x4f& lightRotation, const MinMaxAABB& inViewBounds,
                        const MinMaxAABB& receiverBounds, bool stableFit, int tileWidth, int tileHeight, ShadowCascadeSetup& out)
    {
        // Resets enabled first, so each return further down reports a cascade that must not be
        // drawn.
        out = ShadowCascadeSetup();
        out.lightMatrix.SetIdentity();
        out.projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
        const Camera& camera = *cameraData.camera;
        const float projNear = cameraData.projectionNear, projFar = cameraData.projectionFar;
        float factor = 1.0f;
        if (stableFit)
        {
            const Matrix4x4f inverseProjection = InvertedShadowMatrix(camera.GetImplicitProjectionMatrix(projNear, projFar));
            const Vector4f corner = inverseProjection.MultiplyPoint4(Vector3f(1, 1, 1));
            // Length of the ray from the eye to a far corner. Divided by the far distance it tells
            // how much longer a corner ray is than its depth.
            const float L = corner.w != 0.0f ? Magnitude(Vector3f(corner.x, corner.y, corner.z)) / std::fabs(corner.w) : 0.0f;
            const float r = projFar != 0.0f ? L / projFar : 0.0f;
            const float o = CalculateShadowSphereOffset(camera);
            // Solves for the depth, as a share of the shadow distance, at which the slice's far
            // corners touch a sphere centred at o and of radius 1 - o, both in shares of that
            // distance. With o = 0 and r = 1.25 it gives 1.25 / 1.5625 = 0.8, so a corner at depth
            // 0.8 is exactly 1 away from the eye.
            factor = r > 0.0f ? (o + std::sqrt(o * o + r * r * ((1 - o) * (1 - o) - o * o))) / (r * r) : 1.0f;
        }
        // The shadowed depth as a share of near to far. With near 1, far 101, factor 1 and a
        // shadow distance of 51 it is 0.5. The negated test that follows also turns away NaN.
        const float frac = projFar > projNear ? (factor * cameraData.shadowDistance - projNear) / (projFar - projNear) : 0.0f;
        if (!(frac > 1e-5f))
            return;
        // Neighbouring cascades share a boundary, as index + 1 here is index for the next one.
        // With near 1, far 101, frac 0.5 and percentages 0 and 0.25, the first cascade runs from 1
        // to 13.5.
        out.nearDistance = projNear + (projFar - projNear) * frac * cameraData.splitPercentages[index];
        out.farDistance = projNear + (projFar - projNear) * frac * cameraData.splitPercentages[index + 1];
        Vector3f slice[8];
        FrustumSlice(cameraData, out.nearDistance, out.farDistance, slice);

        // The columns of the rotation are the light's axes in world space, so a dot product with
        // them gives a light-space coordinate.
        const Vector3f x(lightRotation.Get(0, 0), lightRotation.Get(1, 0), lightRotation.Get(2, 0));
        const Vector3f y(lightRotation.Get(0, 1), lightRotation.Get(1, 1), lightRotation.Get(2, 1));
        const Vector3f z(lightRotation.Get(0, 2), lightRotation.Get(1, 2), lightRotation.Get(2, 2));

        std::vector<Vector3f> hull;
        if (!stableFit)
        {
            CalculateFocusedLightHull(slice, z, receiverBounds, hull);
            // No receivers in this slice means nothing can show a shadow there, so the cascade
            // stays disabled.
            if (hull.empty())
                return;
        }

        const Vector3f inViewCentre = (inViewBounds.m_Min + inViewBounds.m_Max) * 0.5f;
        // A provisional origin behind the casters in view; for a box diagonal of 10 it is 6 back
        // from the centre. It only serves as the point that later distances are measured from and
        // is replaced once the extents are known.
        Vector3f lightPosition = inViewCentre - z * (Magnitude(inViewBounds.m_Max - inViewBounds.m_Min) * 0.5f * 1.2f);

        // The depth range has to hold the receivers as well as the casters, so the two boxes are
        // merged before being measured along the light.
        MinMaxAABB both = inViewBounds;
        both.m_Min = Vector3f(std::min(both.m_Min.x, receiverBounds.m_Min.x), std::min(both.m_Min.y, receiverBounds.m_Min.y),
                              std::min(both.m_Min.z, receiverBounds.m_Min.z));
        both.m_Max = Vector3f(std::max(both.m_Max.x, receiverBounds.m_Max.x), std::max(both.m_Max.y, receiverBounds.m_Max.y),
                              std::max(both.m_Max.z, receiverBounds.m_Max.z));
        float minZ = 1e30f, maxZ = -1e30f;
        for (int c = 0; c < 8; ++c)
        {
            // The bits of c choose the corner: 5, binary 101, takes the largest x, the smallest y
            // and the largest z.
            const Vector3f corner((c & 1) ? both.m_Max.x : both.m_Min.x, (c & 2) ? both.m_Max.y : both.m_Min.y, (c & 4) ? both.m_Max.z : both.m_Min.z);
            const float d = Dot(corner - lightPosition, z);
            minZ = std::min(minZ, d);
            maxZ = std::max(maxZ, d);
        }
        const float depthCentre = (minZ + maxZ) * 0.5f;
        // A flat scene still needs a depth range the projection can divide by.
        const float halfDepth = std::max((maxZ - minZ) * 0.5f, 1e-3f);

        float middleX, middleY, width, height;
        if (stableFit)
        {
            // The centre is the average of the eight corners and the radius reaches the farthest
            // of them. Turning or moving the camera keeps the slice's shape, and so the map's
            // world size.
            Vector3f centre(0, 0, 0);
            for (const Vector3f& corner : slice)
                centre += corner;
            centre = centre * (1.0f / 8.0f);
            float radius = 0;
            for (const Vector3f& corner : slice)
                radius = std::max(radius, Magnitude(corner - centre));
            const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
            // View-space z is negative in front of the camera, hence the absolute value.
            const float centreDepth = std::fabs(worldToCamera.MultiplyPoint3(centre).z);
            // The sphere reaches beyond the slice, so casters are culled against its far side. A
            // centre at 20 with radius 15 gives 35, held to 30 when the shadow distance is 30.
            out.farDistance = std::min(cameraData.shadowDistance, centreDepth + radius);
            out.sphereCentre = centre;
            out.sphereRadius = radius;
            middleX = Dot(centre - lightPosition, x);
            middleY = Dot(centre - lightPosition, y);
            width = height = 2.0f * radius;
        }
        else
        {
            // The close fit is the rectangle around the hull along the light's x and y axes, so it
            // changes whenever the view or the receivers do.
            float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
            for (const Vector3f& point : hull)
            {
                const float px = Dot(point - lightPosition, x), py = Dot(point - lightPosition, y);
                minX = std::min(minX, px);
                maxX = std::max(maxX, px);
                minY = std::min(minY, py);
                maxY = std::max(maxY, py);
            }
            middleX = (minX + maxX) * 0.5f;
            middleY = (minY + maxY) * 0.5f;
            width = maxX - minX;
            height = maxY - minY;
        }
        // Adds ten texels in each direction, five per side, because cascades lie next to each
        // other in the map and filtering near an edge would otherwise reach into the next tile. A
        // width of 100 on a 1000 texel tile becomes 101.
        if (cameraData.cascadeCount >= 2)
        {
            width += width / float(tileWidth) * 10.0f;
            height += height / float(tileHeight) * 10.0f;
        }
        // A hull seen edge-on has no area, and NaN fails the comparison too; either would give a
        // projection that cannot be inverted.
        if (!(width > 0.0f) || !(height > 0.0f))
            return;
        out.texelX = width / float(tileWidth);
        out.texelY = height / float(tileHeight);

        // Whole-texel steps keep the map's texels fixed in the world while the camera moves.
        Vector3f centre = lightPosition + x * middleX + y * middleY + z * depthCentre;
        // Takes off the remainder past a whole texel: 10.37 with texels of 0.25 loses 0.12 and
        // lands on 10.25. Done in double because far from the world origin a float remainder would
        // be too coarse. The steps only stay put while the texel size does, which is what the
        // stable fit provides.
        const double snapX = std::fmod(double(Dot(centre, x)), double(out.texelX));
        const double snapY = std::fmod(double(Dot(centre, y)), double(out.texelY));
        centre = centre - x * float(snapX) - y * float(snapY);
        // With a half depth of 10 the light stands 11 behind the centre, so the contents lie
        // between 1 and 21 and the planes at 1 and 22 enclose them.
        lightPosition = centre - z * (halfDepth * 1.1f);

        out.lightMatrix.SetPositionAndOrthoNormalBasis(lightPosition, x, y, z);
        out.orthoNear = halfDepth * 0.1f;
        out.orthoFar = halfDepth * 2.2f;
        out.projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f, out.orthoNear, out.orthoFar);
        Matrix4x4f flipZ;
        flipZ.SetScale(Vector3f(1, 1, -1));
        // The same z mirroring as for a spot light: the light matrix faces +z and the view looks
        // down -z.
        out.view = flipZ * InvertedShadowMatrix(out.lightMatrix);
        out.textureMatrix = ScaleBiasHalf() * out.projection * out.view;
        out.enabled = true;
    }

    // Draws up to four cascades into tiles of one map. The setups are prepared first because
    // caster culling needs all of them at once; only then is each enabled cascade drawn with its
    // own matrices and bias. It also writes the split spheres into cameraData for
    // SetCascadedShadowShaderParams.
    void RenderDirectionalShadowMap(const ActiveLight& light, const ShadowCasters& constCasters, const ShadowCasterParts& parts,
                                    ShadowCameraData& cameraData, const MinMaxAABB& inViewBounds, const MinMaxAABB& receiverBounds,
                                    int mapWidth, int mapHeight, Techne::ShaderPassContext& passContext, Matrix4x4f* outMatrices)
    {
        // The list is changed here, in visibleCascades. The cast is allowed because the caller's
        // list is not itself const.
        ShadowCasters& casters = const_cast<ShadowCasters&>(constCasters);
        GfxDevice& device = GetGfxDevice();
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        const Light& source = *light.light;
        const Matrix4x4f lightRotation = source.GetLocalToWorldMatrixNoScale();
        const Vector3f forward = NormalizeSafe(lightRotation.GetAxisZ(), Vector3f(0, 0, 1));
        builtins.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(forward.x, forward.y, forward.z, 0.0f));

        const int count = cameraData.cascadeCount;
        // One cascade fills the map, two lie side by side and four form a 2 by 2 grid. A 2048 by
        // 2048 map gives tiles of 1024 by 2048 for two and 1024 by 1024 for four.
        const int columns = count == 1 ? 1 : 2;
        const int rows = count == 4 ? 2 : 1;
        const int tileWidth = mapWidth / columns, tileHeight = mapHeight / rows;
        const bool stableFit = GetCurrentShadowProjection() == 1;

        ShadowCascadeSetup cascades[4];
        ShadowCascadeInfo cullInfo[4];
        for (int i = 0; i < count; ++i)
        {
            PrepareCascade(i, cameraData, lightRotation, inViewBounds, receiverBounds, stableFit, tileWidth, tileHeight, cascades[i]);
            cullInfo[i].enabled = cascades[i].enabled;
            cullInfo[i].minViewDistance = cascades[i].nearDistance;
            cullInfo[i].maxViewDistance = cascades[i].farDistance;
            cullInfo[i].outerSphereCentre = cascades[i].sphereCentre;
            cullInfo[i].outerSphereRadius = cascades[i].sphereRadius;
            if (cascades[i].enabled)
            {
                outMatrices[i] = cascades[i].textureMatrix;
                const Vector3f& c = cascades[i].sphereCentre;
                // The radius is stored squared, so it can be compared with a squared distance. A
                // disabled cascade keeps the minus infinity from SetupCascades.
                cameraData.splitSpheres[i] = Vector4f(c.x, c.y, c.z, cascades[i].sphereRadius * cascades[i].sphereRadius);
            }
        }
        dynamic_array<ShadowCasterCascades> masks(kMemTempAlloc);
        // The elements start uninitialized: the bounds are filled in next, and the cascade masks
        // hold nothing meaningful until the culling call has written them.
        masks.resize_uninitialized(casters.size());
        for (size_t c = 0; c < casters.size(); ++c)
            masks[c].worldBounds = casters[c].transform.worldAABB;
        Matrix4x4f worldToLight = InvertedShadowMatrix(lightRotation);
        CullDirectionalCascades(masks.data(), int(masks.size()), cullInfo, count, worldToLight, forward, cameraData);
        for (size_t c = 0; c < casters.size(); ++c)
            casters[c].visibleCascades = masks[c].visibleCascades;

        const bool soft = source.GetShadows() == kShadowSoft && GetSoftShadowsEnabled() && gGraphicsCaps.shaderCaps >= 30 &&
                          GetShadowMapDeviceCaps().screenSpaceCollection;
        // Soft filtering samples a wider area, so a surface needs a larger push along its normal
        // to keep from shadowing itself.
        const float normalBias = source.GetShadowSettings().m_NormalBias * (soft ? 2.5f : 1.0f);
        int firstRendered = -1;
        bool rendered[4] = {};
        for (int i = 0; i < count; ++i)
        {
            const ShadowCascadeSetup& cascade = cascades[i];
            if (!cascade.enabled)
            {
                // Nothing is drawn for this cascade; its matrix is replaced further down by one
                // that was rendered, if there is one.
                outMatrices[i].SetIdentity();
                continue;
            }
            device.SetProjectionMatrix(cascade.projection);
            device.SetViewMatrix(cascade.view);
            SetClippingPlaneShaderProps(device);
            // Converts a bias in world units to depth. For an orthographic matrix with depth from
            // -1 to 1 this is 2 / (far - near): planes at 1 and 21 give 0.1, so a bias of 0.05
            // becomes 0.005.
            const float depthScale = -device.GetProjectionMatrix().Get(2, 2);
            // The normal bias is multiplied by the larger texel side, so it grows with the
            // cascade's world size instead of being one distance for all cascades.
            builtins.SetVectorParam(kShaderVecLightShadowBias, Vector4f(source.GetShadowSettings().m_Bias * depthScale, 1.0f,
                                                                        normalBias * std::max(cascade.texelX, cascade.texelY), 0.0f));
            passContext.properties.SetVector(ShadowProjectionParamsName(), Vector4f(0, cascade.orthoNear, cascade.orthoFar, 0));
            const int column = i % columns, row = i / columns;
            // Squeezes the 0 to 1 range into the cascade's tile. Cascade 3 of 4 is column 1, row
            // 1, so u becomes u / 2 + 0.5 and v likewise.
            Matrix4x4f atlas;
            atlas.SetIdentity();
            atlas.Get(0, 0) = 1.0f / float(columns);
            atlas.Get(1, 1) = 1.0f / float(rows);
            atlas.Get(0, 3) = float(column) / float(columns);
            atlas.Get(1, 3) = float(row) / float(rows);
            outMatrices[i] = atlas * cascade.textureMatrix;
            // A single map leaves a border one texel wide that keeps its cleared value, so no
            // caster is drawn into the outermost texels. Tiles use their full area and rely on the
            // margin added in PrepareCascade.
            RectInt viewport = count == 1 ? RectInt(1, 1, tileWidth - 2, tileHeight - 2)
                                          : RectInt(column * tileWidth, row * tileHeight, tileWidth, tileHeight);
            device.SetViewport(viewport);
            RenderCasters(i, casters, parts, cameraData, passContext);
            rendered[i] = true;
            if (firstRendered < 0)
                firstRendered = i;
        }
        // Unused slots receive a copy of the first rendered matrix, so that sampling past the
        // cascade count still meets a valid transform. With two cascades drawn, entries 2 and 3
        // become entry 0. If nothing was drawn, entry 3 is copied to the others.
        const int source3 = firstRendered >= 0 ? firstRendered : 3;
        for (int i = 0; i < 4; ++i)
            if (!rendered[i] && i != source3)
                outMatrices[i] = outMatrices[source3];
    }

    // Fills the split fields of cameraData and must run before the map is laid out, as the layout
    // reads the cascade count and resolution shift.
    void SetupCascades(ShadowCameraData& cameraData, const ActiveLight& light)
    {
        const QualitySettings::QualitySetting& quality = ShadowQuality();
        const Camera& camera = *cameraData.camera;
        // Several cascades are used only for a directional light seen by a perspective camera on a
        // device that collects shadows in screen space.
        const bool split = light.type == kLightDirectional && !camera.GetOrthographic() && GetShadowMapDeviceCaps().screenSpaceCollection;
        int count = split ? quality.shadowCascades : 1;
        // The tile layout knows only 1, 2 and 4, so a setting of 3, for instance, gives a single
        // cascade.
        if (count != 2 && count != 4)
            count = 1;
        cameraData.cascadeCount = count;
        const float split4[3] = {quality.shadowCascade4Split.x, quality.shadowCascade4Split.y, quality.shadowCascade4Split.z};
        CalculatePSSMDistances(camera.GetNear(), cameraData.shadowDistance, count, quality.shadowCascade2Split, split4,
                               cameraData.splitDistances, cameraData.splitPercentages);
        // A higher resolution setting means a smaller shift: 3 gives 0, 1 gives 2, and values
        // above 3 also give 0.
        cameraData.resolutionShift = std::max(0, 3 - light.light->GetFinalShadowResolution());
        // No squared distance lies below minus infinity, so a sphere that stays unset contains no
        // point.
        for (Vector4f& sphere : cameraData.splitSpheres)
            sphere = Vector4f(0, 0, 0, -INFINITY);
    }

    // Input that would give a degenerate map: nothing to look at, no shadow range, a
    // light direction or position that is not a number, a local light standing in the eye.
    bool CanRenderShadowMap(const ShadowCameraData& cameraData, const ActiveLight& light)
    {
        // Comes first because the checks below go through these pointers.
        if (light.light == nullptr || light.shadowedLight == nullptr || cameraData.camera == nullptr || cameraData.sceneCullParameters == nullptr)
            return false;
        // The comparisons are negated so that NaN sizes and distances are refused together with
        // those that are too small.
        if (!(cameraData.viewWidth >= 1.0f) || !(cameraData.viewHeight >= 1.0f) || !(cameraData.shadowDistance > 0.0f))
            return false;
        if (light.type == kLightDirectional)
            return IsFinite(light.light->GetLocalToWorldMatrixNoScale().GetAxisZ()) && SqrMagnitude(light.light->GetLocalToWorldMatrixNoScale().GetAxisZ()) > 0.0f;
        if (!IsFinite(light.position))
            return false;
        // A squared distance of 1e-12 means the light must be more than a millionth of a unit from
        // the eye.
        return SqrMagnitude(light.position - cameraData.eyePos) > 1e-12f;
    }
}

// Returns a filled map that is still held from the pool, so the caller has to release it, or null
// when there is nothing to shadow or no map can be had. Null can come back after cameraData's
// split fields have been rewritten, and before the light's caster culling has been waited for. On
// success the active render target and viewport are not put back.
RenderTexture* RenderShadowMaps(ShadowCameraData& cameraData, const ActiveLight& light, const MinMaxAABB& receiverBounds,
                                Techne::ShaderPassContext& passContext, Matrix4x4f outShadowMatrices[4])
{
    if (IsEmpty(receiverBounds) || !CanRenderShadowMap(cameraData, light))
        return nullptr;
    SetupCascades(cameraData, light);
    // Entries past the cascade count are zeroed for every light type; the directional path later
    // overwrites them with copies.
    for (int i = cameraData.cascadeCount; i < 4; ++i)
        outShadowMatrices[i].SetZero();

    GfxDevice& device = GetGfxDevice();
    const ShadowMapDeviceCaps caps = GetShadowMapDeviceCaps();
    const ShadowMapLayout layout = CalculateShadowMapLayout(light.type, cameraData.viewWidth, cameraData.viewHeight, light.screenRect,
                                                            cameraData.resolutionShift, cameraData.cascadeCount, caps,
                                                            double(device.GetFrameStats().GetRenderTextureBytes()));
    // A negative format is how the layout reports that no map can be made within the device's
    // limits and memory.
    if (layout.format < 0)
        return nullptr;
    RenderBufferManager* poolPtr = GetRenderBufferManagerPtr();
    if (poolPtr == nullptr)
        return nullptr;
    RenderBufferManager& pool = *poolPtr;
    // From here on, each return of null has to hand the map back to the pool first.
    RenderTexture* map = pool.GetTempBuffer(layout.width, layout.height, kShadowMapDepthBits16, layout.format, layout.cube ? kRBCubemap : 0,
                                            kRTReadWriteLinear, 1);
    if (map == nullptr)
        return nullptr;
    map->SetName("Shadowmap");
    // Bilinear filtering is kept to the native format, since depth packed into colour channels
    // cannot be blended meaningfully.
    const bool bilinear = layout.format == kShadowRTFormatNative && (caps.screenSpaceCollection || light.light->GetShadows() == kShadowSoft);
    map->SetFilterMode(bilinear ? kTexFilterBilinear : kTexFilterNearest);
    if (!map->IsCreated() && !map->Create())
    {
        pool.ReleaseTempBuffer(map);
        return nullptr;
    }

    ShadowCasters casters(kMemTempAlloc);
    ShadowCasterParts parts(kMemTempAlloc);
    casters.reserve(64);
    parts.reserve(64);
    MinMaxAABB inViewBounds;
    bool anyInView = false;
    // Waits for the light's culling jobs. When no caster is left, the map goes back to the pool
    // and the light counts as unshadowed.
    CollectShadowCasters(cameraData, light, casters, parts, inViewBounds, anyInView);
    if (casters.empty())
    {
        pool.ReleaseTempBuffer(map);
        return nullptr;
    }
    // PrepareCascade needs a real box for its depth range, and receiverBounds is known not to be
    // empty after the first check.
    if (!anyInView)
        inViewBounds = receiverBounds;

    const bool backface = device.GetUserBackfaceMode();
    const bool wireframe = device.GetWireframe();
    // The cube face bases are pure rotations, while the spot and directional views mirror z.
    // Triangles therefore wind the other way here, and without the switch the wrong sides would be
    // culled.
    if (light.type == kLightPoint)
        device.SetUserBackfaceMode(true);
    device.SetWireframe(false);
    Light& source = const_cast<Light&>(*light.light);
    RenderEventsContext& events = source.GetRenderEventsContext();

    // Not used by name again: it holds the device's matrices for the length of this function and
    // puts them back on return, after the last command buffers.
    DeviceMVPMatricesState savedMatrices(device);
    if (light.type != kLightPoint)
    {
        RenderTexture::SetActive(map);
        ClearShadowTarget(passContext);
    }
    // For spot and directional lights these buffers run with the map bound and cleared. For a
    // point light no face has been bound or cleared yet.
    events.ExecuteCommandBuffers(kLightEventBeforeShadowMap, passContext, "", source.GetInstanceID());
    switch (light.type)
    {
        case kLightSpot:
            RenderSpotShadowMap(light, casters, parts, cameraData, passContext, outShadowMatrices);
            break;
        // A point light writes no matrix, so outShadowMatrices[0] keeps whatever the caller passed
        // in.
        case kLightPoint:
            RenderPointShadowMap(light, *map, casters, parts, cameraData, passContext);
            break;
        default:
            RenderDirectionalShadowMap(light, casters, parts, cameraData, inViewBounds, receiverBounds, layout.width, layout.height, passContext,
                                       outShadowMatrices);
            break;
    }
    // Restored before the closing command buffers, so those run with the modes that were active
    // when this function was entered.
    device.SetUserBackfaceMode(backface);
    device.SetWireframe(wireframe);
    events.ExecuteCommandBuffers(kLightEventAfterShadowMap, passContext, "", source.GetInstanceID());
    return map;
}

// Must follow a successful RenderShadowMaps with the same matrices and cameraData. The first
// matrix is not set here, only the three after it.
void SetCascadedShadowShaderParams(const Matrix4x4f shadowMatrices[4], const ShadowCameraData& cameraData, Techne::ShaderPassContext& passContext)
{
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    for (int i = 1; i < 4; ++i)
        builtins.SetMatrixParam(kShaderMatWorldToShadow + i, shadowMatrices[i]);
    const float* d = cameraData.splitDistances;
    // Near and far are the same five boundaries shifted by one, so each cascade begins where the
    // one before it ends.
    builtins.SetVectorParam(kShaderVecLightSplitsNear, Vector4f(d[0], d[1], d[2], d[3]));
    builtins.SetVectorParam(kShaderVecLightSplitsFar, Vector4f(d[1], d[2], d[3], d[4]));
    Vector4f radii;
    float scales[4];
    for (int i = 0; i < 4; ++i)
    {
        builtins.SetVectorParam(kShaderVecShadowSplitSpheres0 + i, cameraData.splitSpheres[i]);
        radii[i] = cameraData.splitSpheres[i].w;
        const Matrix4x4f& m = shadowMatrices[i];
        // Length of the matrix's first column: how far one world unit along x moves in the map.
        // The small addition keeps the divisions below from dividing by zero when a matrix is all
        // zeros.
        scales[i] = std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0)) + 1e-6f;
    }
    builtins.SetVectorParam(kShaderVecShadowSplitSqRadii, radii);
    // Sizes relative to the first cascade: scales of 0.1 and 0.025 give 4, as the second cascade
    // covers four times the width.
    builtins.SetVectorParam(kShaderVecShadowCascadeScales, Vector4f(1.0f, scales[0] / scales[1], scales[0] / scales[2], scales[0] / scales[3]));
    // Both branches act, because a keyword left on by an earlier light would otherwise stay in
    // force for this one.
    if (cameraData.cascadeCount < 2)
        passContext.keywords.Enable(kShadowMapKeywordSingleCascade);
    else
        passContext.keywords.Disable(kShadowMapKeywordSingleCascade);
}
