/*
 * Keeps the tables of loaded bundles by name and by scene, and turns a list of instance IDs into
 * the ordered list of objects to read. Registration fills both tables and also mounts the members
 * of in-memory streams as paths; unregistration clears the tables alone, and the paths are removed
 * by the bundle's unload. Preload collection follows dependencies by name through the first table,
 * so a dependency that is not registered contributes nothing. One mutex guards both tables.
 */
#include "Runtime/Misc/AssetBundleManager.h"

#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/WebStreams.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystemStorage.h"
#include "Runtime/VirtualFileSystem/AssetBundleFileSystem/AssetBundleFileSystem.h"

namespace
{
    const int kScriptAssetClassID = 115;
    AssetBundleManager* s_AssetBundleManager = nullptr;

    // Does nothing when the manager exists, so the startup callback and GetAssetBundleManager may
    // both call it in either order.
    void CreateAssetBundleManager(void*)
    {
        if (s_AssetBundleManager == nullptr)
            s_AssetBundleManager = ORLIM_NEW(AssetBundleManager, kMemManager)();
    }

    void DestroyAssetBundleManager(void*)
    {
        ORLIM_DELETE(s_AssetBundleManager, kMemManager);
    }

    RegisterRuntimeInitializeAndCleanup s_AssetBundleManagerCallbacks(CreateAssetBundleManager, DestroyAssetBundleManager, 0);

    // File streams that keep their files in memory: LZMA or stored.
    bool MemoryEntriesOf(const AssetBundle& bundle, std::vector<IWebStreams::Entry>& entries)
    {
        return bundle.m_WebStream != nullptr && GetWebStreams().GetMemoryEntries(*bundle.m_WebStream, entries);
    }
}

// Creates the manager on first use, so callers need not wait for the startup callback.
AssetBundleManager& GetAssetBundleManager()
{
    CreateAssetBundleManager(nullptr);
    return *s_AssetBundleManager;
}

std::string GetAssetBundleRootFileName(const AssetBundle& bundle)
{
    std::vector<IWebStreams::Entry> entries;
    if (MemoryEntriesOf(bundle, entries))
    {
        // A memory stream without entries ends the search with an empty name; the cached stream
        // and the archive are not tried.
        return entries.empty() ? std::string() : entries[0].name;
    }
    if (bundle.m_CachedWebStream != nullptr)
    {
        const std::vector<std::string>& names = bundle.m_CachedWebStream->GetFileNames();
        return names.empty() ? std::string() : names[0];
    }
    if (bundle.m_Archive != nullptr && !bundle.m_Archive->GetHeader().m_Nodes.empty())
        return bundle.m_Archive->GetHeader().m_Nodes[0].m_Path;
    return std::string();
}

AssetBundle* AssetBundleManager::FindAssetBundleWithName(const std::string& name) const
{
    // CollectPreloadData reaches this method while already holding m_Mutex, so the code relies on
    // the mutex allowing its owner to lock it again.
    Mutex::AutoLock lock(m_Mutex);
    std::map<std::string, AssetBundle*>::const_iterator found = m_NameToAssetBundle.find(name);
    return found != m_NameToAssetBundle.end() ? found->second : nullptr;
}

void AssetBundleManager::RegisterAssetBundle(AssetBundle* bundle)
{
    Mutex::AutoLock lock(m_Mutex);
    // The latest bundle of a name wins: registering a second "ui" redirects the name to it. Scenes
    // below go the other way, and the first bundle keeps the scene.
    if (!bundle->m_AssetBundleName.empty())
        m_NameToAssetBundle[bundle->m_AssetBundleName.c_str()] = bundle;

    std::vector<IWebStreams::Entry> entries;
    if (MemoryEntriesOf(*bundle, entries))
    {
        const std::string prefix = entries.empty() ? std::string() : GetAbsoluteAssetBundlePrefix(entries[0].name);
        // The prefix is derived from the first member and applied to every member, as
        // UnloadAssetBundle does when it removes these paths. Members whose prefix is the bare
        // root are not mounted.
        if (!entries.empty() && prefix != AssetBundle::kAssetBundleRootPath)
            for (const IWebStreams::Entry& entry : entries)
                GetAssetBundleFileSystem()->AddPath((prefix + entry.name).c_str(), entry.outputPath.c_str());
    }

    std::vector<std::string> scenes;
    GetAllSceneNamesFromAssetBundle(*bundle, scenes);
    // insert leaves an existing entry alone, so a duplicate scene gives a warning and still loads
    // from the earlier bundle.
    for (const std::string& scene : scenes)
        if (!m_SceneToAssetBundle.insert(std::make_pair(scene, bundle)).second)
            WarningString(Format("Level '%s' is already registered with another AssetBundle", scene.c_str()));
}

void AssetBundleManager::UnloadAssetBundle(AssetBundle* bundle)
{
    Mutex::AutoLock lock(m_Mutex);
    // A later bundle of the same name may have taken the name over; it keeps it.
    if (!bundle->m_AssetBundleName.empty())
    {
        std::map<std::string, AssetBundle*>::iterator found = m_NameToAssetBundle.find(bundle->m_AssetBundleName.c_str());
        if (found != m_NameToAssetBundle.end() && found->second == bundle)
            m_NameToAssetBundle.erase(found);
    }
    std::vector<std::string> scenes;
    // The scenes are asked of the bundle again rather than remembered, so it must still report the
    // ones it was registered with. The owner test below spares a scene that another bundle holds.
    GetAllSceneNamesFromAssetBundle(*bundle, scenes);
    for (const std::string& scene : scenes)
    {
        std::map<std::string, AssetBundle*>::iterator found = m_SceneToAssetBundle.find(scene);
        if (found != m_SceneToAssetBundle.end() && found->second == bundle)
            m_SceneToAssetBundle.erase(found);
    }
}

