// Components a script adds come as fresh ones do: a particle system brings its renderer,
// whose particle shows in the screen dump; a mesh collider added beside a mesh filter takes
// its mesh, and so do the plane and the quad a script creates: a sphere dropped on each
// rests on it and a ray cast down hits it.
#include <gtest/gtest.h>
#include <string>

#include "Tests/Integration/ScriptedPlayer.h"

TEST(AddedComponentsPlayer, AddedParticleSystemsDrawAndAddedMeshCollidersCatchBodiesAndRays)
{
    const HeadlessScriptedGame game = PlayHeadlessScriptedGame("added", "AddedComponents", nullptr);
    ASSERT_EQ(game.status, 0) << game.log;
    EXPECT_NE(game.lines.find("particle renderer True\n"), std::string::npos) << game.log;
    EXPECT_NE(game.lines.find("collider mesh True\n"), std::string::npos) << game.log;
    // A sphere of radius 0.5 resting on a floor at height 0; a ray beside it meets the floor.
    const char* const floors[][2] = { { "filter", "Floor filter" }, { "plane", "Plane" }, { "quad", "Quad" } };
    for (const auto& floor : floors)
    {
        EXPECT_NE(game.lines.find(std::string("rest ") + floor[0] + " 0.50\n"), std::string::npos) << floor[0] << "\n" << game.log;
        EXPECT_NE(game.lines.find(std::string("ray ") + floor[0] + " 0.00 " + floor[1] + "\n"), std::string::npos) << floor[0] << "\n" << game.log;
    }
    ASSERT_TRUE(game.pictureRead) << game.log;
    // The particle, half a unit across at the middle of the camera's two units; black around it.
    EXPECT_EQ(game.Pixel(32, 32), "255,0,0") << game.log;
    EXPECT_EQ(game.Pixel(4, 4), "0,0,0");
}
