// The realtime GI runtime's work in a frame: lights and environment to the kit, the
// loaded sets reconciled, albedo rendered and handed over, the kit updated and what it
// solved uploaded.
#include "Runtime/GI/EnlightenRuntimeManager.h"

#include <cmath>
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/EnlightenRuntimeSettings.h"
#include "Runtime/GI/EnvironmentLighting.h"
#include "Runtime/GI/GIFastUpdates.h"
#include "Runtime/GI/GIMaterials.h"
#include "Runtime/GI/GIWorkerThreads.h"
#include "Runtime/GI/LightConversion.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Interfaces/IApplication.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace gi;

// Decides which emission goes into the albedo pass. A bake turns both flags on. Otherwise emission
// follows the realtime lightmaps, and baked emission is included only while baked lightmaps are
// off. With no settings and no bake both are false, because baked lightmaps then count as on.
void EnlightenRuntimeManager::ComputeAlbedoFlags(bool& withEmission, bool& withBakedEmission) const
{
    withEmission = m_IsBakingLightmaps || RealtimeLightmapsOn();
    withBakedEmission = m_IsBakingLightmaps || !BakedLightmapsOn();
}

// Renders a system's albedo and queues its GUID; the kit gets the data only when PostUpdate works
// through the queue. A failed render queues nothing.
bool EnlightenRuntimeManager::RenderAlbedoOf(const Geo::GeoGuid& guid)
{
    bool withEmission = false, withBakedEmission = false;
    ComputeAlbedoFlags(withEmission, withBakedEmission);
    if (!UpdateAlbedo(guid, withEmission, withBakedEmission))
        return false;
    InsertSortedGuid(m_PendingAlbedoUploads, guid);
    return true;
}

// Queues light changes for the kit and keeps m_Lights in step with them.
void EnlightenRuntimeManager::UpdateLights(JobArray<LightData, LightData>& jobs, int)
{
    HLRTManager* manager = GetUpdateManager();
    if (manager == nullptr)
        return;
    bool changed = false;
    // Removals come first, so a light whose hash is in both lists ends up present and not deleted.
    for (const LightData& removed : jobs.removeJobs)
    {
        manager->EnqueueRemoveLight(Hash128ToGuid(removed.hash));
        m_Lights.remove(removed.hash);
        changed = true;
    }
    for (const LightData& added : jobs.addJobs)
    {
        m_Lights.push_back(added);
        const Light* light = GetLightFromInstanceId(added.instanceID);
        Enlighten::InputLight record = {};
        record.m_Type = Enlighten::LIGHT_TYPE_INVALID;
        record.m_Flags = 1;
        // A light that cannot be converted stays in the array: it is not retried until it changes.
        if (light == nullptr || !ConvertToDynamicLight(*light, record))
            continue;
        manager->EnqueueUpdateLight(Hash128ToGuid(added.hash), record, true, false, 0, 1);
        changed = true;
    }
    // The counters are set once for the whole batch, and not at all if nothing was queued, for
    // example when every added light failed to convert.
    if (changed)
        manager->EnqueueSetAllUpdateCounters(-1);
}

// Returns a default hash when the environment is not wanted in the kit: no bake is running, baked
// lightmaps are on, and the environment is not realtime. UpdateEnvironmentLighting takes that
// value as the order to remove the environment.
Hash128 EnlightenRuntimeManager::ComputeHashForEnvironmentLighting() const
{
    const GISettings* settings = SceneGISettings();
    const bool realtimeEnvironment = settings != nullptr && settings->m_EnvironmentLightingMode == 0 && settings->m_EnableRealtimeLightmaps;
    if (realtimeEnvironment || m_IsBakingLightmaps || !BakedLightmapsOn())
        return GISceneManagerClient::ComputeHashForEnvironmentLighting();
    return Hash128();
}

