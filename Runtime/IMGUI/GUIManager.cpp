/*
 * Takes one GUI event at a time through the script components and the windows. SendQueuedEvents
 * and Repaint both end in DoGUIEvent, which copies the event into the shared GUIState, borrows the
 * focus and window data from keyboardState and gives them back on the way out. In between, scripts
 * that opt out of layout run at once, the others go through a layout pass that fills sortedScripts
 * by depth, and that array then steers the input or repaint pass. InitGUIManager must come before
 * any event, because DoGUIEvent uses the GUI state without a null check.
 */
#include "Runtime/IMGUI/GUIManager.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIUtils.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Interfaces/IGUIManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/UserAuthorizationManager.h"

namespace
{
    GUIManager* s_GUIManager = nullptr;

    float Now()
    {
        if (Object* time = GetManagerFromContext(kTimeManagerSlot))
            return float(static_cast<TimeManager*>(time)->GetRealtime());
        return float(GetTimeSinceStartup());
    }

    bool RestartsCursorFlash(int64_t type)
    {
        return type == InputEvent::kMouseDown || type == InputEvent::kMouseUp || type == InputEvent::kKeyDown;
    }

    // Keeps the instance ID beside the address, so that Resolve can later tell whether the object
    // behind the address still lives.
    GUIManager::GUIObjectWrapper WrapperFor(VezeVezozazuv& behaviour)
    {
        return GUIManager::GUIObjectWrapper{behaviour.GetInstanceID(), &behaviour, &VezeVezozazuvDoGUI, &VezeVezozazuvGetObjectGUIState};
    }

    Object* UserAuthorizationDialog() { return GetUserAuthorizationManager().GetAuthorizationDialog(); }
    Object* (*s_AuthorizationDialogSource)() = &UserAuthorizationDialog;

    // The consent dialog's script while a request is shown: it alone takes the events then.
    VezeVezozazuv* AuthorizationDialog()
    {
        Object* dialog = s_AuthorizationDialogSource();
        // An object of another type counts as no dialog, so the ordinary scripts keep receiving
        // events.
        if (dialog == nullptr || !dialog->IsDerivedFrom(VezeVezozazuv::GetClassIDStatic()))
            return nullptr;
        return static_cast<VezeVezozazuv*>(dialog);
    }

    // DoGUIEvent asks this after LoadIntoGUIState has moved the windows into the state; before
    // that move the pointer there does not tell.
    bool HasModalWindow(const GUIState& state)
    {
        return state.m_MultiFrameGUIState.windows != nullptr && state.m_MultiFrameGUIState.windows->modalWindow != nullptr;
    }

    // What the script components and the frame loop, below the GUI, reach it through.
    class GUIManagerInterface : public IGUIManager
    {
    public:
        void InitGUIManager() override { ::InitGUIManager(); }
        void CleanupGUIManager() override { ::CleanupGUIManager(); }
        void AddGUIScript(ListNode<VezeVezozazuv>& node) override
        {
            if (s_GUIManager != nullptr)
                s_GUIManager->AddGUIScript(node);
        }
        void SendQueuedEvents() override
        {
            if (s_GUIManager != nullptr)
                s_GUIManager->SendQueuedEvents();
        }
        void Repaint() override
        {
            if (s_GUIManager != nullptr)
                s_GUIManager->Repaint();
        }
        bool GetMouseUsed() const override { return s_GUIManager != nullptr && s_GUIManager->GetMouseUsed(); }
        bool HasModalWindow() const override
        {
            const GUIState* state = GetGUIStatePtr();
            const IMGUI::GUIWindowState* windows = state != nullptr ? state->m_MultiFrameGUIState.windows : nullptr;
            return windows != nullptr && windows->modalWindow != nullptr;
        }
        ObjectGUIState* CreateObjectGUIState() override { return ORLIM_NEW(ObjectGUIState, kMemEditorGui)(); }
        void DestroyObjectGUIState(ObjectGUIState* objectState) override
        {
            if (objectState != nullptr)
                ORLIM_DELETE(objectState, kMemEditorGui);
        }
        void BeginOnGUI(ObjectGUIState& objectState) override
        {
            GUIState& state = GetGUIState();
            state.clipState.BeginOnGUI(*state.currentEvent);
            state.BeginOnGUI(objectState);
        }
        void EndOnGUI(bool throughException) override
        {
            GUIState& state = GetGUIState();
            // After an exception the clip state is unwound first, through its own exception path.
            // A normal end undoes BeginOnGUI in reverse order: the GUI state first, then the
            // clipping.
            if (throughException)
            {
                state.clipState.EndThroughException(*state.currentEvent);
                state.EndOnGUI();
                return;
            }
            state.EndOnGUI();
            state.clipState.EndOnGUI(*state.currentEvent);
        }
        bool EndGUIFromException(MonoException* exception) override { return IMGUI::EndGUIFromException(exception); }
        bool IsCurrentEventUsed() const override { return GetGUIState().currentEvent->type == InputEvent::kUsed; }
    };

