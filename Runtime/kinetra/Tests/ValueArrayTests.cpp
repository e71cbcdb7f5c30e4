/*
 * Exercises typed value arrays from creation to storage: layouts, the arrays and masks sized from
 * them, the flag and float loops beneath, copies, blends, layers, loop correction and
 * serialization. A layout is made first and outlives its arrays and masks, and all go back to the
 * allocator they came from, whose live count must end at 0. Expected results of the long float
 * passes come from a plain loop over single values and are compared exactly, so the order of float
 * operations counts. Fixture leaves its arrays and masks for the test to destroy, while
 * FloatLayout destroys its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Testing/TypeTreeOutline.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/generic/flaglanes.h"
#include "Runtime/kinetra/generic/valuearray.h"

using namespace kinetra;
using namespace kinetratest;
using math::float4;

namespace
{
    // A layout with one value of each stored type in a fixed order, and its values.
    struct Fixture
    {
        // Serves the layout and each array and mask made through the fixture, so whatever a test
        // forgets to destroy still counts as live in the destructor.
        CountingAllocator allocator;
        ValueArrayConstant* layout = nullptr;

        // An empty list is valid: the count is then 0 and the layout's entry pointer is null.
        explicit Fixture(std::initializer_list<uint32_t> types)
        {
            std::vector<uint32_t> list(types);
            layout = CreateValueArrayConstant(list.data(), uint32_t(list.size()), allocator);
        }
        ~Fixture()
        {
            // Only the layout is destroyed here. Arrays and masks must be gone by now, or the live
            // count stays above 0 and the test fails from this destructor.
            DestroyValueArrayConstant(layout, allocator);
            EXPECT_EQ(allocator.Live(), 0) << "create and destroy must pair up";
        }
        ValueArray* Values() { return CreateValueArray(layout, allocator); }
        // The caller owns the result and must destroy it before the fixture ends. All flags are
        // set explicitly, so a test starts from a known state.
        ValueArrayMask* Mask(bool value)
        {
            ValueArrayMask* mask = CreateValueArrayMask(layout, allocator);
            SetValueMask(mask, value);
            return mask;
        }
    };

    // One value in each part that masks have flags for, so each of these parts has a single
    // element, at slot 0.
    const std::initializer_list<uint32_t> kOneOfEach = {kValueTypePosition, kValueTypeRotation, kValueTypeScale, kValueTypeFloat, kValueTypeInt};
}

TEST(ValueArrayConstantTest, SlotsCountPerTypedPartWithBoolsAndTriggersTogether)
{
    struct Case { std::vector<uint32_t> types; std::vector<uint32_t> slots; };
    // Types 4 and 9 share one counter. In {1, 6, 1, 9, 4, 7} the two 1s take slots 0 and 1, the 9
    // takes slot 0 of the shared part and the 4 after it slot 1, while 6 and 7 each start their
    // own part at 0.
    const Case kCases[] = {
        {{1, 6, 1, 9, 4, 7}, {0, 0, 1, 0, 1, 0}},
        {{4, 9, 4, 3, 3, 8, 8}, {0, 1, 2, 0, 1, 0, 1}},
        {{1, 2, 5, 0, 11, 1}, {0, 0, 0, 0, 0, 1}}, // types without storage keep slot 0 and count nowhere
    };
    for (const Case& c : kCases)
    {
        CountingAllocator allocator;
        ValueArrayConstant* layout = CreateValueArrayConstant(c.types.data(), uint32_t(c.types.size()), allocator);
        ASSERT_EQ(layout->m_Count, c.types.size());
        for (size_t k = 0; k < c.types.size(); ++k)
        {
            EXPECT_EQ(layout->m_ValueArray[k].m_Index, c.slots[k]) << "entry " << k;
            EXPECT_EQ(layout->m_ValueArray[k].m_Type, c.types[k]);
            // Creation fills in type and slot only. The id starts at 0 and is left for the code
            // that fills the layout.
            EXPECT_EQ(layout->m_ValueArray[k].m_ID, 0u);
        }
        DestroyValueArrayConstant(layout, allocator);
        EXPECT_EQ(allocator.Live(), 0);
    }
}

TEST(ValueArrayConstantTest, SingleTypeLayoutsAndCopies)
{
    CountingAllocator allocator;
    // This overload takes one type and a count. With a single type the slot equals the entry's
    // position: 0, 1, 2.
    ValueArrayConstant* layout = CreateValueArrayConstant(kValueTypeScale, 3, allocator);
    ASSERT_EQ(layout->m_Count, 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(layout->m_ValueArray[i].m_Type, uint32_t(kValueTypeScale));
        EXPECT_EQ(layout->m_ValueArray[i].m_Index, i);
    }
    // Set before the copy is made, so the copy has to carry it. The pointers must differ
    // afterwards: each layout has entries of its own and is destroyed separately.
    layout->m_ValueArray[2].m_ID = 77;
    ValueArrayConstant* copy = CreateValueArrayConstantCopy(layout, 3, allocator);
    EXPECT_EQ(copy->m_ValueArray[2].m_ID, 77u);
    EXPECT_NE(copy->m_ValueArray.Get(), layout->m_ValueArray.Get());

    // A count of 0 still gives a layout object, with a null entry pointer, and that object has to
    // be destroyed like the others.
    ValueArrayConstant* empty = CreateValueArrayConstant(kValueTypeFloat, 0, allocator);
    EXPECT_TRUE(empty->m_ValueArray.IsNull());
    DestroyValueArrayConstant(empty, allocator);
    DestroyValueArrayConstant(copy, allocator);
    DestroyValueArrayConstant(layout, allocator);
    DestroyValueArrayConstant(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(ValueArrayConstantTest, FindValueIndexTakesTheFirstMatch)
{
    Fixture f({kValueTypeFloat, kValueTypeInt, kValueTypeFloat});
    f.layout->m_ValueArray[0].m_ID = 10;
    f.layout->m_ValueArray[1].m_ID = 20;
    // The ids are 10, 20, 20, so entry 1 hides entry 2. The result is the entry's position and not
    // its typed slot: entry 1 is the only int and has slot 0, yet 1 is returned. An unknown id and
    // a null layout both give -1.
    f.layout->m_ValueArray[2].m_ID = 20;
    EXPECT_EQ(FindValueIndex(f.layout, 20), 1);
    EXPECT_EQ(FindValueIndex(f.layout, 10), 0);
    EXPECT_EQ(FindValueIndex(f.layout, 30), -1);
    EXPECT_EQ(FindValueIndex(nullptr, 10), -1);
}

TEST(ValueArrayTest, NewArraysHoldTheDefaultsOfEachPartAndMasksHaveNoBoolFlags)
{
    Fixture f({kValueTypeFloat, kValueTypeTrigger, kValueTypeFloat, kValueTypeBool, kValueTypeRotation});
    // The trigger and the bool land in the same part, hence a bool count of 2 from one of each. A
    // part without entries has count 0 and a null pointer, so loops must go by the count.
    ValueArray* values = f.Values();
    EXPECT_EQ(values->m_FloatCount, 2u);
    EXPECT_EQ(values->m_BoolCount, 2u);
    EXPECT_EQ(values->m_QuaternionCount, 1u);
    EXPECT_EQ(values->m_IntCount + values->m_PositionCount + values->m_ScaleCount, 0u);
    EXPECT_TRUE(values->m_IntValues.IsNull());
    EXPECT_EQ(values->m_FloatValues[1], 0.0f);
    EXPECT_FALSE(values->m_BoolValues[1]);
    // A new rotation is the identity with w = 1. Four zeros would not be a rotation at all.
    ExpectEqual(values->m_QuaternionValues[0], float4(0, 0, 0, 1));
    // Parts made of float4 have to start on a 16-byte boundary inside the block, whatever the size
    // of the parts before them.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values->m_QuaternionValues.Get()) % 16, 0u);

    ValueArrayMask* mask = CreateValueArrayMask(f.layout, f.allocator);
    EXPECT_EQ(mask->m_FloatCount, 2u);
    EXPECT_EQ(mask->m_QuaternionCount, 1u);
    EXPECT_EQ(mask->m_BoolCount, 0u);
    EXPECT_FALSE(mask->m_FloatValues[0]);

    Fixture scales({kValueTypeScale, kValueTypePosition});
    ValueArray* scaleValues = scales.Values();
    // Scale starts at 1 in all four components, where a position starts at 0, so untouched
    // defaults leave a size as it is.
    ExpectEqual(scaleValues->m_ScaleValues[0], float4(1, 1, 1, 1));
    ExpectEqual(scaleValues->m_PositionValues[0], float4(0, 0, 0, 0));
    // There are two fixtures here, each with its own allocator. An array must go back to the one
    // that made it, or both live counts come out wrong.
    DestroyValueArray(scaleValues, scales.allocator);
    DestroyValueArrayMask(mask, f.allocator);
    DestroyValueArray(values, f.allocator);
    DestroyValueArray(nullptr, f.allocator);
    DestroyValueArrayMask(nullptr, f.allocator);
}

TEST(ValueArrayTest, EveryPartOfAnArrayOrMaskHoldsItsOwnValuesWhateverTheCounts)
{
    // Part counts from 0 to 5 in turn: writing a distinct value into every element of every part must
    // read back unchanged, whatever the parts around it hold.
    for (uint32_t shift = 0; shift < 6; ++shift)
    {
        std::vector<uint32_t> types;
        const uint32_t kinds[] = {kValueTypePosition, kValueTypeRotation, kValueTypeScale, kValueTypeFloat, kValueTypeInt, kValueTypeBool};
        // Part k gets (k + shift) % 6 entries. For shift 4 the counts are 4, 5, 0, 1, 2, 3, so
        // over the six shifts each part is empty once and has each count up to 5 once.
        for (uint32_t k = 0; k < 6; ++k)
            for (uint32_t n = 0; n < (k + shift) % 6; ++n)
                types.push_back(kinds[k]);
        CountingAllocator allocator;
        ValueArrayConstant* layout = CreateValueArrayConstant(types.data(), uint32_t(types.size()), allocator);
        ValueArray* values = CreateValueArray(layout, allocator);
        ValueArrayMask* mask = CreateValueArrayMask(layout, allocator);
        ASSERT_NE(values, nullptr);
        ASSERT_NE(mask, nullptr);
        // An empty part passes as well, since its null pointer is 0 modulo 16.
        for (const OffsetPtr<float4>* part : {&values->m_PositionValues, &values->m_QuaternionValues, &values->m_ScaleValues})
            EXPECT_EQ(reinterpret_cast<uintptr_t>(part->Get()) % 16, 0u);
        // The number keeps rising from one part to the next, so no two elements outside the bool
        // part are given the same value and an overlap of two parts shows up when they are read
        // back. Whole numbers this small are exact in a float, so the comparison can be exact.
        float next = 1.0f;
        for (uint32_t i = 0; i < values->m_PositionCount; ++i, next += 1.0f)
            values->m_PositionValues[i] = float4(next, next, next, next);
        for (uint32_t i = 0; i < values->m_QuaternionCount; ++i, next += 1.0f)
            values->m_QuaternionValues[i] = float4(next, next, next, next);
        for (uint32_t i = 0; i < values->m_ScaleCount; ++i, next += 1.0f)
            values->m_ScaleValues[i] = float4(next, next, next, next);
        for (uint32_t i = 0; i < values->m_FloatCount; ++i, next += 1.0f)
            values->m_FloatValues[i] = next;
        for (uint32_t i = 0; i < values->m_IntCount; ++i, next += 1.0f)
            values->m_IntValues[i] = int32_t(next);
        // Bools cannot all differ, so they alternate, starting with true.
        for (uint32_t i = 0; i < values->m_BoolCount; ++i)
            values->m_BoolValues[i] = i % 2 == 0;
        // All flags are cleared first and then just the first flag of the position, scale and int
        // parts is set. The rotation and float flags lie in the same mask and must stay clear.
        SetValueMask(mask, false);
        // A part with no entries has a null pointer, so its first flag must not be written.
        for (bool* flags : {mask->m_PositionValues.Get(), mask->m_ScaleValues.Get(), mask->m_IntValues.Get()})
            if (flags != nullptr)
                flags[0] = true;
        // The reading loops repeat the writing loops in the same order of parts. The number has to
        // restart at 1 and rise in step with them, or each expected value after the first mismatch
        // is shifted.
        next = 1.0f;
        for (uint32_t i = 0; i < values->m_PositionCount; ++i, next += 1.0f)
            ExpectEqual(values->m_PositionValues[i], float4(next, next, next, next));
        for (uint32_t i = 0; i < values->m_QuaternionCount; ++i, next += 1.0f)
            ExpectEqual(values->m_QuaternionValues[i], float4(next, next, next, next));
        for (uint32_t i = 0; i < values->m_ScaleCount; ++i, next += 1.0f)
            ExpectEqual(values->m_ScaleValues[i], float4(next, next, next, next));
        for (uint32_t i = 0; i < values->m_FloatCount; ++i, next += 1.0f)
            EXPECT_EQ(values->m_FloatValues[i], next);
        for (uint32_t i = 0; i < values->m_IntCount; ++i, next += 1.0f)
            EXPECT_EQ(values->m_IntValues[i], int32_t(next));
        for (uint32_t i = 0; i < values->m_BoolCount; ++i)
            EXPECT_EQ(values->m_BoolValues[i], i % 2 == 0);
        const uint32_t counts[] = {mask->m_PositionCount, mask->m_QuaternionCount, mask->m_ScaleCount, mask->m_FloatCount, mask->m_IntCount};
        const bool* parts[] = {mask->m_PositionValues.Get(), mask->m_QuaternionValues.Get(), mask->m_ScaleValues.Get(), mask->m_FloatValues.Get(),
                               mask->m_IntValues.Get()};
        // Parts 0, 2 and 4 in this list are position, scale and int, the three whose first flag
        // was set above.
        for (uint32_t p = 0; p < 5; ++p)
            for (uint32_t i = 0; i < counts[p]; ++i)
                EXPECT_EQ(parts[p][i], i == 0 && (p == 0 || p == 2 || p == 4)) << "shift " << shift << " part " << p << " flag " << i;
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArray(values, allocator);
        DestroyValueArrayConstant(layout, allocator);
        EXPECT_EQ(allocator.Live(), 0);
    }
}

TEST(ValueArrayTest, TheBlockSizeOfALayoutIsWhatItsArraysAndMasksAreMadeInAndHoldsEveryPart)
{
    // The evaluation asks for a character's records by these sizes: a size short of the block would
    // leave parts out, so it must be the allocation itself and reach past every part.
    struct SizeRecorder : CountingAllocator
    {
        // Keeps the latest request only. It equals the block of an array or mask as long as
        // creating one makes a single request; a further request of another size would replace it
        // and fail the comparison below.
        size_t last = 0;
        void* Allocate(size_t size, size_t alignment) override
        {
            last = size;
            return CountingAllocator::Allocate(size, alignment);
        }
    };
    const uint32_t kinds[] = {kValueTypePosition, kValueTypeRotation, kValueTypeScale, kValueTypeFloat, kValueTypeInt, kValueTypeBool};
    for (uint32_t shift = 0; shift < 6; ++shift)
    {
        std::vector<uint32_t> types;
        // Part k gets (k * 3 + shift) % 7 entries. For shift 0 the counts are 0, 3, 6, 2, 5, 1, so
        // parts of uneven byte length stand before others.
        for (uint32_t k = 0; k < 6; ++k)
            for (uint32_t n = 0; n < (k * 3 + shift) % 7; ++n)
                types.push_back(kinds[k]);
        SizeRecorder allocator;
        ValueArrayConstant* layout = CreateValueArrayConstant(types.data(), uint32_t(types.size()), allocator);
        ValueArray* values = CreateValueArray(layout, allocator);
        // Has to be read before the mask is created, because that request overwrites the recorded
        // size.
        const size_t valueBytes = allocator.last;
        ValueArrayMask* mask = CreateValueArrayMask(layout, allocator);
        const size_t maskBytes = allocator.last;
        ASSERT_NE(values, nullptr);
        ASSERT_NE(mask, nullptr);
        // The sizes are worked out from the layout alone and must match the request exactly. Being
        // large enough is not sufficient.
        EXPECT_EQ(GetValueArrayBlockSize(layout), valueBytes) << "shift " << shift;
        EXPECT_EQ(GetValueArrayMaskBlockSize(layout), maskBytes) << "shift " << shift;
        // One past the last byte of the block. A part may end exactly here, so the checks allow
        // equality, and an empty part, with a null pointer and count 0, passes them too.
        const char* valueEnd = reinterpret_cast<const char*>(values) + valueBytes;
        EXPECT_LE(reinterpret_cast<const char*>(values->m_PositionValues.Get() + values->m_PositionCount), valueEnd);
        EXPECT_LE(reinterpret_cast<const char*>(values->m_QuaternionValues.Get() + values->m_QuaternionCount), valueEnd);
        EXPECT_LE(reinterpret_cast<const char*>(values->m_ScaleValues.Get() + values->m_ScaleCount), valueEnd);
        EXPECT_LE(reinterpret_cast<const char*>(values->m_FloatValues.Get() + values->m_FloatCount), valueEnd);
        EXPECT_LE(reinterpret_cast<const char*>(values->m_IntValues.Get() + values->m_IntCount), valueEnd);
        EXPECT_LE(reinterpret_cast<const char*>(values->m_BoolValues.Get() + values->m_BoolCount), valueEnd);
        const char* maskEnd = reinterpret_cast<const char*>(mask) + maskBytes;
        for (const OffsetPtr<bool>* part : {&mask->m_PositionValues, &mask->m_QuaternionValues, &mask->m_ScaleValues, &mask->m_FloatValues, &mask->m_IntValues})
            EXPECT_LE(reinterpret_cast<const char*>(part->Get()), maskEnd);
        EXPECT_LE(reinterpret_cast<const char*>(mask->m_IntValues.Get() + mask->m_IntCount), maskEnd);
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArray(values, allocator);
        DestroyValueArrayConstant(layout, allocator);
        EXPECT_EQ(allocator.Live(), 0);
    }
}

TEST(ValueArrayTest, AnEmptyLayoutGivesEmptyPartsThatEveryOperationLeavesAlone)
{
    Fixture f({});
    EXPECT_TRUE(f.layout->m_ValueArray.IsNull());
    ValueArray* a = f.Values();
    ValueArray* b = f.Values();
    ValueArrayMask* mask = f.Mask(true);
    // All counts are 0, so the calls below have no element to work on and must get by with null
    // part pointers, even with a full weight.
    const ValueArray* sources[] = {a};
    const float weights[] = {1.0f};
    ValueArrayCopy(a, b);
    ValueArrayCopy(a, b, mask);
    ValueArrayBlend(a, b, sources, weights, 1, mask);
    // One mask serves as both filter and pending flags, and one array as both defaults and layer.
    // With no elements, this sharing has no effect.
    ValueArrayAdd(a, a, mask, 0.5f, false, b, mask);
    ValueArraySub(a, b, mask);
    ValueArrayLoop(a, a, b, 1.0f, mask);
    EXPECT_EQ(b->m_FloatCount + b->m_BoolCount + b->m_QuaternionCount, 0u);
    DestroyValueArrayMask(mask, f.allocator);
    DestroyValueArray(a, f.allocator);
    DestroyValueArray(b, f.allocator);
}

TEST(ValueArrayMaskTest, CombinationsWorkFlagByFlag)
{
    Fixture f({kValueTypeFloat, kValueTypeFloat, kValueTypeFloat, kValueTypeInt, kValueTypePosition});
    ValueArrayMask* a = f.Mask(false);
    ValueArrayMask* b = f.Mask(false);
    // The floats of a are 1, 1, 0 and those of b are 0, 1, 1, with b's int set as well. This
    // covers a flag set in a only, in both and in b only, and the position covers neither.
    a->m_FloatValues[0] = true;
    a->m_FloatValues[1] = true;
    b->m_FloatValues[1] = true;
    b->m_FloatValues[2] = true;
    b->m_IntValues[0] = true;

    ValueArrayMask* work = f.Mask(false);
    // The combinations change their first argument in place, so work is filled from a again before
    // each of them.
    CopyValueMask(work, a);
    OrValueMask(work, b);
    EXPECT_TRUE(work->m_FloatValues[0] && work->m_FloatValues[1] && work->m_FloatValues[2] && work->m_IntValues[0]);
    EXPECT_FALSE(work->m_PositionValues[0]);

    CopyValueMask(work, a);
    AndValueMask(work, b);
    EXPECT_FALSE(work->m_FloatValues[0]);
    EXPECT_TRUE(work->m_FloatValues[1]);
    EXPECT_FALSE(work->m_FloatValues[2]);
    EXPECT_FALSE(work->m_IntValues[0]);

    // Continues from the result of the and, whose floats are 0, 1, 0. Inverting gives 1, 0, 1 and
    // also sets the position flag, which was clear in both inputs.
    InvertValueMask(work);
    EXPECT_TRUE(work->m_FloatValues[0]);
    EXPECT_FALSE(work->m_FloatValues[1]);
    EXPECT_TRUE(work->m_PositionValues[0]);

    SetValueMask(work, true);
    EXPECT_TRUE(work->m_FloatValues[1] && work->m_PositionValues[0] && work->m_IntValues[0]);
    DestroyValueArrayMask(a, f.allocator);
    DestroyValueArrayMask(b, f.allocator);
    DestroyValueArrayMask(work, f.allocator);
}

TEST(ValueArrayCopyTest, MappedCopiesSkipUnmappedAndRetypedEntriesBothWays)
{
    // A: float, position, int. B: position, float, int. map gives, per A entry, its B entry.
    Fixture a({kValueTypeFloat, kValueTypePosition, kValueTypeInt});
    Fixture b({kValueTypePosition, kValueTypeFloat, kValueTypeInt});
    // The map holds entry numbers, not slots: A's float is B's entry 1, A's position is B's entry
    // 0 and A's int has no partner. Each side finds the slot through its own layout, so both
    // floats are in slot 0 although their entries differ.
    const int32_t aToB[] = {1, 0, -1};
    ValueArray* va = a.Values();
    ValueArray* vb = b.Values();
    vb->m_PositionValues[0] = float4(1, 2, 3, 0);
    vb->m_FloatValues[0] = 4.5f;
    vb->m_IntValues[0] = 9;
    // The map is indexed by the destination's entries here: for each entry of a.layout it names
    // the entry of b.layout to read from.
    ValueArrayCopy(b.layout, vb, a.layout, va, aToB);
    EXPECT_EQ(va->m_FloatValues[0], 4.5f);
    ExpectEqual(va->m_PositionValues[0], float4(1, 2, 3, 0));
    EXPECT_EQ(va->m_IntValues[0], 0) << "an unmapped entry is not copied";

    va->m_FloatValues[0] = -1.0f;
    va->m_PositionValues[0] = float4(7, 8, 9, 0);
    // The same map is now indexed by the source: A's entry i is written to B's entry aToB[i]. One
    // map therefore serves both directions and no inverse has to be built.
    ValueArrayReverseCopy(a.layout, va, b.layout, vb, aToB);
    EXPECT_EQ(vb->m_FloatValues[0], -1.0f);
    ExpectEqual(vb->m_PositionValues[0], float4(7, 8, 9, 0));

    // The same map with a position mapped onto a float: types differ, nothing is copied.
    const int32_t retyped[] = {0, 1, -1};
    // A's float now points to B's position and A's position to B's float. A's float still holds -1
    // from the step above, so a copy that paid no heed to types would be seen.
    vb->m_FloatValues[0] = 3.0f;
    ValueArrayCopy(b.layout, vb, a.layout, va, retyped);
    EXPECT_EQ(va->m_FloatValues[0], -1.0f);
    DestroyValueArray(va, a.allocator);
    DestroyValueArray(vb, b.allocator);
}

TEST(ValueArrayCopyTest, WholeAndMaskedCopies)
{
    Fixture f({kValueTypeFloat, kValueTypeFloat, kValueTypeInt, kValueTypeRotation});
    ValueArray* source = f.Values();
    ValueArray* destination = f.Values();
    source->m_FloatValues[0] = 1.0f;
    source->m_FloatValues[1] = 2.0f;
    source->m_IntValues[0] = 5;
    source->m_QuaternionValues[0] = float4(0, 1, 0, 0);

    ValueArrayMask* mask = f.Mask(false);
    mask->m_FloatValues[1] = true;
    mask->m_QuaternionValues[0] = true;
    // Only the second float and the rotation are flagged. The first float and the int must still
    // hold the 0 they were created with.
    ValueArrayCopy(source, destination, mask);
    EXPECT_EQ(destination->m_FloatValues[0], 0.0f);
    EXPECT_EQ(destination->m_FloatValues[1], 2.0f);
    EXPECT_EQ(destination->m_IntValues[0], 0);
    ExpectEqual(destination->m_QuaternionValues[0], float4(0, 1, 0, 0));

    // Fills exactly the slots that the masked copy left out, so the two calls together amount to a
    // whole copy: the first float becomes 1 and the int 5.
    ValueArrayCopyInverseMask(source, destination, mask);
    EXPECT_EQ(destination->m_FloatValues[0], 1.0f);
    EXPECT_EQ(destination->m_IntValues[0], 5);

    ValueArray* whole = f.Values();
    ValueArrayCopy(source, whole);
    EXPECT_EQ(whole->m_FloatValues[1], 2.0f);
    EXPECT_EQ(whole->m_IntValues[0], 5);
    DestroyValueArray(whole, f.allocator);
    DestroyValueArrayMask(mask, f.allocator);
    DestroyValueArray(source, f.allocator);
    DestroyValueArray(destination, f.allocator);
}

TEST(ValueArrayBlendTest, PositionsFloatsAndScalesAreCompletedTowardsTheDefaultsBelowFullWeight)
{
    Fixture f({kValueTypePosition, kValueTypeFloat, kValueTypeScale});
    ValueArray* a = f.Values();
    ValueArray* b = f.Values();
    ValueArray* defaults = f.Values();
    ValueArray* out = f.Values();
    a->m_PositionValues[0] = float4(4, 0, 8, 0);
    b->m_PositionValues[0] = float4(0, 4, 8, 0);
    defaults->m_PositionValues[0] = float4(2, 2, 2, 0);
    a->m_FloatValues[0] = 1.0f;
    b->m_FloatValues[0] = 3.0f;
    defaults->m_FloatValues[0] = 10.0f;
    a->m_ScaleValues[0] = float4(2, 2, 2, 2);
    b->m_ScaleValues[0] = float4(2, 2, 2, 2);
    ValueArrayMask* all = f.Mask(true);
    const ValueArray* sources[] = {a, b};

    struct Case { float wa, wb; bool withDefaults; float4 position; float value; float scale; };
    // Two weights of 0.25 leave a share of 0.5 for the defaults. Position x is 4 · 0.25 + 0 · 0.25
    // + 2 · 0.5 = 2, z is 8 · 0.5 + 2 · 0.5 = 5, and the scale is 2 · 0.5 + 1 · 0.5 = 1.5 because
    // new scales hold 1. Without defaults the sum simply stays short, so the scale comes out as 1.
    const Case kCases[] = {
        {0.25f, 0.25f, true, float4(2, 2, 5, 0), 0.25f + 0.75f + 5.0f, 1.0f + 0.5f},
        {0.25f, 0.25f, false, float4(1, 1, 4, 0), 1.0f, 1.0f},
        {0.5f, 0.5f, true, float4(2, 2, 8, 0), 2.0f, 2.0f},
        {1.0f, 1.0f, true, float4(4, 4, 16, 0), 4.0f, 4.0f}, // over 1: not renormalised
    };
    for (const Case& c : kCases)
    {
        const float weights[] = {c.wa, c.wb};
        // Null defaults mean that the missing weight is not made up. That is a different result
        // from passing defaults that hold 0 only where the default itself is not 0, as with the
        // scale.
        ValueArrayBlend(c.withDefaults ? defaults : nullptr, out, sources, weights, 2, all);
        ExpectNear(out->m_PositionValues[0], c.position, 1e-6f);
        EXPECT_NEAR(out->m_FloatValues[0], c.value, 1e-6f);
        EXPECT_NEAR(out->m_ScaleValues[0].x, c.scale, 1e-6f);
    }

    // No source: the default with defaults, 0 without.
    ValueArrayBlend(defaults, out, sources, nullptr, 0, all);
    // With no sources the weights sum to 0 and the default gets the whole share, so the value is
    // exactly 10. The weights pointer may be null because a count of 0 leaves nothing to read.
    EXPECT_EQ(out->m_FloatValues[0], 10.0f);
    ValueArrayBlend(nullptr, out, sources, nullptr, 0, all);
    EXPECT_EQ(out->m_FloatValues[0], 0.0f);

    // A slot outside the mask keeps what it held.
    ValueArrayMask* none = f.Mask(false);
    // The blend would give 0.5 · 1 + 0.5 · 3 = 2 here, so a write past the empty mask could not be
    // mistaken for the old value.
    out->m_FloatValues[0] = 42.0f;
    const float weights[] = {0.5f, 0.5f};
    ValueArrayBlend(defaults, out, sources, weights, 2, none);
    EXPECT_EQ(out->m_FloatValues[0], 42.0f);
    for (ValueArray* v : {a, b, defaults, out})
        DestroyValueArray(v, f.allocator);
    DestroyValueArrayMask(all, f.allocator);
    DestroyValueArrayMask(none, f.allocator);
}

// Long float parts go four values at a time with a tail; every value must still follow its own
// mask and pending flag, bit for bit as if it were the only value.
TEST(ValueArrayWidePassTest, EveryValueOfALongPartFollowsItsOwnFlags)
{
    const uint32_t kCount = 23; // five groups of four and a tail of three
    std::vector<uint32_t> types(kCount, kValueTypeFloat);
    CountingAllocator allocator;
    ValueArrayConstant* layout = CreateValueArrayConstant(types.data(), kCount, allocator);
    ValueArray* a = CreateValueArray(layout, allocator);
    ValueArray* b = CreateValueArray(layout, allocator);
    ValueArray* defaults = CreateValueArray(layout, allocator);
    ValueArray* out = CreateValueArray(layout, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(layout, allocator);
    ValueArrayMask* pending = CreateValueArrayMask(layout, allocator);
    auto reset = [&] {
        for (uint32_t i = 0; i < kCount; ++i)
        {
            // Most of these values and their products are rounded in binary, so a pass that adds
            // in another order can differ in the last bit and be noticed.
            a->m_FloatValues[i] = 0.1f * float(i) + 0.3f;
            b->m_FloatValues[i] = 7.0f - 0.7f * float(i);
            defaults->m_FloatValues[i] = -1.5f + 0.01f * float(i * i);
            out->m_FloatValues[i] = 100.0f + float(i);
            // The mask is clear at each third value and pending is set for the first two of each
            // four. The first four values already show all four combinations, and the mask pattern
            // shifts from one group of four to the next.
            mask->m_FloatValues[i] = (i * 7) % 3 != 0;
            pending->m_FloatValues[i] = (i * 5) % 4 < 2;
        }
    };
    const ValueArray* sources[] = {a, b};
    // The sum is about 0.75, below 1, so a blend with defaults also has to add their share of
    // about 0.25.
    const float weights[] = {0.3f, 0.45f};

    // The operation number selects a branch in both switches below, which must agree: 0 and 1
    // blend with and without defaults, 2 adds a layer, 3 and 4 copy by the mask and by its
    // inverse. Weight and additive matter for operation 2 only.
    struct Case { const char* what; int operation; float weight; bool additive; };
    const Case kCases[] = {
        {"blend towards the defaults", 0, 0.0f, false}, {"blend without a base", 1, 0.0f, false},
        {"override at 0.3", 2, 0.3f, false},             {"override at full weight", 2, 1.0f, false},
        {"additive at 0.7", 2, 0.7f, true},              {"masked copy", 3, 0.0f, false},
        {"inverse masked copy", 4, 0.0f, false},
    };
    for (const Case& c : kCases)
    {
        // The calls write into out and pending, so each case needs fresh inputs.
        reset();
        std::vector<float> expected(kCount);
        std::vector<bool> expectedPending(kCount);
        // The expected values are worked out before the call, since it overwrites the out values
        // and pending flags that they depend on.
        for (uint32_t i = 0; i < kCount; ++i)
        {
            const float va = a->m_FloatValues[i], vb = b->m_FloatValues[i], d = defaults->m_FloatValues[i], o = out->m_FloatValues[i];
            const bool m = mask->m_FloatValues[i], p = pending->m_FloatValues[i];
            const float base = p ? d : o;
            float e = o;
            switch (c.operation)
            {
                // The grouping is part of what is expected: start at 0, add the sources in order,
                // then add the defaults times 1 minus the weight sum. Float addition is not
                // associative, so another grouping may round differently.
                case 0: e = m ? ((0.0f + va * weights[0]) + vb * weights[1]) + d * (1.0f - (weights[0] + weights[1])) : o; break;
                case 1: e = m ? (0.0f + va * weights[0]) + vb * weights[1] : o; break;
                // An override at full weight takes the layer's value as it is, without mixing in
                // the base. Below that the base is the default while the value is pending, and
                // otherwise what out held.
                case 2: e = !m ? o : (c.additive ? base + c.weight * va : (c.weight < 1.0f ? va * c.weight + base * (1.0f - c.weight) : va)); break;
                case 3: e = m ? va : o; break;
                case 4: e = m ? o : va; break;
            }
            expected[i] = e;
            // Only the layer pass touches pending flags, and it clears them just where the mask
            // let a value be written. The blends and copies must leave them alone.
            expectedPending[i] = c.operation == 2 ? (p && !m) : p;
        }
        switch (c.operation)
        {
            case 0: ValueArrayBlend(defaults, out, sources, weights, 2, mask); break;
            case 1: ValueArrayBlend(nullptr, out, sources, weights, 2, mask); break;
            case 2: ValueArrayAdd(defaults, a, mask, c.weight, c.additive, out, pending); break;
            case 3: ValueArrayCopy(a, out, mask); break;
            case 4: ValueArrayCopyInverseMask(a, out, mask); break;
        }
        for (uint32_t i = 0; i < kCount; ++i)
        {
            // Compared with EXPECT_EQ and no tolerance, since the four-wide groups and the tail of
            // three must agree with the single-value rule exactly.
            EXPECT_EQ(expected[i], out->m_FloatValues[i]) << c.what << ", value " << i;
            EXPECT_EQ(expectedPending[i], pending->m_FloatValues[i]) << c.what << ", value " << i;
        }
    }

    // Mask combinations over more flags than one sixteen-wide step.
    ValueArrayMask* other = CreateValueArrayMask(layout, allocator);
    reset();
    for (uint32_t i = 0; i < kCount; ++i)
        other->m_FloatValues[i] = i % 2 == 0;
    ValueArrayMask* work = CreateValueArrayMask(layout, allocator);
    // The rule receives work's flag from before the call and other's flag, and returns the
    // expected one. The lambdas capture nothing, so they convert to plain function pointers; the
    // one for inversion exists because InvertValueMask takes a single mask.
    struct MaskCase { const char* what; void (*combine)(ValueArrayMask*, const ValueArrayMask*); bool (*rule)(bool, bool); };
    const MaskCase kMaskCases[] = {
        {"copy", CopyValueMask, [](bool, bool o) { return o; }},
        {"or", OrValueMask, [](bool w, bool o) { return w || o; }},
        {"and", AndValueMask, [](bool w, bool o) { return w && o; }},
        {"invert", [](ValueArrayMask* m, const ValueArrayMask*) { InvertValueMask(m); }, [](bool w, bool) { return !w; }},
    };
    for (const MaskCase& c : kMaskCases)
    {
        // Work starts each case as a copy of mask, which is why the rule can be given mask's flags
        // as the old ones. The 23 flags make one step of sixteen and a rest of seven.
        CopyValueMask(work, mask);
        c.combine(work, other);
        for (uint32_t i = 0; i < kCount; ++i)
            EXPECT_EQ(c.rule(mask->m_FloatValues[i], other->m_FloatValues[i]), work->m_FloatValues[i]) << c.what << ", flag " << i;
    }

    for (ValueArray* v : {a, b, defaults, out})
        DestroyValueArray(v, allocator);
    for (ValueArrayMask* m : {mask, pending, other, work})
        DestroyValueArrayMask(m, allocator);
    DestroyValueArrayConstant(layout, allocator);
    EXPECT_EQ(0, allocator.Live());
}

namespace
{
    // A small generator of its own, so that a failing case is the same on every run.
    struct Sweep
    {
        // The whole state of the generator. Unsigned arithmetic wraps modulo 2^32 by definition,
        // so the sequence depends on the starting value alone.
        uint32_t state;
        uint32_t Next() { return state = state * 1664525u + 1013904223u; }
        // Uses the upper half of the state, because the low bits of such a generator repeat after
        // short periods. About two flags in three come out set.
        bool Flag() { return (Next() >> 16) % 3 != 0; }
        // The top 12 bits give 0 to 4095, so the values run from -8 to 7.99609375 in steps of
        // 1/256. They are exact in a float; rounding enters only once they are multiplied by
        // weights.
        float Value() { return float(int32_t(Next() >> 20) - 2048) / 256.0f; }
    };

    // Comparing the bit patterns tells -0 from +0, which == treats as equal. The memcpy reads the
    // bytes without breaking the aliasing rules.
    uint32_t Bits(float f)
    {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    }

    // A layout of floats, and a position after them when asked, with the arrays and masks made in it.
    struct FloatLayout
    {
        CountingAllocator allocator;
        ValueArrayConstant* layout = nullptr;
        // These lists own what Values and Mask hand out. Growth moves only the stored pointers, so
        // an array or mask obtained earlier stays where it is.
        std::vector<ValueArray*> arrays;
        std::vector<ValueArrayMask*> masks;

        explicit FloatLayout(uint32_t floats, bool position = false)
        {
            std::vector<uint32_t> types(floats, kValueTypeFloat);
            if (position)
                types.push_back(kValueTypePosition);
            layout = CreateValueArrayConstant(types.data(), uint32_t(types.size()), allocator);
        }
        // Destroys the arrays and masks before the layout and reads the live count last. A test
        // must not destroy any of them itself, or they would be released twice.
        ~FloatLayout()
        {
            for (ValueArray* v : arrays)
                DestroyValueArray(v, allocator);
            for (ValueArrayMask* m : masks)
                DestroyValueArrayMask(m, allocator);
            DestroyValueArrayConstant(layout, allocator);
            EXPECT_EQ(0, allocator.Live());
        }
        // The new pointer is recorded for the destructor and returned in one step, as emplace_back
        // returns a reference to the element it added.
        ValueArray* Values() { return arrays.emplace_back(CreateValueArray(layout, allocator)); }
        ValueArrayMask* Mask() { return masks.emplace_back(CreateValueArrayMask(layout, allocator)); }
    };
}

TEST(ValueArrayMaskTest, FillsAndCombinationsOfEveryLengthStayWithinTheirPart)
{
    // Floats then ints, side by side in one block: a pass that ran past the floats' flags would
    // change the ints' before their own pass.
    for (uint32_t floats = 0; floats <= 40; ++floats)
    {
        std::vector<uint32_t> types(floats, kValueTypeFloat);
        // The 19 int flags make one step of sixteen and a rest of three, while the float flags run
        // through each length from none to two steps of sixteen and a rest of eight.
        types.insert(types.end(), 19, kValueTypeInt);
        CountingAllocator allocator;
        ValueArrayConstant* layout = CreateValueArrayConstant(types.data(), uint32_t(types.size()), allocator);
        ValueArrayMask* work = CreateValueArrayMask(layout, allocator);
        ValueArrayMask* other = CreateValueArrayMask(layout, allocator);
        // Each length has its own seed, so its flags do not depend on the lengths tested before
        // it.
        Sweep random{floats * 7919u + 1u};
        struct Op { const char* what; void (*apply)(ValueArrayMask*, const ValueArrayMask*); bool (*rule)(bool, bool); };
        const Op kOps[] = {
            {"copy", CopyValueMask, [](bool, bool o) { return o; }},
            {"or", OrValueMask, [](bool w, bool o) { return w || o; }},
            {"and", AndValueMask, [](bool w, bool o) { return w && o; }},
            {"invert", [](ValueArrayMask* m, const ValueArrayMask*) { InvertValueMask(m); }, [](bool w, bool) { return !w; }},
            {"copy inverted", CopyInvertedValueMask, [](bool, bool o) { return !o; }},
            {"and with a full mask", [](ValueArrayMask* m, const ValueArrayMask* o) {
                 // This fills other itself, so its recorded flags no longer describe it; the rule
                 // for this case therefore ignores its second argument. The mask behind the const
                 // pointer was created non-const, which makes writing through the cast valid.
                 ValueArrayMask* full = const_cast<ValueArrayMask*>(o);
                 SetValueMask(full, true);
                 AndValueMask(m, full);
             }, [](bool w, bool) { return w; }},
            {"set", [](ValueArrayMask* m, const ValueArrayMask*) { SetValueMask(m, true); }, [](bool, bool) { return true; }},
            {"clear", [](ValueArrayMask* m, const ValueArrayMask*) { SetValueMask(m, false); }, [](bool, bool) { return false; }},
        };
        for (const Op& op : kOps)
        {
            std::vector<bool> before, with;
            // Both parts are recorded in one run, floats first, so a position i at or beyond the
            // float count belongs to int flag i - floats. The assignment stores a random flag and
            // passes the same one on to the record.
            for (OffsetPtr<bool>* part : {&work->m_FloatValues, &work->m_IntValues})
                for (uint32_t i = 0; i < (part == &work->m_FloatValues ? floats : 19u); ++i)
                    before.push_back((*part)[i] = random.Flag());
            for (OffsetPtr<bool>* part : {&other->m_FloatValues, &other->m_IntValues})
                for (uint32_t i = 0; i < (part == &other->m_FloatValues ? floats : 19u); ++i)
                    with.push_back((*part)[i] = random.Flag());
            op.apply(work, other);
            for (uint32_t i = 0; i < floats + 19; ++i)
            {
                const bool got = i < floats ? work->m_FloatValues[i] : work->m_IntValues[i - floats];
                const uint8_t byte = i < floats ? reinterpret_cast<const uint8_t*>(work->m_FloatValues.Get())[i]
                                                : reinterpret_cast<const uint8_t*>(work->m_IntValues.Get())[i - floats];
                EXPECT_EQ(op.rule(before[i], with[i]), got) << op.what << ", " << floats << " floats, flag " << i;
                // A bool has to hold 0 or 1 in memory. An inversion that flipped all eight bits
                // would turn 1 into 0xFE, which could still read as set, so the byte is checked
                // apart from the value.
                EXPECT_LE(byte, 1u) << op.what << ", " << floats << " floats, flag " << i;
            }
        }
        DestroyValueArrayMask(other, allocator);
        DestroyValueArrayMask(work, allocator);
        DestroyValueArrayConstant(layout, allocator);
        EXPECT_EQ(0, allocator.Live());
    }
}

TEST(FlagLanesTest, FillsCopiesZeroingsAndLooksOfEveryLengthTouchNothingAroundThem)
{
    for (uint32_t count = 0; count <= 40; ++count)
        for (bool value : {false, true})
        {
            uint8_t flags[64];
            // The guard value is neither 0 nor 1, so a stray write of either flag shows. The
            // filled span starts at byte 8 and ends at byte 48 at the latest, which leaves guards
            // on both sides.
            std::memset(flags, 0xAB, sizeof(flags));
            FillFlags(reinterpret_cast<bool*>(flags + 8), value, count);
            for (uint32_t i = 0; i < sizeof(flags); ++i)
                EXPECT_EQ(i >= 8 && i < 8 + count ? uint8_t(value) : uint8_t(0xAB), flags[i]) << count << " flags, byte " << i;
        }
    // A set flag anywhere within the count is seen, and none beside it.
    for (uint32_t count = 0; count <= 40; ++count)
        for (int32_t set = -1; set <= int32_t(count); ++set)
        {
            // The position runs from -1, meaning no flag, to count, the first place past the span.
            // Neither end may be reported as a flag within the count.
            bool flags[64] = {};
            // Both neighbours of the span are set, so a look that let one byte too many decide
            // would answer true where false is due.
            flags[7] = flags[8 + count] = true;
            if (set >= 0 && set < int32_t(count))
                flags[8 + set] = true;
            EXPECT_EQ(set >= 0 && set < int32_t(count), AnyFlagSet(flags + 8, count)) << count << " flags, set " << set;
            // The same with every flag set but one, and the clear flags beside them.
            bool inverse[64];
            for (uint32_t i = 0; i < 64; ++i)
                inverse[i] = !flags[i];
            // An empty span has no flag set and no flag clear, so for a count of 0 AnyFlagSet has
            // to be false and AllFlagsSet true.
            EXPECT_EQ(!(set >= 0 && set < int32_t(count)), AllFlagsSet(inverse + 8, count)) << count << " flags, clear " << set;
        }
    for (uint32_t count = 0; count <= 40; ++count)
    {
        // The spans start at 3 and 5 and reach index 44 at most, so values remain on both sides.
        // Neither start is a multiple of four, so the spans do not begin on a whole group of the
        // array.
        float from[48], to[48];
        for (uint32_t i = 0; i < 48; ++i)
        {
            // The source values all differ and none is -1 or 0, so a value that was shifted,
            // missed or wrongly zeroed can be told apart.
            from[i] = float(i) + 0.5f;
            to[i] = -1.0f;
        }
        CopyFloats(to + 3, from + 3, count);
        for (uint32_t i = 0; i < 48; ++i)
            EXPECT_EQ(i >= 3 && i < 3 + count ? from[i] : -1.0f, to[i]) << count << " floats, value " << i;
        // Zeroing gives +0 (not -0) within the count, and nothing beside it.
        ZeroFloats(from + 5, count);
        for (uint32_t i = 0; i < 48; ++i)
        {
            // CopyFloats must have left its source alone, so outside the zeroed span the values
            // from the start of this round are still expected.
            const float expected = i >= 5 && i < 5 + count ? 0.0f : float(i) + 0.5f;
            uint32_t expectedBits, bits;
            std::memcpy(&expectedBits, &expected, 4);
            std::memcpy(&bits, &from[i], 4);
            EXPECT_EQ(expectedBits, bits) << count << " floats zeroed, value " << i;
        }
    }
}

TEST(ValueArrayBlendTest, EverySourceCountAndLengthSumsInTheOrderOfThePlainLoop)
{
    // The plain loop: the weighted sources from the first, then the defaults' share of a weight
    // below 1, for each flagged value; blending into the first source gives the same bits.
    Sweep random{12345u};
    for (uint32_t floats = 0; floats <= 13; ++floats)
        for (uint32_t count = 0; count <= 6; ++count)
            for (int form = 0; form < 4; ++form)
            {
                // Even forms pass defaults, and forms 2 and 3 blend into the first source. With no
                // sources there is no first one, so these two then write to out as forms 0 and 1
                // do.
                const bool withDefaults = form % 2 == 0;
                const bool inPlace = form >= 2 && count > 0;
                FloatLayout f(floats, true);
                std::vector<ValueArray*> sources;
                // Room for the largest count, six. A random weight lies between 0 and 255/400 =
                // 0.6375, so one source stays below a sum of 1 while two or more can pass it.
                float weights[6];
                for (uint32_t j = 0; j < count; ++j)
                {
                    sources.push_back(f.Values());
                    for (uint32_t i = 0; i < floats; ++i)
                        sources[j]->m_FloatValues[i] = random.Value();
                    sources[j]->m_PositionValues[0] = float4(random.Value(), random.Value(), random.Value(), 0.0f);
                    // Sums below, at and above 1, and a negative zero product.
                    weights[j] = j == 1 && form == 1 ? -0.0f : float(random.Next() >> 24) / 400.0f;
                }
                ValueArray* defaults = f.Values();
                ValueArray* out = f.Values();
                ValueArrayMask* mask = f.Mask();
                for (uint32_t i = 0; i < floats; ++i)
                {
                    defaults->m_FloatValues[i] = random.Value();
                    out->m_FloatValues[i] = random.Value();
                    mask->m_FloatValues[i] = random.Flag();
                }
                defaults->m_PositionValues[0] = float4(random.Value(), 1.0f, 2.0f, 0.0f);
                mask->m_PositionValues[0] = true;
                // In place, this array is both an input and the output of the call, so the pass
                // must read all sources of a value before it writes that value.
                ValueArray* target = inPlace ? sources[0] : out;
                float weightSum = 0.0f;
                for (uint32_t j = 0; j < count; ++j)
                    weightSum += weights[j];
                // Worked out before the call, which in place overwrites the first source that
                // these sums read. Values outside the mask are expected to keep what the target
                // held.
                std::vector<float> expected(floats);
                for (uint32_t i = 0; i < floats; ++i)
                {
                    // The sum starts at +0 and not at the first product. Adding -0 to +0 gives +0,
                    // so a sum that began with a product of -0 could end in other bits.
                    float acc = 0.0f;
                    for (uint32_t j = 0; j < count; ++j)
                        acc += sources[j]->m_FloatValues[i] * weights[j];
                    if (withDefaults && weightSum < 1.0f)
                        acc += defaults->m_FloatValues[i] * (1.0f - weightSum);
                    expected[i] = mask->m_FloatValues[i] ? acc : target->m_FloatValues[i];
                }
                // Positions follow the same order of operations as the floats. Only x is compared,
                // and it too is read before the call may overwrite the first source.
                float expectedX = 0.0f;
                for (uint32_t j = 0; j < count; ++j)
                    expectedX += sources[j]->m_PositionValues[0].x * weights[j];
                if (withDefaults && weightSum < 1.0f)
                    expectedX += defaults->m_PositionValues[0].x * (1.0f - weightSum);
                ValueArrayBlend(withDefaults ? defaults : nullptr, target, sources.data(), weights, count, mask);
                for (uint32_t i = 0; i < floats; ++i)
                    EXPECT_EQ(Bits(expected[i]), Bits(target->m_FloatValues[i]))
                        << floats << " floats, " << count << " sources, form " << form << ", value " << i;
                EXPECT_EQ(Bits(expectedX), Bits(target->m_PositionValues[0].x)) << floats << " floats, " << count << " sources, form " << form;
            }
}

TEST(ValueArrayAddTest, EveryModeAndLengthWithAndWithoutPendingValuesFollowsThePlainRule)
{
    // The base of each flagged value is the default while it is pending and the value there once
    // written; a pass that finds nothing pending must give the same bits as one that looks at each flag.
    Sweep random{4242u};
    struct Mode { bool additive; float weight; };
    // Weight 1 is a case of its own for an override, which then takes the layer's values directly,
    // while the additive form still has to add them to the base.
    const Mode kModes[] = {{false, 0.3f}, {false, 1.0f}, {true, 0.6f}, {true, 1.0f}};
    // The pending position -1 means that no value is pending, and any other position marks that
    // single one. With 0 floats only the -1 round runs.
    for (uint32_t floats = 0; floats <= 13; ++floats)
        for (const Mode& mode : kModes)
            for (int32_t pendingAt = -1; pendingAt < int32_t(floats); ++pendingAt)
            {
                FloatLayout f(floats);
                ValueArray* defaults = f.Values();
                ValueArray* values = f.Values();
                ValueArray* out = f.Values();
                ValueArrayMask* mask = f.Mask();
                ValueArrayMask* pending = f.Mask();
                std::vector<float> expected(floats);
                std::vector<bool> expectedPending(floats);
                for (uint32_t i = 0; i < floats; ++i)
                {
                    defaults->m_FloatValues[i] = random.Value();
                    values->m_FloatValues[i] = random.Value();
                    out->m_FloatValues[i] = random.Value();
                    mask->m_FloatValues[i] = random.Flag();
                    // None pending, or one, flagged or not.
                    pending->m_FloatValues[i] = int32_t(i) == pendingAt;
                    const float base = pending->m_FloatValues[i] ? defaults->m_FloatValues[i] : out->m_FloatValues[i];
                    const float v = values->m_FloatValues[i];
                    const float w = mode.weight;
                    // With base 2, layer value 10 and weight 0.3, an override gives 10 · 0.3 + 2 ·
                    // 0.7 = 4.4. An additive layer at 0.6 gives 2 + 0.6 · 10 = 8.
                    const float added = mode.additive ? base + w * v : (w < 1.0f ? v * w + base * (1.0f - w) : v);
                    expected[i] = mask->m_FloatValues[i] ? added : out->m_FloatValues[i];
                    // A pending value outside the mask stays pending: nothing was written there,
                    // so a later layer must still start from its default.
                    expectedPending[i] = pending->m_FloatValues[i] && !mask->m_FloatValues[i];
                }
                ValueArrayAdd(defaults, values, mask, mode.weight, mode.additive, out, pending);
                for (uint32_t i = 0; i < floats; ++i)
                {
                    EXPECT_EQ(Bits(expected[i]), Bits(out->m_FloatValues[i])) << floats << " floats, pending " << pendingAt << ", value " << i;
                    EXPECT_EQ(expectedPending[i], pending->m_FloatValues[i]) << floats << " floats, pending " << pendingAt << ", flag " << i;
                }
            }
}

TEST(ValueArrayBlendTest, OppositeRotationsAgreeInsteadOfCancelling)
{
    Fixture f({kValueTypeRotation});
    ValueArray* a = f.Values();
    ValueArray* b = f.Values();
    ValueArray* defaults = f.Values();
    ValueArray* out = f.Values();
    const float4 q = AxisAngle(0, 1, 0, 1.0f);
    // The quaternions q and -q stand for the same rotation, yet a plain sum of 0.5 · q and 0.5 ·
    // -q is zero. The signs have to be brought into line before adding.
    a->m_QuaternionValues[0] = q;
    b->m_QuaternionValues[0] = -q;
    ValueArrayMask* all = f.Mask(true);
    const ValueArray* sources[] = {a, b};
    const float half[] = {0.5f, 0.5f};
    ValueArrayBlend(nullptr, out, sources, half, 2, all);
    ExpectSameRotation(out->m_QuaternionValues[0], q, 1e-5f);

    // Half of a rotation of 1 rad with the rest going to the identity default: the
    // normalised midpoint is a rotation of 0.5 rad.
    const float weights[] = {0.5f, 0.0f};
    // The second source still takes part with weight 0 and must not change the result. The weights
    // sum to 0.5, so the identity gets the other half.
    ValueArrayBlend(defaults, out, sources, weights, 2, all);
    ExpectSameRotation(out->m_QuaternionValues[0], AxisAngle(0, 1, 0, 0.5f), 1e-5f);
    for (ValueArray* v : {a, b, defaults, out})
        DestroyValueArray(v, f.allocator);
    DestroyValueArrayMask(all, f.allocator);
}

TEST(ValueArrayBlendTest, IntsComeWholeFromTheHeaviestSourceTheEarlierOnATie)
{
    Fixture f({kValueTypeInt});
    ValueArray* s[3] = {f.Values(), f.Values(), f.Values()};
    ValueArray* out = f.Values();
    for (int j = 0; j < 3; ++j)
        s[j]->m_IntValues[0] = 100 + j;
    ValueArrayMask* all = f.Mask(true);
    const ValueArray* sources[] = {s[0], s[1], s[2]};
    struct Case { float w[3]; int expected; };
    // Ints are not mixed. For 0.4, 0.4, 0.2 the tie stays with the first source, so a later one
    // has to be strictly heavier to win. All zeros are a tie as well, which gives 100 and not 0.
    const Case kCases[] = {{{0.4f, 0.4f, 0.2f}, 100}, {{0.2f, 0.3f, 0.5f}, 102}, {{0.1f, 0.6f, 0.3f}, 101}, {{0.0f, 0.0f, 0.0f}, 100}};
    for (const Case& c : kCases)
    {
        ValueArrayBlend(nullptr, out, sources, c.w, 3, all);
        EXPECT_EQ(out->m_IntValues[0], c.expected);
    }
    for (ValueArray* v : {s[0], s[1], s[2], out})
        DestroyValueArray(v, f.allocator);
    DestroyValueArrayMask(all, f.allocator);
}

TEST(ValueArrayAddTest, OverrideLayers)
{
    Fixture f(kOneOfEach);
    ValueArray* defaults = f.Values();
    ValueArray* layer = f.Values();
    ValueArray* out = f.Values();
    ValueArrayMask* all = f.Mask(true);
    ValueArrayMask* pending = f.Mask(false);
    // Has length 2 on purpose for the comparison below: at full weight it must come out with the
    // same length, so that path may not normalise.
    const float4 unnormalised(0, 0, 2, 0);
    layer->m_PositionValues[0] = float4(2, 4, 6, 0);
    layer->m_QuaternionValues[0] = unnormalised;
    layer->m_ScaleValues[0] = float4(3, 3, 3, 0);
    layer->m_FloatValues[0] = 8.0f;
    layer->m_IntValues[0] = 7;

    // Weight 1: the layer's values exactly, the rotation as it is.
    ValueArrayAdd(defaults, layer, all, 1.0f, false, out, pending);
    ExpectEqual(out->m_PositionValues[0], float4(2, 4, 6, 0));
    ExpectEqual(out->m_QuaternionValues[0], unnormalised);
    EXPECT_EQ(out->m_FloatValues[0], 8.0f);
    EXPECT_EQ(out->m_IntValues[0], 7);

    // Half weight over the current output (nothing pending).
    out->m_PositionValues[0] = float4(0, 0, 0, 0);
    out->m_FloatValues[0] = 2.0f;
    out->m_IntValues[0] = 1;
    out->m_QuaternionValues[0] = float4(0, 0, 0, 1);
    layer->m_QuaternionValues[0] = -AxisAngle(0, 0, 1, float(M_PI) / 2.0f); // the far hemisphere
    // The float becomes 8 · 0.5 + 2 · 0.5 = 5 and the position half of (2, 4, 6). The layer's
    // rotation is a quarter turn with its sign reversed; it has to be flipped towards the identity
    // first, so that the midpoint is an eighth of a turn.
    ValueArrayAdd(defaults, layer, all, 0.5f, false, out, pending);
    ExpectNear(out->m_PositionValues[0], float4(1, 2, 3, 0), 1e-6f);
    EXPECT_NEAR(out->m_FloatValues[0], 5.0f, 1e-6f);
    EXPECT_EQ(out->m_IntValues[0], 1) << "0.5 is not above 0.5: the base stays";
    ExpectSameRotation(out->m_QuaternionValues[0], AxisAngle(0, 0, 1, float(M_PI) / 4.0f), 1e-5f);
    EXPECT_GT(out->m_QuaternionValues[0].w, 0.0f) << "the layer joins the base's hemisphere";

    // Pending slots blend from the defaults whatever the output holds, then stop being pending.
    SetValueMask(pending, true);
    // The output is filled with 1000s that must not enter the result. The float has to be 8 · 0.25
    // + 4 · 0.75 = 5, and at this low weight the int comes from the base, which is the default 3.
    defaults->m_FloatValues[0] = 4.0f;
    defaults->m_IntValues[0] = 3;
    out->m_FloatValues[0] = 1000.0f;
    out->m_IntValues[0] = 1000;
    ValueArrayAdd(defaults, layer, all, 0.25f, false, out, pending);
    EXPECT_NEAR(out->m_FloatValues[0], 8.0f * 0.25f + 4.0f * 0.75f, 1e-6f);
    EXPECT_EQ(out->m_IntValues[0], 3);
    // The flags clear for the int too, although the layer's own int did not win. The default has
    // been written to its slot, so the output now holds a value to build on.
    EXPECT_FALSE(pending->m_FloatValues[0]);
    EXPECT_FALSE(pending->m_IntValues[0]);
    EXPECT_FALSE(pending->m_QuaternionValues[0]);
    for (ValueArray* v : {defaults, layer, out})
        DestroyValueArray(v, f.allocator);
    DestroyValueArrayMask(all, f.allocator);
    DestroyValueArrayMask(pending, f.allocator);
}

TEST(ValueArrayAddTest, SubtractingAReferenceThenAddingItBackRestoresTheValues)
{
    Fixture f(kOneOfEach);
    ValueArray* reference = f.Values();
    ValueArray* values = f.Values();
    ValueArray* out = f.Values();
    ValueArrayMask* all = f.Mask(true);
    ValueArrayMask* pending = f.Mask(false);
    reference->m_PositionValues[0] = float4(1, -2, 3, 0);
    reference->m_ScaleValues[0] = float4(0.5f, 1, 2, 1);
    reference->m_FloatValues[0] = 0.75f;
    reference->m_QuaternionValues[0] = AxisAngle(1, 0, 0, 0.6f);
    values->m_PositionValues[0] = float4(4, 5, 6, 0);
    values->m_ScaleValues[0] = float4(2, 2, 2, 1);
    values->m_FloatValues[0] = -3.0f;
    // The axis has unit length, as 0.36 + 0.64 = 1, and differs from the reference's x axis. Turns
    // about different axes do not commute, so subtracting and adding must agree on the order of
    // the product.
    const float4 rotation = AxisAngle(0, 0.6f, 0.8f, 1.2f);
    values->m_QuaternionValues[0] = rotation;

    // Replaces the values by their difference from the reference, in place. The position becomes
    // (4 - 1, 5 + 2, 6 - 3) = (3, 7, 3).
    ValueArraySub(reference, values, all);
    ExpectNear(values->m_PositionValues[0], float4(3, 7, 3, 0), 1e-6f);
    // The additive layer builds on what out holds, because nothing is pending. Out must therefore
    // hold the reference before the difference is added.
    ValueArrayCopy(reference, out);
    ValueArrayAdd(reference, values, all, 1.0f, true, out, pending);
    ExpectNear(out->m_PositionValues[0], float4(4, 5, 6, 0), 1e-6f);
    ExpectNear(out->m_ScaleValues[0], float4(2, 2, 2, 1), 1e-6f);
    EXPECT_NEAR(out->m_FloatValues[0], -3.0f, 1e-6f);
    ExpectSameRotation(out->m_QuaternionValues[0], rotation, 1e-5f);
    for (ValueArray* v : {reference, values, out})
        DestroyValueArray(v, f.allocator);
    DestroyValueArrayMask(all, f.allocator);
    DestroyValueArrayMask(pending, f.allocator);
}

TEST(ValueArrayLoopTest, TheLoopCorrectionAddsTheWeightedStartToStopDifference)
{
    Fixture f({kValueTypePosition, kValueTypeRotation, kValueTypeFloat});
    ValueArray* start = f.Values();
    ValueArray* stop = f.Values();
    ValueArray* values = f.Values();
    ValueArrayMask* all = f.Mask(true);
    start->m_PositionValues[0] = float4(0, 0, 0, 0);
    stop->m_PositionValues[0] = float4(2, 0, -4, 0);
    start->m_FloatValues[0] = 1.0f;
    stop->m_FloatValues[0] = 3.0f;
    start->m_QuaternionValues[0] = AxisAngle(0, 1, 0, 0.2f);
    stop->m_QuaternionValues[0] = AxisAngle(0, 1, 0, 1.0f);
    const float4 at = AxisAngle(0, 1, 0, 0.5f);

    values->m_PositionValues[0] = float4(1, 1, 1, 0);
    values->m_FloatValues[0] = 5.0f;
    values->m_QuaternionValues[0] = at;
    // With weight 0 the position and float must come back exactly, hence the tolerance of 0. The
    // rotation is compared with a small tolerance.
    ValueArrayLoop(start, stop, values, 0.0f, all);
    ExpectNear(values->m_PositionValues[0], float4(1, 1, 1, 0), 0.0f);
    EXPECT_EQ(values->m_FloatValues[0], 5.0f);
    ExpectSameRotation(values->m_QuaternionValues[0], at, 1e-5f);

    // Half weight: half the difference, and half of the −0.8 rad turn about the same axis.
    ValueArrayLoop(start, stop, values, 0.5f, all);
    // The correction is start minus stop, times the weight. For x that is 1 + 0.5 · (0 - 2) = 0,
    // for z 1 + 0.5 · (0 + 4) = 3, and for the float 5 + 0.5 · (1 - 3) = 4.
    ExpectNear(values->m_PositionValues[0], float4(0, 1, 3, 0), 1e-6f);
    EXPECT_NEAR(values->m_FloatValues[0], 4.0f, 1e-6f);
    // A turn of -0.8 rad has the half angle -0.4. Halving x, y, z while keeping w halves its
    // tangent, so the resulting turn is about -0.417 rad and not exactly -0.4. Expecting plain
    // half of the angle would miss by more than the tolerance.
    const float halfTurn = 2.0f * std::atan(0.5f * std::tan(-0.4f)); // x, y, z weighted, w kept
    ExpectSameRotation(values->m_QuaternionValues[0], AxisAngle(0, 1, 0, 0.5f + halfTurn), 1e-5f);
    for (ValueArray* v : {start, stop, values})
        DestroyValueArray(v, f.allocator);
    DestroyValueArrayMask(all, f.allocator);
}

TEST(FastNormalizeTest, UnitLengthWithinTheEstimateAndZeroStaysZero)
{
    struct Case { float4 q; };
    // For example (3, 0, 4, 0) has length 5 and becomes (0.6, 0, 0.8, 0). The tolerance applies to
    // the unit-length result, so tiny and large inputs are held to the same error.
    const Case kCases[] = {{float4(3, 0, 4, 0)}, {float4(1, 1, 1, 1)}, {float4(0.001f, 0, 0, 0)}, {float4(-100, 20, 5, 0.5f)}};
    for (const Case& c : kCases)
    {
        const float4 n = math::normalizeFast(c.q);
        const float len = std::sqrt(math::dot(c.q, c.q));
        ExpectNear(n, c.q * (1.0f / len), 2e-6f);
    }
    // Scaling by one over a length of 0 would give NaN, so the zero vector needs a result of its
    // own.
    const float4 zero = math::normalizeFast(float4(0, 0, 0, 0));
    ExpectEqual(zero, float4(0, 0, 0, 0));
}

TEST(ValueArrayPersistenceTest, LayoutsAndValuesRoundTripThroughEveryReader)
{
    Fixture f({kValueTypeFloat, kValueTypeBool, kValueTypeRotation, kValueTypeTrigger, kValueTypeInt, kValueTypePosition, kValueTypeScale});
    for (uint32_t i = 0; i < f.layout->m_Count; ++i)
    {
        // Both numbers rise with the entry and start from different bases, so entries in the wrong
        // order or two swapped fields are noticed.
        f.layout->m_ValueArray[i].m_ID = 0x1000 + i;
        f.layout->m_ValueArray[i].m_TypeID = 0x70 + i;
    }
    ExpectRoundTrips(*f.layout, [&](ValueArrayConstant& read) {
        // A failing ASSERT leaves only this lambda, but it keeps the loop from reading entries
        // that are not there.
        ASSERT_EQ(read.m_Count, 7u);
        for (uint32_t i = 0; i < 7; ++i)
        {
            EXPECT_EQ(read.m_ValueArray[i].m_ID, 0x1000 + i);
            EXPECT_EQ(read.m_ValueArray[i].m_TypeID, 0x70 + i);
            EXPECT_EQ(read.m_ValueArray[i].m_Type, f.layout->m_ValueArray[i].m_Type);
            EXPECT_EQ(read.m_ValueArray[i].m_Index, f.layout->m_ValueArray[i].m_Index);
        }
    });

    ValueArray* values = f.Values();
    // Only the second bool slot is set, the one taken by the trigger, so the order within the
    // shared part has to survive as well.
    values->m_BoolValues[1] = true;
    values->m_IntValues[0] = -12345;
    values->m_FloatValues[0] = 1.5f;
    values->m_PositionValues[0] = float4(1, 2, 3, 4);
    values->m_QuaternionValues[0] = float4(0.5f, 0.5f, 0.5f, 0.5f);
    values->m_ScaleValues[0] = float4(2, 3, 4, 5);
    ExpectRoundTrips(*values, [&](ValueArray& read) {
        ASSERT_EQ(read.m_BoolCount, 2u);
        EXPECT_FALSE(read.m_BoolValues[0]);
        EXPECT_TRUE(read.m_BoolValues[1]);
        ASSERT_EQ(read.m_IntCount, 1u);
        EXPECT_EQ(read.m_IntValues[0], -12345);
        EXPECT_EQ(read.m_FloatValues[0], 1.5f);
        ExpectEqual(read.m_PositionValues[0], float4(1, 2, 3, 4));
        ExpectEqual(read.m_QuaternionValues[0], float4(0.5f, 0.5f, 0.5f, 0.5f));
        ExpectEqual(read.m_ScaleValues[0], float4(2, 3, 4, 5));
        // Alignment must also hold for an array built by a reader, not only for one from
        // CreateValueArray.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(read.m_ScaleValues.Get()) % 16, 0u);
    });

    ValueArrayMask* mask = f.Mask(false);
    mask->m_FloatValues[0] = true;
    mask->m_ScaleValues[0] = true;
    ExpectRoundTrips(*mask, [&](ValueArrayMask& read) {
        ASSERT_EQ(read.m_FloatCount, 1u);
        EXPECT_TRUE(read.m_FloatValues[0]);
        EXPECT_FALSE(read.m_PositionValues[0]);
        EXPECT_TRUE(read.m_ScaleValues[0]);
        EXPECT_EQ(read.m_BoolCount, 0u);
    });
    DestroyValueArrayMask(mask, f.allocator);
    DestroyValueArray(values, f.allocator);
}

TEST(ValueArrayPersistenceTest, StoredFormsAreVectorsAndTheBoolPartIsAligned)
{
    Fixture f({kValueTypeBool, kValueTypeFloat});
    TypeTree tree(kMemTempAlloc);
    GenerateTree(*f.layout, tree);
    const std::string layout = TypeTreeOutline(tree);
    // The leading spaces in the searched texts stand for the nesting depth, so each name must
    // appear at its level and not merely somewhere in the tree.
    EXPECT_NE(layout.find("  m_ValueArray vector"), std::string::npos) << layout;
    EXPECT_NE(layout.find("      data ValueConstant"), std::string::npos) << layout;
    EXPECT_NE(layout.find("        m_Index unsigned int"), std::string::npos) << layout;
    EXPECT_EQ(layout.find("m_Count"), std::string::npos) << "streams keep the count in the vector: " << layout;

    // One bool, padded to 4, then the int count (0) and the float part.
    ValueArray* values = f.Values();
    values->m_BoolValues[0] = true;
    values->m_FloatValues[0] = 2.0f;
    const Bytes data = WriteStream<false>(*values);
    // The float 2 has the bits 0x40000000 and is written low byte first, so 0x40 is the last of
    // its four bytes. The three zeros after the single bool are the padding that brings the next
    // count to a multiple of four.
    const uint8_t expected[] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The size is asserted first because the loop indexes data by the length of the expected
    // bytes.
    ASSERT_EQ(data.size(), sizeof(expected));
    for (size_t i = 0; i < sizeof(expected); ++i)
        EXPECT_EQ(data[i], expected[i]) << i;
    DestroyValueArray(values, f.allocator);
}
