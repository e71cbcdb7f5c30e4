/*
 * Bundles the event group limit, header names, service URL and retry timeouts that
 * CloudServiceHandlerBehaviour copies into its own m_Config when it starts the dispatcher.
 */
#pragma once

// The dispatcher's configuration as scripts give it.

#include <cstdint>
#include <string>
#include "Runtime/CloudWebServices/WebRequest/WebRequestJob.h"

namespace OrlimEngine
{
namespace CloudWebService
{
    struct CloudServiceConfig
    {
        CloudServiceConfig() : m_MaxNumberOfEventInGroup(1), m_SessionHeaderName("header"), m_EventsHeaderName("events"), m_NetworkFailureRetryTimeoutInSec(kMemCloudService) {}

        uint32_t m_MaxNumberOfEventInGroup;
        std::string m_SessionHeaderName;
        std::string m_EventsHeaderName;
        // The constructor gives it no default, so it is empty until set.
        std::string m_ServiceURL;
        RetryTimeouts m_NetworkFailureRetryTimeoutInSec;
    };
}
}
