#include "Runtime/Serialize/Remapper.h"

#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/BaseClasses/Object.h"

#include <algorithm>
#include <climits>
#include <map>
#include <sparsehash/dense_hash_map>

namespace
{
    // Managers load with IDs below this; everything after continues above it.
    const int kHighestManagerInstanceID = 10000;

    // Instance IDs are even: the odd ones mark the table's free and erased slots.
    const int kEmptyInstanceID = -1;
    const int kDeletedInstanceID = -3;
    const int64_t kEmptyLocalIdentifier = INT64_MIN;
    const int64_t kDeletedLocalIdentifier = INT64_MIN + 1;

    // Identifiers and IDs mostly come in runs of consecutive values: those keep
    // consecutive buckets, so a load walking a file in order finds its entries side by
    // side without a collision; the higher bits are folded down, so keys that differ
    // only there (large strides, 64-bit identifiers) still spread over the table.
    struct IntegerHash
    {
        size_t operator()(int64_t value) const
        {
            const uint64_t x = uint64_t(value);
            return size_t(x ^ (x >> 17) ^ (x >> 34) ^ (x >> 51));
        }
    };

    template<class Key, class Value>
    using LabelledHashMap = google::dense_hash_map<Key, Value, IntegerHash, std::equal_to<Key>,
                                                   LabelledAllocator<std::pair<const Key, Value>, kMemSerializationId>>;
    typedef LabelledHashMap<int64_t, int> LocalIdentifierMap;
    typedef LabelledHashMap<int, SerializedObjectIdentifier> InstanceIDMap;

    // The hash keeps runs of keys in runs of buckets, so a fuller table costs few extra
    // probes: a whole-file load fills and later copies about half the memory.
    const float kMaxLoadFactor = 0.8f;

    bool IsUsableInstanceID(int instanceID)
    {
        return instanceID != kEmptyInstanceID && instanceID != kDeletedInstanceID;
    }
}

struct Remapper::Maps
{
    Maps()
    {
        instanceIDs.set_empty_key(kEmptyInstanceID);
        instanceIDs.set_deleted_key(kDeletedInstanceID);
        instanceIDs.max_load_factor(kMaxLoadFactor);
    }
    ~Maps()
    {
        for (LocalIdentifierMap* file : files)
            ORLIM_DELETE(file, kMemSerialization);
    }

    LocalIdentifierMap* File(int serializedFileIndex, bool create)
    {
        if (size_t(serializedFileIndex) >= files.size())
        {
            if (!create)
                return nullptr;
            files.resize(size_t(serializedFileIndex) + 1, nullptr);
        }
        LocalIdentifierMap*& file = files[size_t(serializedFileIndex)];
        if (file == nullptr && create)
        {
            file = ORLIM_NEW(LocalIdentifierMap, kMemSerialization)();
            file->set_empty_key(kEmptyLocalIdentifier);
            file->set_deleted_key(kDeletedLocalIdentifier);
            file->max_load_factor(kMaxLoadFactor);
        }
        return file;
    }

    // Identifiers the tables cannot hold (a negative file index, a local identifier
    // equal to a marker key) live in this small tree instead.
    static bool NeedsTree(const SerializedObjectIdentifier& identifier)
    {
        return identifier.serializedFileIndex < 0 || identifier.localIdentifierInFile == kEmptyLocalIdentifier ||
               identifier.localIdentifierInFile == kDeletedLocalIdentifier;
    }

    std::vector<LocalIdentifierMap*> files;
    std::map<SerializedObjectIdentifier, int> unusual;
    InstanceIDMap instanceIDs;
};

Remapper::Remapper() : m_Maps(ORLIM_NEW(Maps, kMemSerialization)())
{
}

Remapper::~Remapper()
{
    ORLIM_DELETE(m_Maps, kMemSerialization);
}

