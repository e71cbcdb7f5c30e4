// Stream-reading 10^3 stored animation clips of 50 curves each (5 positions, 5 rotations
// and 15 floats, two seconds keyed 15 times a second, built into muscle clips the way a
// player build stores Animator clips): MB/s beside memcpy of the same bytes in the same
// run, which it should reach at least a quarter of. Then the clip builder's ms per clip,
// and the read of the same clips kept as keyframed legacy curves, for comparison.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"

namespace
{
    const int kClipCount = 1000;
    const int kRepeats = 5;

    AnimationClip* NewClip()
    {
        return static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    void FillCurves(AnimationClip& clip, int seed)
    {
        const int keys = 31;
        for (int c = 0; c < 5; ++c)
        {
            AnimationCurveVec3 position;
            AnimationCurveQuat rotation;
            for (int k = 0; k < keys; ++k)
            {
                const float t = float(k) / 15.0f, phase = t * 3.0f + float(seed + c);
                position.AddKey(AnimationCurveVec3::Keyframe(t, Vector3f(std::sin(phase), std::cos(phase), t), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
                const float half = 0.5f * phase;
                rotation.AddKey(AnimationCurveQuat::Keyframe(t, Quaternionf(0, std::sin(half), 0, std::cos(half))));
            }
            char path[32];
            snprintf(path, sizeof(path), "Root/Bone%d", c);
            clip.AddPositionCurve(position, path);
            clip.AddRotationCurve(rotation, path);
        }
        for (int c = 0; c < 15; ++c)
        {
            AnimationCurve curve;
            for (int k = 0; k < keys; ++k)
            {
                const float t = float(k) / 15.0f;
                curve.AddKey(Keyframe(t, std::sin(t * float(c + 1) + float(seed)), 0.5f, 0.5f));
            }
            char name[32];
            snprintf(name, sizeof(name), "Parameter%d", c);
            clip.AddFloatCurve(curve, "", ClassID(Animator), name);
        }
    }

    // Each clip's stored bytes, one after another, with where each starts.
    struct Stored
    {
        dynamic_array<uint8_t> bytes{kMemTempAlloc};
        std::vector<size_t> starts;
    };

    void Append(Stored& stored, AnimationClip& clip)
    {
        dynamic_array<uint8_t> one(kMemTempAlloc);
        WriteObjectToVector(clip, &one, 0);
        stored.starts.push_back(stored.bytes.size());
        stored.bytes.insert(stored.bytes.end(), one.begin(), one.end());
    }

    double BestReadSeconds(const Stored& stored)
    {
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            std::vector<AnimationClip*> clips(kClipCount);
            for (AnimationClip*& clip : clips)
                clip = NewClip();
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int i = 0; i < kClipCount; ++i)
            {
                const size_t from = stored.starts[size_t(i)];
                const size_t to = i + 1 < kClipCount ? stored.starts[size_t(i) + 1] : stored.bytes.size();
                MemoryCacheReader source(stored.bytes);
                StreamedBinaryRead<false> reader;
                CachedReader& cache = reader.Init(0, kMemTempAlloc);
                cache.InitRead(source, from, to - from);
                clips[size_t(i)]->VirtualRedirectTransfer(reader);
                cache.End();
            }
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e9));
            // Each clip read back writes out as the bytes it was read from.
            int differing = 0;
            for (int i = 0; i < kClipCount && r == 0; ++i)
            {
                dynamic_array<uint8_t> again(kMemTempAlloc);
                WriteObjectToVector(*clips[size_t(i)], &again, 0);
                const size_t from = stored.starts[size_t(i)];
                const size_t to = i + 1 < kClipCount ? stored.starts[size_t(i) + 1] : stored.bytes.size();
                if (again.size() != to - from || memcmp(again.data(), stored.bytes.data() + from, to - from) != 0)
                    ++differing;
            }
            RequireWork(differing == 0, "%d of %d clips read back differ from their stored bytes", differing, kClipCount);
            for (AnimationClip* clip : clips)
                DestroySingleObject(clip);
        }
        return best;
    }

    // The same bytes copied clip by clip into fresh engine memory, as the reader places
    // each clip's blob; and copied whole into memory already touched, the bare copy.
    double BestMemcpySeconds(const Stored& stored, bool freshMemory)
    {
        double best = 1e30;
        std::vector<uint8_t> warm(stored.bytes.size());
        for (int r = 0; r < kRepeats; ++r)
        {
            std::vector<void*> blocks(kClipCount, nullptr);
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            if (!freshMemory)
                memcpy(warm.data(), stored.bytes.data(), stored.bytes.size());
            else
                for (int i = 0; i < kClipCount; ++i)
                {
                    const size_t from = stored.starts[size_t(i)];
                    const size_t to = i + 1 < kClipCount ? stored.starts[size_t(i) + 1] : stored.bytes.size();
                    blocks[size_t(i)] = ORLIM_MALLOC_ALIGNED(kMemAnimation, to - from, 16);
                    memcpy(blocks[size_t(i)], stored.bytes.data() + from, to - from);
                }
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e9));
            for (void* block : blocks)
                if (block != nullptr)
                    ORLIM_FREE(kMemAnimation, block);
        }
        return best;
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    kinetra::animation::InitializeMuscleClipTables();

    Stored muscle, legacy;
    double buildSeconds = 0.0;
    for (int i = 0; i < kClipCount; ++i)
    {
        AnimationClip* clip = NewClip();
        FillCurves(*clip, i);
        clip->SetLegacy(true);
        Append(legacy, *clip);
        clip->SetLegacy(false);
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        const bool built = AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 2.0f);
        buildSeconds += NanosecondsPer(start, BenchmarkClock::now(), 1e9);
        RequireWork(built, "clip %d not built", i);
        // A player build keeps only the muscle clip of an Animator clip.
        clip->GetRotationCurves().clear();
        clip->GetPositionCurves().clear();
        clip->GetFloatCurves().clear();
        Append(muscle, *clip);
        DestroySingleObject(clip);
    }

    // The copy runs first: it grows the engine heap to hold the clips once, as a loading
    // player's heap is grown, so neither figure counts the system's first touch of pages.
    const double copy = BestMemcpySeconds(muscle, true);
    const double read = BestReadSeconds(muscle);
    const double bareCopy = BestMemcpySeconds(muscle, false);
    const double megabytes = double(muscle.bytes.size()) / 1e6;
    printf("stream-read %d clips of 50 curves as muscle clips (%.1f MB): %8.2f ms  %8.1f MB/s\n", kClipCount, megabytes, read * 1e3, megabytes / read);
    printf("anchor: memcpy of the same bytes, clip by clip into fresh engine memory: %8.2f ms  %8.1f MB/s\n", copy * 1e3, megabytes / copy);
    printf("(a bare memcpy of them into memory already touched: %8.2f ms  %8.1f MB/s)\n", bareCopy * 1e3, megabytes / bareCopy);
    printf("ratio (read speed / memcpy speed): %.3f (target at least 0.25); against the bare memcpy %.3f\n", copy / read, bareCopy / read);
    printf("clip builder: %.3f ms per clip of 50 curves\n", buildSeconds * 1e3 / kClipCount);
    const double legacyRead = BestReadSeconds(legacy);
    const double legacyMegabytes = double(legacy.bytes.size()) / 1e6;
    printf("for comparison, the same clips as keyframed legacy curves (%.1f MB): %8.2f ms  %8.1f MB/s\n", legacyMegabytes, legacyRead * 1e3,
           legacyMegabytes / legacyRead);
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
