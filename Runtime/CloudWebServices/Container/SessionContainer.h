#pragma once

// A batch of analytics events with the session text they belong to, and its form on
// disk: a folder "<data ID>.<header hash>" under the archived-events folder holding
// the event lines "e" and the session text "s". The folder is all that survives a run,
// so the reader takes whatever bytes a folder holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include "Runtime/CloudWebServices/Container/CloudEventInfo.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class File;

namespace OrlimEngine
{
namespace CloudWebService
{
    class SessionEventManager;

    extern const char kLineTerminator[];

    class SessionEventQueue
    {
    public:
        SessionEventQueue() : m_Events(kMemCloudService), m_CloseFlagCount(0) {}
        ~SessionEventQueue() { PurgeQueue(); }

        bool AddEvent(CloudEventInfo* event);
        void InternalAddEvent(CloudEventInfo* event);
        void PurgeQueue();
        void PurgeItems(size_t count);
        size_t GetSize() const { return m_Events.size(); }
        const CloudEventInfo& GetEvent(size_t index) const { return *m_Events[index]; }
        uint64_t GetCloseFlagCount() const { return m_CloseFlagCount; }

        bool SaveToFile(File& file) const;
        bool RestoreFromFile(File& file, char* buffer, size_t bufferSize);
        void ExtractEventData(const char* bytes, size_t length, std::string& partialLine);
        void ParseEventData(const std::string& line);
        size_t GetEventsJsonArray(size_t count, std::string& output, size_t& closeFlagCount) const;

    private:
        SessionEventQueue(const SessionEventQueue&) = delete;
        SessionEventQueue& operator=(const SessionEventQueue&) = delete;
        void Count(const CloudEventInfo& event, int delta);

        dynamic_array<CloudEventInfo*> m_Events;
        uint64_t m_CloseFlagCount;
    };

    class SessionHeader
    {
    public:
        bool SaveToFile(File& file) const;
        bool RestoreFromFile(File& file);
        void Reset() { m_Text.clear(); }
        const std::string& GetText() const { return m_Text; }
        void SetText(const std::string& text) { m_Text = text; }

    private:
        std::string m_Text;
    };

    class SessionContainer
    {
    public:
        SessionContainer();

        bool AddEvent(CloudEventInfo* event);
        void UpdateFirstAddEventTime();
        void PurgeAllEvents();
        void PurgeEvents(size_t count);
        void ResetData();
        bool Archive();
        bool Restore(const std::string& folderName, char* buffer, size_t bufferSize);
        size_t GetJsonDataBlock(size_t count, const std::string& headerKey, const std::string& eventsKey, std::string& output, size_t& closeFlagCount) const;

        static bool CreateAndOpenFile(const std::string& folder, const char* fileName, File& file);
        bool ArchiveEventQueue(const std::string& folder, const char* fileName);
        bool ArchiveSessionHeader(const std::string& folder, const char* fileName);
        bool RestoreEventQueue(const std::string& folder, const char* fileName, char* buffer, size_t bufferSize);
        bool RestoreSessionHeader(const std::string& folder, const char* fileName);
        static uint32_t GetIndexFromDataId(uint64_t identifier) { return uint32_t(identifier & 0xFFFF); }
        uint64_t GetTimerIdentifier() const { return uint64_t(m_FirstEventTime) << 32 | m_Index; }
        // The folder name a header and data ID give.
        static std::string MakeFolderName(uint64_t dataID, const std::string& header);

        std::string m_RootFolder;
        std::string m_FolderName;
        SessionEventManager* m_Owner;
        SessionHeader m_Header;
        SessionEventQueue m_EventQueue;
        bool m_InUse;
        bool m_Dirty;
        bool m_KeepAfterArchive;
        bool m_TimerStarted;
        bool m_TimerExpired;
        uint64_t m_DataID;
        uint32_t m_Index;
        uint32_t m_FirstEventTime;
        uint16_t m_FolderCounterValue;

        static uint16_t m_FolderCounter;

    private:
        SessionContainer(const SessionContainer&) = delete;
        SessionContainer& operator=(const SessionContainer&) = delete;
    };
}
}
