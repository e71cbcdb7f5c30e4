/*
 * Creates and frees device buffers and moves bytes between them and the caller. The constructor
 * adds the object to a shared list and the destructor removes it, so the static unload and reload
 * calls reach the buffers that exist at that time. A valid m_ID means the device side exists;
 * without it, transfers and counter copies do nothing. No copy of the contents is kept here, so a
 * reload brings back the size and type but not the data.
 */
#include "Runtime/Shaders/ComputeBuffer.h"

#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
    // Every live buffer, oldest first: device loss walks them in creation order.
    std::vector<ComputeBuffer*, LabelledAllocator<ComputeBuffer*, kMemGfxDeviceId> >& ComputeBufferList()
    {
        static std::vector<ComputeBuffer*, LabelledAllocator<ComputeBuffer*, kMemGfxDeviceId> > s_ComputeBuffers;
        return s_ComputeBuffers;
    }
}

ComputeBuffer::ComputeBuffer(size_t count, size_t stride, uint32_t type)
    : m_Count(count)
    , m_Stride(stride)
    , m_Type(type)
{
    // Listed even when no device exists yet, so a later ReloadAllToGfxDevice can still create it.
    ComputeBufferList().push_back(this);
    ReloadToGfxDevice();
}

ComputeBuffer::~ComputeBuffer()
{
    UnloadFromGfxDevice();
    auto& buffers = ComputeBufferList();
    buffers.erase(std::remove(buffers.begin(), buffers.end(), this), buffers.end());
}

// Overwrites m_ID without releasing the old one, so a buffer that is loaded must be unloaded
// first.
void ComputeBuffer::ReloadToGfxDevice()
{
    GfxDevice* real = GetUncheckedRealGfxDevice();
    GfxDevice* device = GetUncheckedGfxDevice();
    if (real == nullptr || device == nullptr)
        return;
    // The id comes from the real device at once, whatever thread runs the device.
    m_ID = real->CreateComputeBufferID();
    device->CreateComputeBuffer(m_ID, m_Count, m_Stride, m_Type);
}

void ComputeBuffer::UnloadFromGfxDevice()
{
    if (!m_ID.IsValid())
        return;
    // The buffer is destroyed before its id is given back, while the id still belongs to it.
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DestroyComputeBuffer(m_ID);
    if (GfxDevice* real = GetUncheckedRealGfxDevice())
        real->FreeComputeBufferID(m_ID);
    m_ID = ComputeBufferID();
}

size_t ComputeBuffer::TransferSize(size_t size) const
{
    if (m_Stride == 0)
        return 0;
    // With 10 elements of 16 bytes and a size of 100, the smaller is 100, which rounds down to 96
    // bytes, or 6 elements.
    const size_t bytes = std::min(m_Count * m_Stride, size);
    return bytes / m_Stride * m_Stride;
}

void ComputeBuffer::SetData(const void* data, size_t size)
{
    if (data == nullptr || size == 0 || !m_ID.IsValid())
        return;
    GetGfxDevice().SetComputeBufferData(m_ID, data, TransferSize(size));
}

void ComputeBuffer::GetData(void* dest, size_t size)
{
    if (dest == nullptr || size == 0 || !m_ID.IsValid())
        return;
    GetGfxDevice().GetComputeBufferData(m_ID, dest, TransferSize(size));
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* dest, uint32_t destOffset)
{
    if (source == nullptr || dest == nullptr || !source->m_ID.IsValid() || !dest->m_ID.IsValid())
        return;
    if ((source->m_Type & (kCounterFlagAppend | kCounterFlagCounter)) == 0)
        return;
    GetGfxDevice().CopyComputeBufferCount(source->m_ID, dest->m_ID, destOffset);
}

void ComputeBuffer::UnloadAllFromGfxDevice()
{
    for (ComputeBuffer* buffer : ComputeBufferList())
        buffer->UnloadFromGfxDevice();
}

void ComputeBuffer::ReloadAllToGfxDevice()
{
    for (ComputeBuffer* buffer : ComputeBufferList())
        buffer->ReloadToGfxDevice();
}
