/*
 * Computes the overlap of two rectangles from their inclusive right and bottom edges, leaving this
 * rectangle unchanged when there is none.
 */
#include "External/prcore/rect.h"

#include <algorithm>

namespace prcore
{
    bool Rect::Intersect(const Rect& a, const Rect& b)
    {
        const int32_t aRight = a.x + a.width - 1, aBottom = a.y + a.height - 1;
        const int32_t bRight = b.x + b.width - 1, bBottom = b.y + b.height - 1;
        if (aRight < b.x || aBottom < b.y || bRight < a.x || bBottom < a.y)
            return false;
        const int32_t left = std::max(a.x, b.x), top = std::max(a.y, b.y);
        const int32_t right = std::min(aRight, bRight), bottom = std::min(aBottom, bBottom);
        // Catches empty input lying inside the other rectangle: with width 0 at x = 5, right is 4
        // and left is 5.
        if (right < left || bottom < top)
            return false;
        x = left;
        y = top;
        width = right - left + 1;
        height = bottom - top + 1;
        return true;
    }
}
