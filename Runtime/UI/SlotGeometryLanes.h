#pragma once

// The lane work of a slot's geometry (transform product, bounds, footprint) and the append
// of a plain element's slot, inline, for the files that build their hottest loops twice:
// once for any processor, once in the three-operand vector encoding.

#include <cmath>
#include <cstddef>
#include <immintrin.h>
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/UI/CanvasData.h"
#include "Runtime/Utilities/Sanitizers.h"

#if !defined(ORLIM_THREAD_SANITIZER)
// The loader's resolver of a function built in both encodings, defined inside extern "C".
// Resolvers run when the loader binds the symbols, before any constructor and before a
// sanitizer's runtime is ready: they are left uninstrumented. They have linkage (hidden)
// because clang binds an ifunc only to a function it emits under that name.
#define UI_DEFINE_ENCODING_RESOLVER(resolver, FunctionPointer, threeOperand, twoOperand)                              \
    __attribute__((no_sanitize("address", "undefined"), visibility("hidden"))) FunctionPointer resolver()            \
    {                                                                                                                  \
        __builtin_cpu_init();                                                                                          \
        return __builtin_cpu_supports("avx") ? &threeOperand : &twoOperand;                                            \
    }
#endif

// name, defined where it is declared, as Lanes<L> called with arguments, built twice: once
// for any processor (name##TwoOperand), once in the three-operand vector encoding
// (name##ThreeOperand), the loader picking the one the processor can run. Under the race
// checker the loader's choice would run instrumented before the checker starts: only the
// first is built, and name calls it.
#if defined(ORLIM_THREAD_SANITIZER)
#define UI_DEFINE_IN_BOTH_ENCODINGS(Attributes, Return, name, Parameters, Lanes, Arguments)                          \
    namespace                                                                                                          \
    {                                                                                                                  \
        Attributes Return name##TwoOperand Parameters { return Lanes<::UI::SlotLanes::TwoOperandLanes> Arguments; }    \
    }                                                                                                                  \
    Return name Parameters { return name##TwoOperand Arguments; }
#else
#define UI_DEFINE_IN_BOTH_ENCODINGS(Attributes, Return, name, Parameters, Lanes, Arguments)                          \
    namespace                                                                                                          \
    {                                                                                                                  \
        Attributes Return name##TwoOperand Parameters { return Lanes<::UI::SlotLanes::TwoOperandLanes> Arguments; }    \
        __attribute__((target("avx"))) Attributes Return name##ThreeOperand Parameters                                 \
        {                                                                                                              \
            return Lanes<::UI::SlotLanes::ThreeOperandLanes> Arguments;                                                \
        }                                                                                                              \
    }                                                                                                                  \
    extern "C" {                                                                                                       \
    UI_DEFINE_ENCODING_RESOLVER(Resolve##name, decltype(&name##TwoOperand), name##ThreeOperand, name##TwoOperand)     \
    }                                                                                                                  \
    Return name Parameters __attribute__((ifunc("Resolve" #name)));
#endif

namespace UI
{
namespace SlotLanes
{
    // Column c of a matrix as four lanes.
    inline __m128 Column(const Matrix4x4f& m, int c) { return _mm_loadu_ps(m.GetPtr() + 4 * c); }

    // With two NaN operands x86 keeps the first one's; the compiler may swap the operands
    // of a vector add or multiply, so these keep them as written, as the scalar code has them.
    // The two-operand encoding, for any processor.
    struct TwoOperandLanes
    {
        static __m128 Add(__m128 a, __m128 b)
        {
            __asm__("addps %1, %0" : "+x"(a) : "x"(b));
            return a;
        }
        static __m128 Mul(__m128 a, __m128 b)
        {
            __asm__("mulps %1, %0" : "+x"(a) : "x"(b));
            return a;
        }
        // Each element column is read once and its lanes spread by shuffles.
        static __m128 Spread(const float* column, int lane)
        {
            const __m128i r = _mm_castps_si128(_mm_loadu_ps(column));
            switch (lane)
            {
                case 0: return _mm_castsi128_ps(_mm_shuffle_epi32(r, 0x00));
                case 1: return _mm_castsi128_ps(_mm_shuffle_epi32(r, 0x55));
                default: return _mm_castsi128_ps(_mm_shuffle_epi32(r, 0xAA));
            }
        }
    };
    // The three-operand encoding, only inside functions built for processors that have it:
    // the same operations on the same operands in the same order, without a copy to keep
    // the first operand, and each lane broadcast straight from memory.
    struct ThreeOperandLanes
    {
        static __m128 Add(__m128 a, __m128 b)
        {
            __m128 sum;
            __asm__("vaddps %2, %1, %0" : "=x"(sum) : "x"(a), "x"(b));
            return sum;
        }
        static __m128 Mul(__m128 a, __m128 b)
        {
            __m128 product;
            __asm__("vmulps %2, %1, %0" : "=x"(product) : "x"(a), "x"(b));
            return product;
        }
        static __m128 Spread(const float* column, int lane) { return _mm_set1_ps(column[lane]); }
    };

    // The footprint of the box between low and high (x, y, z lanes): the corners in
    // Encapsulate's order (x, then y, then z from low to high); minps and maxps pick as
    // its comparisons do, NaN included.
    template<class Lanes>
    inline __attribute__((always_inline)) Rectf WorldRectOfColumns(__m128 lo, __m128 hi, const __m128 (&columns)[4])
    {
        using L = Lanes;
        // Empty (or NaN) bounds: no footprint, as IsValid decides.
        if ((_mm_movemask_ps(_mm_cmple_ps(lo, hi)) & 7) != 7)
            return Rectf(0, 0, 0, 0);
        // The lanes the flat footprint takes; the others only where it falls through, so that
        // they are not kept through it.
        const __m128 lx = _mm_shuffle_ps(lo, lo, 0x00), lz = _mm_shuffle_ps(lo, lo, 0xAA), hx = _mm_shuffle_ps(hi, hi, 0x00);
        const auto point = [&columns](__m128 x, __m128 y, __m128 z) {
            return L::Add(L::Add(L::Add(L::Mul(columns[0], x), L::Mul(columns[1], y)), L::Mul(columns[2], z)), columns[3]);
        };
        __m128 low = _mm_set1_ps(INFINITY), high = _mm_set1_ps(-INFINITY);
        const auto take = [&low, &high](__m128 p) {
            low = _mm_min_ps(low, p);
            high = _mm_max_ps(high, p);
        };
        // Flat bounds (the same z bits, every element in a plane): the far four corners are
        // the near four again.
        const bool flat = (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(lo), _mm_castps_si128(hi)))) & 4) != 0;
        if (flat)
        {
            // The x and y of two corners in each register, the same products and sums in the
            // same order as one corner at a time: corners 0 and 2 (low x), 1 and 3 (high x).
            const __m128 c0 = _mm_movelh_ps(columns[0], columns[0]), c1 = _mm_movelh_ps(columns[1], columns[1]);
            const __m128 c2 = _mm_movelh_ps(columns[2], columns[2]), c3 = _mm_movelh_ps(columns[3], columns[3]);
            const __m128 xy = _mm_unpacklo_ps(lo, hi);  // lx, hx, ly, hy
            const __m128 y = L::Mul(c1, _mm_shuffle_ps(xy, xy, 0xFA));
            const __m128 z = L::Mul(c2, lz);
            const __m128 lowX = L::Add(L::Add(L::Add(L::Mul(c0, lx), y), z), c3);
            const __m128 highX = L::Add(L::Add(L::Add(L::Mul(c0, hx), y), z), c3);
            // Without NaN a fold of the corners twice over, in their order, keeps the last of
            // equal values (-0 or 0), as does a fold in pairs that keeps the later of a pair:
            // corner 0 with 1, 2 with 3, then the first pair with the second.
            if (_mm_movemask_ps(_mm_cmpunord_ps(lowX, highX)) == 0)
            {
                const __m128 pairLow = _mm_min_ps(lowX, highX), pairHigh = _mm_max_ps(lowX, highX);
                const __m128 rectLow = _mm_min_ps(pairLow, _mm_movehl_ps(pairLow, pairLow));
                const __m128 rectHigh = _mm_max_ps(pairHigh, _mm_movehl_ps(pairHigh, pairHigh));
                const __m128 rect = _mm_movelh_ps(rectLow, _mm_sub_ps(rectHigh, rectLow));
                Rectf out;
                _mm_storeu_ps(&out.x, rect);
                return out;
            }
        }
        const __m128 ly = _mm_shuffle_ps(lo, lo, 0x55), hy = _mm_shuffle_ps(hi, hi, 0x55), hz = _mm_shuffle_ps(hi, hi, 0xAA);
        const __m128 near[4] = { point(lx, ly, lz), point(hx, ly, lz), point(lx, hy, lz), point(hx, hy, lz) };
        for (const __m128& p : near)
            take(p);
        if (flat)
        {
            // Flat bounds (every element in a plane): the far four corners are the near four
            // again, so those points are taken twice, in the same order, without transforming
            // them twice.
            for (const __m128& p : near)
                take(p);
        }
        else
        {
            take(point(lx, ly, hz));
            take(point(hx, ly, hz));
            take(point(lx, hy, hz));
            take(point(hx, hy, hz));
        }
        const __m128 size = _mm_sub_ps(high, low);
        return Rectf(_mm_cvtss_f32(low), _mm_cvtss_f32(_mm_shuffle_ps(low, low, 0x55)), _mm_cvtss_f32(size), _mm_cvtss_f32(_mm_shuffle_ps(size, size, 0x55)));
    }

    // The product's columns in lanes.
    template<class Lanes>
    inline __attribute__((always_inline)) void MultiplySlotTransformLanes(const Matrix4x4f& canvas, const Matrix4x4f& element, __m128 (&out)[4])
    {
        // MultiplyMatrices3x4 four lanes at a time: each lane sums the same products in the
        // same order; the last row is forced to 0, 0, 0, 1 and the canvas translation added.
        using L = Lanes;
        const __m128 l0 = Column(canvas, 0), l1 = Column(canvas, 1), l2 = Column(canvas, 2);
        const __m128 lastRowZero = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        const auto product = [&](int c) {
            const float* column = element.GetPtr() + 4 * c;
            const __m128 x = L::Spread(column, 0), y = L::Spread(column, 1), z = L::Spread(column, 2);
            return _mm_and_ps(L::Add(L::Add(L::Mul(l0, x), L::Mul(l1, y)), L::Mul(l2, z)), lastRowZero);
        };
        const __m128 translation = L::Add(product(3), _mm_and_ps(Column(canvas, 3), lastRowZero));
        out[0] = product(0);
        out[1] = product(1);
        out[2] = product(2);
        out[3] = _mm_or_ps(translation, _mm_setr_ps(0, 0, 0, 1));
    }

    // The box of the vertex positions, folded in lanes: Encapsulate's comparisons are minps
    // and maxps with the box first. The fourth lane of each load is the normal's x: read,
    // then never used. A quad at a time, in vertex order.
    inline __attribute__((always_inline)) void FoldBounds(const UIVertex* vertex, int count, __m128& low, __m128& high)
    {
        low = _mm_set1_ps(INFINITY);
        high = _mm_set1_ps(-INFINITY);
        const auto take = [&low, &high](const UIVertex& v) {
            const __m128 position = _mm_loadu_ps(&v.position.x);
            low = _mm_min_ps(low, position);
            high = _mm_max_ps(high, position);
        };
        int i = 0;
        // One quad, the usual element: the loop's steps without its bookkeeping.
        if (count == 4)
        {
            take(vertex[0]);
            take(vertex[1]);
            take(vertex[2]);
            take(vertex[3]);
            i = 4;
        }
        for (; i + 4 <= count; i += 4)
        {
            take(vertex[i]);
            take(vertex[i + 1]);
            take(vertex[i + 2]);
            take(vertex[i + 3]);
        }
        for (; i < count; ++i)
            take(vertex[i]);
    }

    static_assert(offsetof(MinMaxAABB, m_Max) == sizeof(Vector3f) && sizeof(MinMaxAABB) == 2 * sizeof(Vector3f), "a box is its minimum, then its maximum");
    static_assert(offsetof(UIInstruction, worldRect) == offsetof(UIInstruction, bounds) + sizeof(MinMaxAABB), "the world rect follows the bounds");

    // Sixteen bytes each: the spare lane of the minimum lands on the maximum's x and that of
    // the maximum on the world rect, both to be written right after.
    inline __attribute__((always_inline)) void StoreBoundsBeforeWorldRect(UIInstruction& slot, __m128 low, __m128 high)
    {
        _mm_storeu_ps(&slot.bounds.m_Min.x, low);
        _mm_storeu_ps(&slot.bounds.m_Max.x, high);
    }

    // Twice the capacity (at least one), as an append grows.
    template<class T>
    __attribute__((noinline, cold)) inline void MakeRoomForOneMore(dynamic_array<T>& list)
    {
        list.reserve(list.capacity() != 0 ? list.capacity() * 2 : 1);
    }

    template<class Lanes>
    inline __attribute__((always_inline)) void AppendPlainSlotWith(CanvasData& data, CanvasHandle& handle, const UIInstruction::PlainElement& element, const Matrix4x4f& localToWorld)
    {
        // The lists grow out of line, first: the appends below then never take their own
        // growing path, and the usual call keeps everything in registers.
        if (data.instructions.size() == data.instructions.capacity())
            MakeRoomForOneMore(data.instructions);
        if (data.handles.size() == data.handles.capacity())
            MakeRoomForOneMore(data.handles);
        if (data.instructions.size() == data.instructions.capacity() || data.handles.size() == data.handles.capacity())
            __builtin_unreachable();
        // The geometry is taken in lanes before the slot exists: the slot's fields are then
        // stored once, and nothing read in between can be one of them.
        __m128 transform[4], low, high;
        MultiplySlotTransformLanes<Lanes>(data.matrix, localToWorld, transform);
        FoldBounds(element.vertices, element.vertexCount, low, high);
        const Rectf worldRect = WorldRectOfColumns<Lanes>(low, high, transform);
        handle.handleIndex = static_cast<int>(data.handles.size());
        handle.relativeDepth = static_cast<int>(data.instructions.size());
        handle.canvasData = &data;
        UIInstruction& slot = data.instructions.emplace_back(element, worldRect);
        data.handles.push_back(&handle);
        float* o = slot.transform.GetPtr();
        for (int c = 0; c < 4; ++c)
            _mm_storeu_ps(o + 4 * c, transform[c]);
        // The bounds' spare lanes land on the world rect: it is stored again after them.
        StoreBoundsBeforeWorldRect(slot, low, high);
        slot.worldRect = worldRect;
    }
}
}
