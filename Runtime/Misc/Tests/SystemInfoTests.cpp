#include "Runtime/Misc/SystemInfo.h"
#include <gtest/gtest.h>
#include <unistd.h>

TEST(SystemInfoTest, PhysicalProcessorCountIsWithinTheLogicalCount)
{
    int physical = systeminfo::GetPhysicalProcessorCount();
    EXPECT_GE(physical, 1);
    EXPECT_LE(physical, sysconf(_SC_NPROCESSORS_CONF));
}

