/*
 * Keeps a probe's settings and textures in step with the reflection probes manager, which queues
 * the rendering work and holds the sample data. A realtime render starts in ScheduleRender or
 * RequestFullRefresh, passes through the manager's jobs and ends in UseRendererResult, which
 * copies the cubemap out and records the frame. GetTexture chooses the texture to show from the
 * mode, and the decode values follow from that choice. The manager pointer may be null, so the
 * probe updates its own state with or without a manager.
 */
#include "Runtime/Camera/ReflectionProbe.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Camera/CullingMaskBits.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ProbeRenderer.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(ReflectionProbe, true)

Vector4f CalculateReflectionHDRDecodeValues(const Texture* texture, float intensity)
{
    if (texture == nullptr)
        return GetTextureDecodeValues(0, kTexColorSpaceLinear, 1.0f);
    // Only a project in linear color space looks at how the texture is stored; otherwise the
    // texture counts as linear.
    const TextureColorSpace colorSpace = GetActiveColorSpace() == kLinearColorSpace ? texture->GetStoredColorSpace() : kTexColorSpaceLinear;
    return GetTextureDecodeValues(int(texture->GetUsageMode()), colorSpace, intensity);
}

ReflectionProbe::ReflectionProbe(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_SampleIndex(-1)
    , m_Dirty(true)
{
    SetDefaults();
}

ReflectionProbe::~ReflectionProbe()
{
    if (m_RealtimeTexture != nullptr)
        DestroySingleObject(m_RealtimeTexture);
}

namespace
{
    int CurrentFrame()
    {
        const TimeManager* time = static_cast<TimeManager*>(GetManagerPtrFromContext(kTimeManagerSlot));
        return time != nullptr ? time->GetFrameCount() : 0;
    }
}

void ReflectionProbe::Reset()
{
    Super::Reset();
    SetDefaults();
    m_ScheduledFrame = -1;
}

void ReflectionProbe::SetDefaults()
{
    m_Type = kTypeCube;
    m_Mode = kModeBaked;
    m_RefreshMode = kRefreshOnAwake;
    m_TimeSlicingMode = kAllFacesAtOnce;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_Importance = 1;
    // Full edge lengths, which GetGlobalExtents halves: the default box reaches 5 units from its
    // center on each axis.
    m_BoxSize = Vector3f(10, 10, 10);
    m_BoxOffset = Vector3f(0, 0, 0);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(0.19215687f, 0.3019608f, 0.4745098f, 0.0f);
    m_CullingMask = 0xFFFFFFFFu;
    m_IntensityMultiplier = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_CustomBakedTexture = nullptr;
    m_BakedTexture = nullptr;
}

template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // A remap pass only follows references, so it visits the two textures and skips the plain
    // values.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
        transfer.Transfer(m_BakedTexture, "m_BakedTexture");
        return;
    }
    // In binary data the fields follow one another in the order of these calls, so moving one
    // changes the layout.
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency");
    transfer.Transfer(m_Importance, "m_Importance");
    transfer.Transfer(m_BoxSize, "m_BoxSize", 0x200000);
    transfer.Transfer(m_BoxOffset, "m_BoxOffset", 0x200000);
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    CullingMaskBits mask{ m_CullingMask };
    transfer.Transfer(mask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    // The bools before this are smaller than the alignment, so the references after it start on an
    // aligned boundary however many bools there are.
    transfer.Align();
    transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
    transfer.Transfer(m_BakedTexture, "m_BakedTexture");
    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        // The intensity used to be stored as a linear value.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_IntensityMultiplier = LinearToGammaSpace(m_IntensityMultiplier);
    }
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ReflectionProbe)

void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    m_Resolution = std::max(m_Resolution, 2);
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    m_NearClip = std::max(m_NearClip, 0.01f);
    m_ShadowDistance = std::max(m_ShadowDistance, 0.0f);
    // Near has to be clamped before far, which is held just beyond it: near 0.3 with far 0.1 gives
    // far 0.30001.
    m_FarClip = std::max(m_FarClip, m_NearClip + 0.00001f);
    m_IntensityMultiplier = std::max(m_IntensityMultiplier, 0.0f);
}

