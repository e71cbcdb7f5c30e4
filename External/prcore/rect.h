#pragma once

#include <cstdint>

namespace prcore
{
    struct Rect
    {
        int32_t x, y, width, height;

        Rect() : x(0), y(0), width(0), height(0) {}
        Rect(int32_t inX, int32_t inY, int32_t inWidth, int32_t inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

        float GetAspect() const { return float(width) / float(height); }
        bool PointInside(int32_t px, int32_t py) const { return px >= x && px < x + width && py >= y && py < y + height; }
        // Stores the overlap of a and b; edges are inclusive, so touching rectangles do not overlap.
        bool Intersect(const Rect& a, const Rect& b);
    };
}
