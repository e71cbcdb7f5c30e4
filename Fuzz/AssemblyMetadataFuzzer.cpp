// libFuzzer entry point over the check of a game's script assemblies and the
// runtime's reading of what it lets through; built by scripts/fuzz with clang.
#include "Fuzz/AssemblyMetadataFuzzTarget.h"
#include "Fuzz/FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteAssemblyMetadataSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzAssemblyMetadataOnce(data, size);
    return 0;
}
