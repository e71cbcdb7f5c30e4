/*
 * Streams per-frame geometry through one vertex buffer and one 16-bit index buffer. A chunk passes
 * through GetChunk, which opens the buffers for writing, ReleaseChunk, which closes them and
 * records where the chunk lies, and DrawChunk, which draws the chunk last released. The write
 * offsets say where the next chunk may go, while the chunk offsets keep the place of the current
 * one for drawing. Quads the device can't draw are collected in a CPU array and expanded to
 * triangles during release, which changes the primitive type and counts that DrawChunk then sees.
 */
#include "Runtime/Graphics/Mesh/GenericDynamicVBO.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    // Rounds up to a power of two, so 100 gives 128. The loop stops at 0x80000000 because one more
    // shift would wrap to 0 and never end; larger values come back unrounded.
    uint32_t NextPowerOfTwoAtLeast(uint32_t value)
    {
        uint32_t size = 1;
        while (size < value && size < 0x80000000u)
            size <<= 1;
        return size < value ? value : size;
    }
}

void TranslateQuadsToTriangleList(uint16_t* destination, const uint16_t* quads, uint32_t count)
{
    for (uint32_t q = 0; q < count / 4; ++q)
    {
        // Without source indices the second quad (q = 1) has base 4 and yields 4, 5, 6, 4, 6, 7.
        const uint16_t base = uint16_t(q * 4);
        const uint16_t a = quads != nullptr ? quads[q * 4] : base;
        const uint16_t b = quads != nullptr ? quads[q * 4 + 1] : uint16_t(base + 1);
        const uint16_t c = quads != nullptr ? quads[q * 4 + 2] : uint16_t(base + 2);
        const uint16_t d = quads != nullptr ? quads[q * 4 + 3] : uint16_t(base + 3);
        uint16_t* out = destination + q * 6;
        out[0] = a;
        out[1] = b;
        out[2] = c;
        out[3] = a;
        out[4] = c;
        out[5] = d;
    }
}

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t vertexBytes, uint32_t indexBytes)
    : m_Device(device)
    , m_BufferMode(bufferMode)
    , m_VertexBuffer(nullptr)
    , m_IndexBuffer(nullptr)
    , m_VertexWriteOffset(0)
    , m_ChunkVertexOffset(0)
    , m_IndexWriteOffset(0)
    , m_ChunkIndexOffset(0)
    , m_Stride(0)
    , m_ActualVertices(0)
    , m_ActualIndices(0)
    , m_PrimitiveType(kPrimitiveTriangles)
    , m_HasIndices(false)
    , m_ChunkLocked(false)
    , m_QuadIndices(kMemTempAlloc)
{
    // A buffer that comes back null makes its Reserve call return false, and GetChunk then fails
    // in the same way, so construction itself reports nothing.
    m_IndexBuffer = m_Device.CreateIndexBuffer();
    ReserveIndexBuffer(indexBytes);
    m_VertexBuffer = m_Device.CreateVertexBuffer();
    ReserveVertexBuffer(vertexBytes);
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    if (m_IndexBuffer != nullptr)
        m_Device.DeleteIndexBuffer(m_IndexBuffer);
    if (m_VertexBuffer != nullptr)
        m_Device.DeleteVertexBuffer(m_VertexBuffer);
}

uint32_t GenericDynamicVBO::GetAllocateSize(uint32_t currentBytes, uint32_t neededBytes) const
{
    // These two modes keep the buffer at exactly the requested size, shrinking it too. A request
    // for 0 bytes returns 0 and so leaves the buffer alone, which FillQuadIndexBuffer relies on
    // when it asks for index space only.
    if (m_BufferMode == 1 || m_BufferMode == 4)
        return neededBytes != currentBytes ? neededBytes : 0;
    // Other modes only grow: needing 5000 bytes with 4096 held gives 8192, while needing 3000
    // keeps the 4096.
    return currentBytes < neededBytes ? NextPowerOfTwoAtLeast(neededBytes) : 0;
}

