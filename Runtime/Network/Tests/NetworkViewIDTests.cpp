/*
 * Checks how a view ID is written to a bit stream, read back, printed and ordered, and how the
 * allocator hands out IDs in batches and tells who owns them. The view ID tests build IDs with two
 * helpers and also cover streams that are too short and IDs too large to send. The allocator tests
 * play a server, which makes its own batches, and a client, which is fed batch numbers and has to
 * ask for more in time.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Testing/ExpectedLog.h"
#include "External/RakNet/BitStream.h"
#include "External/RakNet/Tests/BitStreamHex.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"

namespace
{
    NetworkViewID Scene(uint32_t id, uint32_t prefix)
    {
        NetworkViewID viewID;
        viewID.SetSceneID(id);
        viewID.ReplaceLevelPrefix(prefix);
        return viewID;
    }

    NetworkViewID AllocatedViewID(uint32_t id)
    {
        NetworkViewID viewID;
        viewID.SetAllocatedID(id);
        return viewID;
    }
}

TEST(NetworkViewID, CompactFormsOnTheWireAndBack)
{
    struct Case { NetworkViewID viewID; unsigned bits; const char* bytes; };
    // The rows sit on the limits of the forms. An allocated number has 14 bits in the short form
    // (up to 16383) and 29 in the long one (up to 536870911). A scene ID has 10 bits beside a
    // 4-bit prefix, or 14 beside a 15-bit one. Either part outgrowing its bits forces the long
    // form, as prefix 16 does for scene ID 5.
    const Case kCases[] = {
        { NetworkViewID(), 16, "40 00" },
        { AllocatedViewID(5), 16, "41 40" },
        { AllocatedViewID(16383), 16, "7F FF" },
        { AllocatedViewID(16384), 32, "A0 08 00 00" },
        { AllocatedViewID(536870911), 32, "BF FF FF FF" },
        { Scene(3, 2), 16, "08 0C" },
        { Scene(1023, 15), 16, "3F FF" },
        { Scene(1024, 0), 32, "80 00 00 04" },
        { Scene(5, 16), 32, "82 00 01 40" },
        { Scene(16383, 32767), 32, "9F FF FF FF" },
    };
    for (const Case& c : kCases)
    {
        RakNet::BitStream stream;
        c.viewID.Write(stream);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.viewID.ToString();
        EXPECT_EQ(Hex(stream), c.bytes) << c.viewID.ToString();
        // Starts from a different ID, so a Read that changed nothing would fail the comparison.
        NetworkViewID back = AllocatedViewID(99);
        ASSERT_TRUE(back.Read(stream));
        EXPECT_EQ(back, c.viewID) << c.viewID.ToString();
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    }
}

TEST(NetworkViewID, TextFormsAndOrder)
{
    EXPECT_EQ(Scene(3, 2).ToString(), "SceneID: 3 Level Prefix: 2");
    EXPECT_EQ(AllocatedViewID(51).ToString(), "AllocatedID: 51");
    EXPECT_TRUE(AllocatedViewID(1) < AllocatedViewID(2));
    // The numbers are equal, so the kind decides: allocated sorts before scene.
    EXPECT_TRUE(AllocatedViewID(2) < Scene(2, 0));
    EXPECT_TRUE(Scene(2, 0) < Scene(2, 1));
    EXPECT_NE(Scene(2, 0), AllocatedViewID(2));
}

TEST(NetworkViewID, ShortStreamsFailAndTheLongestFormReadsTheKindAlone)
{
    const unsigned char bytes[8] = { 0x41, 0x40, 0, 0, 0, 0, 0, 0 };
    RakNet::BitStream fifteen(bytes, 2, true);
    // Leaves 15 bits, one short of the smallest form. The failed read resets the ID to unassigned
    // and leaves the read position where it began.
    fifteen.IgnoreBits(1);
    NetworkViewID viewID = AllocatedViewID(7);
    EXPECT_FALSE(viewID.Read(fifteen));
    EXPECT_EQ(viewID, NetworkViewID());
    EXPECT_EQ(fifteen.GetReadOffset(), 1u);

    // 1, 1, then kind bit 0: a scene ID with nothing else read.
    const unsigned char huge[8] = { 0xC0, 0, 0, 0, 0, 0, 0, 0 };
    RakNet::BitStream wide(huge, 8, true);
    ASSERT_TRUE(viewID.Read(wide));
    EXPECT_EQ(viewID, Scene(0, 0));
    EXPECT_EQ(wide.GetReadOffset(), 3u);
    // The longest form reads only 3 bits but needs 64 to be present: 8 bytes succeed and 7 fail.
    RakNet::BitStream narrow(huge, 7, true);
    EXPECT_FALSE(viewID.Read(narrow));
    EXPECT_EQ(narrow.GetReadOffset(), 0u);

    // The 32-bit form needs all of its bits.
    const unsigned char cut[3] = { 0xA0, 0x08, 0x00 };
    RakNet::BitStream three(cut, 3, true);
    EXPECT_FALSE(viewID.Read(three));
}

TEST(NetworkViewID, AnIDWithoutAFormIsSentAsTheUnassignedID)
{
    RakNet::BitStream stream;
    {
        ExpectLogged allocated(LogType_Error, "View ID AllocatedID: 536870912 is too large to be sent; the unassigned view ID was sent in its place");
        ExpectLogged scene(LogType_Error, "View ID SceneID: 16384 Level Prefix: 0 is too large to be sent; the unassigned view ID was sent in its place");
        // Each number is one above its limit of 29 or 14 bits. A replacement is still written, so
        // the reader stays in step with the stream.
        AllocatedViewID(536870912).Write(stream);
        Scene(16384, 0).Write(stream);
    }
    NetworkViewID first, second;
    ASSERT_TRUE(first.Read(stream));
    ASSERT_TRUE(second.Read(stream));
    EXPECT_EQ(first, NetworkViewID());
    EXPECT_EQ(second, NetworkViewID());
}

TEST(NetworkViewIDAllocator, ServerHandsOutFromOneAndKeepsTheMinimum)
{
    NetworkViewIDAllocator allocator;
    // Batches hold 50 IDs and the minimum is 100. Batch 0 gives 1 to 49, because 0 is the
    // unassigned ID; 49 + 50 is still under 100, so two more batches are needed.
    allocator.Clear(50, 100, 0, -1);
    allocator.FeedAvailableBatchOnServer(allocator.AllocateBatch(0));
    // As the manager does before each allocation.
    const int needed = allocator.ShouldRequestMoreBatches();
    EXPECT_EQ(needed, 2);
    for (int i = 0; i < needed; ++i)
        allocator.FeedAvailableBatchOnServer(allocator.AllocateBatch(0));
    for (uint32_t expected = 1; expected < 60; ++expected)
        EXPECT_EQ(allocator.AllocateViewID(), AllocatedViewID(expected));
    EXPECT_EQ(allocator.FindOwner(AllocatedViewID(75)), 0);
    // 150 opens batch 3, which has not been handed out yet. AllocateBatch(7) below takes it, which
    // makes 151 player 7's.
    EXPECT_EQ(allocator.FindOwner(AllocatedViewID(150)), -1);
    EXPECT_EQ(allocator.FindOwner(Scene(3, 0)), 0);

    const uint32_t forPlayer = allocator.AllocateBatch(7);
    EXPECT_EQ(forPlayer, 3u);
    EXPECT_EQ(allocator.FindOwner(AllocatedViewID(151)), 7);
}

TEST(NetworkViewIDAllocator, ClientAsksForBatchesBeforeItRunsOut)
{
    NetworkViewIDAllocator allocator;
    allocator.Clear(50, 100, 0, 3);
    allocator.FeedAvailableBatchOnClient(4);
    allocator.FeedAvailableBatchOnClient(9);
    EXPECT_EQ(allocator.ShouldRequestMoreBatches(), 0);
    EXPECT_EQ(allocator.AllocateViewID(), AllocatedViewID(200));
    // Batches 4 and 9 gave 200 to 249 and 450 to 499, exactly the minimum of 100. One allocation
    // leaves 99, so a batch is due; once requested it counts as 99 + 50, and the client does not
    // ask twice.
    EXPECT_EQ(allocator.ShouldRequestMoreBatches(), 1);
    allocator.AddRequestedBatches(1);
    EXPECT_EQ(allocator.ShouldRequestMoreBatches(), 0);

    EXPECT_EQ(allocator.FindOwner(AllocatedViewID(460)), 3);
    // Another client's batch looks like the server's.
    EXPECT_EQ(allocator.FindOwner(AllocatedViewID(310)), 0);

    // Uses up the other 99 IDs. The requested batch has not been fed in, so the next allocation
    // gives the unassigned ID.
    for (int i = 0; i < 99; ++i)
        EXPECT_TRUE(allocator.AllocateViewID().IsAllocatedID());
    EXPECT_EQ(allocator.AllocateViewID(), NetworkViewID());
}
