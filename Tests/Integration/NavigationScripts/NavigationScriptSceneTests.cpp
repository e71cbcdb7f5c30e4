// A written scene played by the headless player in-process: a script sends its
// navigation agent along a walkway whose gap only an off-mesh link bridges, and
// reads back through the script calls what the agent did.
#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "Runtime/AI/Internal/Components/NavMeshAgent.h"
#include "Runtime/AI/Internal/Components/OffMeshLink.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/AI/Internal/NavMeshSettings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Integration/ScriptedBatchPlayer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

namespace fs = std::filesystem;

namespace
{
// Simulated time again: the test adds this step before every frame, so its 600 frames are 12
// seconds for the script and the agent however fast they run.
const double kFrameStep = 0.02;
double s_Clock = 0.0;
double FixedClock() { return s_Clock; }
void NoSleep(double) {}
bool Quiet(LogType, const char*, va_list) { return false; }

// Adds an object to scene 0, the only scene, and sets its position before anything is written.
Orlim::GameObject& PlacedObject(DataFolderWriter& writer, const char* name, const Vector3f& position)
{
    Orlim::GameObject& object = writer.CreateGameObject(0, name);
    object.QueryComponent<Transform>()->SetPosition(position);
    return object;
}

// Two tiles of 2 × 2 quads, x 0..4 and 8..12 on z 0..4, with nothing between them; a
// link from (3.5, 0, 2) to (8.5, 0, 2); the agent at (1, 0, 2) with its script.
void WriteWalkwayFolder(const fs::path& data)
{
    fs::create_directories(data / "Managed");
    // copy_file fails if the target exists, so the folder has to be fresh; the test removes the
    // root before calling this.
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", data / "Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", data / "Managed/Assembly-CSharp.dll");
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    {
        // The block ends the writer's life before the engine is shut down below.
        DataFolderWriter writer(data.string());
        writer.AddScene("Assets/Walkway.scene");
        MonoManager* scripting = static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
        // The script's assembly has to be in this list under the same name that the MonoScript
        // below and ScriptReport use, or the class could not be found.
        scripting->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
        writer.AddGlobalManager(*scripting);

        NavMeshData* navigation = static_cast<NavMeshData*>(writer.Create(NavMeshData::GetClassIDStatic()));
        navigation->SetName("Walkway");
        navigation->SetNavMeshParams(NavMeshParams{ 4.0f, 2.0f, 0.5f, 0.5f, 0.25f });
        // Tile indices count in steps of 4 units, so index 0 covers x 0 to 4 and index 2 covers x
        // 8 to 12. Leaving out index 1 makes the gap from 4 to 8.
        for (int tileX : { 0, 2 })
        {
            const std::vector<uint8_t> block = WriteNavMeshTile(MakeQuadGridTile(tileX, 0, 4.0f, 2));
            NavMeshTileData tile;
            tile.m_MeshData.assign(block.begin(), block.end());
            navigation->GetNavMeshTiles().push_back(tile);
        }
        writer.AddSharedAsset(0, *navigation);
        NavMeshSettings* settings = static_cast<NavMeshSettings*>(writer.Create(NavMeshSettings::GetClassIDStatic()));
        settings->SetNavMeshData(navigation);
        writer.AddSceneObject(0, *settings);

        Orlim::GameObject& start = PlacedObject(writer, "Near end", Vector3f(3.5f, 0, 2));
        Orlim::GameObject& end = PlacedObject(writer, "Far end", Vector3f(8.5f, 0, 2));
        // The link takes its ends from the two other objects' transforms, each half a unit inside
        // its tile's edge at 4 or 8. The object that carries it stands over the gap, and its name
        // is the one the script's report gives back.
        OffMeshLink& link = *static_cast<OffMeshLink*>(writer.AddComponent(0, PlacedObject(writer, "Bridge", Vector3f(6, 0, 2)), OffMeshLink::GetClassIDStatic()));
        link.SetStartTransform(start.QueryComponent<Transform>());
        link.SetEndTransform(end.QueryComponent<Transform>());

        Orlim::GameObject& walker = PlacedObject(writer, "Walker", Vector3f(1, 0, 2));
        ASSERT_NE(writer.AddComponent(0, walker, NavMeshAgent::GetClassIDStatic()), nullptr);
        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName("WalkAcrossTheLink");
        script->InitializeAndRegisterScript("", "WalkAcrossTheLink", "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(0, *script);
        // The script sits on the same object as the agent. It is attached by the MonoScript's
        // instance ID, so the MonoScript has to be created first.
        VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.AddComponent(0, walker, VezeVezozazuv::GetClassIDStatic()));
        ASSERT_NE(behaviour, nullptr);
        GetScriptingSerializationHooks().setBehaviourScript(*behaviour, script->GetInstanceID());
        ASSERT_TRUE(writer.Write());
    }
    // The built-in resources a built game carries beside its data.
    ASSERT_TRUE(WriteBuiltinResources((data.parent_path() / "Contents").string()));
    CleanupEngine();
    CleanupPersistentManager();
}

// Calls the script class's Report without an object and expects a string back. A null result
// becomes "<null>", which fails the comparison with a readable message. The scripting runtime must
// still be up, so this has to come before the player's clean-up.
std::string ScriptReport()
{
    ScriptingInvocation report(scripting_class_from_fullname("Assembly-CSharp.dll", "", "WalkAcrossTheLink"), "Report");
    MonoObject* result = report.Invoke();
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}
}

// Writes the scene, plays it for a fixed number of frames, collects every result while the player
// is alive, then cleans up and compares. Checking last lets a wrong result be reported without
// leaving the player or the folder behind.
TEST(NavigationScriptScene, AScriptedAgentCrossesTheLinkArrivesAndStops)
{
    const fs::path root = fs::temp_directory_path() / ("OrlimNavigationScripts-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path data = root / "Data";
    const std::string savedDirectory = File::GetCurrentDirectory();
    WriteWalkwayFolder(data);

    s_Clock = 0.0;
    SetLogEntryHandler(&Quiet);
    ASSERT_TRUE(StartScriptedBatchPlayer(root, data, &FixedClock, &NoSleep));

    std::string report;
    // There is no early stop on arrival: the frames that remain show that the agent stays where it
    // stopped.
    for (int frame = 0; frame < 600; ++frame)
    {
        s_Clock += kFrameStep;
        PlayerLoop(true);
    }
    report = ScriptReport();

    std::vector<Object*> agents;
    Object::FindObjectsOfType(NavMeshAgent::GetClassIDStatic(), &agents);
    ASSERT_EQ(agents.size(), 1u);
    // Copied out now, because the agent does not outlive the clean-up below.
    const Vector3f at = static_cast<NavMeshAgent*>(agents[0])->GetPosition();

    // The runtime's root domain goes at the program's end, once the results are reported.
    EXPECT_TRUE(PlayerCleanupBeforeExit(false));
    // Put back before the folder is removed, so the process is not left with a current directory
    // that is gone.
    File::SetCurrentDirectory(savedDirectory);
    SetIsBatchmode(false);
    SetLogEntryHandler(nullptr);
    fs::remove_all(root);

    // Destination taken, the bridge crossed, nothing left to walk and standing still.
    EXPECT_EQ(report, "True Bridge 0 0");
    // x 11 is on the far tile, 10 units from the start at x 1, so the agent can only have come
    // over the link. The tolerance of 0.05 allows for where braking leaves it.
    EXPECT_NEAR(at.x, 11.0f, 0.05f);
    EXPECT_NEAR(at.z, 2.0f, 0.05f);
}
