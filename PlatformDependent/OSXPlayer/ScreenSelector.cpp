/*
 * Runs the launch dialog, where the user picks resolution, quality and input bindings before the
 * player starts. DisplayScreenSelectorIfNecessary registers the project's defaults, loads the
 * stored bindings and decides whether the dialog is needed; its result says whether to start the
 * player. ScreenSelector reads the preferences into members, pushes those to the window, and reads
 * the controls back when saving. Bindings take another way: a click in the input table captures a
 * key or joystick axis and changes the input manager and the preferences at once. RunModal ties
 * the steps together and ends the dialog.
 */
#include "PlatformDependent/OSXPlayer/ScreenSelector.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformDependent/OSX/InputOSX.h"
#include "PlatformDependent/OSX/ScreenManagerOSX.h"
#include "PlatformLayer/Application/Application.h"
#include "PlatformLayer/Dialog/Dialog.h"
#include "PlatformLayer/Input/InputEvents.h"
#include "PlatformLayer/Input/Keyboard.h"
#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerPrefs.h"

const char* const kWindowTitleAppend = " Configuration";

namespace
{
    // SetResolutionImmediate in ScreenManagerOSXStandalone.cpp stores the size and state it
    // reached under these three names, so a change here has to be made there as well.
    const char* const kWidthKey = "Screenmanager Resolution Width";
    const char* const kHeightKey = "Screenmanager Resolution Height";
    const char* const kFullscreenKey = "Screenmanager Is Fullscreen mode";
    const char* const kQualityKey = "OrlimGraphicsQuality";
    const char* const kPressAltKey = "Screenmanager Press alt to display";
    const char* const kJoystickNumberPrefix = "__Input Joystick Number ";
    const char* const kJoystickAxisPrefix = "__Input Joystick Axis ";
    const int kEscapeKey = 27;
    // Measured against the position at the start of the capture, not against zero: an axis resting
    // at -1 is not taken for a movement. From 0.1, a reading of 0.35 is too little and 0.45 is
    // enough.
    const float kJoystickCaptureThreshold = 0.3f;

    // Pairs a preference prefix with the axis member it stands for. Loading and storing walk the
    // same table, so both agree on which entry belongs to which button.
    struct KeyPreference
    {
        const char* prefix;
        int InputAxis::* button;
    };
    const KeyPreference kKeyPreferences[] = {
        { "__Input Key Pos", &InputAxis::positiveButton },
        { "__Input Key Neg", &InputAxis::negativeButton },
        { "__Input Key Alt Pos", &InputAxis::altPositiveButton },
        { "__Input Key Alt Neg", &InputAxis::altNegativeButton },
    };

    void RegisterInteger(const char* key, int value)
    {
        PreferenceValue number;
        number.typeCode = 'i';
        number.integer = value;
        UserDefaults::RegisterDefault(PlayerPrefs::GetPreferencesKey(key), number);
    }

    // What a key never stored reads as, for the dialog and for every other reader: the project's.
    void RegisterScreenSelectorDefaults()
    {
        if (const PlayerSettings* settings = GetPlayerSettingsPtr())
        {
            RegisterInteger(kWidthKey, settings->defaultScreenWidth);
            RegisterInteger(kHeightKey, settings->defaultScreenHeight);
            RegisterInteger(kFullscreenKey, settings->defaultIsFullScreen ? 1 : 0);
            PreferenceValue pressAlt;
            pressAlt.typeCode = 'c';
            // Setting 1 registers 0, so the dialog comes up by itself; setting 2 registers 1, so
            // it waits for the Option key or the command line. Save later stores the user's own
            // choice, which takes over from this default.
            pressAlt.integer = settings->displayResolutionDialog != 1 ? 1 : 0;
            UserDefaults::RegisterDefault(PlayerPrefs::GetPreferencesKey(kPressAltKey), pressAlt);
        }
        if (QualitySettings* quality = GetQualitySettingsPtr())
            RegisterInteger(kQualityKey, quality->GetCurrentIndex());
    }

