// libFuzzer entry point over PNG and JPG loading; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/LoadImageFuzzTarget.h"

namespace
{
    bool WriteLoadImageSeeds(const std::string& folder)
    {
        return WriteSeedFiles(folder, MakeLoadImageSeeds());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteLoadImageSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLoadImageOnce(data, size);
    return 0;
}