std::string AssetBundleManager::GetAssetBundleScenePath(const std::string& sceneName) const
{
    Mutex::AutoLock lock(m_Mutex);
    std::map<std::string, AssetBundle*>::const_iterator found = m_SceneToAssetBundle.find(sceneName);
    if (found == m_SceneToAssetBundle.end())
        return std::string();
    // Scene "Level1" becomes the file "BuildPlayer-Level1" under the prefix of the bundle's root
    // file name. An unregistered scene has given an empty string above.
    return AppendPathName(GetAbsoluteAssetBundlePrefix(GetAssetBundleRootFileName(*found->second)), "BuildPlayer-" + sceneName);
}

// The list is both input and output: the given IDs come back together with what they pull in from
// dependencies, sorted for reading. With scriptsOnly, objects of other classes are dropped.
void AssetBundleManager::CollectPreloadData(const std::vector<ConstantString>& dependencies, std::vector<int>& instanceIDs, bool scriptsOnly)
{
    Mutex::AutoLock lock(m_Mutex);
    if (instanceIDs.empty())
        return;
    std::vector<PreloadData> data;
    if (!dependencies.empty())
    {
        std::set<int> visited;
        // The class filter waits until the walk is finished, because an object that is no script
        // can still lead to scripts in a dependency. The set also removes duplicates, which the
        // branch without dependencies keeps.
        CollectPreloadDataRecursively(dependencies, instanceIDs, visited);
        for (int instanceID : visited)
            AddPreloadData(instanceID, data, scriptsOnly);
    }
    else
    {
        std::vector<int> kept;
        for (int instanceID : instanceIDs)
            if (!scriptsOnly || GetPersistentManager().GetSerializedClassID(instanceID) == kScriptAssetClassID)
                kept.push_back(instanceID);
        for (int instanceID : kept)
            AddPreloadData(instanceID, data, scriptsOnly);
    }
    SortPreloadDataArray(data, instanceIDs);
}

// Suppose ID 10 is found in a dependency whose preload data for it is 10 and 20. Then 10 is
// refused as visited, and 20 is looked up in that dependency's own dependencies, not in the
// caller's. An ID that no dependency knows stays in the set without adding others.
void AssetBundleManager::CollectPreloadDataRecursively(const std::vector<ConstantString>& dependencies, const std::vector<int>& instanceIDs, std::set<int>& visited)
{
    std::vector<int> pulled;
    for (int instanceID : instanceIDs)
    {
        // Every instance ID is visited once, so cycles of dependencies end.
        if (!visited.insert(instanceID).second)
            continue;
        pulled.clear();
        if (AssetBundle* holder = CollectPreloadData(instanceID, dependencies, pulled))
            CollectPreloadDataRecursively(holder->m_Dependencies, pulled, visited);
    }
}

// The first dependency in list order that has data for the ID decides, so the order matters when
// several bundles hold it. The bundle is returned because the walk continues with its
// dependencies.
AssetBundle* AssetBundleManager::CollectPreloadData(int instanceID, const std::vector<ConstantString>& dependencies, std::vector<int>& output)
{
    for (const ConstantString& name : dependencies)
    {
        AssetBundle* bundle = name.c_str() != nullptr ? FindAssetBundleWithName(name.c_str()) : nullptr;
        if (bundle != nullptr && bundle->GetPreloadData(instanceID, output))
            return bundle;
    }
    return nullptr;
}

void AssetBundleManager::AddPreloadData(int instanceID, std::vector<PreloadData>& output, bool scriptsOnly)
{
    const int classID = GetPersistentManager().GetSerializedClassID(instanceID);
    if (scriptsOnly && classID != kScriptAssetClassID)
        return;
    PreloadData data;
    data.instanceID = instanceID;
    // An ID the persistent manager cannot map still gets a defined identifier, so the object stays
    // in the list and can be sorted.
    if (!GetPersistentManager().InstanceIDToSerializedObjectIdentifier(instanceID, data.identifier))
        data.identifier = SerializedObjectIdentifier(0, 0);
    // The lower key puts scripts ahead of everything else, so they are read before the objects
    // that may use them.
    data.sortKey = classID == kScriptAssetClassID ? -1 : 0;
    output.push_back(data);
}

void AssetBundleManager::SortPreloadDataArray(std::vector<PreloadData>& data, std::vector<int>& instanceIDs)
{
    // Key, file and position are compared in that order. A script in file 7 precedes another
    // object in file 2, and within file 2 identifier 5 precedes 9, so objects of one file are read
    // together.
    std::sort(data.begin(), data.end(), [](const PreloadData& a, const PreloadData& b) {
        if (a.sortKey != b.sortKey)
            return a.sortKey < b.sortKey;
        if (a.identifier.serializedFileIndex != b.identifier.serializedFileIndex)
            return a.identifier.serializedFileIndex < b.identifier.serializedFileIndex;
        return a.identifier.localIdentifierInFile < b.identifier.localIdentifierInFile;
    });
    instanceIDs.clear();
    for (const PreloadData& entry : data)
        instanceIDs.push_back(entry.instanceID);
}
