// The headless player in-process on a written scene: a fountain whose particles collide
// with the world falls onto a box, and scripts on both count the collision messages;
// then a terrain collider on raised terrain data, built through the terrain module's own
// manager, is hit where the data says and holds a crate dropped onto it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Interfaces/ITerrainPhysics.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/TerrainPhysics/TerrainCollider.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Integration/ScriptedBatchPlayer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Tools/DataFolderWriter/ParticleSystemWriter.h"
#include "Tools/DataFolderWriter/PhysicsObjectsWriter.h"
#include "Tools/DataFolderWriter/TerrainDataWriter.h"

namespace fs = std::filesystem;

namespace
{
const double kFrameStep = 0.02;
double s_Clock = 0.0;
double FixedClock() { return s_Clock; }
void NoSleep(double) {}
bool Quiet(LogType, const char*, va_list) { return false; }

void AddCounter(DataFolderWriter& writer, MonoScript& script, Orlim::GameObject& gameObject)
{
    VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.AddComponent(0, gameObject, VezeVezozazuv::GetClassIDStatic()));
    ASSERT_NE(behaviour, nullptr);
    GetScriptingSerializationHooks().setBehaviourScript(*behaviour, script.GetInstanceID());
}

// A box 10 × 1 × 10 whose top is at y = 0, and above it a fountain opening upwards at
// y = 1: speed 3 in a 20° cone, gravity 1, lifetime 3 s, 40 a second, world space,
// colliding with the world at high quality with bounce 0.5 and collision messages.
void WriteFountainOverBox(const fs::path& data)
{
    fs::create_directories(data / "Managed");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", data / "Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", data / "Managed/Assembly-CSharp.dll");
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    {
        DataFolderWriter writer(data.string());
        writer.AddScene("Assets/FountainOverBox.scene");
        MonoManager* scripting = static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
        scripting->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
        writer.AddGlobalManager(*scripting);
        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName("ParticleCollisionCounter");
        script->InitializeAndRegisterScript("", "ParticleCollisionCounter", "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(0, *script);

        BoxCollider* box = AddStaticBox(writer, 0, "Box", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
        ASSERT_NE(box, nullptr);
        AddCounter(writer, *script, box->GetGameObject());

        ParticleSystemWriter particles(writer, 0);
        ParticleSystemSettings fountain;
        fountain.rate = 40.0f;
        fountain.startLifetime = 3.0f;
        fountain.startSpeed = 3.0f;
        fountain.gravityModifier = 1.0f;
        fountain.worldSpace = true;
        fountain.shape = true;
        fountain.coneAngle = 20.0f;
        fountain.coneRadius = 0.2f;
        fountain.randomSeed = 5;
        ParticleSystem& system = particles.AddSystem("Fountain", Vector3f(0, 1, 0), fountain);
        system.GetGameObject().QueryComponent<Transform>()->SetLocalRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), -float(M_PI) * 0.5f));
        CollisionModule& collision = system.GetCollisionModule();
        collision.SetEnabled(true);
        collision.SetType(kCollisionTypeWorld);
        collision.SetQuality(kCollisionQualityHigh);
        collision.SetBounce(0.5f);
        collision.SetUsesCollisionMessages(true);
        AddCounter(writer, *script, system.GetGameObject());
        ASSERT_TRUE(writer.Write());
    }
    // The built-in resources a built game carries beside its data.
    ASSERT_TRUE(WriteBuiltinResources((data.parent_path() / "Contents").string()));
    CleanupEngine();
    CleanupPersistentManager();
}

std::string CounterReport()
{
    ScriptingInvocation report(scripting_class_from_fullname("Assembly-CSharp.dll", "", "ParticleCollisionCounter"), "Report");
    MonoObject* result = report.Invoke();
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}

float HitHeight(float x, float z)
{
    RaycastHit hit;
    if (!GetRaycastInterface()->Raycast(Ray(Vector3f(x, 50, z), Vector3f(0, -1, 0)), 100, -1, hit))
        return -1000.0f;
    return hit.point.y;
}

