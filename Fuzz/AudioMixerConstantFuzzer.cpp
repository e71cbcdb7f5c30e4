// libFuzzer entry point over the mixer constant readers; built by scripts/fuzz with clang.
#include "Fuzz/AudioMixerConstantFuzzTarget.h"
#include "Fuzz/FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteAudioMixerConstantFuzzSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzAudioMixerConstantOnce(data, size);
    return 0;
}
