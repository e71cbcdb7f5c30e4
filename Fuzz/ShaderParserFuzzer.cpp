// libFuzzer entry point over the shader language front end; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/ShaderParserFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteShaderParserSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzShaderParserOnce(data, size);
    return 0;
}
