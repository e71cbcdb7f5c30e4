/*
 * Merges meshes, sprites and billboards on the CPU into one chunk of the device's dynamic vertex
 * buffer, so that they draw with one call. Beginning a batch asks for the chunk and sets two write
 * cursors; each append writes at the cursors and moves them by what it wrote; ending the batch
 * releases the chunk with the totals reached and draws it. The state between these calls is one
 * file-level record, so batches cannot nest or overlap. If no chunk was acquired, appends write
 * nothing and the end draws nothing.
 */
#include "Runtime/GfxDevice/DynamicBatching.h"

#include <ctime>
#include <cstring>
#include <emmintrin.h>
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/TransformVertex.h"
#include "Runtime/Graphics/SpriteVertex.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // Bits 2 to 6 of the channel mask, 4 + 8 + 16 + 32 + 64 = 0x7C: colour and the four
    // texture-coordinate channels.
    const unsigned kColorAndTexCoordMask = 0x7C;

    // The one open batch of the process; only the thread driving the real device opens it.
    struct DynamicBatchState
    {
        // True only while both cursors point into a chunk; the appending methods test it before
        // they write.
        bool chunkAcquired = false;
        // Kept apart from chunkAcquired so that a batch whose chunk request failed is still closed
        // by EndDynamicBatching.
        bool open = false;
        int64_t startTime = 0;
        ChannelAssigns channels;
        unsigned channelMask = 0;
        unsigned stride = 0;
        VertexDeclaration* declaration = nullptr;
        GfxPrimitiveType topology = kPrimitiveTriangles;
        size_t maxVertices = 0;
        size_t maxIndices = 0;
        uint8_t* vertexCursor = nullptr;
        // Stays indexTotal entries past the chunk's start; strip joining reads the entry just
        // before it.
        uint16_t* indexCursor = nullptr;
        // Also the base of the next mesh's indices. These are 16 bits wide, so they can reach
        // 65536 vertices at most.
        size_t vertexTotal = 0;
        size_t indexTotal = 0;
        int mergedMeshes = 0;
    };
    DynamicBatchState s_Batch;
    TransformBillboardsFunction* s_TransformBillboards = nullptr;

    // Nanoseconds from a monotonic clock: only differences mean anything, and setting the system
    // time does not disturb them.
    int64_t HostClockTicks()
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    // Eight indices per add, then four, then one by one: nothing is read or written past count.
    inline void RebaseIndices(uint16_t* dst, const uint16_t* src, size_t count, uint16_t delta)
    {
        // The addition wraps at 65536, which lets a delta stand for a move downwards too.
        const __m128i add = _mm_set1_epi16(short(delta));
        size_t i = 0;
        for (; i + 8 <= count; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), add));
        // Fewer than eight indices are left here, so one step of four is enough: 15 indices go as
        // 8 + 4 + 3.
        if (i + 4 <= count)
        {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i)), add));
            i += 4;
        }
        for (; i < count; ++i)
            dst[i] = uint16_t(src[i] + delta);
    }
}

// Division drops an incomplete last primitive, so 8 triangle indices count as 2. The strip cases
// test the count first because the unsigned subtraction would wrap to a huge number.
size_t PrimitiveCountOfIndices(int topology, size_t indices)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return indices / 3;
    case kPrimitiveTriangleStrip: return indices >= 2 ? indices - 2 : 0;
    case kPrimitiveQuads: return indices / 4;
    case kPrimitiveLines: return indices / 2;
    case kPrimitiveLineStrip: return indices >= 1 ? indices - 1 : 0;
    case kPrimitivePoints: return indices;
    default: return 0;
    }
}

