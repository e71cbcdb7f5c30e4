// libFuzzer entry point over the navigation readers; built by scripts/fuzz with clang.
// The first byte picks the reader: even a tile block, odd a data asset's stream.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/NavMeshFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteNavMeshFuzzSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        FuzzNavMeshDataOnce(data + 1, size - 1);
    else
        FuzzNavMeshTileOnce(data + 1, size - 1);
    return 0;
}
