/*
 * Converts window-system events into InputEvent records and builds repaint and command records
 * that have no such event of their own. InitInputEvent maps the type first and then fills the
 * mouse, key or scroll fields that the type calls for; a late check may still turn the record into
 * kIgnore. Window and input manager positions count up from the bottom while records count down
 * from the top, so each y is subtracted from the view's height. Without a view, the screen height
 * and the input manager's pointer stand in.
 */
#include "PlatformDependent/OSX/InputEventOSX.h"
#include "PlatformDependent/OSX/InputOSX.h"
#include "PlatformLayer/Input/InputEvents.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"

#include <cmath>

namespace
{
    // Falls back from the view to the screen, and to 0 when there is no screen manager either.
    float ViewHeight(const InputView* view)
    {
        if (view != nullptr)
            return view->frameHeight;
        const ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
    }

    int64_t ConvertType(int type)
    {
        switch (type)
        {
            case platform::kEventLeftMouseDown:
            case platform::kEventRightMouseDown:
            case platform::kEventOtherMouseDown:
                return InputEvent::kMouseDown;
            case platform::kEventLeftMouseUp:
            case platform::kEventRightMouseUp:
            case platform::kEventOtherMouseUp:
                return InputEvent::kMouseUp;
            case platform::kEventMouseMoved:
                return InputEvent::kMouseMove;
            case platform::kEventLeftMouseDragged:
            case platform::kEventRightMouseDragged:
            case platform::kEventOtherMouseDragged:
                return InputEvent::kMouseDrag;
            case platform::kEventKeyDown:
                return InputEvent::kKeyDown;
            case platform::kEventKeyUp:
                return InputEvent::kKeyUp;
            case platform::kEventScrollWheel:
                return InputEvent::kScrollWheel;
            default:
                return InputEvent::kIgnore;
        }
    }
}

void GetMousePositionFromInputManager(float position[2])
{
    const InputManager* input = GetInputManagerPtr();
    position[0] = input != nullptr ? input->m_MousePos[0] : 0.0f;
    position[1] = input != nullptr ? input->m_MousePos[1] : 0.0f;
}

void GetImmediateMousePosition(InputEvent& event, const InputView* view, float position[2])
{
    event.button = 0;
    event.pressure = 0.0f;
    event.delta[0] = event.delta[1] = 0.0f;
    event.clickCount = 0;
    event.SetCommandName(nullptr);
    float mouse[2];
    GetMousePositionFromInputManager(mouse);
    event.mousePosition[0] = mouse[0];
    // Flips y: with a height of 600, a pointer at 150 from the bottom lands at 450 from the top.
    event.mousePosition[1] = ViewHeight(view) - mouse[1];
    position[0] = event.mousePosition[0];
    position[1] = event.mousePosition[1];
}

void InitInputEvent(InputEvent& event, const platform::PlatformEvent& source, const InputView* view, bool ignoreAboveView)
{
    event.modifiers = ConvertCocoaModifierFlags(source.modifierFlags);
    event.type = ConvertType(source.type);
    // The range test relies on the four mouse types being numbered together, with key, scroll and
    // ignored types outside them.
    if (event.type >= InputEvent::kMouseDown && event.type <= InputEvent::kMouseDrag)
    {
        if (view != nullptr)
        {
            // Rounds to the nearest whole position with halves going up: 10.4 becomes 10 and 10.5
            // becomes 11.
            const float x = std::floor(source.locationX + 0.5f);
            const float y = std::floor(source.locationY + 0.5f);
            event.mousePosition[0] = x;
            event.mousePosition[1] = view->frameHeight - y;
        }
        else
        {
            float mouse[2];
            GetMousePositionFromInputManager(mouse);
            event.mousePosition[0] = mouse[0];
            event.mousePosition[1] = ViewHeight(nullptr) - mouse[1];
        }
        // A negative y lies above the top edge: height 600 and location 620 give -20. Only presses
        // are dropped, so a drag or release that began inside the view still arrives.
        if (event.type == InputEvent::kMouseDown && event.mousePosition[1] < 0.0f && ignoreAboveView)
            event.type = InputEvent::kIgnore;
        event.button = source.buttonNumber;
        // Every mouse event of the window system carries a pressure.
        event.pressure = source.pressure;
        const bool moving = event.type == InputEvent::kMouseMove || event.type == InputEvent::kMouseDrag;
        event.delta[0] = moving ? source.deltaX : 0.0f;
        event.delta[1] = moving ? source.deltaY : 0.0f;
        // A release reports one click even when it ends a double click; only a press carries the
        // source's count, and moves and drags report 0.
        event.clickCount = event.type == InputEvent::kMouseUp ? 1 : event.type == InputEvent::kMouseDown ? source.clickCount : 0;
        event.character = 0;
    }
    else
    {
        event.button = 0;
        event.pressure = 0.0f;
        event.delta[0] = event.delta[1] = 0.0f;
        event.clickCount = 0;
        event.character = 0;
        float mouse[2];
        GetMousePositionFromInputManager(mouse);
        event.mousePosition[0] = mouse[0];
        event.mousePosition[1] = ViewHeight(view) - mouse[1];
    }
    if (event.type == InputEvent::kKeyDown || event.type == InputEvent::kKeyUp)
    {
        ProcessCocoaKeyInput(event, source.characters, source.keyCode);
        // The key code stays on a release, but the character that ProcessCocoaKeyInput may have
        // stored is removed, so a release types nothing.
        if (event.type == InputEvent::kKeyUp)
            event.character = 0;
    }
    if (event.type == InputEvent::kScrollWheel)
    {
        // Scroll deltas change sign on both axes: a source deltaY of 3 becomes -3. A scroll too
        // small to matter on both axes is ignored.
        event.delta[0] = -source.deltaX;
        event.delta[1] = -source.deltaY;
        if (std::fabs(event.delta[0]) <= 1e-6f && std::fabs(event.delta[1]) <= 1e-6f)
            event.type = InputEvent::kIgnore;
    }
    event.SetCommandName(nullptr);
}

InputEvent MakeInputEvent(const platform::PlatformEvent& source)
{
    InputEvent event;
    InitInputEvent(event, source, nullptr, true);
    return event;
}

InputEvent RepaintEvent(const platform::PlatformEvent& current, const InputView* view)
{
    InputEvent event;
    InitInputEvent(event, current, view, true);
    float position[2];
    // Replaces the button, pressure, delta, click and position fields taken from the current
    // event; the modifiers survive. The type is set last, because the conversion chose one from
    // the source.
    GetImmediateMousePosition(event, view, position);
    event.type = InputEvent::kRepaint;
    return event;
}

InputEvent CommandStringEvent(const char* name, bool execute, const InputView* view)
{
    InputEvent event;
    float position[2];
    GetImmediateMousePosition(event, view, position);
    // Relies on the execute type being numbered directly after kValidateCommand.
    event.type = InputEvent::kValidateCommand + (execute ? 1 : 0);
    // Has to follow GetImmediateMousePosition, which clears the command name.
    event.SetCommandName(name);
    return event;
}
