// Control IDs that stay the same across passes, focus cycling over several lists, named
// controls, and moving the state aside and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/TextRendering/UTF16String.h"

namespace
{
// Gives each test a freshly initialised global GUI state and takes it down afterwards. The helpers
// work on that one shared state, so an event type or focus set by a test stays in force until the
// test changes it.
class GUIStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitGUIState();
        // The tests expect literal IDs such as 1, 2 and 3, so the counter is set to a known value
        // here.
        GetEternalGUIState()->nextControlID = 1;
    }
    void TearDown() override { CleanupGUIState(); }

    GUIState& State() { return GetGUIState(); }
    void SetType(InputEvent::Type type) { State().currentEvent->type = type; }

    // One OnGUI pass of a script asking for IDs with the given hints.
    std::vector<int> Pass(ObjectGUIState& object, const std::vector<int>& hints, FocusType focus = kFocusDefault)
    {
        // Hints are asked for strictly in order, because a list finds its entries by hint and
        // position: two equal hints in one pass are two controls.
        std::vector<int> ids;
        State().BeginOnGUI(object);
        for (int hint : hints)
            ids.push_back(State().GetControlID(hint, focus));
        State().EndOnGUI();
        return ids;
    }
};
}

TEST_F(GUIStateTest, TheSameRequestsGetTheSameIDsInEveryPass)
{
    ObjectGUIState object;
    SetType(InputEvent::kLayout);
    EXPECT_EQ(Pass(object, {5, 5, 7}), (std::vector<int>{1, 2, 3}));
    SetType(InputEvent::kRepaint);
    EXPECT_EQ(Pass(object, {5, 5, 7}), (std::vector<int>{1, 2, 3}));

    // A control that appears after the first: the rest of that pass gets fresh entries,
    // and the new order is stable from then on.
    EXPECT_EQ(Pass(object, {5, 9, 5, 7}), (std::vector<int>{1, 4, 5, 6}));
    // In {5, 9, 5, 7} the first 5 still finds entry 1, 9 has no entry and becomes 4, then 5 and 7
    // become 5 and 6 although entries 2 and 3 exist with those hints. The next event has to walk
    // the same path past the unused 2 and 3.
    SetType(InputEvent::kMouseDown);
    EXPECT_EQ(Pass(object, {5, 9, 5, 7}), (std::vector<int>{1, 4, 5, 6}));
    EXPECT_EQ(object.idList.GetEntryCount(), 6u) << "entries are never removed";

    // A used event hands out -1 and touches nothing.
    SetType(InputEvent::kUsed);
    State().BeginOnGUI(object);
    State().GetControlID(5, kFocusDefault);
    // Read after one request, so that the comparison covers just the two that follow: one with a
    // rectangle and keyboard focus, one with a hint that has no entry.
    const int searchIndex = object.idList.GetSearchIndex();
    EXPECT_EQ(State().GetControlID(9, kFocusKeyboard, Rectf(1, 2, 3, 4)), -1);
    EXPECT_EQ(State().GetControlID(42, kFocusDefault), -1);
    EXPECT_EQ(object.idList.GetSearchIndex(), searchIndex);
    State().EndOnGUI();
    EXPECT_EQ(object.idList.GetEntryCount(), 6u);
    EXPECT_EQ(GetEternalGUIState()->nextControlID, 7);

    // Outside any OnGUI call every request is a fresh ID.
    EXPECT_EQ(State().GetControlID(5, kFocusDefault), 7);
    EXPECT_EQ(State().GetControlID(5, kFocusDefault), 8);
}

