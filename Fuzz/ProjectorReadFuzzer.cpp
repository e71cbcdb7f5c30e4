// libFuzzer entry point over the stored projector readers; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/ProjectorReadFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked([](const std::string& folder) { return WriteSeedFiles(folder, MakeProjectorReadSeeds()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzProjectorReadOnce(data, size);
    return 0;
}
