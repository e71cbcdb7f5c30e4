// libFuzzer entry point over the archive and web stream readers; built by
// scripts/fuzz with clang. The first byte picks the reader: even an archive, odd a
// web stream.
#include "Fuzz/ArchiveFuzzTarget.h"
#include "Fuzz/FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteArchiveFuzzSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        FuzzWebStreamOnce(data + 1, size - 1);
    else
        FuzzArchiveOnce(data + 1, size - 1);
    return 0;
}
