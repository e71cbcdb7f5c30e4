#pragma once

// The table of contents of one loaded asset bundle: the preload table, the
// container from asset paths to objects and their preload ranges, the main asset,
// the bundle's name and the names of the bundles it depends on; at run time also
// what keeps the bundle's files reachable.

#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/ConstantString.h"
#include "Runtime/Utilities/dynamic_array.h"

class ArchiveFileSystemStorage;
class CachedOrlimWebStream;
class OrlimWebStream;

class AssetBundle : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(AssetBundle, NamedObject, 142)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    static const char* const kAssetBundleRootPath;

    struct AssetInfo
    {
        int preloadIndex = 0;
        int preloadSize = 0;
        PPtr<Object> asset;

        static const char* GetTypeString() { return "AssetInfo"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(preloadIndex, "preloadIndex");
            transfer.Transfer(preloadSize, "preloadSize");
            transfer.Transfer(asset, "asset");
        }
    };
    typedef std::multimap<std::string, AssetInfo> AssetMap;
    typedef std::pair<AssetMap::const_iterator, AssetMap::const_iterator> range;

    AssetBundle(MemLabelId label, ObjectCreationMode mode);
    ~AssetBundle() override;
    void ThreadedCleanup() {}

    // A loaded bundle keeps none of its assets alive.
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    range GetPathRange(const std::string& path) const;
    range GetAll() const { return range(m_Container.begin(), m_Container.end()); }
    bool GetPreloadData(int instanceID, std::vector<int>& instanceIDs) const;
    Object* GetImpl(int classID, const std::string& path) const;
    void DebugPrintContents() const;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    dynamic_array<PPtr<Object> > m_PreloadTable;
    AssetMap m_Container;
    AssetInfo m_MainAsset;
    uint32_t m_RuntimeCompatibility;
    ConstantString m_AssetBundleName;
    std::vector<ConstantString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle;

    // Run time only. The bundle holds one reference on its web stream; the archive
    // is deleted by bundle unloading, never here.
    OrlimWebStream* m_WebStream;
    CachedOrlimWebStream* m_CachedWebStream;
    ArchiveFileSystemStorage* m_Archive;
};

void GetAllAssetNamesFromAssetBundle(const AssetBundle& bundle, std::vector<std::string>& names);
void GetAllScenePathsFromAssetBundle(const AssetBundle& bundle, std::vector<std::string>& paths);
void GetAllSceneNamesFromAssetBundle(const AssetBundle& bundle, std::vector<std::string>& names);

std::string GetAssetBundlePrefix(const std::string& firstMemberName);
std::string GetAbsoluteAssetBundlePrefix(const std::string& firstMemberName);
bool IsSerializedFileAssetFilePath(const std::string& path);
bool IsAssetBundleFilename(const std::string& name);
