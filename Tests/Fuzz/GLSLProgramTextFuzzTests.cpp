// The core device's program text handling over its seeds, each damaged at every byte
// and cut short: every stage keeps its text behind its directives, and the generated
// fixed-function sources stay whole whatever the key holds.
#include <gtest/gtest.h>
#include "Fuzz/GLSLProgramTextFuzzTarget.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(GLSLProgramTextFuzz, EveryByteOfEverySeedDamagedKeepsEveryStage)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeGLSLProgramTextSeeds();
    ASSERT_EQ(seeds.size(), 5u);
    for (const std::vector<uint8_t>& seed : seeds)
        EXPECT_TRUE(FuzzGLSLProgramTextOnce(seed.data(), seed.size()));
    int failures = 0;
    const int runs = RunDamagedSeeds(seeds, 0x2545F491u, [&failures](const uint8_t* bytes, size_t size) {
        failures += FuzzGLSLProgramTextOnce(bytes, size) ? 0 : 1;
    });
    EXPECT_EQ(failures, 0);
    RecordProperty("runs", runs);
}
