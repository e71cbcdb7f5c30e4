/*
 * Keeps sets of animated values as one array per kind (positions, rotations, scales, floats, ints,
 * bools) and copies, masks and blends them. A ValueArrayConstant describes the layout: an entry
 * holds a type and a slot in that type's part. Arrays and masks are sized from such a layout, so
 * slot i means the same value in those made from it, and the masked and blending passes rely on
 * this. ValueArrayBlend mixes sources into one result. ValueArrayAdd stacks layers and tracks
 * unwritten values in a pending mask, which a masked copy from the defaults can finish.
 */
#include "Runtime/kinetra/generic/valuearray.h"

#include <cstring>
#include <new>
#include <type_traits>
#include "Runtime/kinetra/generic/blobtransfer.h"
#include "Runtime/kinetra/generic/flaglanes.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/memory/recordblock.h"

namespace kinetra
{
using math::float4;

namespace
{
    // Slot counts of the six parts, in ValueArray field order.
    struct PartCounts
    {
        // Serves as a tally in CountParts and as the next free slot of each part in
        // CreateValueArrayConstant.
        uint32_t bools = 0, ints = 0, floats = 0, positions = 0, quaternions = 0, scales = 0;

        // The counter of the part that stores type; null for types without storage.
        uint32_t* Counter(uint32_t type)
        {
            switch (type)
            {
                case kValueTypeFloat: return &floats;
                case kValueTypeInt: return &ints;
                case kValueTypeBool:
                case kValueTypeTrigger: return &bools;
                case kValueTypePosition: return &positions;
                case kValueTypeRotation: return &quaternions;
                case kValueTypeScale: return &scales;
                default: return nullptr;
            }
        }
    };

    // Tallies the entries of a layout by part. A null layout gives all zeros, so arrays built from
    // it hold only a header; entries of a type without storage are left out. Types float, trigger,
    // float, bool give floats 2 and bools 2.
    PartCounts CountParts(const ValueArrayConstant* constant)
    {
        PartCounts counts;
        if (constant == nullptr)
            return counts;
        for (uint32_t i = 0; i < constant->m_Count; ++i)
            if (uint32_t* counter = counts.Counter(constant->m_ValueArray[i].m_Type))
                ++*counter;
        return counts;
    }

    template<class T>
    void FreePart(OffsetPtr<T>& values, memory::Allocator& allocator)
    {
        if (!values.IsNull())
            allocator.Deallocate(values.Get());
    }

    uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

    // Sign-aligned accumulation: the sample joins the sum's hemisphere (−0.0 counts as negative).
    inline void AccumulateRotation(float4& sum, const float4& sample, float weight)
    {
        // q and -q are the same rotation, so a sample on the far side is subtracted instead of
        // added. With sum (0, 0, 0, 0.5), sample (0, 0, 0, -1) and weight 0.5 the dot is -0.5 and
        // the sum becomes (0, 0, 0, 1); plain adding would cancel it to zero. The test uses the
        // unweighted sample, so the weight's sign has no part in the choice.
        const float4 term = sample * weight;
        if (math::signBitSet(math::dot(sum, sample)))
            sum -= term;
        else
            sum += term;
    }

    inline bool Selected(const OffsetPtr<bool>& flags, uint32_t i) { return flags[i]; }

    // In line, and empty parts passed over at the call: the parts are a few dozen flags, less than a
    // library call costs.
    inline __attribute__((always_inline)) void SetFlags(uint32_t count, OffsetPtr<bool>& flags, bool value)
    {
        if (count != 0)
            FillFlags(flags.Get(), value, count);
    }

    // Copy of the elements whose flag equals selected, over the destination's count; in line, as the
    // copy after the layers mostly finds nothing to copy.
    template<class T>
    inline __attribute__((always_inline)) void CopyWhere(uint32_t count, const OffsetPtr<T>& source, OffsetPtr<T>& destination, const OffsetPtr<bool>& flags, bool selected)
    {
        T* out = destination.Get();
        const T* in = source.Get();
        const bool* flag = flags.Get();
        // A part the mask leaves out whole, as the defaults' copy after the layers mostly finds, is passed
        // over after a look at its flags.
        if (selected && !AnyFlagSet(flag, count))
            return;
        uint32_t i = 0;
        if constexpr (std::is_same_v<T, float>)
        {
            // XOR with all ones turns the flag lanes round, so one loop serves both the masked and
            // the inverse copy.
            const __m128 invert = selected ? _mm_setzero_ps() : _mm_castsi128_ps(_mm_set1_epi32(-1));
            for (const uint32_t whole = count & ~3u; i < whole; i += 4)
            {
                const __m128 lanes = _mm_xor_ps(FlagLanes(flag + i), invert);
                // Lanes not chosen are stored back with their own old value. Ten floats take two
                // rounds of four, and the loop below handles the last two one by one.
                _mm_storeu_ps(out + i, SelectLanes(lanes, _mm_loadu_ps(in + i), _mm_loadu_ps(out + i)));
            }
        }
        for (; i < count; ++i)
            if (flag[i] == selected)
                out[i] = in[i];
    }

    // Source and mask must have at least as many slots per part as the destination, whose counts
    // drive the loops; only for bools is the mask's count considered too. With selected false the
    // elements whose flag is clear are copied.
    void CopyMasked(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask, bool selected)
    {
        // Empty parts are passed over at the call, as in the mask passes.
        if (destination->m_PositionCount != 0)
            CopyWhere(destination->m_PositionCount, source->m_PositionValues, destination->m_PositionValues, mask->m_PositionValues, selected);
        if (destination->m_QuaternionCount != 0)
            CopyWhere(destination->m_QuaternionCount, source->m_QuaternionValues, destination->m_QuaternionValues, mask->m_QuaternionValues, selected);
        if (destination->m_ScaleCount != 0)
            CopyWhere(destination->m_ScaleCount, source->m_ScaleValues, destination->m_ScaleValues, mask->m_ScaleValues, selected);
        if (destination->m_FloatCount != 0)
            CopyWhere(destination->m_FloatCount, source->m_FloatValues, destination->m_FloatValues, mask->m_FloatValues, selected);
        if (destination->m_IntCount != 0)
            CopyWhere(destination->m_IntCount, source->m_IntValues, destination->m_IntValues, mask->m_IntValues, selected);
        // Masks of animated layouts carry no bool flags: only the bools a mask has flags for are touched.
        CopyWhere(Min(destination->m_BoolCount, mask->m_BoolCount), source->m_BoolValues, destination->m_BoolValues, mask->m_BoolValues, selected);
    }

