// Every input the scene-load fuzzer once crashed the player with, loaded again as a
// scene of a running player, twice over. The managed runtime starts once per process: one test.
#include <gtest/gtest.h>
#include "Fuzz/SceneLoadFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"

TEST(SceneLoadCrashers, EveryKnownCrasherLoadsSafely)
{
    // Some faults show only when the next load unloads what the first one left. An
    // input the run's size limits pass over would no longer show its fault.
    RecordProperty("SceneLoad", ReplayCrashers("SceneLoad", [](const uint8_t* bytes, size_t size) {
        EXPECT_TRUE(FuzzSceneLoadOnce(bytes, size));
        EXPECT_TRUE(FuzzSceneLoadOnce(bytes, size));
    }));
    StopSceneLoadFuzzPlayer();
}
