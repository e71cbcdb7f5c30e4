// Loading a scene's realtime GI data and keeping the kit's systems, probe sets and cube
// maps equal to what the radiosity data manager holds.
#include "Runtime/GI/EnlightenRuntimeManager.h"

#include "Runtime/Camera/LightProbes.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/EnlightenRuntimeSettings.h"
#include "Runtime/GI/GIFastUpdates.h"
#include "Runtime/GI/GIWorkerThreads.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace gi;

namespace
{
    // A hash has a slot in the pending data when its coefficient offset is zero or more. Offset 0
    // is the first slot, so it counts as present, and only a negative result means the hash was
    // not found.
    bool InPendingData(const LightProbes& probes, const Hash128& hash)
    {
        return LightProbes::GetPendingCoefficientsOffset(probes.GetPendingData(), hash) >= 0;
    }
}

void EnlightenRuntimeManager::SceneLoadedRuntime(const std::string& scenePath)
{
    LoadRuntimeData(GetSceneGIDataFolder(scenePath));
}

// Builds the hash lists the scene asks for, compares them with what the data manager holds and
// reloads only when they differ and realtime lightmaps are on. There is no partial load on this
// path: one new system hash makes Clear drop the systems, probe sets and cube maps before the
// scene's own data is read. The steps after the reload block run in either case.
void EnlightenRuntimeManager::LoadRuntimeData(const std::string& folder)
{
    SortedHashArray<Hash128> systems(kMemTempAlloc);
    // Without a mapping the system list stays empty, as the probe set list does without light
    // probes. With realtime lightmaps on, a scene that has neither therefore still differs from an
    // earlier scene that had data, and the old data is cleared.
    if (const EnlightenSceneMapping* mapping = SceneMapping())
    {
        dynamic_array<Hash128> hashes(kMemTempAlloc);
        mapping->GetRadiositySystemHashes(hashes);
        systems.insert(hashes.begin(), hashes.end());
    }
    LightProbes* probes = SceneLightProbes();
    SortedHashArray<Hash128> probeSets(kMemTempAlloc);
    if (probes != nullptr)
        for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
            probeSets.push_back(set.m_Hash);

    // The comparison is with the data manager's lists, not with m_LoadedSystems, so a system whose
    // data is held but which could not be added to the kit does not by itself cause a reload.
    const bool changed = systems.GetCombinedHash() != m_RadiosityDataManager.m_SystemHashes.GetCombinedHash() ||
                         probeSets.GetCombinedHash() != m_RadiosityDataManager.m_ProbeSetHashes.GetCombinedHash();
    if (changed && RealtimeLightmapsOn())
    {
        // Clear has to come before the load because it also empties the data manager. It puts the
        // environment resolution back to 8 and the environment guid to the invalid one, so the
        // systems and probe sets created below are checked against and linked to those values.
        Clear();
        LoadSystemsData(folder, systems);
        UpdateSystems();
        if (probes != nullptr)
        {
            probes->ApplyFromSceneLoad();
            for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
                m_RadiosityDataManager.AddProbeSetData(folder, set.m_Hash);
            // The buffer gets its size before any probe set is made, because
            // AllocateAndEnqueProbeSet hands the kit a pointer into it and refuses a set that does
            // not fit.
            ReallocatePendingCoefficients(probes->GetNumProbes());
            // Runs before the repair below, which reads m_ProbeSetHashes as its wanted list.
            m_RadiosityDataManager.AppendPendingProbeSets();
            int changes = 0;
            RepairProbeSetState(m_LoadedProbeSets, m_RadiosityDataManager.m_ProbeSetHashes, &changes, *probes);
            // The count stays 0 when the repair found nothing to do or gave up because a hash was
            // missing from the pending data. The counters are then left alone.
            if (changes > 0 && m_UpdateManager != nullptr)
                m_UpdateManager->EnqueueSetAllUpdateCounters(-1);
            probes->SetRealtimeCoefficients(&m_ProbeCoefficients);
        }
    }
    // This is also needed when nothing was reloaded: a scene with the same probe set hashes can
    // bring a different LightProbes object, which would otherwise not point at the coefficient
    // buffer.
    if (probes != nullptr)
        probes->SetRealtimeCoefficients(&m_ProbeCoefficients);
    m_EnvironmentHash = Hash128();
    UpdateAllMaterials();
    PatchLightmapsOnLightmapSettings();
}

