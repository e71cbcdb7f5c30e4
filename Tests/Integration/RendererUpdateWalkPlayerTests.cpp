// A script that, from OnBecameInvisible during the renderers' update, destroys the renderer
// the update takes next or deactivates its game object, destroys the renderer it is called
// for, or renders a camera: the update goes on with the renderers after it, a camera rendered
// there sees the renderers the update has not reached yet as they are this frame, and the
// game plays on and draws what is left, on every device row.
//
// Two legacy particle renderers, "Victim" at the top left and "Striker" at the top right,
// both stored with an emitter that keeps them full. In one frame the script empties both
// emitters and enables a green quad at the bottom: the emitters' step queues both sparks
// for the update, in front of the quad. The emptied sparks leave the scene there; the first
// to leave strikes, whichever of the two the update takes first.
#include <gtest/gtest.h>
#include <string>

#include "Runtime/Shaders/Material.h"
#include "Tests/Integration/ScriptedPlayer.h"

namespace
{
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

TEST(RendererUpdateWalkPlayer, OnBecameInvisibleDuringTheUpdateMayDestroyOrDeactivateTheNextRendererDestroyItsOwnOrRenderACamera)
{
    struct Case { const char* what; const char* director; const char* line; bool rendersDuring; };
    const Case kCases[] = {
        { "the next renderer destroyed", "RendererWalkDestroyNext", "struck 1 striker active other gone\n", false },
        { "the next renderer's game object deactivated", "RendererWalkDeactivateNext", "struck 1 striker active other inactive\n", false },
        { "its own renderer destroyed", "RendererWalkDestroyOwn", "struck 1 striker gone other active\n", false },
        { "a camera rendered", "RendererWalkRenderDuring", "struck 1 striker active other active\n", true },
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
            // After: both emptied sparks gone, and the quad, which the update takes after
            // them, drawn.
            EXPECT_EQ(game.PixelAfter(kVictim[0], kVictim[1]), kBlue) << game.log;
            EXPECT_EQ(game.PixelAfter(kStriker[0], kStriker[1]), kBlue) << game.log;
            EXPECT_EQ(game.PixelAfter(kQuad[0], kQuad[1]), kGreen) << game.log;
            EXPECT_EQ(game.PixelAfter(kCorner[0], kCorner[1]), kBlue) << game.log;
            EXPECT_EQ(game.duringRead, c.rendersDuring) << game.log;
            if (!c.rendersDuring || !game.duringRead)
                continue;
            // The camera rendered by the first sparks to leave sees the quad enabled this
            // frame and both emptied sparks out of the scene, though the update that sent
            // the message has not reached the quad and the other sparks yet.
            EXPECT_EQ(game.PixelDuring(kVictim[0], kVictim[1]), kBlue) << game.log;
            EXPECT_EQ(game.PixelDuring(kStriker[0], kStriker[1]), kBlue) << game.log;
            EXPECT_EQ(game.PixelDuring(kQuad[0], kQuad[1]), kGreen) << game.log;
            EXPECT_EQ(game.PixelDuring(kCorner[0], kCorner[1]), kBlue) << game.log;
        }
}

// Outside the update: a renderer a script destroys leaves the scene as it goes, and its own
// OnBecameInvisible destroys it first; the game plays on without it.
TEST(RendererUpdateWalkPlayer, RendererDestroyedByItsOwnOnBecameInvisibleWhileBeingDestroyedLeavesTheGamePlaying)
{
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        SCOPED_TRACE(device.name);
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame("rendererwalk", "RendererWalkDestroyedTwice", &AddVictimAndStriker, &device);
        EXPECT_EQ(game.status, 0) << game.log;
        if (game.status != 0)
            continue;
        ExpectPlayedOn(device, game.log);
        EXPECT_NE(game.lines.find("struck 1 striker gone other active\n"), std::string::npos) << game.log;
        EXPECT_EQ(game.log.find("Exception"), std::string::npos) << game.log;
        ASSERT_TRUE(game.pictureRead && game.afterRead) << game.log;
        EXPECT_EQ(game.Pixel(kVictim[0], kVictim[1]), kRed) << game.log;
        EXPECT_EQ(game.PixelAfter(kVictim[0], kVictim[1]), kBlue) << game.log;
        EXPECT_EQ(game.PixelAfter(kStriker[0], kStriker[1]), kRed) << game.log;
        EXPECT_EQ(game.PixelAfter(kQuad[0], kQuad[1]), kGreen) << game.log;
    }
}

// The same for a skinned renderer: destroyed by a script, it leaves the scene as it goes and
// its own OnBecameInvisible destroys it first; the game plays on without it. Without the
// renderer's check of its own instance ID a read of the freed renderer follows: the address
// checker's build reports it on every row, but the plain build, though it fills freed blocks,
// does not read the fill there and passes.
TEST(RendererUpdateWalkPlayer, SkinnedRendererDestroyedByItsOwnOnBecameInvisibleWhileBeingDestroyedLeavesTheGamePlaying)
{
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        SCOPED_TRACE(device.name);
        const HeadlessScriptedGame game = PlayHeadlessScriptedGame("skinnedtwice", "SkinnedDestroyedTwice", nullptr, &device);
        EXPECT_EQ(game.status, 0) << game.log;
        if (game.status != 0)
            continue;
        ExpectPlayedOn(device, game.log);
        EXPECT_EQ(game.lines, "seen True calls 1 renderer gone object active\n") << game.log;
        EXPECT_EQ(game.log.find("Exception"), std::string::npos) << game.log;
    }
}
