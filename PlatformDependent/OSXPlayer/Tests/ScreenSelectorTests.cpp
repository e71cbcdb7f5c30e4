// The launch dialog's rules without a window system: when it shows, what it selects
// from the stored preferences, what it stores, the key configuration that reaches the
// input manager, and the joystick capture's threshold.

#include <gtest/gtest.h>

#include <cstdlib>
#include "PlatformDependent/OSX/InputOSX.h"
#include "PlatformDependent/OSXPlayer/ScreenSelector.h"
#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/InputManagerForTests.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/UnloadableLibrary.h"
#include "Runtime/Testing/XvfbServer.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/PlayerPrefs.h"

namespace
{
    // The player keeps the arguments it is given by pointer: they outlive every test.
    const char* kPlayerOnly[] = { "OrlimPlayer" };

    // Answers with the rows a test puts in m_List and ignores both arguments, so the resolution
    // rows don't depend on the display of the machine.
    class ListedScreenManager : public ScreenManager
    {
    public:
        std::vector<Resolution> GetResolutions(int, bool) const override { return m_List; }
        std::vector<Resolution> m_List;
    };

    // The refresh rate is the same for each entry, so width and height alone tell the rows apart.
    Resolution MakeResolution(int width, int height)
    {
        Resolution resolution;
        resolution.width = width;
        resolution.height = height;
        resolution.refreshRate = 60;
        return resolution;
    }

