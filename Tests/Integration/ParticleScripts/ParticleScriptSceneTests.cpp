// A written scene played by the headless player in-process: a script reads the particles
// of a fountain whose dying particles burst through a sub-emitter, and checks them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Integration/ScriptedBatchPlayer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Tools/DataFolderWriter/ParticleSystemWriter.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

namespace fs = std::filesystem;

namespace
{
const double kFrameStep = 0.02;
double s_Clock = 0.0;
double FixedClock() { return s_Clock; }
void NoSleep(double) {}
bool Quiet(LogType, const char*, va_list) { return false; }

// The fountain at the origin, turned so its cone opens upwards (+y), simulating in world
// space: cone 25°, speed 5, gravity 1, lifetime 0.5, 40 a second. Each particle that
// dies makes "Sparks" burst 10 that live 5 s. The reader script has a game object of its
// own, so the systems' objects load without the managed runtime.
void WriteFountainFolder(const fs::path& data)
{
    fs::create_directories(data / "Managed");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", data / "Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", data / "Managed/Assembly-CSharp.dll");
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    {
        DataFolderWriter writer(data.string());
        writer.AddScene("Assets/Fountain.scene");
        MonoManager* scripting = static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
        scripting->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
        writer.AddGlobalManager(*scripting);

        ParticleSystemWriter particles(writer, 0);
        ParticleSystemSettings sparks;
        sparks.rate = 0.0f;
        sparks.burstCount = 1;
        sparks.burstParticles = 10;
        sparks.startLifetime = 5.0f;
        sparks.startSpeed = 1.0f;
        sparks.worldSpace = true;
        sparks.playOnAwake = false;
        sparks.randomSeed = 7;
        ParticleSystem& sparkSystem = particles.AddSystem("Sparks", Vector3f(0, 0, 0), sparks);

        ParticleSystemSettings fountain;
        fountain.rate = 40.0f;
        fountain.startLifetime = 0.5f;
        fountain.startSpeed = 5.0f;
        fountain.gravityModifier = 1.0f;
        fountain.worldSpace = true;
        fountain.shape = true;
        fountain.coneAngle = 25.0f;
        fountain.randomSeed = 11;
        fountain.deathSubEmitter = &sparkSystem;
        ParticleSystem& fountainSystem = particles.AddSystem("Fountain", Vector3f(0, 0, 0), fountain);
        fountainSystem.GetGameObject().QueryComponent<Transform>()->SetLocalRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), -float(M_PI) * 0.5f));

        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName("FountainReader");
        script->InitializeAndRegisterScript("", "FountainReader", "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(0, *script);
        Orlim::GameObject& reader = writer.CreateGameObject(0, "Reader");
        VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.AddComponent(0, reader, VezeVezozazuv::GetClassIDStatic()));
        ASSERT_NE(behaviour, nullptr);
        GetScriptingSerializationHooks().setBehaviourScript(*behaviour, script->GetInstanceID());
        ASSERT_TRUE(writer.Write());
    }
    // The built-in resources a built game carries beside its data.
    ASSERT_TRUE(WriteBuiltinResources((data.parent_path() / "Contents").string()));
    CleanupEngine();
    CleanupPersistentManager();
}

std::string ScriptReport()
{
    ScriptingInvocation report(scripting_class_from_fullname("Assembly-CSharp.dll", "", "FountainReader"), "Report");
    MonoObject* result = report.Invoke();
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}

ParticleSystem* FindSystem(const std::string& name)
{
    std::vector<Object*> systems;
    Object::FindObjectsOfType(ParticleSystem::GetClassIDStatic(), &systems);
    for (Object* object : systems)
        if (static_cast<ParticleSystem*>(object)->GetGameObject().GetName() == name)
            return static_cast<ParticleSystem*>(object);
    return nullptr;
}

// Where each particle system's bytes lie in a serialized file: local identifier, start, size.
struct StoredSystem
{
    int64_t localIdentifier;
    uint32_t byteStart;
    uint32_t byteSize;
};

std::vector<StoredSystem> StoredSystems(const std::vector<uint8_t>& bytes)
{
    std::vector<StoredSystem> systems;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.data(), bytes.data() + bytes.size());
    SerializedFile* file = ORLIM_NEW(SerializedFile, kMemSerialization)();
    if (file->InitializeRead(ORLIM_NEW(MemoryCacheReader, kMemFile)(data), ResourceImageGroup(), 0) == 0)
    {
        // The reader keeps each object's start from the start of the file.
        for (const SerializedFile::ObjectEntry& entry : file->GetObjects())
            if (entry.second.classID == ParticleSystem::GetClassIDStatic())
                systems.push_back(StoredSystem{entry.first, entry.second.byteStart, entry.second.byteSize});
    }
    file->Release();
    return systems;
}

