// Archive and web stream figures: a 64 MB stored archive entry read through the
// archive file system against the same bytes read from a plain file, and a 64 MB
// "OrlimWeb" stream turned into memory files against the LZMA SDK's decoder alone
// on the same payload. Targets: both ratios at least 0.9.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
extern "C" {
#include <lzma/LzmaDec.h>
}
#include "Benchmarks/BenchmarkSupport.h"
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include "PlatformDependent/CommonWebPlugin/OrlimWebStream.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystemCreator.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Tools/BundleWriter/WebStreamWriter.h"

namespace
{
    typedef std::chrono::steady_clock Clock;
    // The size is a whole number of pieces, 64 of them, so ReadWhole never has a short read at the
    // end and can treat one as a failure.
    const size_t kSize = 64 * 1024 * 1024;
    const size_t kPiece = 1024 * 1024;
    const int kRounds = 3;

    double Seconds(Clock::time_point start, Clock::time_point end) { return std::chrono::duration<double>(end - start).count(); }
    // Counts megabytes of 1024 * 1024 bytes: 64 of them in 0.05 s give 1280 MB/s.
    double MegabytesPerSecond(double seconds, size_t bytes) { return double(bytes) / (1024.0 * 1024.0) / seconds; }

    // Text-like bytes: compressible, but not trivially.
    std::vector<uint8_t> Payload()
    {
        static const char* const kWords[] = { "hero ", "villain ", "castle ", "sword ", "dragon ", "forest ", "river ", "tower " };
        std::vector<uint8_t> bytes;
        bytes.reserve(kSize);
        // The seed is fixed, so every run of the program reads and decodes the same bytes and its
        // figures can be compared.
        uint32_t state = 17;
        while (bytes.size() < kSize)
        {
            // Unsigned arithmetic wraps at 2^32, as the generator needs. The first state is
            // 1579902326; shifted by 16 that is 24107, whose low three bits are 3, so the text
            // begins with "sword ".
            state = state * 1103515245u + 12345u;
            const char* word = kWords[(state >> 16) & 7];
            // The size is tested for each byte, so the last word is cut off and the payload comes
            // out at exactly kSize.
            for (const char* c = word; *c != 0 && bytes.size() < kSize; ++c)
                bytes.push_back(uint8_t(*c));
            // About one word in sixteen is followed by a digit, which breaks up the repetition a
            // little.
            if (((state >> 8) & 15) == 0 && bytes.size() < kSize)
                bytes.push_back(uint8_t('0' + (state >> 24) % 10));
        }
        return bytes;
    }

    // Reads the file piece by piece into the one buffer, so afterwards only the last piece is left
    // there for main to compare. A failed or short read returns -1, which no real duration can be.
    double ReadWhole(FileAccessor& file, std::vector<uint8_t>& buffer, uint32_t& sum)
    {
        const Clock::time_point start = Clock::now();
        for (uint64_t at = 0; at < kSize; at += kPiece)
        {
            uint64_t read = 0;
            if (!file.Read(at, kPiece, buffer.data(), &read) || read != kPiece)
                return -1.0;
            // The offset is a multiple of the piece size, so the index is always 0 and the sum
            // takes the first byte of every piece. That shows each piece to have been read at
            // little cost within the timing.
            sum += buffer[size_t(at % kPiece)];
        }
        return Seconds(start, Clock::now());
    }