    // Each test runs on its own preferences folder, player settings, quality settings and screen
    // list. m_InputScope is a member, so it is built before SetUp runs and the classes are
    // registered by the time SetUp produces objects.
    class ScreenSelectorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char pattern[] = "/tmp/ScreenSelectorTestXXXXXX";
            // mkdtemp writes the final name over the X's, so the pattern has to be a writable
            // array and is copied to m_Folder only afterwards.
            ASSERT_NE(mkdtemp(pattern), nullptr);
            m_Folder = pattern;
            UserDefaults::SetPreferencesPath(m_Folder + "/prefs");
            m_Settings = static_cast<PlayerSettings*>(Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            m_Settings->productName = "Game";
            // Mode 2 is the starting point; a test that needs mode 0 or 1 sets it before asking
            // for the dialog.
            m_Settings->displayResolutionDialog = 2;
            m_Settings->defaultScreenWidth = 800;
            m_Settings->defaultScreenHeight = 600;
            SetManagerPtrInContext(kPlayerSettingsSlot, m_Settings);
            m_Quality = static_cast<QualitySettings*>(Object::Produce(QualitySettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            m_Quality->Reset();
            SetManagerPtrInContext(kQualitySettingsSlot, m_Quality);
            m_Screen = ORLIM_NEW(ListedScreenManager, kMemManager)();
            // The tests refer to these by index: row 0 is 640 x 480, row 1 is 800 x 600 (also the
            // project's default size) and row 2 is 1024 x 768.
            m_Screen->m_List = { MakeResolution(640, 480), MakeResolution(800, 600), MakeResolution(1024, 768) };
            SetScreenManager(m_Screen);
            SetupArgv(1, kPlayerOnly);
        }
        void TearDown() override
        {
            SetScreenManager(nullptr);
            // Each slot is emptied before its object is destroyed, so the context never holds a
            // pointer to a destroyed manager.
            SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
            DestroySingleObject(m_Quality);
            SetManagerPtrInContext(kPlayerSettingsSlot, nullptr);
            DestroySingleObject(m_Settings);
            // Takes back the longer argument list a test may have set, so the switch does not
            // reach the next test.
            SetupArgv(1, kPlayerOnly);
            // The store is pointed away from the folder before the folder is deleted.
            UserDefaults::SetPreferencesPath(std::string());
            ASSERT_EQ(system(("rm -rf '" + m_Folder + "'").c_str()), 0);
        }

        // What the dialog would show when nothing can open it.
        static bool TriesToShowTheDialog()
        {
            // The capture has to stand before the call, as the console line about the nib is the
            // only trace of an attempt. The call must return true either way, so a false result
            // here means no attempt was made, not that start-up was refused.
            TestLogCapture log;
            EXPECT_TRUE(DisplayScreenSelectorIfNecessary());
            for (const std::string& line : log.ConsoleLines())
                if (line.find("Couldn't load Screen selector nib!") != std::string::npos)
                    return true;
            return false;
        }

        // Registers the classes, and gives the dialog an input manager to configure.
        ScopedInputManager m_InputScope;
        std::string m_Folder;
        PlayerSettings* m_Settings = nullptr;
        QualitySettings* m_Quality = nullptr;
        ListedScreenManager* m_Screen = nullptr;
    };
}

TEST(ScreenSelectorRules, WhenTheDialogShows)
{
    struct Case { int mode; bool optionHeld; bool pressAlt; bool option; bool shows; };
    // Mode 0 hides the dialog even with the key held and the option given. Modes 1 and 2 show it
    // whenever pressAlt is off; with pressAlt on, a held key shows it, and in mode 2 so does the
    // option alone.
    const Case kCases[] = {
        { 0, true, false, true, false },
        { 1, false, true, false, false },
        { 1, true, true, false, true },
        { 1, false, false, false, true },
        { 2, false, true, false, false },
        { 2, false, true, true, true },
        { 2, true, true, false, true },
        { 2, false, false, false, true },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ShouldShowScreenSelector(c.mode, c.optionHeld, c.pressAlt, c.option), c.shows)
            << c.mode << " " << c.optionHeld << " " << c.pressAlt << " " << c.option;
}

TEST_F(ScreenSelectorTest, HiddenByDefaultItShowsOnlyWhenAskedForAndAMissingWindowLetsStartUpGoOn)
{
    // No preference is stored yet, so this rests on the registered default for mode 2, which waits
    // for the key: the row { 2, false, true, false } of the rules above.
    EXPECT_FALSE(TriesToShowTheDialog()) << "mode 2 and the default preferences";
    static const char* argv[] = { "OrlimPlayer", "-show-screen-selector" };
    SetupArgv(2, argv);
    EXPECT_TRUE(TriesToShowTheDialog());

    // The same array with a count of 1 leaves the switch out, so the next checks depend on mode
    // and preference alone.
    SetupArgv(1, argv);
    m_Settings->displayResolutionDialog = 1;
    EXPECT_TRUE(TriesToShowTheDialog()) << "enabled: the registered default is to show it";
    // A stored value overrides the registered default, which turns mode 1 from showing to hiding.
    UserDefaults::SetBool("Screenmanager Press alt to display", true);
    EXPECT_FALSE(TriesToShowTheDialog());
    m_Settings->displayResolutionDialog = 0;
    // With this value mode 1 would show the dialog, so mode 0 is what hides it here.
    UserDefaults::SetBool("Screenmanager Press alt to display", false);
    EXPECT_FALSE(TriesToShowTheDialog());
}

// A player asked for its launch dialog starts on a display without the font library: the
// dialog is not shown, the console says which library could not be opened and start-up goes on.
TEST_F(ScreenSelectorTest, WithoutTheFontLibraryTheDialogIsNotShownNamingItAndStartUpGoesOn)
{
    const char* kChildVariable = "ORLIM_FONT_LIBRARY_CHILD";
    // The program forgets the machine's display as it starts; the child takes the test's.
    const char* kDisplayVariable = "ORLIM_FONT_LIBRARY_DISPLAY";
    // The test runs twice: the outer run starts this same test again with the variable set, and
    // that child takes this branch.
    if (getenv(kChildVariable) != nullptr)
    {
        ASSERT_EQ(setenv("DISPLAY", getenv(kDisplayVariable), 1), 0);
        m_Settings->displayResolutionDialog = 1;
        TestLogCapture log;
        // The child checks nothing about the dialog itself. It prints the result and the captured
        // console lines to stderr, where the outer run searches for them; a true result prints as
        // 1.
        fprintf(stderr, "start-up goes on: %d\n", int(DisplayScreenSelectorIfNecessary()));
        for (const std::string& line : log.ConsoleLines())
            fprintf(stderr, "console: %s\n", line.c_str());
        // Without this return the child would go on to start a child of its own.
        return;
    }
    // A working display is provided so that the missing font library is what keeps the dialog from
    // opening.
    XvfbServer display;
    ASSERT_EQ(display.Start(800, 600), "");
    // The name has to match this test's own suite and name exactly; renaming the test means
    // changing the string too, or the child no longer runs this branch.
    const UnloadableLibraryRun run = RunTestWithoutLibrary("ScreenSelectorTest.WithoutTheFontLibraryTheDialogIsNotShownNamingItAndStartUpGoesOn",
                                                           kChildVariable, "libSDL2_ttf-2.0.so.0", { { kDisplayVariable, display.Display() } });
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("start-up goes on: 1\n"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("console: The font library could not be opened: "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("libSDL2_ttf-2.0.so.0"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("Couldn't load Screen selector nib!"), std::string::npos) << run.errors;
}

TEST_F(ScreenSelectorTest, TheStoredChoicesSelectTheRowsAndOutOfRangeQualitiesAreClamped)
{
    // The expected values below rest on six levels, indexes 0 to 5: a stored 9 comes down to 5, -3
    // goes up to 0 and 2 stays.
    ASSERT_EQ(m_Quality->GetQualitySettingsCount(), 6);
    struct Case { int storedQuality; int selected; };
    const Case kCases[] = { { 9, 5 }, { -3, 0 }, { 2, 2 } };
    for (const Case& c : kCases)
    {
        PlayerPrefs::SetInt("OrlimGraphicsQuality", c.storedQuality);
        PlayerPrefs::SetInt("Screenmanager Resolution Width", 1000);
        PlayerPrefs::SetInt("Screenmanager Resolution Height", 700);
        PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 1);
        // A new selector for each case, made after the values are stored, since AwakeFromNib is
        // what reads them.
        ScreenSelector selector;
        selector.AwakeFromNib();
        EXPECT_EQ(selector.m_SelectedQuality, c.selected) << c.storedQuality;
        // 1024 x 768 is 24 and 68 away from the stored size, 800 x 600 is 200 and 100 away.
        EXPECT_EQ(selector.m_SelectedResolution, 2) << "1024 x 768 is closest to 1000 x 700";
        // The preference stores full screen while the field holds windowed, so a stored 1 reads as
        // false here.
        EXPECT_FALSE(selector.m_Windowed);
        EXPECT_EQ(selector.m_QualityNames.size(), 6u);
        EXPECT_EQ(selector.ObjectValue(ScreenSelector::kResolutionTableTag, 0, 1), "800 x 600");
    }
}

// Nothing stored yet: the project's own screen size and mode are registered as the
// defaults, so the dialog starts on them and a script's lookup sees them too.
TEST_F(ScreenSelectorTest, WithNothingStoredTheProjectsScreenSettingsAreTheRegisteredDefaults)
{
    m_Settings->displayResolutionDialog = 1;
    m_Settings->defaultIsFullScreen = true;
    UserDefaults::SetBool("Screenmanager Press alt to display", true);
    // Asking whether to show the dialog is also what registers the defaults, even when it stays
    // hidden, so this call comes before the selector is filled.
    EXPECT_FALSE(TriesToShowTheDialog());

    ScreenSelector selector;
    selector.AwakeFromNib();
    EXPECT_EQ(selector.m_SelectedResolution, 1) << "800 x 600, the project's default size";
    EXPECT_FALSE(selector.m_Windowed) << "the project starts full screen";
    // The fallback 5 would come back if the key were unknown; 800 shows that a registered value
    // goes before the caller's fallback.
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 5), 800);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", 5), 600);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 5), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("OrlimGraphicsQuality", -1), m_Quality->GetCurrentIndex());
    EXPECT_FALSE(PlayerPrefs::HasKey("Screenmanager Resolution Width")) << "registered, not stored";

