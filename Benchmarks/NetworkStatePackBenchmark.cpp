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
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/PackStateSpecialized.h"

namespace
{
    const int kStates = 200000;
    const size_t kBitBytes = 8 << 20;

    Transform* MakeTransform()
    {
        Orlim::GameObject* gameObject = static_cast<Orlim::GameObject*>(
            Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->Reset();
        Transform* transform = static_cast<Transform*>(Object::Produce(Transform::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        gameObject->Activate();
        return transform;
    }

    volatile unsigned g_Sink;
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    Transform& sender = *MakeTransform();
    Transform& receiver = *MakeTransform();

    // Each state moves the position and turns a little: a typical moving object.
    std::vector<dynamic_array<uint8_t>> sendRecords(2), receiveRecords(2);
    RakNet::BitStream stream;
    double packNs = 0, unpackNs = 0;
    size_t bits = 0;
    for (int i = 0; i < kStates; ++i)
    {
        sender.SetLocalTRS(Vector3f(i * 0.01f, 1.0f, -i * 0.02f), Quaternionf(0, (i % 100) * 0.001f, 0, 1), Vector3f(1, 1, 1));
        const dynamic_array<uint8_t>& lastSent = sendRecords[i & 1];
        dynamic_array<uint8_t>& nextSent = sendRecords[(i + 1) & 1];
        stream.Reset();
        BenchmarkClock::time_point start = BenchmarkClock::now();
        BitstreamPacker packer(stream, &nextSent, lastSent.data(), int(lastSent.size()), false);
        PackTransform(sender, packer);
        BenchmarkClock::time_point middle = BenchmarkClock::now();
        const dynamic_array<uint8_t>& lastReceived = receiveRecords[i & 1];
        BitstreamPacker reader(stream, &receiveRecords[(i + 1) & 1], lastReceived.data(), int(lastReceived.size()), true);
        UnpackTransform(receiver, reader);
        BenchmarkClock::time_point end = BenchmarkClock::now();
        packNs += std::chrono::duration<double, std::nano>(middle - start).count();
        unpackNs += std::chrono::duration<double, std::nano>(end - middle).count();
        bits += stream.GetNumberOfBitsUsed();
    }
    packNs /= kStates;
    unpackNs /= kStates;

    // The anchor: the same states whole, without deltas.
    double plainPackNs = 0, plainUnpackNs = 0;
    for (int i = 0; i < kStates; ++i)
    {
        sender.SetLocalTRS(Vector3f(i * 0.01f, 1.0f, -i * 0.02f), Quaternionf(0, (i % 100) * 0.001f, 0, 1), Vector3f(1, 1, 1));
        stream.Reset();
        BenchmarkClock::time_point start = BenchmarkClock::now();
        BitstreamPacker packer(stream, false);
        PackTransform(sender, packer);
        BenchmarkClock::time_point middle = BenchmarkClock::now();
        BitstreamPacker reader(stream, true);
        UnpackTransform(receiver, reader);
        BenchmarkClock::time_point end = BenchmarkClock::now();
        plainPackNs += std::chrono::duration<double, std::nano>(middle - start).count();
        plainUnpackNs += std::chrono::duration<double, std::nano>(end - middle).count();
    }
    plainPackNs /= kStates;
    plainUnpackNs /= kStates;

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
    const double fieldMB = fields * 13.0 / 8.0 / 1e6;
    start = BenchmarkClock::now();
    for (int pass = 0; pass < 4; ++pass)
    {
        source[pass] = uint8_t(pass);
        memcpy(target.data(), source.data(), kBitBytes);
        g_Sink = g_Sink + target[kBitBytes - 1 - pass];
    }
    const double memcpyMBs = 4 * kBitBytes / 1e6 / std::chrono::duration<double>(BenchmarkClock::now() - start).count();

    printf("Transform delta state, %.1f bits on average\n", double(bits) / kStates);
    printf("  pack:   %8.1f ns per state   anchor whole state without deltas %6.1f ns   ratio %5.2f\n", packNs, plainPackNs, packNs / plainPackNs);
    printf("  unpack: %8.1f ns per state   anchor whole state without deltas %6.1f ns   ratio %5.2f\n", unpackNs, plainUnpackNs, unpackNs / plainUnpackNs);
    printf("13-bit fields at odd offsets, %.1f MB of fields\n", fieldMB);
    printf("  WriteBits: %8.1f MB/s   anchor memcpy %8.1f MB/s   ratio %6.3f\n", fieldMB / writeSeconds, memcpyMBs, fieldMB / writeSeconds / memcpyMBs);
    printf("  ReadBits:  %8.1f MB/s   anchor memcpy %8.1f MB/s   ratio %6.3f\n", fieldMB / readSeconds, memcpyMBs, fieldMB / readSeconds / memcpyMBs);
    return 0;
}