    GUIManagerInterface s_Interface;

    void RegisterInterface(void*) { SetIGUIManager(&s_Interface); }
    void UnregisterInterface(void*)
    {
        // Clears the registration only while it is still this object, so an interface set by
        // someone else stays in place.
        if (GetIGUIManager() == &s_Interface)
            SetIGUIManager(nullptr);
    }
    RegisterRuntimeInitializeAndCleanup s_RegisterInterface(&RegisterInterface, &UnregisterInterface);
}

GUIManager::GUIManager()
    : mouseUsed(false), didGUIWindowsEatLastEvent(false), sortedScripts(kMemEditorGui), cursorFlashTime(0.0f)
{
}

void GUIManager::SetAuthorizationDialogSource(Object* (*source)())
{
    s_AuthorizationDialogSource = source != nullptr ? source : &UserAuthorizationDialog;
}

void GUIManager::AddGUIScript(ListNode<VezeVezozazuv>& node)
{
    if (scripts.IsHead(node))
        return;
    // Unlinking first turns a repeated registration into a move to the back instead of a second
    // entry.
    node.RemoveFromList();
    scripts.push_back(node);
}

void GUIManager::ProcessEventForCursorFlash(const InputEvent& event)
{
    if (RestartsCursorFlash(event.type))
        cursorFlashTime = Now();
}

void GUIManager::ResetCursorFlash()
{
    cursorFlashTime = Now();
}

void GUIManager::SendQueuedEvents()
{
    GUIEventManager& queue = GetGUIEventManager();
    // Taken before the walk and whatever its type, so a mouse move that the loop skips still
    // supplies the pointer position for the next Repaint. With an empty queue the event of an
    // earlier frame is kept.
    if (queue.GetEventCount() > 0)
        lastEvent = queue.GetEventAtIndex(queue.GetEventCount() - 1);
    // Places count from the queue's first record ever, so that records an OnGUI script
    // takes from the front (Event.PopEvent) shift no place: the walk goes on with the
    // first record it has not handed out, and only records still queued are removed.
    dynamic_array<uint64_t> usedPlaces(kMemEditorGui);
    // Example: the front is 5 and four records wait, places 5 to 8. If the script handling place 6
    // pops two, the front becomes 7 and place 7 is index 0. If it pops three, the front is 8 and
    // the walk jumps from 7 to 8.
    for (uint64_t place = queue.GetPoppedCount();; ++place)
    {
        const uint64_t front = queue.GetPoppedCount();
        if (place < front)
            place = front;
        const uint64_t index = place - front;
        if (index >= uint64_t(queue.GetEventCount()))
            break;
        // A copy, because a script may pop the very record that is being handled. DoGUIEvent
        // reports use through the copy's type, and the queue's record is removed afterwards by its
        // place.
        InputEvent event(queue.GetEventAtIndex(int(index)));
        // Mouse motion would run every OnGUI method: it stays for the scripts alone.
        if (event.type == InputEvent::kMouseMove)
            continue;
        ProcessEventForCursorFlash(event);
        DoGUIEvent(event, true);
        if (event.type == InputEvent::kUsed)
            usedPlaces.push_back(place);
    }
    const uint64_t front = queue.GetPoppedCount();
    // Runs from the back, so that removing one record does not shift the indices of those still to
    // be removed: with indices 0 and 2 used, 2 goes first and 0 keeps its meaning. Places below
    // the front were already popped by a script.
    for (size_t i = usedPlaces.size(); i-- > 0;)
        if (usedPlaces[i] >= front)
            queue.RemoveEventAtIndex(int(usedPlaces[i] - front));
}

