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

// The component being destroyed alone destroys its whole game object from its OnDestroy: the
// announcement tells it again (its own line, once) without a second OnDestroy, it is not freed
// under its own OnDestroy but is freed after it, the others and the child are told and freed,
// and nothing is logged as a removal failure.
TEST(DestroyInOnDestroyPlayer, WholeObjectDestroyedFromTheOnDestroyOfAComponentDestroyedAloneLeavesTheGamePlaying)
{
    const HeadlessScriptedGame game = PlayHeadlessScriptedGame("destroyobject", "DestroyObjectFromOnDestroy", nullptr);
    ASSERT_EQ(game.status, 0) << game.log;
    EXPECT_EQ(game.lines, "called True\nalive True\ndestroyer freed True told 1\nothers told 2\nobject gone True\nchild gone True\nplayed 6\n") << game.log;
    const std::string again = "\nDestroyImmediate should not be called on the same game object when destroying a VezeVezozazuv\n";
    const size_t first = game.log.find(again);
    EXPECT_NE(first, std::string::npos) << game.log;
    EXPECT_EQ(game.log.find(again, first + 1), std::string::npos) << "logged more than once\n" << game.log;
    EXPECT_EQ(game.log.find("Component Removing internal failure"), std::string::npos) << game.log;
    EXPECT_EQ(game.log.find("Destroying object multiple times"), std::string::npos) << game.log;
}

// From OnDisable, which runs before the destroy notice: the hierarchy's announcement gives the
// component its one OnDestroy, and the component is not freed under its OnDisable but is
// freed after it.
TEST(DestroyInOnDestroyPlayer, WholeObjectDestroyedFromTheOnDisableOfAComponentDestroyedAloneLeavesTheGamePlaying)
{
    const HeadlessScriptedGame game = PlayHeadlessScriptedGame("destroyobject", "DestroyObjectFromOnDisable", nullptr);
    ASSERT_EQ(game.status, 0) << game.log;
    EXPECT_EQ(game.lines, "called True\nalive True\ndestroyer freed True told 1\nothers told 2\nobject gone True\nchild gone True\nplayed 6\n") << game.log;
    EXPECT_EQ(game.log.find("DestroyImmediate should not be called"), std::string::npos) << game.log;
    EXPECT_EQ(game.log.find("Component Removing internal failure"), std::string::npos) << game.log;
    EXPECT_EQ(game.log.find("Destroying object multiple times"), std::string::npos) << game.log;
}
