// Legacy network packing: one moving transform's delta state packed against the last
// state and unpacked onto another transform, in ns per state, next to the same state
// packed and unpacked whole without deltas; and WriteBits/ReadBits of 13-bit fields at
// odd bit offsets into a stream that already holds its bytes, in MB/s next to memcpy
// of the same bytes, all in the same run.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "External/RakNet/BitStream.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/ObservedStatePayloads.h"
#include "Runtime/Testing/TestGameObjects.h"

namespace
{
    const int kBatch = 500;
    const int kRounds = 400;
    const size_t kBitBytes = 8 << 20;

    Transform* MakeTransform()
    {
        Orlim::GameObject& gameObject = NewGameObjectWithTransform();
        gameObject.Activate();
        return static_cast<Transform*>(gameObject.GetComponentPtrAtIndex(0));
    }

    volatile unsigned g_Sink;
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    // A moving object's successive states, one transform each, so that the timed
    // loops only pack and unpack.
    std::vector<Transform*> states(kBatch);
    for (int i = 0; i < kBatch; ++i)
    {
        states[i] = MakeTransform();
        states[i]->SetLocalTRS(Vector3f(i * 0.01f, 1.0f, -i * 0.02f), Quaternionf(0, (i % 100) * 0.001f, 0, 1), Vector3f(1, 1, 1));
    }
    Transform& receiver = *MakeTransform();
    std::vector<RakNet::BitStream> streams(kBatch);
    std::vector<dynamic_array<uint8_t>> sent(kBatch + 1), received(kBatch + 1);

    // Per state: delta against the previous state's record, or whole without records.
    auto measure = [&](bool delta, double& packNs, double& unpackNs, double& bits) {
        BenchmarkClock::duration packing {}, unpacking {};
        size_t totalBits = 0;
        for (int round = 0; round < kRounds; ++round)
        {
            BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int i = 0; i < kBatch; ++i)
            {
                streams[i].Reset();
                BitstreamPacker packer(streams[i], delta ? &sent[i + 1] : nullptr, sent[i].data(), delta ? int(sent[i].size()) : 0, false);
                PackTransform(*states[i], packer);
            }
            BenchmarkClock::time_point middle = BenchmarkClock::now();
            for (int i = 0; i < kBatch; ++i)
            {
                BitstreamPacker reader(streams[i], delta ? &received[i + 1] : nullptr, received[i].data(), delta ? int(received[i].size()) : 0, true);
                UnpackTransform(receiver, reader);
            }
            BenchmarkClock::time_point end = BenchmarkClock::now();
            packing += middle - start;
            unpacking += end - middle;
            for (const RakNet::BitStream& stream : streams)
                totalBits += stream.GetNumberOfBitsUsed();
        }
        const double count = double(kBatch) * kRounds;
        packNs = std::chrono::duration<double, std::nano>(packing).count() / count;
        unpackNs = std::chrono::duration<double, std::nano>(unpacking).count() / count;
        bits = totalBits / count;
    };
    // Each round unpacks every state onto the receiver in turn: it ends where the last one stands.
    const Vector3f last = states[kBatch - 1]->GetLocalPosition();
    auto receivedLast = [&] { return SqrMagnitude(receiver.GetLocalPosition() - last) < 1e-8f; };
    double packNs, unpackNs, bits, plainPackNs, plainUnpackNs, plainBits;
    measure(true, packNs, unpackNs, bits);
    RequireWork(bits > 0.0 && receivedLast(), "the delta states did not carry the last state onto the receiver");
    receiver.SetLocalPosition(Vector3f::zero);
    measure(false, plainPackNs, plainUnpackNs, plainBits);
    RequireWork(plainBits > 0.0 && receivedLast(), "the whole states did not carry the last state onto the receiver");

    // Bit fields: 13 bits each after a 3-bit lead, so every byte straddles two.
    std::vector<uint8_t> source(kBitBytes), target(kBitBytes);
    for (size_t i = 0; i < kBitBytes; ++i)
        source[i] = uint8_t(i * 131);
    RakNet::BitStream bitStream;
    const size_t fields = kBitBytes / 2;
    double writeSeconds = 0;
    // The first pass grows the stream; the second is timed.
    for (int pass = 0; pass < 2; ++pass)
    {
        bitStream.Reset();
        BenchmarkClock::time_point begin = BenchmarkClock::now();
        bitStream.WriteBits(source.data(), 3, true);
        for (size_t i = 0; i < fields; ++i)
            bitStream.WriteBits(&source[i * 2], 13, true);
        writeSeconds = std::chrono::duration<double>(BenchmarkClock::now() - begin).count();
    }
    BenchmarkClock::time_point start = BenchmarkClock::now();
    start = BenchmarkClock::now();
    uint8_t lead;
    bitStream.ReadBits(&lead, 3, true);
    for (size_t i = 0; i < fields; ++i)
        bitStream.ReadBits(&target[i * 2], 13, true);
    const double readSeconds = std::chrono::duration<double>(BenchmarkClock::now() - start).count();
    // Right-aligned 13-bit fields: the first byte whole, the low five bits of the second.
    bool readBack = lead == (source[0] & 7);
    for (size_t i = 0; readBack && i < fields; ++i)
        readBack = target[i * 2] == source[i * 2] && (target[i * 2 + 1] & 0x1f) == (source[i * 2 + 1] & 0x1f);
    RequireWork(readBack, "ReadBits did not read back the 13-bit fields WriteBits wrote");
    const double fieldMB = fields * 13.0 / 8.0 / 1e6;
    start = BenchmarkClock::now();
    for (int pass = 0; pass < 4; ++pass)
    {
        source[pass] = uint8_t(pass);
        memcpy(target.data(), source.data(), kBitBytes);
        g_Sink = g_Sink + target[kBitBytes - 1 - pass];
    }
    const double memcpyMBs = 4 * kBitBytes / 1e6 / std::chrono::duration<double>(BenchmarkClock::now() - start).count();

    printf("Transform delta state, %.1f bits on average (whole: %.0f bits)\n", bits, plainBits);
    printf("  pack:   %8.1f ns per state   anchor whole state without deltas %6.1f ns   ratio %5.2f\n", packNs, plainPackNs, packNs / plainPackNs);
    printf("  unpack: %8.1f ns per state   anchor whole state without deltas %6.1f ns   ratio %5.2f\n", unpackNs, plainUnpackNs, unpackNs / plainUnpackNs);
    printf("13-bit fields at odd offsets, %.1f MB of fields\n", fieldMB);
    printf("  WriteBits: %8.1f MB/s   anchor memcpy %8.1f MB/s   ratio %6.3f\n", fieldMB / writeSeconds, memcpyMBs, fieldMB / writeSeconds / memcpyMBs);
    printf("  ReadBits:  %8.1f MB/s   anchor memcpy %8.1f MB/s   ratio %6.3f\n", fieldMB / readSeconds, memcpyMBs, fieldMB / readSeconds / memcpyMBs);
    return BenchmarkExitStatus();
}
