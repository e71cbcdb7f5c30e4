/*
 * Checks CachedWriter against a sink that keeps its blocks in memory. The writer locks blocks of
 * the sink, fills them and unlocks them, and CompleteWriting tells the sink the final size. The
 * tests then join the blocks and compare the bytes, so a gap, a wrong order or a missing pad byte
 * is visible. Blocks are 16 bytes here, which lets short writes reach a block end.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Serialize/SerializationCaching/CacheWriterBase.h"
#include "Runtime/Serialize/SerializationCaching/CachedWriter.h"
#include "Runtime/VirtualFileSystem/Tests/LogCapture.h"

namespace
{
    // Blocks made on demand; remembers what it was told at the end.
    class BlockSink : public CacheWriterBase
    {
    public:
        explicit BlockSink(size_t cacheSize) : m_CacheSize(cacheSize) {}
        void CompleteWriting(size_t size) override { m_CompletedSize = size; }
        void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override
        {
            // Blocks up to the requested one are created, filled with 0xEE so that bytes never
            // written differ from zero padding. Growing the outer vector moves the inner vectors
            // but not their bytes, so windows handed out earlier stay valid.
            while (m_Blocks.size() <= size_t(block))
                m_Blocks.emplace_back(m_CacheSize, 0xEE);
            m_Locked.push_back(block);
            *begin = m_Blocks[block].data();
            *end = *begin + m_CacheSize;
        }
        void UnlockCacheBlock(int block) override { m_Unlocked.push_back(block); }
        size_t GetCacheSize() const override { return m_CacheSize; }
        std::string GetPathName() const override { return "sink"; }
        size_t GetFileLength() const override { return 0; }

        std::vector<uint8_t> Bytes(size_t size) const
        {
            std::vector<uint8_t> bytes;
            for (const std::vector<uint8_t>& block : m_Blocks)
                bytes.insert(bytes.end(), block.begin(), block.end());
            // Cuts off the unused rest of the last block, which still holds the filler.
            bytes.resize(size);
            return bytes;
        }

        size_t m_CacheSize;
        std::vector<std::vector<uint8_t>> m_Blocks;
        std::vector<int> m_Locked;
        std::vector<int> m_Unlocked;
        size_t m_CompletedSize = 0;
    };
}

TEST(CachedWriter, WritesAcrossBlocksInOrder)
{
    BlockSink sink(16);
    CachedWriter writer;
    writer.InitWrite(sink);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 20; ++i)
    {
        // Sizes run from 1 to 7 and start again, 77 bytes after 20 chunks. The large write then
        // starts 13 bytes into block 4 and ends at 127, crossing several blocks in one call.
        std::vector<uint8_t> chunk(size_t(i % 7 + 1), uint8_t(i));
        writer.Write(chunk.data(), chunk.size());
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    std::vector<uint8_t> large(50, 0x42);
    writer.Write(large.data(), large.size());
    expected.insert(expected.end(), large.begin(), large.end());
    EXPECT_EQ(writer.GetPosition(), expected.size());
    writer.CompleteWriting();
    EXPECT_EQ(sink.m_CompletedSize, expected.size());
    EXPECT_EQ(sink.Bytes(expected.size()), expected);
    // Equal counts mean that the last block was released as well.
    EXPECT_EQ(sink.m_Locked.size(), sink.m_Unlocked.size());
}

TEST(CachedWriter, Align4WritePadsWithZeros)
{
    BlockSink sink(16);
    CachedWriter writer;
    writer.InitWrite(sink);
    writer.Write("abcde", 5);
    // Position 5 is padded to 8. The next seven bytes end at 15, so one zero fills block 0 exactly
    // and the final byte has to go to block 1.
    writer.Align4Write();
    EXPECT_EQ(writer.GetPosition(), 8u);
    writer.Write("0123456", 7);
    writer.Align4Write();
    EXPECT_EQ(writer.GetPosition(), 16u);
    writer.Write("x", 1);
    writer.CompleteWriting();
    EXPECT_EQ(sink.Bytes(17), (std::vector<uint8_t>{ 'a', 'b', 'c', 'd', 'e', 0, 0, 0, '0', '1', '2', '3', '4', '5', '6', 0, 'x' }));
}

TEST(CachedWriter, SetPositionReachesOnlyTheCurrentAndNextBlock)
{
    BlockSink sink(16);
    CachedWriter writer;
    writer.InitWrite(sink);
    writer.Write("0123456789", 10);
    // Position 40 is in block 2, two past the current one, so the move is refused and the position
    // stays at 10.
    writer.SetPosition(40);
    EXPECT_EQ(writer.GetPosition(), 10u);
    writer.SetPosition(2);
    writer.Write("ab", 2);
    EXPECT_EQ(writer.GetPosition(), 4u);
    // Position 20 is in block 1, the one right after the current block, so this move is accepted.
    writer.SetPosition(20);
    EXPECT_EQ(writer.GetPosition(), 20u);
    writer.Write("z", 1);
    writer.CompleteWriting();
    std::vector<uint8_t> bytes = sink.Bytes(21);
    EXPECT_EQ(bytes[2], 'a');
    EXPECT_EQ(bytes[20], 'z');
}

TEST(CachedWriter, UpdateWriteCacheRefusesMoreThanOneBlock)
{
    BlockSink sink(16);
    CachedWriter writer;
    writer.InitWrite(sink);
    std::vector<uint8_t> large(17, 1);
    // 17 bytes do not fit a block of 16, and nothing is written: the position stays at 0.
    writer.UpdateWriteCache(large.data(), large.size());
    EXPECT_EQ(writer.GetPosition(), 0u);
}

TEST(CachedWriter, BaseSinkSupportsNoHeaderAndNoAddress)
{
    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "GetAddressOfMemory called on CacheWriterBase which does not support it", 1);
    BlockSink sink(16);
    // BlockSink does not override these two calls, so the defaults of the base answer: false for
    // the header, and null with an error for the address.
    EXPECT_FALSE(sink.WriteHeaderAndCloseFile(nullptr, 0, 0));
    EXPECT_EQ(sink.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(log.Count("GetAddressOfMemory called on CacheWriterBase which does not support it"), 1u);
}
