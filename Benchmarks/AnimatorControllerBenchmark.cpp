// Loading and rewriting a stored controller of 200 states (the base layer's 200 states
// chained by transitions, the upper layer's one, 12 parameters): MB/s of the stream
// reader and of the stream writer, beside memcpy of the same bytes into fresh engine
// memory in the same run. Then the binding set of a controller over 100 clips of 50
// curves each (10 positions and 20 floats, half of them shared by every clip): ms.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/memory/chainedallocator.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"

namespace
{
    // Each timed run handles this many controllers, so the printed milliseconds are for 50 of them
    // and not for one.
    const int kControllers = 50;
    const int kRepeats = 7;

    // Takes the class ID from the type, so the cast matches the object that was asked for. The
    // caller has to destroy the object.
    template<class T>
    T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    // Returns the seconds for reading all kControllers, best of the repeats. At most one
    // controller that read back is handed over in kept, and the caller must destroy it; the others
    // are destroyed here.
    double BestReadSeconds(const dynamic_array<uint8_t>& bytes, std::vector<AnimatorController*>& kept)
    {
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            std::vector<AnimatorController*> controllers(kControllers);
            // The empty objects are made before the clock starts, so the figure covers the
            // transfer and not their creation.
            for (AnimatorController*& controller : controllers)
                controller = Produce<AnimatorController>();
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (AnimatorController* controller : controllers)
            {
                // Source and reader are set up anew for each controller, because each one reads
                // the same bytes from offset 0. That small setup is part of the measured time.
                MemoryCacheReader source(bytes);
                StreamedBinaryRead<false> reader;
                CachedReader& cache = reader.Init(0, kMemTempAlloc);
                cache.InitRead(source, 0, bytes.size());
                controller->VirtualRedirectTransfer(reader);
                cache.End();
            }
            // NanosecondsPer divides by its last argument, so 1e9 gives seconds here, and the 1e6
            // used for the binding set in main gives milliseconds.
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e9));
            // Checked after the clock has stopped. A controller without an asset did not read
            // back, and a quick failure must not pass for a quick read.
            const long built = std::count_if(controllers.begin(), controllers.end(), [](AnimatorController* c) { return c->GetAsset() != nullptr; });
            RequireWork(built == kControllers, "%ld of %d controllers read back", built, kControllers);
            for (AnimatorController* controller : controllers)
            {
                // Once one controller is kept, kept is no longer empty, so all later ones, in this
                // repeat and the next, are destroyed.
                if (kept.empty() && controller->GetAsset() != nullptr)
                    kept.push_back(controller);
                else
                    DestroySingleObject(controller);
            }
        }
        return best;
    }

    // Writes the one controller kControllers times into separate buffers, so the comparison below
    // can look at each result by itself.
    double BestWriteSeconds(AnimatorController& controller, const dynamic_array<uint8_t>& stored)
    {
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            std::vector<dynamic_array<uint8_t> > written(kControllers, dynamic_array<uint8_t>(kMemTempAlloc));
            for (dynamic_array<uint8_t>& out : written)
                out.reserve(stored.size());
            // Every buffer already has room for the full size at this point, so growing and
            // copying the arrays is not measured as writing.
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (dynamic_array<uint8_t>& out : written)
                WriteObjectToVector(controller, &out, 0);
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e9));
            // A controller read back writes out as the bytes it was read from.
            const long same = std::count_if(written.begin(), written.end(), [&](const dynamic_array<uint8_t>& out) {
                // Sizes are compared first, so memcmp never runs past the end of a shorter output.
                return out.size() == stored.size() && memcmp(out.data(), stored.data(), stored.size()) == 0;
            });
            RequireWork(same == kControllers, "%ld of %d controllers written as the bytes they were read from", same, kControllers);
        }
        return best;
    }

    double BestMemcpySeconds(const dynamic_array<uint8_t>& bytes)
    {
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            std::vector<void*> blocks(kControllers, nullptr);
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (void*& block : blocks)
            {
                // The allocation belongs to the measured time, because a controller that is read
                // back also needs memory for its data. Freeing is left until after the clock.
                block = ORLIM_MALLOC_ALIGNED(kMemAnimation, bytes.size(), 16);
                memcpy(block, bytes.data(), bytes.size());
            }
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e9));
            for (void* block : blocks)
                ORLIM_FREE(kMemAnimation, block);
        }
        return best;
    }

    // 10 positions (30 curves) and 20 floats; "Shared*" floats are in every clip, "Own*" in this one.
    AnimationClip* MakeClip(int seed)
    {
        AnimationClip* clip = Produce<AnimationClip>();
        for (int c = 0; c < 10; ++c)
        {
            AnimationCurveVec3 position;
            for (int k = 0; k < 16; ++k)
            {
                // Sixteen keys run from 0 to 15/15 = 1, so the clip is exactly one second long.
                // The phase starts at seed + c, which sets the curves of one clip's joints apart.
                const float t = float(k) / 15.0f, phase = t * 2.0f + float(seed + c);
                // Both tangents are (0, 1, 0), which is the true slope of y = t; x and z are given
                // flat tangents at each key.
                position.AddKey(AnimationCurveVec3::Keyframe(t, Vector3f(std::cos(phase), t, std::sin(phase)), Vector3f(0, 1, 0), Vector3f(0, 1, 0)));
            }
            char path[32];
            snprintf(path, sizeof(path), "Root/Joint%d", c);
            clip->AddPositionCurve(position, path);
        }
        for (int c = 0; c < 20; ++c)
        {
            AnimationCurve curve;
            curve.AddKey(Keyframe(0.0f, float(c), 1.0f, 1.0f));
            curve.AddKey(Keyframe(1.0f, float(c + seed), 1.0f, 1.0f));
            char name[32];
            // The shared format uses only the first number, and printf functions ignore surplus
            // arguments. With seed 7, c = 3 gives "Shared3" and c = 12 gives "Own12_7".
            snprintf(name, sizeof(name), c < 10 ? "Shared%d" : "Own%d_%d", c, seed);
            clip->AddFloatCurve(curve, "", ClassID(Animator), name);
        }
        AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f);
        return clip;
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    kinetra::animation::InitializeMuscleClipTables();

    AnimatorController* source = Produce<AnimatorController>();
    source->SetName("Two hundred states");
    AnimatorControllerShape shape;
    shape.chainStates = 198;
    shape.extraBools = 10;
    // No clips are passed, so the stored bytes are those of the controller's own states,
    // transitions and parameters.
    AnimatorControllerWriter::BuildController(*source, {}, shape);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*source, &bytes, 0);
    // The megabytes of a whole run in units of 10^6 bytes: 100,000 bytes stored would make 5 MB
    // for the 50 controllers, and 5 ms for them 1000 MB/s.
    const double megabytes = double(bytes.size()) / 1e6 * kControllers;

    const double copy = BestMemcpySeconds(bytes);
    std::vector<AnimatorController*> kept;
    const double read = BestReadSeconds(bytes, kept);
    // The write measure and the binding set both use kept[0], so the program cannot go on with an
    // empty vector.
    if (!RequireWork(!kept.empty(), "the stored controller did not read back"))
        return BenchmarkExitStatus();
    const double write = BestWriteSeconds(*kept[0], bytes);
    printf("a controller of 200 states stored in %zu bytes, %d of them a run\n", bytes.size(), kControllers);
    printf("stream-read:  %8.3f ms  %8.1f MB/s\n", read * 1e3, megabytes / read);
    printf("stream-write: %8.3f ms  %8.1f MB/s\n", write * 1e3, megabytes / write);
    printf("anchor: memcpy of the same bytes into fresh engine memory: %8.3f ms  %8.1f MB/s\n", copy * 1e3, megabytes / copy);
    // Both sides move the same bytes, so the ratio of speeds is the inverse ratio of times: a 1 ms
    // copy against a 4 ms read gives 0.25.
    printf("ratio (speed / memcpy speed): read %.3f, write %.3f\n", copy / read, copy / write);

    std::vector<AnimationClip*> clips;
    dynamic_array<PPtr<AnimationClip> > list(kMemTempAlloc);
    for (int i = 0; i < 100; ++i)
    {
        clips.push_back(MakeClip(i));
        list.push_back(PPtr<AnimationClip>(clips.back()));
    }
    double best = 1e30;
    size_t slots = 0;
    for (int r = 0; r < kRepeats; ++r)
    {
        // Each repeat gets a fresh allocator, made before the clock starts, so no repeat can
        // profit from memory that an earlier one left behind.
        kinetra::memory::ChainedAllocator allocator(1 << 16);
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        OrlimEngine::Animation::AnimationSetBindings* bindings = OrlimEngine::Animation::CreateAnimationSetBindings(kept[0]->GetAsset(), list, allocator);
        best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e6));
        // The counts are read inside the loop because the bindings are built with this repeat's
        // allocator, which ends with the iteration. A null result counts as 0 and fails the check
        // below.
        slots = bindings != nullptr ? bindings->floatBindingCount + bindings->transformBindingCount : 0;
    }
    printf("CreateAnimationSetBindings for 100 clips of 50 curves (%zu values): %8.3f ms\n", slots, best);
    // 10 shared floats, 10 of each clip's own and the 10 joints moved by every clip.
    RequireWork(slots == 10 + 100 * 10 + 10, "the bindings hold %zu values, not %d", slots, 10 + 100 * 10 + 10);

    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
    for (AnimatorController* controller : kept)
        DestroySingleObject(controller);
    DestroySingleObject(source);
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
