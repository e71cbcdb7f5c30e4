/*
 * Gathers consecutive compatible objects into one batch and sets the built-in per-object shader
 * values that go with them. Add queues instances until the channels or the renderer type change,
 * and Flush draws the queue. Spherical harmonics, reflections and lightmap scale-offsets hold for
 * a whole batch, so their setters call FlushIfPending before writing, and the harmonics and
 * reflection caches skip values already in force to keep batches long. Written values also collect
 * in a property block, which Add and RenderSingle hand to the device before the next object.
 * SetupLODFade stands apart and sets the fade value and its keywords directly.
 */
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include <cmath>
#include <cstring>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    enum
    {
        kShaderVecDynamicLightmapST = 60,
        // The first of seven consecutive slots, 61 to 67, which WriteSH reaches by adding 0 to 6.
        kShaderVecSHAr = 61,
    };

    // The order must match the vectors built in WriteSH, because one index picks both name and
    // value.
    const char* const kSHNames[7] = {"orlim_SHAr", "orlim_SHAg", "orlim_SHAb", "orlim_SHBr", "orlim_SHBg", "orlim_SHBb", "orlim_SHC"};
    // Scale 1 and offset 0, which leaves lightmap coordinates unchanged.
    const Vector4f kIdentityST(1, 1, 0, 0);

    // A negative value means the keyword has not been created; SetupLODFade tests for it.
    int s_KeywordLODFadePercentage = -1;
    int s_KeywordLODFadeCrossfade = -1;

    bool HasLightmap(const BaseRenderer& renderer)
    {
        const uint16_t a = renderer.GetLightmapIndex(kStaticLightmap);
        const uint16_t b = renderer.GetLightmapIndex(kDynamicLightmap);
        // 0xFFFE and 0xFFFF both stand for no lightmap. One real index is enough: static 0xFFFF
        // with dynamic 3 counts as lightmapped.
        const bool none = (a == 0xFFFE || a == 0xFFFF) && (b == 0xFFFE || b == 0xFFFF);
        return !none;
    }

    template<class Applier> void WriteSH(Applier& applier, const SphericalHarmonicsL2& sh)
    {
        Vector4f vectors[7];
        for (int k = 0; k < 3; ++k)
        {
            // Each colour channel owns nine consecutive coefficients, starting at 0, 9 and 18.
            const float* c = sh.sh + k * 9;
            // The basis function of c[6] has the form 3z² - 1. Its constant part is taken off here
            // and its z² part is tripled in the next vector: c[0] = 1 and c[6] = 0.2 give 0.8 here
            // and 0.6 there.
            vectors[k] = Vector4f(c[3], c[1], c[2], c[0] - c[6]);
            vectors[3 + k] = Vector4f(c[4], c[5], 3.0f * c[6], c[7]);
        }
        // The ninth coefficients of the three channels share one vector.
        vectors[6] = Vector4f(sh.sh[8], sh.sh[17], sh.sh[26], 1.0f);
        for (int i = 0; i < 7; ++i)
            applier.SetVector(kShaderVecSHAr + i, kSHNames[i], vectors[i]);
    }
}

void ApplyBuiltinInstanceProperty::Init(GfxDevice& device)
{
    // Both pointers are kept, so the device must outlive this object, and Init must run before any
    // value is set.
    m_Device = &device;
    m_BuiltinValues = &device.GetBuiltinParamValues();
}

void ApplyBuiltinInstanceProperty::PerformFlushMaterialProperties()
{
    m_Device->SetMaterialProperties(m_Block);
    // Emptied after the hand-over so that the next object's values start from a clear block.
    m_Block.Clear();
}

void ApplyBuiltinInstanceProperty::SetVector(int builtinIndex, const char* name, const Vector4f& value)
{
    // Every value goes to two places: the device's built-in table by index and the pending block
    // by name. Index and name must therefore mean the same parameter.
    m_BuiltinValues->SetVectorParam(builtinIndex, value);
    m_Block.AddPropertyVector(Techne::FastPropertyName(name), value);
}

