// The script calls of the immediate-mode GUI's state, controls, windows and clip stack.
// Every call works on the current GUI state; styles arrive as the native pointer that the
// managed style holds, contents as managed GUI contents converted into the shared one.
#include <cctype>
#include <string>

#include "PlatformLayer/Clipboard/Clipboard.h"
#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIUtils.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/UTF16String.h"

namespace
{
    // Exposes the immediate-mode GUI to scripts as thin functions that fetch the current GUI state
    // on each call and then read a field, write one, or hand over to the IMGUI code. Short-lived
    // drawing values sit in the OnGUI state, keyboard focus and windows in the multi-frame state,
    // and the hot control and permanent ID counter in the eternal state. Calls that change the
    // clip stack also need the current event. Rectangles, colors and vectors cross the script
    // boundary mostly by pointer, and some are rewritten in place. Tables and export functions at
    // the end bind the functions to their managed names.
    GUIState& State() { return GetGUIState(); }
    // Dereferences the current event without a check, so Push, Pop, Reapply and SetMatrix below
    // may only be called while the GUI state has an event set.
    InputEvent& CurrentEvent() { return *GetGUIState().currentEvent; }
    // Keeps an unset text distinct from an empty one: a null pointer becomes a null script string.
    MonoString* ScriptString(const UTF16String* text) { return text != nullptr ? text->GetScriptingString() : nullptr; }
    // Materials and skins are returned to scripts through this one conversion from native object
    // to managed wrapper.
    MonoObject* Wrap(Object* object) { return Scripting::ScriptingWrapperFor(object); }

    // The system's boolean reading of a preference: a non-zero number or a "YES"/"true"/"1" text.
    bool ReadPreferenceBoolean(const char* appID, const char* key, bool& value)
    {
        PreferenceValue stored;
        // On a false return the caller's value is left untouched, so whatever it was initialized
        // with acts as the default.
        if (!AppPreferences::CopyAppValue(appID, key, stored))
            return false;
        if (stored.kind == PreferenceValue::kNumber)
        {
            // One kind covers whole and real numbers, so IsReal selects which field to test. A
            // real 0.5 reads as true and an integer 0 as false.
            value = stored.IsReal() ? stored.real != 0.0 : stored.integer != 0;
            return true;
        }
        // Any kind other than number or string is reported like a missing preference.
        if (stored.kind != PreferenceValue::kString)
            return false;
        std::string text;
        // The cast to unsigned char matters because tolower is undefined for negative values other
        // than EOF, which a signed char gives for bytes above 127.
        for (char c : stored.bytes)
            text += char(std::tolower(static_cast<unsigned char>(c)));
        // The whole text must match: "YES" becomes "yes" and reads as true, while "on" or "yes "
        // with a trailing space reads as false.
        value = text == "yes" || text == "true" || text == "1";
        // True here means that a value was found, even when that value is false. The caller needs
        // the two answers kept apart.
        return true;
    }

    // ---- OrlimEngine.GUI

    void GUI_CUSTOM_INTERNAL_get_color(ColorRGBAf* out) { *out = State().m_OnGUIState.color; }
    // The three color setters copy the struct the script points to, without a null check, so the
    // pointer must be valid for the call. The new color is in the OnGUI state as soon as the
    // setter returns.
    void GUI_CUSTOM_INTERNAL_set_color(const ColorRGBAf* value) { State().m_OnGUIState.color = *value; }
    void GUI_CUSTOM_INTERNAL_get_backgroundColor(ColorRGBAf* out) { *out = State().m_OnGUIState.backgroundColor; }
    void GUI_CUSTOM_INTERNAL_set_backgroundColor(const ColorRGBAf* value) { State().m_OnGUIState.backgroundColor = *value; }
    void GUI_CUSTOM_INTERNAL_get_contentColor(ColorRGBAf* out) { *out = State().m_OnGUIState.contentColor; }
    void GUI_CUSTOM_INTERNAL_set_contentColor(const ColorRGBAf* value) { State().m_OnGUIState.contentColor = *value; }
    // The flag is stored as a number: any non-zero value reads as true, and the setter writes
    // exactly 1 or 0. The enabled flag follows the same scheme.
    ScriptingBool GUI_Get_Custom_PropChanged() { return State().m_OnGUIState.changed != 0; }
    void GUI_Set_Custom_PropChanged(ScriptingBool value) { State().m_OnGUIState.changed = value ? 1 : 0; }
    ScriptingBool GUI_Get_Custom_PropEnabled() { return State().m_OnGUIState.enabled != 0; }
    void GUI_Set_Custom_PropEnabled(ScriptingBool value) { State().m_OnGUIState.enabled = value ? 1 : 0; }