// A failed piece is reported but not undone, and the loop goes on with the next hash.
// IssueSystemUpdates later turns away a hash that has no data or no system core.
void EnlightenRuntimeManager::LoadSystemsData(const std::string& folder, const SortedHashArray<Hash128>& hashes)
{
    hashes.sort();
    for (const Hash128& hash : hashes)
    {
        // The four results are stored before they are tested, so a failure in one load does not
        // skip the others, as chaining the calls with && would.
        const bool workspace = m_RadiosityDataManager.AddInputWorkspace(folder, hash);
        const bool visibility = m_RadiosityDataManager.AddVisibilityData(folder, hash);
        const bool radiosity = m_RadiosityDataManager.AddRadiosityData(folder, hash);
        const bool albedo = m_RadiosityDataManager.AddAlbedoData(folder, hash);
        if (!(workspace && visibility && radiosity && albedo))
            ErrorString(Format("Failed loading system data for hash: 0x%s", Hash128ToString(hash).c_str()));
    }
}

// Brings in the data and sizes the coefficient buffer, but creates nothing in the kit.
// UpdateProbeSets does that from the data manager's hash list.
void EnlightenRuntimeManager::LoadProbeSetsData(const std::string& folder, LightProbes* lightProbes)
{
    if (lightProbes == nullptr)
        return;
    for (const ProbeSetIndex& set : lightProbes->GetData().m_ProbeSets)
        m_RadiosityDataManager.AddProbeSetData(folder, set.m_Hash);
    ReallocatePendingCoefficients(lightProbes->GetNumProbes());
}

// With realtime lightmaps off the wanted list stays empty, so the same repair that adds systems
// treats the loaded ones as surplus. The precomputed data stays in the data manager, so a later
// call with the setting on can add systems without reading files again.
void EnlightenRuntimeManager::UpdateSystems()
{
    SortedHashArray<Hash128> wanted(kMemTempAlloc);
    if (RealtimeLightmapsOn())
        wanted.insert(m_RadiosityDataManager.m_SystemHashes.begin(), m_RadiosityDataManager.m_SystemHashes.end());
    int changes = 0;
    RepairSystemState(m_LoadedSystems, wanted, &changes);
    if (changes > 0 && m_UpdateManager != nullptr)
        m_UpdateManager->EnqueueSetAllUpdateCounters(-1);
}

// Unlike UpdateSystems, this does not look at the realtime setting: the wanted list is whatever
// the data manager holds. The asset passed in must have pending data for each wanted hash, or the
// repair changes nothing.
void EnlightenRuntimeManager::UpdateProbeSets(const LightProbes& lightProbes)
{
    int changes = 0;
    RepairProbeSetState(m_LoadedProbeSets, m_RadiosityDataManager.m_ProbeSetHashes, &changes, lightProbes);
    if (changes > 0 && m_UpdateManager != nullptr)
        m_UpdateManager->EnqueueSetAllUpdateCounters(-1);
}

// The loaded argument is only read to work out the jobs, while IssueSystemUpdates edits
// m_LoadedSystems itself. Callers therefore have to pass m_LoadedSystems, as UpdateSystems and
// RemoveAllSystems do. The changes pointer may be null; it is zeroed first so that the early
// return reports no change.
void EnlightenRuntimeManager::RepairSystemState(SortedHashArray<LoadedSystemData>& loaded, const SortedHashArray<Hash128>& wanted, int* changes)
{
    if (changes != nullptr)
        *changes = 0;
    if (wanted.GetCombinedHash() == loaded.GetCombinedHash())
        return;
    JobArray<Hash128, LoadedSystemData> jobs(kMemTempAlloc);
    CompareHashes(loaded, wanted, jobs);
    if ((!jobs.addJobs.empty() || !jobs.removeJobs.empty()) && !IssueSystemUpdates(jobs))
        ErrorString("EnlightenRuntimeManager::RepairSystemState - Failed to update GI systems.");
    // Counts the jobs handed out, not those that worked: two to add and one to remove give 3 even
    // if an add failed.
    if (changes != nullptr)
        *changes = int(jobs.addJobs.size() + jobs.removeJobs.size());
}

