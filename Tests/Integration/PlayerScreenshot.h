#pragma once

// A screenshot the player wrote, read back for the tests that judge what it showed.

#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Math/Color.h"

struct PlayerFrame
{
    int width = 0, height = 0;
    std::vector<ColorRGBA32> pixels;  // bottom row first
};

// False when the file is missing or no PNG.
bool ReadPlayerFrame(const std::filesystem::path& path, PlayerFrame& frame);

// What the X server at that display shows on its first screen, read from its root
// window: the picture the user sees, whatever the player thinks it drew. False when the
// server cannot be reached.
bool ReadScreenDump(const std::string& display, PlayerFrame& frame);

// The pixels of the frame that are near the colour (each channel within the tolerance),
// with their bounding box; none found leaves the box empty (right < left).
struct ColorRegion
{
    int count = 0;
    int left = 1 << 30, bottom = 1 << 30, right = -1, top = -1;  // inclusive, rows from the bottom
    float CentreX() const { return (left + right) * 0.5f; }
    float CentreY() const { return (bottom + top) * 0.5f; }
};
ColorRegion FindColor(const PlayerFrame& frame, ColorRGBA32 color, int tolerance = 40);
