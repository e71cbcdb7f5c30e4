#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/memory/chainedallocator.h"

using kinetra::animation::ClipMuscleConstant;
using kinetra::memory::ChainedAllocator;

namespace
{
    // Where the fields after the clip part of a default constant lie in its stream.
    const size_t kTimesOffset = 1056 + 36;
    const size_t kIndexCountOffset = kTimesOffset + 24;
    const size_t kDeltaCountOffset = kIndexCountOffset + 4 + 134 * 4;
    const size_t kBoolsOffset = kDeltaCountOffset + 4;

    void PutInt(Bytes& data, size_t offset, int32_t value) { std::memcpy(data.data() + offset, &value, 4); }

    ClipMuscleConstant* ReadConstant(ChainedAllocator& allocator, const Bytes& data, bool swap = false)
    {
        ClipMuscleConstant* constant = kinetra::memory::Construct<ClipMuscleConstant>(allocator, 16);
        const bool inBounds = swap ? ReadStream<true>(*constant, data, 0, nullptr, static_cast<kinetra::memory::Allocator*>(&allocator))
                                   : ReadStream<false>(*constant, data, 0, nullptr, static_cast<kinetra::memory::Allocator*>(&allocator));
        EXPECT_TRUE(inBounds);
        return constant;
    }
}

TEST(MuscleClipLayout, ADefaultConstantStores1670BytesThenPadding)
{
    ChainedAllocator allocator;
    ClipMuscleConstant constant;
    const Bytes data = WriteStream<false>(constant);
    ASSERT_EQ(data.size(), 1672u);
    float stopTime;
    std::memcpy(&stopTime, data.data() + kTimesOffset + 4, 4);
    EXPECT_EQ(stopTime, 1.0f);
    int32_t indexCount, firstIndex;
    std::memcpy(&indexCount, data.data() + kIndexCountOffset, 4);
    std::memcpy(&firstIndex, data.data() + kIndexCountOffset + 4, 4);
    EXPECT_EQ(indexCount, 134);
    EXPECT_EQ(firstIndex, -1);
    EXPECT_EQ(data[kBoolsOffset + 7], 1) << "m_KeepOriginalPositionY";

    ClipMuscleConstant* read = ReadConstant(allocator, data);
    ASSERT_NE(read->m_Clip.Get(), nullptr);
    EXPECT_EQ(read->m_Clip->m_StreamedClip.dataSize, 0u);
    EXPECT_TRUE(read->m_Clip->m_StreamedClip.data.IsNull()) << "empty arrays leave their pointers null";
    EXPECT_TRUE(read->m_Clip->m_DenseClip.m_SampleArray.IsNull());
    EXPECT_EQ(read->m_StopTime, 1.0f);
    EXPECT_TRUE(read->m_KeepOriginalPositionY);
}

TEST(MuscleClipLayout, FixedArraysTakeAtMostTheirCapacityAndTheStreamStaysInStep)
{
    ClipMuscleConstant constant;
    constant.m_IndexArray[0] = 5;
    constant.m_Mirror = true;
    const Bytes written = WriteStream<false>(constant);

    struct Case { int stored; int32_t expectedLast; };
    const Case kCases[] = { { 140, 133 }, { 10, -1 } };
    for (const Case& c : kCases)
    {
        // Rebuild the index array with c.stored entries valued by their index.
        Bytes data(kMemTempAlloc);
        data.assign(written.begin(), written.begin() + kIndexCountOffset);
        data.resize_initialized(kIndexCountOffset + 4 + size_t(c.stored) * 4);
        PutInt(data, kIndexCountOffset, c.stored);
        for (int i = 0; i < c.stored; ++i)
            PutInt(data, kIndexCountOffset + 4 + size_t(i) * 4, i);
        const size_t tail = data.size();
        data.resize_initialized(tail + (written.size() - kDeltaCountOffset));
        std::memcpy(data.data() + tail, written.data() + kDeltaCountOffset, written.size() - kDeltaCountOffset);

        ChainedAllocator allocator;
        ClipMuscleConstant* read = ReadConstant(allocator, data);
        EXPECT_EQ(read->m_IndexArray[9], 9) << c.stored;
        EXPECT_EQ(read->m_IndexArray[133], c.expectedLast) << c.stored;
        EXPECT_TRUE(read->m_Mirror) << "the field after the array reads right with " << c.stored;
        EXPECT_TRUE(read->m_KeepOriginalPositionY) << c.stored;
    }
}

