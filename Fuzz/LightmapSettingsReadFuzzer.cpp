// libFuzzer entry point over the stored lightmap settings readers; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/LightmapSettingsReadFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked([](const std::string& folder) { return WriteSeedFiles(folder, MakeLightmapSettingsReadSeeds()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLightmapSettingsReadOnce(data, size);
    return 0;
}
