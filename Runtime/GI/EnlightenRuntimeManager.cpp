/*
 * Creates and tears down the realtime GI runtime, answers the questions that depend on the baked
 * and realtime lightmap settings, and looks after the kit's update manager. The manager is made on
 * first use: GetUpdateManager calls Prepare, which builds the thread group and the manager and
 * sends the worker properties. Clear empties a living manager, while Prepare replaces it, and both
 * call ClearHashes so that no record names an object that is gone.
 */
#include "Runtime/GI/EnlightenRuntimeManager.h"

#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/EnlightenRuntimeSettings.h"
#include "Runtime/GI/GIWorkerThreads.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/SystemInfo.h"

EnlightenRuntimeManager* EnlightenRuntimeManager::s_Manager = nullptr;

using namespace gi;

Texture2D* ResolveGITexture(int instanceID)
{
    return instanceID != 0 ? static_cast<Texture2D*>(PPtr<Texture2D>(instanceID)) : nullptr;
}

// GISceneManager has to exist first because the constructor attaches itself to it. CleanupClass
// runs the other way round, since the destructor still detaches from it.
void EnlightenRuntimeManager::InitializeClass(void*)
{
    GISceneManager::InitializeClass();
    s_Manager = ORLIM_NEW(EnlightenRuntimeManager, kMemGI)();
    SetIEnlighten(s_Manager);
}

void EnlightenRuntimeManager::CleanupClass(void*)
{
    // Withdrawn before the deletion, so the interface pointer does not lead to an object being
    // destroyed.
    SetIEnlighten(nullptr);
    ORLIM_DELETE(s_Manager, kMemGI);
    GISceneManager::CleanupClass();
}

EnlightenRuntimeManager::EnlightenRuntimeManager()
    : m_SynchronousMode(false), m_ScheduledMaterialUpdates(kMemGI), m_PendingAlbedoUploads(kMemGI), m_InputTextureVersion(0),
      m_OutputTextureVersion(0), m_WorkerThreadCount(1), m_UpdateManager(nullptr), m_ProbeCoefficients(kMemDynamicArray),
      m_LoadedSystems(kMemGI), m_LoadedProbeSets(kMemGI), m_LoadedCubeMaps(kMemGI), m_EnvironmentResolution(8), m_EnvironmentData(nullptr),
      m_EnvironmentDataSize(0), m_EnvironmentGuid{0, 8}, m_IsBakingLightmaps(false), m_UploadOutputTextures(true), m_UpdateCount(0),
      m_ProcessorCount(systeminfo::GetProcessorCount())
{
    ResetWorkerProperties();
    if (GISceneManager* scene = GISceneManager::Get())
        scene->AttachRuntime(this);
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    if (GISceneManager* scene = GISceneManager::Get())
        scene->DetachRuntime(this);
    if (m_UpdateManager != nullptr)
    {
        static_cast<Enlighten::MultithreadCpuUpdateManager*>(m_UpdateManager)->Release();
        m_UpdateManager = nullptr;
    }
    Geo::AlignedFree(m_EnvironmentData);
    m_EnvironmentData = nullptr;
    // Every asset given them, not only the current scene's: an earlier scene's may still live.
    std::vector<Object*> assets;
    Object::FindObjectsOfType(LightProbes::GetClassIDStatic(), &assets);
    for (Object* asset : assets)
    {
        LightProbes* probes = static_cast<LightProbes*>(asset);
        // The coefficient array dies with this object, so an asset still pointing at it would be
        // left dangling. Assets that point elsewhere are not touched.
        if (probes->GetRealtimeCoefficients() == &m_ProbeCoefficients)
            probes->SetRealtimeCoefficients(nullptr);
    }
    // The systems are gone with the kit: nothing writes into the atlases any more.
    for (AtlasMap::value_type& entry : m_Atlases)
        entry.second->m_UseCount.store(0, std::memory_order_release);
    FreeAllocatedAtlases();
}

void EnlightenRuntimeManager::ResetWorkerProperties()
{
    // In storage order: the values before the first send.
    m_WorkerProperties = {1, 1.0f, 0.9f, 0.75f, 1.0f, 0.0625f, 1.0f, {false, false, true, true, true, false}};
}

// The two masks differ in one bit: 0x7C is 0x78 plus 0x04, which is set only while the world is
// not playing.
int EnlightenRuntimeManager::GetCallbackFlags()
{
    if (!RealtimeLightmapsOn())
        return 0;
    return IsWorldPlaying() ? 0x78 : 0x7C;
}

// Baking, or baked lightmaps being off, gives 7 whatever the realtime setting. With baked
// lightmaps on and no bake running, the result is 4 with realtime on and 0 with it off.
int EnlightenRuntimeManager::GetLightsTypeFilter() const
{
    if (m_IsBakingLightmaps || !BakedLightmapsOn())
        return 7;
    return RealtimeLightmapsOn() ? 4 : 0;
}

