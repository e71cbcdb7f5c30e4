#pragma once

// The event as GUI code and as one control sees it, and the three controls that the
// script API draws natively: button, toggle and label. Each takes a control ID, reads the
// event through its filter, takes or releases the mouse, uses the event and draws itself
// only while repainting.

#include "Runtime/Math/Rect.h"

class GUIState;
class GUIStyle;
class InputEvent;
struct GUIContent;
typedef struct _MonoException MonoException;

namespace IMGUI
{
enum
{
    kButtonHint = 2001146706,
    kToggleHint = int(0x95a3a774u),
};

int GetEventType(const GUIState& state, const InputEvent& event);
int GetEventTypeForControl(const GUIState& state, const InputEvent& event, int controlID);

bool GUIButton(GUIState& state, const Rectf& rect, GUIContent& content, GUIStyle& style);
bool GUIButton(GUIState& state, const Rectf& rect, GUIContent& content, GUIStyle& style, int controlID);
bool GUIToggle(GUIState& state, const Rectf& rect, bool value, GUIContent& content, GUIStyle& style);
bool GUIToggle(GUIState& state, const Rectf& rect, bool value, GUIContent& content, GUIStyle& style, int controlID);
void GUILabel(GUIState& state, const Rectf& rect, GUIContent& content, GUIStyle& style);

// Hands a script exception thrown by GUI code to the script side; true when it was handled
// there (a deliberate exit of the GUI), false when it still needs logging.
bool EndGUIFromException(MonoException* exception);
}