    // One element between the parts of two layouts; false when the type has no storage.
    void CopyElement(uint32_t type, const ValueArray* source, uint32_t sourceSlot, ValueArray* destination, uint32_t destinationSlot)
    {
        // The two slots are positions within the part, not indexes into the layout. The callers
        // have already matched the types; one without storage changes nothing.
        switch (type)
        {
            case kValueTypeBool:
            case kValueTypeTrigger: destination->m_BoolValues[destinationSlot] = source->m_BoolValues[sourceSlot]; break;
            case kValueTypeFloat: destination->m_FloatValues[destinationSlot] = source->m_FloatValues[sourceSlot]; break;
            case kValueTypeInt: destination->m_IntValues[destinationSlot] = source->m_IntValues[sourceSlot]; break;
            case kValueTypePosition: destination->m_PositionValues[destinationSlot] = source->m_PositionValues[sourceSlot]; break;
            case kValueTypeRotation: destination->m_QuaternionValues[destinationSlot] = source->m_QuaternionValues[sourceSlot]; break;
            case kValueTypeScale: destination->m_ScaleValues[destinationSlot] = source->m_ScaleValues[sourceSlot]; break;
            default: break;
        }
    }

    // Raw parts of up to this many sources are gathered on the stack before blending.
    const uint32_t kBlendSourcesOnStack = 16;

    // The weighted sum of one part under the mask, completed towards the default; the
    // offset pointers are resolved once, so the compiler can keep them in registers. In line in
    // the blend: its transform parts are mostly one value or none.
    template<class T>
    inline __attribute__((always_inline)) void BlendPart(uint32_t elementCount, const OffsetPtr<T> ValueArray::*part, const ValueArray* defaults, const ValueArray* const* sources,
                   const float* weights, uint32_t count, float weightSum, const OffsetPtr<bool>& maskPart, OffsetPtr<T>& outputPart)
    {
        if (elementCount == 0)
            return;
        // Only the first onStack entries are filled. Further sources are read through sources[j],
        // so more than 16 work too, with one more lookup for each.
        const T* raw[kBlendSourcesOnStack];
        const uint32_t onStack = count < kBlendSourcesOnStack ? count : kBlendSourcesOnStack;
        for (uint32_t j = 0; j < onStack; ++j)
            raw[j] = (sources[j]->*part).Get();
        // The default takes the weight the sources leave open. Weights 0.5 and 0.25 over values 4
        // and 8 with default 2 give 2 + 2 + 2 * 0.25 = 4.5. At a sum of 1 or more base is null and
        // the result is not scaled down: weights 0.75 and 0.75 over 2 and 2 give 3.
        const T* base = defaults != nullptr && weightSum < 1.0f ? (defaults->*part).Get() : nullptr;
        const float rest = 1.0f - weightSum;
        const bool* mask = maskPart.Get();
        T* out = outputPart.Get();
        uint32_t i = 0;
        if constexpr (std::is_same_v<T, float>)
        {
            const __m128 restLanes = _mm_set1_ps(rest);
            // The usual few sources are counted at compile time, so that their parts and weights stay in
            // registers; every form adds the terms in the same order.
            auto fixed = [&](auto sourceCount) {
                // kSources comes from the argument's type, not its value, so the inner loops have
                // a fixed length. i is captured by reference and stays where the lanes stop, which
                // is where the loop after the switch goes on.
                constexpr uint32_t kSources = decltype(sourceCount)::value;
                __m128 w[kSources];
                for (uint32_t j = 0; j < kSources; ++j)
                    w[j] = _mm_set1_ps(weights[j]);
                for (const uint32_t whole = elementCount & ~3u; i < whole; i += 4)
                {
                    __m128 acc = _mm_setzero_ps();
                    for (uint32_t j = 0; j < kSources; ++j)
                        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(raw[j] + i), w[j]));
                    if (base != nullptr)
                        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(base + i), restLanes));
                    _mm_storeu_ps(out + i, SelectLanes(FlagLanes(mask + i), acc, _mm_loadu_ps(out + i)));
                }
            };
            switch (count)
            {
                case 1: fixed(std::integral_constant<uint32_t, 1>()); break;
                case 2: fixed(std::integral_constant<uint32_t, 2>()); break;
                case 3: fixed(std::integral_constant<uint32_t, 3>()); break;
                case 4: fixed(std::integral_constant<uint32_t, 4>()); break;
                default:
                    // Reached for no sources and for five or more. With none, the result is the
                    // default at weight 1, or 0 without defaults.
                    for (const uint32_t whole = elementCount & ~3u; i < whole; i += 4)
                    {
                        __m128 acc = _mm_setzero_ps();
                        for (uint32_t j = 0; j < count; ++j)
                        {
                            const float* source = j < onStack ? raw[j] : (sources[j]->*part).Get();
                            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(source + i), _mm_set1_ps(weights[j])));
                        }
                        if (base != nullptr)
                            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(base + i), restLanes));
                        _mm_storeu_ps(out + i, SelectLanes(FlagLanes(mask + i), acc, _mm_loadu_ps(out + i)));
                    }
                    break;
            }
        }
        for (; i < elementCount; ++i)
        {
            if (!mask[i])
                continue;
            T acc = T();
            for (uint32_t j = 0; j < onStack; ++j)
                acc += raw[j][i] * weights[j];
            for (uint32_t j = onStack; j < count; ++j)
                acc += (sources[j]->*part)[i] * weights[j];
            if (base != nullptr)
                acc += base[i] * rest;
            out[i] = acc;
        }
    }
}

