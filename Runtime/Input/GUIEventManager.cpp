/*
 * Holds input events in arrival order for the GUI, adding at the back and taking from the front,
 * with one shared queue behind GetGUIEventManager. A running count of taken and cleared events
 * lets a walk over the queue notice that its indices have shifted.
 */
#include "Runtime/Input/GUIEventManager.h"
#include <string>
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    RuntimeStatic<GUIEventManager> s_GUIEventManager(kMemInput, 16, "", "GUIEventManager");
}

GUIEventManager& GetGUIEventManager()
{
    return *s_GUIEventManager;
}

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    if (event.type == InputEvent::kIgnore || event.type == InputEvent::kDragExited)
        return;
    m_Events.push_back(event);
}

bool GUIEventManager::PopEvent(InputEvent& event)
{
    if (m_Events.empty())
        return false;
    event = m_Events.front();
    m_Events.pop_front();
    ++m_Popped;
    return true;
}

void GUIEventManager::RemoveEventAtIndex(int index)
{
    if (index < 0 || index >= GetEventCount())
    {
        AssertMsg(false, "GUI event index " + std::to_string(index) + " is outside the queue of " + std::to_string(GetEventCount()));
        return;
    }
    // Erasing moves later records down by one and leaves the popped count alone.
    m_Events.erase(m_Events.begin() + index);
}

void GUIEventManager::ClearEvents()
{
    // The count must be raised before the queue is emptied: 3 popped and 2 still queued gives 5.
    m_Popped += m_Events.size();
    m_Events.clear();
}
