// libFuzzer entry point over dynamic fonts made from font file bytes; built by scripts/fuzz with clang.
#include "Fuzz/FontRasterFuzzTarget.h"
#include "Fuzz/FuzzSeeds.h"

namespace
{
bool WriteFontRasterSeeds(const std::string& folder)
{
    return WriteSeedFiles(folder, MakeFontRasterSeeds());
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeedsIfAsked(&WriteFontRasterSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFontRasterOnce(data, size);
    return 0;
}
