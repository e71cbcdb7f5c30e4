// libFuzzer entry point over the asset bundle readers; built by scripts/fuzz with
// clang. The first byte picks the way in (see AssetBundleFuzzTarget.h).
#include "Fuzz/AssetBundleFuzzTarget.h"
#include "Fuzz/FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteAssetBundleFuzzSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzAssetBundleOnce(data, size);
    return 0;
}
