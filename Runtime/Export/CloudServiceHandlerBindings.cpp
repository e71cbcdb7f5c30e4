// The analytics service's script calls. The null-argument exceptions come before the
// receiver check, so a script learns of its own mistake even on a destroyed service.
#include "generated/common/modules/CloudServiceHandlerBindings.h"
#include <string>
#include <vector>
#include "Runtime/CloudWebServices/CloudServiceHandlerBehaviour.h"
#include "Runtime/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

using namespace OrlimEngine::CloudWebService;

namespace
{
    std::vector<std::string> StringsOf(MonoArray* array)
    {
        std::vector<std::string> strings;
        if (array == nullptr)
            return strings;
        const uintptr_t count = mono_array_length(array);
        for (uintptr_t i = 0; i < count; ++i)
        {
            MonoString* text = mono_array_get(array, MonoString*, i);
            strings.push_back(ICallString(text).AsUTF8());
        }
        return strings;
    }

    // The script configuration's instance fields in their order: the block size, the two
    // keys, the URL and the retry timeouts. A null timeouts array leaves the list empty.
    void ExtractCloudServiceConfig(MonoObject* object, CloudServiceConfig& config)
    {
        if (object == nullptr)
            return;
        std::vector<MonoClassField*> fields;
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(mono_object_get_class(object), &iterator))
            if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0)
                fields.push_back(field);
        if (fields.size() < 5)
            return;
        int32_t maximum = 0;
        mono_field_get_value(object, fields[0], &maximum);
        config.m_MaxNumberOfEventInGroup = uint32_t(maximum);
        std::string* texts[3] = { &config.m_SessionHeaderName, &config.m_EventsHeaderName, &config.m_ServiceURL };
        for (int i = 0; i < 3; ++i)
        {
            MonoString* text = nullptr;
            mono_field_get_value(object, fields[size_t(i) + 1], &text);
            *texts[i] = ICallString(text).AsUTF8();
        }
        MonoArray* timeouts = nullptr;
        mono_field_get_value(object, fields[4], &timeouts);
        config.m_NetworkFailureRetryTimeoutInSec.clear();
        if (timeouts != nullptr)
            for (uintptr_t i = 0; i < mono_array_length(timeouts); ++i)
                config.m_NetworkFailureRetryTimeoutInSec.push_back(mono_array_get(timeouts, int32_t, i));
    }

    HeaderMap HeadersOf(MonoArray* strings)
    {
        HeaderMap headers;
        ExtractHttpHeader(StringsOf(strings), headers);
        return headers;
    }

    MonoClass* CloudServiceClass()
    {
        return scripting_class_from_fullname("OrlimEngine.dll", "OrlimEngine.Cloud.Service", "CloudService");
    }
}

MonoObject* CloudService_CUSTOM_GetAnalyticsCloudService()
{
    CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr();
    CloudServiceHandlerBehaviour* handler = manager != nullptr ? manager->GetCloudService(CloudServiceHandlerBehaviour::kAnalyticsServiceType) : nullptr;
    if (handler == nullptr)
        return nullptr;
    if (MonoObject* existing = handler->GetCachedScriptingObject())
        return existing;
    // The handler's class has no script class of its name: its wrapper is made as the service's.
    MonoClass* klass = CloudServiceClass();
    if (klass == nullptr)
        return nullptr;
    return Scripting::ConnectScriptingWrapperToObject(mono_object_new(mono_domain_get(), klass), handler);
}

ScriptingBool CloudService_CUSTOM_Initialize(ReadOnlyScriptingObjectOfType<CloudServiceHandlerBehaviour> self, ICallString projectId)
{
    if (projectId.IsNull())
    {
        Scripting::RaiseNullException("ProjectId is null");
        return 0;
    }
    ORLIM_SELF_OR_RETURN(handler, self, 0)
    return handler->Initialize(projectId.AsUTF8()) ? 1 : 0;
}

ScriptingBool CloudService_CUSTOM_Close(ReadOnlyScriptingObjectOfType<CloudServiceHandlerBehaviour> self)
{
    ORLIM_SELF_OR_RETURN(handler, self, 0)
    return handler->CloseService() ? 1 : 0;
}

ScriptingBool CloudService_CUSTOM_StartEventHandler(ReadOnlyScriptingObjectOfType<CloudServiceHandlerBehaviour> self, ICallString sessionInfo, int maxNumberOfEventInQueue, int maxEventTimeoutInSec)
{
    if (sessionInfo.IsNull())
    {
        Scripting::RaiseNullException("sessionInfo is null");
        return 0;
    }
    ORLIM_SELF_OR_RETURN(handler, self, 0)
    return handler->StartEventHandler(sessionInfo.AsUTF8(), maxNumberOfEventInQueue, maxEventTimeoutInSec) ? 1 : 0;
}