// The merge runs these once per mesh of a batch; inlined there, they cost no calls of their own.
namespace
{
    inline __attribute__((always_inline)) size_t TransformIndicesOfMesh(uint16_t* dst, const void* src, size_t byteOffset, size_t count,
                                                                       size_t firstVertex, size_t base, bool strip)
    {
        const uint16_t* source = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(src) + byteOffset);
        // May wrap on purpose: base 10 and firstVertex 100 give 65446, and index 103 + 65446 wraps
        // to 13, the fourth vertex after the base.
        const uint16_t delta = uint16_t(base - firstVertex);
        uint16_t* out = dst;
        if (count == 0)
            return 0;
        // A base other than 0 is taken to mean that a strip was already written, so dst[-1] must
        // be its last index. After 0 1 2 3, the same strip at base 4 adds 3 4 4 5 6 7: six entries
        // for four indices.
        if (strip && base != 0)
        {
            // Degenerate triangles between the previous strip and this one.
            out[0] = dst[-1];
            out[1] = uint16_t(source[0] + delta);
            out += 2;
        }
        RebaseIndices(out, source, count, delta);
        out += count;
        // An even length keeps the next strip starting on an even position; on an odd one its
        // triangles would face the other way. Five indices with joining entries take 2 + 5 + 1 =
        // 8.
        if (strip && (count & 1) != 0)
        {
            *out = out[-1];
            ++out;
        }
        // Joining and padding entries are included, so callers must advance by this value and not
        // by count.
        return size_t(out - dst);
    }

    // Where the mesh's channels are, then the transform.
    inline __attribute__((always_inline)) void TransformVerticesOfMesh(uint8_t* dst, const Matrix4x4f& matrix, const VertexBufferData& data,
                                                                       size_t firstVertex, size_t count, unsigned channelMask,
                                                                       GfxTransformVerticesFlags flags)
    {
        const ChannelInfo& position = data.channels[kShaderChannelVertex];
        const StreamInfo& stream = data.streams[position.stream];
        StridedVertexSource source;
        // The source starts at firstVertex, which is why the indices are lowered by the same
        // amount.
        source.source = data.buffer + stream.offset + position.offset + firstVertex * stream.stride;
        source.sourceStride = stream.stride;
        // Stays -1 for a channel that the mask leaves out.
        source.normalOffset = -1;
        source.tangentOffset = -1;
        // Normal and tangent are found relative to the position and with its stride, so both must
        // share its stream. The difference is signed because either may lie before the position.
        if ((channelMask & (1u << kShaderChannelNormal)) != 0)
            source.normalOffset = int(data.channels[kShaderChannelNormal].offset) - int(position.offset);
        if ((channelMask & (1u << kShaderChannelTangent)) != 0)
            source.tangentOffset = int(data.channels[kShaderChannelTangent].offset) - int(position.offset);

        unsigned block = channelMask & kColorAndTexCoordMask;
        source.copySource = nullptr;
        source.copyStride = 0;
        source.copyByteCount = 0;
        if (block != 0)
        {
            // The lowest set bit names the channel where the block starts. One address and one
            // stride serve the whole block, so its channels must lie back to back in one stream,
            // in channel order.
            const ChannelInfo& channel = data.channels[__builtin_ctz(block)];
            const StreamInfo& copyStream = data.streams[channel.stream];
            source.copySource = data.buffer + copyStream.offset + channel.offset + firstVertex * copyStream.stride;
            source.copyStride = copyStream.stride;
            // Each round clears the lowest set bit and adds that channel's size: a four-byte
            // colour and a two-float coordinate give 4 + 8 = 12 bytes per vertex.
            for (; block != 0; block &= block - 1)
            {
                const ChannelInfo& c = data.channels[__builtin_ctz(block)];
                source.copyByteCount += GetChannelFormatSize(c.format) * c.dimension;
            }
        }
        TransformVerticesStrided(dst, matrix, unsigned(count), source, flags);
    }
}

// Callers outside the merge come through here and get the same code as the merge, so a change to
// the helper reaches both.
size_t TransformIndices(uint16_t* dst, const void* src, size_t byteOffset, size_t count, size_t firstVertex, size_t base, bool strip)
{
    return TransformIndicesOfMesh(dst, src, byteOffset, count, firstVertex, base, strip);
}

size_t TransformVertices(uint8_t* dst, const Matrix4x4f& matrix, const VertexBufferData& data, size_t firstVertex, size_t count,
                         unsigned channelMask, GfxTransformVerticesFlags flags)
{
    TransformVerticesOfMesh(dst, matrix, data, firstVertex, count, channelMask, flags);
    return count;
}

