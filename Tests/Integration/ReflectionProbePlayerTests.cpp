// A realtime reflection probe destroyed by a script from inside a capture: its own, or that
// of a probe whose refresh runs before its own in the same frame. The refresh in progress
// lets the destroyed probe go (and gives nothing to a probe made in its place), the other
// probe goes on refreshing, and the game plays on and quits cleanly, on every device row.
#include <gtest/gtest.h>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

namespace
{
    void ExpectPlayedOnAfterTheStrike(const char* director, bool othersCaptured, const char* shows = nullptr)
    {
        for (const PlayerDeviceRow& device : PlayerDeviceRows())
        {
            SCOPED_TRACE(device.name);
            // The probes' game has no camera of its own keeping a target texture.
            const HeadlessScriptedGame game = PlayHeadlessScriptedGame("probecapture", director, nullptr, &device, 0);
            // Every row is played, whatever an earlier one gave.
            EXPECT_EQ(game.status, 0) << game.log;
            if (game.status != 0)
                continue;
            ExpectPlayedOn(device, game.log);
            EXPECT_NE(game.lines.find("struck True"), std::string::npos) << game.log;
            EXPECT_NE(game.lines.find("frames after 10 "), std::string::npos) << game.log;
            // The probe left standing is captured on every frame after the strike.
            if (othersCaptured)
            {
                EXPECT_EQ(game.lines.find(" after 0 "), std::string::npos) << game.log;
            }
            if (shows != nullptr)
            {
                EXPECT_NE(game.lines.find(shows), std::string::npos) << game.log;
            }
            EXPECT_EQ(game.log.find("Exception"), std::string::npos) << game.log;
        }
    }
}

TEST(ReflectionProbePlayer, ProbeDestroyedDuringItsOwnCaptureLeavesTheGamePlaying)
{
    ExpectPlayedOnAfterTheStrike("ProbeCaptureDirector", false);
}

TEST(ReflectionProbePlayer, ProbeDestroyedDuringAnEarlierProbesCaptureIsNotRefreshed)
{
    ExpectPlayedOnAfterTheStrike("ProbeCaptureNextDirector", true);
}

// The new probe is likely to take the destroyed one's memory; it is refreshed only when a
// script asks, and none does, so it never shows a capture.
TEST(ReflectionProbePlayer, ProbeMadeWhereOneWasDestroyedDuringItsCaptureIsNotGivenThatCapture)
{
    ExpectPlayedOnAfterTheStrike("ProbeCaptureReplacedDirector", false, "replacement rendered False\n");
}
