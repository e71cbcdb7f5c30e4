// Window-system events turned into input event records, and the text input view
// that splits key presses into key and character records.

#include <gtest/gtest.h>

#include "PlatformDependent/OSX/Tests/InputTestEvents.h"

#include <memory>

#include "PlatformDependent/OSX/InputEventOSX.h"
#include "PlatformDependent/OSX/UnicodeInputView.h"
#include "PlatformLayer/Input/InputEvents.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Testing/InputManagerForTests.h"

namespace
{
class InputEventConversionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Scoped.reset(new ScopedInputManager());
        m_Input = m_Scoped->Get();
        GetGUIEventManager().ClearEvents();
    }
    void TearDown() override
    {
        GetGUIEventManager().ClearEvents();
        m_Scoped.reset();
    }

    static platform::PlatformEvent Mouse(int type, float x, float y, int clicks = 1)
    {
        platform::PlatformEvent event;
        event.type = type;
        event.locationX = x;
        event.locationY = y;
        event.clickCount = clicks;
        event.pressure = 1.0f;
        return event;
    }

    std::unique_ptr<ScopedInputManager> m_Scoped;
    InputManager* m_Input = nullptr;
    const InputView m_View = { 100.0f };
};

TEST_F(InputEventConversionTest, MouseEventsAreFlippedIntoTheViewAndAboveItIgnored)
{
    InputEvent event;
    InitInputEvent(event, Mouse(platform::kEventLeftMouseDown, 20.4f, 110.0f), &m_View, true);
    EXPECT_EQ(event.type, InputEvent::kIgnore);
    InitInputEvent(event, Mouse(platform::kEventLeftMouseDown, 20.4f, 110.0f), &m_View, false);
    EXPECT_EQ(event.type, InputEvent::kMouseDown);
    EXPECT_EQ(event.mousePosition[0], 20.0f);
    EXPECT_EQ(event.mousePosition[1], -10.0f);

    struct Case { int type; int clicks; int64_t expectedType; int expectedClicks; };
    const Case kCases[] = {
        { platform::kEventLeftMouseDown, 2, InputEvent::kMouseDown, 2 }, { platform::kEventLeftMouseUp, 2, InputEvent::kMouseUp, 1 },
        { platform::kEventRightMouseDown, 1, InputEvent::kMouseDown, 1 }, { platform::kEventOtherMouseUp, 3, InputEvent::kMouseUp, 1 },
        { platform::kEventMouseMoved, 0, InputEvent::kMouseMove, 0 }, { platform::kEventRightMouseDragged, 0, InputEvent::kMouseDrag, 0 },
        { platform::kEventFlagsChanged, 0, InputEvent::kIgnore, 0 },
    };
    for (const Case& c : kCases)
    {
        platform::PlatformEvent source = Mouse(c.type, 5.0f, 40.0f, c.clicks);
        source.deltaX = 3.0f;
        source.deltaY = -2.0f;
        InitInputEvent(event, source, &m_View, true);
        EXPECT_EQ(event.type, c.expectedType) << c.type;
        EXPECT_EQ(event.clickCount, c.expectedClicks) << c.type;
        const bool moving = c.expectedType == InputEvent::kMouseMove || c.expectedType == InputEvent::kMouseDrag;
        EXPECT_EQ(event.delta[0], moving ? 3.0f : 0.0f) << c.type;
        EXPECT_EQ(event.commandName, nullptr);
    }

    // Without a view the input manager's pointer stands in, flipped by the screen height (none here).
    m_Input->m_MousePos[0] = 7.0f;
    m_Input->m_MousePos[1] = 3.0f;
    event = MakeInputEvent(Mouse(platform::kEventLeftMouseUp, 50.0f, 50.0f));
    EXPECT_EQ(event.mousePosition[0], 7.0f);
    EXPECT_EQ(event.mousePosition[1], -3.0f);
}

TEST_F(InputEventConversionTest, ScrollDeltasAreNegatedAndEmptyScrollsIgnored)
{
    platform::PlatformEvent scroll;
    scroll.type = platform::kEventScrollWheel;
    InputEvent event = MakeInputEvent(scroll);
    EXPECT_EQ(event.type, InputEvent::kIgnore);
    scroll.deltaY = 1.5f;
    event = MakeInputEvent(scroll);
    EXPECT_EQ(event.type, InputEvent::kScrollWheel);
    EXPECT_EQ(event.delta[0], 0.0f);
    EXPECT_EQ(event.delta[1], -1.5f);
}