    MonoString* GUI_CUSTOM_Internal_GetTooltip()
    {
        const OnGUIState& onGUI = State().m_OnGUIState;
        // The mouse tooltip wins, and the keyboard one is used only when no mouse tooltip is set.
        // With neither set, the script gets null.
        return ScriptString(onGUI.mouseTooltip != nullptr ? onGUI.mouseTooltip : onGUI.keyTooltip);
    }

    // Writes the same text to both tooltips, so setting one from script also replaces the fallback
    // that the getter above would use.
    void GUI_CUSTOM_Internal_SetTooltip(ICallString tooltip)
    {
        UTF16String text(tooltip.AsUTF8().c_str());
        State().m_OnGUIState.SetMouseTooltip(text);
        State().m_OnGUIState.SetKeyTooltip(text);
    }

    // Has no fallback to the keyboard tooltip, so it can return null while Internal_GetTooltip
    // returns text.
    MonoString* GUI_CUSTOM_Internal_GetMouseTooltip() { return ScriptString(State().m_OnGUIState.mouseTooltip); }
    // This is the depth value that scripts set; the nesting depth returned by Internal_GetGUIDepth
    // is a different field.
    int GUI_Get_Custom_PropDepth() { return State().m_OnGUIState.depth; }
    void GUI_Set_Custom_PropDepth(int depth) { State().m_OnGUIState.depth = depth; }

    void GUI_CUSTOM_INTERNAL_CALL_DoLabel(const Rectf* rect, MonoObject* content, GUIStyle* style)
    {
        // The converted content is shared between calls and the next conversion reuses it, so it
        // serves only for the duration of this call. The rectangle and the style are dereferenced
        // unchecked and must not be null.
        IMGUI::GUILabel(State(), *rect, MonoGUIContentToTempNative(content), *style);
    }

    void GUI_CUSTOM_InitializeGUIClipTexture() { InitializeGUIClipTexture(); }
    MonoObject* GUI_Get_Custom_PropBlendMaterial() { return Wrap(GetGUIBlendMaterial()); }
    MonoObject* GUI_Get_Custom_PropBlitMaterial() { return Wrap(GetGUIBlitMaterial()); }

    ScriptingBool GUI_CUSTOM_INTERNAL_CALL_DoButton(const Rectf* rect, MonoObject* content, GUIStyle* style)
    {
        return IMGUI::GUIButton(State(), *rect, MonoGUIContentToTempNative(content), *style);
    }

    // Order matters: the name is stored for the next keyboard control, so a script has to call
    // this before it draws the control it wants to name.
    void GUI_CUSTOM_SetNextControlName(ICallString name) { State().m_OnGUIState.SetNameOfNextKeyboardControl(name.AsUTF8()); }
    MonoString* GUI_CUSTOM_GetNameOfFocusedControl() { return scripting_string_new(State().GetNameOfFocusedControl()); }
    // Looks the control up by the name given through SetNextControlName, not by its ID.
    void GUI_CUSTOM_FocusControl(ICallString name) { State().FocusKeyboardControl(name.AsUTF8()); }

