/*
 * Keeps, for systems, probe sets and cube maps alike, a sorted list of loaded records and a map
 * from guid to live kit object, with m_GuidToHash leading back from a guid to its content hash.
 * Loading fills m_RadiosityDataManager; the update methods then compare its hash lists with the
 * loaded lists, and the resulting jobs become kit commands and new records. The lists and maps
 * have to change together, because a later comparison trusts the lists while removal looks objects
 * up by guid.
 */
#pragma once

// The realtime GI runtime: the GI scene manager's client that keeps the GI kit's
// systems, probe sets and cube maps equal to the scene's precomputed data, hands it the
// lights, the environment and the albedo, runs its update every frame and uploads what
// it solved into the realtime lightmap atlases and the light probe coefficients. Main
// thread only; the kit's own threads reach engine data only through the texture
// adapters (GIGpuTextures.h) and hand their output over inside the kit's Update.

#include <map>
#include <string>
#include "PlatformLayer/Enlighten/EnlightenRuntime.h"
#include "Runtime/GI/GIGpuTextures.h"
#include "Runtime/GI/GISceneManager.h"
#include "Runtime/GI/RadiosityDataManager.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector4.h"

class EnlightenSceneMapping;
class HLRTManager;
class LightProbes;
class Renderer;
class Texture2D;

// Ties the hash of the precomputed data to the guid of the object built from it. The guid is
// stored in Hash128 form, converted by GuidToHash128 and back by Hash128ToGuid, so a removal can
// find the object without needing its data again.
struct LoadedSystemData
{
    Hash128 hash;
    Hash128 guid;
};

struct LoadedProbeSetData
{
    Hash128 hash;
    Hash128 guid;
};

struct LoadedCubeMapData
{
    Hash128 hash;
    Hash128 guid;
    // Holds the tag of the CubeMapHash the cube map was added for, and is the key into
    // m_CubeMapIdToHash.
    int32_t id;
};

// What is kept for a cube map beside its kit object. An entry exists only if the kit gave the cube
// map a GPU texture.
struct CubeMapRuntimeData
{
    // An instance ID, or 0 when it did not resolve to a texture at the time the cube map was
    // added.
    int32_t textureID;
    Matrix4x4f matrix;
};

// One lit input sample point of a system, for the debug views.
struct EnlightenDebugPoint
{
    uint32_t index;
    ColorRGBAf colour;
    Vector3f position;
    Vector3f normal;
};

// Orders the guid maps through the guid's own operator<, which must be a strict ordering for
// std::map to work.
struct GeoGuidLess
{
    bool operator()(const Geo::GeoGuid& a, const Geo::GeoGuid& b) const { return a < b; }
};

// The allocator's pair needs the const Key, because std::map requires its allocator to match its
// own value type. Less has no default, so each map has to name its ordering.
template<class Key, class Value, class Less>
using GIMap = std::map<Key, Value, Less, LabelledAllocator<std::pair<const Key, Value>, kMemGIId> >;

struct Int32Less
{
    bool operator()(int32_t a, int32_t b) const { return a < b; }
};

// An atlas or debug texture by instance ID, loaded on demand; null for 0 or a lost object.
Texture2D* ResolveGITexture(int instanceID);

// Serves two callers: the scene manager drives it as a client with lights, environment and scene
// loads, and the rest of the engine reaches it through IEnlighten.
class EnlightenRuntimeManager : public GISceneManagerClient, public IEnlighten
{
public:
    typedef GIMap<Geo::GeoGuid, Hash128, GeoGuidLess> GuidToHashMap;
    // The object maps hold plain pointers. Erasing an entry releases nothing, so the object has to
    // leave the update manager as well.
    typedef GIMap<Geo::GeoGuid, Enlighten::BaseSystem*, GeoGuidLess> SystemMap;
    typedef GIMap<Geo::GeoGuid, Enlighten::BaseProbeSet*, GeoGuidLess> ProbeSetMap;
    typedef GIMap<Geo::GeoGuid, Enlighten::BaseCubeMap*, GeoGuidLess> CubeMapMap;
    // Unlike the object maps, this one owns its values: FreeAllocatedAtlases deletes them.
    typedef GIMap<Hash128, DynamicOutputTextures*, Hash128Less> AtlasMap;