TEST_F(GUIStateTest, FocusableControlsRecordTheirRectangleOutsideLayout)
{
    ObjectGUIState object;
    struct Case { InputEvent::Type type; FocusType focus; bool recorded; };
    // A rectangle is kept only if the event is not layout and the focus type is neither default
    // nor passive. FocusType(7), which is neither, counts as focusable.
    const Case kCases[] = {{InputEvent::kLayout, kFocusKeyboard, false}, {InputEvent::kRepaint, kFocusDefault, false},
                           {InputEvent::kRepaint, kFocusPassive, false}, {InputEvent::kRepaint, kFocusKeyboard, true},
                           {InputEvent::kMouseDown, FocusType(7), true}};
    int hint = 100;
    for (const Case& c : kCases)
    {
        SetType(c.type);
        State().BeginOnGUI(object);
        // Each case takes a new hint, 101 to 105, and so gets its own entry; with a shared hint a
        // rectangle kept for one case could answer for another.
        const int id = State().GetControlID(++hint, c.focus, Rectf(1, 2, 3, 4));
        State().EndOnGUI();
        Rectf rect;
        EXPECT_EQ(object.idList.GetRectOfControl(id, rect), c.recorded) << hint;
        EXPECT_EQ(object.idList.CanHaveKeyboardFocus(id), c.focus != kFocusDefault && c.focus != kFocusPassive) << hint;
        if (c.recorded)
        {
            EXPECT_EQ(rect.width, 3);
        }
    }
}

TEST_F(GUIStateTest, TabMovesFocusThroughTheListsFrontToBackAndWraps)
{
    ObjectGUIState a, b;
    // A: focusable 1 and 2; B: focusable 3.
    SetType(InputEvent::kLayout);
    // Both lists draw IDs from the same counter, which is why B starts at 3.
    Pass(a, {10, 11}, kFocusKeyboard);
    Pass(b, {20}, kFocusKeyboard);
    IDList* lists[] = {&a.idList, &b.idList};

    struct Case { int focused; bool forward; int expected; };
    const Case kCases[] = {
        {2, true, 3},  // A has no next: the search goes on in B
        {3, true, 1},  // wraps to the first list
        {1, true, 2},  // next in the same list
        {0, false, 3}, // nothing focused: back to the last control of the last list
        {1, false, 3}, // before the first of A is the last of B
        {3, false, 2},
    };
    SetType(InputEvent::kKeyDown);
    for (const Case& c : kCases)
    {
        // Focus is set before the passes because the lists note where the focused control stands
        // while IDs are requested; CycleKeyboardFocus then works from those notes.
        State().m_MultiFrameGUIState.keyboardControl = c.focused;
        Pass(a, {10, 11}, kFocusKeyboard);
        Pass(b, {20}, kFocusKeyboard);
        State().CycleKeyboardFocus(lists, 2, c.forward);
        EXPECT_EQ(State().m_MultiFrameGUIState.keyboardControl, c.expected) << c.focused << (c.forward ? " forward" : " back");
    }

    // A disabled GUI takes no part in focus bookkeeping.
    State().m_MultiFrameGUIState.keyboardControl = 1;
    State().BeginOnGUI(a);
    State().m_OnGUIState.enabled = 0;
    // Hint 10 belongs to control 1, which has the focus, so with the GUI enabled this request
    // would mark the list as holding it.
    State().GetControlID(10, kFocusKeyboard);
    State().EndOnGUI();
    EXPECT_FALSE(a.idList.hasKeyboardControl);
    EXPECT_EQ(a.idList.firstKeyboardControl, -1);
}

TEST_F(GUIStateTest, NamedControlsKeepOneNamePerControlAndOneControlPerName)
{
    ObjectGUIState object;
    SetType(InputEvent::kRepaint);
    State().BeginOnGUI(object);
    State().m_OnGUIState.SetNameOfNextKeyboardControl("first");
    const int one = State().GetControlID(1, kFocusDefault);
    State().m_OnGUIState.SetNameOfNextKeyboardControl("passive");
    State().GetControlID(2, kFocusPassive);
    const int two = State().GetControlID(3, kFocusDefault) /* takes the pending "passive" */;
    State().m_OnGUIState.SetNameOfNextKeyboardControl("first");
    const int three = State().GetControlID(4, kFocusKeyboard);
    State().EndOnGUI();

    EXPECT_EQ(State().GetIDOfNamedControl("first"), three) << "the second control of a name replaces the first";
    EXPECT_EQ(State().GetIDOfNamedControl("passive"), two) << "a passive request leaves the name pending";
    // 0 stands for no control, the same value keyboardControl has when nothing is focused.
    EXPECT_EQ(State().GetIDOfNamedControl("missing"), 0);
    EXPECT_NE(one, three);
    State().m_MultiFrameGUIState.AddNamedControl("renamed", three, nullptr);
    // Control one lost the name when three took it, and three has now given it up, so the lookup
    // finds nobody.
    EXPECT_EQ(State().GetIDOfNamedControl("first"), 0) << "naming a control again drops its old name";

    EXPECT_EQ(State().GetNameOfFocusedControl(), "");
    State().FocusKeyboardControl("renamed");
    EXPECT_EQ(State().m_MultiFrameGUIState.keyboardControl, three);
    EXPECT_EQ(State().GetNameOfFocusedControl(), "renamed");
    // An unknown name clears the focus instead of leaving it on the earlier control.
    State().FocusKeyboardControl("nobody");
    EXPECT_EQ(State().m_MultiFrameGUIState.keyboardControl, 0);
}

