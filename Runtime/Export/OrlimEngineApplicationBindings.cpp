/*
 * Implements the native side of the script class OrlimEngine.Application. Most calls are thin:
 * they turn script strings and booleans into native ones, ask the player, a manager or the
 * settings, and wrap the answer for the script. Managers that may not be loaded yet are checked
 * first, and the call then falls back to an empty string, false, 0 or no action. Log entries
 * travel the other way, from the engine into a script callback. The table at the end ties each
 * function to its script name, and the last line turns it into a binding group.
 */
#include <csignal>
#include "Runtime/Misc/CaptureScreenshot.h"
#include <cstdlib>
#include <unistd.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Export/ScriptingAsyncOperation.h"
#include "Runtime/File/ApplicationSpecificPersistentDataPath.h"
#include "Runtime/Interfaces/IURLOpener.h"
#include "Runtime/Utilities/UserAuthorizationManager.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // This player is the desktop player; the web players are 3 and 5.
    const int kRuntimePlatform = 1;
    // Used only for the deliberate fatal error in CommitSuicide, as the mode of the log entry.
    const int kFatalErrorLogMode = 32785;

    // Gives null while the settings manager is not in its slot, so callers have to test the result
    // before reading a field.
    PlayerSettings* PlayerSettingsIfLoaded()
    {
        return IsManagerContextAvailable(kPlayerSettingsSlot) ? &GetPlayerSettings() : nullptr;
    }

    // The pointer to member selects the field, which lets one function serve all the string
    // getters of PlayerSettings. Without loaded settings the script receives an empty string, not
    // null.
    MonoString* PlayerSettingsString(std::string PlayerSettings::*field)
    {
        PlayerSettings* settings = PlayerSettingsIfLoaded();
        return scripting_string_new(settings != nullptr ? settings->*field : std::string());
    }

    // Hands a log entry to the script's callback; entries of other threads arrive
    // only when the script registered it as thread-safe.
    void ForwardLogToScripts(const std::string& condition, const std::string& stackTrace, int type)
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        MonoDomain* domain = mono_get_root_domain();
        // Entries can be logged while no scripting manager or domain exists; they are then not
        // forwarded to the callback.
        if (manager == nullptr || domain == nullptr)
            return;
        const ScriptingMethodMono& method = manager->GetCommonClasses().callLogCallback;
        // The callback method is looked up among the common classes and may be missing, in which
        // case there is nothing to invoke.
        if (method.IsNull())
            return;
        // Read once and used twice: it decides whether attaching is considered at all, and it goes
        // to the script as the last argument.
        const bool mainThread = Thread::CurrentThreadIsMainThread();
        // A thread the runtime does not know has no domain: it is attached for the call
        // and left as it came.
        MonoThread* attached = !mainThread && mono_domain_get() == nullptr ? mono_thread_attach(domain) : nullptr;
        // Built after the attach above, because from here on the thread works with managed data
        // such as the two strings.
        ScriptingInvocation invocation(method);
        // Arguments are positional: condition, stack trace, type and the main-thread flag have to
        // be added in the order of the script method's parameters.
        invocation.Arguments().AddString(condition);
        invocation.Arguments().AddString(stackTrace);
        invocation.Arguments().AddInt(type);
        invocation.Arguments().AddBoolean(mainThread);
        invocation.Invoke();
        // Detaches only what this call attached. A thread the runtime already knew keeps its
        // attachment, which other managed code on it may still rely on.
        if (attached != nullptr)
            mono_thread_detach(attached);
    }

    // The player shell sees the request after the frame and starts quitting.
    void Application_CUSTOM_Quit()
    {
        // With no input manager the request is dropped without an error. The call returns to the
        // script at once, so code after Quit still runs.
        if (InputManager* input = GetInputManagerPtr())
            input->QuitApplication();
    }

    void Application_CUSTOM_CancelQuit()
    {
        // Withdraws a request through the same manager that Quit used, and is likewise ignored
        // when there is none.
        if (InputManager* input = GetInputManagerPtr())
            input->CancelQuitApplication();
    }
    int Application_Get_Custom_PropLoadedLevel() { return PlayerGetLoadedSceneIndex(); }
    MonoString* Application_Get_Custom_PropLoadedLevelName() { return scripting_string_new(PlayerGetLoadedSceneName()); }

    // Name and index are both passed on, and the choice between them is left to the native
    // LoadLevelAsync. The script gets an async operation object that stands for the running load.
    MonoObject* Application_CUSTOM_LoadLevelAsync(ICallString name, int index, ScriptingBool additive, ScriptingBool mustCompleteNextFrame)
    {
        // Off the main thread nothing is loaded and the script receives null, so the check has to
        // come before the operation is created.
        if (!Scripting::IsOnMainThreadFor("Application.LoadLevelAsync"))
            return nullptr;
        // ScriptingBool is compared with 0 to get a real bool, as elsewhere in these bindings.
        LoadSceneOperation* operation = LoadLevelAsync(name.AsUTF8(), index, additive != 0, mustCompleteNextFrame != 0);
        // Wraps the native operation in the managed class that RequestUserAuthorization uses as
        // well.
        return CreateScriptingAsyncOperation(GetScriptingManager().GetCommonClasses().asyncOperation, operation);
    }

    void Application_CUSTOM_CaptureScreenshot(ICallString filename, int superSize) { QueueScreenshot(filename.AsUTF8(), superSize); }

    bool Application_Get_Custom_PropIsLoadingLevel() { return IsLoadingScene(); }
    int Application_Get_Custom_PropLevelCount() { return PlayerGetSceneCount(); }
    // Everything is in the data folder: nothing streams.
    float Application_CUSTOM_GetStreamProgressForLevelByName(ICallString) { return 1.0f; }
    // There is no value in between: with three scenes, indices 0 to 2 give 1, while -1 and 3 give
    // 0. The variant by name does not look at its argument and gives 1 for any name.
    float Application_CUSTOM_GetStreamProgressForLevel(int index) { return index >= 0 && index < PlayerGetSceneCount() ? 1.0f : 0.0f; }
    // Stays 0, in line with the progress calls above: no data arrives by streaming.
    int Application_Get_Custom_PropStreamedBytes() { return 0; }

    // Looks in two places: the scenes listed in the build settings, then those that loaded asset
    // bundles bring along.
    bool Application_CUSTOM_CanStreamedLevelBeLoadedByName(ICallString name)
    {
        const std::string text = name.AsUTF8();
        // The slot test must stand first, since && then skips GetBuildSettings when the manager is
        // not there. An index of -1 means the name is not in the build.
        if (IsManagerContextAvailable(kBuildSettingsSlot) && GetBuildSettings().GetSceneIndex(text) != -1)
            return true;
        // Also reached when the build settings are absent, so a scene from a bundle can still be
        // found.
        return GetHasLateBoundSceneFromAssetBundle(text);
    }

    // Accepts the same range as GetStreamProgressForLevel. Scenes from asset bundles are not
    // considered here, only by name.
    bool Application_CUSTOM_CanStreamedLevelBeLoaded(int index) { return index >= 0 && index < PlayerGetSceneCount(); }

    void Application_CUSTOM_DontDestroyOnLoad(ReadOnlyScriptingObjectOfType<Object> target)
    {
        // A target without a native object, such as null, is skipped, because DontDestroyOnLoad
        // takes a reference and needs a real one.
        if (Object* object = target.GetPtr())
            DontDestroyOnLoad(*object);
    }

    bool Application_Get_Custom_PropIsPlaying() { return IsWorldPlaying(); }
    bool Application_Get_Custom_PropIsEditor() { return false; }
    // Follows from the constant above: with platform 1 both comparisons are false. Changing
    // kRuntimePlatform changes this answer and get_platform together.
    bool Application_Get_Custom_PropIsWebPlayer() { return kRuntimePlatform == 3 || kRuntimePlatform == 5; }
    int Application_Get_Custom_PropPlatform() { return kRuntimePlatform; }

    bool Application_Get_Custom_PropRunInBackground()
    {
        PlayerSettings* settings = PlayerSettingsIfLoaded();
        // Reads as false until the settings are loaded; the null test protects the field access
        // after it.
        return settings != nullptr && settings->runInBackground;
    }

    // Turned on, it resumes a paused player.
    void Application_Set_Custom_PropRunInBackground(ScriptingBool value)
    {
        // Goes through the player instead of writing the PlayerSettings field that the getter
        // reads, since a change may also have to wake the player.
        SetPlayerRunInBackground(value != 0);
    }

    bool Application_CUSTOM_IsBatchmode() { return IsBatchmode(); }
    bool Application_CUSTOM_IsHumanControllingUs() { return IsHumanControllingUs(); }
    bool Application_CUSTOM_IsRunningUnitTests() { return IsRunningUnitTests(); }

    MonoString* Application_Get_Custom_PropDataPath() { return scripting_string_new(SelectDataFolder()); }
    MonoString* Application_Get_Custom_PropStreamingAssetsPath() { return scripting_string_new(GetStreamingAssetsPath()); }
    MonoString* Application_Get_Custom_PropPersistentDataPath() { return scripting_string_new(GetPersistentDataPathApplicationSpecific()); }
    MonoString* Application_Get_Custom_PropTemporaryCachePath() { return scripting_string_new(GetTemporaryCachePathApplicationSpecific()); }
    void Application_CUSTOM_OpenURL(ICallString url) { GetIURLOpener()->OpenURL(url.AsUTF8()); }

    // The answer may come later, so the script gets an operation to wait on and can ask
    // HasUserAuthorization afterwards. The mode is passed on as it came.
    MonoObject* Application_CUSTOM_RequestUserAuthorization(int mode)
    {
        AsyncOperation* operation = GetUserAuthorizationManager().RequestUserAuthorization(mode);
        return CreateScriptingAsyncOperation(GetScriptingManager().GetCommonClasses().asyncOperation, operation);
    }
    bool Application_CUSTOM_HasUserAuthorization(int mode) { return GetUserAuthorizationManager().HasUserAuthorization(mode); }
    void Application_CUSTOM_ReplyToUserAuthorizationRequest(ScriptingBool reply, ScriptingBool remember)
    {
        // Answers through the same manager that took the request, so a request, its reply and the
        // queries around it share one state.
        GetUserAuthorizationManager().ReplyToUserAuthorizationRequest(reply != 0, remember != 0);
    }
    int Application_CUSTOM_GetUserAuthorizationRequestMode_Internal() { return GetUserAuthorizationManager().GetUserAuthorizationRequestMode(); }

    // This and the URL below come from fields of the player settings, not from a live page, and
    // are empty until those settings are loaded.
    MonoString* Application_Get_Custom_PropSrcValue() { return PlayerSettingsString(&PlayerSettings::m_SrcValue); }
    MonoString* Application_Get_Custom_PropAbsoluteURL() { return PlayerSettingsString(&PlayerSettings::m_AbsoluteURL); }

    // Nothing is called outside the player: the script text only appears in the log. It is passed
    // as an argument for %s and not as the format, so percent signs in it stay plain text. The
    // temporary string lives until the whole statement ends, which keeps c_str() valid during
    // Format.
    void Application_CUSTOM_Internal_ExternalCall(ICallString script) { LogString(Format("External Call: %s", script.AsUTF8().c_str())); }
    MonoString* Application_Get_Custom_PropOrlimVersion() { return scripting_string_new(kEngineVersion); }

    int Application_CUSTOM_GetBuildOrlimVersion()
    {
        // Gives 0 while the build settings are not loaded, so a script can take 0 as unknown.
        return IsManagerContextAvailable(kBuildSettingsSlot) ? static_cast<int>(GetBuildSettings().GetNumericVersion()) : 0;
    }

    // Unlike GetBuildOrlimVersion, this converts a version text supplied by the script and needs
    // no manager.
    int Application_CUSTOM_GetNumericOrlimVersion(ICallString version) { return static_cast<int>(GetNumericVersion(version.AsUTF8().c_str())); }
    MonoString* Application_Get_Custom_PropVersion() { return scripting_string_new(ApplicationInfo::GetVersion()); }
    MonoString* Application_Get_Custom_PropBundleIdentifier() { return scripting_string_new(ApplicationInfo::GetBundleIdentifier()); }
    int Application_Get_Custom_PropInstallMode() { return ApplicationInfo::GetInstallMode(); }
    int Application_Get_Custom_PropSandboxType() { return ApplicationInfo::GetSandboxType(); }
    MonoString* Application_Get_Custom_PropProductName() { return PlayerSettingsString(&PlayerSettings::productName); }
    MonoString* Application_Get_Custom_PropCompanyName() { return PlayerSettingsString(&PlayerSettings::companyName); }
    MonoString* Application_Get_Custom_PropCloudProjectId() { return PlayerSettingsString(&PlayerSettings::cloudProjectId); }
    // A fixed answer, matched by the empty host URL below.
    bool Application_Get_Custom_PropWebSecurityEnabled() { return false; }
    MonoString* Application_Get_Custom_PropWebSecurityHostUrl() { return scripting_string_new(""); }

    // Ends the process on purpose, in a way chosen by mode: 0 raises a segmentation fault signal,
    // 1 logs a fatal error and 2 calls abort. Any other value does nothing and returns to the
    // script.
    void Application_CUSTOM_CommitSuicide(int mode)
    {
        if (mode == 0)
        {
            // Printed before the signal, since with its default action the process does not come
            // back to print anything.
            printf_console("Committing suicide -- Intentionally Dereferencing NULL pointer\n");
            // Despite the message, no pointer is dereferenced: the process sends itself SIGSEGV. A
            // real null dereference is undefined behaviour that a compiler may remove, while the
            // signal does not depend on that.
            kill(getpid(), SIGSEGV);
        }
        else if (mode == 1)
            DebugStringToFile("Intentionally caused fatal error", 0, LogSourceFile(__FILE__), __LINE__, kFatalErrorLogMode);
        else if (mode == 2)
            abort();
    }

    int Application_Get_Custom_PropTargetFrameRate() { return GetTargetFrameRate(); }
    void Application_Set_Custom_PropTargetFrameRate(int rate) { SetTargetFrameRate(rate); }
    int Application_Get_Custom_PropSystemLanguage() { return systeminfo::GetSystemLanguage(); }

    void Application_CUSTOM_SetLogCallbackDefined(ScriptingBool defined, ScriptingBool threadSafe)
    {
        // Passing null takes the forwarder out again. The second flag decides whether entries from
        // other threads reach ForwardLogToScripts, which is why that function handles threads
        // unknown to the runtime.
        RegisterLogCallback(defined != 0 ? &ForwardLogToScripts : nullptr, threadSafe != 0);
    }

    // The priority crosses as a plain int in both directions, so the values used by scripts have
    // to match those of ThreadPriority; renumbering that enum would change what scripts mean.
    int Application_Get_Custom_PropBackgroundLoadingPriority() { return static_cast<int>(GetPreloadManager().GetThreadPriority()); }
    void Application_Set_Custom_PropBackgroundLoadingPriority(int priority) { GetPreloadManager().SetThreadPriority(static_cast<ThreadPriority>(priority)); }

    bool Application_Get_Custom_PropSubmitAnalytics()
    {
        PlayerSettings* settings = PlayerSettingsIfLoaded();
        // Without loaded settings the answer is false, so nothing is reported as allowed before
        // the real choice is known.
        return settings != nullptr && settings->GetSubmitAnalytics();
    }
}