    // The synchronous loop gives up after this many kit updates in one frame.
    enum { kMaxSynchronousUpdates = 64 };

    static void InitializeClass(void* = nullptr);
    static void CleanupClass(void* = nullptr);
    // Callers can test this before Get, which returns null until InitializeClass has run.
    static bool IsAvailable() { return s_Manager != nullptr; }
    static EnlightenRuntimeManager* Get() { return s_Manager; }

    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager() override;

    // ---- the scene manager's client ----
    int GetClientProcessingOrder() const override { return 3; }
    int GetCallbackFlags() override;
    void OnEnterPlayMode() override { UpdateAllMaterials(); }
    void OnLeavePlayMode() override { UpdateAllMaterials(); }
    void SceneLoadedRuntime(const std::string& scenePath) override;
    // This client never reports pending work, so there is nothing for ClearIsDone to reset.
    bool IsDone() const override { return true; }
    void ClearIsDone() override {}
    bool BuildPlayerData(int, const std::string&, const std::set<std::string>&) override { return false; }
    // Does nothing with the scene manager's material jobs, and ComputeMaterialHashes likewise adds
    // no hashes. Albedo is refreshed through this class's own material methods instead, as the
    // play mode callbacks do with UpdateAllMaterials.
    void UpdateMaterials(JobArray<MaterialData, MaterialData>&, int) override {}
    void UpdateLights(JobArray<LightData, LightData>& jobs, int lightCount) override;
    void UpdateEnvironmentLighting(const Hash128& hash) override;
    int GetLightsTypeFilter() const override;
    void PostUpdate() override;
    void ComputeMaterialHashes(std::map<int, UniqueMaterialData>&) const override {}
    void Clear() override;
    int GetLightmapType() const override { return 1; }
    void InvalidateMaterialHashes() override;
    Hash128 ComputeHashForEnvironmentLighting() const override;

    // ---- IEnlighten ----
    bool FastUpdateEmissive(Renderer* renderer, const ColorRGBAf& colour) override;
    bool ScheduleMaterialUpdate(int rendererInstanceID) override;

    // Creates the manager when there is none. Code that must not trigger that reads
    // m_UpdateManager directly and tests it for null, as Clear does.
    HLRTManager* GetUpdateManager();
    bool Prepare();
    void ClearHashes();
    void FreeAllocatedAtlases();
    bool ShouldForceRealtimeGI() const;
    bool IsRealtimeGIAllowed() const;
    int ComputeWorkerThreadCount() const;

    // ---- loading ----
    void LoadRuntimeData(const std::string& folder);
    void LoadSystemsData(const std::string& folder, const SortedHashArray<Hash128>& hashes);
    void LoadProbeSetsData(const std::string& folder, LightProbes* lightProbes);
    // Loads nothing from the folder. UpdateCubeMaps takes its wanted list from the cube map hashes
    // in the data manager.
    void LoadCubeMapData(const std::string&) {}
    void UpdateSystems();
    void UpdateProbeSets(const LightProbes& lightProbes);
    // Works out the difference and passes it to the overload that takes jobs, which talks to the
    // kit.
    void UpdateCubeMaps();
    // The loaded argument must be m_LoadedSystems, and m_LoadedProbeSets for the probe set
    // version, because the jobs are applied to those members whatever was passed in.
    void RepairSystemState(SortedHashArray<LoadedSystemData>& loaded, const SortedHashArray<Hash128>& wanted, int* changes);
    void RepairProbeSetState(SortedHashArray<LoadedProbeSetData>& loaded, const SortedHashArray<Hash128>& wanted, int* changes, const LightProbes& lightProbes);
    bool IssueSystemUpdates(const JobArray<Hash128, LoadedSystemData>& jobs);
    bool IssueProbeSetUpdates(const JobArray<Hash128, LoadedProbeSetData>& jobs, const LightProbes& lightProbes);
    bool UpdateCubeMaps(const JobArray<CubeMapHash, LoadedCubeMapData>& jobs);
    bool AllocateAndEnqueProbeSet(const Hash128& hash, const ProbeSetCoreData& data, const LightProbes& lightProbes);
    void RemoveAllSystems();
    void RemoveAllProbeSets(const LightProbes& lightProbes);
    // Leaves the records in m_LoadedProbeSets for the caller to clear.
    void DetachAllProbeSetsFromUpdateManager();