    // The input has the header of a plain .lzma file: 5 bytes of properties, then the unpacked
    // size in 8 bytes, then the data from byte 13 on.
    double DecodeAlone(const std::vector<uint8_t>& lzma, std::vector<uint8_t>& output)
    {
        // Lambdas without captures convert to the function pointers that the C struct wants. A
        // null address may be passed to free.
        ISzAlloc allocator = { [](void*, size_t size) { return malloc(size); }, [](void*, void* address) { free(address); } };
        const Clock::time_point start = Clock::now();
        CLzmaDec decoder;
        LzmaDec_Construct(&decoder);
        if (LzmaDec_Allocate(&decoder, lzma.data(), LZMA_PROPS_SIZE, &allocator) != SZ_OK)
            return -1.0;
        LzmaDec_Init(&decoder);
        // Only the low four of the size's eight bytes are read, lowest first, which is enough
        // below 4 GiB. A size of 64 MiB would be stored as 0, 0, 0, 4.
        const SizeT total = SizeT(lzma[5]) | (SizeT(lzma[6]) << 8) | (SizeT(lzma[7]) << 16) | (SizeT(lzma[8]) << 24);
        SizeT outputSize = total;
        // Both sizes go in as limits and come back as the amounts used, so outputSize can be
        // compared with the total afterwards.
        SizeT inputSize = lzma.size() - 13;
        ELzmaStatus status;
        const SRes result = LzmaDec_DecodeToBuf(&decoder, output.data(), &outputSize, lzma.data() + 13, &inputSize, LZMA_FINISH_END, &status);
        LzmaDec_Free(&decoder, &allocator);
        // The clock is read after the decoder is freed, so setup and release count as decoding.
        // Stopping short of the full size is a failure even when the result code is good.
        return result == SZ_OK && outputSize == total ? Seconds(start, Clock::now()) : -1.0;
    }

    double DecodeAsStream(const std::vector<uint8_t>& stream, uint32_t& fileStart)
    {
        OrlimWebStream* web = ORLIM_NEW(OrlimWebStream, kMemFile)(nullptr, Hash128(), 0);
        web->Retain();
        const Clock::time_point start = Clock::now();
        // The whole stream is fed in one call, and the last argument marks it as the end of the
        // data.
        web->FeedDownloadData(stream.data(), uint32_t(stream.size()), true);
        // Decompression runs on another thread, so the clock may stop only after this wait;
        // without it the figure would cover little more than the feeding.
        web->WaitForThreadDecompression();
        const double seconds = Seconds(start, Clock::now());
        bool ok = !web->HasError() && web->GetTarget() != nullptr && web->GetTarget()->GetProcessedBytes() == web->GetTarget()->GetTotalSize();
        // The stream's one file came out whole.
        if (ok)
        {
            const std::vector<FileStream::Data> entries = web->GetTarget()->GetEntries();
            // One entry of the right name and length is expected, and its start offset goes back
            // to the caller, who needs it to find the file in the decoder's output.
            ok = entries.size() == 1 && entries[0].name == "CAB-bench" && entries[0].end - entries[0].start == kSize && !entries[0].outputPath.empty();
            fileStart = ok ? entries[0].start : 0;
        }
        web->Release();
        return ok ? seconds : -1.0;
    }
}

