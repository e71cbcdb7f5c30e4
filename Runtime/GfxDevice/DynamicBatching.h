#pragma once

// The CPU side of dynamic batching: indices rebased into one 16-bit index list, vertices
// brought into world space and packed into one interleaved stream.

#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Matrix4x4f;
class ColorRGBA32;
struct VertexBufferData;
struct SpriteVertex;

// Primitives drawn from that many indices (a quad counts as one); 0 for an unknown topology.
size_t PrimitiveCountOfIndices(int topology, size_t indices);

// Every index moves by (base - firstVertex). A strip placed after others (base not 0)
// starts with two joining indices, and an odd-length strip ends with its last index once
// more, so the winding of what follows is kept. Returns the indices written.
size_t TransformIndices(uint16_t* dst, const void* src, size_t byteOffset, size_t count, size_t firstVertex, size_t base, bool strip);

// Position, normal (mask bit 1) and tangent (bit 7) through the matrix; the mask's colour
// and texture-coordinate channels copied as one block. Returns count.
size_t TransformVertices(uint8_t* dst, const Matrix4x4f& matrix, const VertexBufferData& data, size_t firstVertex, size_t count,
                         unsigned channelMask, GfxTransformVerticesFlags flags);

// Sprite vertices through the matrix (none: as they are) with the colour given, the
// normal (0, 0, -1) and tangent (1, 0, 0, -1) when the mask asks; indices moved by base.
void TransformSprite(uint8_t* vertexDst, uint16_t* indexDst, unsigned channelMask, const Matrix4x4f* matrix, const SpriteVertex* vertices,
                     unsigned vertexCount, const uint16_t* indices, unsigned indexCount, ColorRGBA32 color, size_t base);

// Appends at dst[count] and advances count; strips are joined as TransformIndices joins them.
void AppendMeshIndices(uint16_t* dst, size_t& count, const uint16_t* src, size_t n, bool strip);

struct Billboard;

// Writes batched billboard geometry: the vertices at vertexDst, the indices (rebased by
// firstVertex) at indexDst, for instances of 8 floats each. Returns the instances written
// and the vertex and index counts through the last two. The billboard batcher above the
// device registers it; until then billboards write nothing.
typedef size_t TransformBillboardsFunction(uint8_t* vertexDst, uint16_t* indexDst, size_t firstVertex, const Billboard* const* billboards,
                                           int billboardCount, const float* instanceData, int floatCount, size_t& outVertices,
                                           size_t& outIndices);
void SetTransformBillboardsFunction(TransformBillboardsFunction* function);
