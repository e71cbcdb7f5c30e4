// libFuzzer entry point over the stored avatar readers; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/AvatarReadFuzzTarget.h"

namespace
{
    bool WriteAvatarReadSeeds(const std::string& folder)
    {
        return WriteSeedFiles(folder, MakeAvatarReadSeeds());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteAvatarReadSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzAvatarReadOnce(data, size);
    return 0;
}
