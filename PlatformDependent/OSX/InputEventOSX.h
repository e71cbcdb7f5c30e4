#pragma once

// Input event records made from window-system events, optionally relative to a
// view, and the synthetic repaint, command and pointer-only records.

#include "Runtime/Input/InputEvent.h"

namespace platform { struct PlatformEvent; }

// What the conversions need of a view: the height of its frame. The player's view
// fills its window's content, so window locations are view locations.
struct InputView
{
    float frameHeight;
};

// With ignoreAboveView set, a mouse down above the view's top edge is "kIgnore".
void InitInputEvent(InputEvent& event, const platform::PlatformEvent& source, const InputView* view, bool ignoreAboveView);
// The one-argument conversion: no view, the flag set.
InputEvent MakeInputEvent(const platform::PlatformEvent& source);
InputEvent RepaintEvent(const platform::PlatformEvent& current, const InputView* view);
InputEvent CommandStringEvent(const char* name, bool execute, const InputView* view);
// Resets the mouse fields and places the record at the input manager's pointer.
void GetImmediateMousePosition(InputEvent& event, const InputView* view, float position[2]);
void GetMousePositionFromInputManager(float position[2]);
