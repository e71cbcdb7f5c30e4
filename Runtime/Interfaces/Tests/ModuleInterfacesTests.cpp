/*
 * Checks the shared module pointers: unset ones read as null, and a setter's value is returned
 * until replaced.
 */
#include <gtest/gtest.h>
#include "Runtime/Interfaces/IApplication.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IClusterRenderer.h"

namespace
{
class FakeAudio : public IAudio
{
};

TEST(ModuleInterfaces, AbsentModulesAreNullAndSettersReplace)
{
    EXPECT_EQ(GetIApplication(), nullptr);
    EXPECT_EQ(GetIClusterRenderer(), nullptr);

    FakeAudio audio;
    SetIAudio(&audio);
    EXPECT_EQ(GetIAudio(), &audio);
    // Cleared before the local object goes out of scope, as the pointer outlives this test.
    SetIAudio(nullptr);
    EXPECT_EQ(GetIAudio(), nullptr);
}
}
