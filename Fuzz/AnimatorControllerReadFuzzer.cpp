// libFuzzer entry point over the stored controller readers; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/AnimatorControllerReadFuzzTarget.h"

namespace
{
    bool WriteAnimatorControllerReadSeeds(const std::string& folder)
    {
        return WriteSeedFiles(folder, MakeAnimatorControllerReadSeeds());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteAnimatorControllerReadSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzAnimatorControllerReadOnce(data, size);
    return 0;
}