// Drops bookkeeping only. The object must already have been taken out of the manager, since
// nothing is released here and the map's pointer is lost. Erasing a guid that a map does not hold
// does nothing, so one call serves systems and probe sets alike. The loaded lists are left to the
// caller.
void EnlightenRuntimeManager::ForgetObject(const Geo::GeoGuid& guid)
{
    m_GuidToHash.erase(guid);
    m_Systems.erase(guid);
    m_ProbeSets.erase(guid);
}

// Handles removals first, then additions. A failed addition is reported and skipped while the rest
// go on, and the result is false if one failed. A failed hash is not put in m_LoadedSystems, so
// the next repair finds it missing and tries again.
bool EnlightenRuntimeManager::IssueSystemUpdates(const JobArray<Hash128, LoadedSystemData>& jobs)
{
    // With no manager yet this runs Prepare, which empties the loaded lists and the guid maps, so
    // it has to happen before the code below touches them.
    HLRTManager* manager = GetUpdateManager();
    if (manager == nullptr)
        return false;
    const EnlightenSceneMapping* mapping = SceneMapping();
    for (const LoadedSystemData& removed : jobs.removeJobs)
    {
        if (mapping != nullptr && mapping->RadiositySystemExists(removed.hash))
        {
            m_LoadedSystems.sort();
            bool held = false;
            for (const LoadedSystemData& record : m_LoadedSystems)
                held = held || record.hash == removed.hash;
            if (!held)
                continue;
            const Geo::GeoGuid guid = Hash128ToGuid(removed.guid);
            GuidToHashMap::iterator found = m_GuidToHash.find(guid);
            // Different hashes can share a guid. If hash B has replaced hash A under one guid, the
            // map now names B, and removing A must drop only A's record and leave B's system
            // running.
            if (found != m_GuidToHash.end() && found->second == removed.hash)
            {
                manager->EnqueueRemoveSystem(guid, 0);
                manager->FlushCommands();
                ForgetObject(guid);
            }
        }
        m_LoadedSystems.remove(removed.hash);
    }

    bool result = true;
    bool withEmission = false, withBakedEmission = false;
    ComputeAlbedoFlags(withEmission, withBakedEmission);
    for (const Hash128& hash : jobs.addJobs)
    {
        SystemCoreData* data = m_RadiosityDataManager.GetSystemData(hash);
        if (data == nullptr || data->systemCore == nullptr)
        {
            ErrorString("Error adding system: No precomputed data present.");
            result = false;
            continue;
        }
        const Geo::GeoGuid guid = Enlighten::GetObjectGuid(data->systemCore);
        // A system the scene mapping does not know gets a record but no kit object. The record
        // keeps the loaded list equal to the wanted one, so the next repair does not offer the
        // same hash again.
        if (mapping == nullptr || !mapping->RadiositySystemExists(hash))
        {
            m_LoadedSystems.push_back({hash, GuidToHash128(guid)});
            continue;
        }
        if (Enlighten::GetEnvironmentResolution(data->systemCore) != m_EnvironmentResolution)
        {
            ErrorString("Error adding system: Environment resolution is not matching.");
            result = false;
            continue;
        }
        // The kit may still hold a system with this guid under another hash. It is removed,
        // flushed and forgotten first, so that the new system does not meet an old one with the
        // same guid.
        if (manager->HasSystem(guid))
        {
            manager->EnqueueRemoveSystem(guid, 0);
            manager->FlushCommands();
            ForgetObject(guid);
        }
        Enlighten::BaseSystem* system = manager->AllocateSystem(data->systemCore, data->inputWorkspace, data->visibilityData, 1);
        if (system == nullptr)
        {
            ErrorString("Error adding system: Failed to allocate system.");
            result = false;
            continue;
        }
        // A system the manager did not take still belongs to this method and is released here.
        // After a successful add the maps keep a plain pointer, which ForgetObject later erases
        // without a release.
        if (!manager->EnqueueAddSystem(system))
        {
            manager->EnqueueRemoveSystem(guid, 0);
            system->Release();
            ErrorString("Error adding system: Failed to add system to manager.");
            result = false;
            continue;
        }
        manager->EnqueueSetObjectParameter(guid, &Enlighten::BaseSystem::SetEmissiveEnvironment, m_EnvironmentGuid);
        m_LoadedSystems.push_back({hash, GuidToHash128(guid)});
        m_Systems[guid] = system;
        m_GuidToHash[guid] = hash;
        if (UpdateAlbedo(guid, withEmission, withBakedEmission))
            InsertSortedGuid(m_PendingAlbedoUploads, guid);
    }
    return result;
}

