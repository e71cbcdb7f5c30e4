// The display table on a machine with one screen (the headless display): what scripts
// and cameras may ask of it, and the indices it refuses.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/DisplayManager.h"

namespace
{
    int s_MultiDisplayCalls = 0;
    // Answers true, so a false from ActivateDisplay in the test cannot have come from this
    // callback.
    bool CountMultiDisplay()
    {
        ++s_MultiDisplayCalls;
        return true;
    }
}

TEST(DisplayManager, OneScreenIsDisplayZeroActiveAndNoOtherIndexActivates)
{
    OrlimDisplayManager_SetActivateMultiDisplay(&CountMultiDisplay);
    ASSERT_TRUE(OrlimDisplayManager_Initialize());
    EXPECT_EQ(OrlimDisplayManager_DisplayCount(), 1);
    const DisplayDevice* main = OrlimDisplayManager_GetDisplayDeviceAt(0);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->active);
    EXPECT_TRUE(main->available);
    EXPECT_TRUE(main->main);
    EXPECT_GT(main->systemWidth, 0);
    EXPECT_EQ(main->renderingWidth, main->systemWidth);
    EXPECT_TRUE(OrlimDisplayManager_DisplayActive(0));

    // With a count of 1 the sole valid index is 0: -1 lies below the range, 1 is the first index
    // past it and 7 is well beyond.
    for (int index : { -1, 1, 7 })
    {
        EXPECT_EQ(OrlimDisplayManager_GetDisplayDeviceAt(index), nullptr) << index;
        EXPECT_FALSE(OrlimDisplayManager_DisplayAvailable(index)) << index;
        EXPECT_FALSE(OrlimDisplayManager_DisplayActive(index)) << index;
        EXPECT_FALSE(OrlimDisplayManager_ActivateDisplay(index)) << index;
    }
    EXPECT_EQ(s_MultiDisplayCalls, 0) << "refused before the screen manager is asked";
    // Refused even for index 0, which the checks above found active and available.
    EXPECT_FALSE(OrlimDisplayManager_SetDisplayParam(0, 10, 10, 0, 0));

    // Odd starting values reveal any write: both queries must leave 17 and 19 as they were, though
    // display 0 exists.
    int width = 17, height = 19;
    OrlimDisplayManager_DisplaySystemResolution(0, &width, &height);
    OrlimDisplayManager_DisplayRenderingResolution(0, &width, &height);
    EXPECT_EQ(width, 17);
    EXPECT_EQ(height, 19);
    // Unlike the size queries, this call does write its outputs; starting from 5 and 6 proves that
    // the zeros come from it.
    int x = 5, y = 6;
    EXPECT_EQ(OrlimDisplayManager_RelativeMouseAt(300, 200, &x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Unhooks the counter so that later activations in this process do not reach it.
    OrlimDisplayManager_SetActivateMultiDisplay(nullptr);
}