void GUIManager::Repaint()
{
    // Cleared before any script runs, so a value set during the repaint outlasts it.
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(false);
    // The repaint borrows the pointer position and other fields of the last queued event; only the
    // type is replaced.
    InputEvent event(lastEvent);
    event.type = InputEvent::kRepaint;
    DoGUIEvent(event, false);
}

void* GUIManager::Resolve(const GUIObjectWrapper& participant)
{
    // The stored address is only trusted while its instance ID still names a live object:
    // identifiers are never handed out twice.
    return Object::IDToPointer(participant.instanceID) != nullptr ? participant.behaviour : nullptr;
}

// A participant that has been destroyed counts as not having used the event, so dispatch simply
// goes on to the next one.
bool GUIManager::CallDoGUI(const GUIObjectWrapper& participant)
{
    void* behaviour = Resolve(participant);
    return behaviour != nullptr && participant.doGUI(behaviour, VezeVezozazuv::kGUILayout, 0);
}

// Walks the registered scripts once. Those with layout are only noted for RunLayoutPass; those
// without it run here, with the event's real type, until one uses the event. After that the
// remaining ones are skipped, but layout scripts are still collected.
void GUIManager::CollectParticipants(dynamic_array<GUIObjectWrapper>& layoutParticipants, bool& used)
{
    // Moved aside first: a script may register or unregister GUI scripts while it runs.
    List<VezeVezozazuv> pending;
    pending.append(scripts);
    while (!pending.empty())
    {
        ListNode<VezeVezozazuv>& node = pending.front();
        // The node is back in the main list before its script runs, so a script that unregisters
        // itself leaves that list. One registered meanwhile joins the main list, not the pending
        // one, and is not visited in this event.
        scripts.push_back(node);
        VezeVezozazuv& behaviour = *node.GetData();
        if (behaviour.GetUseGUILayout())
            layoutParticipants.push_back(WrapperFor(behaviour));
        else if (!used)
            used = VezeVezozazuvDoGUI(&behaviour, VezeVezozazuv::kNoGUILayout, 0);
    }
}

// Runs the participants with the event disguised as a layout event and records the depth each one
// chose. The type found on entry is put back at the end, which also undoes any change made to it
// during layout.
void GUIManager::RunLayoutPass(GUIState& state, const dynamic_array<GUIObjectWrapper>& participants, bool hasModal)
{
    InputEvent& event = *state.currentEvent;
    const int64_t type = event.type;
    event.type = InputEvent::kLayout;
    IMGUI::BeginWindows(state, true, !hasModal);
    for (const GUIObjectWrapper& participant : participants)
    {
        // Destroyed by an OnGUI that ran before it in this event.
        void* behaviour = Resolve(participant);
        if (behaviour == nullptr)
            continue;
        participant.doGUI(behaviour, VezeVezozazuv::kGUILayout, 0);
        SortedScript sorted;
        static_cast<GUIObjectWrapper&>(sorted) = participant;
        // Must be read right after the script's call: GUIState::BeginOnGUI sets the depth back to
        // 1 for the next script, while EndOnGUI leaves it alone.
        sorted.depth = state.m_OnGUIState.depth;
        sortedScripts.push_back(sorted);
    }
    // No script's OnGUI is open at this point, so the windows need a clip scope of their own.
    state.clipState.BeginOnGUI(event);
    IMGUI::EndWindows(state, !hasModal);
    state.clipState.EndOnGUI(event);
    // Lowest depth first, which is the front. The sort is stable, so equal depths keep their
    // calling order: depths 1, 0, 1 become 0, then the first 1, then the second.
    std::stable_sort(sortedScripts.begin(), sortedScripts.end(), [](const SortedScript& a, const SortedScript& b) { return a.depth < b.depth; });
    event.type = type;
}