    // A stored value wins over the registered one.
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 640);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 5), 640);
    EXPECT_TRUE(PlayerPrefs::HasKey("Screenmanager Resolution Width"));
    // Registered values are not written: a new run of the store knows nothing of them.
    UserDefaults::SetPreferencesPath(m_Folder + "/fresh");
    // The height was registered as 600 but not stored, so after the change of path the caller's
    // fallback 5 comes back.
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", 5), 5);
}

TEST_F(ScreenSelectorTest, PlayStoresTheChoicesAndWithoutARowKeepsTheStoredSize)
{
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 800);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", 600);
    ScreenSelector selector;
    selector.AwakeFromNib();
    // The fields are set by hand in place of clicks. AwakeFromNib has already run, so it cannot
    // overwrite them, and each differs from what was stored or can be told apart when read back.
    selector.m_SelectedResolution = 0;
    selector.m_Windowed = false;
    selector.m_SelectedQuality = 3;
    selector.m_OptionKey = false;
    selector.Play();
    EXPECT_TRUE(selector.m_PlayPressed);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), 640);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height"), 480);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("OrlimGraphicsQuality"), 3);
    // The fallback 7 tells a stored 0 from a missing entry.
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Press alt to display", 7), 0);

    // Written to disk: a fresh read of the file sees them.
    UserDefaults::SetPreferencesPath(m_Folder + "/other");
    // Going to another path and back makes the store read the file again rather than answer from
    // memory.
    UserDefaults::SetPreferencesPath(m_Folder + "/prefs");
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), 640);

    // -1 stands for no selected row: Save then leaves the 640 x 480 from Play in place but still
    // writes the window mode.
    selector.m_SelectedResolution = -1;
    selector.m_Windowed = true;
    selector.Save();
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), 640);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height"), 480);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode"), 0);
}

