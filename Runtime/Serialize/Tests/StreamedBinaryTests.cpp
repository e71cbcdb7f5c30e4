#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/Tests/SerializeTestTypes.h"

namespace
{
    struct Probe
    {
        bool flag = true;
        std::string text = "hello";
        int64_t big = 0x0102030405060708;
        PPtr<Object> pointer = PPtr<Object>(-12);

        static const char* GetTypeString() { return "Probe"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(flag, "flag");
            transfer.Align();
            transfer.Transfer(text, "text");
            transfer.Transfer(big, "big");
            transfer.Transfer(pointer, "pointer");
        }
    };

    struct Values
    {
        int64_t s64 = 0;
        float f = 0;
        double d = 0;
        static const char* GetTypeString() { return "Values"; }
        template<class T> void Transfer(T& t) { t.Transfer(s64, "s64"); t.Transfer(f, "f"); t.Transfer(d, "d"); }
    };

    struct Straddle
    {
        dynamic_array<uint8_t> bytes;
        uint64_t value = 0;
        static const char* GetTypeString() { return "Straddle"; }
        template<class T> void Transfer(T& t) { t.Transfer(bytes, "bytes"); t.Transfer(value, "value"); }
    };

    struct Typeless
    {
        std::vector<int> empty;
        dynamic_array<uint8_t> block;
        unsigned readCount = 0;
        static const char* GetTypeString() { return "Typeless"; }
        template<class T> void Transfer(T& t)
        {
            t.Transfer(empty, "empty");
            unsigned count = unsigned(block.size());
            t.TransferTypeless(&count, "block");
            readCount = count;
            if constexpr (T::IsReading())
                block.resize_initialized(count);
            t.TransferTypelessData(count, block.data());
        }
    };

    template<bool kSwap>
    void ExpectRoundTripGivesIdenticalBytes()
    {
        Everything source = MakeEverything();
        const Bytes written = WriteStream<kSwap>(source);
        Everything read;
        ASSERT_TRUE(ReadStream<kSwap>(read, written)) << kSwap;
        const Bytes rewritten = WriteStream<kSwap>(read);
        EXPECT_EQ(Hex(rewritten), Hex(written)) << kSwap;

        EXPECT_EQ(read.u64, source.u64);
        EXPECT_EQ(read.s16, source.s16);
        EXPECT_EQ(read.text, source.text);
        EXPECT_STREQ(read.name.c_str(), "m_Name");
        EXPECT_EQ(read.floats.size(), 300u);
        EXPECT_EQ(read.floats[299], source.floats[299]);
        EXPECT_EQ(read.strings, source.strings);
        EXPECT_EQ(read.map, source.map);
        EXPECT_EQ(read.multimap, source.multimap);
        EXPECT_EQ(read.set, source.set);
        EXPECT_EQ(read.points[1].z, -3.0f);
        EXPECT_EQ(read.colour, source.colour);
        EXPECT_EQ(read.curve.GetKeyCount(), 2);
        EXPECT_EQ(read.gradient.GetNumAlphaKeys(), 2);
        EXPECT_TRUE(read.resource == source.resource);
        EXPECT_EQ(read.bytes.get_memory_label().label, ReadLabelFor(read).label) << "an array without storage takes the reader's label";
    }
}

TEST(StreamedBinary, ProbeWritesThirtySixBytesInBothByteOrders)
{
    Probe probe;
    const Bytes native = WriteStream<false>(probe);
    EXPECT_EQ(Hex(native), "01000000"
                           "05000000" "68656c6c6f" "000000"
                           "0807060504030201"
                           "f4ffffff" "0000000000000000");
    const Bytes swapped = WriteStream<true>(probe);
    EXPECT_EQ(Hex(swapped), "01000000"
                            "00000005" "68656c6c6f" "000000"
                            "0102030405060708"
                            "fffffff4" "0000000000000000");

    Probe read;
    read.flag = false;
    read.text.clear();
    read.big = 0;
    read.pointer = PPtr<Object>(0);
    size_t end = 0;
    ASSERT_TRUE(ReadStream<true>(read, swapped, 0, &end));
    EXPECT_EQ(end, 36u);
    EXPECT_TRUE(read.flag);
    EXPECT_EQ(read.text, "hello");
    EXPECT_EQ(read.big, 0x0102030405060708);
    EXPECT_EQ(read.pointer.GetInstanceID(), -12) << "without file identifiers the instance ID is stored";
}

