// libFuzzer entry point over the stored rect transform, canvas and canvas group readers; built by scripts/fuzz with clang.
#include "Fuzz/CanvasReadFuzzTarget.h"
#include "Fuzz/FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked([](const std::string& folder) { return WriteSeedFiles(folder, MakeCanvasReadSeeds()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzCanvasReadOnce(data, size);
    return 0;
}
