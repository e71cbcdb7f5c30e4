/*
 * Works out which objects an asset needs, reads them, and takes a bundle's files down at the end.
 * The loads share one path: a range of the bundle's preload table is copied out, the
 * AssetBundleManager widens and orders it through the dependencies, and objects not yet in memory
 * are read. Synchronous loads do this in two passes, scripts first and then the rest, while the
 * asynchronous load computes the list at once and leaves the reading to the preload manager.
 * Unloading depends on its order, because names, archive and streams must be taken from the bundle
 * before it is destroyed.
 */
#include "Runtime/Misc/AssetBundleLoading.h"

#include <set>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/AssetBundleManager.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/WebStreams.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystemStorage.h"
#include "Runtime/VirtualFileSystem/AssetBundleFileSystem/AssetBundleFileSystem.h"

namespace
{
    // Looks the ID up among the objects in memory, so the test itself triggers no read.
    bool IsLoadedAsset(const PPtr<Object>& asset)
    {
        return Object::IDToPointer(asset.GetInstanceID()) != nullptr;
    }

    // With preloadIndex 5 and preloadSize 3 the slots are 5, 6 and 7; a table of 7 entries yields
    // 5 and 6, then the loop stops. The list is appended to, so ranges of several assets can be
    // gathered in it.
    void AppendPreloadRange(const AssetBundle& bundle, const AssetBundle::AssetInfo& info, std::vector<int>& preload)
    {
        for (int i = 0; i < info.preloadSize; ++i)
        {
            const int index = info.preloadIndex + i;
            // A damaged table must not reach past its end.
            if (index < 0 || size_t(index) >= bundle.m_PreloadTable.size())
                break;
            preload.push_back(bundle.m_PreloadTable[size_t(index)].GetInstanceID());
        }
    }

    void ReadMissingObjects(const std::vector<int>& instanceIDs)
    {
        // The pointer is tested right before each read, so an object that an earlier read in this
        // loop brought in is not read again. ID 0 is skipped.
        for (int instanceID : instanceIDs)
            if (instanceID != 0 && Object::IDToPointer(instanceID) == nullptr)
                ReadObjectFromPersistentManager(instanceID);
    }
}

// An empty path without sub-assets selects the main asset, whose ID is returned. Any other
// combination fills the list for the matching entries and returns 0, so the result is then no
// object ID. An empty list means there is nothing to read.
int CalculatePreloadAssetsAndObjectToLoad(AssetBundle& bundle, const std::string& path, bool withSubAssets, std::vector<int>& preload)
{
    preload.clear();
    if (!path.empty() || withSubAssets)
    {
        const AssetBundle::range entries = path.empty() ? bundle.GetAll() : bundle.GetPathRange(path);
        for (AssetBundle::AssetMap::const_iterator it = entries.first; it != entries.second; ++it)
        {
            // An asset already in memory is taken to have its preload objects as well, so its
            // range is left out.
            if (!IsLoadedAsset(it->second.asset))
                AppendPreloadRange(bundle, it->second, preload);
            // Without sub-assets only the path's first entry counts.
            if (!withSubAssets)
                break;
        }
        GetAssetBundleManager().CollectPreloadData(bundle.m_Dependencies, preload, false);
        return 0;
    }
    if (bundle.m_MainAsset.preloadSize == 0)
        return 0;
    // The ID is returned with an empty list: the main asset is usable without further reading.
    if (IsLoadedAsset(bundle.m_MainAsset.asset))
        return bundle.m_MainAsset.asset.GetInstanceID();
    AppendPreloadRange(bundle, bundle.m_MainAsset, preload);
    GetAssetBundleManager().CollectPreloadData(bundle.m_Dependencies, preload, false);
    return bundle.m_MainAsset.asset.GetInstanceID();
}

// Works on a local copy of the range, because CollectPreloadData replaces the list with the
// expanded, sorted one. With scriptsOnly that list keeps nothing but scripts.
void ForcePreload(AssetBundle& bundle, const AssetBundle::AssetInfo& info, bool scriptsOnly)
{
    std::vector<int> preload;
    AppendPreloadRange(bundle, info, preload);
    GetAssetBundleManager().CollectPreloadData(bundle.m_Dependencies, preload, scriptsOnly);
    ReadMissingObjects(preload);
}

void ProcessAssetBundleEntries(AssetBundle& bundle, AssetBundle::range entries, const AssetTypeMatcher& matches, std::vector<Object*>& result, bool stopAtFirst)
{
    for (AssetBundle::AssetMap::const_iterator it = entries.first; it != entries.second; ++it)
    {
        const AssetBundle::AssetInfo& info = it->second;
        // Scripts are read before the object, so they are present when the matcher inspects it.
        // The remaining objects are read after a match, which spares that work for assets of
        // another type.
        ForcePreload(bundle, info, true);
        Object* object = PPtrDereference(info.asset.GetInstanceID());
        if (object == nullptr || !matches(*object))
            continue;
        ForcePreload(bundle, info, false);
        result.push_back(object);
        if (stopAtFirst)
            return;
    }
}

Object* LoadNamedObjectFromAssetBundle(AssetBundle& bundle, const std::string& path, const AssetTypeMatcher& matches)
{
    std::vector<Object*> found;
    ProcessAssetBundleEntries(bundle, bundle.GetPathRange(path), matches, found, true);
    return found.empty() ? nullptr : found[0];
}

