#pragma once

// The device's dynamic vertex buffer: one growable vertex buffer and one growable
// 16-bit index buffer that per-frame geometry is streamed through in chunks. Quads
// are drawn natively where the device can, else turned into triangles at release.

#include <cstdint>
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;

// Writes a, b, c, a, c, d for each whole quad; without source indices the quads are
// consecutive vertices.
void TranslateQuadsToTriangleList(uint16_t* destination, const uint16_t* quads, uint32_t count);

class GenericDynamicVBO : public DynamicVBO
{
public:
    // Buffer mode 2 appends chunks one after another; every other mode starts each at 0.
    enum { kAppendBufferMode = kGfxBufferModeCircular };

    GenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t vertexBytes, uint32_t indexBytes);
    ~GenericDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType type, void** outVertices,
                  void** outIndices) override;
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const ChannelAssigns& channels, VertexDeclaration* declaration) override;

    // The size a buffer is re-specified to before a chunk needing that many bytes; 0 keeps it.
    uint32_t GetAllocateSize(uint32_t currentBytes, uint32_t neededBytes) const;

    VertexBuffer* GetVertexBuffer() const { return m_VertexBuffer; }
    IndexBuffer* GetIndexBuffer() const { return m_IndexBuffer; }
    uint32_t GetChunkVertexOffset() const { return m_ChunkVertexOffset; }
    uint32_t GetChunkIndexOffset() const { return m_ChunkIndexOffset; }

private:
    bool AllocateBufferSpace(uint32_t vertexBytes, uint32_t stride, uint32_t indexBytes);
    bool ReserveVertexBuffer(uint32_t bytes);
    bool ReserveIndexBuffer(uint32_t bytes);
    void FillQuadIndexBuffer();
    bool IsQuadsWithoutNativeSupport() const;

    GfxDevice& m_Device;
    int m_BufferMode;
    VertexBuffer* m_VertexBuffer;
    IndexBuffer* m_IndexBuffer;
    uint32_t m_VertexWriteOffset;
    uint32_t m_ChunkVertexOffset;
    uint32_t m_IndexWriteOffset;
    uint32_t m_ChunkIndexOffset;
    uint32_t m_Stride;
    uint32_t m_ActualVertices;
    uint32_t m_ActualIndices;
    GfxPrimitiveType m_PrimitiveType;
    bool m_HasIndices;
    bool m_ChunkLocked;
    dynamic_array<uint16_t> m_QuadIndices;
};
