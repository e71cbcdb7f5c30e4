// libFuzzer entry point over the procedural-texture kit's package reader, linker and generators; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/SubstancePackageFuzzTarget.h"

namespace
{
    bool WriteSubstancePackageSeeds(const std::string& folder)
    {
        return WriteSeedFiles(folder, MakeSubstancePackageFuzzSeeds());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteSubstancePackageSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSubstancePackageOnce(data, size);
    return 0;
}
