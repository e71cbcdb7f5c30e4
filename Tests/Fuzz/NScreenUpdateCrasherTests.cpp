// Every input a fuzzer once broke the bridge's frame with, run again.
#include <gtest/gtest.h>
#include "Fuzz/NScreenUpdateFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"

TEST(NScreenUpdateCrashers, EveryKnownCrasherUpdatesSafely)
{
    RecordProperty("NScreenUpdate", ReplayCrashers("NScreenUpdate", &FuzzNScreenUpdateOnce));
}
