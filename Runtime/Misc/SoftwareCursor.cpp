/*
 * Keeps one software cursor for the whole process and draws it as a screen texture at the mouse
 * position. Setting the cursor only stores its state; each render call then reads the mouse, asks
 * for the rectangle and draws if there is one. A zero texture ID, a hidden cursor or a missing
 * input manager means nothing is drawn.
 */
#include "Runtime/Misc/SoftwareCursor.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerGraphics.h"

namespace
{
    struct SoftwareCursorState
    {
        int textureInstanceID = 0;
        int width = 0;
        int height = 0;
        Vector2f hotspot = Vector2f(0, 0);
    };
    SoftwareCursorState s_Cursor;
}

void Cursors::SetSoftwareCursor(int textureInstanceID, int width, int height, const Vector2f& hotspot)
{
    s_Cursor.textureInstanceID = textureInstanceID;
    s_Cursor.width = width;
    s_Cursor.height = height;
    s_Cursor.hotspot = hotspot;
}

int Cursors::GetSoftwareCursorInstanceID() { return s_Cursor.textureInstanceID; }
Vector2f Cursors::GetCursorHotspot() { return s_Cursor.hotspot; }

Cursors::SoftwareCursorRect Cursors::ComputeSoftwareCursorRect(const Vector2f& mouse, const Vector2f& hotspot, int width, int height)
{
    SoftwareCursorRect rect;
    rect.left = static_cast<int>(mouse.x - hotspot.x);
    // The hotspot's y is added because y grows upwards here: mouse (100, 200), hotspot (4, 6) and
    // size 32 give left 96, top 206 and height -32, reaching down to 174.
    rect.top = static_cast<int>(mouse.y + hotspot.y);
    rect.width = width;
    rect.height = -height;
    return rect;
}

bool Cursors::GetSoftwareCursorRect(const Vector2f& mouse, SoftwareCursorRect& rect)
{
    if (s_Cursor.textureInstanceID == 0 || !GetPlayerGraphics().GetShowCursor())
        return false;
    rect = ComputeSoftwareCursorRect(mouse, s_Cursor.hotspot, s_Cursor.width, s_Cursor.height);
    return true;
}

void Cursors::RenderSoftwareCursor()
{
    InputManager* input = GetInputManagerPtr();
    SoftwareCursorRect rect;
    if (input == nullptr || !GetSoftwareCursorRect(Vector2f(input->m_MousePos[0], input->m_MousePos[1]), rect))
        return;
    GetPlayerGraphics().DrawScreenTexture(s_Cursor.textureInstanceID, rect.left, rect.top, rect.width, rect.height);
}