// Offers the event front to back and stops at the first script that uses it. Without a modal
// window, the window pass wraps the first script with a depth above 0, or the last script if there
// is none. Depths -1, 0, 1, 2 open it around the third script; depths -1, 0 around the second. If
// a script before that point uses the event, the pass does not take place.
bool GUIManager::DispatchInput(GUIState& state, bool hasModal)
{
    const size_t count = sortedScripts.size();
    bool used = false;
    bool windowsDone = false;
    for (size_t i = 0; i < count && !used; ++i)
    {
        // A copy, so the entry stays valid whatever the script's call does to the array.
        const SortedScript script = sortedScripts[i];
        bool aroundThis = false;
        bool ignoreModal = true;
        if (hasModal)
        {
            // The modal window sees the event before every script.
            aroundThis = i == 0;
            ignoreModal = false;
        }
        else if (!windowsDone && (i + 1 == count || script.depth > 0))
            aroundThis = true;
        if (aroundThis)
        {
            windowsDone = true;
            IMGUI::BeginWindows(state, true, ignoreModal);
        }
        used = CallDoGUI(script);
        if (aroundThis)
            IMGUI::EndWindows(state, ignoreModal);
    }
    return used;
}

// Draws from the highest depth down, so lower depths end up on top. The windows are drawn once the
// next script in line has a depth of 0 or less, or after the last one. With sorted depths -1, 0,
// 1, 2 the order is 2, 1, windows, 0, -1.
void GUIManager::DispatchRepaint(GUIState& state, bool hasModal)
{
    InputEvent& event = *state.currentEvent;
    state.mouseUsed = 0;
    mouseUsed = false;
    IMGUI::BeginWindows(state, true, !hasModal);
    const size_t count = sortedScripts.size();
    bool windowsDrawn = false;
    for (size_t position = 1; position <= count; ++position)
    {
        CallDoGUI(sortedScripts[count - position]);
        const bool last = position == count;
        // The test for the last script must come first: at that position the unsigned index count
        // - position - 1 would wrap around.
        if (!windowsDrawn && (last || sortedScripts[count - position - 1].depth <= 0))
        {
            windowsDrawn = true;
            state.clipState.BeginOnGUI(event);
            IMGUI::EndWindows(state, !hasModal);
            state.clipState.EndOnGUI(event);
        }
    }
    // Drawn after everything else, so the modal window covers all scripts and ordinary windows.
    if (hasModal)
    {
        state.clipState.BeginOnGUI(event);
        IMGUI::RepaintModalWindow(state);
        state.clipState.EndOnGUI(event);
    }
}

// With a focused window only its own list takes part, so tabbing stays inside that window.
// Otherwise the lists of the living scripts are joined front to back.
void GUIManager::CycleFocus(GUIState& state, int direction)
{
    dynamic_array<IDList*> lists(kMemEditorGui);
    if (IMGUI::GUIWindow* focused = IMGUI::GetFocusedWindow(state))
        lists.push_back(&focused->objectGUIState.idList);
    else
        for (const SortedScript& script : sortedScripts)
            if (void* behaviour = Resolve(script))
                lists.push_back(&script.getObjectGUIState(behaviour).idList);
    state.CycleKeyboardFocus(lists.data(), int(lists.size()), direction == 1);
}

