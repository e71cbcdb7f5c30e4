// libFuzzer entry point over the GI data file readers; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/GIDataReadFuzzTarget.h"

namespace
{
    bool WriteGIDataReadSeeds(const std::string& folder)
    {
        return WriteSeedFiles(folder, MakeGIDataReadSeeds());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteGIDataReadSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzGIDataReadOnce(data, size);
    return 0;
}
