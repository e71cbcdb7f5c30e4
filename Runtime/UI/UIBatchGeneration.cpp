#include "Runtime/UI/UIBatchGeneration.h"
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/UI/CanvasData.h"
#include "Runtime/UI/UIBatchSorting.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace UI
{
namespace
{
    const int kMaxBatchVertices = 65535;
    const int kBatchMeshHideFlags = 61;
    // Position, normal, colour, both texture coordinates and tangent: the UIVertex layout.
    const uint32_t kBatchMeshChannels = 0x9f;
    // Up to 12 instructions are sorted on the stack.
    const size_t kStackSortBytes = 2000;
    const size_t kStackSortCount = kStackSortBytes / sizeof(UIInstruction);

    // Every rebuild makes its meshes anew; the vertex and index memory of the meshes it
    // destroys passes to the new ones, so an unchanged layout neither allocates nor
    // touches fresh pages.
    struct MeshBuffers
    {
        VertexData vertices;
        dynamic_array<uint8_t, 16> indices{ kMemVertexData };
    };
    struct SpareMeshBuffers
    {
        SpareMeshBuffers() : items(kMemTempAlloc) {}
        ~SpareMeshBuffers()
        {
            for (MeshBuffers* buffers : items)
                ORLIM_DELETE(buffers, kMemTempAlloc);
        }
        dynamic_array<MeshBuffers*> items;
    };

    void TakeMeshBuffers(BatchOutputMap& outputs, SpareMeshBuffers& spares)
    {
        for (BatchOutputMap::value_type& entry : outputs)
        {
            if (entry.second.mesh == nullptr)
                continue;
            Mesh& mesh = *entry.second.mesh;
            mesh.UnshareMeshData();
            MeshBuffers* buffers = ORLIM_NEW(MeshBuffers, kMemTempAlloc);
            mesh.GetVertexDataWritable().Swap(buffers->vertices);
            mesh.GetIndexBufferWritable().swap(buffers->indices);
            spares.items.push_back(buffers);
        }
    }

    void EnsureMesh(BatchOutput& output, SpareMeshBuffers* spares = nullptr, size_t spareIndex = 0)
    {
        if (output.mesh != nullptr)
            return;
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        mesh->Reset();
        mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        mesh->SetHideFlags(kBatchMeshHideFlags);
        mesh->SetName("BatchedMesh");
        mesh->SetBufferLabel(kGfxBufferLabelInternal);
        if (spares != nullptr && spareIndex < spares->items.size())
        {
            // Waking up may have handed the new block to a threaded device, which lets go of
            // it later: the spare memory goes into a block of the mesh's own.
            mesh->UnshareMeshData();
            mesh->GetVertexDataWritable().Swap(spares->items[spareIndex]->vertices);
            mesh->GetIndexBufferWritable().swap(spares->items[spareIndex]->indices);
        }
        output.mesh = mesh;
    }

    void ClearSubBatches(BatchOutput& output)
    {
        for (MaterialPropertyBlock* block : output.propertyBlocks)
            if (block != nullptr)
                ORLIM_DELETE(block, kMemRenderer);
        output.propertyBlocks.clear();
        output.materials.clear();
        output.nestedFlags.clear();
    }

    // The interleaved stream must be the UIVertex bytes: one copy per vertex, no gathering.
    bool HasUIVertexLayout(const VertexData& data)
    {
        const int channels[] = { kShaderChannelVertex, kShaderChannelNormal, kShaderChannelColor, kShaderChannelTexCoord0,
                                 kShaderChannelTexCoord1, kShaderChannelTangent };
        const size_t offsets[] = { offsetof(UIVertex, position), offsetof(UIVertex, normal), offsetof(UIVertex, color),
                                   offsetof(UIVertex, uv0), offsetof(UIVertex, uv1), offsetof(UIVertex, tangent) };
        const uint8_t* base = data.GetChannelDataPtr(kShaderChannelVertex);
        for (int i = 0; i < 6; ++i)
        {
            const uint8_t* channel = data.GetChannelDataPtr(channels[i]);
            if (channel == nullptr || size_t(channel - base) != offsets[i] || data.GetChannelStride(channels[i]) != sizeof(UIVertex))
                return false;
        }
        return true;
    }

    struct ColorBake
    {
        bool linear;
        bool swizzle;
        float byteToUnit[256];  // a colour byte as the shader sees it: /255, to linear when asked
        float alphaToUnit[256]; // an alpha byte / 255, never converted
    };

    void InitColorBake(ColorBake& bake)
    {
        bake.linear = GetActiveColorSpace() == kLinearColorSpace;
        bake.swizzle = gGraphicsCaps.needsToSwizzleVertexColors;
        for (int i = 0; i < 256; ++i)
        {
            const float unit = i / 255.0f;
            bake.byteToUnit[i] = bake.linear ? GammaToLinearSpace(unit) : unit;
            bake.alphaToUnit[i] = unit;
        }
    }

    uint8_t ToByte(float value)
    {
        // NaN and out-of-range products land inside 0..255.
        const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
        return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
    }

    // Normals and tangents take the rotation only: the upper 3x3 over the first column's
    // length, row by row.
    void RotationOf(const Matrix4x4f& m, float n[9])
    {
        const float rows[9] = { m.Get(0, 0), m.Get(0, 1), m.Get(0, 2), m.Get(1, 0), m.Get(1, 1), m.Get(1, 2), m.Get(2, 0), m.Get(2, 1), m.Get(2, 2) };
        std::copy(rows, rows + 9, n);
        // A first column of length 1, as most elements have, gives a root and an inverse of 1
        // exactly: the rows are still multiplied by it, without waiting for a root.
        const float squared = n[0] * n[0] + n[3] * n[3] + n[6] * n[6];
        const float scale = squared == 1.0f ? 1.0f : std::sqrt(squared);
        if (scale > 1e-6f)
        {
            const float inverse = scale == 1.0f ? 1.0f : 1.0f / scale;
            for (int i = 0; i < 9; ++i)
                n[i] *= inverse;
        }
    }

    void BakeVerticesScalar(const UIVertex* in, int count, const Matrix4x4f& m, const float* n, const ColorBake& bake, const ColorRGBAf& factor,
                            UIVertex* out, Vector3f& lo, Vector3f& hi)
    {
        for (int v = 0; v < count; ++v)
        {
            // Read whole, write whole: the stores cannot alias the source then.
            const UIVertex src = in[v];
            UIVertex dst;
            dst.position = m.MultiplyPoint3(src.position);
            const Vector3f& sn = src.normal;
            dst.normal = Vector3f(n[0] * sn.x + n[1] * sn.y + n[2] * sn.z, n[3] * sn.x + n[4] * sn.y + n[5] * sn.z, n[6] * sn.x + n[7] * sn.y + n[8] * sn.z);
            const Vector4f& st = src.tangent;
            dst.tangent = Vector4f(n[0] * st.x + n[1] * st.y + n[2] * st.z, n[3] * st.x + n[4] * st.y + n[5] * st.z, n[6] * st.x + n[7] * st.y + n[8] * st.z, st.w);
            dst.uv0 = src.uv0;
            dst.uv1 = src.uv1;
            const uint8_t r = ToByte(bake.byteToUnit[src.color.r] * factor.r);
            const uint8_t g = ToByte(bake.byteToUnit[src.color.g] * factor.g);
            const uint8_t b = ToByte(bake.byteToUnit[src.color.b] * factor.b);
            const uint8_t a = ToByte(bake.alphaToUnit[src.color.a] * factor.a);
            dst.color = bake.swizzle ? ColorRGBA32(b, g, r, a) : ColorRGBA32(r, g, b, a);
            lo = Min(lo, dst.position);
            hi = Max(hi, dst.position);
            out[v] = dst;
        }
    }

    // What the four-lane bake carries from one vertex to the next: the normal, colour and
    // tangent bits of the last vertex whose results were worked out, and those results
    // (the normal's lanes with the colour bytes in the fourth, stored as one). It carries
    // over to the next instruction only while the factors stay the same.
    struct BakeRepeat
    {
        bool valid = false;
        // Read only once valid; zero so that no copy of the state reads undefined lanes.
        __m128i normalColor = _mm_setzero_si128(), tangentBits = _mm_setzero_si128();
        __m128 normalAndColor = _mm_setzero_ps(), tangent = _mm_setzero_ps();
    };

    // The scalar loop above four lanes at a time: each lane takes the same products and
    // sums in the same order, and minps/maxps pick as the scalar comparisons do (NaN
    // included), so the bytes and the bounds are the same. A vertex whose normal, colour
    // and tangent bits are those of the one before gets that one's results: the same
    // inputs through the same operations. nanLanes gathers the lanes that met a NaN
    // position, for joining the bounds of pieces baked apart.
    // The normal matrix as three column lanes and the colour factor as lanes.
    struct BakeLanes
    {
        __m128 n0, n1, n2, factors;
    };

    BakeLanes LanesOfFactors(const float* n, const ColorRGBAf& factor)
    {
        return BakeLanes{ _mm_setr_ps(n[0], n[3], n[6], 0), _mm_setr_ps(n[1], n[4], n[7], 0), _mm_setr_ps(n[2], n[5], n[8], 0),
                          _mm_setr_ps(factor.r, factor.g, factor.b, factor.a) };
    }

    // A vertex's normal, colour and tangent worked out from its bits, as the repeat state.
    inline __attribute__((always_inline)) void WorkOutRepeat(const uint8_t* source, __m128i normalColor, __m128i tangentBits, const BakeLanes& lanes,
                                                             const ColorBake& bake, BakeRepeat& repeat)
    {
        const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        const __m128 n0 = lanes.n0, n1 = lanes.n1, n2 = lanes.n2;
        const __m128 sn = _mm_castsi128_ps(normalColor);
        const __m128 st = _mm_castsi128_ps(tangentBits);
        const __m128 normal = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n0, _mm_shuffle_ps(sn, sn, 0x00)), _mm_mul_ps(n1, _mm_shuffle_ps(sn, sn, 0x55))),
                                         _mm_mul_ps(n2, _mm_shuffle_ps(sn, sn, 0xAA)));
        const __m128 rotated = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n0, _mm_shuffle_ps(st, st, 0x00)), _mm_mul_ps(n1, _mm_shuffle_ps(st, st, 0x55))),
                                          _mm_mul_ps(n2, _mm_shuffle_ps(st, st, 0xAA)));
        repeat.tangent = _mm_or_ps(_mm_and_ps(xyz, rotated), _mm_andnot_ps(xyz, st));

        uint32_t color;
        std::memcpy(&color, source + offsetof(UIVertex, color), 4);
        const __m128 unit = _mm_setr_ps(bake.byteToUnit[color & 0xFF], bake.byteToUnit[(color >> 8) & 0xFF], bake.byteToUnit[(color >> 16) & 0xFF],
                                        bake.alphaToUnit[color >> 24]);
        const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_mul_ps(unit, lanes.factors), _mm_setzero_ps()), _mm_set1_ps(1.0f));
        __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
        if (bake.swizzle)
            bytes = _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 0, 1, 2));
        bytes = _mm_packs_epi32(bytes, bytes);
        const __m128i baked = _mm_slli_si128(_mm_packus_epi16(bytes, bytes), 12);
        repeat.normalAndColor = _mm_or_ps(_mm_and_ps(xyz, normal), _mm_castsi128_ps(baked));
        repeat.normalColor = normalColor;
        repeat.tangentBits = tangentBits;
        repeat.valid = true;
    }

    // Inlined into its loops over elements, so the range and the repeat state stay in
    // registers from one element to the next. Four vertices at a time while all four repeat
    // the results before them, as most quads do; one at a time otherwise.
    inline __attribute__((always_inline)) void BakeVerticesSSE(const UIVertex* in, int count, const Matrix4x4f& m, const BakeLanes& lanes, const ColorBake& bake,
                                                               UIVertex* out, __m128& lowOut, __m128& highOut, __m128& nanLanesOut, BakeRepeat& repeatInOut)
    {
        const float* md = m.GetPtr();
        const __m128 c0 = _mm_loadu_ps(md), c1 = _mm_loadu_ps(md + 4), c2 = _mm_loadu_ps(md + 8), c3 = _mm_loadu_ps(md + 12);
        const uint8_t* source = reinterpret_cast<const uint8_t*>(in);
        uint8_t* target = reinterpret_cast<uint8_t*>(out);
        // The range stays in registers through the loop; the callers' lanes may alias nothing
        // the loop writes, but the compiler cannot know it.
        __m128 low = lowOut, high = highOut, nanLanes = nanLanesOut;
        BakeRepeat repeat = repeatInOut;
        // In address order; the position's spare lane is overwritten by the normal.
        const auto store = [&](const uint8_t* from, uint8_t* to) __attribute__((always_inline)) {
            const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(from + offsetof(UIVertex, position)));
            const __m128i uv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + offsetof(UIVertex, uv0)));
            const __m128 position = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_shuffle_ps(p, p, 0x00)), _mm_mul_ps(c1, _mm_shuffle_ps(p, p, 0x55))),
                                                          _mm_mul_ps(c2, _mm_shuffle_ps(p, p, 0xAA))), c3);
            _mm_storeu_ps(reinterpret_cast<float*>(to + offsetof(UIVertex, position)), position);
            _mm_storeu_ps(reinterpret_cast<float*>(to + offsetof(UIVertex, normal)), repeat.normalAndColor);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + offsetof(UIVertex, uv0)), uv);
            _mm_storeu_ps(reinterpret_cast<float*>(to + offsetof(UIVertex, tangent)), repeat.tangent);
            low = _mm_min_ps(low, position);
            high = _mm_max_ps(high, position);
            nanLanes = _mm_or_ps(nanLanes, _mm_cmpunord_ps(position, position));
        };
        const auto same = [&](const uint8_t* at) __attribute__((always_inline)) {
            const __m128i normalColor = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offsetof(UIVertex, normal)));
            const __m128i tangentBits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offsetof(UIVertex, tangent)));
            return _mm_and_si128(_mm_cmpeq_epi32(normalColor, repeat.normalColor), _mm_cmpeq_epi32(tangentBits, repeat.tangentBits));
        };
        const auto quadsRepeating = [&](int v) __attribute__((always_inline)) {
            for (; v + 4 <= count; v += 4, source += 4 * sizeof(UIVertex), target += 4 * sizeof(UIVertex))
            {
                const __m128i all = _mm_and_si128(_mm_and_si128(same(source), same(source + sizeof(UIVertex))),
                                                  _mm_and_si128(same(source + 2 * sizeof(UIVertex)), same(source + 3 * sizeof(UIVertex))));
                if (_mm_movemask_epi8(all) != 0xFFFF)
                    break;
                store(source, target);
                store(source + sizeof(UIVertex), target + sizeof(UIVertex));
                store(source + 2 * sizeof(UIVertex), target + 2 * sizeof(UIVertex));
                store(source + 3 * sizeof(UIVertex), target + 3 * sizeof(UIVertex));
            }
            return v;
        };
        int v = repeat.valid ? quadsRepeating(0) : 0;
        while (__builtin_expect(v < count, 0))
        {
            // Up to four vertices one by one: the rest of the element, or a quad that does not
            // repeat throughout.
            for (const int end = std::min(v + 4, count); v < end; ++v, source += sizeof(UIVertex), target += sizeof(UIVertex))
            {
                const __m128i normalColor = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + offsetof(UIVertex, normal)));
                const __m128i tangentBits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + offsetof(UIVertex, tangent)));
                const bool repeated = repeat.valid
                    && _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(normalColor, repeat.normalColor), _mm_cmpeq_epi32(tangentBits, repeat.tangentBits))) == 0xFFFF;
                if (!repeated)
                    WorkOutRepeat(source, normalColor, tangentBits, lanes, bake, repeat);
                store(source, target);
            }
            v = quadsRepeating(v);
        }
        lowOut = low;
        highOut = high;
        nanLanesOut = nanLanes;
        repeatInOut = repeat;
    }

    bool s_BakeSIMDAllowed = true;
    bool s_BakeOnJobsAllowed = false;

    Vector3f LanesToVector(__m128 lanes)
    {
        float values[4];
        _mm_storeu_ps(values, lanes);
        return Vector3f(values[0], values[1], values[2]);
    }

    // The colour factor (red, green, blue, alpha) and the normal matrix of an instruction.
    void BakeFactors(const UIInstruction& instruction, float quantisedAlpha, const ColorBake& bake, ColorRGBAf& factor, float n[9])
    {
        factor = instruction.color;
        if (bake.linear)
            factor = GammaToLinearSpace(factor);
        factor.a = instruction.color.a * quantisedAlpha * instruction.inheritedAlpha;
        RotationOf(instruction.transform, n);
    }

    // The factors of the instruction baked last. The elements of a canvas mostly share
    // colour, alphas and rotation: bit for bit the same inputs give the same factors, so
    // they are taken again instead of worked out again.
    struct BakeFactorCache
    {
        const UIInstruction* last = nullptr;
        ColorRGBAf factor;
        float n[9];
        BakeLanes lanes;

        // Bit for bit: the colour, the inherited alpha and the upper 3x3 of the transform.
        static bool SameInputs(const UIInstruction& a, const UIInstruction& b)
        {
            const auto same = [](const float* x, const float* y) {
                return _mm_cmpeq_epi32(_mm_castps_si128(_mm_loadu_ps(x)), _mm_castps_si128(_mm_loadu_ps(y)));
            };
            const float* ma = a.transform.GetPtr();
            const float* mb = b.transform.GetPtr();
            // The columns' fourth lanes hold the bottom row, which the factors do not read.
            const __m128i rotation = _mm_or_si128(_mm_and_si128(_mm_and_si128(same(ma, mb), same(ma + 4, mb + 4)), same(ma + 8, mb + 8)),
                                                  _mm_setr_epi32(0, 0, 0, -1));
            const __m128i colour = _mm_and_si128(same(&a.color.r, &b.color.r), same(&a.color.g, &b.color.g));
            static_assert(offsetof(UIInstruction, inheritedAlpha) == offsetof(UIInstruction, color) + sizeof(ColorRGBAf), "the colour's last lanes take the inherited alpha");
            return _mm_movemask_epi8(_mm_and_si128(rotation, colour)) == 0xFFFF;
        }
        // Works the factors out when they change; the repeat state of the vertex bake holds
        // only while they stay.
        inline __attribute__((always_inline)) void Take(const UIInstruction& instruction, float quantisedAlpha, const ColorBake& bake, BakeRepeat& repeat)
        {
            if (__builtin_expect(last == nullptr || !SameInputs(*last, instruction), 0))
            {
                BakeFactors(instruction, quantisedAlpha, bake, factor, n);
                lanes = LanesOfFactors(n, factor);
                repeat.valid = false;
            }
            last = &instruction;
        }
    };

    // The four-lane bake of one geometry run's instructions, in order, from out on; the
    // run's range is folded into low and high. One call per run: the factors and the repeat
    // state stay in this frame from one instruction to the next. Nothing is prefetched:
    // asking for the vertex lines of the elements ahead measured no faster on a canvas of
    // 10^4 quads, and cost instructions on every element.
    void BakeRunSSE(const UIInstruction* first, int count, float quantisedAlpha, const ColorBake& bake, UIVertex* out, __m128& low, __m128& high,
                    BakeFactorCache& factorsInOut, BakeRepeat& repeatInOut)
    {
        BakeFactorCache factors = factorsInOut;
        BakeRepeat repeat = repeatInOut;
        __m128 runLow = low, runHigh = high, nanLanes = _mm_setzero_ps();
        for (int k = 0; k < count; ++k)
        {
            const UIInstruction& instruction = first[k];
            factors.Take(instruction, quantisedAlpha, bake, repeat);
            const int vertexCount = DrawnVertexCount(instruction);
            BakeVerticesSSE(instruction.vertices, vertexCount, instruction.transform, factors.lanes, bake, out, runLow, runHigh, nanLanes, repeat);
            out += vertexCount;
        }
        low = runLow;
        high = runHigh;
        factorsInOut = factors;
        repeatInOut = repeat;
    }

    // The plain loop for one instruction: writes its vertices at out and folds their
    // positions into the range.
    void BakeInstructionPlain(const UIInstruction& instruction, float quantisedAlpha, const ColorBake& bake, UIVertex* out, MinMaxAABB& range)
    {
        ColorRGBAf factor;
        float n[9];
        BakeFactors(instruction, quantisedAlpha, bake, factor, n);
        Vector3f lo = range.GetMin(), hi = range.GetMax();
        BakeVerticesScalar(instruction.vertices, DrawnVertexCount(instruction), instruction.transform, n, bake, factor, out, lo, hi);
        range = MinMaxAABB(lo, hi);
    }

    // The bake of a large output spread over the job system's workers: the instructions of
    // the geometry runs, in order, cut into chunks of equal counts. Each chunk keeps the
    // bounds of its piece of every run it touches; the pieces are joined in order afterwards.
    const uint32_t kJobBakeMinimumVertices = 8192;
    const unsigned kMaxBakeJobs = 64;

    struct alignas(16) BakePieceBounds
    {
        __m128 low, high, nanLanes;
        bool any;
    };

    // Where a chunk starts: its run, its first instruction there and its first output vertex.
    struct BakeChunkStart
    {
        uint32_t run;
        int offset;
        uint32_t position;
        size_t instruction;  // counted over the instructions of the geometry runs
    };

    struct BakeJobData
    {
        const BatchInstructions* runs;
        unsigned chunks;
        BakeChunkStart starts[kMaxBakeJobs + 1];
        uint32_t pieceBase[kMaxBakeJobs + 1];
        BakePieceBounds* pieces;
        UIVertex* vertices;
        float quantisedAlpha;
        const ColorBake* bake;
    };

    void BakeChunkJob(void* userData, unsigned chunk)
    {
        const BakeJobData& job = *static_cast<const BakeJobData*>(userData);
        const BakeChunkStart& start = job.starts[chunk];
        size_t left = job.starts[chunk + 1].instruction - start.instruction;
        BakeFactorCache factors;
        BakeRepeat repeat;
        UIVertex* out = job.vertices + start.position;
        const __m128 infinity = _mm_set1_ps(INFINITY);
        // A piece's bounds stay in registers through its run: pieces of neighbouring chunks
        // may share a line, which the other thread writes meanwhile.
        for (uint32_t run = start.run, piece = job.pieceBase[chunk]; left > 0; ++run, ++piece)
        {
            const BatchInstructions& instructions = job.runs[run];
            if (!instructions.isBatch)
                continue;
            const int first = run == start.run ? start.offset : 0;
            const int end = static_cast<int>(std::min<size_t>(size_t(instructions.count), size_t(first) + left));
            left -= size_t(end - first);
            __m128 low = infinity, high = _mm_sub_ps(_mm_setzero_ps(), infinity), nanLanes = _mm_setzero_ps();
            bool any = false;
            for (int k = first; k < end; ++k)
            {
                const UIInstruction& instruction = instructions.first[k];
                factors.Take(instruction, job.quantisedAlpha, *job.bake, repeat);
                const int vertexCount = DrawnVertexCount(instruction);
                BakeVerticesSSE(instruction.vertices, vertexCount, instruction.transform, factors.lanes, *job.bake, out, low, high, nanLanes, repeat);
                out += vertexCount;
                any |= vertexCount > 0;
            }
            job.pieces[piece] = BakePieceBounds{ low, high, nanLanes, any };
        }
    }

    // The bounds of the vertices after those of a piece: where a lane of the piece met a
    // NaN, the fold before it no longer shows, as in one fold over all of them.
    __m128 JoinLanes(__m128 joined, __m128 piece, __m128 nanLanes)
    {
        return _mm_or_ps(_mm_and_ps(nanLanes, piece), _mm_andnot_ps(nanLanes, joined));
    }

    // Where every chunk starts. The vertex counts are read from the last instruction back:
    // the sort has just read the last ones, which are still in the cache. A position is the
    // total less the vertices from there on.
    void FindChunkStarts(const BatchInstructions* runs, uint32_t runCount, BakeJobData& job, size_t instructions)
    {
        for (unsigned c = 0; c < job.chunks; ++c)
            job.starts[c].instruction = instructions * c / job.chunks;
        int chunk = static_cast<int>(job.chunks) - 1;
        size_t flat = instructions;
        uint32_t after = 0;
        for (uint32_t r = runCount; r-- > 0;)
        {
            const BatchInstructions& run = runs[r];
            if (!run.isBatch)
                continue;
            for (int k = run.count; k-- > 0;)
            {
                --flat;
                after += uint32_t(DrawnVertexCount(run.first[k]));
                for (; chunk >= 0 && job.starts[chunk].instruction == flat; --chunk)
                    job.starts[chunk] = BakeChunkStart{ r, k, after, flat };
            }
        }
        for (unsigned c = 0; c < job.chunks; ++c)
            job.starts[c].position = after - job.starts[c].position;
        job.starts[job.chunks] = BakeChunkStart{ runCount, 0, after, instructions };
        // A chunk's pieces are the runs from its start to that of its last instruction: the
        // next chunk's start run, or the run before when the next chunk starts a run.
        job.pieceBase[0] = 0;
        for (unsigned c = 0; c < job.chunks; ++c)
        {
            const BakeChunkStart& start = job.starts[c];
            const BakeChunkStart& next = job.starts[c + 1];
            const uint32_t lastRun = next.offset > 0 ? next.run : next.run - 1;
            job.pieceBase[c + 1] = job.pieceBase[c] + (start.instruction < next.instruction ? lastRun - start.run + 1 : 0);
        }
    }

    // Bakes the geometry runs on the workers; fills every run's range as the serial loop does.
    void BakeRunsOnJobs(const BatchInstructions* runs, uint32_t runCount, UIVertex* vertices, float quantisedAlpha, const ColorBake& bake,
                        dynamic_array<MinMaxAABB>& ranges)
    {
        size_t instructions = 0;
        for (uint32_t i = 0; i < runCount; ++i)
            if (runs[i].isBatch)
                instructions += size_t(runs[i].count);

        BakeJobData job;
        job.runs = runs;
        job.chunks = std::max(1u, std::min<unsigned>({ kMaxBakeJobs, 4 * (GetJobQueueThreadCount() + 1), unsigned(instructions / 16) }));
        FindChunkStarts(runs, runCount, job, instructions);
        dynamic_array<BakePieceBounds, 16> pieces(kMemTempAlloc);
        pieces.resize_uninitialized(job.pieceBase[job.chunks]);
        for (BakePieceBounds& piece : pieces)
            piece.any = false;
        job.pieces = pieces.data();
        job.vertices = vertices;
        job.quantisedAlpha = quantisedAlpha;
        job.bake = &bake;
        JobFence fence;
        ScheduleJobForEachInternal(fence, &BakeChunkJob, &job, job.chunks, nullptr);
        CompleteFenceInternal(fence);

        dynamic_array<BakePieceBounds, 16> joined(kMemTempAlloc);
        joined.resize_uninitialized(runCount);
        for (uint32_t i = 0; i < runCount; ++i)
        {
            joined[i].low = _mm_setr_ps(ranges[i].GetMin().x, ranges[i].GetMin().y, ranges[i].GetMin().z, 0);
            joined[i].high = _mm_setr_ps(ranges[i].GetMax().x, ranges[i].GetMax().y, ranges[i].GetMax().z, 0);
        }
        for (unsigned c = 0; c < job.chunks; ++c)
        {
            for (uint32_t p = job.pieceBase[c]; p < job.pieceBase[c + 1]; ++p)
            {
                const BakePieceBounds& piece = pieces[p];
                if (!piece.any)
                    continue;
                BakePieceBounds& run = joined[job.starts[c].run + (p - job.pieceBase[c])];
                run.low = JoinLanes(_mm_min_ps(run.low, piece.low), piece.low, piece.nanLanes);
                run.high = JoinLanes(_mm_max_ps(run.high, piece.high), piece.high, piece.nanLanes);
            }
        }
        for (uint32_t i = 0; i < runCount; ++i)
            ranges[i] = MinMaxAABB(LanesToVector(joined[i].low), LanesToVector(joined[i].high));
    }

    // The indices of four quads at a time, three stores of eight: v, v+1, v+2, v+2, v+3, v for
    // each, counted in 16 bits as the indices are. Returns the quads written.
    int WriteQuadIndicesByFours(uint16_t* out, uint16_t first, int quads)
    {
        const __m128i start = _mm_set1_epi16(static_cast<short>(first));
        __m128i a = _mm_add_epi16(_mm_setr_epi16(0, 1, 2, 2, 3, 0, 4, 5), start);
        __m128i b = _mm_add_epi16(_mm_setr_epi16(6, 6, 7, 4, 8, 9, 10, 10), start);
        __m128i c = _mm_add_epi16(_mm_setr_epi16(11, 8, 12, 13, 14, 14, 15, 12), start);
        const __m128i step = _mm_set1_epi16(16);
        int q = 0;
        for (; q + 4 <= quads; q += 4, out += 24)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), b);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), c);
            a = _mm_add_epi16(a, step);
            b = _mm_add_epi16(b, step);
            c = _mm_add_epi16(c, step);
        }
        return q;
    }

    AABB BoxOf(const MinMaxAABB& range, bool any)
    {
        return any ? AABB(range) : AABB::zero;
    }
}

