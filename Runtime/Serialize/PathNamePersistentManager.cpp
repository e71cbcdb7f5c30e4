/*
 * Turns path names into serialized file indices and back for the persistent manager. Lookups go
 * through a folded key, while the spelling first registered is stored by index and handed back. A
 * new path takes the next index, and AddStream adds the base class's record for it in the same
 * step, so the path list and the stream tables grow together.
 */
#include "Runtime/Serialize/PathNamePersistentManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/FileIdentifier.h"

namespace
{
    // Only ASCII capitals fold: other bytes, separators and dot components stay as written.
    std::string PathKey(const std::string& path)
    {
        std::string key(path);
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return key;
    }
}

PathNamePersistentManager::PathNamePersistentManager(int cacheCount)
    : PersistentManager(cacheCount)
{
}

PathNamePersistentManager::~PathNamePersistentManager() {}

int PathNamePersistentManager::InsertFileIdentifierInternal(const FileIdentifier& identifier, bool create)
{
    return InsertPathNameInternal(identifier.pathName, create);
}

int PathNamePersistentManager::InsertPathNameInternal(const std::string& path, bool create)
{
    std::string key = PathKey(path);
    std::map<std::string, int>::const_iterator found = m_PathToStreamID.find(key);
    if (found != m_PathToStreamID.end())
        return found->second;
    if (!create)
        return -1;
    // The size before the push is the new index: with paths 0 and 1 stored, the third gets 2.
    // AddStream must run once for each new path, or the index would point past the base class's
    // tables.
    const int index = int(m_StreamIDToPath.size());
    m_PathToStreamID.insert(std::make_pair(std::move(key), index));
    m_StreamIDToPath.push_back(path);
    AddStream();
    return index;
}

std::string PathNamePersistentManager::PathIDToPathNameInternal(int serializedFileIndex)
{
    if (serializedFileIndex < 0 || size_t(serializedFileIndex) >= m_StreamIDToPath.size())
        return std::string();
    return m_StreamIDToPath[size_t(serializedFileIndex)];
}

FileIdentifier PathNamePersistentManager::PathIDToFileIdentifierInternal(int serializedFileIndex)
{
    FileIdentifier identifier;
    identifier.pathName = PathIDToPathNameInternal(serializedFileIndex);
    return identifier;
}

void InitPathNamePersistentManager()
{
    // The constructor installs it as the global manager.
    ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
}
