/*
 * Checks how far the buffer grows, that its block stays aligned, and that growing keeps the bytes
 * already written.
 */
#include "Runtime/Containers/GrowableBuffer.h"
#include <gtest/gtest.h>
#include <cstring>

TEST(GrowableBufferTest, GrowsByTheStepOrTheWriteWhicheverIsLarger)
{
    // In the first case 6 bytes are wanted, so the step wins: 64 + 256 = 320. In the last, 64 + 20
    // = 84 falls short of the end, so 120 is reserved.
    struct Case { size_t reserved, step, position, end, expected; };
    const Case kCases[] = {
        { 64, 256, 64, 70, 320 },
        { 64, 16, 60, 200, 204 },
        { 0, 32, 0, 8, 32 },
        { 64, 16, 100, 120, 120 },  // a position past the end still gets its range
    };
    for (const Case& c : kCases)
    {
        GrowableBuffer buffer(c.reserved, c.step);
        buffer.EnlargeBuffer(c.position, c.end);
        EXPECT_EQ(buffer.GetReservedSize(), c.expected) << c.reserved << " " << c.position << " " << c.end;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetData()) % GrowableBuffer::kAlignment, 0u);
    }
}

TEST(GrowableBufferTest, ContentsSurviveEnlargement)
{
    GrowableBuffer buffer(64, 64);
    EXPECT_EQ(buffer.GetSize(), 0u);
    for (int i = 0; i < 64; ++i)
        buffer.GetData()[i] = (uint8_t)i;
    buffer.SetSize(64);
    // Each round asks for one byte past the end, so the 64-byte step decides the growth every
    // time.
    for (int round = 0; round < 50; ++round)
        buffer.EnlargeBuffer(buffer.GetReservedSize(), buffer.GetReservedSize() + 1);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(buffer.GetData()[i], (uint8_t)i);
    EXPECT_EQ(buffer.GetReservedSize(), 64u + 50u * 64u);
}
