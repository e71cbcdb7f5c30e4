// Writes the sample game's data folder:
//   MakeSampleGame <data folder> <OrlimEngine.dll> <the sample's Assembly-CSharp.dll>
// "mainData" holds the settings managers, the scripting manager and the boot scene;
// "level0" the playing scene, a small hierarchy with a script on every game object;
// "level1" the scene the playing scene loads additively; "sharedassets%d.assets"
// the script assets of each scene; "Managed" the two assemblies. The scripts take
// their settings from serialized fields, so the tool runs the managed runtime over
// the Managed folder it writes to lay the fields out from the compiled classes.

#include <cstdio>
#include <filesystem>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/ScriptFieldWriter.h"

namespace fs = std::filesystem;

namespace
{
    // One script asset per class and scene, in that scene's shared assets, and a
    // component of its class on the game object. Null when the class is not in the
    // loaded assemblies.
    VezeVezozazuv* AddScript(DataFolderWriter& writer, int scene, Orlim::GameObject& gameObject, const char* className)
    {
        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName(className);
        script->InitializeAndRegisterScript("", className, "", "Assembly-CSharp.dll", false);
        script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        writer.AddSharedAsset(scene, *script);
        if (script->GetClass() == nullptr)
        {
            fprintf(stderr, "the script class %s is not in Assembly-CSharp.dll\n", className);
            return nullptr;
        }
        VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.AddComponent(scene, gameObject, VezeVezozazuv::GetClassIDStatic()));
        if (behaviour == nullptr)
            return nullptr;
        behaviour->SetClass(script->GetClass());
        behaviour->SetEnabled(true);
        return behaviour->GetScript().GetInstanceID() == script->GetInstanceID() ? behaviour : nullptr;
    }

    // False, with the field's name on the error stream, when a script lacks a field
    // of that name and type: the tool and the scripts went out of step.
    bool Check(bool set, const char* className, const char* field)
    {
        if (!set)
            fprintf(stderr, "the script %s has no serialized field %s of that type\n", className, field);
        return set;
    }

    bool WriteScenes(const std::string& folder)
    {
        DataFolderWriter writer(folder);
        writer.GetPlayerSettings().productName = "Orlim Sample";
        writer.GetPlayerSettings().companyName = "Orlim";
        const int boot = writer.AddScene("Assets/Boot.scene");
        const int playing = writer.AddScene("Assets/Playing.scene");
        const int extra = writer.AddScene("Assets/Extra.scene");

        // The scripting manager of the data folder is the running one: loading its
        // assemblies gives the script classes whose fields are written.
        MonoManager* scripting = static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
        scripting->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
        scripting->AwakeFromLoad(kDefaultAwakeFromLoad);
        writer.AddGlobalManager(*scripting);

        VezeVezozazuv* sampleBoot = AddScript(writer, boot, writer.CreateGameObject(boot, "Boot"), "SampleBoot");

        Orlim::GameObject& rig = writer.CreateGameObject(playing, "Rig");
        Transform* rigTransform = rig.QueryComponent<Transform>();
        VezeVezozazuv* director = AddScript(writer, playing, rig, "SampleDirector");
        Orlim::GameObject& moverObject = writer.CreateGameObject(playing, "Mover", rigTransform);
        moverObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        VezeVezozazuv* mover = AddScript(writer, playing, moverObject, "Mover");
        VezeVezozazuv* spinner = AddScript(writer, playing, writer.CreateGameObject(playing, "Spinner", rigTransform), "Spinner");
        VezeVezozazuv* visitor = AddScript(writer, extra, writer.CreateGameObject(extra, "Visitor"), "Visitor");
        if (sampleBoot == nullptr || director == nullptr || mover == nullptr || spinner == nullptr || visitor == nullptr)
            return false;

        // The settings of the run; every script's own defaults differ from them.
        bool set = Check(ScriptFieldWriter(*sampleBoot).SetInt("m_CaptureFramerate", 30), "SampleBoot", "m_CaptureFramerate");
        ScriptFieldWriter directorFields(*director);
        set &= Check(directorFields.SetInt("m_AdditiveLoadFrame", 15), "SampleDirector", "m_AdditiveLoadFrame");
        set &= Check(directorFields.SetInt("m_QuitFrame", 120), "SampleDirector", "m_QuitFrame");
        set &= Check(directorFields.SetString("m_ExtraSceneName", "Extra"), "SampleDirector", "m_ExtraSceneName");
        set &= Check(directorFields.SetInt("m_ExtraSceneIndex", extra), "SampleDirector", "m_ExtraSceneIndex");
        ScriptFieldWriter moverFields(*mover);
        set &= Check(moverFields.SetVector3("m_Velocity", 1.0f, 0.0f, 0.0f), "Mover", "m_Velocity");
        set &= Check(moverFields.SetFloat("m_ReportInterval", 1.0f), "Mover", "m_ReportInterval");
        set &= Check(ScriptFieldWriter(*spinner).SetFloat("m_DegreesPerSecond", 90.0f), "Spinner", "m_DegreesPerSecond");
        return set && writer.Write();
    }
}

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: %s <data folder> <OrlimEngine.dll> <Assembly-CSharp.dll>\n", argv[0]);
        return 2;
    }
    const fs::path data = argv[1];
    std::error_code error;
    fs::remove_all(data, error);
    fs::create_directories(data / "Managed");
    fs::copy_file(argv[2], data / "Managed/OrlimEngine.dll", fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::copy_file(argv[3], data / "Managed/Assembly-CSharp.dll", fs::copy_options::overwrite_existing, error);
    if (error)
    {
        fprintf(stderr, "could not copy the assemblies into %s: %s\n", data.c_str(), error.message().c_str());
        return 1;
    }

    // The assemblies are found as the player finds them, "Managed/<name>" from the
    // data folder; the files are written there by their bare names.
    const fs::path folder = fs::absolute(data);
    RuntimeInitialize();
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    File::SetCurrentDirectory(folder.string());
    bool written = false;
    if (InitializeMonoFromMain({(folder / "Managed").string()}, (folder / "Managed/etc").string(), 0, nullptr))
    {
        // The built-in resources (the error shader and the other built-in shaders) go
        // beside the data folder, where a player with "Data" beside it looks.
        written = WriteScenes(folder.string()) && WriteBuiltinResources(folder.parent_path().string());
        CleanupEngine();
        // The managed runtime goes once no engine object can call into it any more.
        CleanupMono();
    }
    else
    {
        fprintf(stderr, "the managed runtime could not be started over %s\n", (folder / "Managed").c_str());
        CleanupEngine();
    }
    CleanupPersistentManager();
    if (!written)
    {
        fprintf(stderr, "could not write the sample game into %s\n", data.c_str());
        return 1;
    }
    printf("sample game written to %s\n", data.c_str());
    return 0;
}
