// Every input the scene-load fuzzer once crashed the player with, loaded again as a
// scene of a running player. The managed runtime starts once per process: one test.
#include <gtest/gtest.h>
#include "Fuzz/SceneLoadFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"

TEST(SceneLoadCrashers, EveryKnownCrasherLoadsSafely)
{
    RecordProperty("SceneLoad", ReplayCrashers("SceneLoad", &FuzzSceneLoadOnce));
    StopSceneLoadFuzzPlayer();
}
