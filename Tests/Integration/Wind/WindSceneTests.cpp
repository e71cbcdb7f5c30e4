// A written scene played by the headless player in-process: a directional wind zone
// blows a loaded tree wind (ticked each frame as a renderer would) and the particles of
// a system with external forces, until a script calms the zone.
#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Integration/ScriptedBatchPlayer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Tools/DataFolderWriter/ParticleSystemWriter.h"

namespace fs = std::filesystem;

namespace
{
// A power of two, so the clock's running sum stays exact in binary: 64 steps make precisely one
// second, and a strength of 2 adds exactly 0.03125 to the speed per frame.
const double kFrameStep = 1.0 / 64.0;
// Stands still unless the test's frame loop moves it, which makes every frame's delta independent
// of how fast the machine runs.
double s_Clock = 0.0;
double FixedClock() { return s_Clock; }
void NoSleep(double) {}
bool Quiet(LogType, const char*, va_list) { return false; }

// "Wind": a directional zone along +z, main strength 2, no pulse, with the calming
// script. "Drifter": one resting particle without gravity, pushed by external forces.
// "TreeWind": a wind asset with its default settings.
void WriteWindFolder(const fs::path& data)
{
    fs::create_directories(data / "Managed");
    // With no options given, copy_file fails on an existing target, so the folder has to be empty
    // when this runs; the test clears it first.
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", data / "Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", data / "Managed/Assembly-CSharp.dll");
    // Engine and persistent manager are up only while the folder is written. Both are closed again
    // below, in reverse order, so the player starts them itself and gets its objects from the
    // written files.
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    {
        // The inner scope ends the writer's life before CleanupEngine runs.
        DataFolderWriter writer(data.string());
        writer.AddScene("Assets/Wind.scene");
        MonoManager* scripting = static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
        scripting->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
        writer.AddGlobalManager(*scripting);

        Orlim::GameObject& wind = writer.CreateGameObject(0, "Wind");
        WindZone* zone = static_cast<WindZone*>(writer.AddComponent(0, wind, WindZone::GetClassIDStatic()));
        ASSERT_NE(zone, nullptr);
        zone->SetWindMain(2.0f);
        // Without a pulse the zone's force is constant, which is what lets the test expect the
        // same speed gain in every frame.
        zone->SetWindPulseMagnitude(0.0f);
        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName("WindCalmer");
        script->InitializeAndRegisterScript("", "WindCalmer", "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(0, *script);
        VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.AddComponent(0, wind, VezeVezozazuv::GetClassIDStatic()));
        ASSERT_NE(behaviour, nullptr);
        // The behaviour is tied to its script by instance ID, so the script must have been created
        // first.
        GetScriptingSerializationHooks().setBehaviourScript(*behaviour, script->GetInstanceID());

        ParticleSystemWriter particles(writer, 0);
        ParticleSystemSettings drifter;
        // Duration and lifetime both outlast the 12 second run, and a zero rate with a single
        // burst of one leaves exactly one particle to follow.
        drifter.duration = 100.0f;
        drifter.rate = 0.0f;
        drifter.burstCount = 1;
        drifter.burstParticles = 1;
        // Starting at rest, the particle owes all its later speed to the wind.
        drifter.startSpeed = 0.0f;
        drifter.startLifetime = 100.0f;
        drifter.worldSpace = true;
        ParticleSystem& system = particles.AddSystem("Drifter", Vector3f(0, 0, 0), drifter);
        system.GetExternalForcesModule().SetEnabled(true);

        SpeedTreeWindAsset* asset = static_cast<SpeedTreeWindAsset*>(writer.Create(SpeedTreeWindAsset::GetClassIDStatic()));
        asset->SetName("TreeWind");
        writer.AddSharedAsset(0, *asset);
        ASSERT_TRUE(writer.Write());
    }
    // The built-in resources a built game carries beside its data.
    ASSERT_TRUE(WriteBuiltinResources((data.parent_path() / "Contents").string()));
    CleanupEngine();
    CleanupPersistentManager();
}

// Null when no object of the type is loaded; callers check before use.
template<class T> T* FindFirst()
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(T::GetClassIDStatic(), &found);
    return found.empty() ? nullptr : static_cast<T*>(found[0]);
}

// Calls into the script runtime, so it has to run before the player is cleaned up. A null result
// becomes readable text and simply fails the comparison.
std::string CalmerReport()
{
    ScriptingInvocation report(scripting_class_from_fullname("Assembly-CSharp.dll", "", "WindCalmer"), "Report");
    MonoObject* result = report.Invoke();
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}
}

