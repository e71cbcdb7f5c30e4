#pragma once

// The window system's mouse cursors: colour cursors made from pixels, the system
// arrow, and which one is shown. Without a window system none can be made.

#include <cstdint>

namespace platform
{
struct NativeCursor;

// RGBA 8-bit pixels, rows from the top, straight (not premultiplied) alpha; the hotspot
// in pixels from the top-left corner. Null when no cursor can be made.
NativeCursor* CreateColorCursor(const uint8_t* rgbaRowsFromTop, int width, int height, int hotspotX, int hotspotY);
// The system's arrow; never destroyed by the caller. Null without a window system.
NativeCursor* GetArrowCursor();
void ShowNativeCursor(NativeCursor* cursor);
void DestroyNativeCursor(NativeCursor* cursor);
}