// --- Layouts -----------------------------------------------------------------

void SetupValueArrayConstant(ValueArrayConstant* constant, ValueType type, uint32_t count, memory::Allocator& allocator)
{
    // Fills a header that the caller provides. With one type for all entries, the slot of each is
    // its own index.
    constant->m_Count = count;
    ValueConstant* entries = memory::ConstructArray<ValueConstant>(allocator, count, 4);
    for (uint32_t i = 0; i < count && entries != nullptr; ++i)
    {
        entries[i].m_Type = type;
        entries[i].m_Index = i;
    }
    constant->m_ValueArray.Set(entries);
}

ValueArrayConstant* CreateValueArrayConstant(ValueType type, uint32_t count, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = memory::Construct<ValueArrayConstant>(allocator);
    SetupValueArrayConstant(constant, type, count, allocator);
    return constant;
}

ValueArrayConstant* CreateValueArrayConstant(const uint32_t* types, uint32_t count, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = memory::Construct<ValueArrayConstant>(allocator);
    constant->m_Count = count;
    ValueConstant* entries = memory::ConstructArray<ValueConstant>(allocator, count, 4);
    // Slots are dealt out per part in the order of the types: float, position, float, bool,
    // trigger get slots 0, 0, 1, 0, 1. A type without storage keeps the m_Index it was constructed
    // with.
    PartCounts next;
    for (uint32_t k = 0; k < count; ++k)
    {
        entries[k].m_Type = types[k];
        if (uint32_t* counter = next.Counter(types[k]))
            entries[k].m_Index = (*counter)++;
    }
    constant->m_ValueArray.Set(entries);
    return constant;
}

// Copies the first count entries with ids and slots unchanged; count must not exceed the source's.
// When slots were dealt out in order, such a prefix still numbers each part from 0 without gaps.
ValueArrayConstant* CreateValueArrayConstantCopy(const ValueArrayConstant* source, uint32_t count, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = memory::Construct<ValueArrayConstant>(allocator);
    constant->m_Count = count;
    ValueConstant* entries = memory::ConstructArray<ValueConstant>(allocator, count, 4);
    if (count != 0)
        std::memcpy(entries, source->m_ValueArray.Get(), count * sizeof(ValueConstant));
    constant->m_ValueArray.Set(entries);
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The entries go first: their pointer is kept in the header, which is gone after the next
    // line.
    FreePart(constant->m_ValueArray, allocator);
    allocator.Deallocate(constant);
}

// Linear search that gives the entry's index in the layout, not its slot; the slot is that entry's
// m_Index. Of entries with equal ids the first wins. The -1 for no match is the value the mapped
// copies skip.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    for (uint32_t i = 0; i < constant->m_Count; ++i)
        if (constant->m_ValueArray[i].m_ID == id)
            return int32_t(i);
    return -1;
}

// --- Values and masks --------------------------------------------------------

namespace
{
    // The header and its parts in one block, widest parts first: an evaluation walks a character's
    // arrays and masks, and scattered parts would cost a cache line each.
    struct BlockLayout
    {
        size_t size = 0;

        template<class T>
        size_t Add(uint32_t count)
        {
            // Rounds the running size up to the type's alignment and returns where the part
            // starts. From size 50, three floats are placed at 52 and the size becomes 64.
            // Alignments are capped at 16, that of the block itself, because offsets count from
            // its start.
            const size_t alignment = alignof(T) < 16 ? alignof(T) : 16;
            size = (size + alignment - 1) / alignment * alignment;
            const size_t offset = size;
            size += size_t(count) * sizeof(T);
            return offset;
        }
    };

    template<class T>
    void PlacePart(uint32_t& count, OffsetPtr<T>& values, uint32_t wanted, const T& initial, uint8_t* block, size_t offset)
    {
        // The block is raw memory, so each element is constructed in place. An empty part gets a
        // null pointer and its offset goes unused.
        count = wanted;
        T* elements = wanted != 0 ? reinterpret_cast<T*>(block + offset) : nullptr;
        for (uint32_t i = 0; i < wanted; ++i)
            new (elements + i) T(initial);
        values.Set(elements);
    }

    // The widest parts of an array hold vectors of four floats.
    const size_t kValueBlockAlignment = 16;

    // Part offsets of a value array's block, in the order the parts are placed.
    struct ValueArrayBlock
    {
        PartCounts counts;
        size_t positions, quaternions, scales, floats, ints, bools, size;

        explicit ValueArrayBlock(const ValueArrayConstant* constant) : counts(CountParts(constant))
        {
            // CreateValueArray and the size functions all take their numbers from here, so memory
            // reserved and memory used agree. Say the vectors start at H: two positions, one
            // rotation, three floats and five bools then put positions at H, the rotation at H +
            // 32, floats at H + 48, bools at H + 60, and the size is H + 65.
            BlockLayout layout;
            layout.Add<ValueArray>(1);
            positions = layout.Add<float4>(counts.positions);
            quaternions = layout.Add<float4>(counts.quaternions);
            scales = layout.Add<float4>(counts.scales);
            floats = layout.Add<float>(counts.floats);
            ints = layout.Add<int32_t>(counts.ints);
            bools = layout.Add<bool>(counts.bools);
            size = layout.size;
        }
    };

    // One byte per flag, so no padding falls between the parts. Bools are counted but get no flags
    // here.
    struct ValueArrayMaskBlock
    {
        PartCounts counts;
        size_t positions, quaternions, scales, floats, ints, size;

