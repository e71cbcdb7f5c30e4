// libFuzzer entry point over the crunch expansion; built by scripts/fuzz with clang.
#include "Fuzz/CrunchDecodeFuzzTarget.h"
#include "Fuzz/FuzzSeeds.h"

namespace
{
    bool WriteCrunchDecodeSeeds(const std::string& folder)
    {
        return WriteSeedFiles(folder, MakeCrunchDecodeSeeds());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteCrunchDecodeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzCrunchDecodeOnce(data, size);
    return 0;
}
