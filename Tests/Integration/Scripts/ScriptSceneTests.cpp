// A headless player over a generated data folder whose first scene holds script
// components: start-up, the scene load, frames of the real frame loop, clean-up.
// The managed runtime starts once per process, so the scenario is one test.

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingMessages.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Runtime/Testing/ExpectedLog.h"

namespace fs = std::filesystem;

namespace
{
    // The checks on the logged exception need the mode and the instance ID as well as the text, so
    // that an exception logged against the wrong object fails the test.
    struct LogRecord
    {
        std::string text;
        int mode;
        int instanceID;
    };
    // Nothing empties this list, so counts are running totals from the moment RecordEntry is
    // registered. The last check on the exception, still 1 after two frames, depends on that.
    std::vector<LogRecord> gLog;

    void RecordEntry(const std::string& message, int, const char*, int, int mode, int instanceID, int, LogEntryCallback)
    {
        gLog.push_back({message, mode, instanceID});
    }

    bool QuietConsole(LogType, const char*, va_list) { return false; }

    // Counts the entries that hold the text anywhere, so a short fragment is enough. An entry that
    // holds it twice still counts once.
    int CountLogged(const std::string& text)
    {
        return static_cast<int>(std::count_if(gLog.begin(), gLog.end(), [&](const LogRecord& r) { return r.text.find(text) != std::string::npos; }));
    }

