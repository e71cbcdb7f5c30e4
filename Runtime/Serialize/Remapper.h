#pragma once

// Maps (serialized file index, local identifier) pairs to persistent instance IDs
// and back. Scene loads take an arithmetic range instead of map entries, so a
// scene's objects cost nothing here. Guarded by the persistent manager's mutex.

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

struct SerializedObjectIdentifier
{
    int32_t serializedFileIndex = -1;
    int64_t localIdentifierInFile = 0;

    SerializedObjectIdentifier() {}
    SerializedObjectIdentifier(int32_t file, int64_t local) : serializedFileIndex(file), localIdentifierInFile(local) {}

    bool operator<(const SerializedObjectIdentifier& o) const
    {
        if (serializedFileIndex != o.serializedFileIndex)
            return serializedFileIndex < o.serializedFileIndex;
        return localIdentifierInFile < o.localIdentifierInFile;
    }
    bool operator==(const SerializedObjectIdentifier& o) const
    {
        return serializedFileIndex == o.serializedFileIndex && localIdentifierInFile == o.localIdentifierInFile;
    }
};

class Remapper
{
public:
    Remapper();
    ~Remapper();

    int GetOrGenerateInstanceID(const SerializedObjectIdentifier& identifier);
    // False with {-1, 0} for an ID that maps to nothing.
    bool InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const;
    bool IsMapped(int instanceID) const;

    void Remove(int instanceID);
    void RemoveCompletePathID(int serializedFileIndex, std::vector<int>& removed);
    void GetAllLoadedObjectsAtPath(int serializedFileIndex, std::set<int>& instanceIDs) const;
    // Every mapped instance ID of the file, loaded or not.
    void GetAllMappedObjectsAtPath(int serializedFileIndex, std::vector<int>& instanceIDs) const;

    // Room for a whole-file load of `count` identifiers of the file, so the tables do
    // not regrow object by object. Identifiers of the file mapped already (a file
    // loaded again) need no more room.
    void Reserve(int serializedFileIndex, size_t count);

    // Opens the range of a whole-file load and gives each local identifier its ID. False,
    // with nothing changed, when an identifier is negative or the range would run past
    // the largest instance ID: such a file cannot be mapped without sharing IDs.
    bool PreallocateIDs(int serializedFileIndex, const int64_t* localIdentifiers, size_t count, int* instanceIDs);
    void ClearPreallocatedIDs();
    bool IsPreallocatedRangeActive() const { return m_ActivePreallocatedSerializedFileIndex != -1; }

    void DoneLoadingManagers();
    int GetHighestMappedInstanceID() const { return m_HighestMappedInstanceID; }

    // Content tools map live objects into the file they are writing.
    void SetupRemapping(int instanceID, const SerializedObjectIdentifier& identifier);

private:
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    struct Maps;
    void Insert(const SerializedObjectIdentifier& identifier, int instanceID);
    bool FindInstanceID(const SerializedObjectIdentifier& identifier, int& instanceID) const;
    void EraseIdentifier(const SerializedObjectIdentifier& identifier);

    // The two directions, always exact inverses: hash tables, one per file for the
    // identifier side, so a load costs no tree walks and no node per object.
    Maps* m_Maps;
    int m_HighestMappedInstanceID = 0;
    int m_ActivePreallocatedIDBase = 0;
    int m_ActivePreallocatedIDEnd = 0;
    int m_ActivePreallocatedSerializedFileIndex = -1;
};