void EnlightenRuntimeManager::UpdateEnvironmentLighting(const Hash128& hash)
{
    HLRTManager* manager = GetUpdateManager();
    if (manager != nullptr && hash != Hash128())
    {
        // The size is in bytes and grows with the square of the resolution: a resolution of 16
        // gives 16 * 16 * 96 = 24576.
        const int size = m_EnvironmentResolution * m_EnvironmentResolution * 96;
        // The buffer is kept between calls and replaced only when the resolution changes its size.
        if (size != m_EnvironmentDataSize)
        {
            Geo::AlignedFree(m_EnvironmentData);
            m_EnvironmentData = static_cast<float*>(Geo::AlignedMalloc(size_t(size), 16));
            // Recording 0 after a failed allocation makes the sizes differ on the next call, so
            // the allocation is tried again.
            m_EnvironmentDataSize = m_EnvironmentData != nullptr ? size : 0;
        }
        // If the data cannot be produced, the environment is removed, so the kit does not go on
        // lighting with the previous one.
        if (m_EnvironmentData != nullptr && GenerateEnvironmentData(m_EnvironmentResolution, m_EnvironmentData))
            manager->EnqueueUpdateEmissiveEnvironment(m_EnvironmentGuid, m_EnvironmentResolution, m_EnvironmentData);
        else
            manager->EnqueueRemoveEmissiveEnvironment(m_EnvironmentGuid);
        manager->EnqueueSetDoFullSolveNextFrame();
        manager->EnqueueSetAllUpdateCounters(-1);
    }
    else if (manager != nullptr)
    {
        manager->EnqueueRemoveEmissiveEnvironment(m_EnvironmentGuid);
        manager->EnqueueSetDoFullSolveNextFrame();
    }
    Repaint();
    // Runs in every case, even without an update manager, so the base class learns of the new
    // hash.
    GISceneManagerClient::UpdateEnvironmentLighting(hash);
}

// Sends nothing itself: it only forgets the remembered hash, so that a later comparison with a
// non-default hash finds a difference.
bool EnlightenRuntimeManager::ScheduleEnvironmentUpdate()
{
    m_EnvironmentHash = Hash128();
    return true;
}

// Runs one frame of the GI work. The order matters: loaded sets are reconciled first, then albedo
// is rendered and queued to the kit, then the kit updates, and only then are its results uploaded
// and unused atlases dropped.
void EnlightenRuntimeManager::PostUpdate()
{
    if (GetUpdateManager() == nullptr)
        return;
    // A changed worker thread count calls for preparing again; if that fails, the rest of the
    // frame's work is skipped.
    if (ComputeWorkerThreadCount() != m_WorkerThreadCount && !Prepare())
        return;
    // Read only after Prepare has had its chance to run, so the pointer is not one from before it.
    HLRTManager* manager = m_UpdateManager;

    UpdateSystems();
    if (LightProbes* probes = SceneLightProbes())
    {
        int changes = 0;
        RepairProbeSetState(m_LoadedProbeSets, m_RadiosityDataManager.m_ProbeSetHashes, &changes, *probes);
        // The counters are touched only when the repair really changed a probe set, so an
        // unchanged scene is not disturbed every frame.
        if (changes > 0)
            manager->EnqueueSetAllUpdateCounters(-1);
    }
    UpdateCubeMaps();

    // Must come before the upload loop below: rendering adds to m_PendingAlbedoUploads, and this
    // way the new albedo reaches the kit in the same frame.
    UpdateMaterialsScheduled();
    // Cleared whatever the outcome, so a system whose albedo failed to render is not tried again
    // until something schedules it.
    m_ScheduledMaterialUpdates.clear();

    if (!SetWorkerProperties(false))
        ErrorString("EnlightenRuntimeManager: Failed to set worker properties.\n");

    for (const Geo::GeoGuid& guid : m_PendingAlbedoUploads)
        ApplyAlbedoData(guid);
    // Goes up once a frame, however many systems were handed over.
    if (!m_PendingAlbedoUploads.empty())
        ++m_InputTextureVersion;
    m_PendingAlbedoUploads.clear();

    if (m_SynchronousMode)
    {
        // Gives each system one solve to do; the loop then updates the kit until no counter is
        // above 0.
        for (SystemMap::value_type& entry : m_Systems)
            entry.second->SetUpdateCounter(1);
        // A system the kit cannot solve (one without an atlas) never counts down: the
        // loop is bounded, and says so when the bound ends it.
        int updates = 0;
        bool pending = true;
        while (pending && updates < kMaxSynchronousUpdates)
        {
            manager->Update();
            ++m_UpdateCount;
            ++updates;
            pending = false;
            for (const SystemMap::value_type& entry : m_Systems)
                pending = pending || entry.second->GetUpdateCounter() > 0;
        }
        if (pending)
            WarningString(Format("EnlightenRuntimeManager: synchronous update stopped after %d kit updates with systems still pending.", updates));
    }
    else
    {
        manager->Update();
        ++m_UpdateCount;
    }

    // After the kit's update, so that what it has just written is shown this frame.
    if (m_UploadOutputTextures)
        UploadOutputTextures();
    // Last, because the upload above still walks all atlases.
    SweepAtlases();
}

