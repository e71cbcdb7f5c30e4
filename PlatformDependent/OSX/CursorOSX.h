#pragma once

// Native cursors made from textures, and the calls through which the engine's cursor
// manager reaches them.

#include <cstdint>
#include <vector>
#include "Runtime/Math/Vector2.h"

class Texture2D;
namespace platform { struct NativeCursor; }

// The texture's pixels at its GL size as RGBA rows from the top (the texture's own
// rows run from the bottom); false when it has none.
bool GetCursorImageRows(const Texture2D& texture, std::vector<uint8_t>& rows, int& width, int& height);
platform::NativeCursor* CreateNSCursor(const Texture2D& texture, const Vector2f& hotspot);
// Gives the cursor manager the native cursors; before the engine's settings load.
void InstallNativeCursors();