void EnlightenRuntimeManager::RepairProbeSetState(SortedHashArray<LoadedProbeSetData>& loaded, const SortedHashArray<Hash128>& wanted, int* changes,
                                                  const LightProbes& lightProbes)
{
    if (changes != nullptr)
        *changes = 0;
    if (wanted.GetCombinedHash() == loaded.GetCombinedHash())
        return;
    JobArray<Hash128, LoadedProbeSetData> jobs(kMemTempAlloc);
    CompareHashes(loaded, wanted, jobs);
    // All or nothing: one wanted hash without a pending slot stops the whole repair, removals
    // included, and leaves the change count at 0. Each new set needs that slot as its output
    // position. An empty wanted list passes the loop, which is what RemoveAllProbeSets relies on.
    for (const Hash128& hash : wanted)
        if (!InPendingData(lightProbes, hash))
            return;
    if ((!jobs.addJobs.empty() || !jobs.removeJobs.empty()) && !IssueProbeSetUpdates(jobs, lightProbes))
        ErrorString("EnlightenRuntimeManager::RepairProbeSetState - Failed to update light probes.");
    if (changes != nullptr)
        *changes = int(jobs.addJobs.size() + jobs.removeJobs.size());
}

bool EnlightenRuntimeManager::IssueProbeSetUpdates(const JobArray<Hash128, LoadedProbeSetData>& jobs, const LightProbes& lightProbes)
{
    HLRTManager* manager = GetUpdateManager();
    if (manager == nullptr)
        return false;
    for (const LoadedProbeSetData& removed : jobs.removeJobs)
    {
        const Geo::GeoGuid guid = Hash128ToGuid(removed.guid);
        GuidToHashMap::iterator found = m_GuidToHash.find(guid);
        // The same guard as for systems: the kit object goes only if the guid still stands for the
        // hash being removed, while the record goes in either case.
        if (found != m_GuidToHash.end() && found->second == removed.hash)
        {
            manager->EnqueueRemoveProbeSet(guid, 0);
            manager->FlushCommands();
            ForgetObject(guid);
        }
        m_LoadedProbeSets.remove(removed.hash);
    }
    bool result = true;
    for (const Hash128& hash : jobs.addJobs)
    {
        const ProbeSetCoreData* data = m_RadiosityDataManager.GetProbeSetData(hash);
        if (data == nullptr || data->core == nullptr)
        {
            ErrorString("Error adding probeSet: No precomputed data present.");
            result = false;
            continue;
        }
        const Geo::GeoGuid guid = Enlighten::GetObjectGuid(data->core);
        if (manager->HasProbeSet(guid))
        {
            manager->EnqueueRemoveProbeSet(guid, 0);
            manager->FlushCommands();
        }
        // The callee reports its own errors and fills m_ProbeSets and m_GuidToHash. The loaded
        // record is added only on success, so a failed set is tried again by the next repair.
        if (AllocateAndEnqueProbeSet(hash, *data, lightProbes))
        {
                m_LoadedProbeSets.push_back({hash, GuidToHash128(guid)});
        }
        else
            result = false;
    }
    return result;
}

