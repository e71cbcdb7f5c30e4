#include "Runtime/Graphics/Mesh/TransformVertex.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <immintrin.h>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

namespace
{
    // The loops below are compiled twice, for the baseline instruction set and for AVX;
    // everything they call is inlined so that it is compiled along with them.
#define ORLIM_VERTEX_INLINE inline __attribute__((always_inline))

    inline Vector3f ReadVector3(const uint8_t* p)
    {
        Vector3f v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    }

    ORLIM_VERTEX_INLINE uint8_t* WriteFloats(uint8_t* out, const float* values, size_t count)
    {
        std::memcpy(out, values, count * sizeof(float));
        return out + count * sizeof(float);
    }

    ORLIM_VERTEX_INLINE uint8_t* WriteVector3(uint8_t* out, const Vector3f& v)
    {
        const float values[3] = { v.x, v.y, v.z };
        return WriteFloats(out, values, 3);
    }

    struct InnerLoopParams
    {
        const Matrix4x4f* matrix;
        const Matrix3x3f* normalMatrix;  // null: the matrix's own columns
        const Matrix3x3f* tangentMatrix;
        const StridedVertexSource* layout;
        int copyFloats;
        uint32_t flags;
    };

    // The attribute block after the normal: colours and texture coordinates, a few floats.
    // Fixed sizes keep the copy inline instead of a library call per vertex.
    ORLIM_VERTEX_INLINE uint8_t* CopyFloats(uint8_t* out, const uint8_t* copy, int floats)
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

    // One float of the source in every lane: with AVX a single broadcast load.
    ORLIM_VERTEX_INLINE __m128 Splat(const uint8_t* p)
    {
        float f;
        std::memcpy(&f, p, sizeof(f));
        return _mm_set1_ps(f);
    }

    // A 3x4 transform held in registers, one column per register.
    struct ColumnMatrix
    {
        __m128 c0, c1, c2, c3;

