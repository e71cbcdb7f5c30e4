/*
 * Turns touches into mouse state in the input manager, and that mouse state into GUI events.
 * SimulateMouseInput() writes button keys and the pointer into the manager; SendGUIEvents() reads
 * them back and queues a move or drag, then any button changes. The file-level variables remember
 * the previous buttons and touches, which is how held states become transitions. Touches have to
 * be processed first if their events are to go out in the same frame.
 */
#include "Runtime/Input/SimulateInputEvents.h"

#include <cfloat>
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchPhaseEmulation.h"
#include "Runtime/Interfaces/IInputDevices.h"

namespace
{
    // Button states as of the last SimulateInputEvents() call; a difference from the new state is
    // what produces a down or up event.
    bool s_LastButton0 = false;
    bool s_LastButton1 = false;
    int s_PreviousActiveTouches = 0;
    float s_PreviousAverage[2] = { 0, 0 };

    bool ButtonHeld(const InputManager& input, int key)
    {
        // Either flag is enough: a press recorded this frame counts as held even where the key
        // state alone would not say so.
        return input.GetKey(key) || input.GetKeyDown(key);
    }
}

void SendGUIEvents()
{
    const InputManager& input = GetInputManager();
    SimulateInputEvents(ButtonHeld(input, InputManager::kMouseButtonBase), ButtonHeld(input, InputManager::kMouseButtonBase + 1), false);
}

void CaptureEventMousePosition(InputEvent& event)
{
    event.Init();
    const InputManager& input = GetInputManager();
    event.mousePosition[0] = input.m_MousePos[0];
    // The manager's y grows upward, the event's downward: at a screen height of 600, y 100 becomes
    // 500.
    event.mousePosition[1] = static_cast<float>(GetScreenManager().GetHeight()) - input.m_MousePos[1];
    event.delta[0] = input.m_MouseDelta[0];
    event.delta[1] = input.m_MouseDelta[1];
    event.pressure = 1.0f;
    // A multi-tap would raise it; this platform reports no touches.
    event.clickCount = 1;
}

void GenerateAndSendInputDownUpEvent(int button, bool down)
{
    InputEvent event;
    CaptureEventMousePosition(event);
    event.button = button;
    event.type = down ? InputEvent::kMouseDown : InputEvent::kMouseUp;
    GetGUIEventManager().QueueEvent(event);
    if (down)
        return;
    // A release far outside every control, so that no control keeps a hot state.
    InputEvent away;
    away.type = InputEvent::kMouseUp;
    away.mousePosition[0] = FLT_MAX;
    away.mousePosition[1] = FLT_MAX;
    away.button = 0;
    GetGUIEventManager().QueueEvent(away);
}

void SimulateInputEvents(bool button0, bool button1, bool)
{
    const InputManager& input = GetInputManager();
    const float* d = input.m_MouseDelta;
    // The squared length is compared, so 1e-6 stands for a movement of 0.001. Components 2 and 3
    // count too, so scrolling alone also queues a move.
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3] > 1e-6f)
    {
        InputEvent event;
        CaptureEventMousePosition(event);
        event.type = InputEvent::kMouseMove;
        event.button = 0;
        // A drag needs the button held both before and now. On the frame of a press the movement
        // goes out as a plain move, ahead of the down event queued below. With both buttons held,
        // button 1 is tested last and wins.
        if (button0 && s_LastButton0)
            event.type = InputEvent::kMouseDrag;
        if (button1 && s_LastButton1)
        {
            event.type = InputEvent::kMouseDrag;
            event.button = 1;
        }
        GetGUIEventManager().QueueEvent(event);
    }
    if (button0 != s_LastButton0)
    {
        GenerateAndSendInputDownUpEvent(0, button0);
        s_LastButton0 = button0;
    }
    if (button1 != s_LastButton1)
    {
        GenerateAndSendInputDownUpEvent(1, button1);
        s_LastButton1 = button1;
    }
}

void RestoreMouseState(const float position[2], bool button0, bool button1, bool button2)
{
    InputManager& input = GetInputManager();
    input.m_MousePos[0] = position[0];
    input.m_MousePos[1] = position[1];
    // The remembered button states are left alone, so the next SendGUIEvents() reports a restored
    // change of button 0 or 1 as a down or up event.
    input.SetKeyState(InputManager::kMouseButtonBase, button0);
    input.SetKeyState(InputManager::kMouseButtonBase + 1, button1);
    input.SetKeyState(InputManager::kMouseButtonBase + 2, button2);
}

void ResetSimulatedMouseButtons()
{
    s_LastButton0 = false;
    s_LastButton1 = false;
    s_PreviousActiveTouches = 0;
    s_PreviousAverage[0] = s_PreviousAverage[1] = 0;
}

void SimulateMouseInput()
{
    InputManager& input = GetInputManager();
    IInputDevices* devices = GetIInputDevices();
    const int count = devices != nullptr ? devices->GetTouchCount() : 0;
    int active = 0;
    float sum[2] = { 0, 0 };
    for (int i = 0; i < count; ++i)
    {
        Touch touch;
        if (!devices->GetTouch(i, &touch))
            continue;
        sum[0] += touch.position.x;
        sum[1] += touch.position.y;
        // An ended or cancelled touch still adds to the average position but no longer holds a
        // button.
        if (touch.phase != TouchPhaseEmulation::kTouchEnded && touch.phase != TouchPhaseEmulation::kTouchCanceled)
            ++active;
    }
    if (input.m_SimulateMouseWithTouches)
    {
        // One finger is the left button, two add the right, three the middle.
        for (int n = 1; n <= 3; ++n)
        {
            // Going from two fingers to one keeps the first button down, releases the second and
            // leaves the third alone: a release is written only for a button the touches held
            // before, so one held by a real mouse is not lifted.
            const int key = InputManager::kMouseButtonBase - 1 + n;
            if (active >= n)
                input.SetKeyState(key, true);
            else if (s_PreviousActiveTouches >= n)
                input.SetKeyState(key, false);
        }
        s_PreviousActiveTouches = active;
    }
    // Checked after the buttons, so the frame in which the last touch disappears still releases
    // them; it also keeps the division below from dividing by zero.
    if (count <= 0)
        return;
    const float average[2] = { sum[0] / float(count), sum[1] / float(count) };
    MovePointerTo(input, average, s_PreviousAverage);
}

void MovePointerTo(InputManager& input, const float position[2], float previous[2])
{
    input.m_MousePos[0] = position[0];
    input.m_MousePos[1] = position[1];
    // Taken before previous is overwritten: going from 10 to 14 gives a delta of 4, and 14 is the
    // base for the next call.
    input.m_MouseDelta[0] = position[0] - previous[0];
    input.m_MouseDelta[1] = position[1] - previous[1];
    input.m_MouseDelta[2] = 0.0f;
    input.m_MouseDelta[3] = 0.0f;
    previous[0] = position[0];
    previous[1] = position[1];
}
