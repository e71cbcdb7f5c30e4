/*
 * Keeps two-way lookups between names and numbers for tags and layers, plus an ordered list of
 * sorting layers. Loading first resets everything to the built-in entries, then registers the
 * stored tags and layers on top, where the first registration wins. The sorting layers are
 * replaced as a whole, after which the entry with unique ID 0 is ensured and its position cached
 * in defaultSortingLayerIndex. Every conversion between a sorting layer's value and its position
 * goes through that cached index, so it must be recomputed whenever the list changes.
 */
#include "Runtime/BaseClasses/TagManager.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(TagManager, false)

void RegisterClass_TagManager()
{
    // Only the registration step is supplied; the class has no initialize, post-initialize or
    // cleanup callback.
    RegisterInitializeClassCallback(TagManager::kClassID, &TagManager::RegisterClass, nullptr, nullptr, nullptr);
}

// The manager must already be in its context slot, since the result is a reference and cannot
// express absence.
TagManager& GetTagManager()
{
    return *static_cast<TagManager*>(GetManagerFromContext(kTagManagerSlot));
}

namespace
{
    const char* const kDefaultSortingLayerName = "Default";

    struct BuiltinName { uint32_t number; const char* name; };
    // Number 4 has no entry, so TagToString(4) returns an empty string. The order of the rows does
    // not matter, because tagToName sorts by number.
    const BuiltinName kBuiltinTags[] = {
        {0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {7, "GameController"}, {6, "Player"},
    };
    // Layers 3, 6 and 7 have no built-in name. They stay unnamed after a load too, because
    // ReadStoredLayers starts at layer 8.
    const BuiltinName kBuiltinLayers[] = {
        {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"},
    };
}

TagManager::TagManager(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , defaultSortingLayerIndex(0)
{
}

TagManager::~TagManager()
{
    ThreadedCleanup();
    m_SortingLayers.clear();
    m_SortingLayers.shrink_to_fit();
}

// Releases the names of tags and layers but leaves the sorting layers, which the destructor clears
// itself.
void TagManager::ThreadedCleanup()
{
    nameToTag.clear();
    tagToName.clear();
    layerNameToIndex.clear();
    for (std::string& name : layerNames)
        name.clear();
}

// ---------------------------------------------------------------------------
// Tags

void TagManager::RegisterTag(uint32_t tag, const std::string& name)
{
    // The first registration of a name or a number stays.
    if (!nameToTag.insert(NameToTagMap::value_type(name, tag)).second && !name.empty())
        DEBUG_LOG_WITH_MODE("Default GameObject Tag: " + name + " already registered", kLogMessage, GetInstanceID());
    // The two maps are filled independently. If a stored tag 20000 is called "Player", nameToTag
    // keeps 6 for that name while tagToName still gains 20000, so the number continues to resolve
    // to a name and is written out again.
    if (!tagToName.insert(TagToNameMap::value_type(tag, name)).second)
        DEBUG_LOG_WITH_MODE("Default GameObject Tag for name: " + name + " already registered", kLogMessage, GetInstanceID());
}

uint32_t TagManager::StringToTag(const std::string& name) const
{
    NameToTagMap::const_iterator found = nameToTag.find(name);
    return found != nameToTag.end() ? found->second : kUndefinedTag;
}

std::string TagManager::TagToString(uint32_t tag) const
{
    TagToNameMap::const_iterator found = tagToName.find(tag);
    return found != tagToName.end() ? found->second : std::string();
}

TagManager::TagToNameMap TagManager::GetTags() const
{
    TagToNameMap tags;
    for (const TagToNameMap::value_type& entry : tagToName)
    {
        if (!entry.second.empty())
            tags.insert(entry);
    }
    return tags;
}

// ---------------------------------------------------------------------------
// Layers

void TagManager::RegisterLayer(uint32_t layer, const std::string& name)
{
    AssertMsg(layer < kLayerCount, "Layer index out of bounds");
    // The range check is repeated as a plain return so that layerNames is not indexed past its end
    // if execution continues after the assertion.
    if (layer >= kLayerCount)
        return;
    // An empty name is entered too, once: it then finds the first unnamed user layer.
    if (!layerNameToIndex.insert(NameToLayerMap::value_type(name, static_cast<int>(layer))).second && !name.empty())
        DEBUG_LOG_WITH_MODE("Default GameObject BitMask: " + name + " already registered", kLogMessage, GetInstanceID());
    if (layerNames[layer].empty())
        layerNames[layer] = name;
    else
        DEBUG_LOG_WITH_MODE("Default GameObject BitMask for name: " + name + " already registered", kLogMessage, GetInstanceID());
}

// Returns -1 for an unknown name, as 0 is a real layer.
int TagManager::StringToLayer(const std::string& name) const
{
    NameToLayerMap::const_iterator found = layerNameToIndex.find(name);
    return found != layerNameToIndex.end() ? found->second : -1;
}

std::string TagManager::LayerToString(uint32_t layer) const
{
    if (layer >= kLayerCount)
    {
        ErrorString("Layer index out of bounds");
        return std::string();
    }
    return layerNames[layer];
}

void TagManager::RegisterDefaultTagsAndLayerMasks()
{
    // Since the first registration stays, names left from an earlier load would block the new
    // ones; everything is emptied before the built-in entries go in.
    nameToTag.clear();
    tagToName.clear();
    layerNameToIndex.clear();
    for (std::string& name : layerNames)
        name.clear();
    m_SortingLayers.assign(1, SortingLayerEntry{kDefaultSortingLayerName, 0});
    defaultSortingLayerIndex = 0;

    for (const BuiltinName& tag : kBuiltinTags)
        RegisterTag(tag.number, tag.name);
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterLayer(layer.number, layer.name);
}

// ---------------------------------------------------------------------------
// Reading and writing

void TagManager::ReadStoredTags(const std::vector<std::string>& tags)
{
    // Empty names take no number.
    uint32_t tag = kFirstUserTag;
    for (const std::string& name : tags)
    {
        // The number advances only for a non-empty name: "A", "", "B" become A = 20000 and B =
        // 20001.
        if (!name.empty())
            RegisterTag(tag++, name);
    }
}

void TagManager::ReadStoredLayers(const std::vector<std::string>& layers)
{
    // Stored names of the built-in layers are ignored: the built-in names always win.
    for (size_t layer = kFirstUserLayer; layer < layers.size() && layer < kLayerCount; ++layer)
        RegisterLayer(static_cast<uint32_t>(layer), layers[layer]);
}

std::vector<std::string> TagManager::GetStoredTags() const
{
    std::vector<std::string> tags;
    // The map is ordered by number, so starting at the first user tag skips the built-in ones, and
    // the walk ends after kLastUserTag, which is itself included.
    for (TagToNameMap::const_iterator it = tagToName.lower_bound(kFirstUserTag); it != tagToName.end() && it->first <= kLastUserTag; ++it)
        tags.push_back(it->second);
    return tags;
}

// ---------------------------------------------------------------------------
// Sorting layers

void TagManager::FindDefaultLayerIndex()
{
    defaultSortingLayerIndex = 0;
    for (int i = 0; i < GetSortingLayerCount(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == 0)
        {
            defaultSortingLayerIndex = i;
            return;
        }
    }
}

void TagManager::AddDefaultLayerIfNeeded()
{
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == 0)
            return;
    }
    // Inserted at the front, the default gets position 0, so the layers that were already there
    // all receive positive values.
    m_SortingLayers.insert(m_SortingLayers.begin(), SortingLayerEntry{kDefaultSortingLayerName, 0});
    defaultSortingLayerIndex = 0;
}

std::string TagManager::GetSortingLayerName(int index) const
{
    return IsValidSortingLayerIndex(index) ? m_SortingLayers[index].name : std::string();
}

// Scripts pass any number: outside the list there is no layer, and the default's ID is 0.
uint32_t TagManager::GetSortingLayerUniqueID(int index) const
{
    return IsValidSortingLayerIndex(index) ? m_SortingLayers[index].uniqueID : 0;
}

std::string TagManager::GetSortingLayerNameFromUniqueID(uint32_t uniqueID) const
{
    // ID 0 answers with the fixed name without a search, whatever name the list's own entry for it
    // carries.
    if (uniqueID == 0)
        return kDefaultSortingLayerName;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == uniqueID)
            return entry.name;
    }
    return "<unknown layer>";
}

