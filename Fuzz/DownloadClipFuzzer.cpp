// libFuzzer entry point over clips made from downloads; built by scripts/fuzz with clang.
#include "Fuzz/DownloadClipFuzzTarget.h"
#include "Fuzz/FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteDownloadClipFuzzSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzDownloadClipOnce(data, size);
    return 0;
}