TEST_F(GUIStateTest, ANameSetForTheNextControlGoesWithTheWindowWhoseContentsRun)
{
    GUIKeyboardState keyboard;
    keyboard.windows = ORLIM_NEW(IMGUI::GUIWindowState, kMemEditorGui)();
    IMGUI::GUIWindow window;
    window.id = 12;
    keyboard.windows->currentWindow = &window;
    keyboard.LoadIntoGUIState(State());
    // Loading moves the window state into the GUI state and leaves null behind, so it has one
    // owner at a time.
    EXPECT_EQ(keyboard.windows, nullptr);

    SetType(InputEvent::kRepaint);
    State().BeginOnGUI(window.objectGUIState);
    State().m_OnGUIState.SetNameOfNextKeyboardControl("field");
    const int id = State().GetControlID(1, kFocusKeyboard);
    State().EndOnGUI();
    State().m_MultiFrameGUIState.windows->currentWindow = nullptr;
    // The window ID was stored with the name when the control asked for its ID, so it holds after
    // currentWindow is cleared.
    EXPECT_EQ(State().m_MultiFrameGUIState.GetControlNamed("field")->windowID, 12);

    State().FocusKeyboardControl("field");
    EXPECT_EQ(State().m_MultiFrameGUIState.windows->focusedWindow, 12);
    // Focus and window go together: a name nobody has drops the focused window too, to -1.
    State().FocusKeyboardControl("none");
    EXPECT_EQ(State().m_MultiFrameGUIState.windows->focusedWindow, -1);

    State().m_MultiFrameGUIState.keyboardControl = id;
    keyboard.SaveFromGUIState(State());
    EXPECT_EQ(keyboard.keyboardControl, id);
    EXPECT_NE(keyboard.namedControls, nullptr);
    EXPECT_EQ(State().m_MultiFrameGUIState.namedControls, nullptr);
    EXPECT_EQ(State().m_MultiFrameGUIState.windows, nullptr);
}

TEST_F(GUIStateTest, APushedStateComesBackWithItsEventAndStrings)
{
    SetType(InputEvent::kMouseDown);
    State().currentEvent->mousePosition[0] = 33;
    State().m_OnGUIState.SetMouseTooltip(UTF16String("tip"));
    State().m_OnGUIState.depth = 4;

    GUIState* pushed = GUIState::GetPushState();
    EXPECT_EQ(State().m_OnGUIState.mouseTooltip, nullptr) << "strings move, they are not copied";
    // The event is kept as a copy in backupEvent, since the current event stays in use and is
    // overwritten below.
    EXPECT_EQ(pushed->backupEvent.mousePosition[0], 33);
    State().currentEvent->type = InputEvent::kRepaint;
    State().currentEvent->mousePosition[0] = 1;
    State().m_OnGUIState.depth = 9;

    // Restores the event and the moved strings, then frees the pushed state, so pushed must not be
    // used after this line.
    GUIState::PopAndDelete(pushed);
    EXPECT_EQ(State().currentEvent->type, InputEvent::kMouseDown);
    EXPECT_EQ(State().currentEvent->mousePosition[0], 33);
    EXPECT_EQ(State().m_OnGUIState.depth, 4);
    ASSERT_NE(State().m_OnGUIState.mouseTooltip, nullptr);
    EXPECT_EQ(State().m_OnGUIState.mouseTooltip->length, 3);
}