    ScriptingBool GUI_CUSTOM_INTERNAL_CALL_DoToggle(const Rectf* rect, int controlID, ScriptingBool value, MonoObject* content, GUIStyle* style)
    {
        // Unlike label and button, the toggle gets its control ID from the script. The ID comes
        // second in the script call but last in the native one. The returned value is the toggle's
        // state as GUIToggle reports it, which the script must store itself.
        return IMGUI::GUIToggle(State(), *rect, value != 0, MonoGUIContentToTempNative(content), *style, controlID);
    }

    // Reads the preference again on each call, so a change to the system setting is seen without a
    // restart as soon as the preference layer reports it.
    ScriptingBool GUI_Get_Custom_PropUsePageScrollbars()
    {
        // Paging scrollbars unless the system prefers jumping to the clicked spot.
        bool jumpToSpot = false;
        // The || makes sure the preference is read before jumpToSpot is tested. A missing
        // preference gives true, a stored 0 gives true, and a stored 1 gives false.
        return !ReadPreferenceBoolean("Apple Global Domain", "AppleScrollerPagingBehavior", jumpToSpot) || !jumpToSpot;
    }

    // Does nothing, but stays in the table so that the managed method still resolves to a native
    // function.
    void GUI_CUSTOM_InternalRepaintEditorWindow() {}

    // Shares DoWindow with ordinary windows. The last two arguments are the forced rectangle and
    // the modal flag, both true here, so a modal window always takes the rectangle it is given.
    Rectf GUI_CUSTOM_INTERNAL_CALL_DoModalWindow(int id, const Rectf* rect, MonoObject* function, MonoObject* title, MonoObject* style, MonoObject* skin)
    {
        return IMGUI::DoWindow(State(), id, *rect, function, MonoGUIContentToTempNative(title), style, skin, true, true);
    }

    Rectf GUI_CUSTOM_INTERNAL_CALL_DoWindow(int id, const Rectf* rect, MonoObject* function, MonoObject* title, MonoObject* style, MonoObject* skin,
                                           ScriptingBool forceRect)
    {
        // The script decides whether the rectangle is forced, and the modal flag is false. Style
        // and skin are passed on as managed objects, unlike the controls above, which take a
        // native GUIStyle pointer.
        return IMGUI::DoWindow(State(), id, *rect, function, MonoGUIContentToTempNative(title), style, skin, forceRect != 0, false);
    }

    // The rectangle is only read, so the script gets nothing back through the pointer.
    void GUI_CUSTOM_INTERNAL_CALL_DragWindow(const Rectf* rect) { IMGUI::DragWindow(State(), *rect); }
    void GUI_CUSTOM_BringWindowToFront(int windowID) { IMGUI::BringWindowToFront(State(), windowID); }
    void GUI_CUSTOM_BringWindowToBack(int windowID) { IMGUI::BringWindowToBack(State(), windowID); }
    void GUI_CUSTOM_FocusWindow(int windowID) { IMGUI::FocusWindow(State(), windowID); }
    // Focusing window -1 stands for focusing no window, so -1 must not be used as the ID of a real
    // window.
    void GUI_CUSTOM_UnfocusWindow() { IMGUI::FocusWindow(State(), -1); }
    // Opens the window pass that Internal_EndWindows closes; scripts are expected to call the two
    // as a pair.
    void GUI_CUSTOM_Internal_BeginWindows() { IMGUI::BeginWindows(State(), false, true); }
    void GUI_CUSTOM_Internal_EndWindows() { IMGUI::EndWindows(State(), true); }

    // ---- OrlimEngine.GUILayoutUtility

    Rectf GUILayoutUtility_CUSTOM_Internal_GetWindowRect(int windowID) { return IMGUI::GetWindowRect(State(), windowID); }
    // Returns nothing to the script; the current rectangle can be read back with
    // Internal_GetWindowRect, using the same window ID.
    void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(int windowID, const Rectf* rect) { IMGUI::MoveWindowFromLayout(State(), windowID, *rect); }
    Rectf GUILayoutUtility_CUSTOM_GetWindowsBounds() { return IMGUI::GetWindowsBounds(State()); }

