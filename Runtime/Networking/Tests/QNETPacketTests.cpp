/*
 * Pins down the byte layouts and receive-side rules of the QNET packet layer: serial number
 * comparison across a wrap, refusal of repeated packets and messages, delivery in sequence,
 * message parsing, system packets and the random generator. The tests open no socket; packets are
 * byte arrays built in memory, largely with the layer's own writers. The protector, window and
 * ring objects keep state between calls, so an expectation depends on the steps before it. Where a
 * warning is checked, a TestLogCapture exists before the call that provokes it.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Networking/QNETPacket.h"
#include "Runtime/Testing/LogCapture.h"

using namespace QNET;

TEST(QNETSerialNumbers, NewerAndLater)
{
    struct Case { uint8_t a, b; bool newer; };
    // The distance is taken modulo 256: 0 comes one step after 255, and 127 ahead still counts as
    // newer. At a distance of exactly 128 both directions are equally far, and the numerically
    // smaller value wins: {0, 128} is true, {128, 0} is false.
    const Case kCases[] = { {1, 0, true}, {0, 255, true}, {127, 0, true}, {128, 0, false}, {0, 128, true}, {5, 5, false}, {4, 5, false} };
    for (const Case& c : kCases)
        EXPECT_EQ(IsNewer8(c.a, c.b), c.newer) << int(c.a) << " vs " << int(c.b);
    EXPECT_TRUE(IsNewer16(0, 65535));
    EXPECT_FALSE(IsNewer16(65535, 0));
    // 5 lies 21 steps past 0xFFFFFFF0 once the 32-bit value wraps, so a plain comparison would
    // give the opposite answer.
    EXPECT_TRUE(IsLater32(5, 0xFFFFFFF0u));
    EXPECT_FALSE(IsLater32(7, 7));
}

TEST(QNETReplayProtector, AcceptsEverythingUntilStarted)
{
    ReplayProtector protector;
    // The non-zero start value shows that Accept writes lost even before Start. Until then nothing
    // is tracked, so the repeated packet 5 passes as well.
    uint32_t lost = 9;
    EXPECT_TRUE(protector.Accept(5, 1, &lost));
    EXPECT_TRUE(protector.Accept(5, 1, &lost));
    EXPECT_EQ(lost, 0u);
}

TEST(QNETReplayProtector, SlidingWindow)
{
    // The rows are one sequence, not independent cases. The jump from 104 to 136 counts the 31 IDs
    // between them as lost. 176 is then 40 ahead of 136 and leaves the window in place, so 137 is
    // simply the next ID and nothing is lost.
    struct Step { uint16_t packetID; bool accepted; uint32_t lost; };
    // Started at 100 with every earlier bit set.
    const Step kSteps[] = {
        { 100, false, 0 },          // the establishing packet again
        { 101, true, 0 },
        { 104, true, 2 },           // 102 and 103 missing
        { 102, true, 0 },           // late, inside the window, its bit clear
        { 99, false, 0 },           // its bit was set at the start
        { 104 + 32, true, 31 },     // a jump of 32 clears the mask
        { 104 + 32 + 40, true, 0 }, // beyond the window: accepted, window not moved
        { 104 + 33, true, 0 },
        { 65473, true, 0 },         // 200 older than 137: beyond what the mask reaches
    };
    ReplayProtector protector;
    protector.Start(100);
    TestLogCapture log;
    for (const Step& step : kSteps)
    {
        // No row expects 77, so a call that left lost untouched would fail even where 0 is the
        // right answer.
        uint32_t lost = 77;
        EXPECT_EQ(protector.Accept(step.packetID, 7, &lost), step.accepted) << step.packetID;
        EXPECT_EQ(lost, step.lost) << step.packetID;
    }
    // Only the exact repeat of the newest packet is reported.
    ASSERT_EQ(log.ConsoleLines().size(), 1u);
    // 99 was refused too, but without a line; the single line belongs to the second 100, and the 7
    // in it is the connection passed to Accept.
    EXPECT_EQ(log.ConsoleLines()[0], "Warning: Packet has been already received, connection {7}\n");
}

TEST(QNETReplayProtector, LatePacketsAreNotMarkedSoTheyPassAgain)
{
    // Only the newest packet sets a bit; a late packet inside the window is
    // checked against its bit but does not set it.
    ReplayProtector protector;
    // 13 after 10 leaves 11 and 12 missing, hence 2 lost. 10 is refused at the end because Start
    // marked it, while 11 still has a clear bit after two passes.
    protector.Start(10);
    uint32_t lost = 0;
    EXPECT_TRUE(protector.Accept(13, 1, &lost));
    EXPECT_EQ(lost, 2u);
    EXPECT_TRUE(protector.Accept(11, 1, &lost));
    EXPECT_TRUE(protector.Accept(11, 1, &lost));
    EXPECT_FALSE(protector.Accept(10, 1, &lost));
}

TEST(QNETReplayProtector, WrapsAt16Bits)
{
    ReplayProtector protector;
    // 0 is the direct successor of 65535, so nothing is lost. The difference has to be taken in 16
    // bits for that.
    protector.Start(65535);
    uint32_t lost = 5;
    EXPECT_TRUE(protector.Accept(0, 3, &lost));
    EXPECT_EQ(lost, 0u);
    TestLogCapture log;
    EXPECT_FALSE(protector.Accept(0, 3, &lost));
    ASSERT_EQ(log.ConsoleLines().size(), 1u);
    EXPECT_EQ(log.ConsoleLines()[0], "Warning: Packet has been already received, connection {3}\n");
}

namespace
{
    // Newest received 100, every bit set but the one of missing.
    ReliableReceiveWindow WindowAt100Without(int missing)
    {
        // IDs start at 1, so a missing of 0 leaves no gap. The lowest usable gap is 69: it is 31
        // behind 100 and holds the last of the 32 bits, whereas with 68 missing the window would
        // already refuse 100.
        ReliableReceiveWindow window(32);
        for (int id = 1; id <= 100; ++id)
        {
            if (id == missing)
                continue;
            EXPECT_EQ(window.Receive(static_cast<uint16_t>(id)), ReliableReceiveWindow::kAccepted) << id;
        }
        return window;
    }
}

TEST(QNETReliableReceiveWindow, ShortWindowAroundNewest100)
{
    struct Case { uint16_t id; ReliableReceiveWindow::Result result; const char* console; };
    // The distance from 100 decides. Ahead, 32 is the largest jump and 33 is too young. Behind, 69
    // and 68 are 31 and 32 back and count as duplicates, and 67 at 33 back is too old. 68 has no
    // bit left, but the window does not move past an ID that has not arrived, so it must have been
    // received.
    const Case kCases[] = {
        { 133, ReliableReceiveWindow::kTooYoung, "Warning: receive reliable message younger than window size last was {100} incoming is {133}\n" },
        { 132, ReliableReceiveWindow::kAccepted, nullptr },
        { 69, ReliableReceiveWindow::kDuplicate, nullptr },
        { 68, ReliableReceiveWindow::kDuplicate, nullptr },
        { 67, ReliableReceiveWindow::kTooOld, "Warning: receive reliable message older then window size\n" },
        { 100, ReliableReceiveWindow::kDuplicate, nullptr },
        { 101, ReliableReceiveWindow::kAccepted, nullptr },
    };
    for (const Case& c : kCases)
    {
        // A new window for each row, because an accepted ID such as 132 would become the newest
        // and shift the limits for the rows after it. The log capture starts after the filling, so
        // it sees the tested call alone.
        ReliableReceiveWindow window = WindowAt100Without(0);
        TestLogCapture log;
        EXPECT_EQ(window.Receive(c.id), c.result) << c.id;
        if (c.console != nullptr)
        {
            ASSERT_EQ(log.ConsoleLines().size(), 1u) << c.id;
            EXPECT_EQ(log.ConsoleLines()[0], c.console);
        }
        else
        {
            EXPECT_TRUE(log.ConsoleLines().empty()) << c.id;
        }
    }
    // A sender repeats a message when it has seen no acknowledgement for it, so a duplicate must
    // arm the acknowledgement again; an ID outside the window does not.
    EXPECT_FALSE(ReliableReceiveWindow::RearmsAcknowledgement(ReliableReceiveWindow::kTooYoung));
    EXPECT_FALSE(ReliableReceiveWindow::RearmsAcknowledgement(ReliableReceiveWindow::kTooOld));
    EXPECT_TRUE(ReliableReceiveWindow::RearmsAcknowledgement(ReliableReceiveWindow::kDuplicate));
    EXPECT_TRUE(ReliableReceiveWindow::RearmsAcknowledgement(ReliableReceiveWindow::kUnacknowledgedOlder));
}

TEST(QNETReliableReceiveWindow, AMissingOldMessageHoldsTheWindow)
{
    ReliableReceiveWindow window = WindowAt100Without(69);
    TestLogCapture log;
    // 132 would push 69's bit out before it arrived.
    EXPECT_EQ(window.Receive(132), ReliableReceiveWindow::kUnacknowledgedOlder);
    ASSERT_EQ(log.ConsoleLines().size(), 1u);
    EXPECT_EQ(log.ConsoleLines()[0], "Warning: not all old messages was acknowledged\n");
    // Even one step would push it out: nothing newer passes until 69 arrives.
    EXPECT_EQ(window.Receive(101), ReliableReceiveWindow::kUnacknowledgedOlder);
    // The refused 132 and 101 left the window where it was, so 69 still has its bit. Once it
    // arrives 101 may pass, and 68, a duplicate while 100 was the newest, is now 33 back and too
    // old.
    EXPECT_EQ(window.Receive(69), ReliableReceiveWindow::kAccepted);
    EXPECT_EQ(window.Receive(101), ReliableReceiveWindow::kAccepted);
    EXPECT_EQ(window.Receive(68), ReliableReceiveWindow::kTooOld);

    ReliableReceiveWindow again = WindowAt100Without(69);
    EXPECT_EQ(again.Receive(69), ReliableReceiveWindow::kAccepted);
    EXPECT_EQ(again.Receive(69), ReliableReceiveWindow::kDuplicate);
    // The same jump of 32 that was refused above passes here, because the gap at 69 is filled: the
    // gap blocked it, not the distance.
    EXPECT_EQ(again.Receive(132), ReliableReceiveWindow::kAccepted);
    EXPECT_EQ(again.GetNewest(), 132);
}

TEST(QNETReliableReceiveWindow, LongWindowAcrossTheWrap)
{
    ReliableReceiveWindow window(64);
    EXPECT_EQ(window.GetWindowSize(), 64);
    // A fresh window counts every earlier ID as received: a whole window's jump passes once.
    EXPECT_EQ(window.Receive(64), ReliableReceiveWindow::kAccepted);
    // The jump shifted out the old bits and left the one for 64, so 1 to 63 are open. 129 is 65
    // ahead and too young; 128 is within reach but would push the open IDs out. 1 is 63 back and
    // still has a bit, while 0 at 64 back has none and counts as received.
    EXPECT_EQ(window.GetMask(), 1ull);
    EXPECT_EQ(window.Receive(129), ReliableReceiveWindow::kTooYoung);
    EXPECT_EQ(window.Receive(128), ReliableReceiveWindow::kUnacknowledgedOlder);
    EXPECT_EQ(window.Receive(1), ReliableReceiveWindow::kAccepted);
    EXPECT_EQ(window.Receive(0), ReliableReceiveWindow::kDuplicate);

    ReliableReceiveWindow wrapping(32);
    // The cast turns 65536 to 65540 into 0 to 4, so the run crosses the wrap without a gap and
    // ends with 4 as the newest. 65533 is then 7 back and a duplicate.
    for (uint32_t id = 1; id < 65536 + 5; ++id)
        ASSERT_EQ(wrapping.Receive(static_cast<uint16_t>(id)), ReliableReceiveWindow::kAccepted) << id;
    EXPECT_EQ(wrapping.GetNewest(), 4);
    EXPECT_EQ(wrapping.Receive(65533), ReliableReceiveWindow::kDuplicate);
}

namespace
{
    // Items are told apart by address; the ints are not read. 300 entries cover the 256 values of
    // an 8-bit sequence, and item 0 has a non-null address, so it cannot be mistaken for the null
    // that ends DeliverAll.
    int gItems[300];
    void* Item(int sequence) { return &gItems[sequence]; }
    int SequenceOf(void* item) { return static_cast<int>(static_cast<int*>(item) - gItems); }

    std::vector<int> DeliverAll(OrderingRing& ring)
    {
        std::vector<int> delivered;
        // PopReady gives null at the first missing number, so later items stay in the ring until
        // the gap before them is filled.
        while (void* item = ring.PopReady())
            delivered.push_back(SequenceOf(item));
        return delivered;
    }
}

TEST(QNETOrderingRing, DeliversInSequenceOrder)
{
    OrderingRing ring;
    ring.SetExpected(5);
    EXPECT_TRUE(ring.Insert(6, Item(6)));
    EXPECT_TRUE(DeliverAll(ring).empty());
    EXPECT_TRUE(ring.Insert(7, Item(7)));
    EXPECT_FALSE(ring.Insert(7, Item(7)));
    EXPECT_TRUE(ring.Insert(5, Item(5)));
    EXPECT_EQ(DeliverAll(ring), (std::vector<int>{ 5, 6, 7 }));
    EXPECT_EQ(ring.GetExpected(), 8);
    // The ring takes 32 numbers counted from the expected one. With 8 expected that is 8 to 39, so
    // 40 is refused and 39 is the last to fit.
    EXPECT_FALSE(ring.Insert(8 + 32, Item(40)));
    EXPECT_TRUE(ring.Insert(8 + 31, Item(39)));
}

TEST(QNETOrderingRing, AFreshRingWaitsForTheFirstNumberAndWrapsThroughZero)
{
    // A reordered start must not lose message 1: it is waited for, not skipped.
    OrderingRing ring;
    EXPECT_EQ(ring.GetExpected(), 1);
    EXPECT_TRUE(ring.Insert(2, Item(2)));
    EXPECT_TRUE(DeliverAll(ring).empty());
    EXPECT_TRUE(ring.Insert(1, Item(1)));
    EXPECT_EQ(DeliverAll(ring), (std::vector<int>{ 1, 2 }));
    // 1 has been delivered and 3 is expected. Modulo 256, 1 now lies 254 ahead, far outside the 32
    // numbers the ring takes.
    EXPECT_FALSE(ring.Insert(1, Item(1)));

    OrderingRing wrap;
    wrap.SetExpected(254);
    // Counted from 254, the numbers 255, 0 and 1 are 1, 2 and 3 ahead. They arrive here in nearly
    // reverse order and must come out by that distance, not by value.
    EXPECT_TRUE(wrap.Insert(1, Item(1)));
    EXPECT_TRUE(wrap.Insert(0, Item(0)));
    EXPECT_TRUE(wrap.Insert(255, Item(255)));
    EXPECT_TRUE(DeliverAll(wrap).empty());
    EXPECT_TRUE(wrap.Insert(254, Item(254)));
    EXPECT_EQ(DeliverAll(wrap), (std::vector<int>{ 254, 255, 0, 1 }));
    EXPECT_EQ(wrap.GetExpected(), 2);

    int released = 0;
    OrderingRing held;
    held.Insert(3, Item(3));
    held.Insert(4, Item(4));
    // Clear passes the held items to the callback, where an owner can release them. The counter
    // travels through the context pointer, so the lambda needs no capture.
    held.Clear([](void*, void* count) { ++*static_cast<int*>(count); }, &released);
    EXPECT_EQ(released, 2);
    EXPECT_EQ(held.GetExpected(), 1);
}

namespace
{
    // The index is the channel number. Builder and parser must use the same table, because the
    // channel's type decides which fields the header carries.
    const uint8_t kChannels[] = { kQNETUnreliable, kQNETReliable, kQNETReliableFragmented, kQNETStateUpdate };

    struct Builder
    {
        std::vector<uint8_t> bytes;
        void Add(uint8_t channel, const std::vector<uint8_t>& payload, uint16_t reliableID = 0, uint8_t sequence = 0, int lengthDelta = 0)
        {
            uint8_t header[16];
            const size_t size = WriteMessageHeader(header, channel, kChannels[channel], false, 0, reliableID, 7, 1, 3, sequence);
            // The length at bytes 1 and 2 counts header and payload, so it can be filled in only
            // once the header size is known. lengthDelta falsifies this field alone; the bytes
            // that follow stay as they are.
            WriteU16(header + 1, static_cast<uint16_t>(size + payload.size() + lengthDelta));
            bytes.insert(bytes.end(), header, header + size);
            bytes.insert(bytes.end(), payload.begin(), payload.end());
        }
    };

    void Collect(const MessageView& message, void* out)
    {
        static_cast<std::vector<MessageView>*>(out)->push_back(message);
    }
}

TEST(QNETMessages, AWellFormedPacketYieldsEveryMessage)
{
    Builder packet;
    packet.Add(0, { 1, 2 });
    packet.Add(1, { 3 }, 0xBEEF);
    packet.Add(2, { 4, 5, 6 }, 9);
    packet.Add(3, {}, 0, 200);
    std::vector<MessageView> messages;
    // An unreliable header takes 3 bytes, so two payload bytes make a length of 5; the fragmented
    // one takes 8, so three make 11. The 7, 1 and 3 that Builder passes come back as the fragment
    // fields of message 2.
    ASSERT_EQ(ParseMessages(packet.bytes.data(), packet.bytes.size(), kChannels, 4, &Collect, &messages, nullptr), kMessageOk);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].payloadLength, 2);
    EXPECT_EQ(messages[0].length, 5);
    EXPECT_EQ(messages[1].reliableID, 0xBEEF);
    EXPECT_EQ(messages[1].payload[0], 3);
    EXPECT_EQ(messages[2].length, 11);
    EXPECT_EQ(messages[2].fragmentedID, 7);
    EXPECT_EQ(messages[2].fragmentIndex, 1);
    EXPECT_EQ(messages[2].fragmentCount, 3);
    EXPECT_EQ(messages[2].payload[2], 6);
    EXPECT_EQ(messages[3].sequence, 200);
    EXPECT_EQ(messages[3].payloadLength, 0);
    EXPECT_EQ(ParseMessages(nullptr, 0, kChannels, 4, &Collect, &messages, nullptr), kMessageOk);
}

TEST(QNETMessages, MalformedPacketsAreRefused)
{
    struct Case { const char* name; int lengthDelta; uint8_t channel; size_t trailing; MessageParseResult expected; };
    // With two payload bytes, +1 declares 6 where 5 are left, -3 declares one byte less than the
    // header itself, and -5 declares 0, a length by which a parser would never advance.
    const Case kCases[] = {
        { "one byte more than is left", +1, 0, 0, kMessageMalformed },
        { "shorter than its header", -3, 1, 0, kMessageMalformed },
        { "length below three", -5, 0, 0, kMessageMalformed },
        { "no such channel", 0, 4, 0, kMessageNoSuchChannel },
        { "bytes left over", 0, 0, 2, kMessagePacketEndMismatch },
    };
    for (const Case& c : kCases)
    {
        Builder packet;
        // A good message goes first, so the parser has to step over it before it meets the bad
        // part.
        packet.Add(0, { 9 });
        // kChannels has no entry 4, so Builder cannot make that message. Its bytes are written by
        // hand: channel 4 and a length of 3, which would otherwise be acceptable.
        if (c.channel < 4)
            packet.Add(c.channel, { 1, 2 }, 1, 0, c.lengthDelta);
        else
            packet.bytes.insert(packet.bytes.end(), { c.channel, 0, 3 });
        packet.bytes.insert(packet.bytes.end(), c.trailing, 0);
        uint8_t bad = 0;
        EXPECT_EQ(ParseMessages(packet.bytes.data(), packet.bytes.size(), kChannels, 4, nullptr, nullptr, &bad), c.expected) << c.name;
        if (c.expected == kMessageNoSuchChannel)
        {
            EXPECT_EQ(bad, 4);
        }
    }
}

TEST(QNETMessages, CombinedPartsAreReadWithinTheirMessage)
{
    EXPECT_EQ(CombinedPrefixWidth(255), 1u);
    EXPECT_EQ(CombinedPrefixWidth(256), 2u);
    uint8_t combined[16];
    // The buffer becomes 3 a b c 0 2 d e. The first part takes 1 + 3 bytes, the second starts at
    // offset 4 and takes 2 + 2, with the high byte of its prefix first.
    size_t length = WriteCombinedPrefix(combined, 1, 3);
    memcpy(combined + length, "abc", 3);
    length += 3;
    length += WriteCombinedPrefix(combined + length, 2, 2);
    memcpy(combined + length, "de", 2);
    length += 2;
    EXPECT_EQ(combined[4], 0);
    EXPECT_EQ(combined[5], 2);

    struct Case { size_t offset; size_t length; size_t width; size_t taken; uint16_t partLength; };
    const Case kCases[] = {
        { 0, 4, 1, 4, 3 },        // the whole first part
        { 0, 3, 1, 0, 0 },        // the part runs past the message
        { 0, 0, 1, 0, 0 },        // no room for the prefix
        { 4, 4, 2, 4, 2 },        // a two-byte prefix
        { 4, 1, 2, 0, 0 },        // half a prefix
    };
    for (const Case& c : kCases)
    {
        const uint8_t* part = nullptr;
        uint16_t partLength = 0;
        // The return value is prefix plus part, or 0 if they do not fit. In the second row the
        // byte that is missing does exist in the buffer, so the given length alone must set the
        // limit.
        EXPECT_EQ(ReadCombinedPart(combined + c.offset, c.length, c.width, &part, &partLength), c.taken) << c.offset << " " << c.length;
        EXPECT_EQ(partLength, c.partLength);
        if (c.taken != 0)
        {
            // The part is not copied: it points into the message behind the prefix and is valid
            // only as long as that buffer.
            EXPECT_EQ(part, combined + c.offset + c.width);
        }
    }
}

TEST(QNETSystemPackets, LayoutOfConnectDisconnectAndPing)
{
    ConnectRequest request;
    request.header.type = kConnectRequest;
    request.header.packetID = 0x0102;
    request.header.sessionID = 0x0304;
    request.header.senderConnectionID = 0x0506;
    request.header.receiverConnectionID = 0;
    request.header.systemCounter = 0x0708090B;
    request.libVersion = kLibVersion;
    request.crc = 0xCAFEBABE;
    request.timeStamp = 1000;
    uint8_t bytes[64] = {};
    ASSERT_EQ(WriteConnectRequest(bytes, request), 27u);
    // Two zero bytes, the type, then packet ID, session, sender and receiver at two bytes each and
    // the counter at four: 15 bytes. Version, crc and time stamp add 12. Multi-byte values go high
    // byte first, so 1000 ends in 03 E8.
    const uint8_t kExpected[27] = { 0, 0, 1, 1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 11, 0, 0, 0, 1, 0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0x03, 0xE8 };
    EXPECT_EQ(memcmp(bytes, kExpected, 27), 0);
    ConnectRequest read;
    ASSERT_TRUE(ReadConnectRequest(bytes, 27, &read));
    EXPECT_EQ(read.crc, 0xCAFEBABEu);
    // The length must match exactly; one byte more is refused although the array has room for it.
    EXPECT_FALSE(ReadConnectRequest(bytes, 28, &read));

    request.header.type = kConnectRequestRelayed;
    request.relayNetworkID = 0x1122334455667788ull;
    ASSERT_EQ(WriteConnectRequest(bytes, request), 39u);
    // The relayed form is 12 bytes longer, and its network ID at 31 to 38 goes low byte first,
    // unlike the fields before it.
    EXPECT_EQ(bytes[31], 0x88);
    EXPECT_EQ(bytes[38], 0x11);
    ASSERT_TRUE(ReadConnectRequest(bytes, 39, &read));
    EXPECT_EQ(read.relayNetworkID, 0x1122334455667788ull);

    // The header passed in still has the relayed type, packet ID 0x0102 and a counter. The writer
    // sets the type itself and puts zeros where the connect request has its packet ID and counter.
    ASSERT_EQ(WriteDisconnect(bytes, request.header, 10), 20u);
    const uint8_t kDisconnectTail[] = { 0, 0, 0, 0, 1, 0, 0, 0, 10 };
    EXPECT_EQ(bytes[2], kDisconnect);
    EXPECT_EQ(bytes[3] | bytes[4], 0);
    EXPECT_EQ(memcmp(bytes + 11, kDisconnectTail, sizeof(kDisconnectTail)), 0);
    uint8_t reason = 0;
    ASSERT_TRUE(ReadDisconnectReason(bytes, 20, &reason));
    EXPECT_EQ(reason, 10);

    PingPacket ping;
    ping.header = request.header;
    ping.echo = 5;
    ping.echoedSessionID = 0xA1B2;
    ping.overflow = 12;
    ping.receivedPackets = 34;
    ASSERT_EQ(WritePing(bytes, ping), 31u);
    // The echoed session ID takes the last two bytes, low byte first, so a ping cut to 30 bytes
    // would lose half of it and is refused.
    EXPECT_EQ(bytes[29], 0xB2);
    EXPECT_EQ(bytes[30], 0xA1);
    PingPacket readPing;
    ASSERT_TRUE(ReadPing(bytes, 31, &readPing));
    EXPECT_EQ(readPing.echoedSessionID, 0xA1B2);
    EXPECT_EQ(readPing.overflow, 12);
    EXPECT_EQ(readPing.receivedPackets, 34);
    EXPECT_FALSE(ReadPing(bytes, 30, &readPing));
    EXPECT_EQ(UserPacketHeaderSize(0), 6u);
    EXPECT_EQ(UserPacketHeaderSize(1), 12u);
    EXPECT_EQ(UserPacketHeaderSize(2), 16u);
}

TEST(QNETRandomGenerator, SameSecondsSameIdentitiesAndOddWhereAsked)
{
    // The sequence depends on the seed alone. Neighbouring seeds may agree on single draws, so it
    // is enough that a and c differ once in 100.
    RandomGenerator a(1700000000u), b(1700000000u), c(1700000001u);
    bool differs = false;
    for (int i = 0; i < 100; ++i)
    {
        const uint32_t value = a.Next();
        EXPECT_EQ(value, b.Next());
        differs |= value != c.Next();
    }
    EXPECT_TRUE(differs);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(a.NextOdd16() & 1, 1);
        EXPECT_EQ(a.NextOdd32() & 1u, 1u);
        EXPECT_EQ(a.NextOdd8() & 1, 1);
    }
    // A seed of 0 must not leave the generator stuck at 0; at least one of two draws has to have a
    // bit set.
    RandomGenerator zero(0);
    EXPECT_NE(zero.Next() | zero.Next(), 0u);
}
