#pragma once

// Vertex transforms of dynamic batching: strided source vertices through a matrix into
// a packed destination, optionally with default values for channels the source lacks.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/StrideIterator.h"

class Matrix4x4f;
class Vector2f;
class Vector3f;
class Vector4f;
class ColorRGBA32;

// Bits of GfxTransformVerticesFlags.
enum
{
    kTransformAddDefaultNormal = 1,   // (0, 0, 1) when the source has no normal
    kTransformAddDefaultColor = 2,    // 0xFFFFFFFF
    kTransformAddDefaultUV = 4,       // 8 zero bytes
    kTransformAddDefaultTangent = 8,  // (1, 0, 0, 1) when the source has no tangent
    kTransformNormalsInverseTranspose = 0x10,
    kTransformAddDefaults = kTransformAddDefaultNormal | kTransformAddDefaultColor | kTransformAddDefaultUV | kTransformAddDefaultTangent,
};

// Offsets are bytes from a vertex's start; negative means the channel is absent. After the
// position and normal, copyByteCount / 4 floats are copied unchanged from the copy source.
void TransformVerticesStridedREF(uint8_t* destination, const Matrix4x4f& matrix, unsigned vertexCount, const uint8_t* source,
                                 int normalOffset, int tangentOffset, int sourceStride, const uint8_t* copySource, int copyStride,
                                 int copyByteCount, GfxTransformVerticesFlags flags);

// The same transform for a caller that describes the source once per mesh.
struct StridedVertexSource
{
    const uint8_t* source;      // the first vertex's position
    const uint8_t* copySource;  // its attribute block (null: none)
    int normalOffset;
    int tangentOffset;
    int sourceStride;
    int copyStride;
    int copyByteCount;
};
void TransformVerticesStrided(uint8_t* destination, const Matrix4x4f& matrix, unsigned vertexCount, const StridedVertexSource& source,
                              GfxTransformVerticesFlags flags);

// Where the processor has AVX the transform above uses it, with the same results; the tests
// switch it off to compare. Returns the previous setting.
bool SetTransformVerticesAVXAllowed(bool allowed);

// A null iterator pointer means the channel is absent.
void TransformVerticesStridedSeparatePointersREF(uint8_t* destination, const Matrix4x4f& matrix, unsigned vertexCount,
                                                 StrideIterator<Vector3f> positions, StrideIterator<Vector3f> normals,
                                                 StrideIterator<ColorRGBA32> colors, StrideIterator<Vector2f> uv0,
                                                 StrideIterator<Vector2f> uv1, StrideIterator<Vector4f> tangents);
