#pragma once

// Test programs that render on the headless context: the window system must not be
// found even on a machine that has one, so the path CI takes is the one tested.
// Include in one file of the program and call at static initialisation.

#include <cstdlib>

inline bool ForgetWindowSystemForTests()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    return true;
}
