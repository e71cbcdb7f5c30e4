/*
 * Keeps GUI windows alive between events and runs their script functions at the right moment.
 * DoWindow records a declaration without running it; the function runs through GUIWindow::OnGUI,
 * from BeginWindows for input events and from EndWindows for repaint and layout. Ordinary windows
 * live in a list ordered front to back, while a modal window sits in its own slot outside the
 * list. A layout pass clears the used marks in BeginWindows, and EndWindows destroys what was not
 * declared in between. Script handles survive layout so that a following BeginWindows has
 * callbacks to run.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include <algorithm>
#include <cfloat>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIUtils.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace IMGUI
{
// Shared by all windows, which works because one control at a time holds hotControl. The first
// value is the pointer's offset from the window's transformed corner, not a position on its own.
Vector2f s_DragStartPos(0, 0);
Vector2f s_DragStartSize(0, 0);

namespace
{
    // The left and top edges are inside, the right and bottom ones outside: with x 10 and width
    // 100, 10 hits and 110 does not. Two windows that touch therefore do not both claim the shared
    // edge.
    bool Contains(const Rectf& r, const Vector2f& p) { return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height; }

    Vector2f MousePosition(const InputEvent& event) { return Vector2f(event.mousePosition[0], event.mousePosition[1]); }

    void FreeHandle(uint32_t& handle)
    {
        if (handle != 0)
            scripting_gchandle_free(handle);
        // Zero marks an empty handle, so releasing twice is harmless and RunWindowIfDeclared can
        // tell that the callback is gone.
        handle = 0;
    }

    uint32_t NewHandle(MonoObject* object) { return object != nullptr ? scripting_gchandle_new(object) : 0; }

    MonoObject* Target(uint32_t handle) { return handle != 0 ? scripting_gchandle_get_target(handle) : nullptr; }

    // The native style behind a managed style: the holder's first field.
    GUIStyle* NativeStyle(MonoObject* style)
    {
        return style != nullptr ? *reinterpret_cast<GUIStyle**>(reinterpret_cast<char*>(style) + sizeof(MonoObject)) : nullptr;
    }

    Vector2f TransformCorner(const Matrix4x4f& m, const Vector2f& p)
    {
        const Vector3f r = m.MultiplyPoint3(Vector3f(p.x, p.y, 0));
        return Vector2f(r.x, r.y);
    }

    void DestroyWindow(GUIWindow* window) { ORLIM_DELETE(window, kMemEditorGui); }

    GUIWindowState& CreateWindowStateIfMissing(GUIState& state)
    {
        // Held by reference so that the new state is stored back into the GUI state. DoWindow is
        // what brings it into being; the window passes and queries treat a null state as having no
        // windows.
        GUIWindowState*& windows = state.m_MultiFrameGUIState.windows;
        if (windows == nullptr)
            windows = ORLIM_NEW(GUIWindowState, kMemEditorGui)();
        return *windows;
    }

    GUIWindow* FindInList(GUIWindowState& windows, int windowID)
    {
        // Looks through the ordinary list alone; use GUIWindowState::GetWindow when the modal
        // window should be found as well.
        for (GUIWindow* window : windows.windowList)
            if (window->id == windowID)
                return window;
        return nullptr;
    }

    GUIWindow* CreateWindow(int windowID, const Rectf& rect)
    {
        // The constructor sets depth -1 while sorted windows count from 0, so a new window comes
        // out in front at the next sort.
        GUIWindow* window = ORLIM_NEW(GUIWindow, kMemEditorGui)();
        window->id = windowID;
        window->position = rect;
        return window;
    }

    // The window that a given input event goes to when the modal one does not take it.
    GUIWindow* ModalOr(GUIWindowState& windows, bool ignoreModal, GUIWindow* otherwise)
    {
        if (!ignoreModal && windows.modalWindow != nullptr)
            return windows.modalWindow;
        return otherwise;
    }

    bool HasModal(const GUIWindowState& windows) { return windows.modalWindow != nullptr; }

    void RunWindowIfDeclared(GUIState& state, GUIWindow* window)
    {
        // A zero callback means the window has not been declared since its handles were last
        // released, so there is nothing to call.
        if (window != nullptr && window->callback != 0)
            window->OnGUI(state);
    }
}

// ---- one window

GUIWindow::GUIWindow()
    : id(0), position(0, 0, 0, 0), depth(-1), used(false), movedByLayout(false), forceRect(false), callback(0), skin(0), style(0),
      color(1, 1, 1, 1), backgroundColor(1, 1, 1, 1), contentColor(1, 1, 1, 1), matrix(Matrix4x4f::identity), enabled(true)
{
}

GUIWindow::~GUIWindow()
{
    ReleaseScriptingObjects();
}

void GUIWindow::ReleaseScriptingObjects()
{
    FreeHandle(callback);
    FreeHandle(skin);
    FreeHandle(style);
}

void GUIWindow::OnGUI(GUIState& state)
{
    // Expects the window state to exist. The colours, enabled flag and matrix set here are not put
    // back on exit; BeginWindows and EndWindows do that from their cached copy.
    InputEvent& event = *state.currentEvent;
    OnGUIState& onGUI = state.m_OnGUIState;
    onGUI.color = color;
    onGUI.backgroundColor = backgroundColor;
    onGUI.contentColor = contentColor;
    onGUI.enabled = enabled ? 1 : 0;
    state.clipState.SetMatrix(event, matrix);

    GUIWindowState& windows = *state.m_MultiFrameGUIState.windows;
    windows.currentWindow = this;
    const bool repaint = event.type == InputEvent::kRepaint;
    // The position is in the space of the window's matrix, so this test has to follow SetMatrix
    // and come before Push makes the window the current clip.
    const bool mouseOver = Contains(position, MousePosition(event));
    if (repaint && mouseOver)
        state.mouseUsed = 1;
    const int32_t savedShowKeyboardFocus = onGUI.showKeyboardFocus;
    const bool focused = windows.focusedWindow == id;
    // The frame shows keyboard focus if it was already being shown and this window has the focus.
    // The contents below depend on window focus alone, and the saved value returns at the end.
    onGUI.showKeyboardFocus = savedShowKeyboardFocus != 0 && focused ? 1 : 0;
    if (repaint)
        if (GUIStyle* frame = NativeStyle(Target(style)))
            frame->Draw(state, position, title, mouseOver, false, focused, false);

    state.clipState.Push(event, position, Vector2f(0, 0), Vector2f(0, 0), false);
    // Controls inside the window work on the window's own object state, so the caller's is kept
    // here and put back after EndOnGUI.
    ObjectGUIState* savedObjectState = state.objectGUIState;
    state.BeginOnGUI(objectGUIState);
    onGUI.showKeyboardFocus = focused ? 1 : 0;

    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager != nullptr && !manager->GetCommonClasses().callGUIWindowDelegate.IsNull())
    {
        ScriptingInvocation invocation(manager->GetCommonClasses().callGUIWindowDelegate);
        // The invocation leaves logging to the code below, since EndGUIFromException may accept
        // the exception as a way of ending the GUI; what it does not accept is logged. In both
        // cases control goes on to the clean-up, so the clip stack and object state stay balanced.
        invocation.logException = false;
        invocation.Arguments().AddObject(Target(callback));
        invocation.Arguments().AddInt(id);
        invocation.Arguments().AddObject(Target(skin));
        invocation.Arguments().AddInt(forceRect ? 1 : 0);
        invocation.Arguments().AddFloat(position.width);
        invocation.Arguments().AddFloat(position.height);
        invocation.Arguments().AddObject(Target(style));
        MonoException* exception = nullptr;
        invocation.Invoke(&exception);
        if (exception != nullptr && !EndGUIFromException(exception))
            Scripting::LogException(exception, 0, std::string());
    }

    // Undoes the set-up in reverse order. Clearing currentWindow matters beyond this call: while
    // it is set, DoWindow refuses new declarations and DragWindow accepts calls.
    state.EndOnGUI();
    state.objectGUIState = savedObjectState;
    state.clipState.Pop(event);
    windows.currentWindow = nullptr;
    onGUI.showKeyboardFocus = savedShowKeyboardFocus;
}

// ---- the window state

GUIWindowState::~GUIWindowState()
{
    // A window is in the list or in the modal slot, not in both, so this deletes it once. DoWindow
    // keeps to that when it turns a listed window modal.
    for (GUIWindow* window : windowList)
        DestroyWindow(window);
    if (modalWindow != nullptr)
        DestroyWindow(modalWindow);
}

GUIWindow* GUIWindowState::GetWindow(int windowID)
{
    if (GUIWindow* window = FindInList(*this, windowID))
        return window;
    return modalWindow != nullptr && modalWindow->id == windowID ? modalWindow : nullptr;
}

void GUIWindowState::SortWindows()
{
    // Smaller depth is nearer, so index 0 is the front. The sort is stable, which keeps
    // declaration order between new windows that share depth -1. Depths are then renumbered: -1,
    // 0, 2 become 0, 1, 2.
    std::stable_sort(windowList.begin(), windowList.end(), [](const GUIWindow* a, const GUIWindow* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < windowList.size(); ++i)
        windowList[i]->depth = int32_t(i);
    layersChanged = false;
}

GUIWindow* GUIWindowState::FindWindowUnderMouse(GUIState& state)
{
    // Setting a matrix changes the mouse position of the event it is given, so the search works on
    // a copy and leaves the current event alone. The clip state's own matrix does change in the
    // loop; the callers restore it afterwards.
    InputEvent probe(*state.currentEvent);
    if (modalWindow != nullptr && Contains(modalWindow->position, MousePosition(probe)))
        return modalWindow;
    // Walks from the front, so where windows overlap the nearest one wins.
    for (GUIWindow* window : windowList)
    {
        state.clipState.SetMatrix(probe, window->matrix);
        if (Contains(window->position, MousePosition(probe)))
            return window;
    }
    return nullptr;
}

void GUIWindowState::ReleaseScriptingObjects()
{
    for (GUIWindow* window : windowList)
        window->ReleaseScriptingObjects();
    if (modalWindow != nullptr)
        modalWindow->ReleaseScriptingObjects();
}

// ---- declaring

Rectf DoWindow(GUIState& state, int windowID, const Rectf& rect, MonoObject* function, GUIContent& title, MonoObject* style,
               MonoObject* skin, bool forceRect, bool isModal)
{
    GUIWindowState& windows = CreateWindowStateIfMissing(state);
    // A set currentWindow means a window function is running, and declaring from inside it is
    // refused with an empty rectangle.
    if (windows.currentWindow != nullptr)
    {
        ErrorString("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.");
        return Rectf(0, 0, 0, 0);
    }
    GUIWindow* window = FindInList(windows, windowID);
    const bool inList = window != nullptr;
    // The id may belong to the modal window, which the list search cannot see; without this step,
    // redeclaring it would create a second window.
    if (window == nullptr && windows.modalWindow != nullptr && windows.modalWindow->id == windowID)
        window = windows.modalWindow;

    if (window == nullptr && isModal)
    {
        if (windows.modalWindow != nullptr)
        {
            ErrorString("You cannot show two modal windows at once");
            // Nothing is created or changed here, and the caller gets its own rectangle back.
            return rect;
        }
        window = CreateWindow(windowID, rect);
        windows.modalWindow = window;
    }
    else if (window == nullptr)
    {
        window = CreateWindow(windowID, rect);
        windows.windowList.push_back(window);
        windows.layersChanged = true;
    }
    else if (isModal)
    {
        // The error does not stop the declaration: the window stays in the list and is updated
        // below as an ordinary one.
        if (windows.modalWindow != nullptr && windows.modalWindow != window)
            ErrorString("Attempting to show modal windows at once; the newer windows will not be modal");
        else if (windows.modalWindow == nullptr && inList)
        {
            // The window has to leave the list as it enters the modal slot, or it would be run and
            // destroyed twice.
            windows.windowList.erase(std::find(windows.windowList.begin(), windows.windowList.end(), window));
            windows.modalWindow = window;
            windows.layersChanged = true;
        }
    }

    // A move by dragging or layout outlives one declaration. If a drag put x at 30 and the script
    // still passes 10, this call keeps and returns 30; the script is expected to pass that back,
    // since the next call takes its rectangle again.
    if (window->movedByLayout)
        window->movedByLayout = false;
    else
        window->position = rect;
    window->title.text.CopyString(title.text);
    window->title.tooltip.CopyString(title.tooltip);
    window->title.image = title.image;
    // The old handles must be freed before new ones overwrite them, or they would keep their
    // script objects alive for good.
    window->ReleaseScriptingObjects();
    window->style = NewHandle(style);
    window->callback = NewHandle(function);
    window->skin = NewHandle(skin);
    window->used = true;
    // The function runs later, when the GUI state may have moved on, so the settings in force at
    // the declaration are stored here and OnGUI applies them.
    window->enabled = state.m_OnGUIState.enabled != 0;
    window->color = state.m_OnGUIState.color;
    window->backgroundColor = state.m_OnGUIState.backgroundColor;
    window->contentColor = state.m_OnGUIState.contentColor;
    window->matrix = state.clipState.GetMatrix();
    window->forceRect = forceRect;
    return window->position;
}

// ---- the window passes

void CacheGUIStateProperties(GUIState& state, GUIStatePropertiesCache& cache)
{
    cache.matrix = state.clipState.GetMatrix();
    cache.color = state.m_OnGUIState.color;
    cache.contentColor = state.m_OnGUIState.contentColor;
    cache.backgroundColor = state.m_OnGUIState.backgroundColor;
    cache.enabled = state.m_OnGUIState.enabled != 0;
}

void RestoreGUIStateProperties(GUIState& state, InputEvent& event, const GUIStatePropertiesCache& cache)
{
    // The matrix goes through the clip state together with the event, so that the event's mouse
    // position follows the restored matrix.
    state.clipState.SetMatrix(event, cache.matrix);
    state.m_OnGUIState.color = cache.color;
    state.m_OnGUIState.contentColor = cache.contentColor;
    state.m_OnGUIState.backgroundColor = cache.backgroundColor;
    state.m_OnGUIState.enabled = cache.enabled ? 1 : 0;
}

void BeginWindows(GUIState& state, bool setupClipping, bool ignoreModalWindow)
{
    GUIWindowState* windows = state.m_MultiFrameGUIState.windows;
    if (windows == nullptr)
        return;
    InputEvent& event = *state.currentEvent;
    GUIStatePropertiesCache cache;
    // Searching for and running windows changes the matrix, and running them changes colours and
    // the enabled flag too, so all of these are saved first and restored before returning.
    CacheGUIStateProperties(state, cache);
    if (setupClipping)
        state.clipState.BeginOnGUI(event);
    if (windows->layersChanged)
        windows->SortWindows();

    // Kept apart because a window function may mark the event as used; the checks after the call
    // need the type it arrived with.
    const int64_t type = event.type;
    const bool modal = !ignoreModalWindow && HasModal(*windows);
    GUIWindow* chosen = nullptr;
    switch (type)
    {
        case InputEvent::kMouseDown:
            // A press outside every window leaves no window focused; a hit sets the focus again
            // below.
            windows->focusedWindow = -1;
            chosen = modal ? windows->modalWindow : windows->FindWindowUnderMouse(state);
            if (chosen != nullptr)
            {
                // Depth -1 is ahead of the sorted range. Pressing the last of three windows at 0,
                // 1, 2 makes it 0 and moves the others to 1 and 2.
                chosen->depth = -1;
                windows->focusedWindow = chosen->id;
                windows->SortWindows();
            }
            break;
        case InputEvent::kMouseUp:
        case InputEvent::kMouseMove:
        case InputEvent::kMouseDrag:
            if (modal)
                chosen = windows->modalWindow;
            else if (state.eternal->hotControl != 0)
                chosen = GetFocusedWindow(state);
            else
                chosen = windows->FindWindowUnderMouse(state);
            break;
        case InputEvent::kScrollWheel:
        case InputEvent::kDragUpdated:
        case InputEvent::kDragPerform:
        case InputEvent::kContextClick:
            chosen = modal ? windows->modalWindow : windows->FindWindowUnderMouse(state);
            break;
        case InputEvent::kRepaint:
            // Applies to the GUI drawn between BeginWindows and EndWindows: it may show hover if
            // no window is under the pointer and no modal window blocks it.
            state.eternal->allowHover = (ignoreModalWindow || !HasModal(*windows)) && windows->FindWindowUnderMouse(state) == nullptr;
            break;
        case InputEvent::kLayout:
            // Starts the mark and sweep: DoWindow sets the flag again, and EndWindows destroys the
            // windows where it is still false.
            for (GUIWindow* window : windows->windowList)
                window->used = false;
            if (!ignoreModalWindow && windows->modalWindow != nullptr)
                windows->modalWindow->used = false;
            break;
        default:
            // The remaining events, such as keyboard input, follow the focus and not the pointer.
            chosen = ModalOr(*windows, ignoreModalWindow, GetFocusedWindow(state));
            break;
    }

    if (type != InputEvent::kRepaint && type != InputEvent::kLayout)
    {
        RunWindowIfDeclared(state, chosen);
        if (modal)
        {
            const bool mouseButton = type == InputEvent::kMouseDown || type == InputEvent::kScrollWheel;
            // hotControl is read after the modal window has run. If a control holds the mouse,
            // motion events pass on; if none does, for instance because the window has just let
            // go, they are blocked.
            const bool mouseMotion = (type == InputEvent::kMouseUp || type == InputEvent::kMouseMove || type == InputEvent::kMouseDrag) &&
                                     state.eternal->hotControl == 0;
            // Nothing behind a modal window receives the mouse.
            if (mouseButton || mouseMotion)
                event.type = InputEvent::kIgnore;
        }
    }

    // The matrix has to be back before EndOnGUI closes the clipping opened above.
    RestoreGUIStateProperties(state, event, cache);
    if (setupClipping)
        state.clipState.EndOnGUI(event);
}

void EndWindows(GUIState& state, bool ignoreModalWindow)
{
    GUIWindowState* windows = state.m_MultiFrameGUIState.windows;
    if (windows == nullptr)
        return;
    InputEvent& event = *state.currentEvent;
    GUIStatePropertiesCache cache;
    CacheGUIStateProperties(state, cache);

    if (event.type == InputEvent::kRepaint)
    {
        // A modal window takes the hover wherever the pointer is, so no listed window can match it
        // below.
        GUIWindow* hover = windows->modalWindow != nullptr ? windows->modalWindow : windows->FindWindowUnderMouse(state);
        // The list may change under a window function: walk a copy.
        dynamic_array<GUIWindow*> order(windows->windowList);
        // Runs from the last entry to the first, so the front window is drawn last and ends up on
        // top.
        for (size_t i = order.size(); i-- > 0;)
        {
            state.eternal->allowHover = order[i] == hover && windows->modalWindow == nullptr;
            RunWindowIfDeclared(state, order[i]);
        }
        state.eternal->allowHover = ignoreModalWindow || windows->modalWindow == nullptr;
    }
    else if (event.type == InputEvent::kLayout)
    {
        // Going backwards keeps the remaining indices valid when an entry is erased.
        for (size_t i = windows->windowList.size(); i-- > 0;)
        {
            GUIWindow* window = windows->windowList[i];
            if (window->used)
                continue;
            DestroyWindow(window);
            windows->windowList.erase(windows->windowList.begin() + i);
            windows->layersChanged = true;
        }
        if (FindInList(*windows, windows->focusedWindow) == nullptr)
            windows->focusedWindow = -1;
        // Skipped when modal windows are ignored, just as BeginWindows then leaves the modal
        // window's flag alone: the flag says nothing about this pass.
        if (!ignoreModalWindow && windows->modalWindow != nullptr && !windows->modalWindow->used)
        {
            DestroyWindow(windows->modalWindow);
            windows->modalWindow = nullptr;
        }
        // New, removed and reordered windows are settled here, before the layout functions run, so
        // those run front to back in the final order.
        if (windows->layersChanged)
            windows->SortWindows();
        if (!ignoreModalWindow)
            RunWindowIfDeclared(state, windows->modalWindow);
        dynamic_array<GUIWindow*> order(windows->windowList);
        for (GUIWindow* window : order)
            RunWindowIfDeclared(state, window);
    }

    RestoreGUIStateProperties(state, event, cache);
    // After layout the handles stay for the events that follow. With a modal window that is not
    // ignored they also stay, because RepaintModalWindow still has to run its callback and then
    // frees them.
    if (event.type != InputEvent::kLayout && (ignoreModalWindow || windows->modalWindow == nullptr))
        windows->ReleaseScriptingObjects();
}

void RepaintModalWindow(GUIState& state)
{
    GUIWindowState* windows = state.m_MultiFrameGUIState.windows;
    if (windows == nullptr)
        return;
    InputEvent& event = *state.currentEvent;
    if (event.type == InputEvent::kRepaint)
    {
        // The modal window is drawn with hover allowed, whatever the passes before it left in the
        // flag.
        state.eternal->allowHover = true;
        RunWindowIfDeclared(state, windows->modalWindow);
    }
    if (event.type != InputEvent::kLayout)
        windows->ReleaseScriptingObjects();
}

// ---- dragging, focus and order

void DragWindow(GUIState& state, const Rectf& rect)
{
    GUIWindowState* windows = state.m_MultiFrameGUIState.windows;
    if (windows == nullptr || windows->currentWindow == nullptr)
    {
        ErrorString("Dragwindow can only be called within a window callback");
        return;
    }
    GUIWindow& window = *windows->currentWindow;
    InputEvent& event = *state.currentEvent;
    // The id is requested for every event type, before the event is examined, so that the press,
    // drag and release can be matched to one control.
    const int id = state.GetControlID(0, kFocusPassive);
    const Vector2f absolute = state.clipState.GetAbsoluteMousePosition();
    switch (GetEventTypeForControl(state, event, id))
    {
        case InputEvent::kMouseDown:
            if (Contains(rect, MousePosition(event)))
            {
                state.eternal->hotControl = id;
                event.type = InputEvent::kUsed;
                // Remembers where the window was grabbed: a corner at (100, 50) and a pointer at
                // (110, 60) give (10, 10) under an identity matrix.
                s_DragStartPos = absolute - TransformCorner(window.matrix, Vector2f(window.position.x, window.position.y));
                s_DragStartSize = Vector2f(window.position.width, window.position.height);
            }
            break;
        case InputEvent::kMouseDrag:
            if (state.eternal->hotControl == id)
            {
                Matrix4x4f inverse;
                // A matrix that cannot be inverted falls back to identity, so the move is then
                // made in absolute coordinates.
                if (!InvertMatrix4x4_Full(window.matrix.GetPtr(), inverse.GetPtr()))
                    inverse = Matrix4x4f::identity;
                // Takes the grab offset off and maps the corner back into the window's own space.
                // Continuing the example, a pointer at (140, 65) puts the corner at (130, 55).
                const Vector2f corner = TransformCorner(inverse, absolute - s_DragStartPos);
                window.position = Rectf(corner.x, corner.y, s_DragStartSize.x, s_DragStartSize.y);
                // Makes the next DoWindow keep this position in place of the rectangle the script
                // passes.
                window.movedByLayout = true;
                event.type = InputEvent::kUsed;
            }
            break;
        case InputEvent::kMouseUp:
            // Checks ownership first, so a release that belongs to another control does not clear
            // its hold on the mouse.
            if (state.eternal->hotControl == id)
            {
                state.eternal->hotControl = 0;
                event.type = InputEvent::kUsed;
            }
            break;
        default:
            break;
    }
}

void FocusWindow(GUIState& state, int windowID)
{
    GUIWindowState* windows = state.m_MultiFrameGUIState.windows;
    if (windows == nullptr)
        return;
    // While a modal window is up, no other window can take the focus.
    if (windows->modalWindow != nullptr && windows->modalWindow->id != windowID)
        return;
    // The id is stored without looking it up; GetFocusedWindow returns null if no window has it.
    windows->focusedWindow = windowID;
}

GUIWindow* GetFocusedWindow(GUIState& state)
{
    GUIWindowState* windows = state.m_MultiFrameGUIState.windows;
    if (windows == nullptr)
        return nullptr;
    if (GUIWindow* window = FindInList(*windows, windows->focusedWindow))
        return window;
    if (windows->modalWindow != nullptr && windows->modalWindow->id == windows->focusedWindow)
        return windows->modalWindow;
    return nullptr;
}

namespace
{
    // Gives the window a depth before every other (front: smaller is nearer) or behind them.
    void PlaceWindowOutermost(GUIState& state, int windowID, bool front)
    {
        GUIWindowState* windows = state.m_MultiFrameGUIState.windows;
        // A modal window is not in the list, so asking to reorder it does nothing.
        GUIWindow* window = windows != nullptr ? FindInList(*windows, windowID) : nullptr;
        if (window == nullptr)
            return;
        // With depths 0, 1, 2, front gives -1 and back gives 3, both outside the present range.
        int outermost = 0;
        for (const GUIWindow* other : windows->windowList)
            outermost = front ? std::min(outermost, other->depth) : std::max(outermost, other->depth);
        window->depth = front ? outermost - 1 : outermost + 1;
        // The list itself is not reordered here, so a window function may call this while the
        // windows are being walked. BeginWindows or the layout part of EndWindows sorts later.
        windows->layersChanged = true;
    }
}

void BringWindowToFront(GUIState& state, int windowID)
{
    PlaceWindowOutermost(state, windowID, true);
}

void BringWindowToBack(GUIState& state, int windowID)
{
    PlaceWindowOutermost(state, windowID, false);
}

Rectf GetWindowRect(GUIState& state, int windowID)
{
    GUIWindowState* windows = state.m_MultiFrameGUIState.windows;
    GUIWindow* window = windows != nullptr ? windows->GetWindow(windowID) : nullptr;
    return window != nullptr ? window->position : Rectf(0, 0, 0, 0);
}

void MoveWindowFromLayout(GUIState& state, int windowID, const Rectf& rect)
{
    GUIWindowState* windows = state.m_MultiFrameGUIState.windows;
    GUIWindow* window = windows != nullptr ? windows->GetWindow(windowID) : nullptr;
    if (window == nullptr)
        return;
    const Rectf& p = window->position;
    // The mark is set for a real change only. Setting it for an equal rectangle would make the
    // next DoWindow ignore a new position from the script.
    if (p.x != rect.x || p.y != rect.y || p.width != rect.width || p.height != rect.height)
    {
        window->position = rect;
        window->movedByLayout = true;
    }
}

Rectf GetWindowsBounds(GUIState& state)
{
    GUIWindowState* windows = state.m_MultiFrameGUIState.windows;
    if (windows == nullptr)
        return Rectf(0, 0, 0, 0);
    // Near and far corners are merged apart: a start rectangle's far corner would be
    // (0, 0) and every bounds would hold the origin.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    bool any = false;
    auto merge = [&](const Rectf& r) {
        minX = std::min(minX, r.x);
        minY = std::min(minY, r.y);
        maxX = std::max(maxX, r.x + r.width);
        maxY = std::max(maxY, r.y + r.height);
        any = true;
    };
    for (const GUIWindow* window : windows->windowList)
        merge(window->position);
    if (windows->modalWindow != nullptr)
        merge(windows->modalWindow->position);
    // Without any window the result is an inverted rectangle, unlike the zero rectangle returned
    // when there is no window state, so a caller has to expect both.
    if (!any)
        return Rectf(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    // Windows at (10, 10, 100, 50) and (200, 40, 50, 50) give corners (10, 10) and (250, 90),
    // hence (10, 10, 240, 80).
    return Rectf(minX, minY, maxX - minX, maxY - minY);
}
}
