/*
 * Answers questions about a set of bundles by translating names to indices, following the indices,
 * and translating back. Names, infos and variants are separate serialized tables joined by index,
 * and none is guaranteed to have an entry for an index another one mentions. NameOf and InfoOf
 * fill such gaps, which is why several queries are not const.
 */
#include "Runtime/Misc/AssetBundleManifest.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AssetBundleManifest, false)

void RegisterClass_AssetBundleManifest()
{
    RegisterInitializeClassCallback(AssetBundleManifest::kClassID, &AssetBundleManifest::RegisterClass, nullptr, nullptr, nullptr);
}

AssetBundleManifest::AssetBundleManifest(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
{
    SetHideFlags(61);
}

template<class TransferFunction>
void AssetBundleManifest::AssetBundleInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(AssetBundleHash, "AssetBundleHash");
    transfer.Transfer(AssetBundleDependencies, "AssetBundleDependencies");
}

template<class TransferFunction>
void AssetBundleManifest::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields here are strings, hashes and integer indices, so a pass that remaps object
    // references has nothing to visit in them.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(AssetBundleNames, "AssetBundleNames");
    transfer.Transfer(AssetBundlesWithVariant, "AssetBundlesWithVariant");
    transfer.Transfer(AssetBundleInfos, "AssetBundleInfos");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AssetBundleManifest)

std::string AssetBundleManifest::NameOf(int index)
{
    // The inserted empty name stays in the table, so a later GetAllAssetBundles lists it too.
    std::map<int, ConstantString>::iterator found = AssetBundleNames.find(index);
    if (found == AssetBundleNames.end())
        found = AssetBundleNames.insert(std::make_pair(index, ConstantString(""))).first;
    return found->second.c_str() != nullptr ? found->second.c_str() : std::string();
}

AssetBundleManifest::AssetBundleInfo& AssetBundleManifest::InfoOf(int index)
{
    return AssetBundleInfos[index];
}

void AssetBundleManifest::GetAllAssetBundles(std::vector<std::string>& names) const
{
    names.clear();
    for (const auto& entry : AssetBundleNames)
        names.push_back(entry.second.c_str() != nullptr ? entry.second.c_str() : "");
    std::sort(names.begin(), names.end());
}

void AssetBundleManifest::GetAllAssetBundlesWithVariant(std::vector<std::string>& names)
{
    names.clear();
    for (int index : AssetBundlesWithVariant)
        names.push_back(NameOf(index));
    std::sort(names.begin(), names.end());
}

// Searches the table in index order, so the lowest index wins if a name occurs twice. The result
// -1 means unknown, and callers must test it before InfoOf, which would create an entry for it.
int AssetBundleManifest::GetAssetBundleIndex(const std::string& name) const
{
    for (const auto& entry : AssetBundleNames)
        if (entry.second.c_str() != nullptr && name == entry.second.c_str())
            return entry.first;
    return -1;
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const std::string& name)
{
    const int index = GetAssetBundleIndex(name);
    return index == -1 ? Hash128() : InfoOf(index).AssetBundleHash;
}

void AssetBundleManifest::CollectDirectDependencies(const std::string& name, std::vector<std::string>& names)
{
    names.clear();
    const int index = GetAssetBundleIndex(name);
    if (index == -1)
        return;
    // The names follow index order, not the alphabet. NameOf may insert while this loop runs, but
    // into the name table, not the set being walked.
    for (int dependency : InfoOf(index).AssetBundleDependencies)
        names.push_back(NameOf(dependency));
}

void AssetBundleManifest::CollectAllDependenciesRecursively(int index, std::set<int>& indices) const
{
    std::map<int, AssetBundleInfo>::const_iterator info = AssetBundleInfos.find(index);
    if (info == AssetBundleInfos.end())
        return;
    // An index is expanded when first inserted, so cycles end. The start is not inserted
    // beforehand: if 0 needs 1 and 1 needs 0, the result for 0 is 0 and 1.
    for (int dependency : info->second.AssetBundleDependencies)
        if (indices.insert(dependency).second)
            CollectAllDependenciesRecursively(dependency, indices);
}

void AssetBundleManifest::CollectAllDependencies(const std::string& name, std::vector<std::string>& names)
{
    names.clear();
    const int index = GetAssetBundleIndex(name);
    if (index == -1)
        return;
    std::set<int> indices;
    CollectAllDependenciesRecursively(index, indices);
    for (int dependency : indices)
        names.push_back(NameOf(dependency));
}
