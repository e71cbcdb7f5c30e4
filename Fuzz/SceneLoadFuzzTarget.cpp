#include "Fuzz/SceneLoadFuzzTarget.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/LoadSceneOperation.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingFieldAccess.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommandHandlers.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/ScriptFieldWriter.h"

namespace fs = std::filesystem;

namespace
{
    const char kFuzzedScene[] = "level0";
    // Local identifiers past this only grow the instance-ID counter: a long run would
    // exhaust it and then refuse every scene, which teaches the fuzzer nothing.
    const int64_t kHighestFuzzedLocalIdentifier = 1 << 16;
    // The seeds hold under twenty objects. A mutated object table can name thousands
    // over the same few bytes; each then costs the load, the awake, the unload and
    // every walk of the object table, and a long run drifts to such worlds and slows
    // to a crawl without reaching new code.
    const size_t kMostFuzzedObjects = 64;

    bool QuietConsole(LogType, const char*, va_list) { return false; }

    bool g_Started = false;
    fs::path g_Root;

    fs::path DataFolder() { return g_Root / "Data"; }

    bool CopyAssemblies(const fs::path& data)
    {
        fs::create_directories(data / "Managed");
        std::error_code error;
        fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", data / "Managed/OrlimEngine.dll", fs::copy_options::overwrite_existing, error);
        fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", data / "Managed/Assembly-CSharp.dll", fs::copy_options::overwrite_existing, error);
        return !error;
    }