bool SetBatchBakeSIMDAllowed(bool allowed)
{
    const bool previous = s_BakeSIMDAllowed;
    s_BakeSIMDAllowed = allowed;
    return previous;
}

bool SetBatchBakeOnJobsAllowed(bool allowed)
{
    const bool previous = s_BakeOnJobsAllowed;
    s_BakeOnJobsAllowed = allowed;
    return previous;
}

AABB BatchOutput::GetMeshBounds() const
{
    return mesh != nullptr ? mesh->GetBounds() : AABB::zero;
}

const UIInstruction* PrepareBatchData(const UIInstruction* first, const UIInstruction* end, BatchInstructions& run)
{
    run.first = first;
    run.count = 1;
    if (first->isNestedCanvas)
    {
        run.vertexCount = 0;
        run.isBatch = false;
        return first + 1;
    }
    run.isBatch = true;
    // 64-bit: no count of script vertices may wrap the total past the 65535 check.
    int64_t vertices = DrawnVertexCount(*first);
    const UIInstruction* next = first + 1;
    for (const RunKey key(*first); next != end && key.Continues(*next); ++next)
    {
        vertices += DrawnVertexCount(*next);
        ++run.count;
    }
    run.vertexCount = static_cast<int>(std::min<int64_t>(vertices, INT_MAX));
    return next;
}

