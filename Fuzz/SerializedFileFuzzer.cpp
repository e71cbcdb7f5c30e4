// libFuzzer entry point over the serialized-file reader; built by scripts/fuzz with clang.
#include "Fuzz/SerializedFileFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSerializedFileOnce(data, size);
    return 0;
}
