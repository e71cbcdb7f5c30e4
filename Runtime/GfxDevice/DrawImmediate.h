#pragma once

// Vertex-by-vertex drawing. Vertices of one fixed 88-byte layout gather in storage for
// 768 of them; full storage is drawn and the primitive goes on in fresh storage (a
// strip carries its last two vertices across). Quads become indexed triangles on
// devices that cannot draw them.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

class DrawImmediate
{
public:
    struct ImmediateVert
    {
        float vertex[3];
        float normal[3];
        float color[4];
        float texCoords[4][3];
    };

    enum
    {
        kMaxVertices = 768,
        kVertexSize = 88,
        kBufferBytes = kMaxVertices * kVertexSize,
        kQuadCount = kMaxVertices / 4,
        kQuadIndexCount = kQuadCount * 6,
    };

    explicit DrawImmediate(GfxDevice& device);
    ~DrawImmediate();

    void Begin(GfxPrimitiveType type, const ChannelAssigns* channels);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float x, float y, float z);
    void TexCoord(int unit, float x, float y, float z);
    void End();
    void Invalidate();

    bool CreateVertexBuffer();
    bool BeginBuffer();
    void FlushBuffer();
    void BuildQuadBuffer();

    const VertexChannelsInfo& GetVertexFormat() const { return m_Format; }
    const ChannelAssigns& GetDefaultChannels() const { return m_DefaultChannels; }

private:
    DrawImmediate(const DrawImmediate&) = delete;
    DrawImmediate& operator=(const DrawImmediate&) = delete;

    void ResetCurrentVertex();
    VertexDeclaration* GetDeclaration();

    GfxDevice& m_Device;
    ChannelAssigns m_Channels;
    ChannelAssigns m_DefaultChannels;
    VertexChannelsInfo m_Format;
    VertexBuffer* m_VertexBuffer;
    IndexBuffer* m_QuadIndexBuffer;
    ImmediateVert* m_Write;
    ImmediateVert m_Current;
    ImmediateVert m_Carried;
    int m_VertexCount;
    GfxPrimitiveType m_Mode;
    bool m_UseDynamicVBO;
};

static_assert(sizeof(DrawImmediate::ImmediateVert) == DrawImmediate::kVertexSize, "immediate vertex layout");