    // Stored key-configuration entries are outside data: only a whole decimal number counts.
    bool ParseStoredDecimal(const std::string& text, int& value)
    {
        if (text.empty())
            return false;
        // strtol sets errno on overflow but does not clear it on success, so an old error would
        // otherwise reject a good number.
        errno = 0;
        char* end = nullptr;
        const long parsed = strtol(text.c_str(), &end, 10);
        // "12" passes, "12a" stops at the a, and "x" gives no digits at all. The limit of a
        // million either way keeps the cast to int exact. On failure value is left untouched.
        if (errno != 0 || end == text.c_str() || *end != '\0' || parsed < -1000000 || parsed > 1000000)
            return false;
        value = static_cast<int>(parsed);
        return true;
    }

    void ReadInputDevices()
    {
        // The previous input frame is closed before the devices are read, so that what is read
        // belongs to a new one.
        GetInputManager().InputEndFrame();
        InputReadMouseState();
        InputReadMousePosition();
        InputReadKeyboardState();
        InputReadJoysticks();
    }

    // The capture window's keys and buttons reach the input manager as the player
    // window's do.
    void SetCapturedInputState(bool isMouseButton, int code, bool down, void*)
    {
        // Mouse buttons are numbered from kMouseButtonBase in the same key range as the keyboard.
        // Codes that map to 0 or fall outside the range are dropped, so SetKeyState gets only
        // valid keys.
        const int key = isMouseButton ? InputManager::kMouseButtonBase + code : MapCocoaScancodeToSDL(code);
        if (key > 0 && key < InputManager::kKeyCount)
            GetInputManager().SetKeyState(key, down);
    }

    // The capture window; the capture goes on without it when it cannot be shown.
    platform::DialogWindow* OpenKeyConfigWindow(const std::string& label)
    {
        platform::DialogWindow* window = platform::CreateDialogWindow("", 420, 90);
        if (window == nullptr)
        {
            printf_console("Can't show input window\n");
            return nullptr;
        }
        platform::AddDialogLabel(window, 16, 16, 388, 20, label.c_str());
        platform::AddDialogBusyBar(window, 16, 50, 388, 14);
        platform::SetDialogInputHandler(window, &SetCapturedInputState, nullptr);
        platform::RaiseDialogWindow(window);
        return window;
    }

    void StoreKeyPreferences(const InputAxis& axis)
    {
        // All four buttons are written, not only the one just changed. The names come from
        // KeyToString, and LoadUserConfiguredInput turns them back with StringToKey.
        for (const KeyPreference& preference : kKeyPreferences)
            PlayerPrefs::SetString(preference.prefix + axis.GetName(), KeyToString(axis.*preference.button));
    }
}

// Setting 0 wins over everything. Otherwise the dialog shows when Option is held or the user has
// not limited it to that key. The command-line option counts only with setting 2: with setting 1
// and the box ticked, a held key is the one way in.
bool ShouldShowScreenSelector(int displayResolutionDialog, bool optionHeld, bool pressAltToDisplay, bool showScreenSelectorOption)
{
    if (displayResolutionDialog == 0)
        return false;
    if (optionHeld || !pressAltToDisplay)
        return true;
    return displayResolutionDialog == 2 && showScreenSelectorOption;
}

