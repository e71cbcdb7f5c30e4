// Entry of every test program: the runtime is brought up as the player brings it
// up, so tests run against the real allocators and registries.
#include <gtest/gtest.h>
#include "Runtime/Misc/Player.h"

int main(int argc, char** argv)
{
    RuntimeInitialize();
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    RuntimeCleanup();
    return result;
}
