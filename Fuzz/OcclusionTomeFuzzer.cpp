// libFuzzer entry point over the occlusion module's tome loader and queries; built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/OcclusionTomeFuzzTarget.h"

namespace
{
    bool WriteOcclusionTomeSeeds(const std::string& folder)
    {
        return WriteSeedFiles(folder, MakeOcclusionTomeSeeds());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteOcclusionTomeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzOcclusionTomeOnce(data, size);
    return 0;
}
