/*
 * Tests the GUI event record and the queue that holds it: key clean-up, ownership of command
 * names, queue order and removal, the count of records that left the front, and the printed form.
 * Each test of the queue builds its own GUIEventManager, so no records carry over from one test to
 * the next. Objects that expect or capture log output are created before the calls that log.
 */
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Builds a key-down event. Key code and character are narrowed to 16 bits, which the values used
// here fit, 0xF706 included.
InputEvent KeyEvent(int keyCode, int character, int modifiers)
{
    InputEvent event;
    event.type = InputEvent::kKeyDown;
    event.keyCode = static_cast<uint16_t>(keyCode);
    event.character = static_cast<uint16_t>(character);
    event.modifiers = modifiers;
    return event;
}

TEST(InputEvent, SanitizeKeyEventNormalisesCharactersAndTheFunctionKeyBit)
{
    struct Case { const char* name; int key; int character; int modifiers; int expectedCharacter; int expectedModifiers; };
    // Each row gives the input character and modifiers, then the expected ones. Key 261 arrives
    // with the function-key bit, keeps its '5' and loses the bit; F3 arrives without the bit,
    // gains it, and has its character 0xF706 replaced by 0.
    const Case kCases[] = {
        { "ctrl+a", 97, 97, InputEvent::kControl, 0, InputEvent::kControl },
        { "keypad 5 loses fkey", 261, '5', InputEvent::kFunctionKey, '5', 0 },
        { "f3 gains fkey", 284, 0xF706, 0, 0, InputEvent::kFunctionKey },
        { "backspace", 8, 8, 0, 0, InputEvent::kFunctionKey },
        { "up arrow", 273, 0xF700, 0, 0, InputEvent::kFunctionKey },
        { "return", 13, 13, 0, 10, 0 },
        { "insert keeps its character", 277, 13, 0, 10, 0 },
        { "plain a", 97, 97, InputEvent::kShift, 97, InputEvent::kShift },
        { "enter on the keypad", 271, 13, InputEvent::kFunctionKey, 10, 0 },
    };
    for (const Case& c : kCases)
    {
        InputEvent event = KeyEvent(c.key, c.character, c.modifiers);
        SanitizeKeyEvent(event);
        EXPECT_EQ(event.character, c.expectedCharacter) << c.name;
        EXPECT_EQ(event.modifiers, c.expectedModifiers) << c.name;
        // The key code must come through unchanged, whatever happens to the character.
        EXPECT_EQ(event.keyCode, c.key) << c.name;
    }
}

TEST(InputEvent, CommandNamesAreOwnedByEachCopy)
{
    InputEvent command = InputEvent::CommandStringEvent("Copy", true);
    EXPECT_EQ(command.type, InputEvent::kExecuteCommand);
    EXPECT_EQ(InputEvent::CommandStringEvent("Paste", false).type, InputEvent::kValidateCommand);
    GUIEventManager queue;
    queue.QueueEvent(command);
    // Renaming the original after queueing shows that the queue holds its own string; the pointer
    // comparison below rules out a shared buffer.
    command.SetCommandName("Changed");
    ASSERT_EQ(queue.GetEventCount(), 1);
    EXPECT_STREQ(queue.GetEventAtIndex(0).commandName, "Copy");
    EXPECT_NE(queue.GetEventAtIndex(0).commandName, command.commandName);

    // Assigning a record without a name frees the target's.
    InputEvent plain;
    command = plain;
    EXPECT_EQ(command.commandName, nullptr);
    // Copied while the queue still holds the record. Once ClearEvents() has dropped it, the name
    // can be read only if the copy has a string of its own.
    InputEvent copy(queue.GetEventAtIndex(0));
    queue.ClearEvents();
    EXPECT_STREQ(copy.commandName, "Copy");
}