    // The style script's fields: one style and an array of a null element and a second
    // style, whose members differ from a new style's.
    bool FillStyleFields(VezeVezozazuv& behaviour)
    {
        ScriptFieldWriter fields(behaviour);
        MonoObject* button = fields.SetNewObject("style");
        GUIStyle* native = Converter_SimpleNativeClass<GUIStyle>::NativeOf(button);
        if (native == nullptr)
            return false;
        native->m_Name = "seed-button";
        native->SetStyleState(1, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), nullptr);
        native->m_Border.m_Left = 6;
        native->m_FixedHeight = 20.0f;
        native->m_FontSize = 13;
        native->m_WordWrap = true;
        MonoObject* label = CreateScriptingObjectWithConstructor(mono_object_get_class(button));
        GUIStyle* second = Converter_SimpleNativeClass<GUIStyle>::NativeOf(label);
        if (second == nullptr)
            return false;
        second->m_Name = "seed-label";
        second->m_StretchHeight = true;
        return fields.SetObjectArray("styles", { nullptr, label }) && fields.SetInt("after", 11);
    }

    // The fields as the script's own Fill sets them.
    bool FillByScript(VezeVezozazuv& behaviour)
    {
        ScriptingInvocation fill(behaviour.GetInstance(), "Fill");
        MonoException* exception = nullptr;
        fill.Invoke(&exception);
        return exception == nullptr;
    }

    // A curve of one key and a rect offset between two ints, as the script fills them.
    bool FillCurveFields(VezeVezozazuv& behaviour)
    {
        return FillByScript(behaviour) && ScriptFieldWriter(behaviour).SetInt("after", 13);
    }

    struct SceneScript
    {
        const char* gameObject;
        const char* className;
        // Fills the fields of the seed written with the managed runtime running; null: none.
        bool (*fillFields)(VezeVezozazuv&);
    };
    const SceneScript kSceneScripts[] = {
        { "Enabled", "SceneEnabled", nullptr },
        { "Kinds", "AllKinds", nullptr },
        { "Collections", "Collections", nullptr },
        { "References", "References", nullptr },
        { "Styles", "GUIStyleHolder", &FillStyleFields },
        { "Curves", "CurveAndOffsetFields", &FillCurveFields },
        { "CurveCollections", "CurveCollections", &FillByScript },
    };

    // Scene 0 in "mainData" with the scripting manager; scene 1, the fuzzed one, a small
    // hierarchy of game objects with transforms and one script component each, whose
    // script assets lie in "sharedassets1.assets". With the managed runtime running,
    // the style script's fields are filled and written too.
    bool WriteScriptedScenes(const fs::path& data, const SerializedFileWriterOptions& options, bool withFields)
    {
        DataFolderWriter writer(data.string(), options);
        writer.AddScene("Assets/Boot.scene");
        writer.AddScene("Assets/Fuzzed.scene");
        MonoManager* scripting = static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
        scripting->SetAssemblyNames({ "OrlimEngine.dll", "", "Assembly-CSharp.dll" });
        if (withFields)
            scripting->AwakeFromLoad(kDefaultAwakeFromLoad);
        writer.AddGlobalManager(*scripting);
        writer.CreateGameObject(0, "Boot");

        Orlim::GameObject& root = writer.CreateGameObject(1, "Root");
        for (const SceneScript& entry : kSceneScripts)
        {
            MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
            script->SetName(entry.className);
            script->InitializeAndRegisterScript("", entry.className, "", "Assembly-CSharp.dll", false);
            writer.AddSharedAsset(1, *script);
            Orlim::GameObject& gameObject = writer.CreateGameObject(1, entry.gameObject, root.QueryComponent<Transform>());
            VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.AddComponent(1, gameObject, VezeVezozazuv::GetClassIDStatic()));
            if (behaviour == nullptr)
                continue;
            if (!withFields || entry.fillFields == nullptr)
            {
                GetScriptingSerializationHooks().setBehaviourScript(*behaviour, script->GetInstanceID());
                continue;
            }
            script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            if (script->GetClass() == nullptr)
                return false;
            behaviour->SetClass(script->GetClass());
            if (!entry.fillFields(*behaviour))
                return false;
        }
        return writer.Write();
    }

    bool WriteScriptedFolder(const fs::path& data, const SerializedFileWriterOptions& options)
    {
        if (!CopyAssemblies(data))
            return false;
        InitPathNamePersistentManager();
        InitializeEngineNoGraphics();
        const bool written = WriteScriptedScenes(data, options, false);
        CleanupEngine();
        CleanupPersistentManager();
        return written;
    }

    // The folder again with the managed runtime running: the style and curve fields are written.
    // The runtime starts once per process, so this comes last.
    bool WriteStyledFolder(const fs::path& data)
    {
        if (!CopyAssemblies(data))
            return false;
        InitPathNamePersistentManager();
        InitializeEngineNoGraphics();
        // The scripting manager finds its assemblies as "Managed/<name>" from the data folder.
        const std::string directory = File::GetCurrentDirectory();
        File::SetCurrentDirectory(fs::absolute(data).string());
        bool written = false;
        if (InitializeMonoFromMain({ (data / "Managed").string() }, (data / "Managed/etc").string(), 0, nullptr))
        {
            written = WriteScriptedScenes(data, SerializedFileWriterOptions(), true);
            CleanupEngine();
            // Its root domain goes at the end of the process (FinishMonoCleanup).
            BeginMonoCleanup();
        }
        else
            CleanupEngine();
        File::SetCurrentDirectory(directory);
        CleanupPersistentManager();
        return written;
    }

    bool StartPlayer()
    {
        RuntimeInitialize();
        g_Root = fs::temp_directory_path() / ("OrlimSceneLoadFuzz-" + std::to_string(getpid()));
        fs::remove_all(g_Root);
        if (!WriteScriptedFolder(DataFolder(), SerializedFileWriterOptions()))
            return false;
        SetIsBatchmode(true);
        if (getenv("ORLIM_FUZZ_VERBOSE") == nullptr)
            SetLogEntryHandler(&QuietConsole);
        if (!InitializeMonoFromMain({ (DataFolder() / "Managed").string() }, (g_Root / "Contents/Data/Managed/etc").string(), 0, nullptr))
            return false;
        if (!PlayerInitEngineNoGraphics(DataFolder().string(), (g_Root / "Contents").string()) || !PlayerInitEngineGraphics(true))
            return false;
        SwitchToBatchmode();
        PlayerLoadFirstScene();
        PlayerInitState();
        // A game keeps a collider across its scene loads: the physics scene then
        // survives each unload, where an empty one is made anew every run. Far below
        // the scenes, it touches nothing of theirs.
        Orlim::GameObject& kept = CreateGameObject("KeptCollider", "Transform", "BoxCollider", nullptr);
        kept.QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, -100000.0f, 0.0f));
        DontDestroyOnLoad(kept);
        return true;
    }

    // Files whose identifiers only exhaust the counter, or whose worlds are too big to
    // load fast, are not worth a run (see above).
    bool IsFuzzableWorld(const uint8_t* bytes, size_t size)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(bytes, bytes + size);
        SerializedFile* file = ORLIM_NEW(SerializedFile, kMemSerialization)();
        bool fuzzable = true;
        if (file->InitializeRead(ORLIM_NEW(MemoryCacheReader, kMemFile)(data), ResourceImageGroup(), 0) == 0)
            fuzzable = file->GetHighestID() <= kHighestFuzzedLocalIdentifier && file->GetObjects().size() <= kMostFuzzedObjects;
        file->Release();
        return fuzzable;
    }
}

