#pragma once

// A recording device whose dynamic vertex buffer keeps the last chunk: what was asked
// for, what was written into it and how often it was drawn.

#include <cstdint>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Testing/GfxDeviceRecording.h"

class CapturingVBO : public DynamicVBO
{
public:
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType type, void** outVertices,
                  void** outIndices) override
    {
        if (m_Refuse)
            return false;
        m_Stride = stride;
        m_Type = type;
        m_Vertices.assign(size_t(stride) * maxVertices, 0xCD);
        m_Indices.assign(maxIndices, 0xCDCD);
        *outVertices = m_Vertices.data();
        *outIndices = m_Indices.data();
        return true;
    }
    void ReleaseChunk(uint32_t vertices, uint32_t indices) override
    {
        m_Vertices.resize(size_t(vertices) * m_Stride);
        m_Indices.resize(indices);
    }
    void DrawChunk(const ChannelAssigns&, VertexDeclaration*) override { ++m_Draws; }

    const float* Vertex(size_t i) const { return reinterpret_cast<const float*>(m_Vertices.data() + i * m_Stride); }

    uint32_t m_Stride = 0;
    GfxPrimitiveType m_Type = kPrimitiveTriangles;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
    int m_Draws = 0;
    // A full buffer: every chunk is refused.
    bool m_Refuse = false;
};

class CapturingDevice : public GfxDeviceRecording
{
public:
    DynamicVBO* CreateDynamicVBO() override
    {
        m_VBO = ORLIM_NEW(CapturingVBO, kMemGfxDevice)();
        return m_VBO;
    }
    CapturingVBO& VBO()
    {
        GetDynamicVBO();
        return *m_VBO;
    }

private:
    CapturingVBO* m_VBO = nullptr;
};
