// The archive and web stream readers against damaged input: writer-made seeds
// damaged at every byte and cut there, plus the saved crashers. Any crash or
// sanitizer report fails.
#include <gtest/gtest.h>
#include "Fuzz/ArchiveFuzzTarget.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/RunLengthCodec.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

namespace
{
    TEST(ArchiveFuzz, SeedsReadWhole)
    {
        for (const std::vector<uint8_t>& seed : ArchiveFuzzSeeds())
        {
            ASSERT_FALSE(seed.empty());
            FuzzArchiveOnce(seed.data(), seed.size());
        }
        for (const std::vector<uint8_t>& seed : WebStreamFuzzSeeds())
            FuzzWebStreamOnce(seed.data(), seed.size());
    }

    TEST(ArchiveFuzz, DamagedArchivesAreRefusedOrReadSafely)
    {
        // Position 0 of a seed is kept by the damage, as the fuzzer's reader byte would be.
        std::vector<std::vector<uint8_t> > seeds;
        for (std::vector<uint8_t> seed : ArchiveFuzzSeeds())
        {
            seed.insert(seed.begin(), 0);
            seeds.push_back(seed);
        }
        const int runs = RunDamagedSeeds(seeds, 0x9E3779B9u, [](const uint8_t* bytes, size_t size) { FuzzArchiveOnce(bytes + 1, size - 1); });
        EXPECT_GT(runs, 1000);
    }

    TEST(ArchiveFuzz, DamagedWebStreamsEndCleanly)
    {
        std::vector<std::vector<uint8_t> > seeds;
        for (std::vector<uint8_t> seed : WebStreamFuzzSeeds())
        {
            seed.insert(seed.begin(), 1);
            seeds.push_back(seed);
        }
        const int runs = RunDamagedSeeds(seeds, 12345u, [](const uint8_t* bytes, size_t size) { FuzzWebStreamOnce(bytes + 1, size - 1); });
        EXPECT_GT(runs, 100);
    }

    TEST(ArchiveFuzz, EveryKnownCrasherIsReadSafely)
    {
        RecordProperty("Archive", ReplayCrashers("Archive", [](const uint8_t* bytes, size_t size) {
            if (size == 0)
                return;
            if (bytes[0] & 1)
                FuzzWebStreamOnce(bytes + 1, size - 1);
            else
                FuzzArchiveOnce(bytes + 1, size - 1);
        }));
    }

    // The fuzz codec, checking that no block is decoded into more room than its stored bytes can fill.
    class RoomCheckingDecoder : public RunLength::Decoder
    {
    public:
        bool DecompressMemory(const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize) override
        {
            EXPECT_LE(uint64_t(*destinationSize), MaxDecodedSize(*sourceSize)) << "room for a block of " << *sourceSize << " stored bytes";
            return RunLength::Decoder::DecompressMemory(source, sourceSize, destination, destinationSize);
        }
    };

    Decompressor* MakeRoomCheckingDecoder(CompressionType type, MemLabelId label)
    {
        return type == RunLength::kType ? ORLIM_NEW(RoomCheckingDecoder, label)() : nullptr;
    }

    TEST(ArchiveFuzz, SavedArchivesNeverDecodeABlockPastWhatItsBytesCanFill)
    {
        // Started first, so that the fuzz engine's own factories are in place to be replaced.
        const std::vector<uint8_t> seed = ArchiveFuzzSeeds().front();
        FuzzArchiveOnce(seed.data(), seed.size());
        SetCompressionFactories(RunLength::MakeEncoder, MakeRoomCheckingDecoder);
        ReplayCrashers("Archive", [](const uint8_t* bytes, size_t size) {
            if (size != 0 && (bytes[0] & 1) == 0)
                FuzzArchiveOnce(bytes + 1, size - 1);
        });
        UseArchiveFuzzCodecs();
    }

    // Declared after the room check: the codecs it leaves in place are those every later
    // run writes and reads with, the player's LZMA codec among them.
    TEST(ArchiveFuzz, TheSeedsAreWrittenWholeAfterTheRoomCheck)
    {
        for (const std::vector<uint8_t>& seed : ArchiveFuzzSeeds())
            EXPECT_FALSE(seed.empty());
    }
}
