// libFuzzer entry point over the stored light-probe readers; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/LightProbesReadFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked([](const std::string& folder) { return WriteSeedFiles(folder, MakeLightProbesReadSeeds()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLightProbesReadOnce(data, size);
    return 0;
}