bool EnlightenRuntimeManager::AllocateAndEnqueProbeSet(const Hash128& hash, const ProbeSetCoreData& data, const LightProbes& lightProbes)
{
    HLRTManager* manager = GetUpdateManager();
    const int offset = LightProbes::GetPendingCoefficientsOffset(lightProbes.GetPendingData(), hash);
    // The end of the range may equal the buffer size: with 100 coefficients, 4 probes at offset 96
    // fit, since 96 + 4 = 100, and 5 do not. The pointer goes straight into m_ProbeCoefficients,
    // so that buffer must not move while the probe set is in the manager.
    const int count = Enlighten::GetNumProbes(data.core);
    // The offset comes from the scene: the kit writes count probes there.
    float* output = offset >= 0 && size_t(offset) + size_t(count) <= m_ProbeCoefficients.size() ? m_ProbeCoefficients[offset].sh : nullptr;
    // A missing manager, a range that does not fit and a failed allocation all end as a null probe
    // set and share one error path.
    Enlighten::BaseProbeSet* probeSet = manager != nullptr && output != nullptr ? manager->AllocateProbeSet(data.core, false, nullptr, 4, output) : nullptr;
    if (probeSet == nullptr)
    {
        ErrorString("Error adding probe set: Failed to allocate probe set.");
        return false;
    }
    // The check comes after the allocation, so a mismatch has to release the probe set before
    // returning.
    if (Enlighten::GetEnvironmentResolution(data.core) != m_EnvironmentResolution)
    {
        probeSet->Release();
        ErrorString("Error adding probe set: Environment resolution is not matching.");
        return false;
    }
    if (!manager->EnqueueAddProbeSet(probeSet))
    {
        probeSet->Release();
        ErrorString("Error adding probe set: Failed to add probe set to manager.");
        return false;
    }
    const Geo::GeoGuid guid = probeSet->GetGuid();
    manager->EnqueueSetObjectParameter(guid, &Enlighten::BaseProbeSet::SetEmissiveEnvironment, m_EnvironmentGuid);
    m_ProbeSets[guid] = probeSet;
    m_GuidToHash[guid] = hash;
    return true;
}

void EnlightenRuntimeManager::UpdateCubeMaps()
{
    const SortedHashArray<CubeMapHash>& wanted = m_RadiosityDataManager.m_CubeMapHashes;
    if (wanted.GetCombinedHash() == m_LoadedCubeMaps.GetCombinedHash())
        return;
    JobArray<CubeMapHash, LoadedCubeMapData> jobs(kMemTempAlloc);
    // A second way out, for lists whose combined hashes differ although the comparison yields no
    // jobs.
    if (CompareHashes(m_LoadedCubeMaps, wanted, jobs) == 0)
        return;
    if (UpdateCubeMaps(jobs))
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->EnqueueSetAllUpdateCounters(-1);
    }
    else
        ErrorString("EnlightenRuntimeManager::UpdateCubeMaps - Failed to update cube maps.");
}

