/*
 * Starts the object model, the managers and the managed runtime once for the whole test program,
 * then lets tests call static script methods and read what was logged. A googletest environment
 * does the start before the first test and the shutdown after the last. In between, an invoke call
 * finds its method through gManager, runs it and turns a script exception into a test failure.
 * Both log hooks write to the one capture that gCapture points to. The start order matters: files
 * and the other managers are in place before the runtime starts, and the script manager comes
 * last.
 */
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <ftw.h>
#include <sys/stat.h>
#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Tools/DataFolderWriter/TerrainShaders.h"

namespace
{
    std::string gDataFolder;
    MonoManager* gManager = nullptr;
    Object* gTagManager = nullptr;
    Object* gTimeManager = nullptr;
    Object* gDelayedCallManager = nullptr;
    Object* gInputManager = nullptr;
    Object* gBuildSettings = nullptr;
    Object* gResourceManager = nullptr;
    Object* gScriptMapper = nullptr;
    // Filled by SetUp and kept so that TearDown can destroy the shaders one by one.
    std::vector<Object*> gShaders;
    // Null while no capture lives. There is room for one at a time: a second would take over the
    // pointer, and its destructor would clear it for the first as well.
    BindingLogCapture* gCapture = nullptr;
    // Set from the result of the runtime's start, so TearDown begins the runtime's cleanup only if
    // it did start.
    bool gInitialized = false;

    // Both streams are binary so that the assemblies arrive byte for byte. Nothing is reported
    // when the source cannot be read.
    void CopyFile(const std::string& from, const std::string& to)
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
    }

    // Callback for nftw. remove() takes files and empty folders alike, and a nonzero result would
    // stop the walk.
    int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    // Drops the message when no capture lives. One trailing newline is cut, so "a\n" is stored as
    // "a" and tests can compare text without it.
    void RecordEntry(const std::string& message, int, const char*, int, int mode, int instanceID, int, LogEntryCallback)
    {
        if (gCapture == nullptr)
            return;
        std::string text = message;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        gCapture->entries.push_back({text, mode, instanceID});
    }

    // The result decides whether the line still goes to the console: true lets it through when
    // nobody records, false keeps a recorded line off it.
    bool RecordConsole(LogType, const char* format, va_list args)
    {
        if (gCapture == nullptr)
            return true;
        // vsnprintf ends the text within the buffer, so a longer line is recorded as its first
        // 4095 characters.
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        gCapture->consoleLines.push_back(buffer);
        return false;
    }

    // Keeps the runtime's start-up prints off the console. Unlike a test's capture it reads
    // nothing and declares nothing: an error while the runtime starts still fails the program.
    bool DiscardConsole(LogType, const char*, va_list) { return false; }
    // A scope guard: the handler is removed when SetUp ends, also when an ASSERT returns from it
    // early.
    struct QuietStart
    {
        QuietStart() { SetLogEntryHandler(&DiscardConsole); }
        ~QuietStart() { SetLogEntryHandler(nullptr); }
    };

    // Resets and wakes the manager before putting it in its slot, so code that looks it up there
    // finds it ready. The caller keeps the pointer, because TearDown destroys the managers through
    // these globals.
    Object* ProduceManager(int classID, int slot)
    {
        Object* manager = Object::Produce(classID, 0, kMemManager, kObjectCreateRegisterLocked);
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerPtrInContext(slot, manager);
        return manager;
    }

    class BindingEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            StartObjectModel();
            FileSystem::Start();
            InitializeBatchDelete();
            // Scripts' preferences stay in memory: the tests must not touch the user's.
            UserDefaults::SetPreferencesPath(std::string());

            // mkdtemp writes the unique name over the X's, so this has to be a writable array and
            // not a pointer to a literal.
            char pattern[] = "/tmp/orlim-bindings-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            gDataFolder = pattern;
            const std::string managed = gDataFolder + "/Managed";
            mkdir(managed.c_str(), 0755);
            CopyFile(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", managed + "/OrlimEngine.dll");
            CopyFile(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", managed + "/Assembly-CSharp.dll");
            // The manager loads the assemblies from "Managed" in the working folder.
            File::SetCurrentDirectory(gDataFolder);

            gTagManager = ProduceManager(TagManager::GetClassIDStatic(), kTagManagerSlot);
            static_cast<TagManager*>(gTagManager)->RegisterDefaultTagsAndLayerMasks();
            gTimeManager = ProduceManager(TimeManager::GetClassIDStatic(), kTimeManagerSlot);
            gDelayedCallManager = ProduceManager(DelayedCallManager::GetClassIDStatic(), kDelayedCallManagerSlot);
            gInputManager = ProduceManager(InputManager::GetClassIDStatic(), kInputManagerSlot);
            gBuildSettings = ProduceManager(BuildSettings::GetClassIDStatic(), kBuildSettingsSlot);
            static_cast<BuildSettings*>(gBuildSettings)->scenes = {"Assets/Scenes/Level1.scene"};
            gResourceManager = ProduceManager(ResourceManager::GetClassIDStatic(), kResourceManagerSlot);
            // The shaders a game that makes terrains carries, found by name as the terrain engine
            // asks; read as a batch-mode player reads them, on the device that draws nothing.
            gScriptMapper = ProduceManager(ScriptMapper::GetClassIDStatic(), kScriptMapperSlot);
            {
                // The device lives on the stack of this block, so the global device pointer must
                // be cleared before the block ends.
                GfxDeviceNull device;
                SetGfxDevice(&device);
                for (const TerrainShaderSource& source : GetTerrainEngineShaderSources())
                {
                    Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetClassIDStatic(), 0, kMemShader, kObjectCreateRegisterLocked));
                    // EXPECT and not ASSERT: a shader that fails is named and the remaining ones
                    // are still read.
                    EXPECT_TRUE(shader->SetScript(source.source)) << source.name;
                    static_cast<ScriptMapper*>(gScriptMapper)->AddShader(*shader);
                    gShaders.push_back(shader);
                }
                SetGfxDevice(nullptr);
            }

            QuietStart quiet;
            gInitialized = InitializeMonoFromMain({managed}, gDataFolder + "/Contents/Data/Managed/etc", 0, nullptr);
            ASSERT_TRUE(gInitialized);
            gManager = static_cast<MonoManager*>(Object::Produce(MonoManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            gManager->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
            // Unlike in ProduceManager, the slot is filled before AwakeFromLoad, so the manager
            // can be found through the context, with its assembly names set, while it wakes.
            SetManagerPtrInContext(kScriptingManagerSlot, gManager);
            gManager->AwakeFromLoad(kDefaultAwakeFromLoad);
        }

        void TearDown() override
        {
            // The mapper leaves its slot before its shaders are destroyed, so no lookup through
            // the context can hand one out meanwhile.
            SetManagerPtrInContext(kScriptMapperSlot, nullptr);
            {
                // SetUp cleared its device, so the shaders get another one to be destroyed under.
                GfxDeviceNull device;
                SetGfxDevice(&device);
                for (Object* shader : gShaders)
                    DestroySingleObject(shader);
                SetGfxDevice(nullptr);
            }
            // The reverse of the order in which SetUp produced them.
            for (Object* manager : {gScriptMapper, gResourceManager, gBuildSettings, gInputManager, gDelayedCallManager, gTimeManager, gTagManager})
            {
                manager->MainThreadCleanup();
                DestroySingleObject(manager);
            }
            // Still null if an ASSERT ended SetUp before the script manager was produced.
            if (gManager != nullptr)
            {
                gManager->MainThreadCleanup();
                DestroySingleObject(gManager);
            }
            // The runtime's threads stop here; its root domain goes once the results are reported.
            if (gInitialized)
                BeginMonoCleanup();
            CleanupBatchDelete();
            FileSystem::Shutdown();
            // FTW_DEPTH visits a folder's contents before the folder, which remove() needs, and
            // FTW_PHYS does not follow symbolic links out of the data folder. 16 is the number of
            // folders nftw may hold open.
            nftw(gDataFolder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
            Object::CleanupAllClasses();
        }
    };

    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new BindingEnvironment);

    // Null when either the class or a method with this name and argument count is not found.
    // Argument types are not compared, so overloads with the same count cannot be told apart.
    MonoMethod* CaseMethod(const char* className, const char* name, int argumentCount)
    {
        MonoClass* klass = gManager->GetMonoClassWithAssemblyName(className, "", "Assembly-CSharp.dll");
        return klass != nullptr ? mono_class_get_method_from_name(klass, name, argumentCount) : nullptr;
    }
}

