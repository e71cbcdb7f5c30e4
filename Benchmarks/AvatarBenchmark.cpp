// The avatar builder on a 55-transform T-pose humanoid (root, 24 body bones, 15 finger
// bones per hand): µs per BuildAvatar. Then stream-reading 10^3 stored humanoid avatars:
// MB/s beside memcpy of the same bytes, avatar by avatar into fresh engine memory, in
// the same run, and their ratio.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Testing/HumanoidHierarchy.h"

namespace
{
    const int kAvatarCount = 1000;
    const int kBuilds = 200;
    const int kRepeats = 5;

    // The caller owns the avatar and gives it back with DestroySingleObject.
    Avatar* NewAvatar()
    {
        return static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    AvatarBuilder::Options HumanOptions()
    {
        AvatarBuilder::Options options;
        options.avatarType = AvatarBuilder::kHumanoid;
        options.useSkeletonFilter = true;
        return options;
    }

    // Builds into one avatar again and again, so creating the object is not part of the figure. An
    // empty string from BuildAvatar means success; failures are counted and reported after the
    // timing.
    double BestBuildMicroseconds(HumanoidHierarchy& hero)
    {
        double best = 1e30;
        Avatar* avatar = NewAvatar();
        int failed = 0;
        for (int r = 0; r < kRepeats; ++r)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int i = 0; i < kBuilds; ++i)
                if (!AvatarBuilder::BuildAvatar(*avatar, *hero.root, hero.description, HumanOptions()).empty())
                    ++failed;
            // Dividing nanoseconds by 1e3 * 200 gives microseconds per build: a repeat of 100 ms
            // comes to 500 us.
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e3 * kBuilds));
        }
        RequireWork(failed == 0 && avatar->IsHuman(), "%d of %d builds failed, the last avatar %s human", failed, kRepeats * kBuilds,
                    avatar->IsHuman() ? "is" : "is not");
        DestroySingleObject(avatar);
        return best;
    }

    // Times only the reading: each repeat makes its 1000 avatars before the clock starts, then
    // checks and destroys them after it stops. New avatars each time mean no read lands in an
    // object that already holds data.
    double BestReadSeconds(const dynamic_array<uint8_t>& one)
    {
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            std::vector<Avatar*> avatars(kAvatarCount);
            for (Avatar*& avatar : avatars)
                avatar = NewAvatar();
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int i = 0; i < kAvatarCount; ++i)
            {
                MemoryCacheReader source(one);
                StreamedBinaryRead<false> reader;
                // Init hands back the reader's own cache, which has to be pointed at the bytes
                // before the transfer and ended after it. Every avatar gets a new reader, so its
                // setup is part of the read cost.
                CachedReader& cache = reader.Init(0, kMemTempAlloc);
                cache.InitRead(source, 0, one.size());
                avatars[size_t(i)]->VirtualRedirectTransfer(reader);
                cache.End();
            }
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e9));
            // Each avatar read back is human and writes out as the bytes it was read from.
            int wrong = 0;
            for (Avatar* avatar : avatars)
            {
                dynamic_array<uint8_t> again(kMemTempAlloc);
                if (r == 0)
                    WriteObjectToVector(*avatar, &again, 0);
                // Writing the avatars out again is done in the first repeat only; later ones just
                // check that they are human. Sizes are compared before memcmp, so it does not run
                // past the shorter array.
                if (!avatar->IsHuman() || (r == 0 && (again.size() != one.size() || std::memcmp(again.data(), one.data(), one.size()) != 0)))
                    ++wrong;
                DestroySingleObject(avatar);
            }
            RequireWork(wrong == 0, "%d of %d avatars were not read back as stored", wrong, kAvatarCount);
        }
        return best;
    }

    // The same bytes copied avatar by avatar into fresh engine memory, as the reader
    // places each constant in its own allocator.
    double BestMemcpySeconds(const dynamic_array<uint8_t>& one)
    {
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            std::vector<void*> blocks(kAvatarCount, nullptr);
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int i = 0; i < kAvatarCount; ++i)
            {
                blocks[size_t(i)] = ORLIM_MALLOC_ALIGNED(kMemAnimation, one.size(), 16);
                std::memcpy(blocks[size_t(i)], one.data(), one.size());
            }
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e9));
            for (void* block : blocks)
                ORLIM_FREE(kMemAnimation, block);
        }
        return best;
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    InitializeBatchDelete();
    HumanTrait::InitializeClass();
    {
        // The inner block ends the hierarchy and the stored bytes before the cleanup calls below
        // take down what they rely on.
        HumanoidHierarchy hero;
        const double build = BestBuildMicroseconds(hero);
        // The root is not among the bones, hence the added one.
        std::printf("BuildAvatar of a %zu-transform humanoid: %8.1f us\n", hero.bones.size() + 1, build);

        Avatar* avatar = NewAvatar();
        AvatarBuilder::BuildAvatar(*avatar, *hero.root, hero.description, HumanOptions());
        dynamic_array<uint8_t> one(kMemTempAlloc);
        // These bytes are the input of both the copy and the read, so the two speeds are over the
        // same amount.
        WriteObjectToVector(*avatar, &one, 0);
        DestroySingleObject(avatar);

        // The copy runs first: it grows the engine heap as a loading player's is grown.
        const double copy = BestMemcpySeconds(one);
        const double read = BestReadSeconds(one);
        // One stored avatar times 1000, in units of a million bytes: 20000 bytes each would be 20
        // MB.
        const double megabytes = double(one.size()) * kAvatarCount / 1e6;
        std::printf("stream-read %d humanoid avatars (%.1f MB, %zu bytes each): %8.2f ms  %8.1f MB/s\n", kAvatarCount, megabytes, one.size(),
                    read * 1e3, megabytes / read);
        std::printf("anchor: memcpy of the same bytes, avatar by avatar into fresh engine memory: %8.2f ms  %8.1f MB/s\n", copy * 1e3,
                    megabytes / copy);
        // Speed is the inverse of time, so the speed ratio is copy time over read time: 2 ms to
        // copy and 10 ms to read give 0.200.
        std::printf("ratio (read speed / memcpy speed): %.3f\n", copy / read);
    }
    // Cleanup runs in the reverse order of the start-up calls.
    HumanTrait::CleanupClass();
    CleanupBatchDelete();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
