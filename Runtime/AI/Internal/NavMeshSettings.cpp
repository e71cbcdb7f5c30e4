/*
 * Ties navigation data assets to the scenes that bring them. The settings object is serialized
 * with a reference to its asset, loads it into the NavMeshManager on awake, and keeps the surface
 * ID under the scene's name so that the same layer can be unloaded later. With more than one
 * settings object alive, awake loads nothing, and AcquireNavMeshData moves the data of one object
 * into another. The manager itself is created and destroyed by the class callbacks registered at
 * the end.
 */
#include "Runtime/AI/Internal/NavMeshSettings.h"
#include <set>
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctionsFwd.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(NavMeshSettings, false)
ORLIM_IMPLEMENT_OBJECT_CLASS(NavMeshObsolete, false)

int NavMeshSettings::m_InstanceCount = 0;

NavMeshSettings::NavMeshSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
    // Counted down in MainThreadCleanup rather than in the destructor, so an object stops counting
    // once its cleanup has run.
    ++m_InstanceCount;
}

NavMeshSettings::~NavMeshSettings()
{
}

// The manager's life follows the registration of the class, not any single settings object, so it
// outlasts scene changes.
void NavMeshSettings::InitializeClass()
{
    InitializeNavMeshManager();
}

void NavMeshSettings::CleanupClass()
{
    CleanupNavMeshManager();
}

template<class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NavMeshData, "m_NavMeshData");
    // Older data kept its mesh under another name and type. The reference is read only to see
    // whether one was set; nothing is converted, and the user is told to rebake.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        PPtr<NavMeshObsolete> obsolete;
        transfer.Transfer(obsolete, "m_NavMesh");
        if (obsolete.GetInstanceID() != 0)
            ErrorString("NavMesh asset format has changed. Please rebake the NavMesh data.");
    }
    if ((transfer.GetFlags() & kCollectReferencesForUnloading) != 0)
    {
        // Every loaded navigation data asset counts as referenced from here, whichever scene loaded it.
        std::set<int> referenced;
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->GetReferencedInstanceIDs(referenced);
        // The references are temporaries that show the IDs to the transfer. They are needed
        // because m_NavMeshData names one asset at most, while the manager may hold several
        // layers.
        for (int instanceID : referenced)
        {
            PPtr<Object> reference(instanceID);
            transfer.Transfer(reference, "");
        }
    }
}