// True means that the player should start, whether the user chose to play or no dialog was shown.
// False means that the user quit or a signal ended the dialog, with the exit status in quitStatus
// if the caller gave one.
bool DisplayScreenSelectorIfNecessary(int* quitStatus)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const std::string title = (settings != nullptr ? settings->productName : std::string()) + kWindowTitleAppend;
    const int mode = settings != nullptr ? settings->displayResolutionDialog : 0;
    if (mode == 0)
        return true;
    // The defaults have to be registered before the first preference is read below, and the
    // bindings loaded before the dialog lists them.
    RegisterScreenSelectorDefaults();
    LoadUserConfiguredInput();

    const bool pressAlt = PlayerPrefs::GetInt(kPressAltKey, 0) != 0;
    const bool option = HasARGV("show-screen-selector");
    // The keyboard is asked last: only a held Option key is left to decide.
    if (!ShouldShowScreenSelector(mode, false, pressAlt, option) && !ShouldShowScreenSelector(mode, platform::AreOptionKeysHeld(), pressAlt, option))
        return true;

    ScreenSelector selector;
    if (!selector.LoadNib())
    {
        printf_console("Couldn't load Screen selector nib!\n");
        // A dialog that cannot be made does not keep the player from starting.
        return true;
    }
    selector.AwakeFromNib();
    selector.SetTitle(title);
    const bool play = selector.RunModal();
    // A status still negative means that neither the Quit button nor closing the window ended the
    // dialog, as when a signal stopped it, and is passed on as 0.
    if (quitStatus != nullptr)
        *quitStatus = selector.m_QuitStatus < 0 ? 0 : selector.m_QuitStatus;
    return play;
}

// Puts the user's stored bindings over the project's axes. An entry that is missing, malformed or
// out of range leaves the project's value as it is.
void LoadUserConfiguredInput()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    for (InputAxis& axis : input->GetAxes())
    {
        const std::string& name = axis.GetName();
        if (axis.m_Type == InputAxis::kJoystickAxis)
        {
            int value = 0;
            // The number is checked against the joystick count before it is used, and the test
            // stops at a failed parse. Number and axis are judged separately, so a bad one does
            // not discard the other.
            if (ParseStoredDecimal(PlayerPrefs::GetString(kJoystickNumberPrefix + name), value) && value >= 0 && value < InputManager::kMaxJoysticks)
                axis.joyNum = value;
            if (ParseStoredDecimal(PlayerPrefs::GetString(kJoystickAxisPrefix + name), value) && value >= 0 && value < InputManager::kMaxJoystickAxes)
                axis.axis = value;
        }
        else if (axis.m_Type == InputAxis::kKeyOrButton)
        {
            for (const KeyPreference& preference : kKeyPreferences)
            {
                const int key = StringToKey(PlayerPrefs::GetString(preference.prefix + name));
                // Key 0 means that no key was recognised, so the axis keeps its button.
                if (key != 0)
                    axis.*preference.button = key;
            }
        }
    }
}

// Turns a table row into an axis and a direction. Axes that are neither buttons nor joystick axes
// take no row, and one with a negative button takes two. If the first axis has a negative button
// and the second has none, row 0 is the first axis, row 1 its negative side and row 2 the second
// axis. The pointer leads into the input manager's own list, so writing through it changes the
// live binding.
InputAxis* GetRowAxis(int row, bool& negative)
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr || row < 0)
        return nullptr;
    int current = 0;
    for (InputAxis& axis : input->GetAxes())
    {
        if (axis.m_Type != InputAxis::kKeyOrButton && axis.m_Type != InputAxis::kJoystickAxis)
            continue;
        if (current++ == row)
        {
            negative = false;
            return &axis;
        }
        if (axis.negativeButton != 0 && current++ == row)
        {
            negative = true;
            return &axis;
        }
    }
    return nullptr;
}

// Waits in a loop of its own until a key or button is pressed. False means that a termination
// signal came first; key is then not to be used.
bool GetConfigureButton(const std::string& controlName, int& key)
{
    platform::DialogWindow* window = OpenKeyConfigWindow("Press the button or key for \"" + controlName + "\"");
    const InputManager& input = GetInputManager();
    bool pressed = false;
    // The press that opened the capture must not be what it captures.
    do
        ReadInputDevices();
    while (input.ConfigureButton(key));
    // A stop leaves the capture for the dialog, which takes it.
    while (!platform::IsTerminationSignalPending())
    {
        // The order matters: a new input frame begins, the window then delivers its keys through
        // SetCapturedInputState, and only then is the press looked for.
        ReadInputDevices();
        platform::RunDialogOnce(window, 0.01);
        pressed = input.ConfigureButton(key);
        if (pressed)
            break;
    }
    platform::DestroyDialogWindow(window);
    return pressed;
}