void ReflectionProbe::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A probe refreshed by script waits for an explicit request, so waking queues nothing for it.
    if (m_RefreshMode != kRefreshViaScripting)
    {
        SetProbeDirty();
    }
    if (m_Mode != kModeRealtime || !m_HDR)
        return;
    const GfxDevice* device = GetUncheckedGfxDevice();
    if (device != nullptr && !GetGraphicsCaps().supportsRenderTextureFormat[device->GetDefaultHDRRTFormat()])
    {
        WarningStringWithInstanceID("HDR Render Texture not supported, disabling HDR on reflection probe.", GetInstanceID());
        m_HDR = false;
    }
}

void ReflectionProbe::AddToManager()
{
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->AddProbe(this);
}

void ReflectionProbe::RemoveFromManager()
{
    // RemoveProbe sets the sample index to -1, so ClearRenderTextures below leaves the sample
    // arrays alone for a probe that is going. Without a manager, the last line resets the index.
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->RemoveProbe(this);
    ClearRenderTextures();
    m_SampleIndex = -1;
}

void ReflectionProbe::RequestFullRefresh()
{
    // 63 is binary 111111, one bit for each cube face. An unregistered probe is skipped, and so is
    // one with a full refresh still queued, so several setting changes in a row lead to one job.
    ReflectionProbes* manager = GetReflectionProbesPtr();
    if (manager == nullptr || !manager->IsActiveProbe(this) || manager->HasFullRefreshQueued(this))
        return;
    manager->Schedule(ReflectionProbeJob::kFullRefresh, this, 63);
}

int ReflectionProbe::ScheduleRender(int timeSlicingMode, int targetTexture, bool force)
{
    // The frame count serves as the ID of a request. While one is pending, an unforced call gets
    // that ID back and queues nothing. A render scheduled in frame 120 and finished in frame 127
    // passes IsFinishedRendering(120), since 127 >= 120.
    if (m_Pending && !force)
        return m_ScheduledFrame;
    m_Pending = false;
    ReleaseCachedRenderer();
    // An instance ID; with 0, UseRendererResult fills the probe's own texture.
    m_TargetTexture = targetTexture;
    ReflectionProbes* manager = GetReflectionProbesPtr();
    if (timeSlicingMode == kNoTimeSlicing)
    {
        m_Dirty = true;
        if (m_Mode == kModeRealtime)
            RequestFullRefresh();
    }
    else if (manager != nullptr && manager->IsActiveProbe(this))
    {
        // The single-face masks are 1, 2, 4, 8, 16 and 32. With the two convolution jobs that
        // makes 8, the number GetTimeSlicedJobCountPerProbe reports; rendering all faces in one
        // job makes 3.
        if (timeSlicingMode == kIndividualFaces)
            for (int face = 0; face < 6; ++face)
                manager->Schedule(ReflectionProbeJob::kRenderFaces, this, 1 << face);
        else
            manager->Schedule(ReflectionProbeJob::kRenderFaces, this, 63);
        manager->Schedule(ReflectionProbeJob::kConvolveFirstMip, this, 63);
        manager->Schedule(ReflectionProbeJob::kConvolveAndPresent, this, 63);
        m_Pending = true;
    }
    m_ScheduledFrame = CurrentFrame();
    return m_ScheduledFrame;
}

void ReflectionProbe::UseRendererResult(ProbeRenderer& renderer)
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    // A lookup that gives null, or an object whose class is not exactly RenderTexture, sends the
    // result to the probe's own texture.
    Object* target = m_TargetTexture != 0 ? PPtrDereference(m_TargetTexture) : nullptr;
    RenderTexture* result = renderer.GetTexture(0);
    if (target != nullptr && target->GetClassID() == RenderTexture::GetClassIDStatic())
    {
        // Both sources are the same cubemap, so the blend amounts to a copy.
        CubemapGPUBlend(result, result, 1.0f, static_cast<RenderTexture*>(target));
        if (m_RealtimeTexture != nullptr)
            DestroySingleObject(m_RealtimeTexture);
        m_RealtimeTexture = nullptr;
        m_RealtimeTextureValid = false;
    }
    else
    {
        // Allocated on first use and reused by later renders. If no texture can be had, the render
        // still counts as finished below, so nobody waits for it forever.
        if (m_RealtimeTexture == nullptr && manager != nullptr)
            m_RealtimeTexture = manager->AllocateRenderTexture(*this, ReflectionProbes::IsSmoothnessSupported());
        if (m_RealtimeTexture != nullptr)
        {
            CubemapGPUBlend(result, result, 1.0f, m_RealtimeTexture);
            m_RealtimeTextureValid = true;
        }
    }
    // A render into a caller's texture is finished as well: its caller asks the same way.
    m_Pending = false;
    m_FinishedFrame = CurrentFrame();
}