    // ---- frame update ----
    bool ScheduleTerrainMaterialUpdate(int terrainInstanceID, const Vector4f& rect);
    bool ScheduleEnvironmentUpdate();
    bool UpdateAllMaterials();
    // Just another name for UpdateAllMaterials: it does not add or remove systems, which is the
    // work of UpdateSystems.
    bool UpdateAllAlbedoAndSystems() { return UpdateAllMaterials(); }
    bool UpdateMaterialsScheduled();
    bool UpdateMaterialsForSystem(const Geo::GeoGuid& guid);
    bool ApplyAlbedoData(const Geo::GeoGuid& guid);
    bool SetWorkerProperties(bool force);
    void SetIsBakingLightmaps(bool value);
    bool IsConverged() const;
    void UpdateUntilLightingHasConverged();
    void Repaint();

    // ---- outputs ----
    uint8_t* GetSystemTexturePointer(const Geo::GeoGuid& guid, DynamicOutputTextures*& atlas, Enlighten::OutputTextureType type, int, int);
    int GetSystemTexturePitch(const Geo::GeoGuid& guid, Enlighten::OutputTextureType type) const;
    Texture2D* GetSystemTexture(const Hash128& radiosityHash, int index) const;
    void PatchLightmapsOnLightmapSettings();
    void MarkAtlasesForRendering();
    void ReallocatePendingCoefficients(int count);
    void SetRenderingLightProbesCoefficients(LightProbes* lightProbes);
    const CubeMapRuntimeData* GetCubemap(int cubeMapId) const;
    void GetCubemaps(dynamic_array<CubeMapRuntimeData>& out) const;

    // ---- debug textures ----
    bool GetRuntimeTextureSize(const Hash128& systemHash, int type, int& width, int& height) const;
    bool GetRuntimeTextureData(const Hash128& systemHash, int type, ColorRGBA32* texels, int count) const;
    Texture2D* CreateRuntimeTexture(const Hash128& systemHash, int type) const;
    // A terrain's chunk systems' input images side by side as its chunks lie.
    bool GetTerrainChunkTexels(const EnlightenSceneMapping& mapping, const Hash128& systemHash, int type, int width, int height, int chunksX,
                               int chunksY, ColorRGBA32* texels) const;
    Hash128 GetRuntimeTextureHash(const Hash128& systemHash, int type) const;
    int GetNumLitDusterPoints(const Hash128& systemHash) const;
    bool GetLitDusterPoints(const Hash128& systemHash, dynamic_array<EnlightenDebugPoint>& points) const;
    Hash128 GetSystemHash(const Geo::GeoGuid& guid) const;
    bool GetInputWorkspace(const Hash128& radiosityHash, const Enlighten::InputWorkspace** workspace) const;
    bool GetInputLightingData(const Hash128& radiosityHash, const Enlighten::InputWorkspace** workspace, Enlighten::InputLightingBuffer** buffer) const;

    // ---- state the scripts and the tests read ----
    bool GetSynchronousMode() const { return m_SynchronousMode; }
    void SetSynchronousMode(bool value) { m_SynchronousMode = value; }
    int GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    // Only stores the number. It counts the next time ComputeWorkerThreadCount runs, for instance
    // when Prepare builds a manager, and a running thread group keeps its size.
    void SetProcessorCount(int count) { m_ProcessorCount = count; }
    int GetInputTextureVersion() const { return m_InputTextureVersion; }
    int GetOutputTextureVersion() const { return m_OutputTextureVersion; }
    uint64_t GetUpdateCount() const { return m_UpdateCount; }
    const AtlasMap& GetAtlases() const { return m_Atlases; }
    const SystemMap& GetSystems() const { return m_Systems; }
    const ProbeSetMap& GetProbeSets() const { return m_ProbeSets; }
    const SortedHashArray<LoadedSystemData>& GetLoadedSystems() const { return m_LoadedSystems; }
    const SortedHashArray<LoadedProbeSetData>& GetLoadedProbeSets() const { return m_LoadedProbeSets; }
    // Light probe assets and the kit's probe sets hold pointers to this array or into it, so its
    // contents change as the kit solves.
    const dynamic_array<SphericalHarmonicsL1>& GetProbeCoefficients() const { return m_ProbeCoefficients; }
    // Gives write access. After a change to the held data, the kit follows only once the matching
    // update method has run.
    RadiosityDataManager& GetRadiosityDataManager() { return m_RadiosityDataManager; }
    const Enlighten::UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }
    const dynamic_array<Geo::GeoGuid>& GetPendingAlbedoUploads() const { return m_PendingAlbedoUploads; }
    const dynamic_array<Geo::GeoGuid>& GetScheduledMaterialUpdates() const { return m_ScheduledMaterialUpdates; }

