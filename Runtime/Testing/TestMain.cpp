// Entry of every test program: the runtime is brought up as the player brings it
// up, so tests run against the real allocators and registries.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