void PrepareBatches(const UIInstruction* first, const UIInstruction* end, BatchRuns& runs)
{
    runs.clear();
    while (first != end)
    {
        BatchInstructions run;
        first = PrepareBatchData(first, end, run);
        runs.push_back(run);
    }
}

void GenerateInternalBatch(const BatchInstructions* runs, BatchOutput& output, uint32_t runCount, float canvasAlpha)
{
    ClearSubBatches(output);
    EnsureMesh(output);
    Mesh& mesh = *output.mesh;
    // The vertices are written through references into the mesh's block: a block the render
    // thread still holds from the last upload would be copied away by the first mesh call
    // that unshares it, leaving the writes in the block that is not drawn.
    mesh.UnshareMeshData();

    int64_t total = 0;
    for (uint32_t i = 0; i < runCount; ++i)
        total += runs[i].vertexCount;
    if (total > kMaxBatchVertices)
    {
        ErrorString(Format("Canvas element contains more than %d vertices. This is not supported", kMaxBatchVertices));
        mesh.Clear(true);
        mesh.SetSubMeshCount(0, false);
        mesh.SetBounds(AABB::zero);
        mesh.SetChannelsDirty(kBatchMeshChannels, true);
        return;
    }
    const uint32_t vertexCount = static_cast<uint32_t>(total);

    mesh.ResizeVertices(vertexCount, kBatchMeshChannels);
    const bool swizzle = gGraphicsCaps.needsToSwizzleVertexColors;
    mesh.SetVertexColorsSwizzled(swizzle);
    VertexData& data = mesh.GetVertexDataWritable();
    if (vertexCount > 0 && !HasUIVertexLayout(data))
    {
        AssertMsg(false, "Batch mesh vertices are not laid out as UI vertices");
        mesh.Clear(true);
        return;
    }
    UIVertex* vertices = vertexCount > 0 ? reinterpret_cast<UIVertex*>(data.GetChannelDataPtr(kShaderChannelVertex)) : nullptr;

    // Each run indexes its own whole quads; a remainder of fewer than 4 vertices draws nothing.
    // Every index is written below, so the buffer is sized without being cleared first; the
    // sub-mesh ranges and boxes are set once the indices and vertices are written.
    {
        dynamic_array<uint32_t> indexCounts(kMemTempAlloc);
        indexCounts.resize_uninitialized(runCount);
        for (uint32_t i = 0; i < runCount; ++i)
            indexCounts[i] = uint32_t(runs[i].vertexCount / 4) * 6;
        mesh.SetSubMeshIndexCountsForWriting(indexCounts.data(), runCount, kPrimitiveTriangles);
    }

    const int alphaByte = static_cast<int>(std::floor((canvasAlpha > 0.0f ? std::min(canvasAlpha, 1e6f) : 0.0f) * 255.0f + 0.5f)) & 0xFF;
    const float quantisedAlpha = alphaByte / 255.0f;
    ColorBake bake;
    InitColorBake(bake);

    // Each run's min and max position, from its vertices in order.
    dynamic_array<MinMaxAABB> ranges(kMemTempAlloc);
    ranges.resize_initialized(runCount, MinMaxAABB());
    if (s_BakeOnJobsAllowed && s_BakeSIMDAllowed && vertexCount >= kJobBakeMinimumVertices && GetJobQueue() != nullptr)
        BakeRunsOnJobs(runs, runCount, vertices, quantisedAlpha, bake, ranges);
    else
    {
        BakeFactorCache factors;
        BakeRepeat repeat;
        uint32_t position = 0;
        for (uint32_t i = 0; i < runCount; ++i)
        {
            const BatchInstructions& run = runs[i];
            if (!run.isBatch)
                continue;
            if (s_BakeSIMDAllowed)
            {
                // The run's min and max stay in lanes from one instruction to the next.
                __m128 low = _mm_set1_ps(INFINITY), high = _mm_set1_ps(-INFINITY);
                BakeRunSSE(run.first, run.count, quantisedAlpha, bake, vertices + position, low, high, factors, repeat);
                ranges[i] = MinMaxAABB(LanesToVector(low), LanesToVector(high));
                position += run.vertexCount;
                continue;
            }
            uint32_t written = 0;
            for (int k = 0; k < run.count; ++k)
            {
                BakeInstructionPlain(run.first[k], quantisedAlpha, bake, vertices + position + written, ranges[i]);
                written += DrawnVertexCount(run.first[k]);
            }
            position += run.vertexCount;
        }
    }

    uint16_t* indices = reinterpret_cast<uint16_t*>(mesh.GetIndexBufferWritable().data());
    MinMaxAABB all;
    uint32_t position = 0;
    for (uint32_t i = 0; i < runCount; ++i)
    {
        const BatchInstructions& run = runs[i];
        const MinMaxAABB& range = ranges[i];
        const int quads = run.isBatch ? run.vertexCount / 4 : 0;
        // The quads' indices run from the run's first vertex to its last whole quad's last.
        mesh.SetSubMeshVertexRange(i, quads > 0 ? position : 0, uint32_t(quads) * 4);
        if (run.isBatch)
        {
            uint16_t* out = indices + mesh.GetSubMesh(i).firstByte / 2;
            int q = WriteQuadIndicesByFours(out, static_cast<uint16_t>(position), quads);
            out += 6 * q;
            for (; q < quads; ++q, out += 6)
            {
                const uint16_t v = static_cast<uint16_t>(position + q * 4);
                out[0] = v; out[1] = v + 1; out[2] = v + 2;
                out[3] = v + 2; out[4] = v + 3; out[5] = v;
            }
            position += run.vertexCount;
        }
        const bool wroteAny = run.isBatch && run.vertexCount > 0;
        if (wroteAny)
            all.Encapsulate(range);
        mesh.SetBounds(i, BoxOf(range, wroteAny));
    }
    mesh.SetBounds(BoxOf(all, vertexCount > 0));
    mesh.SetChannelsDirty(kBatchMeshChannels, true);

    const Techne::FastPropertyName mainTex("_MainTex");
    for (uint32_t i = 0; i < runCount; ++i)
    {
        const BatchInstructions& run = runs[i];
        MaterialPropertyBlock* block = nullptr;
        if (run.isBatch)
        {
            Object* object = PPtrDereference(run.first->texture);
            if (object != nullptr && object->Is<Texture>())
            {
                const Texture& texture = *static_cast<Texture*>(object);
                block = ORLIM_NEW(MaterialPropertyBlock, kMemRenderer)(kMemRenderer);
                block->AddPropertyTexture(mainTex, texture.GetDimension(), texture.GetTextureID());
            }
        }
        output.materials.push_back(run.isBatch ? run.first->material : 0);
        output.propertyBlocks.push_back(block);
        output.nestedFlags.push_back(run.isBatch ? 0 : 1);
    }
}