        explicit ValueArrayMaskBlock(const ValueArrayConstant* constant) : counts(CountParts(constant))
        {
            BlockLayout layout;
            layout.Add<ValueArrayMask>(1);
            positions = layout.Add<bool>(counts.positions);
            quaternions = layout.Add<bool>(counts.quaternions);
            scales = layout.Add<bool>(counts.scales);
            floats = layout.Add<bool>(counts.floats);
            ints = layout.Add<bool>(counts.ints);
            size = layout.size;
        }
    };
}

// Makes one allocation with the header at its start, so freeing the returned pointer frees the
// parts too. Returns null when the allocation fails.
ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    const ValueArrayBlock layout(constant);
    const PartCounts& counts = layout.counts;
    uint8_t* block = static_cast<uint8_t*>(allocator.Allocate(layout.size, kValueBlockAlignment));
    if (block == nullptr)
        return nullptr;
    ValueArray* values = new (block) ValueArray();
    // The starting values are neutral: zero offset, the identity rotation (0, 0, 0, 1) and scale
    // 1, so an array that nothing has written to still describes an unchanged transform.
    PlacePart(values->m_PositionCount, values->m_PositionValues, counts.positions, float4(0.0f, 0.0f, 0.0f, 0.0f), block, layout.positions);
    PlacePart(values->m_QuaternionCount, values->m_QuaternionValues, counts.quaternions, float4(0.0f, 0.0f, 0.0f, 1.0f), block, layout.quaternions);
    PlacePart(values->m_ScaleCount, values->m_ScaleValues, counts.scales, float4(1.0f, 1.0f, 1.0f, 1.0f), block, layout.scales);
    PlacePart(values->m_FloatCount, values->m_FloatValues, counts.floats, 0.0f, block, layout.floats);
    PlacePart(values->m_IntCount, values->m_IntValues, counts.ints, int32_t(0), block, layout.ints);
    PlacePart(values->m_BoolCount, values->m_BoolValues, counts.bools, false, block, layout.bools);
    return values;
}

size_t GetValueArrayBlockSize(const ValueArrayConstant* constant) { return ValueArrayBlock(constant).size; }

// Has to stay in step with CreateValueArray: one entry of the same size and alignment for its one
// allocation.
void AddValueArraySize(const ValueArrayConstant* constant, memory::RecordSize& size)
{
    size.Add(ValueArrayBlock(constant).size, kValueBlockAlignment);
}

void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    if (values != nullptr)
        allocator.Deallocate(values);
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    const ValueArrayMaskBlock layout(constant);
    const PartCounts& counts = layout.counts;
    uint8_t* block = static_cast<uint8_t*>(allocator.Allocate(layout.size, kValueBlockAlignment));
    if (block == nullptr)
        return nullptr;
    ValueArrayMask* mask = new (block) ValueArrayMask();
    PlacePart(mask->m_PositionCount, mask->m_PositionValues, counts.positions, false, block, layout.positions);
    PlacePart(mask->m_QuaternionCount, mask->m_QuaternionValues, counts.quaternions, false, block, layout.quaternions);
    PlacePart(mask->m_ScaleCount, mask->m_ScaleValues, counts.scales, false, block, layout.scales);
    PlacePart(mask->m_FloatCount, mask->m_FloatValues, counts.floats, false, block, layout.floats);
    PlacePart(mask->m_IntCount, mask->m_IntValues, counts.ints, false, block, layout.ints);
    return mask;
}

size_t GetValueArrayMaskBlockSize(const ValueArrayConstant* constant) { return ValueArrayMaskBlock(constant).size; }

void AddValueArrayMaskSize(const ValueArrayConstant* constant, memory::RecordSize& size)
{
    size.Add(ValueArrayMaskBlock(constant).size, kValueBlockAlignment);
}

void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator)
{
    if (mask != nullptr)
        allocator.Deallocate(mask);
}

// Bool flags are left as they are. Set to true, the mask can serve as the pending mask at the
// start of a layer stack.
void SetValueMask(ValueArrayMask* mask, bool value)
{
    SetFlags(mask->m_PositionCount, mask->m_PositionValues, value);
    SetFlags(mask->m_QuaternionCount, mask->m_QuaternionValues, value);
    SetFlags(mask->m_ScaleCount, mask->m_ScaleValues, value);
    SetFlags(mask->m_FloatCount, mask->m_FloatValues, value);
    SetFlags(mask->m_IntCount, mask->m_IntValues, value);
}

namespace
{
    enum MaskOperation { kMaskCopy, kMaskOr, kMaskAnd, kMaskInvert, kMaskCopyInverted };

    // In line in each mask pass: the parts are a few dozen flags, and a call per part cost as much.
    template<MaskOperation kOperation>
    inline __attribute__((always_inline)) void CombineFlags(uint32_t count, OffsetPtr<bool>& destination, const OffsetPtr<bool>* source)
    {
        bool* out = destination.Get();
        const bool* in = source != nullptr ? source->Get() : nullptr;
        // A full source leaves an intersection as it is: layer masks mostly pass every value.
        if constexpr (kOperation == kMaskAnd)
            if (AllFlagsSet(in, count))
                return;
        // 29 flags are done as 16, 8, 4 and 1; each step moves i on, so no flag is visited twice.
        // That matters for the inversion, where an overlapping last piece as in FillFlags would
        // toggle some flags back.
        uint32_t i = 0;
        // Sixteen flags at a time; flags are 0 or 1, so inverting is a toggle of the low bit.
        for (; i + 16 <= count; i += 16)
        {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
            __m128i r;
            if constexpr (kOperation == kMaskCopy)
                r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            else if constexpr (kOperation == kMaskOr)
                r = _mm_or_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
            else if constexpr (kOperation == kMaskAnd)
                r = _mm_and_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
            else if constexpr (kOperation == kMaskCopyInverted)
                r = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), _mm_set1_epi8(1));
            else
                r = _mm_xor_si128(a, _mm_set1_epi8(1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
        }
        // The rest eight, four and one flags at a time, bitwise on the flags' 0 and 1.
        auto word = [&](auto bytes, uint32_t at) {
            using Word = decltype(bytes);
            // bytes gives only the word type; its value is not used. Cutting the toggle constant
            // to the type leaves one 0x01 for each flag, for example 0x01010101 for four.
            Word a, r;
            std::memcpy(&a, out + at, sizeof(Word));
            if constexpr (kOperation == kMaskInvert)
                r = Word(a ^ Word(0x0101010101010101ull));
            else
            {
                Word b;
                std::memcpy(&b, in + at, sizeof(Word));
                if constexpr (kOperation == kMaskCopy)
                    r = b;
                else if constexpr (kOperation == kMaskCopyInverted)
                    r = Word(b ^ Word(0x0101010101010101ull));
                else if constexpr (kOperation == kMaskOr)
                    r = Word(a | b);
                else
                    r = Word(a & b);
            }
            std::memcpy(out + at, &r, sizeof(Word));
        };
        for (; i + 8 <= count; i += 8)
            word(uint64_t(0), i);
        if (i + 4 <= count)
        {
            word(uint32_t(0), i);
            i += 4;
        }
        for (; i < count; ++i)
            word(uint8_t(0), i);
    }

