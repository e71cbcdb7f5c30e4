// GUI windows as the window passes see them: declared, sorted by depth, focused and
// fronted by a click, forgotten when a layout no longer declares them, dragged inside
// their function, modal windows taking the mouse first, and the declaration errors.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Testing/InputManagerForTests.h"
#include "Runtime/Testing/LogCapture.h"

using namespace IMGUI;

namespace
{
// Every helper works on the one global GUIState, so tests exercise the real passes in frame order:
// BeginWindows sorts and routes the event, the windows are declared, EndWindows closes the pass.
// The tests then read the result straight from the window state.
class GUIWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitGUIState();
        // No test may start with a control already holding the mouse, so the hot control is
        // cleared by hand in the eternal state.
        GetEternalGUIState()->hotControl = 0;
    }
    void TearDown() override { CleanupGUIState(); }

    GUIState& State() { return GetGUIState(); }
    InputEvent& Event() { return *State().currentEvent; }
    GUIWindowState& Windows() { return *State().m_MultiFrameGUIState.windows; }

    // Edits the current event in place. The delta is zeroed, so a drag must be worked out from
    // positions alone; fields not named here keep the values they had.
    void SetEvent(InputEvent::Type type, float x = 0, float y = 0)
    {
        Event().type = type;
        Event().mousePosition[0] = x;
        Event().mousePosition[1] = y;
        Event().delta[0] = Event().delta[1] = 0;
    }

    // Hands back the rectangle DoWindow answers, which is not always the one passed in: a dragged
    // window answers its dragged place, and a refused nested window an empty rectangle.
    Rectf Declare(int id, const Rectf& rect, bool modal = false)
    {
        GUIContent title;
        return DoWindow(State(), id, rect, nullptr, title, nullptr, nullptr, false, modal);
    }

    // One layout event in which the given windows are declared.
    void Layout(std::initializer_list<std::pair<int, Rectf>> windows)
    {
        // The event type must be set before BeginWindows, because what the pass does depends on
        // it. Only a layout pass forgets the windows that go undeclared.
        SetEvent(InputEvent::kLayout);
        BeginWindows(State(), true, true);
        for (const auto& window : windows)
            Declare(window.first, window.second);
        // EndWindows runs between the clip state's begin and end calls, which must stay paired for
        // the next event to start from an empty clip stack.
        State().clipState.BeginOnGUI(Event());
        EndWindows(State(), true);
        State().clipState.EndOnGUI(Event());
    }

    // Depth 0 is the front and larger numbers lie further back. The window must exist, since the
    // lookup answers null for an unknown id and is dereferenced here.
    int Depth(int id) { return Windows().GetWindow(id)->depth; }

    // DragWindow as a window's function calls it: inside the window's clip area.
    void DragInside(int id, InputEvent::Type type, float x, float y)
    {
        SetEvent(type, x, y);
        GUIWindow* window = Windows().GetWindow(id);
        State().clipState.BeginOnGUI(Event());
        // Pushing the window's rectangle makes the mouse position local to the window: a press at
        // (110, 60) in a window placed at (100, 50) is seen as (10, 10).
        State().clipState.Push(Event(), window->position, Vector2f(0, 0), Vector2f(0, 0), false);
        // DragWindow logs an error and does nothing useful without a current window, so it is set
        // for just the length of the call.
        Windows().currentWindow = window;
        State().BeginOnGUI(window->objectGUIState);
        // The handle is a strip 20 high across the whole width, so a press at local y 10 lands on
        // it. What was entered above is then left in reverse order.
        DragWindow(State(), Rectf(0, 0, window->position.width, 20));
        State().EndOnGUI();
        Windows().currentWindow = nullptr;
        State().clipState.Pop(Event());
        State().clipState.EndOnGUI(Event());
    }
};
}

