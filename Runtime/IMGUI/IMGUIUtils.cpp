/*
 * Filters the current event by enabled state, clip area and hot control, and turns what passes
 * into clicks for buttons and toggles. These controls draw on a repaint and otherwise run the
 * shared click handling, which asks the filter what the control may see. The hot control ID in the
 * eternal state links a press to its release in a later event, so a control needs the same ID in
 * both. Handled events become kUsed, which keeps later controls from reacting to them. Labels stay
 * out of this: they only draw and set a tooltip.
 */
#include "Runtime/IMGUI/IMGUIUtils.h"

#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace IMGUI
{
namespace
{
    // The left and top edges count, the right and bottom ones do not, so two controls that touch
    // never share a point: x 100 with width 80 covers 100 up to but not including 180. A NaN
    // coordinate or an empty rectangle gives false.
    bool MouseIn(const InputEvent& event, const Rectf& r)
    {
        const float x = event.mousePosition[0], y = event.mousePosition[1];
        return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
    }

    bool MouseInTopClip(const GUIState& state) { return state.clipState.GetEnabled() != 0; }

    // The click of a button or toggle: true once per completed press on the control.
    bool DoClickControl(GUIState& state, const Rectf& rect, int controlID)
    {
        InputEvent& event = *state.currentEvent;
        int& hot = state.eternal->hotControl;
        switch (GetEventTypeForControl(state, event, controlID))
        {
            case InputEvent::kMouseDown:
                // The filter knows only the clip area, so the control's own rectangle is tested
                // here.
                if (MouseIn(event, rect))
                {
                    hot = controlID;
                    event.type = InputEvent::kUsed;
                }
                return false;
            case InputEvent::kMouseUp:
                if (hot != controlID)
                    return false;
                // Freed before the position test: a release outside the rectangle cancels the
                // click but still lets go of the mouse.
                hot = 0;
                event.type = InputEvent::kUsed;
                if (!MouseIn(event, rect))
                    return false;
                state.m_OnGUIState.changed = 1;
                return true;
            case InputEvent::kMouseDrag:
                if (hot == controlID)
                    event.type = InputEvent::kUsed;
                return false;
            case InputEvent::kKeyDown:
                // A key click completes on the press and depends on keyboard focus, not on where
                // the mouse is.
                if (event.character != ' ' || state.m_MultiFrameGUIState.keyboardControl != controlID)
                    return false;
                event.type = InputEvent::kUsed;
                state.m_OnGUIState.changed = 1;
                return true;
            default:
                return false;
        }
    }
}

int GetEventType(const GUIState& state, const InputEvent& event)
{
    const int type = int(event.type);
    if (state.m_OnGUIState.enabled != 0)
    {
        if (MouseInTopClip(state))
            return type;
        // Moves, drags, keys and the wheel still pass outside the clip area.
        switch (type)
        {
            case InputEvent::kMouseDown:
            case InputEvent::kMouseUp:
            case InputEvent::kDragUpdated:
            case InputEvent::kDragPerform:
            case InputEvent::kDragExited:
                return InputEvent::kIgnore;
            default:
                return type;
        }
    }
    return type == InputEvent::kRepaint || type == InputEvent::kLayout || type == InputEvent::kUsed ? type : int(InputEvent::kIgnore);
}

int GetEventTypeForControl(const GUIState& state, const InputEvent& event, int controlID)
{
    const int hot = state.eternal->hotControl;
    if (hot == 0)
        return GetEventType(state, event);
    const int type = int(event.type);
    const bool disabled = state.m_OnGUIState.enabled == 0;
    switch (type)
    {
        case InputEvent::kKeyDown:
        case InputEvent::kKeyUp:
        case InputEvent::kScrollWheel:
            if (disabled)
                return InputEvent::kIgnore;
            // Keyboard focus counts as well, so typing reaches the focused control while the mouse
            // is elsewhere.
            if (MouseInTopClip(state) || controlID == hot || controlID == state.m_MultiFrameGUIState.keyboardControl)
                return type;
            return InputEvent::kIgnore;
        case InputEvent::kMouseDown:
        case InputEvent::kMouseUp:
        case InputEvent::kMouseMove:
        case InputEvent::kMouseDrag:
            if (disabled)
                return InputEvent::kIgnore;
            // The hot control must see a release outside its clip area, or it would keep the
            // mouse.
            return MouseInTopClip(state) || controlID == hot ? type : int(InputEvent::kIgnore);
        default:
            // These types skip the enabled test while some control is hot: a command then reaches
            // a disabled control, which GetEventType would not allow.
            return type;
    }
}

bool GUIButton(GUIState& state, const Rectf& rect, GUIContent& content, GUIStyle& style)
{
    // The ID is taken whatever the event type is, so layout, press and release go through the same
    // sequence of IDs.
    return GUIButton(state, rect, content, style, state.GetControlID(kButtonHint, kFocusDefault, rect));
}

bool GUIButton(GUIState& state, const Rectf& rect, GUIContent& content, GUIStyle& style, int controlID)
{
    if (state.currentEvent->type == InputEvent::kRepaint)
    {
        style.Draw(state, rect, content, controlID, false);
        return false;
    }
    return DoClickControl(state, rect, controlID);
}

bool GUIToggle(GUIState& state, const Rectf& rect, bool value, GUIContent& content, GUIStyle& style)
{
    return GUIToggle(state, rect, value, content, style, state.GetControlID(kToggleHint, kFocusDefault, rect));
}

bool GUIToggle(GUIState& state, const Rectf& rect, bool value, GUIContent& content, GUIStyle& style, int controlID)
{
    if (state.currentEvent->type == InputEvent::kRepaint)
    {
        style.Draw(state, rect, content, controlID, value);
        return value;
    }
    return DoClickControl(state, rect, controlID) ? !value : value;
}

void GUILabel(GUIState& state, const Rectf& rect, GUIContent& content, GUIStyle& style)
{
    const InputEvent& event = *state.currentEvent;
    if (event.type != InputEvent::kRepaint)
        return;
    style.Draw(state, rect, content, false, false, false, false);
    // The label can reach past the clip area, so the mouse must also be over the visible part.
    if (content.tooltip.length > 0 && MouseIn(event, rect) && MouseIn(event, state.clipState.GetVisibleRect()))
        GUIStyle::SetMouseTooltip(state, content.tooltip, rect);
}

bool EndGUIFromException(MonoException* exception)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    // Without a script handler the exception counts as not handled, and the caller logs it.
    if (manager == nullptr || manager->GetCommonClasses().endGUIFromException.IsNull())
        return false;
    ScriptingInvocation invocation(manager->GetCommonClasses().endGUIFromException);
    invocation.Arguments().AddObject(reinterpret_cast<MonoObject*>(exception));
    return invocation.Invoke<bool>();
}
}