    // ---- OrlimEngine.GUIUtility

    int GUIUtility_CUSTOM_GetControlID(int hint, int focus) { return State().GetControlID(hint, FocusType(focus)); }
    // Takes the overload that also receives the control's rectangle. As in GetControlID, the focus
    // number is cast to FocusType unchecked, so the script must pass a value of that enumeration.
    int GUIUtility_CUSTOM_INTERNAL_CALL_Internal_GetNextControlID2(int hint, int focus, const Rectf* rect)
    {
        return State().GetControlID(hint, FocusType(focus), *rect);
    }
    // Hands out the counter's current value and then advances it: if it stands at 100, this call
    // returns 100 and the next returns 101. It takes neither a hint nor a focus type, and the
    // counter sits in the eternal state, so IDs do not start over with each GUI pass.
    int GUIUtility_CUSTOM_GetPermanentControlID() { return State().eternal->nextControlID++; }
    int GUIUtility_CUSTOM_Internal_GetHotControl() { return State().eternal->hotControl; }
    // Overwrites the hot control unconditionally, without checking which control held it before.
    // The value sits in the eternal state, apart from the keyboard control in the multi-frame
    // state.
    void GUIUtility_CUSTOM_Internal_SetHotControl(int value) { State().eternal->hotControl = value; }
    // Empty, yet registered, so that managed code can call it without a missing-method error.
    void GUIUtility_CUSTOM_UpdateUndoName() {}
    int GUIUtility_Get_Custom_PropKeyboardControl() { return State().m_MultiFrameGUIState.keyboardControl; }
    // A plain store: no lookup by name and no check that a control with this ID exists, in
    // contrast to FocusControl.
    void GUIUtility_Set_Custom_PropKeyboardControl(int value) { State().m_MultiFrameGUIState.keyboardControl = value; }

    void GUIUtility_CUSTOM_SetDidGUIWindowsEatLastEvent(ScriptingBool value)
    {
        // The manager may be absent, in which case the value is dropped silently.
        if (GUIManager* manager = GetGUIManager())
            manager->SetDidGUIWindowsEatLastEvent(value != 0);
    }

    MonoString* GUIUtility_Get_Custom_PropSystemCopyBuffer() { return scripting_string_new(GetClipboardText()); }
    // The UTF-8 text is only relied on during the call, so SetClipboardText has to take what it
    // needs before it returns.
    void GUIUtility_Set_Custom_PropSystemCopyBuffer(ICallString text) { SetClipboardText(text.AsUTF8().c_str()); }
    // The skin mode is passed on as a plain number, with no range check at this level.
    // Internal_GetBuiltinSkin does the same.
    MonoObject* GUIUtility_CUSTOM_Internal_GetDefaultSkin(int skinMode) { return Wrap(GetDefaultSkin(skinMode)); }
    MonoObject* GUIUtility_CUSTOM_Internal_GetBuiltinSkin(int skin) { return Wrap(GetBuiltinSkin(skin)); }
    // Has no native work to do; the entry exists to satisfy the managed declaration.
    void GUIUtility_CUSTOM_Internal_ExitGUI() {}
    int GUIUtility_CUSTOM_Internal_GetGUIDepth() { return State().onGUIDepth; }
    // The flag belongs to the GUI state itself and not to the OnGUI state, and follows the same
    // non-zero convention as the changed flag.
    ScriptingBool GUIUtility_Get_Custom_PropMouseUsed() { return State().mouseUsed != 0; }
    void GUIUtility_Set_Custom_PropMouseUsed(ScriptingBool value) { State().mouseUsed = value ? 1 : 0; }

    ScriptingBool GUIUtility_Get_Custom_PropHasModalWindow()
    {
        const IMGUI::GUIWindowState* windows = State().m_MultiFrameGUIState.windows;
        // The window state can be null, which counts as having no modal window. The null test must
        // come first, as the second operand dereferences the pointer.
        return windows != nullptr && windows->modalWindow != nullptr;
    }