        static ORLIM_VERTEX_INLINE ColumnMatrix FromMatrix4x4(const Matrix4x4f& m)
        {
            return { _mm_loadu_ps(&m.m_Data[0]), _mm_loadu_ps(&m.m_Data[4]), _mm_loadu_ps(&m.m_Data[8]), _mm_loadu_ps(&m.m_Data[12]) };
        }
        static ORLIM_VERTEX_INLINE ColumnMatrix FromMatrix3x3(const Matrix3x3f& m)
        {
            const float* d = m.m_Data;
            return { _mm_setr_ps(d[0], d[1], d[2], 0.0f), _mm_setr_ps(d[3], d[4], d[5], 0.0f), _mm_setr_ps(d[6], d[7], d[8], 0.0f), _mm_setzero_ps() };
        }
        // The three floats at p through the matrix, summed x, y, z, then the translation.
        ORLIM_VERTEX_INLINE __m128 Multiply(const uint8_t* p, bool point) const
        {
            __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, Splat(p)), _mm_mul_ps(c1, Splat(p + 4))), _mm_mul_ps(c2, Splat(p + 8)));
            return point ? _mm_add_ps(r, c3) : r;
        }
    };

    // A wide store writes four bytes past the three floats: the vertex's next attribute or
    // the next vertex, which later stores cover. The last vertex stays inside its own bytes.
    template<bool kWide>
    ORLIM_VERTEX_INLINE uint8_t* StoreVector3(uint8_t* out, __m128 v)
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

    // What follows the position and normal: supplied defaults, the copied block, the tangent.
    template<bool kHasNormal, bool kHasTangent, bool kAddDefaults, CopyMode kCopy>
    ORLIM_VERTEX_INLINE uint8_t* FinishVertex(const Matrix3x3f& tangentMatrix, const uint8_t* source, int tangentOffset, const uint8_t* copy,
                                              int copyFloats, uint32_t flags, uint8_t* out)
    {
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

    // The parameters as locals: the output is written through a byte pointer, which could
    // alias them and would force a reload of every element per vertex.
    struct LoopLocals
    {
        ColumnMatrix matrix;
        ColumnMatrix normalMatrix;
        Matrix3x3f tangentMatrix;
        const uint8_t* source;
        const uint8_t* copy;
        int normalOffset;
        int tangentOffset;
        int sourceStride;
        int copyStride;
        int copyFloats;
        uint32_t flags;

        template<bool kHasTangent>
        static ORLIM_VERTEX_INLINE LoopLocals From(const InnerLoopParams& p)
        {
            LoopLocals l;
            l.matrix = ColumnMatrix::FromMatrix4x4(*p.matrix);
            // Without the inverse transpose the normals take the matrix's own columns; the
            // fourth lane they compute is never stored.
            l.normalMatrix = p.normalMatrix != nullptr ? ColumnMatrix::FromMatrix3x3(*p.normalMatrix) : l.matrix;
            l.tangentMatrix = kHasTangent ? *p.tangentMatrix : Matrix3x3f();
            l.source = p.layout->source;
            l.copy = p.layout->copySource;
            l.normalOffset = p.layout->normalOffset;
            l.tangentOffset = p.layout->tangentOffset;
            l.sourceStride = p.layout->sourceStride;
            l.copyStride = p.layout->copyStride;
            l.copyFloats = p.copyFloats;
            l.flags = p.flags;
            return l;
        }

        // One vertex at the cursors, which then move to the next.
        template<bool kHasNormal, bool kHasTangent, bool kAddDefaults, bool kWide, CopyMode kCopy>
        ORLIM_VERTEX_INLINE uint8_t* TransformOne(uint8_t* out)
        {
            out = StoreVector3<kWide>(out, matrix.Multiply(source, true));
            if (kHasNormal)
                out = StoreVector3<kWide>(out, normalMatrix.Multiply(source + normalOffset, false));
            return Finished<kHasNormal, kHasTangent, kAddDefaults, kCopy>(out);
        }

        template<bool kHasNormal, bool kHasTangent, bool kAddDefaults, CopyMode kCopy>
        ORLIM_VERTEX_INLINE uint8_t* Finished(uint8_t* out)
        {
            out = FinishVertex<kHasNormal, kHasTangent, kAddDefaults, kCopy>(tangentMatrix, source, tangentOffset, copy, copyFloats, flags, out);
            source += sourceStride;
            if (kCopy != kCopyNone)
                copy += copyStride;
            return out;
        }
    };

    // One loop for every channel combination; the switches are resolved at compile time.
    // Every vertex but the last takes wide stores; the last stays inside its own bytes.
    template<bool kHasNormal, bool kHasTangent, bool kAddDefaults, CopyMode kCopy>
    ORLIM_VERTEX_INLINE void TransformVerticesInnerLoop(const InnerLoopParams& p, unsigned vertexCount, uint8_t* out)
    {
        LoopLocals l = LoopLocals::From<kHasTangent>(p);
        constexpr CopyMode kLastCopy = kCopy == kCopyNone ? kCopyNone : kCopyExact;
        unsigned i = 0;
        for (; i + 1 < vertexCount; ++i)
            out = l.TransformOne<kHasNormal, kHasTangent, kAddDefaults, true, kCopy>(out);
        if (i < vertexCount)
            l.TransformOne<kHasNormal, kHasTangent, kAddDefaults, false, kLastCopy>(out);
    }

    // Two vertices per eight-lane register: their positions (then normals) loaded sixteen
    // bytes each side by side, each coordinate spread over its half, multiplied and summed
    // in the order of the four-lane loop, so that every lane computes the same bits.
    struct PairMatrix
    {
        __m256 c0, c1, c2, c3;

        static __attribute__((target("avx"))) ORLIM_VERTEX_INLINE __m256 Twice(__m128 v)
        {
            return _mm256_insertf128_ps(_mm256_castps128_ps256(v), v, 1);
        }
        static __attribute__((target("avx"))) ORLIM_VERTEX_INLINE PairMatrix From(const ColumnMatrix& m)
        {
            return { Twice(m.c0), Twice(m.c1), Twice(m.c2), Twice(m.c3) };
        }
        __attribute__((target("avx"))) ORLIM_VERTEX_INLINE __m256 Multiply(const uint8_t* first, const uint8_t* second, bool point) const
        {
            const __m256 v = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(first))),
                                                  _mm_loadu_ps(reinterpret_cast<const float*>(second)), 1);
            const __m256 x = _mm256_permute_ps(v, _MM_SHUFFLE(0, 0, 0, 0));
            const __m256 y = _mm256_permute_ps(v, _MM_SHUFFLE(1, 1, 1, 1));
            const __m256 z = _mm256_permute_ps(v, _MM_SHUFFLE(2, 2, 2, 2));
            const __m256 r = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(c0, x), _mm256_mul_ps(c1, y)), _mm256_mul_ps(c2, z));
            return point ? _mm256_add_ps(r, c3) : r;
        }
    };

    // The loads read four bytes past a position or normal; a vertex that is not the last has
    // them, before its successor's own position or normal ends, once the stride is at least four.
    template<bool kHasNormal, bool kHasTangent, bool kAddDefaults, CopyMode kCopy>
    __attribute__((target("avx"))) void TransformVerticesPairLoop(const InnerLoopParams& p, unsigned vertexCount, uint8_t* out)
    {
        LoopLocals l = LoopLocals::From<kHasTangent>(p);
        const PairMatrix matrix = PairMatrix::From(l.matrix);
        const PairMatrix normalMatrix = PairMatrix::From(l.normalMatrix);
        constexpr CopyMode kLastCopy = kCopy == kCopyNone ? kCopyNone : kCopyExact;
        unsigned i = 0;
        if (l.sourceStride >= 4)
            for (; i + 2 < vertexCount; i += 2)
            {
                const uint8_t* second = l.source + l.sourceStride;
                const __m256 positions = matrix.Multiply(l.source, second, true);
                __m256 normals = positions;
                if (kHasNormal)
                    normals = normalMatrix.Multiply(l.source + l.normalOffset, second + l.normalOffset, false);
                out = StoreVector3<true>(out, _mm256_castps256_ps128(positions));
                if (kHasNormal)
                    out = StoreVector3<true>(out, _mm256_castps256_ps128(normals));
                out = l.Finished<kHasNormal, kHasTangent, kAddDefaults, kCopy>(out);
                out = StoreVector3<true>(out, _mm256_extractf128_ps(positions, 1));
                if (kHasNormal)
                    out = StoreVector3<true>(out, _mm256_extractf128_ps(normals, 1));
                out = l.Finished<kHasNormal, kHasTangent, kAddDefaults, kCopy>(out);
            }
        for (; i + 1 < vertexCount; ++i)
            out = l.TransformOne<kHasNormal, kHasTangent, kAddDefaults, true, kCopy>(out);
        if (i < vertexCount)
            l.TransformOne<kHasNormal, kHasTangent, kAddDefaults, false, kLastCopy>(out);
    }

    template<bool kHasNormal, bool kHasTangent, bool kAddDefaults, CopyMode kCopy>
    void TransformVerticesBaselineLoop(const InnerLoopParams& p, unsigned vertexCount, uint8_t* out)
    {
        TransformVerticesInnerLoop<kHasNormal, kHasTangent, kAddDefaults, kCopy>(p, vertexCount, out);
    }

    // One loop per channel combination and block copy, picked by a table: AVX takes two
    // vertices per register and broadcasts coordinates by loads, with the same separate
    // multiplies and adds as the baseline, so both give the same bits.
    typedef void LoopFunction(const InnerLoopParams& p, unsigned vertexCount, uint8_t* out);
    enum { kLoopVariants = 8 * 3 };

    template<bool kAVX, size_t kIndex>
    constexpr LoopFunction* LoopOf()
    {
        constexpr bool kNormal = (kIndex / 3 & 1) != 0, kTangent = (kIndex / 3 & 2) != 0, kDefaults = (kIndex / 3 & 4) != 0;
        constexpr CopyMode kCopy = CopyMode(kIndex % 3);
        if constexpr (kAVX)
            return &TransformVerticesPairLoop<kNormal, kTangent, kDefaults, kCopy>;
        else
            return &TransformVerticesBaselineLoop<kNormal, kTangent, kDefaults, kCopy>;
    }

    template<bool kAVX, size_t... kIndices>
    constexpr std::array<LoopFunction*, kLoopVariants> MakeLoops(std::index_sequence<kIndices...>)
    {
        return { LoopOf<kAVX, kIndices>()... };
    }

    constexpr std::array<LoopFunction*, kLoopVariants> kBaselineLoops = MakeLoops<false>(std::make_index_sequence<kLoopVariants>());
    constexpr std::array<LoopFunction*, kLoopVariants> kAVXLoops = MakeLoops<true>(std::make_index_sequence<kLoopVariants>());

    size_t LoopIndex(const InnerLoopParams& p)
    {
        const StridedVertexSource& layout = *p.layout;
        const int variant = (layout.normalOffset >= 0 ? 1 : 0) | (layout.tangentOffset >= 0 ? 2 : 0) | ((p.flags & kTransformAddDefaults) != 0 ? 4 : 0);
        const int copyBytes = p.copyFloats * int(sizeof(float));
        CopyMode copy = kCopyExact;
        if (p.copyFloats <= 0 || layout.copySource == nullptr)
            copy = kCopyNone;
        // Sixteen bytes from one vertex's block must end before the next vertex's block does.
        else if (copyBytes <= 16 && layout.copyStride + copyBytes >= 16)
            copy = kCopyWide;
        return size_t(variant) * 3 + size_t(copy);
    }

    bool ProcessorHasAVX()
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx");
    }

    const bool s_HasAVX = ProcessorHasAVX();
    bool s_AVXAllowed = true;