std::vector<std::vector<float> > CopyJoystickPositions(const InputManager& input)
{
    std::vector<std::vector<float> > positions(InputManager::kMaxJoysticks, std::vector<float>(InputManager::kMaxJoystickAxes));
    for (int joystick = 0; joystick < InputManager::kMaxJoysticks; ++joystick)
        for (int axis = 0; axis < InputManager::kMaxJoystickAxes; ++axis)
            positions[joystick][axis] = input.GetJoystickPosition(joystick, axis);
    return positions;
}

bool FindMovedJoystickAxis(const std::vector<std::vector<float> >& before, const InputManager& input, int& joystick, int& axis)
{
    // Array 0 is every joystick at once: it tells no joystick apart.
    for (int j = 1; j < static_cast<int>(before.size()); ++j)
    {
        for (int a = 0; a < static_cast<int>(before[j].size()); ++a)
        {
            // The first axis past the threshold wins, in order of joystick and then axis. When
            // none has moved, the two results keep their old values.
            if (std::fabs(input.GetJoystickPosition(j, a) - before[j][a]) > kJoystickCaptureThreshold)
            {
                joystick = j;
                axis = a;
                return true;
            }
        }
    }
    return false;
}

// Works like GetConfigureButton but watches for movement. Escape, the first mouse button or a
// termination signal ends it with false, and the caller then keeps the old binding.
bool GetConfigureJoyAxis(const std::string& controlName, int& joystick, int& axis)
{
    platform::DialogWindow* window = OpenKeyConfigWindow("Move the Joystick Axis for \"" + controlName + "\" or press escape.");
    const InputManager& input = GetInputManager();
    int key = 0;
    do
        ReadInputDevices();
    while (input.ConfigureButton(key));
    // The rest positions are taken after the buttons are released, so they hold what the sticks
    // read just before the user is expected to move one.
    const std::vector<std::vector<float> > before = CopyJoystickPositions(input);
    bool moved = false;
    while (!platform::IsTerminationSignalPending())
    {
        if (FindMovedJoystickAxis(before, input, joystick, axis))
        {
            moved = true;
            break;
        }
        ReadInputDevices();
        platform::RunDialogOnce(window, 0.01);
        if (input.GetKeyDown(kEscapeKey) || input.GetKeyDown(InputManager::kMouseButtonBase))
            break;
    }
    platform::DestroyDialogWindow(window);
    return moved;
}

ScreenSelector::ScreenSelector() {}

ScreenSelector::~ScreenSelector()
{
    // RunModal clears the pointer once it has destroyed the window, so the same window is not
    // destroyed twice.
    platform::DestroyDialogWindow(m_Window);
}

// Builds the dialog's controls at fixed positions and keeps the identifiers that PushToWindow,
// PullFromWindow and RunModal need. The window is still empty of values; AwakeFromNib has to
// follow.
bool ScreenSelector::LoadNib()
{
    m_Window = platform::CreateDialogWindow("", 600, 480);
    if (m_Window == nullptr)
        return false;
    platform::AddDialogLabel(m_Window, 20, 12, 240, 18, "Screen resolution");
    m_ScreenResolution = platform::AddDialogTable(m_Window, 20, 32, 240, 198, { 240 });
    m_WindowedBox = platform::AddDialogCheckBox(m_Window, 20, 238, 240, 20, "Windowed");
    platform::AddDialogLabel(m_Window, 290, 12, 290, 18, "Graphics quality");
    m_GraphicsQuality = platform::AddDialogRadioGroup(m_Window, 290, 32, 290, 198);
    platform::AddDialogLabel(m_Window, 20, 266, 560, 18, "Input");
    m_Input = platform::AddDialogTable(m_Window, 20, 286, 560, 144, { 240, 160, 160 });
    m_OptionKeyBox = platform::AddDialogCheckBox(m_Window, 20, 442, 300, 20, "Show this dialog only when Alt is held");
    m_QuitButton = platform::AddDialogButton(m_Window, 400, 438, 80, 28, "Quit");
    m_PlayButton = platform::AddDialogButton(m_Window, 500, 438, 80, 28, "Play!");
    platform::SetDialogFocus(m_Window, m_ScreenResolution);
    return true;
}

