// libFuzzer entry point over the stored-mesh readers; built by scripts/fuzz with clang.
#include "Fuzz/MeshReadFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzMeshReadOnce(data, size);
    return 0;
}