int main()
{
    RuntimeInitialize();
    // An array and not a pointer to a literal, because mkdtemp writes the folder's real name over
    // the X characters.
    char folder[] = "/tmp/orlim-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const std::vector<uint8_t> payload = Payload();
    const std::string plainPath = std::string(folder) + "/CAB-bench";
    const std::string archivePath = std::string(folder) + "/CAB-bench.bundle";
    if (!WriteBytesFile(plainPath, payload))
        return 1;
    // The archive the writer packs, stored in 8 MiB chunk blocks.
    ArchiveFileSystemCreator creator;
    // The || chain stops at the first step that fails, and the steps must run in this order. A
    // block of 8 MiB is served by eight reads of kPiece.
    if (!creator.Initialize(archivePath.c_str(), true) || !creator.BeginBlock(0, 8u << 20) || !creator.AppendFile(plainPath.c_str(), "CAB-bench") || !creator.Finalize())
        return 1;

    ArchiveFileSystem fs("archive:/");
    if (!fs.MountArchive(archivePath.c_str(), "CAB-bench/"))
        return 1;
    std::vector<uint8_t> buffer(kPiece);
    uint32_t sum = 0;
    double archiveBest = 1e9, plainBest = 1e9;
    for (int round = 0; round < kRounds; ++round)
    {
        FileAccessor plain, archived;
        // The path is put together from the file system's prefix, the mount point given above and
        // the name under which the file was appended.
        if (!plain.Open(plainPath.c_str(), kReadPermission, 0) || !archived.Open(FileSystemEntry("archive:/CAB-bench/CAB-bench", &fs), kReadPermission, 0))
            return 1;
        const double plainSeconds = ReadWhole(plain, buffer, sum);
        const bool plainLast = memcmp(buffer.data(), payload.data() + kSize - kPiece, kPiece) == 0;
        // Clearing the buffer keeps the plain file's last piece from passing for the archive's.
        std::fill(buffer.begin(), buffer.end(), 0);
        const double archiveSeconds = ReadWhole(archived, buffer, sum);
        const bool archiveLast = memcmp(buffer.data(), payload.data() + kSize - kPiece, kPiece) == 0;
        if (!RequireWork(plainSeconds >= 0 && archiveSeconds >= 0, "a read of the plain file or the archive entry failed"))
            return BenchmarkExitStatus();
        RequireWork(plainLast && archiveLast, "the last piece read is not the payload's (plain file %s, archive %s)", plainLast ? "same" : "differs",
                    archiveLast ? "same" : "differs");
        plainBest = std::min(plainBest, plainSeconds);
        archiveBest = std::min(archiveBest, archiveSeconds);
    }
    uint32_t expected = 0;
    for (size_t at = 0; at < kSize; at += kPiece)
        expected += payload[at];
    // Every round reads both files, so the first bytes are summed 2 * 3 = 6 times. That is at most
    // 64 * 255 * 6 = 97920, far from overflowing.
    RequireWork(sum == expected * 2 * kRounds, "the pieces read sum to %u, the payload's to %u", sum, expected * 2 * kRounds);
    const double archiveRate = MegabytesPerSecond(archiveBest, kSize), plainRate = MegabytesPerSecond(plainBest, kSize);
    printf("stored archive entry, %zu KiB reads: %.0f MB/s (64 MB entry, 8 MiB blocks)\n", kPiece >> 10, archiveRate);
    printf("anchor, the same bytes from a plain file: %.0f MB/s\n", plainRate);
    printf("ratio archive / plain file: %.2f (target >= 0.90)\n", archiveRate / plainRate);
    fs.UnmountArchive(archivePath.c_str());

    const std::vector<uint8_t> stream = WriteWebStream({ { "CAB-bench", payload } }, WebStreamWriterOptions{ true, 3, 1u << 23, 1 });
    OrlimWebStreamHeader header;
    if (stream.empty() || ParseStreamHeader(header, stream.data(), stream.data() + stream.size()) != 0)
        return 1;
    // What follows the stream's own header is the LZMA data, so the decoder alone gets the same
    // compressed bytes as the stream.
    const std::vector<uint8_t> lzma(stream.begin() + header.headerSize, stream.end());
    // The unpacked data holds more than the file, which starts at fileStart; the extra 4096 bytes
    // leave room for what lies before it.
    std::vector<uint8_t> output(kSize + 4096);
    double streamBest = 1e9, decoderBest = 1e9;
    for (int round = 0; round < kRounds; ++round)
    {
        // Cleared in each round, so the comparison below cannot succeed on output from the round
        // before.
        std::fill(output.begin(), output.end(), 0);
        const double decoderSeconds = DecodeAlone(lzma, output);
        uint32_t fileStart = 0;
        const double streamSeconds = DecodeAsStream(stream, fileStart);
        if (!RequireWork(decoderSeconds >= 0 && streamSeconds >= 0, "the decoder (%s) or the stream (%s) failed", decoderSeconds >= 0 ? "ok" : "failed",
                         streamSeconds >= 0 ? "ok" : "failed"))
            return BenchmarkExitStatus();
        // The decoder's output holds the file where the stream found it.
        RequireWork(fileStart + kSize <= output.size() && memcmp(output.data() + fileStart, payload.data(), kSize) == 0,
                    "the decoder's output does not hold the payload at %u", fileStart);
        decoderBest = std::min(decoderBest, decoderSeconds);
        streamBest = std::min(streamBest, streamSeconds);
    }
    // Both rates count the file's kSize bytes, so their ratio is simply that of the two times.
    const double streamRate = MegabytesPerSecond(streamBest, kSize), decoderRate = MegabytesPerSecond(decoderBest, kSize);
    printf("\"OrlimWeb\" stream into memory files: %.0f MB/s decompressed (%zu KB compressed)\n", streamRate, stream.size() >> 10);
    printf("anchor, LzmaDec_DecodeToBuf of the same payload into one buffer: %.0f MB/s\n", decoderRate);
    printf("ratio stream / decoder: %.2f (target >= 0.90)\n", streamRate / decoderRate);

    DeleteFileOrDirectory(folder);
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