TEST_F(GUIWindowsTest, NewWindowsSortInDeclarationOrderAndAClickFrontsAndFocusesTheWindowUnderIt)
{
    // The windows cover x 0 to 100 and x 200 to 300. The gap between them is where the later click
    // at x 150 hits nothing.
    Layout({{1, Rectf(0, 0, 100, 100)}, {2, Rectf(200, 0, 100, 100)}});
    EXPECT_EQ(Depth(1), 0);
    EXPECT_EQ(Depth(2), 1);

    // The point (250, 50) lies in window 2 only. BeginWindows alone handles the click, so depth
    // and focus are checked without declaring the windows again.
    SetEvent(InputEvent::kMouseDown, 250, 50);
    BeginWindows(State(), true, true);
    EXPECT_EQ(Depth(2), 0);
    EXPECT_EQ(Depth(1), 1);
    EXPECT_EQ(Windows().focusedWindow, 2);
    EXPECT_EQ(GetFocusedWindow(State())->id, 2);

    // A click on no window takes the focus away.
    SetEvent(InputEvent::kMouseDown, 150, 50);
    BeginWindows(State(), true, true);
    EXPECT_EQ(Windows().focusedWindow, -1);
}

TEST_F(GUIWindowsTest, AWindowNotDeclaredInALayoutIsForgottenAndComesBackFreshInFront)
{
    Layout({{1, Rectf(0, 0, 100, 100)}, {2, Rectf(200, 0, 100, 100)}});
    // Window 2 gets the focus first, so that forgetting it has a focus to drop.
    FocusWindow(State(), 2);
    Layout({{1, Rectf(0, 0, 100, 100)}});
    EXPECT_EQ(Windows().GetWindow(2), nullptr);
    EXPECT_EQ(Windows().focusedWindow, -1) << "focus on a forgotten window is dropped";
    // Window 1 is already known here and window 2 is new, so 2 goes in front. In a first layout,
    // where both are new, they keep the order of declaration.
    Layout({{1, Rectf(0, 0, 100, 100)}, {2, Rectf(200, 0, 100, 100)}});
    EXPECT_EQ(Depth(2), 0) << "a new window starts in front";
    // An empty ID list shows that the returning window got a new GUI state and did not pick up its
    // old one.
    EXPECT_EQ(Windows().GetWindow(2)->objectGUIState.idList.GetEntryCount(), 0u);
}

TEST_F(GUIWindowsTest, BringToFrontAndBackRenumberOnTheNextSort)
{
    // All four share one rectangle, so nothing but depth can tell them apart.
    Layout({{1, Rectf(0, 0, 10, 10)}, {2, Rectf(0, 0, 10, 10)}, {3, Rectf(0, 0, 10, 10)}, {4, Rectf(0, 0, 10, 10)}});
    BringWindowToFront(State(), 3);
    // Fronting only gives the window a depth below the present front, 0 - 1 = -1. The others keep
    // their numbers until the sort.
    EXPECT_EQ(Depth(3), -1);
    Windows().SortWindows();
    // The sort renumbers from 0 without gaps and keeps the order of the rest: depths -1, 0, 1, 3
    // for windows 3, 1, 2, 4 become 0, 1, 2, 3.
    EXPECT_EQ(Depth(3), 0);
    EXPECT_EQ(Depth(1), 1);
    EXPECT_EQ(Depth(2), 2);
    EXPECT_EQ(Depth(4), 3);
    BringWindowToBack(State(), 3);
    // The back is one past the last depth, 3 + 1 = 4, and the next sort closes the gap left
    // behind, giving 3.
    EXPECT_EQ(Depth(3), 4);
    Windows().SortWindows();
    EXPECT_EQ(Depth(3), 3);
}

