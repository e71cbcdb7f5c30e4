/*
 * Takes the player process from start to exit: the runtime, the data folder, the engine in two
 * halves, the first scene, the pause and focus states, and the ordered shutdown. RuntimeInitialize
 * has to come first, since it starts the memory manager and file system that the rest uses.
 * PlayerInitEngineNoGraphics has to precede PlayerInitEngineGraphics, because it sets the current
 * folder and path remaps against which "mainData" is found. Both halves print the reason for a
 * failure and return false without undoing earlier steps. Quitting first asks the scripts through
 * NotifyPlayerQuit, and only an accepted quit tears the engine down. The pause state is shared by
 * the pause, background-running and quit code.
 */
#include "Runtime/Misc/Player.h"
#include "Runtime/Utilities/ReportHardware.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ManagerContextLoading.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IInputDevices.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Misc/PlayerScripting.h"
#include "Runtime/Misc/PlayerShell.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/LoadSceneOperation.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstdlib>

// True from RuntimeInitialize until RuntimeCleanup; the cleanup clears it, so a second cleanup
// does nothing.
bool g_RuntimeInitialized = false;
// Never goes back to false, so the runtime starts at most once per process, even after a cleanup.
static bool s_RuntimeInitializeDone = false;
// Null until SelectDataFolder first runs. Being a pointer, the string is allocated once the memory
// manager is up and freed before it is destroyed.
static std::string* s_DataFolder = nullptr;
static bool s_AlreadyAskedUserToAttach = false;
static PlayerPause gPlayerPause = kPlayerRunning;

namespace
{
void StaticInitializePlayer(void*)
{
    gPlayerPause = kPlayerRunning;
}

void StaticCleanupPlayer(void*)
{
    if (s_DataFolder != nullptr)
        ORLIM_DELETE(s_DataFolder, kMemUtility);
}

// Makes RuntimeInitialize and RuntimeCleanup run the two functions above, in both cases while the
// memory manager is alive.
RegisterRuntimeInitializeAndCleanup s_PlayerCallbacks(StaticInitializePlayer, StaticCleanupPlayer, 0);

// The argument is read only when hasArgument is true; the quit message goes out with its data left
// as constructed.
void SendPlayerMessage(const MessageIdentifier& message, bool hasArgument, bool argument)
{
    MessageData data;
    if (hasArgument)
    {
        data.type = kMessageParameterBool;
        data.data = argument ? 1 : 0;
    }
    SendMessageToEveryone(message, data);
}

// The quality level start-up applies; the scene's own may replace it later.
void AwakeQualitySettings()
{
    if (Object* quality = GetManagerFromContext(kQualitySettingsSlot))
        quality->AwakeFromLoad(kDefaultAwakeFromLoad);
}

// The managers' messages give slots, not files: name the file and what is wrong with it.
void ReportUnloadableMainData()
{
    // The persistent manager's own description of the failure is preferred; the general text about
    // corruption is used only when it has none.
    PersistentManager& persistent = GetPersistentManager();
    std::string description = persistent.GetLoadFailureDescription("mainData");
    if (description.empty())
        description = "The file '" + persistent.RemapToAbsolutePath("mainData") + "' is corrupted: its global game managers could not be loaded.";
    printf_console("%s\n", description.c_str());
}
}

void RuntimeInitialize()
{
    if (s_RuntimeInitializeDone)
        return;
    s_RuntimeInitializeDone = true;
    g_RuntimeInitialized = true;

    // The memory manager starts on the thread just recorded as main, before anything
    // registered allocates.
    RecordCurrentThreadAsMainThread();
    MemoryManager::StaticInitialize();
    FileSystem::Start();
    // The registered functions may allocate and use files, so they run after the memory manager
    // and file system have started.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
}

void RuntimeCleanup()
{
    if (!g_RuntimeInitialized)
        return;
    // Cleared before the registered functions run, so a cleanup call made from one of them returns
    // at once.
    g_RuntimeInitialized = false;

    // Roughly the start-up order reversed: the registered functions still free memory, so the
    // memory manager is destroyed last.
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    FileSystem::Shutdown();
    File::CleanupClass();
    MemoryManager::FrameMaintenance(true);
    MemoryManager::StaticDestroy();
}