// Differs from the system and probe set versions in that a removal also deletes the precomputed
// data, and that cube maps have a third key, the integer tag, beside hash and guid.
bool EnlightenRuntimeManager::UpdateCubeMaps(const JobArray<CubeMapHash, LoadedCubeMapData>& jobs)
{
    HLRTManager* manager = GetUpdateManager();
    if (manager == nullptr)
        return false;
    for (const LoadedCubeMapData& removed : jobs.removeJobs)
    {
        const Geo::GeoGuid guid = Hash128ToGuid(removed.guid);
        if (manager->HasCubeMap(guid))
        {
            manager->EnqueueRemoveCubeMap(guid, 0);
            manager->FlushCommands();
        }
        // The kit object was removed and flushed above, before the data it was built from is
        // dropped.
        m_RadiosityDataManager.RemoveCubeMapData(removed.hash);
        m_CubeMaps.erase(guid);
        m_LoadedCubeMaps.remove(removed.hash);
        m_CubeMapRuntimeData.erase(removed.hash);
        GIMap<int32_t, Hash128, Int32Less>::iterator id = m_CubeMapIdToHash.find(removed.id);
        // The tag may have been given to a newer hash by a later add, and that newer entry must
        // survive the removal of the old cube map.
        if (id != m_CubeMapIdToHash.end() && id->second == removed.hash)
            m_CubeMapIdToHash.erase(id);
    }
    bool result = true;
    for (const CubeMapHash& added : jobs.addJobs)
    {
        const CubeMapCoreData* data = m_RadiosityDataManager.GetCubeMapData(added.hash);
        if (data == nullptr || data->core == nullptr)
        {
            ErrorString("Error adding cubeMap: No precomputed data present.");
            result = false;
            continue;
        }
        const Geo::GeoGuid guid = Enlighten::GetObjectGuid(data->core);
        if (manager->HasCubeMap(guid))
        {
            manager->EnqueueRemoveCubeMap(guid, 0);
            manager->FlushCommands();
            printf_console("EnlightenRuntimeManager: Cube map already present, removing Guid: %s\n", Hash128ToString(GuidToHash128(guid)).c_str());
        }
        // The kit gets an identity matrix. The cube map's real transform is kept in
        // m_CubeMapRuntimeData instead.
        Geo::Matrix identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        Enlighten::BaseCubeMap* cubeMap = manager->AllocateCubeMap(data->core, nullptr, 1, identity);
        if (cubeMap == nullptr)
        {
            ErrorString("Error adding cube map: Failed to allocate probe set.");
            result = false;
            continue;
        }
        if (Enlighten::GetEnvironmentResolution(data->core) != m_EnvironmentResolution)
        {
            cubeMap->Release();
            ErrorString("Error adding cube map: Environment resolution is not matching.");
            result = false;
            continue;
        }
        if (!manager->EnqueueAddCubeMap(cubeMap))
        {
            cubeMap->Release();
            ErrorString("Error adding cube map: Failed to add cube map to manager.");
            result = false;
            continue;
        }
        manager->EnqueueSetObjectParameter(guid, &Enlighten::BaseCubeMap::SetEmissiveEnvironment, m_EnvironmentGuid);
        m_LoadedCubeMaps.push_back({added.hash, GuidToHash128(guid), added.tag});
        m_CubeMaps[guid] = cubeMap;
        if (Enlighten::IGpuTexture* texture = cubeMap->GetGpuTexture())
        {
            // The cast is unchecked and holds only while the manager's textures come from
            // m_TextureAllocator, which Prepare passes to it.
            const OrlimGPUCubeMapTextureUpdater* updater = static_cast<const OrlimGPUCubeMapTextureUpdater*>(texture->GetUpdater());
            // The stored ID is 0 when there is no updater or when its instance ID no longer
            // resolves to a texture.
            const int id = updater != nullptr && ResolveGITexture(updater->GetCubemapInstanceID()) != nullptr ? updater->GetCubemapInstanceID() : 0;
            m_CubeMapRuntimeData[added.hash] = CubeMapRuntimeData{id, data->transform};
            m_CubeMapIdToHash[added.tag] = added.hash;
        }
        else
            ErrorString(Format("Failed to allocate texture for cube map: 0x%s", Hash128ToString(added.hash).c_str()));
        m_GuidToHash[guid] = added.hash;
    }
    return result;
}

// Queues the removals and flushes once at the end. The records in m_LoadedProbeSets stay, so a
// caller must clear that list too, as Clear does through ClearHashes; otherwise a repair would
// still count the sets as loaded.
void EnlightenRuntimeManager::DetachAllProbeSetsFromUpdateManager()
{
    if (m_UpdateManager == nullptr)
        return;
    for (const LoadedProbeSetData& probeSet : m_LoadedProbeSets)
    {
        const Geo::GeoGuid guid = Hash128ToGuid(probeSet.guid);
        m_UpdateManager->EnqueueRemoveProbeSet(guid, 0);
        m_GuidToHash.erase(guid);
        m_ProbeSets.erase(guid);
    }
    m_UpdateManager->FlushCommands();
}

void EnlightenRuntimeManager::RemoveAllSystems()
{
    SortedHashArray<Hash128> none(kMemTempAlloc);
    RepairSystemState(m_LoadedSystems, none, nullptr);
}

// With nothing wanted there are no add jobs, so the asset's pending data is not consulted.
void EnlightenRuntimeManager::RemoveAllProbeSets(const LightProbes& lightProbes)
{
    SortedHashArray<Hash128> none(kMemTempAlloc);
    RepairProbeSetState(m_LoadedProbeSets, none, nullptr, lightProbes);
}
