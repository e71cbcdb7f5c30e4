#pragma once

// The files the asynchronous reader keeps open between requests, least recently
// used out first. Touched by the reader thread only.

#include <cstdint>
#include <string>
#include "Runtime/Utilities/FileVFS.h"

class OpenFileCache
{
public:
    enum { kCacheSize = 5 };

    OpenFileCache();
    ~OpenFileCache();

    File* OpenCached(const std::string& path);
    void ForceClose(const std::string& path);
    void ForceCloseAll();

    const std::string& SlotPath(int slot) const { return m_FilePaths[slot]; }
    uint32_t SlotLastUsed(int slot) const { return m_LastUsed[slot]; }

private:
    OpenFileCache(const OpenFileCache&) = delete;
    OpenFileCache& operator=(const OpenFileCache&) = delete;
    void CloseSlot(int slot);

    File m_Files[kCacheSize];
    std::string m_FilePaths[kCacheSize];
    uint32_t m_LastUsed[kCacheSize];
    uint32_t m_UseCounter;
};