bool GenericDynamicVBO::ReserveVertexBuffer(uint32_t bytes)
{
    if (m_VertexBuffer == nullptr)
        return false;
    const uint32_t size = GetAllocateSize(m_VertexBuffer->m_Size, bytes);
    if (size != 0)
        m_Device.UpdateVertexBuffer(m_VertexBuffer, GfxBufferMode(m_BufferMode), kGfxBufferLabelInternal, size, nullptr, 0);
    // The size is read again after the update, so a buffer that did not reach the requested size
    // counts as a failure.
    return m_VertexBuffer->m_Size >= bytes;
}

bool GenericDynamicVBO::ReserveIndexBuffer(uint32_t bytes)
{
    if (m_IndexBuffer == nullptr)
        return false;
    const uint32_t size = GetAllocateSize(m_IndexBuffer->m_Size, bytes);
    if (size != 0)
        m_Device.UpdateIndexBuffer(m_IndexBuffer, GfxBufferMode(m_BufferMode), kGfxBufferLabelInternal, size, nullptr, 0);
    return m_IndexBuffer->m_Size >= bytes;
}

bool GenericDynamicVBO::IsQuadsWithoutNativeSupport() const
{
    return m_PrimitiveType == kPrimitiveQuads && !gGraphicsCaps.hasNativeQuad;
}

bool GenericDynamicVBO::AllocateBufferSpace(uint32_t vertexBytes, uint32_t stride, uint32_t indexBytes)
{
    // Both buffers get their size before an offset moves, because the wrap tests below compare
    // against the final sizes.
    if (!ReserveVertexBuffer(vertexBytes) || !ReserveIndexBuffer(indexBytes))
        return false;
    if (m_BufferMode != kAppendBufferMode)
    {
        m_VertexWriteOffset = 0;
        m_IndexWriteOffset = 0;
        return true;
    }
    // Rounds the offset up to a whole vertex, since DrawChunk turns it into a vertex number by
    // dividing by the stride. With stride 32, offset 100 becomes 128, which is vertex 4. A stride
    // of 0 means that no vertices are being requested.
    if (stride != 0)
        m_VertexWriteOffset = (m_VertexWriteOffset + stride - 1) / stride * stride;
    // A chunk that would end at the buffer's very end starts over at 0 as well.
    if (uint64_t(m_VertexWriteOffset) + vertexBytes >= m_VertexBuffer->m_Size)
        m_VertexWriteOffset = 0;
    if (uint64_t(m_IndexWriteOffset) + indexBytes >= m_IndexBuffer->m_Size)
        m_IndexWriteOffset = 0;
    return true;
}

bool GenericDynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType type, void** outVertices,
                                 void** outIndices)
{
    if (maxVertices == 0)
        return false;
    m_Stride = stride;
    m_PrimitiveType = type;
    m_HasIndices = maxIndices != 0;
    // The products are taken in 64 bits so the range check sees the true size: 67108864 vertices
    // of 64 bytes are 2^32 bytes, which would be 0 in 32 bits.
    uint64_t indexBytes = uint64_t(maxIndices) * 2;
    const uint64_t vertexBytes = uint64_t(maxVertices) * stride;
    if (vertexBytes > UINT32_MAX || indexBytes > UINT32_MAX)
        return false;
    // Indices of quads that need expanding go to a CPU array, because release has to read them
    // back and write six for every four. With indexBytes at 0 the index buffer stays unlocked
    // until FillQuadIndexBuffer knows the actual count.
    if (m_HasIndices && IsQuadsWithoutNativeSupport())
    {
        if (m_QuadIndices.capacity() < maxIndices)
            m_QuadIndices.reserve(maxIndices);
        m_QuadIndices.resize_uninitialized(maxIndices);
        *outIndices = m_QuadIndices.data();
        indexBytes = 0;
    }
    if (!AllocateBufferSpace(uint32_t(vertexBytes), stride, uint32_t(indexBytes)))
        return false;
    *outVertices = m_Device.BeginWriteVertices(m_VertexBuffer, m_VertexWriteOffset, uint32_t(vertexBytes));
    if (*outVertices == nullptr)
        return false;
    if (indexBytes != 0)
    {
        *outIndices = m_Device.BeginWriteIndices(m_IndexBuffer, m_IndexWriteOffset, uint32_t(indexBytes));
        if (*outIndices == nullptr)
        {
            // Closes the vertex write that is already open, with no bytes written, so a failed
            // call leaves no buffer locked.
            m_Device.EndWriteVertices(m_VertexBuffer, 0);
            return false;
        }
    }
    m_ChunkLocked = true;
    return true;
}

