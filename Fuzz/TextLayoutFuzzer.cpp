// libFuzzer entry point over text layout of arbitrary script text; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/TextLayoutFuzzTarget.h"

namespace
{
bool WriteTextLayoutSeeds(const std::string& folder)
{
    return WriteSeedFiles(folder, MakeTextLayoutSeeds());
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteTextLayoutSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTextLayoutOnce(data, size);
    return 0;
}
