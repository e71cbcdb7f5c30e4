// Reading a 64 MiB in-memory stream with the streamed reader, beside a memcpy of
// the same bytes in the same run. Prints MB/s of both and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryWrite.h"

namespace
{
    // Mixed plain fields, a string and two arrays, as scene objects hold them.
    struct Record
    {
        int id = 0;
        float weight = 0;
        bool enabled = false;
        uint8_t layer = 0;
        std::string name;
        Vector3f position;
        Quaternionf rotation;
        std::vector<float> samples;
        dynamic_array<int> indices;
        double time = 0;

        static const char* GetTypeString() { return "Record"; }
        template<class T> void Transfer(T& t)
        {
            t.Transfer(id, "id");
            t.Transfer(weight, "weight");
            t.Transfer(enabled, "enabled");
            t.Transfer(layer, "layer");
            t.Align();
            t.Transfer(name, "name");
            t.Transfer(position, "position");
            t.Transfer(rotation, "rotation");
            t.Transfer(samples, "samples");
            t.Transfer(indices, "indices");
            t.Transfer(time, "time");
        }
    };

    struct Scene
    {
        std::vector<Record> records;
        static const char* GetTypeString() { return "Scene"; }
        template<class T> void Transfer(T& t) { t.Transfer(records, "records"); }
    };

    double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }
}

int main()
{
    const size_t kTarget = size_t(64) << 20;
    Scene scene;
    size_t estimate = 0;
    for (int i = 0; estimate < kTarget; ++i)
    {
        Record r;
        r.id = i;
        r.weight = float(i) * 0.5f;
        r.enabled = (i & 1) != 0;
        r.layer = uint8_t(i);
        r.name = "object_" + std::to_string(i % 100000);
        r.position = Vector3f(float(i), 1, 2);
        r.rotation = Quaternionf(0, 0, 0, 1);
        r.samples.assign(size_t(8 + i % 16), 0.25f);
        r.indices.resize_initialized(size_t(4 + i % 8), i);
        r.time = i * 0.001;
        estimate += 4 + 4 + 4 + 4 + ((r.name.size() + 3) & ~size_t(3)) + 12 + 16 + 4 + r.samples.size() * 4 + 4 + r.indices.size() * 4 + 8;
        scene.records.push_back(std::move(r));
    }

    dynamic_array<uint8_t> stream(kMemTempAlloc);
    {
        MemoryCacheWriter sink(stream);
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
        cache.InitWrite(sink);
        scene.Transfer(writer);
        cache.CompleteWriting();
    }
    const double megabytes = double(stream.size()) / (1024.0 * 1024.0);

    // Reading into the same objects again reuses their storage, as re-reading an
    // object does; the first pass allocates and is not counted.
    Scene read;
    auto readOnce = [&](CacheReaderBase& source) -> double
    {
        const auto start = std::chrono::steady_clock::now();
        StreamedBinaryRead<false> reader;
        CachedReader& cache = reader.Init(0, kMemTempAlloc);
        cache.InitRead(source, 0, stream.size());
        read.Transfer(reader);
        const size_t end = cache.End();
        const double seconds = Seconds(std::chrono::steady_clock::now() - start);
        return end == stream.size() && read.records.size() == scene.records.size() ? seconds : -1.0;
    };

    // The same bytes as blocks of the size serialized files are read in.
    const size_t kFileBlockSize = 7168;
    std::vector<uint8_t*> blocks;
    for (size_t offset = 0; offset < stream.size(); offset += kFileBlockSize)
        blocks.push_back(stream.data() + offset);
    MemoryCacherReadBlocks fileBlocks(blocks.data(), stream.size(), kFileBlockSize);
    MemoryCacheReader memoryStream(stream);

    std::vector<uint8_t> copy(stream.size());
    double bestMemory = 1e9, bestBlocks = 1e9, bestCopy = 1e9;
    for (int pass = 0; pass < 30; ++pass)
    {
        const double memory = readOnce(memoryStream);
        const double file = readOnce(fileBlocks);
        if (memory < 0 || file < 0)
        {
            std::printf("the stream did not read back whole\n");
            return 1;
        }
        if (pass > 0)
        {
            bestMemory = std::min(bestMemory, memory);
            bestBlocks = std::min(bestBlocks, file);
        }
        const auto start = std::chrono::steady_clock::now();
        memcpy(copy.data(), stream.data(), stream.size());
        bestCopy = std::min(bestCopy, Seconds(std::chrono::steady_clock::now() - start));
        if (copy[size_t(pass) * 997 % copy.size()] != stream[size_t(pass) * 997 % copy.size()])
            return 1;
    }

    // The last pass read every record back as it was written.
    size_t same = 0;
    for (size_t i = 0; i < scene.records.size() && i < read.records.size(); ++i)
    {
        const Record& a = scene.records[i];
        const Record& b = read.records[i];
        same += a.id == b.id && a.weight == b.weight && a.enabled == b.enabled && a.layer == b.layer && a.name == b.name && a.position == b.position &&
                        a.rotation == b.rotation && a.samples == b.samples && a.indices.size() == b.indices.size() &&
                        std::equal(a.indices.begin(), a.indices.end(), b.indices.begin()) && a.time == b.time
                    ? 1
                    : 0;
    }
    RequireWork(same == scene.records.size(), "%zu of %zu records read back as written", same, scene.records.size());

    const double copyRate = megabytes / bestCopy;
    std::printf("stream: %.1f MiB, %zu records\n", megabytes, read.records.size());
    std::printf("memcpy:                                   %6.0f MB/s\n", copyRate);
    std::printf("StreamedBinaryRead, 256-byte memory blocks: %6.0f MB/s (%.1f%% of memcpy)\n", megabytes / bestMemory, 100.0 * bestCopy / bestMemory);
    std::printf("StreamedBinaryRead, 7168-byte file blocks:  %6.0f MB/s (%.1f%% of memcpy)\n", megabytes / bestBlocks, 100.0 * bestCopy / bestBlocks);
    return BenchmarkExitStatus();
}