// The order of the candidates decides when several hold the file. For "/Apps/Game.app" they are
// "/Apps/Game.app/Contents/Resources/Data", "/Apps/Game.app/Contents/Data" and, beside the
// application, "/Apps/Data".
std::string FindDataFolder(const std::string& applicationPath)
{
    const std::string candidates[] = {
        AppendPathName(applicationPath, "Contents/Resources/Data"),
        AppendPathName(applicationPath, "Contents/Data"),
        AppendPathName(DeleteLastPathNameComponent(applicationPath), "Data"),
    };
    for (const std::string& folder : candidates)
        if (IsFileCreated(AppendPathName(folder, "mainData").c_str()))
            return folder;
    return std::string();
}

// The candidates have to stay the same as in FindDataFolder, or the message would name folders
// that the search never tried.
std::string DescribeUnreadableDataFolder(const std::string& applicationPath)
{
    const std::string candidates[] = {
        AppendPathName(applicationPath, "Contents/Resources/Data"),
        AppendPathName(applicationPath, "Contents/Data"),
        AppendPathName(DeleteLastPathNameComponent(applicationPath), "Data"),
    };
    for (const std::string& folder : candidates)
    {
        const std::string mainData = AppendPathName(folder, "mainData");
        const std::string cause = DescribeUnreadableFile(mainData);
        if (!cause.empty())
            return "The file '" + mainData + "' could not be read: " + cause + ".";
    }
    // None is there at all: say where the player looked.
    std::string looked;
    for (const std::string& folder : candidates)
        looked += (looked.empty() ? "'" : ", '") + PathToAbsolutePath(folder.c_str()) + "'";
    return "No data folder holds a file 'mainData': looked in " + looked + ".";
}

// An empty result is remembered too: once the search has failed, later calls return empty without
// looking again.
std::string SelectDataFolder()
{
    if (s_DataFolder == nullptr)
        s_DataFolder = ORLIM_NEW(std::string, kMemUtility)(FindDataFolder(GetApplicationPath()));
    return *s_DataFolder;
}

std::string GetApplicationNativeLibsPath()
{
    return AppendPathName(GetApplicationPath(), "Contents/Frameworks/MonoEmbedRuntime/osx");
}

// When this returns false, the caller's value is left untouched.
bool QueryUsePlayerLog(bool* usePlayerLog)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    *usePlayerLog = settings->usePlayerLog;
    return true;
}

void GiveDebuggerChanceToAttachIfRequired()
{
    // Only the presence of the variable counts, so even an empty value brings the prompt.
    if (s_AlreadyAskedUserToAttach || getenv("ORLIM_GIVE_CHANCE_TO_ATTACH_DEBUGGER") == nullptr)
        return;
    s_AlreadyAskedUserToAttach = true;
    // No alert window on this machine: the console holds the prompt and the player
    // waits for a line on its input.
    printf_console("You can attach a debugger now if you want\n");
    getchar();
}