// Uploads the textures marked dirty and asks for a repaint if textures or probes changed.
void EnlightenRuntimeManager::UploadOutputTextures()
{
    bool changed = false;
    for (AtlasMap::value_type& entry : m_Atlases)
        for (int i = 0; i < DynamicOutputTextures::kTextureCount; ++i)
            if (entry.second->m_Dirty[i])
            {
                // The flag is cleared even if the texture no longer resolves; otherwise it would
                // count as a change every frame.
                entry.second->m_Dirty[i] = false;
                changed = true;
                if (Texture2D* texture = ResolveGITexture(entry.second->m_TextureIDs[i]))
                    texture->Apply(false, false);
            }
    bool probesChanged = false;
    // The call stands left of the || on purpose. The other way round, the first updated probe set
    // would short-circuit the rest and leave their flags set.
    for (ProbeSetMap::value_type& entry : m_ProbeSets)
        probesChanged = entry.second->GetAndClearUpdated() || probesChanged;
    if (probesChanged)
        Repaint();
    if (changed)
    {
        // One step of the version covers all textures uploaded in this pass.
        ++m_OutputTextureVersion;
        Repaint();
    }
}

// Deletes atlases that no system uses and the last marking did not name. Either count alone keeps
// an atlas alive: uses come from GetSystemTexturePointer, marks from MarkAtlasesForRendering.
void EnlightenRuntimeManager::SweepAtlases()
{
    // Hashes are gathered first and erased in a second pass, since erasing inside the first loop
    // would disturb its iteration.
    dynamic_array<Hash128> unused(kMemTempAlloc);
    for (const AtlasMap::value_type& entry : m_Atlases)
        if (entry.second->m_UseCount.load(std::memory_order_acquire) == 0 && entry.second->m_RenderMarks.load(std::memory_order_acquire) == 0)
            unused.push_back(entry.first);
    for (const Hash128& hash : unused)
    {
        AtlasMap::iterator found = m_Atlases.find(hash);
        // The textures are released while the entry still exists, because it holds their only IDs
        // here.
        found->second->ReleaseTextures();
        ORLIM_DELETE(found->second, kMemGI);
        m_Atlases.erase(found);
    }
}

// Sends the scene's GI settings to the kit if one of the three values differs from those last
// stored, or in any case when forced. Having nothing to send counts as success.
bool EnlightenRuntimeManager::SetWorkerProperties(bool force)
{
    const SentGISettings sent = ReadSentGISettings();
    if (!force && sent.bounceScale == m_WorkerProperties.m_BounceScale && sent.indirectOutputScale == m_WorkerProperties.m_IndirectOutputScale &&
        sent.temporalCoherenceThreshold == m_WorkerProperties.m_TemporalCoherenceThreshold)
        return true;
    StoreWorkerPropertiesToSend(sent);
    HLRTManager* manager = GetUpdateManager();
    return manager != nullptr && EnqueueWorkerProperties(*manager);
}

EnlightenRuntimeManager::SentGISettings EnlightenRuntimeManager::ReadSentGISettings() const
{
    const GISettings* settings = SceneGISettings();
    // Without scene settings all three values are 1.
    if (settings == nullptr)
        return SentGISettings{1.0f, 1.0f, 1.0f};
    return SentGISettings{settings->m_IndirectOutputScale, settings->m_BounceScale, settings->m_TemporalCoherenceThreshold};
}

void EnlightenRuntimeManager::StoreWorkerPropertiesToSend(const SentGISettings& sent)
{
    m_WorkerProperties.m_IndirectOutputScale = sent.indirectOutputScale;
    m_WorkerProperties.m_BounceScale = sent.bounceScale;
    m_WorkerProperties.m_TemporalCoherenceThreshold = sent.temporalCoherenceThreshold;
    // Every send sets these to the same values; this engine gives them no meaning of its own.
    m_WorkerProperties.m_UnreadFloat1 = 0.2f;
    m_WorkerProperties.m_UnreadFlags[0] = false;
    m_WorkerProperties.m_UnreadFlags[5] = false;
}