bool Remapper::FindInstanceID(const SerializedObjectIdentifier& identifier, int& instanceID) const
{
    if (Maps::NeedsTree(identifier))
    {
        std::map<SerializedObjectIdentifier, int>::const_iterator found = m_Maps->unusual.find(identifier);
        if (found == m_Maps->unusual.end())
            return false;
        instanceID = found->second;
        return true;
    }
    const LocalIdentifierMap* file = m_Maps->File(identifier.serializedFileIndex, false);
    if (file == nullptr)
        return false;
    LocalIdentifierMap::const_iterator found = file->find(identifier.localIdentifierInFile);
    if (found == file->end())
        return false;
    instanceID = found->second;
    return true;
}

void Remapper::Insert(const SerializedObjectIdentifier& identifier, int instanceID)
{
    if (Maps::NeedsTree(identifier))
        m_Maps->unusual.insert(std::make_pair(identifier, instanceID));
    else
        m_Maps->File(identifier.serializedFileIndex, true)->insert(std::make_pair(identifier.localIdentifierInFile, instanceID));
    m_Maps->instanceIDs.insert(std::make_pair(instanceID, identifier));
}

void Remapper::EraseIdentifier(const SerializedObjectIdentifier& identifier)
{
    if (Maps::NeedsTree(identifier))
        m_Maps->unusual.erase(identifier);
    else if (LocalIdentifierMap* file = m_Maps->File(identifier.serializedFileIndex, false))
        file->erase(identifier.localIdentifierInFile);
}

void Remapper::Reserve(int serializedFileIndex, size_t count)
{
    if (serializedFileIndex < 0)
        return;
    LocalIdentifierMap* file = m_Maps->File(serializedFileIndex, true);
    const size_t mapped = file->size();
    if (count <= mapped)
        return;
    file->resize(count);
    m_Maps->instanceIDs.resize(m_Maps->instanceIDs.size() + (count - mapped));
}

int Remapper::GetOrGenerateInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;
    // Only identifiers inside the range have their ID there: the arithmetic applied to
    // one outside it would land on the ID of an object of another file.
    if (identifier.serializedFileIndex == m_ActivePreallocatedSerializedFileIndex && identifier.localIdentifierInFile >= 0 &&
        identifier.localIdentifierInFile <= (int64_t(m_ActivePreallocatedIDEnd) - m_ActivePreallocatedIDBase) / 2)
        return m_ActivePreallocatedIDBase + int(2 * identifier.localIdentifierInFile);

    int instanceID;
    // The counter never wraps onto IDs already handed out; what no longer fits stays null.
    if (Maps::NeedsTree(identifier) || m_HighestMappedInstanceID > INT_MAX - 2)
    {
        if (FindInstanceID(identifier, instanceID))
            return instanceID;
        if (m_HighestMappedInstanceID > INT_MAX - 2)
            return 0;
        m_HighestMappedInstanceID += 2;
        Insert(identifier, m_HighestMappedInstanceID);
        return m_HighestMappedInstanceID;
    }
    // One probe finds the identifier or the slot for it, which is where a search and
    // then an insertion would put it.
    LocalIdentifierMap& file = *m_Maps->File(identifier.serializedFileIndex, true);
    const size_t mapped = file.size();
    int& slot = file[identifier.localIdentifierInFile];
    if (file.size() == mapped)
        return slot;
    m_HighestMappedInstanceID += 2;
    slot = m_HighestMappedInstanceID;
    m_Maps->instanceIDs.insert(std::make_pair(slot, identifier));
    return slot;
}

bool Remapper::InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const
{
    if (m_ActivePreallocatedSerializedFileIndex != -1 && instanceID >= m_ActivePreallocatedIDBase && instanceID <= m_ActivePreallocatedIDEnd)
    {
        identifier = SerializedObjectIdentifier(m_ActivePreallocatedSerializedFileIndex, (instanceID - m_ActivePreallocatedIDBase) / 2);
        return true;
    }
    InstanceIDMap::const_iterator found = IsUsableInstanceID(instanceID) ? m_Maps->instanceIDs.find(instanceID) : m_Maps->instanceIDs.end();
    if (found == m_Maps->instanceIDs.end())
    {
        identifier = SerializedObjectIdentifier();
        return false;
    }
    identifier = found->second;
    return true;
}

