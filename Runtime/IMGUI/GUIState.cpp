/*
 * Keeps the GUI's working state for the current event and gives controls IDs that stay the same
 * from pass to pass. BeginOnGUI binds a script's or window's ID list, GetControlID draws from it,
 * and during a key-down pass the list also notes the neighbours of the focused control, from which
 * CycleKeyboardFocus picks its target. Windows, named controls and tooltips are held by raw owning
 * pointers that are moved, not copied, between the global state, GUIKeyboardState and pushed
 * states. InitGUIState must run before GetGUIState is used.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/TextRendering/UTF16String.h"

namespace
{
    GUIState* gGUIState = nullptr;
    EternalGUIState* gEternalGUIState = nullptr;

    // Accepts null, so callers need not ask first.
    template<class T>
    void DeleteOwned(T*& pointer)
    {
        if (pointer != nullptr)
            ORLIM_DELETE(pointer, kMemEditorGui);
    }

    // Whoever owns the pointer after the move; the source's becomes null.
    template<class T>
    void MoveOwned(T*& from, T*& to)
    {
        // If both pointers hold the same address, deleting the target would free the very object
        // being handed over. A null source still takes effect: the target's old object is deleted
        // and the target becomes null.
        if (to != from)
            DeleteOwned(to);
        to = from;
        from = nullptr;
    }

    bool IsUsedEvent(const GUIState& state)
    {
        return state.currentEvent != nullptr && state.currentEvent->type == InputEvent::kUsed;
    }
}

// ---- IDList

IDList::IDList()
    : searchState(1), firstKeyboardControl(-1), lastKeyboardControl(-1), previousKeyboardControl(-1), nextKeyboardControl(-1),
      hasKeyboardControl(false), searchIndex(0)
{
}

// Rewinds the search and forgets the neighbours, but keeps the entries themselves; they are what
// lets the next pass find the same IDs again.
void IDList::BeginOnGUI()
{
    searchState = 1;
    firstKeyboardControl = -1;
    lastKeyboardControl = -1;
    previousKeyboardControl = -1;
    nextKeyboardControl = -1;
    hasKeyboardControl = false;
    searchIndex = 0;
}

int IDList::GetNext(GUIState& state, int hint, FocusType focusType) { return GetNext(state, hint, focusType, nullptr); }

int IDList::GetNext(GUIState& state, int hint, FocusType focusType, const Rectf& rect) { return GetNext(state, hint, focusType, &rect); }

// Once the event is used, controls get -1 and the list is neither searched nor extended.
int IDList::GetNext(GUIState& state, int hint, FocusType focusType, const Rectf* rect)
{
    if (IsUsedEvent(state))
        return -1;
    const bool focusable = ShouldBeKeyboardControl(focusType);
    size_t index = 0;
    const int id = CalculateNextFromHintList(state, hint, focusable, index);
    const int64_t type = state.currentEvent != nullptr ? state.currentEvent->type : int64_t(InputEvent::kIgnore);
    // searchState is 1 until the focused control turns up, 2 right after it, and 3 once its
    // successor is known. With IDs 11, 12, 13 and the focus on 12, this gives first 11, previous
    // 11, next 13 and last 13. Disabled controls are left out, so tabbing passes over them.
    if (type == InputEvent::kKeyDown && state.m_OnGUIState.enabled == 1 && focusable)
    {
        if (searchState == 2)
        {
            nextKeyboardControl = id;
            searchState = 3;
        }
        else if (searchState == 1)
        {
            if (firstKeyboardControl == -1)
                firstKeyboardControl = id;
            if (id == state.m_MultiFrameGUIState.keyboardControl)
            {
                searchState = 2;
                hasKeyboardControl = true;
            }
            else
                previousKeyboardControl = id;
        }
        lastKeyboardControl = id;
    }
    // Rectangles are not final during layout, so only the other events record them.
    if (rect != nullptr && type != InputEvent::kLayout && type != InputEvent::kUsed && focusable)
        ids[index].rect = *rect;
    return id;
}

// Looks for the hint from the current position onwards and appends an entry if it finds none. An
// append moves the position to the end, so the controls after it get new entries too. With hints
// 10, 20 stored and 10, 15, 20 asked for, the list becomes 10, 20, 15, 20; the next pass then
// matches entries 0, 2 and 3 and its IDs are stable.
int IDList::CalculateNextFromHintList(GUIState& state, int hint, bool isKeyboard, size_t& outIndex)
{
    // Only the first entry with the hint is considered: controls that keep their order
    // match in one step, and one that moved gets a fresh entry for the rest of the pass.
    for (size_t i = size_t(searchIndex); i < ids.size(); ++i)
    {
        if (ids[i].hint != hint)
            continue;
        searchIndex = int32_t(i + 1);
        // An entry with ID 0 does not count as a match: the search ends and a fresh entry is
        // appended.
        if (ids[i].id != 0)
        {
            outIndex = i;
            return ids[i].id;
        }
        break;
    }
    EternalGUIState& eternal = *state.eternal;
    // The counter is shared by all lists, so controls of different scripts and windows do not get
    // the same ID.
    const int fresh = eternal.nextControlID++;
    // Grows the capacity by doubling, 1, 2, 4, 8, so that a long list is not reallocated for each
    // new control.
    if (ids.size() == ids.capacity())
        ids.reserve(ids.capacity() == 0 ? 1 : ids.capacity() * 2);
    ids.push_back(IDListEntry{hint, fresh, isKeyboard, Rectf(-1, -1, -1, -1)});
    searchIndex = int32_t(ids.size());
    outIndex = ids.size() - 1;
    return fresh;
}

bool IDList::GetRectOfControl(int id, Rectf& out) const
{
    // A width of -1 is the mark set at creation for an entry whose rectangle has not been recorded
    // yet; such a control is reported as not found.
    for (const IDListEntry& entry : ids)
        if (entry.id == id && entry.rect.width != -1.0f)
        {
            out = entry.rect;
            return true;
        }
    return false;
}

// An ID that is not in this list counts as not focusable.
bool IDList::CanHaveKeyboardFocus(int id) const
{
    for (const IDListEntry& entry : ids)
        if (entry.id == id)
            return entry.isKeyboardFocusable;
    return false;
}

void IDList::SetSearchIndex(int index)
{
    // An index that names no entry is ignored and the position stays as it was.
    if (index >= 0 && size_t(index) < ids.size())
        searchIndex = index;
}

// ---- named controls

void NamedKeyControlList::AddNamedControl(const std::string& name, int id, int windowID)
{
    // An ID carries one name at most. If control 7 was "a" and is now named "b", the entry "a"
    // goes first. A name already in use passes to the new control.
    for (auto it = m_Controls.begin(); it != m_Controls.end(); ++it)
        if (it->second.id == id)
        {
            m_Controls.erase(it);
            break;
        }
    m_Controls[name] = IMGUI::NamedControl{id, windowID};
}

std::string NamedKeyControlList::GetNameOfControl(int id) const
{
    for (const auto& entry : m_Controls)
        if (entry.second.id == id)
            return entry.first;
    return std::string();
}

// The result points into the list's own storage, so it must not be kept once the entry may have
// been erased.
IMGUI::NamedControl* NamedKeyControlList::GetControlNamed(const std::string& name)
{
    auto it = m_Controls.find(name);
    return it != m_Controls.end() ? &it->second : nullptr;
}

void MultiFrameGUIState::AddNamedControl(const std::string& name, int id, IMGUI::GUIWindow* window)
{
    if (namedControls == nullptr)
        namedControls = ORLIM_NEW(NamedKeyControlList, kMemEditorGui)();
    // A window ID of -1 stands for a control outside any window; FocusKeyboardControl later hands
    // it to FocusWindow.
    namedControls->AddNamedControl(name, id, window != nullptr ? window->id : -1);
}

IMGUI::NamedControl* MultiFrameGUIState::GetControlNamed(const std::string& name)
{
    return namedControls != nullptr ? namedControls->GetControlNamed(name) : nullptr;
}

void MultiFrameGUIState::ClearNamedControls()
{
    DeleteOwned(namedControls);
}

// Frees the owned objects only; keyboardControl keeps its value.
void MultiFrameGUIState::Reset()
{
    DeleteOwned(windows);
    DeleteOwned(namedControls);
}

// ---- per call

void OnGUIState::SetNameOfNextKeyboardControl(const std::string& name)
{
    // The name is copied and waits here until GetControlID gives it to a focusable control, or
    // until EndOnGUI drops it.
    ClearNameOfNextKeyboardControl();
    nameOfNextKeyboardControl = ORLIM_NEW(std::string, kMemEditorGui)(name);
}

void OnGUIState::ClearNameOfNextKeyboardControl()
{
    DeleteOwned(nameOfNextKeyboardControl);
}

// Stores a copy of the text, which lasts until the next tooltip, ClearTooltips or EndOnGUI.
void OnGUIState::SetMouseTooltip(const UTF16String& tooltip)
{
    DeleteOwned(mouseTooltip);
    mouseTooltip = ORLIM_NEW(UTF16String, kMemEditorGui)(tooltip);
}

void OnGUIState::SetKeyTooltip(const UTF16String& tooltip)
{
    DeleteOwned(keyTooltip);
    keyTooltip = ORLIM_NEW(UTF16String, kMemEditorGui)(tooltip);
}

void OnGUIState::ClearTooltips()
{
    DeleteOwned(mouseTooltip);
    DeleteOwned(keyTooltip);
}

// ---- the state

GUIState::GUIState()
    : objectGUIState(nullptr), mouseUsed(0), eternal(nullptr), currentEvent(nullptr), ownsEvent(false), onGUIDepth(0)
{
}

// Neither currentEvent nor eternal is freed here, since a pushed state shares eternal and
// CleanupGUIState frees the owned event.
GUIState::~GUIState()
{
    m_OnGUIState.ClearNameOfNextKeyboardControl();
    m_OnGUIState.ClearTooltips();
    m_MultiFrameGUIState.Reset();
}

// Starts a script's call from default values, so a colour, depth or disabled flag set by one
// script does not leak into the next. The ID list is rewound here, which is why the calls must ask
// for their controls in the same order each pass.
void GUIState::BeginOnGUI(ObjectGUIState& objectState)
{
    objectGUIState = &objectState;
    m_OnGUIState.color = ColorRGBAf(1, 1, 1, 1);
    m_OnGUIState.backgroundColor = ColorRGBAf(1, 1, 1, 1);
    m_OnGUIState.contentColor = ColorRGBAf(1, 1, 1, 1);
    m_OnGUIState.enabled = 1;
    m_OnGUIState.changed = 0;
    m_OnGUIState.depth = 1;
    objectState.idList.BeginOnGUI();
    ++onGUIDepth;
}

// Colours and depth are left untouched, since the layout pass reads the depth after the call has
// ended.
void GUIState::EndOnGUI()
{
    m_OnGUIState.ClearNameOfNextKeyboardControl();
    m_OnGUIState.ClearTooltips();
    objectGUIState = nullptr;
    --onGUIDepth;
}

void GUIState::SetEvent(const InputEvent& event)
{
    // The script side's current event must wrap the native one before it changes.
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager != nullptr && !manager->GetCommonClasses().makeMasterEventCurrent.IsNull())
    {
        ScriptingInvocation invocation(manager->GetCommonClasses().makeMasterEventCurrent);
        invocation.Invoke();
    }
    // Overwrites the contents and not the pointer, so the script object that wraps this event sees
    // the new values.
    if (currentEvent != nullptr)
        *currentEvent = event;
}

void GUIState::Internal_SetManagedEvent(void* event)
{
    InputEvent* given = static_cast<InputEvent*>(event);
    // Without this return, setting the same event again would delete the object that is about to
    // be kept.
    if (given == currentEvent)
        return;
    if (ownsEvent && currentEvent != nullptr)
        ORLIM_DELETE(currentEvent, kMemEditorGui);
    // The new event belongs to whoever passed it in, so neither a later swap nor CleanupGUIState
    // may delete it.
    ownsEvent = false;
    currentEvent = given;
}

int GUIState::GetControlID(int hint, FocusType focusType) { return GetControlID(hint, focusType, nullptr); }

int GUIState::GetControlID(int hint, FocusType focusType, const Rectf& rect) { return GetControlID(hint, focusType, &rect); }

// Gets an ID from the bound list. A passive control returns before the pending name is looked at,
// so the name goes to the next control that can take focus.
int GUIState::GetControlID(int hint, FocusType focusType, const Rectf* rect)
{
    // Outside any OnGUI call there is no list to keep IDs stable in.
    if (objectGUIState == nullptr)
        return eternal->nextControlID++;
    IDList& list = objectGUIState->idList;
    const int id = rect != nullptr ? list.GetNext(*this, hint, focusType, *rect) : list.GetNext(*this, hint, focusType);
    if (focusType == kFocusPassive)
        return id;
    if (m_OnGUIState.nameOfNextKeyboardControl != nullptr)
    {
        IMGUI::GUIWindow* window = m_MultiFrameGUIState.windows != nullptr ? m_MultiFrameGUIState.windows->currentWindow : nullptr;
        // The current window is stored with the name, so that focusing the control by name can
        // also focus its window.
        m_MultiFrameGUIState.AddNamedControl(*m_OnGUIState.nameOfNextKeyboardControl, id, window);
        m_OnGUIState.ClearNameOfNextKeyboardControl();
    }
    return id;
}

// Returns 0 for an unknown name, the same value that keyboardControl holds when nothing is
// focused.
int GUIState::GetIDOfNamedControl(const std::string& name) const
{
    if (m_MultiFrameGUIState.namedControls == nullptr)
        return 0;
    const IMGUI::NamedControl* control = m_MultiFrameGUIState.namedControls->GetControlNamed(name);
    return control != nullptr ? control->id : 0;
}

std::string GUIState::GetNameOfFocusedControl() const
{
    if (m_MultiFrameGUIState.namedControls == nullptr)
        return std::string();
    return m_MultiFrameGUIState.namedControls->GetNameOfControl(m_MultiFrameGUIState.keyboardControl);
}

// An unknown name takes the focus away, from the control and from the window.
void GUIState::FocusKeyboardControl(const std::string& name)
{
    const IMGUI::NamedControl* control = m_MultiFrameGUIState.GetControlNamed(name);
    if (control != nullptr)
    {
        m_MultiFrameGUIState.keyboardControl = control->id;
        IMGUI::FocusWindow(*this, control->windowID);
        return;
    }
    m_MultiFrameGUIState.keyboardControl = 0;
    IMGUI::FocusWindow(*this, -1);
}

void GUIState::CycleKeyboardFocus(IDList** lists, int count, bool forward)
{
    m_MultiFrameGUIState.keyboardControl = GetNextKeyboardControlID(lists, count, forward);
}

// Picks the control that follows or precedes the focused one, moving across lists and wrapping at
// the ends. It relies on the neighbours noted in a key-down pass, and returns 0 if no list has a
// candidate.
int GUIState::GetNextKeyboardControlID(IDList** lists, int count, bool forward) const
{
    if (count <= 0)
        return 0;
    int focused = -1;
    for (int i = 0; i < count; ++i)
        if (lists[i]->hasKeyboardControl)
        {
            focused = i;
            break;
        }
    if (forward)
    {
        if (focused != -1 && lists[focused]->nextKeyboardControl != -1)
            return lists[focused]->nextKeyboardControl;
        // The search starts after the focused list and reaches that list last, so a single list
        // wraps to its own first control. With no focus anywhere it starts at list 0.
        const int start = focused != -1 ? (focused + 1) % count : 0;
        for (int step = 0; step < count; ++step)
        {
            const int id = lists[(start + step) % count]->firstKeyboardControl;
            if (id != -1)
                return id;
        }
        return 0;
    }
    if (focused != -1 && lists[focused]->previousKeyboardControl != -1)
        return lists[focused]->previousKeyboardControl;
    // Adding count keeps the remainder from going negative: with three lists and the focus in list
    // 0, the start is (0 - 1 + 3) % 3 = 2, and the search visits 2, 1, 0. With no focus it starts
    // at the last list.
    const int start = focused != -1 ? (focused - 1 + count) % count : count - 1;
    for (int step = 0; step < count; ++step)
    {
        const int id = lists[(start - step + count * 2) % count]->lastKeyboardControl;
        if (id != -1)
            return id;
    }
    return 0;
}

// Moves the owned objects and copies the plain values. The event objects stay where they are and
// only their contents travel: saving stores them in the target's backupEvent, and restoring writes
// the source's backupEvent into the target's current event.
void GUIState::MoveAllDataTo(GUIState& target, bool saving)
{
    MoveOwned(m_MultiFrameGUIState.namedControls, target.m_MultiFrameGUIState.namedControls);
    MoveOwned(m_MultiFrameGUIState.windows, target.m_MultiFrameGUIState.windows);
    MoveOwned(m_OnGUIState.nameOfNextKeyboardControl, target.m_OnGUIState.nameOfNextKeyboardControl);
    MoveOwned(m_OnGUIState.mouseTooltip, target.m_OnGUIState.mouseTooltip);
    MoveOwned(m_OnGUIState.keyTooltip, target.m_OnGUIState.keyTooltip);
    target.m_MultiFrameGUIState.keyboardControl = m_MultiFrameGUIState.keyboardControl;
    target.m_OnGUIState.color = m_OnGUIState.color;
    target.m_OnGUIState.backgroundColor = m_OnGUIState.backgroundColor;
    target.m_OnGUIState.contentColor = m_OnGUIState.contentColor;
    target.m_OnGUIState.enabled = m_OnGUIState.enabled;
    target.m_OnGUIState.changed = m_OnGUIState.changed;
    target.m_OnGUIState.depth = m_OnGUIState.depth;
    target.m_OnGUIState.showKeyboardFocus = m_OnGUIState.showKeyboardFocus;
    target.objectGUIState = objectGUIState;
    target.clipState = clipState;
    target.mouseUsed = mouseUsed;
    target.eternal = eternal;
    if (saving)
    {
        if (currentEvent != nullptr)
        {
            target.backupEvent = *currentEvent;
            if (target.currentEvent != nullptr)
                *target.currentEvent = *currentEvent;
        }
    }
    else if (target.currentEvent != nullptr)
        *target.currentEvent = backupEvent;
}

// Leaves the global state without windows, names and tooltips, while its plain values remain. The
// caller owns the result and hands it back through PopAndDelete.
GUIState* GUIState::GetPushState()
{
    GUIState* pushed = ORLIM_NEW(GUIState, kMemEditorGui)();
    GetGUIState().MoveAllDataTo(*pushed, true);
    return pushed;
}

void GUIState::PopAndDelete(GUIState* pushed)
{
    if (pushed == nullptr)
        return;
    // Windows or names that the global state gained since the push are deleted when the saved ones
    // return. The moves leave the pushed state's pointers null, so deleting it frees none of them.
    pushed->MoveAllDataTo(GetGUIState(), false);
    ORLIM_DELETE(pushed, kMemEditorGui);
}

// ---- lifetime

void InitGUIState()
{
    gGUIState = ORLIM_NEW(GUIState, kMemEditorGui)();
    gGUIState->eternal = GetEternalGUIState();
    gGUIState->currentEvent = ORLIM_NEW(InputEvent, kMemEditorGui)();
    gGUIState->currentEvent->Init();
    // Until the first SetEvent, the event has a type that is neither a key-down nor used.
    gGUIState->currentEvent->type = InputEvent::kIgnore;
    gGUIState->ownsEvent = true;
}

void CleanupGUIState()
{
    if (gGUIState != nullptr)
    {
        // The event goes first because it is reached through the state, whose destructor does not
        // free it. One set from outside is left to its owner.
        if (gGUIState->ownsEvent && gGUIState->currentEvent != nullptr)
            ORLIM_DELETE(gGUIState->currentEvent, kMemEditorGui);
        ORLIM_DELETE(gGUIState, kMemEditorGui);
    }
    DeleteOwned(gEternalGUIState);
}

// Valid only between InitGUIState and CleanupGUIState; code that may run outside that span can
// test GetGUIStatePtr instead.
GUIState& GetGUIState()
{
    return *gGUIState;
}

GUIState* GetGUIStatePtr() { return gGUIState; }

// Created on first request, so it does not depend on InitGUIState having run.
EternalGUIState* GetEternalGUIState()
{
    if (gEternalGUIState == nullptr)
        gEternalGUIState = ORLIM_NEW(EternalGUIState, kMemEditorGui)();
    return gEternalGUIState;
}

// ---- between events

void GUIKeyboardState::LoadIntoGUIState(GUIState& state)
{
    // The focus is copied, but the windows and names change owner: until SaveFromGUIState runs,
    // this object holds null for both.
    state.m_MultiFrameGUIState.keyboardControl = keyboardControl;
    MoveOwned(namedControls, state.m_MultiFrameGUIState.namedControls);
    MoveOwned(windows, state.m_MultiFrameGUIState.windows);
    state.m_OnGUIState.showKeyboardFocus = showKeyboardFocus;
}

// The reverse of LoadIntoGUIState, carrying focus changes made during the event over to the next
// one.
void GUIKeyboardState::SaveFromGUIState(GUIState& state)
{
    keyboardControl = state.m_MultiFrameGUIState.keyboardControl;
    MoveOwned(state.m_MultiFrameGUIState.namedControls, namedControls);
    MoveOwned(state.m_MultiFrameGUIState.windows, windows);
    showKeyboardFocus = state.m_OnGUIState.showKeyboardFocus;
}

void GUIKeyboardState::EndFrame()
{
    // The windows must be back in this object by now, so SaveFromGUIState has to be called before
    // EndFrame.
    if (windows != nullptr)
        windows->ReleaseScriptingObjects();
}

// Drops the focus along with the windows and names, but leaves showKeyboardFocus as it is.
void GUIKeyboardState::Reset()
{
    keyboardControl = 0;
    DeleteOwned(windows);
    DeleteOwned(namedControls);
}
