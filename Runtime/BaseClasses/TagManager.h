#pragma once

// Names for the numbers that game objects and renderers store: tags, the 32
// layers and the sorting layers. The built-in tags and layers always exist; the
// project's own come from the global settings data.

#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct SortingLayerEntry
{
    std::string name;
    uint32_t uniqueID;

    static const char* GetTypeString() { return "SortingLayerEntry"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
    }
};

class TagManager : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager, 78)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum
    {
        kLayerCount = 32,
        kFirstUserLayer = 8,
        kFirstUserTag = 20000,
        kLastUserTag = 30000,
    };
    static constexpr uint32_t kUndefinedTag = 0xFFFFFFFFu;

    typedef std::map<uint32_t, std::string, std::less<uint32_t>, LabelledAllocator<std::pair<const uint32_t, std::string>, kMemPermanentId> > TagToNameMap;

    TagManager(MemLabelId label, ObjectCreationMode mode);
    ~TagManager() override;
    void ThreadedCleanup();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }
    void Update() override {}

    // Tags
    void RegisterTag(uint32_t tag, const std::string& name);
    uint32_t StringToTag(const std::string& name) const;
    std::string TagToString(uint32_t tag) const;
    // Every tag with a name, by number.
    TagToNameMap GetTags() const;

    // Layers
    void RegisterLayer(uint32_t layer, const std::string& name);
    int StringToLayer(const std::string& name) const;
    std::string LayerToString(uint32_t layer) const;

    void RegisterDefaultTagsAndLayerMasks();

    // Sorting layers. A layer's value is its position less the position of the
    // default layer (unique ID 0), so layers before "Default" draw first.
    void FindDefaultLayerIndex();
    void AddDefaultLayerIfNeeded();
    int GetSortingLayerCount() const { return static_cast<int>(m_SortingLayers.size()); }
    std::string GetSortingLayerName(int index) const;
    uint32_t GetSortingLayerUniqueID(int index) const;
    std::string GetSortingLayerNameFromUniqueID(uint32_t uniqueID) const;
    uint32_t GetSortingLayerUniqueIDFromName(const std::string& name) const;
    uint32_t GetSortingLayerUniqueIDFromValue(int value) const;
    int GetSortingLayerIndexFromValue(int value) const;
    int GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const;
    int GetSortingLayerValueFromName(const std::string& name) const;
    bool IsSortingLayerUniqueIDValid(uint32_t uniqueID) const;

private:
    typedef std::map<std::string, uint32_t, std::less<std::string>, LabelledAllocator<std::pair<const std::string, uint32_t>, kMemPermanentId> > NameToTagMap;
    typedef std::map<std::string, int, std::less<std::string>, LabelledAllocator<std::pair<const std::string, int>, kMemPermanentId> > NameToLayerMap;

    // The steps of reading stored data between the transfers of its fields.
    void ReadStoredTags(const std::vector<std::string>& tags);
    void ReadStoredLayers(const std::vector<std::string>& layers);
    template<class TransferFunction> void TransferLegacyLayers(TransferFunction& transfer);
    std::vector<std::string> GetStoredTags() const;
    bool IsValidSortingLayerIndex(int index) const { return index >= 0 && index < GetSortingLayerCount(); }

    NameToTagMap nameToTag;
    TagToNameMap tagToName;
    NameToLayerMap layerNameToIndex;
    std::string layerNames[kLayerCount];
    std::vector<SortingLayerEntry> m_SortingLayers;
    int defaultSortingLayerIndex;
};

// The manager in its slot of the manager context.
TagManager& GetTagManager();

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsReading())
    {
        // The built-in tags and layers come first, so stored data cannot rename them.
        RegisterDefaultTagsAndLayerMasks();
        std::vector<std::string> tags;
        transfer.Transfer(tags, "tags", kDontAnimate);
        ReadStoredTags(tags);
        if (transfer.IsOldVersion(1))
            TransferLegacyLayers(transfer);
        else
        {
            std::vector<std::string> layers;
            transfer.Transfer(layers, "layers", kDontAnimate);
            ReadStoredLayers(layers);
        }
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
        AddDefaultLayerIfNeeded();
        FindDefaultLayerIndex();
    }
    else
    {
        std::vector<std::string> tags = GetStoredTags();
        transfer.Transfer(tags, "tags", kDontAnimate);
        std::vector<std::string> layers(layerNames, layerNames + kLayerCount);
        transfer.Transfer(layers, "layers", kDontAnimate);
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
}

// Version 1 kept each layer in a field of its own; only the user layers are read.
template<class TransferFunction>
void TagManager::TransferLegacyLayers(TransferFunction& transfer)
{
    // A field the data lacks leaves the value as it was: the marker tells that
    // apart from a stored name, empty ones included.
    const std::string kAbsent(1, '\0');
    for (int layer = kFirstUserLayer; layer < kLayerCount; ++layer)
    {
        std::string fieldName = "User Layer " + std::to_string(layer);
        std::string name = kAbsent;
        transfer.Transfer(name, fieldName.c_str());
        if (name != kAbsent)
            RegisterLayer(layer, name);
    }
}