// Loads the members from the preferences and the engine, then shows them. The resolution list is
// filled first, because the stored size is matched to its closest entry.
void ScreenSelector::AwakeFromNib()
{
    m_ResolutionList.clear();
    if (ScreenManager* screen = GetScreenManagerPtr())
        m_ResolutionList = screen->GetResolutions(0, false);
    const int width = PlayerPrefs::GetInt(kWidthKey, 0);
    const int height = PlayerPrefs::GetInt(kHeightKey, 0);
    // -1 stands for no selection when there are no resolutions, and Save then leaves the stored
    // size alone.
    m_SelectedResolution = m_ResolutionList.empty() ? -1 : ScreenManager::FindClosestResolution(m_ResolutionList, width, height);

    m_Windowed = PlayerPrefs::GetInt(kFullscreenKey, 0) == 0;
    m_OptionKey = PlayerPrefs::GetInt(kPressAltKey, 0) != 0;

    m_QualityNames.clear();
    if (QualitySettings* quality = GetQualitySettingsPtr())
        m_QualityNames = quality->GetQualitySettingsNames();
    const int last = static_cast<int>(m_QualityNames.size()) - 1;
    const int stored = PlayerPrefs::GetInt(kQualityKey, 0);
    // With three levels, a stored 5 becomes 2 and a stored -1 becomes 0. Without levels the result
    // is -1, which Save does not store.
    m_SelectedQuality = last < 0 ? -1 : (stored < 0 ? 0 : (stored > last ? last : stored));
    PushToWindow();
}

void ScreenSelector::SetTitle(const std::string& title)
{
    if (m_Window != nullptr)
        platform::SetDialogTitle(m_Window, title.c_str());
}

void ScreenSelector::PushToWindow()
{
    if (m_Window == nullptr)
        return;
    std::vector<std::vector<std::string> > rows;
    for (int row = 0; row < NumberOfRowsInTableView(kResolutionTableTag); ++row)
        rows.push_back({ ObjectValue(kResolutionTableTag, 0, row) });
    platform::SetDialogTableRows(m_Window, m_ScreenResolution, rows);
    platform::SetDialogTableSelectedRow(m_Window, m_ScreenResolution, m_SelectedResolution);
    ReloadInputTable();
    platform::SetDialogCheckBox(m_Window, m_WindowedBox, m_Windowed);
    platform::SetDialogCheckBox(m_Window, m_OptionKeyBox, m_OptionKey);
    // Each radio cell's tag is its index in the quality list, so the tag read back in
    // PullFromWindow is the level itself.
    std::vector<int> tags;
    for (size_t i = 0; i < m_QualityNames.size(); ++i)
        tags.push_back(static_cast<int>(i));
    platform::SetDialogRadioCells(m_Window, m_GraphicsQuality, m_QualityNames, tags);
    platform::SelectDialogRadioTag(m_Window, m_GraphicsQuality, m_SelectedQuality);
}

void ScreenSelector::ReloadInputTable()
{
    if (m_Window == nullptr)
        return;
    std::vector<std::vector<std::string> > rows;
    for (int row = 0; row < NumberOfRowsInTableView(kInputTableTag); ++row)
        rows.push_back({ ObjectValue(kInputTableTag, 0, row), ObjectValue(kInputTableTag, kPrimaryColumn, row),
                         ObjectValue(kInputTableTag, kAlternativeColumn, row) });
    // The whole table is rebuilt, since a captured key changes the text of a cell.
    platform::SetDialogTableRows(m_Window, m_Input, rows);
}

