#include "Tests/Integration/Physics2DDataFolder.h"

#include <filesystem>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/Physics2DObjectsWriter.h"

bool WritePhysics2DDropFolder(const std::string& dataFolder)
{
    std::error_code error;
    std::filesystem::create_directories(dataFolder, error);
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    bool written = false;
    {
        DataFolderWriter writer(dataFolder);
        writer.AddScene("Assets/Drop.scene");
        TimeManager& time = *static_cast<TimeManager*>(writer.Create(TimeManager::GetClassIDStatic()));
        time.SetFixedDeltaTime(0.02f);
        writer.AddGlobalManager(time);
        MonoManager& scripting = *static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
        scripting.SetAssemblyNames({ "OrlimEngine.dll", "", "Assembly-CSharp.dll" });
        writer.AddGlobalManager(scripting);

        Physics2DObjectsWriter physics(writer, 0);
        physics.GetSettings().SetGravity(Vector2f(0.0f, -9.81f));
        physics.AddBox("Ground", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(10.0f, 1.0f), false);
        Orlim::GameObject& box = physics.AddBox("Box", Vector3f(0.0f, 10.0f, 0.0f), Vector2f(1.0f, 1.0f), true);

        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName("RestReporter");
        script->InitializeAndRegisterScript("", "RestReporter", "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(0, *script);
        Object* behaviour = writer.AddComponent(0, box, VezeVezozazuv::GetClassIDStatic());
        if (behaviour != nullptr)
            GetScriptingSerializationHooks().setBehaviourScript(*static_cast<VezeVezozazuv*>(behaviour), script->GetInstanceID());
        written = behaviour != nullptr && writer.Write();
    }
    CleanupEngine();
    CleanupPersistentManager();
    return written;
}
