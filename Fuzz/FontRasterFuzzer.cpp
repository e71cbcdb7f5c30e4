// libFuzzer entry point over dynamic fonts made from font file bytes; built by scripts/fuzz with clang.
#include "Fuzz/FontRasterFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFontRasterOnce(data, size);
    return 0;
}