// The counterpart of PushToWindow. The bindings are not read back, because a capture has already
// put them in the input manager.
void ScreenSelector::PullFromWindow()
{
    if (m_Window == nullptr)
        return;
    m_SelectedResolution = platform::GetDialogTableSelectedRow(m_Window, m_ScreenResolution);
    m_Windowed = platform::GetDialogCheckBox(m_Window, m_WindowedBox);
    m_OptionKey = platform::GetDialogCheckBox(m_Window, m_OptionKeyBox);
    m_SelectedQuality = platform::GetDialogRadioSelectedTag(m_Window, m_GraphicsQuality);
}

// Has to run while the window exists, as both the controls and the display the window stands on
// are read from it.
void ScreenSelector::Save()
{
    PullFromWindow();
    // Without a chosen row the stored size stays what it was.
    if (m_SelectedResolution >= 0 && m_SelectedResolution < static_cast<int>(m_ResolutionList.size()))
    {
        PlayerPrefs::SetInt(kWidthKey, m_ResolutionList[m_SelectedResolution].width);
        PlayerPrefs::SetInt(kHeightKey, m_ResolutionList[m_SelectedResolution].height);
    }
    PlayerPrefs::SetInt(kFullscreenKey, m_Windowed ? 0 : 1);
    // -1 means that no level is selected, and the stored one then stays.
    if (m_SelectedQuality >= 0)
        PlayerPrefs::SetInt(kQualityKey, m_SelectedQuality);
    UserDefaults::SetBool(PlayerPrefs::GetPreferencesKey(kPressAltKey), m_OptionKey);

    // A dialog on the first display gives index 0 and so display 1: the player opens where the
    // user left the dialog. Without a window the index is -1 and the display is not changed.
    const int displayIndex = m_Window != nullptr ? platform::GetDialogDisplayIndex(m_Window) : -1;
    if (displayIndex >= 0)
    {
        // The window layer numbers its displays from 1.
        const unsigned display = static_cast<unsigned>(displayIndex) + 1;
        SetDisplayID(display);
        // The manager keeps an ID of its own besides the one set above, so both are set. With
        // another kind of screen manager the cast gives null and this step is skipped.
        if (ScreenManagerOSX* screen = dynamic_cast<ScreenManagerOSX*>(GetScreenManagerPtr()))
            screen->SetDisplayID(display);
    }
    PlayerPrefs::Sync();
}

void ScreenSelector::Play()
{
    // This flag ends RunModal's loop and keeps WindowWillClose from counting as a quit.
    m_PlayPressed = true;
    Save();
}

// The player quits with the dialog's status through its own clean-up, which ends the engine's
// threads and keeps the preferences from the exit's save: what was not saved here is not kept.
void ScreenSelector::SaveAndQuit()
{
    Save();
    m_QuitStatus = 1;
}

// Unlike SaveAndQuit, this leaves the controls unread, so the choices made in the dialog are
// dropped.
void ScreenSelector::Quit()
{
    m_QuitStatus = 1;
}

void ScreenSelector::WindowWillClose()
{
    if (!m_PlayPressed)
        m_QuitStatus = 1;
}

// Handles one dialog event at a time until the user plays or quits, or a signal arrives. True is
// returned only when m_PlayPressed ended the loop.
bool ScreenSelector::RunModal()
{
    bool play = true;
    while (!m_PlayPressed)
    {
        // The handlers only set the status; the loop ends here on its next turn.
        if (m_QuitStatus >= 0)
        {
            play = false;
            break;
        }
        // The user who stops the player at its dialog wants it gone, not started.
        if (const int signal = platform::TakeTerminationSignal())
        {
            printf_console("Quitting on signal %d (%s) while the launch dialog was up\n", signal, strsignal(signal));
            play = false;
            break;
        }
        const platform::DialogEvent event = platform::RunDialogOnce(m_Window, 0.05);
        switch (event.type)
        {
        case platform::DialogEvent::kButton:
            if (event.control == m_PlayButton)
                Play();
            else if (event.control == m_QuitButton)
                Quit();
            break;
        case platform::DialogEvent::kReturnInTable:
            Play();
            break;
        case platform::DialogEvent::kCellClicked:
            // Clicks in the resolution table need no handling, since its selected row is read when
            // saving.
            if (event.control == m_Input)
                ShouldEditTableColumn(event.column, event.row);
            break;
        case platform::DialogEvent::kClosed:
            WindowWillClose();
            break;
        default:
            break;
        }
    }
    // Destroyed only after the loop, because Play reads the controls from inside it.
    platform::DestroyDialogWindow(m_Window);
    m_Window = nullptr;
    return play;
}

