// libFuzzer entry point over the legacy network peer's receive path; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/NetworkPacketFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteNetworkPacketSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzNetworkPacketOnce(data, size);
    return 0;
}
