// Writes the sample game's data folder:
//   MakeSampleGame <data folder> <OrlimEngine.dll> <the sample's Assembly-CSharp.dll>
// "mainData" holds the settings managers, the scripting manager and the boot scene;
// "level0" the playing scene, a small hierarchy with a script on every game object;
// "level1" the scene the playing scene loads additively; "sharedassets%d.assets"
// the script assets of each scene; "Managed" the two assemblies.

#include <cstdio>
#include <filesystem>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace fs = std::filesystem;

namespace
{
    // One script asset per class and scene, in that scene's shared assets.
    bool AddScript(DataFolderWriter& writer, int scene, Orlim::GameObject& gameObject, const char* className)
    {
        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName(className);
        script->InitializeAndRegisterScript("", className, "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(scene, *script);
        VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.AddComponent(scene, gameObject, VezeVezozazuv::GetClassIDStatic()));
        if (behaviour == nullptr)
            return false;
        GetScriptingSerializationHooks().setBehaviourScript(*behaviour, script->GetInstanceID());
        behaviour->SetEnabled(true);
        return true;
    }

    bool WriteScenes(const std::string& folder)
    {
        DataFolderWriter writer(folder);
        writer.GetPlayerSettings().productName = "Orlim Sample";
        writer.GetPlayerSettings().companyName = "Orlim";
        const int boot = writer.AddScene("Assets/Boot.scene");
        const int playing = writer.AddScene("Assets/Playing.scene");
        const int extra = writer.AddScene("Assets/Extra.scene");

        MonoManager* scripting = static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
        scripting->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
        writer.AddGlobalManager(*scripting);

        bool added = AddScript(writer, boot, writer.CreateGameObject(boot, "Boot"), "SampleBoot");

        Orlim::GameObject& rig = writer.CreateGameObject(playing, "Rig");
        Transform* rigTransform = rig.QueryComponent<Transform>();
        added &= AddScript(writer, playing, rig, "SampleDirector");
        Orlim::GameObject& mover = writer.CreateGameObject(playing, "Mover", rigTransform);
        mover.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        added &= AddScript(writer, playing, mover, "Mover");
        Orlim::GameObject& spinner = writer.CreateGameObject(playing, "Spinner", rigTransform);
        added &= AddScript(writer, playing, spinner, "Spinner");

        added &= AddScript(writer, extra, writer.CreateGameObject(extra, "Visitor"), "Visitor");
        return added && writer.Write();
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

    RuntimeInitialize();
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    const bool written = WriteScenes(data.string());
    CleanupEngine();
    CleanupPersistentManager();
    if (!written)
    {
        fprintf(stderr, "could not write the sample game into %s\n", data.c_str());
        return 1;
    }
    printf("sample game written to %s\n", data.c_str());
    return 0;
}