    // Parts a layout lacks are passed over at the call: most generic layouts have no rotations,
    // scales or ints, and a call per empty part is most of what a mask pass costs.
    template<MaskOperation kOperation>
    void CombineMasks(ValueArrayMask* destination, const ValueArrayMask* source)
    {
        // The destination's counts decide how far each part goes, so the source has to come from a
        // layout with at least as many slots in it. Bool flags take no part.
        if (destination->m_PositionCount != 0)
            CombineFlags<kOperation>(destination->m_PositionCount, destination->m_PositionValues, source != nullptr ? &source->m_PositionValues : nullptr);
        if (destination->m_QuaternionCount != 0)
            CombineFlags<kOperation>(destination->m_QuaternionCount, destination->m_QuaternionValues,
                                     source != nullptr ? &source->m_QuaternionValues : nullptr);
        if (destination->m_ScaleCount != 0)
            CombineFlags<kOperation>(destination->m_ScaleCount, destination->m_ScaleValues, source != nullptr ? &source->m_ScaleValues : nullptr);
        if (destination->m_FloatCount != 0)
            CombineFlags<kOperation>(destination->m_FloatCount, destination->m_FloatValues, source != nullptr ? &source->m_FloatValues : nullptr);
        if (destination->m_IntCount != 0)
            CombineFlags<kOperation>(destination->m_IntCount, destination->m_IntValues, source != nullptr ? &source->m_IntValues : nullptr);
    }
}

void CopyValueMask(ValueArrayMask* destination, const ValueArrayMask* source) { CombineMasks<kMaskCopy>(destination, source); }
void OrValueMask(ValueArrayMask* destination, const ValueArrayMask* source) { CombineMasks<kMaskOr>(destination, source); }
void AndValueMask(ValueArrayMask* destination, const ValueArrayMask* source) { CombineMasks<kMaskAnd>(destination, source); }
void InvertValueMask(ValueArrayMask* mask) { CombineMasks<kMaskInvert>(mask, nullptr); }
void CopyInvertedValueMask(ValueArrayMask* destination, const ValueArrayMask* source) { CombineMasks<kMaskCopyInverted>(destination, source); }

// --- Copies ------------------------------------------------------------------

namespace
{
    template<class T>
    void CopyPart(uint32_t destinationCount, OffsetPtr<T>& destination, uint32_t sourceCount, const OffsetPtr<T>& source)
    {
        // The shorter side limits the copy, and destination slots beyond it keep their values. The
        // two arrays must not overlap, as memcpy requires.
        const uint32_t count = Min(destinationCount, sourceCount);
        if (count != 0)
            std::memcpy(destination.Get(), source.Get(), count * sizeof(T));
    }
}

// Copies slot to slot without looking at ids, so both arrays should be laid out alike; for
// differing layouts there are the mapped copies. Bools are included.
void ValueArrayCopy(const ValueArray* source, ValueArray* destination)
{
    CopyPart(destination->m_BoolCount, destination->m_BoolValues, source->m_BoolCount, source->m_BoolValues);
    CopyPart(destination->m_IntCount, destination->m_IntValues, source->m_IntCount, source->m_IntValues);
    CopyPart(destination->m_FloatCount, destination->m_FloatValues, source->m_FloatCount, source->m_FloatValues);
    CopyPart(destination->m_PositionCount, destination->m_PositionValues, source->m_PositionCount, source->m_PositionValues);
    CopyPart(destination->m_QuaternionCount, destination->m_QuaternionValues, source->m_QuaternionCount, source->m_QuaternionValues);
    CopyPart(destination->m_ScaleCount, destination->m_ScaleValues, source->m_ScaleCount, source->m_ScaleValues);
}

// map has one entry per destination value and gives the source value to read. With map {2, -1}
// destination value 0 comes from source value 2 and value 1 stays as it is. No other negative
// number is skipped, and the remaining entries must lie inside the source layout.
void ValueArrayCopy(const ValueArrayConstant* sourceConstant, const ValueArray* source,
                    const ValueArrayConstant* destinationConstant, ValueArray* destination, const int32_t* map)
{
    for (uint32_t i = 0; i < destinationConstant->m_Count; ++i)
    {
        const int32_t j = map[i];
        if (j == -1)
            continue;
        const ValueConstant& from = sourceConstant->m_ValueArray[uint32_t(j)];
        const ValueConstant& to = destinationConstant->m_ValueArray[i];
        // Slots only make sense within one part, so differing types are passed over. A bool is not
        // copied to a trigger either, though both are stored as bools.
        if (from.m_Type == to.m_Type)
            CopyElement(to.m_Type, source, from.m_Index, destination, to.m_Index);
    }
}

