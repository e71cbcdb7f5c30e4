#pragma once

// The first-in, first-out queue of input event records between their delivery by
// the platform and the GUI pass of the frame. Main thread only.

#include <cstdint>
#include <deque>
#include "Runtime/Input/InputEvent.h"

class GUIEventManager
{
public:
    // Records of type "kIgnore" and 16 are dropped.
    void QueueEvent(const InputEvent& event);
    // False on an empty queue, leaving event untouched.
    bool PopEvent(InputEvent& event);
    // How many records have left the front so far (taken by PopEvent or cleared): a walk
    // over the queue that runs scripts finds its place again with it.
    uint64_t GetPoppedCount() const { return m_Popped; }
    int GetEventCount() const { return static_cast<int>(m_Events.size()); }
    const InputEvent& GetEventAtIndex(int index) const { return m_Events[index]; }
    InputEvent& GetEventAtIndex(int index) { return m_Events[index]; }
    // The index must name a queued record; any other is reported and changes nothing.
    void RemoveEventAtIndex(int index);
    void ClearEvents();

private:
    std::deque<InputEvent> m_Events;
    uint64_t m_Popped = 0;
};

GUIEventManager& GetGUIEventManager();
