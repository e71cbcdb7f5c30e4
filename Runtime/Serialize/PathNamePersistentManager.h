#pragma once

// The player's persistent manager: files are named by path, and each distinct
// path (ASCII letters compared without case) gets the next serialized file index.

#include <map>
#include <string>
#include <vector>
#include "Runtime/Serialize/PersistentManager.h"

class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(int cacheCount);
    ~PathNamePersistentManager() override;

    int InsertFileIdentifierInternal(const FileIdentifier& identifier, bool create) override;
    int InsertPathNameInternal(const std::string& path, bool create) override;
    std::string PathIDToPathNameInternal(int serializedFileIndex) override;
    FileIdentifier PathIDToFileIdentifierInternal(int serializedFileIndex) override;

private:
    std::map<std::string, int> m_PathToStreamID;
    std::vector<std::string> m_StreamIDToPath;
};

void InitPathNamePersistentManager();
