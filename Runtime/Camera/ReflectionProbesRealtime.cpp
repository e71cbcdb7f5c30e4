// Realtime reflection probes: the jobs a refresh is broken into, the immediate list and
// the time-sliced queue, the pool of probe renderers and the hidden capture camera.
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ProbeRenderer.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace
{
    const int kProbeHideFlags = 61;

    int ReflectionBounces()
    {
        // The result stays within 1 to 5: a setting of 0 gives 1 and one of 9 gives 5. Without
        // render settings there is a single bounce.
        const RenderSettings* settings = GetRenderSettingsPtr();
        return settings != nullptr ? std::clamp(settings->GetReflectionBounces(), 1, 5) : 1;
    }

    // Filters mip levels first to last of all six faces (63 sets the low six bits). It does
    // nothing when the probe holds no cached renderer, so a step that finds none is skipped
    // without failing.
    void Convolve(ReflectionProbe& probe, unsigned first, unsigned last, bool finish)
    {
        if (ProbeRenderer* renderer = probe.GetCachedRenderer())
            renderer->Convolve(true, 63, first, last, finish);
    }

    // Each value hashed in turn, seeded with the halves of the previous hash.
    template<class T> void HashInto(uint64_t& a, uint64_t& b, const T& value) { SpookyHash::Hash128(&value, sizeof(value), &a, &b); }
}

ReflectionProbes::~ReflectionProbes()
{
    // The manager owns every renderer in the pool, so they are deleted here whether or not a probe
    // has one in use.
    for (ProbeRenderer* renderer : m_RendererPool)
        ORLIM_DELETE(renderer, kMemRenderer);
    // The camera is kept as an instance ID, not a pointer, so one that was already destroyed
    // elsewhere resolves to null and is not destroyed twice.
    Object* camera = PPtrDereference(m_CaptureCamera);
    if (camera == nullptr)
        return;
    // Components first, so none is left pointing at a destroyed game object.
    Orlim::GameObject& gameObject = static_cast<Camera*>(camera)->GetGameObject();
    gameObject.Deactivate(Orlim::kNormalDeactivate);
    // Each pass detaches the component at index 0, which shortens the list until it is empty.
    // Detaching comes before destroying, so the game object never lists a dead component.
    while (gameObject.GetComponentCount() != 0)
    {
        Orlim::Component* component = gameObject.GetComponentPtrAtIndex(0);
        Orlim::GameObject::RemoveComponentFromGameObjectInternal(*component);
        DestroySingleObject(component);
    }
    DestroySingleObject(&gameObject);
}

void ReflectionProbeJob::Run()
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    // A capture runs scripts, which may destroy or disable any probe: one that has left the
    // manager since its job was queued (or since the last capture) is not touched again.
    if (manager == nullptr || !manager->IsActiveProbe(probe, probeID))
        return;
    switch (type)
    {
        case kRenderFaces:
            manager->RenderProbeFaces(*probe, faceMask);
            break;
        case kConvolveFirstMip:
            // Level 1 is filtered alone and left unfinished; the kConvolveAndPresent step
            // continues at level 2 and finishes the chain, so it has to be queued after this one.
            Convolve(*probe, 1, 1, false);
            break;
        case kConvolveAndPresent:
            Convolve(*probe, 2, ~0u, true);
            manager->PresentProbe(*probe);
            break;
        case kFullRefresh:
            // Every bounce is a whole capture, filter and present. With three bounces the probe is
            // presented three times, and a later capture can pick up the reflections of the one
            // before.
            for (int bounce = 0; bounce < ReflectionBounces(); ++bounce)
            {
                manager->RenderProbeFaces(*probe, 63);
                if (!manager->IsActiveProbe(probe, probeID))
                    return;
                Convolve(*probe, 1, 1, false);
                Convolve(*probe, 2, ~0u, true);
                manager->PresentProbe(*probe);
            }
            break;
        default:
            break;
    }
}

// The order matters: refreshes are scheduled first so that their jobs can already run in this
// call, and the sample data is brought up to date before any capture reads it.
void ReflectionProbes::Update()
{
    ScheduleAutomaticRefresh();
    UpdateSampleData();
    UpdateRealtimeReflectionProbesTimesliced();
}

void ReflectionProbes::ScheduleAutomaticRefresh()
{
    for (size_t i = 0; i < m_Probes.size(); ++i)
    {
        ReflectionProbe& probe = *m_Probes[i];
        if (probe.GetRefreshMode() == ReflectionProbe::kRefreshEveryFrame && probe.GetMode() == ReflectionProbe::kModeRealtime)
            probe.ScheduleRender(probe.GetTimeSlicingMode(), 0, false);
    }
}

void ReflectionProbes::RefreshAllRealtimeProbes()
{
    // Unlike the automatic refresh, this passes on every registered probe without looking at its
    // mode or refresh mode.
    for (size_t i = 0; i < m_Probes.size(); ++i)
        m_Probes[i]->ScheduleRender(ReflectionProbe::kNoTimeSlicing, 0, true);
}

