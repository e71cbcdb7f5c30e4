// libFuzzer entry point over the stored input-manager readers; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/InputManagerReadFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked([](const std::string& folder) { return WriteSeedFiles(folder, MakeInputManagerReadSeeds()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputManagerReadOnce(data, size);
    return 0;
}
