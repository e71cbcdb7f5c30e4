#pragma once

// The one immediate-mode GUI state that all OnGUI code reads and writes during an event,
// its long-lived part, and the per-object control-ID lists that hand the same IDs to the
// same controls in every pass of every event.

#include <cstdint>
#include <map>
#include <string>

#include "Runtime/IMGUI/GUIClipState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

struct UTF16String;
namespace IMGUI
{
struct GUIWindowState;
struct GUIWindow;
}

// Scripts may pass any integer as a focus type: every int is a value of it.
enum FocusType : int
{
    kFocusDefault = 0,
    kFocusKeyboard = 1,
    kFocusPassive = 2,
};

struct EternalGUIState
{
    int32_t nextControlID = 1;
    // The control that holds the mouse; 0 = none.
    int32_t hotControl = 0;
    // Cleared while a window covers the mouse: hover looks are not drawn then.
    bool allowHover = true;
};

struct IDListEntry
{
    int32_t hint;
    int32_t id;
    bool isKeyboardFocusable;
    Rectf rect;
};

class GUIState;

class IDList
{
public:
    IDList();

    void BeginOnGUI();
    int GetNext(GUIState& state, int hint, FocusType focusType);
    int GetNext(GUIState& state, int hint, FocusType focusType, const Rectf& rect);
    bool GetRectOfControl(int id, Rectf& out) const;
    bool CanHaveKeyboardFocus(int id) const;
    void SetSearchIndex(int index);
    int GetSearchIndex() const { return searchIndex; }
    static bool ShouldBeKeyboardControl(FocusType focusType) { return focusType != kFocusDefault && focusType != kFocusPassive; }

    size_t GetEntryCount() const { return ids.size(); }

    // 1 looking for the focused control, 2 just passed it, 3 done.
    int32_t searchState;
    int32_t firstKeyboardControl;
    int32_t lastKeyboardControl;
    int32_t previousKeyboardControl;
    int32_t nextKeyboardControl;
    bool hasKeyboardControl;

private:
    int GetNext(GUIState& state, int hint, FocusType focusType, const Rectf* rect);
    int CalculateNextFromHintList(GUIState& state, int hint, bool isKeyboard, size_t& outIndex);

    dynamic_array<IDListEntry> ids;
    int32_t searchIndex;
};

class ObjectGUIState
{
public:
    IDList idList;
};

namespace IMGUI
{
struct NamedControl
{
    int32_t id;
    // -1 when the control lies in no window.
    int32_t windowID;
};
}

class NamedKeyControlList
{
public:
    void AddNamedControl(const std::string& name, int id, int windowID);
    std::string GetNameOfControl(int id) const;
    IMGUI::NamedControl* GetControlNamed(const std::string& name);
    size_t GetCount() const { return m_Controls.size(); }

private:
    std::map<std::string, IMGUI::NamedControl> m_Controls;
};

// What lives across events: focus, named controls and the windows.
struct MultiFrameGUIState
{
    int32_t keyboardControl = 0;
    NamedKeyControlList* namedControls = nullptr;
    IMGUI::GUIWindowState* windows = nullptr;

    void AddNamedControl(const std::string& name, int id, IMGUI::GUIWindow* window);
    IMGUI::NamedControl* GetControlNamed(const std::string& name);
    void ClearNamedControls();
    void Reset();
};

// What belongs to one OnGUI call.
struct OnGUIState
{
    ColorRGBAf color{1, 1, 1, 1};
    ColorRGBAf backgroundColor{1, 1, 1, 1};
    ColorRGBAf contentColor{1, 1, 1, 1};
    int32_t enabled = 1;
    int32_t changed = 0;
    int32_t depth = 0;
    int32_t showKeyboardFocus = 1;
    std::string* nameOfNextKeyboardControl = nullptr;
    UTF16String* mouseTooltip = nullptr;
    UTF16String* keyTooltip = nullptr;

    void SetNameOfNextKeyboardControl(const std::string& name);
    void ClearNameOfNextKeyboardControl();
    void SetMouseTooltip(const UTF16String& tooltip);
    void SetKeyTooltip(const UTF16String& tooltip);
    void ClearTooltips();
};

class GUIState
{
public:
    GUIState();
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    void BeginFrame() {}
    void EndFrame() {}
    void BeginOnGUI(ObjectGUIState& objectState);
    void EndOnGUI();
    void SetEvent(const InputEvent& event);
    void Internal_SetManagedEvent(void* event);

    int GetControlID(int hint, FocusType focusType);
    int GetControlID(int hint, FocusType focusType, const Rectf& rect);
    int GetIDOfNamedControl(const std::string& name) const;
    std::string GetNameOfFocusedControl() const;
    void FocusKeyboardControl(const std::string& name);
    void CycleKeyboardFocus(IDList** lists, int count, bool forward);
    int GetNextKeyboardControlID(IDList** lists, int count, bool forward) const;

    void MoveAllDataTo(GUIState& target, bool saving);
    static GUIState* GetPushState();
    static void PopAndDelete(GUIState* pushed);

    MultiFrameGUIState m_MultiFrameGUIState;
    OnGUIState m_OnGUIState;
    ObjectGUIState* objectGUIState;
    GUIClipState clipState;
    int32_t mouseUsed;
    EternalGUIState* eternal;
    InputEvent* currentEvent;
    bool ownsEvent;
    InputEvent backupEvent;
    int32_t onGUIDepth;

private:
    int GetControlID(int hint, FocusType focusType, const Rectf* rect);
};

void InitGUIState();
void CleanupGUIState();
GUIState& GetGUIState();
// Null before InitGUIState.
GUIState* GetGUIStatePtr();
EternalGUIState* GetEternalGUIState();

// Holds the multi-frame part between events.
struct GUIKeyboardState
{
    int32_t keyboardControl = 0;
    int32_t showKeyboardFocus = 1;
    IMGUI::GUIWindowState* windows = nullptr;
    NamedKeyControlList* namedControls = nullptr;

    ~GUIKeyboardState() { Reset(); }
    void LoadIntoGUIState(GUIState& state);
    void SaveFromGUIState(GUIState& state);
    void EndFrame();
    void Reset();
};
