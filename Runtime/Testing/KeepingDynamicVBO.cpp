/*
 * Swaps a recording device in as both the current and the real graphics device, then takes it out
 * again and restores the global capabilities.
 */
#include "Runtime/Testing/KeepingDynamicVBO.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Misc/AllocatorLabels.h"

DynamicVBO* KeepingChunksDevice::CreateDynamicVBO()
{
    m_VBO = ORLIM_NEW(KeepingDynamicVBO, kMemGfxDevice)();
    return m_VBO;
}

KeepingChunksDevice* KeepingChunksDevice::Install()
{
    KeepingChunksDevice* device = new KeepingChunksDevice();
    // Saved before the device is set, so Remove can put back the values from before the test.
    device->m_SavedCaps = gGraphicsCaps;
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    RenderManager::InitializeClass();
    return device;
}

void KeepingChunksDevice::Remove(KeepingChunksDevice* device)
{
    RenderManager::CleanupClass();
    GetMeshVertexFormatManager().ReleaseAll();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    gGraphicsCaps = device->m_SavedCaps;
    delete device;
}
