/*
 * Writes small data folders for 2D physics tests, each holding one scene, its managers and a
 * scripted box above a ground box. The four public functions differ only in the script name, the
 * trigger and the edge damage they pass to one shared writer function. That function starts the
 * engine without graphics, builds the objects in memory, writes them out and shuts the engine down
 * again before it returns.
 */
#include "Tests/Integration/Physics2DDataFolder.h"

#include <filesystem>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/Physics2DObjectsWriter.h"

namespace
{
// The drop scene with the script on the box; the trigger only when asked.
enum class EdgeDamage { kNone, kListed, kUnlisted };

bool WriteDropScene(const std::string& dataFolder, const char* scriptName, bool withTrigger, EdgeDamage edge = EdgeDamage::kNone)
{
    // With an error_code, a folder that cannot be created raises no exception here; one that
    // already exists is no error.
    std::error_code error;
    std::filesystem::create_directories(dataFolder, error);
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    bool written = false;
    {
        // The inner block ends the lifetime of both writers before CleanupEngine runs; only the
        // result flag outlives it.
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
        if (withTrigger)
        {
            Orlim::GameObject& trigger = physics.AddBox("Trigger", Vector3f(0.0f, 5.0f, 0.0f), Vector2f(4.0f, 1.0f), false);
            trigger.QueryComponent<BoxCollider2D>()->SetIsTrigger(true);
        }
        if (edge != EdgeDamage::kNone)
        {
            // Made active with a Transform, which is then taken off (it stays in the scene, owned by none).
            Orlim::GameObject& broken = writer.CreateGameObject(0, "Edge Without Transform");
            broken.RemoveComponentAtIndex(0);
            writer.AddComponent(0, broken, EdgeCollider2D::GetClassIDStatic());
            // With the Transform removed, the collider is the list's only entry, at index 0, so
            // that is the slot emptied here. Clearing it before the collider is added would leave
            // the collider listed.
            if (edge == EdgeDamage::kUnlisted)
                broken.SetComponentAtIndexInternal(PPtr<Orlim::Component>(), 0);
        }
        // The box's underside starts at 9.5 and the ground's top is at 0.5, so it falls 9 units in
        // about sqrt(2 * 9 / 9.81) = 1.35 s, ahead of RestReporter's first reading at 2 s.
        Orlim::GameObject& box = physics.AddBox("Box", Vector3f(0.0f, 10.0f, 0.0f), Vector2f(1.0f, 1.0f), true);

        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName(scriptName);
        script->InitializeAndRegisterScript("", scriptName, "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(0, *script);
        Object* behaviour = writer.AddComponent(0, box, VezeVezozazuv::GetClassIDStatic());
        if (behaviour != nullptr)
            GetScriptingSerializationHooks().setBehaviourScript(*static_cast<VezeVezozazuv*>(behaviour), script->GetInstanceID());
        // Without the behaviour, the && skips Write and the function returns false.
        written = behaviour != nullptr && writer.Write();
    }
    // Shutdown runs in the reverse order of the start, and also when writing failed.
    CleanupEngine();
    CleanupPersistentManager();
    return written;
}
}

bool WritePhysics2DDropFolder(const std::string& dataFolder)
{
    return WriteDropScene(dataFolder, "RestReporter", false);
}

bool WritePhysics2DContactFolder(const std::string& dataFolder)
{
    return WriteDropScene(dataFolder, "ContactReporter2D", true);
}

bool WritePhysics2DDropFolderWithEdgeWithoutTransform(const std::string& dataFolder, bool listed)
{
    // Both values of listed add the damaged object; kNone is never passed from here.
    return WriteDropScene(dataFolder, "RestReporter", false, listed ? EdgeDamage::kListed : EdgeDamage::kUnlisted);
}

bool WritePhysics2DPlatformFolder(const std::string& dataFolder)
{
    return WriteDropScene(dataFolder, "PlatformRider2D", false);
}