// The counters are set only once the new properties have been accepted into the queue.
bool EnlightenRuntimeManager::EnqueueWorkerProperties(HLRTManager& manager)
{
    if (!manager.EnqueueSetWorkerProperties(m_WorkerProperties))
        return false;
    manager.EnqueueSetAllUpdateCounters(-1);
    return true;
}

bool EnlightenRuntimeManager::UpdateAllMaterials()
{
    bool all = true;
    // RenderAlbedoOf stands before the && so that one failure does not stop the remaining systems
    // from being rendered; the result is true only if all succeeded.
    for (const SystemMap::value_type& entry : m_Systems)
        all = RenderAlbedoOf(entry.first) && all;
    return all;
}

// Works through the scheduled list but does not empty it; PostUpdate does that afterwards.
bool EnlightenRuntimeManager::UpdateMaterialsScheduled()
{
    bool all = true;
    for (const Geo::GeoGuid& guid : m_ScheduledMaterialUpdates)
        all = RenderAlbedoOf(guid) && all;
    return all;
}

bool EnlightenRuntimeManager::UpdateMaterialsForSystem(const Geo::GeoGuid& guid)
{
    return RenderAlbedoOf(guid);
}

// Notes the system the renderer belongs to for the next PostUpdate. Renderers of the same system
// collapse into one entry, so it is rendered once. Returns false if the mapping does not know the
// renderer.
bool EnlightenRuntimeManager::ScheduleMaterialUpdate(int rendererInstanceID)
{
    const EnlightenSceneMapping* mapping = SceneMapping();
    const Hash128 hash = mapping != nullptr ? mapping->GetInputSystemHash(rendererInstanceID) : Hash128();
    if (hash == Hash128())
        return false;
    InsertSortedGuid(m_ScheduledMaterialUpdates, Hash128ToGuid(hash));
    return true;
}

// Schedules only the terrain chunks that a rectangle touches. The rectangle is in fractions of the
// terrain, with x and y its corner and z and w its size. A terrain without a chunk grid is
// scheduled like a plain renderer.
bool EnlightenRuntimeManager::ScheduleTerrainMaterialUpdate(int terrainInstanceID, const Vector4f& rect)
{
    const EnlightenSceneMapping* mapping = SceneMapping();
    int first = 0, nx = 0, ny = 0;
    if (mapping == nullptr || !mapping->GetTerrainMainChunkSystemId(first, terrainInstanceID, &nx, &ny) || nx < 1 || ny < 1)
        return ScheduleMaterialUpdate(terrainInstanceID);
    // Limits to 0..count, with count itself allowed because it serves as an exclusive end.
    const auto bound = [](float value, int count) {
        const int b = int(value);
        return b < 0 ? 0 : b > count ? count : b;
    };
    // The start rounds down and the end rounds up, so partly covered chunks are included. With nx
    // 4, x 0.3 and width 0.3, the range runs from floor(1.2) = 1 to ceil(2.4) = 3, which is
    // columns 1 and 2.
    const int x0 = bound(std::floor(rect.x / (1.0f / nx)), nx), x1 = bound(std::ceil((rect.x + rect.z) / (1.0f / nx)), nx);
    const int y0 = bound(std::floor(rect.y / (1.0f / ny)), ny), y1 = bound(std::ceil((rect.y + rect.w) / (1.0f / ny)), ny);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            // Chunks lie row by row from the terrain's first system. With first 10 and nx 4, chunk
            // (2, 1) is system 10 + 4 + 2 = 16.
            const size_t index = size_t(first + y * nx + x);
            if (index < mapping->GetSystems().size())
                InsertSortedGuid(m_ScheduledMaterialUpdates, Hash128ToGuid(mapping->GetSystems()[index].inputSystemHash));
        }
    return true;
}

// Queues a system's albedo and emissive data to the kit. The GUID names the input system and is
// turned into the radiosity hash under which the data is stored. Returns false when that data is
// not loaded or there is no update manager.
bool EnlightenRuntimeManager::ApplyAlbedoData(const Geo::GeoGuid& guid)
{
    const SystemCoreData* data = m_RadiosityDataManager.GetSystemData(GetSystemHash(guid));
    if (data == nullptr || m_UpdateManager == nullptr)
        return false;
    const Enlighten::SystemAlbedoData albedo = {nullptr, data->GetAlbedoTextureData(), data->GetEmissiveTextureData(), 97.0f, 0};
    m_UpdateManager->EnqueueSetObjectParameter(guid, &Enlighten::BaseSystem::SetAlbedoData, albedo);
    return true;
}