// Each row pairs the full script name with its native function, and get_ and set_ are the accessor
// names of C# properties. The text must match the script declaration exactly, and the compiler
// cannot check this or the parameter lists against the script side. The functions above have
// internal linkage, so this list is their only way out of the file: a new call needs a row here
// before scripts can reach it.
#define ORLIM_APPLICATION_ICALLS(ICALL)                                                                       \
    ICALL("OrlimEngine.Application::Quit", Application_CUSTOM_Quit)                                            \
    ICALL("OrlimEngine.Application::CaptureScreenshot", Application_CUSTOM_CaptureScreenshot)                  \
    ICALL("OrlimEngine.Application::CancelQuit", Application_CUSTOM_CancelQuit)                                \
    ICALL("OrlimEngine.Application::get_loadedLevel", Application_Get_Custom_PropLoadedLevel)                  \
    ICALL("OrlimEngine.Application::get_loadedLevelName", Application_Get_Custom_PropLoadedLevelName)          \
    ICALL("OrlimEngine.Application::LoadLevelAsync", Application_CUSTOM_LoadLevelAsync)                        \
    ICALL("OrlimEngine.Application::get_isLoadingLevel", Application_Get_Custom_PropIsLoadingLevel)            \
    ICALL("OrlimEngine.Application::get_levelCount", Application_Get_Custom_PropLevelCount)                    \
    ICALL("OrlimEngine.Application::GetStreamProgressForLevelByName", Application_CUSTOM_GetStreamProgressForLevelByName) \
    ICALL("OrlimEngine.Application::GetStreamProgressForLevel", Application_CUSTOM_GetStreamProgressForLevel)  \
    ICALL("OrlimEngine.Application::get_streamedBytes", Application_Get_Custom_PropStreamedBytes)              \
    ICALL("OrlimEngine.Application::CanStreamedLevelBeLoadedByName", Application_CUSTOM_CanStreamedLevelBeLoadedByName) \
    ICALL("OrlimEngine.Application::CanStreamedLevelBeLoaded", Application_CUSTOM_CanStreamedLevelBeLoaded)    \
    ICALL("OrlimEngine.Application::get_isPlaying", Application_Get_Custom_PropIsPlaying)                      \
    ICALL("OrlimEngine.Application::get_isEditor", Application_Get_Custom_PropIsEditor)                        \
    ICALL("OrlimEngine.Application::get_isWebPlayer", Application_Get_Custom_PropIsWebPlayer)                  \
    ICALL("OrlimEngine.Application::get_platform", Application_Get_Custom_PropPlatform)                        \
    ICALL("OrlimEngine.Application::get_runInBackground", Application_Get_Custom_PropRunInBackground)          \
    ICALL("OrlimEngine.Application::set_runInBackground", Application_Set_Custom_PropRunInBackground)          \
    ICALL("OrlimEngine.Application::IsBatchmode", Application_CUSTOM_IsBatchmode)                              \
    ICALL("OrlimEngine.Application::IsHumanControllingUs", Application_CUSTOM_IsHumanControllingUs)            \
    ICALL("OrlimEngine.Application::IsRunningUnitTests", Application_CUSTOM_IsRunningUnitTests)                \
    ICALL("OrlimEngine.Application::DontDestroyOnLoad", Application_CUSTOM_DontDestroyOnLoad)                  \
    ICALL("OrlimEngine.Application::get_dataPath", Application_Get_Custom_PropDataPath)                        \
    ICALL("OrlimEngine.Application::get_streamingAssetsPath", Application_Get_Custom_PropStreamingAssetsPath)  \
    ICALL("OrlimEngine.Application::get_persistentDataPath", Application_Get_Custom_PropPersistentDataPath)    \
    ICALL("OrlimEngine.Application::get_temporaryCachePath", Application_Get_Custom_PropTemporaryCachePath)    \
    ICALL("OrlimEngine.Application::get_srcValue", Application_Get_Custom_PropSrcValue)                        \
    ICALL("OrlimEngine.Application::get_absoluteURL", Application_Get_Custom_PropAbsoluteURL)                  \
    ICALL("OrlimEngine.Application::Internal_ExternalCall", Application_CUSTOM_Internal_ExternalCall)          \
    ICALL("OrlimEngine.Application::get_orlimVersion", Application_Get_Custom_PropOrlimVersion)                \
    ICALL("OrlimEngine.Application::GetBuildOrlimVersion", Application_CUSTOM_GetBuildOrlimVersion)            \
    ICALL("OrlimEngine.Application::GetNumericOrlimVersion", Application_CUSTOM_GetNumericOrlimVersion)        \
    ICALL("OrlimEngine.Application::get_version", Application_Get_Custom_PropVersion)                          \
    ICALL("OrlimEngine.Application::get_bundleIdentifier", Application_Get_Custom_PropBundleIdentifier)        \
    ICALL("OrlimEngine.Application::get_installMode", Application_Get_Custom_PropInstallMode)                  \
    ICALL("OrlimEngine.Application::get_sandboxType", Application_Get_Custom_PropSandboxType)                  \
    ICALL("OrlimEngine.Application::get_productName", Application_Get_Custom_PropProductName)                  \
    ICALL("OrlimEngine.Application::get_companyName", Application_Get_Custom_PropCompanyName)                  \
    ICALL("OrlimEngine.Application::get_cloudProjectId", Application_Get_Custom_PropCloudProjectId)            \
    ICALL("OrlimEngine.Application::get_webSecurityEnabled", Application_Get_Custom_PropWebSecurityEnabled)    \
    ICALL("OrlimEngine.Application::get_webSecurityHostUrl", Application_Get_Custom_PropWebSecurityHostUrl)    \
    ICALL("OrlimEngine.Application::OpenURL", Application_CUSTOM_OpenURL)                                      \
    ICALL("OrlimEngine.Application::CommitSuicide", Application_CUSTOM_CommitSuicide)                          \
    ICALL("OrlimEngine.Application::get_targetFrameRate", Application_Get_Custom_PropTargetFrameRate)          \
    ICALL("OrlimEngine.Application::set_targetFrameRate", Application_Set_Custom_PropTargetFrameRate)          \
    ICALL("OrlimEngine.Application::get_systemLanguage", Application_Get_Custom_PropSystemLanguage)            \
    ICALL("OrlimEngine.Application::SetLogCallbackDefined", Application_CUSTOM_SetLogCallbackDefined)          \
    ICALL("OrlimEngine.Application::get_backgroundLoadingPriority", Application_Get_Custom_PropBackgroundLoadingPriority) \
    ICALL("OrlimEngine.Application::set_backgroundLoadingPriority", Application_Set_Custom_PropBackgroundLoadingPriority) \
    ICALL("OrlimEngine.Application::RequestUserAuthorization", Application_CUSTOM_RequestUserAuthorization)    \
    ICALL("OrlimEngine.Application::HasUserAuthorization", Application_CUSTOM_HasUserAuthorization)            \
    ICALL("OrlimEngine.Application::ReplyToUserAuthorizationRequest", Application_CUSTOM_ReplyToUserAuthorizationRequest) \
    ICALL("OrlimEngine.Application::GetUserAuthorizationRequestMode_Internal", Application_CUSTOM_GetUserAuthorizationRequestMode_Internal) \
    ICALL("OrlimEngine.Application::get_submitAnalytics", Application_Get_Custom_PropSubmitAnalytics)

// Stands after the functions because the rows name them. The group name has to agree with the
// entry ExportOrlimEngineApplicationBindings in the core list, since otherwise the empty weak
// function of that name would run in its place.
ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineApplication, ORLIM_APPLICATION_ICALLS)