void DestroyBatchOutput(BatchOutputMap& outputs)
{
    for (BatchOutputMap::value_type& entry : outputs)
    {
        BatchOutput& output = entry.second;
        if (output.mesh != nullptr)
            DestroySingleObject(output.mesh);
        output.mesh = nullptr;
        ClearSubBatches(output);
        output.materials.shrink_to_fit();
        output.propertyBlocks.shrink_to_fit();
        output.nestedFlags.shrink_to_fit();
    }
}

void CreateBatchOutput(const UIInstruction* instructions, uint32_t count, float canvasAlpha, BatchOutputMap& outputs)
{
    SpareMeshBuffers spares;
    TakeMeshBuffers(outputs, spares);
    DestroyBatchOutput(outputs);

    // When the sort keeps every instruction in its place the runs read the input itself, and
    // are those the sort cut while it read it.
    dynamic_array<OutputDepthEntry> order(kMemTempAlloc);
    InputRuns inputRuns(kMemTempAlloc);
    UIInstruction stackSorted[kStackSortCount];
    dynamic_array<UIInstruction> heapSorted(kMemTempAlloc);
    BatchRuns runs(kMemTempAlloc);
    if (OrderForBatching(instructions, count, order, inputRuns))
    {
        runs.resize_uninitialized(inputRuns.size());
        for (size_t r = 0; r < inputRuns.size(); ++r)
        {
            const InputRun& cut = inputRuns[r];
            runs[r] = BatchInstructions{ static_cast<int>(std::min<int64_t>(cut.vertices, INT_MAX)), instructions + cut.first, cut.count, !cut.isNestedCanvas };
        }
    }
    else
    {
        UIInstruction* copy = stackSorted;
        if (count > kStackSortCount)
        {
            heapSorted.resize_uninitialized(count);
            copy = heapSorted.data();
        }
        const uint32_t n = CopyInDrawOrder(instructions, order, copy);
        PrepareBatches(copy, copy + n, runs);
    }

    uint32_t key = 0;
    EnsureMesh(outputs[key], &spares, key);
    int64_t total = 0;
    uint32_t firstRun = 0;
    for (uint32_t r = 0; r < runs.size(); ++r)
    {
        total += runs[r].vertexCount;
        if (total <= kMaxBatchVertices)
            continue;
        // This run no longer fits: the runs before it fill the current output.
        GenerateInternalBatch(runs.data() + firstRun, outputs[key], r - firstRun, canvasAlpha);
        ++key;
        EnsureMesh(outputs[key], &spares, key);
        total = runs[r].vertexCount;
        firstRun = r;
    }
    if (!runs.empty())
        GenerateInternalBatch(runs.data() + firstRun, outputs[key], static_cast<uint32_t>(runs.size()) - firstRun, canvasAlpha);
}
}