MonoObject* InvokeBindingCase(const char* method, void** arguments, int argumentCount)
{
    return InvokeScriptCase("BindingCases", method, arguments, argumentCount);
}

// Passes no instance, so the method must be static. A script exception is caught in the out
// parameter and reported as a failure of the running test; it does not unwind through native code.
// A value-type result comes back boxed.
MonoObject* InvokeScriptCase(const char* className, const char* method, void** arguments, int argumentCount)
{
    MonoMethod* target = CaseMethod(className, method, argumentCount);
    EXPECT_NE(target, nullptr) << method;
    if (target == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(target, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

// The result is cast without a check, so the script method must return a string.
std::string InvokeBindingCaseString(const char* method, void** arguments, int argumentCount)
{
    MonoObject* result = InvokeBindingCase(method, arguments, argumentCount);
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}

// Null stays null, so a test can hand a null string to a script.
MonoString* TestString(const char* text) { return text != nullptr ? scripting_string_new(text) : nullptr; }

void RunDelayedCalls()
{
    GetDelayedCallManager().Update(DelayedCallManager::kDelayedInFrameUpdate);
}

// The pointer is set before the hooks are installed, and the destructor removes the hooks before
// clearing it, so a hook never outlives its target. Messages go to entries, formatted console
// prints to consoleLines.
BindingLogCapture::BindingLogCapture()
{
    gCapture = this;
    RegisterLogToConsole(&RecordEntry);
    SetLogEntryHandler(&RecordConsole);
}

BindingLogCapture::~BindingLogCapture()
{
    SetLogEntryHandler(nullptr);
    RegisterLogToConsole(nullptr);
    gCapture = nullptr;
}

// Returns the first entry that contains the text, or null; consoleLines is not searched. The
// pointer refers into the vector, so a message logged later can invalidate it.
const BindingLogEntry* BindingLogCapture::Find(const std::string& text) const
{
    for (const BindingLogEntry& entry : entries)
        if (entry.text.find(text) != std::string::npos)
            return &entry;
    return nullptr;
}
