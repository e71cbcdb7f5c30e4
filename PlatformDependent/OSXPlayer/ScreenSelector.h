#pragma once

// The launch dialog shown before the player window opens: screen resolution, windowed
// or full screen, quality level, and the keys, mouse buttons and joystick axes of the
// project's input axes. The choices live in the player preferences; the stored
// rebindings reach the input manager at every launch, shown or not.

#include <string>
#include <vector>
#include "Runtime/Graphics/ScreenManager.h"

class InputAxis;
class InputManager;
namespace platform { class DialogWindow; }

extern const char* const kWindowTitleAppend;

// True when start-up goes on; false when the dialog ends the start, with the status to quit
// with in quitStatus: 0 for a signal to end, 1 for its Quit buttons and its window closed.
// The dialog shows when the project and the player ask for it.
bool DisplayScreenSelectorIfNecessary(int* quitStatus = nullptr);
// Whether the dialog shows, from "displayResolutionDialog" (0 disabled, 1 enabled,
// 2 hidden by default), an Option key held, the stored press-alt-to-display choice and
// the "show-screen-selector" option.
bool ShouldShowScreenSelector(int displayResolutionDialog, bool optionHeld, bool pressAltToDisplay, bool showScreenSelectorOption);
void LoadUserConfiguredInput();

// The key pressed for the control; false when a stop came first.
bool GetConfigureButton(const std::string& controlName, int& key);
bool GetConfigureJoyAxis(const std::string& controlName, int& joystick, int& axis);
// The first axis of joysticks 1 and up that moved more than the capture threshold
// from its position in before (one array per joystick, 0 being all combined).
bool FindMovedJoystickAxis(const std::vector<std::vector<float> >& before, const InputManager& input, int& joystick, int& axis);
std::vector<std::vector<float> > CopyJoystickPositions(const InputManager& input);

// The input axis of an input-table row: one row per key or joystick axis, a second
// (negative) row after an axis with a negative button. Null past the last row.
InputAxis* GetRowAxis(int row, bool& negative);

class ScreenSelector
{
public:
    enum { kResolutionTableTag = 0, kInputTableTag = 1 };
    enum { kPrimaryColumn = 1, kAlternativeColumn = 2 };

    ScreenSelector();
    ~ScreenSelector();

    // Opens the dialog window with its controls; false when it cannot be shown.
    bool LoadNib();
    // Fills the controls from the screen manager, the quality levels and the preferences.
    void AwakeFromNib();
    void SetTitle(const std::string& title);
    // Runs the dialog until Play is pressed (true), or a signal to end, a Quit or the window
    // closed ends it (false; m_QuitStatus tells which).
    bool RunModal();

    void Save();
    void Play();
    void SaveAndQuit();
    void Quit();
    void WindowWillClose();

    int NumberOfRowsInTableView(int tag) const;
    std::string ObjectValue(int tag, int column, int row) const;
    // The input table's rebinding on a click into a key column; never starts text editing.
    bool ShouldEditTableColumn(int column, int row);

    // The outlets' state, mirrored from the window when there is one.
    std::vector<Resolution> m_ResolutionList;
    bool m_PlayPressed = false;
    // The process's status once a Quit or the window closed ended the dialog, else -1.
    int m_QuitStatus = -1;
    int m_SelectedResolution = -1;
    bool m_Windowed = true;
    bool m_OptionKey = true;
    std::vector<std::string> m_QualityNames;
    int m_SelectedQuality = 0;

private:
    void PushToWindow();
    void PullFromWindow();
    void ReloadInputTable();

    platform::DialogWindow* m_Window = nullptr;
    int m_ScreenResolution = -1;
    int m_Input = -1;
    int m_WindowedBox = -1;
    int m_OptionKeyBox = -1;
    int m_GraphicsQuality = -1;
    int m_PlayButton = -1;
    int m_QuitButton = -1;
};
