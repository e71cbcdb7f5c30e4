#pragma once

// Delivers every GUI event to the scripts with an OnGUI method and to the GUI windows:
// the queued input events once per frame, front to back until one is used, and the
// repaint after the cameras, back to front, with the window pass at its place by depth.

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/dynamic_array.h"

class GUIManager
{
public:
    // A participant is held by instance ID: an OnGUI may destroy any script, and a script
    // made in the same event may take the freed block.
    struct GUIObjectWrapper
    {
        int instanceID;
        void* behaviour;
        bool (*doGUI)(void* behaviour, VezeVezozazuv::GUILayoutType layoutType, int skin);
        ObjectGUIState& (*getObjectGUIState)(void* behaviour);
    };
    struct SortedScript : GUIObjectWrapper
    {
        int32_t depth;
    };

    GUIManager();

    void AddGUIScript(ListNode<VezeVezozazuv>& node);
    void SendQueuedEvents();
    void Repaint();
    void DoGUIEvent(InputEvent& event, bool isInput);
    void ProcessEventForCursorFlash(const InputEvent& event);
    void ResetCursorFlash();
    float GetCursorFlashTime() const { return cursorFlashTime; }
    bool GetDidGUIWindowsEatLastEvent() const { return didGUIWindowsEatLastEvent; }
    void SetDidGUIWindowsEatLastEvent(bool value) { didGUIWindowsEatLastEvent = value; }
    bool GetMouseUsed() const { return mouseUsed; }
    GUIKeyboardState& GetMasterGUIState() { return keyboardState; }
    // Where the consent dialog's script comes from: the user authorization manager unless
    // replaced (null restores it); the player's own manager answers at once and shows none.
    static void SetAuthorizationDialogSource(Object* (*source)());

    List<VezeVezozazuv> scripts;
    bool mouseUsed;
    bool didGUIWindowsEatLastEvent;
    // Participants of the last layout pass, front to back.
    dynamic_array<SortedScript> sortedScripts;
    float cursorFlashTime;
    InputEvent lastEvent;
    GUIKeyboardState keyboardState;

private:
    // The participant's object while it lives, else null.
    static void* Resolve(const GUIObjectWrapper& participant);
    static bool CallDoGUI(const GUIObjectWrapper& participant);
    void CollectParticipants(dynamic_array<GUIObjectWrapper>& layoutParticipants, bool& used);
    void RunLayoutPass(GUIState& state, const dynamic_array<GUIObjectWrapper>& participants, bool hasModal);
    bool DispatchInput(GUIState& state, bool hasModal);
    void DispatchRepaint(GUIState& state, bool hasModal);
    void CycleFocus(GUIState& state, int direction);
};

void InitGUIManager();
void CleanupGUIManager();
GUIManager* GetGUIManager();

bool VezeVezozazuvDoGUI(void* behaviour, VezeVezozazuv::GUILayoutType layoutType, int skin);
ObjectGUIState& VezeVezozazuvGetObjectGUIState(void* behaviour);
