// File reading figures: a serialized-file-sized file read front to back through
// the block reader in small values and in large arrays, against one plain read of
// the same bytes through File.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"
#include "Runtime/Utilities/FileVFS.h"

namespace
{
    typedef std::chrono::steady_clock Clock;
    const size_t kBlockSize = 7168;

    double MegabytesPerSecond(Clock::time_point start, Clock::time_point end, size_t bytes)
    {
        double seconds = std::chrono::duration<double>(end - start).count();
        return double(bytes) / (1024.0 * 1024.0) / seconds;
    }

    // Reads the whole file in pieces of the given size; returns a checksum so that
    // the reads cannot be left out.
    uint32_t ReadThrough(const std::string& path, size_t size, size_t piece)
    {
        FileCacherRead cacher(path, kBlockSize);
        CachedReader reader;
        reader.InitRead(cacher, 0, size);
        std::vector<uint8_t> buffer(piece);
        uint32_t sum = 0;
        for (size_t done = 0; done + piece <= size; done += piece)
        {
            reader.Read(buffer.data(), piece);
            sum += buffer[0];
        }
        reader.End();
        return sum;
    }
}

int main()
{
    RuntimeInitialize();
    InitializeAsyncReadManager();

    const size_t kSize = 64 * 1024 * 1024;
    char folder[] = "/tmp/orlim-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    std::string path = std::string(folder) + "/level0";
    std::vector<uint8_t> data(kSize);
    for (size_t i = 0; i < kSize; ++i)
        data[i] = uint8_t(i * 31 + (i >> 11));
    WriteBytesToFile(data.data(), data.size(), path.c_str());

    // The anchor: one plain read of the same bytes through File, in the same run.
    Clock::time_point start = Clock::now();
    File file;
    file.Open(path.c_str(), File::kReadPermission);
    size_t read = file.Read(uint64_t(0), data.data(), data.size());
    file.Close();
    Clock::time_point end = Clock::now();
    const double anchor = MegabytesPerSecond(start, end, read);
    printf("File::Read of the whole file: %.0f MB/s (anchor)\n", anchor);

    RequireWork(read == kSize, "File::Read read %zu of %zu bytes", read, kSize);
    // What ReadThrough sums when every piece holds the file's bytes.
    const auto expectedSum = [&](size_t piece) {
        uint32_t sum = 0;
        for (size_t done = 0; done + piece <= kSize; done += piece)
            sum += uint8_t(done * 31 + (done >> 11));
        return sum;
    };
    RequireWork(ReadThrough(path, kSize, 4) == expectedSum(4), "the warm-up read did not return the file's bytes");
    struct Piece { size_t size; double target; };
    const Piece kPieces[] = { {4, 0.20}, {16, 0.0}, {256, 0.0}, {65536, 0.50} };
    for (const Piece& piece : kPieces)
    {
        start = Clock::now();
        const uint32_t sum = ReadThrough(path, kSize, piece.size);
        end = Clock::now();
        RequireWork(sum == expectedSum(piece.size), "the %zu-byte reads did not return the file's bytes", piece.size);
        const double speed = MegabytesPerSecond(start, end, kSize);
        printf("block reader, %zu-byte reads: %.0f MB/s (%zu MB file, %zu-byte blocks), %.2f of the anchor", piece.size, speed,
               kSize >> 20, kBlockSize, speed / anchor);
        if (piece.target > 0.0)
            printf(" (target >= %.2f)", piece.target);
        printf("\n");
    }

    DeleteFileOrDirectory(folder);
    CleanupAsyncReadManager();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