TEST(StreamedBinary, EveryValueTypeRoundTripsToIdenticalBytes)
{
    ExpectRoundTripGivesIdenticalBytes<false>();
    ExpectRoundTripGivesIdenticalBytes<true>();
}

TEST(StreamedBinary, SwappedValuesKeepEveryBit)
{
    Bytes data(kMemTempAlloc);
    const uint8_t bigEndian[] = { 0x81, 2, 3, 4, 5, 6, 7, 8, 0x7F, 0xC0, 0x00, 0x01, 0xC0, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18 };
    data.assign(bigEndian, bigEndian + sizeof(bigEndian));
    Values v;
    ASSERT_TRUE(ReadStream<true>(v, data));
    EXPECT_EQ(uint64_t(v.s64), 0x8102030405060708ULL);
    uint32_t bits;
    memcpy(&bits, &v.f, 4);
    EXPECT_EQ(bits, 0x7FC00001u) << "a signalling-looking NaN payload survives";
    EXPECT_EQ(v.d, -3.141592653589793);
}

TEST(StreamedBinary, ValueAcrossABlockBoundary)
{
    // The count and the bytes, aligned, leave the 8-byte value across the end of
    // the first 256-byte block.
    for (int count : { 245, 246, 247, 248 })
    {
        Straddle s;
        s.bytes.resize_initialized(size_t(count), uint8_t(0xAB));
        s.value = 0x1122334455667788ULL;
        const Bytes data = WriteStream<false>(s);
        Straddle r;
        ASSERT_TRUE(ReadStream<false>(r, data)) << count;
        EXPECT_EQ(r.value, s.value) << count;
        EXPECT_EQ(r.bytes.size(), size_t(count));
    }
}

TEST(StreamedBinary, EmptyArraysAndTypelessBlocks)
{
    struct Case { size_t blockSize; const char* hex; };
    const Case kCases[] = {
        { 0, "00000000" "00000000" },
        { 1, "00000000" "01000000" "07000000" },
        { 4, "00000000" "04000000" "07070707" },
    };
    for (const Case& c : kCases)
    {
        Typeless t;
        t.block.resize_initialized(c.blockSize, uint8_t(7));
        const Bytes data = WriteStream<false>(t);
        EXPECT_EQ(Hex(data), c.hex) << c.blockSize;
        Typeless r;
        r.empty = { 1, 2 };
        size_t end = 0;
        ASSERT_TRUE(ReadStream<false>(r, data, 0, &end));
        EXPECT_TRUE(r.empty.empty());
        EXPECT_EQ(r.readCount, c.blockSize);
        EXPECT_EQ(end, data.size()) << "a block of 0 bytes does not align on reading";
    }
}

TEST(StreamedBinary, PackedColourKeepsItsByteOrderInBothStreams)
{
    ColorRGBA32 colour(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(Hex(WriteStream<false>(colour)), "11223344");
    EXPECT_EQ(Hex(WriteStream<true>(colour)), "11223344");
    Vector3f v(1, 2, 3);
    EXPECT_EQ(WriteStream<false>(v).size(), 12u);
}

TEST(StreamedBinary, VersionQueriesAnswerForCurrentData)
{
    StreamedBinaryRead<false> reader;
    StreamedBinaryWrite<false> writer;
    RemapPPtrTransfer remap(0, false);
    EXPECT_FALSE(reader.IsOldVersion(1));
    EXPECT_FALSE(writer.IsVersionSmallerOrEqual(1));
    EXPECT_FALSE(remap.IsOldVersion(1));
    EXPECT_TRUE(reader.IsCurrentVersion());
}
