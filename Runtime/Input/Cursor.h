#pragma once

// The default and current mouse cursor.

class Object;
class Vector2f;

namespace Cursors
{
    // The default cursor texture; null selects the system arrow.
    void InitializeCursors(Object* defaultCursor, const Vector2f& hotspot);
    // Instance ID of the texture last installed as the default cursor, 0 for the arrow.
    int GetDefaultCursorInstanceID();
}
