// The event as GUI code and as one control sees it, and the native button, toggle and
// label: clicks from press to release, keyboard clicks, the mouse held by a hot control,
// tooltips of labels only over their visible part, and content from a null object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIUtils.h"
#include "Runtime/Testing/LogCapture.h"

using namespace IMGUI;

namespace
{
// Gives each test a fresh GUI state and sends events through whole OnGUI calls, as a click spans
// at least two of them.
class GUIControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitGUIState();
        GetEternalGUIState()->hotControl = 0;
        // The first control gets ID 1, which the keyboard test relies on.
        GetEternalGUIState()->nextControlID = 1;
    }
    void TearDown() override { CleanupGUIState(); }

    GUIState& State() { return GetGUIState(); }
    InputEvent& Event() { return *State().currentEvent; }

    // One OnGUI call for an event at a screen point: the root clip, one button.
    template<class Body>
    void OnGUI(InputEvent::Type type, float x, float y, Body body, uint16_t character = 0)
    {
        Event().type = type;
        Event().mousePosition[0] = x;
        Event().mousePosition[1] = y;
        Event().character = character;
        State().clipState.BeginOnGUI(Event());
        // The same object state serves every call, so the button keeps its ID from press to
        // release. With a new ID the release would not match the hot control.
        State().BeginOnGUI(m_Object);
        body();
        // Ended in reverse order: the clip stack was begun first and closes last, which returns
        // the event to screen space.
        State().EndOnGUI();
        State().clipState.EndOnGUI(Event());
    }

    bool Button(InputEvent::Type type, float x, float y, uint16_t character = 0)
    {
        bool clicked = false;
        OnGUI(type, x, y, [&] { clicked = GUIButton(State(), kRect, m_Content, m_Style); }, character);
        return clicked;
    }

    // Covers x 100 up to 180 and y 50 up to 70, without the right and bottom edges; the positions
    // in the tests are chosen around these numbers.
    const Rectf kRect = Rectf(100, 50, 80, 20);
    ObjectGUIState m_Object;
    GUIContent m_Content;
    GUIStyle m_Style;
};
}

TEST_F(GUIControlsTest, AButtonClicksOncePressAndReleaseInsideItAndReleasesTheMouseAnyway)
{
    struct Case
    {
        // Each case is a press at downX and a release at upX, both at y 55. The used flags tell
        // whether the button took the event, which is not the same as a click: a release outside
        // is used without clicking.
        const char* name;
        float downX, upX;
        bool downUsed, upUsed, clicked;
    };
    const Case kCases[] = {
        {"in, in", 105, 170, true, true, true},
        {"in, out", 105, 190, true, true, false},
        {"out, in", 90, 105, false, false, false},
        // The right and bottom edges lie outside.
        {"edge, in", 180, 105, false, false, false},
    };
    for (const Case& c : kCases)
    {
        // Cleared so that the click of an earlier case cannot pass for a change in this one.
        State().m_OnGUIState.changed = 0;
        // A press never clicks by itself, not even inside the button.
        EXPECT_FALSE(Button(InputEvent::kMouseDown, c.downX, 55)) << c.name;
        EXPECT_EQ(Event().type == InputEvent::kUsed, c.downUsed) << c.name;
        const bool clicked = Button(InputEvent::kMouseUp, c.upX, 55);
        EXPECT_EQ(clicked, c.clicked) << c.name;
        EXPECT_EQ(Event().type == InputEvent::kUsed, c.upUsed) << c.name;
        // Holds for every case: the mouse is free again, or was never taken.
        EXPECT_EQ(State().eternal->hotControl, 0) << c.name;
        EXPECT_EQ(State().m_OnGUIState.changed != 0, c.clicked) << c.name;
    }
}

TEST_F(GUIControlsTest, SpaceClicksOnlyTheButtonWithKeyboardFocusAndNotWhileDisabled)
{
    // A layout call makes the button take its ID; a single entry in the list then means that the
    // ID is 1.
    Button(InputEvent::kLayout, 0, 0);
    const int id = m_Object.idList.GetEntryCount() == 1 ? 1 : -1;
    ASSERT_EQ(id, 1);
    State().m_MultiFrameGUIState.keyboardControl = id;
    // The mouse is at (0, 0), outside the button, which shows that a key click ignores its
    // position.
    EXPECT_TRUE(Button(InputEvent::kKeyDown, 0, 0, ' '));
    EXPECT_EQ(Event().type, InputEvent::kUsed);
    EXPECT_FALSE(Button(InputEvent::kKeyDown, 0, 0, 'a'));
    // Focus on another ID: the same key must not reach this button.
    State().m_MultiFrameGUIState.keyboardControl = id + 1;
    EXPECT_FALSE(Button(InputEvent::kKeyDown, 0, 0, ' '));
    State().m_MultiFrameGUIState.keyboardControl = id;
    // Starts as true, so the check at the end also fails if the body never runs.
    bool clicked = true;
    OnGUI(InputEvent::kKeyDown, 0, 0, [&] {
        // Disabled inside the call, after BeginOnGUI, as a script would do it.
        State().m_OnGUIState.enabled = 0;
        EXPECT_EQ(GetEventType(State(), Event()), InputEvent::kIgnore);
        clicked = GUIButton(State(), kRect, m_Content, m_Style);
    }, ' ');
    EXPECT_FALSE(clicked);
}

