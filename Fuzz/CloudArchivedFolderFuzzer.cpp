// libFuzzer entry point over the archived analytics folder reader; built by scripts/fuzz with clang.
#include "Fuzz/CloudArchivedFolderFuzzTarget.h"
#include "Fuzz/FuzzSeeds.h"

namespace
{
    bool WriteCloudArchivedFolderSeeds(const std::string& folder)
    {
        return WriteSeedFiles(folder, MakeCloudArchivedFolderSeeds());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteCloudArchivedFolderSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzCloudArchivedFolderOnce(data, size);
    return 0;
}
