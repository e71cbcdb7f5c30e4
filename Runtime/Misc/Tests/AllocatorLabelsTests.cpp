/*
 * Pins a sample of the allocator labels to their numbers and printed names, so that renumbering or
 * renaming one of them fails here, and checks what a label past the fixed ones prints as.
 */
#include <gtest/gtest.h>
#include "Runtime/Misc/AllocatorLabels.h"

TEST(AllocatorLabels, FixedLabelsHaveTheirNumbersAndNames)
{
    struct Case { MemLabelId label; int id; const char* name; };
    const Case kCases[] = {
        {kMemDefault, 0, "Default"}, {kMemNewDelete, 2, "NewDelete"}, {kMemThread, 4, "Thread"},
        {kMemGfxThread, 17, "GfxThread"}, {kMemPoolAlloc, 65, "PoolAlloc"}, {kMemTypeTree, 68, "TypeTree"},
        {kMemTempAlloc, 94, "TempAlloc"}, {kMemTempJobAlloc, 96, "TempJobAlloc"},
        {kMemTempOverflow, 97, "TempOverflow"}, {kMemSketchUp, 109, "SketchUp"},
    };
    for (const Case& c : kCases)
    {
        // The name in the failure text tells which row broke.
        EXPECT_EQ(c.label.label, c.id) << c.name;
        EXPECT_STREQ(GetMemLabelName(c.label), c.name);
    }
}

TEST(AllocatorLabels, CustomLabelPrintsAsCustom)
{
    EXPECT_STREQ(GetMemLabelName(MemLabelId(MemLabelIdentifier(kMemLabelCount + 3))), "Custom");
}
