// libFuzzer entry point over the stored-mesh readers; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/MeshReadFuzzTarget.h"

namespace
{
    bool WriteMeshReadSeeds(const std::string& folder)
    {
        return WriteSeedFiles(folder, MakeMeshReadSeeds());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteMeshReadSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzMeshReadOnce(data, size);
    return 0;
}
