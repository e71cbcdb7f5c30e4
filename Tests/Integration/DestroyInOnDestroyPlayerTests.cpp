// A script that destroys itself immediately from its own OnDestroy: the player refuses that
// second destroy with its line, the script goes on with a live component, the first destroy
// then removes it, and the game plays on.
#include <gtest/gtest.h>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

TEST(DestroyInOnDestroyPlayer, SecondImmediateDestroyFromOnDestroyIsRefusedAndTheFirstCompletes)
{
    const HeadlessScriptedGame game = PlayHeadlessScriptedGame("destroytwice", "DestroyInOnDestroy", nullptr);
    ASSERT_EQ(game.status, 0) << game.log;
    EXPECT_EQ(game.lines, "called True\nalive True as Victim\ncomponent gone True\nobject kept True\n") << game.log;
    const std::string refused = "\nDestroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.\n";
    const size_t first = game.log.find(refused);
    EXPECT_NE(first, std::string::npos) << game.log;
    EXPECT_EQ(game.log.find(refused, first + 1), std::string::npos) << "refused more than once\n" << game.log;
    EXPECT_EQ(game.log.find("DestroyImmediate should not be called"), std::string::npos) << game.log;
}
