/*
 * Holds a scene's baked lightmaps and keeps a parallel table of texture IDs for them, which
 * Rebuild refills whenever the list changes. Realtime lightmap IDs live in a second table that is
 * handed in ready-made, and light probe queries are passed on to the probe asset with the indirect
 * scale from the GI settings. After an additive load the registered callback finds the settings
 * object that came with the scene, moves the loaded renderers' indices past the current lightmaps,
 * appends the new lightmaps and destroys that object.
 */
#include "Runtime/Graphics/LightmapSettings.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Interfaces/IApplication.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(LightmapSettings, false)

namespace
{
    const LightmapIDData kNoLightmap = {};
    const RealtimeLightmapIDData kNoRealtimeLightmap = {};

    TextureID TextureIDOrBlack(const PPtr<Texture2D>& reference)
    {
        // An unset or missing texture gets the black texture's ID, so its entry stays in the table
        // and later indices don't shift.
        const Texture2D* texture = reference;
        return texture != nullptr ? texture->GetTextureID() : builtintex::GetBlackTextureID();
    }

    bool IsAdditiveLoadingMode(int mode) { return mode == 1 || mode == 5; }

    void RegisterSceneLoadCallback(void*) { GlobalCallbacks::Get().afterLoadedSceneAwake.Register(&PostLoadSceneAdditiveStatic_LightmapSettings); }
    void UnregisterSceneLoadCallback(void*) { GlobalCallbacks::Get().afterLoadedSceneAwake.Unregister(&PostLoadSceneAdditiveStatic_LightmapSettings); }
    RegisterRuntimeInitializeAndCleanup s_SceneLoadCallbackRegistration(&RegisterSceneLoadCallback, &UnregisterSceneLoadCallback);
}

LightmapSettings::LightmapSettings(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_LightmapsMode(kDirectionalCombined)
    , m_RuntimeCPUUsage(25)
    , m_GIWorkflowMode(kGIWorkflowIterative)
{
}

LightmapSettings::~LightmapSettings()
{
    ThreadedCleanup();
}

void LightmapSettings::ThreadedCleanup()
{
    m_LightmapTextures.clear();
    m_LightmapTextures.shrink_to_fit();
    m_RealtimeLightmapTextures.clear();
    m_RealtimeLightmapTextures.shrink_to_fit();
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        // A version 1 file passes both checks and gets the combined mode and the legacy workflow;
        // a version 3 file passes only the first. These run after the reads because the mode set
        // here replaces the one read.
        if (transfer.IsVersionSmallerOrEqual(3))
            m_LightmapsMode = kDirectionalCombined;
        if (transfer.IsVersionSmallerOrEqual(1))
            m_GIWorkflowMode = kGIWorkflowLegacy;
    }
    // The workflow mode isn't part of the stored data, so the legacy value set above is turned
    // into flags here, after m_GISettings has been read and can no longer overwrite them.
    ApplyWorkflowFixup();
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(LightmapSettings)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(LightmapSettings)

void LightmapSettings::ApplyWorkflowFixup()
{
    // The legacy workflow only ever had baked lightmaps.
    if (m_GIWorkflowMode != kGIWorkflowLegacy)
        return;
    // Leaving the legacy mode makes this a one-time conversion: a later transfer won't force the
    // two flags again.
    m_GIWorkflowMode = kGIWorkflowIterative;
    m_GISettings.m_EnableBakedLightmaps = true;
    m_GISettings.m_EnableRealtimeLightmaps = false;
}

void LightmapSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Rebuild();
}

void LightmapSettings::Reset()
{
    Super::Reset();
    // Lightmaps, probes, scene mapping and workflow mode keep their values through a reset.
    m_LightmapsMode = kDirectionalCombined;
    m_RuntimeCPUUsage = 25;
    m_GISettings.Reset();
}

// ---- lightmaps ----

void LightmapSettings::Rebuild()
{
    // Entry i here belongs to m_Lightmaps[i], so each change to that list must be followed by a
    // rebuild or lookups return IDs of the wrong textures.
    m_LightmapTextures.clear();
    m_LightmapTextures.reserve(m_Lightmaps.size());
    for (const LightmapData& data : m_Lightmaps)
        m_LightmapTextures.push_back(LightmapIDData{ TextureIDOrBlack(data.m_Lightmap), TextureIDOrBlack(data.m_IndirectLightmap) });
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    Rebuild();
}

