#pragma once

// The scene's navigation settings: which baked navigation data belongs to the scene.
// Loading the scene loads that data into the navigation manager under the scene's
// name; scenes loaded additively hand theirs over; clean-up unloads what was loaded.
// The class owns the navigation manager's life.

#include <map>
#include <string>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Serialize/SerializeUtility.h"

class NavMeshData;

class NavMeshSettings : public LevelGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(NavMeshSettings, LevelGameManager, 196)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    NavMeshSettings(MemLabelId label, ObjectCreationMode mode);
    ~NavMeshSettings() override;

    static void InitializeClass();
    static void CleanupClass();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Reset() override {}
    bool ShouldWriteForBuild() const override;

    void LoadNavMeshData(const std::string& sceneName, PPtr<NavMeshData> data);
    void AcquireNavMeshData(const std::string& sceneName, NavMeshSettings& other);
    void UnloadNavMeshData(const std::string& sceneName);
    void UnloadNavMeshData();
    void SetNavMeshData(NavMeshData* data);
    NavMeshData* GetNavMeshData() const;
    int GetLoadedSceneCount() const { return int(m_LoadedScenes.size()); }
    int GetSurfaceID(const std::string& sceneName) const;

    static int GetInstanceCount() { return m_InstanceCount; }

private:
    PPtr<NavMeshData> m_NavMeshData;
    typedef std::map<std::string, int, std::less<std::string>, LabelledAllocator<std::pair<const std::string, int>, kMemAIId> > LoadedScenes;
    LoadedScenes m_LoadedScenes;
    static int m_InstanceCount;
};

// The navigation asset of an older format: read only so that old scenes still load.
class NavMeshObsolete : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(NavMeshObsolete, NamedObject, 194)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    NavMeshObsolete(MemLabelId label, ObjectCreationMode mode);
    ~NavMeshObsolete() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

NavMeshSettings& GetNavMeshSettings();
NavMeshSettings* GetNavMeshSettingsPtr();
