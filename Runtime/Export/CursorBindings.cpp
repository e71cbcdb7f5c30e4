#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/Cursor.h"
#include "Runtime/Math/Vector2.h"

namespace
{
    // A null or destroyed texture restores the default cursor.
    void Cursor_CUSTOM_INTERNAL_CALL_SetCursor(ReadOnlyScriptingObjectOfType<Texture2D> texture, const Vector2f* hotspot, int mode)
    {
        Cursors::SetCursor(texture.GetPtr(), *hotspot, mode == Cursors::kForceSoftwareCursor ? Cursors::kForceSoftwareCursor : Cursors::kAutoCursor);
    }
    ScriptingBool Cursor_Get_Custom_PropVisible() { return GetScreenManager().GetShowCursor(); }
    void Cursor_Set_Custom_PropVisible(ScriptingBool visible) { GetScreenManager().SetShowCursor(visible != 0); }
    int Cursor_Get_Custom_PropLockState() { return GetScreenManager().GetLockCursor(); }
    void Cursor_Set_Custom_PropLockState(int mode) { GetScreenManager().SetLockCursor(mode); }
}

#define ORLIM_CURSOR_ICALLS(ICALL)                                                              \
    ICALL("OrlimEngine.Cursor::INTERNAL_CALL_SetCursor", Cursor_CUSTOM_INTERNAL_CALL_SetCursor) \
    ICALL("OrlimEngine.Cursor::get_visible", Cursor_Get_Custom_PropVisible)                     \
    ICALL("OrlimEngine.Cursor::set_visible", Cursor_Set_Custom_PropVisible)                     \
    ICALL("OrlimEngine.Cursor::get_lockState", Cursor_Get_Custom_PropLockState)                 \
    ICALL("OrlimEngine.Cursor::set_lockState", Cursor_Set_Custom_PropLockState)

ORLIM_DEFINE_BINDINGS_GROUP(Cursor, ORLIM_CURSOR_ICALLS)