void LightmapSettings::AppendLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    const int n = int(m_Lightmaps.size());
    const int k = int(lightmaps.size());
    int allowed = k;
    if (n + k > kMaxLightmaps)
    {
        // With 250 lightmaps present and 10 to add, 260 passes the limit of 254 and 4 are taken.
        // SetLightmaps doesn't cap its list, so n may already be over the limit; max turns the
        // negative room into 0.
        allowed = std::max(0, kMaxLightmaps - n);
        ErrorString(Format("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. Appending only %i lightmaps. "
                           "Objects that use lightmaps past that limit won't get proper lightmaps.",
                           k, int(kMaxLightmaps), allowed));
    }
    if (allowed <= 0)
        return;
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.begin() + allowed);
    Rebuild();
}

void LightmapSettings::ClearLightmaps()
{
    m_Lightmaps.clear();
    Rebuild();
    m_RealtimeLightmapTextures.clear();
}

const LightmapIDData& LightmapSettings::GetLightmapTexture(int index) const
{
    // The reference points into the table and goes stale at the next rebuild. A negative index is
    // caught before the cast to size_t would make it huge.
    return index >= 0 && size_t(index) < m_LightmapTextures.size() ? m_LightmapTextures[size_t(index)] : kNoLightmap;
}

const RealtimeLightmapIDData& LightmapSettings::GetRealtimeLightmapTexture(int index) const
{
    return index >= 0 && size_t(index) < m_RealtimeLightmapTextures.size() ? m_RealtimeLightmapTextures[size_t(index)] : kNoRealtimeLightmap;
}

void LightmapSettings::SetDynamicGILightmapTextures(const RealtimeLightmapIDData* entries, int count)
{
    // The old entries go first, so the new ones must not point into this table. A null pointer or
    // a count of 0 or less leaves it empty.
    m_RealtimeLightmapTextures.clear();
    m_RealtimeLightmapTextures.shrink_to_fit();
    if (entries != nullptr && count > 0)
        m_RealtimeLightmapTextures.assign(entries, entries + count);
}

void LightmapSettings::RetainLightmaps(const LightmapData& data)
{
    // A texture used in both fields is retained twice, which matches the two releases in
    // ReleaseLightmaps for the same data.
    for (const PPtr<Texture2D>* reference : { &data.m_Lightmap, &data.m_IndirectLightmap })
        if (Texture2D* texture = *reference)
            texture->Retain();
}

void LightmapSettings::ReleaseLightmaps(const LightmapData& data)
{
    for (const PPtr<Texture2D>* reference : { &data.m_Lightmap, &data.m_IndirectLightmap })
        if (Texture2D* texture = *reference)
            texture->Release();
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    // The first lightmap decides for all of them.
    const Texture2D* first = m_Lightmaps.empty() ? nullptr : static_cast<const Texture2D*>(m_Lightmaps[0].m_Lightmap);
    if (first == nullptr)
        return GetTextureDecodeValues(0, kTexColorSpaceLinear, 1.0f);
    // The texture's stored colour space counts only when rendering in linear space; in gamma
    // rendering the values are asked for as if it were linear.
    const TextureColorSpace colorSpace = GetActiveColorSpace() == kLinearColorSpace ? first->GetStoredColorSpace() : kTexColorSpaceLinear;
    return GetTextureDecodeValues(int(first->GetUsageMode()), colorSpace, 1.0f);
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    return GetActiveColorSpace() == kGammaColorSpace ? Vector4f(5.0f, 0.45454547f, 0, 0) : Vector4f(5.0f, 1.0f, 0, 0);
}

// ---- light probes ----

void LightmapSettings::SetLightProbes(LightProbes* probes)
{
    m_LightProbes = probes;
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    return m_LightProbes;
}

bool LightmapSettings::AreLightProbesBaked() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetNumProbes() > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && !probes->GetData().m_Tetrahedralization.m_Tetrahedra.empty();
}

bool LightmapSettings::GetInterpolatedLightProbeInActiveSpace(const Vector3f& position, int& cellHint, SphericalHarmonicsL2& probe) const
{
    const LightProbes* probes = GetLightProbes();
    if (probes == nullptr)
    {
        // cellHint keeps the caller's value on this path, as no cell was searched.
        probe.SetZero();
        return false;
    }
    Vector4f weights;
    float t = 0.0f;
    probes->GetInterpolatedLightProbe(position, m_GISettings.m_IndirectOutputScale, cellHint, weights, t, probe);
    return true;
}

