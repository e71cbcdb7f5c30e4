#include "Runtime/Serialize/Remapper.h"

#include "Runtime/BaseClasses/Object.h"

#include <climits>

namespace
{
    // Managers load with IDs below this; everything after continues above it.
    const int kHighestManagerInstanceID = 10000;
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

    std::map<SerializedObjectIdentifier, int>::iterator found = m_SerializedObjectIdentifierToInstanceID.find(identifier);
    if (found != m_SerializedObjectIdentifierToInstanceID.end())
        return found->second;
    // The counter never wraps onto IDs already handed out; what no longer fits stays null.
    if (m_HighestMappedInstanceID > INT_MAX - 2)
        return 0;
    m_HighestMappedInstanceID += 2;
    const int instanceID = m_HighestMappedInstanceID;
    m_SerializedObjectIdentifierToInstanceID.insert(std::make_pair(identifier, instanceID));
    m_InstanceIDToSerializedObjectIdentifier.insert(std::make_pair(instanceID, identifier));
    return instanceID;
}

bool Remapper::InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const
{
    if (m_ActivePreallocatedSerializedFileIndex != -1 && instanceID >= m_ActivePreallocatedIDBase && instanceID <= m_ActivePreallocatedIDEnd)
    {
        identifier = SerializedObjectIdentifier(m_ActivePreallocatedSerializedFileIndex, (instanceID - m_ActivePreallocatedIDBase) / 2);
        return true;
    }
    std::map<int, SerializedObjectIdentifier>::const_iterator found = m_InstanceIDToSerializedObjectIdentifier.find(instanceID);
    if (found == m_InstanceIDToSerializedObjectIdentifier.end())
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
    std::map<int, SerializedObjectIdentifier>::iterator found = m_InstanceIDToSerializedObjectIdentifier.find(instanceID);
    if (found == m_InstanceIDToSerializedObjectIdentifier.end())
        return;
    m_SerializedObjectIdentifierToInstanceID.erase(found->second);
    m_InstanceIDToSerializedObjectIdentifier.erase(found);
}

void Remapper::RemoveCompletePathID(int serializedFileIndex, std::vector<int>& removed)
{
    std::map<SerializedObjectIdentifier, int>::iterator it = m_SerializedObjectIdentifierToInstanceID.lower_bound(SerializedObjectIdentifier(serializedFileIndex, INT64_MIN));
    while (it != m_SerializedObjectIdentifierToInstanceID.end() && it->first.serializedFileIndex == serializedFileIndex)
    {
        removed.push_back(it->second);
        m_InstanceIDToSerializedObjectIdentifier.erase(it->second);
        it = m_SerializedObjectIdentifierToInstanceID.erase(it);
    }
}

void Remapper::GetAllMappedObjectsAtPath(int serializedFileIndex, std::vector<int>& instanceIDs) const
{
    std::map<SerializedObjectIdentifier, int>::const_iterator it = m_SerializedObjectIdentifierToInstanceID.lower_bound(SerializedObjectIdentifier(serializedFileIndex, INT64_MIN));
    for (; it != m_SerializedObjectIdentifierToInstanceID.end() && it->first.serializedFileIndex == serializedFileIndex; ++it)
        instanceIDs.push_back(it->second);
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
    Remove(instanceID);
    std::map<SerializedObjectIdentifier, int>::iterator previous = m_SerializedObjectIdentifierToInstanceID.find(identifier);
    if (previous != m_SerializedObjectIdentifierToInstanceID.end())
        Remove(previous->second);
    m_SerializedObjectIdentifierToInstanceID.insert(std::make_pair(identifier, instanceID));
    m_InstanceIDToSerializedObjectIdentifier.insert(std::make_pair(instanceID, identifier));
}
