#pragma once

// The client's dynamic vertex buffer: while the client writes commands, a chunk is
// staged in main-thread memory and streamed to the worker on release, which copies it
// into the real device's own buffer; otherwise every call goes to the real buffer.

#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxBuffers.h"

class GfxDeviceClient;

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    ~ThreadedDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType type, void** outVertices,
                  void** outIndices) override;
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const ChannelAssigns& channels, VertexDeclaration* declaration) override;

    bool IsLastChunkValid() const { return m_LastChunkValid; }
    uint32_t GetIndexStagingCount() const { return m_IndexCount; }

private:
    void FreeStaging();

    GfxDeviceClient& m_Client;
    uint8_t* m_Vertices;
    size_t m_VertexCapacity;
    // The staged 16-bit indices, as bytes.
    uint8_t* m_Indices;
    size_t m_IndexCapacity;
    uint32_t m_IndexCount;
    uint32_t m_LastVertexCount;
    uint32_t m_LastIndexCount;
    uint32_t m_Stride;
    GfxPrimitiveType m_Type;
    bool m_ChunkOpen;
    bool m_LastChunkValid;
};
