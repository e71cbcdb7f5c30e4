#pragma once

// Every GL buffer object of the GL ES / GL core device comes from one pool. Released
// buffers wait while the GPU may still read them (four frames stand in for a fence),
// are handed out again by usage class and best fitting size, and are deleted when they
// stay unused too long. Vertex input connects the streams of a draw to the attribute
// locations the programs bind.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

class BufferManagerGLES;
class ChannelAssigns;

class DataBufferGLES
{
public:
    enum BufferUsage
    {
        kStaticVertex = 0, kDynamicVertex, kGPUVertex, kStaticIndex, kDynamicIndex, kStaticOther,
        kUniform, kCompute, kComputeCounter, kBufferUsageCount
    };

    DataBufferGLES(BufferManagerGLES& manager, uint32_t size, int usage);
    ~DataBufferGLES();

    static uint32_t mapBufferUsageToGLUsage(int usage);
    static gl::BufferTarget translateToBufferTarget(int usage);

    void Release();
    void EnsureStorage(uint32_t size);
    void RecreateStorage(uint32_t size);
    void RecreateWithData(uint32_t size, const void* data);
    void Upload(uint32_t offset, uint32_t size, const void* data);
    void* Map(uint32_t offset, uint32_t size, uint32_t access);
    void FlushMappedRange(uint32_t offset, uint32_t size);
    void Unmap();
    void CopySubData(const DataBufferGLES& source, uint32_t sourceOffset, uint32_t destOffset, uint32_t size);
    void RecordRender();
    void RecordUpdate();
    void RecordRecreate(uint32_t size);
    uint32_t GetRenderAge() const;
    uint32_t GetUpdateAge() const;
    uint32_t GetRecreateAge() const;
    void Disown() { m_Buffer = 0; }

    uint32_t GetBuffer() const { return m_Buffer; }
    uint32_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    bool IsStorageValid() const { return m_StorageValid; }
    uint32_t GetLastUpdated() const { return m_LastUpdated; }

private:
    void Specify(uint32_t size, const void* data);

    BufferManagerGLES& m_Manager;
    uint32_t m_Buffer = 0;
    uint32_t m_Size = 0;
    int m_Usage = 0;
    uint32_t m_GLUsage = 0;
    bool m_StorageValid = false;
    bool m_ReadOnlyMap = false;
    uint32_t m_LastRecreated = 0;
    uint32_t m_LastUpdated = 0;
    uint32_t m_LastRendered = 0;
};

// A buffer the GPU may still read: updating it in place would wait for the GPU.
bool BufferUpdateCausesStallGLES(const DataBufferGLES& buffer);

class BufferManagerGLES
{
public:
    ~BufferManagerGLES();

    DataBufferGLES* AcquireBuffer(uint32_t size, int usage);
    void ReleaseBuffer(DataBufferGLES* buffer);
    void AdvanceFrame();
    size_t GetTotalFreeSize() const;
    void Clear();
    void InvalidateAll();

    uint32_t GetFrame() const { return m_CurrentFrame; }
    size_t GetPendingCount() const { return m_PendingBuffers.size(); }
    size_t GetLiveCount() const;

private:
    void InsertLive(DataBufferGLES* buffer);

    uint32_t m_CurrentFrame = 0;
    std::vector<DataBufferGLES*> m_PendingBuffers;
    std::multimap<uint32_t, DataBufferGLES*> m_LiveBuffers[DataBufferGLES::kBufferUsageCount];
};

BufferManagerGLES& GetBufferManagerGLES();

// The device's vertex layout: the channels it was made for.
class VertexDeclarationGLES : public VertexDeclaration
{
public:
    explicit VertexDeclarationGLES(const VertexChannelsInfo& info) : channels(info) {}
    VertexChannelsInfo channels;
};

// The GL buffer behind a vertex buffer of this device, or null.
DataBufferGLES* GetVertexDataBufferGLES(VertexBuffer* buffer);

// Enables and points the attributes of one draw; every other location but 0 is disabled.
void SetVertexStateGLES(const ChannelAssigns& channels, const VertexDeclarationGLES& declaration, const VertexStreamSource* streams,
                        int streamCount, int defaultVertexCount);
