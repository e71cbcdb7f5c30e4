/*
 * Collects vertices one at a time between Begin and End and draws them in batches. Normal, Color
 * and TexCoord change a current vertex, and Vertex writes a copy of all of it to open storage,
 * which is either a chunk of the device's dynamic VBO or a vertex buffer owned here. Full storage
 * is flushed and reopened in the middle of a shape. m_Write doubles as the open flag: while it is
 * null, Vertex and End do nothing.
 */
#include "Runtime/GfxDevice/DrawImmediate.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    int PrimitiveCount(GfxPrimitiveType type, int vertices)
    {
        // Integer division drops leftover vertices: 7 vertices give 2 triangles. A strip that is
        // too short gives zero or less, as 1 vertex gives -1 triangles, so FlushBuffer tests for
        // more than 0.
        switch (type)
        {
        case kPrimitiveTriangles: return vertices / 3;
        case kPrimitiveTriangleStrip: return vertices - 2;
        case kPrimitiveQuads: return vertices / 4;
        case kPrimitiveLines: return vertices / 2;
        case kPrimitiveLineStrip: return vertices - 1;
        case kPrimitivePoints: return vertices;
        default: return 0;
        }
    }

    void SetChannel(VertexChannelsInfo& info, ShaderChannel channel, int offset, int dimension)
    {
        info.channels[channel].stream = 0;
        info.channels[channel].offset = static_cast<uint8_t>(offset);
        info.channels[channel].format = kChannelFormatFloat;
        info.channels[channel].dimension = static_cast<uint8_t>(dimension);
    }
}

DrawImmediate::DrawImmediate(GfxDevice& device)
    : m_Device(device)
    , m_VertexBuffer(nullptr)
    , m_QuadIndexBuffer(nullptr)
    , m_Write(nullptr)
    , m_VertexCount(0)
    , m_Mode(kPrimitiveTriangles)
    , m_UseDynamicVBO(gGraphicsCaps.useDynamicVBOForImmediate)
{
    // Offsets are in bytes and must match ImmediateVert, since vertices are copied whole: three
    // floats of position take 12, and the four floats of color at 24 put the first texture
    // coordinate at 40.
    SetChannel(m_Format, kShaderChannelVertex, 0, 3);
    SetChannel(m_Format, kShaderChannelNormal, 12, 3);
    SetChannel(m_Format, kShaderChannelColor, 24, 4);
    SetChannel(m_Format, kShaderChannelTexCoord0, 40, 3);
    SetChannel(m_Format, kShaderChannelTexCoord1, 52, 3);
    SetChannel(m_Format, kShaderChannelTexCoord2, 64, 3);
    SetChannel(m_Format, kShaderChannelTexCoord3, 76, 3);

    m_DefaultChannels.Bind(kShaderChannelVertex, kVertexCompVertex);
    m_DefaultChannels.Bind(kShaderChannelNormal, kVertexCompNormal);
    m_DefaultChannels.Bind(kShaderChannelColor, kVertexCompColor);
    m_DefaultChannels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    m_DefaultChannels.Bind(kShaderChannelTexCoord1, kVertexCompTexCoord1);
    m_DefaultChannels.Bind(kShaderChannelTexCoord2, kVertexCompTexCoord2);
    m_DefaultChannels.Bind(kShaderChannelTexCoord3, kVertexCompTexCoord3);

    ResetCurrentVertex();
    m_Carried = m_Current;
}

DrawImmediate::~DrawImmediate()
{
    // Both buffers are made on demand, so either may still be null.
    if (m_VertexBuffer != nullptr)
        m_Device.DeleteVertexBuffer(m_VertexBuffer);
    if (m_QuadIndexBuffer != nullptr)
        m_Device.DeleteIndexBuffer(m_QuadIndexBuffer);
}

void DrawImmediate::ResetCurrentVertex()
{
    std::memset(&m_Current, 0, sizeof(m_Current));
    // White is the default, so a shape that sets no color does not come out with zero color and
    // alpha.
    for (float& c : m_Current.color)
        c = 1.0f;
}

