// Browser plug-in events of both models turned into input event records.

#include <gtest/gtest.h>

#include "PlatformDependent/OSX/Tests/InputTestEvents.h"

#include <memory>

#include "PlatformDependent/OSX/UnicodeInputView.h"
#include "PlatformDependent/OSX/WebPlayerInputEvent.h"
#include "PlatformLayer/Input/InputEvents.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Testing/InputManagerForTests.h"

namespace
{
class WebPlayerInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Scoped.reset(new ScopedInputManager());
        GetGUIEventManager().ClearEvents();
    }
    void TearDown() override
    {
        GetGUIEventManager().ClearEvents();
        m_Scoped.reset();
    }
    std::unique_ptr<ScopedInputManager> m_Scoped;
};

TEST_F(WebPlayerInputTest, CarbonKeysAreSplitIntoKeyAndCharacter)
{
    struct Case { int virtualKey; uint8_t charCode; uint32_t modifiers; int queuedKey; int key; int character; int expectedModifiers; };
    const Case kCases[] = {
        { 0, 'a', 0, 97, 0, 'a', 0 },
        { 36, 13, 0, 13, 0, 10, 0 },
        { 51, 127, 0, -1, 8, 0, InputEvent::kFunctionKey },
        { 123, 28, 0, -1, 276, 0, InputEvent::kFunctionKey },
        { 8, 'c', CarbonEvent::kCommandKey, -1, 'c', 0, InputEvent::kCommand },
        { 0, 'A', CarbonEvent::kRightShiftKey | CarbonEvent::kAlphaLock, 97, 0, 'A', InputEvent::kShift | InputEvent::kCapsLock },
    };
    for (const Case& c : kCases)
    {
        CarbonEvent source;
        source.eventClass = CarbonEvent::kClassKeyboard;
        source.kind = CarbonEvent::kRawKeyDown;
        source.virtualKey = c.virtualKey;
        source.charCode = c.charCode;
        source.hasModifiers = true;
        source.modifiers = c.modifiers;
        InputEvent event;
        InitEventFromEventRef(event, source);
        const std::vector<InputEvent> queued = TakeQueuedEvents();
        ASSERT_EQ(queued.size(), c.queuedKey >= 0 ? 1u : 0u) << c.virtualKey;
        if (c.queuedKey >= 0)
        {
            EXPECT_EQ(queued[0].keyCode, c.queuedKey);
            EXPECT_EQ(queued[0].character, 0);
        }
        EXPECT_EQ(event.keyCode, c.key) << c.virtualKey;
        EXPECT_EQ(event.character, c.character) << c.virtualKey;
        EXPECT_EQ(event.modifiers, c.expectedModifiers) << c.virtualKey;
    }
    CarbonEvent up;
    up.eventClass = CarbonEvent::kClassKeyboard;
    up.kind = CarbonEvent::kRawKeyUp;
    up.charCode = 'a';
    InputEvent event;
    InitEventFromEventRef(event, up);
    EXPECT_EQ(event.type, InputEvent::kKeyUp);
    EXPECT_EQ(event.character, 0);
}

TEST_F(WebPlayerInputTest, CarbonTextCommitsAndComposes)
{
    CarbonEvent raw;
    raw.virtualKey = 0;
    CarbonEvent text;
    text.eventClass = CarbonEvent::kClassTextInput;
    text.kind = CarbonEvent::kUnicodeForKeyEvent;
    text.text = u"xyz";
    text.rawKeyboardEvent = &raw;
    InputEvent event;
    InitEventFromEventRef(event, text);
    std::vector<InputEvent> queued = TakeQueuedEvents();
    ASSERT_EQ(queued.size(), 3u) << "the key, then every character but the last";
    EXPECT_EQ(queued[0].keyCode, 'a');
    EXPECT_EQ(queued[1].character, 'x');
    EXPECT_EQ(queued[2].character, 'y');
    EXPECT_EQ(event.character, 'z');
    EXPECT_TRUE(gKeyEventHandledByCarbon);

    CarbonEvent area;
    area.eventClass = CarbonEvent::kClassTextInput;
    area.kind = CarbonEvent::kUpdateActiveInputArea;
    area.text = u"ab\u00e9";
    area.fixedLength = 2;
    InitEventFromEventRef(event, area);
    queued = TakeQueuedEvents();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].character, 'a');
    EXPECT_EQ(event.character, 'b');
    EXPECT_EQ(m_Scoped->Get()->m_CompositionString, "\xC3\xA9");
}

TEST_F(WebPlayerInputTest, MouseEventsOfBothModels)
{
    CarbonEvent down;
    down.eventClass = CarbonEvent::kClassMouse;
    down.kind = CarbonEvent::kMouseDown;
    down.button = 1;
    down.clickCount = 2;
    down.globalX = 10.4f;
    down.globalY = 20.6f;
    InputEvent event;
    InitWebplayerInputEvent(event, down, kEventRecordMouseUp);
    EXPECT_EQ(event.type, InputEvent::kIgnore) << "the record and the event disagree";
    InitWebplayerInputEvent(event, down, kEventRecordMouseDown);
    EXPECT_EQ(event.type, InputEvent::kMouseDown);
    EXPECT_EQ(event.button, 0);
    EXPECT_EQ(event.clickCount, 2);
    EXPECT_EQ(event.mousePosition[0], 10.0f);
    EXPECT_EQ(event.mousePosition[1], 21.0f);

    PluginCocoaEvent scroll;
    scroll.type = PluginCocoaEvent::kScrollWheel;
    scroll.deltaY = 2.0f;
    InitWebplayerInputEventCocoa(event, scroll, false);
    EXPECT_EQ(event.type, InputEvent::kScrollWheel);
    EXPECT_EQ(event.delta[1], -2.0f);
    PluginCocoaEvent up;
    up.type = PluginCocoaEvent::kMouseUp;
    up.clickCount = 3;
    InitWebplayerInputEventCocoa(event, up, false);
    EXPECT_EQ(event.clickCount, 1);
    PluginCocoaEvent other;
    other.type = 1;
    InitWebplayerInputEventCocoa(event, other, false);
    EXPECT_EQ(event.type, InputEvent::kIgnore);
}

TEST_F(WebPlayerInputTest, CocoaKeysAndTextInput)
{
    PluginCocoaEvent key;
    key.type = PluginCocoaEvent::kKeyDown;
    key.keyCode = 0;
    key.characters = u"a";
    InputEvent event;
    InitWebplayerInputEventCocoa(event, key, true);
    EXPECT_EQ(event.character, 0) << "text comes as text-input events";
    EXPECT_EQ(TakeQueuedEvents().size(), 0u);
    InitWebplayerInputEventCocoa(event, key, false);
    EXPECT_EQ(TakeQueuedEvents().size(), 1u);
    EXPECT_EQ(event.keyCode, 0);
    EXPECT_EQ(event.character, 'a');

    PluginCocoaEvent text;
    text.type = PluginCocoaEvent::kTextInput;
    text.text = u"hi\r";
    InitWebplayerInputEventCocoa(event, text, true);
    const std::vector<InputEvent> queued = TakeQueuedEvents();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1].character, 'i');
    EXPECT_EQ(event.character, 10);
}
}
