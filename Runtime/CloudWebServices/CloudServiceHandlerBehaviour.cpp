/*
 * Runs a cloud service for scripts out of a per-project folder. Events go to the session event
 * manager, which has the data dispatcher as the listener for its containers. Downloads go as jobs
 * through the web request handler: OnWebRequestDone saves the body and marks the job done, and the
 * player loop later runs the script callback and deletes the job. SetServiceInfo has to come
 * before Initialize, which builds what the other calls work with. Before Initialize and after
 * CloseService those calls are turned away.
 */
#include "Runtime/CloudWebServices/CloudServiceHandlerBehaviour.h"
#include <cstdio>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/CloudWebServices/WebRequest/RestService.h"
#include "Runtime/File/ApplicationSpecificPersistentDataPath.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/dynamic_array.h"

using namespace OrlimEngine::CloudWebService;

ORLIM_IMPLEMENT_OBJECT_CLASS(CloudServiceHandlerBehaviour, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(CloudServiceHandlerBehaviour)

void RegisterClass_CloudServiceHandlerBehaviour()
{
    RegisterInitializeClassCallback(CloudServiceHandlerBehaviour::GetClassIDStatic(), &CloudServiceHandlerBehaviour::RegisterClass, nullptr, nullptr, nullptr);
}

namespace OrlimEngine
{
namespace CloudWebService
{
    namespace
    {
        // The flags of files the service saves: kept out of backups and hidden from the user.
        const uint32_t kSavedFileFlags = 10;
    }

    // The callback is held through a GC handle, since a raw pointer in native memory would not
    // keep the managed object alive. Handle 0 stands for no callback.
    SaveFileWebRequestJob::SaveFileWebRequestJob(IWebRequestJobListener& listener, WebRequestHandler* handler, MonoObject* callback, const std::string& methodName)
        : WebRequestJob(listener, handler), m_Saved(false), m_CallbackObject(callback != nullptr ? scripting_gchandle_new(callback) : 0)
        , m_CallbackMethodName(methodName), m_Done(0)
    {
    }

    SaveFileWebRequestJob::~SaveFileWebRequestJob()
    {
        if (m_CallbackObject != 0)
            scripting_gchandle_free(m_CallbackObject);
    }

    MonoObject* SaveFileWebRequestJob::GetCallbackObject() const
    {
        return m_CallbackObject != 0 ? scripting_gchandle_get_target(m_CallbackObject) : nullptr;
    }

    void ExtractHttpHeader(const std::vector<std::string>& strings, HeaderMap& headers)
    {
        // The strings come as name, value, name, value. A last name without a value is dropped,
        // and a repeated name keeps its last value: A, 1, A, 2, B gives just A = 2.
        headers.clear();
        for (size_t i = 0; i + 1 < strings.size(); i += 2)
            headers[strings[i]] = strings[i + 1];
    }

    bool IsPlainPathComponent(const std::string& name)
    {
        // Two dots are refused anywhere in the name, so "a..b" fails as well as "../a".
        return name.find('/') == std::string::npos && name.find("..") == std::string::npos;
    }
}
}

CloudServiceHandlerBehaviour::CloudServiceHandlerBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_ServiceType(0), m_Initialized(false), m_RestService(nullptr), m_ReadBuffer(nullptr)
{
}

CloudServiceHandlerBehaviour::~CloudServiceHandlerBehaviour()
{
    CloseService();
}

void CloudServiceHandlerBehaviour::MainThreadCleanup()
{
    CloseService();
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->RemoveCloudServiceHandlerBehaviour(this);
    Super::MainThreadCleanup();
}

// Initialize builds the folder path from the folder name, so a later change does not move the
// files of a running service.
void CloudServiceHandlerBehaviour::SetServiceInfo(const std::string& serviceName, const std::string& serviceFolderName, ServiceType type)
{
    m_ServiceName = serviceName;
    m_ServiceFolderName = serviceFolderName;
    m_ServiceType = type;
}

void CloudServiceHandlerBehaviour::InitServiceFolder()
{
    char folder[4096];
    snprintf(folder, sizeof(folder), "%s%c%s%c%s%c%s", GetPersistentDataPathApplicationSpecific().c_str(), '/', "Orlim", '/', m_ProjectID.c_str(), '/', m_ServiceFolderName.c_str());
    m_ServiceFolder = folder;
    m_ArchivedEventsFolder = AppendPathName(m_ServiceFolder, "ArchivedEvents");
    CreateDirectoryRecursive(m_ArchivedEventsFolder);
}

// Returns false on a second call until CloseService has run. The folder is made first and the
// scheduler started next, because the parts set up after them are given the path, the scheduler or
// both.
bool CloudServiceHandlerBehaviour::Initialize(const std::string& projectID)
{
    // The project ID names a folder: it may not lead out of the service's own.
    if (m_Initialized || !IsPlainPathComponent(projectID))
        return false;
    m_ProjectID = projectID;
    InitServiceFolder();
    m_JobScheduler.Initialize();
    m_ReadBuffer = static_cast<char*>(ORLIM_MALLOC(kMemCloudService, kReadBufferSize));
    m_RestService = ORLIM_NEW(RestService, kMemCloudService)();
    m_WebRequestHandler.Initialize(m_RestService, &m_JobScheduler);
    m_SessionEventManager.Initialize(m_ArchivedEventsFolder, &m_JobScheduler);
    m_DataDispatcher.Initialize(m_ArchivedEventsFolder, &m_WebRequestHandler, m_ReadBuffer, kReadBufferSize, &m_JobScheduler);
    m_SessionEventManager.SetContainerListener(&m_DataDispatcher);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->RegisterPlayerLoopHandler(this);
    m_Initialized = true;
    return true;
}

bool CloudServiceHandlerBehaviour::CloseService()
{
    if (!m_Initialized)
        return false;
    // Cleared first, so that a call made during the shutdown is turned away.
    m_Initialized = false;
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->UnregisterPlayerLoopHandler(this);
    // The users are closed before what they use: the request handler was given the rest service,
    // the dispatcher the read buffer, and all three the scheduler.
    m_WebRequestHandler.Close();
    m_SessionEventManager.Close();
    m_DataDispatcher.Close();
    m_JobScheduler.Close();
    ORLIM_DELETE(m_RestService, kMemCloudService);
    ORLIM_FREE(kMemCloudService, m_ReadBuffer);
    m_ReadBuffer = nullptr;
    // Queued jobs were handed to the request handler by reference, so they are deleted only after
    // it is closed. Their callbacks do not run.
    DestroyPendingDownloads();
    return true;
}

void CloudServiceHandlerBehaviour::DestroyPendingDownloads()
{
    for (SaveFileWebRequestJob* job : m_PendingDownloads)
        ORLIM_DELETE(job, kMemCloudService);
    m_PendingDownloads.clear();
}

bool CloudServiceHandlerBehaviour::StartEventHandler(const std::string& sessionInfo, int32_t maxEventsPerContainer, int32_t expiryTimeInSeconds)
{
    return m_Initialized && m_SessionEventManager.Start(sessionInfo, maxEventsPerContainer, expiryTimeInSeconds);
}

bool CloudServiceHandlerBehaviour::PauseEventHandler(bool flush)
{
    return m_Initialized && m_SessionEventManager.Pause(flush);
}

bool CloudServiceHandlerBehaviour::StopEventHandler()
{
    return m_Initialized && m_SessionEventManager.Stop();
}

bool CloudServiceHandlerBehaviour::QueueEvent(CloudEventInfo* event)
{
    return m_Initialized && m_SessionEventManager.QueueEvent(event);
}

// A true result does not mean that the new config was taken, since a dispatcher that already runs
// is left as it is. Otherwise it is started on the member copies, not on the caller's objects.
bool CloudServiceHandlerBehaviour::StartEventDispatcher(const CloudServiceConfig& config, const HeaderMap& headers)
{
    if (!m_Initialized)
        return false;
    // A running dispatcher keeps the configuration it reads.
    if (m_DataDispatcher.GetState() == kCloudServiceStarted)
        return true;
    m_Config.m_MaxNumberOfEventInGroup = config.m_MaxNumberOfEventInGroup;
    m_Config.m_SessionHeaderName = config.m_SessionHeaderName;
    m_Config.m_EventsHeaderName = config.m_EventsHeaderName;
    m_Config.m_ServiceURL = config.m_ServiceURL;
    m_Config.m_NetworkFailureRetryTimeoutInSec.assign(config.m_NetworkFailureRetryTimeoutInSec.begin(), config.m_NetworkFailureRetryTimeoutInSec.end());
    m_RequestHeaders = headers;
    return m_DataDispatcher.Start(m_Config, m_RequestHeaders);
}

bool CloudServiceHandlerBehaviour::PauseEventDispatcher()
{
    return m_Initialized && m_DataDispatcher.Pause();
}

bool CloudServiceHandlerBehaviour::StopEventDispatcher()
{
    return m_Initialized && m_DataDispatcher.Stop();
}

// True means queued, not saved: the outcome comes later through the callback.
bool CloudServiceHandlerBehaviour::SaveFileFromServer(const std::string& fileName, const std::string& url, const HeaderMap& headers, MonoObject* callback, const std::string& methodName)
{
    if (!m_Initialized || !IsPlainPathComponent(fileName))
        return false;
    SaveFileWebRequestJob* job = ORLIM_NEW(SaveFileWebRequestJob, kMemCloudService)(*this, &m_WebRequestHandler, callback, methodName);
    job->m_URL = url;
    job->m_FileName = fileName;
    job->m_RequestHeaders = headers;
    if (!m_WebRequestHandler.QueueWebRequest(*job))
    {
        // A refused job never enters the pending list, so it is deleted here and its callback is
        // not run.
        ORLIM_DELETE(job, kMemCloudService);
        return false;
    }
    m_PendingDownloads.push_back(job);
    return true;
}

bool CloudServiceHandlerBehaviour::SaveFile(const std::string& fileName, const std::string& data)
{
    return SaveFile(fileName, data.data(), data.size());
}

bool CloudServiceHandlerBehaviour::SaveFile(const std::string& fileName, const void* bytes, size_t size)
{
    if (!m_Initialized || !IsPlainPathComponent(fileName))
        return false;
    const std::string path = AppendPathName(m_ServiceFolder, fileName);
    if (!CreateAsFileIfNotExists(path.c_str()))
        return false;
    // The flags need an existing file, hence the creation ahead of the open. They are set before
    // any content is written.
    SetFileFlags(path.c_str(), kSavedFileFlags, kSavedFileFlags);
    File file;
    if (!file.Open(path.c_str(), File::kWritePermission))
        return false;
    const bool written = file.Write(bytes, size);
    file.Close();
    return written;
}

bool CloudServiceHandlerBehaviour::RestoreDataFile(const std::string& fileName, std::string& data)
{
    if (!m_Initialized || !IsPlainPathComponent(fileName))
        return false;
    File file;
    if (!file.Open(AppendPathName(m_ServiceFolder, fileName).c_str(), File::kReadPermission))
        return false;
    // An empty file counts as a failed restore, the same as a missing one. After a short read data
    // has been resized although the result is false.
    const uint64_t length = file.GetFileLength();
    bool read = false;
    if (length != 0)
    {
        data.resize(size_t(length));
        read = file.Read(&data[0], data.size()) == data.size();
    }
    file.Close();
    return read;
}

MonoString* CloudServiceHandlerBehaviour::RestoreFile(const std::string& fileName)
{
    std::string data;
    if (!RestoreDataFile(fileName, data))
        return nullptr;
    return scripting_string_new(data.data(), data.size());
}

// Returns false while the service runs and true once it is closed or destroyed.
bool CloudServiceHandlerBehaviour::PlayerLoopHandler()
{
    if (!m_Initialized)
        return true;
    // A download's callback may close the service or destroy it.
    const int instanceID = GetInstanceID();
    HandleSaveFileWebRequestPlayerLoop();
    // The id is looked up first, because m_Initialized may be read only if this object still
    // exists.
    if (Object::IDToPointer(instanceID) == nullptr || !m_Initialized)
        return true;
    m_SessionEventManager.PlayerLoopHandler();
    return false;
}

void CloudServiceHandlerBehaviour::OnWebRequestDone(WebRequestJob& finished)
{
    SaveFileWebRequestJob& job = static_cast<SaveFileWebRequestJob&>(finished);
    bool saved = false;
    if (!job.m_Failed)
    {
        std::string sentTag;
        const bool tagged = WebRequestJob::ExtractHeaderValue(job.m_ResponseHeaders, "ETag", job.m_EntityTag);
        // If the tag sent as If-None-Match comes back as the ETag, the content has not changed:
        // with abc both ways nothing is written and m_Saved becomes false, though the request did
        // not fail.
        const bool unchanged = tagged && WebRequestJob::ExtractHeaderValue(job.m_RequestHeaders, "If-None-Match", sentTag) && sentTag == job.m_EntityTag;
        if (!unchanged)
            saved = SaveFile(job.m_FileName, job.m_ResponseBody, size_t(job.m_ResponseBodyLength));
    }
    job.m_Saved = saved;
    int32_t expected = 0;
    // Set last: once the player loop sees 1 it takes the job, reports its results and deletes it,
    // so the job may not be touched after this.
    job.m_Done.compare_exchange_strong(expected, 1);
}

void CloudServiceHandlerBehaviour::HandleSaveFileWebRequestPlayerLoop()
{
    // The finished downloads leave the list before any callback runs: a callback may start
    // downloads, or close the service, which drops the pending ones.
    dynamic_array<SaveFileWebRequestJob*> finished(kMemTempAlloc);
    for (PendingDownloads::iterator it = m_PendingDownloads.begin(); it != m_PendingDownloads.end();)
    {
        int32_t expected = 1;
        if ((*it)->m_Done.compare_exchange_strong(expected, 0))
        {
            finished.push_back(*it);
            it = m_PendingDownloads.erase(it);
        }
        else
            ++it;
    }
    // A callback may have destroyed the service, so this loop works on the local list and uses no
    // member of the service.
    for (SaveFileWebRequestJob* job : finished)
    {
        MonoObject* callback = job->GetCallbackObject();
        if (callback != nullptr && !job->m_CallbackMethodName.empty())
        {
            // Only a method with four parameters is found. Without one the result goes unreported,
            // and the job is still deleted.
            MonoMethod* method = mono_class_get_method_from_name(mono_object_get_class(callback), job->m_CallbackMethodName.c_str(), 4);
            if (method != nullptr)
            {
                MonoBoolean saved = job->m_Saved ? 1 : 0;
                int32_t status = int32_t(job->m_Status);
                // Mono takes reference arguments as object pointers and value types by address, so
                // saved and status need locals that live through the call.
                void* arguments[4] = { scripting_string_new(job->m_FileName), scripting_string_new(job->m_EntityTag), &saved, &status };
                MonoObject* exception = nullptr;
                // An exception thrown by the script is handed back in the last argument, so the
                // remaining finished jobs are still handled.
                mono_runtime_invoke(method, callback, arguments, &exception);
            }
        }
        ORLIM_DELETE(job, kMemCloudService);
    }
}