void DrawImmediate::Invalidate()
{
    ResetCurrentVertex();
}

bool DrawImmediate::CreateVertexBuffer()
{
    // An existing buffer is kept and only its storage is specified again.
    if (m_VertexBuffer == nullptr)
        m_VertexBuffer = m_Device.CreateVertexBuffer();
    if (m_VertexBuffer == nullptr)
        return false;
    m_Device.UpdateVertexBuffer(m_VertexBuffer, kGfxBufferModeDynamic, kGfxBufferLabelInternal, kBufferBytes, nullptr, 0);
    return true;
}

bool DrawImmediate::BeginBuffer()
{
    m_Write = nullptr;
    if (m_UseDynamicVBO)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        // Asks for room for the largest batch, since the final count is known only at the flush.
        if (m_Device.GetDynamicVBO().GetChunk(kVertexSize, kMaxVertices, 0, m_Mode, &vertices, &indices))
            m_Write = static_cast<ImmediateVert*>(vertices);
    }
    else if (m_VertexBuffer != nullptr)
    {
        m_Write = static_cast<ImmediateVert*>(m_Device.BeginWriteVertices(m_VertexBuffer, 0, 0));
    }
    return m_Write != nullptr;
}

void DrawImmediate::Begin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    // A Begin inside an open shape is ignored, its type and channels included.
    if (m_Write != nullptr)
        return;
    if (!m_UseDynamicVBO && m_VertexBuffer == nullptr)
    {
        m_VertexBuffer = m_Device.CreateVertexBuffer();
        if (m_VertexBuffer != nullptr)
            m_Device.UpdateVertexBuffer(m_VertexBuffer, kGfxBufferModeDynamic, kGfxBufferLabelInternal, kBufferBytes, nullptr, 0);
    }
    m_Channels = channels != nullptr ? *channels : m_DefaultChannels;
    // The mode must be set before BeginBuffer, which passes it to the dynamic VBO.
    m_Mode = type;
    BeginBuffer();
    m_VertexCount = 0;
    // Attributes set before Begin are lost here, so they must be set after it.
    ResetCurrentVertex();
}

void DrawImmediate::Vertex(float x, float y, float z)
{
    if (m_Write == nullptr)
        return;
    m_Current.vertex[0] = x;
    m_Current.vertex[1] = y;
    m_Current.vertex[2] = z;
    *m_Write++ = m_Current;
    ++m_VertexCount;

    // Continuing a strip takes its last two vertices. The next to last is saved here, before the
    // final one overwrites m_Current; the final one is still there after the flush.
    if (m_Mode == kPrimitiveTriangleStrip && m_VertexCount == kMaxVertices - 1)
        m_Carried = m_Current;
    if (m_VertexCount < kMaxVertices)
        return;

    FlushBuffer();
    const GfxPrimitiveType mode = m_Mode;
    // On failure m_Write stays null, so the rest of the shape is dropped until the next Begin.
    if (!BeginBuffer())
        return;
    m_VertexCount = 0;
    if (mode == kPrimitiveTriangleStrip)
    {
        // The strip goes on: its last edge opens the new storage.
        *m_Write++ = m_Carried;
        *m_Write++ = m_Current;
        // The two repeated vertices count towards the new batch. If nothing follows them, 2 - 2
        // gives no triangles and End draws nothing more.
        m_VertexCount = 2;
    }
    else if (mode == kPrimitiveLineStrip)
    {
        // So does a line strip, from its last point: no segment is lost at the flush.
        *m_Write++ = m_Current;
        m_VertexCount = 1;
    }
}

void DrawImmediate::Normal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void DrawImmediate::Color(float r, float g, float b, float a)
{
    m_Current.color[0] = r;
    m_Current.color[1] = g;
    m_Current.color[2] = b;
    m_Current.color[3] = a;
}

void DrawImmediate::TexCoordAll(float x, float y, float z)
{
    for (float* uv : m_Current.texCoords)
    {
        uv[0] = x;
        uv[1] = y;
        uv[2] = z;
    }
}

