#pragma once

// The registry through which the engine drives global illumination: GI implementations
// attach as clients; the manager forwards scene loads and clean-up to them and, once a
// frame, reduces the scene's lights and environment to hashes and hands each client
// only what changed. Main thread only.

#include <map>
#include <set>
#include <string>
#include "Runtime/GI/GIHashing.h"
#include "Runtime/Interfaces/IGISceneManager.h"

class Light;

struct LightData
{
    Hash128 hash;
    int32_t instanceID;
};

// Change records of an editor's scene view; the player never fills them.
struct GeometryData { Hash128 hash; };
struct InstanceData { Hash128 hash; };
struct MaterialData { Hash128 hash; };
struct UniqueMaterialData { Hash128 hash; };

class GISceneManagerClient
{
public:
    enum CallbackFlags
    {
        kUpdateLights = 0x08,
        kUpdateEnvironment = 0x10,
        kPreUpdate = 0x20,
        kPostUpdate = 0x40,
    };

    GISceneManagerClient();
    virtual ~GISceneManagerClient();

    virtual int GetClientProcessingOrder() const { return 0x7FFFFFFF; }
    virtual int GetCallbackFlags() { return 0; }
    virtual void OnEnterPlayMode() {}
    virtual void OnLeavePlayMode() {}
    virtual void SceneLoadedEditor() {}
    virtual void SceneLoadedRuntime(const std::string&) {}
    virtual bool IsDone() const = 0;
    virtual void ClearIsDone() = 0;
    virtual bool BuildPlayerData(int, const std::string&, const std::set<std::string>&) { return true; }
    virtual void PreUpdate() {}
    virtual void UpdateGeometries(JobArray<GeometryData, Hash128>&, int) {}
    virtual void UpdateInstances(JobArray<InstanceData, Hash128>&, int) {}
    virtual void UpdateMaterials(JobArray<MaterialData, MaterialData>&, int) {}
    virtual void UpdateLights(JobArray<LightData, LightData>& jobs, int lightCount);
    virtual void UpdateEnvironmentLighting(const Hash128& hash) { m_EnvironmentHash = hash; }
    virtual void OnGeometriesUpToDate() {}
    virtual void OnInstancesUpToDate() {}
    // The lightmapping modes taken: baked only and baked with realtime.
    virtual int GetLightsTypeFilter() const { return 3; }
    virtual void PostUpdate() {}
    virtual void ComputeMaterialHashes(std::map<int, UniqueMaterialData>&) const {}
    virtual void Cancel() {}
    virtual void Clear();
    virtual void GetHashes(dynamic_array<Hash128>&) const {}
    virtual int GetLightmapType() const { return -1; }
    virtual void InvalidateMaterialHashes() {}
    virtual Hash128 ComputeHashForEnvironmentLighting() const;
    virtual bool GetActive() const { return true; }

    const SortedHashArray<LightData>& GetLights() const { return m_Lights; }
    const Hash128& GetEnvironmentHash() const { return m_EnvironmentHash; }

protected:
    SortedHashArray<LightData> m_Lights;
    Hash128 m_EnvironmentHash;
};

class GISceneManager : public IGISceneManager
{
public:
    static const char* const kPlayerDataFolder;

    static void InitializeClass();
    static void CleanupClass();
    static bool IsAvailable();
    static GISceneManager* Get();

    GISceneManager();
    ~GISceneManager() override;

    void AttachRuntime(GISceneManagerClient* client);
    void AttachEditor(GISceneManagerClient* client) { AttachRuntime(client); }
    void DetachRuntime(GISceneManagerClient* client);
    void DetachEditor(GISceneManagerClient* client) { DetachRuntime(client); }

    void SceneLoadedRuntime(const std::string& scenePath) override;
    void OnEnterPlayMode();
    void OnLeavePlayMode();
    void SceneLoadedEditor();
    void Update();
    void Clear() override;
    void Cancel();
    void ClearIsDone();
    bool IsDone() const;
    int GetCurrentLightmapType() const;
    void ManageGIWorkflowMode();

    const dynamic_array<GISceneManagerClient*>& GetClients() const { return m_Clients; }

private:
    // False while the scene's workflow has no realtime GI.
    bool RefreshWorkflowMode();
    void ClientsWithFlag(const dynamic_array<GISceneManagerClient*>& active, int flag, dynamic_array<GISceneManagerClient*>& out);

    dynamic_array<GISceneManagerClient*> m_Clients;
    int m_GIWorkflowMode;
};

extern GISceneManager* gGISceneManager;

// The folder of a scene's GI data: "a/b/Forest.ext" keeps it in "a/b/GI/Forest".
std::string GetSceneGIDataFolder(const std::string& scenePath);

namespace gi
{
    void PreUpdate(const dynamic_array<GISceneManagerClient*>& clients);
    void UpdateLights(const dynamic_array<GISceneManagerClient*>& clients);
    void UpdateEnvironmentLighting(const dynamic_array<GISceneManagerClient*>& clients);
    void PostUpdate(const dynamic_array<GISceneManagerClient*>& clients);
}