TEST_F(GUIWindowsTest, DraggingMovesTheWindowByTheMouseKeepingItsSize)
{
    Layout({{1, Rectf(100, 50, 80, 40)}});
    // The press stores its window-local point, (110 - 100, 60 - 50) = (10, 10), as the grip that
    // later drags keep under the mouse.
    DragInside(1, InputEvent::kMouseDown, 110, 60);
    EXPECT_EQ(Event().type, InputEvent::kUsed);
    EXPECT_FLOAT_EQ(s_DragStartPos.x, 10);
    EXPECT_FLOAT_EQ(s_DragStartPos.y, 10);
    // The mouse went 40 right and 30 down from the press, so the window goes from (100, 50) to
    // (140, 80).
    DragInside(1, InputEvent::kMouseDrag, 150, 90);
    const Rectf moved = GetWindowRect(State(), 1);
    EXPECT_FLOAT_EQ(moved.x, 140);
    EXPECT_FLOAT_EQ(moved.y, 80);
    EXPECT_FLOAT_EQ(moved.width, 80);
    EXPECT_FLOAT_EQ(moved.height, 40);
    DragInside(1, InputEvent::kMouseUp, 150, 90);
    // The release must give up the hot control, or the window would go on holding the mouse.
    EXPECT_EQ(State().eternal->hotControl, 0);
    // The dragged place survives the script declaring its old rectangle again.
    EXPECT_FLOAT_EQ(Declare(1, Rectf(100, 50, 80, 40)).x, 140);
    // The dragged place wins for one declaration only. From the second on the script's rectangle
    // counts again, so a script that ignores the returned rectangle pulls its window back.
    EXPECT_FLOAT_EQ(Declare(1, Rectf(100, 50, 80, 40)).x, 100);
}

TEST_F(GUIWindowsTest, AModalWindowTakesTheClickEvenOutsideItAndTheScriptsSeeItIgnored)
{
    Layout({{1, Rectf(0, 0, 100, 100)}});
    SetEvent(InputEvent::kLayout);
    BeginWindows(State(), true, false);
    Declare(1, Rectf(0, 0, 100, 100));
    // The modal window is declared within a layout pass like the plain one, and stays known to the
    // mouse event that follows.
    Declare(5, Rectf(300, 300, 50, 50), true);
    State().clipState.BeginOnGUI(Event());
    EndWindows(State(), false);
    State().clipState.EndOnGUI(Event());
    ASSERT_NE(Windows().modalWindow, nullptr);

    // The point (10, 10) is inside plain window 1 and far from the modal window at 300 to 350, so
    // plain hit testing would have chosen window 1.
    SetEvent(InputEvent::kMouseDown, 10, 10);
    BeginWindows(State(), true, false);
    EXPECT_EQ(Event().type, InputEvent::kIgnore);
    EXPECT_EQ(Windows().focusedWindow, 5);
    FocusWindow(State(), 1);
    EXPECT_EQ(Windows().focusedWindow, 5) << "only the modal window may take focus";
}

TEST_F(GUIWindowsTest, DeclarationErrorsLeaveTheStateAsItWas)
{
    // These four only announce the errors as expected. Their exact texts and their order are
    // compared at the end of the test.
    ExpectLogged provoked1(LogType_Error, "Attempting to show modal windows at once; the newer windows will not be modal");
    ExpectLogged provoked2(LogType_Error, "Dragwindow can only be called within a window callback");
    ExpectLogged provoked3(LogType_Error, "GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI");
    ExpectLogged provoked4(LogType_Error, "You cannot show two modal windows at once");
    // The capture must exist before the first error is provoked, or the list at the end would come
    // up short.
    TestLogCapture log;
    Layout({{1, Rectf(0, 0, 10, 10)}});
    EXPECT_EQ(Declare(7, Rectf(1, 2, 3, 4), true).x, 1);
    ASSERT_NE(Windows().modalWindow, nullptr);
    const Rectf given(5, 6, 7, 8);
    // With window 7 already modal, the call answers the given rectangle unchanged and stores
    // nothing for id 8.
    const Rectf second = Declare(8, given, true);
    EXPECT_EQ(second.x, 5);
    EXPECT_EQ(Windows().GetWindow(8), nullptr) << "a second modal window is not stored";
    // Window 1 is already stored as a plain window. Asking for it as modal takes a different error
    // path, and window 7 stays the modal one.
    Declare(1, Rectf(0, 0, 10, 10), true);
    EXPECT_NE(Windows().modalWindow->id, 1);

    // Setting a current window makes the next declaration look as if it came from inside that
    // window's function.
    Windows().currentWindow = Windows().GetWindow(1);
    const Rectf nested = Declare(9, given);
    EXPECT_EQ(nested.width, 0);
    Windows().currentWindow = nullptr;
    // The current window is null again, which is the case DragWindow reports.
    DragWindow(State(), given);

    const std::vector<std::string> expected = {
        "You cannot show two modal windows at once",
        "Attempting to show modal windows at once; the newer windows will not be modal",
        "GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.",
        "Dragwindow can only be called within a window callback",
    };
    std::vector<std::string> messages;
    // Trailing newlines are cut before comparing. For a message of newlines alone the search
    // answers npos, and npos + 1 wraps to 0, giving an empty string.
    for (const auto& entry : log.Entries())
        messages.push_back(entry.message.substr(0, entry.message.find_last_not_of('\n') + 1));
    EXPECT_EQ(messages, expected);
}