TEST(WindScene, ADirectionalZoneBlowsTreesAndParticlesUntilAScriptCalmsIt)
{
    // The process ID keeps runs at the same time apart; a folder left under the same name is
    // removed next.
    const fs::path root = fs::temp_directory_path() / ("OrlimWind-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path data = root / "Data";
    const std::string savedDirectory = File::GetCurrentDirectory();
    WriteWindFolder(data);

    s_Clock = 0.0;
    SetLogEntryHandler(&Quiet);
    ASSERT_TRUE(StartScriptedBatchPlayer(root, data, &FixedClock, &NoSleep));
    SpeedTreeWindAsset* asset = FindFirst<SpeedTreeWindAsset>();
    ParticleSystem* drifter = FindFirst<ParticleSystem>();
    ASSERT_NE(asset, nullptr);
    ASSERT_NE(drifter, nullptr);
    SpeedTreeWindManager& manager = *SpeedTreeWindManager::GetInstance();

    // Declared outside the loop because each tick is handed the same slot and times as the frame
    // before.
    SpeedTreeLocalWind* slot = nullptr;
    SpeedTreeWindTimes times;
    const AABB treeBounds(Vector3f(3, 2, 0), Vector3f(1, 2, 1));
    float blownTable[4] = {};
    float lastSpeed = 0.0f;
    float worstBlownStep = 0.0f, worstCalmStep = 0.0f;
    int blownSteps = 0, calmSteps = 0;
    // 768 frames of 1/64 s: 12 seconds of game time.
    for (int frame = 0; frame < 12 * 64; ++frame)
    {
        s_Clock += kFrameStep;
        // Drawn while rendering frame n, advanced at the start of frame n + 1.
        manager.TickWind(times, slot, treeBounds, asset);
        PlayerLoop(true);
        // The particle arrays are read just below, so the update jobs must have finished.
        ParticleSystem::SyncJobs();
        if (drifter->GetParticles().array_size() != 1)
            continue;
        const float speed = drifter->GetParticles().velocity[0].z;
        const double time = GetTimeManager().GetCurTime();
        // The stretch from 9.5 to 10.5 s is left unmeasured, so neither window depends on the
        // exact frame in which the zone is calmed.
        if (time > 1.0 && time < 9.5)
        {
            worstBlownStep = std::max(worstBlownStep, std::fabs(speed - lastSpeed - 2.0f * float(kFrameStep)));
            ++blownSteps;
        }
        // Later frames overwrite earlier ones, so the copy that remains is from just before 9.5 s,
        // past the end of the rise at 1.875 + 7.5 = 9.375 s.
        if (time > 9.0 && time < 9.5)
            std::copy(asset->GetWind().GetShaderTable(), asset->GetWind().GetShaderTable() + 4, blownTable);
        if (time > 10.5)
        {
            worstCalmStep = std::max(worstCalmStep, std::fabs(speed - lastSpeed));
            ++calmSteps;
        }
        lastSpeed = speed;
    }
    // Report and target strength are taken while the player still lives; the checks after the
    // cleanup use only these local copies.
    const std::string report = CalmerReport();
    const float calmTarget = asset->GetWind().GetTargetStrength();

    // The runtime's root domain goes at the program's end, once the results are reported.
    EXPECT_TRUE(PlayerCleanupBeforeExit(false));
    // Directory, batch mode and log handler are process-wide, so they are put back for the tests
    // that follow.
    File::SetCurrentDirectory(savedDirectory);
    SetIsBatchmode(false);
    SetLogEntryHandler(nullptr);
    fs::remove_all(root);

    EXPECT_EQ(report, "2 0 0") << "the script read the stored zone and wrote its main strength";
    // After the 1.875 s turn and the 7.5 s rise: along +z at full table strength.
    EXPECT_NEAR(blownTable[0], 0.0f, 1e-5f);
    EXPECT_NEAR(blownTable[1], 0.0f, 1e-5f);
    EXPECT_NEAR(blownTable[2], 1.0f, 1e-5f);
    EXPECT_EQ(blownTable[3], 1.0f);
    EXPECT_EQ(calmTarget, 0.0f) << "the calmed zone retargets the tree wind";
    // Guards the next check: had no particle been measured, the worst step would still be 0 and
    // pass. About 8.5 × 64 = 544 frames fall in this window.
    EXPECT_GT(blownSteps, 400);
    // The speed nears 19 by 9.5 s, where neighbouring floats lie about 2e-6 apart, so rounding
    // stays well within the tolerance.
    EXPECT_LT(worstBlownStep, 1e-4f) << "each step adds 2·dt along +z";
    EXPECT_GT(calmSteps, 50);
    // Exact equality holds because a zero force leaves the stored speed unchanged.
    EXPECT_EQ(worstCalmStep, 0.0f) << "no wind, no more speed";
}