bool LightmapSettings::GetNonInterpolatedLightProbeInActiveSpace(int probeIndex, SphericalHarmonicsL2& probe) const
{
    const LightProbes* probes = GetLightProbes();
    if (probes == nullptr)
    {
        probe.SetZero();
        return false;
    }
    // An index past the probes (a negative one included) reads as a probe of no light.
    return probes->GetCombinedProbeInActiveSpace(unsigned(probeIndex), m_GISettings.m_IndirectOutputScale, probe);
}

// ---- GI ----

void LightmapSettings::SetGIWorkflowMode(int mode)
{
    // The application is told before the new mode is stored, so GetGIWorkflowMode still gives the
    // old one during the call. Setting the same mode again sends nothing.
    if (mode != m_GIWorkflowMode)
        if (IApplication* application = GetIApplication())
            application->GIWorkflowModeChanged(mode);
    m_GIWorkflowMode = mode;
}

// ---- additive loads ----

LightmapSettings* LightmapSettings::GetManagerFromQueue(AwakeFromLoadQueue& queue)
{
    for (int group = 0; group < AwakeFromLoadQueue::kMaxQueues; ++group)
        for (size_t i = 0; i < queue.GetItemCount(group); ++i)
        {
            const int instanceID = queue.GetItem(group, i).instanceID;
            if (instanceID == 0)
                continue;
            Object* object = PPtr<Object>(instanceID);
            if (object != nullptr && object->Is<LightmapSettings>())
                return static_cast<LightmapSettings*>(object);
        }
    return nullptr;
}

void LightmapSettings::PatchRendererLightmapIndices(AwakeFromLoadQueue& queue) const
{
    const int offset = int(m_Lightmaps.size());
    // With no lightmaps in place the loaded indices are already right.
    if (offset == 0)
        return;
    for (int group = 0; group < AwakeFromLoadQueue::kMaxQueues; ++group)
        for (size_t i = 0; i < queue.GetItemCount(group); ++i)
        {
            // Only what is in memory: nothing is loaded for this.
            Object* object = Object::IDToPointer(queue.GetItem(group, i).instanceID);
            if (object == nullptr || !object->Is<Renderer>())
                continue;
            Renderer& renderer = *static_cast<Renderer*>(object);
            const uint16_t baked = renderer.GetLightmapIndex(kStaticLightmap);
            // With 3 lightmaps present, index 1 becomes 4, the slot its lightmap takes once
            // appended. The values 0xFFFE and 0xFFFF are kept as they are and not shifted.
            if (baked != 0xFFFE && baked != 0xFFFF)
                renderer.SetLightmapIndexInt(int(baked) + offset, kStaticLightmap);
        }
}

void LightmapSettings::MergeLightmapData(AwakeFromLoadQueue& queue)
{
    LightmapSettings* added = GetManagerFromQueue(queue);
    // Nothing came with the scene, or the queue holds this very object: merging would double its
    // lightmaps and then destroy it.
    if (added == nullptr || added == this)
        return;
    if (!added->m_Lightmaps.empty())
    {
        // Indices are shifted by the current list size, so this must run before the append grows
        // it.
        PatchRendererLightmapIndices(queue);
        AppendLightmaps(added->m_Lightmaps);
    }
    // Destroyed last, since the append reads its list. Its probes and GI settings aren't taken
    // over.
    DestroyObjectHighLevel(added, false);
}

void PostLoadSceneAdditiveStatic_LightmapSettings(const std::string&, AwakeFromLoadQueue& queue, int loadingMode)
{
    if (!IsAdditiveLoadingMode(loadingMode))
        return;
    if (LightmapSettings* current = GetLightmapSettingsPtr())
        current->MergeLightmapData(queue);
}

// Needs the context slot to be filled, as the result is dereferenced at once;
// GetLightmapSettingsPtr is for callers that can find it empty.
LightmapSettings& GetLightmapSettings()
{
    return *static_cast<LightmapSettings*>(GetManagerFromContext(kLightmapSettingsSlot));
}

LightmapSettings* GetLightmapSettingsPtr()
{
    return static_cast<LightmapSettings*>(GetManagerPtrFromContext(kLightmapSettingsSlot));
}

const GISettings& GetGISettings()
{
    return GetLightmapSettings().GetGISettings();
}

void RegisterClass_LightmapSettings()
{
    RegisterInitializeClassCallback(LightmapSettings::GetClassIDStatic(), &LightmapSettings::RegisterClass, nullptr, nullptr, nullptr);
}