// Walks the source instead: map[i] names the destination value that source value i is written to.
// The map that filled one array from another through ValueArrayCopy thus also carries the values
// back. When two entries name the same destination, the later one stays.
void ValueArrayReverseCopy(const ValueArrayConstant* sourceConstant, const ValueArray* source,
                           const ValueArrayConstant* destinationConstant, ValueArray* destination, const int32_t* map)
{
    for (uint32_t i = 0; i < sourceConstant->m_Count; ++i)
    {
        const int32_t j = map[i];
        if (j == -1)
            continue;
        const ValueConstant& from = sourceConstant->m_ValueArray[i];
        const ValueConstant& to = destinationConstant->m_ValueArray[uint32_t(j)];
        if (from.m_Type == to.m_Type)
            CopyElement(to.m_Type, source, from.m_Index, destination, to.m_Index);
    }
}

void ValueArrayCopy(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask)
{
    CopyMasked(source, destination, mask, true);
}

// Complement of the copy above: with the same mask the two together write each slot that has a
// flag exactly once.
void ValueArrayCopyInverseMask(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask)
{
    CopyMasked(source, destination, mask, false);
}

// --- Blending ----------------------------------------------------------------

void ValueArrayBlend(const ValueArray* defaults, ValueArray* output, const ValueArray* const* sources,
                     const float* weights, uint32_t count, const ValueArrayMask* mask)
{
    // A sum below 1 is filled up with the defaults when there are any; BlendPart makes the same
    // test for its parts as complete does for the rotations. Output bools are not written.
    float weightSum = 0.0f;
    for (uint32_t j = 0; j < count; ++j)
        weightSum += weights[j];
    const bool complete = defaults != nullptr && weightSum < 1.0f;

    BlendPart(output->m_PositionCount, &ValueArray::m_PositionValues, defaults, sources, weights, count, weightSum, mask->m_PositionValues,
              output->m_PositionValues);
    BlendPart(output->m_ScaleCount, &ValueArray::m_ScaleValues, defaults, sources, weights, count, weightSum, mask->m_ScaleValues, output->m_ScaleValues);

    for (uint32_t i = 0; i < output->m_QuaternionCount; ++i)
    {
        if (!Selected(mask->m_QuaternionValues, i))
            continue;
        float4 acc(0.0f, 0.0f, 0.0f, 0.0f);
        for (uint32_t j = 0; j < count; ++j)
            AccumulateRotation(acc, sources[j]->m_QuaternionValues[i], weights[j]);
        if (complete)
            AccumulateRotation(acc, defaults->m_QuaternionValues[i], 1.0f - weightSum);
        // The weighted sum of unit quaternions is in general not of unit length. Weights adding up
        // to more than 1 are evened out here too, unlike in the other parts.
        output->m_QuaternionValues[i] = math::normalizeFast(acc);
    }

    BlendPart(output->m_FloatCount, &ValueArray::m_FloatValues, defaults, sources, weights, count, weightSum, mask->m_FloatValues, output->m_FloatValues);

    // Ints do not mix: they come whole from the heaviest source, the earlier on a tie.
    if (count == 0)
        return;
    // Weights 0.4, 0.4 and 0.2 choose source 0, as only a strictly greater weight replaces it. The
    // defaults have no say, even when the weights sum to less than 1.
    uint32_t heaviest = 0;
    for (uint32_t j = 1; j < count; ++j)
        if (weights[j] > weights[heaviest])
            heaviest = j;
    for (uint32_t i = 0; i < output->m_IntCount; ++i)
        if (Selected(mask->m_IntValues, i))
            output->m_IntValues[i] = sources[heaviest]->m_IntValues[i];
}

namespace
{
    // The base of a layer at slot i: the default while nothing has written the value.
    template<class T>
    inline const T& LayerBase(const OffsetPtr<T>& defaults, const OffsetPtr<T>& output, const OffsetPtr<bool>& pending, uint32_t i)
    {
        return pending[i] ? defaults[i] : output[i];
    }

    // In line: a layout's transform parts are mostly one or two values.
    inline __attribute__((always_inline)) void AddVectors(uint32_t count, const OffsetPtr<float4>& defaultParts, const OffsetPtr<float4>& valueParts, const OffsetPtr<bool>& maskParts,
                    float weight, bool additive, OffsetPtr<float4>& outputParts, OffsetPtr<bool>& pendingParts)
    {
        const float4* defaults = defaultParts.Get();
        const float4* values = valueParts.Get();
        const bool* mask = maskParts.Get();
        float4* output = outputParts.Get();
        bool* pending = pendingParts.Get();
        for (uint32_t i = 0; i < count; ++i)
        {
            if (!mask[i])
                continue;
            // While the value is pending, output holds nothing a layer wrote, so the default
            // stands in. With base 2, value 6 and weight 0.25 an additive layer gives 2 + 1.5 =
            // 3.5 and an overriding one 2 + 4 * 0.25 = 3.
            const float4 base = pending[i] ? defaults[i] : output[i];
            const float4& v = values[i];
            if (additive)
                output[i] = base + v * weight;
            else if (weight < 1.0f)
                output[i] = base + (v - base) * weight;
            else
                output[i] = v;
            // The next layer must build on this result; with the flag still set it would start
            // from the default again and drop this layer.
            pending[i] = false;
        }
    }
}

