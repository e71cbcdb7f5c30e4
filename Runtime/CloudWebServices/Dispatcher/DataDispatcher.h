#pragma once

// Posts archived session containers to the configured endpoint, one data block at a
// time: it takes closed containers from the session handler while idle and otherwise
// finds archived folders on disk, those of earlier runs included. A container's folder
// is deleted only once all its events have been taken by the server.

#include <atomic>
#include <cstdint>
#include <string>
#include "Runtime/CloudWebServices/Container/SessionContainer.h"
#include "Runtime/CloudWebServices/Session/SessionEventManager.h"
#include "Runtime/CloudWebServices/WebRequest/WebRequestJob.h"

namespace OrlimEngine
{
namespace CloudWebService
{
    class ICloudJobScheduler;
    class WebRequestHandler;
    struct CloudServiceConfig;

    class DataDispatcher : public ISessionContainerListener, public IWebRequestJobListener
    {
    public:
        DataDispatcher();

        bool Initialize(const std::string& archivedEventsFolder, WebRequestHandler* webRequestHandler, char* readBuffer, size_t readBufferSize, ICloudJobScheduler* scheduler);
        bool Close();
        bool Start(const CloudServiceConfig& config, const HeaderMap& headers);
        bool Pause();
        bool Stop();
        bool StartJobSetupSessionContainerToDispatch();

        void OnSessionContainerArchived(SessionContainer& container) override;
        void OnSessionContainerArchivedAndReady(SessionContainer& container) override;
        void OnWebRequestDone(WebRequestJob& job) override;

        bool PrepareSessionContainerForDispatching(SessionContainer& container);
        void SaveDirtyDispatchSessionContainer(SessionContainer& container);
        void ResetDispatchSessionContainer(SessionContainer& container);
        static bool FindFirstFolder(const std::string& folder, std::string& name);

        int32_t GetState() const { return m_State.load(); }
        bool IsIdle() const { return m_Idle.load(); }
        const WebRequestJob& GetUploadJob() const { return m_UploadJob; }

        // The block's "data_block_id": the body's hash as 32 hexadecimal digits.
        static std::string MakeDataBlockID(const std::string& body);

    private:
        bool IsStartedOrPaused() const;
        bool CanDispatch() const;
        void TakeContainer(SessionContainer& container);
        void ReleaseContainer(SessionContainer& container);
        uint64_t PrepareDataBlock(SessionContainer& container);
        SessionContainer* FindSessionContainerToDispatch();
        void SetupSessionContainerToDispatch();
        void OnDataBlockConsumed();
        void PutBackDispatchedContainer();
        static void SetupJob(void* dispatcher);
        static void ConsumedJob(void* dispatcher);
        static void PutBackJob(void* dispatcher);

        std::atomic<int32_t> m_State;
        const CloudServiceConfig* m_Config;
        std::string m_ArchivedEventsFolder;
        ICloudJobScheduler* m_Scheduler;
        std::string m_FillingFolderName;
        std::atomic<bool> m_Idle;
        char* m_ReadBuffer;
        size_t m_ReadBufferSize;
        uint64_t m_BlockEventCount;
        WebRequestHandler* m_WebRequestHandler;
        WebRequestJob m_UploadJob;
        std::string m_BlockText;
        std::atomic<SessionContainer*> m_DispatchedContainer;
        SessionContainer m_RestoreContainer;
    };
}
}
