// libFuzzer entry point over the stored terrain data readers; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/TerrainDataReadFuzzTarget.h"

namespace
{
    bool WriteTerrainDataReadSeeds(const std::string& folder)
    {
        return WriteSeedFiles(folder, MakeTerrainDataReadSeeds());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteTerrainDataReadSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTerrainDataReadOnce(data, size);
    return 0;
}