    ScriptingBool GUIUtility_Get_Custom_PropTextFieldInput()
    {
        const InputManager* input = GetInputManagerPtr();
        // Without an input manager the answer is false, and the setter below likewise ignores the
        // value, so a script can use the property whether or not the manager exists.
        return input != nullptr && input->GetTextFieldInput();
    }

    void GUIUtility_Set_Custom_PropTextFieldInput(ScriptingBool value)
    {
        if (InputManager* input = GetInputManagerPtr())
            input->SetTextFieldInput(value != 0);
    }

    // ---- OrlimEngine.GUIClip

    void GUIClip_CUSTOM_INTERNAL_CALL_Push(const Rectf* screenRect, const Vector2f* scrollOffset, const Vector2f* renderOffset, ScriptingBool resetOffset)
    {
        // The current event goes in because changing the clip alters how positions relate to the
        // GUI. The other calls that change the clip state, Pop, Reapply and SetMatrix, also pass
        // it, while the queries do not.
        State().clipState.Push(CurrentEvent(), *screenRect, *scrollOffset, *renderOffset, resetOffset != 0);
    }
    // Undoes one Push, so scripts have to keep the two balanced, also when they leave a group
    // early.
    void GUIClip_CUSTOM_Pop() { State().clipState.Pop(CurrentEvent()); }
    Rectf GUIClip_CUSTOM_GetTopRect() { return State().clipState.GetTopRect(); }
    ScriptingBool GUIClip_Get_Custom_PropEnabled() { return State().clipState.GetEnabled() != 0; }
    // The pointer is both input and output: the point is read, converted and written back. The
    // other three Clip and Unclip calls work the same way, and the pointer's type selects the
    // overload for points or for rectangles.
    void GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Vector2(Vector2f* point) { *point = State().clipState.Unclip(*point); }
    // Not the same as GetTopRect, which asks for the rectangle on top of the clip stack; this one
    // asks the clip state for its topmost physical rectangle.
    Rectf GUIClip_Get_Custom_PropTopmostRect() { return State().clipState.GetTopMostPhysicalRect(); }
    void GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Rect(Rectf* rect) { *rect = State().clipState.Unclip(*rect); }
    void GUIClip_CUSTOM_INTERNAL_CALL_Clip_Vector2(Vector2f* point) { *point = State().clipState.Clip(*point); }
    void GUIClip_CUSTOM_INTERNAL_CALL_Internal_Clip_Rect(Rectf* rect) { *rect = State().clipState.Clip(*rect); }
    void GUIClip_CUSTOM_Reapply() { State().clipState.Reapply(CurrentEvent()); }
    Matrix4x4f GUIClip_CUSTOM_GetMatrix() { return State().clipState.GetMatrix(); }
    // The matrix is changed through the clip state and not by writing a field, so that the clip
    // state can handle the current event along with it.
    void GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix(const Matrix4x4f* matrix) { State().clipState.SetMatrix(CurrentEvent(), *matrix); }
    Rectf GUIClip_Get_Custom_PropVisibleRect() { return State().clipState.GetVisibleRect(); }
    // Returns the result through the output pointer, which must be valid. It reads what the clip
    // state holds and takes no event.
    void GUIClip_CUSTOM_Internal_GetAbsoluteMousePosition(Vector2f* out) { *out = State().clipState.GetAbsoluteMousePosition(); }

    // ---- OrlimEngine.GUISettings

    float GUISettings_CUSTOM_Internal_GetCursorFlashSpeed() { return 2.0f; }
}

