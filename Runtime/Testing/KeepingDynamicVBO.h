#pragma once

// A recording device whose dynamic vertex buffer keeps what each chunk asked for and
// what was written into it, for tests of code that writes geometry straight into chunks.

#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Testing/GfxDeviceRecording.h"

class KeepingDynamicVBO : public DynamicVBO
{
public:
    struct Chunk
    {
        uint32_t stride, vertices, indices;
        GfxPrimitiveType type;
    };

    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType type, void** outVertices, void** outIndices) override
    {
        chunks.push_back(Chunk{stride, maxVertices, maxIndices, type});
        if (refuse || maxVertices == 0)
            return false;
        m_Stride = stride;
        m_Vertices.assign(size_t(stride) * maxVertices, 0xCD);
        m_Indices.assign(maxIndices, 0);
        *outVertices = m_Vertices.data();
        if (outIndices != nullptr)
            *outIndices = maxIndices > 0 ? m_Indices.data() : nullptr;
        return true;
    }
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override
    {
        released.emplace_back(m_Vertices.begin(), m_Vertices.begin() + size_t(m_Stride) * actualVertices);
        releasedIndices.emplace_back(m_Indices.begin(), m_Indices.begin() + actualIndices);
    }
    void DrawChunk(const ChannelAssigns&, VertexDeclaration*) override { ++draws; }

    // Vertex i of a released chunk, read as the caller's vertex type.
    template<class Vertex> const Vertex& Get(size_t chunk, size_t i) const
    {
        return *reinterpret_cast<const Vertex*>(released[chunk].data() + i * sizeof(Vertex));
    }

    std::vector<Chunk> chunks;
    std::vector<std::vector<uint8_t> > released;
    std::vector<std::vector<uint16_t> > releasedIndices;
    int draws = 0;
    bool refuse = false;

private:
    uint32_t m_Stride = 0;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

class KeepingChunksDevice : public GfxDeviceRecording
{
public:
    // Made the current device with a render manager beside it, the capabilities kept to
    // be put back by Remove, which also frees the device and the formats made on it.
    static KeepingChunksDevice* Install();
    static void Remove(KeepingChunksDevice* device);

    DynamicVBO* CreateDynamicVBO() override;
    KeepingDynamicVBO& VBO()
    {
        GetDynamicVBO();
        return *m_VBO;
    }

private:
    KeepingDynamicVBO* m_VBO = nullptr;
    GraphicsCaps m_SavedCaps;
};