TEST_F(InputEventConversionTest, KeyUpsCarryTheKeyButNoCharacter)
{
    InputEvent event = MakeInputEvent(MakeKeyEvent(platform::kEventKeyUp, 0, u"a", platform::kModifierShift));
    EXPECT_EQ(event.type, InputEvent::kKeyUp);
    EXPECT_EQ(event.keyCode, 'a');
    EXPECT_EQ(event.character, 0);
    EXPECT_EQ(event.modifiers, InputEvent::kShift);

    InputEvent command = CommandStringEvent("Copy", true, &m_View);
    EXPECT_EQ(command.type, InputEvent::kExecuteCommand);
    EXPECT_STREQ(command.commandName, "Copy");
    InputEvent repaint = RepaintEvent(MakeKeyEvent(platform::kEventKeyDown, 0, u"a"), &m_View);
    EXPECT_EQ(repaint.type, InputEvent::kRepaint);
}

TEST_F(InputEventConversionTest, TypingWithoutCompositionQueuesTheKeyThenTheCharacter)
{
    UnicodeInputView view(m_View);
    m_Input->m_IMECompositionMode = 2;
    view.keyDown(MakeKeyEvent(platform::kEventKeyDown, 0, u"a"));
    std::vector<InputEvent> events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].keyCode, 97);
    EXPECT_EQ(events[0].character, 0);
    EXPECT_EQ(events[1].keyCode, 0);
    EXPECT_EQ(events[1].character, 'a');

    // Command+C: one key event, no character.
    view.keyDown(MakeKeyEvent(platform::kEventKeyDown, 8, u"c", platform::kModifierCommand | platform::kModifierLeftCommand));
    events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].keyCode, 'c');
    EXPECT_EQ(events[0].character, 0);

    view.keyUp(MakeKeyEvent(platform::kEventKeyUp, 0, u"a"));
    events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, InputEvent::kKeyUp);
    EXPECT_EQ(events[0].character, 0);
}

TEST_F(InputEventConversionTest, ComposedTextIsPublishedAndCommittedAsCharacters)
{
    UnicodeInputView view(m_View);
    m_Input->m_IMECompositionMode = 1;
    // The key press that the input method turns into a composition.
    view.keyDown(MakeKeyEvent(platform::kEventKeyDown, 40, u""));
    TakeQueuedEvents();
    view.setMarkedText(u"\u304b\u3093\u3058");
    EXPECT_EQ(m_Input->m_CompositionString, "\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98");
    EXPECT_TRUE(view.hasMarkedText());
    view.insertText(u"\u6f22\u5b57\u3060");
    std::vector<InputEvent> events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].keyCode, 'k');
    EXPECT_EQ(events[0].character, 0);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(events[i].keyCode, 0);
    EXPECT_EQ(events[3].character, 0x3060);
    EXPECT_FALSE(view.hasMarkedText());

    // Escape while composing commits the composition first, then sends itself.
    view.setMarkedText(u"x");
    view.keyDown(MakeKeyEvent(platform::kEventKeyDown, 53, u"\x1b"));
    events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].character, 'x');
    EXPECT_EQ(events[2].keyCode, 27);
    EXPECT_EQ(events[2].character, 0);
    EXPECT_EQ(events[3].character, 27);
    EXPECT_EQ(m_Input->m_CompositionString, "");
}

TEST_F(InputEventConversionTest, TheCandidateWindowGoesBelowTheCompositionCursor)
{
    UnicodeInputView view(InputView{ 600.0f });
    m_Input->m_CompositionCursorPos[0] = 100.0f;
    m_Input->m_CompositionCursorPos[1] = 20.0f;
    float x = 0.0f, y = 0.0f;
    view.firstRectForCharacterRange(x, y);
    EXPECT_EQ(x, 100.0f);
    EXPECT_EQ(y, 565.0f);
    m_Input->SetTextFieldInput(true);
    view.becomeFirstResponder();
    EXPECT_FALSE(m_Input->GetTextFieldInput());
}
}
