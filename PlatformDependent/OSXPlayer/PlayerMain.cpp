#include "PlatformDependent/OSXPlayer/PlayerMain.h"
#include "PlatformDependent/OSX/CursorOSX.h"
#include "PlatformDependent/OSX/GfxDisplayGLOSX.h"
#include "PlatformDependent/OSX/InputOSX.h"
#include "PlatformDependent/OSXPlayer/PlayerAppDelegate.h"
#include "PlatformDependent/OSXPlayer/ScreenSelector.h"
#include "PlatformDependent/OSXPlayer/ScreenManagerOSXStandalone.h"
#include "PlatformLayer/Application/Application.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Export/DisplayBindings.h"
#include "Runtime/GfxDevice/DisplayManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/Cursor.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerShell.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/Word.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int s_ArgC = 0;
const char* const* s_ArgV = nullptr;
bool g_ForceGLRefDevice = false;
bool g_PopUpWindow = false;
bool gIsConfiguring = false;

namespace
{
const char* const kQualityPreference = "OrlimGraphicsQuality";

[[noreturn]] void ExitWithMessage(const char* message)
{
    printf_console("%s\n", message);
    exit(1);
}

void ApplyLogOptions()
{
    // Without a value the console is standard output.
    if (HasARGV("logfile"))
        LogOutputToSpecificFile(GetFirstValueForARGV("logfile").c_str());
    if (HasARGV("cleanedLogFile"))
    {
        std::string path = GetFirstValueForARGV("cleanedLogFile");
        // A cleaned log that cannot be opened is not written, and start-up goes on; the
        // user who asked for it is told, where the log's own failure would be told.
        FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "w");
        if (file != nullptr)
            InitializeCleanedLogFile(file, path);
        else if (!path.empty())
            ReportCleanedLogUnwritable(path, errno);
    }
}

// The option's value when it is a whole number from minimum to maximum; an option without a
// value changes nothing, and any other value is refused with a line. A number too long for
// an int is past every display: it is read as the largest, which the display then cuts.
// INT_MIN to INT_MAX takes any whole number.
bool GetIntOption(const char* name, int minimum, int maximum, int& value)
{
    if (!HasARGV(name))
        return false;
    std::vector<std::string> values = GetValuesForARGV(name);
    if (values.empty())
        return false;
    const std::string& text = values[0];
    const size_t digits = text.find_first_not_of("+-") == 1 ? 1 : 0;
    const bool whole = text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
    const long long number = whole ? strtoll(text.c_str(), nullptr, 10) : 0;
    if (!whole || (minimum != INT_MIN && number < minimum) || (maximum != INT_MAX && number > maximum))
    {
        char range[64] = "";
        if (maximum == INT_MAX && minimum != INT_MIN)
            snprintf(range, sizeof(range), " of %d or more", minimum);
        else if (maximum != INT_MAX && maximum == minimum + 1)
            snprintf(range, sizeof(range), " of %d or %d", minimum, maximum);
        else if (maximum != INT_MAX)
            snprintf(range, sizeof(range), " of %d to %d", minimum, maximum);
        printf_console("The value '%s' of -%s is not a number%s: it is ignored.\n", text.c_str(), name, range);
        return false;
    }
    value = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
    return true;
}
}

void ApplyScreenOptionsToPreferences()
{
    int value = 0;
    if (GetIntOption("screen-fullscreen", INT_MIN, INT_MAX, value))
        PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", value);
    if (GetIntOption("screen-width", 300, INT_MAX, value))
        PlayerPrefs::SetInt("Screenmanager Resolution Width", value);
    if (GetIntOption("screen-height", 200, INT_MAX, value))
        PlayerPrefs::SetInt("Screenmanager Resolution Height", value);
    if (GetIntOption("screen-quality", 1, INT_MAX, value))
        PlayerPrefs::SetInt(kQualityPreference, value);
}

namespace
{
void InitScreenManager() { SetScreenManager(ORLIM_NEW(ScreenManagerOSXStandalone, kMemManager)()); }

void ReleaseScreenManager() { SetScreenManager(nullptr); }

void InstallPlayerShellHooks()
{
    PlayerShellHooks hooks;
    hooks.initScreenManager = &InitScreenManager;
    hooks.releaseScreenManager = &ReleaseScreenManager;
    hooks.inputInit = &InputInit;
    hooks.inputShutdown = &InputShutdown;
    SetPlayerShellHooks(hooks);
}

bool ActivateMultiDisplayOfTheScreen()
{
    ScreenManagerOSXStandalone* screen = dynamic_cast<ScreenManagerOSXStandalone*>(GetScreenManagerPtr());
    return screen != nullptr && screen->ActivateMultiDisplay();
}

// The game's scripts need the managed runtime; a game without any runs without it.
void StartManagedRuntime(const std::string& dataFolder, int argc, const char* const* argv)
{
    const std::string managedFolder = AppendPathName(dataFolder, "Managed");
    if (!IsDirectoryCreated(managedFolder.c_str()))
    {
        printf_console("No managed assemblies in '%s': running without scripts\n", managedFolder.c_str());
        return;
    }
    const std::string configFolder = AppendPathName(GetApplicationPath(), "Contents/Data/Managed/etc");
    if (!InitializeMonoFromMain({ managedFolder }, configFolder, argc, const_cast<const char**>(argv)))
        printf_console("The managed runtime could not be started: running without scripts\n");
}
}