TEST(ScreenSelectorInput, StoredBindingsReachTheAxesAndBadEntriesAreIgnored)
{
    ScopedInputManager scoped;
    InputManager& input = *scoped.Get();
    // A reference to the manager's own list, so the checks below see what LoadUserConfiguredInput
    // changes. The local axes are copied in and stay as they were made.
    std::vector<InputAxis>& axes = input.GetAxes();
    axes.clear();
    InputAxis horizontal("Horizontal");
    horizontal.MakeAnalogKey(StringToKey("right"), StringToKey("left"), 0, 0);
    InputAxis stick("Stick");
    stick.MakeJoystick(1);
    InputAxis mouse("Mouse X");
    mouse.MakeMouse(0);
    axes = { horizontal, stick, mouse };

    char pattern[] = "/tmp/ScreenSelectorInputXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    UserDefaults::SetPreferencesPath(folder + "/prefs");
    // Each preference name ends in the name of its axis, here "Horizontal" after the prefix for
    // the positive key.
    PlayerPrefs::SetString("__Input Key PosHorizontal", "d");
    PlayerPrefs::SetString("__Input Key NegHorizontal", "no such key");
    PlayerPrefs::SetString("__Input Key Alt PosHorizontal", "joystick 2 button 3");
    PlayerPrefs::SetString("__Input Joystick Number Stick", "3");
    // Starts with a digit but is not a number as a whole; the entry must be dropped, not read as
    // 4.
    PlayerPrefs::SetString("__Input Joystick Axis Stick", "4x");
    PlayerPrefs::SetString("__Input Key PosMouse X", "d");
    LoadUserConfiguredInput();

    EXPECT_EQ(axes[0].positiveButton, StringToKey("d"));
    // An unknown key name leaves the binding the axis had before.
    EXPECT_EQ(axes[0].negativeButton, StringToKey("left"));
    EXPECT_EQ(axes[0].altPositiveButton, StringToKey("joystick 2 button 3"));
    EXPECT_EQ(axes[1].joyNum, 3);
    EXPECT_EQ(axes[1].axis, 1) << "not a number";
    EXPECT_EQ(axes[2].positiveButton, 0) << "a mouse axis takes no keys";

    struct Case { const char* stored; int joyNum; };
    // Joystick numbers 0 to 11 are accepted. A rejected entry keeps the previous number, so the
    // first three cases still see the 3 loaded above and must stay ahead of the accepted ones.
    const Case kCases[] = { { "-1", 3 }, { "12", 3 }, { "", 3 }, { "11", 11 }, { "0", 0 } };
    for (const Case& c : kCases)
    {
        PlayerPrefs::SetString("__Input Joystick Number Stick", c.stored);
        LoadUserConfiguredInput();
        EXPECT_EQ(axes[1].joyNum, c.joyNum) << c.stored;
    }

    // A held "d" now moves the axis.
    input.SetKeyState(StringToKey("d"), true);
    // The key state has to be set first: the axis value is worked out from it in this one frame.
    // Only its sign is checked, not its size.
    input.ProcessInput(1.0f / 60.0f);
    EXPECT_GT(input.GetAxisRaw("Horizontal"), 0.0f);

    UserDefaults::SetPreferencesPath(std::string());
    ASSERT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
}

