#pragma once

// A data folder whose first scene drops a 1 x 1 box body from y = 10 onto a static
// 10 x 1 ground box at the origin; the box carries the "RestReporter" test script,
// which prints its height after 2 and 2.5 seconds and quits.

#include <string>

bool WritePhysics2DDropFolder(const std::string& dataFolder);

// A data folder whose box, carrying the "ContactReporter2D" test script, falls from
// y = 10 through a static 4 x 1 trigger at y = 5 onto the 10 x 1 ground box at the
// origin; the script prints the messages it hears and its queries' answers, and quits.
bool WritePhysics2DContactFolder(const std::string& dataFolder);

// The drop scene with the "PlatformRider2D" test script on the box: it jumps the box
// up through a one-way platform it makes, then sets it on a surface effector.
bool WritePhysics2DPlatformFolder(const std::string& dataFolder);

// The drop scene with a damaged game object beside it: "Edge Without Transform" holds a
// 2D edge collider and no Transform. When listed is false the collider still names its
// game object, but the game object's list holds an empty entry instead.
bool WritePhysics2DDropFolderWithEdgeWithoutTransform(const std::string& dataFolder, bool listed);
