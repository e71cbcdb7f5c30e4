#pragma once

// The cursor the player draws itself at the end of the frame, over the game, when a
// cursor texture is set to be drawn in software.

#include "Runtime/Math/Vector2.h"

namespace Cursors
{
    struct SoftwareCursorRect
    {
        int left, top, width, height;
    };

    // textureInstanceID 0 clears it.
    void SetSoftwareCursor(int textureInstanceID, int width, int height, const Vector2f& hotspot);
    int GetSoftwareCursorInstanceID();
    Vector2f GetCursorHotspot();
    // Drawn downwards from its top edge: the height is negative.
    SoftwareCursorRect ComputeSoftwareCursorRect(const Vector2f& mouse, const Vector2f& hotspot, int width, int height);
    // The rectangle the cursor takes this frame; false when none is to be drawn.
    bool GetSoftwareCursorRect(const Vector2f& mouse, SoftwareCursorRect& rect);
    void RenderSoftwareCursor();
}