// Terrain 32 × 8 × 32 at (-100, 0, -100), away from the box: flat, then a 9 × 9 block
// raised to half its height.
void ExpectRaycastsHitTheRaisedTerrain()
{
    TerrainDataDescription flat;
    flat.size = Vector3f(32, 8, 32);
    TerrainData* data = CreateTerrainDataFromDescription(flat);
    ASSERT_NE(data, nullptr);
    // The terrain module's own manager, set when the player started.
    ASSERT_NE(GetITerrainManager(), nullptr);

    Orlim::GameObject& ground = CreateGameObject("Terrain", "Transform", nullptr);
    ground.QueryComponent<Transform>()->SetPosition(Vector3f(-100, 0, -100));
    GetITerrainPhysics()->AttachTerrainCollider(ground, data);
    ASSERT_EQ(data->GetHeightmap().GetTerrainColliders().size(), 1u) << "the collider made its shape on the field";
    EXPECT_NEAR(HitHeight(-90, -90), 0.0f, 1e-3f);

    std::vector<float> half(9 * 9, 0.5f);
    data->GetHeightmap().SetHeights(8, 12, 9, 9, half.data(), false);
    // Sample (x, y) lies at x × 1 along x and y × 1 along z from the terrain's corner.
    EXPECT_NEAR(HitHeight(-100 + 12, -100 + 16), 4.0f, 1e-3f) << "inside the raised block";
    EXPECT_NEAR(HitHeight(-100 + 2, -100 + 2), 0.0f, 1e-3f) << "outside it";
    EXPECT_EQ(data->GetHeightmap().GetTerrainColliders().size(), 1u);

    // A crate dropped onto the raised block comes to rest on it.
    Orlim::GameObject& crate = CreateGameObject("Crate", "Transform", "Rigidbody", "BoxCollider", nullptr);
    Transform& crateTransform = *crate.QueryComponent<Transform>();
    crateTransform.SetPosition(Vector3f(-100 + 12, 7, -100 + 16));
    for (int frame = 0; frame < 150; ++frame)
    {
        s_Clock += kFrameStep;
        PlayerLoop(true);
    }
    EXPECT_NEAR(crateTransform.GetPosition().y, 4.5f, 0.05f) << "its half height above the terrain";
    EXPECT_NEAR(crateTransform.GetPosition().x, -100 + 12, 0.05f);

    DestroyObjectHighLevel(&crate);
    DestroyObjectHighLevel(&ground);
    DestroySingleObject(data);
}
}

TEST(ParticleCollisionScene, AFountainBouncesOnABoxAndEachSideHearsOnceAFrameThenTerrainIsHitWhereItWasRaised)
{
    const fs::path root = fs::temp_directory_path() / ("OrlimParticleCollision-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path data = root / "Data";
    const std::string savedDirectory = File::GetCurrentDirectory();
    WriteFountainOverBox(data);

    s_Clock = 0.0;
    SetLogEntryHandler(&Quiet);
    ASSERT_TRUE(StartScriptedBatchPlayer(root, data, &FixedClock, &NoSleep));
    for (int frame = 0; frame < 200; ++frame)
    {
        s_Clock += kFrameStep;
        PlayerLoop(true);
    }
    const std::string report = CounterReport();
    RecordProperty("report", report);
    ExpectRaycastsHitTheRaisedTerrain();

    // The runtime's root domain goes at the program's end, once the results are reported.
    EXPECT_TRUE(PlayerCleanupBeforeExit(false));
    File::SetCurrentDirectory(savedDirectory);
    SetIsBatchmode(false);
    SetLogEntryHandler(nullptr);
    fs::remove_all(root);

    std::istringstream fields(report);
    int boxMost = -1, fountainMost = -1, boxFrames = -1, fountainFrames = -1, mostEvents = -1, wrong = -1, rising = -1;
    float lowest = 0.0f;
    ASSERT_TRUE(fields >> boxMost >> fountainMost >> boxFrames >> fountainFrames >> mostEvents >> wrong >> lowest >> rising) << report;
    EXPECT_EQ(boxMost, 1) << "one message a frame to the box, however many particles hit: " << report;
    EXPECT_EQ(fountainMost, 1) << report;
    EXPECT_GT(boxFrames, 20) << report;
    EXPECT_EQ(boxFrames, fountainFrames) << report;
    EXPECT_GT(mostEvents, 1) << "frames where several particles hit the box: " << report;
    EXPECT_EQ(wrong, 0) << report;
    EXPECT_GE(lowest, -0.001f) << "no particle falls into the box: " << report;
    EXPECT_GT(rising, 0) << "bounced particles rise again just above the box: " << report;
}
