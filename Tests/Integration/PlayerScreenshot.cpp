/*
 * Turns a picture of the player into a PlayerFrame, either by decoding a PNG file or by copying
 * the root window of an X server, and then searches such a frame for a colour. Both readers report
 * failure through their return value and fill rows from the bottom up, so FindColor gives the same
 * coordinates for either source. Nothing is shared between calls: each dump loads Xlib, opens its
 * own connection and releases both before it returns.
 */
#include "Tests/Integration/PlayerScreenshot.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <dlfcn.h>

#include "Runtime/Graphics/ImageConversion.h"

bool ReadPlayerFrame(const std::filesystem::path& path, PlayerFrame& frame)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields an empty buffer here, so the failure shows up at the
    // decoder's error check. The extra parentheses keep this from being parsed as a function
    // declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    PngDecoder decoder;
    decoder.SetData(bytes.data(), bytes.size());
    if (decoder.HasError())
        return false;
    frame.width = int(decoder.GetWidth());
    frame.height = int(decoder.GetHeight());
    // Widening before the multiplication keeps the product out of int range limits.
    frame.pixels.resize(size_t(frame.width) * frame.height);
    decoder.DecodePixels(reinterpret_cast<uint8_t*>(frame.pixels.data()), frame.width * 4, true, kTexFormatRGBA32);
    // Asked again because the pixel data can fail after the size was read. The frame is already
    // resized by then, so its contents count only when this returns true.
    return !decoder.HasError();
}

namespace
{
    // The few Xlib calls of a screen dump, loaded at run time: the test programs link no
    // window system of their own.
    class XlibCalls
    {
    public:
        XlibCalls() : m_Library(dlopen("libX11.so.6", RTLD_NOW)) {}
        ~XlibCalls()
        {
            if (m_Library != nullptr)
                dlclose(m_Library);
        }
        // F must match the C signature exactly, as the cast checks nothing. A missing library and
        // a missing symbol both give null.
        template<class F> F Function(const char* name) const
        {
            return m_Library != nullptr ? reinterpret_cast<F>(dlsym(m_Library, name)) : nullptr;
        }

    private:
        void* m_Library;
    };
}

bool ReadScreenDump(const std::string& display, PlayerFrame& frame)
{
    // Must outlive every pointer taken from it below, since its destructor unloads the library.
    XlibCalls x;
    auto openDisplay = x.Function<void* (*)(const char*)>("XOpenDisplay");
    auto closeDisplay = x.Function<int (*)(void*)>("XCloseDisplay");
    auto defaultRoot = x.Function<unsigned long (*)(void*)>("XDefaultRootWindow");
    auto displayWidth = x.Function<int (*)(void*, int)>("XDisplayWidth");
    auto displayHeight = x.Function<int (*)(void*, int)>("XDisplayHeight");
    auto getImage = x.Function<void* (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int)>("XGetImage");
    auto getPixel = x.Function<unsigned long (*)(void*, int, int)>("XGetPixel");
    auto destroyImage = x.Function<int (*)(void*)>("XDestroyImage");
    auto defaultDepth = x.Function<int (*)(void*, int)>("XDefaultDepth");
    auto defaultScreen = x.Function<int (*)(void*)>("XDefaultScreen");
    if (openDisplay == nullptr || closeDisplay == nullptr || getImage == nullptr || getPixel == nullptr || destroyImage == nullptr ||
        defaultDepth == nullptr)
        return false;
    void* connection = openDisplay(display.c_str());
    if (connection == nullptr)
        return false;
    // The screen the display names (":N.1" is the second).
    const int screen = defaultScreen != nullptr ? defaultScreen(connection) : 0;
    const int width = displayWidth(connection, screen), height = displayHeight(connection, screen);
    const bool highColor = defaultDepth(connection, screen) == 16;
    // Every plane, in the server's own layout: 0xRRGGBB, or 5, 6 and 5 bits on a 16-bit screen.
    void* image = getImage(connection, defaultRoot(connection), 0, 0, unsigned(width), unsigned(height), ~0ul, 2);
    if (image != nullptr)
    {
        // The frame is touched only once an image exists; a failed dump leaves it as it was.
        frame.width = width;
        frame.height = height;
        frame.pixels.resize(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int column = 0; column < width; ++column)
            {
                const unsigned long pixel = getPixel(image, column, y);
                // X counts rows from the top, so with a height of 240 row 0 lands in row 239. The
                // 16-bit channels are stretched to the full byte: 31 becomes 255 and 16 becomes
                // 131.
                frame.pixels[size_t(height - 1 - y) * width + column] =
                    highColor ? ColorRGBA32(uint8_t(((pixel >> 11) & 31) * 255 / 31), uint8_t(((pixel >> 5) & 63) * 255 / 63),
                                            uint8_t((pixel & 31) * 255 / 31), 255)
                              : ColorRGBA32(uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel), 255);
            }
        destroyImage(image);
    }
    closeDisplay(connection);
    return image != nullptr;
}

ColorRegion FindColor(const PlayerFrame& frame, ColorRGBA32 color, int tolerance)
{
    ColorRegion region;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
        {
            const ColorRGBA32& pixel = frame.pixels[size_t(y) * frame.width + x];
            // A difference equal to the tolerance still matches: for red 200 and tolerance 40, 160
            // passes and 159 does not. Alpha is ignored.
            if (std::abs(pixel.r - color.r) > tolerance || std::abs(pixel.g - color.g) > tolerance || std::abs(pixel.b - color.b) > tolerance)
                continue;
            ++region.count;
            // The box starts inside out, so the first match sets all four sides. Matches at
            // columns 3 and 7 give left 3, right 7 and a centre of 5.
            region.left = std::min(region.left, x);
            region.right = std::max(region.right, x);
            region.bottom = std::min(region.bottom, y);
            region.top = std::max(region.top, y);
        }
    return region;
}