uint32_t TagManager::GetSortingLayerUniqueIDFromName(const std::string& name) const
{
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.name == name)
            return entry.uniqueID;
    }
    return 0;
}

// With the list Back (5), Default (0), Front (9) the default index is 1: value -1 is position 0
// and gives 5, value 1 is position 2 and gives 9, and value 2 falls outside and gives 0.
uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int value) const
{
    return GetSortingLayerUniqueID(value + defaultSortingLayerIndex);
}

int TagManager::GetSortingLayerIndexFromValue(int value) const
{
    int index = value + defaultSortingLayerIndex;
    return IsValidSortingLayerIndex(index) ? index : 0;
}

// The inverse of GetSortingLayerUniqueIDFromValue. An unknown ID yields 0, the same as the default
// layer; IsSortingLayerUniqueIDValid tells the two apart.
int TagManager::GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (int i = 0; i < GetSortingLayerCount(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return i - defaultSortingLayerIndex;
    }
    return 0;
}

int TagManager::GetSortingLayerValueFromName(const std::string& name) const
{
    if (name.empty())
        return 0;
    for (int i = 0; i < GetSortingLayerCount(); ++i)
    {
        // Names need not be unique here: the first match in list order decides, as in
        // GetSortingLayerUniqueIDFromName.
        if (m_SortingLayers[i].name == name)
            return i - defaultSortingLayerIndex;
    }
    return 0;
}

bool TagManager::IsSortingLayerUniqueIDValid(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == uniqueID)
            return true;
    }
    return false;
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(TagManager)
