#pragma once

// Bringing objects out of a loaded asset bundle: which objects must be read before
// an asset is usable, the synchronous lookups by path and type, the main asset, the
// asynchronous load, and unloading a bundle with or without the objects it loaded.

#include <functional>
#include <string>
#include <vector>
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/LoadOperation.h"

class Object;

// Decides whether an object read from a bundle is of the type a caller asked for.
typedef std::function<bool(Object&)> AssetTypeMatcher;

int CalculatePreloadAssetsAndObjectToLoad(AssetBundle& bundle, const std::string& path, bool withSubAssets, std::vector<int>& preload);
void ForcePreload(AssetBundle& bundle, const AssetBundle::AssetInfo& info, bool scriptsOnly);
void ProcessAssetBundleEntries(AssetBundle& bundle, AssetBundle::range entries, const AssetTypeMatcher& matches, std::vector<Object*>& result, bool stopAtFirst);
Object* LoadNamedObjectFromAssetBundle(AssetBundle& bundle, const std::string& path, const AssetTypeMatcher& matches);
void LoadAssetWithSubAssetFromAssetBundle(AssetBundle& bundle, const std::string& path, const AssetTypeMatcher& matches, std::vector<Object*>& result);
Object* LoadMainObjectFromAssetBundle(AssetBundle& bundle);

class LoadAssetBundleOperation : public LoadOperation
{
public:
    // Queued on the preload manager when anything is to be read, else done at once.
    static LoadAssetBundleOperation* LoadAssetBundle(AssetBundle& bundle, const std::string& path, bool withSubAssets);
    static int PreloadSyncAndGetMainObject(AssetBundle& bundle);
};

// The member names of a loaded bundle, in directory order: its memory or cached web
// stream's, else its archive's.
void GetAssetBundleMemberNames(const AssetBundle& bundle, std::vector<std::string>& names);

// Unregisters the bundle, unloads its files (destroying every object read from them
// when unloadAllLoadedObjects), unmounts and deletes its archive and destroys it.
void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllLoadedObjects);