// Sprite indices count from 0, so base alone moves them. Nothing is joined or split, which means
// they must already suit the topology they are drawn with.
void TransformSprite(uint8_t* vertexDst, uint16_t* indexDst, unsigned channelMask, const Matrix4x4f* matrix, const SpriteVertex* vertices,
                     unsigned vertexCount, const uint16_t* indices, unsigned indexCount, ColorRGBA32 color, size_t base)
{
    // Constant channels are read through a zero stride.
    Vector3f normal(0.0f, 0.0f, -1.0f);
    Vector4f tangent(1.0f, 0.0f, 0.0f, -1.0f);
    SpriteVertex* sprite = const_cast<SpriteVertex*>(vertices);
    StrideIterator<Vector3f> positions(&sprite->pos, sizeof(SpriteVertex));
    StrideIterator<Vector3f> normals((channelMask & (1u << kShaderChannelNormal)) != 0 ? &normal : nullptr, 0);
    // Points at this call's own copy of the colour, which is valid only until the function
    // returns.
    StrideIterator<ColorRGBA32> colors((channelMask & (1u << kShaderChannelColor)) != 0 ? &color : nullptr, 0);
    StrideIterator<Vector2f> uv0((channelMask & (1u << kShaderChannelTexCoord0)) != 0 ? &sprite->uv : nullptr, sizeof(SpriteVertex));
    StrideIterator<Vector4f> tangents((channelMask & (1u << kShaderChannelTangent)) != 0 ? &tangent : nullptr, 0);
    TransformVerticesStridedSeparatePointersREF(vertexDst, matrix != nullptr ? *matrix : Matrix4x4f::identity, vertexCount, positions, normals,
                                                colors, uv0, StrideIterator<Vector2f>(nullptr, 0), tangents);
    if (base == 0)
        std::memcpy(indexDst, indices, size_t(indexCount) * sizeof(uint16_t));
    else
        RebaseIndices(indexDst, indices, indexCount, uint16_t(base));
}

// Indices are copied without rebasing, and joining depends on count instead of a base. Appending
// strips 0 1 2 and 5 6 7 to an empty list gives 0 1 2 2 2 5 5 6 7 7. A strip can need three
// entries more than n, so dst must have room for them.
void AppendMeshIndices(uint16_t* dst, size_t& count, const uint16_t* src, size_t n, bool strip)
{
    if (n == 0)
        return;
    if (strip && count != 0)
    {
        dst[count] = dst[count - 1];
        dst[count + 1] = src[0];
        count += 2;
    }
    std::memcpy(dst + count, src, n * sizeof(uint16_t));
    count += n;
    if (strip && (n & 1) != 0)
    {
        dst[count] = dst[count - 1];
        ++count;
    }
}

// The stride must equal the bytes that channelMask yields per vertex, since the vertex cursor
// moves by it.
void GfxDevice::BeginDynamicBatching(const ChannelAssigns& shaderChannels, unsigned channelMask, unsigned stride, VertexDeclaration* vertexDecl,
                                     size_t maxVertices, size_t maxIndices, GfxPrimitiveType topology)
{
    DynamicBatchState& batch = s_Batch;
    // Read first, so that the measured time includes getting the chunk.
    batch.startTime = HostClockTicks();
    batch.channels = shaderChannels;
    batch.channelMask = channelMask;
    batch.stride = stride;
    batch.declaration = vertexDecl;
    batch.topology = topology;
    batch.maxVertices = maxVertices;
    // Quads are written as two triangles each.
    batch.maxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    batch.vertexTotal = 0;
    batch.indexTotal = 0;
    batch.mergedMeshes = 0;
    batch.open = true;
    void* vertices = nullptr;
    void* indices = nullptr;
    // The chunk gets the topology actually written. Ten quad indices reserve 10 / 4 * 6 = 12
    // entries, because dividing first drops the incomplete quad.
    const GfxPrimitiveType chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    batch.chunkAcquired = GetDynamicVBO().GetChunk(stride, uint32_t(maxVertices), uint32_t(batch.maxIndices), chunkTopology, &vertices, &indices);
    batch.vertexCursor = static_cast<uint8_t*>(vertices);
    batch.indexCursor = static_cast<uint16_t*>(indices);
    if (batch.vertexCursor == nullptr || batch.indexCursor == nullptr)
        batch.chunkAcquired = false;
}

