// Streams come from disk and from downloaded bundles: damaged data must be
// reported and read as empty, never read out of bounds, allocate without bound
// or crash. The sanitizer build runs these with every allocation checked.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Serialize/Tests/SerializeTestTypes.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    const char kCorrupted[] = "is corrupted! Remove it and launch orlim again!";

    int CountCorrupted(const TestLogCapture& log)
    {
        int count = 0;
        for (const std::string& message : log.Messages())
            count += message.find(kCorrupted) != std::string::npos;
        return count;
    }

    struct Containers
    {
        int before = 0;
        std::string text = "kept?";
        std::vector<int> ints = { 1 };
        std::map<int, int> map = { { 1, 1 } };
        dynamic_array<uint8_t> block;
        static const char* GetTypeString() { return "Containers"; }
        template<class T> void Transfer(T& t)
        {
            t.Transfer(before, "before");
            t.Transfer(text, "text");
            t.Transfer(ints, "ints");
            t.Transfer(map, "map");
            unsigned count = unsigned(block.size());
            t.TransferTypeless(&count, "block");
            if constexpr (T::IsReading())
                block.resize_initialized(count);
            t.TransferTypelessData(count, block.data());
        }
    };

    Bytes Words(std::initializer_list<uint32_t> words)
    {
        Bytes data(kMemTempAlloc);
        for (uint32_t w : words)
        {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&w);
            data.insert(data.end(), p, p + 4);
        }
        return data;
    }

    Bytes Cut(const Bytes& data, size_t length)
    {
        Bytes cut(kMemTempAlloc);
        cut.assign(data.begin(), data.begin() + length);
        return cut;
    }
}

TEST(CorruptedData, EveryTruncationIsReportedByBothReaders)
{
    ExpectLogged provoked1(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!");
    Everything source = MakeEverything();
    const Bytes data = WriteStream<false>(source);
    TypeTree tree;
    GenerateTree(source, tree);
    TestLogCapture log;
    for (size_t length = 0; length < data.size(); length += 7)
    {
        const Bytes cut = Cut(data, length);
        Everything streamed;
        EXPECT_FALSE(ReadStream<false>(streamed, cut)) << length;
        Everything checked;
        EXPECT_FALSE(SafeRead(checked, tree, cut)) << length;
    }
    EXPECT_GT(CountCorrupted(log), 0);
}

TEST(CorruptedData, ImplausibleCountsAndLengthsReadAsEmpty)
{
    ExpectLogged provoked1(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!");
    struct Case { const char* what; Bytes data; size_t textLength; size_t intCount; size_t mapCount; size_t blockSize; };
    const Case kCases[] = {
        { "negative string length", Words({ 5, 0xFFFFFFFFu }), 0, 0, 0, 0 },
        { "huge string length", Words({ 5, 0x7FFFFFFFu }), 0, 0, 0, 0 },
        { "string longer than the rest", Words({ 5, 16, 0x41414141u }), 0, 0, 0, 0 },
        { "huge array count", Words({ 5, 0, 0x40000000u }), 0, 0, 0, 0 },
        { "negative map count", Words({ 5, 0, 0, 0x80000000u }), 0, 0, 0, 0 },
        { "huge typeless size", Words({ 5, 0, 0, 0, 0xFFFFFFF0u }), 0, 0, 0, 0 },
        { "sound data", Words({ 5, 1, 0x42, 1, 7, 0, 4, 0x04030201u }), 1, 1, 0, 4 },
    };
    for (const Case& c : kCases)
    {
        TestLogCapture log;
        Containers read;
        const bool inBounds = ReadStream<false>(read, c.data);
        const bool sound = std::string(c.what) == "sound data";
        EXPECT_EQ(inBounds, sound) << c.what;
        EXPECT_EQ(CountCorrupted(log) > 0, !sound) << c.what;
        EXPECT_EQ(read.before, 5) << c.what;
        EXPECT_EQ(read.text.size(), c.textLength) << c.what;
        EXPECT_EQ(read.ints.size(), c.intCount) << c.what;
        EXPECT_EQ(read.map.size(), c.mapCount) << c.what;
        EXPECT_EQ(read.block.size(), c.blockSize) << c.what;
    }
}

TEST(CorruptedData, CheckedReaderRejectsImplausibleStoredCounts)
{
    ExpectLogged provoked1(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!");
    Containers source;
    source.text = "abc";
    source.ints = { 1, 2, 3 };
    source.block.resize_initialized(8, uint8_t(1));
    const Bytes good = WriteStream<false>(source);
    TypeTree tree;
    GenerateTree(source, tree);
    // Offsets of the stored counts: text at 4, ints at 12, map (one pair) at 28, block at 40.
    struct Case { const char* what; size_t offset; uint32_t value; };
    const Case kCases[] = {
        { "text length", 4, 0x7FFFFFFFu }, { "text length negative", 4, 0x80000000u },
        { "int count", 12, 0x10000000u }, { "map count", 28, 0xFFFFFFFFu }, { "block size", 40, 0x7FFFFFF0u },
    };
    for (const Case& c : kCases)
    {
        Bytes damaged(good, kMemTempAlloc);
        memcpy(damaged.data() + c.offset, &c.value, 4);
        TestLogCapture log;
        Containers read;
        read.text.clear();
        read.ints.clear();
        read.map.clear();
        EXPECT_FALSE(SafeRead(read, tree, damaged)) << c.what;
        EXPECT_GT(CountCorrupted(log), 0) << c.what;
        EXPECT_LE(read.text.size(), 3u) << c.what;
        EXPECT_LE(read.ints.size(), 3u) << c.what;
        EXPECT_LE(read.block.size(), 8u) << c.what;
    }
}

TEST(CorruptedData, DamagedBytesAndDamagedTreesNeverReadOutOfBounds)
{
    ExpectLogged provoked1(LogType_Error, "Fatal error while reading file. Header is invalid!");
    ExpectLogged provoked2(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!");
    ExpectLogged provoked3(LogType_Error, "name != m_OldBaseType.Name ()");
    Everything source = MakeEverything();
    const Bytes data = WriteStream<false>(source);
    TypeTree tree;
    GenerateTree(source, tree);
    Bytes blob(kMemTempAlloc);
    tree.BlobWrite(blob, false);

    TestLogCapture log;
    for (size_t i = 0; i < data.size(); i += 3)
    {
        for (uint8_t value : { uint8_t(0xFF), uint8_t(0x7F) })
        {
            Bytes damaged(data, kMemTempAlloc);
            damaged[i] = value;
            Everything streamed;
            ReadStream<false>(streamed, damaged);
            Everything checked;
            SafeRead(checked, tree, damaged);
        }
    }
    int accepted = 0;
    for (size_t i = 8; i < blob.size(); i += 5)
    {
        for (uint8_t value : { uint8_t(0xFF), uint8_t(0x01), uint8_t(0x80) })
        {
            Bytes damaged(blob, kMemTempAlloc);
            damaged[i] = value;
            TypeTree read;
            const uint8_t* cursor = damaged.data();
            if (!read.BlobRead(cursor, damaged.data() + damaged.size(), 15, false))
                continue;
            ++accepted;
            Everything checked;
            SafeRead(checked, read, data);
        }
    }
    EXPECT_GT(accepted, 0) << "most damage leaves a tree that reads";
}