void ReflectionProbe::ClearRenderTextures()
{
    if (m_RealtimeTexture != nullptr)
        DestroySingleObject(m_RealtimeTexture);
    m_RealtimeTexture = nullptr;
    m_RealtimeTextureValid = false;
    ReleaseCachedRenderer();
    // The sample data may still name the texture just destroyed. The pointer is cleared before
    // this, so for a realtime probe GetTexture answers the black cube and that replaces it.
    if (m_SampleIndex != -1)
        if (ReflectionProbes* manager = GetReflectionProbesPtr())
            manager->ForceProbeToUseTexture(*this, GetTexture());
}

ProbeRenderer* ReflectionProbe::GetCachedRenderer()
{
    // Kept until ReleaseCachedRenderer. A null answer is not remembered, so the next call tries
    // again.
    if (m_CachedRenderer == nullptr)
        if (ReflectionProbes* manager = GetReflectionProbesPtr())
            m_CachedRenderer = manager->AcquireRenderer(*this);
    return m_CachedRenderer;
}

void ReflectionProbe::ReleaseCachedRenderer()
{
    if (m_CachedRenderer == nullptr)
        return;
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->ReleaseRenderer(m_CachedRenderer);
    m_CachedRenderer = nullptr;
}

void ReflectionProbe::SetMode(int mode)
{
    if (mode == m_Mode)
        return;
    m_Mode = mode;
    m_Dirty = true;
    // Tested against the new mode: switching to realtime queues a render, switching away does not.
    if (m_Mode == kModeRealtime)
        RequestFullRefresh();
}

void ReflectionProbe::SetRefreshMode(int mode)
{
    if (mode == m_RefreshMode)
        return;
    m_RefreshMode = mode;
    m_Dirty = true;
    if (m_Mode == kModeRealtime)
        RequestFullRefresh();
}

void ReflectionProbe::SetBakedTexture(Texture* texture)
{
    m_BakedTexture = texture;
    SetProbeDirty();
    // UpdateProbe ignores an index of -1, so a probe without sample data only stores the texture.
    // The entry takes what GetTexture answers, so its texture changes only in baked mode.
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->UpdateProbe(*this, m_SampleIndex);
}

void ReflectionProbe::SetCustomBakedTexture(Texture* texture)
{
    m_CustomBakedTexture = texture;
    SetProbeDirty();
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->UpdateProbe(*this, m_SampleIndex);
}

void ReflectionProbe::SetProbeDirty()
{
    m_Dirty = true;
    // A realtime probe shows the change: it renders again in full.
    if (m_Mode == kModeRealtime)
        RequestFullRefresh();
}

Texture* ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
        case kModeBaked:
            return m_BakedTexture;
        case kModeRealtime:
            if (m_RealtimeTexture != nullptr && m_RealtimeTextureValid)
                return m_RealtimeTexture;
            return builtintex::GetBlackCube();
        case kModeCustom:
            return m_CustomBakedTexture;
        // SetMode and Transfer store the mode unchecked, so an unknown number can get here.
        // Callers must accept null, as they must for an empty baked or custom texture.
        default:
            ErrorStringWithInstanceID(Format("Unknown probe mode: %d", m_Mode), GetInstanceID());
            return nullptr;
    }
}

Vector4f ReflectionProbe::CalculateHDRDecodeValues() const
{
    return CalculateReflectionHDRDecodeValues(GetTexture(), m_IntensityMultiplier);
}

Vector3f ReflectionProbe::GetGlobalCenter() const
{
    const Transform* transform = QueryComponent<Transform>();
    // The offset is added along the world axes, without the transform's rotation or scale:
    // position (5, 0, 0) and offset (0, 2, 0) give (5, 2, 0) however the object is turned.
    return (transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0)) + m_BoxOffset;
}

Vector3f ReflectionProbe::GetGlobalExtents() const
{
    // Abs keeps the box minimum below its maximum when a size is negative: (10, -4, 6) gives (5,
    // 2, 3).
    return Abs(m_BoxSize) * 0.5f;
}

void RegisterClass_ReflectionProbe()
{
    RegisterInitializeClassCallback(ReflectionProbe::GetClassIDStatic(), &ReflectionProbe::RegisterClass, nullptr, nullptr, nullptr);
}