// The persistent manager has to exist before this is called. The first remap leads into the
// application's contents folder, the second into the data folder.
void AddPathRemapsForBuiltinResources(const std::string& contentsFolder)
{
    PersistentManager& persistent = GetPersistentManager();
    persistent.SetPathRemap("library/orlim default resources", AppendPathName(contentsFolder, "Resources/orlim default resources"));
    // Relative: it resolves against the data folder, the current folder by then.
    std::string extra = "Resources/orlim_builtin_extra";
    // The key is "resources/orlim_builtin_extra", while the target keeps its capital R, which
    // matters on a case-sensitive disk.
    persistent.SetPathRemap(ToLower(extra), extra);
}

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& contentsFolder)
{
    GiveDebuggerChanceToAttachIfRequired();
    // The full path is needed here because the current folder changes only further down; after
    // that, plain "mainData" is enough.
    if (!IsFileCreated(AppendPathName(dataFolder, "mainData").c_str()))
    {
        printf_console("No mainData file was found, quitting player!\n");
        return false;
    }

    InitPathNamePersistentManager();
    File::SetCurrentDirectory(dataFolder);
    AddPathRemapsForBuiltinResources(contentsFolder);
    if (!InitializeEngineNoGraphics())
    {
        printf_console("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // The loading functions return an error text, and an empty one means success.
    const std::string error = PlayerLoadSettingsAndInput("mainData");
    if (!error.empty())
    {
        printf_console("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        ReportUnloadableMainData();
        return false;
    }
    GlobalCallbacks::Get().initializedPreloadedPlugins.Invoke();
    return true;
}

bool PlayerInitEngineGraphics(bool batchMode)
{
    if (!InitializeEngineGraphics(batchMode))
    {
        printf_console("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    // An empty text means that the device can run the player.
    const std::string unsupported = GetPlayerGraphics().CheckGPUSupported();
    if (!unsupported.empty())
    {
        printf_console("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported.c_str());
        return false;
    }
    GetHardwareInfoReporter().ReportHardwareInfo();
    // The global managers are loaded only once the device has been created and accepted.
    const std::string error = PlayerLoadGlobalManagers("mainData");
    if (!error.empty())
    {
        printf_console("PlayerInitEngineGraphics: %s\n", error.c_str());
        ReportUnloadableMainData();
        return false;
    }
    GetPlayerGraphics().UpdateGlobalShaderProperties();
    return true;
}

void SwitchToBatchmode()
{
    AwakeQualitySettings();
    GetPlayerGraphics().SwitchScreenToBatchmode();
}

// Picks the size from the stored preferences, then the project's defaults, then 1024 by 768. A
// full-screen start without a complete stored size can take the screen's current resolution
// instead.
bool SwitchToStandaloneDefaultSettings()
{
    AwakeQualitySettings();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    int defaultWidth = settings != nullptr ? settings->defaultScreenWidth : 1024;
    int defaultHeight = settings != nullptr ? settings->defaultScreenHeight : 768;
    // One bad value replaces both, so the pair stays a sensible shape: 1920 by 0 becomes 1024 by
    // 768, not 1920 by 768.
    if (defaultWidth <= 0 || defaultHeight <= 0)
    {
        defaultWidth = 1024;
        defaultHeight = 768;
    }
    int width = PlayerPrefs::GetInt("Screenmanager Resolution Width", defaultWidth);
    int height = PlayerPrefs::GetInt("Screenmanager Resolution Height", defaultHeight);
    // A stored size without area (a damaged or hand-edited file) cannot open a window.
    if (width <= 0 || height <= 0)
    {
        width = defaultWidth;
        height = defaultHeight;
    }
    const int fullScreen = PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", settings != nullptr && settings->defaultIsFullScreen ? 1 : 0);
    IPlayerGraphics& screen = GetPlayerGraphics();
    // A stored width and height together count as the user's choice and win over the native
    // resolution; if either is missing, the native one applies, provided the project asks for it.
    if (fullScreen != 0 && !(PlayerPrefs::HasKey("Screenmanager Resolution Width") && PlayerPrefs::HasKey("Screenmanager Resolution Height")) &&
        settings != nullptr && settings->defaultIsNativeResolution)
    {
        screen.GetCurrentResolution(width, height);
    }
    const bool switched = screen.SetResolutionImmediate(width, height, fullScreen != 0, 0);
    // Done even when the resolution could not be set.
    screen.SetShowCursor(true);
    return switched;
}

void PlayerStartFirstScene()
{
    GetSceneLoading().ResetLoadScene(0);
    if (TimeManager* time = static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot)))
        time->ResetTime(true);
    LoadSceneOperation* operation = LoadSceneOperation::LoadScene("mainData", "sharedassets0.assets", 0, LoadSceneOperation::kLoadMainData, true);
    // The first scene is loaded, integrated and activated before the first frame.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // The operation is released only after the wait, when its work is finished.
    if (operation != nullptr)
        operation->Release();
}

// Order matters: the managers are loaded before the scene that relies on them, and the scripts'
// start-up methods run once the first scene is active.
void PlayerLoadFirstScene()
{
    AwakeFromLoadQueue* queue = ORLIM_NEW(AwakeFromLoadQueue, kMemTempAlloc)(kMemTempAlloc);
    LoadManagers(*queue);
    PlayerStartFirstScene();
    // The scripts' start-up methods need the managed runtime.
    if (GetPlayerScripting().IsInitialized())
    {
        if (RuntimeInitializeOnLoadManager* initializeOnLoad = GetRuntimeInitializeOnLoadManagerPtr())
            initializeOnLoad->ExecuteInitializeOnLoad();
    }
    ORLIM_DELETE(queue, kMemTempAlloc);
}

// Tells the scripts the initial state, pause first and then focus; a player that starts running
// sends a pause message with false.
void PlayerInitState()
{
    SendPlayerMessage(kPlayerPause, true, gPlayerPause == kPlayerPaused);
    SetPlayerFocus(GetPlayerGraphics().GetIsFocused());
}

PlayerPause GetPlayerPause()
{
    return gPlayerPause;
}

// Pausing is a half step: it pauses the audio, but time runs on and no message is sent until the
// state becomes paused. Repeated states are ignored, and so is a request for pausing when the
// player is already paused.
void SetPlayerPause(PlayerPause state)
{
    if (state == gPlayerPause || (gPlayerPause == kPlayerPaused && state == kPlayerPausing))
        return;
    // Without build settings nothing changes, not even the stored state.
    if (!IsManagerContextAvailable(kBuildSettingsSlot))
        return;
    // No application interface answers for the resume in this player: resuming unpauses.
    if (IAudio* audio = GetIAudio())
        audio->SetApplicationPause(state != kPlayerRunning);
    if (Object* timeManager = GetManagerFromContext(kTimeManagerSlot))
        static_cast<TimeManager*>(timeManager)->SetPause(state == kPlayerPaused);
    if (state == kPlayerPaused)
    {
        // A paused player lets go of the cursor.
        IPlayerGraphics& screen = GetPlayerGraphics();
        screen.SetCursorInsideWindow(false);
        screen.SetAllowCursorLock(false);
    }
    else if (state == kPlayerPausing)
    {
        // Leaves before the message and the headset, which follow with a later call for paused or
        // running.
        gPlayerPause = state;
        return;
    }
    else if (IInputDevices* input = GetIInputDevices())
    {
        // Keys and buttons that changed while paused are not held on resuming.
        input->ResetInput();
    }
    // Stored before the message goes out: a handler that resumes the player would otherwise be
    // ignored as asking for the current state, or have its change overwritten afterwards.
    gPlayerPause = state;
    SendPlayerMessage(kPlayerPause, true, state == kPlayerPaused);
    // A script that heard of the pause may have resumed the player (background running
    // turned on): the headset follows the state the player is in now.
    if (IVRDevice* headset = GetIVRDevice())
        headset->SetPause(gPlayerPause == kPlayerPaused);
}

void SetPlayerFocus(bool focused)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr)
        return;
    // The platform's reset (which clears the axes too) comes first: the scripts' focus
    // message already sees no key or button held.
    if (!focused)
    {
        // The axes are reset directly only when no platform input interface is registered.
        if (IInputDevices* input = GetIInputDevices())
            input->ResetInput();
        else if (InputManager* axes = GetInputManagerPtr())
            axes->ResetInputAxes();
    }
    // Games built before focus messages existed never receive them.
    static const bool s_SupportsFocusMessages = build->GetNumericVersion() > GetNumericVersion("2.6.1f3");
    // The version is compared once, on the first call with build settings, and the result is kept.
    // The comparison is strict, so a game built with 2.6.1f3 itself gets no focus message.
    if (s_SupportsFocusMessages)
        SendPlayerMessage(kPlayerFocus, true, focused);
}

bool GetPlayerRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->runInBackground;
}

// Turning it on also resumes the player, whereas turning it off pauses nothing. Setting the value
// it already has does nothing, so it does not resume a paused player.
void SetPlayerRunInBackground(bool runInBackground)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->runInBackground == runInBackground)
        return;
    settings->runInBackground = runInBackground;
    if (runInBackground)
        SetPlayerPause(kPlayerRunning);
}

