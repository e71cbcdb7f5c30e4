// libFuzzer entry point over the stored wind asset and wind zone readers; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/WindReadFuzzTarget.h"

namespace
{
    bool WriteWindReadSeeds(const std::string& folder)
    {
        return WriteSeedFiles(folder, MakeWindReadSeeds());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteWindReadSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzWindReadOnce(data, size);
    return 0;
}