    // Calls the managed static method Journal.Take, so the script runtime must be up with
    // Assembly-CSharp.dll loaded. The checks expect a call to return just what was written since
    // the one before: after the first frame the list for SceneEnabled has Start and Update, but no
    // Awake.
    std::vector<std::string> TakeJournal()
    {
        ScriptingInvocation take(scripting_class_from_fullname("Assembly-CSharp.dll", "", "Journal"), "Take");
        const std::string all = MonoStringToCpp(reinterpret_cast<MonoString*>(take.Invoke()));
        std::vector<std::string> entries;
        // An empty journal gives an empty list instead of one empty entry. Otherwise the text is
        // cut at its commas: "a,b" gives "a" and "b", and "a," gives "a" and an empty entry,
        // because start may equal the size.
        for (size_t start = 0; !all.empty() && start <= all.size();)
        {
            const size_t comma = all.find(',', start);
            entries.push_back(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        return entries;
    }

    // Picks one script's calls in their order and strips the prefix: for SceneEnabled,
    // "SceneEnabled.Awake" becomes "Awake". The dot is part of the comparison, so a class whose
    // name merely begins with the same letters does not match.
    std::vector<std::string> Of(const std::vector<std::string>& entries, const std::string& script)
    {
        std::vector<std::string> calls;
        for (const std::string& entry : entries)
            if (entry.compare(0, script.size() + 1, script + ".") == 0)
                calls.push_back(entry.substr(script.size() + 1));
        return calls;
    }

    // Gives expected lists a short name. Inside EXPECT_EQ a list of two needs parentheses around
    // it, because the preprocessor would split the argument at the comma between the braces.
    typedef std::vector<std::string> Calls;

    struct SceneScript
    {
        const char* gameObject;
        const char* className;
        bool enabled;
    };
    // The first name is what FindScript looks for and the second is both the managed class and its
    // prefix in the journal, so renaming either means changing the test below as well.
    const SceneScript kSceneScripts[] = {
        {"Enabled", "SceneEnabled", true},
        {"Disabled", "SceneDisabled", false},
        {"Throwing", "SceneThrowing", true},
        {"SelfDestroying", "SceneSelfDestroying", true},
        {"Receiver", "MessageReceiver", true},
    };

    // The data folder as a build makes it: the scripting manager and its script
    // assets, scene 0 in "mainData" with one game object per script.
    void WriteScriptedDataFolder(const fs::path& data)
    {
        fs::create_directories(data / "Managed");
        // Without an overwrite option copy_file throws if the target exists, so the folder has to
        // be new. The test deletes its root before calling this function.
        fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", data / "Managed/OrlimEngine.dll");
        fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", data / "Managed/Assembly-CSharp.dll");

        // The engine runs here just to create and write the objects. It is shut down again at the
        // end of the function, so that the player later starts up from the files alone.
        InitPathNamePersistentManager();
        InitializeEngineNoGraphics();
        {
            // The inner block ends the writer's life before CleanupEngine takes the engine down.
            DataFolderWriter writer(data.string());
            writer.AddScene("Assets/Scripted.scene");
            MonoManager* scripting = static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
            // The empty middle entry is part of the list and puts Assembly-CSharp.dll at index 2.
            scripting->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
            writer.AddGlobalManager(*scripting);
            for (const SceneScript& entry : kSceneScripts)
            {
                MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
                script->SetName(entry.className);
                script->InitializeAndRegisterScript("", entry.className, "", "Assembly-CSharp.dll", false);
                writer.AddSharedAsset(0, *script);
                Orlim::GameObject& gameObject = writer.CreateGameObject(0, entry.gameObject);
                VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.AddComponent(0, gameObject, VezeVezozazuv::GetClassIDStatic()));
                ASSERT_NE(behaviour, nullptr);
                // The link goes by the script's instance ID, so the MonoScript has to be created
                // before the behaviour is tied to it.
                GetScriptingSerializationHooks().setBehaviourScript(*behaviour, script->GetInstanceID());
                behaviour->SetEnabled(entry.enabled);
            }
            ASSERT_TRUE(writer.Write());
        }
        // The built-in resources a built game carries beside its data.
        ASSERT_TRUE(WriteBuiltinResources((data.parent_path() / "Contents").string()));
        CleanupEngine();
        CleanupPersistentManager();
    }

    // Returns the first behaviour whose game object has this name, passing over behaviours without
    // a game object. A null result is meaningful: the test takes it as proof that a script has
    // been destroyed.
    VezeVezozazuv* FindScript(const char* gameObjectName)
    {
        std::vector<Object*> behaviours;
        Object::FindObjectsOfType(VezeVezozazuv::GetClassIDStatic(), &behaviours);
        for (Object* object : behaviours)
        {
            VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(object);
            if (behaviour->GetGameObjectPtr() != nullptr && std::string(behaviour->GetGameObjectPtr()->GetName()) == gameObjectName)
                return behaviour;
        }
        return nullptr;
    }
}

TEST(ScriptScene, ScriptsOfALoadedSceneLiveThroughTheFrameLoop)
{
    // The process ID keeps runs at the same time in separate folders. The delete that follows
    // clears what an earlier run with the same ID may have left.
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("Scripts-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path data = root / "Data";
    // Read before the engine first runs and set again at the end, so a change of directory during
    // the run does not outlast the test.
    const std::string savedDirectory = File::GetCurrentDirectory();
    WriteScriptedDataFolder(data);

    SetIsBatchmode(true);
    ExpectLogged thrown(LogType_Exception, "InvalidOperationException: scene awake failed");
    SetLogEntryHandler(&QuietConsole);
    // Registered before the runtime and the player start, so that messages from start-up and the
    // scene load reach gLog. Registered later, the check for zero "Loading script assembly"
    // entries would pass without having seen anything.
    RegisterLogToConsole(&RecordEntry);
    ASSERT_TRUE(InitializeMonoFromMain({(data / "Managed").string()}, (root / "Contents/Data/Managed/etc").string(), 0, nullptr));
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data.string(), (root / "Contents").string()));
    ASSERT_TRUE(PlayerInitEngineGraphics(true));
    SwitchToBatchmode();
    PlayerLoadFirstScene();
    PlayerInitState();
    EXPECT_EQ(CountLogged("Loading script assembly"), 0) << "both assemblies load";

