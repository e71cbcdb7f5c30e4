#pragma once

// The hidden component that owns one cloud service: its worker queues and web
// requests, its session event handler, its dispatcher, and the files scripts save in
// the service folder or download into it. Everything here runs on the main thread
// except a download's completion, which the web-request worker publishes through the
// job's done flag.

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <vector>
#include "Runtime/CloudWebServices/CloudServiceConfig.h"
#include "Runtime/CloudWebServices/Dispatcher/DataDispatcher.h"
#include "Runtime/CloudWebServices/Session/SessionEventManager.h"
#include "Runtime/CloudWebServices/WebRequest/CloudJobScheduler.h"
#include "Runtime/CloudWebServices/WebRequest/WebRequestHandler.h"
#include "Runtime/CloudWebServices/WebRequest/WebRequestJob.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

namespace OrlimEngine
{
namespace CloudWebService
{
    class RestService;

    // A download into the service folder; never retried.
    class SaveFileWebRequestJob : public WebRequestJob
    {
    public:
        SaveFileWebRequestJob(IWebRequestJobListener& listener, WebRequestHandler* handler, MonoObject* callback, const std::string& methodName);
        ~SaveFileWebRequestJob() override;
        MonoObject* GetCallbackObject() const;

        std::string m_FileName;
        std::string m_EntityTag;
        bool m_Saved;
        // Kept alive by a handle: native memory is not scanned by the collector.
        ScriptingGCHandle m_CallbackObject;
        std::string m_CallbackMethodName;
        std::atomic<int32_t> m_Done;
    };

    // Name/value pairs of a script header array: a last name without value is dropped.
    void ExtractHttpHeader(const std::vector<std::string>& strings, HeaderMap& headers);
    // Names scripts give for files and the project: one plain folder entry, never a way out.
    bool IsPlainPathComponent(const std::string& name);
}
}

class CloudServiceHandlerBehaviour : public Behaviour, public OrlimEngine::CloudWebService::IWebRequestJobListener
{
    ORLIM_DECLARE_OBJECT_CLASS(CloudServiceHandlerBehaviour, Behaviour, 302)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    typedef int ServiceType;
    enum { kAnalyticsServiceType = 1, kReadBufferSize = 2048 };

    CloudServiceHandlerBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~CloudServiceHandlerBehaviour() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
    void Reset() override {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void MainThreadCleanup() override;

    void SetServiceInfo(const std::string& serviceName, const std::string& serviceFolderName, ServiceType type);
    bool Initialize(const std::string& projectID);
    bool CloseService();
    bool IsInitialized() const { return m_Initialized; }
    bool StartEventHandler(const std::string& sessionInfo, int32_t maxEventsPerContainer, int32_t expiryTimeInSeconds);
    bool PauseEventHandler(bool flush);
    bool StopEventHandler();
    bool QueueEvent(OrlimEngine::CloudWebService::CloudEventInfo* event);
    // The configuration filled by the caller (the script API reads it from the script object).
    bool StartEventDispatcher(const OrlimEngine::CloudWebService::CloudServiceConfig& config, const OrlimEngine::CloudWebService::HeaderMap& headers);
    bool PauseEventDispatcher();
    bool StopEventDispatcher();
    bool SaveFileFromServer(const std::string& fileName, const std::string& url, const OrlimEngine::CloudWebService::HeaderMap& headers, MonoObject* callback, const std::string& methodName);
    bool SaveFile(const std::string& fileName, const std::string& data);
    bool SaveFile(const std::string& fileName, const void* bytes, size_t size);
    bool RestoreDataFile(const std::string& fileName, std::string& data);
    MonoString* RestoreFile(const std::string& fileName);
    bool PlayerLoopHandler();
    void OnExitPlayMode() { CloseService(); }
    void OnDidReloadMonoDomain() { CloseService(); }
    void OnWebRequestDone(OrlimEngine::CloudWebService::WebRequestJob& job) override;

    ServiceType GetServiceType() const { return m_ServiceType; }
    const std::string& GetServiceFolder() const { return m_ServiceFolder; }
    const std::string& GetArchivedEventsFolder() const { return m_ArchivedEventsFolder; }
    const OrlimEngine::CloudWebService::SessionEventManager& GetSessionEventManager() const { return m_SessionEventManager; }
    const OrlimEngine::CloudWebService::DataDispatcher& GetDataDispatcher() const { return m_DataDispatcher; }
    size_t GetPendingDownloadCount() const { return m_PendingDownloads.size(); }

private:
    void InitServiceFolder();
    void HandleSaveFileWebRequestPlayerLoop();
    void DestroyPendingDownloads();

    ServiceType m_ServiceType;
    std::string m_ProjectID;
    std::string m_ServiceName;
    std::string m_ServiceFolderName;
    std::string m_ServiceFolder;
    std::string m_ArchivedEventsFolder;
    OrlimEngine::CloudWebService::CloudServiceConfig m_Config;
    OrlimEngine::CloudWebService::CloudJobScheduler m_JobScheduler;
    OrlimEngine::CloudWebService::SessionEventManager m_SessionEventManager;
    OrlimEngine::CloudWebService::DataDispatcher m_DataDispatcher;
    OrlimEngine::CloudWebService::WebRequestHandler m_WebRequestHandler;
    OrlimEngine::CloudWebService::HeaderMap m_RequestHeaders;
    bool m_Initialized;
    OrlimEngine::CloudWebService::RestService* m_RestService;
    char* m_ReadBuffer;
    typedef std::list<OrlimEngine::CloudWebService::SaveFileWebRequestJob*, LabelledAllocator<OrlimEngine::CloudWebService::SaveFileWebRequestJob*, kMemCloudServiceId> > PendingDownloads;
    PendingDownloads m_PendingDownloads;
};

void RegisterClass_CloudServiceHandlerBehaviour();
