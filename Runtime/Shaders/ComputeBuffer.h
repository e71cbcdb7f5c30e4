#pragma once

// A GPU data buffer that scripts create, fill, read back and bind to kernels. Every live
// buffer is listed so device loss can take them down and bring them back in creation order.

#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ComputeBuffer
{
public:
    // Types 2 and 4 give the buffer a hidden 32-bit counter; other flags only reach the device.
    enum { kCounterFlagAppend = 2, kCounterFlagCounter = 4 };

    ComputeBuffer(size_t count, size_t stride, uint32_t type);
    ~ComputeBuffer();

    // The byte count is the smaller of the buffer and the size, in whole elements.
    void SetData(const void* data, size_t size);
    void GetData(void* dest, size_t size);
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* dest, uint32_t destOffset);

    void UnloadFromGfxDevice();
    void ReloadToGfxDevice();
    static void UnloadAllFromGfxDevice();
    static void ReloadAllToGfxDevice();

    size_t GetCount() const { return m_Count; }
    size_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    ComputeBufferID GetBufferHandle() const { return m_ID; }

private:
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;
    size_t TransferSize(size_t size) const;

    size_t m_Count;
    size_t m_Stride;
    uint32_t m_Type;
    ComputeBufferID m_ID;
};