// A bundle keeps its built-in resources in its Contents folder; a player whose Data
// folder sits beside it keeps them beside it too, in "Resources".
static std::string ContentsFolder()
{
    const std::string bundleContents = AppendPathName(GetApplicationPath(), "Contents");
    if (IsDirectoryCreated(bundleContents.c_str()))
        return bundleContents;
    return DeleteLastPathNameComponent(GetApplicationPath());
}

namespace
{
bool QuitPlayer(bool exitProcess, bool force, int exitStatus, bool played = true);
}

void SetupOrlimPlayer(bool batchMode, int argc, const char* const* argv)
{
    File::SetCurrentDirectory(GetApplicationFolder());
    std::string dataFolder = SelectDataFolder();
    if (dataFolder.empty())
    {
        const std::string unreadable = DescribeUnreadableDataFolder(GetApplicationPath());
        if (!unreadable.empty())
            ErrorString(unreadable);
        ExitWithMessage("Failed to locate data folder");
    }

    StartManagedRuntime(dataFolder, argc, argv);

    if (!PlayerInitEngineNoGraphics(dataFolder, ContentsFolder()))
        ExitWithMessage("Failed to initialize engine");

    // The dialog lists the screen manager's resolutions and captures keys from the devices.
    gIsConfiguring = true;
    int quitStatus = 0;
    const bool startUpGoesOn = batchMode || DisplayScreenSelectorIfNecessary(&quitStatus);
    gIsConfiguring = false;
    // A signal that closed the dialog, or its Quit, quits before anything plays; nothing plays
    // yet that a refusal could keep, so a refused quit is forced. Nothing played, so no
    // preferences are written: choices the dialog holds unconfirmed (key rebinds among them)
    // are not kept.
    if (!startUpGoesOn && !QuitPlayer(true, false, quitStatus, false))
        QuitPlayer(true, true, quitStatus, false);

    if (!PlayerInitEngineGraphics(batchMode))
        ExitWithMessage("Failed to initialize engine graphics");
    // The game's assemblies were loaded with the managers, and one was refused (the log named
    // it and its fault): the start ends before any of the game runs, its workers stopped first.
    // A forced quit does not come back; were it ever refused, the game must still not start.
    if (MonoManager* mono = GetMonoManagerPtr(); mono != nullptr && mono->HasRefusedDamagedAssembly() && !QuitPlayer(true, true, 1, false))
        exit(1);
    OrlimDisplayManager_Initialize();
    OrlimDisplayManager_InitScripting();

    if (batchMode)
        SwitchToBatchmode();
    else
    {
        // A quality level is kept only once a context for it exists: one no context can
        // be made for must not stop every later start too.
        const bool hadQuality = PlayerPrefs::HasKey(kQualityPreference);
        const int previousQuality = PlayerPrefs::GetInt(kQualityPreference);
        ApplyScreenOptionsToPreferences();
        if (!SwitchToStandaloneDefaultSettings())
        {
            if (hadQuality)
                PlayerPrefs::SetInt(kQualityPreference, previousQuality);
            else
                PlayerPrefs::DeleteKey(kQualityPreference);
            ExitWithMessage("Orlim could not switch resolutions");
        }
    }
    GetScreenManager().SetAllowCursorLock(true);

    PlayerLoadFirstScene();
    PlayerInitState();
}

namespace
{
bool QuitPlayer(bool exitProcess, bool force, int exitStatus, bool played)
{
    if (!(exitProcess ? PlayerCleanupBeforeExit(force, played) : PlayerCleanup(force)))
        return false;
    // A batch player never made a context: nothing to destroy.
    if (IsMasterGraphicsContextValid())
    {
        DestroyMainContextGL();
        CleanupMasterContext();
    }
    // Last while the engine still runs: the log, preferences and display are done with.
    if (exitProcess)
        PlayerFinishCleanup(exitStatus);
    RuntimeCleanup();
    if (exitProcess)
        exit(exitStatus);
    return true;
}
}

bool DoQuit(bool exitProcess) { return QuitPlayer(exitProcess, false, 0); }

int PlayerMain(int argc, const char* const* argv)
{
    // First, while this is the only thread: a setting added to the environment moves it, under
    // any other thread reading it.
    SetTheRuntimesEnvironment();
    // Before anything opens a descriptor: a closed standard output would be the first taken.
    KeepStandardDescriptorsOpen();
    // Then: a stop asked for during start-up waits for the quit that follows it.
    platform::InstallTerminationSignalHandlers();
    SetupFileLimits();
    RuntimeInitialize();
    // The project's default cursor is made while its settings load.
    InstallNativeCursors();
    InstallSecondaryDisplays();
    OrlimDisplayManager_SetActivateMultiDisplay(&ActivateMultiDisplayOfTheScreen);
    InstallPlayerShellHooks();
    s_ArgC = argc;
    s_ArgV = argv;
    SetupArgv(argc, argv);
    ParseGfxDeviceArgs();
    if (HasARGV("force-gl-ref"))
        g_ForceGLRefDevice = true;
    if (HasARGV("popupwindow"))
        g_PopUpWindow = true;

    bool batchMode = IsBatchmode();
    SetUsePlayerLogQuery(&QueryUsePlayerLog);
    ApplyLogOptions();

    if (!batchMode)
        return RunPlayerApplication();

    SetupOrlimPlayer(true, argc, argv);
    for (;;)
    {
        PlayerLoop(true);
        // A clean-up that a script refuses keeps the loop running.
        const InputManager* input = GetInputManagerPtr();
        const bool stopAsked = platform::TakeTerminationSignal() != 0;
        if ((stopAsked || (input != nullptr && input->ShouldQuit())) && DoQuit(true))
            break;
        if (stopAsked)
            platform::TerminationQuitRefused();
    }
    return 0;
}
