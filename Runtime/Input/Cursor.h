#pragma once

// The default and current mouse cursor, and a cache of native cursors per texture. A
// texture cursor is either a native cursor made from its pixels, or drawn by the
// engine itself (software) while the native cursor is an invisible one. The platform's
// native cursors are reached through calls the shell sets at start-up. Main thread only.

#include "Runtime/Math/Vector2.h"

class Object;

namespace Cursors
{
    enum CursorMode { kAutoCursor = 0, kForceSoftwareCursor = 1 };

    // What the shell does with native cursors; every call may be missing.
    struct NativeCursorCalls
    {
        // A new native cursor from a 2D texture's pixels; null when none can be made.
        void* (*createFromTexture)(Object& texture, const Vector2f& hotspot);
        // A new native cursor from the built-in black texture, hotspot (0, 0).
        void* (*createFromBlackTexture)();
        // The system arrow, owned by the system.
        void* (*arrow)();
        void (*apply)(void* cursor);
        void (*destroy)(void* cursor);
        // The size the engine draws a software cursor texture at.
        void (*textureSize)(Object& texture, int& width, int& height);
    };
    // Answers the calls set before.
    const NativeCursorCalls* SetNativeCursorCalls(const NativeCursorCalls* calls);

    // The default cursor texture; null selects the system arrow.
    void InitializeCursors(Object* defaultCursor, const Vector2f& hotspot);
    // Instance ID of the texture last installed as the default cursor, 0 for the arrow.
    int GetDefaultCursorInstanceID();
    // A null texture restores the default cursor.
    void SetCursor(Object* texture, const Vector2f& hotspot, CursorMode mode);
    // Applies the current native cursor again.
    void ResetCursor();
    // The texture the engine draws as the cursor, loaded when needed; null for none.
    Object* GetSoftwareCursor();
    void* GetHardwareCursor();
    // Frees the cache and the manager.
    void CleanupCursors();
}
