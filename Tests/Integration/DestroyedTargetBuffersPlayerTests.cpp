// Cameras drawing into a render texture's buffers (given by SetTargetBuffers) or into a target
// texture, whose textures a script destroys: the game plays on to its end on every device row.
#include <gtest/gtest.h>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

TEST(DestroyedTargetBuffersPlayer, CamerasOfDestroyedTexturesLeaveTheGamePlaying)
{
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        SCOPED_TRACE(device.name);
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame("targetbuffers", "DestroyedTargetBuffers", nullptr, &device);
        ASSERT_EQ(game.status, 0) << game.log;
        ExpectPlayedOn(device, game.log);
        EXPECT_EQ(game.lines, "played 10 enabled True True\n") << game.log;
    }
}
