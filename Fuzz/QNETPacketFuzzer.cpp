// libFuzzer entry point over the transport's datagram readers and a connected host;
// built by scripts/fuzz with clang.
#include "Fuzz/FuzzSeeds.h"
#include "Fuzz/QNETPacketFuzzTarget.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Utilities/LogAssert.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    WriteSeedsIfAsked(&WriteQNETPacketSeeds);
    // Hostile datagrams log plenty; the console is not what is under test.
    SetLogEntryHandler([](LogType, const char*, va_list) { return false; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQNETPacketOnce(data, size);
    return 0;
}