namespace
{
    // A damaged file may name an object of another class as the data: it counts as none.
    NavMeshData* ResolveNavMeshData(const PPtr<NavMeshData>& data)
    {
        // Looked up as a plain Object and cast only after the class check, so a reference of the
        // wrong type gives null just as a missing object does.
        Object* object = PPtrDereference(data.GetInstanceID());
        return object != nullptr && object->Is<NavMeshData>() ? static_cast<NavMeshData*>(object) : nullptr;
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(NavMeshSettings)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(NavMeshSettings)

bool NavMeshSettings::ShouldWriteForBuild() const
{
    return ResolveNavMeshData(m_NavMeshData) != nullptr;
}

void NavMeshSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A second settings object belongs to an additive load: the post-load hook hands its data over.
    if (m_InstanceCount != 1)
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    // The only settings object has no usable data, so its level has no navigation, and the manager
    // is cleaned up instead of keeping what was loaded before.
    if (ResolveNavMeshData(m_NavMeshData) == nullptr)
    {
        manager->Cleanup();
        return;
    }
    LoadNavMeshData(PlayerGetLoadedSceneName(), m_NavMeshData);
}

void NavMeshSettings::LoadNavMeshData(const std::string& sceneName, PPtr<NavMeshData> data)
{
    // One surface per scene name: a second load under the same name is ignored until the first is
    // unloaded. Overwriting the entry would lose the ID needed to unload that layer.
    if (m_LoadedScenes.find(sceneName) != m_LoadedScenes.end())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    NavMeshData* asset = ResolveNavMeshData(data);
    if (manager == nullptr || asset == nullptr)
        return;
    const int surfaceID = manager->LoadData(*asset);
    // An ID of 0 means the load failed. It is not recorded, so a later call can try again.
    if (surfaceID != 0)
        m_LoadedScenes[sceneName] = surfaceID;
}

// Moves the data rather than sharing it: the surface ID is kept in this object's map, and other's
// reference is emptied even if the load did not take place.
void NavMeshSettings::AcquireNavMeshData(const std::string& sceneName, NavMeshSettings& other)
{
    if (ResolveNavMeshData(other.m_NavMeshData) == nullptr)
        return;
    LoadNavMeshData(sceneName, other.m_NavMeshData);
    other.m_NavMeshData = PPtr<NavMeshData>();
}

void NavMeshSettings::UnloadNavMeshData(const std::string& sceneName)
{
    LoadedScenes::iterator it = m_LoadedScenes.find(sceneName);
    if (it == m_LoadedScenes.end())
        return;
    // The entry is erased even when the manager is already gone, since its ID then refers to
    // nothing.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnloadData(it->second);
    m_LoadedScenes.erase(it);
}

// Unloads the surfaces of all recorded scenes and also drops the asset reference, unlike the
// overload for one scene, which keeps it.
void NavMeshSettings::UnloadNavMeshData()
{
    NavMeshManager* manager = GetNavMeshManager();
    for (const auto& scene : m_LoadedScenes)
        if (manager != nullptr)
            manager->UnloadData(scene.second);
    m_LoadedScenes.clear();
    m_NavMeshData = PPtr<NavMeshData>();
}

void NavMeshSettings::SetNavMeshData(NavMeshData* data)
{
    // Must come before the assignment, because unloading clears m_NavMeshData.
    UnloadNavMeshData();
    // Loaded at the next awake, not now.
    m_NavMeshData = data;
}

NavMeshData* NavMeshSettings::GetNavMeshData() const
{
    return ResolveNavMeshData(m_NavMeshData);
}

// Returns 0 for a scene without a loaded surface, which cannot be mistaken for an entry because 0
// is never stored.
int NavMeshSettings::GetSurfaceID(const std::string& sceneName) const
{
    LoadedScenes::const_iterator it = m_LoadedScenes.find(sceneName);
    return it != m_LoadedScenes.end() ? it->second : 0;
}

void NavMeshSettings::MainThreadCleanup()
{
    // The surfaces go first, while the map still holds their IDs; otherwise the manager would keep
    // layers that nobody could name.
    UnloadNavMeshData();
    --m_InstanceCount;
    Super::MainThreadCleanup();
}

NavMeshObsolete::NavMeshObsolete(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

NavMeshObsolete::~NavMeshObsolete()
{
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(NavMeshObsolete)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(NavMeshObsolete)

NavMeshSettings& GetNavMeshSettings()
{
    return *static_cast<NavMeshSettings*>(GetManagerFromContext(kNavMeshSettingsSlot));
}

// For callers that must cope with an empty slot; the reference form above cannot report one.
NavMeshSettings* GetNavMeshSettingsPtr()
{
    return static_cast<NavMeshSettings*>(GetManagerPtrFromContext(kNavMeshSettingsSlot));
}

void RegisterClass_NavMeshSettings()
{
    RegisterInitializeClassCallback(NavMeshSettings::GetClassIDStatic(), &NavMeshSettings::RegisterClass, &NavMeshSettings::InitializeClass,
                                    nullptr, &NavMeshSettings::CleanupClass);
}

void RegisterClass_NavMeshObsolete()
{
    // Needs no callbacks, as the class has no manager to set up; Transfer uses it as the type of
    // the old mesh reference.
    RegisterInitializeClassCallback(NavMeshObsolete::GetClassIDStatic(), &NavMeshObsolete::RegisterClass, nullptr, nullptr, nullptr);
}