void ApplyBuiltinInstanceProperty::SetCubeTexture(int builtinIndex, const char* name, TextureID texture)
{
    m_BuiltinValues->GetWritableTexEnvParam(builtinIndex).SetTextureInfo(texture, kTexDimCUBE, nullptr, nullptr);
    m_Block.AddPropertyTexture(Techne::FastPropertyName(name), kTexDimCUBE, texture);
}

BatchRenderer::BatchRenderer(RenderLoopStats& stats)
    : m_Instances(kMemRenderer), m_Stats(stats)
{
    // The device pointers must be in place before a cache is built on this renderer, since the
    // cache constructors write values at once.
    Init(GetGfxDevice());
    m_Instances.reserve(128);
}

void BatchRenderer::Add(BaseRenderer& renderer, const TransformInfo& info, int subsetIndex, const ChannelAssigns* channels)
{
    // Pending values belong to the object being added. Instances queued before them must already
    // be drawn, which is why the setters call FlushIfPending first.
    if (HasPendingProperties())
        PerformFlushMaterialProperties();
    const bool batchable = renderer.AllowsBatching() && channels != nullptr && (channels->GetSourceMap() & 1) != 0;
    const int type = int(renderer.GetRendererType());
    // An object that cannot be batched also ends the batch, so it is drawn after everything added
    // before it.
    if (channels != m_LastChannels || type != m_LastRendererType || !batchable)
    {
        // Flush draws with m_LastChannels, so it has to run before the new channels are stored.
        Flush();
        m_LastChannels = channels;
        m_LastRendererType = type;
    }
    if (!batchable)
    {
        SetupObjectMatrix(*m_Device, info.worldMatrix, info.transformType);
        if (channels != nullptr)
            renderer.Render(subsetIndex, *channels);
        ++m_Stats.singleDraws;
        return;
    }
    BatchInstanceData instance;
    instance.xform = info.worldMatrix;
    // Only the pointer is stored, so the renderer must stay alive until the batch is flushed.
    instance.renderer = &renderer;
    instance.subsetIndex = subsetIndex;
    instance.xformType = info.transformType;
    m_Instances.push_back(instance);
}

void BatchRenderer::Flush()
{
    const size_t count = m_Instances.size();
    if (count == 0)
        return;
    // A lone instance takes the ordinary draw path and is counted as a single draw, not as a
    // batch.
    if (count == 1)
    {
        const BatchInstanceData& instance = m_Instances[0];
        SetupObjectMatrix(*m_Device, instance.xform, instance.xformType);
        instance.renderer->Render(instance.subsetIndex, *m_LastChannels);
        ++m_Stats.singleDraws;
    }
    else
    {
        BuildSettings* build = GetBuildSettingsPtr();
        RenderMultipleMeshData data;
        data.instances = m_Instances.data();
        data.count = count;
        // Dynamic batching needs both this renderer's permission and the build setting; missing
        // build settings count as off.
        data.enableDynamicBatching = m_DynamicBatchingAllowed && build != nullptr && build->enableDynamicBatching;
        // The first renderer draws for all the instances, which works because Add keeps one
        // renderer type and one channel set per batch.
        m_Instances[0].renderer->RenderMultiple(data, *m_LastChannels);
        ++m_Stats.batches;
        m_Stats.batchedObjects += int(count);
    }
    // The queue must be empty before the next Add, or these instances would be drawn again.
    m_Instances.resize_uninitialized(0);
}

void BatchRenderer::RenderSingle(BaseRenderer& renderer, const TransformInfo& info, int subsetIndex, const ChannelAssigns* channels)
{
    // This method draws at once and leaves the queue alone, so a caller that needs submission
    // order must flush earlier instances first.
    if (HasPendingProperties())
        PerformFlushMaterialProperties();
    SetupObjectMatrix(*m_Device, info.worldMatrix, info.transformType);
    if (channels != nullptr)
        renderer.Render(subsetIndex, *channels);
    ++m_Stats.singleDraws;
}

