#include "Runtime/CloudWebServices/Session/SessionEventManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/CloudWebServices/WebRequest/CloudJobScheduler.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace OrlimEngine
{
namespace CloudWebService
{
    namespace
    {
        // What the main thread saw expire: the container's timer may have been closed
        // and started again for new events before the job runs, so it goes by identifier.
        struct TimerExpiry
        {
            SessionEventManager* manager;
            uint32_t index;
            uint64_t identifier;
        };

        SessionEventManager::Clock s_Clock = &GetTimeSinceStartup;
    }

    void SessionEventManager::SetClock(Clock clock) { s_Clock = clock != nullptr ? clock : &GetTimeSinceStartup; }

    SessionEventManager::SessionEventManager()
        : m_State(kCloudServiceClosed), m_MaxEventsPerContainer(0), m_ExpiryTimeInSeconds(0), m_Scheduler(nullptr), m_Listener(nullptr)
        , m_ActiveIndex(kNoActiveContainer), m_PendingEventJobs(0), m_TimerRunning(0), m_TimerIdentifier(0), m_ObservedTimerIdentifier(0), m_TimerStart(0.0)
    {
    }

    bool SessionEventManager::IsStartedOrPaused() const
    {
        const int32_t state = m_State.load();
        return state == kCloudServiceStarted || state == kCloudServicePaused;
    }

    void SessionEventManager::SetActiveIndex(uint32_t index)
    {
        uint32_t expected = m_ActiveIndex.load();
        while (!m_ActiveIndex.compare_exchange_weak(expected, index)) {}
    }

    void SessionEventManager::SetTimerRunning(int32_t running)
    {
        int32_t expected = m_TimerRunning.load();
        while (!m_TimerRunning.compare_exchange_weak(expected, running)) {}
    }

    bool SessionEventManager::Initialize(const std::string& archivedEventsFolder, ICloudJobScheduler* scheduler)
    {
        if (m_State.load() != kCloudServiceClosed)
            return false;
        m_Scheduler = scheduler;
        SetActiveIndex(kNoActiveContainer);
        for (uint32_t i = 0; i < kContainerCount; ++i)
        {
            SessionContainer& container = m_Containers[i];
            container.ResetData();
            container.m_Index = i;
            container.m_Owner = this;
            container.m_RootFolder = archivedEventsFolder;
        }
        m_State.store(kCloudServiceStopped);
        return true;
    }

    bool SessionEventManager::Close()
    {
        if (m_State.load() == kCloudServiceClosed)
            return false;
        m_State.store(kCloudServiceClosed);
        return true;
    }

    bool SessionEventManager::Start(const std::string& sessionInfo, int32_t maxEventsPerContainer, int32_t expiryTimeInSeconds)
    {
        const int32_t state = m_State.load();
        if (state == kCloudServiceClosed)
            return false;
        if (state == kCloudServiceStarted)
            return true;
        m_SessionInfo = sessionInfo;
        m_MaxEventsPerContainer = maxEventsPerContainer;
        m_ExpiryTimeInSeconds = expiryTimeInSeconds;
        SetTimerRunning(0);
        m_TimerIdentifier.store(0);
        m_ObservedTimerIdentifier = 0;
        m_State.store(kCloudServiceStarted);
        return true;
    }

    bool SessionEventManager::Pause(bool flush)
    {
        if (m_State.load() != kCloudServiceStarted)
            return false;
        m_State.store(kCloudServicePaused);
        if (flush)
            m_Scheduler->ScheduleJob(ICloudJobScheduler::kFileSystemJobQueue, &FlushJob, this);
        return true;
    }

    bool SessionEventManager::FlushEvents()
    {
        if (m_State.load() == kCloudServiceClosed)
            return false;
        m_Scheduler->ScheduleJob(ICloudJobScheduler::kFileSystemJobQueue, &FlushJob, this);
        return true;
    }

    bool SessionEventManager::Stop()
    {
        if (!IsStartedOrPaused())
            return false;
        m_State.store(kCloudServiceStopped);
        SetTimerRunning(0);
        ArchivePendingEvents();
        return true;
    }

    bool SessionEventManager::QueueEvent(CloudEventInfo* event)
    {
        if (!IsStartedOrPaused() || event == nullptr)
            return false;
        m_PendingEventJobs.fetch_add(1);
        event->m_Owner = this;
        event->AddRef();
        if (!m_Scheduler->ScheduleJob(ICloudJobScheduler::kFileSystemJobQueue, &EventJob, event))
        {
            event->Release();
            m_PendingEventJobs.fetch_sub(1);
            return false;
        }
        return true;
    }

    void SessionEventManager::EventJob(void* data)
    {
        CloudEventInfo* event = static_cast<CloudEventInfo*>(data);
        SessionEventManager* manager = event->m_Owner;
        manager->ProcessEventQueueJob(*event);
        event->Release();
        manager->m_PendingEventJobs.fetch_sub(1);
    }

    void SessionEventManager::FlushJob(void* manager)
    {
        static_cast<SessionEventManager*>(manager)->ProcessFlushEventsJob();
    }

    void SessionEventManager::TimerJob(void* data)
    {
        TimerExpiry* expiry = static_cast<TimerExpiry*>(data);
        SessionContainer& container = expiry->manager->m_Containers[expiry->index];
        if (container.m_TimerStarted && container.GetTimerIdentifier() == expiry->identifier)
            container.m_TimerExpired = true;
        expiry->manager->OnTimerExpiredPerformArchiveJob(container);
        ORLIM_DELETE(expiry, kMemCloudService);
    }

    bool SessionEventManager::GetUnusedSessionContainer(uint32_t& index) const
    {
        for (uint32_t i = 0; i < kContainerCount; ++i)
        {
            if (!m_Containers[i].m_InUse)
            {
                index = i;
                return true;
            }
        }
        return false;
    }

    bool SessionEventManager::SetupNextActiveSessionContainer()
    {
        uint32_t index = 0;
        if (!GetUnusedSessionContainer(index))
        {
            SetActiveIndex(kNoActiveContainer);
            return false;
        }
        SessionContainer& container = m_Containers[index];
        container.m_InUse = true;
        container.m_Header.SetText(m_SessionInfo);
        SetActiveIndex(index);
        return true;
    }

    void SessionEventManager::StartExpiryTimer(SessionContainer& container)
    {
        m_TimerIdentifier.store(container.GetTimerIdentifier());
        container.m_TimerStarted = true;
        container.m_TimerExpired = false;
        SetTimerRunning(1);
    }

    void SessionEventManager::ArchiveAndResetSessionContainer(SessionContainer& container)
    {
        if (container.m_Index == m_ActiveIndex.load())
            SetActiveIndex(kNoActiveContainer);
        container.m_TimerStarted = false;
        container.m_TimerExpired = false;
        if (container.m_Dirty)
            container.Archive();
        if (m_Listener != nullptr && IsStartedOrPaused())
            m_Listener->OnSessionContainerArchivedAndReady(container);
        if (!container.m_KeepAfterArchive)
            container.ResetData();
    }

    bool SessionEventManager::ProcessEventQueueJob(CloudEventInfo& event)
    {
        if (m_ActiveIndex.load() == kNoActiveContainer && !SetupNextActiveSessionContainer())
            return false;
        SessionContainer& container = m_Containers[m_ActiveIndex.load()];
        container.AddEvent(&event);
        bool close = false;
        if (IsStartedOrPaused())
        {
            const bool closeFlag = (event.m_Flags & kCloudEventFlagCloseContainer) != 0;
            const bool archiveFlag = (event.m_Flags & kCloudEventFlagArchiveNow) != 0;
            if (closeFlag)
                close = true;
            else if (archiveFlag)
            {
                container.Archive();
                if (m_Listener != nullptr && container.m_EventQueue.GetSize() == 1)
                    m_Listener->OnSessionContainerArchived(container);
            }
            if (!close && !container.m_TimerStarted)
                StartExpiryTimer(container);
        }
        else
            close = m_PendingEventJobs.load() == 1;
        // The maximum is compared unsigned: a negative one never closes by count.
        if (!close && container.m_EventQueue.GetSize() < size_t(uint32_t(m_MaxEventsPerContainer)))
            return true;
        SetTimerRunning(0);
        ArchiveAndResetSessionContainer(container);
        return true;
    }

    void SessionEventManager::ProcessFlushEventsJob()
    {
        const uint32_t index = m_ActiveIndex.load();
        if (index == kNoActiveContainer)
            return;
        SetTimerRunning(0);
        ArchiveAndResetSessionContainer(m_Containers[index]);
    }

    void SessionEventManager::OnTimerExpiredPerformArchiveJob(SessionContainer& container)
    {
        if (!container.m_TimerStarted || !container.m_TimerExpired || !IsStartedOrPaused())
            return;
        ArchiveAndResetSessionContainer(container);
    }

    void SessionEventManager::ArchivePendingEvents()
    {
        if (m_PendingEventJobs.load() != 0)
            return;
        const uint32_t index = m_ActiveIndex.load();
        if (index == kNoActiveContainer)
            return;
        ArchiveAndResetSessionContainer(m_Containers[index]);
    }

    void SessionEventManager::PlayerLoopHandler()
    {
        if (m_State.load() != kCloudServiceStarted || m_TimerRunning.load() == 0)
            return;
        const double now = s_Clock();
        const uint64_t identifier = m_TimerIdentifier.load();
        if (identifier != m_ObservedTimerIdentifier)
        {
            m_TimerStart = now;
            m_ObservedTimerIdentifier = identifier;
        }
        if (int64_t(now - m_TimerStart) < int64_t(m_ExpiryTimeInSeconds))
            return;
        HandleTimerExpired();
    }

    void SessionEventManager::HandleTimerExpired()
    {
        SetTimerRunning(0);
        const uint32_t index = SessionContainer::GetIndexFromDataId(m_ObservedTimerIdentifier);
        if (index >= kContainerCount)
            return;
        TimerExpiry* expiry = ORLIM_NEW(TimerExpiry, kMemCloudService)();
        expiry->manager = this;
        expiry->index = index;
        expiry->identifier = m_ObservedTimerIdentifier;
        if (!m_Scheduler->ScheduleJob(ICloudJobScheduler::kFileSystemJobQueue, &TimerJob, expiry))
            ORLIM_DELETE(expiry, kMemCloudService);
    }
}
}
