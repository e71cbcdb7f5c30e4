// libFuzzer entry point over the type-tree-checked reader; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/TypeTreeReadFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteTypeTreeReadSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTypeTreeReadOnce(data, size);
    return 0;
}
