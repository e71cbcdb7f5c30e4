// libFuzzer entry point over the stored animation clip readers; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/AnimationClipReadFuzzTarget.h"

namespace
{
    bool WriteAnimationClipReadSeeds(const std::string& folder)
    {
        return WriteSeedFiles(folder, MakeAnimationClipReadSeeds());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteAnimationClipReadSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzAnimationClipReadOnce(data, size);
    return 0;
}
