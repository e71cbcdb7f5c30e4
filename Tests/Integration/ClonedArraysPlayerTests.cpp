// A game's collections of engine value types and wide numbers, copied by Instantiate as
// the game runs: the copy carries every value in collections of its own, and references
// inside collections of nested objects lead to the copy's own objects.
#include <gtest/gtest.h>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

TEST(ClonedArraysPlayer, ACopyHoldsEveryCollectionInItsOwnArraysAndItsNestedReferencesLeadIntoTheCopy)
{
    const HeadlessScriptedGame game = PlayHeadlessScriptedGame("arrays", "ClonedValueArrays", nullptr);
    ASSERT_EQ(game.status, 0) << game.log;
    const std::string filled = "[1,2;-3,4.5]|[1,2,3,4]|[0.5,0,0,1]|[1,2,3,4]|[1,2,3,0,16]|[1,3,4,6]|[0.25,0.5,0.75,1]|"
                               "[1,2,3,4;0,0,0,255]|[85]|[2.25]|[-2]|[4000000000]|[18000000000000000000]|[60000;2;3]";
    const std::string changed = "[100,2;-3,4.5]|[1,2,3,4]|[0.5,0,0,1]|[1,2,3,4]|[1,2,3,0,16]|[1,3,4,6]|[0.25,0.5,0.75,1]|"
                                "[200,2,3,4;0,0,0,255]|[85]|[2.25]|[-2]|[4000000000]|[18000000000000000000]|[60000;2;9]";
    const std::string expected[] = {
        "original " + changed + "\n",
        "copy " + filled + "\n",
        "copy after " + filled + "\n",
        "own True True True\n",
        "single Child in copy\n",
        "targets 2 Child in copy 5 null 6 True\n",
        "list 1 Child in copy 7\n",
    };
    for (const std::string& line : expected)
        EXPECT_NE(game.lines.find(line), std::string::npos) << line << game.lines << game.log;
}