TEST_F(GUIWindowsTest, BoundsOfOneWindowAreItsRectangleNotStretchedToTheOrigin)
{
    // The window lies wholly at negative coordinates. Bounds grown from an empty rectangle at the
    // origin would come out 100 wide instead of 50.
    Layout({{1, Rectf(-100, -100, 50, 50)}});
    const Rectf one = GetWindowsBounds(State());
    EXPECT_FLOAT_EQ(one.x, -100);
    EXPECT_FLOAT_EQ(one.y, -100);
    EXPECT_FLOAT_EQ(one.width, 50);
    EXPECT_FLOAT_EQ(one.height, 50);
    Layout({{1, Rectf(-100, -100, 50, 50)}, {2, Rectf(200, 100, 10, 10)}});
    const Rectf both = GetWindowsBounds(State());
    // The union runs from x -100 to 210 and from y -100 to 110, hence 310 by 210.
    EXPECT_FLOAT_EQ(both.width, 310);
    EXPECT_FLOAT_EQ(both.height, 210);
}

TEST_F(GUIWindowsTest, MovingFromLayoutMarksOnlyARealChange)
{
    Layout({{1, Rectf(10, 10, 50, 50)}});
    // The same rectangle as the declared one must leave the mark unset; the next call differs only
    // in width, 60 against 50, and that is enough to set it.
    MoveWindowFromLayout(State(), 1, Rectf(10, 10, 50, 50));
    EXPECT_FALSE(Windows().GetWindow(1)->movedByLayout);
    MoveWindowFromLayout(State(), 1, Rectf(10, 10, 60, 50));
    EXPECT_TRUE(Windows().GetWindow(1)->movedByLayout);
    EXPECT_EQ(GetWindowRect(State(), 42).width, 0) << "no such window";
}

// A game that lets key presses through to the key state while a text field has focus still
// has them eaten while a modal window is shown.
TEST_F(GUIWindowsTest, WhileAModalWindowIsShownKeyPressesGoToTheFocusedTextField)
{
    ScopedInputManager scoped;
    InputManager& input = *scoped.Get();
    input.m_EatKeyPressOnTextFieldFocus = true;
    EXPECT_TRUE(input.GetEatKeyPressOnTextFieldFocus());
    // Back to false, so that a true answer at the end can come only from the modal window.
    input.m_EatKeyPressOnTextFieldFocus = false;
    Layout({{1, Rectf(0, 0, 100, 100)}});
    EXPECT_FALSE(input.GetEatKeyPressOnTextFieldFocus()) << "a plain window is no modal one";

    SetEvent(InputEvent::kLayout);
    BeginWindows(State(), true, false);
    Declare(5, Rectf(300, 300, 50, 50), true);
    State().clipState.BeginOnGUI(Event());
    EndWindows(State(), false);
    State().clipState.EndOnGUI(Event());
    ASSERT_NE(Windows().modalWindow, nullptr);
    EXPECT_TRUE(input.GetEatKeyPressOnTextFieldFocus());
}
