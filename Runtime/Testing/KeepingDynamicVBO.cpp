#include "Runtime/Testing/KeepingDynamicVBO.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"

DynamicVBO* KeepingChunksDevice::CreateDynamicVBO()
{
    m_VBO = ORLIM_NEW(KeepingDynamicVBO, kMemGfxDevice)();
    return m_VBO;
}
