#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Misc/AllocatorLabels.h"

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : m_Client(client), m_Vertices(nullptr), m_VertexCapacity(0), m_Indices(nullptr), m_IndexCapacity(0), m_IndexCount(0),
      m_LastVertexCount(0), m_LastIndexCount(0), m_Stride(0), m_Type(GfxPrimitiveType(0)), m_ChunkOpen(false), m_LastChunkValid(false)
{
}

ThreadedDynamicVBO::~ThreadedDynamicVBO()
{
    FreeStaging();
}

void ThreadedDynamicVBO::FreeStaging()
{
    if (m_Vertices != nullptr)
        ORLIM_FREE(kMemTempAlloc, m_Vertices);
    if (m_Indices != nullptr)
        ORLIM_FREE(kMemTempAlloc, m_Indices);
    m_Vertices = nullptr;
    m_Indices = nullptr;
    m_VertexCapacity = 0;
    m_IndexCapacity = 0;
    m_IndexCount = 0;
}

bool ThreadedDynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType type, void** outVertices,
                                  void** outIndices)
{
    if (m_Client.CallsRealDevice<kWorkerCmd_DynamicVBOChunk>())
        return GetRealGfxDevice().GetDynamicVBO().GetChunk(stride, maxVertices, maxIndices, type, outVertices, outIndices);
    m_ChunkOpen = true;
    m_Stride = stride;
    m_Type = type;
    const uint32_t vertexBytes = stride * maxVertices;
    *outVertices = GrowScratchBlock(m_Vertices, m_VertexCapacity, vertexBytes, kMemTempAlloc, 32);
    if (maxIndices != 0)
    {
        GrowScratchBlock(m_Indices, m_IndexCapacity, maxIndices * 2u, kMemTempAlloc, 32);
        m_IndexCount = maxIndices;
        if (outIndices != nullptr)
            *outIndices = m_Indices;
    }
    return true;
}

void ThreadedDynamicVBO::ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    if (m_Client.CallsRealDevice<kWorkerCmd_DynamicVBOChunk>())
        return GetRealGfxDevice().GetDynamicVBO().ReleaseChunk(actualVertices, actualIndices);
    m_LastVertexCount = actualVertices;
    m_LastIndexCount = actualIndices;
    m_ChunkOpen = false;
    // A chunk that asked for indices must deliver some.
    bool valid = actualVertices != 0 && !(actualIndices == 0 && m_IndexCount != 0);
    if (valid)
    {
        ThreadedStreamBuffer& stream = *m_Client.GetCommandQueue();
        stream.WriteValueType<int32_t>(kWorkerCmd_DynamicVBOChunk);
        GfxCmdDynamicChunk chunk = {m_Stride, actualVertices, actualIndices, (int32_t)m_Type};
        stream.WriteValueType(chunk);
        stream.WriteStreamingData(m_Vertices, m_Stride * actualVertices, 4, kGfxStreamChunkSize);
        if (actualIndices != 0)
            stream.WriteStreamingData(m_Indices, actualIndices * 2u, 4, kGfxStreamChunkSize);
        m_Client.SubmitCommands();
    }
    m_LastChunkValid = valid;
    FreeStaging();
}

void ThreadedDynamicVBO::DrawChunk(const ChannelAssigns& channels, VertexDeclaration* declaration)
{
    if (m_Client.CallsRealDevice<kWorkerCmd_DynamicVBODrawChunk>())
        return GetRealGfxDevice().GetDynamicVBO().DrawChunk(channels, RealOf(declaration));
    if (!m_LastChunkValid)
        return;
    m_Client.BeforeDrawCall();
    ThreadedStreamBuffer& stream = *m_Client.GetCommandQueue();
    stream.WriteValueType<int32_t>(kWorkerCmd_DynamicVBODrawChunk);
    GfxCmdDrawChunk draw;
    draw.channels = channels;
    draw.padding = 0;
    draw.declaration = declaration;
    stream.WriteValueType(draw);
    m_Client.SubmitCommands();
}