// Handles one event from start to end. The caller's event is copied in, and only its type is
// written back, which is how SendQueuedEvents learns that the event was used.
void GUIManager::DoGUIEvent(InputEvent& callerEvent, bool isInput)
{
    GUIState& state = GetGUIState();
    state.SetEvent(callerEvent);
    // Fetched after SetEvent, because the script call made there may replace the state's event
    // object.
    InputEvent& event = *state.currentEvent;
    // Moves ownership of the windows and named controls into the state. Each way out must
    // therefore call SaveFromGUIState, as the early return below does.
    keyboardState.LoadIntoGUIState(state);
    state.BeginFrame();

    VezeVezozazuv* dialog = AuthorizationDialog();
    if (scripts.empty() && dialog == nullptr)
    {
        keyboardState.SaveFromGUIState(state);
        keyboardState.EndFrame();
        mouseUsed = false;
        return;
    }

    ScreenManager* screen = GetScreenManagerPtr();
    // While the cursor is locked the pointer is put far into negative coordinates, where it misses
    // controls on the screen.
    if (screen != nullptr && screen->GetLockCursor() == 1)
        event.mousePosition[0] = event.mousePosition[1] = -10000.0f;

    // Remembered now because a control may turn the type into kUsed, and the checks after dispatch
    // need to know what the event was.
    const int64_t type = event.type;
    int tabDirection = 0;
    // Either character starts a focus move, but the shift modifier alone picks the direction: 25
    // without shift still goes forward.
    if (type == InputEvent::kKeyDown && (event.character == 9 || event.character == 25))
        tabDirection = (event.modifiers & InputEvent::kShift) != 0 ? -1 : 1;

    bool used = false;
    dynamic_array<GUIObjectWrapper> layoutParticipants(kMemEditorGui);
    if (dialog != nullptr)
        layoutParticipants.push_back(WrapperFor(*dialog));
    else
    {
        layoutParticipants.reserve(scripts.size());
        CollectParticipants(layoutParticipants, used);
    }

    // Asked once, so that the layout pass and the dispatch agree even if a script opens or closes
    // a modal window in between.
    const bool hasModal = HasModalWindow(state);
    // RunLayoutPass only appends. Clearing here also drops last event's entries when there is
    // nothing to lay out.
    sortedScripts.clear();
    if (!layoutParticipants.empty())
        RunLayoutPass(state, layoutParticipants, hasModal);

    if (isInput)
    {
        state.mouseUsed = mouseUsed ? 1 : 0;
        // If a script without layout has already used the event, the sorted scripts had their
        // layout pass but do not see the event itself.
        if (!used)
            used = DispatchInput(state, hasModal);
        // A used press sets the flag and an unused one leaves it as it was. On release the
        // conditional applies to the whole "or": the flag stays 1 if it was set before, and
        // becomes 1 if the release was used.
        if (type == InputEvent::kMouseDown)
        {
            if (used)
                state.mouseUsed = 1;
            else
                // A click on no control takes the keyboard focus away.
                state.m_MultiFrameGUIState.keyboardControl = 0;
        }
        else if (type == InputEvent::kMouseUp)
            state.mouseUsed = state.mouseUsed != 0 || used ? 1 : 0;
    }
    else
        DispatchRepaint(state, hasModal);

    // Comes after dispatch because IDList::GetNext notes the neighbours of the focused control
    // during the key-down pass. A control that used the key itself keeps the focus from moving.
    if (tabDirection != 0 && !used && !sortedScripts.empty())
        CycleFocus(state, tabDirection);

    keyboardState.SaveFromGUIState(state);
    keyboardState.EndFrame();
    mouseUsed = state.mouseUsed != 0;
    callerEvent.type = event.type;
}

// ---- lifetime and the script components' side

void InitGUIManager()
{
    // A second call changes nothing, which also keeps InitGUIState from replacing a live state.
    if (s_GUIManager != nullptr)
        return;
    s_GUIManager = ORLIM_NEW(GUIManager, kMemEditorGui)();
    InitGUIState();
}

void CleanupGUIManager()
{
    if (s_GUIManager == nullptr)
        return;
    CleanupGUIState();
    // The nodes are linked in by reference and belong to the scripts, so they are detached before
    // the list itself is freed.
    s_GUIManager->scripts.clear();
    ORLIM_DELETE(s_GUIManager, kMemEditorGui);
    s_GUIManager = nullptr;
}

// Null before InitGUIManager and after CleanupGUIManager.
GUIManager* GetGUIManager()
{
    return s_GUIManager;
}

// The signature matches GUIObjectWrapper::doGUI. The pointer must have been stored as a
// VezeVezozazuv*, as WrapperFor does, since a cast from void* adjusts nothing.
bool VezeVezozazuvDoGUI(void* behaviour, VezeVezozazuv::GUILayoutType layoutType, int skin)
{
    return static_cast<VezeVezozazuv*>(behaviour)->DoGUI(layoutType, skin);
}

// Dereferences without a check, so the script must already have its GUI state object.
ObjectGUIState& VezeVezozazuvGetObjectGUIState(void* behaviour)
{
    return *static_cast<VezeVezozazuv*>(behaviour)->GetObjectGUIState();
}