bool ReflectionProbes::HasFullRefreshQueued(const ReflectionProbe* probe) const
{
    // Only the waiting list is searched. A full refresh that is already running has been swapped
    // out of it, so the same probe can be queued again for the next update.
    for (const ReflectionProbeJob& job : m_ImmediateJobs)
        if (job.probe == probe && job.type == ReflectionProbeJob::kFullRefresh)
            return true;
    return false;
}

// Unregistered probes are ignored. A full refresh goes to the immediate list, at most once per
// probe, and covers all six faces whatever faceMask says. Every other step is appended to the
// time-sliced queue without a duplicate check, so callers must schedule the steps in the order
// they are to run.
void ReflectionProbes::Schedule(int type, ReflectionProbe* probe, int faceMask)
{
    if (!IsActiveProbe(probe))
        return;
    if (type == ReflectionProbeJob::kFullRefresh)
    {
        if (HasFullRefreshQueued(probe))
            return;
        // Stays set until UseRendererResult has stored a finished capture.
        probe->SetPending(true);
        m_ImmediateJobs.push_back({probe, 63, ReflectionProbeJob::kFullRefresh, probe->GetInstanceID()});
        return;
    }
    m_TimeSlicedJobs.push_back({probe, faceMask, type, probe->GetInstanceID()});
}

// Runs all waiting immediate jobs, then at most one time-sliced step, so three queued steps take
// three calls. While realtime reflections are off, nothing is run or dropped and both lists keep
// their jobs.
void ReflectionProbes::UpdateRealtimeReflectionProbesTimesliced()
{
    const bool enabled = IsRealtimeReflectionEnabled();
    m_RealtimeQualityCache = enabled ? 1 : 0;
    if (!enabled)
        return;
    // A job may queue more (a presented probe scheduled again): run a copy.
    dynamic_array<ReflectionProbeJob> immediate(kMemTempAlloc);
    immediate.swap(m_ImmediateJobs);
    for (ReflectionProbeJob& job : immediate)
        job.Run();
    m_ImmediateJobs.shrink_to_fit();
    if (m_TimeSlicedHead < m_TimeSlicedJobs.size())
    {
        // The job is copied and the head moved on before it runs, because running it may append to
        // the queue and move its memory. With three jobs and the head at 2, the head becomes 3,
        // the queue is emptied and the head returns to 0.
        ReflectionProbeJob job = m_TimeSlicedJobs[m_TimeSlicedHead++];
        if (m_TimeSlicedHead == m_TimeSlicedJobs.size())
        {
            m_TimeSlicedJobs.resize_uninitialized(0);
            m_TimeSlicedHead = 0;
        }
        job.Run();
    }
}

void ReflectionProbes::RenderProbeFaces(ReflectionProbe& probe, int faceMask)
{
    ProbeRenderer* renderer = probe.GetCachedRenderer();
    if (renderer == nullptr)
        return;
    // The count is read once, so the textures cleared before the capture are matched by the update
    // after it even if a script changes the setting meanwhile.
    const bool singleBounce = ReflectionBounces() == 1;
    // A single bounce captures the scene without any reflections.
    if (singleBounce)
        for (ReflectionProbe* other : m_Probes)
            ForceProbeToUseTexture(*other, nullptr);
    // Scripts run during the capture may destroy the probe, so the reference must not be used
    // after this call.
    renderer->Render(&probe, faceMask, probe.GetUseOcclusionCulling());
    // Rebuilds the sample data that was overridden for the capture, so that later rendering finds
    // the probes' own textures again.
    if (singleBounce)
        UpdateSampleData();
}

void ReflectionProbes::BlurProbeFaces(ReflectionProbe& probe, int faceMask)
{
    if (ProbeRenderer* renderer = probe.GetCachedRenderer())
        renderer->Convolve(true, faceMask, 1, 1, false);
}

void ReflectionProbes::BlurMipmapLevel(ReflectionProbe& probe, int level)
{
    Convolve(probe, unsigned(level), unsigned(level), false);
}

void ReflectionProbes::BlurMipmapLevelsFrom(ReflectionProbe& probe, int level)
{
    Convolve(probe, unsigned(level), ~0u, true);
}

void ReflectionProbes::PresentProbe(ReflectionProbe& probe)
{
    ProbeRenderer* renderer = probe.GetCachedRenderer();
    // The result has to be copied out before the renderer is released below: once back in the
    // pool, another probe may take it and draw over its textures. The sample entry is updated
    // after the copy, so it sees the new texture.
    if (renderer != nullptr)
        probe.UseRendererResult(*renderer);
    UpdateProbe(probe, probe.GetSampleIndex());
    probe.ClearDirty();
    probe.ReleaseCachedRenderer();
}

