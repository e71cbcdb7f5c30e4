#include "Runtime/CloudWebServices/Container/SessionContainer.h"
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace OrlimEngine
{
namespace CloudWebService
{
    const char kLineTerminator[] = "\n";
    uint16_t SessionContainer::m_FolderCounter = 0;

    namespace
    {
        const char* const kEventFileName = "e";
        const char* const kHeaderFileName = "s";
        const uint64_t kHeaderHashSeed = 0x12345678;
        // The file flags of the archived files: kept out of backups and hidden from the user.
        const uint32_t kArchivedFileFlags = 10;
    }

    // ---------------------------------------------------------------- events

    void SessionEventQueue::Count(const CloudEventInfo& event, int delta)
    {
        if (event.m_Flags & kCloudEventFlagCloseContainer)
            m_CloseFlagCount += uint64_t(int64_t(delta));
    }

    bool SessionEventQueue::AddEvent(CloudEventInfo* event)
    {
        event->AddRef();
        InternalAddEvent(event);
        return true;
    }

    void SessionEventQueue::InternalAddEvent(CloudEventInfo* event)
    {
        m_Events.push_back(event);
        Count(*event, 1);
    }

    void SessionEventQueue::PurgeQueue()
    {
        for (CloudEventInfo* event : m_Events)
            event->Release();
        m_Events.clear();
        m_CloseFlagCount = 0;
    }

    void SessionEventQueue::PurgeItems(size_t count)
    {
        const size_t purged = count < m_Events.size() ? count : m_Events.size();
        for (size_t i = 0; i < purged; ++i)
        {
            Count(*m_Events[i], -1);
            m_Events[i]->Release();
        }
        m_Events.erase(m_Events.begin(), m_Events.begin() + purged);
    }

    bool SessionEventQueue::SaveToFile(File& file) const
    {
        std::string line;
        for (const CloudEventInfo* event : m_Events)
        {
            if (event->m_Flags == 0)
                line = event->m_Data + kLineTerminator;
            else
                line = "(" + std::to_string(event->m_Flags) + ")" + event->m_Data + kLineTerminator;
            file.Write(line.data(), line.size());
        }
        return !m_Events.empty();
    }

    bool SessionEventQueue::RestoreFromFile(File& file, char* buffer, size_t bufferSize)
    {
        if (buffer == nullptr || bufferSize == 0)
            return false;
        PurgeQueue();
        uint64_t left = file.GetFileLength();
        if (left == 0)
            return false;
        std::string partialLine;
        for (;;)
        {
            const size_t wanted = left < bufferSize ? size_t(left) : bufferSize;
            const size_t read = file.Read(buffer, wanted);
            if (read == 0)
                return false;
            ExtractEventData(buffer, read, partialLine);
            if (read >= left)
                return true;
            left -= read;
        }
    }

    void SessionEventQueue::ExtractEventData(const char* bytes, size_t length, std::string& partialLine)
    {
        size_t start = 0;
        for (size_t i = 0; i < length; ++i)
        {
            if (bytes[i] != '\n')
                continue;
            partialLine.append(bytes + start, i - start);
            ParseEventData(partialLine);
            partialLine.clear();
            start = i + 1;
        }
        partialLine.append(bytes + start, length - start);
    }

    void SessionEventQueue::ParseEventData(const std::string& line)
    {
        if (line.empty())
            return;
        unsigned flags = 0;
        int consumed = 0;
        // "(%u)" as the C library reads it, whole: the closing bracket must follow the number.
        if (line[0] == '(' && sscanf(line.c_str(), "(%u)%n", &flags, &consumed) == 1 && consumed > 0)
        {
            const size_t close = line.find(')');
            InternalAddEvent(CloudEventInfo::Create(line.data() + close + 1, line.size() - close - 1, flags));
            return;
        }
        InternalAddEvent(CloudEventInfo::Create(line.data(), line.size(), 0));
    }

    size_t SessionEventQueue::GetEventsJsonArray(size_t count, std::string& output, size_t& closeFlagCount) const
    {
        const size_t taken = count < m_Events.size() ? count : m_Events.size();
        closeFlagCount = 0;
        output += "[";
        bool first = true;
        for (size_t i = 0; i < taken; ++i)
        {
            const CloudEventInfo& event = *m_Events[i];
            if (event.m_Flags & kCloudEventFlagCloseContainer)
                ++closeFlagCount;
            if (event.m_Data.empty())
                continue;
            if (!first)
                output += ",";
            output += event.m_Data;
            first = false;
        }
        output += "]";
        return taken;
    }

    // ---------------------------------------------------------------- header

    bool SessionHeader::SaveToFile(File& file) const
    {
        return file.Write(m_Text.data(), m_Text.size());
    }

    bool SessionHeader::RestoreFromFile(File& file)
    {
        const uint64_t length = file.GetFileLength();
        if (length == 0)
            return false;
        std::string text(size_t(length), '\0');
        const size_t read = file.Read(&text[0], text.size());
        text.resize(read);
        m_Text.swap(text);
        return read == size_t(length);
    }

    // ---------------------------------------------------------------- container

    SessionContainer::SessionContainer()
        : m_Owner(nullptr), m_InUse(false), m_Dirty(false), m_KeepAfterArchive(false), m_TimerStarted(false), m_TimerExpired(false)
        , m_DataID(0), m_Index(0), m_FirstEventTime(0), m_FolderCounterValue(0)
    {
    }

    bool SessionContainer::AddEvent(CloudEventInfo* event)
    {
        const bool added = m_EventQueue.AddEvent(event);
        if (m_DataID == 0)
            UpdateFirstAddEventTime();
        m_Dirty = true;
        return added;
    }

    void SessionContainer::UpdateFirstAddEventTime()
    {
        m_FirstEventTime = uint32_t(time(nullptr));
        m_FolderCounterValue = m_FolderCounter++;
        m_DataID = uint64_t(m_FirstEventTime) * 100000 + m_FolderCounterValue;
    }

    void SessionContainer::PurgeAllEvents()
    {
        if (m_EventQueue.GetSize() == 0)
            return;
        m_EventQueue.PurgeQueue();
        m_Dirty = true;
    }

    void SessionContainer::PurgeEvents(size_t count)
    {
        if (m_EventQueue.GetSize() == 0)
            return;
        m_EventQueue.PurgeItems(count);
        m_Dirty = true;
    }

    void SessionContainer::ResetData()
    {
        m_FolderName.clear();
        m_Header.Reset();
        m_EventQueue.PurgeQueue();
        m_KeepAfterArchive = false;
        m_Dirty = false;
        m_DataID = 0;
        m_FirstEventTime = 0;
        m_FolderCounterValue = 0;
        m_InUse = false;
        m_TimerStarted = false;
        m_TimerExpired = false;
    }

    std::string SessionContainer::MakeFolderName(uint64_t dataID, const std::string& header)
    {
        uint64_t hash1 = kHeaderHashSeed;
        uint64_t hash2 = kHeaderHashSeed;
        SpookyHash::Hash128(header.data(), header.size(), &hash1, &hash2);
        char name[48];
        snprintf(name, sizeof(name), "%llu.%08x", static_cast<unsigned long long>(dataID), static_cast<unsigned>(hash1 & 0xFFFFFFFFu));
        return name;
    }

    bool SessionContainer::CreateAndOpenFile(const std::string& folder, const char* fileName, File& file)
    {
        const std::string path = AppendPathName(folder, fileName);
        if (!CreateAsFileIfNotExists(path.c_str()))
            return false;
        SetFileFlags(path.c_str(), kArchivedFileFlags, kArchivedFileFlags);
        return file.Open(path.c_str(), File::kWritePermission);
    }

    bool SessionContainer::ArchiveEventQueue(const std::string& folder, const char* fileName)
    {
        File file;
        if (!CreateAndOpenFile(folder, fileName, file))
            return false;
        const bool saved = m_EventQueue.SaveToFile(file);
        file.Close();
        return saved;
    }

    bool SessionContainer::ArchiveSessionHeader(const std::string& folder, const char* fileName)
    {
        File file;
        if (!CreateAndOpenFile(folder, fileName, file))
            return false;
        const bool saved = m_Header.SaveToFile(file);
        file.Close();
        return saved;
    }

    bool SessionContainer::Archive()
    {
        if (m_FolderName.empty())
        {
            if (m_DataID == 0)
                UpdateFirstAddEventTime();
            m_FolderName = MakeFolderName(m_DataID, m_Header.GetText());
        }
        const std::string folder = AppendPathName(m_RootFolder, m_FolderName);
        if (!CreateAsDirectoryIfNotExists(folder.c_str()))
            return false;
        if (!ArchiveEventQueue(folder, kEventFileName))
            return false;
        if (!ArchiveSessionHeader(folder, kHeaderFileName))
            return false;
        m_Dirty = false;
        return true;
    }

    bool SessionContainer::RestoreEventQueue(const std::string& folder, const char* fileName, char* buffer, size_t bufferSize)
    {
        File file;
        if (!file.Open(AppendPathName(folder, fileName).c_str(), File::kReadPermission))
            return false;
        const bool restored = m_EventQueue.RestoreFromFile(file, buffer, bufferSize);
        file.Close();
        return restored;
    }

    bool SessionContainer::RestoreSessionHeader(const std::string& folder, const char* fileName)
    {
        File file;
        if (!file.Open(AppendPathName(folder, fileName).c_str(), File::kReadPermission))
            return false;
        const bool restored = m_Header.RestoreFromFile(file);
        file.Close();
        return restored;
    }

    bool SessionContainer::Restore(const std::string& folderName, char* buffer, size_t bufferSize)
    {
        m_FolderName = folderName;
        const std::string folder = AppendPathName(m_RootFolder, folderName);
        if (!RestoreEventQueue(folder, kEventFileName, buffer, bufferSize))
            return false;
        if (!RestoreSessionHeader(folder, kHeaderFileName))
            return false;
        m_Dirty = false;
        return true;
    }

    size_t SessionContainer::GetJsonDataBlock(size_t count, const std::string& headerKey, const std::string& eventsKey, std::string& output, size_t& closeFlagCount) const
    {
        closeFlagCount = 0;
        if (count == 0)
            return 0;
        output = "{";
        const std::string& header = m_Header.GetText();
        if (!header.empty())
            output += "\"" + headerKey + "\":" + header + ",";
        output += "\"" + eventsKey + "\":";
        const size_t written = m_EventQueue.GetEventsJsonArray(count, output, closeFlagCount);
        output += "}";
        return written;
    }
}
}
