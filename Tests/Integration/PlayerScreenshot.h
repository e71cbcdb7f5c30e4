#pragma once

// A screenshot the player wrote, read back for the tests that judge what it showed.

#include <filesystem>
#include <vector>

#include "Runtime/Math/Color.h"

struct PlayerFrame
{
    int width = 0, height = 0;
    std::vector<ColorRGBA32> pixels;  // bottom row first
};

// False when the file is missing or no PNG.
bool ReadPlayerFrame(const std::filesystem::path& path, PlayerFrame& frame);
