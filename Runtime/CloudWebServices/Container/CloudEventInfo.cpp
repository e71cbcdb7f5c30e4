#include "Runtime/CloudWebServices/Container/CloudEventInfo.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace OrlimEngine
{
namespace CloudWebService
{
    CloudEventInfo* CloudEventInfo::Create(const char* data, size_t length, CloudEventFlags flags)
    {
        CloudEventInfo* event = ORLIM_NEW(CloudEventInfo, kMemCloudService)();
        event->m_Data.assign(data, length);
        event->m_Flags = flags;
        return event;
    }

    void CloudEventInfo::Release()
    {
        if (m_RefCount.fetch_sub(1) == 1)
        {
            CloudEventInfo* self = this;
            ORLIM_DELETE(self, kMemCloudService);
        }
    }
}
}
