// libFuzzer entry point over the core device's program text handling; built by scripts/fuzz with clang.
#include <cstdlib>
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/GLSLProgramTextFuzzTarget.h"

namespace
{
    bool WriteGLSLProgramTextSeeds(const std::string& folder)
    {
        return WriteSeedFiles(folder, MakeGLSLProgramTextSeeds());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteGLSLProgramTextSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A stage whose text was not kept is as much a fault as a crash.
    if (!FuzzGLSLProgramTextOnce(data, size))
        abort();
    return 0;
}
