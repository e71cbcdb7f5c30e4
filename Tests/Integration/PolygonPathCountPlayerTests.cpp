// A script sets a 2D polygon collider's path count: counts below 0 and counts no memory could
// hold are refused with a line each and change nothing; the others keep or drop paths (a new
// collider has one, its pentagon).
#include <gtest/gtest.h>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

TEST(PolygonPathCountPlayer, NegativeAndHugeCountsAreRefusedAndTheGamePlaysOn)
{
    const HeadlessScriptedGame game = PlayHeadlessScriptedGame("pathcounts", "PolygonPathCounts", nullptr);
    ASSERT_EQ(game.status, 0) << game.log;
    EXPECT_EQ(game.lines, "new 1 5\n3 3 5\n-1 3 5\n2147483647 3 5\n1073741824 3 5\n2 2 5\n0 0 0\n") << game.log;
    const std::string refused = "Invalid path count for a 2D polygon collider: ";
    EXPECT_NE(game.log.find(refused + "-1 (from 0 to 1048576).\n"), std::string::npos) << game.log;
    EXPECT_NE(game.log.find(refused + "2147483647 (from 0 to 1048576).\n"), std::string::npos) << game.log;
    EXPECT_NE(game.log.find(refused + "1073741824 (from 0 to 1048576).\n"), std::string::npos) << game.log;
}
