#pragma once

// The part of the GUI windows that focus and named controls need: which window has focus,
// which window's function runs now and the modal window that alone may take focus.

#include <cstdint>

#include "Runtime/IMGUI/GUIState.h"

namespace IMGUI
{
struct GUIWindow
{
    int32_t id = 0;
    ObjectGUIState objectGUIState;
};

struct GUIWindowState
{
    GUIWindowState() = default;
    GUIWindowState(const GUIWindowState&) = delete;
    GUIWindowState& operator=(const GUIWindowState&) = delete;
    ~GUIWindowState();

    // The windows hold no script references of their own yet.
    void ReleaseScriptingObjects() {}

    // -1 = none.
    int32_t focusedWindow = -1;
    GUIWindow* currentWindow = nullptr;
    GUIWindow* modalWindow = nullptr;
};

// With a window state and either no modal window or the modal window's ID: focus that
// window (-1 removes focus).
void FocusWindow(GUIState& state, int windowID);
}