void SetSHConstants(BatchRenderer& batch, const SphericalHarmonicsL2& sh)
{
    // Queued instances were added under the old harmonics and must be drawn before these change.
    batch.FlushIfPending();
    WriteSH(batch, sh);
}

void SetSHConstants(ApplyBuiltinInstanceProperty& applier, const SphericalHarmonicsL2& sh)
{
    // The plain applier has no queue of instances, so nothing needs drawing first.
    WriteSH(applier, sh);
}

SHConstantCache::SHConstantCache(BatchRenderer& batch, RenderLoopStats& stats)
    : m_Batch(batch)
{
    (void)stats;
    m_Zero.SetZero();
    m_Current.SetZero();
    // Zero harmonics are really sent here, so m_Current agrees with the device from the start and
    // Apply can trust the comparison.
    SetSHConstants(m_Batch, m_Current);
}

void SHConstantCache::Apply(const SphericalHarmonicsL2* wanted)
{
    // Null stands for no lighting from harmonics and is treated as all zeros.
    const SphericalHarmonicsL2& set = wanted != nullptr ? *wanted : m_Zero;
    // Equal values return without a flush, which lets neighbours share a batch. The comparison is
    // bytewise, so 0.0 and -0.0 differ, at the cost of one redundant set.
    if (std::memcmp(set.sh, m_Current.sh, sizeof(m_Current.sh)) == 0)
        return;
    m_Current = set;
    SetSHConstants(m_Batch, m_Current);
}

void SetReflections(BatchRenderer& batch, const ReflectionSample& sample)
{
    batch.FlushIfPending();
    static const char* const kNames[2][5] = {
        {"orlim_SpecCube0", "orlim_SpecCube0_HDR", "orlim_SpecCube0_BoxMax", "orlim_SpecCube0_BoxMin", "orlim_SpecCube0_ProbePosition"},
        {"orlim_SpecCube1", "orlim_SpecCube1_HDR", "orlim_SpecCube1_BoxMax", "orlim_SpecCube1_BoxMin", "orlim_SpecCube1_ProbePosition"}};
    // Each cube has one texture slot and four vector slots, ordered decode values, box maximum,
    // box minimum and position. The second cube therefore uses texture 20 and vectors 151 to 154.
    const int kSpecCubeTexture = 19, kSpecCubeVectors = 147;
    for (int i = 0; i < 2; ++i)
    {
        const ReflectionSample::Slot& slot = sample.slot[i];
        // The box is stored as centre and half size: centre 2 with extent 5 spans -3 to 7.
        const Vector3f lo = slot.boxCenter - slot.boxExtent, hi = slot.boxCenter + slot.boxExtent;
        // The first box carries the blend weight; the second's w is unused.
        const float minW = i == 0 ? sample.weight : 1.0f;
        batch.SetCubeTexture(kSpecCubeTexture + i, kNames[i][0], slot.texture);
        batch.SetVector(kSpecCubeVectors + 4 * i, kNames[i][1], slot.hdrDecode);
        batch.SetVector(kSpecCubeVectors + 4 * i + 2, kNames[i][3], Vector4f(lo.x, lo.y, lo.z, minW));
        batch.SetVector(kSpecCubeVectors + 4 * i + 1, kNames[i][2], Vector4f(hi.x, hi.y, hi.z, 1.0f));
        batch.SetVector(kSpecCubeVectors + 4 * i + 3, kNames[i][4], Vector4f(slot.position.x, slot.position.y, slot.position.z, slot.boxProjection));
    }
}

ReflectionProbeCache::ReflectionProbeCache(BatchRenderer& batch, RenderLoopStats& stats)
    : m_Batch(batch)
{
    (void)stats;
    // Sends the initial sample so that the first comparison in Apply is against values actually
    // set.
    SetReflections(m_Batch, m_Current);
}