// Writes a new emissive colour straight into the system's data, without rendering its albedo
// again, and queues the system for the next handover.
bool EnlightenRuntimeManager::FastUpdateEmissive(Renderer* renderer, const ColorRGBAf& colour)
{
    const EnlightenSceneMapping* mapping = SceneMapping();
    const EnlightenRendererInformation* record = mapping != nullptr ? mapping->GetRendererInformation(renderer != nullptr ? renderer->GetInstanceID() : 0) : nullptr;
    if (record == nullptr || record->systemId < 0 || size_t(record->systemId) >= mapping->GetSystems().size())
        return false;
    const EnlightenSystemInformation& system = mapping->GetSystems()[size_t(record->systemId)];
    SystemCoreData* data = m_RadiosityDataManager.GetSystemData(system.radiositySystemHash);
    // The leading :: picks the free function; without it the name would find this method.
    if (!::FastUpdateEmissive(Hash128ToGuid(record->instanceHash), data, colour))
        return false;
    // The data was found by the radiosity hash, but the queue is keyed by input system, as
    // ApplyAlbedoData expects.
    InsertSortedGuid(m_PendingAlbedoUploads, Hash128ToGuid(system.inputSystemHash));
    return true;
}

void EnlightenRuntimeManager::InvalidateMaterialHashes()
{
    GISceneManagerClient::InvalidateMaterialHashes();
    m_RadiosityDataManager.ReleaseTextureData();
}

void EnlightenRuntimeManager::SetIsBakingLightmaps(bool value)
{
    if (value == m_IsBakingLightmaps)
        return;
    // Set before the albedo is rendered, because ComputeAlbedoFlags reads it to choose which
    // emission to include.
    m_IsBakingLightmaps = value;
    UpdateAllMaterials();
}

namespace
{
    // Probe sets and cube maps settle when every input lighting buffer they read does.
    template<class KitObject>
    bool InputLightingIsStatic(const KitObject& object)
    {
        const Enlighten::InputLightingBuffer* const* buffers = object.GetInputLightingList();
        // An object without a buffer list has nothing to wait for and counts as settled.
        if (buffers == nullptr)
            return true;
        const int count = Enlighten::GetInputWorkspaceListLength(object.GetCore());
        // Empty slots in the list are passed over and do not hold back convergence.
        for (int i = 0; i < count; ++i)
            if (buffers[i] != nullptr && !buffers[i]->IsStatic())
                return false;
        return true;
    }
}

// True once the systems' lighting has settled, no finished texture waits for upload, and the
// inputs of all probe sets and cube maps are static. With nothing loaded it is true at once.
bool EnlightenRuntimeManager::IsConverged() const
{
    for (const SystemMap::value_type& entry : m_Systems)
    {
        const AtlasedSystem* system = static_cast<const AtlasedSystem*>(entry.second);
        if (!system->IsLightingBufferStatic())
            return false;
        // A dirty flag counts only while its texture still resolves, since a missing one has
        // nothing to upload.
        if (const DynamicOutputTextures* atlas = system->GetAtlas())
            for (int i = 0; i < DynamicOutputTextures::kTextureCount; ++i)
                if (ResolveGITexture(atlas->m_TextureIDs[i]) != nullptr && atlas->m_Dirty[i])
                    return false;
    }
    for (const ProbeSetMap::value_type& entry : m_ProbeSets)
        if (entry.second != nullptr && !InputLightingIsStatic(*entry.second))
            return false;
    for (const CubeMapMap::value_type& entry : m_CubeMaps)
        if (entry.second != nullptr && !InputLightingIsStatic(*entry.second))
            return false;
    return true;
}

// Repeats whole frames in synchronous mode until the lighting settles, then puts the previous mode
// back.
void EnlightenRuntimeManager::UpdateUntilLightingHasConverged()
{
    const bool saved = m_SynchronousMode;
    m_SynchronousMode = true;
    // Bounded like the synchronous loop: a kit that never settles cannot hold the frame.
    for (int i = 0; i < kMaxSynchronousUpdates && (i == 0 || !IsConverged()); ++i)
        PostUpdate();
    m_SynchronousMode = saved;
}

// Does nothing when there is no application object.
void EnlightenRuntimeManager::Repaint()
{
    if (IApplication* application = GetIApplication())
        application->RepaintAllViews();
}
