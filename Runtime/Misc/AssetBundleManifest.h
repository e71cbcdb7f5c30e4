#pragma once

// Lists a set of bundles by name, which of them have variants, and for each its
// hash and the bundles it depends on directly. Indices only mean something inside
// one manifest.

#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/ConstantString.h"
#include "Runtime/Utilities/Hash128.h"

class AssetBundleManifest : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(AssetBundleManifest, NamedObject, 290)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    struct AssetBundleInfo
    {
        Hash128 AssetBundleHash;
        std::set<int> AssetBundleDependencies;

        static const char* GetTypeString() { return "AssetBundleInfo"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    AssetBundleManifest(MemLabelId label, ObjectCreationMode mode);
    ~AssetBundleManifest() override {}
    void ThreadedCleanup() {}

    void GetAllAssetBundles(std::vector<std::string>& names) const;
    // The queries below that name indices add the entries those indices lack.
    void GetAllAssetBundlesWithVariant(std::vector<std::string>& names);
    Hash128 GetAssetBundleHash(const std::string& name);
    int GetAssetBundleIndex(const std::string& name) const;
    void CollectDirectDependencies(const std::string& name, std::vector<std::string>& names);
    void CollectAllDependencies(const std::string& name, std::vector<std::string>& names);
    void CollectAllDependenciesRecursively(int index, std::set<int>& indices) const;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    std::map<int, AssetBundleInfo> AssetBundleInfos;
    std::map<int, ConstantString> AssetBundleNames;
    std::set<int> AssetBundlesWithVariant;

private:
    // An index without an entry gains one: an empty name, a zero hash without dependencies.
    std::string NameOf(int index);
    AssetBundleInfo& InfoOf(int index);
};
