#pragma once

// The pointer: its place on the desktop and the movement since the last reading.

namespace platform
{
// Global desktop coordinates, origin at the top-left of the main display.
void GetGlobalMousePosition(float& x, float& y);
// Movement since the previous call, y downward.
void GetLastMouseDelta(int& dx, int& dy);
}