bool FuzzSceneLoadOnce(const uint8_t* bytes, size_t size)
{
    if (!g_Started)
    {
        g_Started = true;
        if (!StartPlayer())
        {
            fprintf(stderr, "the scene-load fuzz player did not start\n");
            abort();
        }
    }
    if (!IsFuzzableWorld(bytes, size))
        return false;

    PersistentManager& persistent = GetPersistentManager();
    persistent.UnloadStream(kFuzzedScene, true);
    persistent.RemoveObjectsFromPath(kFuzzedScene);
    {
        std::ofstream scene(DataFolder() / kFuzzedScene, std::ios::binary | std::ios::trunc);
        scene.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    }
    LoadSceneOperation* operation = LoadSceneOperation::LoadScene(kFuzzedScene, "sharedassets1.assets", 1, LoadSceneOperation::kLoadSceneSingle, true);
    // The player's own wait sleeps 10 ms a step, most of a run: the steps are the same
    // without it, the loading thread given the processor in between.
    PreloadManager& preload = GetPreloadManager();
    while (preload.IsLoadingOrQueued())
    {
        preload.UpdatePreloadingSingleStep(PreloadManager::kUpdatePreloadingWaitForAll);
        std::this_thread::yield();
    }
    operation->Release();
    PlayerLoop(true);
    return true;
}

void StopSceneLoadFuzzPlayer()
{
    if (!g_Started)
        return;
    PlayerCleanupBeforeExit(true);
    SetLogEntryHandler(nullptr);
    SetIsBatchmode(false);
    fs::remove_all(g_Root);
    g_Started = false;
}

bool WriteSceneLoadSeeds(const std::string& folder)
{
    struct Form { const char* name; SerializedFileWriterOptions options; };
    SerializedFileWriterOptions plain;
    plain.typeTrees = false;
    SerializedFileWriterOptions big;
    big.bigEndian = true;
    SerializedFileWriterOptions older;
    older.version = 9;
    const Form kForms[] = { { "typetrees", SerializedFileWriterOptions() }, { "plain", plain }, { "big-endian", big }, { "version9", older } };

    RuntimeInitialize();
    const fs::path scratch = fs::temp_directory_path() / ("OrlimSceneLoadSeeds-" + std::to_string(getpid()));
    bool written = true;
    for (const Form& form : kForms)
    {
        fs::remove_all(scratch);
        std::error_code error;
        written = written && WriteScriptedFolder(scratch / "Data", form.options);
        fs::copy_file(scratch / "Data" / kFuzzedScene, fs::path(folder) / (std::string("seed-scene-") + form.name), fs::copy_options::overwrite_existing, error);
        written = written && !error;
    }
    fs::remove_all(scratch);
    std::error_code error;
    written = written && WriteStyledFolder(scratch / "Data");
    fs::copy_file(scratch / "Data" / kFuzzedScene, fs::path(folder) / "seed-scene-styles", fs::copy_options::overwrite_existing, error);
    fs::remove_all(scratch);
    return written && !error;
}