// Lays one layer over the output. Before the first layer all pending flags should be set; each
// call clears those of the values it writes. What is still set after the last layer was not
// written by any, and ValueArrayCopy from the defaults under that mask fills it in. The counts
// come from values, so defaults, output and both masks need at least as many slots. Bools are not
// layered.
void ValueArrayAdd(const ValueArray* defaults, const ValueArray* values, const ValueArrayMask* mask, float weight,
                   bool additive, ValueArray* output, ValueArrayMask* pendingMask)
{
    if (values->m_PositionCount != 0)
        AddVectors(values->m_PositionCount, defaults->m_PositionValues, values->m_PositionValues, mask->m_PositionValues, weight, additive,
                   output->m_PositionValues, pendingMask->m_PositionValues);
    if (values->m_ScaleCount != 0)
        AddVectors(values->m_ScaleCount, defaults->m_ScaleValues, values->m_ScaleValues, mask->m_ScaleValues, weight, additive, output->m_ScaleValues,
                   pendingMask->m_ScaleValues);

    for (uint32_t i = 0; i < values->m_QuaternionCount; ++i)
    {
        if (!mask->m_QuaternionValues[i])
            continue;
        const float4 base = LayerBase(defaults->m_QuaternionValues, output->m_QuaternionValues, pendingMask->m_QuaternionValues, i);
        const float4& v = values->m_QuaternionValues[i];
        // The weighted delta is applied on the right of the base, the counterpart of the
        // conj(reference) * value that ValueArraySub makes.
        if (additive)
            output->m_QuaternionValues[i] = math::quatMul(base, math::quatWeight(v, weight));
        else if (weight < 1.0f)
        {
            // v and -v are the same rotation; taking the one on the base's side blends along the
            // shorter way and keeps the sum from cancelling out. From weight 1 on, v is stored
            // with its own sign.
            const float4 aligned = math::signBitSet(math::dot(v, base)) ? -v : v;
            output->m_QuaternionValues[i] = math::normalizeFast(base + (aligned - base) * weight);
        }
        else
            output->m_QuaternionValues[i] = v;
        pendingMask->m_QuaternionValues[i] = false;
    }

    // Raw parts: the compiler cannot tell the offset pointers apart from the values they address.
    const float* defaultFloats = defaults->m_FloatValues.Get();
    const float* floats = values->m_FloatValues.Get();
    const bool* floatMask = mask->m_FloatValues.Get();
    float* outFloats = output->m_FloatValues.Get();
    bool* pendingFloats = pendingMask->m_FloatValues.Get();
    // The count is read once: a flag store could alias it as far as the compiler knows.
    const uint32_t floatCount = values->m_FloatCount;
    // Shared by the lanes and the loop after them: the lanes leave it at the multiple of four
    // where they stopped, also on the early return.
    uint32_t first = 0;
    {
        const __m128 w = _mm_set1_ps(weight), rest = _mm_set1_ps(1.0f - weight);
        // Nothing pending, as after a base layer that wrote every value: the base is the value there and
        // no flag changes, so the pass reads neither the defaults nor the flags.
        const bool anyPending = AnyFlagSet(pendingFloats, floatCount);
        // One loop per blending mode, so that no lane pays for choosing it.
        auto lanes = [&](auto combine) {
            if (!anyPending)
            {
                for (const uint32_t whole = floatCount & ~3u; first < whole; first += 4)
                {
                    const __m128 current = _mm_loadu_ps(outFloats + first);
                    const __m128 v = _mm_loadu_ps(floats + first);
                    _mm_storeu_ps(outFloats + first, SelectLanes(FlagLanes(floatMask + first), combine(current, v), current));
                }
                return;
            }
            for (const uint32_t whole = floatCount & ~3u; first < whole; first += 4)
            {
                const __m128 selected = FlagLanes(floatMask + first);
                const __m128 current = _mm_loadu_ps(outFloats + first);
                const __m128 base = SelectLanes(FlagLanes(pendingFloats + first), _mm_loadu_ps(defaultFloats + first), current);
                const __m128 v = _mm_loadu_ps(floats + first);
                _mm_storeu_ps(outFloats + first, SelectLanes(selected, combine(base, v), current));
                // The four pending flags at once: flags are 0 or 1, so a written value clears its flag.
                uint32_t pendingBytes, maskBytes;
                std::memcpy(&pendingBytes, pendingFloats + first, 4);
                std::memcpy(&maskBytes, floatMask + first, 4);
                // Pending 1, 1, 0, 1 with mask 1, 0, 1, 0 becomes 0, 1, 0, 1: lanes the layer
                // leaves out stay pending.
                pendingBytes &= ~maskBytes;
                std::memcpy(pendingFloats + first, &pendingBytes, 4);
            }
        };
        if (additive)
            lanes([&](__m128 base, __m128 v) { return _mm_add_ps(base, _mm_mul_ps(w, v)); });
        else if (weight < 1.0f)
            lanes([&](__m128 base, __m128 v) { return _mm_add_ps(_mm_mul_ps(v, w), _mm_mul_ps(base, rest)); });
        else
            lanes([](__m128, __m128 v) { return v; });
    }
    // The last one to three floats. The formulas must match those of the lanes, or a value's
    // result would change with its position in the part.
    for (uint32_t i = first; i < floatCount; ++i)
    {
        if (!floatMask[i])
            continue;
        const float base = pendingFloats[i] ? defaultFloats[i] : outFloats[i];
        const float v = floats[i];
        if (additive)
            outFloats[i] = base + weight * v;
        else if (weight < 1.0f)
            outFloats[i] = v * weight + base * (1.0f - weight);
        else
            outFloats[i] = v;
        pendingFloats[i] = false;
    }

    for (uint32_t i = 0; i < values->m_IntCount; ++i)
    {
        if (!mask->m_IntValues[i])
            continue;
        const int32_t base = LayerBase(defaults->m_IntValues, output->m_IntValues, pendingMask->m_IntValues, i);
        // Ints are not mixed or summed: additive has no effect, and the layer's value wins only
        // above half weight. At exactly 0.5 the base stays, but it is still written out and no
        // longer pending, so a default can reach the output this way.
        output->m_IntValues[i] = weight > 0.5f ? values->m_IntValues[i] : base;
        pendingMask->m_IntValues[i] = false;
    }
}

