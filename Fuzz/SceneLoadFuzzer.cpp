// libFuzzer entry point over a scene load of the player; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/SceneLoadFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteSceneLoadSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSceneLoadOnce(data, size);
    return 0;
}
