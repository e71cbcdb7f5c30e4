#pragma once

// GUI mouse events made from the polled input state, for an input source that
// delivers no window-system events (the second-screen bridge).

class InputEvent;
class InputManager;

// Mouse buttons 0 and 1 as the input manager holds them this frame.
void SendGUIEvents();
void SimulateInputEvents(bool button0, bool button1, bool button2);
void GenerateAndSendInputDownUpEvent(int button, bool down);
// Position from the top left, y downward, as GUI events carry it.
void CaptureEventMousePosition(InputEvent& event);
void RestoreMouseState(const float position[2], bool button0, bool button1, bool button2);
// Mouse buttons 0 to 2 from the platform's active touches when the input manager simulates
// the mouse with touches, and the pointer at their average position whenever there are any.
void SimulateMouseInput();
// The pointer at the position, moved by its distance from the previous one, which becomes
// the position; no scrolling.
void MovePointerTo(InputManager& input, const float position[2], float previous[2]);
// Forgets the remembered button states and touches, as at start.
void ResetSimulatedMouseButtons();