TEST(ScreenSelectorInput, TheInputTableHasASecondRowForANegativeButton)
{
    ScopedInputManager scoped;
    std::vector<InputAxis>& axes = scoped.Get()->GetAxes();
    InputAxis horizontal("Horizontal");
    horizontal.MakeAnalogKey(StringToKey("right"), StringToKey("left"), StringToKey("d"), StringToKey("a"));
    InputAxis fire("Fire1");
    fire.MakeButton(StringToKey("left ctrl"), 0);
    InputAxis mouse("Mouse X");
    mouse.MakeMouse(0);
    InputAxis stick("Stick");
    stick.MakeJoystick(2);
    // The mouse axis stands second on purpose: it gets no row, so row 2 must lead to axes[2] and
    // not to axes[1].
    axes = { horizontal, mouse, fire, stick };

    ScreenSelector selector;
    // Two rows for Horizontal, which has a negative button, and one each for Fire1 and Stick.
    EXPECT_EQ(selector.NumberOfRowsInTableView(ScreenSelector::kInputTableTag), 4);
    // Starts as true so that row 0 has to write false rather than leave the flag alone.
    bool negative = true;
    EXPECT_EQ(GetRowAxis(0, negative), &axes[0]);
    EXPECT_FALSE(negative);
    EXPECT_EQ(GetRowAxis(1, negative), &axes[0]);
    EXPECT_TRUE(negative);
    EXPECT_EQ(GetRowAxis(2, negative), &axes[2]);
    EXPECT_FALSE(negative);
    EXPECT_EQ(GetRowAxis(3, negative), &axes[3]);
    // One past the last row gives null, which the table shows as the text "null" below.
    EXPECT_EQ(GetRowAxis(4, negative), nullptr);
    EXPECT_EQ(selector.ObjectValue(ScreenSelector::kInputTableTag, 0, 1), axes[0].GetDescriptiveName(true));
    // Row 1 is the negative half of Horizontal, so its primary key is "left"; the alternative key
    // of row 0 is the positive "d".
    EXPECT_EQ(selector.ObjectValue(ScreenSelector::kInputTableTag, ScreenSelector::kPrimaryColumn, 1), GetNiceKeyname(StringToKey("left")));
    EXPECT_EQ(selector.ObjectValue(ScreenSelector::kInputTableTag, ScreenSelector::kAlternativeColumn, 0), GetNiceKeyname(StringToKey("d")));
    EXPECT_EQ(selector.ObjectValue(ScreenSelector::kInputTableTag, ScreenSelector::kPrimaryColumn, 3), GetJoystickAxisName(0, 2));
    EXPECT_EQ(selector.ObjectValue(ScreenSelector::kInputTableTag, ScreenSelector::kAlternativeColumn, 3), "");
    EXPECT_EQ(selector.ObjectValue(ScreenSelector::kInputTableTag, 0, 4), "null");
}

TEST(ScreenSelectorInput, AJoystickAxisWobblingByAFifthIsNotCapturedOneMovedFurtherIs)
{
    ScopedInputManager scoped;
    InputManager& input = *scoped.Get();
    // The axis rests at 0.1 instead of 0, so the test can tell movement since the snapshot from
    // plain position.
    input.SetJoystickPosition(2, 3, 0.1f);
    // A copy taken before the axis moves; the later positions are compared with it.
    const std::vector<std::vector<float> > before = CopyJoystickPositions(input);
    int joystick = -1, axis = -1;
    // 0.3 is 0.2 away from the resting 0.1, not enough to be captured; the 0.5 set later is 0.4
    // away and is.
    input.SetJoystickPosition(2, 3, 0.3f);
    input.SetJoystickPosition(0, 5, 0.9f);
    EXPECT_FALSE(FindMovedJoystickAxis(before, input, joystick, axis)) << "0.2, and the combined array is not looked at";
    input.SetJoystickPosition(2, 3, 0.5f);
    // Joystick 0 still stands at 0.9, a larger move, yet joystick 2 is the one reported. The
    // assertion ends the test on failure, since both numbers mean something only when an axis was
    // found.
    ASSERT_TRUE(FindMovedJoystickAxis(before, input, joystick, axis));
    EXPECT_EQ(joystick, 2);
    EXPECT_EQ(axis, 3);
}
