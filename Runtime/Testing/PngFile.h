#pragma once

// Reads a PNG file (a screenshot the player wrote) as 8-bit RGB, rows from the top.
// Test programs only.

#include <png.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct PngRgbImage
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

inline bool ReadPngRgb(const std::string& path, PngRgbImage& out)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}
