#include "Runtime/Input/Cursor.h"

#include "Runtime/BaseClasses/Object.h"

namespace
{
    int gDefaultCursor = 0;
}

namespace Cursors
{
    void InitializeCursors(Object* defaultCursor, const Vector2f&)
    {
        gDefaultCursor = defaultCursor != nullptr ? defaultCursor->GetInstanceID() : 0;
    }

    int GetDefaultCursorInstanceID()
    {
        return gDefaultCursor;
    }
}
