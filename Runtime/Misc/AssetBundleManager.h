#pragma once

// The registry of loaded asset bundles: by name, so that dependencies listed by
// name are found; by scene, so that scenes load by name from a bundle; and the
// ordered list of objects to read before an object from a bundle is used.

#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/ConstantString.h"

class AssetBundle;

class AssetBundleManager
{
public:
    struct PreloadData
    {
        int instanceID;
        SerializedObjectIdentifier identifier;
        int sortKey;
    };

    void RegisterAssetBundle(AssetBundle* bundle);
    void UnloadAssetBundle(AssetBundle* bundle);
    std::string GetAssetBundleScenePath(const std::string& sceneName) const;
    void CollectPreloadData(const std::vector<ConstantString>& dependencies, std::vector<int>& instanceIDs, bool scriptsOnly);
    AssetBundle* FindAssetBundleWithName(const std::string& name) const;

private:
    void CollectPreloadDataRecursively(const std::vector<ConstantString>& dependencies, const std::vector<int>& instanceIDs, std::set<int>& visited);
    AssetBundle* CollectPreloadData(int instanceID, const std::vector<ConstantString>& dependencies, std::vector<int>& output);
    static void AddPreloadData(int instanceID, std::vector<PreloadData>& output, bool scriptsOnly);
    static void SortPreloadDataArray(std::vector<PreloadData>& data, std::vector<int>& instanceIDs);

    std::map<std::string, AssetBundle*> m_NameToAssetBundle;
    std::map<std::string, AssetBundle*> m_SceneToAssetBundle;
    // A scene load reads the tables on the loading thread while the main thread
    // registers and removes bundles.
    mutable Mutex m_Mutex;
};

AssetBundleManager& GetAssetBundleManager();
// The bundle's root file name: the first member of its memory web stream, its
// cached web stream or its archive, in that order; empty when it has none.
std::string GetAssetBundleRootFileName(const AssetBundle& bundle);