private:
    void ResetWorkerProperties();
    // The send step of the worker properties, shared by Prepare and SetWorkerProperties.
    struct SentGISettings
    {
        float indirectOutputScale, bounceScale, temporalCoherenceThreshold;
    };
    SentGISettings ReadSentGISettings() const;
    void StoreWorkerPropertiesToSend(const SentGISettings& sent);
    bool EnqueueWorkerProperties(HLRTManager& manager);
    void ComputeAlbedoFlags(bool& withEmission, bool& withBakedEmission) const;
    // True when the system's albedo was rendered: its upload is then queued.
    bool RenderAlbedoOf(const Geo::GeoGuid& guid);
    void ForgetObject(const Geo::GeoGuid& guid);
    const SystemCoreData* SystemDataOfInputHash(const Hash128& systemHash) const;
    void UploadOutputTextures();
    void SweepAtlases();

    static EnlightenRuntimeManager* s_Manager;

    bool m_SynchronousMode;
    dynamic_array<Geo::GeoGuid> m_ScheduledMaterialUpdates;
    // Guids of systems whose albedo has been updated but not yet uploaded. They go in through
    // InsertSortedGuid, so insert in the same way to keep the order.
    dynamic_array<Geo::GeoGuid> m_PendingAlbedoUploads;
    int32_t m_InputTextureVersion;
    int32_t m_OutputTextureVersion;
    RadiosityDataManager m_RadiosityDataManager;
    int32_t m_WorkerThreadCount;
    // Null until first needed and again after a failed Prepare. Clear empties the manager but
    // keeps this pointer.
    HLRTManager* m_UpdateManager;
    Enlighten::UpdateManagerWorkerProperties m_WorkerProperties;
    // The manager is given this member's address, so it must be released first. The destructor
    // does that in its body, before the members are destroyed.
    OrlimGPUTextureAllocator m_TextureAllocator;
    // Shared by systems, probe sets and cube maps. Before removing a system or probe set, its hash
    // is compared with the one here to see whether the guid has passed to other data.
    GuidToHashMap m_GuidToHash;
    SystemMap m_Systems;
    AtlasMap m_Atlases;
    ProbeSetMap m_ProbeSets;
    // Each probe set writes at its own offset here. LightProbes assets keep the address of the
    // array itself, which is why the destructor resets those that point to it.
    dynamic_array<SphericalHarmonicsL1> m_ProbeCoefficients;
    CubeMapMap m_CubeMaps;
    GIMap<int32_t, Hash128, Int32Less> m_CubeMapIdToHash;
    GIMap<Hash128, CubeMapRuntimeData, Hash128Less> m_CubeMapRuntimeData;
    // Can hold more entries than m_Systems, because a system unknown to the scene mapping is
    // recorded here without a kit object.
    SortedHashArray<LoadedSystemData> m_LoadedSystems;
    SortedHashArray<LoadedProbeSetData> m_LoadedProbeSets;
    SortedHashArray<LoadedCubeMapData> m_LoadedCubeMaps;
    // Precomputed data with any other environment resolution is refused when its object is added.
    // The value is 8 at the start and after Clear.
    int32_t m_EnvironmentResolution;
    // Owned here and freed with Geo::AlignedFree, so it must come from the matching aligned
    // allocation.
    float* m_EnvironmentData;
    int32_t m_EnvironmentDataSize;
    // Handed to each system, probe set and cube map as it is added. Changing this field alone does
    // not reach objects already in the manager.
    Geo::GeoGuid m_EnvironmentGuid;
    // While set, realtime GI counts as allowed and forced, and the light filter is 7, whatever the
    // lightmap settings say.
    bool m_IsBakingLightmaps;
    bool m_UploadOutputTextures;
    uint64_t m_UpdateCount;
    int32_t m_ProcessorCount;
};