bool EnlightenRuntimeManager::ShouldForceRealtimeGI() const
{
    return m_IsBakingLightmaps || !BakedLightmapsOn();
}

bool EnlightenRuntimeManager::IsRealtimeGIAllowed() const
{
    return m_IsBakingLightmaps || RealtimeLightmapsOn();
}

int EnlightenRuntimeManager::ComputeWorkerThreadCount() const
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return ComputeEnlightenWorkerThreadCount(settings != nullptr ? settings->GetRuntimeCPUUsage() : 25, m_ProcessorCount);
}

// Can return null when creation fails, so callers have to test it. A call that creates the manager
// also empties the loaded lists.
HLRTManager* EnlightenRuntimeManager::GetUpdateManager()
{
    if (m_UpdateManager == nullptr)
        Prepare();
    return m_UpdateManager;
}

// Replaces a running manager after flushing and stopping it. The guid maps and loaded lists
// described the old manager's objects, so they are cleared too. A false result does not prove that
// there is no manager: sending the worker properties can fail after it was created.
bool EnlightenRuntimeManager::Prepare()
{
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->FlushCommands();
        m_UpdateManager->StopWorking();
        static_cast<Enlighten::MultithreadCpuUpdateManager*>(m_UpdateManager)->Release();
        m_UpdateManager = nullptr;
    }
    ClearHashes();
    m_Lights.clear();
    m_EnvironmentHash = Hash128();

    m_WorkerThreadCount = ComputeWorkerThreadCount();
    HLRTThreadGroup* group = HLRTThreadGroup::Create(m_WorkerThreadCount);
    Enlighten::UpdateManagerProperties properties = {&m_TextureAllocator, nullptr, 6, 6, 1, 1, 4, 0, 0, nullptr, group, nullptr, nullptr, -1, 0, false};
    m_UpdateManager = HLRTManager::Create(properties);
    if (m_UpdateManager == nullptr)
    {
        // No manager took over the thread group, so it is released here.
        group->Release();
        return false;
    }
    const SentGISettings sent = ReadSentGISettings();
    StoreWorkerPropertiesToSend(sent);
    return EnqueueWorkerProperties(*m_UpdateManager);
}

// Forgets without telling the kit, so the objects must be removed or their manager released first.
// Atlases and precomputed data stay.
void EnlightenRuntimeManager::ClearHashes()
{
    m_GuidToHash.clear();
    m_Systems.clear();
    m_ProbeSets.clear();
    m_CubeMaps.clear();
    m_CubeMapIdToHash.clear();
    m_CubeMapRuntimeData.clear();
    m_LoadedSystems.clear();
    m_LoadedProbeSets.clear();
    m_LoadedCubeMaps.clear();
}

// Removes the objects but keeps the manager for the next load. ClearHashes comes last because the
// loops above it read the loaded lists.
void EnlightenRuntimeManager::Clear()
{
    GISceneManagerClient::Clear();
    m_ScheduledMaterialUpdates.clear();
    m_PendingAlbedoUploads.clear();
    m_InputTextureVersion = m_OutputTextureVersion = 0;
    if (m_UpdateManager != nullptr)
    {
        for (const LoadedSystemData& system : m_LoadedSystems)
            m_UpdateManager->EnqueueRemoveSystem(Hash128ToGuid(system.guid), 0);
        DetachAllProbeSetsFromUpdateManager();
        for (const LoadedCubeMapData& cubeMap : m_LoadedCubeMaps)
            m_UpdateManager->EnqueueRemoveCubeMap(Hash128ToGuid(cubeMap.guid), 0);
        m_UpdateManager->FlushCommands();
        m_UpdateManager->Clear();
    }
    // The precomputed data goes only after the flush, since the kit's objects were built from it.
    m_RadiosityDataManager.Clear();
    ResetWorkerProperties();
    FreeAllocatedAtlases();
    m_EnvironmentResolution = 8;
    Geo::AlignedFree(m_EnvironmentData);
    m_EnvironmentData = nullptr;
    m_EnvironmentDataSize = 0;
    m_EnvironmentGuid = Geo::kInvalidGuid;
    m_IsBakingLightmaps = false;
    m_UpdateCount = 0;
    ClearHashes();
}

// Callers make sure first that the kit has stopped writing into the atlases.
void EnlightenRuntimeManager::FreeAllocatedAtlases()
{
    for (AtlasMap::value_type& entry : m_Atlases)
    {
        entry.second->ReleaseTextures();
        ORLIM_DELETE(entry.second, kMemGI);
    }
    m_Atlases.clear();
}
