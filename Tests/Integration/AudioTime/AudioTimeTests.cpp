// Where a playing source is in its clip, as a game reads and moves it: a headless player over
// a scene of sources whose clip is half a second of silence and then half a second of tone,
// what they play rendered through the kit's loopback output into memory.

#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>
#include <unistd.h>

#include "Runtime/Audio/AudioKitServices.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Integration/AudioDataFolder.h"
#include "Tests/Integration/AudioLoopbackPlayer.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace fs = std::filesystem;

namespace
{
const uint32_t kRate = 44100;

// Engine threads log too: the lines are kept under a lock.
std::mutex s_SaidLock;
std::string s_Said;

std::string Said()
{
    std::lock_guard<std::mutex> hold(s_SaidLock);
    return s_Said;
}

bool KeepConsole(LogType, const char* format, va_list arguments)
{
    char line[1024];
    vsnprintf(line, sizeof(line), format, arguments);
    std::lock_guard<std::mutex> hold(s_SaidLock);
    s_Said += line;
    s_Said += "\n";
    return false;
}

AudioSource& AddFlatSource(DataFolderWriter& writer, const char* name, AudioClip& clip, bool loop)
{
    Orlim::GameObject& gameObject = writer.CreateGameObject(0, name);
    AudioSource& source = *static_cast<AudioSource*>(writer.AddComponent(0, gameObject, AudioSource::GetClassIDStatic()));
    source.SetAudioClip(&clip);
    source.SetPlayOnAwake(false);
    source.SetLoop(loop);
    source.SetPanLevel(0.0f);
    return source;
}

// The scene: the listener; "Jump", whose script (disabled until the test enables it) starts
// it and moves it into the tone; "Looped", which loops.
void WriteAudioTimeDataFolder(const fs::path& data)
{
    CopyTestAssemblies(data);
    std::vector<int16_t> samples(kRate / 2, 0);
    const std::vector<int16_t> tone = SoundWriter::MakeSinePCM16(kRate / 2, 1, kRate, 1000.0, 0.5);
    samples.insert(samples.end(), tone.begin(), tone.end());
    const std::vector<uint8_t> wav = SoundWriter::WriteWavPCM16(samples, 1, kRate);
    ASSERT_TRUE(SoundWriter::WriteFile((data / "sounds.resource").c_str(), wav));

    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    {
        DataFolderWriter writer(data.string());
        writer.AddScene("Assets/AudioTime.scene");
        AddScriptingAndAudioManagers(writer, kRate);
        AudioClip* clip = AddToneClip(writer, "sounds.resource", 0, wav.size(), kRate);
        writer.AddComponent(0, writer.CreateGameObject(0, "Ears"), AudioListener::GetClassIDStatic());
        AudioSource& jump = AddFlatSource(writer, "Jump", *clip, false);
        ASSERT_NE(AddDisabledScript(writer, jump.GetGameObject(), "AudioTimeJump"), nullptr);
        AddFlatSource(writer, "Looped", *clip, true);
        ASSERT_TRUE(writer.Write());
    }
    ASSERT_TRUE(WriteBuiltinResources((data.parent_path() / "Contents").string()));
    CleanupEngine();
    CleanupPersistentManager();
}

// The level of the rendered frames from one time to another, in seconds from the render's start.
double LevelBetween(const std::vector<float>& out, double from, double to)
{
    const size_t first = static_cast<size_t>(from * kRate) * 2, last = static_cast<size_t>(to * kRate) * 2;
    return Rms(std::vector<float>(out.begin() + first, out.begin() + last));
}
}

TEST(AudioTime, APlayingSourceIsHeardFromWhereItIsMovedAndALoopWrapsToTheClipsStart)
{
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("AudioTime-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path data = root / "Data";
    const std::string savedDirectory = File::GetCurrentDirectory();
    WriteAudioTimeDataFolder(data);

    FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_LOOPBACK);
    SetAudioFileRoot(data.string());
    SetIsBatchmode(true);
    SetLogEntryHandler(&KeepConsole);
    ASSERT_TRUE(InitializeMonoFromMain({(data / "Managed").string()}, (root / "Contents/Data/Managed/etc").string(), 0, nullptr));
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data.string(), (root / "Contents").string()));
    ASSERT_TRUE(PlayerInitEngineGraphics(true));
    SwitchToBatchmode();
    PlayerLoadFirstScene();
    PlayerInitState();
    ASSERT_NE(GetAudioManager().GetSoundManager(), nullptr) << "the kit runs on the loopback output";
    AudioSource* jump = FindComponentOn<AudioSource>("Jump");
    AudioSource* looped = FindComponentOn<AudioSource>("Looped");
    VezeVezozazuv* script = FindComponentOn<VezeVezozazuv>("Jump");
    ASSERT_TRUE(jump != nullptr && looped != nullptr && script != nullptr);

    // Moved to 0.6 s as it starts: the tone from the first frame, where the clip's start is silent.
    script->SetEnabled(true);
    PlayerLoop(true);
    PlayerLoop(true);
    const std::string said = Said();
    EXPECT_NE(said.find("AudioTimeJump: playing True at 0.60\n"), std::string::npos) << said;
    const std::vector<float> moved = RenderLoopback(kRate / 5);
    EXPECT_GT(LevelBetween(moved, 0.0, 0.01), 0.05);
    EXPECT_GT(LevelBetween(moved, 0.0, 0.2), 0.05);
    // Read while playing: where the rendered frames took it. Played on past its end, it stops.
    EXPECT_NEAR(jump->GetSecPosition(), 0.8, 0.03);
    const std::vector<float> end = RenderLoopback(kRate * 3 / 10);
    EXPECT_GT(LevelBetween(end, 0.0, 0.15), 0.05);
    EXPECT_LT(LevelBetween(end, 0.25, 0.3), 1e-4);
    PlayerLoop(true);
    EXPECT_FALSE(jump->IsPlayingScripting());

    // Looping, moved to 0.9 s while it plays: the tone's last tenth, the silent half from
    // the clip's start, then the tone again.
    looped->Play();
    PlayerLoop(true);
    looped->SetSecPosition(0.9f);
    const std::vector<float> wrapped = RenderLoopback(kRate * 8 / 10);
    EXPECT_GT(LevelBetween(wrapped, 0.0, 0.08), 0.05);
    EXPECT_LT(LevelBetween(wrapped, 0.15, 0.55), 1e-4);
    EXPECT_GT(LevelBetween(wrapped, 0.65, 0.8), 0.05);
    EXPECT_NEAR(looped->GetSecPosition(), 0.7, 0.03);
    EXPECT_TRUE(looped->IsPlayingScripting());

    EXPECT_TRUE(PlayerCleanupBeforeExit(false));
    File::SetCurrentDirectory(savedDirectory);
    SetIsBatchmode(false);
    SetLogEntryHandler(nullptr);
    FMOD_Control_SetAutodetectOutput(FMOD_OUTPUTTYPE_AUTODETECT);
    SetAudioFileRoot(std::string());
    fs::remove_all(root);
}