// Binds the managed GUI class. A function above is unreachable from scripts until it has a row
// here, and the string must equal the managed class and method name. The C++ parameters have to
// agree with the managed declaration in order and type, since the string says nothing about them.
#define ORLIM_GUI_ICALLS(ICALL)                                                                           \
    ICALL("OrlimEngine.GUI::INTERNAL_get_color", GUI_CUSTOM_INTERNAL_get_color)                           \
    ICALL("OrlimEngine.GUI::INTERNAL_set_color", GUI_CUSTOM_INTERNAL_set_color)                           \
    ICALL("OrlimEngine.GUI::INTERNAL_get_backgroundColor", GUI_CUSTOM_INTERNAL_get_backgroundColor)       \
    ICALL("OrlimEngine.GUI::INTERNAL_set_backgroundColor", GUI_CUSTOM_INTERNAL_set_backgroundColor)       \
    ICALL("OrlimEngine.GUI::INTERNAL_get_contentColor", GUI_CUSTOM_INTERNAL_get_contentColor)             \
    ICALL("OrlimEngine.GUI::INTERNAL_set_contentColor", GUI_CUSTOM_INTERNAL_set_contentColor)             \
    ICALL("OrlimEngine.GUI::get_changed", GUI_Get_Custom_PropChanged)                                     \
    ICALL("OrlimEngine.GUI::set_changed", GUI_Set_Custom_PropChanged)                                     \
    ICALL("OrlimEngine.GUI::get_enabled", GUI_Get_Custom_PropEnabled)                                     \
    ICALL("OrlimEngine.GUI::set_enabled", GUI_Set_Custom_PropEnabled)                                     \
    ICALL("OrlimEngine.GUI::Internal_GetTooltip", GUI_CUSTOM_Internal_GetTooltip)                         \
    ICALL("OrlimEngine.GUI::Internal_SetTooltip", GUI_CUSTOM_Internal_SetTooltip)                         \
    ICALL("OrlimEngine.GUI::Internal_GetMouseTooltip", GUI_CUSTOM_Internal_GetMouseTooltip)               \
    ICALL("OrlimEngine.GUI::get_depth", GUI_Get_Custom_PropDepth)                                         \
    ICALL("OrlimEngine.GUI::set_depth", GUI_Set_Custom_PropDepth)                                         \
    ICALL("OrlimEngine.GUI::INTERNAL_CALL_DoLabel", GUI_CUSTOM_INTERNAL_CALL_DoLabel)                     \
    ICALL("OrlimEngine.GUI::InitializeGUIClipTexture", GUI_CUSTOM_InitializeGUIClipTexture)               \
    ICALL("OrlimEngine.GUI::get_blendMaterial", GUI_Get_Custom_PropBlendMaterial)                         \
    ICALL("OrlimEngine.GUI::get_blitMaterial", GUI_Get_Custom_PropBlitMaterial)                           \
    ICALL("OrlimEngine.GUI::INTERNAL_CALL_DoButton", GUI_CUSTOM_INTERNAL_CALL_DoButton)                   \
    ICALL("OrlimEngine.GUI::SetNextControlName", GUI_CUSTOM_SetNextControlName)                           \
    ICALL("OrlimEngine.GUI::GetNameOfFocusedControl", GUI_CUSTOM_GetNameOfFocusedControl)                 \
    ICALL("OrlimEngine.GUI::FocusControl", GUI_CUSTOM_FocusControl)                                       \
    ICALL("OrlimEngine.GUI::INTERNAL_CALL_DoToggle", GUI_CUSTOM_INTERNAL_CALL_DoToggle)                   \
    ICALL("OrlimEngine.GUI::get_usePageScrollbars", GUI_Get_Custom_PropUsePageScrollbars)                 \
    ICALL("OrlimEngine.GUI::InternalRepaintEditorWindow", GUI_CUSTOM_InternalRepaintEditorWindow)         \
    ICALL("OrlimEngine.GUI::INTERNAL_CALL_DoModalWindow", GUI_CUSTOM_INTERNAL_CALL_DoModalWindow)         \
    ICALL("OrlimEngine.GUI::INTERNAL_CALL_DoWindow", GUI_CUSTOM_INTERNAL_CALL_DoWindow)                   \
    ICALL("OrlimEngine.GUI::INTERNAL_CALL_DragWindow", GUI_CUSTOM_INTERNAL_CALL_DragWindow)               \
    ICALL("OrlimEngine.GUI::BringWindowToFront", GUI_CUSTOM_BringWindowToFront)                           \
    ICALL("OrlimEngine.GUI::BringWindowToBack", GUI_CUSTOM_BringWindowToBack)                             \
    ICALL("OrlimEngine.GUI::FocusWindow", GUI_CUSTOM_FocusWindow)                                         \
    ICALL("OrlimEngine.GUI::UnfocusWindow", GUI_CUSTOM_UnfocusWindow)                                     \
    ICALL("OrlimEngine.GUI::Internal_BeginWindows", GUI_CUSTOM_Internal_BeginWindows)                     \
    ICALL("OrlimEngine.GUI::Internal_EndWindows", GUI_CUSTOM_Internal_EndWindows)