#undef ORLIM_VERTEX_INLINE
}

bool SetTransformVerticesAVXAllowed(bool allowed)
{
    const bool previous = s_AVXAllowed;
    s_AVXAllowed = allowed;
    return previous;
}

void TransformVerticesStrided(uint8_t* destination, const Matrix4x4f& matrix, unsigned vertexCount, const StridedVertexSource& source,
                              GfxTransformVerticesFlags flags)
{
    Matrix3x3f inverseTranspose;
    Matrix3x3f tangentMatrix;
    InnerLoopParams p;
    p.matrix = &matrix;
    p.normalMatrix = nullptr;
    if ((uint32_t(flags) & kTransformNormalsInverseTranspose) != 0 && source.normalOffset >= 0)
    {
        inverseTranspose = matrix;
        inverseTranspose.InvertTranspose();
        p.normalMatrix = &inverseTranspose;
    }
    p.tangentMatrix = nullptr;
    if (source.tangentOffset >= 0)
    {
        tangentMatrix = matrix;
        p.tangentMatrix = &tangentMatrix;
    }
    p.layout = &source;
    p.copyFloats = source.copyByteCount / 4;
    p.flags = uint32_t(flags);
    const std::array<LoopFunction*, kLoopVariants>& loops = s_HasAVX && s_AVXAllowed ? kAVXLoops : kBaselineLoops;
    loops[LoopIndex(p)](p, vertexCount, destination);
}

void TransformVerticesStridedREF(uint8_t* destination, const Matrix4x4f& matrix, unsigned vertexCount, const uint8_t* source,
                                 int normalOffset, int tangentOffset, int sourceStride, const uint8_t* copySource, int copyStride,
                                 int copyByteCount, GfxTransformVerticesFlags flags)
{
    const StridedVertexSource layout = { source, copySource, normalOffset, tangentOffset, sourceStride, copyStride, copyByteCount };
    TransformVerticesStrided(destination, matrix, vertexCount, layout, flags);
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