void DrawImmediate::TexCoord(int unit, float x, float y, float z)
{
    // Units outside 0 to 3 are ignored, which keeps the writes within the array.
    if (unit < 0 || unit > 3)
        return;
    m_Current.texCoords[unit][0] = x;
    m_Current.texCoords[unit][1] = y;
    m_Current.texCoords[unit][2] = z;
}

VertexDeclaration* DrawImmediate::GetDeclaration()
{
    // Only the channels the bindings read are declared.
    VertexChannelsInfo info;
    const uint32_t sourceMap = m_Channels.GetSourceMap();
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if ((sourceMap & (1u << channel)) != 0)
            info.channels[channel] = m_Format.channels[channel];
    return m_Device.GetVertexDeclaration(info);
}

void DrawImmediate::FlushBuffer()
{
    if (m_Write == nullptr)
        return;
    const int primitives = PrimitiveCount(m_Mode, m_VertexCount);
    VertexDeclaration* declaration = GetDeclaration();
    if (m_UseDynamicVBO)
    {
        DynamicVBO& vbo = m_Device.GetDynamicVBO();
        // The chunk is released even when there is nothing to draw, and before the draw, with the
        // number of vertices really written.
        vbo.ReleaseChunk(m_VertexCount, 0);
        if (primitives > 0)
            vbo.DrawChunk(m_Channels, declaration);
    }
    else
    {
        // The size passed is that of the vertices written, not of the whole buffer.
        m_Device.EndWriteVertices(m_VertexBuffer, static_cast<size_t>(m_VertexCount) * kVertexSize);
        if (primitives > 0)
        {
            VertexStreamSource stream;
            stream.buffer = m_VertexBuffer;
            stream.stride = kVertexSize;
            DrawBuffersRange range;
            range.firstVertex = 0;
            range.vertexCount = m_VertexCount;
            IndexBuffer* indices = nullptr;
            if (m_Mode == kPrimitiveQuads && !gGraphicsCaps.hasNativeQuad)
            {
                // Built at the first flush that needs it and then reused; after a failed creation
                // the next such flush tries again.
                if (m_QuadIndexBuffer == nullptr)
                    BuildQuadBuffer();
                indices = m_QuadIndexBuffer;
                range.topology = kPrimitiveTriangles;
                // 10 vertices make 2 whole quads and so 12 indices; the 2 vertices left over are
                // not indexed.
                range.indexCount = m_VertexCount / 4 * 6;
            }
            else
            {
                range.topology = m_Mode;
            }
            // Without the quad index buffer the quads cannot be drawn as triangles.
            if (range.topology == static_cast<uint32_t>(m_Mode) || indices != nullptr)
                m_Device.DrawBuffers(indices, &stream, 1, &range, 1, declaration, m_Channels);
        }
    }
    m_Write = nullptr;
    m_VertexCount = 0;
}

void DrawImmediate::End()
{
    if (m_Write != nullptr)
        FlushBuffer();
}

void DrawImmediate::BuildQuadBuffer()
{
    m_QuadIndexBuffer = m_Device.CreateIndexBuffer();
    if (m_QuadIndexBuffer == nullptr)
        return;
    uint16_t* indices = static_cast<uint16_t*>(ORLIM_MALLOC(kMemTempAlloc, kQuadIndexCount * sizeof(uint16_t)));
    for (int quad = 0; quad < kQuadCount; ++quad)
    {
        // Each quad is split along the diagonal from its first to its third corner. Quad 1 has v =
        // 4 and gives the triangles 5, 6, 4 and 6, 7, 4.
        const uint16_t v = static_cast<uint16_t>(quad * 4);
        uint16_t* out = indices + quad * 6;
        out[0] = v + 1;
        out[1] = v + 2;
        out[2] = v;
        out[3] = v + 2;
        out[4] = v + 3;
        out[5] = v;
    }
    m_Device.UpdateIndexBuffer(m_QuadIndexBuffer, kGfxBufferModeImmutable, kGfxBufferLabelInternal,
                               kQuadIndexCount * sizeof(uint16_t), indices, 0);
    ORLIM_FREE(kMemTempAlloc, indices);
}