TEST_F(GUIControlsTest, AToggleFlipsItsValueOnAClick)
{
    bool value = false;
    // Writes the result back into the value, as the toggle itself keeps none between events.
    auto toggle = [&](InputEvent::Type type, float x) { OnGUI(type, x, 55, [&] { value = GUIToggle(State(), kRect, value, m_Content, m_Style); }); };
    toggle(InputEvent::kMouseDown, 105);
    // The press only takes the mouse; the value flips on the release.
    EXPECT_FALSE(value);
    toggle(InputEvent::kMouseUp, 105);
    EXPECT_TRUE(value);
    toggle(InputEvent::kMouseDown, 105);
    toggle(InputEvent::kMouseUp, 10);
    EXPECT_TRUE(value) << "released outside: no change";
}

// Checks the filter directly, without a control. The first eight cases have no hot control and go
// through GetEventType; the others have one and take the second set of rules.
TEST_F(GUIControlsTest, EventFiltersByEnabledStateClipAndHotControl)
{
    struct Case
    {
        const char* name;
        InputEvent::Type type;
        bool enabled;
        bool insideClip;
        int hot;
        int control;
        int expected;
    };
    const Case kCases[] = {
        {"enabled inside", InputEvent::kMouseDown, true, true, 0, 5, InputEvent::kMouseDown},
        {"enabled outside down", InputEvent::kMouseDown, true, false, 0, 5, InputEvent::kIgnore},
        {"enabled outside drag", InputEvent::kMouseDrag, true, false, 0, 5, InputEvent::kMouseDrag},
        {"enabled outside drop", InputEvent::kDragPerform, true, false, 0, 5, InputEvent::kIgnore},
        {"disabled down", InputEvent::kMouseDown, false, true, 0, 5, InputEvent::kIgnore},
        {"disabled repaint", InputEvent::kRepaint, false, true, 0, 5, InputEvent::kRepaint},
        {"disabled layout", InputEvent::kLayout, false, true, 0, 5, InputEvent::kLayout},
        {"disabled used", InputEvent::kUsed, false, true, 0, 5, InputEvent::kUsed},
        {"hot elsewhere outside", InputEvent::kMouseDown, true, false, 9, 5, InputEvent::kIgnore},
        {"hot elsewhere inside", InputEvent::kMouseDown, true, true, 9, 5, InputEvent::kMouseDown},
        {"hot is me outside", InputEvent::kMouseUp, true, false, 5, 5, InputEvent::kMouseUp},
        {"hot disabled key", InputEvent::kKeyDown, false, true, 9, 5, InputEvent::kIgnore},
        {"hot disabled repaint", InputEvent::kRepaint, false, false, 9, 5, InputEvent::kRepaint},
        {"hot disabled command", InputEvent::kExecuteCommand, false, false, 9, 5, InputEvent::kExecuteCommand},
    };
    for (const Case& c : kCases)
    {
        Event().type = c.type;
        // The pushed area spans 0 to 100, so 10 lies inside it and 5000 outside.
        Event().mousePosition[0] = c.insideClip ? 10.0f : 5000.0f;
        Event().mousePosition[1] = 10;
        State().clipState.BeginOnGUI(Event());
        State().clipState.Push(Event(), Rectf(0, 0, 100, 100), Vector2f(0, 0), Vector2f(0, 0), false);
        // Set after the clip calls and straight into the state, since no OnGUI call is begun here.
        State().m_OnGUIState.enabled = c.enabled ? 1 : 0;
        State().eternal->hotControl = c.hot;
        EXPECT_EQ(GetEventTypeForControl(State(), Event(), c.control), c.expected) << c.name;
        State().clipState.Pop(Event());
        State().clipState.EndOnGUI(Event());
    }
    State().eternal->hotControl = 0;
}

TEST_F(GUIControlsTest, ALabelSetsItsTooltipOnlyOverItsVisiblePart)
{
    m_Content.tooltip.InitFromCharPointer("tip");
    auto label = [&](float x) {
        // The tooltip of the previous call would otherwise still be set and hide a missing one.
        State().m_OnGUIState.ClearTooltips();
        // A label does nothing for other event types, so only a repaint can set the tooltip.
        Event().type = InputEvent::kRepaint;
        Event().mousePosition[0] = x;
        Event().mousePosition[1] = 5;
        State().clipState.BeginOnGUI(Event());
        State().clipState.Push(Event(), Rectf(0, 0, 100, 100), Vector2f(0, 0), Vector2f(0, 0), false);
        // The label spans 80 to 120 and the area ends at 100: 90 is in both, 110 only in the
        // label, 70 only in the area.
        GUILabel(State(), Rectf(80, 0, 40, 20), m_Content, m_Style);
        const bool set = State().m_OnGUIState.mouseTooltip != nullptr;
        State().clipState.Pop(Event());
        State().clipState.EndOnGUI(Event());
        return set;
    };
    EXPECT_TRUE(label(90));
    EXPECT_FALSE(label(110)) << "inside the label, past the clip";
    EXPECT_FALSE(label(70)) << "inside the clip, beside the label";
}

TEST_F(GUIControlsTest, NullContentIsWarnedOnEveryConversionAndReadsEmpty)
{
    TestLogCapture log;
    GUIContent& first = MonoGUIContentToTempNative(nullptr);
    GUIContent& second = MonoGUIContentToTempNative(nullptr);
    // Both conversions return the same object, so a result must be used before the next
    // conversion.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.text.length, 0);
    EXPECT_EQ(first.tooltip.length, 0);
    EXPECT_EQ(first.image, 0);
    int warnings = 0;
    // Counts only entries with this text, so other log output does not disturb the test. Two
    // warnings for two conversions show that the message is not limited to the first.
    for (const auto& entry : log.Entries())
        warnings += entry.message.find("GUIContent is null. Use GUIContent.none.") != std::string::npos;
    EXPECT_EQ(warnings, 2);
}