// Loads the scene file's particle systems into a fresh engine and writes each again with
// the file writer, under the file's own name: every byte comes out as it was stored.
void ExpectSystemsRoundTripThroughTheWriter(const fs::path& data)
{
    std::ifstream in(data / "mainData", std::ios::binary);
    const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<StoredSystem> systems = StoredSystems(stored);
    ASSERT_EQ(systems.size(), 2u) << "the fountain and its sparks";

    const std::string savedDirectory = File::GetCurrentDirectory();
    File::SetCurrentDirectory(data.string());
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    // Both in one file: the writer forgets the place of what it wrote, and the fountain
    // points at the sparks.
    SerializedFileWriter writer("mainData");
    for (const StoredSystem& system : systems)
    {
        Object* object = PPtr<Object>(GetPersistentManager().GetInstanceIDFromPathAndFileID("mainData", system.localIdentifier));
        ASSERT_NE(object, nullptr);
        writer.AddObject(*object, system.localIdentifier);
    }
    const std::vector<uint8_t> rewritten = writer.WriteToMemory();
    const std::vector<StoredSystem> again = StoredSystems(rewritten);
    ASSERT_EQ(again.size(), systems.size());
    for (size_t i = 0; i < systems.size(); ++i)
    {
        EXPECT_EQ(again[i].localIdentifier, systems[i].localIdentifier);
        ASSERT_EQ(again[i].byteSize, systems[i].byteSize);
        ASSERT_LE(size_t(again[i].byteStart) + again[i].byteSize, rewritten.size());
        ASSERT_LE(size_t(systems[i].byteStart) + systems[i].byteSize, stored.size());
        EXPECT_TRUE(std::equal(stored.begin() + systems[i].byteStart, stored.begin() + systems[i].byteStart + systems[i].byteSize,
                               rewritten.begin() + again[i].byteStart))
            << "system " << i;
    }
    CleanupEngine();
    CleanupPersistentManager();
    File::SetCurrentDirectory(savedDirectory);
}

// The stored form of a system that has played, read into a fresh system and stored again.
void ExpectStoredFormRoundTrips(ParticleSystem& system)
{
    const Bytes stored = WriteStream<false>(system, kIgnoreGameObjectComponentLinks);
    ParticleSystem* copy = static_cast<ParticleSystem*>(Object::Produce(ParticleSystem::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(ReadStream<false>(*copy, stored, kIgnoreGameObjectComponentLinks));
    const Bytes again = WriteStream<false>(*copy, kIgnoreGameObjectComponentLinks);
    DestroySingleObject(copy);
    ASSERT_EQ(again.size(), stored.size());
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), again.begin())) << "the stored form changed through a read";
}
}

TEST(ParticleScriptScene, AScriptReadsTheFountainAndItsBurstsAndBothSystemsRewriteByteForByte)
{
    const fs::path root = fs::temp_directory_path() / ("OrlimParticleScripts-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path data = root / "Data";
    const std::string savedDirectory = File::GetCurrentDirectory();
    WriteFountainFolder(data);

    s_Clock = 0.0;
    SetLogEntryHandler(&Quiet);
    ASSERT_TRUE(StartScriptedBatchPlayer(root, data, &FixedClock, &NoSleep));

    std::string report = ScriptReport();
    for (int frame = 0; frame < 200 && report == "not read"; ++frame)
    {
        s_Clock += kFrameStep;
        PlayerLoop(true);
        report = ScriptReport();
    }
    ParticleSystem* fountain = FindSystem("Fountain");
    ASSERT_NE(fountain, nullptr);
    ParticleSystem::SyncJobs();
    ExpectStoredFormRoundTrips(*fountain);

    // The runtime's root domain goes at the program's end, once the results are reported.
    EXPECT_TRUE(PlayerCleanupBeforeExit(false));
    File::SetCurrentDirectory(savedDirectory);
    SetIsBatchmode(false);
    ExpectSystemsRoundTripThroughTheWriter(data);
    SetLogEntryHandler(nullptr);
    fs::remove_all(root);

    // "<alive> <dead> <sparks> <worst speed error> <widest launch angle>"
    std::istringstream fields(report);
    int alive = -1, dead = -1, sparks = -1;
    float speedError = -1.0f, angle = -1.0f;
    ASSERT_TRUE(fields >> alive >> dead >> sparks >> speedError >> angle) << report;
    // 40 a second living 0.5 s: about 20 alive and 20 dead after one second.
    EXPECT_GT(alive, 10) << report;
    EXPECT_GT(dead, 10) << report;
    EXPECT_EQ(sparks, 10 * dead) << report;
    EXPECT_LT(speedError, 1e-3f) << report;
    EXPECT_LE(angle, 25.0f + 1e-3f) << report;
    EXPECT_GT(angle, 5.0f) << "the launches spread over the cone: " << report;
}