int ScreenSelector::NumberOfRowsInTableView(int tag) const
{
    if (tag == kResolutionTableTag)
        return static_cast<int>(m_ResolutionList.size());
    int rows = 0;
    bool negative = false;
    // Rows are counted by asking GetRowAxis until it finds none, so the count cannot disagree with
    // what the rows show. Two axes, one of them with a negative button, give 3.
    while (GetRowAxis(rows, negative) != nullptr)
        ++rows;
    return rows;
}

std::string ScreenSelector::ObjectValue(int tag, int column, int row) const
{
    if (tag == kResolutionTableTag)
    {
        if (row < 0 || row >= static_cast<int>(m_ResolutionList.size()))
            return "null";
        char text[64];
        // Two ints of up to 11 characters, the separator and the final zero take 26 bytes at most,
        // so the buffer is large enough.
        snprintf(text, sizeof(text), "%d x %d", m_ResolutionList[row].width, m_ResolutionList[row].height);
        return text;
    }
    bool negative = false;
    const InputAxis* axis = GetRowAxis(row, negative);
    if (axis == nullptr)
        return "null";
    if (column == 0)
        return axis->GetDescriptiveName(negative);
    if (axis->m_Type == InputAxis::kKeyOrButton)
    {
        // The row's direction and the column together select one of the four buttons: the
        // alternative column of a negative row shows altNegativeButton.
        if (column == kPrimaryColumn)
            return GetNiceKeyname(negative ? axis->negativeButton : axis->positiveButton);
        return GetNiceKeyname(negative ? axis->altNegativeButton : axis->altPositiveButton);
    }
    // A joystick axis has no alternative binding, so that cell stays empty.
    if (axis->m_Type == InputAxis::kJoystickAxis)
        return column == kPrimaryColumn ? GetJoystickAxisName(axis->joyNum, axis->axis) : std::string();
    return "null";
}

// Starts a capture instead of editing text, so the result is false in every case. Column 0 holds
// the name and cannot be changed.
bool ScreenSelector::ShouldEditTableColumn(int column, int row)
{
    bool negative = false;
    InputAxis* axis = GetRowAxis(row, negative);
    if (axis == nullptr || column == 0)
        return false;
    if (axis->m_Type == InputAxis::kKeyOrButton)
    {
        int key = 0;
        // The capture blocks here until it ends. If it fails, neither the axis nor the preferences
        // change.
        if (GetConfigureButton(axis->GetDescriptiveName(negative), key))
        {
            if (column == kPrimaryColumn)
                (negative ? axis->negativeButton : axis->positiveButton) = key;
            else
                (negative ? axis->altNegativeButton : axis->altPositiveButton) = key;
            // Stored at once, without waiting for Play; of the dialog's steps, Save is the one
            // that calls Sync.
            StoreKeyPreferences(*axis);
        }
    }
    else if (axis->m_Type == InputAxis::kJoystickAxis && column == kPrimaryColumn)
    {
        int joystick = 0, joystickAxis = 0;
        if (GetConfigureJoyAxis(axis->GetDescriptiveName(false), joystick, joystickAxis))
        {
            axis->joyNum = joystick;
            axis->axis = joystickAxis;
            // Written as plain decimals, the form ParseStoredDecimal accepts when the bindings are
            // loaded again.
            PlayerPrefs::SetString(kJoystickNumberPrefix + axis->GetName(), std::to_string(joystick));
            PlayerPrefs::SetString(kJoystickAxisPrefix + axis->GetName(), std::to_string(joystickAxis));
        }
    }
    ReloadInputTable();
    return false;
}
