// The legacy Animation calls a game makes to cut its clips and chain them, played by the
// player: a range added as a clip of its own plays that part of its source; a cross-fade
// queued behind a clip takes over as a clone when that clip ends, and a cross-fade made
// while the clone waits drops it.
#include <gtest/gtest.h>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

TEST(LegacyAnimationReachPlayer, ARangeOfAClipPlaysThatPartAndACrossFadeDropsTheQueuedClone)
{
    const HeadlessScriptedGame game = PlayHeadlessScriptedGame("legacy", "LegacyAnimationReach", nullptr);
    ASSERT_EQ(game.status, 0) << game.log;
    const char* const kLines[] = {
        "range 0.50 5.00 7.50 whole 1.00\n",
        "clone Hold - Queued Clone 4\n",
        "chained 20.00 True False\n",
        "turned -20.00 False False 3\n",
    };
    for (const char* line : kLines)
        EXPECT_NE(game.lines.find(line), std::string::npos) << line << game.lines << game.log;
}