TEST(GUIEventManager, QueuesInOrderAndDropsIgnoredRecords)
{
    GUIEventManager queue;
    InputEvent ignored;
    queue.QueueEvent(ignored);
    InputEvent dragExited;
    dragExited.type = InputEvent::kDragExited;
    queue.QueueEvent(dragExited);
    EXPECT_EQ(queue.GetEventCount(), 0);

    // Nonzero field values make a write by the failed pop visible: keyCode has to stay 1.
    InputEvent untouched = KeyEvent(1, 2, 3);
    EXPECT_FALSE(queue.PopEvent(untouched));
    EXPECT_EQ(untouched.keyCode, 1);

    for (int key = 1; key <= 3; ++key)
        queue.QueueEvent(KeyEvent(key, 0, 0));
    // Removing index 1 from keys 1, 2, 3 leaves 1 and 3, which must then come out in that order.
    queue.RemoveEventAtIndex(1);
    ASSERT_EQ(queue.GetEventCount(), 2);
    InputEvent out;
    ASSERT_TRUE(queue.PopEvent(out));
    EXPECT_EQ(out.keyCode, 1);
    ASSERT_TRUE(queue.PopEvent(out));
    EXPECT_EQ(out.keyCode, 3);
    EXPECT_FALSE(queue.PopEvent(out));
}

TEST(GUIEventManager, ARemovalOutsideTheQueueIsReportedAndChangesNothing)
{
    GUIEventManager queue;
    {
        // Two reports are expected: index 0 of an empty queue, then index 1 of a queue holding one
        // record. An index equal to the count is already outside.
        ExpectLogged reported(LogType_Assert, "outside the queue", 2);
        queue.RemoveEventAtIndex(0);
        queue.QueueEvent(KeyEvent(1, 0, 0));
        queue.RemoveEventAtIndex(1);
    }
    {
        ExpectLogged reported(LogType_Assert, "GUI event index -1 is outside the queue of 1");
        queue.RemoveEventAtIndex(-1);
    }
    InputEvent out;
    ASSERT_TRUE(queue.PopEvent(out));
    EXPECT_EQ(out.keyCode, 1);
    EXPECT_FALSE(queue.PopEvent(out));
}

// Cleared records have left the front as much as taken ones: a walk's places stay right.
TEST(GUIEventManager, ClearedRecordsCountAsLeftTheFront)
{
    GUIEventManager queue;
    for (int key = 1; key <= 3; ++key)
        queue.QueueEvent(KeyEvent(key, 0, 0));
    InputEvent out;
    ASSERT_TRUE(queue.PopEvent(out));
    EXPECT_EQ(queue.GetPoppedCount(), 1u);
    queue.ClearEvents();
    // One record popped and two cleared make 3.
    EXPECT_EQ(queue.GetPoppedCount(), 3u);
    EXPECT_EQ(queue.GetEventCount(), 0);
}

TEST(InputEvent, DebugPrintsTheTypeItsFieldsAndModifiers)
{
    struct Case { int64_t type; int modifiers; const char* expected; };
    const Case kCases[] = {
        { 20, 0, "Event: <unknown>\n  Mod: none \n" },
        { InputEvent::kKeyDown, InputEvent::kShift | InputEvent::kFunctionKey, "Event: kKeyDown\n  character: 'a'\n  keycode: '97'\n  Mod: shift fkey \n" },
        { InputEvent::kMouseDown, InputEvent::kCommand, "Event: kMouseDown\n  Pos (1.000000, 2.000000) \t   Delta: (0.000000, 0.000000)\n  Button: 1  Click count: 2  Mod: cmd \n" },
    };
    for (const Case& c : kCases)
    {
        // The same field values serve for each row, so the output shows which fields a type
        // prints: type 20 gives the modifiers alone, a key-down no position, a mouse-down no key
        // code.
        InputEvent event = KeyEvent(97, 'a', c.modifiers);
        event.type = c.type;
        event.mousePosition[0] = 1.0f;
        event.mousePosition[1] = 2.0f;
        event.button = 1;
        event.clickCount = 2;
        TestLogCapture log;
        event.Debug();
        std::string printed;
        // The pieces are joined before comparing, so the check does not depend on how the output
        // is split into log lines.
        for (const std::string& line : log.ConsoleLines())
            printed += line;
        EXPECT_EQ(printed, c.expected);
    }
}
}