ScriptingBool CloudService_CUSTOM_PauseEventHandler(ReadOnlyScriptingObjectOfType<CloudServiceHandlerBehaviour> self, ScriptingBool flushEvents)
{
    ORLIM_SELF_OR_RETURN(handler, self, 0)
    return handler->PauseEventHandler(flushEvents != 0) ? 1 : 0;
}

ScriptingBool CloudService_CUSTOM_StopEventHandler(ReadOnlyScriptingObjectOfType<CloudServiceHandlerBehaviour> self)
{
    ORLIM_SELF_OR_RETURN(handler, self, 0)
    return handler->StopEventHandler() ? 1 : 0;
}

ScriptingBool CloudService_CUSTOM_InternalStartEventDispatcher(ReadOnlyScriptingObjectOfType<CloudServiceHandlerBehaviour> self, MonoObject* serviceConfig, MonoArray* headers)
{
    if (serviceConfig == nullptr)
    {
        Scripting::RaiseNullException("serviceConfig is null");
        return 0;
    }
    ORLIM_SELF_OR_RETURN(handler, self, 0)
    CloudServiceConfig config;
    ExtractCloudServiceConfig(serviceConfig, config);
    return handler->StartEventDispatcher(config, HeadersOf(headers)) ? 1 : 0;
}

ScriptingBool CloudService_CUSTOM_PauseEventDispatcher(ReadOnlyScriptingObjectOfType<CloudServiceHandlerBehaviour> self)
{
    ORLIM_SELF_OR_RETURN(handler, self, 0)
    return handler->PauseEventDispatcher() ? 1 : 0;
}

ScriptingBool CloudService_CUSTOM_StopEventDispatcher(ReadOnlyScriptingObjectOfType<CloudServiceHandlerBehaviour> self)
{
    ORLIM_SELF_OR_RETURN(handler, self, 0)
    return handler->StopEventDispatcher() ? 1 : 0;
}

ScriptingBool CloudService_CUSTOM_QueueEvent(ReadOnlyScriptingObjectOfType<CloudServiceHandlerBehaviour> self, ICallString eventData, int flags)
{
    if (eventData.IsNull())
    {
        Scripting::RaiseNullException("eventData is null");
        return 0;
    }
    ORLIM_SELF_OR_RETURN(handler, self, 0)
    const std::string data = eventData.AsUTF8();
    CloudEventInfo* event = CloudEventInfo::Create(data.data(), data.size(), CloudEventFlags(flags));
    const bool queued = handler->QueueEvent(event);
    event->Release();
    return queued ? 1 : 0;
}

ScriptingBool CloudService_CUSTOM_InternalSaveFileFromServer(ReadOnlyScriptingObjectOfType<CloudServiceHandlerBehaviour> self, ICallString fileName, ICallString url, MonoArray* headers, MonoObject* callback, ICallString further)
{
    if (fileName.IsNull())
    {
        Scripting::RaiseNullException("fileName is null");
        return 0;
    }
    if (url.IsNull())
    {
        Scripting::RaiseNullException("url is null");
        return 0;
    }
    ORLIM_SELF_OR_RETURN(handler, self, 0)
    return handler->SaveFileFromServer(fileName.AsUTF8(), url.AsUTF8(), HeadersOf(headers), callback, further.AsUTF8()) ? 1 : 0;
}

ScriptingBool CloudService_CUSTOM_SaveFile(ReadOnlyScriptingObjectOfType<CloudServiceHandlerBehaviour> self, ICallString fileName, ICallString data)
{
    if (fileName.IsNull())
    {
        Scripting::RaiseNullException("fileName is null");
        return 0;
    }
    if (data.IsNull())
    {
        Scripting::RaiseNullException("data is null");
        return 0;
    }
    ORLIM_SELF_OR_RETURN(handler, self, 0)
    return handler->SaveFile(fileName.AsUTF8(), data.AsUTF8()) ? 1 : 0;
}

MonoString* CloudService_CUSTOM_RestoreFile(ReadOnlyScriptingObjectOfType<CloudServiceHandlerBehaviour> self, ICallString fileName)
{
    if (fileName.IsNull())
    {
        Scripting::RaiseNullException("fileName is null");
        return nullptr;
    }
    ORLIM_SELF_OR_RETURN(handler, self, nullptr)
    return handler->RestoreFile(fileName.AsUTF8());
}

MonoString* CloudService_Get_Custom_PropServiceFolderName(ReadOnlyScriptingObjectOfType<CloudServiceHandlerBehaviour> self)
{
    ORLIM_SELF_OR_RETURN(handler, self, nullptr)
    return scripting_string_new(handler->GetServiceFolder());
}
