// A realtime reflection probe destroyed by a script from inside its own capture: the
// refresh in progress lets the probe go, and the game plays on and quits cleanly, on every
// device row.
#include <gtest/gtest.h>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

TEST(ReflectionProbePlayer, ProbeDestroyedDuringItsOwnCaptureLeavesTheGamePlaying)
{
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        SCOPED_TRACE(device.name);
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame("probecapture", "ProbeCaptureDirector", nullptr, &device);
        ASSERT_EQ(game.status, 0) << game.log;
        ExpectPlayedOn(device, game.log);
        EXPECT_NE(game.lines.find("struck True"), std::string::npos) << game.log;
        EXPECT_NE(game.lines.find("frames after 10\n"), std::string::npos) << game.log;
        EXPECT_EQ(game.log.find("Exception"), std::string::npos) << game.log;
    }
}