// Holds the rows of two managed classes, GUIUtility and GUIClip, so clip functions are registered
// together with the GUIUtility group and have no group of their own. The names of overloaded
// managed methods are told apart by a suffix: Unclip_Vector2 and Unclip_Rect lead to different
// functions.
#define ORLIM_GUIUTILITY_ICALLS(ICALL)                                                                                         \
    ICALL("OrlimEngine.GUIUtility::GetControlID", GUIUtility_CUSTOM_GetControlID)                                              \
    ICALL("OrlimEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2", GUIUtility_CUSTOM_INTERNAL_CALL_Internal_GetNextControlID2) \
    ICALL("OrlimEngine.GUIUtility::GetPermanentControlID", GUIUtility_CUSTOM_GetPermanentControlID)                            \
    ICALL("OrlimEngine.GUIUtility::Internal_GetHotControl", GUIUtility_CUSTOM_Internal_GetHotControl)                          \
    ICALL("OrlimEngine.GUIUtility::Internal_SetHotControl", GUIUtility_CUSTOM_Internal_SetHotControl)                          \
    ICALL("OrlimEngine.GUIUtility::UpdateUndoName", GUIUtility_CUSTOM_UpdateUndoName)                                          \
    ICALL("OrlimEngine.GUIUtility::get_keyboardControl", GUIUtility_Get_Custom_PropKeyboardControl)                            \
    ICALL("OrlimEngine.GUIUtility::set_keyboardControl", GUIUtility_Set_Custom_PropKeyboardControl)                            \
    ICALL("OrlimEngine.GUIUtility::SetDidGUIWindowsEatLastEvent", GUIUtility_CUSTOM_SetDidGUIWindowsEatLastEvent)              \
    ICALL("OrlimEngine.GUIUtility::get_systemCopyBuffer", GUIUtility_Get_Custom_PropSystemCopyBuffer)                          \
    ICALL("OrlimEngine.GUIUtility::set_systemCopyBuffer", GUIUtility_Set_Custom_PropSystemCopyBuffer)                          \
    ICALL("OrlimEngine.GUIUtility::Internal_GetDefaultSkin", GUIUtility_CUSTOM_Internal_GetDefaultSkin)                        \
    ICALL("OrlimEngine.GUIUtility::Internal_GetBuiltinSkin", GUIUtility_CUSTOM_Internal_GetBuiltinSkin)                        \
    ICALL("OrlimEngine.GUIUtility::Internal_ExitGUI", GUIUtility_CUSTOM_Internal_ExitGUI)                                      \
    ICALL("OrlimEngine.GUIUtility::Internal_GetGUIDepth", GUIUtility_CUSTOM_Internal_GetGUIDepth)                              \
    ICALL("OrlimEngine.GUIUtility::get_mouseUsed", GUIUtility_Get_Custom_PropMouseUsed)                                        \
    ICALL("OrlimEngine.GUIUtility::set_mouseUsed", GUIUtility_Set_Custom_PropMouseUsed)                                        \
    ICALL("OrlimEngine.GUIUtility::get_hasModalWindow", GUIUtility_Get_Custom_PropHasModalWindow)                              \
    ICALL("OrlimEngine.GUIUtility::get_textFieldInput", GUIUtility_Get_Custom_PropTextFieldInput)                              \
    ICALL("OrlimEngine.GUIUtility::set_textFieldInput", GUIUtility_Set_Custom_PropTextFieldInput)                              \
    ICALL("OrlimEngine.GUIClip::INTERNAL_CALL_Push", GUIClip_CUSTOM_INTERNAL_CALL_Push)                                        \
    ICALL("OrlimEngine.GUIClip::Pop", GUIClip_CUSTOM_Pop)                                                                      \
    ICALL("OrlimEngine.GUIClip::GetTopRect", GUIClip_CUSTOM_GetTopRect)                                                        \
    ICALL("OrlimEngine.GUIClip::get_enabled", GUIClip_Get_Custom_PropEnabled)                                                  \
    ICALL("OrlimEngine.GUIClip::INTERNAL_CALL_Unclip_Vector2", GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Vector2)                    \
    ICALL("OrlimEngine.GUIClip::get_topmostRect", GUIClip_Get_Custom_PropTopmostRect)                                          \
    ICALL("OrlimEngine.GUIClip::INTERNAL_CALL_Unclip_Rect", GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Rect)                          \
    ICALL("OrlimEngine.GUIClip::INTERNAL_CALL_Clip_Vector2", GUIClip_CUSTOM_INTERNAL_CALL_Clip_Vector2)                        \
    ICALL("OrlimEngine.GUIClip::INTERNAL_CALL_Internal_Clip_Rect", GUIClip_CUSTOM_INTERNAL_CALL_Internal_Clip_Rect)            \
    ICALL("OrlimEngine.GUIClip::Reapply", GUIClip_CUSTOM_Reapply)                                                              \
    ICALL("OrlimEngine.GUIClip::GetMatrix", GUIClip_CUSTOM_GetMatrix)                                                          \
    ICALL("OrlimEngine.GUIClip::INTERNAL_CALL_SetMatrix", GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix)                              \
    ICALL("OrlimEngine.GUIClip::get_visibleRect", GUIClip_Get_Custom_PropVisibleRect)                                          \
    ICALL("OrlimEngine.GUIClip::Internal_GetAbsoluteMousePosition", GUIClip_CUSTOM_Internal_GetAbsoluteMousePosition)