// Returns false only when a script refused and force is not set; in that case the audio, network,
// cursor and loading thread are left alone.
bool NotifyPlayerQuit(bool force)
{
    // Nothing was loaded: no script can object.
    if (!IsManagerContextAvailable(kPlayerSettingsSlot))
        return true;

    InputManager* input = GetInputManagerPtr();
    // The request has to be raised before the message, since a handler refuses by clearing it.
    if (input != nullptr)
        input->QuitApplication();
    // Handlers hear of a forced quit as well, but their refusal is not looked at.
    SendPlayerMessage(kPlayerQuit, false, false);
    // A script that cancels the quit in its handler clears the request again.
    if (!force && input != nullptr && !input->ShouldQuit())
        return false;

    if (IAudio* audio = GetIAudio())
        audio->StopVideoTextures();
    // Either manager may be absent, in which case its slot is skipped.
    for (int slot : { kNetworkManagerSlot, kMasterServerInterfaceSlot })
        if (GameManager* manager = static_cast<GameManager*>(GetManagerFromContext(slot)))
            manager->NetworkOnApplicationQuit();
    // The user gets the cursor back, shown and free.
    IPlayerGraphics& screen = GetPlayerGraphics();
    screen.SetShowCursor(true);
    screen.SetCursorInsideWindow(false);
    screen.SetLockCursor(0);
    screen.SetAllowCursorLock(false);
    // The loading thread stops before any engine object is destroyed.
    StopPreloadManager();
    return true;
}