// Returns the vertices added, or 0 when nothing was written. Indices are written while vertexTotal
// still counts only the earlier meshes.
unsigned GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, unsigned firstVertex, unsigned vertexCount,
                                     const uint16_t* indices, unsigned indexCount, GfxTransformVerticesFlags flags)
{
    DynamicBatchState& batch = s_Batch;
    // Without a chunk there is nowhere to write.
    if (!batch.chunkAcquired || indices == nullptr)
        return 0;
    size_t written;
    if (batch.topology == kPrimitiveQuads)
    {
        const size_t quads = indexCount / 4;
        // The split quads go through temporary memory so that the shared index helper can rebase
        // them like any triangle list.
        dynamic_array<uint16_t> triangles(kMemTempAlloc);
        triangles.resize_uninitialized(quads * 6);
        for (size_t q = 0; q < quads; ++q)
        {
            const uint16_t* in = indices + q * 4;
            uint16_t* out = triangles.data() + q * 6;
            // Splits along the first and third corners: 0 1 2 3 becomes 0 1 2 and 0 2 3, with the
            // winding kept.
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = in[0];
            out[4] = in[2];
            out[5] = in[3];
        }
        written = TransformIndicesOfMesh(batch.indexCursor, triangles.data(), 0, triangles.size(), firstVertex, batch.vertexTotal, false);
    }
    else
        written = TransformIndicesOfMesh(batch.indexCursor, indices, 0, indexCount, firstVertex, batch.vertexTotal,
                                   batch.topology == kPrimitiveTriangleStrip);
    TransformVerticesOfMesh(batch.vertexCursor, matrix, vertices, firstVertex, vertexCount, batch.channelMask, flags);
    // Moves by the entries written, which for a strip can exceed indexCount.
    batch.indexCursor += written;
    batch.vertexCursor += size_t(vertexCount) * batch.stride;
    batch.indexTotal += written;
    // Raised only after the indices are out: with 24 vertices in the first mesh, the second is
    // rebased by 24.
    batch.vertexTotal += vertexCount;
    ++batch.mergedMeshes;
    return vertexCount;
}

void GfxDevice::DynamicBatchSprite(const Matrix4x4f* matrix, const SpriteVertex* vertices, unsigned vertexCount, const uint16_t* indices,
                                   unsigned indexCount, ColorRGBA32 color)
{
    DynamicBatchState& batch = s_Batch;
    if (!batch.chunkAcquired || vertices == nullptr || indices == nullptr)
        return;
    TransformSprite(batch.vertexCursor, batch.indexCursor, batch.channelMask, matrix, vertices, vertexCount, indices, indexCount, color,
                    batch.vertexTotal);
    batch.vertexCursor += size_t(vertexCount) * batch.stride;
    batch.indexCursor += indexCount;
    batch.vertexTotal += vertexCount;
    batch.indexTotal += indexCount;
    ++batch.mergedMeshes;
}

// One function serves the whole process; passing null makes billboard appends do nothing again.
void SetTransformBillboardsFunction(TransformBillboardsFunction* function)
{
    s_TransformBillboards = function;
}

void GfxDevice::DynamicBatchBillboards(const Billboard* const* billboards, int count, float* instanceData, int floatCount)
{
    DynamicBatchState& batch = s_Batch;
    if (!batch.chunkAcquired || s_TransformBillboards == nullptr || billboards == nullptr || instanceData == nullptr)
        return;
    // Start at zero because the registered function reports its output through them, and the
    // cursors move by exactly that.
    size_t vertices = 0;
    size_t indices = 0;
    const size_t instances =
        s_TransformBillboards(batch.vertexCursor, batch.indexCursor, batch.vertexTotal, billboards, count, instanceData, floatCount, vertices, indices);
    batch.vertexCursor += vertices * batch.stride;
    batch.indexCursor += indices;
    batch.vertexTotal += vertices;
    batch.indexTotal += indices;
    // Counts billboard instances, not calls, so one call can add many.
    batch.mergedMeshes += int(instances);
}

void GfxDevice::EndDynamicBatching(TransformType transformType)
{
    DynamicBatchState& batch = s_Batch;
    if (!batch.open)
        return;
    // Cleared before anything else, so a second end without a new begin returns at once.
    batch.open = false;
    if (!batch.chunkAcquired)
        return;
    batch.chunkAcquired = false;
    DynamicVBO& vbo = GetDynamicVBO();
    // The real totals replace the maximums reserved at the start, and must be handed over before
    // the draw.
    vbo.ReleaseChunk(uint32_t(batch.vertexTotal), uint32_t(batch.indexTotal));
    // The vertices are in world space already.
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    vbo.DrawChunk(batch.channels, batch.declaration);
    if (m_Stats.IsGatheringStats())
    {
        // Quads reached the chunk as two triangles each.
        const GfxPrimitiveType drawn = batch.topology == kPrimitiveQuads ? kPrimitiveTriangles : batch.topology;
        // For strips the count includes the degenerate joining triangles: 10 entries count as 8.
        m_Stats.AddDynamicBatch(int(PrimitiveCountOfIndices(drawn, batch.indexTotal)), int(batch.vertexTotal), batch.mergedMeshes);
        // Spans the whole batch from begin through the draw call, including the caller's work
        // between appends.
        m_Stats.AddDynamicBatchingTime(HostClockTicks() - batch.startTime);
    }
}
