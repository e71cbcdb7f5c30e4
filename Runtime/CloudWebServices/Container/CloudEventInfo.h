#pragma once

// One analytics event as scripts queue it: its text, its flags and a reference count
// shared by the script thread, the file worker and the containers.

#include <atomic>
#include <cstdint>
#include <string>

namespace OrlimEngine
{
namespace CloudWebService
{
    class SessionEventManager;

    typedef uint32_t CloudEventFlags;
    enum
    {
        kCloudEventFlagCloseContainer = 1,
        kCloudEventFlagArchiveNow = 2,
    };

    struct CloudEventInfo
    {
        std::string m_Data;
        CloudEventFlags m_Flags;
        SessionEventManager* m_Owner;
        std::atomic<int32_t> m_RefCount;

        // A new event holds one reference, its creator's.
        static CloudEventInfo* Create(const char* data, size_t length, CloudEventFlags flags);
        void AddRef() { m_RefCount.fetch_add(1); }
        // Frees the event with the last reference.
        void Release();

    private:
        CloudEventInfo() : m_Flags(0), m_Owner(nullptr), m_RefCount(1) {}
    };
}
}