bool Remapper::IsMapped(int instanceID) const
{
    SerializedObjectIdentifier identifier;
    return InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
}

void Remapper::Remove(int instanceID)
{
    if (!IsUsableInstanceID(instanceID))
        return;
    InstanceIDMap::iterator found = m_Maps->instanceIDs.find(instanceID);
    if (found == m_Maps->instanceIDs.end())
        return;
    EraseIdentifier(found->second);
    m_Maps->instanceIDs.erase(found);
}

void Remapper::RemoveCompletePathID(int serializedFileIndex, std::vector<int>& removed)
{
    const size_t first = removed.size();
    GetAllMappedObjectsAtPath(serializedFileIndex, removed);
    for (size_t i = first; i < removed.size(); ++i)
        Remove(removed[i]);
}

void Remapper::GetAllMappedObjectsAtPath(int serializedFileIndex, std::vector<int>& instanceIDs) const
{
    // In local identifier order, as a walk over the file's identifiers gives them.
    std::vector<std::pair<int64_t, int>> mapped;
    if (serializedFileIndex >= 0)
        if (const LocalIdentifierMap* file = m_Maps->File(serializedFileIndex, false))
            mapped.assign(file->begin(), file->end());
    std::map<SerializedObjectIdentifier, int>::const_iterator it = m_Maps->unusual.lower_bound(SerializedObjectIdentifier(serializedFileIndex, INT64_MIN));
    for (; it != m_Maps->unusual.end() && it->first.serializedFileIndex == serializedFileIndex; ++it)
        mapped.push_back(std::make_pair(it->first.localIdentifierInFile, it->second));
    std::sort(mapped.begin(), mapped.end());
    instanceIDs.reserve(instanceIDs.size() + mapped.size());
    for (const std::pair<int64_t, int>& entry : mapped)
        instanceIDs.push_back(entry.second);
}

void Remapper::GetAllLoadedObjectsAtPath(int serializedFileIndex, std::set<int>& instanceIDs) const
{
    std::vector<int> mapped;
    GetAllMappedObjectsAtPath(serializedFileIndex, mapped);
    for (int instanceID : mapped)
        if (Object::IDToPointer(instanceID) != nullptr)
            instanceIDs.insert(instanceID);
}

bool Remapper::PreallocateIDs(int serializedFileIndex, const int64_t* localIdentifiers, size_t count, int* instanceIDs)
{
    int64_t highest = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // A negative identifier would take the ID of an object loaded before this range.
        if (localIdentifiers[i] < 0)
            return false;
        highest = localIdentifiers[i] > highest ? localIdentifiers[i] : highest;
    }
    const int64_t base = int64_t(m_HighestMappedInstanceID) + 2;
    if (highest > (int64_t(INT_MAX) - base) / 2)
        return false;
    m_ActivePreallocatedIDBase = int(base);
    m_HighestMappedInstanceID = int(base + 2 * highest);
    m_ActivePreallocatedIDEnd = m_HighestMappedInstanceID;
    m_ActivePreallocatedSerializedFileIndex = serializedFileIndex;
    for (size_t i = 0; i < count; ++i)
        instanceIDs[i] = GetOrGenerateInstanceID(SerializedObjectIdentifier(serializedFileIndex, localIdentifiers[i]));
    return true;
}

void Remapper::ClearPreallocatedIDs()
{
    m_ActivePreallocatedIDBase = 0;
    m_ActivePreallocatedIDEnd = 0;
    m_ActivePreallocatedSerializedFileIndex = -1;
}

void Remapper::DoneLoadingManagers()
{
    if (m_HighestMappedInstanceID < kHighestManagerInstanceID)
        m_HighestMappedInstanceID = kHighestManagerInstanceID;
}

void Remapper::SetupRemapping(int instanceID, const SerializedObjectIdentifier& identifier)
{
    if (!IsUsableInstanceID(instanceID))
        return;
    Remove(instanceID);
    int previous;
    if (FindInstanceID(identifier, previous))
        Remove(previous);
    Insert(identifier, instanceID);
}
