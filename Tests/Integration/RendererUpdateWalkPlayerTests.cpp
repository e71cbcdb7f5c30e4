// A script that, from OnBecameInvisible during the renderers' update, destroys the renderer
// the update takes next or deactivates its game object, or destroys the renderer it is
// called for: the update
// goes on with the renderers after it, and the game plays on and draws what is left, on
// every device row.
//
// Two legacy particle renderers, "Victim" at the top left and "Striker" at the top right,
// both stored with an emitter that keeps them full. In one frame the script empties the
// striker's emitter and enables a green quad at the bottom: the emitters' step queues the
// victim, then the striker, for the update, in front of the quad. The emptied striker leaves
// the scene there, and its OnBecameInvisible strikes.
#include <gtest/gtest.h>
#include <string>

#include "Runtime/Shaders/Material.h"
#include "Tests/Integration/ScriptedPlayer.h"

namespace
{
    // The victim's emitter is stored first, so it steps (and queues its renderer) first.
    void AddVictimAndStriker(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Orlim::Material& red = AddSolidColorMaterial(writer, "Red", ColorRGBAf(1, 0, 0, 1));
        AddStillSparks(writer, red, "Victim", Vector3f(-0.5f, 0.5f, 0));
        AddStillSparks(writer, red, "Striker", Vector3f(0.5f, 0.5f, 0));
    }

    // The eye sees x and y from -1 to 1 on 64 pixels, y upwards from the bottom row.
    const int kVictim[2] = {16, 16};
    const int kStriker[2] = {48, 16};
    const int kQuad[2] = {32, 48};
    const int kCorner[2] = {4, 60};
    const char* const kRed = "255,0,0";
    const char* const kGreen = "0,255,0";
    const char* const kBlue = "0,0,255";
}

TEST(RendererUpdateWalkPlayer, OnBecameInvisibleDuringTheUpdateMayDestroyOrDeactivateTheNextRendererOrDestroyItsOwn)
{
    struct Case { const char* what; const char* director; const char* victimAfter; const char* line; };
    const Case kCases[] = {
        { "the next renderer destroyed", "RendererWalkDestroyNext", kBlue, "struck 1 victim gone\n" },
        { "the next renderer's game object deactivated", "RendererWalkDeactivateNext", kBlue, "struck 1 victim inactive\n" },
        { "its own renderer destroyed", "RendererWalkDestroyOwn", kRed, "struck 1 victim active striker gone\n" },
    };
    for (const Case& c : kCases)
        for (const PlayerDeviceRow& device : PlayerDeviceRows())
        {
            SCOPED_TRACE(std::string(c.what) + " on " + device.name);
            const HeadlessScriptedGame game = PlayHeadlessScriptedGame("rendererwalk", c.director, &AddVictimAndStriker, &device);
            // Every case and row is played, whatever an earlier one gave.
            EXPECT_EQ(game.status, 0) << game.log;
            if (game.status != 0)
                continue;
            ExpectPlayedOn(device, game.log);
            EXPECT_NE(game.lines.find(c.line), std::string::npos) << c.line << game.log;
            EXPECT_EQ(game.log.find("Exception"), std::string::npos) << game.log;
            ASSERT_TRUE(game.pictureRead) << game.log;
            ASSERT_TRUE(game.afterRead) << game.log;
            // Before: both sparks, the quad not yet enabled.
            EXPECT_EQ(game.Pixel(kVictim[0], kVictim[1]), kRed) << game.log;
            EXPECT_EQ(game.Pixel(kStriker[0], kStriker[1]), kRed) << game.log;
            EXPECT_EQ(game.Pixel(kQuad[0], kQuad[1]), kBlue) << game.log;
            // After: the emptied striker gone, the victim as the script left it, and the quad
            // the update took after the victim drawn.
            EXPECT_EQ(game.PixelAfter(kVictim[0], kVictim[1]), c.victimAfter) << game.log;
            EXPECT_EQ(game.PixelAfter(kStriker[0], kStriker[1]), kBlue) << game.log;
            EXPECT_EQ(game.PixelAfter(kQuad[0], kQuad[1]), kGreen) << game.log;
            EXPECT_EQ(game.PixelAfter(kCorner[0], kCorner[1]), kBlue) << game.log;
        }
}