// Turns each table into a binding group. The two window and settings classes are outside both
// tables and are registered by the functions below, so those must be called as well.
ORLIM_DEFINE_BINDINGS_GROUP(GUI, ORLIM_GUI_ICALLS)
ORLIM_DEFINE_BINDINGS_GROUP(GUIUtility, ORLIM_GUIUTILITY_ICALLS)

void ExportGUILayoutUtilityBindings()
{
    // The cast to a plain pointer discards the function's type, so the compiler cannot notice a
    // mismatch with the managed declaration. Change a signature here and in the managed class
    // together.
    RegisterInternalCall("OrlimEngine.GUILayoutUtility::Internal_GetWindowRect", reinterpret_cast<const void*>(&GUILayoutUtility_CUSTOM_Internal_GetWindowRect));
    RegisterInternalCall("OrlimEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
                         reinterpret_cast<const void*>(&GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow));
    // The rectangle is returned by value, as in Internal_GetWindowRect, so the managed method must
    // be declared to return a rectangle and not to take an output argument.
    RegisterInternalCall("OrlimEngine.GUILayoutUtility::GetWindowsBounds", reinterpret_cast<const void*>(&GUILayoutUtility_CUSTOM_GetWindowsBounds));
}

// Despite its name, it registers only the cursor flash speed of GUISettings; skins are reached
// through the GUIUtility table.
void ExportGUISkinBindings()
{
    // The function behind this name returns a constant 2.0, so the speed does not depend on the
    // GUI state or on a system preference.
    RegisterInternalCall("OrlimEngine.GUISettings::Internal_GetCursorFlashSpeed", reinterpret_cast<const void*>(&GUISettings_CUSTOM_Internal_GetCursorFlashSpeed));
}
