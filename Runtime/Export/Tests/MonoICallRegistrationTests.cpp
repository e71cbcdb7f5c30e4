/*
 * Pins the length of the binding registration table and a few chosen slots, then runs the whole
 * registration once, so a group added, dropped or moved past them shows up as a failure.
 */
#include <gtest/gtest.h>
#include "Runtime/Export/MonoICallRegistration.h"

TEST(MonoICallRegistration, CoreBindingGroupsInTheirFixedOrder)
{
    // Stops the test on a mismatch, since the reads up to index 55 need 56 entries.
    ASSERT_EQ(kMonoBindingsRegistrationCount, 56);
    EXPECT_EQ(sMonoBindingsRegistration[0], &ExportBaseClassBindings);
    EXPECT_EQ(sMonoBindingsRegistration[1], &ExportCrashReporterBindings);
    EXPECT_EQ(sMonoBindingsRegistration[4], &ExportCrashReporterBindings) << "registered a second time";
    EXPECT_EQ(sMonoBindingsRegistration[24], &ExportOrlimEngineGameObjectBindings);
    EXPECT_EQ(sMonoBindingsRegistration[55], &ExportCloudServiceHandlerBindings);
    int crashReporter = 0;
    for (int i = 0; i < kMonoBindingsRegistrationCount; ++i)
        crashReporter += sMonoBindingsRegistration[i] == &ExportCrashReporterBindings;
    EXPECT_EQ(crashReporter, 2);
    RegisterAllInternalCalls(); // groups without code register nothing
}