void GenericDynamicVBO::ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    m_ChunkLocked = false;
    m_ActualVertices = actualVertices;
    m_ActualIndices = actualIndices;
    const uint32_t vertexBytes = actualVertices * m_Stride;
    m_Device.EndWriteVertices(m_VertexBuffer, vertexBytes);
    // The start is kept for drawing before the write offset moves past the chunk. Only the bytes
    // really used are skipped, not the maximum asked for in GetChunk.
    m_ChunkVertexOffset = m_VertexWriteOffset;
    m_VertexWriteOffset += vertexBytes;
    if (IsQuadsWithoutNativeSupport())
    {
        // Must follow the saving of m_ChunkVertexOffset, because allocating the index space can
        // reset m_VertexWriteOffset to 0.
        FillQuadIndexBuffer();
        m_QuadIndices.clear();
        m_QuadIndices.shrink_to_fit();
    }
    else if (m_HasIndices)
    {
        m_Device.EndWriteIndices(m_IndexBuffer, actualIndices * 2);
        m_ChunkIndexOffset = m_IndexWriteOffset;
        m_IndexWriteOffset += actualIndices * 2;
    }
}

void GenericDynamicVBO::FillQuadIndexBuffer()
{
    const uint32_t count = m_HasIndices ? m_ActualIndices : m_ActualVertices;
    if (count == 0)
        return;
    // An incomplete last quad is dropped: 10 indices make 2 quads, hence 12 triangle indices in 24
    // bytes.
    const uint32_t quads = count / 4;
    const uint32_t bytes = quads * 12;
    uint16_t* indices = nullptr;
    if (AllocateBufferSpace(0, 0, bytes))
        indices = static_cast<uint16_t*>(m_Device.BeginWriteIndices(m_IndexBuffer, m_IndexWriteOffset, bytes));
    if (indices == nullptr)
    {
        // With both counts at 0, DrawChunk skips this chunk instead of drawing without its
        // indices.
        m_ActualVertices = 0;
        m_ActualIndices = 0;
        return;
    }
    TranslateQuadsToTriangleList(indices, m_HasIndices ? m_QuadIndices.data() : nullptr, quads * 4);
    // From here the chunk is an ordinary indexed triangle list. These fields change only after the
    // translation, which still needs the old m_HasIndices to choose between the stored indices and
    // consecutive vertices.
    m_PrimitiveType = kPrimitiveTriangles;
    m_HasIndices = true;
    m_ActualIndices = quads * 6;
    m_Device.EndWriteIndices(m_IndexBuffer, bytes);
    m_ChunkIndexOffset = m_IndexWriteOffset;
    m_IndexWriteOffset += bytes;
}

void GenericDynamicVBO::DrawChunk(const ChannelAssigns& channels, VertexDeclaration* declaration)
{
    // Nothing is drawn for an empty chunk, and the stride test also guards the divisions below.
    if ((m_HasIndices && m_ActualIndices == 0) || m_ActualVertices == 0 || m_Stride == 0)
        return;
    VertexStreamSource stream;
    stream.buffer = m_VertexBuffer;
    stream.stride = m_Stride;
    DrawBuffersRange range;
    range.topology = uint32_t(m_PrimitiveType);
    range.vertexCount = m_ActualVertices;
    if (m_HasIndices)
    {
        range.firstIndexByte = m_ChunkIndexOffset;
        range.indexCount = m_ActualIndices;
        // Indices count from the chunk's own first vertex, so the base moves them to its place in
        // the buffer: at byte 128 with stride 32, index 0 reads vertex 4.
        range.baseVertex = m_ChunkVertexOffset / m_Stride;
    }
    else
        range.firstVertex = m_ChunkVertexOffset / m_Stride;
    m_Device.DrawBuffers(m_HasIndices ? m_IndexBuffer : nullptr, &stream, 1, &range, 1, declaration, channels);
}
