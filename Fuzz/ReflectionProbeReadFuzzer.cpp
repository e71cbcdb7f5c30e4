// libFuzzer entry point over the stored reflection probe readers; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/ReflectionProbeReadFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked([](const std::string& folder) { return WriteSeedFiles(folder, MakeReflectionProbeReadSeeds()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzReflectionProbeReadOnce(data, size);
    return 0;
}