void ReflectionProbeCache::Apply(const ReflectionSample& sample)
{
    // A repeated sample returns before SetReflections, so it does not break up the current batch.
    if (std::memcmp(&sample, &m_Current, sizeof(m_Current)) == 0)
        return;
    m_Current = sample;
    SetReflections(m_Batch, m_Current);
}

LightmapSTCache::LightmapSTCache(BatchRenderer& batch, RenderLoopStats& stats)
    : m_Batch(batch)
{
    (void)stats;
    // Puts the device and m_IdentityApplied in agreement before the first object arrives.
    ApplyIdentity();
}

void LightmapSTCache::ApplyIdentity()
{
    m_Batch.FlushIfPending();
    m_Batch.SetVector(kShaderVecLightmapST, "orlim_LightmapST", kIdentityST);
    m_Batch.SetVector(kShaderVecDynamicLightmapST, "orlim_DynamicLightmapST", kIdentityST);
    m_IdentityApplied = true;
}

void LightmapSTCache::Apply(BaseRenderer& renderer, int staticBatchIndex)
{
    // The renderer's own scale-offset applies only outside a static batch, where the index is 0.
    // Every other object uses the identity.
    if (HasLightmap(renderer) && staticBatchIndex == 0)
    {
        m_Batch.FlushIfPending();
        // These values are not compared with the previous ones, so each such object starts a new
        // batch.
        m_Batch.SetVector(kShaderVecLightmapST, "orlim_LightmapST", renderer.GetLightmapST(kStaticLightmap));
        m_Batch.SetVector(kShaderVecDynamicLightmapST, "orlim_DynamicLightmapST", renderer.GetLightmapST(kDynamicLightmap));
        m_IdentityApplied = false;
        return;
    }
    // A run of objects using the identity sets it once, so the run can stay in one batch.
    if (!m_IdentityApplied)
        ApplyIdentity();
}

void LightmapSTCache::ApplyFixedFunction(BaseRenderer& renderer, GfxDevice& device, int staticBatchIndex)
{
    // Makes the same choice for the fixed-function path, but sets the device directly and passes
    // only the static lightmap's values.
    device.SetFFLightmapScaleOffset(HasLightmap(renderer) && staticBatchIndex == 0 ? renderer.GetLightmapST(kStaticLightmap) : kIdentityST);
}

void InitializeLODFadeKeywords()
{
    s_KeywordLODFadePercentage = keywords::Create("LOD_FADE_PERCENTAGE");
    s_KeywordLODFadeCrossfade = keywords::Create("LOD_FADE_CROSSFADE");
}

void SetupLODFade(GfxDevice& device, Techne::ShaderPassContext& context, float fade)
{
    // The device receives the magnitude, while the sign picks the keyword below: 0.25 and -0.25
    // both set 0.25, the first with crossfade and the second with percentage.
    device.SetLODFade(std::fabs(fade));
    if (s_KeywordLODFadePercentage < 0)
        InitializeLODFadeKeywords();
    // If creating a keyword failed, the fade value is already set and the keyword set stays
    // untouched.
    if (s_KeywordLODFadePercentage < 0 || s_KeywordLODFadeCrossfade < 0)
        return;
    ShaderKeywordSet& set = context.keywords;
    // Zero means no fade and clears both keywords. The other branches switch one on and the other
    // off, so the two are not left enabled together.
    if (fade == 0.0f)
    {
        set.Disable(s_KeywordLODFadePercentage);
        set.Disable(s_KeywordLODFadeCrossfade);
    }
    else if (fade > 0.0f)
    {
        set.Enable(s_KeywordLODFadeCrossfade);
        set.Disable(s_KeywordLODFadePercentage);
    }
    else
    {
        set.Enable(s_KeywordLODFadePercentage);
        set.Disable(s_KeywordLODFadeCrossfade);
    }
}
