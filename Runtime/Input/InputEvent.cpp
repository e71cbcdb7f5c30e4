/*
 * Manages the lifetime of event records, prints them for debugging and normalises key events. Each
 * record owns its command name as a separate heap string, so construction, assignment, renaming
 * and destruction go through one pair of copy and free helpers and no two records share a pointer.
 * The remaining fields are plain values that are copied together.
 */
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
    // Null stays null, meaning no command. The extra byte carries the terminator.
    char* CopyCommandName(const char* name)
    {
        if (name == nullptr)
            return nullptr;
        const size_t length = strlen(name);
        char* copy = static_cast<char*>(ORLIM_MALLOC(kMemInput, length + 1));
        memcpy(copy, name, length + 1);
        return copy;
    }

    // Takes the pointer by reference and leaves it null, so freeing twice does no harm.
    void FreeCommandName(char*& name)
    {
        if (name != nullptr)
            ORLIM_FREE(kMemInput, name);
        name = nullptr;
    }

    // Leaves commandName to the caller. A field added to InputEvent must be added here as well,
    // because the copy constructor does not run Init and would leave it unset.
    void CopyFields(InputEvent& target, const InputEvent& source)
    {
        target.type = source.type;
        memcpy(target.mousePosition, source.mousePosition, sizeof(target.mousePosition));
        memcpy(target.delta, source.delta, sizeof(target.delta));
        target.button = source.button;
        target.modifiers = source.modifiers;
        target.pressure = source.pressure;
        target.clickCount = source.clickCount;
        target.character = source.character;
        target.keyCode = source.keyCode;
    }

    // Indexed by type, so the order must follow the Type enum. kDragExited (16) has no entry,
    // which is why Debug stops at kContextClick (15).
    const char* const kTypeNames[] = {
        "kMouseDown", "kMouseUp", "kMouseMove", "kMouseDrag", "kKeyDown", "kKeyUp", "kScrollWheel", "kRepaint",
        "kLayout", "kDragUpdated", "kDragPerform", "kIgnore", "kUsed", "kValidateCommand", "kExecuteCommand", "kContextClick",
    };
}

void InputEvent::Init()
{
    type = kIgnore;
    mousePosition[0] = mousePosition[1] = 0.0f;
    delta[0] = delta[1] = 0.0f;
    button = 0;
    modifiers = 0;
    pressure = 0.0f;
    clickCount = 0;
    character = 0;
    keyCode = 0;
    commandName = nullptr;
}

InputEvent::InputEvent(const InputEvent& other)
{
    CopyFields(*this, other);
    commandName = CopyCommandName(other.commandName);
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    // Assigning a record to itself would otherwise free the name before copying it.
    if (this == &other)
        return *this;
    CopyFields(*this, other);
    FreeCommandName(commandName);
    commandName = CopyCommandName(other.commandName);
    return *this;
}

InputEvent::~InputEvent()
{
    FreeCommandName(commandName);
}

void InputEvent::SetCommandName(const char* name)
{
    FreeCommandName(commandName);
    commandName = CopyCommandName(name);
}

InputEvent InputEvent::CommandStringEvent(const char* name, bool execute)
{
    InputEvent event;
    // Relies on kExecuteCommand (14) directly following kValidateCommand (13).
    event.type = kValidateCommand + (execute ? 1 : 0);
    event.commandName = CopyCommandName(name);
    return event;
}

void InputEvent::Debug() const
{
    std::string text;
    char line[256];
    snprintf(line, sizeof(line), "Event: %s\n", type >= 0 && type <= kContextClick ? kTypeNames[type] : "<unknown>");
    text += line;
    // The range tests depend on the enum's order: 0 to 3 are mouse events, 4 to 6 are key and
    // scroll events.
    if (type >= kMouseDown && type <= kMouseDrag)
    {
        snprintf(line, sizeof(line), "  Pos (%f, %f) \t   Delta: (%f, %f)\n", mousePosition[0], mousePosition[1], delta[0], delta[1]);
        text += line;
        snprintf(line, sizeof(line), "  Button: %d", button);
        text += line;
        snprintf(line, sizeof(line), "  Click count: %d", clickCount);
        text += line;
    }
    else if (type >= kKeyDown && type <= kScrollWheel)
    {
        if (character >= 32 && character <= 127)
            snprintf(line, sizeof(line), "  character: '%c'\n", static_cast<char>(character));
        else
            snprintf(line, sizeof(line), "  character: code %d\n", character);
        text += line;
        snprintf(line, sizeof(line), "  keycode: '%d'\n", keyCode);
        text += line;
    }
    text += "  Mod: ";
    const char* const kModifierNames[] = { "shift ", "ctrl ", "alt ", "cmd ", "num ", "capslock ", "fkey " };
    // Name n belongs to bit n of Modifiers, so modifiers 5 (1 + 4) prints "shift alt ".
    for (int bit = 0; bit < 7; ++bit)
        if (modifiers & (1 << bit))
            text += kModifierNames[bit];
    if (modifiers == 0)
        text += "none ";
    text += "\n";
    printf_console("%s", text.c_str());
}

void SanitizeKeyEvent(InputEvent& event)
{
    if (event.modifiers & InputEvent::kControl)
        event.character = 0;
    const int key = event.keyCode;
    if (key >= 256 && key <= 272)
        event.modifiers &= ~InputEvent::kFunctionKey;
    // "insert" (277) keeps its character and gains no function-key bit.
    if (key == 8 || key == 127 || (key >= 273 && key <= 276) || (key >= 278 && key <= 296))
    {
        // Covers backspace, delete, the arrows, home to page down (278 to 281) and f1 to f15 (282
        // to 296).
        event.modifiers |= InputEvent::kFunctionKey;
        event.character = 0;
        return;
    }
    if (event.character == 13)
        event.character = 10;
}
