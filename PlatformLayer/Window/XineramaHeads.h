#pragma once

// The heads of an X server that joins several screens into one desktop (Xinerama):
// SDL lists such a desktop as one display, the player lists each head. Empty when the
// server has no such heads or the X libraries cannot be loaded.

#include <vector>
#include "PlatformLayer/Window/Window.h"

namespace platform
{
std::vector<DisplayBounds> QueryXineramaHeads();
}