void LoadAssetWithSubAssetFromAssetBundle(AssetBundle& bundle, const std::string& path, const AssetTypeMatcher& matches, std::vector<Object*>& result)
{
    result.clear();
    // An empty path selects the whole bundle here, whereas LoadNamedObjectFromAssetBundle passes
    // it to GetPathRange as it is.
    ProcessAssetBundleEntries(bundle, path.empty() ? bundle.GetAll() : bundle.GetPathRange(path), matches, result, false);
}

int LoadAssetBundleOperation::PreloadSyncAndGetMainObject(AssetBundle& bundle)
{
    std::vector<int> preload;
    // The empty path without sub-assets picks the main asset branch, the one that can return an
    // ID.
    const int mainObject = CalculatePreloadAssetsAndObjectToLoad(bundle, std::string(), false, preload);
    ReadMissingObjects(preload);
    return mainObject;
}

Object* LoadMainObjectFromAssetBundle(AssetBundle& bundle)
{
    ForcePreload(bundle, bundle.m_MainAsset, true);
    return PPtrDereference(LoadAssetBundleOperation::PreloadSyncAndGetMainObject(bundle));
}

LoadAssetBundleOperation* LoadAssetBundleOperation::LoadAssetBundle(AssetBundle& bundle, const std::string& path, bool withSubAssets)
{
    std::vector<int> preload;
    CalculatePreloadAssetsAndObjectToLoad(bundle, path, withSubAssets, preload);
    LoadAssetBundleOperation* operation = ORLIM_NEW(LoadAssetBundleOperation, kMemFile)();
    if (preload.empty())
    {
        // An operation without work never enters the queue, so it has to be marked here; this
        // happens, for instance, when the path matches no entry.
        operation->SetNoWorkToDo();
        return operation;
    }
    dynamic_array<int>& ids = operation->GetInstanceIDsToLoad();
    for (int instanceID : preload)
        ids.push_back(instanceID);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void GetAssetBundleMemberNames(const AssetBundle& bundle, std::vector<std::string>& names)
{
    names.clear();
    if (bundle.m_CachedWebStream != nullptr)
    {
        names = bundle.m_CachedWebStream->GetFileNames();
        return;
    }
    if (GetWebStreams().GetBundleMemberNames(bundle, names))
        return;
    if (bundle.m_Archive != nullptr)
        for (const ArchiveFileSystemStorage::Node& node : bundle.m_Archive->GetHeader().m_Nodes)
            names.push_back(node.m_Path);
}

void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllLoadedObjects)
{
    if (bundle == nullptr)
        return;
    // Unregistering comes first, so lookups by name or scene stop finding the bundle before it is
    // taken apart, and while its name and scenes can still be read.
    GetAssetBundleManager().UnloadAssetBundle(bundle);
    std::vector<std::string> names;
    // The names come from the streams or the archive, so they are collected before both are
    // detached below.
    GetAssetBundleMemberNames(*bundle, names);
    const std::string prefix = names.empty() ? std::string() : GetAbsoluteAssetBundlePrefix(names[0]);
    // Also a member that is no serialized file by its name but was opened as one (looking
    // up the bundle object opens the first member): open, it keeps the archive mounted.
    std::vector<std::string> serialized;
    for (const std::string& name : names)
        if (IsSerializedFileAssetFilePath(prefix + name) || GetPersistentManager().IsStreamLoaded(prefix + name))
            serialized.push_back(prefix + name);

    // The bundle object may be among the objects loaded from these files; its ID keeps it out of
    // the sweep, since it is still needed until it is unloaded on its own.
    const int bundleID = bundle->GetInstanceID();
    for (const std::string& path : serialized)
    {
        if (unloadAllLoadedObjects)
        {
            std::set<int> loaded;
            GetPersistentManager().GetLoadedInstanceIDsAtPath(path, loaded);
            for (int instanceID : loaded)
                if (instanceID != bundleID)
                    UnloadObject(Object::IDToPointer(instanceID));
        }
        // Kept objects no longer belong to the file: a later load of the same files makes
        // new objects, and unloading those leaves the kept ones alone.
        GetPersistentManager().RemoveObjectsFromPath(path);
    }

    // The files the bundle reads outlive it until its serialized files are closed.
    ArchiveFileSystemStorage* archive = bundle->m_Archive;
    // From here the local pointer owns the archive, which is deleted as the last step.
    bundle->m_Archive = nullptr;
    IWebStreams::Detached detached = IWebStreams::TakeStreams(*bundle);
    UnloadObject(bundle);
    for (const std::string& path : serialized)
        GetPersistentManager().UnloadStream(path, true);
    // Takes back the paths RegisterAssetBundle added for members held in memory, under the same
    // prefix test. With an archive, RemoveArchive does the unmounting instead. The bundle is
    // already destroyed, so just the local copies are used.
    if (!prefix.empty() && prefix != AssetBundle::kAssetBundleRootPath && archive == nullptr)
        for (const std::string& name : names)
            GetAssetBundleFileSystem()->RemovePath((prefix + name).c_str());
    GetWebStreams().ReleaseDetached(detached);
    if (archive != nullptr)
    {
        GetAssetBundleFileSystem()->RemoveArchive(archive);
        ORLIM_DELETE(archive, kMemFile);
    }
}
