#pragma once

// Window-system key events and the queued GUI records, for the input tests.

#include <vector>
#include "PlatformLayer/Input/InputEvents.h"
#include "Runtime/Input/GUIEventManager.h"

inline platform::PlatformEvent MakeKeyEvent(int type, int virtualKey, const char16_t* characters, uint32_t flags = 0)
{
    platform::PlatformEvent event;
    event.type = type;
    event.keyCode = static_cast<uint16_t>(virtualKey);
    event.characters = characters;
    event.modifierFlags = flags;
    return event;
}

// Every queued record, front first; the queue is empty afterwards.
inline std::vector<InputEvent> TakeQueuedEvents()
{
    std::vector<InputEvent> events;
    InputEvent event;
    while (GetGUIEventManager().PopEvent(event))
        events.push_back(event);
    return events;
}
