/*
 * Pins down the bit layout of streams, compressed numbers, coded strings and addresses by
 * comparing exact bits or bytes and then reading the same stream back. Reading has its own offset,
 * apart from the end where writes go, so a value can be read from the stream it was just written
 * to, in the order of the writes. A failed read must leave that offset alone. The string tests put
 * a marker behind the text to show that decoding stopped at the right bit.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/Tests/BitStreamHex.h"
#include "External/RakNet/RakNetTypes.h"
#include "External/RakNet/StringCompressor.h"

using RakNet::BitStream;

TEST(BitStream, WriteBitsTakesTheLowBitsOfTheLastByteMostSignificantFirst)
{
    struct Case { uint32_t value; unsigned bits; const char* bytes; };
    // The value is taken byte by byte from memory, so the expected text holds on a little-endian
    // machine: 0x3FFF lies there as FF 3F, the last byte gives its low six bits 111111, and
    // left-aligned they read FC. For 0x1FF the last byte gives the single bit 1, hence 80.
    const Case kCases[] = { {0x3FFF, 14, "FF FC"}, {5, 3, "A0"}, {0x12345678, 32, "78 56 34 12"}, {0x1FF, 9, "FF 80"} };
    for (const Case& c : kCases)
    {
        BitStream stream;
        stream.WriteBits(reinterpret_cast<const unsigned char*>(&c.value), c.bits, true);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits);
        EXPECT_EQ(Hex(stream), c.bytes) << c.value;
        uint32_t back = 0;
        ASSERT_TRUE(stream.ReadBits(reinterpret_cast<unsigned char*>(&back), c.bits, true));
        EXPECT_EQ(back, c.value);
    }
}

TEST(BitStream, NumbersGoInNetworkByteOrderAtAnyBitOffset)
{
    BitStream stream;
    // One bit in front pushes the later values off the byte boundaries: 1 followed by 00000001
    // begins with 80, and the last 0 bit of 04 followed by the FF of -2 gives 7F.
    stream.Write1();
    stream.Write(uint32_t(0x01020304));
    stream.Write(int16_t(-2));
    stream.Write(1.0f);
    stream.Write(uint64_t(0x1122334455667788ull));
    stream.Write(true);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 1u + 32 + 16 + 32 + 64 + 1);
    EXPECT_EQ(Hex(stream).substr(0, 14), "80 81 01 82 7F");

    bool first = false, last = false;
    uint32_t u = 0;
    int16_t s = 0;
    float f = 0;
    uint64_t l = 0;
    ASSERT_TRUE(stream.Read(first) && stream.Read(u) && stream.Read(s) && stream.Read(f) && stream.Read(l) && stream.Read(last));
    EXPECT_TRUE(first && last);
    EXPECT_EQ(u, 0x01020304u);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(l, 0x1122334455667788ull);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
}

TEST(BitStream, AShortReadFailsAndConsumesNothing)
{
    const unsigned char bytes[3] = { 1, 2, 3 };
    BitStream stream(bytes, 3, false);
    uint32_t value = 77;
    EXPECT_FALSE(stream.Read(value));
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(stream.GetReadOffset(), 0u);
    unsigned char out[4];
    // One bit more than the 24 there are; the full read after it works only because this one moved
    // nothing.
    EXPECT_FALSE(stream.ReadBits(out, 25));
    EXPECT_TRUE(stream.ReadBits(out, 24));
    bool bit;
    EXPECT_FALSE(stream.ReadBit(bit));
}

TEST(BitStream, GrowsPastItsInlineBytesAndCopiesStreams)
{
    BitStream stream;
    for (uint32_t i = 0; i < 1000; ++i)
    {
        // 33 bits a round, so the numbers start at every bit position in turn and the stream ends
        // at 33000 bits, or 4125 bytes.
        stream.Write0();
        stream.Write(i);
    }
    BitStream copy;
    copy.Write1();
    copy.Write(&stream);
    EXPECT_EQ(stream.GetReadOffset(), 0u);
    // From an odd read offset on, too.
    bool bit;
    ASSERT_TRUE(stream.Read(bit));
    BitStream tail;
    tail.Write(&stream);
    EXPECT_EQ(tail.GetNumberOfBitsUsed(), stream.GetNumberOfBitsUsed() - 1);
    uint32_t first = 1;
    ASSERT_TRUE(tail.Read(first));
    EXPECT_EQ(first, 0u);
    ASSERT_TRUE(copy.Read(bit));
    EXPECT_TRUE(bit);
    for (uint32_t i = 0; i < 1000; ++i)
    {
        uint32_t value;
        ASSERT_TRUE(copy.Read(bit) && copy.Read(value));
        EXPECT_FALSE(bit);
        EXPECT_EQ(value, i);
    }
}

TEST(BitStream, CompressedNumbersRoundTripInFewBitsForSmallValues)
{
    struct Case { uint32_t value; unsigned bits; };
    // A zero byte at the top costs one flag bit: 0 takes three of them, a fourth for its empty
    // upper half-byte and 4 bits of value, 8 in all. For 256 two flags say zero, the third says
    // not, and the low 16 bits follow.
    const Case kCases[] = { {0, 8}, {15, 8}, {16, 12}, {255, 12}, {256, 1 + 1 + 1 + 16}, {0xFFFFFFFF, 33} };
    for (const Case& c : kCases)
    {
        BitStream stream;
        stream.WriteCompressed(c.value);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.value;
        uint32_t back = 1;
        ASSERT_TRUE(stream.ReadCompressed(back));
        EXPECT_EQ(back, c.value);
    }
    BitStream cut;
    cut.Write0();
    uint32_t value;
    EXPECT_FALSE(cut.ReadCompressed(value));
    EXPECT_EQ(cut.GetReadOffset(), 0u);
}

TEST(StringCompressor, TextRoundTripsShorterThanItsBytes)
{
    const std::string text = "The quick brown fox jumps over the lazy dog, 1234567890 times!";
    BitStream stream;
    RakNet::StringCompressor::Instance()->EncodeString(text.c_str(), 4096, &stream);
    EXPECT_LT(stream.GetNumberOfBitsUsed(), text.size() * 8);
    char out[4096];
    ASSERT_TRUE(RakNet::StringCompressor::Instance()->DecodeString(out, sizeof(out), &stream));
    EXPECT_EQ(out, text);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
}

TEST(StringCompressor, EveryByteValueRoundTrips)
{
    // Byte 0 is left out because it ends the text.
    std::string text;
    for (int c = 1; c < 256; ++c)
        text += char(c);
    BitStream stream;
    RakNet::StringCompressor::Instance()->EncodeString(text.c_str(), 0, &stream);
    stream.Write(uint32_t(0xCAFEBABE));
    char out[300];
    ASSERT_TRUE(RakNet::StringCompressor::Instance()->DecodeString(out, sizeof(out), &stream));
    EXPECT_EQ(out, text);
    uint32_t after = 0;
    ASSERT_TRUE(stream.Read(after));
    EXPECT_EQ(after, 0xCAFEBABEu);
}

TEST(StringCompressor, LimitsCutTheTextAndAShortStreamReadsNothing)
{
    const std::string text(5000, 'x');
    BitStream stream;
    RakNet::StringCompressor::Instance()->EncodeString(text.c_str(), 4096, &stream);
    stream.Write(uint8_t(0x5A));
    // Larger than the text, so the cut to 4095 can only come from the encoder's limit.
    std::vector<char> out(8000);
    ASSERT_TRUE(RakNet::StringCompressor::Instance()->DecodeString(out.data(), 8000, &stream));
    EXPECT_EQ(std::string(out.data()).size(), 4095u);

    // A smaller buffer cuts the result but keeps the stream in step.
    stream.ResetReadPointer();
    char small[10];
    ASSERT_TRUE(RakNet::StringCompressor::Instance()->DecodeString(small, sizeof(small), &stream));
    EXPECT_EQ(std::string(small), "xxxxxxxxx");
    uint8_t after = 0;
    ASSERT_TRUE(stream.Read(after));
    EXPECT_EQ(after, 0x5A);

    // The first 24 bits alone: the coded length asks for more than they hold.
    BitStream cut(stream.GetData(), 3, true);
    EXPECT_FALSE(RakNet::StringCompressor::Instance()->DecodeString(small, sizeof(small), &cut));
    EXPECT_EQ(cut.GetReadOffset(), 0u);
}

TEST(RakNetTypes, AddressesAndGUIDsHaveTextAndWireForms)
{
    const RakNet::SystemAddress address("127.0.0.1", 50005);
    EXPECT_STREQ(address.ToString(true), "127.0.0.1:50005");
    EXPECT_STREQ(address.ToString(false), "127.0.0.1");
    BitStream stream;
    address.Write(stream);
    EXPECT_EQ(Hex(stream), "80 FF FF FE C3 55");
    RakNet::SystemAddress back;
    ASSERT_TRUE(back.Read(stream));
    EXPECT_EQ(back, address);
    EXPECT_EQ(RakNet::SystemAddress("not an address", 1), RakNet::UNASSIGNED_SYSTEM_ADDRESS);

    RakNet::RakNetGUID guid(1234567890123ull);
    EXPECT_STREQ(guid.ToString(), "1234567890123");
    RakNet::RakNetGUID parsed;
    EXPECT_TRUE(parsed.FromString("1234567890123"));
    EXPECT_EQ(parsed, guid);
    // One stray character refuses the whole text and clears what the earlier parse had stored.
    EXPECT_FALSE(parsed.FromString("12x"));
    EXPECT_EQ(parsed, RakNet::UNASSIGNED_RAKNET_GUID);
}
