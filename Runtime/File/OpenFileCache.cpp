/*
 * Keeps up to five files open between reads and stamps each slot with a counter that grows by one
 * per lookup. A lookup scans the paths; on a miss it closes the slot with the smallest stamp and
 * opens the new file there. A free slot has stamp 0 and an empty path, so it is taken before one
 * in use.
 */
#include "Runtime/File/OpenFileCache.h"
#include "Runtime/Utilities/LogAssert.h"

OpenFileCache::OpenFileCache()
    : m_UseCounter(0)
{
    for (uint32_t& stamp : m_LastUsed)
        stamp = 0;
}

OpenFileCache::~OpenFileCache()
{
    ForceCloseAll();
}

void OpenFileCache::CloseSlot(int slot)
{
    m_Files[slot].Close();
    m_FilePaths[slot].clear();
    m_LastUsed[slot] = 0;
}

File* OpenFileCache::OpenCached(const std::string& path)
{
    ++m_UseCounter;
    // A free slot's empty path names no file.
    for (int slot = 0; slot < kCacheSize && !path.empty(); ++slot)
    {
        if (m_FilePaths[slot] == path)
        {
            m_LastUsed[slot] = m_UseCounter;
            return &m_Files[slot];
        }
    }

    // Ties go to the lowest slot, so a fresh cache fills from slot 0 up.
    int victim = 0;
    for (int slot = 1; slot < kCacheSize; ++slot)
        if (m_LastUsed[slot] < m_LastUsed[victim])
            victim = slot;
    // The old file goes before the new one is tried, so a failed open still costs the cache its
    // least recently used entry.
    if (m_Files[victim].IsValid())
        m_Files[victim].Close();

    if (m_Files[victim].Open(path.c_str(), File::kReadPermission, File::kFileAutoBehaviorNone))
    {
        m_LastUsed[victim] = m_UseCounter;
        m_FilePaths[victim] = path;
        return &m_Files[victim];
    }
    ErrorString("Could not open file " + path + " for read");
    m_LastUsed[victim] = 0;
    m_FilePaths[victim].clear();
    return nullptr;
}

void OpenFileCache::ForceClose(const std::string& path)
{
    for (int slot = 0; slot < kCacheSize; ++slot)
    {
        if (m_FilePaths[slot] == path)
        {
            CloseSlot(slot);
            return;
        }
    }
}

void OpenFileCache::ForceCloseAll()
{
    for (int slot = 0; slot < kCacheSize; ++slot)
        if (m_Files[slot].IsValid())
            CloseSlot(slot);
}