    // The player's start-up loaded the first scene from "mainData".
    EXPECT_EQ(GetSceneLoading().m_SceneIndex, 0);
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());

    // Loading woke every script: enabled ones with OnEnable, the disabled one with Awake only.
    const std::vector<std::string> loaded = TakeJournal();
    EXPECT_EQ(Of(loaded, "SceneEnabled"), (Calls{"Awake", "OnEnable"}));
    EXPECT_EQ(Of(loaded, "SceneDisabled"), (Calls{"Awake"}));
    // No OnEnable here: the exception in Awake leaves the script disabled, and OnDisable is the
    // last call it gets.
    EXPECT_EQ(Of(loaded, "SceneThrowing"), (Calls{"Awake", "OnDisable"}));
    // A script that destroys itself in Awake is disabled during the load, but its OnDestroy comes
    // with the first frame, checked below.
    EXPECT_EQ(Of(loaded, "SceneSelfDestroying"), (Calls{"Awake", "OnDisable"}));
    VezeVezozazuv* throwing = FindScript("Throwing");
    ASSERT_NE(throwing, nullptr);
    EXPECT_FALSE(throwing->GetEnabled());
    ASSERT_EQ(CountLogged("InvalidOperationException: scene awake failed"), 1);
    // The result can be dereferenced without a check against end(): the assertion above found one
    // entry with the longer text, which contains this one.
    const LogRecord& exception = *std::find_if(gLog.begin(), gLog.end(), [](const LogRecord& r) { return r.text.find("scene awake failed") != std::string::npos; });
    EXPECT_EQ(exception.mode, 0x20104);
    EXPECT_EQ(exception.instanceID, throwing->GetInstanceID());
    // The logged text carries the managed stack as well: AwakeBody, which threw, and the Awake it
    // ran under. SceneScript is a managed class here, not the struct above.
    EXPECT_NE(exception.text.find("SceneThrowing:AwakeBody ()"), std::string::npos) << exception.text;
    EXPECT_NE(exception.text.find("SceneScript:Awake ()"), std::string::npos) << exception.text;

    // Start and Update of an enabled script fall in the same first frame. The pending destruction
    // is also completed in it, after which FindScript no longer finds the object.
    PlayerLoop(true);
    const std::vector<std::string> first = TakeJournal();
    EXPECT_EQ(Of(first, "SceneEnabled"), (Calls{"Start", "Update"}));
    EXPECT_EQ(Of(first, "SceneDisabled"), Calls{});
    EXPECT_EQ(Of(first, "SceneThrowing"), Calls{});
    EXPECT_EQ(Of(first, "SceneSelfDestroying"), (Calls{"OnDestroy"}));
    EXPECT_EQ(FindScript("SelfDestroying"), nullptr);

    VezeVezozazuv* disabled = FindScript("Disabled");
    ASSERT_NE(disabled, nullptr);
    // Enabling calls OnEnable at once, which is why the journal is read before another frame runs.
    // Start waits for the next frame, and SceneEnabled, already started, gets Update alone there.
    disabled->SetEnabled(true);
    EXPECT_EQ(Of(TakeJournal(), "SceneDisabled"), (Calls{"OnEnable"}));
    PlayerLoop(true);
    const std::vector<std::string> second = TakeJournal();
    EXPECT_EQ(Of(second, "SceneDisabled"), (Calls{"Start", "Update"}));
    EXPECT_EQ(Of(second, "SceneEnabled"), (Calls{"Update"}));

    // SendMessage converts the one value to the parameter.
    Orlim::GameObject* receiver = FindScript("Receiver")->GetGameObjectPtr();
    // The fraction shows how the float becomes an int: 2.9 is cut to 2, where rounding would give
    // 3.
    float value = 2.9f;
    EXPECT_TRUE(Scripting::SendScriptingMessage(*receiver, "TakeInt", scripting_value_box(mono_get_single_class(), &value)));
    const std::vector<std::string> message = TakeJournal();
    // This entry has no "script." prefix, so Of would drop it and the whole list is searched
    // instead.
    EXPECT_NE(std::find(message.begin(), message.end(), "int:2"), message.end());
    EXPECT_EQ(CountLogged("scene awake failed"), 1) << "the exception was logged once";

    // The runtime's root domain goes at the program's end, once the results are reported.
    EXPECT_TRUE(PlayerCleanupBeforeExit(true));
    // The handlers come off after the clean-up, so messages logged during shutdown still go
    // through them. The directory is set back before the delete, so the process cannot be left
    // standing in a removed folder.
    RegisterLogToConsole(nullptr);
    SetLogEntryHandler(nullptr);
    SetIsBatchmode(false);
    File::SetCurrentDirectory(savedDirectory);
    fs::remove_all(root);
}
