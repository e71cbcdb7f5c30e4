#pragma once

// Gathers the events scripts queue into four session containers, decides when one is
// complete (its count, an event's flag, the expiry timer, a flush, a stop), archives it
// and hands it to the listener, the dispatcher. Events are processed on the file
// worker; the expiry timer is tested on the main thread once a frame. No mutex: the
// fields both threads change are atomic.

#include <atomic>
#include <cstdint>
#include <string>
#include "Runtime/CloudWebServices/Container/SessionContainer.h"

namespace OrlimEngine
{
namespace CloudWebService
{
    class ICloudJobScheduler;

    enum CloudServiceState
    {
        kCloudServiceClosed = 0,
        kCloudServiceStarted = 1,
        kCloudServicePaused = 2,
        kCloudServiceStopped = 3,
    };

    class ISessionContainerListener
    {
    public:
        virtual void OnSessionContainerArchived(SessionContainer& container) = 0;
        virtual void OnSessionContainerArchivedAndReady(SessionContainer& container) = 0;
        virtual ~ISessionContainerListener() {}
    };

    class SessionEventManager
    {
    public:
        enum { kContainerCount = 4, kNoActiveContainer = 4 };

        SessionEventManager();

        bool Initialize(const std::string& archivedEventsFolder, ICloudJobScheduler* scheduler);
        bool Close();
        bool Start(const std::string& sessionInfo, int32_t maxEventsPerContainer, int32_t expiryTimeInSeconds);
        bool Pause(bool flush);
        bool FlushEvents();
        bool Stop();
        // An event whose text holds a line break is taken as any other; the event file
        // keeps one event a line, so one restored from it comes back as two.
        bool QueueEvent(CloudEventInfo* event);
        void PlayerLoopHandler();
        void SetContainerListener(ISessionContainerListener* listener) { m_Listener = listener; }
        // The clock of the expiry timer, the time since start-up unless replaced; null restores it.
        typedef double (*Clock)();
        static void SetClock(Clock clock);

        int32_t GetState() const { return m_State.load(); }
        const SessionContainer& GetContainer(int index) const { return m_Containers[index]; }
        uint32_t GetActiveContainerIndex() const { return m_ActiveIndex.load(); }
        int32_t GetPendingEventJobs() const { return m_PendingEventJobs.load(); }

        bool ProcessEventQueueJob(CloudEventInfo& event);
        void ProcessFlushEventsJob();
        void OnTimerExpiredPerformArchiveJob(SessionContainer& container);
        void ArchivePendingEvents();
        void ArchiveAndResetSessionContainer(SessionContainer& container);
        bool SetupNextActiveSessionContainer();
        void StartExpiryTimer(SessionContainer& container);
        void HandleTimerExpired();
        bool GetUnusedSessionContainer(uint32_t& index) const;

    private:
        bool IsStartedOrPaused() const;
        void SetActiveIndex(uint32_t index);
        void SetTimerRunning(int32_t running);
        static void EventJob(void* event);
        static void FlushJob(void* manager);
        static void TimerJob(void* expiry);

        std::atomic<int32_t> m_State;
        int32_t m_MaxEventsPerContainer;
        int32_t m_ExpiryTimeInSeconds;
        std::string m_SessionInfo;
        ICloudJobScheduler* m_Scheduler;
        ISessionContainerListener* m_Listener;
        SessionContainer m_Containers[kContainerCount];
        std::atomic<uint32_t> m_ActiveIndex;
        std::atomic<int32_t> m_PendingEventJobs;
        std::atomic<int32_t> m_TimerRunning;
        std::atomic<uint64_t> m_TimerIdentifier;
        uint64_t m_ObservedTimerIdentifier;
        double m_TimerStart;
    };
}
}
