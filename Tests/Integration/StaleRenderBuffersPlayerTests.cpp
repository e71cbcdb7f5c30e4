// Render buffers that a script kept past their texture's release or destruction: given back as
// render targets, on every device row, they are refused with a line and nothing
// is drawn through them: the screen gets the draws, and the game plays on.
#include <gtest/gtest.h>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

namespace
{
    size_t CountOf(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
}

TEST(StaleRenderBuffersPlayer, BuffersOfReleasedOrDestroyedTexturesAreRefusedAndTheScreenGetsTheDraws)
{
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        SCOPED_TRACE(device.name);
        // The lagging row's player hands its log lines to this process; the log checks count them.
        const AllowLogged refused(LogType_Error, "a RenderBuffer of a RenderTexture released or destroyed since it was taken can't be used.");
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame("stalebuffers", "StaleRenderBuffers", nullptr, &device);
        ASSERT_EQ(game.status, 0) << game.log;
        ExpectPlayedOn(device, game.log);
        EXPECT_EQ(game.lines,
                  "recreated screen True 255,0,0 kept 0,0,0 recreated 0,0,0 live 0,0,0 spare 0,0,0\n"
                  "depth screen True 255,0,0 kept 0,0,0 recreated 0,0,0 live 0,0,0 spare 0,0,0\n"
                  "second screen True 255,0,0 kept 0,0,0 recreated 0,0,0 live 0,0,0 spare 0,0,0\n"
                  "destroyed screen True 255,0,0 kept 0,0,0 recreated 0,0,0 live 0,0,0 spare 0,0,0\n"
                  "spare bound screen True 255,0,0 kept 0,0,0 recreated 0,0,0 live 0,0,0 spare 0,0,0\n"
                  "setup screen True 255,0,0 kept 0,0,0 recreated 0,0,0 live 0,0,0 spare 0,0,0\n"
                  "restored True live 255,0,0 kept 0,0,0\n"
                  "camera live 0,255,0 recreated 0,0,0\n"
                  "spare True\n") << game.log;
        EXPECT_EQ(CountOf(game.log, "\nSetRenderTarget: a RenderBuffer of a RenderTexture released or destroyed since it was taken can't be used.\n"), 6u) << game.log;
        EXPECT_EQ(CountOf(game.log, "\nSetTargetBuffers: a RenderBuffer of a RenderTexture released or destroyed since it was taken can't be used.\n"), 2u) << game.log;
    }
}
