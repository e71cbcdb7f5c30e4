#pragma once

// The GUI windows that scripts declare from OnGUI once per event: kept between events in
// depth order, handed the events they should see (the one under the mouse, the focused
// one, or a modal window before all others), run inside their own clip area and GUI
// matrix, drawn back to front, dropped when a layout event no longer declares them.

#include <cstdint>

#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

typedef struct _MonoObject MonoObject;

namespace IMGUI
{
struct GUIStatePropertiesCache
{
    Matrix4x4f matrix;
    ColorRGBAf color;
    ColorRGBAf contentColor;
    ColorRGBAf backgroundColor;
    bool enabled;
};

struct GUIWindow
{
    GUIWindow();
    ~GUIWindow();
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;

    void OnGUI(GUIState& state);
    void ReleaseScriptingObjects();

    int32_t id;
    ObjectGUIState objectGUIState;
    Rectf position;
    // After sorting 0 is the front window.
    int32_t depth;
    GUIContent title;
    // Declared since the last layout event.
    bool used;
    // Set by layout or dragging: survives the next declaration.
    bool movedByLayout;
    bool forceRect;
    // Handles of the window function, the skin and the style; 0 = none. They keep the
    // script objects alive for the event of the declaration only.
    uint32_t callback;
    uint32_t skin;
    uint32_t style;
    ColorRGBAf color;
    ColorRGBAf backgroundColor;
    ColorRGBAf contentColor;
    Matrix4x4f matrix;
    bool enabled;
};

struct GUIWindowState
{
    GUIWindowState() : windowList(kMemEditorGui) {}
    GUIWindowState(const GUIWindowState&) = delete;
    GUIWindowState& operator=(const GUIWindowState&) = delete;
    ~GUIWindowState();

    GUIWindow* GetWindow(int windowID);
    void SortWindows();
    GUIWindow* FindWindowUnderMouse(GUIState& state);
    void ReleaseScriptingObjects();

    // Non-modal windows, front first.
    dynamic_array<GUIWindow*> windowList;
    // -1 = none.
    int32_t focusedWindow = -1;
    bool layersChanged = false;
    GUIWindow* currentWindow = nullptr;
    // Kept outside the list.
    GUIWindow* modalWindow = nullptr;
};

Rectf DoWindow(GUIState& state, int windowID, const Rectf& rect, MonoObject* function, GUIContent& title, MonoObject* style,
               MonoObject* skin, bool forceRect, bool isModal);
void BeginWindows(GUIState& state, bool setupClipping, bool ignoreModalWindow);
void EndWindows(GUIState& state, bool ignoreModalWindow);
void RepaintModalWindow(GUIState& state);
void DragWindow(GUIState& state, const Rectf& rect);
// With a window state and either no modal window or the modal window's ID: focus that
// window (-1 removes focus).
void FocusWindow(GUIState& state, int windowID);
GUIWindow* GetFocusedWindow(GUIState& state);
void BringWindowToFront(GUIState& state, int windowID);
void BringWindowToBack(GUIState& state, int windowID);
Rectf GetWindowRect(GUIState& state, int windowID);
void MoveWindowFromLayout(GUIState& state, int windowID, const Rectf& rect);
Rectf GetWindowsBounds(GUIState& state);
void CacheGUIStateProperties(GUIState& state, GUIStatePropertiesCache& cache);
void RestoreGUIStateProperties(GUIState& state, InputEvent& event, const GUIStatePropertiesCache& cache);

// One drag at a time: where the mouse grabbed the window and the window's size then.
extern Vector2f s_DragStartPos;
extern Vector2f s_DragStartSize;
}
