#include "Runtime/Graphics/Mesh/TransformVertex.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>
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

    // The attribute block after the normal: colours and texture coordinates, a few floats.
    // Fixed sizes keep the copy inline instead of a library call per vertex.
    inline uint8_t* CopyFloats(uint8_t* out, const uint8_t* copy, int floats)
    {
        switch (floats)
        {
        case 1: std::memcpy(out, copy, 4); break;
        case 2: std::memcpy(out, copy, 8); break;
        case 3: std::memcpy(out, copy, 12); break;
        case 4: std::memcpy(out, copy, 16); break;
        case 5: std::memcpy(out, copy, 20); break;
        case 6: std::memcpy(out, copy, 24); break;
        default: std::memcpy(out, copy, size_t(floats) * sizeof(float)); break;
        }
        return out + size_t(floats) * sizeof(float);
    }

    // A 3x4 transform held in registers, one column per register.
    struct ColumnMatrix
    {
        __m128 c0, c1, c2, c3;

        static ColumnMatrix FromMatrix4x4(const Matrix4x4f& m)
        {
            return { _mm_loadu_ps(&m.m_Data[0]), _mm_loadu_ps(&m.m_Data[4]), _mm_loadu_ps(&m.m_Data[8]), _mm_loadu_ps(&m.m_Data[12]) };
        }
        static ColumnMatrix FromMatrix3x3(const Matrix3x3f& m)
        {
            const float* d = m.m_Data;
            return { _mm_setr_ps(d[0], d[1], d[2], 0.0f), _mm_setr_ps(d[3], d[4], d[5], 0.0f), _mm_setr_ps(d[6], d[7], d[8], 0.0f), _mm_setzero_ps() };
        }
        // Only the first three lanes of v are read.
        __m128 Multiply(__m128 v, bool point) const
        {
            const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
            const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
            const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
            __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z));
            return point ? _mm_add_ps(r, c3) : r;
        }
    };

    // A wide access reads or writes four bytes past the three floats. Inside a vertex that is
    // not the last one they belong to this vertex or the next, and a later write covers them.
    template<bool kWide>
    inline __m128 LoadVector3(const uint8_t* p)
    {
        if (kWide)
            return _mm_loadu_ps(reinterpret_cast<const float*>(p));
        float v[3];
        std::memcpy(v, p, sizeof(v));
        return _mm_setr_ps(v[0], v[1], v[2], 0.0f);
    }

    template<bool kWide>
    inline uint8_t* StoreVector3(uint8_t* out, __m128 v)
    {
        if (kWide)
            _mm_storeu_ps(reinterpret_cast<float*>(out), v);
        else
        {
            _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
            _mm_store_ss(reinterpret_cast<float*>(out + 8), _mm_movehl_ps(v, v));
        }
        return out + 12;
    }

    // How a vertex's attribute block is copied: not at all, by its size, or as sixteen bytes
    // whose excess a later write covers.
    enum CopyMode { kCopyNone, kCopyExact, kCopyWide };

    template<bool kHasNormal, bool kHasTangent, bool kAddDefaults, bool kWide, CopyMode kCopy>
    inline uint8_t* TransformOneVertex(const ColumnMatrix& matrix, const ColumnMatrix& normalMatrix, const Matrix3x3f& tangentMatrix,
                                       const uint8_t* source, int normalOffset, int tangentOffset, const uint8_t* copy, int copyFloats,
                                       uint32_t flags, uint8_t* out)
    {
        out = StoreVector3<kWide>(out, matrix.Multiply(LoadVector3<kWide>(source), true));
        if (kHasNormal)
            out = StoreVector3<kWide>(out, normalMatrix.Multiply(LoadVector3<kWide>(source + normalOffset), false));
        if (kAddDefaults)
        {
            if (!kHasNormal && (flags & kTransformAddDefaultNormal))
                out = WriteVector3(out, Vector3f(0.0f, 0.0f, 1.0f));
            if (flags & kTransformAddDefaultColor)
            {
                const uint32_t white = 0xFFFFFFFFu;
                std::memcpy(out, &white, sizeof(white));
                out += sizeof(white);
            }
            if (flags & kTransformAddDefaultUV)
            {
                std::memset(out, 0, 8);
                out += 8;
            }
        }
        if (kCopy == kCopyWide)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(copy)));
            out += size_t(copyFloats) * sizeof(float);
        }
        else if (kCopy == kCopyExact)
            out = CopyFloats(out, copy, copyFloats);
        if (kHasTangent)
        {
            float tangent[4];
            std::memcpy(tangent, source + tangentOffset, sizeof(tangent));
            const Vector3f xyz = tangentMatrix.MultiplyVector3(Vector3f(tangent[0], tangent[1], tangent[2]));
            const float values[4] = { xyz.x, xyz.y, xyz.z, tangent[3] };
            out = WriteFloats(out, values, 4);
        }
        else if (kAddDefaults && (flags & kTransformAddDefaultTangent))
        {
            const float values[4] = { 1.0f, 0.0f, 0.0f, 1.0f };
            out = WriteFloats(out, values, 4);
        }
        return out;
    }

    // One loop for every channel combination; the switches are resolved at compile time.
    // The matrices and parameters are copied to locals first: the output is written through
    // a byte pointer, which could alias them and would force a reload of every element per vertex.
    // Every vertex but the last takes wide loads and stores; the last stays inside its own bytes.
    template<bool kHasNormal, bool kHasTangent, bool kAddDefaults, CopyMode kCopy>
    void TransformVerticesInnerLoop(const InnerLoopParams& p, unsigned vertexCount, uint8_t* out)
    {
        const ColumnMatrix matrix = ColumnMatrix::FromMatrix4x4(*p.matrix);
        const ColumnMatrix normalMatrix = ColumnMatrix::FromMatrix3x3(*p.normalMatrix);
        const Matrix3x3f tangentMatrix = *p.tangentMatrix;
        const uint8_t* source = p.source;
        const uint8_t* copy = p.copySource;
        const int normalOffset = p.normalOffset;
        const int tangentOffset = p.tangentOffset;
        const int sourceStride = p.sourceStride;
        const int copyStride = p.copyStride;
        const int copyFloats = p.copyFloats;
        const uint32_t flags = p.flags;
        constexpr CopyMode kLastCopy = kCopy == kCopyNone ? kCopyNone : kCopyExact;
        unsigned i = 0;
        // A stride under four bytes would let a wide load of one vertex reach past the next.
        if (sourceStride >= 4)
            for (; i + 1 < vertexCount; ++i)
            {
                out = TransformOneVertex<kHasNormal, kHasTangent, kAddDefaults, true, kCopy>(matrix, normalMatrix, tangentMatrix, source, normalOffset,
                                                                                            tangentOffset, copy, copyFloats, flags, out);
                source += sourceStride;
                if (kCopy != kCopyNone)
                    copy += copyStride;
            }
        for (; i < vertexCount; ++i)
        {
            out = TransformOneVertex<kHasNormal, kHasTangent, kAddDefaults, false, kLastCopy>(matrix, normalMatrix, tangentMatrix, source, normalOffset,
                                                                                             tangentOffset, copy, copyFloats, flags, out);
            source += sourceStride;
            if (kCopy != kCopyNone)
                copy += copyStride;
        }
    }

    template<bool kHasNormal, bool kHasTangent, bool kAddDefaults>
    void TransformVerticesWithCopy(const InnerLoopParams& p, unsigned vertexCount, uint8_t* out)
    {
        const int copyBytes = p.copyFloats * int(sizeof(float));
        if (p.copySource == nullptr)
            TransformVerticesInnerLoop<kHasNormal, kHasTangent, kAddDefaults, kCopyNone>(p, vertexCount, out);
        // Sixteen bytes from one vertex's block must end before the next vertex's block does.
        else if (copyBytes <= 16 && p.copyStride + copyBytes >= 16)
            TransformVerticesInnerLoop<kHasNormal, kHasTangent, kAddDefaults, kCopyWide>(p, vertexCount, out);
        else
            TransformVerticesInnerLoop<kHasNormal, kHasTangent, kAddDefaults, kCopyExact>(p, vertexCount, out);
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
    case 0: TransformVerticesWithCopy<false, false, false>(p, vertexCount, destination); break;
    case 1: TransformVerticesWithCopy<true, false, false>(p, vertexCount, destination); break;
    case 2: TransformVerticesWithCopy<false, true, false>(p, vertexCount, destination); break;
    case 3: TransformVerticesWithCopy<true, true, false>(p, vertexCount, destination); break;
    case 4: TransformVerticesWithCopy<false, false, true>(p, vertexCount, destination); break;
    case 5: TransformVerticesWithCopy<true, false, true>(p, vertexCount, destination); break;
    case 6: TransformVerticesWithCopy<false, true, true>(p, vertexCount, destination); break;
    default: TransformVerticesWithCopy<true, true, true>(p, vertexCount, destination); break;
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
