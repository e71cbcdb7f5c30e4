// A copy whose script destroys its own game object in Awake, while the copy is being made:
// the script that asked for the copy is answered with a destroyed object (null to it), and
// the player plays on and ends cleanly.
#include <gtest/gtest.h>

#include "Tests/Integration/ScriptedPlayer.h"

TEST(CloneDestroyedInAwakePlayer, EveryCopyThatDestroysItselfInAwakeIsAnsweredAsNull)
{
    const HeadlessScriptedGame game = PlayHeadlessScriptedGame("clonegone", "CloneDestroyedInAwake", nullptr);
    ASSERT_EQ(game.status, 0) << game.log;
    EXPECT_EQ(game.lines, "copy null True\nplaced null True\npart null True\nawakes 4\ntemplate kept True\ncopies left False\n") << game.log;
}
