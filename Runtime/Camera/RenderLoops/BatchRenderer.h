#pragma once

// Consecutive objects that share one pass set-up are collected and drawn together
// through their renderer's multi-draw entry. Per-object built-in constants (SH lighting,
// lightmap scale/offset, LOD fade) go through small caches that flush the pending batch
// before a change and put the values both into the device's built-in values and into a
// per-draw property block sent with the next draw. Lives for one render pass.

#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/RenderLoopStats.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;
class BuiltinShaderParamValues;
class ChannelAssigns;
class GfxDevice;
struct TransformInfo;
namespace Techne { struct ShaderPassContext; }


class ApplyBuiltinInstanceProperty
{
public:
    void Init(GfxDevice& device);
    void PerformFlushMaterialProperties();
    bool HasPendingProperties() const { return !m_Block.IsEmpty(); }
    void SetVector(int builtinIndex, const char* name, const Vector4f& value);
    void SetCubeTexture(int builtinIndex, const char* name, TextureID texture);

protected:
    MaterialPropertyBlock m_Block;
    BuiltinShaderParamValues* m_BuiltinValues = nullptr;
    GfxDevice* m_Device = nullptr;
};

class BatchRenderer : public ApplyBuiltinInstanceProperty
{
public:
    explicit BatchRenderer(RenderLoopStats& stats);
    void Add(BaseRenderer& renderer, const TransformInfo& info, int subsetIndex, const ChannelAssigns* channels);
    void Flush();
    void RenderSingle(BaseRenderer& renderer, const TransformInfo& info, int subsetIndex, const ChannelAssigns* channels);
    bool HasInstances() const { return !m_Instances.empty(); }
    void SetDynamicBatchingAllowed(bool allowed) { m_DynamicBatchingAllowed = allowed; }
    // Flushes pending instances before a per-object constant changes.
    void FlushIfPending() { if (HasInstances()) Flush(); }

private:
    dynamic_array<BatchInstanceData> m_Instances;
    const ChannelAssigns* m_LastChannels = nullptr;
    int m_LastRendererType = -1;
    bool m_DynamicBatchingAllowed = true;
    RenderLoopStats& m_Stats;
};

// The seven SH vectors from 27 coefficients (red 0-8, green 9-17, blue 18-26).
void SetSHConstants(BatchRenderer& batch, const SphericalHarmonicsL2& sh);
void SetSHConstants(ApplyBuiltinInstanceProperty& applier, const SphericalHarmonicsL2& sh);

class SHConstantCache
{
public:
    SHConstantCache(BatchRenderer& batch, RenderLoopStats& stats);
    // The zero set for anything but a forward base pass.
    void Apply(const SphericalHarmonicsL2* wanted);

private:
    SphericalHarmonicsL2 m_Zero;
    SphericalHarmonicsL2 m_Current;
    BatchRenderer& m_Batch;
};

// The reflection probes of the objects drawn next: the two cubemaps and their boxes.
void SetReflections(BatchRenderer& batch, const ReflectionSample& sample);

class ReflectionProbeCache
{
public:
    ReflectionProbeCache(BatchRenderer& batch, RenderLoopStats& stats);
    // Sends the sample when it differs byte for byte from the last one sent.
    void Apply(const ReflectionSample& sample);

private:
    ReflectionSample m_Current;
    BatchRenderer& m_Batch;
};

class LightmapSTCache
{
public:
    LightmapSTCache(BatchRenderer& batch, RenderLoopStats& stats);
    void ApplyIdentity();
    void Apply(BaseRenderer& renderer, int staticBatchIndex);
    void ApplyFixedFunction(BaseRenderer& renderer, GfxDevice& device, int staticBatchIndex);

private:
    BatchRenderer& m_Batch;
    bool m_IdentityApplied = false;
};

void SetupLODFade(GfxDevice& device, Techne::ShaderPassContext& context, float fade);
// The keywords of the LOD fade modes, made at start-up.
void InitializeLODFadeKeywords();
