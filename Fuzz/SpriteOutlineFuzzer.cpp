// libFuzzer entry point over sprite outlines from alpha masks; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/SpriteOutlineFuzzTarget.h"

namespace
{
bool WriteSpriteOutlineSeeds(const std::string& folder)
{
    return WriteSeedFiles(folder, MakeSpriteOutlineSeeds());
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteSpriteOutlineSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSpriteOutlineOnce(data, size);
    return 0;
}