// Hands out a free pooled renderer whose key matches, or makes a new one and adds it to the pool.
// The key covers the probe settings that shape the textures; the mipmap choice can be left out
// because it depends on the graphics capabilities alone.
ProbeRenderer* ReflectionProbes::AcquireRenderer(const ReflectionProbe& probe)
{
    uint64_t a = 0, b = 0;
    GfxDevice* device = GetUncheckedGfxDevice();
    const int64_t gpu = device != nullptr ? device->GetCurrentGPU() : 0;
    const int32_t type = probe.GetType(), resolution = probe.GetResolution(), colorSpace = GetActiveColorSpace();
    const uint8_t hdr = probe.GetHDR() ? 1 : 0, sRGB = colorSpace == 1 && !probe.GetHDR() ? 1 : 0;
    HashInto(a, b, gpu);
    HashInto(a, b, type);
    HashInto(a, b, resolution);
    HashInto(a, b, hdr);
    HashInto(a, b, colorSpace);
    HashInto(a, b, sRGB);
    Hash128 key;
    key.hashData.u64[0] = a;
    key.hashData.u64[1] = b;
    for (ProbeRenderer* renderer : m_RendererPool)
        if (renderer->m_Available && renderer->m_Key == key)
        {
            renderer->m_Available = false;
            return renderer;
        }
    const bool mipmaps = IsSmoothnessSupported();
    ProbeRenderer* renderer = ORLIM_NEW(ProbeRenderer, kMemRenderer)(AllocateRenderTexture(probe, mipmaps), AllocateRenderTexture(probe, mipmaps));
    renderer->m_Key = key;
    m_RendererPool.push_back(renderer);
    return renderer;
}

void ReflectionProbes::ReleaseRenderer(ProbeRenderer* renderer)
{
    // The renderer stays in the pool with its key and textures, ready for the next probe with
    // equal settings.
    if (renderer != nullptr)
        renderer->m_Available = true;
}

RenderTexture* ReflectionProbes::AllocateRenderTexture(const ReflectionProbe& probe, bool mipmaps)
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(RenderTexture::GetClassIDStatic(), 0, kMemRenderer, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return nullptr;
    // The description must be complete before Create. Any further probe setting that shapes the
    // texture here also belongs in AcquireRenderer's key, or probes would share renderers with
    // unsuitable textures.
    texture->Reset();
    texture->SetHideFlags(kProbeHideFlags);
    texture->SetName(probe.GetName());
    texture->SetWidth(probe.GetResolution());
    texture->SetHeight(probe.GetResolution());
    GfxDevice& device = GetGfxDevice();
    texture->SetColorFormat(probe.GetHDR() ? int(device.GetDefaultHDRRTFormat()) : int(device.GetDefaultRTFormat()));
    texture->SetDepthFormat(0);
    texture->SetDimension(probe.GetType() == ReflectionProbe::kTypeCard ? kTexDim2D : kTexDimCUBE);
    texture->SetSRGBReadWrite(GetActiveColorSpace() == 1 && !probe.GetHDR());
    texture->SetMipMap(mipmaps);
    // The convolution steps fill the lower levels, so automatic generation must not overwrite
    // them.
    texture->SetGenerateMips(false);
    texture->Create();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return texture;
}

bool ReflectionProbes::IsSmoothnessSupported()
{
    return gGraphicsCaps.shaderCaps > 20;
}

bool ReflectionProbes::IsRealtimeReflectionEnabled()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Missing settings or an empty list of levels count as off; the count is tested first so that
    // the current level is not read from an empty list.
    return quality != nullptr && quality->GetQualitySettingsCount() > 0 && quality->GetCurrent().realtimeReflectionProbes;
}

Camera* ReflectionProbes::GetCamera()
{
    // The camera is made on first use and found again by its ID; if it has been destroyed since, a
    // new one takes its place.
    if (Object* existing = PPtrDereference(m_CaptureCamera))
        return static_cast<Camera*>(existing);
    Orlim::GameObject& gameObject = CreateGameObjectWithHideFlags("Reflection Probes Camera", true, kProbeHideFlags, "Camera", nullptr);
    Camera* camera = gameObject.QueryComponent<Camera>();
    if (camera == nullptr)
        return nullptr;
    // Kept disabled so that it does not render as an ordinary scene camera.
    camera->SetEnabled(false);
    m_CaptureCamera = camera->GetInstanceID();
    return camera;
}

// The realtime half of the probe: where a finished capture goes.
void ReflectionProbe::UseRendererResult(ProbeRenderer& renderer)
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    Object* target = m_TargetTexture != 0 ? PPtrDereference(m_TargetTexture) : nullptr;
    RenderTexture* result = renderer.GetTexture(0);
    // The class is compared before the cast; a target that is gone or of another class falls back
    // to the probe's own texture.
    if (target != nullptr && target->GetClassID() == RenderTexture::GetClassIDStatic())
    {
        // Blending the result with itself at weight 1 amounts to a plain copy into the target.
        CubemapGPUBlend(result, result, 1.0f, static_cast<RenderTexture*>(target));
        if (m_RealtimeTexture != nullptr)
            DestroySingleObject(m_RealtimeTexture);
        m_RealtimeTexture = nullptr;
        m_RealtimeTextureValid = false;
    }
    else
    {
        // Allocated for the first result only and reused by later ones.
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