// Turns values into differences from a reference, the form an additive layer takes. Reference 3
// and value 5 leave 2, and adding that at weight 1 to a base of 10 gives 12. Ints and bools are
// left as they are.
void ValueArraySub(const ValueArray* reference, ValueArray* values, const ValueArrayMask* mask)
{
    for (uint32_t i = 0; i < values->m_PositionCount; ++i)
        if (mask->m_PositionValues[i])
            values->m_PositionValues[i] -= reference->m_PositionValues[i];
    for (uint32_t i = 0; i < values->m_ScaleCount; ++i)
        if (mask->m_ScaleValues[i])
            values->m_ScaleValues[i] -= reference->m_ScaleValues[i];
    // For unit quaternions the conjugate is the inverse, so reference * result gives the value
    // back. It has to stand on the left, because ValueArrayAdd puts the base on the left of the
    // delta.
    for (uint32_t i = 0; i < values->m_QuaternionCount; ++i)
        if (mask->m_QuaternionValues[i])
            values->m_QuaternionValues[i] = math::normalizeFast(math::quatMul(math::quatConj(reference->m_QuaternionValues[i]), values->m_QuaternionValues[i]));
    for (uint32_t i = 0; i < values->m_FloatCount; ++i)
        if (mask->m_FloatValues[i])
            values->m_FloatValues[i] -= reference->m_FloatValues[i];
}

// Moves the values by a share of the gap between the start and stop poses. With start 1, stop 4
// and weight 1 a value of 4 becomes 1, meeting the start; with weight 0.5 a value of 3 becomes
// 1.5. Ints and bools are not touched.
void ValueArrayLoop(const ValueArray* start, const ValueArray* stop, ValueArray* values, float loopWeight, const ValueArrayMask* mask)
{
    for (uint32_t i = 0; i < values->m_PositionCount; ++i)
        if (mask->m_PositionValues[i])
            values->m_PositionValues[i] += (start->m_PositionValues[i] - stop->m_PositionValues[i]) * loopWeight;
    for (uint32_t i = 0; i < values->m_ScaleCount; ++i)
        if (mask->m_ScaleValues[i])
            values->m_ScaleValues[i] += (start->m_ScaleValues[i] - stop->m_ScaleValues[i]) * loopWeight;
    for (uint32_t i = 0; i < values->m_QuaternionCount; ++i)
    {
        if (!mask->m_QuaternionValues[i])
            continue;
        // The rotation from stop to start, weighted, goes on the right: for a value equal to stop,
        // stop * conj(stop) * start is start.
        const float4 delta = math::quatWeight(math::quatMul(math::quatConj(stop->m_QuaternionValues[i]), start->m_QuaternionValues[i]), loopWeight);
        values->m_QuaternionValues[i] = math::normalizeFast(math::quatMul(values->m_QuaternionValues[i], delta));
    }
    for (uint32_t i = 0; i < values->m_FloatCount; ++i)
        if (mask->m_FloatValues[i])
            values->m_FloatValues[i] += (start->m_FloatValues[i] - stop->m_FloatValues[i]) * loopWeight;
}

// --- Persisted forms ---------------------------------------------------------

template<class TransferFunction>
void ValueConstant::Transfer(TransferFunction& transfer)
{
    // One function serves reading, writing and sizing, so the names and order of the fields are
    // part of the stored form, and changing them affects data already written.
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_TypeID, "m_TypeID");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Index, "m_Index");
}
// The template bodies are in this .cpp, so the instances that other files link to have to be made
// here.
KINETRA_INSTANTIATE_TRANSFER(ValueConstant)

template<class TransferFunction>
void ValueArrayConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, m_Count, "m_Count", m_ValueArray, "m_ValueArray");
}
KINETRA_INSTANTIATE_TRANSFER(ValueArrayConstant)

template<class TransferFunction>
void ValueArray::Transfer(TransferFunction& transfer)
{
    // Bools are one byte each and can end at any offset, hence the alignment before the four-byte
    // ints. The order here is that of the stored form and need not follow the widest-first order
    // of the block in memory.
    TransferBlobCountedArray(transfer, m_BoolCount, "m_BoolCount", m_BoolValues, "m_BoolValues");
    AlignBlobStream(transfer);
    TransferBlobCountedArray(transfer, m_IntCount, "m_IntCount", m_IntValues, "m_IntValues");
    TransferBlobCountedArray(transfer, m_FloatCount, "m_FloatCount", m_FloatValues, "m_FloatValues");
    TransferBlobCountedArray(transfer, m_PositionCount, "m_PositionCount", m_PositionValues, "m_PositionValues");
    TransferBlobCountedArray(transfer, m_QuaternionCount, "m_QuaternionCount", m_QuaternionValues, "m_QuaternionValues");
    TransferBlobCountedArray(transfer, m_ScaleCount, "m_ScaleCount", m_ScaleValues, "m_ScaleValues");
}
KINETRA_INSTANTIATE_TRANSFER(ValueArray)

template<class TransferFunction>
void ValueArrayMask::Transfer(TransferFunction& transfer)
{
    // Each part is made of one-byte flags, so the stream is aligned after each of them, not just
    // after the bools as in ValueArray.
    TransferBlobCountedArray(transfer, m_BoolCount, "m_BoolCount", m_BoolValues, "m_BoolValues");
    AlignBlobStream(transfer);
    TransferBlobCountedArray(transfer, m_IntCount, "m_IntCount", m_IntValues, "m_IntValues");
    AlignBlobStream(transfer);
    TransferBlobCountedArray(transfer, m_FloatCount, "m_FloatCount", m_FloatValues, "m_FloatValues");
    AlignBlobStream(transfer);
    TransferBlobCountedArray(transfer, m_PositionCount, "m_PositionCount", m_PositionValues, "m_PositionValues");
    AlignBlobStream(transfer);
    TransferBlobCountedArray(transfer, m_QuaternionCount, "m_QuaternionCount", m_QuaternionValues, "m_QuaternionValues");
    AlignBlobStream(transfer);
    TransferBlobCountedArray(transfer, m_ScaleCount, "m_ScaleCount", m_ScaleValues, "m_ScaleValues");
    AlignBlobStream(transfer);
}
KINETRA_INSTANTIATE_TRANSFER(ValueArrayMask)
}
