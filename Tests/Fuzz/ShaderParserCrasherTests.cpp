// Every input a fuzzer once crashed the shader parser with, parsed again.
#include <gtest/gtest.h>
#include "Fuzz/ShaderParserFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"

TEST(ShaderParserCrashers, EveryKnownCrasherParsesSafely)
{
    RecordProperty("ShaderParser", ReplayCrashers("ShaderParser", &FuzzShaderParserOnce));
}
