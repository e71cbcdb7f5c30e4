#pragma once

// The one record of a discrete user-interface event, built by the platform's
// converters and consumed by the immediate-mode GUI and the scripts' events.

#include <cstdint>

class InputEvent
{
public:
    enum Type
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kLayout = 8,
        kDragUpdated = 9,
        kDragPerform = 10,
        kIgnore = 11,
        kUsed = 12,
        kValidateCommand = 13,
        kExecuteCommand = 14,
        kContextClick = 15,
        kDragExited = 16,
    };

    enum Modifiers
    {
        kShift = 1,
        kControl = 2,
        kAlt = 4,
        kCommand = 8,
        kNumeric = 16,
        kCapsLock = 32,
        kFunctionKey = 64,
    };

    InputEvent() { Init(); }
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // Prepares a fresh record; an earlier command name is not freed.
    void Init();
    void Debug() const;
    // Replaces the command name by an owned copy of name (null clears it).
    void SetCommandName(const char* name);

    static InputEvent CommandStringEvent(const char* name, bool execute);

    int64_t type;
    float mousePosition[2];
    float delta[2];
    int32_t button;
    int32_t modifiers;
    float pressure;
    int32_t clickCount;
    uint16_t character;
    uint16_t keyCode;
    char* commandName;
};

// Normalises a key event in place: control clears the character, keypad keys lose
// the function-key bit, navigation and function keys gain it and lose their
// character, and a carriage return becomes a line feed.
void SanitizeKeyEvent(InputEvent& event);

// Nothing in the player implements it.
class InputInterface
{
public:
    virtual ~InputInterface() {}
    virtual bool PerformDrag(InputEvent&) { return false; }
    virtual bool UpdateDrag(InputEvent&) { return false; }
    virtual bool SendEvent(InputEvent& event) = 0;
    virtual void Repaint() = 0;
};
