#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/memory/recordblock.h"

using namespace kinetra;
using namespace kinetratest;

namespace
{
struct Request
{
    size_t size;
    size_t alignment;
};

struct BlockRecord
{
    uint64_t first;
    float* floats;
    uint8_t* bytes;
    double* wide;
};

uintptr_t Address(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

// A record and three parts of other sizes and alignments, the part sizes given by the test.
BlockRecord* BuildRecord(memory::Allocator& allocator, size_t floatCount, size_t byteCount)
{
    BlockRecord* record = memory::Construct<BlockRecord>(allocator);
    if (record == nullptr)
        return nullptr;
    record->first = 7;
    record->floats = memory::ConstructArray<float>(allocator, floatCount, 16);
    record->bytes = memory::ConstructArray<uint8_t>(allocator, byteCount, 1);
    record->wide = memory::ConstructArray<double>(allocator, 3, 64);
    return record;
}

// What BuildRecord asks for.
memory::RecordSize BlockRecordSize(size_t floatCount, size_t byteCount)
{
    memory::RecordSize size;
    size.AddRecord<BlockRecord>();
    size.AddArray<float>(floatCount, 16);
    size.AddArray<uint8_t>(byteCount, 1);
    size.AddArray<double>(3, 64);
    return size;
}

size_t AssertCount(const TestLogCapture& log)
{
    size_t count = 0;
    for (const TestLogCapture::Entry& entry : log.Entries())
        count += entry.mode == kLogAssert ? 1 : 0;
    return count;
}
}

TEST(RecordBlockTest, TheCountedSizeIsWhatTheSamePlacementTakesInTheBlock)
{
    // Every size from 0 to 70 after every alignment, then a seeded mix.
    std::vector<std::vector<Request> > sequences;
    const size_t alignments[] = {1, 2, 4, 8, 16, 32, 64};
    for (size_t before : alignments)
        for (size_t after : alignments)
            for (size_t size = 0; size <= 70; size += 7)
                sequences.push_back({{1, before}, {size, after}, {3, 1}, {size + 1, before}});
    std::mt19937 random(1234);
    for (int s = 0; s < 200; ++s)
    {
        std::vector<Request> sequence;
        const int count = 1 + int(random() % 12);
        for (int i = 0; i < count; ++i)
            sequence.push_back({size_t(random() % 300), alignments[random() % 7]});
        sequences.push_back(sequence);
    }

    for (size_t s = 0; s < sequences.size(); ++s)
    {
        const std::vector<Request>& sequence = sequences[s];
        memory::RecordSize sizing;
        for (const Request& request : sequence)
            sizing.Add(request.size, request.alignment);
        size_t widest = 1;
        for (const Request& request : sequence)
            widest = request.alignment > widest ? request.alignment : widest;
        EXPECT_EQ(widest, sizing.GetAlignment()) << s;

        // Placed in a block of exactly the counted size at the widest alignment, every request fits
        // at its alignment, in order, and the block is used to its last byte.
        const size_t size = sizing.GetSize();
        std::vector<char> storage(size + 64);
        char* start = reinterpret_cast<char*>((Address(storage.data()) + 63) & ~uintptr_t(63));
        memory::SpanAllocator span(start, size);
        uintptr_t end = Address(start);
        for (const Request& request : sequence)
        {
            char* pointer = static_cast<char*>(span.Allocate(request.size, request.alignment));
            ASSERT_NE(nullptr, pointer) << s;
            EXPECT_EQ(0u, Address(pointer) % request.alignment) << s;
            EXPECT_GE(Address(pointer), end) << s;
            EXPECT_LT(Address(pointer) - end, request.alignment) << s;
            end = Address(pointer) + request.size;
        }
        EXPECT_EQ(size, span.GetUsedSize()) << s;
        EXPECT_EQ(Address(start) + size, end) << s;
    }
}

TEST(RecordBlockTest, SpanRefusesWhatDoesNotFitAndKeepsWhatDid)
{
    alignas(64) char storage[64];
    struct Case { size_t offset; size_t spanSize; size_t size; size_t alignment; bool fits; size_t at; };
    const Case cases[] = {
        {0, 16, 16, 1, true, 0},   // exactly the span
        {0, 16, 17, 1, false, 0},  // one byte more
        {0, 16, 0, 1, true, 0},    // nothing, inside
        {1, 16, 1, 8, true, 7},    // aligned up from an odd start
        {1, 8, 1, 8, true, 7},     // the last byte after the alignment
        {1, 7, 1, 8, false, 0},    // the alignment alone passes the end
        {0, 0, 1, 1, false, 0},    // an empty span
    };
    for (const Case& c : cases)
    {
        memory::SpanAllocator span(storage + c.offset, c.spanSize);
        void* pointer = span.Allocate(c.size, c.alignment);
        EXPECT_EQ(c.fits, pointer != nullptr) << c.offset << " " << c.spanSize << " " << c.size;
        if (pointer != nullptr)
        {
            EXPECT_EQ(storage + c.offset + c.at, pointer) << c.offset << " " << c.spanSize << " " << c.size;
        }
        // A refused request leaves the span as it was.
        EXPECT_EQ(pointer != nullptr ? c.at + c.size : 0u, span.GetUsedSize());
    }
    memory::SpanAllocator none(nullptr, 0);
    EXPECT_EQ(nullptr, none.Allocate(0, 1));
}

TEST(RecordBlockTest, TheRecordOpensItsOneBlockAndHoldsEveryPart)
{
    struct Case { size_t floats; size_t bytes; };
    const Case cases[] = {{0, 0}, {1, 1}, {4, 63}, {5, 64}, {100, 3}};
    for (const Case& c : cases)
    {
        CountingAllocator allocator;
        BlockRecord* record = memory::CreateInOneBlock<BlockRecord>(allocator, BlockRecordSize(c.floats, c.bytes),
                                                                    [&](memory::Allocator& parts) { return BuildRecord(parts, c.floats, c.bytes); });
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(1, allocator.Total()) << c.floats;
        EXPECT_EQ(7u, record->first);
        EXPECT_EQ(c.floats == 0, record->floats == nullptr);
        EXPECT_EQ(c.bytes == 0, record->bytes == nullptr);
        // In creation order, each after the previous, all within the block.
        const uintptr_t limit = Address(record) + sizeof(BlockRecord) + c.floats * sizeof(float) + c.bytes + 3 * sizeof(double) + 15 + 63;
        uintptr_t previous = Address(record) + sizeof(BlockRecord);
        for (const void* part : {static_cast<const void*>(record->floats), static_cast<const void*>(record->bytes), static_cast<const void*>(record->wide)})
        {
            if (part == nullptr)
                continue;
            EXPECT_GE(Address(part), previous);
            EXPECT_LT(Address(part), limit);
            previous = Address(part);
        }
        EXPECT_EQ(0u, Address(record->floats) % 16);
        EXPECT_EQ(0u, Address(record->wide) % 64);
        for (size_t i = 0; i < c.floats; ++i)
            record->floats[i] = 1.0f;
        for (size_t i = 0; i < c.bytes; ++i)
            record->bytes[i] = 2;
        memory::Release(allocator, record);
        EXPECT_EQ(0, allocator.Live());
    }
}

// A build that makes no record, places a part ahead of it, or asks for more or less than was counted
// gets no record, and its block goes back; a count that differs from the build is a fault and says so.
TEST(RecordBlockTest, NoRecordWhenTheBuildMakesNoneOrPlacesAPartFirstOrDiffersFromItsCount)
{
    ExpectLogged provoked1(LogType_Assert, "A record's counted size differs from what its build placed");
    TestLogCapture log;
    CountingAllocator allocator;
    EXPECT_EQ(nullptr, memory::CreateInOneBlock<BlockRecord>(allocator, BlockRecordSize(0, 0), [](memory::Allocator&) -> BlockRecord* { return nullptr; }));
    EXPECT_EQ(0, allocator.Live());
    // A part ahead of the record would leave the block's start unfreed by the record.
    memory::RecordSize partFirst;
    partFirst.AddArray<float>(3);
    partFirst.AddRecord<BlockRecord>();
    BlockRecord* record = memory::CreateInOneBlock<BlockRecord>(allocator, partFirst, [](memory::Allocator& parts) {
        memory::ConstructArray<float>(parts, 3);
        return memory::Construct<BlockRecord>(parts);
    });
    EXPECT_EQ(nullptr, record);
    EXPECT_EQ(0, allocator.Live());
    EXPECT_EQ(0u, AssertCount(log));

    struct Case { size_t countedFloats; size_t builtFloats; const char* what; };
    const Case cases[] = {{4, 20, "more floats than counted"}, {20, 4, "fewer floats"}, {0, 20, "a part not counted"}, {20, 0, "a part not built"}};
    for (const Case& c : cases)
    {
        const size_t asserts = AssertCount(log);
        BlockRecord* wrong = memory::CreateInOneBlock<BlockRecord>(allocator, BlockRecordSize(c.countedFloats, 64),
                                                                   [&](memory::Allocator& parts) { return BuildRecord(parts, c.builtFloats, 64); });
        EXPECT_EQ(nullptr, wrong) << c.what;
        EXPECT_EQ(0, allocator.Live()) << c.what;
        EXPECT_EQ(asserts + 1, AssertCount(log)) << c.what;
    }
}
