#include "Runtime/Graphics/Mesh/TransformVertex.h"

#include <cmath>
#include <cstring>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

namespace
{
    inline Vector3f ReadVector3(const uint8_t* p)
    {
        Vector3f v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    }

    inline uint8_t* WriteFloats(uint8_t* out, const float* values, size_t count)
    {
        std::memcpy(out, values, count * sizeof(float));
        return out + count * sizeof(float);
    }

    inline uint8_t* WriteVector3(uint8_t* out, const Vector3f& v)
    {
        const float values[3] = { v.x, v.y, v.z };
        return WriteFloats(out, values, 3);
    }

    struct InnerLoopParams
    {
        const Matrix4x4f* matrix;
        const Matrix3x3f* normalMatrix;
        const Matrix3x3f* tangentMatrix;
        const uint8_t* source;
        int normalOffset;
        int tangentOffset;
        int sourceStride;
        const uint8_t* copySource;
        int copyStride;
        int copyFloats;
        uint32_t flags;
    };

    // One loop for every channel combination; the switches are resolved at compile time.
    template<bool kHasNormal, bool kHasTangent, bool kAddDefaults>
    void TransformVerticesInnerLoop(const InnerLoopParams& p, unsigned vertexCount, uint8_t* out)
    {
        const uint8_t* source = p.source;
        const uint8_t* copy = p.copySource;
        for (unsigned i = 0; i < vertexCount; ++i)
        {
            out = WriteVector3(out, p.matrix->MultiplyPoint3(ReadVector3(source)));
            if (kHasNormal)
                out = WriteVector3(out, p.normalMatrix->MultiplyVector3(ReadVector3(source + p.normalOffset)));
            if (kAddDefaults)
            {
                if (!kHasNormal && (p.flags & kTransformAddDefaultNormal))
                    out = WriteVector3(out, Vector3f(0.0f, 0.0f, 1.0f));
                if (p.flags & kTransformAddDefaultColor)
                {
                    const uint32_t white = 0xFFFFFFFFu;
                    std::memcpy(out, &white, sizeof(white));
                    out += sizeof(white);
                }
                if (p.flags & kTransformAddDefaultUV)
                {
                    std::memset(out, 0, 8);
                    out += 8;
                }
            }
            if (copy != nullptr)
            {
                std::memcpy(out, copy, size_t(p.copyFloats) * sizeof(float));
                out += size_t(p.copyFloats) * sizeof(float);
                copy += p.copyStride;
            }
            if (kHasTangent)
            {
                float tangent[4];
                std::memcpy(tangent, source + p.tangentOffset, sizeof(tangent));
                const Vector3f xyz = p.tangentMatrix->MultiplyVector3(Vector3f(tangent[0], tangent[1], tangent[2]));
                const float values[4] = { xyz.x, xyz.y, xyz.z, tangent[3] };
                out = WriteFloats(out, values, 4);
            }
            else if (kAddDefaults && (p.flags & kTransformAddDefaultTangent))
            {
                const float values[4] = { 1.0f, 0.0f, 0.0f, 1.0f };
                out = WriteFloats(out, values, 4);
            }
            source += p.sourceStride;
        }
    }
}

void TransformVerticesStridedREF(uint8_t* destination, const Matrix4x4f& matrix, unsigned vertexCount, const uint8_t* source,
                                 int normalOffset, int tangentOffset, int sourceStride, const uint8_t* copySource, int copyStride,
                                 int copyByteCount, GfxTransformVerticesFlags flags)
{
    Matrix3x3f normalMatrix(matrix);
    if ((uint32_t(flags) & kTransformNormalsInverseTranspose) != 0)
        normalMatrix.InvertTranspose();
    const Matrix3x3f tangentMatrix(matrix);
    InnerLoopParams p;
    p.matrix = &matrix;
    p.normalMatrix = &normalMatrix;
    p.tangentMatrix = &tangentMatrix;
    p.source = source;
    p.normalOffset = normalOffset;
    p.tangentOffset = tangentOffset;
    p.sourceStride = sourceStride;
    p.copyFloats = copyByteCount / 4;
    p.copySource = p.copyFloats > 0 ? copySource : nullptr;
    p.copyStride = copyStride;
    p.flags = uint32_t(flags);

    const bool normal = normalOffset >= 0;
    const bool tangent = tangentOffset >= 0;
    const bool defaults = (p.flags & kTransformAddDefaults) != 0;
    const int variant = (normal ? 1 : 0) | (tangent ? 2 : 0) | (defaults ? 4 : 0);
    switch (variant)
    {
    case 0: TransformVerticesInnerLoop<false, false, false>(p, vertexCount, destination); break;
    case 1: TransformVerticesInnerLoop<true, false, false>(p, vertexCount, destination); break;
    case 2: TransformVerticesInnerLoop<false, true, false>(p, vertexCount, destination); break;
    case 3: TransformVerticesInnerLoop<true, true, false>(p, vertexCount, destination); break;
    case 4: TransformVerticesInnerLoop<false, false, true>(p, vertexCount, destination); break;
    case 5: TransformVerticesInnerLoop<true, false, true>(p, vertexCount, destination); break;
    case 6: TransformVerticesInnerLoop<false, true, true>(p, vertexCount, destination); break;
    default: TransformVerticesInnerLoop<true, true, true>(p, vertexCount, destination); break;
    }
}

void TransformVerticesStridedSeparatePointersREF(uint8_t* destination, const Matrix4x4f& matrix, unsigned vertexCount,
                                                 StrideIterator<Vector3f> positions, StrideIterator<Vector3f> normals,
                                                 StrideIterator<ColorRGBA32> colors, StrideIterator<Vector2f> uv0,
                                                 StrideIterator<Vector2f> uv1, StrideIterator<Vector4f> tangents)
{
    Matrix3x3f normalMatrix(matrix);
    const Vector3f column(matrix.Get(0, 0), matrix.Get(1, 0), matrix.Get(2, 0));
    const float scale = std::sqrt(column.x * column.x + column.y * column.y + column.z * column.z);
    if (scale > 0.000001f)
        normalMatrix *= 1.0f / scale;
    uint8_t* out = destination;
    for (unsigned i = 0; i < vertexCount; ++i)
    {
        out = WriteVector3(out, matrix.MultiplyPoint3(*positions));
        ++positions;
        if (normals.GetPointer() != nullptr)
        {
            out = WriteVector3(out, normalMatrix.MultiplyVector3(*normals));
            ++normals;
        }
        if (colors.GetPointer() != nullptr)
        {
            std::memcpy(out, &*colors, 4);
            out += 4;
            ++colors;
        }
        if (uv0.GetPointer() != nullptr)
        {
            std::memcpy(out, &*uv0, 8);
            out += 8;
            ++uv0;
        }
        if (uv1.GetPointer() != nullptr)
        {
            std::memcpy(out, &*uv1, 8);
            out += 8;
            ++uv1;
        }
        if (tangents.GetPointer() != nullptr)
        {
            const Vector4f& t = *tangents;
            const Vector3f xyz = normalMatrix.MultiplyVector3(Vector3f(t.x, t.y, t.z));
            const float values[4] = { xyz.x, xyz.y, xyz.z, t.w };
            out = WriteFloats(out, values, 4);
            ++tangents;
        }
    }
}
