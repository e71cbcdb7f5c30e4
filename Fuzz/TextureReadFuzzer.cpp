// libFuzzer entry point over the stored-texture readers; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/TextureReadFuzzTarget.h"

namespace
{
    bool WriteTextureReadSeeds(const std::string& folder)
    {
        return WriteSeedFiles(folder, MakeTextureReadSeeds());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteTextureReadSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTextureReadOnce(data, size);
    return 0;
}
