#include "Runtime/CloudWebServices/Dispatcher/DataDispatcher.h"
#include "Runtime/CloudWebServices/CloudServiceConfig.h"
#include "Runtime/CloudWebServices/WebRequest/CloudJobScheduler.h"
#include "Runtime/CloudWebServices/WebRequest/WebRequestHandler.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace OrlimEngine
{
namespace CloudWebService
{
    DataDispatcher::DataDispatcher()
        : m_State(kCloudServiceClosed), m_Config(nullptr), m_Scheduler(nullptr), m_Idle(true), m_ReadBuffer(nullptr), m_ReadBufferSize(0)
        , m_BlockEventCount(0), m_WebRequestHandler(nullptr), m_UploadJob(*this, nullptr), m_DispatchedContainer(nullptr)
    {
    }

    bool DataDispatcher::IsStartedOrPaused() const
    {
        const int32_t state = m_State.load();
        return state == kCloudServiceStarted || state == kCloudServicePaused;
    }

    bool DataDispatcher::Initialize(const std::string& archivedEventsFolder, WebRequestHandler* webRequestHandler, char* readBuffer, size_t readBufferSize, ICloudJobScheduler* scheduler)
    {
        if (m_State.load() != kCloudServiceClosed)
            return false;
        m_ArchivedEventsFolder = archivedEventsFolder;
        m_WebRequestHandler = webRequestHandler;
        m_ReadBuffer = readBuffer;
        m_ReadBufferSize = readBufferSize;
        m_Scheduler = scheduler;
        m_UploadJob.m_Handler = webRequestHandler;
        m_DispatchedContainer.store(nullptr);
        m_Idle.store(true);
        m_RestoreContainer.ResetData();
        m_FillingFolderName.clear();
        m_RestoreContainer.m_RootFolder = archivedEventsFolder;
        m_State.store(kCloudServiceStopped);
        return true;
    }

    bool DataDispatcher::Close()
    {
        if (m_State.load() == kCloudServiceClosed)
            return false;
        m_State.store(kCloudServiceClosed);
        return true;
    }

    bool DataDispatcher::Start(const CloudServiceConfig& config, const HeaderMap& headers)
    {
        const int32_t state = m_State.load();
        if (state == kCloudServiceClosed)
            return false;
        if (state == kCloudServiceStarted)
            return true;
        m_Config = &config;
        m_UploadJob.m_URL = config.m_ServiceURL;
        m_UploadJob.m_NetworkRetryTimeouts = &config.m_NetworkFailureRetryTimeoutInSec;
        m_UploadJob.m_RequestHeaders = headers;
        m_UploadJob.m_RequestHeaders["Accept"] = "*/*";
        m_UploadJob.m_RequestHeaders["Content-Type"] = "application/json";
        m_State.store(kCloudServiceStarted);
        // The search itself looks whether a container is assigned, on the file worker
        // where that is decided.
        StartJobSetupSessionContainerToDispatch();
        return true;
    }

    bool DataDispatcher::StartJobSetupSessionContainerToDispatch()
    {
        return m_Scheduler->ScheduleJob(ICloudJobScheduler::kFileSystemJobQueue, &SetupJob, this);
    }

    bool DataDispatcher::Pause()
    {
        if (m_State.load() != kCloudServiceStarted)
            return false;
        m_State.store(kCloudServicePaused);
        return true;
    }

    bool DataDispatcher::Stop()
    {
        if (!IsStartedOrPaused())
            return false;
        m_State.store(kCloudServiceStopped);
        return true;
    }

    void DataDispatcher::OnSessionContainerArchived(SessionContainer& container)
    {
        m_FillingFolderName = container.m_FolderName;
    }

    void DataDispatcher::OnSessionContainerArchivedAndReady(SessionContainer& container)
    {
        m_FillingFolderName.clear();
        if (m_Idle.load() && IsStartedOrPaused())
            TakeContainer(container);
    }

    void DataDispatcher::OnWebRequestDone(WebRequestJob& job)
    {
        // A block the server took is removed even when the answer comes after a stop;
        // a failed post gives its container back, so that its folder is posted later.
        m_Scheduler->ScheduleJob(ICloudJobScheduler::kFileSystemJobQueue, job.m_Failed ? &PutBackJob : &ConsumedJob, this);
    }

    bool DataDispatcher::PrepareSessionContainerForDispatching(SessionContainer& container)
    {
        if (!IsStartedOrPaused())
            return false;
        TakeContainer(container);
        return true;
    }

    void DataDispatcher::SaveDirtyDispatchSessionContainer(SessionContainer& container)
    {
        if (!container.m_Dirty)
            return;
        if (container.m_EventQueue.GetSize() == 0)
        {
            ReleaseContainer(container);
            return;
        }
        container.Archive();
        container.ResetData();
        m_DispatchedContainer.store(nullptr);
        m_Idle.store(true);
    }

    void DataDispatcher::ResetDispatchSessionContainer(SessionContainer& container)
    {
        container.ResetData();
        m_DispatchedContainer.store(nullptr);
        m_Idle.store(true);
    }

    bool DataDispatcher::FindFirstFolder(const std::string& folder, std::string& name)
    {
        FileEntryInfoList entries(kMemCloudService);
        if (!GetFileSystem().Enumerate(folder.c_str(), entries, false, kEnumerateAll))
            return false;
        for (const FileEntryInfo& entry : entries)
        {
            if (!entry.m_IsDirectory)
                continue;
            name = GetLastPathNameComponent(std::string(entry.m_Path));
            return true;
        }
        return false;
    }

    std::string DataDispatcher::MakeDataBlockID(const std::string& body)
    {
        uint64_t hash[2] = { 0, 0 };
        SpookyHash::Hash128(body.data(), body.size(), &hash[0], &hash[1]);
        static const char kDigits[] = "0123456789abcdef";
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(hash);
        std::string text(32, '0');
        for (int i = 0; i < 16; ++i)
        {
            text[2 * i] = kDigits[bytes[i] >> 4];
            text[2 * i + 1] = kDigits[bytes[i] & 15];
        }
        return text;
    }

    void DataDispatcher::TakeContainer(SessionContainer& container)
    {
        // With no events allowed per block nothing could be posted: the folder stays
        // on disk for a configuration that can post it.
        if (m_Config == nullptr || m_Config->m_MaxNumberOfEventInGroup == 0)
            return;
        m_Idle.store(false);
        container.m_InUse = true;
        container.m_KeepAfterArchive = true;
        m_DispatchedContainer.store(&container);
        if (PrepareDataBlock(container) == 0)
            ReleaseContainer(container);
    }

    void DataDispatcher::ReleaseContainer(SessionContainer& container)
    {
        if (!container.m_FolderName.empty())
            DeleteFileOrDirectoryIfExists(AppendPathName(m_ArchivedEventsFolder, container.m_FolderName).c_str(), true);
        container.ResetData();
        m_DispatchedContainer.store(nullptr);
        m_Idle.store(true);
    }

    uint64_t DataDispatcher::PrepareDataBlock(SessionContainer& container)
    {
        uint64_t count = container.m_EventQueue.GetSize();
        if (count > m_Config->m_MaxNumberOfEventInGroup)
            count = m_Config->m_MaxNumberOfEventInGroup;
        m_BlockEventCount = count;
        if (count == 0)
            return 0;
        size_t closeFlags = 0;
        container.GetJsonDataBlock(size_t(count), m_Config->m_SessionHeaderName, m_Config->m_EventsHeaderName, m_BlockText, closeFlags);
        m_UploadJob.m_Body = reinterpret_cast<const uint8_t*>(m_BlockText.data());
        m_UploadJob.m_BodyLength = m_BlockText.size();
        m_UploadJob.m_RequestHeaders["data_block_id"] = MakeDataBlockID(m_BlockText);
        // A closed request handler takes nothing: the container goes back to its folder.
        if (!m_WebRequestHandler->QueueWebRequest(m_UploadJob))
            PutBackDispatchedContainer();
        return count;
    }

    SessionContainer* DataDispatcher::FindSessionContainerToDispatch()
    {
        for (;;)
        {
            std::string name;
            if (!FindFirstFolder(m_ArchivedEventsFolder, name) || !IsStartedOrPaused())
                return nullptr;
            if (name == m_FillingFolderName)
                return nullptr;
            m_RestoreContainer.ResetData();
            if (m_RestoreContainer.Restore(name, m_ReadBuffer, m_ReadBufferSize))
                return &m_RestoreContainer;
            DeleteFileOrDirectoryIfExists(AppendPathName(m_ArchivedEventsFolder, name).c_str(), true);
        }
    }

    bool DataDispatcher::CanDispatch() const
    {
        return IsStartedOrPaused() && m_WebRequestHandler->IsOpen() && m_Config != nullptr && m_Config->m_MaxNumberOfEventInGroup != 0;
    }

    void DataDispatcher::SetupSessionContainerToDispatch()
    {
        while (m_DispatchedContainer.load() == nullptr)
        {
            SessionContainer* container = CanDispatch() ? FindSessionContainerToDispatch() : nullptr;
            if (container == nullptr || !IsStartedOrPaused())
            {
                m_Idle.store(true);
                return;
            }
            TakeContainer(*container);
        }
    }

    void DataDispatcher::OnDataBlockConsumed()
    {
        SessionContainer* container = m_DispatchedContainer.load();
        if (container != nullptr)
        {
            container->PurgeEvents(size_t(m_BlockEventCount));
            if (!IsStartedOrPaused())
            {
                SaveDirtyDispatchSessionContainer(*container);
                if (m_DispatchedContainer.load() != nullptr)
                    ResetDispatchSessionContainer(*container);
                return;
            }
            if (PrepareDataBlock(*container) != 0)
                return;
            ReleaseContainer(*container);
        }
        while (CanDispatch())
        {
            SessionContainer* next = FindSessionContainerToDispatch();
            if (next == nullptr)
                break;
            if (IsStartedOrPaused())
                TakeContainer(*next);
            if (m_DispatchedContainer.load() != nullptr)
                return;
        }
        m_Idle.store(true);
    }

    void DataDispatcher::PutBackDispatchedContainer()
    {
        SessionContainer* container = m_DispatchedContainer.load();
        if (container == nullptr)
            return;
        SaveDirtyDispatchSessionContainer(*container);
        if (m_DispatchedContainer.load() != nullptr)
            ResetDispatchSessionContainer(*container);
    }

    void DataDispatcher::SetupJob(void* dispatcher) { static_cast<DataDispatcher*>(dispatcher)->SetupSessionContainerToDispatch(); }
    void DataDispatcher::ConsumedJob(void* dispatcher) { static_cast<DataDispatcher*>(dispatcher)->OnDataBlockConsumed(); }
    void DataDispatcher::PutBackJob(void* dispatcher) { static_cast<DataDispatcher*>(dispatcher)->PutBackDispatchedContainer(); }
}
}