TEST(MuscleClipLayout, NativeAndByteSwappedStreamsReadToTheSameConstant)
{
    ChainedAllocator source;
    ClipMuscleConstant constant;
    kinetra::animation::Clip* clip = kinetra::memory::Construct<kinetra::animation::Clip>(source);
    kinetra::animation::CreateConstantClip(clip->m_ConstantClip, 3, source);
    for (int i = 0; i < 3; ++i)
        clip->m_ConstantClip.data[i] = 1.5f * float(i + 1);
    clip->m_Binding.Set(kinetra::CreateValueArrayConstant(kinetra::kValueTypeFloat, 3, source));
    constant.m_Clip.Set(clip);
    constant.m_StartTime = 0.25f;
    constant.m_IndexArray[50] = 2;
    constant.m_LoopTime = true;

    ChainedAllocator nativeMemory, swappedMemory;
    ClipMuscleConstant* native = ReadConstant(nativeMemory, WriteStream<false>(constant));
    ClipMuscleConstant* swapped = ReadConstant(swappedMemory, WriteStream<true>(constant), true);
    for (ClipMuscleConstant* read : { native, swapped })
    {
        ASSERT_EQ(read->m_Clip->m_ConstantClip.dataSize, 3u);
        EXPECT_EQ(read->m_Clip->m_ConstantClip.data[2], 4.5f);
        ASSERT_EQ(read->m_Clip->m_Binding->m_Count, 3u);
        EXPECT_EQ(read->m_Clip->m_Binding->m_ValueArray[1].m_Type, uint32_t(kinetra::kValueTypeFloat));
        EXPECT_EQ(read->m_StartTime, 0.25f);
        EXPECT_EQ(read->m_IndexArray[50], 2);
        EXPECT_TRUE(read->m_LoopTime);
    }
    EXPECT_EQ(nativeMemory.GetBlockCount(), 1u);
}

TEST(MuscleClipLayout, TheTypeTreeReaderTakesLoopTimeFromVersionOneLoopBlend)
{
    ClipMuscleConstant constant;
    constant.m_LoopBlend = true;
    constant.m_LoopTime = false;
    TypeTree tree;
    GenerateTree(constant, tree);
    ASSERT_EQ(tree.GetNode(0).m_Version, 2);
    Bytes data = WriteStream<false>(constant);

    struct Case { int version; uint8_t storedLoopTime; bool expected; };
    const Case kCases[] = { { 2, 0, false }, { 1, 0, true }, { 2, 1, true } };
    for (const Case& c : kCases)
    {
        tree.GetNode(0).m_Version = int16_t(c.version);
        data[kBoolsOffset + 1] = c.storedLoopTime;
        ChainedAllocator allocator;
        ClipMuscleConstant read;
        ASSERT_TRUE(SafeRead(read, tree, data, 0, static_cast<kinetra::memory::Allocator*>(&allocator)));
        EXPECT_EQ(read.m_LoopTime, c.expected) << c.version << " " << int(c.storedLoopTime);
        EXPECT_EQ(reinterpret_cast<const uint8_t&>(read.m_LoopTime), c.expected ? 1 : 0);
    }
}

TEST(ChainedAllocator, PlacesAReservedBlobInOneBlockAndGrowsBeyondIt)
{
    ChainedAllocator allocator;
    // Without a reservation the first allocation opens a block of the block size.
    void* small = allocator.Allocate(100, 16);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 16, 0u);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    void* large = allocator.Allocate(10000, 8);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 2u) << "a piece larger than a block gets a block of its own size";
    std::memset(large, 0xAB, 10000);
    allocator.Reset();
    EXPECT_TRUE(allocator.IsEmpty());

    allocator.Reserve(0);
    EXPECT_TRUE(allocator.IsEmpty());
    allocator.Reserve(20000);
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(allocator.Allocate(190, 4), nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 1u) << "the reservation holds the whole blob";
    char* previous = static_cast<char*>(allocator.Allocate(3, 1));
    char* next = static_cast<char*>(allocator.Allocate(4, 4));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(next) % 4, 0u);
    EXPECT_GE(next, previous + 3);
}