namespace
{
bool CleanupPlayer(bool force, bool rootDomainLast, bool played)
{
    // Set directly instead of through SetPlayerPause, so no pause message is sent; a quit handler
    // that asks for the state is told paused.
    gPlayerPause = kPlayerPaused;
    if (!NotifyPlayerQuit(force))
    {
        gPlayerPause = kPlayerRunning;
        return false;
    }
    // Runs only for an accepted quit, while the engine objects still exist.
    GlobalCallbacks::Get().playerQuit.Invoke();
    ReleasePreloadManager();
    // What a start that never played holds is what it read (a former file taken over, say):
    // the user's files stay as they were.
    if (played)
        PlayerPrefs::Sync();
    else
        PlayerPrefs::DiscardUnsaved(); // nor at the process's exit
    CleanupEngine();
    // The managed runtime goes once no engine object can call into it any more.
    if (GetPlayerScripting().IsInitialized())
    {
        // After BeginCleanup the caller still owes a call to PlayerFinishCleanup; Cleanup needs no
        // second step.
        if (rootDomainLast)
            GetPlayerScripting().BeginCleanup();
        else
            GetPlayerScripting().Cleanup();
    }
    // The shell's hook is optional.
    if (GetPlayerShellHooks().inputShutdown != nullptr)
        GetPlayerShellHooks().inputShutdown();
    // Comes after CleanupEngine and the scripting clean-up, so the persistent manager outlives
    // both.
    CleanupPersistentManager();
    GetHardwareInfoReporter().Shutdown();
    return true;
}
}

// Cleans up the managed runtime in one step and saves the preferences.
bool PlayerCleanup(bool force) { return CleanupPlayer(force, false, true); }

bool PlayerCleanupBeforeExit(bool force, bool played) { return CleanupPlayer(force, true, played); }

// The exit status is handed on to the scripting side, which does the last part of the clean-up.
void PlayerFinishCleanup(int exitStatus) { GetPlayerScripting().FinishCleanup(exitStatus); }
